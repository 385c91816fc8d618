/*
 * Plays a queued script against the dialogs the program asks for. Each show method first logs what
 * it was given in m_shown, then works through m_script from the front: queued actions run, and a
 * dialog that wants an answer takes the entry after them. An answer of the wrong type is used up
 * all the same and counts as No, Cancel or no file.
 */
#include "scripteddialogs.h"

#include <QTimer>

int ScriptedDialogs::count(Kind kind) const
{
    return int(std::count_if(m_shown.begin(), m_shown.end(), [kind](const Shown &s) { return s.kind == kind; }));
}

void ScriptedDialogs::runActions()
{
    // The action leaves the queue before it runs, so a dialog it opens itself continues with the
    // entries behind it.
    while (!m_script.isEmpty() && std::holds_alternative<std::function<void()>>(m_script.first()))
        std::get<std::function<void()>>(m_script.takeFirst())();
}

std::optional<ScriptedDialogs::Answer> ScriptedDialogs::next()
{
    runActions();
    if (m_script.isEmpty())
        return std::nullopt;
    return m_script.takeFirst();
}

bool ScriptedDialogs::showQuestion(QWidget *, Icon icon, const QString &title, const QString &text)
{
    m_shown.append({Kind::Question, title, text, {}, false, icon});
    const auto answer = next();
    return answer && std::holds_alternative<bool>(*answer) && std::get<bool>(*answer);
}

std::optional<QString> ScriptedDialogs::showText(QWidget *, const QString &title, const QString &prompt,
                                                 const QString &prefill, bool masked)
{
    m_shown.append({Kind::Text, title, prompt, prefill, masked});
    const auto answer = next();
    // type() queues an optional and chooseFile() a plain QString, which are separate alternatives:
    // a file name queued for an input box reads as Cancel.
    if (answer && std::holds_alternative<std::optional<QString>>(*answer))
        return std::get<std::optional<QString>>(*answer);
    return std::nullopt;
}

void ScriptedDialogs::showMessage(QWidget *, const QString &text)
{
    m_shown.append({.kind = Kind::Message, .text = text});
    // Takes no answer: with just a yes queued, a message leaves it for the question that follows.
    runActions();
}

void ScriptedDialogs::showError(QWidget *, const QString &text)
{
    m_shown.append({.kind = Kind::Error, .text = text});
    runActions();
}

QString ScriptedDialogs::showSaveFileName(QWidget *, const QString &title, const QString &filter,
                                          const QString &suggested)
{
    return chosenFile(Kind::SaveFile, title, filter, suggested);
}

QString ScriptedDialogs::showOpenFileName(QWidget *, const QString &title, const QString &filter)
{
    return chosenFile(Kind::OpenFile, title, filter);
}

QString ScriptedDialogs::showFolderName(QWidget *, const QString &title, const QString &start)
{
    return chosenFile(Kind::Folder, title, {}, start);
}

QString ScriptedDialogs::chosenFile(Kind kind, const QString &title, const QString &filter, const QString &suggested)
{
    m_shown.append({kind, title, filter, suggested});
    const auto answer = next();
    if (answer && std::holds_alternative<QString>(*answer))
        return std::get<QString>(*answer);
    return {};
}

namespace {
class ScriptedProgressBox final : public ProgressBox {
public:
    // A zero timer waits for the event loop, so the caller already holds the box when the answer
    // arrives. If the box goes first, the timer is dropped and the answer stays queued for the
    // next dialog.
    explicit ScriptedProgressBox(std::function<void()> answer) { QTimer::singleShot(0, &m_context, std::move(answer)); }
    void setProgress(qint64, qint64) override {}

private:
    QObject m_context; // the answer is not given once the box has gone
};
} // namespace

std::unique_ptr<ProgressBox> ScriptedDialogs::showProgress(QWidget *, const QString &title, const QString &text,
                                                           std::function<void()> cancelled)
{
    m_shown.append({.kind = Kind::Progress, .title = title, .text = text});
    // The callback keeps a pointer to this object, which must outlive the box.
    return std::make_unique<ScriptedProgressBox>([this, cancelled = std::move(cancelled)] {
        const auto answer = next();
        if (answer && std::holds_alternative<bool>(*answer) && std::get<bool>(*answer))
            cancelled();
    });
}
