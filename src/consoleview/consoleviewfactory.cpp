// Makes the window's console view: the text view with the accessible interface that reads it.
#include "consoleview/consoleview.h"

#include "consoleview/consoleaccessible.h"
#include "consoleview/consoletextview.h"

ConsoleView *createConsoleView(const ConsoleModel &console, Dialogs &dialogs, QWidget *parent)
{
    ConsoleAccessible::install();
    auto *view = new ConsoleTextView(console, dialogs, parent);
    ConsoleAccessible::forgetEarlyInterface(view);
    return view;
}
