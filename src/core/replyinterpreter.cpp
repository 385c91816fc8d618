#include "core/replyinterpreter.h"

#include "core/blocks.h"

Reply interpretTail(QByteArrayView text)
{
    if (text.endsWith(kLoginPrompt))
        return {Reply::Kind::LoginPrompt, {}, {}};
    return {};
}

QList<QByteArray> splitFields(QByteArrayView content)
{
    return {content.toByteArray()};
}

GprsPieces splitGprs(QByteArrayView)
{
    return {};
}
