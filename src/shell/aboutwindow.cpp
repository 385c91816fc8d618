/*
 * Builds a small fixed-size window with three tabs and an exit bar, and shows it on request. The
 * constructor creates everything once, so showCentred() only has to place, show and raise the
 * window. The licence text is composed from version macros set at build time, and being static it
 * can be had without a window.
 */
#include "shell/aboutwindow.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// With no margins or spacing in the outer layout, the tabs get what the bar leaves: 207 - 45 = 162
// pixels of height.
constexpr QSize kClientSize{320, 207};
constexpr int kBottomBarHeight = 45;

// The frame is fixed and narrow: a line that is too long for it wraps instead of being cut off.
QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    // Starts from the label's own font and changes the weight alone, so family and size still
    // follow the application's style.
    auto *label = wrappedLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A drawn placeholder in place of the author's photograph.
QPixmap authorPicture()
{
    // buildAuthorPage() fixes its label to the same 141 by 80; change both together, or the
    // picture is cropped or surrounded by empty space.
    QPixmap picture(141, 80);
    picture.fill(QColor(0x2e, 0x4a, 0x62));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(32);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("VT"));
    return picture;
}
} // namespace

// Qt::Window makes this a separate top-level window although it has a parent; the parent still
// owns and deletes it.
TFormLicencje::TFormLicencje(QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
{
    setObjectName(QStringLiteral("FormLicencje"));
    setWindowTitle(QStringLiteral("O programie"));
    setFixedSize(kClientSize);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    auto *licences = new QPlainTextEdit(licenceText(), m_pages);
    licences->setObjectName(QStringLiteral("MemoBiblioteki"));
    licences->setReadOnly(true);
    m_pages->addTab(licences, QStringLiteral("&Licence"));
    m_pages->addTab(buildCompanyPage(), QStringLiteral("&Company"));
    m_pages->addTab(buildAuthorPage(), QStringLiteral("&Autor"));
    // Opens on the company tab, the second one. This runs once, so a later showing comes back to
    // the tab last used.
    m_pages->setCurrentIndex(1);
    column->addWidget(m_pages, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    bottom->setFixedHeight(kBottomBarHeight);
    auto *bottomRow = new QHBoxLayout(bottom);
    auto *exit = new QPushButton(QStringLiteral("E&xit"), bottom);
    exit->setObjectName(QStringLiteral("BtnZamknijBiblioteki"));
    bottomRow->addWidget(exit);
    column->addWidget(bottom);
    // Closing merely hides the window, as WA_DeleteOnClose is not set; setting it would leave the
    // owner with a dangling pointer.
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes it as "Exit" does, wherever the focus is inside.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

QWidget *TFormLicencje::buildCompanyPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto *column = new QVBoxLayout(page);
    column->addWidget(boldLabel(QStringLiteral("Tool for configuring Vardex"), page));
    column->addWidget(boldLabel(QStringLiteral("Version: 1.0"), page));
    column->addWidget(boldLabel(QStringLiteral("© 2026 Vardex Systems"), page));
    column->addWidget(boldLabel(QStringLiteral("https://vardex.example"), page));
    // Takes the spare height, keeping the lines together at the top.
    column->addStretch();
    return page;
}

QWidget *TFormLicencje::buildAuthorPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto *grid = new QGridLayout(page);
    auto *photo = new QLabel(page);
    photo->setPixmap(authorPicture());
    photo->setFixedSize(141, 80);
    grid->addWidget(photo, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(wrappedLabel(QStringLiteral("Autor: VardexTools developers"), page), 0, 1, Qt::AlignTop);
    grid->addWidget(wrappedLabel(QStringLiteral("e-mail: vardextools@vardex.example"), page), 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    return page;
}

QString TFormLicencje::licenceText()
{
    // QStringLiteral needs a string literal, so the build must define each of these macros as
    // quoted text.
    const QString qt = QStringLiteral(VARDEX_QT_VERSION);
    const QString serialPort = QStringLiteral(VARDEX_QT_SERIALPORT_VERSION);
    const QString charts = QStringLiteral(VARDEX_QT_CHARTS_VERSION);
    const QString gcc = QStringLiteral(VARDEX_GCC_VERSION);
    // The space belongs to the version: when the GCC version is empty, the library name ends
    // without a trailing blank.
    const QString gccRuntime = gcc.isEmpty() ? QString() : QStringLiteral(" ") + gcc;
    const QString fsf = QStringLiteral("Free Software Foundation");
    const QString qtAuthors = QStringLiteral("The Qt Company Ltd and other contributors");
    const QString lgpl3 = QStringLiteral("GNU LGPL v3");

    struct Library {
        QString name;
        QString credit;
        QString licence;
    };
    QList<Library> libraries{
        {QStringLiteral("VardexTools %1").arg(QStringLiteral(VARDEX_VERSION)),
         QStringLiteral("Vardex Systems"), QStringLiteral("GNU GPL v3 lub nowsza")},
        {QStringLiteral("Qt %1 (Core, Gui, Widgets)").arg(qt), qtAuthors, lgpl3},
        {QStringLiteral("Qt SerialPort %1").arg(serialPort), qtAuthors, lgpl3},
        {QStringLiteral("Qt Charts %1").arg(charts), qtAuthors, QStringLiteral("GNU GPL v3")},
        {QStringLiteral("GNU C++ Library (libstdc++) and GCC runtime library (libgcc_s)%1").arg(gccRuntime),
         fsf, QStringLiteral("GNU GPL v3 with the GCC Runtime Library Exception")},
    };
#ifdef __GLIBC__
    // These macros come from the C library headers used for the build, so the entry names that
    // version, not the one found at run time. Values 2 and 39 would give "2.39".
    libraries.append({QStringLiteral("GNU C Library (glibc) %1.%2").arg(__GLIBC__).arg(__GLIBC_MINOR__), fsf,
                      QStringLiteral("GNU LGPL v2.1")});
#endif

    QStringList entries;
    for (const Library &library : libraries) {
        // Each entry is name, credit and licence on lines of their own; an empty credit is left
        // out rather than leaving a blank line, because blank lines separate the entries.
        QStringList lines{library.name};
        if (!library.credit.isEmpty())
            lines.append(library.credit);
        lines.append(QStringLiteral("Licencja: ") + library.licence);
        entries.append(lines.join(QLatin1Char('\n')));
    }
    return entries.join(QStringLiteral("\n\n"));
}

void TFormLicencje::showCentred()
{
    // Only a hidden window is placed, so one that is already open stays where the user moved it.
    // On a free area of 1920 by 1080 starting at 0,0 the centres are (959, 539) and (159, 103),
    // which puts the window at (800, 436). The title bar and frame are not counted.
    if (!isVisible()) {
        if (const QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    show();
    // show() does nothing for a window already visible, so raising and activating are what bring
    // it forward from behind others.
    raise();
    activateWindow();
}
