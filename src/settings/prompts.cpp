/*
 * Converts between the bytes of the controller and the text shown in dialogs.
 */
#include "settings/prompts.h"

#include "common/dialogs.h"
#include "common/session.h"

QString shownText(const char *utf8)
{
    return QString::fromUtf8(utf8).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

std::optional<QByteArray> askValue(Session &session, QWidget *parent, const QString &title,
                                   const QString &prompt, QByteArrayView prefill, bool masked)
{
    const QString shown = QString::fromUtf8(prefill);
    const auto typed = session.dialogs().text(parent, title, prompt, shown, masked);
    if (!typed)
        return std::nullopt;
    // A lone byte C5, half a letter, is shown as U+FFFD; encoding that again would send EF BF BD
    // instead.
    if (*typed == shown)
        return prefill.toByteArray();
    return typed->toUtf8();
}
