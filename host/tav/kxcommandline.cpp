#include "kxcommandline.h"

#include "kxuilanguage.h"
#include "tav/kxapplication.h"
#include "tav/tavversion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const QString kApp = QStringLiteral("app");
const QString kLang = QStringLiteral("lang");
const QString kAppMode = QStringLiteral("app-mode");
const QString kService = QStringLiteral("service");

// One description for parsing and for --help, so that the help lists what is parsed.
void describe(QCommandLineParser& parser)
{
    // A single-dash word is one name (-lang is --lang). Before the application
    // object takes them, Qt's own options are still there: -reverse must not read as -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    // Each description fits the one line that --help gives it.
    parser.addOption({kApp, QCoreApplication::translate("KxCommandLine", "Run as this application: vrd, sq or prz."),
                      QStringLiteral("name")});
    parser.addOption({kLang,
                      QCoreApplication::translate("KxCommandLine",
                                                  "Interface language as an LCID, such as 1033, 2052 or 1041."),
                      QStringLiteral("lcid")});
    parser.addOption({kAppMode,
                      QCoreApplication::translate("KxCommandLine", "Start-up mode; 0, the default, is a normal start."),
                      QStringLiteral("n")});
    parser.addOption({kService, QCoreApplication::translate("KxCommandLine",
                                                            "Started by the session bus: the request says what to open.")});
    parser.addPositionalArgument(QStringLiteral("files"), QCoreApplication::translate("KxCommandLine", "Documents to open."),
                                 QStringLiteral("[FILE ...]"));
}

QStringList rawArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}
} // namespace

KxCommandLine KxCommandLine::parse(const QStringList& arguments)
{
    KxCommandLine cl;
    if (arguments.isEmpty())
        return cl;
    cl.appName = QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    describe(parser);
    if (!parser.parse(arguments))
        cl.errors << parser.errorText();
    // Given twice, the last valid value counts; each bad one is reported.
    for (const QString& value : parser.values(kApp)) {
        if (value.isEmpty() || value.contains(QLatin1Char('/')))
            cl.errors << QStringLiteral("bad application name %1").arg(value);
        else
            cl.appName = value;
    }
    for (const QString& value : parser.values(kLang)) {
        bool ok = false;
        const int lcid = value.toInt(&ok);
        if (ok && lcid > 0 && lcid <= 0xffff)
            cl.lang = lcid;
        else
            cl.errors << QStringLiteral("bad language identifier %1").arg(value);
    }
    for (const QString& value : parser.values(kAppMode)) {
        bool ok = false;
        const int mode = value.toInt(&ok);
        if (ok && mode >= 0)
            cl.appMode = mode;
        else
            cl.errors << QStringLiteral("bad application mode %1").arg(value);
    }
    cl.service = parser.isSet(kService);
    for (const QString& file : parser.positionalArguments()) {
        if (!file.isEmpty())
            cl.files << QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    }
    return cl;
}

KxCommandLine KxCommandLine::parse(int argc, char** argv)
{
    return parse(rawArguments(argc, argv));
}

void KxCommandLine::answerHelpAndVersion(int& argc, char** argv)
{
    const QStringList arguments = rawArguments(argc, argv);
    if (arguments.isEmpty())
        return;
    QCommandLineParser parser;
    describe(parser);
    parser.parse(arguments);
    const bool version = parser.isSet(QStringLiteral("version"));
    const bool help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    if (!version && !help)
        return;
    // The parser's texts come from the application object; this one opens no window.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(parse(arguments).appName);
    QCoreApplication::setApplicationVersion(QStringLiteral(TAV_VERSION));
    if (version)
        parser.showVersion();
    // The descriptions again, now in the interface language.
    const KxUiLanguage language(KxApplication::languageIdFor(parse(arguments).lang));
    QCommandLineParser translated;
    describe(translated);
    translated.parse(arguments);
    translated.showHelp(0);
}
