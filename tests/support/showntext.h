#pragma once

#include <QString>
#include <QTextDocument>

// What a tooltip shows: Qt takes it for rich text when it looks like markup, and toolTip()
// returns the source either way.
inline QString shownToolTip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}
