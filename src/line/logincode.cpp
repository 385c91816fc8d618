/*
 * Holds where the authorization code comes from and fetches it only when it is needed. Each
 * factory sets one source: a file, a text already at hand, or a function that asks. check() finds
 * early what can be told without asking or opening the file, while read() gets the code itself.
 * Whatever the source, the text goes through firstLine(), so the same rules apply to all three.
 */
#include "line/logincode.h"

#include "core/commandvalues.h"
#include "files/privatefile.h"
#include "files/readfile.h"
#include "files/systemreason.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr qsizetype kMaxRead = 4096; // the code is the first line: nothing longer is a code file

Failure unreadable(const QString &fileName, const QString &why)
{
    return {ExitStatus::Login, QStringLiteral("Nie można odczytać pliku z kodem %1: %2.").arg(fileName, why)};
}

// Keeps the text before the first line end, less one carriage return: "1234\r\n" gives "1234".
// Spaces stay part of the code. On failure, code is left untouched.
std::optional<Failure> firstLine(QByteArray text, QByteArray &code)
{
    const qsizetype lineEnd = text.indexOf('\n');
    if (lineEnd >= 0)
        text.truncate(lineEnd);
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.isEmpty())
        return Failure{ExitStatus::Login, QStringLiteral("Kod autoryzacji jest pusty.")};
    if (const auto refused = refusedValue(CommandValue::LoginCode, QByteArrayView(text)))
        return Failure{ExitStatus::Refused, refused->message()};
    code = text;
    return std::nullopt;
}

} // namespace

// The name must not be empty: check() and read() recognise a code from a file by its non-empty
// name.
LoginCode LoginCode::fromFile(const QString &fileName)
{
    LoginCode code;
    code.m_given = true;
    code.m_fileName = fileName;
    return code;
}

LoginCode LoginCode::fromEnvironment(const QByteArray &text)
{
    LoginCode code;
    code.m_given = true;
    code.m_text = text;
    return code;
}

// Nothing is asked yet; ask runs at each read().
LoginCode LoginCode::fromAsking(std::function<std::optional<QByteArray>()> ask)
{
    LoginCode code;
    code.m_given = true;
    code.m_ask = std::move(ask);
    return code;
}

// A code that will be asked for, or none given, passes. A text is checked in full, a file only for
// being there and being regular, so its content can still be refused in read().
std::optional<Failure> LoginCode::check() const
{
    if (!m_given || m_ask)
        return std::nullopt;
    if (m_fileName.isEmpty()) {
        QByteArray code;
        return firstLine(m_text, code);
    }
    struct stat status {};
    if (::stat(QFile::encodeName(m_fileName).constData(), &status) != 0)
        return unreadable(m_fileName, systemReason(errno));
    if (!S_ISREG(status.st_mode))
        return unreadable(m_fileName, notARegularFileReason(status.st_mode));
    return std::nullopt;
}

std::optional<Failure> LoginCode::read(QByteArray &code, const std::function<void(const QString &)> &warn) const
{
    // An asker that returns nothing means that no code was given, which is a different failure
    // from an empty code.
    if (m_ask) {
        const std::optional<QByteArray> typed = m_ask();
        if (!typed)
            return Failure{ExitStatus::Login, QStringLiteral("Nie podano kodu autoryzacji.")};
        return firstLine(*typed, code);
    }
    if (m_fileName.isEmpty())
        return firstLine(m_text, code);
    // A pipe put in the file's place since the check cannot hold the program.
    const FileRead read = readRegularFile(m_fileName, kMaxRead);
    // Tested before the other failures because its reason comes from the file's mode, not from an
    // error number.
    if (read.outcome == FileRead::Outcome::NotRegular)
        return unreadable(m_fileName, notARegularFileReason(read.mode));
    if (read.outcome != FileRead::Outcome::Read)
        return unreadable(m_fileName, systemReason(read.error));
    // Only a warning: the code is still used. Mode 0644 warns and 0600 does not. The mask 07777
    // drops the file type bits, leaving four octal digits to show.
    if (read.mode & (S_IRGRP | S_IROTH))
        warn(QStringLiteral("Ostrzeżenie: plik z kodem %1 mogą czytać inni użytkownicy (prawa %2); "
                            "zawęź je: chmod 600 %1")
                 .arg(m_fileName)
                 .arg(read.mode & 07777, 4, 8, QLatin1Char('0')));
    return firstLine(read.bytes, code);
}
