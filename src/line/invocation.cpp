/*
 * Carries one subcommand from its parsed options to an open controller line, and gives it its ways
 * to report. Output goes through write(), which remembers the first failure and refuses everything
 * after it; the command then ends with failOutput(). Errors go through complain(), which fail()
 * extends with a JSON object and an exit code. open() chooses a device and leaves the rest to
 * openAt(), and openAndRead() adds a fresh read of the settings.
 */
#include "line/invocation.h"

#include "core/settingstext.h"
#include "line/controllerline.h"
#include "line/portdiscovery.h"
#include "line/standardoutput.h"
#include "line/terminaltext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The parameter common has been moved from by the time progress is made, hence this->common. The
// parser is held by reference and must outlive the invocation.
Invocation::Invocation(const QCommandLineParser &parser, CommonOptions common)
    : parser(parser)
    , common(std::move(common))
    , progress(!this->common.quiet)
{}

bool Invocation::print(const QString &text) const
{
    return write(text.toUtf8());
}

bool Invocation::write(const QByteArray &bytes) const
{
    if (m_outputFailed)
        return false;
    switch (StandardOutput::write(bytes)) {
    case StandardOutput::Written::Done:
        return true;
    case StandardOutput::Written::Interrupted:
        // An interrupted write also counts as failed below; this flag only lets failOutput()
        // choose the message and the exit code.
        m_outputInterrupted = true;
        break;
    case StandardOutput::Written::Failed:
        break;
    }
    m_outputFailed = true;
    return false;
}

int Invocation::failOutput() const
{
    if (m_outputInterrupted) {
        complain(QStringLiteral("Przerwano w czasie zapisu na standardowe wyjście."));
        return exitCode(ExitStatus::Interrupted);
    }
    complain(StandardOutput::failure());
    return exitCode(ExitStatus::OutputFailed);
}

bool Invocation::printJson(const QJsonValue &value, bool compact) const
{
    // A value that is neither array nor object becomes an empty object here, so callers pass one
    // of the two.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    QByteArray bytes = document.toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
    // Compact JSON comes without a final line end, indented JSON with one.
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    return write(terminalJson(bytes));
}

void Invocation::complain(const QString &message) const
{
    // The progress display is cleared before the message is written.
    progress.clear();
    // A message may name what others made (a device's path, a file's name): nothing in it acts on
    // the terminal.
    StandardOutput::writeError(terminalText("vardexctl: " + message.toUtf8() + '\n'));
}

int Invocation::fail(const Failure &failure) const
{
    complain(failure.message);
    // The error object is skipped once standard output has failed. If printing it fails, the exit
    // code is still that of the original failure.
    if (common.json && !m_outputFailed)
        printJson(QJsonObject{{QStringLiteral("error"), failure.message},
                              {QStringLiteral("exitStatus"), exitCode(failure.status)}});
    return exitCode(failure.status);
}

// An empty path comes with the reason in failure; with a device given, failure is left as it was,
// so callers pass it in empty.
QString Invocation::chooseDevice(std::optional<Failure> &failure) const
{
    if (!common.device.isEmpty())
        return common.device;
    ChosenPort chosen = choosePort(common.portPattern);
    failure = chosen.failure;
    return chosen.port ? chosen.port->path : QString();
}

std::optional<Failure> Invocation::open(ControllerLine &line) const
{
    std::optional<Failure> failure;
    const QString device = chooseDevice(failure);
    if (failure)
        return failure;
    return openAt(line, device);
}

std::optional<Failure> Invocation::openAt(ControllerLine &line, const QString &device) const
{
    line.setTimeout(common.timeout);
    // The line keeps this callback for a later login prompt, so the invocation must outlive its
    // use.
    line.setLoginCode(common.code, [this](const QString &warning) { complain(warning); });
    return line.open(device);
}

std::optional<Failure> Invocation::openAndRead(ControllerLine &line, SettingsRecord &settings) const
{
    if (auto failed = open(line))
        return failed;
    progress.step(QStringLiteral("Odczyt ustawień z %1…").arg(line.devicePath()));
    return line.readSettings(settings);
}

std::optional<std::chrono::milliseconds> secondsOption(const QString &text, double minimum)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds >= minimum) || seconds > 86400.0 * 365)
        return std::nullopt;
    // Adding a half rounds to the nearest millisecond: 2.0006 s gives 2001.1, cut to 2001.
    return std::chrono::milliseconds(qint64(seconds * 1000.0 + 0.5));
}

QString programName()
{
    return QStringLiteral("VardexTools " VARDEX_VERSION " (vardexctl)");
}

QJsonValue jsonBytes(const QByteArray &bytes)
{
    // Only bytes that survive as text become a string; the bytes ff 00, for example, give {"hex":
    // "ff00"}.
    if (isExactUtf8(bytes))
        return QString::fromUtf8(bytes);
    return QJsonObject{{QStringLiteral("hex"), QString::fromLatin1(bytes.toHex())}};
}
