/*
 * Turns the check of a command value into a yes or no for the handler, first showing the refusal's
 * message in a dialog when there is one.
 */
#include "common/session.h"

#include "common/dialogs.h"

bool Session::acceptValue(QWidget *parent, CommandValue value, QByteArrayView text)
{
    return accepted(parent, refusedValue(value, text));
}

bool Session::acceptValue(QWidget *parent, CommandValue value, QStringView text)
{
    return accepted(parent, refusedValue(value, text));
}

bool Session::accepted(QWidget *parent, const std::optional<RefusedValue> &refused)
{
    if (refused)
        dialogs().message(parent, refused->message());
    return !refused;
}
