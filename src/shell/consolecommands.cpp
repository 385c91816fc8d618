#include "shell/consolecommands.h"

// clang-format off
const std::array<QuickCommand, kQuickCommandCount> kQuickCommands{{
    {"adcprint1", "adcprint=1", "adcprint=1",
     "Wyświtla automatycznie co dwie sekundy wartości:\r\nVIN, PT1000, INP1A, INP2A, INP3A, DTHT, DTHH\r\n"
     "Aby uzyskać rzeczywistą wartość napięcia należy VIN podzielić przez 100, zaś dla uzyskania rzeczywistych "
     "wartości PT1000 i DHT należy podzielić je przez 10", 1, 4, false},
    {"adcprint2", "adcprint=2", "adcprint=2",
     "Wyświetla wartości bezpośrednio, bez rzadnych przeliczeń z 12 bitowego przetwornika dla wejść "
     "analogowych:\r\nVIN, PT1000, INP1A, INP2A, INP3A\r\nWartości mogą się zmieniać w zakresie 0..4096 w "
     "zależności od wielkości mierzonej wartości\r\ntzn. np. dla napięcia 0V wartość będzie wynosiła w okolicy 0, "
     "zaś dla wartości 35V będzie zbliżona do 4096", 1, 5, false},
    {"adcprint3", "adcprint=3", "adcprint=3",
     "Wyświetla wartości z czujników DS18B20\r\nwyświetlaną wartość należy podzielić przez 10", 1, 6, false},
    {"adcprint0", "acdprint=0", "adcprint=0", "Wyłącza automatyczne wyświtlanie wartości adcprint", 1, 7, false},
    {"BtCode", "code?", "code?", "Wyświetla kod autoryzacji", 2, 1, false},
    {"name1", "name?", "name?", "Wyświetla nazwę urządzenia", 2, 2, false},
    {"uptime", "uptime", "uptime", "Wyświetla ilość czasu jaki upłynął od momentu włączenia urządzenia", 2, 3, false},
    {"httpsend", "httpsend", "httpsend", "Wysyła wpisany url na serwer zapytaniem GET", 2, 4, false},
    {"httpurl", "httpurl", "httpurl?", "Ustawia url wysyłany jako zapytanie GET na serwer", 2, 5, false},
    {"httpver", "httpver", "httpver?", "Wyświetla ustawienie klienta http, wersja 1.1 lub 1.0", 2, 6, false},
    {"httpautosend", "httpautosend", "httpautosend?",
     "Wyświetla co jaki czas będzie następowało automatyczne wysyłanie httpsend", 2, 7, false},
    {"version", "version", "version", "Wyświetla numer wersji urządzenia i wersję oprogramowania", 3, 1, false},
    {"help", "help", "help", "Wyświetla listę komend", 3, 2, false},
    {"dthtread", "dthtread", "dthtread", "Odczytuje wartość czujnika DHT temperatura", 3, 4, false},
    {"dthhread", "dthhread", "dthhread", "Odczytuje wartość czujnika DHT wilgotność", 3, 5, false},
    {"ptread", "ptread", "ptread?", "Odczytuje wartość PT1000", 3, 6, false},
    {"dsread", "dsread", "dsread", "Odczytuje wartość 8 czujników DS18B20", 3, 7, false},
    {"gprsapn", "gprsapn?", "gprsapn?", "Wyświetla parametry konfiguracji połączenia GPRS", 4, 1, false},
    {"signal", "signal?", "signal", "Wyświetla siłę sygnału połączenia GPRS", 4, 2, false},
    {"pin", "pin?", "pin?", "Wyświetla PIN", 4, 3, false},
    {"inp4con", "inp4con?", "inp4con?", "Wyświetla informację czy włączone jest zliczanie impulsów na wejściu INP4D",
     4, 4, false},
    {"inp4count", "inp4count?", "inp4count?", "Odczytuje zliczone impulsy", 4, 5, false},
    {"confirm", "confirm?", "confirm?",
     "Wyświetla ustawienia wysyłania SMS zwrotnego po komendach:\r\nreboot, on, off", 5, 1, false},
    {"acnumber", "acnumber?", "acnumber?", "Wyświetla ilość aktywnych numerów do powiadomień SMS", 5, 2, false},
    {"vinread", "vinread", "vinread", "Odczytuje wartość napięcia zasilania VIN", 5, 4, false},
    {"vinset", "vinset?", "vinset?",
     "Wyświetla wartość napięcia zasilania przy którym w razie przekroczenia (lub spadku) ma zostać wysłany SMS",
     5, 5, false},
    {"vinhis", "vinhis?", "vinhis?", "Wyświetla wartość napięcia - ustawienia histerezy", 5, 6, false},
    {"settingsreset", "settingsreset", "settingsreset",
     "Przywraca ustawienia fabryczne urządzenia (po potwierdzeniu)", 6, 1, true},
    {"restart", "restart", "restart", "Uruchamia ponownie urządzenie", 6, 2, false},
    {"inp1aread", "inp1aread", "inp1aread", "Odczytuje wartość INP1A", 6, 4, false},
    {"inp2aread", "inp2aread", "inp2aread", "Odczytuje wartość INP2A", 6, 5, false},
    {"inp3aread", "inp3aread", "inp3aread", "Odczytuje wartość INP3A", 6, 6, false},
    {"monitoron", "monitoron?", "monitoron?", "Sprawdza, które wejścia są włączone do monitorowania", 7, 4, false},
    {"upinpd", "upinpd?", "upinpd?", "Określa aktywowanie wejścia stanem wysokim", 7, 5, false},
    {"inpd", "inpd", "inpd", "Odczytuje stan wejść cyfrowych (logicznych)", 8, 4, false},
    {"outs", "outs", "outs", "Odczytuje aktualny stan wyjść", 8, 5, false},
    {"Time", "time?", "time?", "Czas domyślnego załączenia wyjścia od wydania komendy reboot", 8, 6, false},
}};
// clang-format on
