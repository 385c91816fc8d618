// The pages on their own against a fake session: a click asks a composer for its bytes and hands
// them to the session, with no main window and no serial line.
#include "fakesession.h"
#include "windowfixture.h"

#include "control/eventspage.h"
#include "control/outputspanel.h"
#include "settings/generalsettingspage.h"
#include "settings/gsmsettingspage.h"
#include "settings/numberspage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QTest>

#include <memory>

namespace {

// Clicks a control on a page shown as its own window and compares the bytes that reach the session
// with a table of expected commands. A row names its page by this enum, createPage builds it on a
// FakeSession, findButton finds the control and WindowDriver clicks it. The same rows run again
// with the session disconnected, when nothing may be written and no box may open. The last test is
// about an output's check box, which must fall back when its command did not go out.
enum class Page { General, Gsm, Numbers, Events, Outputs };

// The page writes to this session when clicked later, so the session must outlive the page.
std::unique_ptr<QWidget> createPage(Page page, Session &session)
{
    switch (page) {
    case Page::General:
        return std::make_unique<GeneralSettingsPage>(session);
    case Page::Gsm:
        return std::make_unique<GsmSettingsPage>(session);
    case Page::Numbers:
        return std::make_unique<NumbersPage>(session);
    case Page::Events:
        return std::make_unique<EventsPage>(session);
    case Page::Outputs:
        return std::make_unique<OutputsPanel>(session);
    }
    // Each enumerator returns above; with no default label, the compiler can warn when a new page
    // has no case.
    return nullptr;
}

// A button by its name, or, for an item of a check group, by its caption.
QAbstractButton *findButton(const QWidget *page, const QString &name)
{
    // The object name wins; captions are searched only when no button at any depth has that name.
    if (auto *named = page->findChild<QAbstractButton *>(name))
        return named;
    for (auto *button : page->findChildren<QAbstractButton *>()) {
        if (shownCaption(button->text()) == name)
            return button;
    }
    // Callers check for null before they click.
    return nullptr;
}

} // namespace

// Lets addColumn and QFETCH carry a Page; the macro specializes a Qt template, so it stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Page)

class PagesTest : public QObject {
    Q_OBJECT
private slots:
    void clickWritesComposedCommand_data();
    void clickWritesComposedCommand();
    // Sharing the rows means that a command added to the table is also tested with the guard
    // declined.
    void declinedGuardWritesNothing_data() { clickWritesComposedCommand_data(); }
    void declinedGuardWritesNothing();
    void outputSwitchNotWrittenGoesBack_data();
    void outputSwitchNotWrittenGoesBack();

private:
    // The page shown as its own window, with the session it talks to.
    struct ShownPage {
        // Declared before the page, so it is destroyed after it.
        FakeSession session;
        std::unique_ptr<QWidget> page;
    };
    static void show(ShownPage &shown, Page page);
};

// QVERIFY returns without a value, so this has to be void and hands the page back through shown.
void PagesTest::show(ShownPage &shown, Page page)
{
    shown.page = createPage(page, shown.session);
    shown.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.page.get()));
}

// The buttons whose command takes what was typed, chosen or held; those with a fixed command have
// their rows in tst_fixedcommands.
void PagesTest::clickWritesComposedCommand_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("typed"); // the answers of the input boxes, in order
    QTest::addColumn<QByteArray>("written");
    QTest::addRow("URL") << Page::General << "UstawURL" << QStringList() << QByteArray("httpurl=\r\n");
    QTest::addRow("name") << Page::General << "ZmienNazwe" << QStringList{"Garaż"}
                          << QByteArray("name=Garaż\r\n");
    QTest::addRow("period") << Page::General << "Bthttpautosend" << QStringList{"60"}
                            << QByteArray("httpautosend=60\r\n");
    QTest::addRow("code") << Page::General << "ZmienKodAutoryzacji" << QStringList{"1234", "1234"}
                          << QByteArray("code=1234\r\n");
    QTest::addRow("PIN") << Page::Gsm << "WprowadzPIN" << QStringList{"1111"} << QByteArray("pin=1111\r\n");
    QTest::addRow("GPRS parameters") << Page::Gsm << "BtAPN" << QStringList()
                                     << QByteArray("gprsapn=\"\",\"\",\"\"\r\n");

    QTest::addRow("number count") << Page::Numbers << "IloscNumerow" << QStringList{"2"}
                                  << QByteArray("acnumber=2\r\n");
    QTest::addRow("VIN threshold") << Page::Events << "BtVIN" << QStringList{"12.5"}
                                   << QByteArray("vinset=12.5\r\n");
    QTest::addRow("VIN hysteresis") << Page::Events << "BtHis" << QStringList{"1"}
                                    << QByteArray("vinhis=1\r\n");
    QTest::addRow("input polarity") << Page::Events << "downinpd" << QStringList()
                                    << QByteArray("downinpd=0,1,2,3\r\n");
    QTest::addRow("input monitoring")
        << Page::Events << "Button1" << QStringList() << QByteArray("monitoroff=0,1,2,3\r\n");

    QTest::addRow("output on, then status")
        << Page::Outputs << "OUT2" << QStringList() << QByteArray("on=2\r\ninpread\r\n");
}

void PagesTest::clickWritesComposedCommand()
{
    QFETCH(Page, page);
    QFETCH(QString, button);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, written);
    ShownPage shown;
    show(shown, page);
    // Queued before the click, because the boxes open while the click is being handled.
    for (const QString &text : typed)
        shown.session.scriptedDialogs.type(text);

    auto *target = findButton(shown.page.get(), button);
    QVERIFY(target);
    WindowDriver::click(target); // through the page's own window

    // Compares everything written, so an extra command fails the row as well as a wrong one.
    QCOMPARE(shown.session.written, written);
    // An answer left over means that an expected box never opened.
    QCOMPARE(shown.session.scriptedDialogs.unanswered(), 0);
    QVERIFY(shown.session.guards > 0);
}

void PagesTest::declinedGuardWritesNothing()
{
    QFETCH(Page, page);
    QFETCH(QString, button);
    ShownPage shown;
    show(shown, page);
    // Changed after the page is up, so it is the click that meets the refusal.
    shown.session.connected = false;

    auto *target = findButton(shown.page.get(), button);
    QVERIFY(target);
    WindowDriver::click(target); // through the page's own window

    QCOMPARE(shown.session.written, QByteArray());
    // The guard comes first: no box asks for a value that could not be sent.
    QVERIFY(shown.session.scriptedDialogs.shown().isEmpty());
}

void PagesTest::outputSwitchNotWrittenGoesBack_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("writable");
    // Only one condition fails in each row: here the write itself would succeed, below the guard
    // agrees and the write fails.
    QTest::addRow("guard declined") << false << true;
    QTest::addRow("write failed") << true << false;
}

void PagesTest::outputSwitchNotWrittenGoesBack()
{
    QFETCH(bool, connected);
    QFETCH(bool, writable);
    ShownPage shown;
    show(shown, Page::Outputs);
    shown.session.connected = connected;
    shown.session.writable = writable;

    // Ticking and unticking: either way the check keeps what it showed before the click.
    auto *check = qobject_cast<QCheckBox *>(findButton(shown.page.get(), QStringLiteral("OUT1")));
    // Null also when OUT1 is a button but not a check box.
    QVERIFY(check);
    for (const bool before : {false, true}) {
        // Setting the state from code must not act as a click: the guard count below would exceed
        // two.
        check->setChecked(before);
        WindowDriver::click(check);
        QCOMPARE(check->isChecked(), before);
    }
    // One guard for each of the two clicks, also when the write fails after it.
    QCOMPARE(shown.session.guards, 2);
    QCOMPARE(shown.session.written, QByteArray());
}

QTEST_MAIN(PagesTest)
#include "tst_pages.moc"
