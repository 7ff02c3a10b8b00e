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
    // Answers what a command-line program answers before it starts: --help
    // and --version print to stdout and exit 0; a command line in error
    // (an unknown option, a missing or bad value) prints why and the usage
    // line to stderr and exits 1. Qt's own options (-style, -platform, …)
    // are no error. Called before any application object exists, so that it
    // needs no display; otherwise returns.
    static void answerHelpAndVersion(int& argc, char** argv);
    // What --version prints after the application name: the product's
    // version, and the build's beside it; the build's alone without a
    // product version.
    static QString versionText(const QString& productVersion);

    QString appName;
    int lang = 0;          // 0: not given
    int appMode = 0;
    bool service = false;  // started by the session bus for a request
    QStringList files;     // absolute paths
    QStringList errors;    // what was ignored, and why, in the interface language
};
