#pragma once

#include <QString>

// A template known to the page: its identifier and where its file is, or will be.
struct KTemplateEntry
{
    QString wdid;
    QString filePath;
};
