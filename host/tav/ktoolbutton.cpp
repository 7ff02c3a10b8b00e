#include "tav/ktoolbutton.h"

#include "tav/kcommand.h"

#include <QToolBar>

KToolButton::KToolButton(QWidget* parent) : QToolButton(parent)
{
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_command)
            m_command->trigger();
        // A checkable button toggles itself on click; the command decides.
        syncFromCommand();
    });
}

KToolButton::~KToolButton() = default;

void KToolButton::setDefaultCommand(KCommand* command)
{
    if (m_command)
        disconnect(m_command, nullptr, this, nullptr);
    m_command = command;
    if (command)
        connect(command, &KCommand::changed, this, &KToolButton::syncFromCommand);
    syncFromCommand();
}

KCommand* KToolButton::defaultCommand() const
{
    return m_command;
}

void KToolButton::syncFromCommand()
{
    if (!m_command)
        return;
    setEnabled(m_command->effectiveEnabled());
    if (isCheckable())
        setChecked(m_command->checkedHint());
    if (!m_command->text().isEmpty()) {
        // A tool button's mnemonic would be a second key beside the menu's.
        setText(m_command->plainText());
        setToolTip(m_command->plainText());
    }
    // Inside a tool bar, visibility belongs to the bar's action; without a
    // parent, showing would make a window of the button.
    if (parentWidget() && !qobject_cast<QToolBar*>(parentWidget()))
        setVisible(m_command->effectiveVisible());
}
