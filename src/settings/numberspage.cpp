#include "settings/numberspage.h"

#include "common/checkgroup.h"
#include "common/dialogs.h"
#include "common/named.h"
#include "common/session.h"
#include "core/settingscommands.h"
#include "core/settingsrecord.h"
#include "settings/prompts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

NumbersPage::NumbersPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("NumbersSettings"));
    auto *halves = new QHBoxLayout(this);
    auto *list = new QVBoxLayout;
    auto *listLabel = named(new QLabel(QStringLiteral("List&a numerów:"), this), "Label16");
    list->addWidget(listLabel);
    ListBoxNumRead1 = named(new QListWidget(this), "ListBoxNumRead1");
    listLabel->setBuddy(ListBoxNumRead1);
    // A list view does not take its name from its label as a text field does.
    ListBoxNumRead1->setAccessibleName(QStringLiteral("Lista numerów:"));
    ListBoxNumRead1->setSelectionMode(QAbstractItemView::SingleSelection);
    list->addWidget(ListBoxNumRead1);
    halves->addLayout(list);
    // The stretch gives extra width to the editor side rather than to the list.
    halves->addWidget(buildNumberEditor(), 1);
}

QWidget *NumbersPage::buildNumberEditor()
{
    auto *editor = new QWidget(this);
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    auto *edit =
        named(new QPushButton(QStringLiteral("Numer porządkowy  z listy do &edycji"), editor), "EdytujNumer");
    connect(edit, &QPushButton::clicked, this, &NumbersPage::EdytujNumerClick);
    column->addWidget(edit);
    Edit1 = named(new QLineEdit(editor), "Edit1");
    connect(Edit1, &QLineEdit::returnPressed, this, &NumbersPage::Edit1KeyPress);
    column->addWidget(Edit1);
    ZapiszNumer = named(new QPushButton(QStringLiteral("Za&stosuj"), editor), "ZapiszNumer");
    // Stays off until EdytujNumerClick() has loaded an entry into Edit1.
    ZapiszNumer->setEnabled(false);
    connect(ZapiszNumer, &QPushButton::clicked, this, &NumbersPage::ZapiszNumerClick);
    column->addWidget(ZapiszNumer);
    auto *count =
        named(new QPushButton(
                  QStringLiteral("Ustaw ile pierwszych numerow z listy otrzyma powiadomienia SMS"), editor),
              "IloscNumerow");
    connect(count, &QPushButton::clicked, this, &NumbersPage::IloscNumerowClick);
    column->addWidget(count);
    column->addWidget(buildCallReaction());
    column->addStretch();
    return editor;
}

QWidget *NumbersPage::buildCallReaction()
{
    auto *group = named(new QGroupBox(QStringLiteral("Ustawienie reakcji na połączenie przychodzące"), this),
                        "GroupBox2");
    auto *row = new QHBoxLayout(group);
    // The order of these captions is part of the logic: ZastosujClick() casts the chosen index
    // straight to CallReaction, so they must follow that enum's values.
    call = named(new RadioGroup(QStringLiteral("call"), {"reboot", "on", "off"}, 1, group), "call");
    row->addWidget(call);
    OUTx = named(new CheckGroup(QStringLiteral("OUTx"), {"OUT0", "OUT1", "OUT2", "OUT3", "OUT4"}, 1, group),
                 "OUTx");
    connect(OUTx, &CheckGroup::itemClicked, this, &NumbersPage::OUTxItemClick);
    row->addWidget(OUTx);
    Zastosuj = named(new QPushButton(QStringLiteral("Ustaw"), group), "Zastosuj");
    // Only a click in OUTx enables this button; choosing a reaction in call does not, and this
    // class does not disable it again.
    Zastosuj->setEnabled(false);
    connect(Zastosuj, &QPushButton::clicked, this, &NumbersPage::ZastosujClick);
    row->addWidget(Zastosuj, 0, Qt::AlignBottom);
    return group;
}

// Empty fields get a row too. Dropping one would shift the rows after it, and selectedEntry()
// would then name the wrong slot.
void NumbersPage::showNumbers(const QList<QByteArray> &fields)
{
    ListBoxNumRead1->clear();
    for (const QByteArray &field : fields)
        ListBoxNumRead1->addItem(QString::fromUtf8(field));
}

// Gives the zero-based row, so the third number in the list is 2, or -1 when nothing is selected.
int NumbersPage::selectedEntry() const
{
    // The selection, not the current item: the list makes its first entry current (unselected)
    // when it takes the focus, and that must not pick a slot.
    const QList<QListWidgetItem *> selected = ListBoxNumRead1->selectedItems();
    return selected.isEmpty() ? -1 : ListBoxNumRead1->row(selected.first());
}

void NumbersPage::EdytujNumerClick()
{
    const int entry = selectedEntry();
    if (entry < 0)
        return;
    Edit1->setText(ListBoxNumRead1->item(entry)->text());
    ZapiszNumer->setEnabled(true);
    Edit1->setFocus();
}

void NumbersPage::ZapiszNumerClick()
{
    if (Edit1->text().isEmpty()) {
        m_session.dialogs().message(this, QStringLiteral("Nie wprowadzono numeru."));
        return;
    }
    const QByteArray number = Edit1->text().toUtf8();
    // The value is checked before the connection is asked for, so a refused number ends here. The
    // slot is read from the selection further down, when the command is built, and that must stay
    // ahead of numberSaved(): refilling the list through showNumbers() loses the selection.
    if (!m_session.acceptValue(this, CommandValue::PhoneNumber, number) || !m_session.EnsureConnection())
        return;
    // A number that did not reach the controller stays in the field.
    if (!m_session.writeCommand(numberCommand(selectedEntry(), number)))
        return;
    // Read the list again so that it shows what the controller now holds.
    emit numberSaved();
    Edit1->clear();
    // Off again until the next entry is loaded for editing.
    ZapiszNumer->setEnabled(false);
}

void NumbersPage::Edit1KeyPress()
{
    ZapiszNumerClick();
    // The focus returns to the list whether or not the number was sent.
    ListBoxNumRead1->setFocus();
}

void NumbersPage::IloscNumerowClick()
{
    // Connect first: the box is pre-filled from the settings held by the session, and its answer
    // is written at once.
    if (!m_session.EnsureConnection())
        return;
    const auto count =
        askValue(m_session, this, kVardexTitle, QStringLiteral("Wprowadź ilość numerów od 1 do 4:"),
                 m_session.settings().value(SettingsField::ACNUMBER));
    if (count && m_session.acceptValue(this, CommandValue::NumberCount, *count))
        m_session.writeCommand(countCommand(*count));
}

void NumbersPage::OUTxItemClick(int)
{
    Zastosuj->setEnabled(true);
}

void NumbersPage::ZastosujClick()
{
    const auto reaction = static_cast<CallReaction>(call->itemIndex());
    const QByteArray delay = m_rebootDelay().toUtf8();
    if (reaction == CallReaction::Reboot && !m_session.acceptValue(this, CommandValue::Delay, delay))
        return;
    if (!m_session.EnsureConnection())
        return;
    const QByteArray CALLSTR = callReactionCommand(reaction, OUTx->checkStates(), delay);
    if (!CALLSTR.isEmpty())
        m_session.writeCommand(CALLSTR);
}
