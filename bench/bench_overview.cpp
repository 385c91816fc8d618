// The settings overview's costs: a document written and read back (what "Zapisz ustawienia…" and
// "Porównaj z plikiem…" do besides the disk), and the window taking a new dump, which happens on
// the receive path each time a settings dump arrives.
#include "controller.h"
#include "core/replyinterpreter.h"
#include "overview/settingsoverviewwindow.h"
#include "scripteddialogs.h"
#include "settingsfile/settingsdocument.h"
#include "shell/formprogram.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
SettingsRecord simulatorSettings()
{
    SettingsRecord record;
    record.storeDump(ReplyInterpreter().read(Controller().settingsDump()).value(0).fields);
    return record;
}

void BM_DocumentRoundTrip(benchmark::State &state)
{
    const SettingsSnapshot snapshot{simulatorSettings(), QDateTime::currentDateTime(), {}};
    for (auto _ : state) {
        const ParsedSettings parsed =
            parseSettingsDocument(settingsDocument(snapshot, QStringLiteral("bench")));
        benchmark::DoNotOptimize(parsed.snapshot);
    }
}
BENCHMARK(BM_DocumentRoundTrip);

void BM_CompareWithReference(benchmark::State &state)
{
    const SettingsRecord read = simulatorSettings();
    SettingsRecord reference = read;
    reference.store(SettingsField::HTTPURL, "https://example.org/");
    for (auto _ : state)
        benchmark::DoNotOptimize(differingFields(read, reference));
}
BENCHMARK(BM_CompareWithReference);

// The window shown and comparing, as the most work a dump can cause it.
void BM_WindowTakesDump(benchmark::State &state)
{
    ScriptedDialogs dialogs;
    TFormProgram window(dialogs, QStringLiteral("/dev/null"));
    SettingsOverviewWindow *overview = window.settingsOverview();
    overview->show();
    const SettingsRecord read = simulatorSettings();
    const QDateTime now = QDateTime::currentDateTime();
    SettingsRecord reference = read;
    reference.store(SettingsField::HTTPURL, "https://example.org/");
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("wzorzec.json"));
    if (saveSettingsDocument(fileName, {reference, now, {}}, QStringLiteral("bench"))) {
        state.SkipWithError("cannot write the reference file");
        return;
    }
    dialogs.chooseFile(fileName);
    overview->compareClicked();
    for (auto _ : state)
        overview->showSettings(read);
}
BENCHMARK(BM_WindowTakesDump)->Unit(benchmark::kMicrosecond);
} // namespace
