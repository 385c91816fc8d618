#pragma once

#include <QWidget>

class QTabWidget;

// "O programie": the licences of what the program is built with, the maker and the author.
// One instance lives for the whole run; showing and closing only show and hide it.
class TFormLicencje : public QWidget {
    Q_OBJECT
public:
    explicit TFormLicencje(QWidget *mainWindow);

    // Shows the window centred on the screen, or brings it to the front when already shown.
    void showCentred();

    // The entries of the licence list, one paragraph each.
    static QString licenceText();

private:
    QWidget *buildCompanyPage();
    QWidget *buildAuthorPage();

    QTabWidget *m_pages = nullptr;
};
