#pragma once

// The texts a JSON document shows a reader: every string in it, keys and values, however deep, but
// not the checksums and counts, whose digits may happen to spell anything.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

inline void collectJsonTexts(const QJsonValue &value, QStringList &texts)
{
    if (value.isString()) {
        texts.append(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectJsonTexts(item, texts);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() == u"sha256")
                continue;
            texts.append(it.key());
            collectJsonTexts(it.value(), texts);
        }
    }
}

inline QString jsonTexts(const QByteArray &json)
{
    QStringList texts;
    collectJsonTexts(QJsonDocument::fromJson(json).object(), texts);
    return texts.join(u'\n');
}
