#include "tav/kcommandfactory.h"

namespace {
QList<KCommandFactoryItemBase*>& registry()
{
    static QList<KCommandFactoryItemBase*> items;
    return items;
}
} // namespace

void KCommandFactory::registerCommand(KCommandFactoryItemBase* item)
{
    if (item && !registry().contains(item))
        registry().append(item);
}

void KCommandFactory::unregisterCommand(KCommandFactoryItemBase* item)
{
    registry().removeAll(item);
}

QList<KCommandFactoryItemBase*> KCommandFactory::items()
{
    return registry();
}
