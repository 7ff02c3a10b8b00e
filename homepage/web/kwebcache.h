#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkAccessManager;
class QNetworkDiskCache;

// The homepage's disk cache, shared by every tab and kept across restarts.
class KWebCache
{
public:
    static constexpr qint64 maximumSize = 536870912; // 512 MiB

    // The per-application cache location followed by "/cache".
    static QString cacheDirectory();
    // Gives the manager a new disk cache on that folder; the manager owns it.
    // Returns the cache, or null for a null manager.
    static QNetworkDiskCache* setupCache(QNetworkAccessManager* manager);
};
