#pragma once

#include <QString>
#include <QUrl>

// A template to fetch: the link's whole address (its query item "wdid"
// names the template), the file to produce, and the expected MD5 checksum
// in hexadecimal, any letter case, possibly empty.
class KDownloadRequest
{
public:
    KDownloadRequest() = default;
    KDownloadRequest(const QUrl& url, const QString& filePath, const QString& md5);

    QUrl url;
    QString filePath;
    QString md5;
};
