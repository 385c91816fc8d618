/*
 * Marks a view as out of date by greying its text and explaining why in its tooltip and accessible
 * description. Each event updates the state and then calls show(), which derives the whole
 * appearance afresh.
 */
#include "control/readingfreshness.h"

#include <QWidget>

namespace {
// Greyed as a disabled widget would be, while it stays usable: the output checks still choose the
// outputs of a reboot, and the grid's cells can still be selected.
QPalette greyed(QPalette palette)
{
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        // The disabled colours are only read, so a view that really is disabled looks as before.
        const QColor grey = palette.color(QPalette::Disabled, role);
        palette.setColor(QPalette::Active, role, grey);
        palette.setColor(QPalette::Inactive, role, grey);
    }
    return palette;
}
} // namespace

ReadingFreshness::ReadingFreshness(QWidget *view, const QString &what)
    : QObject(view)
    , m_view(view)
    , m_what(what)
    , m_livePalette(view->palette())
{
    show();
}

void ReadingFreshness::connectionOpened()
{
    m_connected = true;
    // A reading from an earlier connection stops counting once a new one opens.
    m_readSinceOpened = false;
    show();
}

void ReadingFreshness::connectionClosed()
{
    m_connected = false;
    show();
}

void ReadingFreshness::readingArrived()
{
    m_lastReading = QDateTime::currentDateTime();
    // A reading that arrives while disconnected updates the time but does not count for the next
    // connection.
    m_readSinceOpened = m_connected;
    show();
}

void ReadingFreshness::show()
{
    const bool stale = isStale();
    // Both cases start from the palette saved at construction, so greying does not build up.
    m_view->setPalette(stale ? greyed(m_livePalette) : m_livePalette);
    QString note;
    if (stale) {
        const QString why = m_connected ? QStringLiteral("czeka na odczyt po połączeniu")
                                        : QStringLiteral("brak połączenia z urządzeniem");
        note = m_lastReading.isValid()
                   ? QStringLiteral("%1 nieaktualny (%2). Ostatni odczyt: %3.")
                         .arg(m_what, why, m_lastReading.toString(QStringLiteral("HH:mm:ss")))
                   : QStringLiteral("%1: jeszcze nie odczytano (%2).").arg(m_what, why);
    }
    m_view->setToolTip(note);
    m_view->setAccessibleDescription(note);
}
