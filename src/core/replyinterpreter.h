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

// Looks only at the end of text; the cost follows the last block, not the console's size.
Reply interpretTail(QByteArrayView text);

// Splits a block's content at RS: an empty field before RS becomes " ", an empty last field stays empty.
QList<QByteArray> splitFields(QByteArrayView content);

// The controller's GPRS setting taken apart: first and last byte skipped, quotes dropped, split at commas.
struct GprsPieces {
    QByteArray apn;
    QByteArray user;
    QByteArray password;
};
GprsPieces splitGprs(QByteArrayView stored);
