#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A device command is one line ending in CR LF, written in one piece.
QByteArray deviceCommand(QByteArrayView text);
QByteArray deviceCommand(const QString &text);

// The free-text entry of the console ends its line with CR alone.
QByteArray freeTextCommand(const QString &text);
