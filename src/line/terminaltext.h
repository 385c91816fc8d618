#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Text from the controller as vardexctl prints it, on a terminal and in a file alike: what could
// act on a terminal (C0 controls, DEL, C1 controls, bidirectional overrides, bytes that are not
// UTF-8) is written as a visible escape ("\x1b", "\u009b", "\u202e", "\xff"); LF and CR LF stay
// line ends. Everything else, UTF-8 included, is written as it came.
QByteArray terminalText(QByteArrayView bytes);

// A JSON text with every C1 control and bidirectional override in its strings written as its
// \uXXXX escape: the same document for a program, nothing a terminal acts on. (The JSON writer
// escapes the C0 controls itself.)
QByteArray terminalJson(QByteArrayView json);
