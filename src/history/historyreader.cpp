#include "history/historyreader.h"

HistoryReader::HistoryReader(HistoryLocation location, QObject *parent)
    : HistoryThread(parent), m_location(std::move(location))
{
    atEnd([this] { m_history.reset(); });
}

HistoryReader::~HistoryReader()
{
    stop();
}

void HistoryReader::open(std::function<void(const QString &error)> answer)
{
    // One open waits at a time: a server that does not answer is not queued for again and again,
    // nor waited for as often when the window closes.
    if (m_opening)
        return;
    m_opening = true;
    post([this, answer = std::move(answer)] {
        QString error;
        if (!m_history) {
            History::Opened opened = History::open(m_location);
            m_history = std::move(opened.history);
            error = opened.error;
        }
        reply([this, answer, error] {
            m_opening = false;
            answer(error);
        });
    });
}
