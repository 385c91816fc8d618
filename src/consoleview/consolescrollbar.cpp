/*
 * Drops repaints that would draw the same bar: paintEvent() keeps the look it draws, and
 * sliderChange() and the end of a Changes compare the present look with it.
 */
#include "consoleview/consolescrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

ConsoleScrollBar::Changes::Changes(ConsoleScrollBar *bar)
    : m_bar(bar)
{
    ++m_bar->m_changing;
}

ConsoleScrollBar::Changes::~Changes()
{
    // A count and not a flag, so that nested Changes wait for the outermost.
    if (--m_bar->m_changing == 0 && m_bar->look() != m_bar->m_shown)
        m_bar->update();
}

void ConsoleScrollBar::sliderChange(SliderChange change)
{
    if (m_changing == 0 && (change == SliderOrientationChange || look() != m_shown))
        QScrollBar::sliderChange(change);
}

void ConsoleScrollBar::paintEvent(QPaintEvent *event)
{
    m_shown = look();
    QScrollBar::paintEvent(event);
}

ConsoleScrollBar::Look ConsoleScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}
