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
    post([this, answer = std::move(answer)] {
        QString error;
        if (!m_history) {
            History::Opened opened = History::open(m_location);
            m_history = std::move(opened.history);
            error = opened.error;
        }
        reply([answer, error] { answer(error); });
    });
}
