#pragma once

#include <QString>

class QVariant;

// The templates the suite downloaded, across starts, as the page reads them:
// from the record of the files the product wrote.
class KDownloadHistory
{
public:
    // A JSON array of at most count templates, newest first:
    // {"wdid","name","path","category","time","exists"}, time in
    // milliseconds since the epoch. "[]" for a count that is not a positive
    // number, and when the record cannot be read.
    static QString json(const QVariant& count);
};
