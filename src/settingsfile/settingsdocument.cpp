#include "settingsfile/settingsdocument.h"

#include "files/privatefile.h"
#include "core/settingstext.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kFormat = QStringLiteral("VardexTools-settings");
// Far more than 42 values of at most 200 bytes each, hex-encoded, can take.
constexpr qint64 kMaxDocumentSize = 1024 * 1024;
// A document nests three deep (a value's {"hex": ...} in "fields" in the document). Deeper ones
// are refused before the JSON reader, which descends one call per level, sees them.
constexpr int kMaxDepth = 16;
constexpr QByteArrayView kByteOrderMark = "\xef\xbb\xbf";

QJsonValue encodeValue(QByteArrayView value)
{
    if (isExactUtf8(value))
        return QString::fromUtf8(value);
    return QJsonObject{{QStringLiteral("hex"), QString::fromLatin1(value.toByteArray().toHex())}};
}

ParsedSettings refused(const QString &why)
{
    return {.snapshot = std::nullopt, .error = why};
}

ParsedSettings refusedAsForeign(const QString &why)
{
    return refused(QStringLiteral("To nie jest plik ustawień VardexTools: %1.").arg(why));
}

// True when arrays and objects nest deeper than kMaxDepth anywhere in the text, strings aside.
// The text need not be valid JSON: the reader judges the rest.
bool nestedTooDeep(QByteArrayView json)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}
// jsoncpp's report: "* Line 7, Column 5\n  Duplicate key: 'NAME'\n", its first error.
ParsedSettings syntaxError(const std::string &errors)
{
    static const QRegularExpression first(QStringLiteral("^\\* Line (\\d+), Column (\\d+)\\n  ([^\\n]*)"));
    const QString text = QString::fromStdString(errors);
    const QRegularExpressionMatch match = first.match(text);
    if (!match.hasMatch())
        return refusedAsForeign(QStringLiteral("błąd składni JSON (%1)").arg(text.simplified()));
    static const QRegularExpression duplicate(QStringLiteral("^Duplicate key: '(.*)'$"));
    const QRegularExpressionMatch twice = duplicate.match(match.captured(3));
    if (twice.hasMatch())
        return refused(QStringLiteral("Klucz „%1” występuje w pliku więcej niż raz (wiersz %2, kolumna %3): "
                                      "nie wiadomo, która wartość obowiązuje.")
                           .arg(twice.captured(1), match.captured(1), match.captured(2)));
    return refusedAsForeign(QStringLiteral("błąd składni JSON w wierszu %1, kolumnie %2 (%3)")
                                .arg(match.captured(1), match.captured(2), match.captured(3)));
}

QByteArray bytesOf(const Json::Value &string)
{
    const char *begin = nullptr;
    const char *end = nullptr;
    string.getString(&begin, &end);
    return QByteArray(begin, end - begin);
}

std::optional<QByteArray> decodeValue(const Json::Value &value)
{
    if (value.isString())
        return bytesOf(value);
    if (!value.isObject() || value.size() != 1 || !value["hex"].isString())
        return std::nullopt;
    const QByteArray hex = bytesOf(value["hex"]);
    // fromHex skips what is not a digit: check first, so that a damaged value is refused.
    const bool wellFormed = hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](char c) {
                                return std::isxdigit(static_cast<unsigned char>(c));
                            });
    if (!wellFormed)
        return std::nullopt;
    return QByteArray::fromHex(hex);
}

// The value of a member as text; empty when missing or not a string.
QString textOf(const Json::Value &object, const char *key)
{
    const Json::Value &value = object[key];
    return value.isString() ? QString::fromUtf8(bytesOf(value)) : QString();
}

ParsedSettings documentOf(const Json::Value &root)
{
    if (!root.isObject() || textOf(root, "format") != kFormat)
        return refusedAsForeign(QStringLiteral("brak oznaczenia formatu „%1”").arg(kFormat));

    const Json::Value &version = root["version"];
    if (!version.isInt() || version.asInt() != kSettingsDocumentVersion)
        return refused(
            QStringLiteral("Plik zapisano w formacie ustawień w wersji %1, a ten program zna tylko "
                           "wersję %2.")
                .arg(version.isNumeric() ? QString::number(version.asDouble()) : QStringLiteral("nieznanej"))
                .arg(kSettingsDocumentVersion));

    SettingsSnapshot snapshot;
    snapshot.program = textOf(root, "program");
    snapshot.readAt = QDateTime::fromString(textOf(root, "readAt"), Qt::ISODateWithMs);
    if (!snapshot.readAt.isValid())
        return refusedAsForeign(QStringLiteral("brak poprawnego czasu odczytu „readAt”"));

    const Json::Value &fields = root["fields"];
    if (!fields.isObject())
        return refusedAsForeign(QStringLiteral("brak pól „fields”"));
    for (const SettingsFieldInfo &row : kSettingsFields) {
        const QString key = QLatin1String(row.name);
        if (!fields.isMember(row.name))
            return refusedAsForeign(QStringLiteral("brak pola %1").arg(key));
        const std::optional<QByteArray> value = decodeValue(fields[row.name]);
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
    if (fields.size() != kSettingsFieldCount)
        return refusedAsForeign(QStringLiteral("nieznane pola w „fields”"));
    return {.snapshot = snapshot};
}

} // namespace

QByteArray settingsDocument(const SettingsSnapshot &snapshot, const QString &program)
{
    QJsonObject fields;
    for (const SettingsFieldInfo &row : kSettingsFields)
        fields.insert(QLatin1String(row.name), encodeValue(snapshot.values.value(row.field)));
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
    // Editors on some systems start a UTF-8 file with a byte-order mark; JSON has no use for it.
    if (json.startsWith(kByteOrderMark))
        json = json.sliced(kByteOrderMark.size());
    // JSON is UTF-8; a byte that is not would reach a value unchecked.
    if (!isExactUtf8(json))
        return refusedAsForeign(QStringLiteral("błąd składni JSON: bajty spoza UTF-8"));
    if (nestedTooDeep(json))
        return refused(QStringLiteral("Plik ustawień jest zagnieżdżony zbyt głęboko (ponad %1 poziomów): "
                                      "to nie jest dokument tego programu.")
                           .arg(kMaxDepth));
    // Strict: one document and nothing after it, no comments, and no key twice in an object. With
    // a key twice a reader of the file would see one value and the program would use another.
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors))
            return syntaxError(errors);
        return documentOf(root);
    } catch (const Json::Exception &) {
        // The reader throws past its own depth limit, which the check above keeps it from; every
        // value is checked for its type before it is read. This is only a last guard.
        return refusedAsForeign(QStringLiteral("niepoprawna budowa dokumentu"));
    }
}

std::optional<QString> saveSettingsDocument(const QString &fileName, const SettingsSnapshot &snapshot,
                                            const QString &program)
{
    return writePrivateFile(fileName, settingsDocument(snapshot, program));
}

ParsedSettings loadSettingsDocument(const QString &fileName)
{
    // Opened without waiting (a named pipe would wait for a writer, with the window frozen) and
    // checked on what was opened, so that nothing swapped in after a look at the name is read.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        ParsedSettings failed = refused(QStringLiteral("Nie można go odczytać: %1.").arg(QString::fromLocal8Bit(std::strerror(error))));
        failed.missing = error == ENOENT;
        return failed;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refused(QStringLiteral("Nie można go odczytać: %1.").arg(file.errorString()));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return refused(QStringLiteral("To nie jest zwykły plik."));
    const QByteArray bytes = file.read(kMaxDocumentSize + 1);
    if (file.error() != QFileDevice::NoError)
        return refused(QStringLiteral("Nie można go odczytać: %1.").arg(file.errorString()));
    if (bytes.size() > kMaxDocumentSize)
        return refusedAsForeign(QStringLiteral("plik jest za duży"));
    ParsedSettings parsed = parseSettingsDocument(bytes);
    parsed.bytes = bytes;
    return parsed;
}

QList<SettingsField> differingFields(const SettingsRecord &a, const SettingsRecord &b)
{
    QList<SettingsField> differing;
    for (const SettingsFieldInfo &row : kSettingsFields) {
        if (a.value(row.field) != b.value(row.field))
            differing.append(row.field);
    }
    return differing;
}
