#pragma once

#include "core/settingsrecord.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QRandomGenerator>

#include <array>
#include <chrono>
#include <optional>

// A Vardex controller in memory: its settings, its inputs and outputs, its phone numbers, and
// the answers it gives to the commands of its serial line. No I/O here: bytes go in, the
// controller's answer comes out, and time only passes when advance() says so.
class Controller {
public:
    static constexpr int kOutputCount = 5;
    static constexpr int kInputCount = 4;
    static constexpr int kSensorCount = 8;
    static constexpr int kNumberSlots = 8;

    // Without a code the controller starts unlocked. With one, it answers the login prompt
    // until that code arrives as a line of its own.
    explicit Controller(std::optional<QByteArray> lockCode = std::nullopt, quint32 seed = 1);

    // Starts from these settings instead of the factory ones (a saved settings document). A locked
    // controller keeps the code it was started with.
    void loadSettings(const SettingsRecord &settings);
    // Starts from this number list (any number of slots) instead of the factory one.
    void loadNumbers(const QByteArrayList &numbers) { m_numbers = numbers; }

    // A fault for tests of verification: one command word (such as "httpurl") is answered "OK"
    // and not applied (Ignore), or applied with the last character of its value changed (Alter).
    enum class Tamper { Ignore, Alter };
    void tamperWith(const QByteArray &word, Tamper how);

    // Bytes from the line; a command ends with CR, LF or CR LF. Returns every answer due.
    QByteArray feed(QByteArrayView bytes);
    // One command without its line end.
    QByteArray handleLine(const QByteArray &line);
    // Lets time pass: analog values drift, a reboot's outputs come back on, automatic printing
    // prints. Returns whatever the controller prints by itself meanwhile.
    QByteArray advance(std::chrono::milliseconds elapsed);

    bool isLocked() const { return m_locked; }
    QByteArray setting(SettingsField field) const { return m_settings[SettingsRecord::index(field)]; }
    // Every setting, as a read of its dump gives them (a starting point for a profile).
    SettingsRecord settings() const;
    bool output(int index) const { return m_outputs[index]; }
    QByteArray number(int slot) const { return m_numbers[slot - 1]; }

    QByteArray settingsDump() const;
    QByteArray statusBlock() const;
    QByteArray numberList() const;

private:
    struct Analog {
        double value;
        double low;
        double high;
        double step; // largest change per second
        int decimals;
    };
    enum AnalogChannel { Vin, Pt1000, Inp1A, Inp2A, Inp3A, DhtTemperature, DhtHumidity, kAnalogCount };

    struct PendingRestore {
        std::chrono::milliseconds at;
        QList<int> outputs;
    };

    void restoreFactorySettings();
    void setSetting(SettingsField field, QByteArrayView value)
    {
        m_settings[SettingsRecord::index(field)] = value.toByteArray();
    }

    QByteArray query(const QByteArray &word) const;
    QByteArray assign(const QByteArray &word, const QByteArray &value);
    QByteArray action(const QByteArray &word);

    QByteArray switchOutputs(const QByteArray &list, bool on);
    QByteArray reboot(const QByteArray &arguments);
    QByteArray setInputLevels(const QByteArray &list, bool high);
    QByteArray setMonitoring(const QByteArray &list, bool on);
    QByteArray setNotification(const QByteArray &arguments, bool digital);
    QByteArray storeNumber(const QByteArray &arguments);
    QByteArray restart();

    QByteArray analogText(AnalogChannel channel) const;
    QByteArray adcText(AnalogChannel channel) const;
    QByteArray sensorText(int sensor) const;
    QByteArray adcPrintLine() const;
    void drift(std::chrono::milliseconds elapsed);

    std::array<QByteArray, kSettingsFieldCount> m_settings;
    std::array<bool, kOutputCount> m_outputs{};
    std::array<bool, kInputCount> m_inputs{};
    QByteArrayList m_numbers; // kNumberSlots unless loaded otherwise
    std::array<Analog, kAnalogCount> m_analog{};
    std::array<double, kSensorCount> m_sensors{};
    QList<PendingRestore> m_pendingRestores;

    std::optional<QByteArray> m_lockCode;
    QByteArray m_tamperedWord;
    Tamper m_tamper = Tamper::Ignore;
    bool m_locked = false;
    bool m_factoryResetOnRestart = false;
    bool m_gprsConnected = true;
    qint64 m_pulseCount = 0;
    std::chrono::milliseconds m_now{0};
    std::chrono::milliseconds m_sinceStart{0};
    std::chrono::milliseconds m_nextAdcPrint{0};
    std::chrono::milliseconds m_driftCarry{0};

    QByteArray m_partialLine;
    bool m_lastWasCr = false;
    QRandomGenerator m_random;
};
