#include "consoleview/consolecopy.h"

#include "common/dialogs.h"
#include "console/consolemodel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QStringDecoder>
#include <QWidget>

namespace {
const QString kTextPlain = QStringLiteral("text/plain");

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}
} // namespace

ConsoleTextData::ConsoleTextData(QByteArray text)
    : m_text(std::move(text))
{}

ConsoleTextData::ConsoleTextData(const ConsoleModel &console, qsizetype from, qsizetype to)
    : m_isRange(true)
    , m_console(&console)
    , m_from(std::min(from, to))
    , m_to(std::max(from, to))
{}

QStringList ConsoleTextData::formats() const
{
    return {kTextPlain};
}

bool ConsoleTextData::hasFormat(const QString &mimeType) const
{
    return mimeType == kTextPlain;
}

QVariant ConsoleTextData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != kTextPlain || (m_isRange && !m_console))
        return {};
    const QByteArray text = m_isRange ? ConsoleTextCopy::textBetween(m_console->buffer(), m_from, m_to) : m_text;
    if (type.id() == QMetaType::QString) // a byte-order mark is a character like any other
        return QString(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(text));
    return text;
}

ConsoleCopy::ConsoleCopy(const ConsoleModel &console, Dialogs &dialogs, QWidget *parent)
    : QObject(parent)
    , m_console(console)
    , m_dialogs(dialogs)
    , m_parent(parent)
{
    m_worker.setInterval(0);
    connect(&m_worker, &QTimer::timeout, this, &ConsoleCopy::work);
    connect(&console, &ConsoleModel::aboutToClear, this, &ConsoleCopy::aboutToClear);
}

ConsoleCopy::~ConsoleCopy()
{
    // What the primary selection names goes with the console.
    takeBackSelection();
}

void ConsoleCopy::takeBackSelection()
{
    if (m_offered && clipboard()->mimeData(QClipboard::Selection) == m_offered)
        clipboard()->clear(QClipboard::Selection);
    m_offered = nullptr;
}

void ConsoleCopy::copy(qsizetype from, qsizetype to)
{
    if (from == to)
        return;
    const qsizetype size = std::abs(to - from);
    if (size > kQuestionBytes) {
        const QString text =
            QStringLiteral("Zaznaczenie ma %1. Skopiować je do schowka? Schowek przechowuje cały "
                           "kopiowany tekst, więc zajmie on w pamięci drugie tyle.")
                .arg(QLocale(QLocale::Polish).formattedDataSize(size, 0, QLocale::DataSizeTraditionalFormat));
        if (!m_dialogs.question(m_parent, Dialogs::Icon::Question, kVardexToolsTitle, text))
            return;
    }
    const bool wasCopying = isCopying();
    m_copy.emplace(m_console.buffer(), from, to);
    if (!wasCopying)
        emit copyingChanged(true);
    // The first slice at once: a selection of a few lines is on the clipboard before the key is up.
    work();
}

void ConsoleCopy::work()
{
    if (!m_copy)
        return;
    if (!m_copy->step(kSliceBytes)) {
        if (!m_worker.isActive())
            m_worker.start();
        return;
    }
    auto *data = new ConsoleTextData(m_copy->take());
    stop();
    clipboard()->setMimeData(data);
}

void ConsoleCopy::stop()
{
    m_worker.stop();
    if (!m_copy)
        return;
    m_copy.reset();
    emit copyingChanged(false);
}

void ConsoleCopy::offerSelection(qsizetype from, qsizetype to)
{
    if (from == to || !clipboard()->supportsSelection())
        return;
    auto *data = new ConsoleTextData(m_console, from, to);
    clipboard()->setMimeData(data, QClipboard::Selection);
    m_offered = data;
}

// The bytes a copy or the primary selection reads are about to go: the copy is given up, and the
// primary selection is taken back, rather than have it name what is no longer there.
void ConsoleCopy::aboutToClear()
{
    stop();
    takeBackSelection();
}
