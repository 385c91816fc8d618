/*
 * Turns the text a user gives for the history's place into a HistoryLocation, and a
 * HistoryLocation back into text for messages. Parsing sorts the text into three cases: empty, a
 * file path or a PostgreSQL URL; a refusal comes back as an empty location with the error set.
 * Nothing here touches a file or a server, so a parsed location may still fail when
 * HistoryDatabase opens it.
 */
#include "history/historylocation.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

QString HistoryLocation::displayName() const
{
    if (kind == Kind::Sqlite)
        return sqlitePath;
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += user + u'@';
    text += host.startsWith(u'/') ? QStringLiteral("localhost") : host;
    if (port > 0 && !host.startsWith(u'/'))
        text += u':' + QString::number(port);
    text += u'/' + database;
    if (host.startsWith(u'/'))
        text += QStringLiteral("?host=") + host;
    return text;
}

namespace {
QString noPasswordInAddress()
{
    return QStringLiteral("Hasła bazy nie podaje się w adresie, gdzie widzą go inni użytkownicy: "
                          "zapisz je w pliku ~/.pgpass albo w zmiennej PGPASSWORD.");
}
} // namespace

QString defaultHistoryPath()
{
    // vardexctl and the window keep one history: the window's data folder, whichever program asks.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("vardextools/history.sqlite"));
}

ParsedLocation parseHistoryLocation(const QString &text)
{
    if (text.isEmpty())
        return {.location = HistoryLocation{.sqlitePath = defaultHistoryPath()}};
    if (!text.startsWith(QLatin1String("postgresql://")) && !text.startsWith(QLatin1String("postgres://"))) {
        if (text.contains(QLatin1String("://")))
            return {.location = std::nullopt,
                    .error = QStringLiteral("Nieznany rodzaj bazy: %1. Podaj adres postgresql://użytkownik@serwer/baza "
                                            "albo ścieżkę pliku SQLite.")
                                 .arg(text.section(QLatin1String("://"), 0, 0))};
        // Made absolute at once, so a later change of the working directory can't move the
        // history.
        return {.location = HistoryLocation{.sqlitePath = QDir::cleanPath(QDir::current().absoluteFilePath(text))}};
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {.location = std::nullopt, .error = QStringLiteral("Nieprawidłowy adres bazy: %1").arg(url.errorString())};
    if (!url.password().isEmpty() || text.section(u'@', 0, 0).section(QLatin1String("://"), 1).contains(u':'))
        return {.location = std::nullopt,
                .error = noPasswordInAddress()};
    HistoryLocation location{.kind = HistoryLocation::Kind::Postgres};
    location.user = url.userName();
    location.host = url.host();
    // Without a port this stays -1, and connect() sets only a port above 0.
    location.port = url.port(-1);
    location.database = url.path().mid(1);
    const QUrlQuery query(url);
    // Parameters are read after the URL's own parts and replace them; when one is repeated, the
    // last counts. An unknown one is refused, so that a misspelt sslmode is not silently dropped.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host"))
            location.host = value;
        else if (key == QLatin1String("port"))
            location.port = value.toInt();
        else if (key == QLatin1String("sslmode"))
            location.sslMode = value;
        else if (key == QLatin1String("password"))
            return {.location = std::nullopt,
                    .error = noPasswordInAddress()};
        else
            return {.location = std::nullopt, .error = QStringLiteral("Nieznany parametr adresu bazy: %1").arg(key)};
    }
    if (location.database.isEmpty() || location.database.contains(u'/'))
        return {.location = std::nullopt,
                .error = QStringLiteral("W adresie bazy brak nazwy bazy: postgresql://użytkownik@serwer/baza.")};
    // Filled in only now, once a host parameter has had its chance.
    if (location.host.isEmpty())
        location.host = QStringLiteral("localhost");
    return {.location = location};
}
