#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the history keeps, made ready before it goes to a database or waits in the spool: every
// record is one JSON object with no secret in it, so the spool holds none either.

// A unit: the USB serial number of its port, or, where the port has none (a pseudo-terminal,
// some adapters), its name as read. The record says which.
struct UnitIdentity {
    enum class Kind { UsbSerial, Name };
    Kind kind = Kind::UsbSerial;
    QString value {};

    QString kindName() const; // "usb-serial", "name"
    static std::optional<Kind> kindFromName(const QString &name);
    friend bool operator==(const UnitIdentity &, const UnitIdentity &) = default;
};

// When, where and by whom a record was made.
struct RecordStamp {
    QDateTime time {}; // with the station's offset from UTC
    QString station {}; // the host name
    QString user {};
    QString program {}; // "vardexctl 1.0"
    QString port {};    // the device path
    // This moment on this machine, by this user.
    static RecordStamp now(const QString &program, const QString &port);
};

// The facts of a write that the history keeps besides the read after it.
struct WriteFacts {
    QString profileName {};
    QString profileSha256 {};
    QString unitValuesSource {}; // the table of unit values, or "" when none was used
    std::optional<int> unitValuesRow {};
    // Field by field, as the report has them ({"field": "NAME", "action": ..., "result": ...}):
    // the values and commands of secret fields are left out whatever the caller passed.
    QJsonArray plan {};
    QString verdict {}; // "pass", "fail", or the write's outcome as the report names it
};

// The secret values of each unit as last seen by this run: kept in memory only, so that a read
// can tell whether a code, PIN or password changed without the history holding any of them.
class SecretMemory {
public:
    using Values = QHash<QString, QByteArray>; // field key -> value
    const Values *find(const UnitIdentity &unit) const;
    void remember(const UnitIdentity &unit, const Values &values);

private:
    QHash<QString, Values> m_values;
};

struct PreparedRecord {
    std::optional<QJsonObject> record;
    QString error {}; // Polish: why the document could not be kept
};

// A read of a settings document (the JSON the settings document code writes, secrets inside).
PreparedRecord readRecord(const RecordStamp &stamp, const UnitIdentity &unit, QByteArrayView document,
                          SecretMemory &secrets);
// A write, with the read made after it (none when no read came back).
PreparedRecord writeRecord(const RecordStamp &stamp, const UnitIdentity &unit, const WriteFacts &facts,
                           std::optional<QByteArrayView> documentAfter, SecretMemory &secrets);

// The keys of the secret fields (the code, the PIN, the GPRS setting), in dump order.
QStringList secretFieldKeys();
