#pragma once

#include "profile/profiletexts.h"
#include "profile/profilewriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Where and to what a profile was written, for the report.
struct ProfileReportContext {
    QDateTime time;           // when the write started
    QString program;          // "VardexTools 1.0", "vardexctl 1.0"
    QString device;           // the device path
    // The port's USB identity, when it has one (a pseudo-terminal has none).
    QString usbVendorId;      // "1a86", four hex digits
    QString usbProductId;
    QString usbSerialNumber;
    QString profileFileName;  // as the user chose it
    QByteArray profileSha256; // lower-case hex of the profile file's bytes
};

// Fills device and the USB identity of the port at path (a link is followed), when it has one.
void describePort(ProfileReportContext &context, const QString &path);

// The report of one write as JSON (format "VardexTools-profile-report", version 2): the context,
// the controller's name and version, the outcome, and for every field its action, the reason,
// the commands and the result. Secrets (the code, the PIN, the GPRS password) never appear: their
// values and commands are masked.
QByteArray profileReport(const ProfileResult &result, const ProfileReportContext &context);
// The same as an object, for a program that prints it among its own output (vardexctl --json).
QJsonObject profileReportObject(const ProfileResult &result, const ProfileReportContext &context);

// The report of a unit nothing was written to, as it failed before the write (the port would not
// open, the code was refused, the unit went at once): the context, outcome (a stable ASCII
// identifier such as "login-failed") and the message for a person.
QJsonObject unwrittenReportObject(const ProfileReportContext &context, const QString &outcome, const QString &message);

// What programs read: every enumerated value as a stable ASCII identifier ("write",
// "confirmed", "not-portable", "device-lost"); the Polish text a person reads goes beside it under
// a key of its own ("actionText", "resultText", "message").
// (actionId and verdictId are in profiletexts.h, beside the words they stand for.)
QString outcomeId(WriteOutcome outcome);
// The fields that failed, each as {"field", "result", "resultText"}.
QJsonArray failingJson(const QList<FailingField> &failing);

// The SHA-256 of a file's bytes, lower-case hex.
QByteArray sha256Hex(QByteArrayView bytes);

// Writes the report atomically, readable by the owner only. Returns why it failed, or nothing.
std::optional<QString> saveProfileReport(const QString &fileName, const QByteArray &report);
