/*
 * Makes a Command only for a host that Qt's meta-object system recognises as a Host or a subclass,
 * so Host needs its own Q_OBJECT.
 */
#pragma once

#include "tav/kcommandfactoryitembase.h"

#include <QDebug>
#include <QObject>

template <class Command, class Host>
class KCommandFactoryItem : public KCommandFactoryItemBase
{
public:
    KCommandFactoryItem(const QString& className, const QString& hostClassName)
        : KCommandFactoryItemBase(className), m_hostClassName(hostClassName)
    {
    }

    KCommand* create(QObject* host, QObject* second) override
    {
        /* A null host fails this cast too, and ends in the warning and a null result. */
        if (Host* h = static_cast<Host*>(Host::staticMetaObject.cast(host)))
            return new Command(h, second);
        qWarning() << className() << "need a host" << m_hostClassName;
        return nullptr;
    }

    QString hostClassName() const override { return m_hostClassName; }

private:
    QString m_hostClassName;
};
