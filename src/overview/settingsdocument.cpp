/*
 * Turns a settings snapshot into a JSON document and back, and saves and loads it as a file. Both
 * directions walk kOverviewFields, with encodeValue() and decodeValue() as each other's inverse,
 * so bytes that are not text survive as hex. Reading is strict: the first check that fails ends it
 * with a message and no snapshot, so a caller never gets a partly filled one. Loading limits the
 * file's kind and size before the parser sees its content.
 */
#include "overview/settingsdocument.h"

#include "overview/settingsfieldnames.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cctype>

namespace {
// Written into each document and compared exactly on reading: with another text here, files saved
// earlier would be refused.
const QString kFormat = QStringLiteral("VardexTools-settings");
// Far more than 42 values of at most 200 bytes each, hex-encoded, can take.
constexpr qint64 kMaxDocumentSize = 1024 * 1024;

// Text stays readable as a JSON string; other bytes become an object with the single key "hex".
// The bytes FF 41, which are not valid UTF-8, are stored as "ff41". Passing them through
// fromUtf8() would replace the bad byte and lose it.
QJsonValue encodeValue(QByteArrayView value)
{
    if (isExactUtf8(value))
        return QString::fromUtf8(value);
    return QJsonObject{{QStringLiteral("hex"), QString::fromLatin1(value.toByteArray().toHex())}};
}

// Accepts just the two forms encodeValue() writes; a number, a null or an object with a further
// key gives nullopt.
std::optional<QByteArray> decodeValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toUtf8();
    const QJsonObject object = value.toObject();
    if (!value.isObject() || object.size() != 1 || !object.value(QStringLiteral("hex")).isString())
        return std::nullopt;
    // Characters outside Latin-1 turn into question marks here, which the digit check then
    // rejects.
    const QByteArray hex = object.value(QStringLiteral("hex")).toString().toLatin1();
    // fromHex skips what is not a digit: check first, so that a damaged value is refused.
    const bool wellFormed = hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](char c) {
                                // isxdigit() is undefined for negative values, which a plain char
                                // above 7F can have, hence the cast.
                                return std::isxdigit(static_cast<unsigned char>(c));
                            });
    // "abc" fails for its odd length and "4g" for its letter; an empty string passes and gives an
    // empty value.
    if (!wellFormed)
        return std::nullopt;
    return QByteArray::fromHex(hex);
}

ParsedSettings refused(const QString &why)
{
    return {std::nullopt, why};
}

// For content that does not have the shape of a settings document; refused() alone serves a
// document of another version and a file that cannot be read.
ParsedSettings refusedAsForeign(const QString &why)
{
    return refused(QStringLiteral("To nie jest plik ustawień VardexTools: %1.").arg(why));
}
} // namespace

QByteArray settingsDocument(const SettingsSnapshot &snapshot, const QString &program)
{
    QJsonObject fields;
    for (const OverviewField &row : kOverviewFields)
        fields.insert(QLatin1String(row.key), encodeValue(snapshot.values.value(row.field)));
    // Repeats two values for someone looking at the file; parseSettingsDocument() does not read
    // this object.
    const QJsonObject controller{
        {QStringLiteral("name"), encodeValue(snapshot.values.value(SettingsField::NAME))},
        {QStringLiteral("version"), encodeValue(snapshot.values.value(SettingsField::VERSION))},
    };
    const QJsonObject document{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("version"), kSettingsDocumentVersion},
        {QStringLiteral("program"), program},
        {QStringLiteral("readAt"), snapshot.readAt.toString(Qt::ISODateWithMs)},
        {QStringLiteral("controller"), controller},
        {QStringLiteral("fields"), fields},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

ParsedSettings parseSettingsDocument(QByteArrayView json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refusedAsForeign(QStringLiteral("błąd składni JSON w bajcie %1 (%2)")
                                    .arg(parseError.offset)
                                    .arg(parseError.errorString()));
    // A document whose top level is an array yields an empty root here and is refused by the next
    // test.
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != kFormat)
        return refusedAsForeign(QStringLiteral("brak oznaczenia formatu „%1”").arg(kFormat));

    const QJsonValue version = root.value(QStringLiteral("version"));
    // toInt(-1) gives -1 for a missing version, a text or a fraction such as 1.5, so these are
    // refused too. The test precedes the fields, so that a file of another version gets this
    // message and not one about a missing field.
    if (version.toInt(-1) != kSettingsDocumentVersion)
        return refused(
            QStringLiteral("Plik zapisano w formacie ustawień w wersji %1, a ten program zna tylko "
                           "wersję %2.")
                .arg(version.isDouble() ? QString::number(version.toDouble()) : QStringLiteral("nieznanej"))
                .arg(kSettingsDocumentVersion));

    SettingsSnapshot snapshot;
    snapshot.program = root.value(QStringLiteral("program")).toString();
    snapshot.readAt =
        QDateTime::fromString(root.value(QStringLiteral("readAt")).toString(), Qt::ISODateWithMs);
    // A missing or malformed time parses to an invalid QDateTime.
    if (!snapshot.readAt.isValid())
        return refusedAsForeign(QStringLiteral("brak poprawnego czasu odczytu „readAt”"));

    // A missing "fields" becomes an empty object, and the loop then reports its first key as
    // absent.
    const QJsonObject fields = root.value(QStringLiteral("fields")).toObject();
    for (const OverviewField &row : kOverviewFields) {
        const QString key = QLatin1String(row.key);
        if (!fields.contains(key))
            return refusedAsForeign(QStringLiteral("brak pola %1").arg(key));
        const std::optional<QByteArray> value = decodeValue(fields.value(key));
        if (!value)
            return refusedAsForeign(QStringLiteral("niepoprawna wartość pola %1").arg(key));
        // The controller never reports more than the field holds: a longer value was not read
        // from one.
        if (value->size() > kSettingsFields[SettingsRecord::index(row.field)].width)
            return refusedAsForeign(QStringLiteral("wartość pola %1 jest dłuższa niż %2 bajtów")
                                        .arg(key)
                                        .arg(kSettingsFields[SettingsRecord::index(row.field)].width));
        snapshot.values.store(row.field, *value);
    }
    // All keys of the table were found above, so an equal count leaves no room for unknown ones.
    // This needs kOverviewFields to list each of the kSettingsFieldCount fields once.
    if (fields.size() != kSettingsFieldCount)
        return refusedAsForeign(QStringLiteral("nieznane pola w „fields”"));
    return {snapshot, {}};
}

std::optional<QString> saveSettingsDocument(const QString &fileName, const SettingsSnapshot &snapshot,
                                            const QString &program)
{
    const QByteArray bytes = settingsDocument(snapshot, program);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). The chain
    // below stops at the first failure, so a short write leaves an existing file as it was.
    QSaveFile file(fileName);
    // The permissions go on the new file before anything is written into it, whatever the old
    // file's were.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(bytes) == bytes.size() && file.commit();
    if (written)
        return std::nullopt;
    return QStringLiteral("Nie można zapisać pliku %1: %2").arg(fileName, file.errorString());
}

ParsedSettings loadSettingsDocument(const QString &fileName)
{
    // Opening a named pipe would wait for a writer, with the window frozen meanwhile.
    if (QFileInfo(fileName).exists() && !QFileInfo(fileName).isFile())
        return refused(QStringLiteral("To nie jest zwykły plik."));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("Nie można go odczytać: %1.").arg(file.errorString()));
    // One byte more than allowed is asked for: a file of exactly 1048576 bytes passes, a longer
    // one shows itself without being read whole.
    const QByteArray bytes = file.read(kMaxDocumentSize + 1);
    if (bytes.size() > kMaxDocumentSize)
        return refusedAsForeign(QStringLiteral("plik jest za duży"));
    return parseSettingsDocument(bytes);
}

// Compares the raw bytes and returns the fields in the order of kOverviewFields; equal records
// give an empty list.
QList<SettingsField> differingFields(const SettingsRecord &a, const SettingsRecord &b)
{
    QList<SettingsField> differing;
    for (const OverviewField &row : kOverviewFields) {
        if (a.value(row.field) != b.value(row.field))
            differing.append(row.field);
    }
    return differing;
}
