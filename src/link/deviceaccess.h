#pragma once

#include <QList>
#include <QString>

// Why the system would not let a serial device be opened, in words for the user, found out from
// the system itself: the group that owns the device, the program that holds it.

// A program other than this one with the device open, as /proc or the device's lock file tells.
struct DeviceHolder {
    qint64 pid = 0;
    QString program; // its name as the system keeps it (comm), controls replaced
    friend bool operator==(const DeviceHolder &, const DeviceHolder &) = default;
};
// Only the processes whose open files this user may see are found (all of them for root).
QList<DeviceHolder> deviceHolders(const QString &path);

// Access refused: which group owns the device and what gives access to it.
QString accessRefusedReason(const QString &path);
// The device is held by another program: which, when the system can tell; ModemManager by name,
// with the remedy.
QString deviceBusyReason(const QString &path);
