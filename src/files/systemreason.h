#pragma once

#include <QString>

// What the system said (an errno) in a Polish phrase for a message, such as "brak uprawnień" for
// EACCES. An errno without a phrase of its own is named with its number and symbol
// ("błąd systemu 5 (EIO)"), never in the system's English.
QString systemReason(int error);
