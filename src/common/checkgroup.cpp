/*
 * Builds captioned groups of check boxes or radio buttons from a list of texts and reports the
 * user's choices by index. The position of a text in the list is the index used throughout: it
 * sets the grid cell, the signal's argument and the radio button's id.
 */
#include "common/checkgroup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>

namespace {
// Items fill the columns row by row, as the check and radio groups of the window show them.
void placeInGrid(QGridLayout *grid, QWidget *item, int index, int columns)
{
    // With 3 columns, item 5 lands in row 1, column 2. columns must be at least 1, as it divides.
    grid->addWidget(item, index / columns, index % columns);
}
} // namespace

CheckGroup::CheckGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent)
{
    auto *grid = new QGridLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *box = new QCheckBox(items[i], this);
        placeInGrid(grid, box, i, columns);
        // clicked, unlike toggled, stays silent when code calls setChecked, so filling the boxes
        // from data raises no itemClicked.
        connect(box, &QCheckBox::clicked, this, [this, i] { emit itemClicked(i); });
        m_boxes.append(box);
    }
}

bool CheckGroup::isChecked(int index) const
{
    // The index must be in range here and in setChecked; item() instead returns nullptr for one
    // that is not.
    return m_boxes.at(index)->isChecked();
}

void CheckGroup::setChecked(int index, bool checked)
{
    m_boxes.at(index)->setChecked(checked);
}

QList<bool> CheckGroup::checkStates() const
{
    QList<bool> states;
    for (const auto *box : m_boxes)
        states.append(box->isChecked());
    return states;
}

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        placeInGrid(grid, button, i, columns);
        // The id is the list index, which lets checkedId() and button() work with indexes
        // directly.
        m_group->addButton(button, i);
    }
    // Moving the selection toggles two buttons, the old one off and the new one on. Only the
    // second is passed on, so a change gives one selectionChanged.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            emit selectionChanged(id);
    });
}

int RadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // An index without a button, such as -1, leaves the selection as it is. Choosing the item
    // already selected toggles nothing and so emits nothing.
    if (auto *button = m_group->button(index))
        button->setChecked(true);
}

QAbstractButton *RadioGroup::item(int index) const
{
    return m_group->button(index);
}
