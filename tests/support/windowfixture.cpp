/*
 * Drives the main window in tests by sending mouse and key events to top-level windows, and reads
 * back what the window shows. The constructor settles the history database before start() creates
 * the window; the other methods need that window. Named lookups lead to the widget overloads, and
 * most clicks end in one click() that maps a widget's point into its window. Keys go to whichever
 * window has the keyboard, so type() clicks its field first. The wait methods run the event loop
 * until the console has what is expected or the time is up.
 */
#include "windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>

namespace {
// The window that takes key presses: the focus window, or the active one.
QWindow *keyboardWindow()
{
    if (QWindow *focused = QGuiApplication::focusWindow())
        return focused;
    QWidget *active = QApplication::activeWindow();
    return active ? active->windowHandle() : nullptr;
}
} // namespace

WindowDriver::WindowDriver()
{
    // An empty value counts as unset. The variable belongs to the process, so the first driver
    // sets it and later ones find it set.
    if (qEnvironmentVariableIsEmpty("VARDEX_DATABASE"))
        qputenv("VARDEX_DATABASE", temporaryHistoryPath().toUtf8());
}

QString WindowDriver::temporaryHistoryPath()
{
    // Static, so every driver in the process gets the same folder, which lasts until the process
    // exits.
    static const QTemporaryDir folder;
    return folder.filePath(QStringLiteral("history.sqlite"));
}

void WindowDriver::start(const QString &devicePath)
{
    window = std::make_unique<TFormProgram>(dialogs, devicePath, nullptr, settingsFile());
    window->show();
    window->activateWindow();
    // A failed check here returns from this helper only; the calling test runs on unless it looks
    // for the failure itself.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void WindowDriver::click(const QString &name)
{
    auto *target = widget(name);
    QVERIFY2(target, qPrintable(name));
    click(target);
}

namespace {
// Where a click takes: the middle of a widget, but a check box or radio button takes clicks only
// on its box and its caption, not on the rest of its width.
QPoint clickPoint(QWidget *target)
{
    const auto *button = qobject_cast<QAbstractButton *>(target);
    const bool check = qobject_cast<QCheckBox *>(target);
    if (!button || !(check || qobject_cast<QRadioButton *>(target)))
        return target->rect().center();
    // The style works out the clickable area from the caption and icon, which initFrom() doesn't
    // fill in, so they are copied from the button.
    QStyleOptionButton option;
    option.initFrom(target);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const auto element = check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect;
    return target->style()->subElementRect(element, &option, target).center();
}
} // namespace

void WindowDriver::click(QWidget *target, std::optional<QPoint> at)
{
    QVERIFY(target);
    QVERIFY2(target->isVisible(), qPrintable(target->objectName() + QStringLiteral(" is not in sight")));
    QWidget *top = target->window();
    // A click into another window makes it the active one, as the window manager does.
    if (!top->isActiveWindow() && !(top->windowFlags() & Qt::Popup)) {
        top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(top));
    }
    // The point is in the target's own coordinates: with the target at (10, 20) in its window, (5,
    // 5) is clicked at (15, 25).
    const QPoint point = target->mapTo(top, at.value_or(clickPoint(target)));
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
}

namespace {
// Where a point of the widget is in its top-level window, the coordinates of its QWindow.
QPoint windowPoint(QWidget *target, QPoint at)
{
    return target->mapTo(target->window(), at);
}
} // namespace

void WindowDriver::doubleClick(QWidget *target, QPoint at)
{
    QVERIFY(target && target->isVisible());
    QTest::mouseDClick(target->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       windowPoint(target, at));
}

void WindowDriver::drag(QWidget *target, QPoint from, QPoint to)
{
    QVERIFY(target && target->isVisible());
    QWindow *window = target->window()->windowHandle();
    // The widget pressed keeps receiving the mouse until the release, so the end point may lie
    // outside it.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, windowPoint(target, from));
    QTest::mouseMove(window, windowPoint(target, to));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, windowPoint(target, to));
}

void WindowDriver::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Looked up anew for each key, so a key following one that opened a dialog goes to that
    // dialog.
    QWindow *target = keyboardWindow();
    QVERIFY2(target, "no window has the keyboard");
    QTest::keyClick(target, key, modifiers);
}

void WindowDriver::typeText(const QString &text)
{
    // Looked up once: the whole text goes to this window, even past a Return.
    QWindow *target = keyboardWindow();
    QVERIFY2(target, "no window has the keyboard");
    for (const QChar c : text) {
        if (c == u'\n') {
            QTest::keyClick(target, Qt::Key_Return);
            continue;
        }
        // Qt's key code for a character key is its upper-case code point; the text is what it types.
        const auto key = Qt::Key(c.toUpper().unicode());
        // "a" and "A" share one key code and differ in Shift and in the text sent; digits and
        // signs go without Shift.
        const Qt::KeyboardModifiers shift = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Click, target, key, QString(c), shift);
    }
}

void WindowDriver::type(const QString &name, const QString &text)
{
    auto *field = widget(name);
    QVERIFY2(field, qPrintable(name));
    type(field, text);
}

void WindowDriver::type(QWidget *field, const QString &text)
{
    click(field);
    // In a compound field the focus may sit on an inner widget, which counts too.
    QVERIFY2(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()),
             qPrintable(field->objectName() + QStringLiteral(" took no focus")));
    // Clearing comes before typing, so an empty text leaves the field empty.
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    typeText(text);
}

namespace {
QAction *actionCaptioned(const QList<QAction *> &actions, const QString &caption)
{
    for (QAction *action : actions) {
        // "&Plik" matches "Plik". The first match wins, and every "&" is dropped, doubled ones
        // included.
        if (QString(action->text()).remove(u'&') == caption)
            return action;
    }
    return nullptr;
}
} // namespace

void WindowDriver::chooseMenu(const QString &menu, const QString &item)
{
    QMenuBar *bar = window->menuBar();
    QAction *entry = actionCaptioned(bar->actions(), menu);
    QVERIFY2(entry, qPrintable(menu));
    click(bar, bar->actionGeometry(entry).center());
    if (item.isEmpty())
        return;
    QMenu *popup = entry->menu();
    // The item's place can be clicked only once the menu is on screen. An entry without a menu
    // fails here before anything is waited for.
    QVERIFY2(popup && QTest::qWaitFor([popup] { return popup->isVisible(); }), qPrintable(menu));
    QAction *choice = actionCaptioned(popup->actions(), item);
    QVERIFY2(choice, qPrintable(item));
    click(popup, popup->actionGeometry(choice).center());
}

void WindowDriver::showPage(int index)
{
    QTabBar *tabs = widget<QTabWidget>(QStringLiteral("PageControl"))->tabBar();
    // A hidden tab has no place to click; an index out of range fails here too.
    QVERIFY(tabs->isTabVisible(index));
    click(tabs, tabs->tabRect(index).center());
}

int WindowDriver::pageOf(const QString &name) const
{
    const auto *pages = widget<QTabWidget>(QStringLiteral("PageControl"));
    const QWidget *target = widget(name);
    // An unknown name skips the loop and gives -1.
    for (int index = 0; target && index < pages->count(); ++index) {
        if (pages->widget(index)->isAncestorOf(target))
            return index;
    }
    return -1;
}

void WindowDriver::chooseRow(QListWidget *list, int row)
{
    QVERIFY(list && list->item(row));
    list->scrollToItem(list->item(row)); // as the wheel would
    // Taken after the scrolling, which moves the row. The rectangle is in the viewport's
    // coordinates, so the click goes to the viewport and not to the list around it.
    const QRect rect = list->visualItemRect(list->item(row));
    QVERIFY2(list->viewport()->rect().contains(rect.center()), "the row is not in sight");
    click(list->viewport(), rect.center());
}

QStringList WindowDriver::connectionNotes() const
{
    QStringList notes;
    const ConsoleModel &console = window->console();
    // The range covers the whole console, and the extra one takes in a note placed right at its
    // end.
    for (const ConsoleNotes::Sent &note : console.notes().sentBetween(0, console.buffer().size() + 1))
        if (note.kind == ConsoleNotes::Kind::Connection)
            notes.append(note.text);
    return notes;
}

QString WindowDriver::awayNotice() const
{
    auto *notice = widget<QLabel>(QStringLiteral("AwayNotice"));
    // Asks whether the label would show if the window did, so a hidden main window doesn't empty
    // the answer.
    return notice && notice->isVisibleTo(window.get()) ? notice->text() : QString();
}

bool WindowDriver::lossToldOnce() const
{
    const QString lost = QStringLiteral("Utracono połączenie z urządzeniem");
    const auto boxes = std::count_if(dialogs.shown().begin(), dialogs.shown().end(),
                                     [&](const ScriptedDialogs::Shown &shown) { return shown.text.contains(lost); });
    const QStringList notes = connectionNotes();
    const auto told = std::count_if(notes.begin(), notes.end(), [&](const QString &note) { return note.startsWith(lost); });
    // The notes add up over the whole console, so a second loss in the same window makes this
    // false.
    return boxes == 0 && told == 1 && awayNotice().startsWith(lost);
}

bool WindowDriver::openPort()
{
    // The button toggles: clicking it with the port open would close it.
    if (!window->isConnected())
        click(QStringLiteral("OpenComBtn"));
    return window->isConnected();
}

void WindowFixture::receive(const QByteArray &bytes)
{
    // Worked out before writing, or bytes already taken in would count twice: 100 held and 40 sent
    // means waiting for 140.
    const qsizetype target = window->consoleBuffer().size() + bytes.size();
    pty.write(bytes);
    waitForConsole(target);
    // Delivers events already queued, so what the bytes set off has run before the test looks.
    QCoreApplication::sendPostedEvents();
}

bool WindowFixture::openOn(int page)
{
    if (!openPort())
        return false;
    // Returns before the read below, so whatever opening the port wrote is still there for the
    // test.
    if (page < 0) // the top bar and the command bar are on every page
        return true;
    showPage(page);
    pty.readWritten();
    return widget<QTabWidget>(QStringLiteral("PageControl"))->currentIndex() == page;
}

bool WindowDriver::waitForConsole(qsizetype size, int timeoutMs)
{
    return QTest::qWaitFor([&] { return window->consoleBuffer().size() >= size; }, timeoutMs);
}

bool WindowDriver::waitForConsoleEnd(QByteArrayView tail, int timeoutMs)
{
    // An ending already in place is accepted at once, even if it came before the test's last step.
    return QTest::qWaitFor([&] { return window->consoleBuffer().bytes().endsWith(tail); }, timeoutMs);
}
