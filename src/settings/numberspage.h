#pragma once

#include <QByteArray>
#include <QWidget>

#include <functional>

class CheckGroup;
class QLineEdit;
class QListWidget;
class QPushButton;
class RadioGroup;
class Session;

// "Ustawienia Numerów": the phone-number list, the count of notified numbers, the call reaction.
class NumbersPage : public QWidget {
    Q_OBJECT
public:
    explicit NumbersPage(Session &session, QWidget *parent = nullptr);

    // Replaces the list with the controller's number list (the selection is lost).
    void showNumbers(const QList<QByteArray> &fields);

    // Where the reboot reaction takes its delay from: the reboot delay field of the control
    // panel, read at the moment of the click.
    void setRebootDelay(std::function<QString()> delay) { m_rebootDelay = std::move(delay); }

    void EdytujNumerClick();
    void ZapiszNumerClick();
    void Edit1KeyPress(); // Enter in Edit1
    void IloscNumerowClick();
    void OUTxItemClick(int index);
    void ZastosujClick();

signals:
    // A number went out: the page now shown reads its data again.
    void numberSaved();

private:
    QWidget *buildNumberEditor();
    QWidget *buildCallReaction();
    int selectedEntry() const;

    Session &m_session;
    std::function<QString()> m_rebootDelay = [] { return QString(); };
    QListWidget *ListBoxNumRead1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *ZapiszNumer = nullptr;
    RadioGroup *call = nullptr;
    CheckGroup *OUTx = nullptr;
    QPushButton *Zastosuj = nullptr;
};
