#pragma once

#include <QString>

// What the system said (an errno value), as a Polish sentence for a message to the user: "nie ma
// takiego pliku ani folderu", "brak miejsca na dysku"... A value without a sentence of its own is
// named by its number, with the system's English words kept beside it for whoever diagnoses it.
QString systemReason(int error);
