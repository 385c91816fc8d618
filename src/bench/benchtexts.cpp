/*
 * Turns one bench unit, or the tally of the batch, into the Polish sentences people read and the
 * JSON objects programs read. Each function works from its arguments alone and keeps no state, so
 * the order of calls doesn't matter. The sentences share one spelling of a unit's number, while
 * the JSON carries the plain integer. Details that don't apply to a unit are left out of its line
 * instead of being shown empty.
 */
#include "bench/benchtexts.h"

#include "bench/benchunit.h"
#include "core/isotime.h"

#include <QJsonArray>

QString unitTag(int number)
{
    // Two digits are a minimum, not a limit: 7 gives "u07", 12 gives "u12" and 123 gives "u123".
    return QStringLiteral("u%1").arg(number, 2, 10, QLatin1Char('0'));
}

// The first three values go in through a single arg call, which replaces its markers in one pass,
// so a path that contains "%1" stays as it is. Each optional part then brings its own leading
// space, and a missing one leaves no gap.
QString unitLineText(const BenchUnit &unit)
{
    // One short line a unit: the fields that failed are in its report and in --json.
    QString line = QStringLiteral("%1 %2 %3").arg(unit.time.toString(QStringLiteral("HH:mm:ss")), unitTag(unit.number),
                                                 unit.path);
    if (!unit.identity.isEmpty())
        line += u' ' + unit.identity;
    if (!unit.name.isEmpty())
        line += QStringLiteral(" „%1”").arg(unit.name);
    if (unit.row)
        line += QStringLiteral(" wiersz %1").arg(unit.row);
    if (unit.earlierUnit)
        line += QStringLiteral(" (ponownie: ten sam numer seryjny co %1)").arg(unitTag(unit.earlierUnit));
    // The + binds tighter than the ?:, so failText is joined to the FAIL branch alone.
    line += unit.pass ? QStringLiteral(": PASS") : QStringLiteral(": FAIL: ") + unit.failText;
    // The note follows the verdict because it can go with a PASS as well as a FAIL.
    if (!unit.historyNote.isEmpty())
        line += QStringLiteral(" [%1]").arg(unit.historyNote);
    return line;
}

QString summaryText(const BenchTally &tally)
{
    // The FAIL count is the size of the list whose tags follow, so the two agree: failed units 2
    // and 11 give "FAIL: 2 (u02, u11).".
    QString line = QStringLiteral("Jednostek: %1, PASS: %2, FAIL: %3").arg(tally.units).arg(tally.passed).arg(tally.failed.size());
    if (!tally.failed.isEmpty()) {
        QStringList tags;
        for (const int number : tally.failed)
            tags.append(unitTag(number));
        line += QStringLiteral(" (%1)").arg(tags.join(QStringLiteral(", ")));
    }
    return line + u'.';
}

QString waitingText(const QString &howToStop)
{
    return QStringLiteral("Czekam na sterownik (%1)…").arg(howToStop);
}

QString unplugText(int number, const QString &path)
{
    return QStringLiteral("Odłącz jednostkę %1 (%2).").arg(unitTag(number), path);
}

QString leftAloneText(const QStringList &ports)
{
    // An empty list would still give the whole sentence, with nothing after the colon.
    return QStringLiteral("Pomijam porty podłączone przed startem: %1. Jednostkę już podłączoną "
                          "odłącz i podłącz ponownie albo wskaż jej port: -d PORT.")
        .arg(ports.join(QStringLiteral(", ")));
}

QJsonObject unitJson(const BenchUnit &unit)
{
    // These keys are in the object of every unit, even when their string is empty; the ones added
    // below depend on the unit.
    QJsonObject object{{QStringLiteral("unit"), unit.number},
                       {QStringLiteral("time"), isoTime(unit.time)},
                       {QStringLiteral("device"), unit.path},
                       {QStringLiteral("name"), unit.name},
                       {QStringLiteral("result"), unit.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")},
                       {QStringLiteral("outcome"), unit.outcome},
                       {QStringLiteral("failing"), unit.failing},
                       {QStringLiteral("message"), unit.message},
                       {QStringLiteral("exitStatus"), unit.exitStatus}};
    if (!unit.pass)
        object.insert(QStringLiteral("reason"), unit.failText);
    if (!unit.reportError.isEmpty())
        object.insert(QStringLiteral("reportError"), unit.reportError);
    // The test is on usb, not on the serial number: a USB unit without one gets an empty string,
    // any other unit no key.
    if (unit.usb)
        object.insert(QStringLiteral("usbSerialNumber"), unit.serialNumber);
    if (unit.earlierUnit)
        object.insert(QStringLiteral("sameAsUnit"), unit.earlierUnit);
    if (unit.row)
        object.insert(QStringLiteral("row"), unit.row);
    // Written only as true, so a missing key means the unit was not interrupted.
    if (unit.interrupted)
        object.insert(QStringLiteral("interrupted"), true);
    if (!unit.reportFile.isEmpty())
        object.insert(QStringLiteral("report"), unit.reportFile);
    if (!unit.historyNote.isEmpty())
        object.insert(QStringLiteral("history"), unit.historyNote);
    return object;
}

QJsonObject summaryJson(const BenchTally &tally, int exitStatus)
{
    // "failed" is a count and "failedUnits" the numbers themselves, in the tally's order: units 2
    // and 11 give 2 and [2, 11].
    return QJsonObject{{QStringLiteral("exitStatus"), exitStatus},
                       {QStringLiteral("summary"),
                        QJsonObject{{QStringLiteral("units"), tally.units},
                                    {QStringLiteral("passed"), tally.passed},
                                    {QStringLiteral("failed"), int(tally.failed.size())},
                                    {QStringLiteral("failedUnits"),
                                     QJsonArray::fromVariantList(QVariantList(tally.failed.begin(), tally.failed.end()))}}}};
}

QString heldPortText(const QString &port, const QString &holder)
{
    return QStringLiteral("Pomijam port %1: używa go %2. Gdy go zwolni, podłącz jednostkę ponownie.").arg(port, holder);
}
