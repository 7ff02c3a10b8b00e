#pragma once

#include "download/kdownloadrecords.h"

#include <QObject>

class QString;

// Owner of the template download records; the page's list methods and
// cancellations go through it.
class KDownloader : public QObject
{
    Q_OBJECT
public:
    explicit KDownloader(QObject* parent = nullptr);
    ~KDownloader() override;

    KDownloadRecords* records() { return &m_records; }
    const KDownloadRecords* records() const { return &m_records; }

signals:
    // A template download ended; templFile is the file it produced.
    void templateDownloaded(const QString& templFile, bool bSuccess);

private:
    Q_DISABLE_COPY(KDownloader)

    KDownloadRecords m_records;
};
