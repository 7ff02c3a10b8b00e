#include "download/kdownloader.h"

KDownloader::KDownloader(QObject* parent)
    : QObject(parent)
{
}

KDownloader::~KDownloader() = default;
