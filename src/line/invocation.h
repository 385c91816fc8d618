#pragma once

#include "line/exitstatus.h"
#include "line/logincode.h"
#include "line/progress.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class ControllerLine;
class SettingsRecord;

// One option of a subcommand, as parsed and as its help shows it.
struct OptionDefinition {
    QStringList names;
    QString valueName; // empty for a switch
    QString description;
};

// What the options common to the subcommands that talk to a controller give.
struct CommonOptions {
    QString device;
    QString portPattern;
    LoginCode code;
    std::chrono::milliseconds timeout{5000};
    bool json = false;
    bool quiet = false;
};

// One run of a subcommand: its parsed command line and the ways it reports.
class Invocation {
public:
    Invocation(const QCommandLineParser &parser, CommonOptions common);

    const QCommandLineParser &parser;
    const CommonOptions common;
    mutable Progress progress;

    // Standard output, as UTF-8 or bytes as they are; false once standard output has failed (or a
    // signal ended a write that had to wait), when the command should stop with failOutput().
    bool print(const QString &text) const;
    bool write(const QByteArray &bytes) const;
    bool printJson(const QJsonValue &value, bool compact = false) const;
    // Whether a write to standard output failed or was interrupted, and the exit code saying so.
    bool outputFailed() const { return m_outputFailed; }
    int failOutput() const;
    // The message on standard error (and, with --json, an error object on standard output);
    // returns the exit code.
    int fail(const Failure &failure) const;
    int fail(ExitStatus status, const QString &message) const { return fail(Failure{status, message}); }
    // The message on standard error alone, for a command that has printed its result.
    void complain(const QString &message) const;

    // Opens the line on the device given, or the only controller found. The line takes the
    // timeout and the login code.
    std::optional<Failure> open(ControllerLine &line) const;
    std::optional<Failure> openAt(ControllerLine &line, const QString &device) const;
    QString chooseDevice(std::optional<Failure> &failure) const;
    // Opens the line as open() does and reads the controller's settings afresh.
    std::optional<Failure> openAndRead(ControllerLine &line, SettingsRecord &settings) const;

private:
    mutable bool m_outputFailed = false;
    mutable bool m_outputInterrupted = false;
};

// A value of an option as a number of seconds (a decimal point allowed), at least minimum.
std::optional<std::chrono::milliseconds> secondsOption(const QString &text, double minimum);

// Bytes from the controller in JSON: a string when they are UTF-8, otherwise {"hex": "..."}, as
// the settings document keeps them.
QJsonValue jsonBytes(const QByteArray &bytes);

// The program as saved documents and reports name it.
QString programName();
