#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Files the program writes that may hold a secret: the console (every settings dump in it lists
// the authorization code, the PIN and the GPRS password), the saved settings, a profile's report.
// Each is readable and writable by its owner only (0600), whether it is new or replaces a file
// that others could read.

// Why fileName may not be written as such a file, naming it: it exists and is not a regular file
// (a device node, a named pipe, a socket, a folder), which writing would block on, write into, or
// replace. Nothing when it may be written. A symbolic link counts as what it points to.
std::optional<QString> notARegularFile(const QString &fileName);
// What a file of this mode (st_mode) is instead of a regular file, for a message: "to folder, a nie
// zwykły plik", "to potok nazwany (FIFO), a nie zwykły plik"...
QString notARegularFileReason(unsigned mode);
// The refusal notARegularFile gives, for what was found to be of this mode.
QString notARegularFileRefusal(const QString &fileName, unsigned mode);

// Writes bytes as the whole of fileName, 0600, atomically: into a new file beside it, renamed over
// it only once everything is written, so that a failed write leaves the old file as it was. Returns
// why it failed, naming the file and saying what the system said; nothing when written.
std::optional<QString> writePrivateFile(const QString &fileName, QByteArrayView bytes);
// The same for a file that holds no secret (a picture of the chart): it keeps the permissions of
// the file it replaces, or the user's default for a new one.
std::optional<QString> writeFileAtomically(const QString &fileName, QByteArrayView bytes);
