/*
 * Places the new-lines button inside the viewport and the find bar beneath it. The view first sets
 * its bottom margin from findBarRoom() and then calls place(), which reads the viewport geometry
 * that results.
 */
#include "consoleview/consoleoverlays.h"

#include "consoleview/consolefindbar.h"
#include "consoleview/consolelayouts.h"

#include <QAbstractScrollArea>
#include <QToolButton>

ConsoleOverlays::ConsoleOverlays(QAbstractScrollArea *view, ConsoleFindBar *findBar)
    : QObject(view)
    , m_view(view)
    , m_findBar(findBar)
    , m_newLines(new QToolButton(view->viewport()))
{
    m_newLines->setObjectName(QStringLiteral("NewLinesBelow"));
    m_newLines->setText(QStringLiteral("Nowe linie poniżej ↓"));
    m_newLines->setToolTip(QStringLiteral("Przewiń do końca i śledź nowe dane"));
    // Without its own cursor the button would inherit the one the view sets on the viewport.
    m_newLines->setCursor(Qt::ArrowCursor);
    m_newLines->hide();
    connect(m_newLines, &QToolButton::clicked, this, &ConsoleOverlays::newLinesTaken);
}

void ConsoleOverlays::showNewLines(bool shown)
{
    // The view asks again with each batch that arrives while it is not following, so a repeated
    // request ends here.
    if (shown == m_newLines->isVisible())
        return;
    if (shown) {
        m_newLines->adjustSize();
        place();
    }
    m_newLines->setVisible(shown);
}

int ConsoleOverlays::findBarRoom() const
{
    // isHidden() tells whether the bar itself was hidden, so an open bar keeps its room even while
    // the window is not shown.
    return m_findBar->isHidden() ? 0 : m_findBar->sizeHint().height();
}

void ConsoleOverlays::place()
{
    const QWidget *viewport = m_view->viewport();
    const QSize size = m_newLines->sizeHint();
    const int margin = int(ConsoleLayouts::kMargin);
    m_newLines->setGeometry(viewport->width() - size.width() - margin, viewport->height() - size.height() - margin,
                            size.width(), size.height());
    // Under the text only: the scroll bar beside it runs down to the frame.
    const QRect text = viewport->geometry();
    // QRect::bottom() is the last row inside the rectangle: a viewport at 0 with height 300 ends
    // at 299, and the bar starts at 300.
    m_findBar->setGeometry(text.left(), text.bottom() + 1, text.width(), m_findBar->sizeHint().height());
}
