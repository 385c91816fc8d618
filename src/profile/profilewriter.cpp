/*
 * Drives a controller over a ProfileLine as an event-driven state machine, in which m_stage
 * decides what each timer, byte or reply means. readCurrent fetches the settings, and the number
 * list if asked; start sends a plan's queued commands one at a time, each after the last was
 * answered or the line fell quiet. The settings are then read back, then the number list if slots
 * were written, and the authorisation code goes out last, followed by one more read. A run keeps
 * auto-refresh paused, and the stage is Idle again before its closing signal goes out.
 */
#include "profile/profilewriter.h"

#include "core/commands.h"
#include "core/sentcommand.h"
#include "profile/profileline.h"
#include "profile/profiletexts.h"
#include "settingsfile/settingsdocument.h"

namespace {
// Login prompts one read puts up with: the fourth makes it fail.
constexpr int kLoginAttempts = 3;

// No read came after the write: what was sent stays unconfirmed for want of an answer.
void markUnanswered(QList<FieldResult> &results)
{
    // Only Unverified changes; a command that never went out stays NotSent, and verdicts already
    // reached are kept.
    for (FieldResult &r : results) {
        if (r.verdict == FieldVerdict::Unverified)
            r.verdict = FieldVerdict::NoAnswer;
    }
}
} // namespace

ProfileWriter::ProfileWriter(ProfileLine &line, QObject *parent)
    : QObject(parent)
    , m_line(line)
{
    m_quiet.setSingleShot(true);
    m_answered.setSingleShot(true);
    m_limit.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &ProfileWriter::onQuiet);
    connect(&m_answered, &QTimer::timeout, this, &ProfileWriter::onAnswered);
    connect(&m_limit, &QTimer::timeout, this, &ProfileWriter::onLimit);
    connect(&line, &ProfileLine::bytesArrived, this, &ProfileWriter::onBytes);
    connect(&line, &ProfileLine::settingsDumped, this, &ProfileWriter::onSettings);
    connect(&line, &ProfileLine::numbersListed, this, &ProfileWriter::onNumbers);
    connect(&line, &ProfileLine::loginPrompted, this, &ProfileWriter::onLogin);
    connect(&line, &ProfileLine::deviceLost, this, &ProfileWriter::onLost);
}

ProfileWriter::~ProfileWriter()
{
    // A writer destroyed in the middle of a run must still give the host its auto-refresh back.
    if (m_paused)
        m_line.pauseAutoRefresh(false);
}

void ProfileWriter::readCurrent(bool withNumbers)
{
    // A call during another run is dropped without a signal.
    if (isBusy())
        return;
    m_withNumbers = withNumbers;
    m_stage = Stage::ReadingCurrent;
    m_result = ProfileResult{};
    // A new run number makes a judgement still queued by an earlier run drop itself.
    ++m_run;
    m_readSent = false;
    m_logins = 0;
    m_awaitingLogin = false;
    m_line.pauseAutoRefresh(true);
    m_paused = true;
    waitForQuiet(settleTime());
}

void ProfileWriter::start(const ProfilePlan &plan)
{
    if (isBusy())
        return;
    m_result = ProfileResult{};
    ++m_run;
    m_result.plan = plan;
    m_result.fields = QList<FieldResult>(kSettingsFieldCount);
    m_result.numbers = QList<FieldResult>(plan.numbers.size());
    m_result.pace = m_timing.pace;
    if (plan.isRefused()) {
        // Refused before the line is touched: nothing is sent and auto-refresh is not paused,
        // which is why finish checks m_paused.
        finish(WriteOutcome::Refused, plan.refusal->message);
        return;
    }
    // Everything to be written starts as NotSent, so a run that stops early already tells what did
    // not go out.
    for (const SettingsField f : plan.writtenFields())
        m_result.fields[SettingsRecord::index(f)].verdict = FieldVerdict::NotSent;
    for (const int slot : plan.writtenSlots())
        m_result.numbers[slot - 1].verdict = FieldVerdict::NotSent;
    m_queue = plan.commands();
    m_nextCommand = 0;
    m_awaitingAnswer = false;
    // Started before the first wait, so the elapsed time includes settling.
    m_clock.start();
    m_stage = Stage::Writing;
    m_line.pauseAutoRefresh(true);
    m_paused = true;
    emit progress(0, plan.commandCount(), QStringLiteral("Czekam na ciszę na linii…"));
    waitForQuiet(settleTime());
}

void ProfileWriter::cancel()
{
    switch (m_stage) {
    case Stage::Idle:
        return;
    case Stage::ReadingCurrent:
    case Stage::ReadingCurrentNumbers:
        failRead(QStringLiteral("Przerwano odczyt ustawień."));
        return;
    default:
        finish(WriteOutcome::Cancelled, {});
        return;
    }
}

std::chrono::milliseconds ProfileWriter::settleTime() const
{
    return m_timing.pace == WritePace::Answer ? m_timing.settleTime : m_timing.quietTime;
}

// Every byte from the controller starts a quiet time again; a line end after a command is its
// answer.
void ProfileWriter::onBytes(const QByteArray &bytes)
{
    if (m_stage == Stage::Idle)
        return;
    m_result.bytesReceived += bytes.size();
    // The same interval starts over, so the line counts as quiet only after a full interval
    // without a byte. m_limit is left alone here and still bounds the wait.
    if (m_quiet.isActive() || m_awaitingLogin)
        m_quiet.start(m_quiet.intervalAsDuration());
    // The first line end is enough; clearing the flag keeps further lines of the same answer from
    // releasing another command.
    if (m_awaitingAnswer && bytes.contains('\n')) {
        m_awaitingAnswer = false;
        m_limit.stop();
        // Not from here: the host may hand these bytes to its reply router only after this, and a
        // login prompt among them must stop the write before anything more goes out.
        m_answered.start(0);
    }
}

void ProfileWriter::waitForQuiet(std::chrono::milliseconds quiet)
{
    // Two timers race: bytes push m_quiet back but not m_limit, so a line that never falls quiet
    // holds the run for commandLimit at most.
    m_quiet.start(quiet);
    m_limit.start(m_timing.commandLimit);
}

// After a command: the next step once it is answered (or the line is quiet, at the quiet pace).
void ProfileWriter::waitForAnswer()
{
    if (m_timing.pace == WritePace::Quiet) {
        waitForQuiet(m_timing.quietTime);
        return;
    }
    // Only onBytes clears this on an answer; if m_limit fires first, noteUnanswered records the
    // command.
    m_awaitingAnswer = true;
    m_limit.start(m_timing.commandLimit);
}

void ProfileWriter::onAnswered()
{
    switch (m_stage) {
    case Stage::Writing:
        sendNextCommand();
        break;
    case Stage::WritingCode:
        m_stage = Stage::VerifyingCode;
        sendRead();
        break;
    default:
        break;
    }
}

void ProfileWriter::onQuiet()
{
    // Quiet came first, so the limit must not fire later into the step that follows.
    m_limit.stop();
    switch (m_stage) {
    case Stage::ReadingCurrent:
        // While the host has the user at a dialog (the code box), the code has not gone out yet.
        if (m_line.isHostBusy()) {
            m_quiet.start(m_timing.quietTime);
            // While a login is awaited the limit stays stopped, so the host is asked again every
            // quietTime for as long as its dialog is open.
            if (!m_awaitingLogin)
                m_limit.start(m_timing.commandLimit);
            return;
        }
        m_awaitingLogin = false;
        sendRead();
        break;
    case Stage::Writing:
        sendNextCommand();
        break;
    case Stage::WritingCode:
        if (!m_readSent) {
            m_stage = Stage::VerifyingCode;
            sendRead();
        }
        break;
    case Stage::ReadingCurrentNumbers:
    case Stage::Verifying:
    case Stage::VerifyingNumbers:
    case Stage::VerifyingCode:
    case Stage::Idle:
        break;
    }
}

// The limit passed with the last command unanswered: the writer goes on, and says so.
void ProfileWriter::noteUnanswered()
{
    // False while the line settles and at the quiet pace, so a limit passed there blames no
    // command.
    if (!std::exchange(m_awaitingAnswer, false))
        return;
    m_result.unanswered.append(m_shownCommand);
}

// The line did not fall quiet in time (a chatty controller), a command was not answered in time or
// a read did not come back.
void ProfileWriter::onLimit()
{
    m_quiet.stop();
    // One timer serves every wait, so the stage tells which one ran out. In ReadingCurrent the
    // flags decide further: a read that was sent has failed, a login still awaited has failed, and
    // a line that merely never fell quiet gets its read anyway.
    switch (m_stage) {
    case Stage::ReadingCurrent:
        if (m_readSent)
            failRead(QStringLiteral("Urządzenie nie przysłało ustawień w ciągu %1 s.")
                         .arg(m_timing.readLimit.count() / 1000.0));
        else if (m_awaitingLogin)
            failRead(QStringLiteral("Nie zalogowano do urządzenia: ustawienia nie zostały odczytane."));
        else
            sendRead();
        break;
    case Stage::Writing:
        // A missing answer does not stop the write: if command 6 of 12 stays unanswered, command 7
        // goes out after commandLimit and finish names command 6 in the message.
        noteUnanswered();
        sendNextCommand();
        break;
    case Stage::WritingCode:
        noteUnanswered();
        m_stage = Stage::VerifyingCode;
        sendRead();
        break;
    case Stage::ReadingCurrentNumbers:
        failRead(QStringLiteral("Urządzenie nie przysłało listy numerów w ciągu %1 s.")
                     .arg(m_timing.readLimit.count() / 1000.0));
        break;
    case Stage::VerifyingNumbers:
        // The fields were judged before the list was asked for, so only the slots are still open.
        markUnanswered(m_result.numbers);
        finish(WriteOutcome::NoAnswer,
               QStringLiteral("Urządzenie nie przysłało listy numerów po zapisie: numerów nie potwierdzono."));
        break;
    case Stage::Verifying:
    case Stage::VerifyingCode:
        // After the code was sent, CODE is the only field still Unverified; those confirmed by the
        // first read keep their verdict.
        markUnanswered(m_result.fields);
        finish(WriteOutcome::NoAnswer,
               QStringLiteral("Urządzenie nie przysłało ustawień po zapisie: zapisu nie potwierdzono."));
        break;
    case Stage::Idle:
        break;
    }
}

bool ProfileWriter::send(const SentCommand &command)
{
    if (!m_line.sendCommand(command))
        return false;
    // Counted only once the line has taken the command, so a failed send adds nothing.
    m_result.bytesSent += command.line().size();
    return true;
}

void ProfileWriter::sendRead()
{
    // onSettings ignores dumps while this is false; the timeout in ReadingCurrent also relies on
    // it to tell a lost read from a noisy line.
    m_readSent = true;
    if (!m_line.sendCommand(settingsReadCommand())) {
        // A failed first read ends in readFailed, while a failed check after a write ends in a
        // result, since commands may already have gone out.
        if (m_stage == Stage::ReadingCurrent)
            failRead(QStringLiteral("Nie udało się wysłać polecenia odczytu ustawień."));
        else
            finish(WriteOutcome::SendFailed, QStringLiteral("Nie udało się wysłać polecenia odczytu ustawień."));
        return;
    }
    m_result.bytesSent += SentCommand(settingsReadCommand()).line().size();
    m_limit.start(m_timing.readLimit);
}

void ProfileWriter::sendNextCommand()
{
    const int total = m_result.plan.commandCount();
    // An empty queue gets here at once, so a plan with nothing queued is still read back and
    // judged.
    if (m_nextCommand >= m_queue.size()) {
        m_stage = Stage::Verifying;
        emit progress(m_nextCommand, total, QStringLiteral("Odczyt ustawień do sprawdzenia…"));
        sendRead();
        return;
    }
    const PlannedCommand &command = m_queue[m_nextCommand];
    if (!send(command.command)) {
        finish(WriteOutcome::SendFailed, QStringLiteral("Polecenie nie dotarło do portu."));
        return;
    }
    // Must come before markSent, which takes the first m_nextCommand entries as sent: after the
    // third command that is 3, for indexes 0 to 2.
    ++m_nextCommand;
    ++m_result.commandsSent;
    markSent();
    m_shownCommand = command.shown();
    emit progress(m_nextCommand, total, m_shownCommand);
    // A dump that arrives between commands is not the read-back and must not be judged as one.
    m_readSent = false;
    waitForAnswer();
}

// A field counts as sent once every one of its commands has gone out.
void ProfileWriter::markSent()
{
    QList<SentCommand> sent;
    for (qsizetype i = 0; i < m_nextCommand; ++i)
        sent.append(m_queue[i].command);
    for (const FieldPlan &fp : m_result.plan.fields) {
        FieldResult &r = m_result.fields[SettingsRecord::index(fp.field)];
        // CODE is not sent from the queue; sendCode marks it once its own command has gone out.
        if (r.verdict != FieldVerdict::NotSent || fp.field == SettingsField::CODE)
            continue;
        // Commands are compared by value: a field with two of them turns Unverified only after the
        // second, and fields sharing one command turn together.
        if (std::all_of(fp.commands.begin(), fp.commands.end(), [&](const SentCommand &c) { return sent.contains(c); }))
            r.verdict = FieldVerdict::Unverified;
    }
    for (qsizetype i = 0; i < m_result.plan.numbers.size(); ++i) {
        const NumberPlan &np = m_result.plan.numbers[i];
        FieldResult &r = m_result.numbers[i];
        if (r.verdict == FieldVerdict::NotSent && np.command && sent.contains(*np.command))
            r.verdict = FieldVerdict::Unverified;
    }
}

void ProfileWriter::onSettings(const SettingsDump &dump)
{
    if (!m_readSent)
        return; // not the answer to this writer's read
    switch (m_stage) {
    case Stage::ReadingCurrent: {
        // A short dump was told by the host's reply router; the read waits on for a whole one.
        if (dump.fieldCount() < kSettingsFieldCount)
            return;
        // Fields that moved or a value the record would cut: a plan made of it would judge the
        // wrong values.
        if (const auto problem = dump.problem()) {
            failRead(QStringLiteral("Odpowiedź urządzenia nie do sprawdzenia (%1): niczego nie zapisano.").arg(*problem));
            return;
        }
        m_limit.stop();
        m_quiet.stop();
        m_currentRecord = dump.record();
        if (m_withNumbers) {
            // m_readSent stays true from the settings read, and onNumbers needs it to accept the
            // list.
            m_stage = Stage::ReadingCurrentNumbers;
            if (!m_line.sendCommand(numberListReadCommand())) {
                failRead(QStringLiteral("Nie udało się wysłać polecenia odczytu listy numerów."));
                return;
            }
            m_limit.start(m_timing.readLimit);
            return;
        }
        // The stage is Idle before the signal, so a receiver can begin the next run straight from
        // it.
        endRead();
        emit currentRead(m_currentRecord);
        return;
    }
    case Stage::Verifying:
    case Stage::VerifyingCode:
        m_limit.stop();
        // A second dump before the queued check runs is ignored.
        m_readSent = false;
        // Judged from the event loop, once the host has told of the dump's last bytes too (it may
        // do so after its router), so that the result counts every byte the write took.
        QMetaObject::invokeMethod(
            this,
            [this, dump, stage = m_stage, run = m_run] {
                // The run may have been cancelled, or a new one begun, while this call waited in
                // the queue; the stage and run number captured with it rule out both.
                if (m_stage == stage && m_run == run)
                    verify(dump);
            },
            Qt::QueuedConnection);
        return;
    default:
        return;
    }
}

// Each written field is confirmed only by its own bytes in a dump whose every field stands where
// its position says and is whole; the record's cut never confirms anything.
void ProfileWriter::verify(const SettingsDump &dump)
{
    const auto problem = dump.problem();
    const bool positioned = dump.fieldCount() == kSettingsFieldCount;
    bool allConfirmed = true;
    for (const FieldPlan &fp : m_result.plan.fields) {
        FieldResult &r = m_result.fields[SettingsRecord::index(fp.field)];
        // With another number of fields a position proves nothing, so no value is reported at all.
        r.reported = positioned ? dump.value(fp.field) : std::nullopt;
        // Fields that were not sent, CODE before its turn among them, get a reported value but no
        // verdict and do not affect allConfirmed. In the check after the code, only CODE is still
        // open.
        if (r.verdict != FieldVerdict::Unverified)
            continue;
        if (problem)
            r.verdict = FieldVerdict::Uncheckable;
        else
            r.verdict = *r.reported == fp.wanted ? FieldVerdict::Confirmed : FieldVerdict::Differs;
        allConfirmed = allConfirmed && r.verdict == FieldVerdict::Confirmed;
    }
    if (problem) {
        finish(WriteOutcome::Uncheckable,
               QStringLiteral("Odpowiedź urządzenia nie do sprawdzenia (%1): zapisu nie potwierdzono%2.")
                   .arg(*problem,
                        m_stage == Stage::Verifying && m_result.plan.codeCommand()
                            ? QStringLiteral(", kodu autoryzacji nie zmieniono")
                            : QString()));
        return;
    }
    // The list is read once, before the code; the check after the code goes straight to verified.
    if (m_stage == Stage::Verifying && !m_result.plan.writtenSlots().isEmpty()) {
        // The list read afresh, never the copy a router holds.
        m_fieldsConfirmed = allConfirmed;
        m_stage = Stage::VerifyingNumbers;
        m_readSent = true;
        if (!send(SentCommand(numberListReadCommand()))) {
            finish(WriteOutcome::SendFailed, QStringLiteral("Nie udało się wysłać polecenia odczytu listy numerów."));
            return;
        }
        m_limit.start(m_timing.readLimit);
        return;
    }
    verified(allConfirmed);
}

void ProfileWriter::endRead()
{
    m_limit.stop();
    m_stage = Stage::Idle;
    m_readSent = false;
    m_line.pauseAutoRefresh(false);
    m_paused = false;
}

void ProfileWriter::onNumbers(const QList<QByteArray> &numbers)
{
    if (m_stage == Stage::ReadingCurrentNumbers && m_readSent) {
        endRead();
        // The numbers go out first, so a receiver already has them when currentRead arrives.
        emit currentNumbersRead(numbers);
        emit currentRead(m_currentRecord);
        return;
    }
    if (m_stage != Stage::VerifyingNumbers || !m_readSent)
        return;
    m_limit.stop();
    m_readSent = false;
    QMetaObject::invokeMethod(
        this,
        [this, numbers, run = m_run] {
            if (m_stage == Stage::VerifyingNumbers && m_run == run)
                verifyNumbers(numbers);
        },
        Qt::QueuedConnection);
}

// Each written slot is confirmed only by its own bytes in the list read after the write.
void ProfileWriter::verifyNumbers(const QList<QByteArray> &numbers)
{
    bool allConfirmed = m_fieldsConfirmed;
    for (qsizetype i = 0; i < m_result.plan.numbers.size(); ++i) {
        const NumberPlan &np = m_result.plan.numbers[i];
        FieldResult &r = m_result.numbers[i];
        // A list shorter than the plan leaves the slots past its end without a value, and a
        // written one among them becomes Differs.
        r.reported = i < numbers.size() ? std::optional<QByteArray>(numbers[i]) : std::nullopt;
        if (r.verdict != FieldVerdict::Unverified)
            continue;
        r.verdict = r.reported && sameNumber(*r.reported, np.wanted) ? FieldVerdict::Confirmed : FieldVerdict::Differs;
        allConfirmed = allConfirmed && r.verdict == FieldVerdict::Confirmed;
    }
    // Back to Verifying, because verified sends the code only from that stage.
    m_stage = Stage::Verifying;
    verified(allConfirmed);
}

void ProfileWriter::verified(bool allConfirmed)
{
    // The stage keeps the code from being sent twice: after it, the stage is VerifyingCode and the
    // run ends here.
    if (m_stage == Stage::Verifying && m_result.plan.codeCommand()) {
        if (!allConfirmed) {
            finish(WriteOutcome::Differences,
                   QStringLiteral("Nie wszystkie pola potwierdzono, więc kodu autoryzacji nie zmieniono."));
            return;
        }
        sendCode();
        return;
    }
    finish(allConfirmed ? WriteOutcome::Confirmed : WriteOutcome::Differences, {});
}

void ProfileWriter::sendCode()
{
    // Dereferenced without a check, so call this only when the plan has a code command, as
    // verified does.
    const auto code = m_result.plan.codeCommand();
    m_stage = Stage::WritingCode;
    if (!send(code->command)) {
        finish(WriteOutcome::SendFailed, QStringLiteral("Polecenie nie dotarło do portu."));
        return;
    }
    ++m_result.commandsSent;
    // Set only after a successful send; if the port refuses the command, CODE stays NotSent.
    m_result.fields[SettingsRecord::index(SettingsField::CODE)].verdict = FieldVerdict::Unverified;
    m_shownCommand = code->shown();
    // The code counts as one step after the queue: with 23 queued commands this reports 24 of 24.
    emit progress(int(m_queue.size()) + 1, int(m_queue.size()) + 1, m_shownCommand);
    m_readSent = false;
    waitForAnswer();
}

void ProfileWriter::onLogin()
{
    switch (m_stage) {
    case Stage::ReadingCurrentNumbers:
        failRead(QStringLiteral("Urządzenie zażądało kodu autoryzacji w trakcie odczytu listy numerów."));
        return;
    case Stage::ReadingCurrent:
        // The host asks for the code; the read is asked again once the controller has answered.
        if (++m_logins > kLoginAttempts) {
            failRead(QStringLiteral("Urządzenie nie przyjęło kodu autoryzacji."));
            return;
        }
        m_awaitingLogin = true;
        // Lets onQuiet send the read again after the login, and makes onSettings ignore a dump
        // until then.
        m_readSent = false;
        m_quiet.start(m_timing.quietTime);
        m_limit.start(m_timing.loginLimit);
        return;
    case Stage::Idle:
        return;
    default:
        // A prompt at any stage of a write, the checks included, ends it; unlike a read, it is not
        // resumed after a login.
        finish(WriteOutcome::LoginPrompted, QStringLiteral("Urządzenie zażądało kodu autoryzacji w trakcie zapisu; "
                                                           "zapis zatrzymano."));
        return;
    }
}

void ProfileWriter::onLost()
{
    if (m_stage == Stage::ReadingCurrent || m_stage == Stage::ReadingCurrentNumbers)
        failRead(QStringLiteral("Utracono połączenie z urządzeniem."));
    else if (m_stage != Stage::Idle)
        finish(WriteOutcome::DeviceLost, {});
}

void ProfileWriter::stopTimers()
{
    m_quiet.stop();
    // An answer may already have scheduled the next command; stopping this timer keeps it from
    // going out after the run has ended.
    m_answered.stop();
    m_limit.stop();
    m_awaitingAnswer = false;
}

void ProfileWriter::failRead(const QString &message)
{
    stopTimers();
    m_stage = Stage::Idle;
    m_readSent = false;
    // Otherwise bytes arriving in the next run would restart the quiet timer as if a login were
    // still awaited.
    m_awaitingLogin = false;
    m_line.pauseAutoRefresh(false);
    m_paused = false;
    emit readFailed(message);
}

void ProfileWriter::finish(WriteOutcome outcome, const QString &message)
{
    stopTimers();
    // Idle before the signal, so that a receiver of finished can start another run. Verdicts stay
    // as they are: after a cancel, fields not yet sent remain NotSent.
    m_stage = Stage::Idle;
    m_readSent = false;
    if (m_paused) {
        m_line.pauseAutoRefresh(false);
        m_paused = false;
    }
    m_result.outcome = outcome;
    m_result.elapsedMs = m_clock.isValid() ? m_clock.elapsed() : 0;

    QStringList notes;
    if (!message.isEmpty())
        notes.append(message);
    if (!m_result.unanswered.isEmpty())
        notes.append(QStringLiteral("Bez odpowiedzi w ciągu %1 s: %2.")
                         .arg(double(m_timing.commandLimit.count()) / 1000.0)
                         .arg(m_result.unanswered.join(QStringLiteral(", "))));
    // The summary is made from m_result itself, so the outcome must be set before this call.
    m_result.message = resultSummary(m_result, notes.join(u' '));
    emit finished(m_result);
}
