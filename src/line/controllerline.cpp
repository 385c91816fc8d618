#include "line/controllerline.h"

#include "core/commands.h"
#include "line/interruption.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

ControllerLine::ControllerLine(PortHolder holder, QObject *parent)
    : QObject(parent)
    , m_link(nullptr, holder)
{
    connect(&m_link, &SerialLink::dataReceived, this, &ControllerLine::take);
    connect(&m_link, &SerialLink::deviceLost, this, [this](const QByteArray &lastBytes) {
        if (!lastBytes.isEmpty())
            take(lastBytes);
        m_lost = true;
        emit lost();
    });
    connect(&m_link, &SerialLink::writeFailed, this, [this] {
        m_lost = true;
        emit lost();
    });
    connect(&m_router, &ReplyRouter::settingsRead, this, [this] { ++m_settingsReads; });
    connect(&m_router, &ReplyRouter::statusRead, this, [this] { ++m_statusReads; });
    connect(&m_router, &ReplyRouter::loginPrompted, this, [this] { ++m_loginPrompts; });
    connect(&m_router, &ReplyRouter::replyRejected, this, [this](const QString &message) {
        ++m_rejected;
        m_rejection = message;
    });
}

std::optional<Failure> ControllerLine::open(const QString &given)
{
    close();
    // The serial port library looks for a relative name under /dev; a file of that name in the
    // current folder (a simulator's link) is what the user meant.
    const QFileInfo info(given);
    const QString path = info.isRelative() && info.exists() ? info.absoluteFilePath() : given;
    if (const auto error = m_link.open(path)) {
        // The link's first line is the window's; the reasons after it are in the user's words.
        const QString reason = error->section(u'\n', 1);
        return Failure{ExitStatus::Device, QStringLiteral("Nie można otworzyć urządzenia %1.\n%2").arg(path, reason)};
    }
    m_path = path;
    m_lost = false;
    m_codeSent = false;
    return std::nullopt;
}

void ControllerLine::close()
{
    m_link.close();
}

void ControllerLine::take(const QByteArray &bytes)
{
    m_received += bytes.size();
    if (bytes.contains('\n'))
        ++m_lineEnds;
    if (m_answer && !m_answerOverflow) {
        if (m_answer->size() + bytes.size() <= kMaxAnswerBytes)
            m_answer->append(bytes);
        else
            m_answerOverflow = true; // the wait for quiet ends below
    }
    m_console.append(bytes);
    m_router.MemoChange();
    // The router has read all of it: only a block still open can reach back, and no further than
    // the interpreter's bound.
    if (m_console.size() > 2 * kKeptBytes) {
        const qsizetype cut = m_console.size() - kKeptBytes;
        const QByteArray tail = m_console.bytes().sliced(cut);
        m_console.clear();
        m_console.append(tail);
        m_router.consoleCut(cut);
    }
    emit received(bytes);
}

bool ControllerLine::write(const QByteArray &bytes)
{
    if (m_lost || !m_link.write(bytes)) {
        m_lost = true;
        return false;
    }
    return true;
}

ControllerLine::Waited ControllerLine::waitUntil(const std::function<bool()> &done, Clock timeout,
                                                 bool interruptible)
{
    const auto outcome = [&]() -> std::optional<Waited> {
        if (done())
            return Waited::Done;
        if (m_lost)
            return Waited::Lost;
        if (interruptible && Interruption::requested())
            return Waited::Interrupted;
        return std::nullopt;
    };
    if (const auto now = outcome())
        return *now;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (outcome())
            loop.quit();
    };
    connect(this, &ControllerLine::received, &loop, check);
    connect(this, &ControllerLine::lost, &loop, check);
    connect(this, &ControllerLine::woken, &loop, check);
    if (interruptible) {
        if (auto *interruption = Interruption::instance())
            connect(interruption, &Interruption::requestedNow, &loop, check);
    }
    deadline.start(timeout);
    loop.exec();
    return outcome().value_or(Waited::TimedOut);
}

ControllerLine::Waited ControllerLine::waitForQuiet(Clock quiet, Clock timeout, bool interruptible)
{
    bool quietNow = false;
    QTimer quietTimer;
    quietTimer.setSingleShot(true);
    connect(&quietTimer, &QTimer::timeout, this, [&] {
        quietNow = true;
        emit woken();
    });
    const QMetaObject::Connection restart = connect(this, &ControllerLine::received, this, [&] {
        if (!quietNow)
            quietTimer.start(quiet);
    });
    quietTimer.start(quiet);
    const Waited waited = waitUntil([&] { return quietNow || m_answerOverflow; }, timeout, interruptible);
    disconnect(restart);
    return waited;
}

Failure ControllerLine::failureOf(Waited waited, const QString &request) const
{
    switch (waited) {
    case Waited::Lost:
        return {ExitStatus::Device, QStringLiteral("Urządzenie %1 zniknęło (%2).").arg(m_path, request)};
    case Waited::Interrupted:
        return {ExitStatus::Interrupted, QStringLiteral("Przerwano (%1).").arg(request)};
    case Waited::TimedOut:
    case Waited::Done:
        break;
    }
    return {ExitStatus::NoAnswer,
            QStringLiteral("Sterownik na %1 nie odpowiedział w ciągu %2 s (%3).")
                .arg(m_path)
                .arg(double(m_timeout.count()) / 1000.0)
                .arg(request)};
}

std::optional<Failure> ControllerLine::request(const QByteArray &command, const std::function<bool()> &answered,
                                               const QString &what, bool blockAwaited)
{
    for (;;) {
        const int prompts = m_loginPrompts;
        const int rejected = m_rejected;
        if (!write(deviceCommand(command)))
            return failureOf(Waited::Lost, what);
        const Waited waited = waitUntil(
            [&] { return answered() || m_loginPrompts != prompts || (blockAwaited && m_rejected != rejected); },
            m_timeout);
        if (waited != Waited::Done)
            return failureOf(waited, what);
        if (!answered() && m_rejected != rejected)
            return Failure{ExitStatus::NoAnswer,
                           QStringLiteral("Sterownik na %1 przysłał niepełną odpowiedź (%2): %3")
                               .arg(m_path, what, m_rejection)};
        if (m_loginPrompts == prompts)
            return std::nullopt;
        if (auto failed = logIn())
            return failed;
    }
}

std::optional<Failure> ControllerLine::logIn()
{
    if (!m_code.isGiven())
        return Failure{ExitStatus::Login,
                       QStringLiteral("Sterownik prosi o kod autoryzacji: podaj go w pliku (--code-file PLIK) "
                                      "albo w zmiennej środowiska VARDEX_CODE.")};
    if (m_codeSent)
        return Failure{ExitStatus::Login, QStringLiteral("Sterownik nie przyjął kodu autoryzacji.")};
    m_codeSent = true;
    QByteArray code;
    if (auto failed = m_code.read(code, m_warn ? m_warn : [](const QString &) {}))
        return failed;
    const int prompts = m_loginPrompts;
    const qint64 lineEnds = m_lineEnds;
    if (!write(loginCommand(code).line()))
        return failureOf(Waited::Lost, QStringLiteral("logowanie"));
    // Logged in once the controller has said anything but the prompt and then gone quiet.
    const Waited waited =
        waitUntil([&] { return m_loginPrompts != prompts || m_lineEnds != lineEnds; }, m_timeout);
    if (waited != Waited::Done)
        return failureOf(waited, QStringLiteral("logowanie"));
    if (m_loginPrompts != prompts)
        return Failure{ExitStatus::Login, QStringLiteral("Sterownik nie przyjął kodu autoryzacji.")};
    return std::nullopt;
}

std::optional<Failure> ControllerLine::readSettings(SettingsRecord &settings)
{
    const int before = m_settingsReads;
    SettingsDump dump;
    const auto connection = connect(&m_router, &ReplyRouter::settingsDumped, this,
                                    [&](const SettingsDump &came) { dump = came; });
    auto failed = request(settingsReadCommand(), [&] { return m_settingsReads != before; },
                          QStringLiteral("odczyt ustawień"));
    disconnect(connection);
    if (failed)
        return failed;
    // Fields that moved or a value longer than its field: no value can be told for sure.
    if (const auto problem = dump.problem())
        return Failure{ExitStatus::NoAnswer,
                       QStringLiteral("Sterownik na %1 przysłał odpowiedź nie do sprawdzenia (odczyt ustawień): %2.")
                           .arg(m_path, *problem)};
    settings = m_router.settings();
    return std::nullopt;
}

std::optional<Failure> ControllerLine::readNumbers(QByteArrayList &numbers)
{
    bool came = false;
    QByteArrayList last;
    const auto connection = connect(&m_router, &ReplyRouter::numbersRead, this, [&](const QList<QByteArray> &list) {
        last = list;
        came = true;
    });
    auto failed = request(numberListReadCommand(), [&] { return came; }, QStringLiteral("odczyt listy numerów"));
    disconnect(connection);
    if (!failed)
        numbers = last;
    return failed;
}

std::optional<Failure> ControllerLine::readStatus(QList<QByteArray> &fields)
{
    const int before = m_statusReads;
    QList<QByteArray> last;
    const auto connection = connect(&m_router, &ReplyRouter::statusRead, this,
                                    [&](const QList<QByteArray> &block) { last = block; });
    auto failed = request(statusReadCommand(), [&] { return m_statusReads != before; },
                          QStringLiteral("odczyt stanu wejść i wyjść"));
    disconnect(connection);
    if (!failed)
        fields = last;
    return failed;
}

std::optional<Failure> ControllerLine::exchange(const QByteArray &command, Clock quiet, QByteArray &answer)
{
    const QString what = QString::fromUtf8(command);
    for (;;) {
        QByteArray collected;
        m_answer = &collected;
        m_answerOverflow = false;
        const auto stopCollecting = qScopeGuard([this] {
            m_answer = nullptr;
            m_answerOverflow = false;
        });
        const int prompts = m_loginPrompts;
        if (!write(deviceCommand(command)))
            return failureOf(Waited::Lost, what);
        Waited waited = waitUntil([&] { return !collected.isEmpty(); }, m_timeout);
        // The command is out: its whole answer is awaited even after Ctrl+C.
        if (waited == Waited::Done)
            waited = waitForQuiet(quiet, m_timeout, false);
        if (m_answerOverflow)
            return Failure{ExitStatus::NoAnswer,
                           QStringLiteral("Sterownik na %1 nadaje bez przerwy: odpowiedź na „%2” przekroczyła %3 MB; "
                                          "odbiór przerwano.")
                               .arg(m_path, what)
                               .arg(kMaxAnswerBytes >> 20)};
        if (waited == Waited::TimedOut && !collected.isEmpty())
            waited = Waited::Done; // a controller that keeps talking: what came is the answer
        if (waited != Waited::Done)
            return failureOf(waited, what);
        if (m_loginPrompts == prompts) {
            answer = std::move(collected);
            return std::nullopt;
        }
        if (auto failed = logIn())
            return failed;
    }
}
