/*
 * Stores the three given values as they are, checking none of them.
 */
#include "download/kdownloadrequest.h"

KDownloadRequest::KDownloadRequest(const QUrl& url, const QString& filePath, const QString& md5)
    : url(url)
    , filePath(filePath)
    , md5(md5)
{
}
