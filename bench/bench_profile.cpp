// A full profile written to the simulated controller and verified, over a real line: vardex-sim
// on a pseudo-terminal, the serial link, a console buffer and the reply router, as vardexctl and
// the window have them. Reports the time of the write and its verification beside the time its
// bytes take on a 115200 8N1 line; the rest is the controller's time to answer and the
// program's own.
#include "controller.h"
#include "fullprofile.h"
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

    // Must stay declared before router, which is built on a reference to it; members are made in
    // this order and destroyed in reverse.
    ConsoleBuffer console;
    ReplyRouter router{console};

private:
    // Not owned: the link has to outlive this object.
    SerialLink &m_link;
};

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
