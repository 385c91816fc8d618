#pragma once

#include <QDateTime>
#include <QObject>
#include <QPalette>
#include <QString>

class QWidget;

// Marks a view of the controller's readings as stale while they may no longer be true: from the
// port closing (or the device going away) until the first reading after it opens again. A stale
// view is greyed, and its tooltip and accessible description say when the last reading came.
class ReadingFreshness : public QObject {
    Q_OBJECT
public:
    // what names the readings in the note, e.g. "Odczyt" ("Odczyt nieaktualny ...").
    ReadingFreshness(QWidget *view, const QString &what);

    bool isStale() const { return !m_connected || !m_readSinceOpened; }
    QDateTime lastReading() const { return m_lastReading; }

    void connectionOpened();
    void connectionClosed();
    // A reading arrived now; it is live only while the port is open.
    void readingArrived();

private:
    void show();

    QWidget *m_view;
    QString m_what;
    QPalette m_livePalette;
    bool m_connected = false;
    bool m_readSinceOpened = false;
    QDateTime m_lastReading;
};
