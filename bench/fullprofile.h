#pragma once

#include "controller.h"
#include "core/settingsrecord.h"

#include <QByteArray>

#include <utility>

// Every writable field of the simulator's factory settings changed (the individual and opt-in ones
// too, for a write that names them); alternate gives other values, so that writing the two in turn
// writes every field each time.
inline SettingsRecord fullProfile(bool alternate)
{
    SettingsRecord record = Controller().settings();
    const QByteArray n = alternate ? "2" : "1";
    const std::pair<SettingsField, QByteArray> changes[] = {
        {SettingsField::CODE, "43" + n + n},
        {SettingsField::PIN, "25" + n + n},
        {SettingsField::ACNUMBER, alternate ? "4" : "3"},
        {SettingsField::NAME, "Pompownia " + n},
        {SettingsField::CALL_FUNCTION, alternate ? "off=1,3" : "on=1,2"},
        {SettingsField::MONITOR_ONOFF, alternate ? "1,2" : "0,2,3"},
        {SettingsField::CONFIRM, alternate ? "1" : "0"},
        {SettingsField::ACDPRINT, "0"},
        {SettingsField::INP4CON, alternate ? "0" : "1"},
        {SettingsField::INPD1D_UPDOWN, alternate ? "1" : "0"},
        {SettingsField::VIN_MONITOR, alternate ? "1" : "0"},
        {SettingsField::VIN_COMPARE, "11." + n},
        {SettingsField::VINHIS, "0." + n},
        {SettingsField::GPRSAPN, "\"apn" + n + "\",\"user\",\"pass\""},
        {SettingsField::HTTPAUTOSEND, "30" + n},
        {SettingsField::HTTPVER, alternate ? "1" : "0"},
    };
    for (const auto &[field, value] : changes)
        record.store(field, value);
    for (int i = SettingsRecord::index(SettingsField::INPD1DES_H); i <= SettingsRecord::index(SettingsField::VIN_DOWN); ++i)
        record.store(SettingsField(i), "Tekst " + QByteArray::number(i) + ' ' + n);
    record.store(SettingsField::HTTPURL, "https://example.org/v.php?profile=" + n);
    return record;
}
