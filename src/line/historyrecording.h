#pragma once

#include "line/exitstatus.h"

#include "history/historylocation.h"
#include "history/historyrecord.h"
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

    // Who records, as the history names the program ("VardexTools 1.0 (vardexctl)" unless told).
    void setProgram(const QString &program) { m_program = program; }
    // The USB serial number of the port a device path names, empty where it has none: by default
    // as the port discovery finds it; a window asks its open port.
    void setSerialSource(std::function<QString(const QString &device)> serialOf) { m_serialOf = std::move(serialOf); }

    // The note for the user after each record: empty when kept, or what happened to it (waits in
    // the spool for the server, or could not be kept, and why).
    QString recordRead(const QString &device, const SettingsSnapshot &snapshot);
    QString recordWrite(const QString &device, const LoadedProfile &profile, const ProfileReportContext &context,
                        const ProfileResult &result);

private:
    bool ready();
    QString noteOf(int status, const QString &message);
    UnitIdentity unitOf(const QString &device, const SettingsRecord &settings) const;

    std::function<void(const QString &)> m_complain;
    HistoryChoice m_choice;
    QString m_program;
    std::function<QString(const QString &)> m_serialOf;
    std::unique_ptr<HistoryRecorder> m_recorder;
    bool m_tried = false;
};
