/*
 * Rewrites bytes for display on a terminal, turning control characters into visible escapes.
 * terminalText takes plain text and also escapes broken UTF-8; terminalJson takes a finished JSON
 * document and must leave it valid. Both decode with sequenceAt and let isHiddenControl decide
 * which decoded characters are escaped.
 */
#include "line/terminaltext.h"

#include "core/commandvalues.h"

namespace {

// The length of the valid UTF-8 sequence at i and its character, or 0 when the byte starts none.
qsizetype sequenceAt(QByteArrayView bytes, qsizetype i, char32_t &c)
{
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[i + k]); };
    const unsigned char lead = byte(0);
    qsizetype length = 0;
    char32_t minimum = 0;
    // The bytes c0 and c1 could only start overlong forms, and those above f4 lead past 0x10ffff,
    // so neither counts as a lead.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        c = lead & 0x1f;
        minimum = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        c = lead & 0x0f;
        minimum = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((byte(k) & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (byte(k) & 0x3f);
    }
    // Refuses overlong forms and surrogates: e0 80 8a would decode to 0x0a, a newline in disguise,
    // but is below the minimum of 0x800.
    if (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;
    return length;
}

void appendEscape(QByteArray &out, const char *prefix, uint value, int digits)
{
    out += prefix;
    out += QByteArray::number(value, 16).rightJustified(digits, '0');
}

} // namespace

QByteArray terminalText(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // A carriage return is kept only before a newline; alone it would let later text overwrite
        // the line, so it becomes \x0d.
        if (byte == '\n' || (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            out += char(byte);
            ++i;
        } else if (byte < 0x20 || byte == 0x7f) {
            appendEscape(out, "\\x", byte, 2);
            ++i;
        } else if (byte < 0x80) {
            out += char(byte);
            ++i;
        } else if (char32_t c = 0; const qsizetype length = sequenceAt(bytes, i, c)) {
            if (isHiddenControl(c))
                appendEscape(out, "\\u", uint(c), 4);
            else
                out += bytes.sliced(i, length);
            i += length;
        } else {
            // Only one byte is consumed, so decoding resumes at the next: c3 41 gives \xc3
            // followed by A.
            appendEscape(out, "\\x", byte, 2);
            ++i;
        }
    }
    return out;
}

QByteArray terminalJson(QByteArrayView json)
{
    QByteArray out;
    out.reserve(json.size());
    for (qsizetype i = 0; i < json.size();) {
        char32_t c = 0;
        const qsizetype length = static_cast<unsigned char>(json[i]) >= 0x80 ? sequenceAt(json, i, c) : 0;
        if (length > 0 && isHiddenControl(c)) {
            // JSON reads this escape back as the same character, so the value is unchanged.
            appendEscape(out, "\\u", uint(c), 4);
            i += length;
        } else {
            out += json[i];
            ++i;
        }
    }
    return out;
}
