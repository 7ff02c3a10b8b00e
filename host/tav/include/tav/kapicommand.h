/*
 * A layer between KCommand and KTriggerCommand that declares no new operations.
 */
#pragma once

#include "tav/kcommand.h"

class TAV_EXPORT KApiCommand : public KCommand
{
    Q_OBJECT
public:
    KApiCommand(QObject* host, QObject* second);
    ~KApiCommand() override;
};
