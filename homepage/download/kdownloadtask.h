#pragma once

#include <QString>

class QNetworkReply;

// One running template download.
struct KDownloadTask
{
    // The request in flight, owned by the downloader's network access
    // manager; null while the task waits for a free connection.
    QNetworkReply* reply = nullptr;
    // The file that the download produces.
    QString filePath;
    // Checksum text from the request, carried along.
    QString md5;
    // Template identifier, the key of every lookup.
    QString wdid;
    // Progress 0 to 100.
    int percent = 0;
    // The title the link gave, for what the user is told; may be empty.
    QString title = QString();
};
