#pragma once

#include <QString>

class QCoreApplication;

// Installs Qt's own Polish texts (the standard dialogs' buttons) from directory, by default Qt's
// translations folder. Returns false when they are not there; the program then runs with Qt's
// English defaults.
bool installPolishQtTranslation(QCoreApplication &app, const QString &directory = {});
