/*
 * Runs an incremental search from a zero-interval timer and turns its progress into signals and a
 * count label. Changes to the text or the case box, Next, Previous and reopening end up in find(),
 * which sets the search going and runs the first slice through work(). The timer repeats work()
 * until the search has nothing left to do; the match is reported as soon as it is known, while
 * counting may still go on. Offsets are kept between calls, so a cleared console has to reset
 * them.
 */
#include "consoleview/consolefindbar.h"

#include "console/consolemodel.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <utility>

namespace {
// Bytes searched between two events: a few milliseconds of work, so the window stays lively
// while a 100 MB console is searched or counted.
constexpr qsizetype kSliceBytes = 4 * 1024 * 1024;
} // namespace

ConsoleFindBar::ConsoleFindBar(const ConsoleModel &console, QWidget *parent)
    : QWidget(parent)
    , m_search(console.buffer())
    , m_text(new QLineEdit(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_matchCase(new QCheckBox(QStringLiteral("Uwzględnij wielkość liter"), this))
    , m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("FindBar"));
    // The window's colours, not the console's green on black.
    setAutoFillBackground(true);
    QPalette colours = QGuiApplication::palette();
    // Marks every colour role as set here, so that none is inherited from the parent's palette.
    colours.setResolveMask(~QPalette::ResolveMask(0));
    setPalette(colours);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setPlaceholderText(QStringLiteral("Znajdź w konsoli"));
    m_text->setAccessibleName(QStringLiteral("Znajdź"));
    m_text->setClearButtonEnabled(true);
    // Enter, F3 and Escape reach the line edit while it has the focus, so they are caught there.
    m_text->installEventFilter(this);
    m_previous->setObjectName(QStringLiteral("FindPrevious"));
    m_previous->setText(QStringLiteral("Poprzednie"));
    m_previous->setToolTip(QStringLiteral("Poprzednie dopasowanie (Shift+Enter, Shift+F3)"));
    m_next->setObjectName(QStringLiteral("FindNext"));
    m_next->setText(QStringLiteral("Następne"));
    m_next->setToolTip(QStringLiteral("Następne dopasowanie (Enter, F3)"));
    m_matchCase->setObjectName(QStringLiteral("FindMatchCase"));
    m_count->setObjectName(QStringLiteral("FindCount"));
    // Room for the usual counts, so that the bar does not shift as they change.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("Nie znaleziono")));
    m_count->setAlignment(Qt::AlignCenter);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("FindClose"));
    close->setText(QStringLiteral("✕"));
    close->setAccessibleName(QStringLiteral("Zamknij wyszukiwanie"));
    close->setToolTip(QStringLiteral("Zamknij wyszukiwanie (Esc)"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->addWidget(m_text, 1);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_matchCase);
    row->addWidget(m_count);
    row->addWidget(close);

    connect(m_text, &QLineEdit::textChanged, this, &ConsoleFindBar::patternChanged);
    connect(m_matchCase, &QCheckBox::toggled, this, &ConsoleFindBar::patternChanged);
    connect(m_next, &QToolButton::clicked, this, &ConsoleFindBar::findNext);
    connect(m_previous, &QToolButton::clicked, this, &ConsoleFindBar::findPrevious);
    connect(close, &QToolButton::clicked, this, &ConsoleFindBar::close);
    // A zero interval fires whenever the event loop has handled what was waiting, which puts input
    // and painting between two slices.
    m_worker.setInterval(0);
    connect(&m_worker, &QTimer::timeout, this, &ConsoleFindBar::work);
    connect(&console, &ConsoleModel::appended, this, &ConsoleFindBar::appended);
    connect(&console, &ConsoleModel::cleared, this, &ConsoleFindBar::cleared);
    // Hidden explicitly, the bar does not appear along with its parent when that is shown.
    hide();
}

void ConsoleFindBar::open()
{
    const bool wasOpen = isVisible();
    show();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
    // Closing stopped the worker and the caret may have moved since, so a bar that was hidden
    // starts its search afresh from the caret. One already open keeps its match and count.
    if (!wasOpen && m_search.hasPattern()) {
        m_search.setPattern(m_text->text(), m_matchCase->isChecked());
        m_current = -1;
        find(m_caret, ConsoleSearch::Direction::Backward);
    }
}

void ConsoleFindBar::close()
{
    // The pattern stays set, so findNext and findPrevious still work while the bar is hidden.
    m_worker.stop();
    hide();
    emit closed();
}

void ConsoleFindBar::patternChanged()
{
    // The match shown stays the place to look from: typing on keeps it if it still matches.
    const qsizetype from = m_current >= 0 ? m_current + 1 : m_caret;
    m_search.setPattern(m_text->text(), m_matchCase->isChecked());
    // The old match's offset had to be read into the starting point before this. A match at 40
    // gives 41, so that the backward look can meet 40 again.
    m_current = -1;
    if (!m_search.hasPattern()) {
        m_worker.stop();
        m_count->clear();
        loseSelectedMatch();
        emit highlightsChanged();
        return;
    }
    find(from, ConsoleSearch::Direction::Backward);
}

void ConsoleFindBar::findNext()
{
    // From a match at 40 the look starts at 41, so an overlapping match is found too and the same
    // one is not found again.
    if (m_search.hasPattern())
        find(m_current >= 0 ? m_current + 1 : m_caret, ConsoleSearch::Direction::Forward);
}

void ConsoleFindBar::findPrevious()
{
    if (m_search.hasPattern())
        find(m_current >= 0 ? m_current : m_caret, ConsoleSearch::Direction::Backward);
}

void ConsoleFindBar::find(qsizetype from, ConsoleSearch::Direction direction)
{
    m_search.find(from, direction);
    // Set before work(), which may find the match in its first slice and shows a result only while
    // this is set.
    m_looking = true;
    // The first slice at once: a match near where the user is reading shows without a wait.
    work();
}

void ConsoleFindBar::work()
{
    const bool done = m_search.step(kSliceBytes);
    // Finding can end slices before counting does. The flag makes the result be shown once for
    // each look, not again with every slice counted.
    if (m_looking && !m_search.isFinding()) {
        m_looking = false;
        showResult();
    }
    showCount();
    if (done)
        m_worker.stop();
    else if (!m_worker.isActive())
        m_worker.start();
}

void ConsoleFindBar::showResult()
{
    const auto found = m_search.found();
    m_current = found.value_or(-1);
    // The number belonged to the match before; showCount works out the new one when the count
    // allows it.
    m_currentNumber = 0;
    if (found) {
        // Kept apart from m_current, which patternChanged resets while the view still has this
        // match selected; loseSelectedMatch needs the range then.
        m_selected = {*found, *found + m_search.patternSize()};
        emit matchFound(m_selected.first, m_selected.second);
    } else {
        loseSelectedMatch();
    }
    emit highlightsChanged();
}

// Nothing found: the match selected before is no longer shown as one.
void ConsoleFindBar::loseSelectedMatch()
{
    if (m_selected.first < 0)
        return;
    // Emptied before the signal goes out, so one match is reported lost only once, even if a
    // receiver calls back into the bar.
    const auto lost = std::exchange(m_selected, {-1, -1});
    emit matchLost(lost.first, lost.second);
}

void ConsoleFindBar::showCount()
{
    if (!m_search.hasPattern()) {
        m_count->clear();
        return;
    }
    // A count of zero means nothing was found only when the whole console has been counted; until
    // then the label shows the running count.
    if (!m_looking && m_current < 0 && m_search.isCounted() && m_search.count() == 0) {
        m_count->setText(QStringLiteral("Nie znaleziono"));
        return;
    }
    const QString more = m_search.isCounted() ? QString() : QStringLiteral("…");
    // The place is known only once countBefore has an answer, so it is asked again after each
    // slice. With 2 matches before this one the number becomes 3, shown as "3 z 6…" while counting
    // goes on and "3 z 6" at its end.
    if (m_current >= 0 && m_currentNumber == 0) {
        if (const auto before = m_search.countBefore(m_current))
            m_currentNumber = *before + 1;
    }
    if (m_currentNumber > 0)
        m_count->setText(QStringLiteral("%1 z %2").arg(m_currentNumber).arg(m_search.count()) + more);
    else
        m_count->setText(QStringLiteral("Dopasowania: %1").arg(m_search.count()) + more);
}

void ConsoleFindBar::appended()
{
    // Counting resumes for new bytes only while the bar is visible; opening it again starts a new
    // search anyway.
    if (isVisible() && m_search.hasPattern() && !m_search.isCounted() && !m_worker.isActive())
        m_worker.start();
}

void ConsoleFindBar::cleared()
{
    m_worker.stop();
    m_search.reset();
    m_current = -1;
    m_currentNumber = 0;
    // Dropped without matchLost: the offsets name bytes that are gone.
    m_selected = {-1, -1};
    m_looking = false;
    showCount();
}

bool ConsoleFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool back = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // Returning true keeps the key from the line edit. Shift alone picks the direction, for F3
        // as for Enter.
        case Qt::Key_F3:
            back ? findPrevious() : findNext();
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
