#pragma once

#include "line/exitstatus.h"

#include <QList>
#include <QString>

#include <optional>

// A serial port as the system lists it, with its USB identity when it has one.
struct PortInfo {
    QString path;         // as found: /dev/ttyACM0, or a path matched by the pattern
    QString resolvedPath; // the device the path leads to (through symbolic links)
    bool usb = false;
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber;
    QString manufacturer;
    QString description;
    // A ttyACM device with a USB identity: what a controller shows up as.
    bool controllerLike = false;
};

// The serial ports present: every port the system lists, then the character devices matching
// pattern (a shell glob; none when empty) that are not among them. A matched path that leads to a
// listed port takes its USB identity.
QList<PortInfo> listPorts(const QString &pattern = {});

// The ports a controller may be on: the controller-like ones and those matching pattern.
QList<PortInfo> candidatePorts(const QString &pattern);

// The device to use when none was named: the only candidate, or a failure listing the ports.
struct ChosenPort {
    std::optional<PortInfo> port;
    std::optional<Failure> failure;
};
ChosenPort choosePort(const QString &pattern);

// The identity of the port at path (none for a device without one, such as a pseudo-terminal).
PortInfo portAt(const QString &path);

// "2341:8036 SN 0123 (Arduino LLC)", or "" without a USB identity.
QString usbIdentityText(const PortInfo &port);
