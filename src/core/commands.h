#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// A device command is one line ending in CR LF, written in one piece.
QByteArray deviceCommand(QByteArrayView text);
QByteArray deviceCommand(const QString &text);
// A composed command: without this, a QByteArray would fit both of the above.
QByteArray deviceCommand(const QByteArray &text);

// The free-text entry of the console ends its line with CR alone.
QByteArray freeTextCommand(const QString &text);

// The requests for what the pages show; each reply is recognised by the reply interpreter.
QByteArray settingsReadCommand();   // "setread": the settings dump
QByteArray statusReadCommand();     // "inpread": the input/output status block
QByteArray numberListReadCommand(); // "numread=1": the phone-number list

// The numbers of the checked items in ascending order, separated by ",", no comma at the end:
// {true, false, true} gives "0,2". Used for outputs and for inputs alike.
QByteArray checkedList(const QList<bool> &checks);
