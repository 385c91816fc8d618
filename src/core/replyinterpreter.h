#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>

// One thing the controller said that the program understands.
struct Reply {
    enum class Kind { LoginPrompt, SettingsDump, StatusBlock, NumberList };
    Kind kind = Kind::LoginPrompt;
    QList<QByteArray> fields; // the block's fields, split
    QString error;            // set when the block came broken: apply nothing, show this
    // A settings dump's text between its start and end marker, unsplit and uncut, also when it
    // came short: what a check of a write compares (SettingsDump). Empty for the other kinds.
    QByteArray content;
};

// Reads the controller's output as it arrives in the console. Each read looks only at the bytes
// appended since the previous one and yields, in order, every block that ends within them, so a
// settings dump followed in the same chunk by a status block or a line of text is still applied,
// and a block is never yielded twice. A block is its start character, fields separated by RS, its
// end character four times and two more bytes (the line end, never examined).
//
// The work of a read is proportional to the bytes it is given, never to the console: the start of
// a block is remembered as the bytes go by, never searched for.
class ReplyInterpreter {
public:
    // The longest block, from its start character to its line end, that is taken for a reply. The
    // longest the controller sends is a settings dump whose 42 fields all hold as many bytes as the
    // settings record keeps: 1 + 3495 + 41 + 4 + 2 = 3543 bytes. The bound leaves more than four
    // times that, for a controller that sends longer values than the record keeps or a long number
    // list. An end marker further than this from its start character (output that lost the start,
    // or a flood of separators) is a broken block.
    static constexpr qsizetype kMaxBlockBytes = 16 * 1024;

    // The block kinds it knows: settings dump, status block, number list (a row each in
    // kKnownBlocks, which cannot have more or fewer rows than this).
    static constexpr std::size_t kKindCount = 3;

    // Call after every change of the console with all of its text. A text shorter than at the
    // previous read means the console was cleared: reading starts again from its beginning.
    //
    // A login prompt is yielded, last, when the console ends with "----" and something was
    // appended. A broken block (too few fields, or no start within reach) is yielded with its
    // error once; further broken blocks of that kind are dropped silently until a good one of the
    // kind has arrived, so a device repeating a broken reply does not bury the user in messages.
    QList<Reply> read(QByteArrayView console);

    // The caller dropped the first count bytes of the console it reads (a program that keeps only
    // the tail: at least kMaxBlockBytes and everything since the previous read). Reading goes on
    // where it was, in the shorter text; no reply is yielded again or lost.
    void forget(qsizetype count);

private:
    struct KindState {
        qsizetype lastStart = -1; // where the kind's start character was last seen
        bool brokenReported = false;
    };

    void restart();
    void readBlock(QByteArrayView console, qsizetype markerStart, QList<Reply> &replies);

    qsizetype m_readUpTo = 0;     // the console's size at the previous read
    qsizetype m_scanned = 0;      // bytes before this have been looked at for start characters
    qsizetype m_lastBlockEnd = 0; // a block never starts before the end of the previous one
    std::array<KindState, kKindCount> m_kinds;
};

// Splits a block's content at RS: an empty field before RS becomes " ", an empty last field stays
// empty, and line ends inside a field stay in it. With maxFields, the content after the last
// field wanted is left unsplit and dropped.
QList<QByteArray> splitFields(QByteArrayView content, qsizetype maxFields = -1);
