/*
 * Backs a command that reports itself as triggerable and, when asked for a widget, makes a tool
 * button with itself as the default command.
 */
#include "tav/ktriggercommand.h"

#include "tav/ktoolbutton.h"

KTriggerCommand::KTriggerCommand(QObject* host, QObject* second) : KApiCommand(host, second) {}

KTriggerCommand::~KTriggerCommand() = default;

bool KTriggerCommand::isTriggerable() const
{
    return true;
}

QWidget* KTriggerCommand::createPocketWidget(QWidget* parent)
{
    auto* button = new KToolButton(parent);
    button->setDefaultCommand(this);
    return button;
}
