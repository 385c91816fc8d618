/*
 * Keeps a command's bytes in one buffer and its secrets as position and size spans over it, so
 * sending uses the bytes untouched while display walks the spans. Bytes are only added at the end,
 * which keeps earlier spans valid.
 */
#include "core/sentcommand.h"

#include "core/settingsfields.h"

SentCommand SentCommand::freeText(const QString &text)
{
    SentCommand command(text.toUtf8());
    command.m_end = QByteArrayLiteral("\r");
    return command;
}

SentCommand &SentCommand::append(QByteArrayView bytes)
{
    m_text += bytes;
    return *this;
}

SentCommand &SentCommand::appendSecret(QByteArrayView bytes)
{
    // An empty secret gets no span, so no mask hints at it. The span is recorded before the bytes
    // are added, because the old size is its start.
    if (!bytes.isEmpty()) {
        if (!m_secrets.isEmpty() && m_secrets.last().from + m_secrets.last().size == m_text.size())
            m_secrets.last().size += bytes.size();
        else
            m_secrets.append({m_text.size(), bytes.size()});
    }
    m_text += bytes;
    return *this;
}

SentCommand &SentCommand::appendValue(SettingsField field, QByteArrayView value)
{
    return settingsField(field).secrecy == Secrecy::None ? append(value) : appendSecret(value);
}

QString SentCommand::shown(QStringView mask, Decode decode) const
{
    const auto plain = [decode](QByteArrayView bytes) {
        return decode ? decode(bytes) : QString::fromUtf8(bytes);
    };
    QString text;
    qsizetype at = 0;
    for (const Span &secret : m_secrets) {
        // For "pin=1111" with the span {4, 4} this adds "pin=", then the mask, and leaves an empty
        // tail.
        text += plain(QByteArrayView(m_text).sliced(at, secret.from - at));
        text += mask;
        at = secret.from + secret.size;
    }
    return text + plain(QByteArrayView(m_text).sliced(at));
}

QByteArrayList commandTexts(const QList<SentCommand> &commands)
{
    QByteArrayList texts;
    for (const SentCommand &command : commands)
        texts.append(command.text());
    return texts;
}
