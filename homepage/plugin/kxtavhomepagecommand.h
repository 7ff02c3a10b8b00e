#pragma once

#include "tav/ktriggercommand.h"

class KHomepage;
class KxMainWindow;

// View > Homepage: toggles the homepage tab (opens or brings it forward,
// closes it when it is in front).
class KxTavHomepageCommand : public KTriggerCommand
{
    Q_OBJECT
public:
    KxTavHomepageCommand(KxMainWindow* host, QObject* second);
    ~KxTavHomepageCommand() override;

    void update() override;
    void onTrigger() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    KHomepage* m_homepage;

private:
    static bool s_triggering;
};
