/*
 * Declares a page whose handlers each answer one control and act through a Session that the page
 * borrows and that must outlive it. Both notification editors are one struct filled in twice, so a
 * change to the shared editor methods affects analog and digital inputs alike.
 */
#pragma once

#include "core/commandvalues.h"
#include "core/settingsrecord.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QWidget>

#include <optional>

class CheckGroup;
class QLayout;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class RadioGroup;
class Session;

// "Configuracja Zdarzeń": VIN monitoring, notification texts, digital inputs.
class EventsPage : public QWidget {
    Q_OBJECT
public:
    explicit EventsPage(Session &session, QWidget *parent = nullptr);

    // Supply-voltage monitoring
    void BtVINClick();
    void BtHisClick();
    void vinmononClick();
    void vinmonoffClick();

    // Notification texts: VIN, then the digital inputs
    void ListBox1Click();
    void RadioGroup1Click();
    void BtDesanalogClick();
    void ListBox2Click();
    void RadioGroup2Click();
    void BtDesinpdClick();

    // Active level and monitoring of the digital inputs
    void downinpdClick();
    void Button1Click();

private:
    // One input list, its conditions, the text shown for them and the button that saves it.
    struct NotificationEditor {
        QListWidget *inputs = nullptr;
        RadioGroup *conditions = nullptr;
        QPlainTextEdit *memo = nullptr;
        QPushButton *save = nullptr;
        // Both pointers are called without a null check, so the constructor has to set them. The
        // input is a list row counted from 0, or -1 with nothing selected. An empty result means
        // there is no text to load.
        std::optional<SettingsField> (*field)(int input, int condition) = nullptr;
        QByteArray (*compose)(int input, int condition, const QString &text) = nullptr;
    };
    struct NotificationDesign;

    QWidget *buildVinRow();
    QPushButton *addButton(QLayout *row, const char *name, const QString &caption);
    // Passing the design by reference is what allows its definition to stay in the source file.
    QWidget *buildNotificationEditor(const NotificationDesign &design, NotificationEditor &editor);
    QWidget *buildInputGroups();
    void wire();

    // compose is a plain function pointer, so a lambda that captures something cannot be passed.
    void sendValue(const QString &prompt, CommandValue what, QByteArray (*compose)(const QString &));
    void enableEditor(const NotificationEditor &editor);
    void loadNotification(const NotificationEditor &editor);
    void saveNotification(const NotificationEditor &editor);
    void sendInputCommands(const CheckGroup *group, QByteArrayList (*compose)(const QList<bool> &));

    Session &m_session;
    QPushButton *m_vinThresholdBtn = nullptr;
    QPushButton *m_vinHysteresisBtn = nullptr;
    QPushButton *m_vinMonitorOnBtn = nullptr;
    QPushButton *m_vinMonitorOffBtn = nullptr;
    QPushButton *m_polarityBtn = nullptr;
    QPushButton *m_monitoringBtn = nullptr;
    NotificationEditor m_analog;
    NotificationEditor m_digital;
    CheckGroup *m_upDown = nullptr;
    CheckGroup *m_monitoring = nullptr;
};
