/*
 * Shows the window of a batch station: a form for the batch's inputs, Start and Stop, and the
 * result of the latest unit. start() checks the form, builds a BenchSetup and hands it to a
 * StationRun, whose signals come back to the window's thread and update the labels and notes.
 * m_run marks a batch in progress from start() until onFinished() releases it, and closing waits
 * for that too. When no code was typed, a BatchCode shared with the run asks for it on this thread
 * while the bench loop waits on its own.
 */
#include "station/stationwindow.h"

#include "bench/benchengine.h"
#include "bench/benchtexts.h"
#include "common/dialogs.h"
#include "common/plaintext.h"
#include "line/profilerun.h"
#include "files/newfile.h"
#include "station/batchcode.h"
#include "station/stationrun.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kStopHow = QStringLiteral("„Stop” kończy");
const QString kProfileFilter = QStringLiteral("Ustawienia (*.json);;Wszystkie pliki (*)");
const QString kTableFilter = QStringLiteral("Tabele CSV (*.csv);;Wszystkie pliki (*)");

// A given file is used as an INI file, which keeps its choices apart from the user's own; an empty
// name falls back to the platform's settings store. The object writes its changes out at the
// latest when it is destroyed, so callers keep it just for one load or save.
std::unique_ptr<QSettings> openSettings(const QString &file)
{
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("vardextools"), QStringLiteral("stanowisko"));
}

// A point size of 0 keeps the widget's default font, neither enlarged nor bold. The object name is
// for finding the label, not for display.
QLabel *resultLabel(const char *name, int pointSize)
{
    auto *label = plainLabel(new QLabel);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // setTextInteractionFlags() changes the focus policy itself (to click focus for keyboard
    // selection), so this must come after it for Tab to reach the label.
    label->setFocusPolicy(Qt::TabFocus);
    if (pointSize) {
        QFont font = label->font();
        font.setPointSize(pointSize);
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

} // namespace

// The build functions only create their widgets, so each must run before the addWidget() calls
// that place them. The notes alone get a stretch factor and take the spare height.
StationWindow::StationWindow(Dialogs &dialogs, QWidget *parent, const QString &settingsFile)
    : QWidget(parent, Qt::Window), m_dialogs(dialogs), m_settingsFile(settingsFile)
{
    setObjectName(QStringLiteral("StationWindow"));
    setWindowTitle(QStringLiteral("Stanowisko seryjne"));
    auto *layout = new QVBoxLayout(this);
    buildSetup();
    layout->addWidget(m_setup);
    auto *buttons = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("&Start"));
    m_start->setObjectName(QStringLiteral("StationStart"));
    m_stop = new QPushButton(QStringLiteral("St&op"));
    m_stop->setObjectName(QStringLiteral("StationStop"));
    m_stop->setEnabled(false);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, this, &StationWindow::start);
    connect(m_stop, &QPushButton::clicked, this, &StationWindow::stop);
    buildResult();
    layout->addWidget(m_unit);
    layout->addWidget(m_verdict);
    layout->addWidget(m_reason);
    layout->addWidget(m_fields);
    layout->addWidget(m_counters);
    layout->addWidget(m_state);
    layout->addWidget(m_notes, 1);
    // Comes after buildSetup(), whose fields it fills and whose default choice of ports it may
    // replace.
    loadChoices();
    resize(640, 620);
}

StationWindow::~StationWindow()
{
    // A unit waiting for the code is not answered now: it ends, and so does the batch.
    if (m_batchCode)
        m_batchCode->cancel();
    // Destroying the run waits for the batch's thread. The code's wait has to be cancelled before
    // that, or this thread would wait for a loop that is itself waiting for an answer from this
    // thread.
    m_run.reset();
}

void StationWindow::buildSetup()
{
    m_setup = new QGroupBox(QStringLiteral("Partia"));
    auto *form = new QFormLayout(m_setup);
    // Takes the member pointer by reference, because the line edit is created here and stored
    // through it. An empty title would give a row without a browse button.
    const auto pathRow = [&](QLineEdit *&edit, const char *name, const QString &label, const QString &title,
                             const QString &filter) {
        edit = new QLineEdit;
        edit->setObjectName(QLatin1String(name));
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        if (!title.isEmpty()) {
            auto *browseButton = new QPushButton(QStringLiteral("Wybierz…"));
            browseButton->setObjectName(QLatin1String(name) + QStringLiteral("Browse"));
            // Captured by copy: the handler outlives this call, so it keeps the pointer that edit
            // holds now, and its own title and filter.
            connect(browseButton, &QPushButton::clicked, this, [=, this] { browse(edit, title, filter); });
            row->addWidget(browseButton);
        }
        auto *caption = new QLabel(label);
        caption->setBuddy(edit);
        form->addRow(caption, row);
    };
    pathRow(m_profile, "StationProfile", QStringLiteral("&Profil:"), QStringLiteral("Profil partii"), kProfileFilter);
    pathRow(m_table, "StationTable", QStringLiteral("&Tabela wartości jednostek (opcjonalna):"),
            QStringLiteral("Tabela wartości jednostek"), kTableFilter);
    // The empty filter is what makes browse() ask for a folder instead of a file.
    pathRow(m_reports, "StationReports", QStringLiteral("&Katalog raportów:"), QStringLiteral("Katalog raportów"), {});
    m_watchNew = new QRadioButton(QStringLiteral("&Nowe porty"));
    m_watchNew->setObjectName(QStringLiteral("StationWatchNew"));
    m_watchOne = new QRadioButton(QStringLiteral("&Jeden port:"));
    m_watchOne->setObjectName(QStringLiteral("StationWatchOne"));
    m_watchNew->setChecked(true);
    auto *group = new QButtonGroup(m_setup);
    group->addButton(m_watchNew);
    group->addButton(m_watchOne);
    m_port = new QLineEdit;
    m_port->setObjectName(QStringLiteral("StationPort"));
    // This field follows a radio button and has no caption as its buddy, so its accessible name is
    // given directly.
    m_port->setAccessibleName(QStringLiteral("Port"));
    auto *watch = new QHBoxLayout;
    watch->addWidget(m_watchNew);
    watch->addWidget(m_watchOne);
    watch->addWidget(m_port, 1);
    form->addRow(QStringLiteral("Obserwowane porty:"), watch);
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("StationCode"));
    m_code->setEchoMode(QLineEdit::Password);
    auto *codeCaption = new QLabel(QStringLiteral("Kod dostęp&u (gdy jednostka pyta):"));
    codeCaption->setBuddy(m_code);
    form->addRow(codeCaption, m_code);
    m_sound = new QCheckBox(QStringLiteral("&Dźwięk po każdym werdykcie"));
    m_sound->setObjectName(QStringLiteral("StationSound"));
    form->addRow(m_sound);
}

void StationWindow::buildResult()
{
    m_unit = resultLabel("StationUnit", 14);
    m_verdict = resultLabel("StationVerdict", 48);
    m_verdict->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint its own background, and the verdict colour that
    // onUnitDone() puts in the palette would not show.
    m_verdict->setAutoFillBackground(true);
    m_reason = resultLabel("StationReason", 14);
    m_fields = resultLabel("StationFields", 0);
    m_counters = resultLabel("StationCounters", 12);
    m_state = resultLabel("StationState", 0);
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("StationNotes"));
    m_notes->setReadOnly(true);
    m_notes->setAccessibleName(QStringLiteral("Komunikaty stanowiska"));
    // Once 1000 lines are held, each new one pushes out the oldest, so a long batch does not grow
    // the log without end.
    m_notes->setMaximumBlockCount(1000);
    m_counters->setText(summaryText(BenchTally{}));
    m_state->setText(QStringLiteral("Wybierz profil i naciśnij „Start”."));
}

// A key that was never stored reads as an empty string or false, so a first start gives empty
// fields, new ports watched and no sound.
void StationWindow::loadChoices()
{
    const auto settings = openSettings(m_settingsFile);
    m_profile->setText(settings->value(QStringLiteral("profile")).toString());
    m_table->setText(settings->value(QStringLiteral("table")).toString());
    m_reports->setText(settings->value(QStringLiteral("reports")).toString());
    m_port->setText(settings->value(QStringLiteral("port")).toString());
    (settings->value(QStringLiteral("onePort")).toBool() ? m_watchOne : m_watchNew)->setChecked(true);
    m_sound->setChecked(settings->value(QStringLiteral("sound")).toBool());
}

// Uses the same keys as loadChoices(); a key changed in one must change in the other. The access
// code is left out on purpose of both and lives only in the field.
void StationWindow::saveChoices() const
{
    const auto settings = openSettings(m_settingsFile);
    settings->setValue(QStringLiteral("profile"), m_profile->text());
    settings->setValue(QStringLiteral("table"), m_table->text());
    settings->setValue(QStringLiteral("reports"), m_reports->text());
    settings->setValue(QStringLiteral("port"), m_port->text());
    settings->setValue(QStringLiteral("onePort"), m_watchOne->isChecked());
    settings->setValue(QStringLiteral("sound"), m_sound->isChecked());
}

// A cancelled dialog returns an empty name and leaves the field as it was. The folder dialog is
// also given the current text; the file dialog is not.
void StationWindow::browse(QLineEdit *edit, const QString &title, const QString &filter)
{
    const QString chosen = filter.isEmpty() ? m_dialogs.folderName(this, title, edit->text())
                                            : m_dialogs.openFileName(this, title, filter);
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

// Stays true after Stop while the unit in flight finishes, since m_run is released only in
// onFinished().
bool StationWindow::isRunning() const
{
    return m_run != nullptr;
}

// Every refusal returns before m_run, m_batchCode or the stored choices are touched, so after an
// error the form is still enabled and can be corrected and started again.
void StationWindow::start()
{
    if (m_run)
        return;
    const auto refuse = [this](const QString &message) { m_dialogs.error(this, message); };
    if (m_profile->text().isEmpty())
        return refuse(QStringLiteral("Wybierz profil partii."));
    LoadedProfile profile;
    if (auto failed = openProfile(m_profile->text(), profile))
        return refuse(failed->message);
    BenchSetup setup;
    // With new ports chosen, setup.device keeps its default, and whatever is written in the port
    // field is ignored.
    if (m_watchOne->isChecked()) {
        if (m_port->text().isEmpty())
            return refuse(QStringLiteral("Podaj port, na którym pojawiają się jednostki."));
        setup.device = m_port->text();
    }
    // The table is optional: an empty field leaves setup.units unset. Messages from reading it go
    // to the notes even if the table is then refused.
    if (!m_table->text().isEmpty()) {
        BenchTable table;
        if (auto failed = openBenchTable(m_table->text(), table, [this](const QString &text) { note(text); }))
            return refuse(failed->message);
        setup.units = std::move(table);
    }
    setup.reports = m_reports->text();
    // An empty field means no folder is prepared; a given one is prepared now, so that a problem
    // with it stops the batch before its first unit.
    if (!setup.reports.isEmpty()) {
        if (const auto refused = prepareFolderForFiles(setup.reports))
            return refuse(QStringLiteral("Katalog raportów: %1").arg(*refused));
    }
    const ParsedLocation history = m_historySetting.location();
    if (!history.location)
        return refuse(history.error);
    setup.history.location = *history.location;
    // A typed code goes with the batch and no BatchCode is made, so m_batchCode stays null. With
    // the field empty, the question is put off until a unit needs the code.
    if (!m_code->text().isEmpty()) {
        setup.code = LoginCode::fromEnvironment(m_code->text().toUtf8());
    } else {
        m_batchCode = std::make_shared<BatchCode>(this, [this]() -> std::optional<QByteArray> {
            const std::optional<QString> typed = m_dialogs.text(
                this, windowTitle(),
                QStringLiteral("Jednostka prosi o kod autoryzacji. Kod dla tej partii:"), {}, true);
            // Cancelling and confirming an empty text both count as no code, and BatchCode keeps
            // that answer for the rest of the batch.
            if (!typed || typed->isEmpty())
                return std::nullopt;
            return typed->toUtf8();
        });
        // The lambda holds a shared pointer, so the BatchCode lives as long as the run may call
        // it, whatever happens to m_batchCode.
        setup.code = LoginCode::fromAsking([code = m_batchCode] { return code->code(); });
    }
    saveChoices();

    m_run = std::make_unique<StationRun>(std::move(setup), std::move(profile));
    connect(m_run.get(), &StationRun::waiting, this, [this] { showState(waitingText(kStopHow)); });
    connect(m_run.get(), &StationRun::unitTaken, this, &StationWindow::onUnitTaken);
    connect(m_run.get(), &StationRun::step, this, &StationWindow::showState);
    connect(m_run.get(), &StationRun::complained, this, &StationWindow::note);
    connect(m_run.get(), &StationRun::unitDone, this, &StationWindow::onUnitDone);
    connect(m_run.get(), &StationRun::unplugAsked, this,
            [this](const BenchUnit &unit) { showState(unplugText(unit.number, unit.path)); });
    connect(m_run.get(), &StationRun::finished, this, &StationWindow::onFinished);
    setRunning(true);
    m_counters->setText(summaryText(BenchTally{}));
    // Started after the connections are made: a batch that ends at once could otherwise emit
    // finished unheard, and the window would stay in its running state.
    m_run->start();
}

// Only asks for the end. m_run stays until finished arrives, and the button is disabled because a
// second request would add nothing.
void StationWindow::stop()
{
    if (!m_run)
        return;
    m_run->stop();
    m_stop->setEnabled(false);
    showState(QStringLiteral("Kończę partię po jednostce w toku…"));
}

// The focus moves after the buttons are switched, since a disabled button cannot take it;
// otherwise disabling the one just pressed would leave the keyboard user elsewhere.
void StationWindow::setRunning(bool running)
{
    m_setup->setEnabled(!running);
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    (running ? m_stop : m_start)->setFocus();
}

void StationWindow::onUnitTaken(int number, const QString &path)
{
    showState(QStringLiteral("Jednostka %1 na %2…").arg(unitTag(number), path));
}

void StationWindow::onUnitDone(const BenchUnit &unit, const BenchTally &tally)
{
    QStringList what{unitTag(unit.number), unit.path};
    if (!unit.identity.isEmpty())
        what.append(unit.identity);
    if (!unit.name.isEmpty())
        what.append(QStringLiteral("„%1”").arg(unit.name));
    // Row 0 stands for no table row and is left out; row 3 adds „wiersz 3”.
    if (unit.row)
        what.append(QStringLiteral("wiersz %1").arg(unit.row));
    m_unit->setText(what.join(QStringLiteral(" · ")));
    const QString verdict = unit.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL");
    m_verdict->setText(verdict);
    // Changes a copy of the label's palette, so roles other than the two set here keep their
    // colours.
    QPalette palette = m_verdict->palette();
    palette.setColor(QPalette::Window, unit.pass ? QColor(0x1b, 0x7f, 0x2a) : QColor(0xb0, 0x1c, 0x1c));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_verdict->setPalette(palette);
    // Cleared on a pass, as are the fields when none failed, so that nothing from the previous
    // unit stays beside the new verdict. Failing fields a and b read „Pola: a, b”.
    m_reason->setText(unit.pass ? QString() : unit.failText);
    m_fields->setText(unit.failingFields.isEmpty()
                          ? QString()
                          : QStringLiteral("Pola: %1").arg(unit.failingFields.join(QStringLiteral(", "))));
    m_counters->setText(summaryText(tally));
    note(unitLineText(unit));
    // Heard by a screen reader as it comes: the verdict's label names the whole line.
    m_verdict->setAccessibleName(QStringLiteral("%1 %2: %3%4")
                                     .arg(QStringLiteral("Jednostka"), unitTag(unit.number), verdict,
                                          unit.pass ? QString() : QStringLiteral(", ") + unit.failText));
    // The event names only the widget, and a listener reads the text from it, so the accessible
    // name must already be set.
    QAccessibleEvent alert(m_verdict, QAccessible::Alert);
    StationAnnouncements::announce(&alert);
    // One beep is requested for a pass and two for a failure, so the verdict can be told apart by
    // ear.
    if (m_sound->isChecked()) {
        QApplication::beep();
        if (!unit.pass)
            QApplication::beep();
    }
}

// Arrives queued from the batch's thread, so the run is not on the call stack when it is destroyed
// here, and end is the queued call's own copy, still readable afterwards.
void StationWindow::onFinished(const BenchEnd &end)
{
    m_run.reset();
    m_batchCode.reset();
    setRunning(false);
    showState(QStringLiteral("Partia zakończona. ") + summaryText(end.tally));
    // m_run is already null here, so this second close is accepted by closeEvent() instead of
    // being put off again.
    if (m_closeWhenDone)
        close();
}

void StationWindow::note(const QString &text)
{
    m_notes->appendPlainText(text);
}

void StationWindow::showState(const QString &text)
{
    m_state->setText(text);
}

void StationWindow::closeEvent(QCloseEvent *event)
{
    // The unit in flight is finished first: a unit is never left half written.
    if (m_run) {
        // Remembered for onFinished(), which closes the window once the batch has ended; until
        // then the ignored event keeps it open.
        m_closeWhenDone = true;
        stop();
        event->ignore();
        return;
    }
    // Cleared so that, if the window is shown again, its next batch does not close it on
    // finishing.
    m_closeWhenDone = false;
    QWidget::closeEvent(event);
}
