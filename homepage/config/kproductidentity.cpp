/*
 * Works out the version text and the channel identifier of the product. Each has a function that
 * fetches the input from the shell and one that derives the result from its arguments, so the
 * rules can be run on given values.
 */
#include "config/kproductidentity.h"

#include "tav/tav.h"

#include <QSettings>
#include <QString>
#include <QStringList>

QString productVersion()
{
    return productVersionFromFile(tav::applicationDirPath() + QLatin1String("/cfgs/setup.cfg"));
}

QString productVersionFromFile(const QString& setupCfgPath)
{
    const QSettings cfg(setupCfgPath, QSettings::IniFormat);
    const QStringList parts = {
        cfg.value(QStringLiteral("Version/MajorVersion")).toString(),
        cfg.value(QStringLiteral("Version/FirstVersion")).toString(),
        cfg.value(QStringLiteral("Version/SecondVersion")).toString(),
        cfg.value(QStringLiteral("Version/Version")).toString(),
    };
    return parts.join(QLatin1Char('.'));
}

QString channelId()
{
    const QString detail = tav::GetCollectDetail(2);
    return detail.isEmpty() ? channelIdFor(detail, tav::GetVersionType()) : detail;
}

QString channelIdFor(const QString& collectedDetail, int versionType)
{
    if (!collectedDetail.isEmpty())
        return collectedDetail;
    // Types 0 and 1 map to the endings 2 and 1, so the identifier cannot be computed from the
    // number.
    switch (versionType) {
    case 0:
        return QStringLiteral("00001.00000002");
    case 1:
        return QStringLiteral("00001.00000001");
    case 3:
        return QStringLiteral("00001.00000003");
    case 4:
        return QStringLiteral("00001.00000004");
    default:
        // Type 2 shares the default; "…0002" belongs to type 0.
        return QStringLiteral("00001.00000000");
    }
}
