#include "core/replyinterpreter.h"

#include "core/blocks.h"

#include <array>

namespace {

constexpr qsizetype kEndMarkerLength = 4;
constexpr qsizetype kTrailerLength = 2; // the line end after the marker, never examined

struct KnownBlock {
    const BlockKind &kind;
    Reply::Kind reply;
    const char *what; // for the user, when the block came short
};

const std::array<KnownBlock, 3> kKnownBlocks{{
    {kSettingsDump, Reply::Kind::SettingsDump, "odczyt ustawień"},
    {kStatusBlock, Reply::Kind::StatusBlock, "stan wejść i wyjść"},
    {kNumberList, Reply::Kind::NumberList, "lista numerów"},
}};

// The block whose end marker sits just before the last two bytes, if any.
const KnownBlock *blockEndingAt(QByteArrayView text)
{
    if (text.size() < kEndMarkerLength + kTrailerLength)
        return nullptr;
    const QByteArrayView marker = text.sliced(text.size() - kTrailerLength - kEndMarkerLength, kEndMarkerLength);
    for (const KnownBlock &known : kKnownBlocks) {
        if (marker.count(known.kind.end) == kEndMarkerLength)
            return &known;
    }
    return nullptr;
}

// What lies between the last start character and the end marker. Both searches run backwards
// from the end and stop at the first hit, so earlier output in the console is never read.
QByteArrayView blockContent(QByteArrayView text, const BlockKind &kind)
{
    const qsizetype start = text.lastIndexOf(kind.start);
    if (start < 0)
        return {};
    const qsizetype first = start + 1;
    const qsizetype end = text.lastIndexOf(kind.end) - kEndMarkerLength + 1; // one past the content
    if (end <= first)
        return {};
    return text.sliced(first, end - first);
}

QString incompleteReply(const KnownBlock &known, qsizetype received)
{
    return QStringLiteral("Odpowiedź urządzenia była niekompletna (%1): odebrano pól: %2 z oczekiwanych %3. "
                          "Niczego nie zmieniono.")
        .arg(QString::fromUtf8(known.what))
        .arg(received)
        .arg(known.kind.fieldCount);
}

} // namespace

Reply interpretTail(QByteArrayView text)
{
    if (text.endsWith(kLoginPrompt))
        return {Reply::Kind::LoginPrompt, {}, {}};
    const KnownBlock *known = blockEndingAt(text);
    if (!known)
        return {};
    Reply reply{known->reply, splitFields(blockContent(text, known->kind)), {}};
    // A short block is a cut or misaligned transmission: its values would land in the wrong
    // places, so none of them is used.
    if (reply.fields.size() < known->kind.fieldCount)
        reply.error = incompleteReply(*known, reply.fields.size());
    return reply;
}

QList<QByteArray> splitFields(QByteArrayView content)
{
    QList<QByteArray> fields;
    qsizetype from = 0;
    for (;;) {
        const qsizetype separator = content.indexOf(kRecordSeparator, from);
        if (separator < 0)
            break;
        // The controller leaves an empty value empty; the program has always kept it as one space.
        fields.append(separator == from ? QByteArray(" ") : content.sliced(from, separator - from).toByteArray());
        from = separator + 1;
    }
    fields.append(content.sliced(from).toByteArray());
    return fields;
}
