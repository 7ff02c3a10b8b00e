#include "tav/kcommandfactoryitembase.h"

#include "tav/kcommandfactory.h"

KCommandFactoryItemBase::KCommandFactoryItemBase(const QString& className) : m_className(className) {}

KCommandFactoryItemBase::~KCommandFactoryItemBase()
{
    // An item that goes away with its module must not stay registered.
    KCommandFactory::unregisterCommand(this);
}

QString KCommandFactoryItemBase::className() const
{
    return m_className;
}
