#pragma once

#include "console/consoletextcopy.h"

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class ConsoleModel;
class Dialogs;
class QWidget;

// Text from the console for the clipboard, held as UTF-8, the clipboard's own form, so that it is
// handed on to whoever pastes as it is (Qt's own would decode it again, and drop a byte-order
// mark the console shows). Either the text copied, or a range of the console whose text is put
// together only when someone asks for it: what the console offers as the primary selection
// (X11's middle button), so that selecting 160 MB, or extending such a selection by a character,
// costs nothing until it is pasted.
class ConsoleTextData final : public QMimeData {
    Q_OBJECT
public:
    explicit ConsoleTextData(QByteArray text);
    ConsoleTextData(const ConsoleModel &console, qsizetype from, qsizetype to);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QByteArray m_text;
    bool m_isRange = false;
    QPointer<const ConsoleModel> m_console;
    qsizetype m_from = 0;
    qsizetype m_to = 0;
};

// Copying from the console to the clipboard. A selection is copied in slices between events, so
// that even 160 MB leaves the window lively, and then handed to the clipboard whole; above
// kQuestionBytes the user is asked first, as the clipboard then holds a copy that large. The
// primary selection gets the range instead, for nothing.
class ConsoleCopy : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kQuestionBytes = qsizetype(32) << 20;
    // Bytes copied between two events: some 15 ms of work on a desktop (bench_consolecopy), well
    // below a stall the user would notice.
    static constexpr qsizetype kSliceBytes = qsizetype(2) << 20;

    ConsoleCopy(const ConsoleModel &console, Dialogs &dialogs, QWidget *parent);
    ~ConsoleCopy() override;

    // Copies the range (byte offsets) to the clipboard; nothing for an empty one.
    void copy(qsizetype from, qsizetype to);
    bool isCopying() const { return m_copy.has_value(); }
    // Offers the range as the primary selection, where the platform has one.
    void offerSelection(qsizetype from, qsizetype to);

signals:
    // A copy started or ended (done, declined or given up when the console was cleared).
    void copyingChanged(bool copying);

private:
    void work();
    void stop();
    void aboutToClear();
    // Clears the primary selection if it is still the range this offered.
    void takeBackSelection();

    const ConsoleModel &m_console;
    Dialogs &m_dialogs;
    QWidget *m_parent;
    std::optional<ConsoleTextCopy> m_copy;
    QTimer m_worker;
    QPointer<QMimeData> m_offered; // the primary selection, while it is ours
};
