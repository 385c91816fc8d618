#pragma once

#include "line/exitstatus.h"

#include "history/historylocation.h"
#include "settingsfile/settingsdocument.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HistoryRecorder;
class Invocation;
struct OptionDefinition;
struct LoadedProfile;
struct ProfileReportContext;
struct ProfileResult;

// --database URL|FILE and --no-history, for the subcommands that record and the one that browses.
extern const OptionDefinition kDatabaseOption;
extern const OptionDefinition kNoHistoryOption;

// Where vardexctl keeps its history: --database, else VARDEX_DATABASE, else the local file; none
// with --no-history. A text that names no database is bad usage.
struct HistoryChoice {
    bool enabled = true;
    HistoryLocation location {};
};
std::optional<Failure> historyChoice(const Invocation &invocation, HistoryChoice &choice);

// The history of one run of read, apply or bench: what it read and wrote, each record kept as it
// happens. A history that cannot be kept is said on standard error once and never stops the work.
class CtlHistory {
public:
    CtlHistory(const Invocation &invocation, const HistoryChoice &choice);
    // A history that cannot be kept is said to complain.
    CtlHistory(std::function<void(const QString &)> complain, const HistoryChoice &choice);
    ~CtlHistory();

    // The note for the user after each record: empty when kept, or what happened to it (waits in
    // the spool for the server, or could not be kept, and why).
    QString recordRead(const QString &device, const SettingsSnapshot &snapshot);
    QString recordWrite(const QString &device, const LoadedProfile &profile, const ProfileReportContext &context,
                        const ProfileResult &result);

private:
    bool ready();
    QString noteOf(int status, const QString &message);

    std::function<void(const QString &)> m_complain;
    HistoryChoice m_choice;
    std::unique_ptr<HistoryRecorder> m_recorder;
    bool m_tried = false;
};
