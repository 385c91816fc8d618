#include "core/replyinterpreter.h"

#include "core/blocks.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr qsizetype kEndMarkerLength = 4;
constexpr qsizetype kTrailerLength = 2; // the line end after the marker, never examined

struct KnownBlock {
    const BlockKind &kind;
    Reply::Kind reply;
    const char *what; // for the user, when the block came broken
    bool keepsContent; // the reply carries the block's text as it came (Reply::content)
};

// In the order of ReplyInterpreter's per-kind state. A missing row does not build (a reference
// cannot be left empty), nor does one too many.
const std::array<KnownBlock, ReplyInterpreter::kKindCount> kKnownBlocks{{
    {kSettingsDump, Reply::Kind::SettingsDump, "odczyt ustawień", true},
    {kStatusBlock, Reply::Kind::StatusBlock, "stan wejść i wyjść", false},
    {kNumberList, Reply::Kind::NumberList, "lista numerów", false},
}};

std::size_t kindEndingWith(char end)
{
    for (std::size_t i = 0; i < kKnownBlocks.size(); ++i) {
        if (kKnownBlocks[i].kind.end == end)
            return i;
    }
    return kKnownBlocks.size();
}

std::size_t kindStartingWith(char start)
{
    for (std::size_t i = 0; i < kKnownBlocks.size(); ++i) {
        if (kKnownBlocks[i].kind.start == start)
            return i;
    }
    return kKnownBlocks.size();
}

// The positions in [from, to) of every kind's start and end character, in order: one memchr per
// character for the whole range, and one more each time that character is passed.
class SignificantBytes {
public:
    SignificantBytes(const char *data, qsizetype from, qsizetype to)
        : m_data(data)
        , m_to(to)
    {
        for (std::size_t i = 0; i < kKnownBlocks.size(); ++i) {
            m_characters[2 * i] = kKnownBlocks[i].kind.start;
            m_characters[2 * i + 1] = kKnownBlocks[i].kind.end;
        }
        for (std::size_t i = 0; i < m_characters.size(); ++i)
            m_next[i] = find(m_characters[i], from);
    }

    // The next position, or to when none is left.
    qsizetype next()
    {
        const auto nearest = std::min_element(m_next.begin(), m_next.end());
        const qsizetype at = *nearest;
        if (at < m_to)
            *nearest = find(m_characters[std::size_t(nearest - m_next.begin())], at + 1);
        return at;
    }

private:
    qsizetype find(char c, qsizetype from) const
    {
        if (from >= m_to)
            return m_to;
        const void *found = std::memchr(m_data + from, c, std::size_t(m_to - from));
        return found ? static_cast<const char *>(found) - m_data : m_to;
    }

    const char *m_data;
    qsizetype m_to;
    std::array<char, 2 * kKnownBlocks.size()> m_characters{};
    std::array<qsizetype, 2 * kKnownBlocks.size()> m_next{};
};

// True when the four bytes before at are one block kind's end character and the byte at is not:
// the marker is the last four of a run, so "#####" followed by a line end is one block end.
bool endMarkerBefore(const char *data, qsizetype at)
{
    const char end = data[at - 1];
    if (data[at] == end || kindEndingWith(end) == kKnownBlocks.size())
        return false;
    return data[at - 2] == end && data[at - 3] == end && data[at - 4] == end;
}

QString incompleteReply(const KnownBlock &known, qsizetype received)
{
    return QStringLiteral("Odpowiedź urządzenia była niekompletna (%1): odebrano pól: %2 z oczekiwanych %3. "
                          "Niczego nie zmieniono.")
        .arg(QString::fromUtf8(known.what))
        .arg(received)
        .arg(known.kind.fieldCount);
}

QString replyWithoutStart(const KnownBlock &known)
{
    return QStringLiteral(
               "Odpowiedź urządzenia była niekompletna (%1): brak jej początku. Niczego nie zmieniono.")
        .arg(QString::fromUtf8(known.what));
}

} // namespace

QList<Reply> ReplyInterpreter::read(QByteArrayView console)
{
    if (console.size() < m_readUpTo)
        restart();
    QList<Reply> replies;
    const char *data = console.data();
    // at: the first byte of a possible block's line end. The block is complete once the byte after
    // it has arrived, so the console's last byte waits for the next read: at stays below limit.
    // Only the kinds' start and end characters can begin or end a block. Each is found with memchr
    // (many bytes a step) and the others skipped, rather than every byte being looked at.
    const qsizetype limit = console.size() - 1;
    SignificantBytes significant(data, std::max<qsizetype>(m_scanned - 1, 0), limit);
    for (qsizetype p = significant.next(); p < limit; p = significant.next()) {
        const std::size_t started = kindStartingWith(data[p]);
        if (started < kKnownBlocks.size()) {
            if (p >= m_scanned)
                m_kinds[started].lastStart = p;
            continue;
        }
        // An end character: a marker ends before the byte after it.
        const qsizetype at = p + 1;
        if (at >= m_scanned && at < limit && at >= kEndMarkerLength && endMarkerBefore(data, at) &&
            at - kEndMarkerLength >= m_lastBlockEnd)
            readBlock(console, at - kEndMarkerLength, replies);
    }
    m_scanned = std::max(m_scanned, limit);

    const bool appended = console.size() > m_readUpTo;
    m_readUpTo = console.size();
    if (appended && console.endsWith(kLoginPrompt))
        replies.append({Reply::Kind::LoginPrompt, {}, {}, {}});
    return replies;
}

void ReplyInterpreter::forget(qsizetype count)
{
    // Every position moves by the same amount, so every comparison between them stays as it was;
    // a start that falls before the kept text is as far from any later end as it was.
    m_readUpTo -= count;
    m_scanned -= count;
    m_lastBlockEnd -= count;
    for (KindState &kind : m_kinds)
        kind.lastStart -= count;
}

void ReplyInterpreter::restart()
{
    m_readUpTo = 0;
    m_scanned = 0;
    m_lastBlockEnd = 0;
    for (KindState &kind : m_kinds)
        kind.lastStart = -1;
}

void ReplyInterpreter::readBlock(QByteArrayView console, qsizetype markerStart, QList<Reply> &replies)
{
    const std::size_t index = kindEndingWith(console[markerStart]);
    const KnownBlock &known = kKnownBlocks[index];
    KindState &state = m_kinds[index];
    const qsizetype previousEnd =
        std::exchange(m_lastBlockEnd, markerStart + kEndMarkerLength + kTrailerLength);

    Reply reply{known.reply, {}, {}, {}};
    // A start before the previous block belongs to older output (the real one was lost), and one
    // further back than any reply can reach is not this block's.
    const qsizetype start = state.lastStart;
    const bool withoutStart = start < previousEnd || m_lastBlockEnd - start > kMaxBlockBytes;
    if (!withoutStart) {
        const qsizetype wanted = known.kind.fieldCount > 0 ? known.kind.fieldCount : -1;
        const QByteArrayView content = console.sliced(start + 1, markerStart - start - 1);
        reply.fields = splitFields(content, wanted);
        if (known.keepsContent)
            reply.content = content.toByteArray();
    }
    // A short block is a cut or misaligned transmission: its values would land in the wrong
    // places, so none of them is used.
    const bool broken = withoutStart || reply.fields.size() < known.kind.fieldCount;
    if (!broken) {
        state.brokenReported = false;
    } else {
        // The message is made only when it is told: a device repeating a broken reply costs no
        // more than one sending good ones.
        if (state.brokenReported)
            return;
        state.brokenReported = true;
        reply.error = withoutStart ? replyWithoutStart(known) : incompleteReply(known, reply.fields.size());
    }
    replies.append(std::move(reply));
}

QList<QByteArray> splitFields(QByteArrayView content, qsizetype maxFields)
{
    QList<QByteArray> fields;
    qsizetype from = 0;
    for (;;) {
        const qsizetype separator = content.indexOf(kRecordSeparator, from);
        if (separator < 0)
            break;
        // The controller leaves an empty value empty; the program has always kept it as one space.
        fields.append(separator == from ? QByteArray(" ")
                                        : content.sliced(from, separator - from).toByteArray());
        from = separator + 1;
        if (fields.size() == maxFields)
            return fields;
    }
    fields.append(content.sliced(from).toByteArray());
    return fields;
}
