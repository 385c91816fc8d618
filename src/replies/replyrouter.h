#pragma once

#include "core/replyinterpreter.h"
#include "core/settingsdump.h"
#include "core/settingsrecord.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class ConsoleBuffer;

// Reads what the controller sent and announces what it recognised. It holds SETTINGS, the
// controller's settings as last read; pages and views subscribe to the signals.
class ReplyRouter : public QObject {
    Q_OBJECT
public:
    explicit ReplyRouter(const ConsoleBuffer &console, QObject *parent = nullptr);

    // The console changed: announces, in order, every reply that ends in what was appended.
    void MemoChange();
    // The console was cut to its tail, count bytes gone from its front (a program without a
    // window keeps no more than the interpreter needs): reading goes on where it was.
    void consoleCut(qsizetype count) { m_interpreter.forget(count); }

    const SettingsRecord &settings() const { return SETTINGS; }

signals:
    // The controller asks for its authorization code.
    void loginPrompted();
    // A settings dump arrived and is now held in settings().
    void settingsRead(const SettingsRecord &settings);
    // A settings dump came, whole or short (after settingsRead or replyRejected): every field as
    // sent, none cut, for a check that must not take the record's cut for the value (the profile
    // writer's verification).
    void settingsDumped(const SettingsDump &dump);
    // An input/output status block arrived: its fields in order.
    void statusRead(const QList<QByteArray> &fields);
    // The phone-number list arrived: one field per entry.
    void numbersRead(const QList<QByteArray> &fields);
    // A block came broken (too few fields, or no start); nothing was changed. The text is for the
    // user, once until a good block of the kind has arrived.
    void replyRejected(const QString &message);

private:
    void announce(const Reply &reply);

    const ConsoleBuffer &m_console;
    ReplyInterpreter m_interpreter;
    SettingsRecord SETTINGS;
};
