#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Reports and other files a program writes into a folder others may share: each is a new file,
// made for the owner only (0600), never through a symbolic link and never over a file that is
// already there, whether it was there before or appeared a moment ago. A name that is taken gives
// way to the next free one: "raport.json", then "raport-2.json", "raport-3.json"...

struct CreatedFile {
    QString fileName;            // the name written, when it was
    std::optional<QString> error; // why nothing was written, naming the file and the system's reason
};

// Creates a new file holding bytes. A write that fails part way removes what it made.
CreatedFile createNewPrivateFile(const QString &fileName, QByteArrayView bytes);

// Why folder cannot take new files, or nothing once it can: it is made (0700, with any missing
// folders above it) when it is not there; it must be a folder this user may write into. A symbolic
// link is followed only when it belongs to this user (or the system): a link planted by someone
// else in a shared place is refused.
std::optional<QString> prepareFolderForFiles(const QString &folder);
