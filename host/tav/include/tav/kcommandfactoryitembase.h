#pragma once

#include "tav/tavglobal.h"

#include <QString>

class KCommand;
class QObject;

// Makes commands of one class for hosts of one class.
class TAV_EXPORT KCommandFactoryItemBase
{
public:
    explicit KCommandFactoryItemBase(const QString& className);
    virtual ~KCommandFactoryItemBase();

    QString className() const;
    // A new command for host, or null when host is not of the item's host class.
    virtual KCommand* create(QObject* host, QObject* second) = 0;
    virtual QString hostClassName() const = 0;

private:
    QString m_className;
};
