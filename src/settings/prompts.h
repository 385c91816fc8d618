#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QWidget;
class Session;

// How the settings pages show their texts and ask for a value.

// The program's texts break their lines with CR LF; a Qt label wants LF alone.
QString shownText(const char *utf8);

// An input box pre-filled with prefill; nothing when it was cancelled (Cancel, Escape or closing
// it), and then nothing is sent. An untouched value comes back as the very bytes it was given, so
// that a setting the controller reported in bytes that are not UTF-8 (or cut inside a letter)
// goes back unchanged.
std::optional<QByteArray> askValue(Session &session, QWidget *parent, const QString &title,
                                   const QString &prompt, QByteArrayView prefill = {}, bool masked = false);
