/*
 * Turns the bytes of a CSV file into records in one pass over the decoded text. The encoding is
 * checked and the separator chosen before the pass; two flags then say whether a character is
 * inside a quoted field or after its closing quote. Fields gather into a record and records into
 * the result, until the text ends or the first error empties them.
 */
#include "units/csvreader.h"

#include "core/settingstext.h"

namespace {
constexpr QByteArrayView kByteOrderMark = "\xef\xbb\xbf";

// The separator the first record uses outside quotes: the one found first.
QChar separatorOf(QStringView text)
{
    // A doubled quote flips the flag twice and leaves it as it was, so "" needs no case here. For
    // "a;b",c the semicolon is inside quotes and the comma is returned.
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u',' || c == u';'))
            return c;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
    }
    return u',';
}
} // namespace

CsvRecords readCsv(QByteArrayView bytes)
{
    CsvRecords result;
    if (bytes.startsWith(kByteOrderMark))
        bytes = bytes.sliced(kByteOrderMark.size());
    if (!isExactUtf8(bytes)) {
        result.error = QStringLiteral("plik nie jest zapisany w UTF-8");
        return result;
    }
    const QString text = QString::fromUtf8(bytes);
    result.separator = separatorOf(text);

    QStringList record;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the field was quoted and its closing quote passed
    int line = 1;
    int recordLine = 1;
    // Records read before the error are dropped, so a caller never gets part of a file.
    const auto fail = [&](const QString &why) {
        result.records.clear();
        result.lines.clear();
        result.error = QStringLiteral("wiersz %1 pliku: %2").arg(line).arg(why);
        return result;
    };
    const auto endField = [&] {
        record.append(field);
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        // A line holding just "" is not blank: wasQuoted makes it a record of one empty field.
        const bool blank = record.isEmpty() && field.isEmpty() && !wasQuoted;
        if (!blank) {
            endField();
            result.records.append(record);
            result.lines.append(recordLine);
        }
        record.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                // Counting LF alone makes a CR LF inside quotes one line; both characters stay in
                // the field.
                if (c == u'\n')
                    ++line;
                field.append(c);
            }
            continue;
        }
        if (c == result.separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endRecord();
            ++line;
            recordLine = line;
        } else if (wasQuoted) {
            return fail(QStringLiteral("tekst po cudzysłowie zamykającym pole"));
        } else if (c == u'"') {
            if (!field.isEmpty())
                return fail(QStringLiteral("cudzysłów w środku pola bez cudzysłowów"));
            quoted = true;
        } else {
            field.append(c);
        }
    }
    if (quoted)
        return fail(QStringLiteral("pole w cudzysłowie nie jest zamknięte"));
    // Takes a last record that has no line end; after a final line end it is blank and adds
    // nothing.
    endRecord();
    return result;
}
