#include "kxtavhomepagecommand.h"

#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"
#include "shell/kexecguardscope.h"

#include "tav/kxmainwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

namespace {
const int StartupEventType = 0x8012;
}

bool KxTavHomepageCommand::s_triggering = false;

KxTavHomepageCommand::KxTavHomepageCommand(KxMainWindow* host, QObject* second)
    : KTriggerCommand(host, second)
    , m_homepage(KHomepage::instance())
{
    setText(QCoreApplication::translate("KxTavHomepageCommand", "Homepage"));
    if (!m_homepage->m_mainWindow.hasWindow() && host)
        host->installEventFilter(this);
}

KxTavHomepageCommand::~KxTavHomepageCommand() = default;

void KxTavHomepageCommand::update()
{
    KExecGuardScope guard(QStringLiteral("12"), QStringLiteral("KxTavHomepageCommand"));
    const KHomepageMainWindow& tab = m_homepage->m_mainWindow;
    setCheckedHint(tab.hasWindow() && tab.isWindowActive());
    setEnabled(canOpenHomepage(qobject_cast<KxMainWindow*>(host())));
}

void KxTavHomepageCommand::onTrigger()
{
    KExecGuardScope guard(QStringLiteral("11"), QStringLiteral("KxTavHomepageCommand"));
    if (s_triggering)
        return;
    s_triggering = true;
    if (!checkedHint())
        m_homepage->showHomepage();
    else
        m_homepage->m_mainWindow.closeWindow();
    setCheckedHint(!checkedHint());
    s_triggering = false;
}

bool KxTavHomepageCommand::eventFilter(QObject* watched, QEvent* event)
{
    if (!KxMainWindow::staticMetaObject.cast(watched) || event->type() != StartupEventType)
        return KTriggerCommand::eventFilter(watched, event);

    {
        KExecGuardScope guard(QStringLiteral("27"), QStringLiteral("10"));
        if (canOpenHomepage(qobject_cast<KxMainWindow*>(host()))) {
            m_homepage->startupOpen();
        } else {
            setProperty("forcevisible", QVariant(false));
            setProperty("forceenabled", QVariant(false));
        }
    }
    if (host())
        host()->removeEventFilter(this);
    return false;
}
