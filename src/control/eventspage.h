#pragma once

#include <QWidget>

class Session;

// "Configuracja Zdarzeń": VIN monitoring, notification texts, digital inputs.
class EventsPage : public QWidget {
    Q_OBJECT
public:
    explicit EventsPage(Session &session, QWidget *parent = nullptr);

private:
    Session &m_session;
};
