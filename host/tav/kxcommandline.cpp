#include "kxcommandline.h"

#include "kxuilanguage.h"
#include "tav/kxapplication.h"
#include "tav/tav.h"
#include "tav/tavversion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {
const QString kApp = QStringLiteral("app");
const QString kLang = QStringLiteral("lang");
const QString kAppMode = QStringLiteral("app-mode");
const QString kService = QStringLiteral("service");

// Qt's catalogue leaves these lines of the help untranslated in some of
// the suite's languages; ours has them.
[[maybe_unused]] const char* const kQtHelpTexts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
};

// The options the application object takes out of the arguments itself
// (QGuiApplication, QApplication and the X11 platform), and whether each takes a value.
const struct
{
    const char* name;
    bool value;
} kQtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"session", true},
    {"display", true}, {"geometry", true}, {"title", true}, {"name", true}, {"qmljsdebugger", true},
    {"style", true}, {"stylesheet", true}, {"dialogs", true}, {"fontengine", true},
    {"reverse", false}, {"widgetcount", false}, {"nograb", false}, {"dograb", false}, {"sync", false},
    {"testability", false},
};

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
    for (const auto& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        if (qt.value)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QStringList rawArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

void printLine(FILE* stream, const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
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
            cl.errors << QCoreApplication::translate("KxCommandLine", "\"%1\" is not an application name: give vrd, sq or prz.")
                             .arg(value);
        else
            cl.appName = value;
    }
    for (const QString& value : parser.values(kLang)) {
        bool ok = false;
        const int lcid = value.toInt(&ok);
        if (ok && lcid > 0 && lcid <= 0xffff)
            cl.lang = lcid;
        else
            cl.errors << QCoreApplication::translate("KxCommandLine",
                                                     "\"%1\" is not a language identifier: give an LCID such as 1033, "
                                                     "2052 or 1041.")
                             .arg(value);
    }
    for (const QString& value : parser.values(kAppMode)) {
        bool ok = false;
        const int mode = value.toInt(&ok);
        if (ok && mode >= 0)
            cl.appMode = mode;
        else
            cl.errors << QCoreApplication::translate("KxCommandLine",
                                                     "\"%1\" is not a start-up mode: give 0 or another whole number "
                                                     "above it.")
                             .arg(value);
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

QString KxCommandLine::versionText(const QString& productVersion)
{
    const QString build = QStringLiteral(TAV_VERSION);
    // Without setup.cfg the product version is its dots alone.
    if (!productVersion.contains(QRegularExpression(QStringLiteral("\\d"))))
        return build;
    return QStringLiteral("%1 (build %2)").arg(productVersion, build);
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
    const KxCommandLine plain = parse(arguments);
    if (!version && !help && plain.errors.isEmpty())
        return;
    // The parser's texts come from the application object; this one opens no window.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(plain.appName);
    if (version) {
        // Read by scripts too: the same in every language.
        QCoreApplication::setApplicationVersion(versionText(tav::productVersion()));
        parser.showVersion();
    }
    // The texts again, now in the interface language.
    const KxUiLanguage language(KxApplication::languageIdFor(plain.lang));
    QCommandLineParser translated;
    describe(translated);
    translated.parse(arguments);
    if (help)
        translated.showHelp(0);
    for (const QString& error : parse(arguments).errors)
        printLine(stderr, plain.appName + QStringLiteral(": ") + error);
    printLine(stderr, translated.helpText().section(QLatin1Char('\n'), 0, 0));
    printLine(stderr, QCoreApplication::translate("KxCommandLine", "Try \"%1 --help\" for more information.")
                          .arg(arguments.first()));
    std::exit(1);
}
