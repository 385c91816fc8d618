/*
 * Holds the width table, stores received values under it and takes the GPRS setting apart. A
 * field's enum value, its table row and its slot in the record are the same number. storeDump
 * passes its values through store, so the width limit holds for single values and whole dumps
 * alike.
 */
#include "core/settingsrecord.h"

// Rows are found by index and must follow the enum: VINHIS is 18, and row 18 keeps 3 bytes. A row
// left out at the end would still compile, with a null name and width 0.
const std::array<SettingsFieldInfo, kSettingsFieldCount> kSettingsFields{{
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

void SettingsRecord::store(SettingsField field, QByteArrayView value)
{
    const int i = index(field);
    // The minimum keeps first() inside the view. The cut counts bytes, so it can split a UTF-8
    // character: 31 ASCII letters and one two-byte letter in NAME lose the last byte.
    m_values[i] = value.first(std::min<qsizetype>(value.size(), kSettingsFields[i].width)).toByteArray();
}

void SettingsRecord::storeDump(const QList<QByteArray> &fields)
{
    // Surplus fields are ignored; after a short list the remaining settings keep their earlier
    // values.
    for (int i = 0; i < kSettingsFieldCount && i < fields.size(); ++i)
        store(static_cast<SettingsField>(i), fields[i]);
}

GprsPieces splitGprs(QByteArrayView stored)
{
    // The setting comes quoted ("apn","user","password"): its first and last byte are skipped
    // whatever they are, quotes inside are dropped.
    const QByteArrayView inner = stored.size() > 2 ? stored.sliced(1, stored.size() - 2) : QByteArrayView();
    // One piece exists from the start, so last() is valid at once. "net","me","pw" loses its outer
    // quotes and then gives net, me and pw; a comma inside quotes splits too.
    QList<QByteArray> pieces(1);
    for (const char c : inner) {
        if (c == ',')
            pieces.append(QByteArray());
        else if (c != '"')
            pieces.last().append(c);
    }
    // Fewer pieces is a setting the controller holds empty: the missing ones are empty.
    return {pieces.value(0), pieces.value(1), pieces.value(2)};
}
