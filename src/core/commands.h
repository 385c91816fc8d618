#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/sentcommand.h"

// A device command is one line ending in CR LF, written in one piece.
QByteArray deviceCommand(QByteArrayView text);
QByteArray deviceCommand(const QString &text);
// A composed command: without this, a QByteArray would fit both of the above.
QByteArray deviceCommand(const QByteArray &text);

// The lines of a text for the free-text entry, cut at CR LF, CR or LF: one command each. A line end
// at the very end closes the last line and adds no empty one after it.
QStringList freeTextLines(const QString &text);
// Whether the text holds a line end, and so more than the one command it looks like.
bool holdsLineEnd(QStringView text);

// The answer to the login prompt: the code alone, as secret as the settings' code.
SentCommand loginCommand(QByteArrayView code);

// A count with the Polish form of its noun: 1 wiersz, 2 wiersze, 5 wierszy, 22 wiersze, 12 wierszy.
QString polishCount(qsizetype count, const char *one, const char *few, const char *many);

// The requests for what the pages show; each reply is recognised by the reply interpreter.
QByteArray settingsReadCommand();   // "setread": the settings dump
QByteArray statusReadCommand();     // "inpread": the input/output status block
QByteArray numberListReadCommand(); // "numread=1": the phone-number list

// The numbers of the checked items in ascending order, separated by ",", no comma at the end:
// {true, false, true} gives "0,2". Used for outputs and for inputs alike.
QByteArray checkedList(const QList<bool> &checks);
