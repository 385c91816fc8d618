#include "files/systemreason.h"

#include <cerrno>
#include <cstring>

namespace {

struct Reason {
    int error;
    const char *sentence;
};

const Reason kReasons[] = {
    {EPERM, "operacja niedozwolona"},
    {ENOENT, "nie ma takiego pliku ani folderu"},
    {EINTR, "przerwane przez sygnał"},
    {EIO, "błąd wejścia-wyjścia"},
    {ENXIO, "nie ma takiego urządzenia ani adresu"},
    {E2BIG, "za długa lista argumentów"},
    {EBADF, "zły deskryptor pliku"},
    {EAGAIN, "zasób chwilowo niedostępny"},
    {ENOMEM, "brak pamięci"},
    {EACCES, "brak dostępu"},
    {EBUSY, "urządzenie albo zasób jest zajęte"},
    {EEXIST, "plik już istnieje"},
    {EXDEV, "łącze między systemami plików"},
    {ENODEV, "nie ma takiego urządzenia"},
    {ENOTDIR, "to nie jest folder"},
    {EISDIR, "to jest folder"},
    {EINVAL, "nieprawidłowy argument"},
    {ENFILE, "za dużo otwartych plików w systemie"},
    {EMFILE, "za dużo otwartych plików"},
    {ENOTTY, "to nie jest terminal ani port szeregowy"},
    {ETXTBSY, "plik wykonywalny jest w użyciu"},
    {EFBIG, "plik jest za duży"},
    {ENOSPC, "brak miejsca na urządzeniu"},
    {ESPIPE, "nie można przesunąć pozycji w pliku"},
    {EROFS, "system plików tylko do odczytu"},
    {EMLINK, "za dużo dowiązań"},
    {EPIPE, "odbiorca zamknął potok"},
    {ENAMETOOLONG, "za długa nazwa pliku"},
    {ELOOP, "to dowiązanie symboliczne albo za dużo dowiązań po drodze"},
    {EDQUOT, "przekroczony przydział miejsca na dysku"},
    {ENOTEMPTY, "folder nie jest pusty"},
    {ETIMEDOUT, "przekroczony czas oczekiwania"},
    {ECONNRESET, "połączenie zerwane przez drugą stronę"},
    {ENOTSUP, "operacja nieobsługiwana"},
    {EOVERFLOW, "wartość za duża dla typu danych"},
    {ESTALE, "nieaktualny uchwyt pliku sieciowego"},
};

} // namespace

QString systemReason(int error)
{
    for (const Reason &reason : kReasons) {
        if (reason.error == error)
            return QString::fromUtf8(reason.sentence);
    }
    return QStringLiteral("błąd systemu nr %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
}
