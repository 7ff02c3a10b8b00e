/*
 * Runs the command that toggles the homepage tab. update() copies the tab's state into the checked
 * hint, and onTrigger() opens or closes by that hint. The command also watches its host window for
 * the start-up event, performs the start-up opening when it comes, and then stops watching.
 */
#include "plugin/kxtavhomepagecommand.h"

#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"
#include "shell/kexecguardscope.h"
#include "web/khomeprefetch.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QVariant>

// Shared by all instances, so a trigger in one window also blocks a nested one in another.
bool KxTavHomepageCommand::s_triggering = false;

KxTavHomepageCommand::KxTavHomepageCommand(KxMainWindow* host, QObject* second)
    : KTriggerCommand(host, second)
    , m_homepage(KHomepage::instance())
{
    setText(QCoreApplication::translate("KxTavHomepageCommand", "&Homepage Tab"));
    setPlacement(ViewMenu | Checkable | ToolBar);
    // The shell's own image, as the tab's.
    setIcon(QIcon(QStringLiteral(":/icons/16x16/vrdhomewindow.png")));
    setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    // A command created while the tab already exists does not wait for a start-up event, so it
    // cannot run that opening again.
    if (!m_homepage->mainWindow().hasWindow() && host)
        host->installEventFilter(this);
}

KxTavHomepageCommand::~KxTavHomepageCommand() = default;

void KxTavHomepageCommand::update()
{
    KExecGuardScope guard(QStringLiteral("12"), QStringLiteral("KxTavHomepageCommand"));
    const KHomepageMainWindow& tab = m_homepage->mainWindow();
    setCheckedHint(tab.hasWindow() && tab.isWindowActive());
    setEnabled(canOpenHomepage(qobject_cast<KxMainWindow*>(host())));
}

void KxTavHomepageCommand::onTrigger()
{
    KExecGuardScope guard(QStringLiteral("11"), QStringLiteral("KxTavHomepageCommand"));
    if (s_triggering)
        return;
    // Restores the flag on every way out of the function.
    const QScopedValueRollback<bool> triggering(s_triggering, true);
    if (!checkedHint())
        m_homepage->showHomepage();
    else
        m_homepage->mainWindow().closeWindow();
    // Flipped at once, so the hint is right before the next update().
    setCheckedHint(!checkedHint());
}

bool KxTavHomepageCommand::eventFilter(QObject* watched, QEvent* event)
{
    if (!KxMainWindow::staticMetaObject.cast(watched) || event->type() != KxApplication::StartupEventType)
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
    // The start-up opening took the early request, or nothing will.
    KHomePrefetch::drop();
    // The start-up event is handled once per command; later ones pass by unseen.
    if (host())
        host()->removeEventFilter(this);
    // False lets the window handle the event as well.
    return false;
}
