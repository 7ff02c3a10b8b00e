#include "tav/kxcommonsettings.h"

KxCommonSettings::KxCommonSettings(QObject* parent)
    : QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brenmoor"),
                QStringLiteral("common"), parent)
{
}
