#pragma once

#include <QString>

// Gives a widget its component name, so that code and tests find it by objectName.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
