#pragma once

#include "profile/loadedprofile.h"
#include "profile/profileplan.h"
#include "profile/profilereport.h"
#include "profile/profilewriter.h"

#include <QDialog>

#include <optional>

class Dialogs;
class ProfileLine;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class Session;

// "Zapisz do urządzenia": a saved settings document written to the connected controller. Reads
// the controller afresh, shows what would change (field, now, profile, action, with ticks for the
// individual and opt-in fields), writes on "Zapisz", then shows what the read after the write
// confirmed, and saves the report. The header names the controller and its port; "Tylko zmiany"
// hides the fields the write leaves as they are. Long values are drawn cut in the middle and long
// reasons at their end: each cell's tooltip and accessible text hold the whole.
class ProfileWriteDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { FieldColumn, NowColumn, ProfileColumn, ActionColumn, ResultColumn, kColumnCount };

    ProfileWriteDialog(ProfileLine &line, Session &session, LoadedProfile profile, QWidget *parent);

    // Asks the controller for its settings (offering to connect first); the preview follows.
    void readController();
    void writeClicked();
    void saveReportClicked();

    const std::optional<ProfileResult> &result() const { return m_result; }
    const ProfilePlan &plan() const { return m_plan; }

protected:
    void reject() override;

private:
    void buildTable();
    void currentRead(const SettingsRecord &current);
    void replan();
    void showPlan();
    // The number list's slots, each a row after the fields, as the plan has them.
    void showNumberRows();
    void showNumberResults(const ProfileResult &result);
    void tickChanged(QTableWidgetItem *item);
    void progress(int done, int total, const QString &text);
    void finished(const ProfileResult &result);
    void setStatus(const QString &text, const QColor &color = {});
    void showTarget();
    void showRows();
    // "Wartości jednostki…": this unit's own values in place of the profile's.
    void unitValuesClicked();

    ProfileLine &m_line;
    Session &m_session;
    ProfileWriter m_writer;
    LoadedProfile m_profile;      // as written: the given profile with this unit's values in it
    LoadedProfile m_givenProfile; // as picked
    std::optional<SettingsRecord> m_current;
    std::optional<QList<QByteArray>> m_currentNumbers; // read with it when the profile holds numbers
    ProfileChoices m_choices;
    ProfileSkips m_skips;
    QSet<int> m_ownSlots; // the slots this unit's own values give
    ProfilePlan m_plan;
    std::optional<ProfileResult> m_result;
    ProfileReportContext m_context;
    bool m_showingPlan = false;

    QLabel *m_status = nullptr;
    QTableWidget *m_table = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_write = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_saveReport = nullptr;
    QCheckBox *m_quietPace = nullptr;
    QPushButton *m_unitValuesButton = nullptr;
    QLabel *m_unitValues = nullptr; // which values this unit gets instead of the profile's, and whence
    QLabel *m_target = nullptr;
    QCheckBox *m_onlyChanges = nullptr;
    QLabel *m_hidden = nullptr;
};
