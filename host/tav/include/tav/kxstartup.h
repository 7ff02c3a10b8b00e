#pragma once

#include "tav/tavglobal.h"

#include <QStringList>

// What the shell was started with.
class TAV_EXPORT KxStartup
{
public:
    KxStartup() = default;
    KxStartup(const QStringList& files, int appMode) : m_files(files), m_appMode(appMode) {}

    // The documents named on the command line, as absolute paths.
    QStringList getFileList() const { return m_files; }
    // 0 for a normal start.
    int getAppMode() const { return m_appMode; }

    void setFileList(const QStringList& files) { m_files = files; }
    void setAppMode(int mode) { m_appMode = mode; }

private:
    QStringList m_files;
    int m_appMode = 0;
};
