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
};
