#pragma once

#include "plugin/kxtavhomepagecommand.h"

// View > Open Homepage: opens or brings forward the homepage tab, never closes it.
class KxTavNewHomepageCommand : public KxTavHomepageCommand
{
    Q_OBJECT
public:
    KxTavNewHomepageCommand(KxMainWindow* host, QObject* second);

    void onTrigger() override;

private:
    static bool s_triggering;
};
