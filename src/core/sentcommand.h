#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

enum class SettingsField;

// One command as it goes to the controller: its bytes, its line end, and which of its bytes are
// secret (a code, a PIN, a password). The controller gets every byte as it is; wherever the
// command is shown (the console's marks, the profile's preview, a report, vardexctl's plan) the
// secret parts are replaced by a mask, whatever they hold. The composer that builds a command
// marks its secrets; nothing downstream looks for them again.
class SentCommand {
public:
    SentCommand() = default;
    // A command that holds no secret. Not explicit: most commands are plain bytes, and a request
    // or a switch composed as bytes goes out as such.
    SentCommand(QByteArray text)
        : m_text(std::move(text))
    {}
    SentCommand(const char *text)
        : m_text(text)
    {}

    // The console's free-text entry: the line ends with CR alone, and nothing in it is masked.
    static SentCommand freeText(const QString &text);

    // Builds a command piece by piece.
    SentCommand &append(QByteArrayView bytes);
    SentCommand &appendSecret(QByteArrayView bytes);
    // A field's value: secret where the field's secrecy (core/settingsfields.h) hides it.
    SentCommand &appendValue(SettingsField field, QByteArrayView value);

    // The command without its line end.
    const QByteArray &text() const { return m_text; }
    // What goes on the line: the command and its line end, written in one piece.
    QByteArray line() const { return m_text + m_end; }
    bool holdsSecret() const { return !m_secrets.isEmpty(); }

    // The command as it may be shown: each secret part replaced by mask, the rest decoded by
    // decode (UTF-8 unless told).
    using Decode = QString (*)(QByteArrayView bytes);
    QString shown(QStringView mask, Decode decode = nullptr) const;

    bool operator==(const SentCommand &) const = default;

private:
    struct Span {
        qsizetype from = 0;
        qsizetype size = 0;
        bool operator==(const Span &) const = default;
    };

    QByteArray m_text;
    QByteArray m_end = QByteArrayLiteral("\r\n");
    QList<Span> m_secrets; // in order, not overlapping, none empty
};

// The texts of commands, for whoever needs only the bytes.
QByteArrayList commandTexts(const QList<SentCommand> &commands);
