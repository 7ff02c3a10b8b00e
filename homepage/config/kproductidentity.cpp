#include "config/kproductidentity.h"

#include "tav/tav.h"

#include <QString>

QString productVersion()
{
    // The shell reads it too, for --version: one reader for both.
    return tav::productVersion();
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
