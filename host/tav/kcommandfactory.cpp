#include "tav/kcommandfactory.h"

#include <QGlobalStatic>

namespace {
// Items are mostly statics of modules and of executables, destroyed at exit
// in an order this library does not choose; one that goes after the registry
// has nothing left to leave.
Q_GLOBAL_STATIC(QList<KCommandFactoryItemBase*>, s_registry)
} // namespace

void KCommandFactory::registerCommand(KCommandFactoryItemBase* item)
{
    QList<KCommandFactoryItemBase*>* items = s_registry();
    if (item && items && !items->contains(item))
        items->append(item);
}

void KCommandFactory::unregisterCommand(KCommandFactoryItemBase* item)
{
    if (QList<KCommandFactoryItemBase*>* items = s_registry())
        items->removeAll(item);
}

QList<KCommandFactoryItemBase*> KCommandFactory::items()
{
    const QList<KCommandFactoryItemBase*>* items = s_registry();
    return items ? *items : QList<KCommandFactoryItemBase*>();
}
