/*
 * Builds one button for each entry of kQuickCommands at fixed pixel positions, and sends the
 * clicked entry's command once the session reports a connection.
 */
#include "shell/consolepage.h"

#include "common/dialogs.h"
#include "common/session.h"
#include "shell/consolecommands.h"

#include <QPushButton>

namespace {
constexpr int kButtonWidth = 119;
constexpr int kButtonHeight = 25;
constexpr int kColumnPitch = 127;
constexpr int kRowPitch = 32;
constexpr int kBlockGap = 40; // between column 3 and column 4
constexpr int kMargin = 8;

// Rows and columns count from 1: row 2, column 4 gives x = 8 + 3 * 127 + 40 = 429 and y = 8 + 32 =
// 40.
QRect cellGeometry(int row, int column)
{
    const int x = kMargin + (column - 1) * kColumnPitch + (column >= 4 ? kBlockGap : 0);
    const int y = kMargin + (row - 1) * kRowPitch;
    return {x, y, kButtonWidth, kButtonHeight};
}
} // namespace

ConsolePage::ConsolePage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("Console"));
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel3"));
    // The buttons are in no layout, so the panel's minimum comes from the grid's last cell: 936 by
    // 264. A row or column added beyond it must change this call too.
    const QPoint corner = cellGeometry(8, 7).bottomRight();
    panel->setMinimumSize(corner.x() + kMargin, corner.y() + kMargin);
    for (const QuickCommand &command : kQuickCommands) {
        auto *button = new QPushButton(QString::fromUtf8(command.caption), panel);
        button->setObjectName(QString::fromLatin1(command.name));
        button->setGeometry(cellGeometry(command.row, command.column));
        button->setToolTip(QString::fromUtf8(command.hint).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        // Capturing by reference is sound because the table outlives the page.
        connect(button, &QPushButton::clicked, this, [this, &command] { quickCommandClick(command); });
    }
}

void ConsolePage::quickCommandClick(const QuickCommand &command)
{
    if (!m_session.EnsureConnection())
        return;
    // Asked only once connected, so nobody confirms a command that cannot go out. The wording fits
    // the factory reset alone.
    if (command.confirm &&
        !m_session.dialogs().question(this, Dialogs::Icon::Question, kSettingsResetTitle,
                                      QStringLiteral("Czy na pewno chcesz przywrócić ustawienia fabryczne "
                                                     "urządzenia?")))
        return;
    m_session.writeCommand(command.command);
}
