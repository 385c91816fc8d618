#pragma once

#include "core/settingsfields.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>

// The controller's settings as last read with "setread", one value per field of the table.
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
