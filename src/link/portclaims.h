#pragma once

#include <QString>

#include <optional>

// Who in this program has a serial port: two writers on one controller line would interleave
// their commands and corrupt a write or its verdict.
enum class PortHolder {
    Window, // the main window's connection, also while it waits for a lost device to come back
    Bench,  // the bench loop (the window's station, vardexctl bench), from a unit's arrival to its end
    Line,   // any other line of vardexctl
};

// The holder as a sentence names it: "okno główne programu", "stanowisko seryjne"...
QString portHolderName(PortHolder holder);

// One claim on a port in the program's registry of ports in use, which every thread of the
// program shares. A port is known by the path given, the device node it leads to (through
// symbolic links: /dev/serial/by-id/… and /dev/ttyACM0 are one port) and the USB serial number
// of its device when known (the same device on another node). Claims of one holder never refuse
// each other: a holder orders its own use of a line. Released when dropped.
class PortClaim {
public:
    PortClaim() = default;
    ~PortClaim() { release(); }
    PortClaim(PortClaim &&other) noexcept;
    PortClaim &operator=(PortClaim &&other) noexcept;
    PortClaim(const PortClaim &) = delete;
    PortClaim &operator=(const PortClaim &) = delete;

    // Claims the port at path (and the device with serialNumber, wherever it shows up) for holder,
    // in place of what this claim held before. When another holder has it, returns that holder;
    // this claim then holds nothing.
    std::optional<PortHolder> take(PortHolder holder, const QString &path, const QString &serialNumber = {});
    void release();
    bool isHeld() const { return m_id != 0; }

private:
    quint64 m_id = 0;
};

// Why an open was refused for a port another holder has, in words for the user.
QString portHeldReason(PortHolder holder);
