#pragma once

#include "tav/tavglobal.h"

#include <QStringList>

struct KxSuiteApplication;

// Hands documents to the application of the suite that opens them: to its
// process on this display, which brings its window to the front, or to a
// process started for them (one at a time: files asked for while it is
// still starting wait for it instead of starting another).
class TAV_EXPORT KxSuiteLauncher
{
public:
    // The application, other than this one, whose family the file's suffix
    // is in (any letter case), when its executable is in the application
    // folder; null otherwise, and null when this process is no application
    // of the suite.
    static const KxSuiteApplication* otherApplicationFor(const QString& path);
    // Opens the files in app; false, with error set, when it could neither
    // reach app nor start it. A start that fails later is logged.
    static bool open(const KxSuiteApplication& app, const QStringList& files, QString* error = nullptr);
    // How long a started process may take to answer before it counts as lost.
    static constexpr int StartTimeoutMs = 60000;
};
