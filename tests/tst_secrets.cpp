// The code, the PIN and the GPRS password never show, in any form the controller or a profile may
// hold them: a profile written to a simulated unit through vardexctl (its plan, its JSON, its
// report, its progress) and through the window (the preview's cells and tooltips, the results,
// the console's marks of what was sent, the saved report). The line still gets every secret as it
// is.
#include "controller.h"
#include "ctlprocess.h"
#include "jsontexts.h"
#include "overview/profilewritedialog.h"
#include "overview/settingsoverviewwindow.h"
#include "profile/profileplan.h"
#include "settingsfile/settingsdocument.h"
#include "simfixture.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using F = SettingsField;
using Column = ProfileWriteDialog::Column;

namespace {

QString saveDocument(const QTemporaryDir &dir, const QString &name, F field, const QByteArray &value)
{
    SettingsRecord record = Controller().settings();
    record.store(field, value);
    const QString path = dir.filePath(name);
    const auto error = saveSettingsDocument(path, {record, QDateTime::currentDateTime(), {}}, QStringLiteral("test"));
    return error ? QString() : path;
}

// The current row: the field, the profile's value, the secrets to look for, and the unit's and the
// profile's values saved as documents.
struct Row {
    F field = F::CODE;
    QByteArray profile;
    QStringList secrets;
    QTemporaryDir dir;
    QString unitFile;
    QString profileFile;

    Row()
    {
        QFETCH(F, field);
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, profile);
        QFETCH(QStringList, secrets);
        this->field = field;
        this->profile = profile;
        this->secrets = secrets;
        unitFile = saveDocument(dir, QStringLiteral("unit.json"), field, unit);
        profileFile = saveDocument(dir, QStringLiteral("profile.json"), field, profile);
    }
};

// The first secret found in text, or an empty string.
QString leak(const QString &text, const QStringList &secrets)
{
    for (const QString &secret : secrets) {
        if (text.contains(secret))
            return secret;
    }
    return {};
}

#define VERIFY_NO_SECRET(text, where)                                                                             \
    do {                                                                                                           \
        const QString shown = (text);                                                                              \
        const QString found = leak(shown, secrets);                                                                \
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 shows „%2”:\n%3").arg(where, found, shown)));      \
    } while (false)

} // namespace

class SecretsTest : public QObject {
    Q_OBJECT

private slots:
    void vardexctlNeverShowsASecret_data() { forms(); }
    void vardexctlNeverShowsASecret();
    void windowNeverShowsASecret_data() { forms(); }
    void windowNeverShowsASecret();

private:
    // The unit holds one value of a secret field, the profile another; each in a form the engine
    // writes again, or in one it does not know.
    void forms();
};

void SecretsTest::forms()
{
    QTest::addColumn<F>("field");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QStringList>("secrets");

    QTest::addRow("code") << F::CODE << QByteArray("2468") << QByteArray("4321") << QStringList{"2468", "4321"};
    QTest::addRow("PIN") << F::PIN << QByteArray("2222") << QByteArray("9876") << QStringList{"2222", "9876"};
    QTest::addRow("GPRS password") << F::GPRSAPN << QByteArray(R"("plus","jan","oldPW77")")
                                   << QByteArray(R"("apn","usr","s3cretPW")") << QStringList{"oldPW77", "s3cretPW"};
    QTest::addRow("GPRS, a blank after the quote") << F::GPRSAPN << QByteArray(R"("plus","jan","oldPW77" )")
                                                   << QByteArray(R"("apn","usr","s3cretPW" )")
                                                   << QStringList{"oldPW77", "s3cretPW"};
    QTest::addRow("GPRS without quotes") << F::GPRSAPN << QByteArray(R"("plus","jan","oldPW77")")
                                         << QByteArray("apn,usr,s3cretPW") << QStringList{"oldPW77", "s3cretPW"};
    QTest::addRow("GPRS, a comma in the password")
        << F::GPRSAPN << QByteArray(R"("plus","jan","oldPW77")") << QByteArray(R"("apn","usr","s3c,retPW")")
        << QStringList{"oldPW77", "s3c", "retPW"};
    QTest::addRow("GPRS, one piece") << F::GPRSAPN << QByteArray("oldPW77") << QByteArray("s3cretPW")
                                     << QStringList{"oldPW77", "s3cretPW"};
}

// The plan (--dry-run), as text and as JSON, then the write with its report, as text and JSON.
void SecretsTest::vardexctlNeverShowsASecret()
{
    const Row row;
    const QStringList &secrets = row.secrets;
    const QString key = QString::fromLatin1(settingsField(row.field).name);
    const auto apply = [&](const SimProcess &sim) {
        QStringList arguments{"apply", row.profileFile, "-d", sim.devicePath()};
        if (fieldChoice(row.field, row.profile) == FieldChoice::Individual)
            arguments += QStringList{"--individual", key}; // the unit's own, written only when asked for
        return arguments;
    };

    // Whether the plan is a success is not the question here, only what it shows.
    SimProcess planned({QStringLiteral("--settings"), row.unitFile});
    for (const QStringList &extra : {QStringList{"--dry-run"}, QStringList{"--dry-run", "--json"}}) {
        const CtlRun run = runCtl(apply(planned) + extra);
        QVERIFY2(run.status == 0 || run.status == 1, qPrintable(run.describe()));
        VERIFY_NO_SECRET(QString::fromUtf8(run.out + run.err), extra.join(u' '));
        QVERIFY2(run.out.contains(key.toLatin1()), run.out.constData());
    }

    // Each write to a unit of its own, so that each has something to write and verify.
    int n = 0;
    for (const QStringList &extra : {QStringList{}, QStringList{"--json"}}) {
        SimProcess sim({QStringLiteral("--settings"), row.unitFile});
        const QString report = row.dir.filePath(QStringLiteral("report%1.json").arg(n++));
        const CtlRun run = runCtl(apply(sim) + QStringList{"--report", report} + extra);
        QVERIFY2(run.status == 0 || run.status == 1, qPrintable(run.describe()));
        VERIFY_NO_SECRET(QString::fromUtf8(run.out + run.err), QStringLiteral("apply ") + extra.join(u' '));
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        VERIFY_NO_SECRET(jsonTexts(file.readAll()), QStringLiteral("the report"));
    }
}

// The preview before the write and after it, the console's marks of what went out, the report.
void SecretsTest::windowNeverShowsASecret()
{
    const Row row;
    const QStringList &secrets = row.secrets;
    const F field = row.field;
    SimWindowFixture f({QStringLiteral("--settings"), row.unitFile});
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::keyClick(f.window->windowHandle(), Qt::Key_P, Qt::ControlModifier);
    SettingsOverviewWindow *overview = f.window->settingsOverview();
    QVERIFY(QTest::qWaitForWindowExposed(overview));
    f.dialogs.chooseFile(row.profileFile).answer(true); // the profile, then Yes to connecting
    f.click(overview->findChild<QPushButton *>(QStringLiteral("BtWriteProfile")));
    auto *dialog = overview->findChild<ProfileWriteDialog *>();
    QVERIFY(dialog && QTest::qWaitForWindowExposed(dialog));
    auto *write = dialog->findChild<QPushButton *>(QStringLiteral("ProfileWrite"));
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("ProfilePreview"));
    QVERIFY(QTest::qWaitFor([&] { return write->isEnabled(); }, 5000));
    const auto everythingShown = [&] {
        QString shown = dialog->findChild<QLabel *>(QStringLiteral("ProfileStatus"))->text();
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                if (const QTableWidgetItem *item = table->item(row, column))
                    shown += u'\n' + item->text() + u'\n' + item->toolTip() +
                             item->data(Qt::AccessibleTextRole).toString();
            }
        }
        return shown;
    };

    // The individual fields are written only when ticked.
    QTableWidgetItem *action = table->item(SettingsRecord::index(field), Column::ActionColumn);
    if (fieldChoice(field, row.profile) == FieldChoice::Individual) {
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.rect = table->visualItemRect(action);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        WindowDriver::click(table->viewport(),
                            table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table).center());
        QVERIFY(QTest::qWaitFor([&] { return action->text() == QStringLiteral("zapisz"); }, 1000));
    }
    VERIFY_NO_SECRET(everythingShown(), QStringLiteral("the preview"));
    const bool written = action->text() == QStringLiteral("zapisz");

    f.click(write);
    QVERIFY(QTest::qWaitFor([&] { return dialog->result().has_value(); }, 20000));
    // What the preview and the console mask went out whole: the unit holds it.
    if (written)
        QCOMPARE(dialog->result()->field(field).verdict, FieldVerdict::Confirmed);
    VERIFY_NO_SECRET(everythingShown(), QStringLiteral("the preview after the write"));
    QStringList marks;
    for (const auto &note : f.window->console().notes().sentBetween(0, f.window->consoleBuffer().size() + 1))
        marks.append(note.text);
    VERIFY_NO_SECRET(marks.join(u'\n'), QStringLiteral("the console"));

    const QString report = row.dir.filePath(QStringLiteral("raport.json"));
    f.dialogs.chooseFile(report);
    f.click(dialog->findChild<QPushButton *>(QStringLiteral("ProfileSaveReport")));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    VERIFY_NO_SECRET(jsonTexts(file.readAll()), QStringLiteral("the report"));
}

QTEST_MAIN(SecretsTest)
#include "tst_secrets.moc"
