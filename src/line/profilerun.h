#pragma once

#include "line/exitstatus.h"
#include "profile/loadedprofile.h"
#include "profile/profileplan.h"
#include "profile/profilereport.h"
#include "profile/profilewriter.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class ControllerLine;
class Invocation;

// What apply and bench share: the profile as given, the fields chosen for it, the write through
// the profile engine over a ControllerLine, and what its outcome means to a script.

// The document named on the command line: a missing file is bad usage; anything but a settings
// document, or one holding a value that may not go into a command, is refused.
std::optional<Failure> openProfile(const QString &fileName, LoadedProfile &profile);

// The fields chosen for a write (--individual, --opt-in) and those left out knowingly (--skip).
struct ProfileSelection {
    ProfileChoices choices;
    ProfileSkips skips;
};

// The fields named by --individual, --opt-in and --skip (each a comma list, the option
// repeatable); a --pace that names no pace is bad usage too.
std::optional<Failure> profileSelection(const Invocation &invocation, ProfileSelection &selection);

// A --skip NUMBERk for a slot neither the profile's number list nor the unit's own values
// (ownSlots) have is bad usage, told before any device is touched.
std::optional<Failure> checkSkippedSlots(const ProfileSelection &selection, const LoadedProfile &profile,
                                         const QSet<int> &ownSlots);

// Writes the plan and verifies it. Ctrl+C stops the write after the command in flight; the result
// then says what went out. Progress goes to the invocation's progress.
ProfileResult writeProfile(ControllerLine &line, const ProfilePlan &plan, const Invocation &invocation);
// The same at pace, each step told to step; for a caller without a command line (the bench).
ProfileResult writeProfile(ControllerLine &line, const ProfilePlan &plan, WritePace pace,
                           const std::function<void(const QString &)> &step);
// The pace --pace chose (a pace it does not name was refused by profileSelection).
WritePace chosenPace(const Invocation &invocation);

// What the one verdict of a write means to a script.
ExitStatus exitStatusOf(const ProfileResult &result);

// The report's context for a write to device that starts now.
ProfileReportContext reportContext(const LoadedProfile &profile, const QString &device);

// The commands in the order they go out (the code last), secrets masked.
QStringList shownCommands(const ProfilePlan &plan);
