#include "core/settingsrecord.h"

void SettingsRecord::store(SettingsField field, QByteArrayView value)
{
    const int i = index(field);
    // The minimum keeps first() inside the view. The cut counts bytes, so it can split a UTF-8
    // character: 31 ASCII letters and one two-byte letter in NAME lose the last byte.
    m_values[i] = value.first(std::min<qsizetype>(value.size(), kSettingsFields[i].width)).toByteArray();
}

void SettingsRecord::storeDump(const QList<QByteArray> &fields)
{
    // Surplus fields are ignored; after a short list the remaining settings keep their earlier
    // values.
    for (int i = 0; i < kSettingsFieldCount && i < fields.size(); ++i)
        store(static_cast<SettingsField>(i), fields[i]);
}

GprsPieces splitGprs(QByteArrayView stored)
{
    // The setting comes quoted ("apn","user","password"): its first and last byte are skipped
    // whatever they are, quotes inside are dropped.
    const QByteArrayView inner = stored.size() > 2 ? stored.sliced(1, stored.size() - 2) : QByteArrayView();
    // One piece exists from the start, so last() is valid at once. "net","me","pw" loses its outer
    // quotes and then gives net, me and pw; a comma inside quotes splits too.
    QList<QByteArray> pieces(1);
    for (const char c : inner) {
        if (c == ',')
            pieces.append(QByteArray());
        else if (c != '"')
            pieces.last().append(c);
    }
    // Fewer pieces is a setting the controller holds empty: the missing ones are empty.
    return {pieces.value(0), pieces.value(1), pieces.value(2)};
}
