#pragma once

#include "ctl/exitstatus.h"
#include "settingsfile/settingsdocument.h"
#include "profile/profileplan.h"
#include "profile/profilereport.h"
#include "profile/profilewriter.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class ControllerLine;
class Invocation;

// What apply and bench share: the profile as given, the fields chosen for it, the write through
// the profile engine over a ControllerLine, and what its outcome means to a script.

struct LoadedProfile {
    QString fileName;
    SettingsSnapshot snapshot;
    QByteArray sha256; // of the bytes that were parsed
};

// The document named on the command line: a missing file is bad usage; anything but a settings
// document, or one holding a value that may not go into a command, is refused.
std::optional<Failure> loadProfile(const QString &fileName, LoadedProfile &profile);

// The fields named by --individual and --opt-in (each a comma list, the option repeatable).
std::optional<Failure> profileChoices(const Invocation &invocation, ProfileChoices &choices);

// Writes the plan and verifies it. Ctrl+C stops the write after the command in flight; the result
// then says what went out. Progress goes to the invocation's progress.
ProfileResult writeProfile(ControllerLine &line, const ProfilePlan &plan, const Invocation &invocation);

// Every write confirmed and no writable field left differing.
bool passed(const ProfileResult &result);
// The fields that keep a unit from passing, each with what was found ("HTTPURL (różni się)").
QStringList failingFields(const ProfileResult &result);
ExitStatus exitStatusOf(const ProfileResult &result);

// The report's context for a write to device that starts now.
ProfileReportContext reportContext(const LoadedProfile &profile, const QString &device);

// The plan as text: each field that is written, or differs and is not, with its commands.
QString planText(const ProfilePlan &plan);
// The commands in the order they go out (the code last), secrets masked.
QStringList shownCommands(const ProfilePlan &plan);
// What the verification found for each field written, and the writer's summary.
QString resultText(const ProfileResult &result);
