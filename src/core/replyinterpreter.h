#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// What the end of the console text was recognised as.
struct Reply {
    enum class Kind { Nothing, LoginPrompt, SettingsDump, StatusBlock, NumberList };
    Kind kind = Kind::Nothing;
    QList<QByteArray> fields; // the block's fields, split
    QString error;            // set when a block came with too few fields: apply nothing, show this
};

// Recognises what the controller's output ends with: "----", or a block whose end marker is
// followed by exactly two more bytes. Reads only the last block, never the console before it.
Reply interpretTail(QByteArrayView text);

// Splits a block's content at RS: an empty field before RS becomes " ", an empty last field stays
// empty, and line ends inside a field stay in it.
QList<QByteArray> splitFields(QByteArrayView content);
