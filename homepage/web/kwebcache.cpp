/*
 * Builds a disk cache under the application's cache location, caps its size and attaches it to a
 * network manager.
 */
#include "web/kwebcache.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>

QString KWebCache::cacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/cache");
}

QNetworkDiskCache* KWebCache::setupCache(QNetworkAccessManager* manager)
{
    if (!manager)
        return nullptr;
    auto* cache = new QNetworkDiskCache(manager);
    // Without a directory QNetworkDiskCache stores nothing.
    cache->setCacheDirectory(cacheDirectory());
    cache->setMaximumCacheSize(maximumSize);
    manager->setCache(cache);
    return cache;
}
