#pragma once

#include "line/exitstatus.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Where the authorization code comes from: a file named with --code-file, or VARDEX_CODE. The file
// is read only when the controller asks for the code, never waited on (a named pipe or a device is
// refused, opened or not), and a file that others may read brings a warning, as ssh gives for a key.
class LoginCode {
public:
    LoginCode() = default;
    static LoginCode fromFile(const QString &fileName);
    static LoginCode fromEnvironment(const QByteArray &text);
    // A code the user is asked for when a controller asks (the station asks once a batch); ask
    // gives none when the user gave none.
    static LoginCode fromAsking(std::function<std::optional<QByteArray>()> ask);

    bool isGiven() const { return m_given; }
    // Checks what can be checked without reading: the file is there and a regular file; a code
    // from the environment is whole.
    std::optional<Failure> check() const;
    // The code's first line; a warning goes to warn.
    std::optional<Failure> read(QByteArray &code, const std::function<void(const QString &)> &warn) const;

private:
    bool m_given = false;
    QString m_fileName; // empty: the code is m_text
    QByteArray m_text;
    std::function<std::optional<QByteArray>()> m_ask;
};
