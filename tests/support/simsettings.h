#pragma once

#include "controller.h"
#include "core/settingsrecord.h"

#include <initializer_list>
#include <utility>

// The simulator's factory settings with some values changed.
inline SettingsRecord settingsWith(std::initializer_list<std::pair<SettingsField, QByteArray>> changes)
{
    SettingsRecord record = Controller().settings();
    for (const auto &[field, value] : changes)
        record.store(field, value);
    return record;
}
