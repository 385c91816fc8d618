#pragma once

#include "common/dialogs.h"
#include "history/history.h"
#include "history/historylocation.h"
#include "history/historyreader.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ProfileLine;
class Session;

// "Historia konfiguracji": the units the history has seen (searchable), the chosen unit's versions
// and writes in time order, two entries compared side by side (only where they differ), and a
// version saved as a profile or written back to the connected controller. The history is opened
// when the window is first shown, and read on a thread of its own. This window writes nothing to
// the history: the main window records its reads and writes.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    enum UnitColumn { IdentityColumn, NameColumn, LastSeenColumn, VerdictColumn, kUnitColumnCount };
    enum EntryColumn { TimeColumn, EntryColumn, WhatColumn, StationColumn, UserColumn, ProgramColumn, PortColumn,
                       kEntryColumnCount };
    enum DifferenceColumn { FieldColumn, FirstColumn, SecondColumn, kDifferenceColumnCount };

    HistoryWindow(Session &session, HistoryLocation location, QWidget *mainWindow);
    ~HistoryWindow() override;

    // Shows the window (opening the history the first time), or brings it to the front.
    void showWindow();
    // The line a version is written back through; without it "Przywróć na urządzenie…" is off.
    void setProfileLine(ProfileLine *line);
    // The unit now connected, by its USB serial number or its name as read: chosen when the
    // history knows it.
    void followUnit(const QString &identity);

    // Reopens the window on another database: the one the window's history now goes to.
    void setLocation(const HistoryLocation &location);
    // A record went into the history: the units and the time line shown are read again, with
    // what was chosen in them kept.
    void recordsChanged();

    void refresh();
    void saveProfileClicked();
    void restoreClicked();

private:
    void showUnits();
    void showUnitList(const QList<UnitSummary> &units, const QString &error);
    void showDatabase();
    qint64 chosenUnit() const;
    void unitChosen();
    void showEntries(qint64 unit, const QList<HistoryEntry> &entries);
    void entriesChosen();
    void showDifferences(const QString &firstName, const QString &secondName, const std::optional<StoredVersion> &first,
                         const std::optional<StoredVersion> &second);
    // The version an entry stands for: itself, or the read after a write; 0 for none.
    qint64 versionIdOf(int entryRow) const;
    QList<int> chosenEntries() const;
    // Reads the one version chosen, then gives it to then as a settings document without its
    // secrets, with its name.
    void withChosenVersion(std::function<void(const QString &name, const QByteArray &document)> then);
    void setStatus(const QString &text);

    Session &m_session;
    HistoryLocation m_location;
    // The history is opened and read on the reader's thread: a server that does not answer
    // never holds this window up.
    std::unique_ptr<HistoryReader> m_reader;
    bool m_open = false;
    QList<UnitSummary> m_units;
    QList<HistoryEntry> m_entries;
    qint64 m_shownUnit = 0; // whose time line m_entries is; 0 for none
    QString m_followed;
    bool m_followPending = false; // the unit followed is not yet in the list shown
    ProfileLine *m_profileLine = nullptr;
    SavePlace m_savePlace{QStringLiteral("profil"), QStringLiteral("json")};

    QLineEdit *m_search = nullptr;
    QTableWidget *m_unitTable = nullptr;
    QTableWidget *m_entryTable = nullptr;
    QTableWidget *m_differences = nullptr;
    QLabel *m_compared = nullptr;
    QLabel *m_database = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_saveProfile = nullptr;
    QPushButton *m_restore = nullptr;
};
