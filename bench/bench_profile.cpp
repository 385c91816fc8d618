// A full profile written to the simulated controller and verified, over a real line: vardex-sim
// on a pseudo-terminal, the serial link, a console buffer and the reply router, as vardexctl and
// the window have them. Reports the time of the write and its verification beside the time its
// bytes take on a 115200 8N1 line; the rest is the quiet time the writer leaves after each
// command.
#include "controller.h"
#include "console/consolebuffer.h"
#include "link/seriallink.h"
#include "profile/profileline.h"
#include "profile/profileplan.h"
#include "profile/profileverdict.h"
#include "profile/profilewriter.h"
#include "replies/replyrouter.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {
using F = SettingsField;

class LinkLine : public ProfileLine {
public:
    explicit LinkLine(SerialLink &link)
        : m_link(link)
    {
        connect(&link, &SerialLink::dataReceived, this, [this](const QByteArray &bytes) {
            console.append(bytes);
            router.MemoChange();
            emit bytesArrived(bytes);
        });
        connect(&link, &SerialLink::deviceLost, this, &ProfileLine::deviceLost);
        connect(&router, &ReplyRouter::settingsDumped, this, &ProfileLine::settingsDumped);
        connect(&router, &ReplyRouter::loginPrompted, this, &ProfileLine::loginPrompted);
    }
    bool sendCommand(const SentCommand &command) override { return m_link.write(command.line()); }

    ConsoleBuffer console;
    ReplyRouter router{console};

private:
    SerialLink &m_link;
};

// Every writable field of the simulator's factory settings changed, the individual ones ticked.
SettingsRecord fullProfile(bool alternate)
{
    SettingsRecord record = Controller().settings();
    const QByteArray n = alternate ? "2" : "1";
    const std::pair<F, QByteArray> changes[] = {
        {F::CODE, "43" + n + n},
        {F::PIN, "25" + n + n},
        {F::ACNUMBER, alternate ? "4" : "3"},
        {F::NAME, "Pompownia " + n},
        {F::CALL_FUNCTION, alternate ? "off=1,3" : "on=1,2"},
        {F::MONITOR_ONOFF, alternate ? "1,2" : "0,2,3"},
        {F::CONFIRM, alternate ? "1" : "0"},
        {F::ACDPRINT, "0"},
        {F::INP4CON, alternate ? "0" : "1"},
        {F::INPD1D_UPDOWN, alternate ? "1" : "0"},
        {F::VIN_MONITOR, alternate ? "1" : "0"},
        {F::VIN_COMPARE, "11." + n},
        {F::VINHIS, "0." + n},
        {F::GPRSAPN, "\"apn" + n + "\",\"user\",\"pass\""},
        {F::HTTPAUTOSEND, "30" + n},
        {F::HTTPVER, alternate ? "1" : "0"},
    };
    for (const auto &[field, value] : changes)
        record.store(field, value);
    for (int i = SettingsRecord::index(F::INPD1DES_H); i <= SettingsRecord::index(F::VIN_DOWN); ++i)
        record.store(F(i), "Tekst " + QByteArray::number(i) + ' ' + n);
    record.store(F::HTTPURL, "https://example.org/v.php?profile=" + n);
    return record;
}

void BM_FullProfileWriteAndVerify(benchmark::State &state)
{
    QProcess sim;
    sim.setProgram(QStringLiteral(VARDEX_SIM_PATH));
    sim.start();
    if (!sim.waitForReadyRead(5000)) {
        state.SkipWithError("vardex-sim did not start");
        return;
    }
    const QString device = QString::fromLocal8Bit(sim.readLine().trimmed());
    SerialLink link;
    if (link.open(device)) {
        state.SkipWithError("cannot open the simulator");
        return;
    }
    LinkLine line(link);
    ProfileWriter writer(line);
    bool alternate = false;
    double lineMs = 0;
    int commands = 0;
    for (auto _ : state) {
        QEventLoop loop;
        std::optional<SettingsRecord> current;
        std::optional<ProfileResult> result;
        const auto readConnection = QObject::connect(&writer, &ProfileWriter::currentRead, &loop,
                                                     [&](const SettingsRecord &s) { current = s; loop.quit(); });
        writer.readCurrent();
        loop.exec();
        QObject::disconnect(readConnection);
        alternate = !alternate;
        const ProfilePlan plan =
            makeProfilePlan(*current, fullProfile(alternate), {F::NAME, F::PIN, F::INP4CON});
        const auto doneConnection = QObject::connect(&writer, &ProfileWriter::finished, &loop,
                                                     [&](const ProfileResult &r) { result = r; loop.quit(); });
        writer.start(plan);
        loop.exec();
        QObject::disconnect(doneConnection);
        if (!unitHoldsProfile(*result)) {
            state.SkipWithError(qPrintable(result->message));
            return;
        }
        state.SetIterationTime(double(result->elapsedMs) / 1000.0);
        lineMs = double(result->lineTimeMs());
        commands = result->commandsSent;
    }
    state.counters["line_ms"] = lineMs;
    state.counters["commands"] = commands;
    link.close();
    sim.closeWriteChannel();
    sim.waitForFinished(2000);
}
BENCHMARK(BM_FullProfileWriteAndVerify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
} // namespace
