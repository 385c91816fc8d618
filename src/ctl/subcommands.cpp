/*
 * Holds the table that describes the program's subcommands and ties each name to the function that
 * carries it out. A row joins the help texts, the subcommand's own options, the limits on its
 * positional arguments and whether it talks to the controller. The run functions depend on their
 * rows: they ask the parser for options by the names given here, and they count on the argument
 * limits having been applied before they are called.
 */
#include "ctl/subcommands.h"

namespace {

const OptionDefinition kIndividualOption{
    {QStringLiteral("individual")},
    QStringLiteral("POLE[,POLE…]"),
    QStringLiteral("Zapisuje także te pola indywidualne (NAME, CODE, PIN); bez tego nigdy nie są zapisywane.")};
const OptionDefinition kOptInOption{
    {QStringLiteral("opt-in")},
    QStringLiteral("POLE[,POLE…]"),
    QStringLiteral("Zapisuje także te pola na życzenie: INP4CON (zapis \"0\" zeruje licznik impulsów), "
                   "ACDPRINT różne od 0 (sterownik drukuje wtedy co kilka sekund).")};

} // namespace


// The table is built on the first call and kept until the program ends, so callers may hold on to
// the reference or to a row in it.
const QList<Subcommand> &subcommands()
{
    // Rows are filled by position, so their values must follow the order of the fields in
    // Subcommand. The last four are the minimum and maximum number of arguments, whether the
    // controller is used, and the function: send has 1, -1, so one command or more, while compare
    // has 1, 1, exactly one file, which runCompare takes without checking. An option renamed here
    // must be renamed in its run function too.
    static const QList<Subcommand> table{
        {"ports", {}, QStringLiteral("porty szeregowe z identyfikatorem USB"),
         QStringLiteral("Wypisuje porty szeregowe: ścieżkę, identyfikator USB (producent:produkt), numer seryjny "
                        "i producenta. Gwiazdka oznacza port, na którym może być sterownik."),
         {}, 0, 0, false, runPorts},
        {"read", {}, QStringLiteral("ustawienia sterownika jako dokument JSON"),
         QStringLiteral("Odczytuje ustawienia sterownika i wypisuje je jako dokument przeglądu ustawień "
                        "(JSON, wersja 1). Dokument zawiera kod, PIN i hasło GPRS: plik dostaje prawa 0600, "
                        "także standardowe wyjście przekierowane do pliku."),
         {{{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("PLIK"),
           QStringLiteral("Zapisuje dokument do pliku zamiast na standardowe wyjście.")}},
         0, 0, true, runRead},
        {"status", {}, QStringLiteral("odczyty wejść, wyjść i czujników"),
         QStringLiteral("Wypisuje odczyty sterownika z etykietami siatki stanu. Z --watch: co SEKUNDY jeden "
                        "wiersz CSV w formacie nagrywania wykresu, aż do przerwania (Ctrl+C)."),
         {{{QStringLiteral("watch")}, QStringLiteral("SEKUNDY"),
           QStringLiteral("Odczytuje co SEKUNDY (co najmniej 0.2) i wypisuje wiersz CSV.")}},
         0, 0, true, runStatus},
        {"send", QStringLiteral("POLECENIE…"), QStringLiteral("wysyła polecenia i wypisuje odpowiedzi"),
         QStringLiteral("Wysyła każde polecenie (z CR LF) i wypisuje, co sterownik odpowiada, aż ucichnie. "
                        "Polecenie ze znakiem sterującym (koniec wiersza, NUL, tabulator…) jest odrzucane, "
                        "zanim cokolwiek zostanie wysłane; * i # przechodzą (kody operatora)."),
         {{{QStringLiteral("settle")}, QStringLiteral("MS"),
           QStringLiteral("Po ilu milisekundach ciszy odpowiedź jest pełna (domyślnie 300).")}},
         1, -1, true, runSend},
        {"compare", QStringLiteral("PLIK"), QStringLiteral("pola różniące sterownik od zapisanego pliku"),
         QStringLiteral("Odczytuje ustawienia sterownika i porównuje je z dokumentem PLIK. Wypisuje pola, "
                        "które się różnią (wartości tajne zakryte); pola indywidualne (NAME, CODE, PIN) "
                        "pomija, chyba że podano --all. Kod wyjścia 0, gdy nic się nie różni, 1 przy różnicach."),
         {{{QStringLiteral("all")}, {}, QStringLiteral("Porównuje także pola indywidualne.")}},
         1, 1, true, runCompare},
    };
    return table;
}
