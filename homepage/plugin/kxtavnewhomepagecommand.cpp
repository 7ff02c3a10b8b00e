/*
 * Varies the toggle command so that triggering shows the homepage whatever the checked hint says.
 * State updates and the start-up opening come from the base class unchanged.
 */
#include "plugin/kxtavnewhomepagecommand.h"

#include "plugin/khomepage.h"
#include "shell/kexecguardscope.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

// Separate from the base class's flag, so the two commands do not block each other.
bool KxTavNewHomepageCommand::s_triggering = false;

KxTavNewHomepageCommand::KxTavNewHomepageCommand(KxMainWindow* host, QObject* second)
    : KxTavHomepageCommand(host, second)
{
    setText(QCoreApplication::translate("KxTavNewHomepageCommand", "&Go to Homepage"));
    setPlacement(ViewMenu | StartPane);
}

void KxTavNewHomepageCommand::onTrigger()
{
    KExecGuardScope guard(QStringLiteral("11"), QStringLiteral("KxTavNewHomepageCommand"));
    if (s_triggering)
        return;
    const QScopedValueRollback<bool> triggering(s_triggering, true);
    m_homepage->showHomepage();
}
