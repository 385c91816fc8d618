#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

// Text from outside the program (a file, the controller, a path, what the user typed) is shown as
// it is. Qt guesses rich text from what a label, a message box or a tooltip holds, so a value
// holding "<span>" or "<!--" would be drawn as markup: hidden, styled, or hiding what follows.
// Labels and boxes that may show such text are set to plain text; a tooltip is always guessed,
// so its text is turned into markup that shows it as written.

inline QLabel *plainLabel(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Empty stays empty: no tooltip at all.
inline QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
