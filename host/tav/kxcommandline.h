#pragma once

#include "tav/tavglobal.h"

#include <QStringList>

// The shell's command line: [--app NAME] [--lang LCID] [--app-mode N] [--service] [FILE ...].
// Options also take the form --option=value or a single dash; "--" ends the options.
class TAV_EXPORT KxCommandLine
{
public:
    // arguments[0] is the program as started; its file name is the
    // application name unless --app gives one.
    static KxCommandLine parse(const QStringList& arguments);
    static KxCommandLine parse(int argc, char** argv);
    // --help and --version print to stdout and exit 0, as a command-line
    // program does; otherwise returns. Called before any application object
    // exists, so that it needs no display.
    static void answerHelpAndVersion(int& argc, char** argv);

    QString appName;
    int lang = 0;          // 0: not given
    int appMode = 0;
    bool service = false;  // started by the session bus for a request
    QStringList files;     // absolute paths
    QStringList errors;    // what was ignored, and why
};
