// The general, GSM and numbers pages and the operator-code button, driven through the window
// against a pseudo-terminal controller.
#include "windowfixture.h"

#include "common/checkgroup.h"
#include "settings/numberspage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using Kind = ScriptedDialogs::Kind;
using Answer = std::optional<QString>;

// The data tables and QFETCH pass this type through QVariant, so it has to be a known metatype,
// declared outside any namespace. Two states must stay distinct in the tables: Answer() is a
// cancelled box, while Answer(QString()) is OK pressed on an empty one.
Q_DECLARE_METATYPE(Answer)

namespace {
// ASCII record separator, placed between fields and not after the last one.
constexpr char kRS = '\x1e';

// A settings dump as the controller sends it: "*", 42 values separated by RS, "####", CR LF.
QByteArray settingsDump(const QMap<SettingsField, QByteArray> &values)
{
    // Fields a test does not name are filled with "x", so the dump keeps its full number of fields
    // and a named value stays at the position its enumerator gives. A dump with only PIN set is
    // therefore "x" everywhere but in the PIN slot.
    QByteArrayList fields;
    for (int i = 0; i < kSettingsFieldCount; ++i)
        fields.append(values.value(static_cast<SettingsField>(i), QByteArray("x")));
    return '*' + fields.join(kRS) + "####\r\n";
}

// A number list as the controller sends it: "^", the slots separated by RS, "&&&&", CR LF. An
// empty slot comes as an empty field.
QByteArray numberList(const QByteArrayList &entries)
{
    // join() keeps empty entries, so {"600", "", "500"} becomes ^600 RS RS 500&&&& and the third
    // number still sits in the third slot.
    return '^' + entries.join(kRS) + "&&&&\r\n";
}

// Looks the page up by its type rather than by object name, for the test that fills the list by a
// direct call instead of through the port.
NumbersPage *numbersPage(const WindowFixture &f)
{
    return f.window->findChild<NumbersPage *>();
}

// Opens the port and the numbers page, and takes the list request that opening it sends.
bool openNumbersPage(WindowFixture &f)
{
    // Without an open port the request could not be written, so this stops before showing the
    // page. Callers wrap the result in QVERIFY, which also confirms that the request was exactly
    // one line.
    if (!f.openPort())
        return false;
    f.showPage(TFormProgram::kPageNumbers);
    // Reading the request here keeps it out of the caller's next readWritten(), which can then be
    // compared with just the bytes its own clicks caused.
    return f.pty.readWritten() == "numread=1\r\n";
}
} // namespace

// Qt Test runs each private slot as a test, and runs a slot ending in _data first to supply the
// rows for the slot of the same name. Every test builds its own WindowFixture, so no typed text,
// selection or connection carries over between tests or rows. Most tests follow one pattern:
// script the dialog answers, click, then compare the bytes written and the dialogs shown.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void inputBoxesSendWhatTheyReturn_data();
    void inputBoxesSendWhatTheyReturn();
    void codeBoxesMustAgree_data();
    void codeBoxesMustAgree();
    void cancelEndsTheCodeChange_data();
    void cancelEndsTheCodeChange();
    void codeNotReportedChangedWhenDeviceWentAway();
    void writeThatFailsIsReported();
    void cancelSendsNothingOkSendsWhatWasRead();
    void valueThatWouldBreakTheCommandIsRefused_data();
    void valueThatWouldBreakTheCommandIsRefused();
    void fieldsGoOutAsTyped();
    void savingNumberWritesItThenRereadsList();
    void enterSavesAndMovesToList_data();
    void enterSavesAndMovesToList();
    void enterInEmptyNumberOnlyTells();
    void editWithoutSelectionChangesNothing();
    void setButtonWaitsForAnOutputClick();
    void callReactionFromWindow_data();
    void callReactionFromWindow();
    void declinedConnectionWritesNothing_data();
    void declinedConnectionWritesNothing();
};

// Checks the window before any connection or click. Other tests lean on these values: no call
// reaction chosen, five unchecked outputs, and both buttons of the numbers page disabled.
void SettingsTest::startState()
{
    WindowFixture f;
    // Object names and captions cross over here: the object ZapiszNumer reads "Zastosuj", while
    // the object Zastosuj reads "Ustaw". Lookups and clicks in these tests go by object name.
    auto *save = f.widget<QPushButton>("ZapiszNumer");
    auto *set = f.widget<QPushButton>("Zastosuj");
    QCOMPARE(shownCaption(save->text()), QStringLiteral("Zastosuj"));
    QVERIFY(!save->isEnabled());
    QCOMPARE(shownCaption(set->text()), QStringLiteral("Ustaw"));
    QVERIFY(!set->isEnabled());
    // -1 means that no radio button is chosen, the state in which the "no reaction" row of
    // callReactionFromWindow expects nothing to be sent.
    QCOMPARE(f.widget<RadioGroup>("call")->itemIndex(), -1);
    QCOMPARE(f.widget<CheckGroup>("OUTx")->checkStates(), QList<bool>(5, false));
    QCOMPARE(f.widget<QLineEdit>("EdPWD")->echoMode(), QLineEdit::Password);
    QCOMPARE(f.widget<QPushButton>("gprsstart")->toolTip(), QStringLiteral("Uruchamia GPRS"));
    QCOMPARE(f.widget<QPushButton>("gprsstop")->toolTip(), QStringLiteral("Zatrzymuje GPRS"));
    // The two blanks inside the caption are part of the expected text.
    QCOMPARE(shownCaption(f.widget<QPushButton>("EdytujNumer")->text()),
             QStringLiteral("Numer porządkowy  z listy do edycji"));
    QVERIFY(f.widget<QLineEdit>("EdURL")->text().isEmpty());
}

// Each row gives a button, the scripted answer, how the box must look and the exact bytes that
// follow. An empty "written" means that nothing may reach the port.
void SettingsTest::inputBoxesSendWhatTheyReturn_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<QByteArray>("written");

    const QString tools = QStringLiteral("Vardex Tools");
    const QString name = QStringLiteral("Wprowadź nazwę urządzenia:");
    const QString period = QStringLiteral("Wprowadź co jaki czas (s) będą wysyłane dane.\n"
                                          "Cyfra 0 wyłącza automatyczne wysyłanie:");
    const QString pin = QStringLiteral("Wprowadź PIN:");
    const QString count = QStringLiteral("Wprowadź ilość numerów od 1 do 4:");
    const QString sms = QStringLiteral("Wprowadź tekst SMS:");
    // Forty characters, which must all go out: the row using it expects the name unshortened.
    const QString longName = QString(40, u'N');

    // The letter ż takes two bytes in UTF-8, so the expected bytes are made with toUtf8() and not
    // from Latin-1.
    QTest::addRow("name") << "ZmienNazwe" << Answer(QStringLiteral("Garaż")) << tools << name << false
                          << QStringLiteral("name=Garaż\r\n").toUtf8();
    QTest::addRow("name longer than kept") << "ZmienNazwe" << Answer(longName) << tools << name << false
                                           << "name=" + longName.toLatin1() + "\r\n";
    // OK on an empty name still sends the command with nothing after the equals sign. Only
    // cancelling, as in the next row, keeps the port silent.
    QTest::addRow("name empty") << "ZmienNazwe" << Answer(QString()) << tools << name << false
                                << QByteArray("name=\r\n");
    QTest::addRow("name cancelled") << "ZmienNazwe" << Answer() << tools << name << false << QByteArray();
    QTest::addRow("period") << "Bthttpautosend" << Answer(QStringLiteral("60")) << tools << period << false
                            << QByteArray("httpautosend=60\r\n");
    QTest::addRow("period off") << "Bthttpautosend" << Answer(QStringLiteral("0")) << tools << period << false
                                << QByteArray("httpautosend=0\r\n");
    QTest::addRow("period cancelled")
        << "Bthttpautosend" << Answer() << tools << period << false << QByteArray();
    // The one box in this table that must be masked.
    QTest::addRow("PIN") << "WprowadzPIN" << Answer(QStringLiteral("1234")) << tools << pin << true
                         << QByteArray("pin=1234\r\n");
    QTest::addRow("PIN cancelled") << "WprowadzPIN" << Answer() << tools << pin << true << QByteArray();
    // The prompt asks for 1 to 4, yet 7 is sent unchanged: the range is not enforced before
    // sending. This box also has a shorter title than the others.
    QTest::addRow("count out of range") << "IloscNumerow" << Answer(QStringLiteral("7")) << "Vardex" << count
                                        << false << QByteArray("acnumber=7\r\n");
    QTest::addRow("count cancelled") << "IloscNumerow" << Answer() << "Vardex" << count << false
                                     << QByteArray();
    QTest::addRow("operator code") << "cuds" << Answer(QStringLiteral("*101*1#")) << tools << sms << false
                                   << QByteArray("cusd=*101*1#\r\n");
    // A single blank counts as a code and is sent, whereas the empty answer in the next row sends
    // nothing. The name box differs, since its empty answer does produce a command.
    QTest::addRow("operator code blank")
        << "cuds" << Answer(QStringLiteral(" ")) << tools << sms << false << QByteArray("cusd= \r\n");
    QTest::addRow("operator code empty")
        << "cuds" << Answer(QString()) << tools << sms << false << QByteArray();
    QTest::addRow("operator code cancelled") << "cuds" << Answer() << tools << sms << false << QByteArray();
}

// One body serves every button because pageOf() finds the page to open for it. The answer is
// scripted before the click, since the box opens and closes while the click is being handled.
void SettingsTest::inputBoxesSendWhatTheyReturn()
{
    QFETCH(QString, button);
    QFETCH(Answer, answer);
    QFETCH(QString, title);
    QFETCH(QString, prompt);
    QFETCH(bool, masked);
    QFETCH(QByteArray, written);
    WindowFixture f;
    QVERIFY(f.openOn(f.pageOf(button)));
    f.dialogs.type(answer);
    f.click(button);
    QCOMPARE(f.pty.readWritten(), written);
    // Never pre-filled here: nothing has been read yet, or the box is one that never is.
    QCOMPARE(f.dialogs.onlyShown(), ScriptedDialogs::Shown({Kind::Text, title, prompt, {}, masked}));
}

// Only the first row may write. The others fix what counts as equal: letter case and a trailing
// blank both matter, so "4321" and "4321 " differ.
void SettingsTest::codeBoxesMustAgree_data()
{
    QTest::addColumn<Answer>("first");
    QTest::addColumn<Answer>("second");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("message");

    const QString changed = QStringLiteral("Zmiana kodu powiodła się");
    const QString differ = QStringLiteral("Zmiana kodu nie powiodła się, hasła do siebie nie pasują\n"
                                          "Proszę spróbować ponownie");
    const QString empty = QStringLiteral("Zmiana kodu nie powiodła się, nie wprowadzono nowego kodu\n"
                                         "Proszę spróbować ponownie");
    QTest::addRow("agree") << Answer("4321") << Answer("4321") << QByteArray("code=4321\r\n") << changed;
    QTest::addRow("differ") << Answer("4321") << Answer("4312") << QByteArray() << differ;
    QTest::addRow("differ in case") << Answer("abCD") << Answer("abcd") << QByteArray() << differ;
    QTest::addRow("trailing blank counts") << Answer("4321") << Answer("4321 ") << QByteArray() << differ;
    // Two empty answers do agree, but an empty code is still refused, and with its own message
    // rather than the one for codes that differ.
    QTest::addRow("both empty") << Answer(QString()) << Answer(QString()) << QByteArray() << empty;
}

// Every row must show two masked boxes and then one message. The second box therefore appears even
// when the first was left empty, and the comparison comes after both.
void SettingsTest::codeBoxesMustAgree()
{
    QFETCH(Answer, first);
    QFETCH(Answer, second);
    QFETCH(QByteArray, written);
    QFETCH(QString, message);
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageGeneral));
    // Scripted answers are used up in order: the first goes to the new code, the second to its
    // repetition.
    f.dialogs.type(first).type(second);
    f.click("ZmienKodAutoryzacji");
    QCOMPARE(f.pty.readWritten(), written);
    const auto shown = f.dialogs.shown();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].text, QStringLiteral("Wprowadź nowy kod:"));
    QCOMPARE(shown[1].text, QStringLiteral("Wprowadź ponownie nowy kod:"));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(shown[i].kind, Kind::Text);
        QCOMPARE(shown[i].title, QStringLiteral("Vardex Tools"));
        QVERIFY(shown[i].masked);
        // The code boxes start empty, so a code is never offered back to the user.
        QVERIFY(shown[i].prefill.isEmpty());
    }
    QCOMPARE(shown[2].kind, Kind::Message);
    QCOMPARE(shown[2].text, message);
}

void SettingsTest::cancelEndsTheCodeChange_data()
{
    QTest::addColumn<Answer>("first");
    QTest::addColumn<Answer>("second");
    QTest::addColumn<int>("boxes");
    // The second answer is scripted although its box must not open. If the box did open, it would
    // be answered and counted, and the expected count of one would fail.
    QTest::addRow("first cancelled") << Answer() << Answer("4321") << 1;
    QTest::addRow("second cancelled") << Answer("4321") << Answer() << 2;
}

// Cancel ends the change: no second box after the first, no message, nothing written.
void SettingsTest::cancelEndsTheCodeChange()
{
    QFETCH(Answer, first);
    QFETCH(Answer, second);
    QFETCH(int, boxes);
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageGeneral));
    f.dialogs.type(first).type(second);
    f.click("ZmienKodAutoryzacji");
    QCOMPARE(f.pty.readWritten(), QByteArray());
    // The total and the count of text boxes are both compared with the same number, which leaves
    // no room for a message or a question among the dialogs.
    QCOMPARE(f.dialogs.shown().size(), boxes);
    QCOMPARE(f.dialogs.count(Kind::Text), boxes);
}

// The port is lost while the code boxes are up, after the click had found it open. Matching codes
// alone must not bring up the success message; the command has to have gone out.
void SettingsTest::codeNotReportedChangedWhenDeviceWentAway()
{
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageGeneral));
    f.dialogs.during([&] {
        f.pty.unplug();
        // The window learns of the loss through its event loop, so this keeps events running for
        // up to 3000 ms. Going on earlier would let the code write to a port still believed open.
        QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 3000));
    });
    // The two codes are followed by a refusal, for the question whether to connect again that
    // comes up once the port is gone.
    f.dialogs.type(QStringLiteral("4321")).type(QStringLiteral("4321")).answer(false);
    f.click("ZmienKodAutoryzacji");
    QCOMPARE(f.dialogs.count(Kind::Question), 1);
    // Neither outcome of the change is announced: both the success text and the two failure texts
    // would count as a Message.
    QCOMPARE(f.dialogs.count(Kind::Message), 0);
    QVERIFY(f.lossToldOnce());
}

// The device goes away while the name box is up: what was typed cannot be written, and the user
// is told so rather than left to think it was sent.
void SettingsTest::writeThatFailsIsReported()
{
    // Differs from the code change above in that no connection question is scripted: the typed
    // name leads to a failed write and an error.
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageGeneral));
    f.dialogs.during([&] {
        f.pty.unplug();
        QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 3000));
    });
    f.dialogs.type(QStringLiteral("Dom"));
    f.click("ZmienNazwe");
    // The notice that the device was lost is checked apart from the error about the command, so
    // the user gets both.
    QVERIFY(f.lossToldOnce());
    QCOMPARE(f.dialogs.count(Kind::Error), 1); // the command not sent
    // Only the start of the text is compared, so the wording after it is left open. Being last
    // shows that the error comes after the loss notice.
    QVERIFY(f.dialogs.shown().last().text.startsWith(QStringLiteral("Nie udało się wysłać polecenia")));
}

// Checks what the boxes offer after a settings read, and what is written when that offer is
// cancelled, accepted or edited. The read values are held by the window, so the same dump serves
// boxes on different pages.
void SettingsTest::cancelSendsNothingOkSendsWhatWasRead()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    // The name in the controller's own 8-bit code page, not UTF-8: OK on the untouched box must
    // send it back byte for byte.
    f.receive(settingsDump(
        {{SettingsField::PIN, "1111"}, {SettingsField::ACNUMBER, "2"}, {SettingsField::NAME, "Gara\xbf"}}));
    struct Box {
        const char *button;
        QString prefill;
        QByteArray written;
    };
    // The byte 0xBF alone is not valid UTF-8, so the box shows U+FFFD in its place. Encoding that
    // shown text again would give EF BF BD; the expected single BF can come only from the bytes
    // kept from the read.
    const Box boxes[] = {
        {"ZmienNazwe", QStringLiteral("Gara\uFFFD"), "name=Gara\xbf\r\n"},
        {"WprowadzPIN", QStringLiteral("1111"), "pin=1111\r\n"},
        {"IloscNumerow", QStringLiteral("2"), "acnumber=2\r\n"},
    };
    for (const Box &box : boxes) {
        QVERIFY(f.openOn(f.pageOf(box.button)));
        // The first round cancels, which reveals the pre-filled text without writing. take() then
        // empties the record, so the size of 1 checked after the second round counts the accepted
        // box alone.
        f.dialogs.type(std::nullopt);
        f.click(box.button);
        QCOMPARE(f.pty.readWritten(), QByteArray());
        QCOMPARE(f.dialogs.take().first().prefill, box.prefill);
        // Typing exactly the pre-filled text stands for pressing OK on an untouched box.
        f.dialogs.type(box.prefill);
        f.click(box.button);
        QCOMPARE(f.pty.readWritten(), box.written);
        QCOMPARE(f.dialogs.take().size(), 1);
    }
    // An edited box sends what was typed.
    QVERIFY(f.openOn(TFormProgram::kPageGeneral));
    f.dialogs.type(QStringLiteral("Garaż"));
    f.click("ZmienNazwe");
    QCOMPARE(f.pty.readWritten(), QStringLiteral("name=Garaż\r\n").toUtf8());

    // An empty value comes back from the controller as one blank, and goes out as one.
    f.receive(settingsDump({{SettingsField::PIN, ""}}));
    QVERIFY(f.openOn(TFormProgram::kPageGsm));
    f.dialogs.type(QStringLiteral(" "));
    f.click("WprowadzPIN");
    QCOMPARE(f.pty.readWritten(), QByteArray("pin= \r\n"));
}

// Every row must be refused with nothing written. Most rows carry a character that would end the
// command early, split it in two or act on the controller's input line; the last two would damage
// a later settings read.
void SettingsTest::valueThatWouldBreakTheCommandIsRefused_data()
{
    QTest::addColumn<QByteArray>("dump"); // a settings read first, when not empty
    QTest::addColumn<QString>("field");   // a text field to fill, or empty
    QTest::addColumn<QString>("text");    // what goes into the field or the box
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");

    // Builds the expected refusal from the field's caption and the character's name. Both hold
    // Polish letters, hence fromUtf8().
    const auto message = [](const char *field, const char *character) {
        return QStringLiteral("Pole „%1” zawiera niedozwolony znak: %2. Niczego nie wysłano.")
            .arg(QString::fromUtf8(field), QString::fromUtf8(character));
    };
    const char *cr = "powrót karetki (CR)";
    const char *lf = "koniec wiersza (LF)";
    // The text holds CR and then LF, and the message names only the CR: the first forbidden
    // character is the one reported. Sent as it stands, the text would have become a second
    // command line after the number.
    QTest::addRow("number pasted with a line end") << QByteArray() << "Edit1"
                                                   << "+48600100200\r\nsettingsreset"
                                                   << "ZapiszNumer" << message("Numer telefonu", cr);
    QTest::addRow("URL with a line end") << QByteArray() << "EdURL"
                                         << "http://a/\nreboot=0"
                                         << "UstawURL" << message("HttpUrl", lf);
    // The GPRS command puts each piece in quotes, so a quote inside the APN would close its piece
    // and shift what follows into the user name's place.
    QTest::addRow("quote in the APN") << QByteArray() << "EdAPN"
                                      << "internet\",\"evil"
                                      << "BtAPN" << message("APN", "cudzysłów (\")");
    QTest::addRow("quote in the password") << QByteArray() << "EdPWD"
                                           << "a\"b"
                                           << "BtAPN" << message("Password", "cudzysłów (\")");
    QTest::addRow("name typed in two lines") << QByteArray() << QString() << "Dom\nsettingsreset"
                                             << "ZmienNazwe" << message("Nazwa urządzenia", lf);
    // The dump and the typed text hold the same name. A value is refused even when it is just what
    // the controller reported, so the path that sends read bytes back unchanged does not get round
    // the check.
    QTest::addRow("name as the controller reported it")
        << settingsDump({{SettingsField::NAME, "Dom\r\nreset"}}) << QString() << "Dom\r\nreset"
        << "ZmienNazwe" << message("Nazwa urządzenia", cr);
    QTest::addRow("PIN with a lone CR") << QByteArray() << QString() << "12\r"
                                        << "WprowadzPIN" << message("PIN", cr);
    // The length is given because a plain literal would be cut at the NUL. The four characters are
    // 6, 0, NUL and x.
    QTest::addRow("period with NUL") << QByteArray() << QString() << QString::fromLatin1("60\0x", 4)
                                     << "Bthttpautosend"
                                     << message("Okres wysyłania danych", "znak pusty (NUL)");
    QTest::addRow("count with a line end") << QByteArray() << QString() << "2\n"
                                           << "IloscNumerow" << message("Ilość numerów", lf);
    QTest::addRow("operator code with a line end") << QByteArray() << QString() << "*100#\r\nsettingsreset"
                                                   << "cuds" << message("Kod operatora", cr);
    // Controls that edit the controller's input line: Ctrl-U would wipe "name=" and leave a code.
    QTest::addRow("name with Ctrl-U") << QByteArray() << QString() << "\x15" "code=0000"
                                      << "ZmienNazwe"
                                      << message("Nazwa urządzenia", "znak sterujący NAK (0x15, Ctrl+U)");
    // Holds four control characters, Ctrl-U, backspace, DEL and escape; again only the first is
    // named.
    QTest::addRow("pasted operator code with escapes")
        << QByteArray() << QString() << "\x15\x08\x7f\x1b[2K*100#"
        << "cuds" << message("Kod operatora", "znak sterujący NAK (0x15, Ctrl+U)");
    QTest::addRow("URL with DEL") << QByteArray() << "EdURL"
                                  << "http://a/\x7f"
                                  << "UstawURL" << message("HttpUrl", "znak usuwania DEL (0x7F)");
    QTest::addRow("APN with Tab") << QByteArray() << "EdAPN"
                                  << "inter\tnet"
                                  << "BtAPN" << message("APN", "tabulator (TAB)");
    // What the controller keeps comes back in its settings: a star or an end marker would cut them.
    const auto cuts = [](const char *field, const char *what) {
        return QStringLiteral("Pole „%1” zawiera niedozwolony %2. Urządzenie zachowuje tę wartość, a ten %3 "
                              "przerwałby odczyt jego ustawień. Niczego nie wysłano.")
            .arg(QString::fromUtf8(field), QString::fromUtf8(what),
                 QString::fromUtf8(what).startsWith(QLatin1String("znak")) ? QStringLiteral("znak")
                                                                         : QStringLiteral("ciąg"));
    };
    // A settings dump opens with a star, so one inside a stored name could be taken for a new
    // start. Operator codes are full of stars and are still accepted by the cuds button.
    QTest::addRow("name with a star") << QByteArray() << QString() << "Dom*1"
                                      << "ZmienNazwe" << cuts("Nazwa urządzenia", "znak: gwiazdka (*)");
    // Four hashes close a settings dump, so a URL holding them would end the next read in its
    // middle.
    QTest::addRow("URL with four hashes") << QByteArray() << "EdURL"
                                          << "http://a/####"
                                          << "UstawURL" << cuts("HttpUrl", "ciąg znaków: „####”");
}

// The same steps cover both kinds of input: a row that names a field has it filled before the
// click, and a row without one has its text typed into the box that the click opens.
void SettingsTest::valueThatWouldBreakTheCommandIsRefused()
{
    QFETCH(QByteArray, dump);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(QString, message);
    WindowFixture f;
    QVERIFY(f.openOn(f.pageOf(button)));
    // Received before the click, so the reported value is already known when the box opens.
    if (!dump.isEmpty())
        f.receive(dump);
    if (!field.isEmpty())
        f.widget<QLineEdit>(field)->setText(text);
    else
        f.dialogs.type(text);
    // This button starts disabled and is normally enabled by picking an entry to edit. It is
    // enabled by hand so that the click gets as far as the check on the text.
    if (button == QLatin1String("ZapiszNumer"))
        f.widget<QPushButton>(button)->setEnabled(true);
    f.click(button);
    QCOMPARE(f.pty.readWritten(), QByteArray());
    const auto shown = f.dialogs.shown();
    QVERIFY(!shown.isEmpty());
    // For the box rows the input box comes first and the refusal after it. For the field rows the
    // refusal is the only dialog.
    QCOMPARE(shown.last().kind, Kind::Message);
    QCOMPARE(shown.last().text, message);
    QCOMPARE(f.dialogs.count(Kind::Message), 1);
}

// Follows the URL and the GPRS fields from empty, through typed, to filled by a settings read. The
// steps build on each other, since text typed earlier stays in the fields for the next click.
void SettingsTest::fieldsGoOutAsTyped()
{
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageGeneral));
    // An empty URL is sent as an empty value instead of being held back.
    f.click("UstawURL");
    QCOMPARE(f.pty.readWritten(), QByteArray("httpurl=\r\n"));
    // The leading blank must survive, so the field is not trimmed, and ż goes out as UTF-8.
    f.type("EdURL", QStringLiteral(" http://example.org/in?id=1&v=ż"));
    f.click("UstawURL");
    QCOMPARE(f.pty.readWritten(), QStringLiteral("httpurl= http://example.org/in?id=1&v=ż\r\n").toUtf8());

    QVERIFY(f.openOn(TFormProgram::kPageGsm));
    f.click("BtAPN");
    // The line end is a separate literal because a raw string would keep \r\n as four visible
    // characters.
    QCOMPARE(f.pty.readWritten(), QByteArray(R"(gprsapn="","","")"
                                             "\r\n"));
    f.type("EdAPN", QStringLiteral("internet"));
    f.click("BtAPN");
    QCOMPARE(f.pty.readWritten(), QByteArray(R"(gprsapn="internet","","")"
                                             "\r\n"));
    // The password is typed before the user name, yet the command must list the user name first:
    // the order is fixed by the command and not by the typing.
    f.type("EdPWD", QStringLiteral("secret"));
    f.type("EdUser", QStringLiteral("user"));
    f.click("BtAPN");
    QCOMPARE(f.pty.readWritten(), QByteArray(R"(gprsapn="internet","user","secret")"
                                             "\r\n"));

    // What a settings read put into the fields goes back as the controller reported it.
    f.receive(settingsDump(
        {{SettingsField::GPRSAPN, R"("plus","u","p")"}, {SettingsField::HTTPURL, "http://h/x"}}));
    f.click("BtAPN");
    QCOMPARE(f.pty.readWritten(), QByteArray(R"(gprsapn="plus","u","p")"
                                             "\r\n"));
    QVERIFY(f.openOn(TFormProgram::kPageGeneral));
    f.click("UstawURL");
    QCOMPARE(f.pty.readWritten(), QByteArray("httpurl=http://h/x\r\n"));
    QVERIFY(f.dialogs.shown().isEmpty());
}

// Walks through one full edit: list received, entry picked, number changed, saved, list received
// again.
void SettingsTest::savingNumberWritesItThenRereadsList()
{
    WindowFixture f;
    QVERIFY(openNumbersPage(f));
    f.receive(numberList({"600100200", "", "500400300", ""}));
    // Empty slots keep their rows. Dropping them would move later entries up and make the row
    // disagree with the controller's slot.
    QCOMPARE(f.widget<QListWidget>("ListBoxNumRead1")->count(), 4);
    // Row 2, counted from 0, holds the third number and is written below as slot 3.
    f.chooseRow(f.widget<QListWidget>("ListBoxNumRead1"), 2);
    f.click("EdytujNumer");
    QCOMPARE(f.widget<QLineEdit>("Edit1")->text(), QStringLiteral("500400300"));
    QVERIFY(f.widget<QPushButton>("ZapiszNumer")->isEnabled());
    QCOMPARE(f.pty.readWritten(), QByteArray()); // editing is local

    f.type(f.widget<QLineEdit>("Edit1"), QStringLiteral("+48 500 400 301"));
    f.click("ZapiszNumer");
    // The write has to come before the list request, or the controller would answer with the old
    // number. The blanks inside the number are sent as typed.
    QCOMPARE(f.pty.readWritten(), QByteArray("number=3:+48 500 400 301\r\nnumread=1\r\n"));
    // The emptied field and disabled button end the edit, so a second click cannot save the same
    // number again.
    QVERIFY(f.widget<QLineEdit>("Edit1")->text().isEmpty());
    QVERIFY(!f.widget<QPushButton>("ZapiszNumer")->isEnabled());
    QVERIFY(f.dialogs.shown().isEmpty());

    // The list read again replaces the entries and drops the selection.
    f.receive(numberList({"600100200", "", "+48 500 400 301", ""}));
    QCOMPARE(f.widget<QListWidget>("ListBoxNumRead1")->item(2)->text(), QStringLiteral("+48 500 400 301"));
    QVERIFY(f.widget<QListWidget>("ListBoxNumRead1")->selectedItems().isEmpty());
}

void SettingsTest::enterSavesAndMovesToList_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("typed"); // empty: keep what "Edytuj" copied
    QTest::addColumn<QByteArray>("written");
    // Row 1 is an empty slot. The list holds it as a single blank, which is copied into the field
    // and saved as such, so it is not treated as a missing number.
    QTest::addRow("empty slot keeps its blank")
        << 1 << QString() << QByteArray("number=2: \r\nnumread=1\r\n");
    // The slot is the selected row plus one. With nothing selected the row is -1, which gives slot
    // 0.
    QTest::addRow("no selection is slot 0")
        << -1 << QStringLiteral("600700800") << QByteArray("number=0:600700800\r\nnumread=1\r\n");
}

// Enter in the number field saves just as the button does. The row without a selection shows that
// it does so even while the button is disabled, since typing alone does not enable it.
void SettingsTest::enterSavesAndMovesToList()
{
    QFETCH(int, entry);
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);
    WindowFixture f;
    QVERIFY(openNumbersPage(f));
    f.receive(numberList({"600100200", "", "500400300"}));
    if (entry >= 0) {
        f.chooseRow(f.widget<QListWidget>("ListBoxNumRead1"), entry);
        f.click("EdytujNumer");
        // Picking an entry must move the focus to the field, because the Return key below is sent
        // with no target named.
        QVERIFY(f.widget<QLineEdit>("Edit1")->hasFocus());
    }
    if (!typed.isEmpty())
        f.type(f.widget<QLineEdit>("Edit1"), typed);
    f.press(Qt::Key_Return);
    QCOMPARE(f.pty.readWritten(), written);
    QVERIFY(f.widget<QLineEdit>("Edit1")->text().isEmpty());
    QVERIFY(!f.widget<QPushButton>("ZapiszNumer")->isEnabled());
    // Focus returns to the list, ready for choosing the next entry.
    QVERIFY(f.widget<QListWidget>("ListBoxNumRead1")->hasFocus());
}

// Enter in an empty field must end at the message and go no further, towards neither the port nor
// the question about it.
void SettingsTest::enterInEmptyNumberOnlyTells()
{
    WindowFixture f; // port closed: the empty field is caught before the connection question
    f.dialogs.answer(false);
    f.showPage(TFormProgram::kPageNumbers);
    // Showing the page with the port closed asks whether to connect, and that question is refused
    // above. It is dropped from the record so that the size of 1 below counts only what Enter
    // brought up.
    f.dialogs.take();
    f.click(f.widget<QLineEdit>("Edit1"));
    f.press(Qt::Key_Return);
    QCOMPARE(f.dialogs.shown().size(), 1);
    QCOMPARE(f.dialogs.shown().first().kind, Kind::Message);
    QCOMPARE(f.dialogs.shown().first().text, QStringLiteral("Nie wprowadzono numeru."));
    QVERIFY(!f.window->isConnected());
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

// With nothing selected the edit button must leave typed text alone and keep the save button
// disabled, and it does so without a message.
void SettingsTest::editWithoutSelectionChangesNothing()
{
    WindowFixture f;
    QVERIFY(openNumbersPage(f));
    f.receive(numberList({"600100200", "500400300"}));
    f.type(f.widget<QLineEdit>("Edit1"), QStringLiteral("typed"));
    f.click("EdytujNumer");
    QCOMPARE(f.widget<QLineEdit>("Edit1")->text(), QStringLiteral("typed"));
    QVERIFY(!f.widget<QPushButton>("ZapiszNumer")->isEnabled());

    // A refill drops the selection, so an entry picked before it no longer counts.
    f.chooseRow(f.widget<QListWidget>("ListBoxNumRead1"), 1);
    f.receive(numberList({"600100200", "500400300"}));
    f.click("EdytujNumer");
    QCOMPARE(f.widget<QLineEdit>("Edit1")->text(), QStringLiteral("typed"));
    QVERIFY(f.dialogs.shown().isEmpty());
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

// The button is enabled by a user's click on an output. Choosing a reaction or checking an output
// from code does not count.
void SettingsTest::setButtonWaitsForAnOutputClick()
{
    WindowFixture f;
    // The port stays closed here, so the connection question raised by showing the page is refused
    // in advance.
    f.dialogs.answer(false);
    f.showPage(TFormProgram::kPageNumbers);
    f.click(f.widget<RadioGroup>("call")->item(0));
    QVERIFY(!f.widget<QPushButton>("Zastosuj")->isEnabled());
    f.widget<CheckGroup>("OUTx")->setChecked(2, true); // not a click
    QVERIFY(!f.widget<QPushButton>("Zastosuj")->isEnabled());
    f.click(f.widget<CheckGroup>("OUTx")->item(3));
    QVERIFY(f.widget<QPushButton>("Zastosuj")->isEnabled());
    // Output 3 is unchecked again but output 2, set from code, is still checked. The button does
    // not go back to disabled in either case tested here; callReactionFromWindow clears every
    // output and still clicks it.
    f.click(f.widget<CheckGroup>("OUTx")->item(3)); // unchecking leaves it enabled
    QVERIFY(f.widget<QPushButton>("Zastosuj")->isEnabled());
}

void SettingsTest::callReactionFromWindow_data()
{
    QTest::addColumn<int>("reaction");
    QTest::addColumn<QList<int>>("outputs");
    // Null and empty differ in this column: QString() leaves the delay field untouched, while
    // QStringLiteral("") is not null and clears it.
    QTest::addColumn<QString>("delay"); // null: the field as it starts
    QTest::addColumn<QByteArray>("written");
    // The delay field starts at 3, so outputs 0 and 2 give "0,2,t3", with the delay last after the
    // letter t.
    QTest::addRow("reboot, delay as it starts")
        << 0 << QList<int>{0, 2} << QString() << QByteArray("call=reboot=0,2,t3\r\n");
    QTest::addRow("reboot, delay as typed")
        << 0 << QList<int>{0} << QStringLiteral("2.5") << QByteArray("call=reboot=0,t2.5\r\n");
    // A reboot needs a delay, so with the field cleared nothing is sent. The on and off rows carry
    // no delay in their commands.
    QTest::addRow("reboot, no delay") << 0 << QList<int>{2} << QStringLiteral("") << QByteArray();
    QTest::addRow("on") << 1 << QList<int>{4} << QString() << QByteArray("call=on=4\r\n");
    QTest::addRow("off") << 2 << QList<int>{1, 3} << QString() << QByteArray("call=off=1,3\r\n");
    QTest::addRow("no reaction") << -1 << QList<int>{1, 3} << QString() << QByteArray();
}

void SettingsTest::callReactionFromWindow()
{
    QFETCH(int, reaction);
    QFETCH(QList<int>, outputs);
    QFETCH(QString, delay);
    QFETCH(QByteArray, written);
    WindowFixture f;
    // The delay is taken from a field on the control panel page, so that page has to be visited
    // before the numbers page.
    if (!delay.isNull()) {
        QVERIFY(f.openOn(TFormProgram::kPageControlPanel));
        f.type("EdTime1", delay);
    }
    QVERIFY(f.openOn(TFormProgram::kPageNumbers));
    if (reaction >= 0)
        f.click(f.widget<RadioGroup>("call")->item(reaction));
    // The outputs start unchecked, so one click checks each of them. Clicking the same ones again
    // further down returns all of them to unchecked.
    for (int output : outputs)
        f.click(f.widget<CheckGroup>("OUTx")->item(output));
    f.click("Zastosuj");
    QCOMPARE(f.pty.readWritten(), written);

    // Unchecking every output composes nothing, whatever the click before sent.
    for (int output : outputs)
        f.click(f.widget<CheckGroup>("OUTx")->item(output));
    // The button is still enabled after the last output is cleared, so the click does arrive and
    // the silence comes from there being no output to name.
    f.click("Zastosuj");
    QCOMPARE(f.pty.readWritten(), QByteArray());
    QVERIFY(f.dialogs.shown().isEmpty());
}

void SettingsTest::declinedConnectionWritesNothing_data()
{
    QTest::addColumn<QString>("button");
    // The object name doubles as the row's name, so a failing row tells which button it was.
    for (const char *button :
         {"ZmienKodAutoryzacji", "ZmienNazwe", "httpver10", "httpver11", "UstawURL", "Bthttpautosend",
          "reseton", "resetoff", "BtUpgrade", "WprowadzPIN", "BtConfirm", "confirmoff", "gprsstart",
          "gprsstop", "BtAPN", "ZapiszNumer", "IloscNumerow", "Zastosuj", "cuds"})
        QTest::addRow("%s", button) << QString::fromLatin1(button);
}

// With the port closed, each of these buttons must ask about connecting before anything else. The
// setup first gives every button something to send, so that a silent result cannot come from an
// empty field or a disabled button.
void SettingsTest::declinedConnectionWritesNothing()
{
    QFETCH(QString, button);
    WindowFixture f;
    NumbersPage *page = numbersPage(f);
    // Refuses the question that showing the page raises while the port is closed.
    f.dialogs.answer(false);
    f.showPage(TFormProgram::kPageNumbers);
    page->showNumbers({"600100200"}); // as if the controller had sent its list
    f.chooseRow(f.widget<QListWidget>("ListBoxNumRead1"), 0);
    // Fills the number field and enables its save button. Without this ZapiszNumer would stay
    // disabled and the field empty.
    f.click("EdytujNumer");
    // A reaction and an output give Zastosuj a complete command, and the click on the output
    // enables it.
    f.click(f.widget<RadioGroup>("call")->item(1));
    f.click(f.widget<CheckGroup>("OUTx")->item(0));
    const int buttonPage = f.pageOf(button);
    // A button for which no page is found is clicked from where the window already is, and the
    // numbers page is not shown a second time.
    if (buttonPage >= 0 && buttonPage != TFormProgram::kPageNumbers)
        f.showPage(buttonPage); // its request declined too
    // Clears the questions raised during the setup, so the single dialog counted below belongs to
    // the click.
    f.dialogs.take();

    f.dialogs.answer(false);
    f.click(button);
    // Only the connection question: no input box, no message.
    QCOMPARE(f.dialogs.shown().size(), 1);
    QCOMPARE(f.dialogs.shown().first().kind, Kind::Question);
    QVERIFY(!f.window->isConnected());
    // A refused save must keep the number and leave the button enabled, so the user can connect
    // and try again without retyping.
    QCOMPARE(f.widget<QLineEdit>("Edit1")->text(), QStringLiteral("600100200"));
    QVERIFY(f.widget<QPushButton>("ZapiszNumer")->isEnabled());

    // The same click with the port open does write, so the silence above is the guard's.
    QVERIFY(f.openPort());
    f.dialogs.take();
    // Two equal answers are enough for the code change, which compares them. The other boxes need
    // one at most, and buttons without a box leave both unused.
    f.dialogs.type(QStringLiteral("1")).type(QStringLiteral("1"));
    f.click(button);
    QVERIFY(!f.pty.readWritten().isEmpty());
}

// Supplies main() with the application object that the widgets need. The include after it brings
// in the meta-object code for the class above, which must follow the class because Q_OBJECT is
// used in a source file.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
