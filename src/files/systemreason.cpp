/*
 * Turns an errno into Polish text by searching a fixed table from its start, and builds a phrase
 * from the number where the table has none.
 */
#include "files/systemreason.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {
// The errors that opening, reading and writing a file or a device can bring.
constexpr std::pair<int, const char *> kReasons[] = {
    {ENOENT, "nie ma takiego pliku ani folderu"},
    {EACCES, "brak uprawnień"},
    {EPERM, "operacja niedozwolona"},
    {ELOOP, "zbyt wiele dowiązań symbolicznych po drodze (może to pętla)"},
    {ENAMETOOLONG, "nazwa jest za długa"},
    {ENOTDIR, "część ścieżki nie jest folderem"},
    {EISDIR, "to folder"},
    {ENXIO, "nie ma takiego urządzenia ani adresu"},
    {ENODEV, "nie ma takiego urządzenia"},
    {EIO, "błąd wejścia-wyjścia"},
    {ENOSPC, "brak miejsca na dysku"},
    {EDQUOT, "przekroczony przydział miejsca na dysku"},
    {EROFS, "system plików jest tylko do odczytu"},
    {EFBIG, "plik jest za duży"},
    {EEXIST, "plik już istnieje"},
    {EBUSY, "urządzenie lub plik jest zajęty"},
    {ETXTBSY, "plik jest zajęty"},
    {EMFILE, "program ma otwartych zbyt wiele plików"},
    {ENFILE, "system ma otwartych zbyt wiele plików"},
    {ENOMEM, "brak pamięci"},
    {EAGAIN, "zasób chwilowo niedostępny"},
    {EINTR, "przerwane sygnałem"},
    {EINVAL, "niepoprawny argument"},
    // Standard output and the serial line.
    {EPIPE, "odbiorca zamknął potok"},
    {ENOTTY, "to nie jest terminal ani port szeregowy"},
    {ESPIPE, "nie można przesunąć pozycji w pliku"},
    {ETIMEDOUT, "przekroczony czas oczekiwania"},
};
} // namespace

QString systemReason(int error)
{
    // A plain scan is enough for a table this short; the first entry with the number wins, so a
    // second entry for the same errno would never be reached.
    for (const auto &[number, reason] : kReasons) {
        if (number == error)
            return QString::fromUtf8(reason);
    }
    // strerrorname_np is a glibc extension that gives null for a number it does not know. On Linux
    // 10 becomes "błąd systemu 10 (ECHILD)", while 9999 becomes "błąd systemu 9999" with no empty
    // brackets after it.
    const char *symbol = ::strerrorname_np(error);
    return symbol ? QStringLiteral("błąd systemu %1 (%2)").arg(error).arg(QLatin1String(symbol))
                  : QStringLiteral("błąd systemu %1").arg(error);
}
