// The main window on a screen of 1024 × 700, the smallest it is made for (CTest gives this test
// such a screen): it opens to fit with the status bar in sight, the console takes the room of a
// larger window, the pages scroll in a smaller one, and the other windows open over it.
#include "windowfixture.h"

#include "overview/settingsoverviewwindow.h"

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

class WindowFitTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithinTheScreenWithTheStatusBarInSight();
    void consoleTakesTheRoomAndPagesScroll();
    void overviewOpensOverTheMainWindow();
};

namespace {
// Where a widget is on the screen.
QRect onScreen(const QWidget *widget)
{
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}
} // namespace

void WindowFitTest::opensWithinTheScreenWithTheStatusBarInSight()
{
    WindowFixture f;
    const QRect screen = f.window->screen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(1024, 700));
    QVERIFY2(screen.contains(f.window->frameGeometry()),
             qPrintable(QStringLiteral("%1 × %2 at %3, %4")
                            .arg(f.window->frameGeometry().width())
                            .arg(f.window->frameGeometry().height())
                            .arg(f.window->frameGeometry().x())
                            .arg(f.window->frameGeometry().y())));
    QCOMPARE(f.window->width(), 940); // the design width, where it fits

    // The loss of the connection is told down there.
    QStatusBar *bar = f.window->statusBar();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->height() > 0);
    QVERIFY(screen.contains(onScreen(bar)));
    for (const char *name : {"Status", "ComboBox", "SendBtn", "Memo"}) {
        QWidget *widget = f.widget(QString::fromLatin1(name));
        QVERIFY2(widget->isVisible() && screen.contains(onScreen(widget)), name);
    }
    QVERIFY(f.widget("Memo")->height() >= 96);
    // Every page's controls can be reached: the status grid's page is whole, or scrolls to it.
    f.showPage(TFormProgram::kPageControlPanel);
    auto *scroll = f.widget<QScrollArea>("PageScroll");
    QWidget *grid = f.widget("StringGrid1");
    scroll->ensureWidgetVisible(grid);
    QVERIFY(scroll->viewport()->rect().intersects(QRect(grid->mapTo(scroll->viewport(), QPoint(0, 0)), grid->size())));
}

void WindowFitTest::consoleTakesTheRoomAndPagesScroll()
{
    WindowFixture f;
    auto *pages = f.widget<QTabWidget>("PageControl");
    auto *scroll = f.widget<QScrollArea>("PageScroll");
    QWidget *memo = f.widget("Memo");

    f.window->resize(1000, 690);
    QTRY_COMPARE(f.window->height(), 690);
    QCOMPARE(pages->height(), 351);
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    const int consoleHeight = memo->height();

    f.window->resize(1000, 900); // larger than the screen: as a window manager may allow
    QTRY_COMPARE(f.window->height(), 900);
    QCOMPARE(pages->height(), 351);
    QCOMPARE(memo->height(), consoleHeight + 210);

    // Smaller than the design: the console keeps its least, the pages scroll.
    f.window->resize(1000, 480);
    QTRY_COMPARE(f.window->height(), 480);
    QVERIFY(memo->height() >= 96);
    QVERIFY(scroll->height() < 351);
    QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
    QVERIFY(f.window->statusBar()->isVisible());
}

void WindowFitTest::overviewOpensOverTheMainWindow()
{
    WindowFixture f;
    f.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Przegląd ustawień"));
    SettingsOverviewWindow *overview = f.window->settingsOverview();
    QVERIFY(QTest::qWaitForWindowExposed(overview));
    const QRect screen = f.window->screen()->availableGeometry();
    QVERIFY(screen.contains(overview->frameGeometry()));
    // No room beside it on this screen: centred over it.
    const QPoint offset = overview->frameGeometry().center() - f.window->frameGeometry().center();
    QVERIFY2(offset.manhattanLength() < 40,
             qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(WindowFitTest)
#include "tst_windowfit.moc"
