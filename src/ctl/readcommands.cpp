// The subcommands that only read: ports, read, status, compare.
#include "line/controllerline.h"
#include "line/interruption.h"
#include "line/historyrecording.h"
#include "line/portdiscovery.h"
#include "ctl/subcommands.h"
#include "line/terminaltext.h"

#include "chart/csvrecorder.h"
#include "chart/readingssession.h"
#include "core/isotime.h"
#include "core/settingstext.h"
#include "core/statusfields.h"
#include "files/systemreason.h"
#include "link/devicereturn.h"
#include "settingsfile/settingsdocument.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString hex4(quint16 value)
{
    // Pads with zeros to four digits, so 0x483 becomes "0483" and identifiers line up in the
    // listing.
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}


// Standard output redirected to a file gets the document's secrets: the file becomes the
// owner's alone before anything is written to it.
std::optional<Failure> protectStandardOutput()
{
    struct stat status {};
    // Pipes and terminals pass unchanged, as does a descriptor that fstat cannot examine; only a
    // regular file leaves the document on disk under its own permissions.
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Works on the open descriptor, so it changes the very file the shell opened, whatever its
    // name now refers to. A file created as 0644 becomes 0600.
    if (::fchmod(STDOUT_FILENO, S_IRUSR | S_IWUSR) == 0)
        return std::nullopt;
    return Failure{ExitStatus::Refused,
                   QStringLiteral("Standardowe wyjście to plik, którego prawa nie dają się zawęzić do 0600 (%1); "
                                  "dokument zawiera kod, PIN i hasło GPRS, więc nie został zapisany.")
                       .arg(systemReason(errno))};
}

} // namespace

int runPorts(Invocation &invocation)
{
    const QList<PortInfo> ports = listPorts(invocation.common.portPattern);
    const QList<PortInfo> candidates = candidatePorts(invocation.common.portPattern);
    // The two lists are matched by path: every port found is shown, and those also among the
    // candidates are marked as possible controllers.
    const auto isCandidate = [&](const PortInfo &port) {
        return std::any_of(candidates.cbegin(), candidates.cend(),
                           [&](const PortInfo &c) { return c.path == port.path; });
    };
    if (invocation.common.json) {
        QJsonArray array;
        for (const PortInfo &port : ports) {
            QJsonObject object{{QStringLiteral("path"), port.path},
                               {QStringLiteral("controller"), isCandidate(port)},
                               {QStringLiteral("usb"), port.usb}};
            // The USB keys are absent, not empty, for other ports, so a reader of the JSON should
            // look at "usb" first.
            if (port.usb) {
                object.insert(QStringLiteral("vendorId"), hex4(port.vendorId));
                object.insert(QStringLiteral("productId"), hex4(port.productId));
                object.insert(QStringLiteral("serialNumber"), port.serialNumber);
                object.insert(QStringLiteral("manufacturer"), port.manufacturer);
                object.insert(QStringLiteral("description"), port.description);
            }
            array.append(object);
        }
        // Without any port this prints an empty array, so a script gets valid JSON in that case
        // too.
        invocation.printJson(array);
        return 0;
    }
    // Finding no port is an answer, not an error, so the exit code is 0 here as well.
    if (ports.isEmpty()) {
        invocation.progress.now(QStringLiteral("Nie ma żadnego portu szeregowego."));
        return 0;
    }
    for (const PortInfo &port : ports) {
        QString line = (isCandidate(port) ? QStringLiteral("* ") : QStringLiteral("  ")) + port.path;
        if (port.usb) {
            line += QStringLiteral("  %1:%2").arg(hex4(port.vendorId), hex4(port.productId));
            line += QStringLiteral("  SN %1").arg(port.serialNumber.isEmpty() ? QStringLiteral("-") : port.serialNumber);
            // Either text may be missing; trimming removes the space that the join leaves beside
            // an empty one.
            if (!port.manufacturer.isEmpty() || !port.description.isEmpty())
                line += QStringLiteral("  ") + QStringList{port.manufacturer, port.description}.join(u' ').trimmed();
        }
        // The USB strings (and the path) come from the device: nothing in them acts on the terminal.
        if (!invocation.write(terminalText((line + u'\n').toUtf8())))
            break;
    }
    return 0;
}

int runRead(Invocation &invocation)
{
    // The history options are checked before the port is opened, so a mistake in them is reported
    // without touching the device.
    HistoryChoice history;
    if (auto failed = historyChoice(invocation, history))
        return invocation.fail(*failed);
    ControllerLine line;
    SettingsSnapshot snapshot;
    if (auto failed = invocation.openAndRead(line, snapshot.values))
        return invocation.fail(*failed);
    invocation.progress.step(QStringLiteral("Odczyt listy numerów z %1…").arg(line.devicePath()));
    QByteArrayList numbers;
    if (auto failed = line.readNumbers(numbers))
        return invocation.fail(*failed);
    // Set only after the list was read in full. A snapshot without numbers means that the list was
    // not read, which differs from an empty list.
    snapshot.numbers = numbers;
    // Stamped once, before the snapshot goes to both the history and the document, so the two
    // carry the same time.
    snapshot.readAt = QDateTime::currentDateTime();
    // The history compares a read without the number list (apply, bench) by its settings alone.
    if (const QString note = CtlHistory(invocation, history).recordRead(line.devicePath(), snapshot); !note.isEmpty())
        invocation.complain(note);

    const QString output = invocation.parser.value(QStringLiteral("output"));
    // Leaving out --output and giving "-" mean the same: the document goes to standard output. The
    // --json object is not printed in that case, since it would mix with the document.
    if (output.isEmpty() || output == QLatin1String("-")) {
        if (auto failed = protectStandardOutput())
            return invocation.fail(*failed);
        invocation.write(settingsDocument(snapshot, programName()));
        return 0;
    }
    if (auto error = saveSettingsDocument(output, snapshot, programName()))
        return invocation.fail(ExitStatus::Refused, *error);
    // Printed only after the file was saved. The path is made absolute so that it still holds for
    // a script running in another directory.
    if (invocation.common.json)
        invocation.printJson(QJsonObject{{QStringLiteral("device"), line.devicePath()},
                                         {QStringLiteral("file"), QFileInfo(output).absoluteFilePath()}});
    return 0;
}

namespace {

QJsonObject statusObject(const QString &device, const QDateTime &time, const QList<QByteArray> &fields)
{
    QJsonObject readings;
    // Stops at the shorter of the two, so a reply with fewer fields leaves the later readings out
    // of the object instead of reading past the end of the list.
    for (int i = 0; i < kReadingCount && i < fields.size(); ++i)
        readings.insert(readingLabel(i), jsonBytes(fields[i]));
    return {{QStringLiteral("device"), device},
            {QStringLiteral("time"), isoTime(time)},
            {QStringLiteral("readings"), readings}};
}

// The controller's texts for a terminal: nothing in them acts on it.
QList<QByteArray> shownFields(QList<QByteArray> fields)
{
    // The list is taken by value, so the cleaning changes a copy and the caller keeps the bytes as
    // the controller sent them.
    for (QByteArray &field : fields)
        field = terminalText(field);
    return fields;
}

ReadingSource shownSource(ReadingSource source)
{
    // Only the name and the version are cleaned; the other members of the source pass through as
    // they are.
    source.name = terminalText(source.name);
    source.version = terminalText(source.version);
    return source;
}

// The device went away during a watch: waits, with the event loop running, for it to come back
// (the same USB serial number, or the same path for a port without one) and opens it again, as
// the window does. Nothing when it is open again; otherwise why the watch ends.
std::optional<Failure> awaitDevice(Invocation &invocation, ControllerLine &line, const DeviceIdentity &lost)
{
    // Built first, while the line still describes the loss, since the line may be opened again
    // further down.
    const Failure gone = line.failureOf(ControllerLine::Waited::Lost, QStringLiteral("odczyt stanu"));
    if (!lost.isRecognisable())
        return Failure{gone.status, gone.message + QStringLiteral("\nPseudoterminala nie da się rozpoznać po "
                                                                  "powrocie; podaj jego stałe dowiązanie (-d).")};
    invocation.complain(QStringLiteral("Utracono połączenie z urządzeniem %1; czekam na jego powrót (Ctrl+C "
                                       "kończy)…")
                            .arg(lost.path));
    // Shared by the handlers below: they set it before quitting the loop, so if it is still empty
    // afterwards no handler has reported a reason to stop.
    std::optional<Failure> failure;
    QEventLoop loop;
    // Called with a path to try. It opens the same ControllerLine again, so on success the caller
    // goes on with the object it already has; a returned text tells why the attempt failed.
    DeviceReturn back([&](const QString &path) -> std::optional<QString> {
        if (auto failed = line.open(path))
            return failed->message;
        return std::nullopt;
    });
    QObject::connect(&back, &DeviceReturn::returned, &loop, &QEventLoop::quit);
    QObject::connect(&back, &DeviceReturn::gaveUp, &loop, [&](const QString &why) {
        failure = Failure{ExitStatus::Device, why};
        loop.quit();
    });
    // Another device on the path is never taken unasked, and there is nobody to ask.
    QObject::connect(&back, &DeviceReturn::otherDevice, &loop, [&](const QString &path, const QString &serial) {
        failure = Failure{ExitStatus::Device,
                          QStringLiteral("Pod %1 jest teraz inne urządzenie (%2) niż obserwowane; nie łączę się z "
                                         "nim bez pytania.")
                              .arg(path, serial.isEmpty() ? QStringLiteral("bez numeru seryjnego")
                                                          : QStringLiteral("numer seryjny ") + serial)};
        loop.quit();
    });
    // The signal ends the wait at once on Ctrl+C. Without an Interruption object there is nothing
    // to connect, and the wait ends only through the handlers above.
    if (auto *interruption = Interruption::instance())
        QObject::connect(interruption, &Interruption::requestedNow, &loop, &QEventLoop::quit);
    back.await(lost);
    // A request made before the loop starts would not quit it, as quit has no effect on a loop
    // that is not running. Hence the flag is tested first.
    if (!Interruption::requested())
        loop.exec();
    // An interruption ends the watch here only while the line is closed. The message is empty
    // because the caller turns this status into a normal end.
    if (Interruption::requested() && !line.isOpen())
        return Failure{ExitStatus::Interrupted, {}};
    if (failure)
        return failure;
    invocation.complain(QStringLiteral("Połączono ponownie z urządzeniem %1.").arg(line.devicePath()));
    return std::nullopt;
}

// Prints one row per interval until Ctrl+C, a failure or a final loss of the device. begin
// identifies the device, lost handles its absence and calls begin again, and end turns a Failure
// into the exit code.
int watchStatus(Invocation &invocation, ControllerLine &line, std::chrono::milliseconds interval, bool reconnect)
{
    // The rows name the port and the controller as the window's recording does, from the same
    // session; the rows themselves go to standard output, so it keeps no samples to speak of.
    ReadingsSession readings(nullptr, 1);
    QObject::connect(&line.router(), &ReplyRouter::settingsRead, &readings, &ReadingsSession::settingsRead);
    // Kept from the time the device was present, because awaitDevice needs it once the port is
    // gone and can no longer be probed.
    DeviceIdentity identity;
    // At the start, and again each time the device is back (it may be another controller on a
    // path without a serial number): which device and controller the rows come from.
    const auto begin = [&]() -> std::optional<Failure> {
        identity = identityOf(line.devicePath(), PortProbe());
        readings.connectionOpened(line.devicePath(), QDateTime::currentDateTime());
        // The JSON rows carry only the device, the time and the readings, so the settings that
        // identify the controller in the CSV rows need not be read.
        if (invocation.common.json)
            return std::nullopt;
        // The record itself is dropped. The read is made for the router's settingsRead signal,
        // which hands the settings to the session and so names the source of the rows.
        SettingsRecord settings;
        return line.readSettings(settings);
    };
    // The empty message is a sign to end, which then returns the code without reporting a second
    // time.
    const Failure outputFailed{ExitStatus::OutputFailed, {}};
    // The device went away: the gap is marked, then the device awaited. Nothing when the watch
    // goes on.
    const auto lost = [&]() -> std::optional<Failure> {
        // Taken before the wait for the device, so the gap is marked when the loss was noticed and
        // not when the device came back.
        const QDateTime at = QDateTime::currentDateTime();
        const bool marked =
            invocation.common.json
                ? invocation.printJson(QJsonObject{{QStringLiteral("device"), line.devicePath()},
                                                   {QStringLiteral("time"), isoTime(at)},
                                                   {QStringLiteral("disconnected"), true}},
                                       true)
                : invocation.write(CsvRecorder::gapRow(at, shownSource(readings.source())));
        if (!marked)
            return outputFailed;
        // Tested after the gap was written, so the output shows the loss even when --no-reconnect
        // ends the watch.
        if (!reconnect)
            return line.failureOf(ControllerLine::Waited::Lost, QStringLiteral("odczyt stanu"));
        if (auto failed = awaitDevice(invocation, line, identity))
            return failed;
        return begin();
    };
    // A row that cannot be written ends the watch: the caller says why.
    const auto end = [&](const Failure &failure) {
        if (failure.status == ExitStatus::OutputFailed && failure.message.isEmpty())
            return exitCode(ExitStatus::OutputFailed);
        // Ctrl+C is the usual way to stop a watch, so it gives 0 and no message; other failures
        // are reported through fail.
        return failure.status == ExitStatus::Interrupted ? 0 : invocation.fail(failure);
    };
    if (auto failed = begin())
        return invocation.fail(*failed);
    // Written once, after the first begin succeeded. Later reconnections add a gap row but no
    // second header, so the output stays a single table.
    if (!invocation.common.json && !invocation.write(CsvRecorder::header()))
        return exitCode(ExitStatus::OutputFailed);
    QElapsedTimer clock;
    clock.start();
    // tick counts the intervals since the clock was started, and row times are reckoned from that
    // start, so the time spent on reading does not add up as drift.
    for (qint64 tick = 1;; ++tick) {
        QList<QByteArray> fields;
        if (auto failed = line.readStatus(fields)) {
            // A failed read on a line that is still there ends the watch; only a lost device is
            // awaited.
            if (!line.isLost())
                return end(*failed);
            if (auto ended = lost())
                return end(*ended);
            // A new schedule starts with the device's return, otherwise the time spent waiting
            // would count as missed ticks and be made up in a burst. Zero becomes 1 through the
            // loop's increment.
            clock.restart();
            tick = 0;
            continue;
        }
        const QDateTime arrival = QDateTime::currentDateTime();
        const bool written =
            invocation.common.json
                ? invocation.printJson(statusObject(line.devicePath(), arrival, fields), true)
                : invocation.write(CsvRecorder::row(arrival, shownFields(fields), shownSource(readings.source())));
        if (!written)
            return exitCode(ExitStatus::OutputFailed);
        // With an interval of 2000 ms, tick 3 is due at 6000 ms: at 5900 ms elapsed the wait is
        // 100 ms. At 6500 ms the difference is negative, so the wait is 0 and the next read
        // follows at once.
        const qint64 wait = std::max<qint64>(0, tick * interval.count() - clock.elapsed());
        // The condition is never met, so this serves as a sleep that an interruption or the loss
        // of the device can cut short.
        const auto waited = line.waitUntil([] { return false; }, std::chrono::milliseconds(wait));
        if (waited == ControllerLine::Waited::Interrupted)
            return 0;
        if (waited == ControllerLine::Waited::Lost) {
            if (auto ended = lost())
                return end(*ended);
            clock.restart();
            tick = 0;
        }
    }
}

} // namespace

int runStatus(Invocation &invocation)
{
    // Stays empty without --watch, which selects the single reading below. A bad value is refused
    // before the port is opened.
    std::optional<std::chrono::milliseconds> interval;
    if (invocation.parser.isSet(QStringLiteral("watch"))) {
        interval = secondsOption(invocation.parser.value(QStringLiteral("watch")), 0.2);
        if (!interval)
            return invocation.fail(ExitStatus::Usage, QStringLiteral("--watch: podaj liczbę sekund, co najmniej 0.2."));
    }
    ControllerLine line;
    if (auto failed = invocation.open(line))
        return invocation.fail(*failed);
    if (interval)
        return watchStatus(invocation, line, *interval, !invocation.parser.isSet(QStringLiteral("no-reconnect")));

    QList<QByteArray> fields;
    if (auto failed = line.readStatus(fields))
        return invocation.fail(*failed);
    if (invocation.common.json) {
        invocation.printJson(statusObject(line.devicePath(), QDateTime::currentDateTime(), fields));
        return 0;
    }
    // Measured over all labels, including those the reply may lack, so the column has the same
    // width in every run. Two spaces follow the longest label: if that has 10 characters, each
    // label is padded to 12.
    qsizetype width = 0;
    for (int i = 0; i < kReadingCount; ++i)
        width = std::max(width, readingLabel(i).size());
    QString text;
    for (int i = 0; i < kReadingCount && i < fields.size(); ++i)
        text += readingLabel(i).leftJustified(width + 2) + displayText(fields[i]) + u'\n';
    invocation.print(text);
    return 0;
}

namespace {

bool isIndividual(SettingsField field)
{
    // These three are expected to differ from unit to unit, so compare passes over them unless
    // --all is given.
    return field == SettingsField::NAME || field == SettingsField::CODE || field == SettingsField::PIN;
}

} // namespace

int runCompare(Invocation &invocation)
{
    const QString fileName = invocation.parser.positionalArguments().constFirst();
    const ParsedSettings saved = loadSettingsDocument(fileName);
    // Both checks on the file come before the port is opened: a missing file is bad usage, while
    // one that exists but cannot be parsed is refused.
    if (saved.missing)
        return invocation.fail(ExitStatus::Usage, QStringLiteral("Nie ma pliku %1.").arg(fileName));
    if (!saved.snapshot)
        return invocation.fail(ExitStatus::Refused, QStringLiteral("Plik %1: %2").arg(fileName, saved.error));

    ControllerLine line;
    SettingsRecord current;
    if (auto failed = invocation.openAndRead(line, current))
        return invocation.fail(*failed);

    // A document of version 2 holds the number list: the controller's is read and compared too,
    // each slot as a field of its own.
    QByteArrayList numbers;
    // The list is read from the controller only if the file has one to compare it with.
    if (saved.snapshot->numbers) {
        if (auto failed = line.readNumbers(numbers))
            return invocation.fail(*failed);
    }

    const bool all = invocation.parser.isSet(QStringLiteral("all"));
    struct Difference {
        QString key;
        QString label;
        QString device;
        QString file;
    };
    // Collected once and used for the JSON, the text and the exit code alike, so the three cannot
    // disagree.
    QList<Difference> differing;
    for (const SettingsField field : differingFields(current, saved.snapshot->values)) {
        if (!all && isIndividual(field))
            continue;
        const SettingsFieldInfo &row = settingsField(field);
        differing.append({QLatin1String(row.name), QString::fromUtf8(row.label),
                          displayText(field, current.value(field), false),
                          displayText(field, saved.snapshot->values.value(field), false)});
    }
    // Slots count from 1, so slot 1 is list[0]. The lists may differ in length: in a list of 5,
    // slot 6 gives the placeholder instead of an access past the end.
    const auto slotText = [](const QByteArrayList &list, int slot) {
        return slot <= list.size() ? displayText(list[slot - 1]) : QStringLiteral("(brak tej pozycji)");
    };
    if (saved.snapshot->numbers) {
        for (const int slot : differingSlots(numbers, *saved.snapshot->numbers))
            differing.append({numberSlotKey(slot), numberSlotLabel(slot),
                              slotText(numbers, slot), slotText(*saved.snapshot->numbers, slot)});
    }
    if (invocation.common.json) {
        QJsonArray fields;
        for (const Difference &d : differing)
            fields.append(QJsonObject{{QStringLiteral("field"), d.key},
                                      {QStringLiteral("device"), d.device},
                                      {QStringLiteral("file"), d.file}});
        invocation.printJson(QJsonObject{{QStringLiteral("device"), line.devicePath()},
                                         {QStringLiteral("file"), fileName},
                                         {QStringLiteral("differing"), fields}});
    } else {
        QString text;
        for (const Difference &d : differing)
            text += QStringLiteral("%1 (%2)\n  urządzenie: \"%3\"\n  plik:       \"%4\"\n").arg(d.key, d.label, d.device, d.file);
        if (!saved.snapshot->numbers)
            text += QStringLiteral("Plik nie zawiera listy numerów (wersja 1): numerów nie porównano.\n");
        text += differing.isEmpty() ? QStringLiteral("Brak różnic.\n")
                                    : QStringLiteral("Różnych pól: %1.\n").arg(differing.size());
        invocation.print(text);
    }
    // The code follows the filtered list: if only the PIN differs and --all is not given, the
    // result is Success.
    return exitCode(differing.isEmpty() ? ExitStatus::Success : ExitStatus::Difference);
}
