/*
 * Simulates a controller that is spoken to in text lines and has its clock moved by its caller.
 * Bytes enter through feed, which cuts them into lines; handleLine checks the login and then
 * passes "word=value" to assign, "word?" to query and anything else to action, and the answers
 * come back as bytes. Time passes only in advance, which drifts the readings, ends pending reboots
 * and returns the periodic print. Commands and time share the settings, outputs and readings held
 * in the object, and one seeded random generator, so the same seed with the same sequence of calls
 * gives the same readings.
 */
#include "controller.h"

#include "core/blocks.h"
#include "core/commands.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr QByteArrayView kOk = "OK\r\n";
constexpr QByteArrayView kBadValue = "ERROR: bad value\r\n";
constexpr QByteArrayView kLoggedIn = "LOGIN OK\r\n";
// A stored line of this size means that at least this many characters came in, so the longest
// command accepted has 1023.
constexpr qsizetype kLineLimit = 1024; // the controller's receive buffer
constexpr auto kAdcPrintPeriod = 2s;
constexpr auto kDriftPeriod = 1s;

QByteArray line(QByteArrayView text)
{
    return text.toByteArray() + "\r\n";
}

QByteArray keyValue(QByteArrayView key, QByteArrayView value)
{
    return key.toByteArray() + '=' + value.toByteArray() + "\r\n";
}

// "0,2,3" with every number below count, or nothing when any item is not such a number.
std::optional<QList<int>> parseNumbers(QByteArrayView text, int count)
{
    // An empty text splits into one empty item, which is no number, so "" is refused and does not
    // give an empty list. With count 4, "0,2,3" passes and "0,4" is refused as a whole. Repeated
    // numbers stay in the list, which is harmless because the callers only set states by index.
    QList<int> numbers;
    for (const QByteArray &item : text.toByteArray().split(',')) {
        bool ok = false;
        const int n = item.toInt(&ok);
        if (!ok || n < 0 || n >= count)
            return std::nullopt;
        numbers.append(n);
    }
    return numbers;
}

// Turns a list of positions into one flag per position: {0, 2} with count 4 gives true, false,
// true, false. The numbers must already be below count, as parseNumbers ensures, since they index
// the result directly.
QList<bool> flags(const QList<int> &numbers, int count)
{
    QList<bool> result(count, false);
    for (int n : numbers)
        result[n] = true;
    return result;
}

// Compares the text itself, not a number, so "01" and an empty value give nothing and the caller
// can answer with an error.
std::optional<bool> zeroOrOne(QByteArrayView value)
{
    if (value == "0")
        return false;
    if (value == "1")
        return true;
    return std::nullopt;
}

QByteArray fixed(double value, int decimals)
{
    return QByteArray::number(value, 'f', decimals);
}

// Relies on the up/down settings of the digital inputs standing next to each other in
// SettingsField, in input order. The input counts from 0.
SettingsField upDownField(int input)
{
    return static_cast<SettingsField>(SettingsRecord::index(SettingsField::INPD1D_UPDOWN) + input);
}

} // namespace

// m_locked is set from the member, and members are initialised in the order of their declaration,
// so m_lockCode has to be declared before m_locked. Without a lock code the controller starts
// logged in and never asks for a code.
Controller::Controller(std::optional<QByteArray> lockCode, quint32 seed)
    : m_lockCode(std::move(lockCode))
    , m_locked(m_lockCode.has_value())
    , m_random(seed)
{
    restoreFactorySettings();
    m_outputs = {true, false, false, false, false};
    m_inputs = {true, false, false, true};
    // Each row holds the starting value, the lower and upper bound of its drift, the largest
    // change per step and the decimals it is printed with. VIN therefore starts at 12.31, stays
    // within 11.6 to 12.9 and moves by at most 0.04 a second.
    m_analog[Vin] = {12.31, 11.6, 12.9, 0.04, 2};
    m_analog[Pt1000] = {21.5, 18.0, 26.0, 0.1, 1};
    m_analog[Inp1A] = {4.02, 3.5, 4.5, 0.02, 2};
    m_analog[Inp2A] = {7.48, 7.0, 8.0, 0.02, 2};
    m_analog[Inp3A] = {0.12, 0.0, 0.5, 0.01, 2};
    m_analog[DhtTemperature] = {22.4, 19.0, 26.0, 0.1, 1};
    m_analog[DhtHumidity] = {45.0, 35.0, 60.0, 0.3, 1};
    m_sensors = {21.3, 21.8, 19.6, 5.4, -2.1, 35.0, 22.9, 18.2};
}

// Runs at construction, on a plain "settingsreset" and in a restart that was asked to reset. It
// replaces the settings and the number list, but leaves outputs, readings and the login state
// alone. The lock code has to be written after the loop, which has just overwritten CODE with the
// factory value.
void Controller::restoreFactorySettings()
{
    for (const SettingsFieldInfo &row : kSettingsFields)
        setSetting(row.field, QByteArrayView(row.factory));
    // A locked controller keeps the code it was started with.
    if (m_lockCode)
        setSetting(SettingsField::CODE, *m_lockCode);
    m_numbers = QByteArrayList(kNumberSlots);
    m_numbers[0] = "+48600100200";
    m_numbers[1] = "+48600300400";
}

// Takes over every field except CODE on a controller with a lock code, so loading a record cannot
// change what the login expects. The number list is not part of the record and stays as it is.
void Controller::loadSettings(const SettingsRecord &settings)
{
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        const auto field = static_cast<SettingsField>(i);
        if (field != SettingsField::CODE || !m_lockCode)
            setSetting(field, settings.value(field));
    }
}

// Makes handleLine ignore or alter later assignments to this one word while still running the
// normal answer path. A new call replaces the earlier word, and an empty word turns the tampering
// off.
void Controller::tamperWith(const QByteArray &word, Tamper how)
{
    m_tamperedWord = word;
    m_tamper = how;
}

// Input may be cut anywhere: the unfinished line and the memory of a trailing CR live in members,
// so a command split over two calls is still one command. CR, LF and CR LF each end a line.
QByteArray Controller::feed(QByteArrayView bytes)
{
    QByteArray answers;
    for (const char c : bytes) {
        const bool lineEnd = c == '\r' || c == '\n';
        // Without this, CR LF would end two lines. The flag is cleared so that a further LF counts
        // as a line end of its own, and it also works when CR and LF arrive in separate calls.
        if (c == '\n' && m_lastWasCr) {
            m_lastWasCr = false; // the second half of CR LF
            continue;
        }
        m_lastWasCr = c == '\r';
        if (lineEnd) {
            // The exchange empties the buffer before the line is handled, so the next character
            // starts a fresh line.
            answers += handleLine(std::exchange(m_partialLine, {}));
        } else if (m_partialLine.size() < kLineLimit) {
            // Characters beyond the limit are dropped, which bounds the memory; the full buffer
            // tells handleLine that the line was too long.
            m_partialLine += c;
        }
    }
    return answers;
}

QByteArray Controller::handleLine(const QByteArray &text)
{
    // A bare line end (a cancelled login box) is no command: answering it with the prompt again
    // would open the box again, endlessly.
    if (text.isEmpty())
        return {};
    // While locked, a line is only compared with the code and never run as a command. The
    // comparison uses the current CODE setting, so after a "code=" command the next login needs
    // the new code.
    if (m_locked) {
        if (text != setting(SettingsField::CODE))
            return kLoginPrompt.toByteArray();
        m_locked = false;
        return kLoggedIn.toByteArray();
    }
    if (text.size() >= kLineLimit)
        return line("ERROR: line too long");
    const qsizetype equals = text.indexOf('=');
    // Only the first equals sign separates, so "call=reboot=1" is the word "call" with the value
    // "reboot=1". This test comes before the one for a question mark, so a URL value that ends in
    // "?" is still an assignment. A line that begins with "=" has no word and falls through.
    if (equals > 0) {
        QByteArray value = text.mid(equals + 1);
        // The change happens before assign sees the value, so a tampered "httpver=1" is stored as
        // 0 and still answered with OK. Ignore gives the same OK without storing anything.
        if (!m_tamperedWord.isEmpty() && text.left(equals) == m_tamperedWord) {
            if (m_tamper == Tamper::Ignore)
                return kOk.toByteArray();
            // A different last character that stays valid where it can: 0 and 1 swap.
            if (value.isEmpty())
                value = "X";
            else if (value.back() == '0' || value.back() == '1')
                value.back() = value.back() == '0' ? '1' : '0';
            else
                value.back() = value.back() == 'X' ? 'Y' : 'X';
        }
        return assign(text.left(equals), value);
    }
    if (text.endsWith('?'))
        return query(text.chopped(1));
    return action(text);
}

// Answers from current state and changes nothing. The word arrives without its question mark. Most
// words are looked up in a table because their names differ from the field names, as "vinset" and
// VIN_COMPARE do; the rest are computed below it.
QByteArray Controller::query(const QByteArray &word) const
{
    using F = SettingsField;
    static const std::pair<QByteArrayView, F> settingQueries[] = {
        {"code", F::CODE},
        {"name", F::NAME},
        {"httpurl", F::HTTPURL},
        {"httpver", F::HTTPVER},
        {"httpautosend", F::HTTPAUTOSEND},
        {"gprsapn", F::GPRSAPN},
        {"pin", F::PIN},
        {"inp4con", F::INP4CON},
        {"confirm", F::CONFIRM},
        {"acnumber", F::ACNUMBER},
        {"vinset", F::VIN_COMPARE},
        {"vinhis", F::VINHIS},
        {"monitoron", F::MONITOR_ONOFF},
        {"time", F::TIME},
        {"call", F::CALL_FUNCTION},
        {"vinmon", F::VIN_MONITOR},
        {"adcprint", F::ACDPRINT},
    };
    for (const auto &[key, field] : settingQueries) {
        if (word == key)
            return keyValue(key, setting(field));
    }
    if (word == "ptread")
        return keyValue(word, analogText(Pt1000));
    if (word == "inp4count")
        return keyValue(word, QByteArray::number(m_pulseCount));
    if (word == "upinpd") {
        QList<bool> high;
        for (int i = 0; i < kInputCount; ++i)
            high.append(setting(upDownField(i)) == "1");
        return keyValue(word, checkedList(high));
    }
    return line("ERROR: unknown command: " + word + '?');
}

QByteArray Controller::action(const QByteArray &word)
{
    if (word == "setread")
        return settingsDump();
    if (word == "inpread")
        return statusBlock();
    if (word == "version")
        return line(setting(SettingsField::VERSION));
    // Counts from the last restart. For example, 93784 seconds give "1d 02:03:04": one day, 26 %
    // 24 hours, 1563 % 60 minutes and 4 seconds left over.
    if (word == "uptime") {
        const qint64 s = std::chrono::duration_cast<std::chrono::seconds>(m_sinceStart).count();
        return keyValue(word, QStringLiteral("%1d %2:%3:%4")
                                  .arg(s / 86400)
                                  .arg(s / 3600 % 24, 2, 10, QLatin1Char('0'))
                                  .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(s % 60, 2, 10, QLatin1Char('0'))
                                  .toUtf8());
    }
    if (word == "help")
        return line("setread inpread numread=1 name code pin time uptime version signal httpsend httpurl "
                    "httpver httpautosend gprsapn gprsstart gprsstop confirm acnumber number call on off "
                    "reboot outs inpd vinread vinset vinhis vinmon ptread dsread dthtread dthhread "
                    "inp1aread inp2aread inp3aread inp4con inp4count upinpd downinpd monitoron monitoroff "
                    "desanalog desinpd adcprint cusd settingsreset upgrade restart");
    if (word == "dthtread")
        return keyValue(word, analogText(DhtTemperature));
    if (word == "dthhread")
        return keyValue(word, analogText(DhtHumidity));
    if (word == "vinread")
        return keyValue(word, analogText(Vin));
    // Builds "inp1aread" to "inp3aread" and depends on Inp1A, Inp2A and Inp3A being consecutive
    // channels.
    for (int i = 0; i < 3; ++i) {
        if (word == QByteArray("inp") + char('1' + i) + "aread")
            return keyValue(word, analogText(AnalogChannel(Inp1A + i)));
    }
    if (word == "dsread") {
        QByteArrayList sensors;
        for (int i = 0; i < kSensorCount; ++i)
            sensors.append("DS" + QByteArray::number(i + 1) + '=' + sensorText(i));
        return line(sensors.join(' '));
    }
    // Gives 14 to 21. The draw comes from the generator that drift uses, so asking for the signal
    // also changes the readings that follow.
    if (word == "signal")
        return keyValue(word, QByteArray::number(14 + m_random.bounded(8)));
    // Inputs are named from 1 and outputs from 0, so the first items are "INP1D=" and "OUT0=".
    if (word == "inpd" || word == "outs") {
        const bool inputs = word == "inpd";
        QByteArrayList states;
        for (int i = 0; i < (inputs ? kInputCount : kOutputCount); ++i) {
            states.append(
                (inputs ? "INP" + QByteArray::number(i + 1) + "D=" : "OUT" + QByteArray::number(i) + '=') +
                ((inputs ? m_inputs[i] : m_outputs[i]) ? '1' : '0'));
        }
        return line(states.join(' '));
    }
    if (word == "httpsend") {
        if (!m_gprsConnected)
            return line("ERROR: GPRS stopped");
        return line("HTTP GET " + setting(SettingsField::HTTPURL) + " 200");
    }
    if (word == "gprsstart" || word == "gprsstop") {
        m_gprsConnected = word == "gprsstart";
        return kOk.toByteArray();
    }
    if (word == "settingsreset") {
        restoreFactorySettings();
        return kOk.toByteArray();
    }
    if (word == "upgrade")
        return line("UPGRADE MODE");
    if (word == "restart")
        return restart();
    // Checked after the commands, so a code that equals a command word runs that command here
    // instead of answering as a login.
    if (m_lockCode && word == setting(SettingsField::CODE))
        return kLoggedIn.toByteArray(); // a login while already logged in
    return line("ERROR: unknown command: " + word);
}

// The tables cover settings that need no check or only a 0 or 1; the words after them have their
// own rules. A refused value leaves the state as it was.
QByteArray Controller::assign(const QByteArray &word, const QByteArray &value)
{
    using F = SettingsField;
    // Settings the controller keeps as sent.
    static const std::pair<QByteArrayView, F> textSettings[] = {
        {"name", F::NAME},
        {"code", F::CODE},
        {"pin", F::PIN},
        {"httpurl", F::HTTPURL},
        {"httpautosend", F::HTTPAUTOSEND},
        {"gprsapn", F::GPRSAPN},
        {"acnumber", F::ACNUMBER},
        {"vinset", F::VIN_COMPARE},
        {"vinhis", F::VINHIS},
    };
    for (const auto &[key, field] : textSettings) {
        if (word == key) {
            setSetting(field, value);
            return kOk.toByteArray();
        }
    }
    // Switches that take 0 or 1.
    static const std::pair<QByteArrayView, F> switches[] = {
        {"httpver", F::HTTPVER},
        {"confirm", F::CONFIRM},
        {"vinmon", F::VIN_MONITOR},
        {"inp4con", F::INP4CON},
    };
    for (const auto &[key, field] : switches) {
        if (word != key)
            continue;
        const auto on = zeroOrOne(value);
        if (!on)
            return kBadValue.toByteArray();
        setSetting(field, value);
        // Switching the counting off also clears the count, so switching it on again starts from
        // 0.
        if (field == F::INP4CON && !*on)
            m_pulseCount = 0;
        return kOk.toByteArray();
    }
    if (word == "numread")
        return value == "1" ? numberList() : kBadValue.toByteArray();
    if (word == "on" || word == "off")
        return switchOutputs(value, word == "on");
    if (word == "reboot")
        return reboot(value);
    if (word == "upinpd" || word == "downinpd")
        return setInputLevels(value, word == "upinpd");
    if (word == "monitoron" || word == "monitoroff")
        return setMonitoring(value, word == "monitoron");
    if (word == "desanalog" || word == "desinpd")
        return setNotification(value, word == "desinpd");
    if (word == "number")
        return storeNumber(value);
    if (word == "call") {
        // Only the start of the value is checked here; the list behind "reboot=", "on=" or "off="
        // is stored as sent.
        if (!value.startsWith("reboot=") && !value.startsWith("on=") && !value.startsWith("off="))
            return kBadValue.toByteArray();
        setSetting(F::CALL_FUNCTION, value);
        return kOk.toByteArray();
    }
    if (word == "settingsreset") {
        const auto on = zeroOrOne(value);
        if (!on)
            return kBadValue.toByteArray();
        // Unlike the plain word "settingsreset", which resets at once, this only notes the wish
        // for the next restart; a later "settingsreset=0" withdraws it.
        m_factoryResetOnRestart = *on;
        return kOk.toByteArray();
    }
    if (word == "adcprint") {
        if (value.size() != 1 || value[0] < '0' || value[0] > '3')
            return kBadValue.toByteArray();
        setSetting(F::ACDPRINT, value);
        // Counts the period from now, so the first line comes two seconds after the command and
        // time that passed with printing off produces no lines.
        m_nextAdcPrint = m_now + kAdcPrintPeriod;
        return kOk.toByteArray();
    }
    if (word == "cusd") {
        if (value.isEmpty())
            return kBadValue.toByteArray();
        return line(R"(+CUSD: 0,"Stan konta: 23,45 PLN, ważne do 31.12",15)");
    }
    return line("ERROR: unknown command: " + word + '=' + value);
}

// The whole list is checked before any output changes, so "on=1,9" switches nothing.
QByteArray Controller::switchOutputs(const QByteArray &list, bool on)
{
    const auto outputs = parseNumbers(list, kOutputCount);
    if (!outputs)
        return kBadValue.toByteArray();
    for (int i : *outputs)
        m_outputs[i] = on;
    return kOk.toByteArray();
}

// "reboot=1,3,t3": the listed outputs go off now and back on after the delay (the default
// switch-on time when the delay part is missing).
QByteArray Controller::reboot(const QByteArray &arguments)
{
    QByteArray list = arguments;
    QByteArray delayText = setting(SettingsField::TIME);
    // For "1,3,t3" the t is at index 4 and follows a comma, which leaves the list "1,3" and the
    // delay "3". "t3" alone is refused because it names no output.
    const qsizetype t = arguments.indexOf('t');
    if (t >= 0) {
        if (t == 0 || arguments[t - 1] != ',')
            return kBadValue.toByteArray();
        list = arguments.left(t - 1);
        delayText = arguments.mid(t + 1);
    }
    bool delayOk = false;
    const double delay = delayText.toDouble(&delayOk);
    const auto outputs = parseNumbers(list, kOutputCount);
    if (!outputs || !delayOk || delay < 0 || delay > 86400)
        return kBadValue.toByteArray();
    for (int i : *outputs)
        m_outputs[i] = false;
    // Rounds to whole milliseconds, so a delay of 0.5 becomes 500 ms. The due time is on the m_now
    // clock, which a restart does not set back.
    const auto delayMs = std::chrono::milliseconds(std::llround(delay * 1000));
    m_pendingRestores.append(PendingRestore{m_now + delayMs, *outputs});
    return kOk.toByteArray();
}

// Changes only the up/down settings. The input levels that "inpd" and the status block report come
// from m_inputs and stay the same.
QByteArray Controller::setInputLevels(const QByteArray &list, bool high)
{
    const auto inputs = parseNumbers(list, kInputCount);
    if (!inputs)
        return kBadValue.toByteArray();
    for (int i : *inputs)
        setSetting(upDownField(i), high ? "1" : "0");
    return kOk.toByteArray();
}

QByteArray Controller::setMonitoring(const QByteArray &list, bool on)
{
    const auto inputs = parseNumbers(list, kInputCount);
    if (!inputs)
        return kBadValue.toByteArray();
    // The new list is merged into the stored one, so inputs that are not named keep their state.
    // An empty or unreadable stored list counts as no input monitored.
    const QByteArray current = setting(SettingsField::MONITOR_ONOFF);
    QList<bool> monitored =
        flags(current.isEmpty() ? QList<int>{} : parseNumbers(current, kInputCount).value_or(QList<int>{}),
              kInputCount);
    for (int i : *inputs)
        monitored[i] = on;
    setSetting(SettingsField::MONITOR_ONOFF, checkedList(monitored));
    return kOk.toByteArray();
}

// "desanalog=0:1:text" (input from 0: VIN, PT1000, INP1A..INP3A) and "desinpd=2:0:text"
// (input INP1D..INP4D from 1); the condition is 0 for rising or high, 1 for falling or low.
QByteArray Controller::setNotification(const QByteArray &arguments, bool digital)
{
    const qsizetype first = arguments.indexOf(':');
    const qsizetype second = first < 0 ? -1 : arguments.indexOf(':', first + 1);
    if (second < 0)
        return kBadValue.toByteArray();
    bool inputOk = false;
    bool conditionOk = false;
    // Digital inputs are numbered from 1 by the user and analog ones from 0; after this line both
    // count from 0.
    const int input = arguments.left(first).toInt(&inputOk) - (digital ? 1 : 0);
    const int condition = arguments.mid(first + 1, second - first - 1).toInt(&conditionOk);
    const int inputs = digital ? kInputCount : 5;
    if (!inputOk || !conditionOk || input < 0 || input >= inputs || (condition != 0 && condition != 1))
        return kBadValue.toByteArray();
    const SettingsField base = digital ? SettingsField::INPD1DES_H : SettingsField::VIN_UP;
    // Each input has two neighbouring fields, one per condition. "desinpd=2:0:text" gives input 1
    // and condition 0, so the text goes two fields after INPD1DES_H; "desanalog=1:1:text" goes
    // three after VIN_UP. The text starts after the second colon and may contain more colons.
    setSetting(static_cast<SettingsField>(SettingsRecord::index(base) + 2 * input + condition),
               arguments.mid(second + 1));
    return kOk.toByteArray();
}

// Slots are numbered from 1, so "3:text" is stored at index 2. An empty text after the colon
// clears the slot.
QByteArray Controller::storeNumber(const QByteArray &arguments)
{
    const qsizetype colon = arguments.indexOf(':');
    bool ok = false;
    const int slot = arguments.left(colon).toInt(&ok);
    if (colon < 0 || !ok || slot < 1 || slot > m_numbers.size())
        return line("ERROR: bad slot");
    m_numbers[slot - 1] = arguments.mid(colon + 1);
    return kOk.toByteArray();
}

QByteArray Controller::restart()
{
    // The reset comes first because it may change REMOUNTS, which decides just below whether the
    // outputs keep their state.
    if (m_factoryResetOnRestart)
        restoreFactorySettings();
    m_factoryResetOnRestart = false;
    if (setting(SettingsField::REMOUNTS) != "1")
        m_outputs = {};
    // Reboots that were still waiting are dropped, so none of them switches an output on after the
    // restart.
    m_pendingRestores.clear();
    m_sinceStart = 0ms;
    setSetting(SettingsField::ACDPRINT, "0");
    // A controller with a lock code asks for it again after each restart.
    m_locked = m_lockCode.has_value();
    return line("restart");
}

SettingsRecord Controller::settings() const
{
    SettingsRecord record;
    for (int i = 0; i < kSettingsFieldCount; ++i)
        record.store(SettingsField(i), m_settings[i]);
    return record;
}

// The values are handed over by position, in the order of SettingsField, so that order has to
// match kSettingsDump.
QByteArray Controller::settingsDump() const
{
    return formatBlock(kSettingsDump, QList<QByteArray>(m_settings.begin(), m_settings.end()));
}

// The block has no names to match by, so the order of the appends is the format: raw converter
// readings up to INP3A, then the texts of all channels, the sensors, the inputs and the outputs. A
// change here needs the same change in kStatusBlock.
QByteArray Controller::statusBlock() const
{
    QList<QByteArray> fields;
    for (int c = Vin; c <= Inp3A; ++c)
        fields.append(adcText(AnalogChannel(c)));
    for (int c = Vin; c < kAnalogCount; ++c)
        fields.append(analogText(AnalogChannel(c)));
    for (int i = 0; i < kSensorCount; ++i)
        fields.append(sensorText(i));
    for (bool input : m_inputs)
        fields.append(input ? "1" : "0");
    for (bool output : m_outputs)
        fields.append(output ? "1" : "0");
    return formatBlock(kStatusBlock, fields);
}

QByteArray Controller::numberList() const
{
    return formatBlock(kNumberList, m_numbers);
}

QByteArray Controller::analogText(AnalogChannel channel) const
{
    return fixed(m_analog[channel].value, m_analog[channel].decimals);
}

// What the 12-bit converter reads for the value: VIN over a 35 V range, PT1000 over -50..150 °C,
// the analog inputs over 0..10 V.
QByteArray Controller::adcText(AnalogChannel channel) const
{
    const double v = m_analog[channel].value;
    double fraction = 0;
    switch (channel) {
    case Vin:
        fraction = v / 35.0;
        break;
    case Pt1000:
        fraction = (v + 50.0) / 200.0;
        break;
    default:
        fraction = v / 10.0;
        break;
    }
    // The starting VIN of 12.31 gives 12.31 / 35 * 4095, which rounds to 1440. The clamp keeps a
    // value outside the range at 0 or 4095, as a 12-bit result must be.
    return QByteArray::number(std::clamp<long>(std::lround(fraction * 4095), 0, 4095));
}

QByteArray Controller::sensorText(int sensor) const
{
    return fixed(m_sensors[sensor], 1);
}

// The line "adcprint" prints every two seconds, in the units its mode names.
QByteArray Controller::adcPrintLine() const
{
    const QByteArray mode = setting(SettingsField::ACDPRINT);
    const auto scaled = [&](AnalogChannel c, double factor) {
        return QByteArray::number(std::lround(m_analog[c].value * factor));
    };
    // Mode 1 prints scaled whole numbers: 12.31 becomes 1231 with factor 100 and 21.5 becomes 215
    // with factor 10. Mode 2 prints raw converter readings and mode 3 reaches the sensors at the
    // end, in tenths. advance does not call this in mode 0.
    if (mode == "1") {
        return line("VIN=" + scaled(Vin, 100) + " PT1000=" + scaled(Pt1000, 10) + " INP1A=" +
                    scaled(Inp1A, 100) + " INP2A=" + scaled(Inp2A, 100) + " INP3A=" + scaled(Inp3A, 100) +
                    " DTHT=" + scaled(DhtTemperature, 10) + " DTHH=" + scaled(DhtHumidity, 10));
    }
    if (mode == "2") {
        return line("VIN=" + adcText(Vin) + " PT1000=" + adcText(Pt1000) + " INP1A=" + adcText(Inp1A) +
                    " INP2A=" + adcText(Inp2A) + " INP3A=" + adcText(Inp3A));
    }
    QByteArrayList sensors;
    for (int i = 0; i < kSensorCount; ++i)
        sensors.append("DS" + QByteArray::number(i + 1) + '=' +
                       QByteArray::number(std::lround(m_sensors[i] * 10)));
    return line(sensors.join(' '));
}

// Moves both clocks, then the readings, then the outputs, and prints last. One long step therefore
// prints several lines with the same final readings: 5 s after "adcprint=1" in a single call gives
// two lines, due at 2 s and 4 s.
QByteArray Controller::advance(std::chrono::milliseconds elapsed)
{
    m_now += elapsed;
    m_sinceStart += elapsed;
    drift(elapsed);

    for (qsizetype i = 0; i < m_pendingRestores.size();) {
        if (m_pendingRestores[i].at <= m_now) {
            for (int output : m_pendingRestores[i].outputs)
                m_outputs[output] = true;
            // The next entry moves into this index, so i must not advance here or that entry would
            // be skipped. The outputs are switched on whatever they were before the reboot.
            m_pendingRestores.removeAt(i);
        } else {
            ++i;
        }
    }

    QByteArray printed;
    if (m_locked || setting(SettingsField::ACDPRINT) == "0")
        return printed;
    while (m_nextAdcPrint <= m_now) {
        printed += adcPrintLine();
        // Adds the period to the due time and not to m_now, so the rhythm does not shift when
        // calls come late.
        m_nextAdcPrint += kAdcPrintPeriod;
    }
    return printed;
}

// A slow random walk inside each value's range, one step a second.
void Controller::drift(std::chrono::milliseconds elapsed)
{
    // Keeps the part of a second that is left over, so four calls of 250 ms make one step, just as
    // one call of 1 s does.
    m_driftCarry += elapsed;
    for (; m_driftCarry >= kDriftPeriod; m_driftCarry -= kDriftPeriod) {
        const auto step = [&](double value, double low, double high, double size) {
            // The random number from 0 to 1 is stretched to -1 to 1, which gives a change of at
            // most size either way; the clamp then holds the value inside its range.
            return std::clamp(value + (m_random.generateDouble() * 2 - 1) * size, low, high);
        };
        for (Analog &a : m_analog)
            a.value = step(a.value, a.low, a.high, a.step);
        for (double &t : m_sensors)
            t = step(t, -40.0, 85.0, 0.05);
        // While counting is on, input 4 gains 0 to 2 pulses a second. The setting is read at every
        // step, and no random number is drawn while it is off.
        if (setting(SettingsField::INP4CON) == "1")
            m_pulseCount += m_random.bounded(3);
    }
}
