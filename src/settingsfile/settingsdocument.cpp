#include "settingsfile/settingsdocument.h"

#include "core/isotime.h"
#include "core/settingstext.h"
#include "files/privatefile.h"
#include "files/readfile.h"
#include "files/systemreason.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// What jsoncpp's messages say, in the words of ours. A message not here is left out: the line and
// the column still show where the file goes wrong.
constexpr std::pair<std::string_view, const char *> kSyntaxMessages[] = {
    {"Syntax error: value, object or array expected.", "oczekiwano wartości, obiektu lub tablicy"},
    {"Missing '}' or object member name", "brak „}” albo nazwy pola"},
    {"Missing ':' after object member name", "brak „:” po nazwie pola"},
    {"Missing ',' or '}' in object declaration", "brak „,” albo „}” w obiekcie"},
    {"Missing ',' or ']' in array declaration", "brak „,” albo „]” w tablicy"},
    {"Extra non-whitespace after JSON value.", "dalszy tekst po końcu dokumentu"},
    {"A valid JSON document must be either an array or an object value.", "dokument nie jest obiektem JSON"},
    {"Bad escape sequence in string", "niepoprawna sekwencja „\\” w tekście"},
    {"Empty escape sequence in string", "niepoprawna sekwencja „\\” w tekście"},
    {"Bad unicode escape sequence in string", "niepoprawny zapis znaku „\\u” w tekście"},
    {"additional six characters expected to parse unicode surrogate pair", "niepełna para znaków „\\u” w tekście"},
    {"expecting another \\u token to begin the second half of a unicode surrogate pair", "niepełna para znaków „\\u” w tekście"},
};

// A key from the file as a message shows it: control characters drawn, and not longer than a line.
QString shownKey(const std::string &key)
{
    constexpr qsizetype kLongest = 40;
    const QString shown = displayText(QByteArrayView(key.data(), qsizetype(key.size())));
    return shown.size() > kLongest ? shown.first(kLongest) + u'…' : shown;
}

// jsoncpp's report: "* Line 7, Column 5\n  Duplicate key: 'NAME'\n...", its first error first.
ParsedSettings syntaxError(const std::string &errors)
{
    static const QRegularExpression first(QStringLiteral("^\\* Line (\\d+), Column (\\d+)\\n  "));
    const QRegularExpressionMatch match = first.match(QString::fromStdString(errors));
    if (!match.hasMatch())
        return refusedAsForeign(QStringLiteral("błąd składni JSON"));
    // The rest of the first error, as jsoncpp wrote it (a key in it may hold any character).
    const std::string message = errors.substr(std::size_t(match.capturedLength()));
    constexpr std::string_view kDuplicate = "Duplicate key: '";
    if (message.starts_with(kDuplicate)) {
        std::string key = message.substr(kDuplicate.size());
        key = key.substr(0, key.find("'\n"));
        return refused(QStringLiteral("Klucz „%1” występuje w pliku więcej niż raz (wiersz %2, kolumna %3): "
                                      "nie wiadomo, która wartość obowiązuje.")
                           .arg(shownKey(key), match.captured(1), match.captured(2)));
    }
    QString where = QStringLiteral("błąd składni JSON w wierszu %1, kolumnie %2").arg(match.captured(1), match.captured(2));
    if (message.find(" is not a number.") != std::string::npos)
        return refusedAsForeign(where + QStringLiteral(" (niepoprawna liczba)"));
    for (const auto &[english, polish] : kSyntaxMessages) {
        if (message.starts_with(english))
            return refusedAsForeign(where + QStringLiteral(" (%1)").arg(QString::fromUtf8(polish)));
    }
    return refusedAsForeign(where);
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
    if (!version.isInt() || version.asInt() < kSettingsDocumentFirstVersion
        || version.asInt() > kSettingsDocumentVersion)
        return refused(
            QStringLiteral("Plik zapisano w formacie ustawień w wersji %1, a ten program zna tylko "
                           "wersje od %2 do %3.")
                .arg(version.isNumeric() ? QString::number(version.asDouble()) : QStringLiteral("nieznanej"))
                .arg(kSettingsDocumentFirstVersion)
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
        if (!fields.isMember(row.name)) {
            if (row.secrecy == Secrecy::None)
                return refusedAsForeign(QStringLiteral("brak pola %1").arg(key));
            snapshot.notCarried.append(row.field);
            continue;
        }
        const std::optional<QByteArray> value = decodeValue(fields[row.name]);
        if (!value)
            return refusedAsForeign(QStringLiteral("niepoprawna wartość pola %1").arg(key));
        // The controller never reports more than the field holds: a longer value was not read
        // from one.
        if (value->size() > row.width)
            return refusedAsForeign(QStringLiteral("wartość pola %1 jest dłuższa niż %2 bajtów")
                                        .arg(key)
                                        .arg(row.width));
        snapshot.values.store(row.field, *value);
    }
    if (fields.size() + snapshot.notCarried.size() != kSettingsFieldCount)
        return refusedAsForeign(QStringLiteral("nieznane pola w „fields”"));
    if (version.asInt() == kSettingsDocumentFirstVersion) {
        if (root.isMember("numbers"))
            return refusedAsForeign(QStringLiteral("lista numerów „numbers” w pliku wersji 1"));
        return {.snapshot = snapshot};
    }

    const Json::Value &numbers = root["numbers"];
    if (!numbers.isArray())
        return refusedAsForeign(QStringLiteral("brak listy numerów „numbers”"));
    if (numbers.size() > kMaxNumberSlots)
        return refusedAsForeign(QStringLiteral("lista numerów ma więcej niż %1 pozycji").arg(kMaxNumberSlots));
    QByteArrayList list;
    for (Json::ArrayIndex i = 0; i < numbers.size(); ++i) {
        const std::optional<QByteArray> number = decodeValue(numbers[i]);
        if (!number)
            return refusedAsForeign(QStringLiteral("niepoprawna wartość numeru %1").arg(i + 1));
        if (number->size() > kMaxNumberBytes)
            return refusedAsForeign(
                QStringLiteral("numer %1 jest dłuższy niż %2 bajtów").arg(i + 1).arg(kMaxNumberBytes));
        list.append(*number);
    }
    snapshot.numbers = list;
    return {.snapshot = snapshot};
}

} // namespace

QByteArray settingsDocument(const SettingsSnapshot &snapshot, const QString &program)
{
    QJsonObject fields;
    for (const SettingsFieldInfo &row : kSettingsFields) {
        if (!snapshot.notCarried.contains(row.field))
            fields.insert(QLatin1String(row.name), encodeValue(snapshot.values.value(row.field)));
    }
    const QJsonObject controller{
        {QStringLiteral("name"), encodeValue(snapshot.values.value(SettingsField::NAME))},
        {QStringLiteral("version"), encodeValue(snapshot.values.value(SettingsField::VERSION))},
    };
    QJsonObject document{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("version"), snapshot.numbers ? kSettingsDocumentVersion : kSettingsDocumentFirstVersion},
        {QStringLiteral("program"), program},
        {QStringLiteral("readAt"), isoTime(snapshot.readAt)},
        {QStringLiteral("controller"), controller},
        {QStringLiteral("fields"), fields},
    };
    if (snapshot.numbers) {
        QJsonArray numbers;
        for (const QByteArray &number : *snapshot.numbers)
            numbers.append(encodeValue(number));
        document.insert(QStringLiteral("numbers"), numbers);
    }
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
    // jsoncpp looks one byte past the end when it places an error after a CR at the very end:
    // give it text that ends in the NUL a QByteArray always keeps there.
    const QByteArray text = json.toByteArray();
    try {
        if (!reader->parse(text.constData(), text.constData() + text.size(), &root, &errors))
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
    // A named pipe would wait for a writer, with the window frozen.
    const FileRead read = readRegularFile(fileName, kMaxDocumentSize + 1);
    if (read.outcome == FileRead::Outcome::NotRegular)
        return refused(QStringLiteral("To nie jest zwykły plik."));
    if (read.outcome != FileRead::Outcome::Read) {
        ParsedSettings failed = refused(QStringLiteral("Nie można go odczytać: %1.").arg(systemReason(read.error)));
        failed.missing = read.outcome == FileRead::Outcome::OpenFailed && read.error == ENOENT;
        return failed;
    }
    const QByteArray &bytes = read.bytes;
    if (bytes.size() > kMaxDocumentSize)
        return refusedAsForeign(QStringLiteral("plik jest za duży"));
    ParsedSettings parsed = parseSettingsDocument(bytes);
    parsed.bytes = bytes;
    return parsed;
}

bool sameNumber(QByteArrayView a, QByteArrayView b)
{
    const auto blank = [](QByteArrayView n) { return n.isEmpty() || n == " "; };
    return a == b || (blank(a) && blank(b));
}

QList<int> differingSlots(const QByteArrayList &a, const QByteArrayList &b)
{
    QList<int> differing;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || !sameNumber(a[i], b[i]))
            differing.append(int(i) + 1);
    }
    return differing;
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
