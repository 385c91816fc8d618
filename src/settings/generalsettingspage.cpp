/*
 * Builds the page of general device settings and turns each button into one controller command
 * sent through the session. Buttons with a fixed command send it at once. Those that need a value
 * obtain it, have the session accept it for its kind of command, and write it only while a
 * connection is there. The URL field is filled from a settings record through showSettings, and
 * nothing on the page changes the stored settings itself.
 */
#include "settings/generalsettingspage.h"

#include "common/dialogs.h"
#include "common/named.h"
#include "common/session.h"
#include "core/settingscommands.h"
#include "core/settingsrecord.h"
#include "settings/prompts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
QPushButton *colouredButton(QPushButton *button, Qt::GlobalColor colour)
{
    // Works on a copy of the button's own palette, so only the text colour differs and the other
    // roles stay. Returning the button lets the call sit inside addWidget.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
    return button;
}
} // namespace

GeneralSettingsPage::GeneralSettingsPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("Setting"));
    auto *grid = new QGridLayout(this);
    // Creates, names and connects a button in one step. The captions hold Polish letters as UTF-8,
    // hence fromUtf8, and the handler is a member pointer, so a misspelt slot fails at compile
    // time.
    const auto button = [this](const char *name, const char *caption,
                               void (GeneralSettingsPage::*handler)()) {
        auto *b = named(new QPushButton(QString::fromUtf8(caption), this), name);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    grid->addWidget(button("ZmienKodAutoryzacji", "Zmień kod &autoryzacji",
                           &GeneralSettingsPage::ZmienKodAutoryzacjiClick),
                    0, 0, 1, 2);
    grid->addWidget(button("ZmienNazwe", "Zmi&eń nazwę urządzenia", &GeneralSettingsPage::ZmienNazweClick), 0,
                    2, 1, 2);
    grid->addWidget(
        button("httpver10", "Ustaw protokół HTTP w wersji 1.0", &GeneralSettingsPage::httpver10Click), 1, 0,
        1, 2);
    grid->addWidget(
        button("httpver11", "Ustaw protokół HTTP w wersji 1.1", &GeneralSettingsPage::httpver11Click), 1, 2,
        1, 2);
    auto *urlLabel = named(new QLabel(QStringLiteral("&HttpUrl:"), this), "Label15");
    grid->addWidget(urlLabel, 2, 0);
    EdURL = named(new QLineEdit(this), "EdURL");
    // The "&" in a label's text works as a shortcut only with a buddy: Alt+H then moves the focus
    // to the URL field.
    urlLabel->setBuddy(EdURL);
    grid->addWidget(EdURL, 2, 1, 1, 3);
    grid->addWidget(button("UstawURL", "Ustaw URL", &GeneralSettingsPage::UstawURLClick), 3, 0, 1, 4);
    grid->addWidget(button("Bthttpautosend", "httpautosend", &GeneralSettingsPage::BthttpautosendClick), 4, 0,
                    1, 4);
    grid->addWidget(colouredButton(button("reseton", "TAK zresetuj do ustawień fabrycznych po restarcie",
                                          &GeneralSettingsPage::resetonClick),
                                   Qt::darkGreen),
                    5, 0, 1, 2);
    grid->addWidget(colouredButton(button("resetoff", "NIE resetuj do ustawień fabrycznych po restarcie",
                                          &GeneralSettingsPage::resetoffClick),
                                   Qt::red),
                    5, 2, 1, 2);
    grid->addWidget(button("BtUpgrade", "Przełącz w tryb UPGRADE – konieczny program Vardex3_upgrade.exe",
                           &GeneralSettingsPage::BtUpgradeClick),
                    6, 0, 1, 4);
    // Columns 1 and 3 share the spare width. Row 7 holds no widget and takes the spare height,
    // which keeps the buttons together at the top.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(7, 1);
}

// Replaces whatever is in the URL field, including text typed but not yet sent.
void GeneralSettingsPage::showSettings(const SettingsRecord &settings)
{
    EdURL->setText(settings.text(SettingsField::HTTPURL));
}

std::optional<QString> GeneralSettingsPage::askCode(const QString &prompt)
{
    return m_session.dialogs().text(this, kVardexToolsTitle, prompt, {}, true);
}

// Asks for the code twice and writes it only when both entries match, are not empty and are
// accepted for the command. Each earlier exit leaves the controller's code unchanged.
void GeneralSettingsPage::ZmienKodAutoryzacjiClick()
{
    if (!m_session.EnsureConnection())
        return;
    // Cancel in either box ends the change, quietly: the user chose not to change the code.
    const auto code = askCode(QStringLiteral("Wprowadź nowy kod:"));
    // Cancel gives no value at all, whereas OK on an empty box gives an empty string, which is
    // caught further down with a message.
    if (!code)
        return;
    const auto repeated = askCode(QStringLiteral("Wprowadź ponownie nowy kod:"));
    if (!repeated)
        return;
    Dialogs &dialogs = m_session.dialogs();
    if (*code != *repeated) {
        dialogs.message(this, shownText("Zmiana kodu nie powiodła się, hasła do siebie nie pasują\r\n"
                                        "Proszę spróbować ponownie"));
        return;
    }
    // Sending "code=" and reporting success would pass two empty boxes off as a change of the code.
    if (code->isEmpty()) {
        dialogs.message(this, shownText("Zmiana kodu nie powiodła się, nie wprowadzono nowego kodu\r\n"
                                        "Proszę spróbować ponownie"));
        return;
    }
    // Checked only after the match and empty tests, so those two cases get their own explanations.
    if (!m_session.acceptValue(this, CommandValue::NewCode, *code))
        return;
    // The device can go away while the boxes are up: report success only for a code written.
    if (!m_session.EnsureConnection() || !m_session.writeCommand(codeCommand(code->toUtf8())))
        return;
    // Reached only when the connection held and writeCommand returned true.
    dialogs.message(this, QStringLiteral("Zmiana kodu powiodła się"));
}

void GeneralSettingsPage::ZmienNazweClick()
{
    // Connecting comes first, so the user is not asked for a name that could not be sent.
    if (!m_session.EnsureConnection())
        return;
    const auto name =
        askValue(m_session, this, kVardexToolsTitle, QStringLiteral("Wprowadź nazwę urządzenia:"),
                 m_session.settings().value(SettingsField::NAME));
    // The test for a value must stay on the left: after Cancel there is no name to dereference.
    if (name && m_session.acceptValue(this, CommandValue::DeviceName, *name))
        m_session.writeCommand(nameCommand(*name));
}

void GeneralSettingsPage::httpver10Click()
{
    m_session.sendCommand(httpVersionCommand(HttpVersion::Http10));
}

void GeneralSettingsPage::httpver11Click()
{
    m_session.sendCommand(httpVersionCommand(HttpVersion::Http11));
}

void GeneralSettingsPage::UstawURLClick()
{
    const QByteArray url = EdURL->text().toUtf8();
    // The value is already on the page, so it is checked before connecting: a refused URL raises
    // no connection question. The bytes checked are the same UTF-8 bytes that go into the command.
    if (m_session.acceptValue(this, CommandValue::Url, url) && m_session.EnsureConnection())
        m_session.writeCommand(urlCommand(url));
}

void GeneralSettingsPage::BthttpautosendClick()
{
    if (!m_session.EnsureConnection())
        return;
    const auto period = askValue(m_session, this, kVardexToolsTitle,
                                 shownText("Wprowadź co jaki czas (s) będą wysyłane dane.\r\n"
                                           "Cyfra 0 wyłącza automatyczne wysyłanie:"));
    // Zero is a valid answer here, as the prompt says it turns the automatic sending off; Cancel
    // sends nothing and leaves the period as it is.
    if (period && m_session.acceptValue(this, CommandValue::SendPeriod, *period))
        m_session.writeCommand(autosendCommand(*period));
}

// This and resetoffClick send the same command with opposite flags, so pressing one after the
// other sends the contrary choice.
void GeneralSettingsPage::resetonClick()
{
    m_session.sendCommand(factoryResetCommand(true));
}

void GeneralSettingsPage::resetoffClick()
{
    m_session.sendCommand(factoryResetCommand(false));
}

// Sends the command straight away, with no question asked on this page beforehand.
void GeneralSettingsPage::BtUpgradeClick()
{
    m_session.sendCommand(upgradeCommand());
}
