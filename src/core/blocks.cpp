/*
 * Serialises fields into one reply frame, neither escaping them nor checking fieldCount.
 */
#include "blocks.h"

QByteArray formatBlock(const BlockKind &kind, const QList<QByteArray> &fields)
{
    QByteArray block(1, kind.start);
    block += fields.join(kRecordSeparator);
    block += QByteArray(4, kind.end);
    block += "\r\n";
    return block;
}
