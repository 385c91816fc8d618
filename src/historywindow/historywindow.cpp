#include "historywindow/historywindow.h"

#include "common/named.h"
#include "common/plaintext.h"
#include "common/session.h"
#include "overview/profilewritedialog.h"
#include "profile/loadedprofile.h"
#include "settingsfile/settingsdocument.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kFileFilter = QStringLiteral("Ustawienia VardexTools (*.json);;Wszystkie pliki (*)");
const QColor kDifferingBackground{255, 228, 160};

QTableWidgetItem *cell(const QString &text, const QString &toolTip = {})
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(plainToolTip(toolTip.isEmpty() ? text : toolTip));
    return item;
}

QTableWidget *table(QWidget *parent, const char *name, const QStringList &headers)
{
    auto *widget = named(new QTableWidget(0, int(headers.size()), parent), name);
    widget->setHorizontalHeaderLabels(headers);
    widget->verticalHeader()->hide();
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget->setWordWrap(false);
    widget->setAlternatingRowColors(true);
    widget->horizontalHeader()->setStretchLastSection(true);
    widget->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return widget;
}

void fillRow(QTableWidget *widget, int row, const QStringList &texts)
{
    for (int column = 0; column < texts.size(); ++column)
        widget->setItem(row, column, cell(texts[column]));
}

// A moment of the history as this bench's clock shows it, to the second; its tooltip keeps the
// moment as it was recorded, to the millisecond.
void setTimeCell(QTableWidget *widget, int row, int column, const QString &recorded)
{
    const QDateTime at = QDateTime::fromString(recorded, Qt::ISODateWithMs);
    const QString shown = at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : recorded;
    widget->setItem(row, column, cell(shown, recorded));
}

QString entryName(const HistoryEntry &entry)
{
    return entry.kind == HistoryEntry::Kind::Version ? QStringLiteral("wersja v%1").arg(entry.id)
                                                     : QStringLiteral("zapis w%1").arg(entry.id);
}

QString entryWhat(const HistoryEntry &entry)
{
    if (entry.kind == HistoryEntry::Kind::Version)
        return QStringLiteral("%1 (%2)").arg(entry.controllerName, entry.controllerVersion);
    return QStringLiteral("%1: %2").arg(entry.profileName, entry.verdict.toUpper());
}

} // namespace

HistoryWindow::HistoryWindow(Session &session, HistoryLocation location, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , m_session(session)
    , m_location(std::move(location))
    , m_reader(std::make_unique<HistoryReader>(m_location))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("Historia konfiguracji"));
    resize(980, 620);

    m_search = named(new QLineEdit(this), "HistorySearch");
    m_search->setPlaceholderText(QStringLiteral("Szukaj jednostki (numer seryjny albo nazwa)"));
    m_search->setClearButtonEnabled(true);
    m_unitTable = table(this, "HistoryUnits",
                        {QStringLiteral("Jednostka"), QStringLiteral("Nazwa"), QStringLiteral("Ostatnio widziana"),
                         QStringLiteral("Ostatni werdykt")});
    m_unitTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_entryTable = table(this, "HistoryEntries",
                         {QStringLiteral("Czas"), QStringLiteral("Pozycja"), QStringLiteral("Sterownik albo profil"),
                          QStringLiteral("Stanowisko"), QStringLiteral("Użytkownik"), QStringLiteral("Program"),
                          QStringLiteral("Port")});
    m_entryTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_differences = table(this, "HistoryDifferences",
                          {QStringLiteral("Pole"), QStringLiteral("Pierwsza"), QStringLiteral("Druga")});
    m_differences->setSelectionMode(QAbstractItemView::NoSelection);
    m_compared = plainLabel(named(new QLabel(this), "HistoryCompared"));
    m_compared->setWordWrap(true);
    m_database = plainLabel(named(new QLabel(this), "HistoryDatabase"));
    m_database->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status = plainLabel(named(new QLabel(this), "HistoryStatus"));
    m_status->setWordWrap(true);
    m_saveProfile = named(new QPushButton(QStringLiteral("Zapisz jako profil…"), this), "HistorySaveProfile");
    m_restore = named(new QPushButton(QStringLiteral("Przywróć na urządzenie…"), this), "HistoryRestore");
    auto *refreshButton = named(new QPushButton(QStringLiteral("Odśwież"), this), "HistoryRefresh");
    auto *closeButton = named(new QPushButton(QStringLiteral("Zamknij"), this), "HistoryClose");

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_unitTable);
    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(m_entryTable);
    auto *comparison = new QWidget(this);
    auto *comparisonLayout = new QVBoxLayout(comparison);
    comparisonLayout->setContentsMargins(0, 0, 0, 0);
    comparisonLayout->addWidget(m_compared);
    comparisonLayout->addWidget(m_differences);
    right->addWidget(comparison);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saveProfile);
    buttons->addWidget(m_restore);
    buttons->addStretch();
    buttons->addWidget(refreshButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_database);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_search, &QLineEdit::textChanged, this, &HistoryWindow::showUnits);
    connect(m_unitTable, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::unitChosen);
    connect(m_entryTable, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::entriesChosen);
    connect(m_saveProfile, &QPushButton::clicked, this, &HistoryWindow::saveProfileClicked);
    connect(m_restore, &QPushButton::clicked, this, &HistoryWindow::restoreClicked);
    connect(refreshButton, &QPushButton::clicked, this, &HistoryWindow::refresh);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
    entriesChosen();
    showDatabase();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::showDatabase()
{
    m_database->setText(QStringLiteral("Baza historii: %1").arg(m_location.displayName()));
}

void HistoryWindow::setLocation(const HistoryLocation &location)
{
    // The reader before may still wait for its server: it ends on its own, its answers dropped.
    HistoryReader *before = m_reader.release();
    before->setParent(this); // gone with this window at the latest
    before->retire();
    m_location = location;
    m_reader = std::make_unique<HistoryReader>(m_location);
    m_open = false;
    m_units.clear();
    m_entries.clear();
    m_shownUnit = 0;
    showDatabase();
    showUnitList({}, {});
    if (isVisible())
        refresh();
}

void HistoryWindow::recordsChanged()
{
    // Only a history open already is read again: a server that did not answer the window is
    // not asked again at each record.
    if (m_open && isVisible())
        showUnits();
}

void HistoryWindow::showWindow()
{
    refresh();
    show();
    raise();
    activateWindow();
}

void HistoryWindow::setProfileLine(ProfileLine *line)
{
    m_profileLine = line;
    entriesChosen();
}

void HistoryWindow::followUnit(const QString &identity)
{
    m_followed = identity;
    m_followPending = true;
    if (!isVisible())
        return;
    for (int row = 0; row < m_units.size(); ++row) {
        if (m_units[row].identity.value == identity) {
            m_followPending = false;
            m_unitTable->selectRow(row);
            return;
        }
    }
}

void HistoryWindow::refresh()
{
    if (!m_open)
        setStatus(QStringLiteral("Otwieram historię %1…").arg(m_location.displayName()));
    m_reader->open([this](const QString &error) {
        if (!error.isEmpty()) {
            setStatus(QStringLiteral("Nie można otworzyć historii %1: %2").arg(m_location.displayName(), error));
            return;
        }
        m_open = true;
        setStatus({});
        showUnits();
    });
}

namespace {
struct UnitsRead {
    QList<UnitSummary> units;
    QString error;
};
} // namespace

void HistoryWindow::showUnits()
{
    if (!m_open)
        return;
    const QString search = m_search->text().trimmed();
    m_reader->ask<UnitsRead>([search](History &history) { return UnitsRead{history.units(search), history.lastError()}; },
                             [this](const UnitsRead &read) { showUnitList(read.units, read.error); });
}

void HistoryWindow::showUnitList(const QList<UnitSummary> &units, const QString &error)
{
    const QString current = m_unitTable->currentRow() >= 0 && m_unitTable->currentRow() < m_units.size() &&
                                    m_unitTable->item(m_unitTable->currentRow(), 0)->isSelected()
                                ? m_units[m_unitTable->currentRow()].identity.value
                                : QString();
    m_units = units;
    if (!error.isEmpty())
        setStatus(QStringLiteral("Nie można odczytać historii: %1").arg(error));
    const QSignalBlocker quiet(m_unitTable);
    m_unitTable->clearContents();
    m_unitTable->setRowCount(int(m_units.size()));
    // The unit chosen stays chosen, but a unit read since is chosen once the history has it.
    int select = -1;
    int followed = -1;
    for (int row = 0; row < m_units.size(); ++row) {
        const UnitSummary &unit = m_units[row];
        fillRow(m_unitTable, row, {unit.identity.value, unit.lastName, unit.lastSeen, unit.lastVerdict.toUpper()});
        setTimeCell(m_unitTable, row, LastSeenColumn, unit.lastSeen);
        if (unit.identity.value == current)
            select = row;
        if (unit.identity.value == m_followed)
            followed = row;
    }
    if (followed >= 0 && (m_followPending || select < 0))
        select = followed;
    if (followed >= 0)
        m_followPending = false;
    if (select < 0 && m_units.size() == 1)
        select = 0;
    m_unitTable->clearSelection();
    if (select >= 0)
        m_unitTable->selectRow(select);
    unitChosen();
}

qint64 HistoryWindow::chosenUnit() const
{
    const int row = m_unitTable->currentRow();
    const bool chosen = row >= 0 && row < m_units.size() && m_unitTable->item(row, 0)->isSelected();
    return chosen ? m_units[row].id : 0;
}

void HistoryWindow::unitChosen()
{
    const qint64 unit = chosenUnit();
    if (!unit || !m_open) {
        showEntries(0, {});
        return;
    }
    m_reader->ask<QList<HistoryEntry>>([unit](History &history) { return history.timeline(unit); },
                                       [this, unit](const QList<HistoryEntry> &entries) {
                                           // An answer for a unit no longer chosen is not shown.
                                           if (chosenUnit() == unit)
                                               showEntries(unit, entries);
                                       });
}

void HistoryWindow::showEntries(qint64 unit, const QList<HistoryEntry> &entries)
{
    // The same unit read again keeps the entries chosen in it.
    QSet<QString> kept;
    if (unit == m_shownUnit) {
        for (const QModelIndex &index : m_entryTable->selectionModel()->selectedRows())
            kept.insert(entryName(m_entries[index.row()]));
    }
    m_shownUnit = unit;
    m_entries = entries;
    const QSignalBlocker quiet(m_entryTable);
    m_entryTable->clearContents();
    m_entryTable->setRowCount(int(m_entries.size()));
    QItemSelection selection;
    for (int i = 0; i < m_entries.size(); ++i) {
        const HistoryEntry &entry = m_entries[i];
        fillRow(m_entryTable, i,
                {entry.recordedAt, entryName(entry), entryWhat(entry), entry.station, entry.user, entry.program,
                 entry.port});
        setTimeCell(m_entryTable, i, TimeColumn, entry.recordedAt);
        if (kept.contains(entryName(entry)))
            selection.select(m_entryTable->model()->index(i, 0),
                             m_entryTable->model()->index(i, kEntryColumnCount - 1));
    }
    m_entryTable->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    entriesChosen();
}

qint64 HistoryWindow::versionIdOf(int entryRow) const
{
    const HistoryEntry &entry = m_entries[entryRow];
    return entry.kind == HistoryEntry::Kind::Version ? entry.id : entry.versionId;
}

QList<int> HistoryWindow::chosenEntries() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_entryTable->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

namespace {
struct VersionPair {
    std::optional<StoredVersion> first;
    std::optional<StoredVersion> second;
};
} // namespace

void HistoryWindow::entriesChosen()
{
    const QList<int> rows = chosenEntries();
    const bool one = rows.size() == 1 && versionIdOf(rows.first()) != 0;
    m_saveProfile->setEnabled(one);
    m_restore->setEnabled(one && m_profileLine);
    m_differences->setRowCount(0);
    if (rows.size() != 2) {
        m_compared->setText(QStringLiteral("Zaznacz dwie pozycje, aby je porównać."));
        return;
    }
    const qint64 firstId = versionIdOf(rows[0]);
    const qint64 secondId = versionIdOf(rows[1]);
    if (!firstId || !secondId) {
        m_compared->setText(QStringLiteral("Zapis bez odczytu po nim nie ma ustawień do porównania."));
        return;
    }
    const QString firstName = entryName(m_entries[rows[0]]);
    const QString secondName = entryName(m_entries[rows[1]]);
    m_compared->setText(QStringLiteral("Porównuję %1 i %2…").arg(firstName, secondName));
    m_reader->ask<VersionPair>(
        [firstId, secondId](History &history) { return VersionPair{history.version(firstId), history.version(secondId)}; },
        [this, rows, firstName, secondName](const VersionPair &versions) {
            // An answer for entries no longer chosen is not shown.
            if (chosenEntries() != rows)
                return;
            showDifferences(firstName, secondName, versions.first, versions.second);
        });
}

void HistoryWindow::showDifferences(const QString &firstName, const QString &secondName,
                                    const std::optional<StoredVersion> &first, const std::optional<StoredVersion> &second)
{
    if (!first || !second) {
        m_compared->setText(QStringLiteral("Nie można odczytać historii: %1").arg(firstName + u'/' + secondName));
        return;
    }
    const QList<VersionDifference> differences = compareVersions(*first, *second);
    m_differences->setHorizontalHeaderLabels({QStringLiteral("Pole"), firstName, secondName});
    m_differences->setRowCount(int(differences.size()));
    for (int row = 0; row < differences.size(); ++row) {
        const VersionDifference &d = differences[row];
        fillRow(m_differences, row, {QStringLiteral("%1 (%2)").arg(d.label, d.key), d.first, d.second});
        for (int column = 0; column < kDifferenceColumnCount; ++column)
            m_differences->item(row, column)->setBackground(kDifferingBackground);
    }
    m_compared->setText(differences.isEmpty()
                            ? QStringLiteral("%1 i %2 się nie różnią.").arg(firstName, secondName)
                            : QStringLiteral("%1 i %2 różnią się w %3; pokazano tylko różnice.")
                                  .arg(firstName, secondName,
                                       differences.size() == 1
                                           ? QStringLiteral("jednym miejscu")
                                           : QStringLiteral("%1 miejscach").arg(differences.size())));
}

void HistoryWindow::withChosenVersion(std::function<void(const QString &name, const QByteArray &document)> then)
{
    const QList<int> rows = chosenEntries();
    if (rows.size() != 1 || !versionIdOf(rows.first()))
        return;
    const qint64 id = versionIdOf(rows.first());
    m_reader->ask<std::optional<StoredVersion>>(
        [id](History &history) { return history.version(id); },
        [this, then = std::move(then)](const std::optional<StoredVersion> &version) {
            if (!version) {
                setStatus(QStringLiteral("Nie można odczytać historii %1.").arg(m_location.displayName()));
                return;
            }
            then(QStringLiteral("v%1 z historii (%2)").arg(version->entry.id).arg(version->entry.recordedAt),
                 QJsonDocument(versionAsProfile(*version)).toJson(QJsonDocument::Indented));
        });
}

void HistoryWindow::saveProfileClicked()
{
    withChosenVersion([this](const QString &name, const QByteArray &document) {
        const ParsedSettings parsed = parseSettingsDocument(document);
        if (!parsed.snapshot) {
            m_session.dialogs().error(this, QStringLiteral("Wersji %1 nie da się zapisać jako profilu: %2").arg(name, parsed.error));
            return;
        }
        const QString fileName =
            m_savePlace.ask(m_session.dialogs(), this, QStringLiteral("Zapisz jako profil"), kFileFilter);
        if (fileName.isEmpty())
            return;
        if (const auto failure = saveSettingsDocument(fileName, *parsed.snapshot, QStringLiteral("VardexTools " VARDEX_VERSION))) {
            m_session.dialogs().error(this, *failure);
            return;
        }
        setStatus(QStringLiteral("Zapisano %1 jako profil w pliku %2 (bez kodu, PIN-u i hasła GPRS).").arg(name, fileName));
    });
}

void HistoryWindow::restoreClicked()
{
    if (!m_profileLine)
        return;
    withChosenVersion([this](const QString &name, const QByteArray &document) {
        const ParsedSettings parsed = parseSettingsDocument(document);
        if (!parsed.snapshot) {
            m_session.dialogs().error(this, QStringLiteral("Wersji %1 nie da się przywrócić: %2").arg(name, parsed.error));
            return;
        }
        LoadedProfile profile{.fileName = name,
                              .snapshot = *parsed.snapshot,
                              .sha256 = QCryptographicHash::hash(document, QCryptographicHash::Sha256).toHex()};
        auto *dialog = new ProfileWriteDialog(*m_profileLine, m_session, std::move(profile), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        dialog->readController();
    });
}

void HistoryWindow::setStatus(const QString &text)
{
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}
