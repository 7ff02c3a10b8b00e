#pragma once

#include "tav/kapicommand.h"

// A command triggered by a button or menu item.
class TAV_EXPORT KTriggerCommand : public KApiCommand
{
    Q_OBJECT
public:
    KTriggerCommand(QObject* host, QObject* second);
    ~KTriggerCommand() override;

    bool isTriggerable() const override;
    // A KToolButton that triggers this command.
    QWidget* createPocketWidget(QWidget* parent) override;
};
