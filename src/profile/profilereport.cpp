/*
 * Turns the result of one profile write into a JSON report, and supplies the hash, the port
 * details and the file save that go with it. A caller fills a ProfileReportContext, partly through
 * describePort, and passes it with the ProfileResult to profileReport, which serialises what
 * profileReportObject builds. That function walks the plan's fields and number slots, pairs each
 * with its result, and adds the overall outcome. A unit that failed before the write goes through
 * unwrittenReportObject instead. Both start from contextObject, so the opening keys are the same
 * either way. No state is kept between calls.
 */
#include "profile/profilereport.h"

#include "files/privatefile.h"
#include "profile/profiletexts.h"
#include "profile/profileverdict.h"
#include "core/isotime.h"
#include "core/settingstext.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {
const QString kReportFormat = QStringLiteral("VardexTools-profile-report");

// The switch has no default, so a compiler can warn when an enumerator is added without a name
// here. The empty string after it is reached only by a value outside the enumeration.
QString outcomeName(WriteOutcome outcome)
{
    switch (outcome) {
    case WriteOutcome::Confirmed:
        return QStringLiteral("confirmed");
    case WriteOutcome::Differences:
        return QStringLiteral("differences");
    case WriteOutcome::NoAnswer:
        return QStringLiteral("no-answer");
    case WriteOutcome::Uncheckable:
        return QStringLiteral("uncheckable");
    case WriteOutcome::Cancelled:
        return QStringLiteral("cancelled");
    case WriteOutcome::DeviceLost:
        return QStringLiteral("device-lost");
    case WriteOutcome::LoginPrompted:
        return QStringLiteral("login-prompted");
    case WriteOutcome::SendFailed:
        return QStringLiteral("send-failed");
    case WriteOutcome::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

// The controller's own name and version: as read after the write when that read came.
QString controllerValue(const ProfileResult &result, SettingsField field)
{
    // When no read came back, the value the plan recorded before the write stands in, so the
    // report can still name the controller.
    const FieldResult &r = result.field(field);
    return displayText(r.reported.value_or(result.plan.field(field).current));
}
// What every report begins with: the format, when, by which program, over which port, and which
// profile.
QJsonObject contextObject(const ProfileReportContext &context)
{
    QJsonObject port{{QStringLiteral("device"), context.device}};
    // The "usb" key is absent, not empty, when neither a vendor id nor a serial number is known.
    // Once it is added, an identifier that was not found appears as an empty string.
    if (!context.usbVendorId.isEmpty() || !context.usbSerialNumber.isEmpty()) {
        port.insert(QStringLiteral("usb"), QJsonObject{
                                               {QStringLiteral("vendorId"), context.usbVendorId},
                                               {QStringLiteral("productId"), context.usbProductId},
                                               {QStringLiteral("serialNumber"), context.usbSerialNumber},
                                           });
    }
    // "version" is the version of the report's layout, not of the program, which has a key of its
    // own. The hash is plain hex, so reading it as Latin-1 loses nothing.
    return QJsonObject{
        {QStringLiteral("format"), kReportFormat},
        {QStringLiteral("version"), 2},
        {QStringLiteral("time"), isoTime(context.time)},
        {QStringLiteral("program"), context.program},
        {QStringLiteral("port"), port},
        {QStringLiteral("profile"),
         QJsonObject{
             {QStringLiteral("file"), context.profileFileName},
             {QStringLiteral("sha256"), QString::fromLatin1(context.profileSha256)},
         }},
    };
}
} // namespace

QString outcomeId(WriteOutcome outcome)
{
    return outcomeName(outcome);
}

// failingKey names both settings fields and number slots, so one list can hold the two kinds. The
// order of the input is kept, and an empty list gives an empty array.
QJsonArray failingJson(const QList<FailingField> &failing)
{
    QJsonArray array;
    for (const FailingField &f : failing)
        array.append(QJsonObject{{QStringLiteral("field"), failingKey(f)},
                                 {QStringLiteral("result"), verdictId(f.result)},
                                 {QStringLiteral("resultText"), verdictName(f.result)}});
    return array;
}

// Only device is set unconditionally. When no port matches, the USB members keep what they held
// before the call, so pass a fresh context for each port.
void describePort(ProfileReportContext &context, const QString &path)
{
    context.device = path;
    // The port list holds real device locations, while the path may be a symbolic link to one.
    // canonicalFilePath returns an empty string when the path does not exist; then only the
    // comparison with the path as given can match.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        if (port.systemLocation() != target && port.systemLocation() != path)
            continue;
        // Four lower-case hex digits padded with zeros: 0x1a86 becomes "1a86" and 0x43 becomes
        // "0043". Without the has... test, a port with no identifier would be reported as "0000".
        if (port.hasVendorIdentifier())
            context.usbVendorId = QStringLiteral("%1").arg(port.vendorIdentifier(), 4, 16, QLatin1Char('0'));
        if (port.hasProductIdentifier())
            context.usbProductId = QStringLiteral("%1").arg(port.productIdentifier(), 4, 16, QLatin1Char('0'));
        context.usbSerialNumber = port.serialNumber();
    }
}

QByteArray profileReport(const ProfileResult &result, const ProfileReportContext &context)
{
    return QJsonDocument(profileReportObject(result, context)).toJson(QJsonDocument::Indented);
}

// Values enter the rows through shownValue or shownNumber, and commands in their shown form, never
// as raw bytes. The masking of secrets promised in the header depends on this, so a new key must
// take the same way.
QJsonObject profileReportObject(const ProfileResult &result, const ProfileReportContext &context)
{
    QJsonArray fields;
    for (const FieldPlan &fp : result.plan.fields) {
        // Field rows ask fieldOutcome for the verdict, whereas the slot rows below read
        // result.numbers directly.
        const FieldResult r = fieldOutcome(result, fp.field);
        QJsonObject row{
            {QStringLiteral("field"), QString::fromLatin1(settingsField(fp.field).name)},
            {QStringLiteral("action"), actionId(fp.action)},
            {QStringLiteral("actionText"), actionName(fp.action)},
            {QStringLiteral("now"), shownValue(fp.field, fp.current)},
            {QStringLiteral("profile"), shownValue(fp.field, fp.wanted)},
        };
        if (!fp.reason.isEmpty())
            row.insert(QStringLiteral("reason"), fp.reason);
        // A field that is always written offers no choice, so the key is left out. For the others
        // it is present whether true or false.
        if (fp.choice != FieldChoice::Always)
            row.insert(QStringLiteral("chosen"), fp.chosen);
        if (!fp.commands.isEmpty())
            row.insert(QStringLiteral("commands"), QJsonArray::fromStringList(fp.shownCommands()));
        // None has an empty identifier and an empty text, so both keys are omitted for a field
        // that has no verdict.
        if (r.verdict != FieldVerdict::None) {
            row.insert(QStringLiteral("result"), verdictId(r.verdict));
            row.insert(QStringLiteral("resultText"), verdictName(r.verdict));
        }
        if (r.reported)
            row.insert(QStringLiteral("reported"), shownValue(fp.field, *r.reported));
        fields.append(row);
    }
    // Each slot of the number list as a field of its own ("NUMBER3").
    QJsonArray numbers;
    for (qsizetype i = 0; i < result.plan.numbers.size(); ++i) {
        const NumberPlan &np = result.plan.numbers[i];
        // The results may be fewer than the planned slots. A slot without one gets a default
        // FieldResult, so its row still shows the plan but has no "result" or "reported".
        const FieldResult r = i < result.numbers.size() ? result.numbers[i] : FieldResult{};
        QJsonObject row{
            {QStringLiteral("field"), numberSlotKey(np.slot)},
            {QStringLiteral("action"), actionId(np.action)},
            {QStringLiteral("actionText"), actionName(np.action)},
            {QStringLiteral("now"), shownNumber(np.current)},
            {QStringLiteral("profile"), shownNumber(np.wanted)},
        };
        if (!np.reason.isEmpty())
            row.insert(QStringLiteral("reason"), np.reason);
        // Unlike in the field rows, this key appears only when true; its absence means the slot
        // was not chosen.
        if (np.chosen)
            row.insert(QStringLiteral("chosen"), true);
        // A slot has at most one command, yet it is wrapped in an array so that "commands" has the
        // same shape as in the field rows.
        if (np.command)
            row.insert(QStringLiteral("commands"), QJsonArray{shownCommand(*np.command)});
        if (r.verdict != FieldVerdict::None) {
            row.insert(QStringLiteral("result"), verdictId(r.verdict));
            row.insert(QStringLiteral("resultText"), verdictName(r.verdict));
        }
        if (r.reported)
            row.insert(QStringLiteral("reported"), shownNumber(*r.reported));
        numbers.append(row);
    }
    QJsonObject report = contextObject(context);
    // Leaving the key out tells a profile that carries no number list from one whose list is
    // merely empty.
    if (result.plan.numbersCarried)
        report.insert(QStringLiteral("numbers"), numbers);
    report.insert(QStringLiteral("controller"),
                  QJsonObject{
                      {QStringLiteral("name"), controllerValue(result, SettingsField::NAME)},
                      {QStringLiteral("version"), controllerValue(result, SettingsField::VERSION)},
                  });
    // "verdict" says whether the unit now holds the profile, and "outcome" says how the write
    // ended. They are worked out separately, so a reader should not derive one from the other.
    // lineTimeMs is computed from the byte counts: 1152 bytes in both directions give 1152 * 10 *
    // 1000 / 115200 = 100 ms.
    const QJsonObject outcome{
        {QStringLiteral("verdict"), unitHoldsProfile(result) ? QStringLiteral("pass") : QStringLiteral("fail")},
        {QStringLiteral("failing"), failingJson(failingFields(result))},
        {QStringLiteral("outcome"), outcomeName(result.outcome)},
        {QStringLiteral("message"), result.message},
        {QStringLiteral("commandsSent"), result.commandsSent},
        {QStringLiteral("pace"), result.pace == WritePace::Quiet ? QStringLiteral("quiet") : QStringLiteral("answer")},
        {QStringLiteral("unanswered"), QJsonArray::fromStringList(result.unanswered)},
        {QStringLiteral("elapsedMs"), result.elapsedMs},
        {QStringLiteral("bytesSent"), result.bytesSent},
        {QStringLiteral("bytesReceived"), result.bytesReceived},
        {QStringLiteral("lineTimeMs"), result.lineTimeMs()},
        {QStringLiteral("fields"), fields},
    };
    // insert replaces a key that already exists, so a key added to outcome must not repeat one
    // from the context, "numbers" or "controller".
    for (auto it = outcome.begin(); it != outcome.end(); ++it)
        report.insert(it.key(), it.value());
    return report;
}

// Uses the same key names as a full report, with zero commands and empty arrays, so a reader can
// treat both alike for these keys. There is no "controller", "pace" or timing, as no ProfileResult
// exists to take them from. The outcome text is the caller's own identifier, not one from
// outcomeName.
QJsonObject unwrittenReportObject(const ProfileReportContext &context, const QString &outcome, const QString &message)
{
    QJsonObject report = contextObject(context);
    report.insert(QStringLiteral("verdict"), QStringLiteral("fail"));
    report.insert(QStringLiteral("failing"), QJsonArray());
    report.insert(QStringLiteral("outcome"), outcome);
    report.insert(QStringLiteral("message"), message);
    report.insert(QStringLiteral("commandsSent"), 0);
    report.insert(QStringLiteral("fields"), QJsonArray());
    return report;
}

// The 32-byte digest becomes 64 hex characters. Empty input is valid and has a digest of its own.
QByteArray sha256Hex(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::optional<QString> saveProfileReport(const QString &fileName, const QByteArray &report)
{
    return writePrivateFile(fileName, report);
}
