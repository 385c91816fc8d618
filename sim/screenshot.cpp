// Takes the README's pictures: the program on DEVICE (normally the simulator), the port opened,
// then either a page of the main window once its data has arrived, or "overview": the settings
// overview compared with a file saved before the controller was renamed and given a new URL.
// "second DEVICE2": the overview after the port was switched to a second controller, its values
// marked as read from the first.
// "chart" needs no device: a quarter of an hour of the simulated controller's status blocks, one a
// second, OUT2 switched on for a while, a dialog holding the refresh for half a minute and the
// device unplugged for a minute, as "Wykres odczytów" shows them. "profile": another
// controller's settings written to the device with "Zapisz do urządzenia…", after the verification,
// on the smallest screen the window is made for.
#include "chart/chartwindow.h"
#include "chart/readingssession.h"
#include "common/dialogs.h"
#include "controller.h"
#include "core/replyinterpreter.h"
#include "core/settingsrecord.h"
#include "history/historyrecorder.h"
#include "history/historysetting.h"
#include "historywindow/historywindow.h"
#include "overview/profilewritedialog.h"
#include "overview/settingsoverviewwindow.h"
#include "settings/generalsettingspage.h"
#include "shell/formprogram.h"
#include "station/stationwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {
// Answers the overview's file dialogs with one file, so that the picture needs no hands.
class FixedFileDialogs final : public Dialogs {
public:
    explicit FixedFileDialogs(QString fileName)
        : m_fileName(std::move(fileName))
    {}

protected:
    bool showQuestion(QWidget *, Icon, const QString &, const QString &) override { return false; }
    std::optional<QString> showText(QWidget *, const QString &, const QString &, const QString &,
                                    bool) override
    {
        return m_unitValues.isEmpty() ? QStringLiteral("Pompownia Łąka") : m_unitValues;
    }
    void showMessage(QWidget *, const QString &) override {}
    void showError(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    QString showSaveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return m_fileName;
    }
    QString showOpenFileName(QWidget *, const QString &title, const QString &) override
    {
        // No table of unit values: this unit's values are typed.
        return title == QStringLiteral("Wartości jednostki") ? QString() : m_fileName;
    }
    QString showFolderName(QWidget *, const QString &, const QString &) override { return {}; }
    std::unique_ptr<ProgressBox> showProgress(QWidget *, const QString &, const QString &,
                                              std::function<void()>) override
    {
        return nullptr;
    }

public:
    // What is typed for this unit's own values ("Wartości jednostki…").
    void typeUnitValues(QString values) { m_unitValues = std::move(values); }

private:
    QString m_fileName;
    QString m_unitValues;
};

// Time for the answers to arrive and the window to settle.
constexpr std::chrono::seconds kSettle{2};

void saveAfterSettling(QWidget *window, const QString &fileName)
{
    QTimer::singleShot(kSettle, window, [window, fileName] {
        const bool saved = window->grab().save(fileName);
        QApplication::exit(saved ? 0 : 1);
    });
}

constexpr int kChartSeconds = 15 * 60;

int takeChart(const QString &fileName)
{
    QtDialogs dialogs;
    ReadingsSession session;
    ChartWindow chart(session, dialogs, nullptr);
    Controller controller;
    const QString port = QStringLiteral("/dev/ttyACM0");
    const QDateTime start = QDateTime::currentDateTime().addSecs(-kChartSeconds);
    const auto connect = [&](int second) {
        session.connectionOpened(port, start.addSecs(second));
        SettingsRecord settings;
        for (int i = 0; i < kSettingsFieldCount; ++i)
            settings.store(SettingsField(i), controller.setting(SettingsField(i)));
        session.settingsRead(settings);
    };
    connect(0);
    for (int second = 0; second < kChartSeconds; ++second) {
        controller.advance(std::chrono::seconds(1));
        if (second == 300)
            controller.handleLine("on=2");
        if (second == 620)
            controller.handleLine("off=2");
        if (second >= 200 && second < 230) // a message box open: no refresh
            continue;
        if (second == 480)
            session.connectionEnded(start.addSecs(second));
        if (second == 545)
            connect(second);
        if (second >= 480 && second < 546) // unplugged
            continue;
        session.addStatus(ReplyInterpreter().read(controller.statusBlock()).value(0).fields, start.addSecs(second));
    }
    auto *readings = chart.findChild<QListWidget *>(QStringLiteral("ReadingList"));
    readings->findItems(QStringLiteral("OUT2"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    chart.findChild<QComboBox *>(QStringLiteral("SpanBox"))->setCurrentIndex(2); // 15 min
    chart.show();
    saveAfterSettling(&chart, fileName);
    return QApplication::exec();
}
// The settings of a controller set up before: another URL, APN, reaction to calls, texts.
SettingsRecord firstController()
{
    const Controller controller;
    SettingsRecord record;
    for (int i = 0; i < kSettingsFieldCount; ++i)
        record.store(SettingsField(i), controller.setting(SettingsField(i)));
    const std::pair<SettingsField, QByteArray> changes[] = {
        {SettingsField::NAME, "Pompownia Łąka"},
        {SettingsField::PIN, "2580"},
        {SettingsField::CALL_FUNCTION, "on=1,2"},
        {SettingsField::MONITOR_ONOFF, "0,1,2,3"},
        {SettingsField::INPD3D_UPDOWN, "1"},
        {SettingsField::VIN_COMPARE, "11.8"},
        {SettingsField::GPRSAPN, R"("plus","","")"},
        {SettingsField::INPD2DES_H, "Pompa stoi"},
        {SettingsField::HTTPURL, "https://telemetria.example.org/pompownie/odczyty/v.php?n=2"},
    };
    for (const auto &[field, value] : changes)
        record.store(field, value);
    return record;
}

int takeProfile(TFormProgram &window, const QString &profileFile, const QString &fileName, bool unitValues)
{
    if (const auto error = saveSettingsDocument(profileFile,
                                                {firstController(), QDateTime::currentDateTime(), {},
                                                 QByteArrayList{"+48600100200", "+48600300400", " "}},
                                                QStringLiteral("VardexTools 1.0"))) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 1;
    }
    SettingsOverviewWindow *overview = window.settingsOverview();
    window.MenuSettingsOverviewClick();
    overview->writeProfileClicked();
    auto *dialog = overview->findChild<ProfileWriteDialog *>();
    if (!dialog)
        return 1;
    if (unitValues) {
        // The preview once this unit's own name, PIN and first number were given, before the write.
        QTimer::singleShot(kSettle, dialog, [dialog, fileName] {
            dialog->findChild<QPushButton *>(QStringLiteral("ProfileUnitValues"))->click();
            saveAfterSettling(dialog, fileName);
        });
        return QApplication::exec();
    }
    QTimer::singleShot(kSettle, dialog, [dialog, fileName] {
        dialog->writeClicked();
        QTimer::singleShot(kSettle * 2, dialog, [dialog, fileName] { saveAfterSettling(dialog, fileName); });
    });
    return QApplication::exec();
}
// The bench station on the simulator as its one port: the profile of the controller set up before,
// its first unit written, verified and reported on.
int takeStation(const QString &device, const QString &fileName, const QTemporaryDir &dir)
{
    const QString profile = dir.filePath(QStringLiteral("pompownia.json"));
    if (const auto error = saveSettingsDocument(profile, {firstController(), QDateTime::currentDateTime(), {}},
                                                QStringLiteral("VardexTools 1.0"))) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 1;
    }
    QtDialogs dialogs;
    StationWindow station(dialogs, nullptr, dir.filePath(QStringLiteral("stanowisko.conf")));
    // The history of this picture's own, whatever database the user named in the window.
    station.setHistorySetting(HistorySetting(dir.filePath(QStringLiteral("vardextools.conf"))));
    station.findChild<QLineEdit *>(QStringLiteral("StationProfile"))->setText(profile);
    station.findChild<QLineEdit *>(QStringLiteral("StationReports"))->setText(dir.filePath(QStringLiteral("raporty")));
    station.findChild<QRadioButton *>(QStringLiteral("StationWatchOne"))->setChecked(true);
    station.findChild<QLineEdit *>(QStringLiteral("StationPort"))->setText(device);
    station.show();
    station.start();
    auto *verdict = station.findChild<QLabel *>(QStringLiteral("StationVerdict"));
    auto *poll = new QTimer(&station);
    QObject::connect(poll, &QTimer::timeout, &station, [&station, verdict, poll, fileName] {
        if (verdict->text().isEmpty())
            return;
        poll->stop();
        saveAfterSettling(&station, fileName);
    });
    poll->start(100);
    return QApplication::exec();
}
} // namespace

// The configuration history of two units, one of them changed by hand after its first write, the
// two versions of it compared.
int takeHistory(TFormProgram &window, const QString &fileName, const QTemporaryDir &dir)
{
    const QString database = dir.filePath(QStringLiteral("historia.sqlite"));
    HistoryRecorder::Opened opened = HistoryRecorder::open(*parseHistoryLocation(database).location);
    if (!opened.recorder) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error));
        return 1;
    }
    SettingsRecord byHand = firstController();
    byHand.store(SettingsField::HTTPURL, "http://example.org/reczna-zmiana.php");
    byHand.store(SettingsField::VINHIS, "0.3");
    SettingsRecord other = Controller().settings();
    other.store(SettingsField::NAME, "Hydrofornia");
    const QList<std::pair<QString, SettingsRecord>> reads{
        {QStringLiteral("Pompownia Łąka"), Controller().settings()}, {QStringLiteral("Pompownia Łąka"), firstController()},
        {QStringLiteral("Hydrofornia"), other}, {QStringLiteral("Pompownia Łąka"), byHand}};
    for (const auto &[unit, values] : reads) {
        const QByteArray document = settingsDocument({values, QDateTime::currentDateTime(), {}}, QStringLiteral("VardexTools 1.0"));
        opened.recorder->recordRead(RecordStamp::now(QStringLiteral("VardexTools 1.0 (vardexctl)"), QStringLiteral("/dev/ttyUSB0")),
                                    {UnitIdentity::Kind::Name, unit}, document);
    }
    opened.recorder.reset();
    window.MenuHistoryClick();
    HistoryWindow *history = window.historyWindow();
    history->followUnit(QStringLiteral("Pompownia Łąka"));
    history->refresh();
    // The history is read on the window's reader thread: the time line comes a moment later.
    auto *entries = history->findChild<QTableWidget *>(QStringLiteral("HistoryEntries"));
    auto *poll = new QTimer(history);
    QObject::connect(poll, &QTimer::timeout, history, [=] {
        if (entries->rowCount() < 3)
            return;
        poll->stop();
        entries->selectRow(1);
        entries->selectionModel()->select(entries->model()->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        saveAfterSettling(history, fileName);
    });
    poll->start(50);
    return QApplication::exec();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: vardex-screenshot DEVICE FILE.png [PAGE|overview|chart|second DEVICE2]\n");
        return 2;
    }
    const QString what = arguments.value(3, QStringLiteral("0"));
    if (what == QStringLiteral("chart"))
        return takeChart(arguments[2]);
    QTemporaryDir dir;
    // Every picture records the simulator's reads into a history of its own, never the user's.
    qputenv("VARDEX_DATABASE", QFile::encodeName(dir.filePath(QStringLiteral("historia.sqlite"))));
    FixedFileDialogs dialogs(dir.filePath(QStringLiteral("kotlownia.json")));
    if (what == QStringLiteral("station"))
        return takeStation(arguments[1], arguments[2], dir);
    // The window's settings of its own: the history is the picture's, never the user's.
    TFormProgram window(dialogs, arguments[1], nullptr, dir.filePath(QStringLiteral("vardextools.conf")));
    window.show();
    window.OpenComBtnClick();
    if (what == QStringLiteral("history"))
        return takeHistory(window, arguments[2], dir);
    if (what == QStringLiteral("profile"))
        return takeProfile(window, dir.filePath(QStringLiteral("kotlownia.json")), arguments[2], false);
    if (what == QStringLiteral("unit")) {
        dialogs.typeUnitValues(QStringLiteral("NAME=Pompownia 7; PIN=4321; NUMBER1=+48600700800"));
        return takeProfile(window, dir.filePath(QStringLiteral("kotlownia.json")), arguments[2], true);
    }
    if (what == QStringLiteral("second")) {
        // The first controller read, then the port switched to the second one.
        SettingsOverviewWindow *overview = window.settingsOverview();
        window.MenuSettingsOverviewClick();
        overview->readClicked();
        QTimer::singleShot(kSettle, overview, [&] {
            window.OpenComBtnClick();
            window.findChild<QComboBox *>(QStringLiteral("ComBox"))->setEditText(arguments.value(4));
            window.OpenComBtnClick();
            saveAfterSettling(overview, arguments[2]);
        });
        return QApplication::exec();
    }
    if (what != QStringLiteral("overview")) {
        window.findChild<QTabWidget *>(QStringLiteral("PageControl"))->setCurrentIndex(what.toInt());
        saveAfterSettling(&window, arguments[2]);
        return QApplication::exec();
    }

    SettingsOverviewWindow *overview = window.settingsOverview();
    window.MenuSettingsOverviewClick();
    overview->readClicked();
    QTimer::singleShot(kSettle, overview, [&] {
        overview->saveClicked();
        auto *general = window.findChild<GeneralSettingsPage *>();
        general->ZmienNazweClick();
        general->findChild<QLineEdit *>(QStringLiteral("EdURL"))->setText(QStringLiteral("https://example.org/v.php?n=2"));
        general->UstawURLClick();
        overview->readClicked();
        QTimer::singleShot(kSettle, overview, [&] {
            overview->compareClicked();
            saveAfterSettling(overview, arguments[2]);
        });
    });
    return QApplication::exec();
}
