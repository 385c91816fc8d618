#pragma once

#include "core/settingsrecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// A settings dump as it came: every field of the block, none cut to its width. The settings
// record beside it keeps what the pages show (the first 42 fields, each cut to its width); a check
// of what the controller holds compares these, so that a controller reporting more than the
// record keeps, or a dump whose fields moved, is never taken for the value asked for.
class SettingsDump {
public:
    SettingsDump() = default;
    // content: the text between the dump's "*" and its "####", split at RS as the record's is.
    explicit SettingsDump(QByteArrayView content);

    qsizetype fieldCount() const { return m_fields.size(); }
    // The field at field's position as sent; none when the dump ended before it.
    std::optional<QByteArray> value(SettingsField field) const;

    // Why the fields cannot be taken for the settings their positions stand for (more or fewer
    // than 42 of them, or one longer than its field), in a few words for the user that never
    // quote a value (it may be a secret); none when the dump can be checked field by field.
    std::optional<QString> problem() const;

    // The record the reply router keeps of the same dump; only meaningful with at least 42 fields.
    SettingsRecord record() const;

private:
    QList<QByteArray> m_fields;
};
