// The main window's door to the bench station.
#include "shell/formprogram.h"

#include "station/stationwindow.h"

void TFormProgram::MenuStationClick()
{
    if (!m_station) {
        m_station = new StationWindow(m_dialogs, this);
        // The batch records where the window does.
        m_station->setHistorySetting(m_historySetting);
    }
    placeOnFirstShow(m_station);
    m_station->show();
    m_station->raise();
    m_station->activateWindow();
}
