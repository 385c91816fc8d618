#include "commands.h"

QByteArray deviceCommand(QByteArrayView text)
{
    return text.toByteArray() + "\r\n";
}

QByteArray deviceCommand(const QString &text)
{
    return deviceCommand(QByteArrayView(text.toUtf8()));
}

QByteArray deviceCommand(const QByteArray &text)
{
    return text + "\r\n";
}

QByteArray freeTextCommand(const QString &text)
{
    return text.toUtf8() + '\r';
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
