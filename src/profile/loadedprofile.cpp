/*
 * Turns a saved settings document into a profile with its checksum, and gathers the time, program,
 * file and port that the report of its write needs.
 */
#include "profile/loadedprofile.h"

#include <QFileInfo>

std::variant<LoadedProfile, ProfileLoadError> loadProfile(const QString &fileName)
{
    ParsedSettings parsed = loadSettingsDocument(fileName);
    // Tested before the snapshot, so that a file that does not exist is told apart from one that
    // was read and rejected.
    if (parsed.missing)
        return ProfileLoadError{true, QStringLiteral("Nie ma pliku %1.").arg(fileName)};
    if (!parsed.snapshot)
        return ProfileLoadError{false, QStringLiteral("Profil %1 odrzucony: %2 Niczego nie zapisano.")
                                           .arg(QFileInfo(fileName).fileName(), parsed.error)};
    return LoadedProfile{fileName, *parsed.snapshot, sha256Hex(parsed.bytes)};
}

ProfileReportContext reportContext(const LoadedProfile &profile, const QString &path, const QString &program)
{
    ProfileReportContext context;
    context.time = QDateTime::currentDateTime();
    context.program = program;
    context.profileFileName = profile.fileName;
    context.profileSha256 = profile.sha256;
    describePort(context, path);
    return context;
}
