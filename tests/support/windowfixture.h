#pragma once

#include "pseudoterminal.h"
#include "scripteddialogs.h"
#include "shell/formprogram.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

class QListWidget;

// A caption as the user reads it: without the "&" that marks its mnemonic ("&&" shows one "&").
inline QString shownCaption(QString caption)
{
    return caption.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(u'&').replace(u'\x01', u'&');
}

// The main window with scripted dialogs, and what the user's hands do with it. Every click and
// key goes to the top-level window's QWindow, the way the window system delivers it: a click lands
// on whatever is at that point of the window, a key goes to the widget that has the focus. The
// fixtures below give the window its controller.
struct WindowDriver {
    ScriptedDialogs dialogs;
    // The window records its reads and writes: never in the user's history. A test that names
    // its own database (VARDEX_DATABASE) keeps it; every other goes to a folder of this process's.
    WindowDriver();
    static QString temporaryHistoryPath();
    // The window's own settings (the history database it was told): a file of this driver's,
    // never the user's configuration.
    QTemporaryDir configFolder;
    QString settingsFile() const { return configFolder.filePath(QStringLiteral("vardextools.conf")); }
    std::unique_ptr<TFormProgram> window;

    template <typename T = QWidget> T *widget(const QString &name) const { return window->findChild<T *>(name); }

    // A left click on the middle of the named widget, or of a child widget, or at a point of it.
    void click(const QString &name);
    static void click(QWidget *target, std::optional<QPoint> at = {});
    static void doubleClick(QWidget *target, QPoint at);
    // Presses the left button at one point of the widget, moves to the other and lets go there.
    static void drag(QWidget *target, QPoint from, QPoint to);
    // Keys to the window that has the keyboard focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Types text as key presses, "\n" as Return.
    static void typeText(const QString &text);
    // Clicks into the named text field (a line edit, an editable combo box, a memo), selects all
    // it holds and types text over it.
    void type(const QString &name, const QString &text);
    static void type(QWidget *field, const QString &text);
    // Clicks a menu of the menu bar, then an item of it; with no item, the bar's own item.
    void chooseMenu(const QString &menu, const QString &item = {});
    // Clicks the page's tab.
    void showPage(int index);
    // The index of the page that holds the named widget, -1 for none.
    int pageOf(const QString &name) const;
    // Clicks the row of a list.
    static void chooseRow(QListWidget *list, int row);
    // Opens the port through "OPEN/CLOSE COM port"; true when it is open.
    bool openPort();
    // Waits until the console holds at least size bytes.
    bool waitForConsole(qsizetype size, int timeoutMs = 3000);
    // Waits until the console ends with the given bytes.
    bool waitForConsoleEnd(QByteArrayView tail, int timeoutMs = 5000);
    // The console's notes of what happened to the connection, in order.
    QStringList connectionNotes() const;
    // The status bar's notice of a device away; empty while none shows.
    QString awayNotice() const;
    // The device lost, told as the window tells it: once in the console's notes and in the status
    // bar while it is away, never in a box to click.
    bool lossToldOnce() const;

protected:
    // Creates the window, shows it and makes it the active window.
    void start(const QString &devicePath);
};

// The main window on a pseudo-terminal controller.
struct WindowFixture : WindowDriver {
    Pty pty;

    WindowFixture() { start(pty.slavePath()); }
    // The window goes before its device, as it would at exit.
    ~WindowFixture() { window.reset(); }

    // Bytes from the controller, then lets the program take them in and do what they call for
    // from the event loop (a code box, an error).
    void receive(const QByteArray &bytes);
    // Opens the port, shows the page (none for -1) and forgets the requests that showing it wrote.
    bool openOn(int page);
};
