/*
 * Sends the controller its SIM PIN, SMS confirmation and GPRS commands, one per button press,
 * through the shared Session. Commands without a value go to sendCommand() in one step; those with
 * a value must pass acceptValue() and EnsureConnection() before writeCommand() gets them.
 * showSettings() fills the GPRS fields and BtAPNClick() reads them back, so until then an edit
 * exists in the fields alone.
 */
#include "settings/gsmsettingspage.h"

#include "common/dialogs.h"
#include "common/named.h"
#include "common/session.h"
#include "core/settingscommands.h"
#include "core/settingsrecord.h"
#include "settings/prompts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

GsmSettingsPage::GsmSettingsPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("GsmConfiguration"));
    auto *grid = new QGridLayout(this);
    const auto button = [this](const char *name, const char *caption, void (GsmSettingsPage::*handler)()) {
        auto *b = named(new QPushButton(QString::fromUtf8(caption), this), name);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    grid->addWidget(button("WprowadzPIN", "Ustaw PIN karty SIM", &GsmSettingsPage::WprowadzPINClick), 0, 0);
    grid->addWidget(button("BtConfirm", "Wyślij SMS zwrotny po komendach: reboot, on, off",
                           &GsmSettingsPage::BtConfirmClick),
                    1, 0);
    grid->addWidget(
        button("confirmoff", "Wyłącz wysyłanie SMS-ów zwrotnych", &GsmSettingsPage::confirmoffClick), 1, 1);
    auto *start = button("gprsstart", "GPRS start", &GsmSettingsPage::gprsstartClick);
    start->setToolTip(QStringLiteral("Uruchamia GPRS"));
    grid->addWidget(start, 2, 0);
    auto *stop = button("gprsstop", "GPRS stop", &GsmSettingsPage::gprsstopClick);
    stop->setToolTip(QStringLiteral("Zatrzymuje GPRS"));
    grid->addWidget(stop, 2, 1);
    grid->addWidget(buildGprsGroup(), 3, 0, 1, 2);
    // Row 4 holds no widget; it takes the spare height so that the rows above stay together at the
    // top.
    grid->setRowStretch(4, 1);
}

QWidget *GsmSettingsPage::buildGprsGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("GPRS connecting configuration: "), this), "GroupBox1");
    auto *grid = new QGridLayout(group);
    // Shown top to bottom as APN, password, user name; the command carries user name first.
    const auto field = [&](int row, const char *labelName, const char *label, const char *name) {
        // fromLatin1() is enough while these labels are plain ASCII; a Polish letter here would
        // need fromUtf8().
        auto *caption = named(new QLabel(QString::fromLatin1(label), group), labelName);
        grid->addWidget(caption, row, 0);
        auto *edit = named(new QLineEdit(group), name);
        // The & in a label works only through its buddy: Alt+A in "&APN:" moves the focus to
        // EdAPN.
        caption->setBuddy(edit);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    EdAPN = field(0, "Label12", "&APN:", "EdAPN");
    EdPWD = field(1, "Label14", "Pa&ssword:", "EdPWD");
    EdPWD->setEchoMode(QLineEdit::Password);
    EdUser = field(2, "Label13", "UserNa&me:", "EdUser");
    auto *apply = named(new QPushButton(QStringLiteral("Wprowadź param&etry GPRS"), group), "BtAPN");
    // A push button has a fixed height by default; Expanding lets it fill the three rows it spans.
    apply->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    connect(apply, &QPushButton::clicked, this, &GsmSettingsPage::BtAPNClick);
    grid->addWidget(apply, 0, 2, 3, 1);
    grid->setColumnStretch(1, 1);
    return group;
}

void GsmSettingsPage::showSettings(const SettingsRecord &settings)
{
    // Overwrites whatever stands in the three fields, including edits not yet sent.
    const GprsPieces pieces = splitGprs(settings.value(SettingsField::GPRSAPN));
    EdAPN->setText(QString::fromUtf8(pieces.apn));
    EdUser->setText(QString::fromUtf8(pieces.user));
    EdPWD->setText(QString::fromUtf8(pieces.password));
}

void GsmSettingsPage::WprowadzPINClick()
{
    // Connect before asking, so that nobody types a PIN that cannot be sent.
    if (!m_session.EnsureConnection())
        return;
    const auto pin = askValue(m_session, this, kVardexToolsTitle, QStringLiteral("Wprowadź PIN:"),
                              m_session.settings().value(SettingsField::PIN), true);
    // This tests for a cancelled box, not for empty text: an emptied box still yields a value, and
    // acceptValue() decides on it.
    if (pin && m_session.acceptValue(this, CommandValue::Pin, *pin))
        m_session.writeCommand(pinCommand(*pin));
}

void GsmSettingsPage::BtConfirmClick()
{
    m_session.sendCommand(confirmationCommand(true));
}

void GsmSettingsPage::confirmoffClick()
{
    m_session.sendCommand(confirmationCommand(false));
}

void GsmSettingsPage::gprsstartClick()
{
    m_session.sendCommand(gprsSwitchCommand(true));
}

void GsmSettingsPage::gprsstopClick()
{
    m_session.sendCommand(gprsSwitchCommand(false));
}

void GsmSettingsPage::BtAPNClick()
{
    // Each field is read once, so the bytes checked below are the very bytes sent.
    const QByteArray apn = EdAPN->text().toUtf8();
    const QByteArray user = EdUser->text().toUtf8();
    const QByteArray password = EdPWD->text().toUtf8();
    // The chain stops at the first refused value, and the connection comes last, so a refused
    // value never gets as far as asking for one.
    if (m_session.acceptValue(this, CommandValue::Apn, apn) &&
        m_session.acceptValue(this, CommandValue::GprsUser, user) &&
        m_session.acceptValue(this, CommandValue::GprsPassword, password) && m_session.EnsureConnection())
        m_session.writeCommand(gprsCommand(apn, user, password));
}
