#pragma once

#include "core/settingsrecord.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The controller's settings at one moment: as read now, or as a saved document holds them.
struct SettingsSnapshot {
    SettingsRecord values;
    QDateTime readAt;
    QString program; // the program that saved it; empty for a read of this run
    // The number list as the controller reported it, every slot in order (a blank slot as it
    // came); none when it was not read (a document of version 1).
    std::optional<QByteArrayList> numbers = std::nullopt;
    // Secret fields the document leaves out (a profile made from the history keeps no code, PIN
    // or GPRS password): their values above are empty and mean nothing, a write leaves them to
    // the unit, and a document written from this snapshot leaves them out too.
    QList<SettingsField> notCarried {};
};

// A saved document, format version 2:
//
//   {
//       "format": "VardexTools-settings",
//       "version": 1,
//       "program": "VardexTools 1.0",
//       "readAt": "2026-12-16T10:16:40.123+01:00",
//       "controller": { "name": "Kotłownia", "version": "Vardex3 HW 3.1 FW 2.07" },
//       "fields": { "ACDPRINT": "0", ..., "NAME": "Kotłownia", ... },
//       "numbers": [ "+48600100200", "+48600300400", "", ... ]
//   }
//
// "fields" holds every settings field under its key; only a secret field (the code, the PIN, the
// GPRS setting) may be missing, and is then not carried. A value whose bytes are UTF-8 is a JSON
// string; any other value is {"hex": "..."}, its bytes in lower-case hexadecimal, so that nothing
// is lost or changed on the way. "controller" repeats the name and version for a human reader
// and is not read back. "numbers" holds every slot of the number list, encoded as a field is.
// Version 1 is the same without "numbers": a snapshot without a number list is written as
// version 1, and a document of version 1 loads with no numbers (nothing said about them).
inline constexpr int kSettingsDocumentVersion = 2;
inline constexpr int kSettingsDocumentFirstVersion = 1;
// What the controller's list may hold, as far as a document is believed: a longer list or number
// was not read from one.
inline constexpr int kMaxNumberSlots = 64;
inline constexpr int kMaxNumberBytes = 64;

QByteArray settingsDocument(const SettingsSnapshot &snapshot, const QString &program);

// A document read back, or why it was refused (a Polish sentence for the user).
struct ParsedSettings {
    std::optional<SettingsSnapshot> snapshot;
    QString error {};
    // The file's bytes as read by loadSettingsDocument, for a checksum of exactly what was parsed.
    QByteArray bytes {};
    // No file of that name: the command line tells it apart from a file refused.
    bool missing = false;
};

ParsedSettings parseSettingsDocument(QByteArrayView json);

// Writes the document atomically, readable and writable by the owner only: it holds the code,
// the PIN and the GPRS password. Returns why it failed, or nothing.
std::optional<QString> saveSettingsDocument(const QString &fileName, const SettingsSnapshot &snapshot,
                                            const QString &program);
// The one loader of settings files: never waits (a pipe, a device), reads only what was opened
// and is a regular file, refuses a file too large, too deep or of another format or version.
// A refusal says why, without naming the file: the caller does.
ParsedSettings loadSettingsDocument(const QString &fileName);

// Two entries of the number list hold the same: equal bytes, or both blank (the list shows an empty
// slot as one space, and a document may keep it empty).
bool sameNumber(QByteArrayView a, QByteArrayView b);

// The slots (counted from 1) whose numbers differ; a slot one list has and the other has not
// differs too.
QList<int> differingSlots(const QByteArrayList &a, const QByteArrayList &b);

// The fields whose bytes differ, in dump order.
QList<SettingsField> differingFields(const SettingsRecord &a, const SettingsRecord &b);
