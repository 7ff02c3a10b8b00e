#pragma once

#include "tav/tavglobal.h"

#include <QSettings>

// The shell's common settings, shared by the suite's applications:
// $XDG_CONFIG_HOME/brenmoor/common.ini.
class TAV_EXPORT KxCommonSettings : public QSettings
{
    Q_OBJECT
public:
    explicit KxCommonSettings(QObject* parent = nullptr);

    // The value as common.ini holds it on disk, from a copy of the file's
    // values that is read again only when the file has changed (another
    // write, here or in another application). For values asked for at every
    // command update; a change made through an object counts once that
    // object is gone.
    static QVariant storedValue(const QString& key);
};
