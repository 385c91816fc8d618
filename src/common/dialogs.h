#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

// A box that stays up while the program goes on working: a text, a bar and Cancel. It closes
// when destroyed.
class ProgressBox {
public:
    virtual ~ProgressBox() = default;
    virtual void setProgress(qint64 done, qint64 total) = 0;
};

// The titles of the program's boxes; messages and errors carry the program's name.
inline const QString kVardexToolsTitle = QStringLiteral("Vardex Tools"); // input boxes of the pages
inline const QString kVardexTitle = QStringLiteral("Vardex");            // the login box, the number count
inline const QString kWarningTitle = QStringLiteral("Ostrzeżenie");      // the connect question
inline const QString kSettingsResetTitle = QStringLiteral("Reset ustawień");

// Every question, input box and message of the program goes through here, so that tests can
// answer them. The public calls count how many dialogs are open; subclasses show them.
class Dialogs {
public:
    enum class Icon { Warning, Question };

    virtual ~Dialogs() = default;

    // A Yes/No question; true only for Yes.
    bool question(QWidget *parent, Icon icon, const QString &title, const QString &text);
    // An input box; nullopt when cancelled.
    std::optional<QString> text(QWidget *parent, const QString &title, const QString &prompt,
                                const QString &prefill = {}, bool masked = false);
    // A plain message with an OK button.
    void message(QWidget *parent, const QString &text);
    // The general error dialog: the program goes on afterwards.
    void error(QWidget *parent, const QString &text);
    // Whether a save dialog adds the chosen filter's extension to a name typed without one.
    enum class Extension { AsTyped, FromFilter };
    // A save dialog; an empty name when cancelled. Without a title the platform's own shows,
    // without a filter every file; suggested is the folder and name it starts with.
    QString saveFileName(QWidget *parent, const QString &title = {}, const QString &filter = {},
                         const QString &suggested = {}, Extension extension = Extension::AsTyped);
    // An open dialog for an existing file; an empty name when cancelled.
    QString openFileName(QWidget *parent, const QString &title = {}, const QString &filter = {});
    // A dialog choosing an existing folder, starting in start; an empty name when cancelled.
    QString folderName(QWidget *parent, const QString &title, const QString &start = {});
    // Shows a progress box at once and returns; the caller keeps the event loop running and
    // destroys the box when done. cancelled runs when the user presses Cancel.
    std::unique_ptr<ProgressBox> progress(QWidget *parent, const QString &title, const QString &text,
                                          std::function<void()> cancelled);

    bool anyOpen() const { return m_open > 0; }

protected:
    virtual bool showQuestion(QWidget *parent, Icon icon, const QString &title, const QString &text) = 0;
    virtual std::optional<QString> showText(QWidget *parent, const QString &title, const QString &prompt,
                                            const QString &prefill, bool masked) = 0;
    virtual void showMessage(QWidget *parent, const QString &text) = 0;
    virtual void showError(QWidget *parent, const QString &text) = 0;
    virtual QString showSaveFileName(QWidget *parent, const QString &title, const QString &filter,
                                     const QString &suggested) = 0;
    // The same, adding to a name typed without an extension the chosen filter's. By default the
    // first filter's is added to what showSaveFileName returns.
    virtual QString showSaveFileNameAddingExtension(QWidget *parent, const QString &title, const QString &filter,
                                                    const QString &suggested);
    virtual QString showOpenFileName(QWidget *parent, const QString &title, const QString &filter) = 0;
    virtual QString showFolderName(QWidget *parent, const QString &title, const QString &start) = 0;
    // nullptr where nothing is shown.
    virtual std::unique_ptr<ProgressBox> showProgress(QWidget *parent, const QString &title, const QString &text,
                                                      std::function<void()> cancelled) = 0;

private:
    template <typename Show> auto counted(Show show);
    int m_open = 0;
};

// The program's own dialogs: Qt's standard message, input and file boxes.
class QtDialogs final : public Dialogs {
protected:
    bool showQuestion(QWidget *parent, Icon icon, const QString &title, const QString &text) override;
    std::optional<QString> showText(QWidget *parent, const QString &title, const QString &prompt,
                                    const QString &prefill, bool masked) override;
    void showMessage(QWidget *parent, const QString &text) override;
    void showError(QWidget *parent, const QString &text) override;
    QString showSaveFileName(QWidget *parent, const QString &title, const QString &filter,
                             const QString &suggested) override;
    QString showSaveFileNameAddingExtension(QWidget *parent, const QString &title, const QString &filter,
                                            const QString &suggested) override;
    QString showOpenFileName(QWidget *parent, const QString &title, const QString &filter) override;
    QString showFolderName(QWidget *parent, const QString &title, const QString &start) override;
    std::unique_ptr<ProgressBox> showProgress(QWidget *parent, const QString &title, const QString &text,
                                              std::function<void()> cancelled) override;
};

// The extension a file filter such as "Pliki CSV (*.csv)" names first, without its dot; empty for
// one that takes every file.
QString filterExtension(const QString &filter);
// A name for a new file that no earlier save has taken: prefix, the date and time, extension,
// such as "konsola-20260101-120000.txt".
QString timestampedFileName(const QString &prefix, const QString &extension);
// Where a save dialog starts when nothing was saved yet: the documents folder, else home.
QString defaultSaveFolder();

// Where one kind of file is saved: each save suggests a fresh dated name (prefix-YYYYMMDD-HHMMSS.
// extension) in the folder last saved to, the documents folder the first time; a name typed
// without an extension gets the chosen filter's unless told to stay as typed.
class SavePlace {
public:
    SavePlace(QString prefix, QString extension)
        : m_prefix(std::move(prefix))
        , m_extension(std::move(extension))
    {}

    // The file to save to, asked in a save dialog; empty when cancelled.
    QString ask(Dialogs &dialogs, QWidget *parent, const QString &title, const QString &filter,
                Dialogs::Extension extension = Dialogs::Extension::FromFilter);
    QString suggested() const;

private:
    QString m_prefix;
    QString m_extension;
    QString m_folder; // where the last file was saved
};
