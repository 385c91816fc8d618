/*
 * Turns a settings document or the facts of a write into one JSON record, with the values of the
 * secret fields taken out. keptRead does the central work: it replaces each secret by its state,
 * compares it with what SecretMemory holds for the unit and computes the content checksum.
 * readRecord and writeRecord put its result under "read" in an object begun by stampedRecord. The
 * same SecretMemory has to be passed from call to call, since a change of a secret is known only
 * against an earlier read.
 */
#include "history/historyrecord.h"

#include "core/isotime.h"
#include "core/settingstext.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <QJsonDocument>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

namespace {

// Null for a field that is not secret and for a key the table does not have, so a caller can take
// the result as yes or no.
const SettingsFieldInfo *secretField(const QString &key)
{
    for (const SettingsFieldInfo &row : kSettingsFields) {
        if (row.secrecy != Secrecy::None && key == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

// A value of the document's "fields": a string, or {"hex": "..."} for bytes that are not UTF-8.
std::optional<QByteArray> documentValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toUtf8();
    // toObject gives an empty object for any other JSON type, so a number or a missing value ends
    // as nullopt. {"hex": "ff41"} gives the two bytes FF and 41; an empty hex counts as no value.
    const QString hex = value.toObject().value(QStringLiteral("hex")).toString();
    if (value.isObject() && !hex.isEmpty())
        return QByteArray::fromHex(hex.toLatin1());
    return std::nullopt;
}

QString textOf(const QJsonValue &value)
{
    const auto bytes = documentValue(value);
    return bytes ? displayText(*bytes) : QString();
}

// What may be kept of a secret: whether it is set and, of the GPRS setting, the APN and user.
QJsonObject secretState(const SettingsFieldInfo &row, const QByteArray &value)
{
    const bool set = isMasked(row.field, value, false);
    QJsonObject state{{QStringLiteral("state"), set ? QStringLiteral("set") : QStringLiteral("empty")}};
    if (row.secrecy == Secrecy::AfterSecondComma) {
        // For a set value the displayed text is taken to end with the mask, whose length is cut
        // off to leave the part before it. An empty value has nothing cut.
        QString visible = displayText(row.field, value, false);
        if (set)
            visible.chop(QStringView(kMask).size());
        state.insert(QStringLiteral("visible"), visible);
    }
    return state;
}

// Each call makes a new random UUID, so a record and the read inside it carry different keys. The
// key travels in the record, so the record keeps it however often it is sent.
QString uniqueKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct KeptRead {
    std::optional<QJsonObject> part;
    QString error {};
};

// The read as kept: the document without its secrets, its content's checksum, and whether a
// secret is known to have changed since this run last saw the unit.
KeptRead keptRead(const UnitIdentity &unit, QByteArrayView json, SecretMemory &memory)
{
    QJsonParseError parseError{};
    QJsonObject document = QJsonDocument::fromJson(json.toByteArray(), &parseError).object();
    // An unreadable document leaves here before the memory is touched, so the next good read is
    // still compared with the last good one.
    if (parseError.error != QJsonParseError::NoError || !document.value(QStringLiteral("fields")).isObject())
        return {.part = std::nullopt, .error = QStringLiteral("Dokument ustawień do historii jest nieczytelny.")};
    QJsonObject fields = document.value(QStringLiteral("fields")).toObject();
    // Points into the memory's own table: it must be used up before remember below replaces the
    // entry.
    const SecretMemory::Values *before = memory.find(unit);
    SecretMemory::Values now;
    QJsonObject secrets;
    bool changed = false;
    for (const SettingsFieldInfo &row : kSettingsFields) {
        if (row.secrecy == Secrecy::None)
            continue;
        const QString key = QLatin1String(row.name);
        // A field missing from the document counts as empty bytes, so a secret that was set and
        // then disappears compares as changed.
        const QByteArray value = documentValue(fields.value(key)).value_or(QByteArray());
        fields.remove(key);
        now.insert(key, value);
        QJsonObject state = secretState(row, value);
        if (before && before->contains(key)) {
            state.insert(QStringLiteral("changed"), before->value(key) != value);
            changed = changed || before->value(key) != value;
        } else {
            state.insert(QStringLiteral("changed"), QJsonValue::Null); // not known: not seen before in this run
        }
        secrets.insert(key, state);
    }
    memory.remember(unit, now);

    // The content that makes a version: the settings with what is known of the secrets, and the
    // number list apart, "settings:numbers", so that a read that did not ask for the numbers (a
    // document of format 1) is compared by its settings alone.
    QJsonObject secretContent;
    // "changed" depends on what this run saw before: it is null on a first read and false on an
    // identical second one, and left in it would give the same settings two checksums. A secret
    // whose state stays the same keeps the checksum even when its value differs; secretChanged
    // tells of that.
    for (auto it = secrets.constBegin(); it != secrets.constEnd(); ++it) {
        QJsonObject state = it.value().toObject();
        state.remove(QStringLiteral("changed"));
        secretContent.insert(it.key(), state);
    }
    // QJsonDocument takes an object or an array, hence the two branches. QJsonObject keeps its
    // keys sorted, so their order in the incoming document does not alter the checksum; the order
    // inside the numbers array does.
    const auto sha = [](const QJsonValue &value) {
        const QByteArray json = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                                : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        return QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex();
    };
    const QJsonValue numbers = document.value(QStringLiteral("numbers"));
    // Each checksum is 64 hex digits: with numbers the text has 64 + 1 + 64 = 129 characters,
    // without them it ends in ":-" and has 66.
    const QByteArray contentSha = sha(QJsonObject{{QStringLiteral("fields"), fields}, {QStringLiteral("secrets"), secretContent}}) +
                                  ':' + (numbers.isArray() ? sha(numbers) : QByteArray("-"));

    // fields is a copy, so taking the secrets out of it left the document as it was. Without
    // putting it back the record would still hold them.
    document.insert(QStringLiteral("fields"), fields);
    document.insert(QStringLiteral("secrets"), secrets);
    const QJsonObject controller = document.value(QStringLiteral("controller")).toObject();
    // A name or version in the controller object wins whenever its key is there, even when empty;
    // the NAME and VERSION fields serve where the key is missing.
    return {.part = QJsonObject{
                {QStringLiteral("key"), uniqueKey()},
                {QStringLiteral("sha256"), QString::fromLatin1(contentSha)},
                {QStringLiteral("secretChanged"), changed},
                {QStringLiteral("name"), controller.contains(QStringLiteral("name"))
                                             ? controller.value(QStringLiteral("name")).toString()
                                             : textOf(fields.value(QStringLiteral("NAME")))},
                {QStringLiteral("version"), controller.contains(QStringLiteral("version"))
                                                ? controller.value(QStringLiteral("version")).toString()
                                                : textOf(fields.value(QStringLiteral("VERSION")))},
                {QStringLiteral("document"), document},
            }};
}

QJsonObject stampedRecord(const char *kind, const RecordStamp &stamp, const UnitIdentity &unit)
{
    // The moment is given twice, as text and as milliseconds since the epoch. The unit's kind
    // stands beside its value, since a serial number and a name may read alike.
    return {
        {QStringLiteral("kind"), QLatin1String(kind)},
        {QStringLiteral("key"), uniqueKey()},
        {QStringLiteral("at"), isoTime(stamp.time)},
        {QStringLiteral("ms"), stamp.time.toMSecsSinceEpoch()},
        {QStringLiteral("station"), stamp.station},
        {QStringLiteral("user"), stamp.user},
        {QStringLiteral("program"), stamp.program},
        {QStringLiteral("port"), stamp.port},
        {QStringLiteral("unit"), QJsonObject{{QStringLiteral("kind"), unit.kindName()},
                                             {QStringLiteral("identity"), unit.value}}},
    };
}

// A plan's rows with nothing of a secret field's values or commands: its action and result stay.
QJsonArray scrubbedPlan(const QJsonArray &plan)
{
    QJsonArray rows;
    for (const QJsonValue &value : plan) {
        QJsonObject row = value.toObject();
        // The row itself is kept, without the five entries that could carry the value, so the
        // record has as many rows as the caller passed.
        if (secretField(row.value(QStringLiteral("field")).toString())) {
            for (const char *key : {"now", "profile", "reported", "commands", "reason"})
                row.remove(QLatin1String(key));
        }
        rows.append(row);
    }
    return rows;
}

} // namespace

QString UnitIdentity::kindName() const
{
    return kind == Kind::UsbSerial ? QStringLiteral("usb-serial") : QStringLiteral("name");
}

std::optional<UnitIdentity::Kind> UnitIdentity::kindFromName(const QString &name)
{
    // Reverses kindName; an unknown word gives nullopt, not a default kind.
    if (name == QLatin1String("usb-serial"))
        return Kind::UsbSerial;
    if (name == QLatin1String("name"))
        return Kind::Name;
    return std::nullopt;
}

RecordStamp RecordStamp::now(const QString &program, const QString &port)
{
    QString user = qEnvironmentVariable("USER");
    // The account of the effective user id decides, and USER serves when that id has no entry: a
    // process running as root is recorded as root even if USER names someone else. The name is
    // copied at once, because a later getpwuid may overwrite the entry.
    if (const passwd *entry = ::getpwuid(::geteuid()))
        user = QString::fromLocal8Bit(entry->pw_name);
    return {.time = QDateTime::currentDateTime(),
            .station = QSysInfo::machineHostName(),
            .user = user,
            .program = program,
            .port = port};
}

const SecretMemory::Values *SecretMemory::find(const UnitIdentity &unit) const
{
    // The kind is part of the key, so the serial number A1 ("usb-serial:A1") and the name A1
    // ("name:A1") are remembered apart. remember has to build the key the same way. The pointer
    // returned is good until the next remember.
    const auto it = m_values.constFind(unit.kindName() + u':' + unit.value);
    return it == m_values.constEnd() ? nullptr : &it.value();
}

void SecretMemory::remember(const UnitIdentity &unit, const Values &values)
{
    m_values.insert(unit.kindName() + u':' + unit.value, values);
}

PreparedRecord readRecord(const RecordStamp &stamp, const UnitIdentity &unit, QByteArrayView document,
                          SecretMemory &secrets)
{
    KeptRead kept = keptRead(unit, document, secrets);
    if (!kept.part)
        return {.record = std::nullopt, .error = kept.error};
    QJsonObject record = stampedRecord("read", stamp, unit);
    record.insert(QStringLiteral("read"), *kept.part);
    return {.record = record};
}

PreparedRecord writeRecord(const RecordStamp &stamp, const UnitIdentity &unit, const WriteFacts &facts,
                           std::optional<QByteArrayView> documentAfter, SecretMemory &secrets)
{
    QJsonObject record = stampedRecord("write", stamp, unit);
    record.insert(QStringLiteral("profile"), QJsonObject{{QStringLiteral("name"), facts.profileName},
                                                         {QStringLiteral("sha256"), facts.profileSha256}});
    QJsonObject unitValues{{QStringLiteral("source"), facts.unitValuesSource}};
    if (facts.unitValuesRow)
        unitValues.insert(QStringLiteral("row"), *facts.unitValuesRow);
    record.insert(QStringLiteral("unitValues"), unitValues);
    record.insert(QStringLiteral("plan"), scrubbedPlan(facts.plan));
    record.insert(QStringLiteral("verdict"), facts.verdict);
    // Without a document the record has no "read" and the memory keeps what was seen before the
    // write, so the next read is compared with that. An unreadable document fails the whole
    // record, the facts of the write included.
    if (documentAfter) {
        KeptRead kept = keptRead(unit, *documentAfter, secrets);
        if (!kept.part)
            return {.record = std::nullopt, .error = kept.error};
        record.insert(QStringLiteral("read"), *kept.part);
    }
    return {.record = record};
}

QStringList secretFieldKeys()
{
    QStringList keys;
    for (const SettingsFieldInfo &row : kSettingsFields) {
        if (row.secrecy != Secrecy::None)
            keys.append(QLatin1String(row.name));
    }
    return keys;
}
