/*
 * Holds the table that describes the subcommands of the command line: the words of their help,
 * their options, how many arguments they accept, whether they talk to the controller, and the
 * function that does the work. Nothing is run here; a row stores only the address of its function,
 * which takes an Invocation and returns an int. Five options that apply and bench have in common
 * are defined once ahead of the table and copied into both rows, so their names and help cannot
 * drift apart. The table is built on the first call of subcommands() and stays unchanged after
 * that.
 */
#include "ctl/subcommands.h"

#include "line/historyrecording.h"

namespace {

// An option is given as its names, the placeholder for its value and its help text. This one lists
// fields that belong to a single unit, so that a profile taken from one controller does not give
// its name, code or PIN to another unasked: NAME,CODE asks for those two and leaves PIN out. The
// description of bench forbids PIN here, because the same PIN on all units would lock their SIM
// cards.
const OptionDefinition kIndividualOption{
    {QStringLiteral("individual")},
    QStringLiteral("POLE[,POLE…]"),
    QStringLiteral("Zapisuje także te pola indywidualne (NAME, CODE, PIN); bez tego nigdy nie są zapisywane.")};
// Kept apart from the individual fields because the reason differs: writing these does more than
// store a setting. A "0" written to INP4CON clears the pulse counter, and an ACDPRINT other than 0
// makes the controller print every few seconds, so a profile that merely contains them is not
// taken as consent.
const OptionDefinition kOptInOption{
    {QStringLiteral("opt-in")},
    QStringLiteral("POLE[,POLE…]"),
    QStringLiteral("Zapisuje także te pola na życzenie: INP4CON (zapis \"0\" zeruje licznik impulsów), "
                   "ACDPRINT różne od 0 (sterownik drukuje wtedy co kilka sekund).")};

// Naming a field here is how the user accepts that it will not be carried over; without that, the
// description of apply promises exit code 1 for a field that cannot be transferred. The k in
// NUMBERk is a position in the list of numbers, so NUMBER3 leaves the third entry as the unit has
// it, unless the unit's own values supply that position.
const OptionDefinition kSkipOption{
    {QStringLiteral("skip")},
    QStringLiteral("POLE[,POLE…]"),
    QStringLiteral("Świadomie pomija te pola, których nie da się zapisać (np. TIME): zapis nie jest przez nie "
                   "niezgodny z profilem. NUMBERk zostawia jednostce jej numer na pozycji k listy numerów "
                   "(nie jest zapisywany ani sprawdzany), chyba że wartości jednostki podają tę pozycję.")};

// The choice is between waiting for a reply and waiting for silence; the second is there for a
// controller that answers nothing, where the first would spend its full 2 s on each command. The 2
// s and 150 ms are only words of the help and set nothing, so a change to the waiting has to be
// repeated here.
const OptionDefinition kPaceOption{
    {QStringLiteral("pace")},
    QStringLiteral("TEMPO"),
    QStringLiteral("Kiedy wysyłać kolejne polecenie: answer (domyślnie) – gdy przyszedł wiersz odpowiedzi na "
                   "poprzednie (najwyżej po 2 s); quiet – po 150 ms ciszy na linii, dla sterownika, który "
                   "nic nie odpowiada.")};

// Both apply and bench take the table, but they pick rows differently: apply writes one unit and
// has --row and --set beside this option, while bench serves one unit after another and has
// neither. An empty cell means "keep the profile's value", not "write an empty one".
const OptionDefinition kUnitsOption{
    {QStringLiteral("units")},
    QStringLiteral("PLIK"),
    QStringLiteral("Tabela wartości jednostek (CSV, UTF-8, „,” albo „;”): nagłówek z kluczami pól (NAME, PIN, "
                   "CODE…, NUMBER1… dla listy numerów), opcjonalnie USB_SERIAL; inne kolumny to informacje do raportu. Cała tabela jest "
                   "sprawdzana przed dotknięciem urządzenia; pusta komórka zostawia wartość profilu. Z bazą historii "
                   "wiersze wydaje baza, więc kilka stanowisk może dzielić jedną tabelę.")};

} // namespace


// Built on the first call rather than at program start, since its rows copy the option constants
// above, which have to be constructed by then. A call from another file's static initialiser could
// come too early for that.
const QList<Subcommand> &subcommands()
{
    // Rows are filled by position, in the order of Subcommand's fields, so a new field there means
    // a change in each row here. The two argument bounds are neighbouring ints, and swapped ones
    // would still compile. send has 1, -1: at least one command and no upper limit. history has 1,
    // 3, as "units" is one word and "diff ID ID" is three. runSend does not count its arguments,
    // and given none it would open the line and return 0, so the minimum matters. An option with
    // {} in place of a placeholder is a plain switch, such as --raw.
    static const QList<Subcommand> table{
        {"ports", {}, QStringLiteral("porty szeregowe z identyfikatorem USB"),
         QStringLiteral("Wypisuje porty szeregowe: ścieżkę, identyfikator USB (producent:produkt), numer seryjny "
                        "i producenta. Gwiazdka oznacza port, na którym może być sterownik."),
         {}, 0, 0, false, runPorts},
        {"read", {}, QStringLiteral("ustawienia sterownika jako dokument JSON"),
         QStringLiteral("Odczytuje ustawienia sterownika i wypisuje je jako dokument przeglądu ustawień "
                        "(JSON, wersja 2: także lista numerów, odczytana po ustawieniach). Dokument zawiera kod, PIN i hasło GPRS: plik dostaje prawa 0600, "
                        "także standardowe wyjście przekierowane do pliku."),
         {{{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("PLIK"),
           QStringLiteral("Zapisuje dokument do pliku zamiast na standardowe wyjście.")},
          kDatabaseOption, kNoHistoryOption},
         0, 0, true, runRead},
        {"status", {}, QStringLiteral("odczyty wejść, wyjść i czujników"),
         QStringLiteral("Wypisuje odczyty sterownika z etykietami siatki stanu. Z --watch: co SEKUNDY jeden "
                        "wiersz CSV w formacie nagrywania wykresu, aż do przerwania (Ctrl+C). Gdy urządzenie "
                        "zniknie, wiersz z samym czasem (bez odczytów) znaczy przerwę, a obserwacja czeka na jego "
                        "powrót (ten sam numer seryjny USB albo ta sama ścieżka) i idzie dalej."),
         {{{QStringLiteral("watch")}, QStringLiteral("SEKUNDY"),
           QStringLiteral("Odczytuje co SEKUNDY (co najmniej 0.2) i wypisuje wiersz CSV.")},
          {{QStringLiteral("no-reconnect")}, {},
           QStringLiteral("Z --watch: kończy (status 3), gdy urządzenie zniknie, zamiast czekać na jego powrót.")}},
         0, 0, true, runStatus},
        {"send", QStringLiteral("POLECENIE…"), QStringLiteral("wysyła polecenia i wypisuje odpowiedzi"),
         QStringLiteral("Wysyła każde polecenie (z CR LF) i wypisuje, co sterownik odpowiada, aż ucichnie (znaki "
                        "sterujące jako widoczne sekwencje, chyba że podano --raw). "
                        "Polecenie ze znakiem sterującym (koniec wiersza, NUL, tabulator…) jest odrzucane, "
                        "zanim cokolwiek zostanie wysłane; * i # przechodzą (kody operatora)."),
         {{{QStringLiteral("settle")}, QStringLiteral("MS"),
           QStringLiteral("Po ilu milisekundach ciszy odpowiedź jest pełna (domyślnie 300).")},
          {{QStringLiteral("raw")}, {},
           QStringLiteral("Odpowiedzi bajt w bajt, dla programu czytającego potok. Bez tej opcji znaki sterujące "
                          "(ESC, BEL, C1…) są wypisywane jako widoczne sekwencje, np. \\x1b.")}},
         1, -1, true, runSend},
        {"compare", QStringLiteral("PLIK"), QStringLiteral("pola różniące sterownik od zapisanego pliku"),
         QStringLiteral("Odczytuje ustawienia sterownika i porównuje je z dokumentem PLIK. Wypisuje pola, "
                        "które się różnią (wartości tajne zakryte), a gdy dokument ma listę numerów (wersja 2), także "
                        "pozycje listy (NUMBER1…); pola indywidualne (NAME, CODE, PIN) "
                        "pomija, chyba że podano --all. Kod wyjścia 0, gdy nic się nie różni, 1 przy różnicach."),
         {{{QStringLiteral("all")}, {}, QStringLiteral("Porównuje także pola indywidualne.")}},
         1, 1, true, runCompare},
        {"apply", QStringLiteral("PROFIL"), QStringLiteral("zapisuje profil do sterownika i sprawdza zapis"),
         QStringLiteral("Odczytuje ustawienia sterownika, porównuje je z profilem (dokumentem zapisanym przez read "
                        "albo przegląd ustawień), wysyła polecenia pól, które się różnią, i sprawdza je nowym "
                        "odczytem. Pola indywidualne i na życzenie zapisuje tylko wtedy, gdy je wskazano. Kod "
                        "wyjścia 0, gdy po zapisie sterownik podaje wartość profilu w każdym polu, które profil "
                        "przenosi; 1, gdy podaje co innego albo pola nie da się przenieść (zob. --skip)."),
         {{{QStringLiteral("dry-run")}, {},
           QStringLiteral("Tylko plan: wypisuje pola i dokładne polecenia (tajne zakryte), niczego nie zapisuje.")},
          kIndividualOption, kOptInOption, kSkipOption, kPaceOption, kUnitsOption,
          {{QStringLiteral("row")}, QStringLiteral("N"),
           QStringLiteral("Z --units: wartości z wiersza N tabeli (od 1, bez nagłówka) zamiast wartości profilu.")},
          {{QStringLiteral("set")}, QStringLiteral("KLUCZ=WARTOŚĆ"),
           QStringLiteral("Wartość tej jednostki zamiast wartości profilu (np. NAME=Kotłownia, PIN=1234); "
                          "można powtarzać.")},
          {{QStringLiteral("report")}, QStringLiteral("PLIK"),
           QStringLiteral("Zapisuje raport zapisu (JSON, prawa 0600) do pliku.")},
          kDatabaseOption, kNoHistoryOption},
         1, 1, true, runApply},
        {"bench", QStringLiteral("PROFIL"), QStringLiteral("stanowisko: profil na każdy kolejno podłączany sterownik"),
         QStringLiteral("Czeka na sterownik, którego nie było przy starcie (albo na port z -d), zapisuje i "
                        "sprawdza profil, wypisuje wiersz z PASS albo FAIL i polami, które zawiodły, czeka na "
                        "odłączenie i bierze następny, aż do Ctrl+C; na końcu podsumowanie. Port zajęty przez "
                        "inny program (ModemManager) jest próbowany ponownie. --individual PIN jest tu "
                        "niedozwolone: jeden PIN na wszystkich jednostkach zablokowałby ich karty SIM. Kod "
                        "wyjścia 0, gdy każda jednostka przeszła, 1, gdy któraś nie."),
         {kIndividualOption, kOptInOption, kSkipOption, kPaceOption, kUnitsOption,
          {{QStringLiteral("bell")}, {}, QStringLiteral("Dzwonek terminala przy każdym PASS i FAIL.")},
          {{QStringLiteral("reports")}, QStringLiteral("KATALOG"),
           QStringLiteral("Zapisuje raport każdej jednostki (JSON, prawa 0600) w katalogu.")},
          kDatabaseOption, kNoHistoryOption},
         1, 1, true, runBench},
        {"history", QStringLiteral("units | list JEDNOSTKA | show ID | diff ID ID | export ID"),
         QStringLiteral("historia konfiguracji każdej jednostki"),
         QStringLiteral("Przegląda historię konfiguracji, którą read, apply i bench zapisują: units wymienia "
                        "jednostki (numer seryjny USB albo nazwa, ostatni odczyt i werdykt), list JEDNOSTKA jej "
                        "wersje (v…) i zapisy (w…) w kolejności czasu, show ID jedną z nich, diff ID ID pola, "
                        "którymi dwie wersje się różnią (kod wyjścia 1, gdy się różnią), export ID zapisuje "
                        "wersję jako dokument ustawień bez kodu, PIN-u i hasła GPRS. Wartości tajnych historia "
                        "nie przechowuje: tylko to, czy były ustawione i czy się zmieniły."),
         {kDatabaseOption,
          {{QStringLiteral("search")}, QStringLiteral("TEKST"),
           QStringLiteral("Z units: tylko jednostki, których numer albo nazwa zawiera TEKST.")},
          {{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("PLIK"),
           QStringLiteral("Z export: zapisuje dokument do pliku zamiast na standardowe wyjście.")}},
         1, 3, false, runHistory},
    };
    // The reference is to the single list, which lives until the program ends, so a caller may
    // keep it or a pointer to one of its rows.
    return table;
}
