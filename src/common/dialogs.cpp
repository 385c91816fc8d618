/*
 * Asks the user things through message boxes, file dialogs and progress boxes, and keeps count of
 * those open. The public calls of Dialogs raise the count in m_open and pass on to the matching
 * show functions, which QtDialogs carries out with Qt's widgets. Modal calls are counted until
 * they return, a progress box until it is destroyed. SavePlace builds on this: it suggests a
 * time-stamped name and remembers the folder last chosen.
 */
#include "common/dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <utility>

// The guard lowers the count on every way out, an exception included, and after the result of
// show() is made. Being a count and not a flag, it stays above zero when a dialog opened from
// within another closes first.
template <typename Show> auto Dialogs::counted(Show show)
{
    ++m_open;
    const auto closed = qScopeGuard([this] { --m_open; });
    return show();
}

bool Dialogs::question(QWidget *parent, Icon icon, const QString &title, const QString &text)
{
    return counted([&] { return showQuestion(parent, icon, title, text); });
}

std::optional<QString> Dialogs::text(QWidget *parent, const QString &title, const QString &prompt,
                                     const QString &prefill, bool masked)
{
    return counted([&] { return showText(parent, title, prompt, prefill, masked); });
}

void Dialogs::message(QWidget *parent, const QString &text)
{
    counted([&] { showMessage(parent, text); });
}

void Dialogs::error(QWidget *parent, const QString &text)
{
    counted([&] { showError(parent, text); });
}

QString Dialogs::saveFileName(QWidget *parent, const QString &title, const QString &filter,
                              const QString &suggested, Extension extension)
{
    return counted([&] {
        return extension == Extension::FromFilter ? showSaveFileNameAddingExtension(parent, title, filter, suggested)
                                                  : showSaveFileName(parent, title, filter, suggested);
    });
}

// Adds the extension after the dialog has closed, from the first filter of the list, since the
// filter picked is not known here. With "CSV (*.csv);;All (*)", "readings" becomes "readings.csv"
// while "readings.txt" stays; an empty name, meaning cancelled, is left empty.
QString Dialogs::showSaveFileNameAddingExtension(QWidget *parent, const QString &title, const QString &filter,
                                                 const QString &suggested)
{
    QString chosen = showSaveFileName(parent, title, filter, suggested);
    const QString extension = filterExtension(filter.section(QStringLiteral(";;"), 0, 0));
    if (!chosen.isEmpty() && !extension.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += u'.' + extension;
    return chosen;
}

QString Dialogs::openFileName(QWidget *parent, const QString &title, const QString &filter)
{
    return counted([&] { return showOpenFileName(parent, title, filter); });
}

QString Dialogs::folderName(QWidget *parent, const QString &title, const QString &start)
{
    return counted([&] { return showFolderName(parent, title, start); });
}

namespace {
// Messages carry paths, the controller's text and what the user pasted: shown as written, never
// guessed to be markup.
int showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // Runs an event loop of its own until the box is closed, so timers and signals are still
    // handled while the caller waits.
    return box.exec();
}

// Counts as an open dialog for as long as it lives.
class CountedProgressBox final : public ProgressBox {
public:
    // Holds a reference to the counter of the Dialogs that made it, so that object has to outlive
    // the box.
    CountedProgressBox(std::unique_ptr<ProgressBox> box, int &open)
        : m_box(std::move(box))
        , m_open(open)
    {
        ++m_open;
    }
    ~CountedProgressBox() override
    {
        // The inner box goes first: left to the member's own destruction, it would still be there
        // when the count had already dropped.
        m_box.reset();
        --m_open;
    }
    void setProgress(qint64 done, qint64 total) override
    {
        if (m_box)
            m_box->setProgress(done, total);
    }

private:
    std::unique_ptr<ProgressBox> m_box;
    int &m_open;
};

class QtProgressBox final : public ProgressBox {
public:
    // The range 0 to 0 makes the bar a busy indicator until the first setProgress gives it a
    // maximum.
    QtProgressBox(QWidget *parent, const QString &title, const QString &text, std::function<void()> cancelled)
        : m_dialog(text, QStringLiteral("Anuluj"), 0, 0, parent)
    {
        // The text names the device as the user typed it: shown as written, never as markup.
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        // The dialog takes ownership of the label, so it is not deleted here.
        m_dialog.setLabel(label);
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::WindowModal);
        // With these two left on, reaching the maximum would reset and hide the dialog; it is to
        // stay until its owner destroys it.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        // By default the dialog holds back for a few seconds in case the work is short.
        m_dialog.setMinimumDuration(0);
        // Closing the window raises canceled as well as the button does. With the dialog as
        // context, the connection ends with it.
        QObject::connect(&m_dialog, &QProgressDialog::canceled, &m_dialog, std::move(cancelled));
        m_dialog.show();
    }
    void setProgress(qint64 done, qint64 total) override
    {
        // The bar counts in thousandths: a count of bytes may not fit its int.
        constexpr int kSteps = 1000;
        m_dialog.setMaximum(kSteps);
        // 3 of 8 gives 3000 / 8 = 375 steps, and a total of 0 or less gives 0 instead of a
        // division by zero. On a modal dialog setValue can process events, so the cancelled
        // callback may run before this returns.
        m_dialog.setValue(total > 0 ? int(done * kSteps / total) : 0);
    }

private:
    QProgressDialog m_dialog;
};
} // namespace

std::unique_ptr<ProgressBox> Dialogs::progress(QWidget *parent, const QString &title, const QString &text,
                                               std::function<void()> cancelled)
{
    // The box is made and shown first and counted once it exists.
    return std::make_unique<CountedProgressBox>(showProgress(parent, title, text, std::move(cancelled)), m_open);
}

bool QtDialogs::showQuestion(QWidget *parent, Icon icon, const QString &title, const QString &text)
{
    const auto kind = icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::Question;
    // Anything but Yes is a no, closing the box with Escape included.
    return showBox(parent, kind, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::showText(QWidget *parent, const QString &title, const QString &prompt,
                                           const QString &prefill, bool masked)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, prompt,
                                               masked ? QLineEdit::Password : QLineEdit::Normal, prefill, &ok);
    // An empty text that was accepted is returned as such; only cancelling gives nullopt.
    if (!ok)
        return std::nullopt;
    return text;
}

void QtDialogs::showMessage(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

void QtDialogs::showError(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

QString QtDialogs::showSaveFileName(QWidget *parent, const QString &title, const QString &filter,
                                    const QString &suggested)
{
    // No default suffix: the name is used exactly as the user chose it.
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

QString QtDialogs::showSaveFileNameAddingExtension(QWidget *parent, const QString &title, const QString &filter,
                                                   const QString &suggested)
{
    // The dialog adds the suffix itself, so that it asks before replacing the file of the name
    // it will really write.
    QFileDialog dialog(parent, title, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Set for the first filter up front, because filterSelected tells only of a later choice. A
    // filter without an extension, such as "(*)", clears the suffix, and the name is then left as
    // typed.
    dialog.setDefaultSuffix(filterExtension(filter.section(QStringLiteral(";;"), 0, 0)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &chosen) { dialog.setDefaultSuffix(filterExtension(chosen)); });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtDialogs::showOpenFileName(QWidget *parent, const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, {}, filter);
}

QString QtDialogs::showFolderName(QWidget *parent, const QString &title, const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, title, start);
}

std::unique_ptr<ProgressBox> QtDialogs::showProgress(QWidget *parent, const QString &title, const QString &text,
                                                     std::function<void()> cancelled)
{
    return std::make_unique<QtProgressBox>(parent, title, text, std::move(cancelled));
}

QString filterExtension(const QString &filter)
{
    // Takes the first pattern only: "Data (*.csv *.txt)" gives "csv". "(*)" does not match, and
    // the capture is then an empty string.
    static const QRegularExpression firstPattern(QStringLiteral(R"(\(\*\.(\w+))"));
    return firstPattern.match(filter).captured(1);
}

QString timestampedFileName(const QString &prefix, const QString &extension)
{
    // The quoted parts of the format are literal, so the hyphen and the dot come from here: the
    // extension is passed without its dot. Year first and seconds last, names with the same prefix
    // sort by time.
    return prefix + QDateTime::currentDateTime().toString(QStringLiteral("'-'yyyyMMdd-HHmmss'.'")) + extension;
}

QString defaultSaveFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may know no documents folder, in which case the location is empty.
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString SavePlace::suggested() const
{
    return QDir(m_folder.isEmpty() ? defaultSaveFolder() : m_folder).filePath(timestampedFileName(m_prefix, m_extension));
}

QString SavePlace::ask(Dialogs &dialogs, QWidget *parent, const QString &title, const QString &filter,
                       Dialogs::Extension extension)
{
    const QString fileName = dialogs.saveFileName(parent, title, filter, suggested(), extension);
    // Cancelling keeps the folder remembered so far; a chosen file makes its folder the start of
    // the next suggestion.
    if (!fileName.isEmpty())
        m_folder = QFileInfo(fileName).absolutePath();
    return fileName;
}
