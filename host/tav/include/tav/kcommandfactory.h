#pragma once

#include "tav/tavglobal.h"

#include <QList>

class KCommandFactoryItemBase;

// The registry of command factory items. Items are not owned.
class TAV_EXPORT KCommandFactory
{
public:
    static void registerCommand(KCommandFactoryItemBase* item);
    static void unregisterCommand(KCommandFactoryItemBase* item);
    // Registered items, in registration order.
    static QList<KCommandFactoryItemBase*> items();
};
