#pragma once

#include "settingsfile/settingsdocument.h"
#include "profile/profilereport.h"

#include <QByteArray>
#include <QString>

#include <variant>

// A profile as it was picked: a saved settings document, by its file name, with the checksum of
// exactly the bytes that were parsed.
struct LoadedProfile {
    QString fileName;
    SettingsSnapshot snapshot;
    QByteArray sha256; // lower-case hex
};

struct ProfileLoadError {
    bool missing = false; // there is no such file
    QString message;      // names the file; says that nothing was written
};

// Opens the document without blocking (a pipe or a device is refused) and reads it. A value that
// may not go into a command is not checked here: the plan refuses it.
std::variant<LoadedProfile, ProfileLoadError> loadProfile(const QString &fileName);

// The report's context for a write of the profile to the device at path that starts now.
// program names the face that writes ("VardexTools 1.0").
ProfileReportContext reportContext(const LoadedProfile &profile, const QString &path, const QString &program);
