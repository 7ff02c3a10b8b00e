#pragma once

#include <QObject>
#include <QString>

// Says, from whatever thread read it, that a recent-files list was read
// again after it changed; KxRecentDocumentsWatcher passes it on.
class KxRecentListNotifier : public QObject
{
    Q_OBJECT
public:
    static KxRecentListNotifier* instance();

signals:
    void listRead(const QString& path);
};
