/*
 * Makes the homepage commands known to the shell's command factory through file-level objects,
 * whose constructors and destructors run at load and unload. They are built in order of
 * definition, so HostClass exists before the items that take it, and the items exist before the
 * registration object that passes on their addresses.
 */
#include "plugin/khomepagecommands.h"

#include "plugin/kxtavhomepagecommand.h"
#include "plugin/kxtavnewhomepagecommand.h"
#include "plugin/kxtavnotabpagehomepagecommand.h"

#include "tav/kcommandfactory.h"
#include "tav/kcommandfactoryitem.h"
#include "tav/kxmainwindow.h"

namespace {
const QString HostClass = QStringLiteral("KxMainWindow");

KCommandFactoryItem<KxTavHomepageCommand, KxMainWindow> s_item1(QStringLiteral("KxTavHomepageCommand"), HostClass);
KCommandFactoryItem<KxTavNewHomepageCommand, KxMainWindow> s_item2(QStringLiteral("KxTavNewHomepageCommand"), HostClass);
KCommandFactoryItem<KxTavNoTabPageHomepageCommand, KxMainWindow> s_item3(QStringLiteral("KxTavNoTabPageHomepageCommand"),
                                                                        HostClass);
// Registered at load, unregistered in reverse order at unload.
const KHomepageCommands s_registration;
} // namespace

KHomepageCommands::KHomepageCommands()
    : m_items{&s_item1, &s_item2, &s_item3}
{
    for (KCommandFactoryItemBase* item : m_items)
        KCommandFactory::registerCommand(item);
}

KHomepageCommands::~KHomepageCommands()
{
    // File-level objects are destroyed in reverse order of definition, so the items are still
    // alive here.
    for (int i = 2; i >= 0; --i)
        KCommandFactory::unregisterCommand(m_items[i]);
}
