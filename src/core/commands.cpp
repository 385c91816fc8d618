/*
 * Composes command text for the device and splits or checks typed text, with no state kept between
 * calls. The read requests and checkedList() return bare text; deviceCommand() appends CR LF
 * without looking for one already there, so it belongs once on each command.
 */
#include "core/commands.h"

#include "core/settingsfields.h"

QByteArray deviceCommand(QByteArrayView text)
{
    return text.toByteArray() + "\r\n";
}

QByteArray deviceCommand(const QString &text)
{
    // The temporary UTF-8 array lives until this full expression ends, so the view stays valid
    // throughout the call.
    return deviceCommand(QByteArrayView(text.toUtf8()));
}

QByteArray deviceCommand(const QByteArray &text)
{
    return text + "\r\n";
}

QStringList freeTextLines(const QString &text)
{
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != u'\r' && text[at] != u'\n')
            continue;
        lines.append(text.sliced(from, at - from));
        // Steps over the LF of a CR LF pair, so "a\r\nb" gives "a", "b" with no empty line
        // between.
        if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
            ++at;
        from = at + 1;
    }
    // Empty text still yields one empty line, while "a\n" yields only "a".
    if (from < text.size() || lines.isEmpty())
        lines.append(text.sliced(from));
    return lines;
}

bool holdsLineEnd(QStringView text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

SentCommand loginCommand(QByteArrayView code)
{
    return SentCommand().appendValue(SettingsField::CODE, code);
}

QString polishCount(qsizetype count, const char *one, const char *few, const char *many)
{
    const qsizetype ones = count % 10;
    const qsizetype tens = count % 100;
    // The teens are excluded by the last two digits: 22 takes few, 112 takes many.
    const char *noun = count == 1                                        ? one
                       : ones >= 2 && ones <= 4 && !(tens >= 12 && tens <= 14) ? few
                                                                               : many;
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(noun));
}

QByteArray settingsReadCommand()
{
    return QByteArrayLiteral("setread");
}

QByteArray statusReadCommand()
{
    return QByteArrayLiteral("inpread");
}

QByteArray numberListReadCommand()
{
    return QByteArrayLiteral("numread=1");
}

QByteArray checkedList(const QList<bool> &checks)
{
    QByteArrayList numbers;
    for (int i = 0; i < checks.size(); ++i) {
        if (checks[i])
            numbers.append(QByteArray::number(i));
    }
    return numbers.join(',');
}
