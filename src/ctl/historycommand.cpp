// vardexctl history: the units seen, a unit's versions and writes, one entry, two versions
// compared, and a version saved again as a settings document without its secrets.
#include "line/historyrecording.h"
#include "line/invocation.h"
#include "ctl/subcommands.h"

#include "files/privatefile.h"
#include "history/history.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// "v12" a version, "w7" a write; a bare number is a version.
struct EntryId {
    // The defaults matter: a number without a letter keeps the kind Version.
    HistoryEntry::Kind kind = HistoryEntry::Kind::Version;
    qint64 id = 0;
};

// "w7" and "W7" give write 7; "v12", "V12" and "12" give version 12. The letter is cut off and the
// whole rest must be a number, so "w" and "12a" give nothing.
std::optional<EntryId> entryId(const QString &text)
{
    QString digits = text;
    EntryId id;
    if (text.startsWith(u'w') || text.startsWith(u'W')) {
        id.kind = HistoryEntry::Kind::Write;
        digits = text.mid(1);
    } else if (text.startsWith(u'v') || text.startsWith(u'V')) {
        digits = text.mid(1);
    }
    bool ok = false;
    id.id = digits.toLongLong(&ok);
    // The conversion clears ok for empty text, for anything but digits and for a number too large
    // for 64 bits; zero and negative numbers are refused here.
    if (!ok || id.id <= 0)
        return std::nullopt;
    return id;
}

// The reverse of entryId: what the lists print can be given back as an argument to show, diff and
// export.
QString idText(HistoryEntry::Kind kind, qint64 id)
{
    return (kind == HistoryEntry::Kind::Version ? u'v' : u'w') + QString::number(id);
}

// For people only; the JSON output names the kind with kindName() instead, so this wording can
// change without touching it.
QString kindText(const UnitIdentity &identity)
{
    return identity.kind == UnitIdentity::Kind::UsbSerial ? QStringLiteral("nr seryjny USB") : QStringLiteral("nazwa");
}

// The keys that versions and writes have in common. The id carries its letter, so it stays
// unambiguous between the two kinds.
QJsonObject stampObject(const HistoryEntry &entry)
{
    return {{QStringLiteral("id"), idText(entry.kind, entry.id)},
            {QStringLiteral("time"), entry.recordedAt},
            {QStringLiteral("station"), entry.station},
            {QStringLiteral("user"), entry.user},
            {QStringLiteral("program"), entry.program},
            {QStringLiteral("port"), entry.port}};
}

// The "kind" key tells a reader which of the other keys to expect: a version has the controller's
// name and version, a write has the profile and the verdict.
QJsonObject entryObject(const HistoryEntry &entry)
{
    QJsonObject object = stampObject(entry);
    if (entry.kind == HistoryEntry::Kind::Version) {
        object.insert(QStringLiteral("kind"), QStringLiteral("version"));
        object.insert(QStringLiteral("controller"), QJsonObject{{QStringLiteral("name"), entry.controllerName},
                                                                {QStringLiteral("version"), entry.controllerVersion}});
    } else {
        object.insert(QStringLiteral("kind"), QStringLiteral("write"));
        object.insert(QStringLiteral("profile"), entry.profileName);
        object.insert(QStringLiteral("verdict"), entry.verdict);
        // A versionId of 0 means that no version is linked to the write; the key is then left out
        // instead of naming a "v0".
        if (entry.versionId)
            object.insert(QStringLiteral("versionAfter"), idText(HistoryEntry::Kind::Version, entry.versionId));
    }
    return object;
}

// Both forms begin with the id and the time, and the words for version and write are padded to the
// same width, so that the columns line up when the two are mixed in a list. The text ends with a
// line break, so callers print it as it is.
QString entryLine(const HistoryEntry &entry)
{
    const QString where = QStringLiteral("%1@%2 %3 %4").arg(entry.user, entry.station, entry.program, entry.port);
    if (entry.kind == HistoryEntry::Kind::Version)
        return QStringLiteral("%1  %2  wersja  „%3” %4  (%5)\n")
            .arg(idText(entry.kind, entry.id), entry.recordedAt, entry.controllerName, entry.controllerVersion, where);
    QString line = QStringLiteral("%1  %2  zapis   %3 z profilu %4  (%5)")
                       .arg(idText(entry.kind, entry.id), entry.recordedAt, entry.verdict.toUpper(), entry.profileName, where);
    // A write with a version read after it gets that id at the end, for example " → v13", which
    // can be passed on to show or diff.
    if (entry.versionId)
        line += QStringLiteral(" → %1").arg(idText(HistoryEntry::Kind::Version, entry.versionId));
    return line + u'\n';
}

// One method per action; each prints its result as JSON or text and returns the exit status. The
// invocation and the open history are held by reference and belong to runHistory, so both must
// outlive this object.
class HistoryCommand {
public:
    HistoryCommand(const Invocation &invocation, History &history) : m_invocation(invocation), m_history(history) {}

    int units();
    int list(const QString &unit);
    int show(const QString &id);
    int diff(const QString &first, const QString &second);
    int exportVersion(const QString &id);

private:
    std::optional<StoredVersion> version(const QString &text, std::optional<Failure> &failure);
    // For an id or unit that the history does not have, which counts as a mistake in the
    // arguments.
    int fail(const QString &message) const { return m_invocation.fail(ExitStatus::Usage, message); }

    const Invocation &m_invocation;
    History &m_history;
};

// The --search text goes to the history as given, and the filtering is left to it. An empty result
// is no error: the status is 0 either way, with an empty array in JSON and a notice in text.
int HistoryCommand::units()
{
    const QList<UnitSummary> units = m_history.units(m_invocation.parser.value(QStringLiteral("search")));
    if (m_invocation.common.json) {
        QJsonArray array;
        for (const UnitSummary &unit : units)
            array.append(QJsonObject{{QStringLiteral("identity"), unit.identity.value},
                                     {QStringLiteral("identityKind"), unit.identity.kindName()},
                                     {QStringLiteral("name"), unit.lastName},
                                     {QStringLiteral("firstSeen"), unit.firstSeen},
                                     {QStringLiteral("lastSeen"), unit.lastSeen},
                                     {QStringLiteral("lastVerdict"), unit.lastVerdict},
                                     {QStringLiteral("versions"), unit.versions},
                                     {QStringLiteral("writes"), unit.writes}});
        m_invocation.printJson(array);
        return 0;
    }
    // The notice goes out as a complaint and not as part of the printed result.
    if (units.isEmpty())
        m_invocation.complain(QStringLiteral("Historia nie zna jeszcze żadnej jednostki."));
    for (const UnitSummary &unit : units)
        m_invocation.print(QStringLiteral("%1 (%2)  „%3”  ostatnio %4%5  wersji: %6, zapisów: %7\n")
                               .arg(unit.identity.value, kindText(unit.identity), unit.lastName, unit.lastSeen,
                                    unit.lastVerdict.isEmpty() ? QString() : QStringLiteral(", ") + unit.lastVerdict.toUpper())
                               .arg(unit.versions)
                               .arg(unit.writes));
    return 0;
}

// The text is resolved to a unit first, and the entries are then fetched by the unit's internal
// id, not by the text typed. They are printed in the order in which the timeline returns them.
int HistoryCommand::list(const QString &text)
{
    const std::optional<UnitSummary> unit = m_history.findUnit(text);
    if (!unit)
        return fail(QStringLiteral("Historia nie zna jednostki %1 (vardexctl history units je wymienia).").arg(text));
    const QList<HistoryEntry> entries = m_history.timeline(unit->id);
    if (m_invocation.common.json) {
        QJsonArray array;
        for (const HistoryEntry &entry : entries)
            array.append(entryObject(entry));
        m_invocation.printJson(QJsonObject{{QStringLiteral("identity"), unit->identity.value},
                                           {QStringLiteral("identityKind"), unit->identity.kindName()},
                                           {QStringLiteral("entries"), array}});
        return 0;
    }
    m_invocation.print(QStringLiteral("%1 (%2)  „%3”\n").arg(unit->identity.value, kindText(unit->identity), unit->lastName));
    for (const HistoryEntry &entry : entries)
        m_invocation.print(entryLine(entry));
    return 0;
}

// Resolves an id for show, diff and export. The failure is filled in exactly when nothing is
// returned, so a caller that gets no version may dereference it without a further check.
std::optional<StoredVersion> HistoryCommand::version(const QString &text, std::optional<Failure> &failure)
{
    const std::optional<EntryId> id = entryId(text);
    std::optional<StoredVersion> version;
    if (id && id->kind == HistoryEntry::Kind::Version) {
        version = m_history.version(id->id);
    } else if (id) {
        // A write stands for the version read after it.
        if (const auto write = m_history.write(id->id); write && write->entry.versionId)
            version = m_history.version(write->entry.versionId);
    }
    // One test covers each way to end without a version: text that is no id, a number the history
    // does not have, and a write with no version after it.
    if (!version)
        failure = Failure{ExitStatus::Usage, QStringLiteral("Historia nie ma wersji %1 (numery podaje vardexctl history "
                                                            "list JEDNOSTKA).").arg(text)};
    return version;
}

// A "w" id shows the write itself here, while diff and export take it as the version read after
// it. Text that is no id at all skips the first branch and is refused by version().
int HistoryCommand::show(const QString &text)
{
    const std::optional<EntryId> id = entryId(text);
    if (id && id->kind == HistoryEntry::Kind::Write) {
        const std::optional<StoredWrite> write = m_history.write(id->id);
        if (!write)
            return fail(QStringLiteral("Historia nie ma zapisu %1.").arg(text));
        if (m_invocation.common.json) {
            QJsonObject object = entryObject(write->entry);
            object.insert(QStringLiteral("unit"), write->unit.value);
            object.insert(QStringLiteral("profileSha256"), write->profileSha256);
            // The key appears only when a row was recorded with the write, so its absence means
            // that there was none.
            if (write->unitValuesRow)
                object.insert(QStringLiteral("unitValues"), QJsonObject{{QStringLiteral("source"), write->unitValuesSource},
                                                                         {QStringLiteral("row"), *write->unitValuesRow}});
            object.insert(QStringLiteral("fields"), write->plan);
            m_invocation.printJson(object);
            return 0;
        }
        QString out = entryLine(write->entry);
        out += QStringLiteral("Jednostka: %1, profil SHA-256 %2\n").arg(write->unit.value, write->profileSha256);
        for (const QJsonValue &value : write->plan) {
            const QJsonObject row = value.toObject();
            // The text leaves out fields that did not change, to keep the list short; the JSON
            // form above gives the plan whole.
            if (row.value(QStringLiteral("action")).toString() == QLatin1String("unchanged"))
                continue;
            // The result follows the action after a comma only when the row has one, so a row
            // without it ends after the action.
            out += QStringLiteral("  %1: %2%3\n")
                       .arg(row.value(QStringLiteral("field")).toString(), row.value(QStringLiteral("action")).toString(),
                            row.contains(QStringLiteral("result"))
                                ? QStringLiteral(", ") + row.value(QStringLiteral("result")).toString()
                                : QString());
        }
        m_invocation.print(out);
        return 0;
    }
    std::optional<Failure> failure;
    // The new variable already hides the method of the same name inside its own initializer, so
    // the call needs this->.
    const std::optional<StoredVersion> version = this->version(text, failure);
    if (!version)
        return m_invocation.fail(*failure);
    if (m_invocation.common.json) {
        QJsonObject object = entryObject(version->entry);
        object.insert(QStringLiteral("unit"), version->unit.value);
        object.insert(QStringLiteral("document"), version->document);
        m_invocation.printJson(object);
        return 0;
    }
    m_invocation.print(entryLine(version->entry) +
                       QString::fromUtf8(QJsonDocument(version->document).toJson(QJsonDocument::Indented)));
    return 0;
}

// The order of the arguments is kept: the first is the left side of each "→" and the "first" of
// the JSON.
int HistoryCommand::diff(const QString &first, const QString &second)
{
    std::optional<Failure> failure;
    const std::optional<StoredVersion> a = version(first, failure);
    // The second id is looked up only when the first was found. The failure then belongs to the
    // first bad id and is set whenever either version is missing, which the next test relies on.
    const std::optional<StoredVersion> b = a ? version(second, failure) : std::nullopt;
    if (!a || !b)
        return m_invocation.fail(*failure);
    const QList<VersionDifference> differences = compareVersions(*a, *b);
    if (m_invocation.common.json) {
        QJsonArray array;
        for (const VersionDifference &d : differences)
            array.append(QJsonObject{{QStringLiteral("field"), d.key},
                                     {QStringLiteral("label"), d.label},
                                     {QStringLiteral("first"), d.first},
                                     {QStringLiteral("second"), d.second}});
        // These are the ids of the versions compared, which may differ from what was typed: for a
        // write "w7" the version read after it is named.
        m_invocation.printJson(QJsonObject{{QStringLiteral("first"), idText(a->entry.kind, a->entry.id)},
                                           {QStringLiteral("second"), idText(b->entry.kind, b->entry.id)},
                                           {QStringLiteral("differences"), array}});
    } else if (differences.isEmpty()) {
        m_invocation.print(QStringLiteral("Wersje się nie różnią.\n"));
    } else {
        for (const VersionDifference &d : differences)
            m_invocation.print(QStringLiteral("%1 (%2): %3 → %4\n").arg(d.key, d.label, d.first, d.second));
    }
    // The status tells a script the answer without reading the output: success for equal versions,
    // the difference status otherwise, in JSON and text alike.
    return exitCode(differences.isEmpty() ? ExitStatus::Success : ExitStatus::Difference);
}

// Writes the version in the form of a profile, to standard output or to a file. A write id works
// too and exports the version read after it.
int HistoryCommand::exportVersion(const QString &text)
{
    std::optional<Failure> failure;
    const std::optional<StoredVersion> version = this->version(text, failure);
    if (!version)
        return m_invocation.fail(*failure);
    const QByteArray document = QJsonDocument(versionAsProfile(*version)).toJson(QJsonDocument::Indented);
    const QString output = m_invocation.parser.value(QStringLiteral("output"));
    // No --output and "-" both mean standard output. The function returns here, so the document
    // stands there alone, with no JSON confirmation added to it.
    if (output.isEmpty() || output == QLatin1String("-")) {
        m_invocation.write(document);
        return 0;
    }
    // The error text from writing the file becomes the message, and the status is the one for a
    // refusal.
    if (const auto error = writePrivateFile(output, document))
        return m_invocation.fail(ExitStatus::Refused, *error);
    // The confirmation is printed only with --json and only after the file was written; in text
    // mode a successful export to a file says nothing.
    if (m_invocation.common.json)
        m_invocation.printJson(QJsonObject{{QStringLiteral("version"), idText(version->entry.kind, version->entry.id)},
                                           {QStringLiteral("file"), output}});
    return 0;
}

} // namespace

// Checks the action, then the number of its arguments, then the history options, and only then
// opens the history. A mistake in the command line is thus reported even when the history cannot
// be opened.
int runHistory(Invocation &invocation)
{
    const QStringList arguments = invocation.parser.positionalArguments();
    // value(0) gives an empty string when there are no arguments, so that case ends as an unknown
    // action and not as an access past the end.
    const QString action = arguments.value(0);
    // The number of arguments each action takes after its own name. The table is also the list of
    // known actions, so a new one needs an entry here and a branch below.
    static const QHash<QString, int> kArguments{
        {QStringLiteral("units"), 0}, {QStringLiteral("list"), 1}, {QStringLiteral("show"), 1},
        {QStringLiteral("diff"), 2},  {QStringLiteral("export"), 1},
    };
    if (!kArguments.contains(action))
        return invocation.fail(ExitStatus::Usage,
                               QStringLiteral("Nieznane działanie historii: „%1”. Jest units, list JEDNOSTKA, show ID, "
                                              "diff ID ID i export ID.").arg(action));
    // The count has to match exactly, which is what makes the indexing below valid: "diff v1" has
    // one argument after the action instead of two and stops here.
    if (arguments.size() - 1 != kArguments.value(action))
        return invocation.fail(ExitStatus::Usage,
                               QStringLiteral("history %1 bierze argumentów: %2.").arg(action).arg(kArguments.value(action)));
    HistoryChoice choice;
    if (auto failed = historyChoice(invocation, choice))
        return invocation.fail(*failed);
    if (!choice.enabled)
        return invocation.fail(ExitStatus::Usage, QStringLiteral("--no-history nie ma sensu przy przeglądaniu historii."));
    // The opened history lives in this variable while the command object refers to it, so it has
    // to stay in scope until the action returns.
    History::Opened opened = History::open(choice.location);
    if (!opened.history)
        return invocation.fail(ExitStatus::Device, opened.error);
    HistoryCommand command(invocation, *opened.history);
    if (action == QLatin1String("units"))
        return command.units();
    if (action == QLatin1String("list"))
        return command.list(arguments[1]);
    if (action == QLatin1String("show"))
        return command.show(arguments[1]);
    if (action == QLatin1String("diff"))
        return command.diff(arguments[1], arguments[2]);
    // Only export is left at this point, because the table let nothing else through. An action
    // added to the table without its own branch would end up here.
    return command.exportVersion(arguments[1]);
}
