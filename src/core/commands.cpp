#include "commands.h"

QByteArray deviceCommand(QByteArrayView text)
{
    return text.toByteArray() + "\r\n";
}

QByteArray deviceCommand(const QString &text)
{
    return deviceCommand(QByteArrayView(text.toUtf8()));
}

QByteArray freeTextCommand(const QString &text)
{
    return text.toUtf8() + '\r';
}
