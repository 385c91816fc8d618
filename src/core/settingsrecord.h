#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>

// The controller's settings as last read with "setread". The dump carries no keys: a value's
// meaning is its position, so the enum order is the dump order.
enum class SettingsField {
    VERSION, CODE, PIN, TIME, REMOUNTS, ACNUMBER, NAME, CALL_FUNCTION, MONITOR_ONOFF, CONFIRM,
    ACDPRINT, INP4CON, INPD1D_UPDOWN, INPD2D_UPDOWN, INPD3D_UPDOWN, INPD4D_UPDOWN, VIN_MONITOR,
    VIN_COMPARE, VINHIS, GPRSAPN, HTTPAUTOSEND, HTTPVER, DEBUGMODEM, INPD1DES_H, INPD1DES_L,
    INPD2DES_H, INPD2DES_L, INPD3DES_H, INPD3DES_L, INPD4DES_H, INPD4DES_L, VIN_UP, VIN_DOWN,
    PT100DES_UP, PT100DES_DOWN, INP1ADES_UP, INP1ADES_DOWN, INP2ADES_UP, INP2ADES_DOWN,
    INP3ADES_UP, INP3ADES_DOWN, HTTPURL,
};

struct SettingsFieldInfo {
    const char *name;
    int width; // in bytes of the received text
};

inline constexpr int kSettingsFieldCount = 42;

// One row per field, in dump order: the name and how many bytes the record keeps.
inline constexpr std::array<SettingsFieldInfo, kSettingsFieldCount> kSettingsFields{{
    {"VERSION", 100},       {"CODE", 4},            {"PIN", 4},
    {"TIME", 10},           {"REMOUNTS", 1},        {"ACNUMBER", 1},
    {"NAME", 32},           {"CALL_FUNCTION", 100}, {"MONITOR_ONOFF", 10},
    {"CONFIRM", 100},       {"ACDPRINT", 100},      {"INP4CON", 100},
    {"INPD1D_UPDOWN", 100}, {"INPD2D_UPDOWN", 100}, {"INPD3D_UPDOWN", 100},
    {"INPD4D_UPDOWN", 100}, {"VIN_MONITOR", 100},   {"VIN_COMPARE", 100},
    {"VINHIS", 3},          {"GPRSAPN", 30},        {"HTTPAUTOSEND", 100},
    {"HTTPVER", 100},       {"DEBUGMODEM", 100},    {"INPD1DES_H", 100},
    {"INPD1DES_L", 100},    {"INPD2DES_H", 100},    {"INPD2DES_L", 100},
    {"INPD3DES_H", 100},    {"INPD3DES_L", 100},    {"INPD4DES_H", 100},
    {"INPD4DES_L", 100},    {"VIN_UP", 100},        {"VIN_DOWN", 100},
    {"PT100DES_UP", 100},   {"PT100DES_DOWN", 100}, {"INP1ADES_UP", 100},
    {"INP1ADES_DOWN", 100}, {"INP2ADES_UP", 100},   {"INP2ADES_DOWN", 100},
    {"INP3ADES_UP", 100},   {"INP3ADES_DOWN", 100}, {"HTTPURL", 200},
}};

class SettingsRecord {
public:
    // The raw bytes as the controller sent them, cut to the field's width.
    QByteArray value(SettingsField field) const { return m_values[index(field)]; }
    // The same, decoded as UTF-8 for a text box.
    QString text(SettingsField field) const { return QString::fromUtf8(value(field)); }

    // Keeps the first width bytes of the value; a longer value is cut, never refused.
    void store(SettingsField field, QByteArrayView value);

    // Stores fields 0..41 in order; the caller has checked that there are enough of them.
    void storeDump(const QList<QByteArray> &fields);

    static constexpr int index(SettingsField field) { return static_cast<int>(field); }

private:
    std::array<QByteArray, kSettingsFieldCount> m_values;
};

// The controller's GPRS setting taken apart: first and last byte skipped, quotes dropped, split at
// commas. Missing pieces are empty, surplus ones ignored.
struct GprsPieces {
    QByteArray apn;
    QByteArray user;
    QByteArray password;
};
GprsPieces splitGprs(QByteArrayView stored);
