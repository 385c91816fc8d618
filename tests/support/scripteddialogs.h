#pragma once

#include "common/dialogs.h"

#include <QList>
#include <QString>
#include <QTest>

#include <functional>
#include <optional>
#include <variant>

// Dialogs answered by the test. Each dialog shown is logged; answers are taken in order from
// the script. An answer may be a function, which runs while the "dialog" is up (so a test can
// deliver data during it, as a nested event loop would).
class ScriptedDialogs final : public Dialogs {
public:
    enum class Kind { Question, Text, Message, Error, SaveFile, OpenFile, Progress, Folder };

    struct Shown {
        Kind kind;
        QString title {};
        QString text {}; // the question, prompt, message or a file dialog's filter
        QString prefill {}; // an input box's text; a save dialog's suggested path
        bool masked = false;
        Icon icon = Icon::Warning;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

    using Answer = std::variant<bool, std::optional<QString>, QString, std::function<void()>>;

    // Queue answers: yes/no, an input box's text (nullopt = Cancel), a file or folder name, or an
    // action. A folder dialog logs where it starts as its prefill.
    ScriptedDialogs &answer(bool yes) { m_script.append(yes); return *this; }
    ScriptedDialogs &type(std::optional<QString> text) { m_script.append(std::move(text)); return *this; }
    ScriptedDialogs &chooseFile(const QString &name) { m_script.append(name); return *this; }
    // Runs action while the next dialog is up, before it takes the following queued answer
    // (a message or error takes none; an empty script means No, Cancel, OK). A progress box runs
    // its actions and takes its answer from the event loop once it is up: true presses Cancel,
    // anything else leaves it up until the work is done.
    ScriptedDialogs &during(std::function<void()> action) { m_script.append(std::move(action)); return *this; }

    const QList<Shown> &shown() const { return m_shown; }
    // The one dialog shown so far; nothing when there were none or several.
    std::optional<Shown> onlyShown() const
    {
        return m_shown.size() == 1 ? std::optional(m_shown.first()) : std::nullopt;
    }
    QList<Shown> take() { return std::exchange(m_shown, {}); }
    qsizetype unanswered() const { return m_script.size(); }
    int count(Kind kind) const;

protected:
    bool showQuestion(QWidget *, Icon icon, const QString &title, const QString &text) override;
    std::optional<QString> showText(QWidget *, const QString &title, const QString &prompt, const QString &prefill,
                                    bool masked) override;
    void showMessage(QWidget *, const QString &text) override;
    void showError(QWidget *, const QString &text) override;
    QString showSaveFileName(QWidget *, const QString &title, const QString &filter,
                             const QString &suggested) override;
    QString showOpenFileName(QWidget *, const QString &title, const QString &filter) override;
    QString showFolderName(QWidget *, const QString &title, const QString &start) override;
    std::unique_ptr<ProgressBox> showProgress(QWidget *, const QString &title, const QString &text,
                                              std::function<void()> cancelled) override;

private:
    void runActions();
    QString chosenFile(Kind kind, const QString &title, const QString &filter, const QString &suggested = {});
    std::optional<Answer> next();

    QList<Answer> m_script;
    QList<Shown> m_shown;
};

// So that QCOMPARE shows which dialog differed.
inline char *toString(const ScriptedDialogs::Shown &shown)
{
    return QTest::toString(QStringLiteral("kind %1, title \"%2\", text \"%3\", prefill \"%4\", masked %5, icon %6")
                               .arg(int(shown.kind))
                               .arg(shown.title, shown.text, shown.prefill)
                               .arg(shown.masked)
                               .arg(int(shown.icon)));
}

inline char *toString(const std::optional<ScriptedDialogs::Shown> &shown)
{
    return shown ? toString(*shown) : qstrdup("no dialog, or more than one");
}
