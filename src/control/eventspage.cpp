#include "control/eventspage.h"

#include "shell/session.h"

EventsPage::EventsPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("EventsConfig"));
}
