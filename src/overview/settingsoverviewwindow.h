#pragma once

#include "common/dialogs.h"
#include "settingsfile/settingsdocument.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class ProfileLine;
class QTimer;
class Session;

// "Przegląd ustawień": every settings field with its name and its value as last read, saved to a
// file or compared with one. One instance lives for the whole run and keeps what it was shown
// while hidden; it writes nothing to the controller but "setread" and "numread=1".
class SettingsOverviewWindow : public QWidget {
    Q_OBJECT
public:
    enum Column { NumberColumn, NameColumn, ValueColumn, FileValueColumn, MatchColumn, kColumnCount };

    SettingsOverviewWindow(Session &session, QWidget *mainWindow);

    // A settings dump has arrived: the time of the read is now, the port the one open.
    void showSettings(const SettingsRecord &values);
    // The number list has arrived: it belongs to the settings read over this connection, and
    // "Zapisz ustawienia…" saves it with them.
    void showNumbers(const QList<QByteArray> &numbers);
    // The port now open, or empty once it has closed: values read over another connection are
    // marked as such.
    void connectionChanged(const QString &openPort);
    // Shows the window, or brings it to the front when already shown.
    void showWindow();

    void readClicked();
    void saveClicked();
    void compareClicked();
    // "Zapisz do urządzenia…": picks a saved document and opens its write to the controller.
    void writeProfileClicked();
    // The line a profile is written through; without it the button does nothing.
    void setProfileLine(ProfileLine *line);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void buildTable();
    void refresh();
    void showValue(int row, int column, SettingsField field, const QByteArray &value);
    void markRow(int row, std::optional<bool> differs);
    QString compareSummary(const QList<SettingsField> &differing, const QList<int> &differingNumbers) const;
    QList<int> showNumberRows(const QString &stale);
    QString readDescription() const;
    // Why the values shown may not be the controller's now; empty when they are from this connection.
    QString staleReason() const;

    Session &m_session;
    std::optional<SettingsSnapshot> m_read;
    std::optional<SettingsSnapshot> m_reference;
    QString m_referenceFile;
    SavePlace m_savePlace{QStringLiteral("ustawienia"), QStringLiteral("json")};

    // Each opening of the port is a new connection; a read belongs to the one it came over.
    QString m_openPort;
    int m_connection = 0;
    QString m_readPort;
    int m_readConnection = -1;
    QTimer *m_readTimeout = nullptr;

    QLabel *m_readTime = nullptr;
    QLabel *m_readState = nullptr;
    QLabel *m_staleNote = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_saved = nullptr;
    QCheckBox *m_reveal = nullptr;
    QPushButton *m_save = nullptr;
    ProfileLine *m_profileLine = nullptr;
};
