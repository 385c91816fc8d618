#pragma once

#include <QGroupBox>
#include <QList>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;

// A captioned group of check boxes in columns. itemClicked comes only from the user: a check set
// by setChecked never raises it.
class CheckGroup : public QGroupBox {
    Q_OBJECT
public:
    CheckGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent = nullptr);

    int count() const { return int(m_boxes.size()); }
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);
    QList<bool> checkStates() const;
    QCheckBox *item(int index) const { return m_boxes.value(index); }

signals:
    void itemClicked(int index);

private:
    QList<QCheckBox *> m_boxes;
};

// A captioned group of exclusive radio buttons; itemIndex() is -1 while none is selected.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    QAbstractButton *item(int index) const;

signals:
    // The selected item changed (by the user or by setItemIndex).
    void selectionChanged(int index);

private:
    QButtonGroup *m_group;
};
