/*
 * Starts the real shell program as a child process and judges it from outside: by the values it
 * reports, its output streams, its exit and the lock files it leaves. A test gets a folder from
 * makeShellFolder(), prepares files or modules in it, starts a ShellRun there, waits for it to
 * start or finish and often ends it with a signal. Runs given the same folder share one profile,
 * and this is how a later run learns that an earlier one crashed. Such tests therefore depend on
 * the order in which their runs start and end.
 */
#include "hptest.h"
#include "kshellrun.h"

#include "tav/tavversion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>

namespace {
using ShellRun = KShellRun;

// The callers take an empty result as failure and stop before any process is started.
QString makeShellFolder()
{
    return KShellRun::makeShellFolder();
}
} // namespace

// Apart from initTestCase(), the slots do not build on one another. State passes between runs only
// within a single test, through its folder.
class tst_TavShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitSignal_data();
    void quitSignal();
    void secondInstance();
    void applicationName_data();
    void applicationName();
    void startupTabs_data();
    void startupTabs();
    void helpAndVersion_data();
    void helpAndVersion();
    void helpTranslated_data();
    void helpTranslated();
    void commandLineErrors_data();
    void commandLineErrors();
    void fatalSignal_data();
    void fatalSignal();
};

// A skip in initTestCase() skips the whole class, so without the staged program the tests are
// reported as skipped and not as failed.
void tst_TavShell::initTestCase()
{
    if (hptest::stagedAppDir().isEmpty() || !QFile::exists(hptest::stagedAppDir() + QStringLiteral("/vrd")))
        QSKIP("no staged shell (HP_APP_STAGE); run through ctest");
}

void tst_TavShell::quitSignal_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<bool>("crashNext");
    QTest::newRow("sigterm") << int(SIGTERM) << false;
    QTest::newRow("sigint") << int(SIGINT) << false;
    QTest::newRow("sighup") << int(SIGHUP) << false;
    // SIGKILL cannot be caught, so the process has no chance to tidy up and the next run must
    // report a crash. The other three ask a program to end, and it must do so in good order.
    QTest::newRow("sigkill") << int(SIGKILL) << true;
}

// Three runs on one profile, one after the other. With SIGKILL their crash values read 0, 1, 0;
// with the other signals 0, 0, 0.
void tst_TavShell::quitSignal()
{
    QFETCH(int, sig);
    QFETCH(bool, crashNext);
    const QString folder = makeShellFolder();
    QVERIFY(!folder.isEmpty());
    {
        ShellRun first(folder, QStringLiteral("vrd"), {});
        QVERIFY2(first.waitStarted(), qPrintable(first.errorOutput()));
        QCOMPARE(first.value(QStringLiteral("crash")), QStringLiteral("0"));
        first.signal(sig);
        // The next run must not start before this one is gone, or it would meet a running instance
        // and not one that has ended.
        QVERIFY(first.waitFinished());
        // A killed process never exits cleanly, so the check is left out for it.
        if (sig != SIGKILL)
            QVERIFY2(first.exitedCleanly(), qPrintable(first.errorOutput()));
    }
    {
        ShellRun next(folder, QStringLiteral("vrd"), {});
        QVERIFY2(next.waitStarted(), qPrintable(next.errorOutput()));
        QCOMPARE(next.value(QStringLiteral("crash")), crashNext ? QStringLiteral("1") : QStringLiteral("0"));
        next.signal(SIGTERM);
        QVERIFY(next.waitFinished());
        // The clean end matters for the last run below: it must find nothing left by this one.
        QVERIFY2(next.exitedCleanly(), qPrintable(next.errorOutput()));
    }
    // A crash is reported to the run after it, not to every later one.
    ShellRun last(folder, QStringLiteral("vrd"), {});
    QVERIFY(last.waitStarted());
    QCOMPARE(last.value(QStringLiteral("crash")), QStringLiteral("0"));
}

// Another session of the same user (a runtime folder of its own) runs its
// own process on the same profile.
void tst_TavShell::secondInstance()
{
    const QString folder = makeShellFolder();
    QVERIFY(!folder.isEmpty());
    // The lock's own name in the profile. The first instance takes it, and the later checks follow
    // who holds it.
    const QString lock = folder + QStringLiteral("/data/brenmoor/run/vrd.lock");
    const QString otherRuntime = folder + QStringLiteral("/runtime-other");
    QVERIFY(QDir().mkpath(otherRuntime));
    // The XDG specification wants the runtime folder to be open to its owner only, that is mode
    // 0700.
    QVERIFY(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment otherSession;
    otherSession.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
    ShellRun first(folder, QStringLiteral("vrd"), {});
    QVERIFY(first.waitStarted());
    {
        ShellRun second(folder, QStringLiteral("vrd"), {}, otherSession);
        QVERIFY(second.waitStarted());
        // The first instance's lock is there but its process is alive, so it must not be taken for
        // a crash.
        QCOMPARE(second.value(QStringLiteral("crash")), QStringLiteral("0"));
        second.signal(SIGKILL);
        QVERIFY(second.waitFinished());
    }
    {
        // The killed second instance is noticed while the first still runs.
        ShellRun third(folder, QStringLiteral("vrd"), {}, otherSession);
        QVERIFY(third.waitStarted());
        QCOMPARE(third.value(QStringLiteral("crash")), QStringLiteral("1"));
        third.signal(SIGTERM);
        QVERIFY(third.waitFinished());
        QVERIFY(third.exitedCleanly());
    }
    // The file still begins with the first instance's process number, so neither later instance
    // took the name over. The newline belongs to the match: without it 424 would also match a file
    // that starts with 4242.
    QVERIFY(hptest::readFile(lock).startsWith(QByteArray::number(first.pid()) + '\n'));
    first.signal(SIGTERM);
    QVERIFY(first.waitFinished());
    QVERIFY(first.exitedCleanly());
    QVERIFY(!QFile::exists(lock));

    // The second instance's crash was already reported to the third, and the first and third ended
    // cleanly, so nothing is left to report.
    ShellRun after(folder, QStringLiteral("vrd"), {});
    QVERIFY(after.waitStarted());
    QCOMPARE(after.value(QStringLiteral("crash")), QStringLiteral("0"));
}

void tst_TavShell::applicationName_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("app");
    QTest::newRow("vrd") << "vrd" << QStringList() << "vrd";
    QTest::newRow("sq-link") << "sq" << QStringList() << "sq";
    QTest::newRow("prz-link") << "prz" << QStringList() << "prz";
    // The option wins over the name the program was started by.
    QTest::newRow("app-option") << "prz" << QStringList{"--app", "sq"} << "sq";
}

// Starts the program under the row's name and compares the application it says it is.
void tst_TavShell::applicationName()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, app);
    const QString folder = makeShellFolder();
    QVERIFY(!folder.isEmpty());
    ShellRun run(folder, program, args);
    QVERIFY2(run.waitStarted(), qPrintable(run.errorOutput()));
    QCOMPARE(run.value(QStringLiteral("app")), app);
    run.signal(SIGTERM);
    QVERIFY(run.waitFinished());
    QVERIFY(run.exitedCleanly());
}

void tst_TavShell::startupTabs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("addin");   // "", "sample", "broken"
    QTest::addColumn<QString>("sampleBlank");
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<QString>("stderrPart");
    // The value 2052 belongs to --lang and must not be opened as a file.
    QTest::newRow("file") << QStringList{"--lang", "2052", "notes.txt"} << "" << "" << "notes.txt" << "";
    QTest::newRow("two-files") << QStringList{"notes.txt", "page.html"} << "" << "" << "notes.txt|page.html" << "";
    // A file that cannot be found gives no tab, and no blank document in its place either. Its
    // name has to turn up on stderr.
    QTest::newRow("missing-file") << QStringList{"gone.txt"} << "" << "" << "" << "gone.txt";
    QTest::newRow("no-module-answers") << QStringList() << "" << "" << "Document 1" << "";
    // The sample module is asked whether to open a blank document: "0" leaves the window without
    // tabs, "1" gives "Document 1". Without a module the blank document is the default.
    QTest::newRow("module-says-no") << QStringList() << "sample" << "0" << "" << "";
    QTest::newRow("module-says-yes") << QStringList() << "sample" << "1" << "Document 1" << "";
    // Files on the command line come first: no blank document is added to them, even though the
    // module would say yes.
    QTest::newRow("files-over-module") << QStringList{"notes.txt"} << "sample" << "1" << "notes.txt" << "";
    // A module that cannot be loaded is reported and then counts as absent, so the start goes on
    // with the default blank document.
    QTest::newRow("broken-module") << QStringList() << "broken" << "" << "Document 1"
                                   << "cannot load addin module:";
}

// Sets up the row's files and module, starts the shell and compares the tab titles it reports,
// joined by "|".
void tst_TavShell::startupTabs()
{
    QFETCH(QStringList, args);
    QFETCH(QString, addin);
    QFETCH(QString, sampleBlank);
    QFETCH(QString, tabs);
    QFETCH(QString, stderrPart);
    const QString folder = makeShellFolder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(hptest::writeFile(folder + QStringLiteral("/notes.txt"), "some notes\n"));
    QVERIFY(hptest::writeFile(folder + QStringLiteral("/page.html"), "<html><body>page</body></html>"));
    if (addin == QLatin1String("sample")) {
        // QFile::copy() does not create missing folders, so the module's folder has to be made
        // first.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/app/addins/sample")));
        QVERIFY(QFile::copy(QStringLiteral(TST_SAMPLE_ADDIN), folder + QStringLiteral("/app/addins/sample/libsample.so")));
    } else if (addin == QLatin1String("broken")) {
        // Not a shared library, so loading it must fail.
        QVERIFY(hptest::writeFile(folder + QStringLiteral("/app/addins/broken/libbroken.so"), "garbage"));
    }
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TST_SAMPLE_BLANK"), sampleBlank);
    ShellRun run(folder, QStringLiteral("vrd"), args, extra);
    QVERIFY2(run.waitStarted(), qPrintable(run.errorOutput()));
    QCOMPARE(run.value(QStringLiteral("tabs")), tabs);
    if (!stderrPart.isEmpty())
        QVERIFY2(run.errorOutput().contains(stderrPart), qPrintable(run.errorOutput()));
    // Quitting unloads the module after its commands are gone.
    run.signal(SIGTERM);
    // The run is ended with care because unloading the module is part of the test: a crash while
    // quitting would show in the exit check.
    QVERIFY(run.waitFinished());
    QVERIFY2(run.exitedCleanly(), qPrintable(run.errorOutput()));
}

void tst_TavShell::helpAndVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("setupCfg"); // empty: none beside the shell
    QTest::addColumn<QString>("version");   // empty: the help is expected
    // The four numbers are joined in the order major, first, second, version, which gives
    // 6.2.0.1024 in the rows below.
    const QByteArray cfg("[Version]\nMajorVersion=6\nFirstVersion=2\nSecondVersion=0\nVersion=1024\n");
    QTest::newRow("help") << "vrd" << QStringList{"--help"} << cfg << "";
    QTest::newRow("help-short") << "vrd" << QStringList{"-h"} << cfg << "";
    QTest::newRow("help-among-others") << "sq" << QStringList{"--lang", "2052", "notes.txt", "--help"} << cfg << "";
    // Asking for help wins over an unknown option on the same line, so the run must end cleanly
    // and not with an error.
    QTest::newRow("help-over-an-error") << "vrd" << QStringList{"--bogus", "--help"} << cfg << "";
    // The product's version, as the homepage shows it, and the build's beside it.
    QTest::newRow("version") << "vrd" << QStringList{"--version"} << cfg << "vrd 6.2.0.1024 (build " TAV_VERSION ")";
    QTest::newRow("version-short") << "vrd" << QStringList{"-v"} << cfg << "vrd 6.2.0.1024 (build " TAV_VERSION ")";
    QTest::newRow("version-of-link") << "prz" << QStringList{"--version"} << cfg << "prz 6.2.0.1024 (build " TAV_VERSION ")";
    QTest::newRow("version-app-option") << "vrd" << QStringList{"--app", "sq", "--version"} << cfg
                                        << "sq 6.2.0.1024 (build " TAV_VERSION ")";
    // The version line is the same in every language, so that a script can read it.
    QTest::newRow("version-in-chinese") << "vrd" << QStringList{"--lang", "2052", "--version"} << cfg
                                        << "vrd 6.2.0.1024 (build " TAV_VERSION ")";
    // Without the product's file only the build's version is left, and it then stands without
    // parentheses.
    QTest::newRow("version-without-setup-cfg") << "vrd" << QStringList{"--version"} << QByteArray() << "vrd " TAV_VERSION;
    // Options that belong to Qt itself must get through and not be refused as unknown.
    QTest::newRow("version-with-qt-option") << "vrd" << QStringList{"-reverse", "-style", "fusion", "--version"} << cfg
                                            << "vrd 6.2.0.1024 (build " TAV_VERSION ")";
}

void tst_TavShell::helpAndVersion()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, setupCfg);
    QFETCH(QString, version);
    const QString folder = makeShellFolder();
    QVERIFY(!folder.isEmpty());
    if (!setupCfg.isEmpty())
        QVERIFY(hptest::writeFile(folder + QStringLiteral("/app/cfgs/setup.cfg"), setupCfg));
    // No display: a window system connection would abort the run.
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ShellRun run(folder, program, args, extra);
    // No signal is sent: the program has to print its answer and end by itself.
    QVERIFY(run.waitFinished());
    QVERIFY2(run.exitedCleanly(), qPrintable(run.errorOutput()));
    // A "tabs: " line is part of a normal start. Its absence shows that the program ended before
    // that.
    QVERIFY2(!run.errorOutput().contains(QLatin1String("tabs: ")), qPrintable(run.errorOutput()));
    // A folder that was never created lists as empty too, so the check passes whether or not the
    // run made it.
    const QStringList locks = QDir(folder + QStringLiteral("/data/brenmoor/run")).entryList(QDir::Files);
    QVERIFY2(locks.isEmpty(), qPrintable(locks.join(QLatin1Char(' '))));

    const QString out = run.standardOutput();
    if (!version.isEmpty()) {
        // Compared as a whole, so that no warning or extra line may slip into the output.
        QCOMPARE(out, version + QLatin1Char('\n'));
        return;
    }
    QVERIFY2(out.contains(QStringLiteral("[FILE ...]")), qPrintable(out));
    // Each option and the files on a line of their own, with a description.
    for (const char* row : {"--app <\\w+>", "--lang <\\w+>", "--app-mode <\\w+>", "files"}) {
        // The multiline option makes ^ match at each line and not only at the start of the text. A
        // line such as "  --lang <lcid>  Some text" fits: indent, option with its value name, gap,
        // description.
        const QRegularExpression line(QStringLiteral("^ +%1 +\\S").arg(QLatin1String(row)),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(line.match(out).hasMatch(), qPrintable(QLatin1String(row) + QLatin1String(" missing in:\n") + out));
    }
    // A description that wraps goes on in a line with a deep indent, while the option lines begin
    // with fewer than three spaces. One line with three or more therefore means a description is
    // too long.
    const QRegularExpression continued(QStringLiteral("^ {3,}\\S"), QRegularExpression::MultilineOption);
    QVERIFY2(!continued.match(out).hasMatch(), qPrintable(QLatin1String("a description runs over its line:\n") + out));
}

void tst_TavShell::helpTranslated_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("usage"); // how the first line begins
    QTest::newRow("zh-cn") << "2052" << QString::fromUtf8("用法");
    QTest::newRow("ja") << "1041" << QString::fromUtf8("使い方");
}

// Every line of the help in the interface language: ours, and Qt's own for
// -h, --help-all and -v. What stays is the syntax: option and value names.
void tst_TavShell::helpTranslated()
{
    QFETCH(QString, lang);
    QFETCH(QString, usage);
    const QString folder = makeShellFolder();
    QVERIFY(!folder.isEmpty());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ShellRun run(folder, QStringLiteral("vrd"), {QStringLiteral("--lang"), lang, QStringLiteral("--help")}, extra);
    QVERIFY(run.waitFinished());
    QVERIFY2(run.exitedCleanly(), qPrintable(run.errorOutput()));
    const QStringList lines = run.standardOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // value(0) gives an empty string when there was no output, so the check fails with a message
    // and does not read past the list.
    QVERIFY2(lines.value(0).startsWith(usage), qPrintable(lines.value(0)));
    // Guards the loop below, which would pass for a short or cut-off help without having looked at
    // much.
    QVERIFY2(lines.size() >= 10, qPrintable(lines.join(QLatin1Char('\n'))));
    // Matches what may stay in Latin letters: the option column with its value name, the "files"
    // entry, the usage syntax, the program's path and a few proper names. The ^ needs no multiline
    // option here, as each line is tested on its own.
    const QRegularExpression syntax(QStringLiteral("^ *(-\\w, )?--?[\\w-]+( <\\w+>)? +|^ *files +|\\[FILE \\.\\.\\.\\]|\\./vrd|/\\S*vrd|LCID|Qt|vrd|sq|prz"));
    // Two or more letters in a row count as a word, so a single letter does not fail the line.
    const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (const QString& line : lines) {
        // From "  --lang <lcid>  言語 (LCID)" the syntax and the name are taken out and "言語 ()" is
        // left, which has no Latin word. An untranslated description would leave its words behind.
        const QString rest = QString(line).remove(syntax);
        QVERIFY2(!rest.contains(word), qPrintable(QStringLiteral("in English: ") + line));
    }
}

void tst_TavShell::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // the line that says what is wrong
    QTest::newRow("unknown-option") << QStringList{"--bogus"} << "vrd: Unknown option 'bogus'.";
    QTest::newRow("unknown-single-dash") << QStringList{"-fullscreen", "notes.txt"} << "vrd: Unknown option 'fullscreen'.";
    QTest::newRow("missing-value") << QStringList{"--lang"} << "vrd: Missing value after '--lang'.";
    QTest::newRow("bad-language") << QStringList{"--lang", "english"}
                                  << "vrd: \"english\" is not a language identifier: give an LCID such as 1033, 2052 "
                                     "or 1041.";
    QTest::newRow("bad-mode") << QStringList{"--app-mode=x"}
                              << "vrd: \"x\" is not a start-up mode: give 0 or another whole number above it.";
    // An option given with an empty value is an error of its own and must not fall back to the
    // default application.
    QTest::newRow("empty-application") << QStringList{"--app="}
                                       << "vrd: \"\" is not an application name: give vrd, sq or prz.";
    // The language has to be applied before the error is worded, although the same command line is
    // the one in error.
    QTest::newRow("in-japanese") << QStringList{"--lang", "1041", "--bogus"} << QString::fromUtf8("vrd: 'bogus' は未知のオプションです。");
}

// A command line in error starts nothing: exit status 1, what is wrong and
// the usage line on stderr, as a command-line program answers.
void tst_TavShell::commandLineErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const QString folder = makeShellFolder();
    QVERIFY(!folder.isEmpty());
    // No display: the answer must come before any window system connection.
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ShellRun run(folder, QStringLiteral("vrd"), args, extra);
    QVERIFY(run.waitFinished());
    // Checked before the exit code, which means something only for a process that ended by itself
    // and not by a signal.
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 1);
    QCOMPARE(run.standardOutput(), QString());
    const QStringList lines = run.errorOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The message must be a whole line of its own, not part of a longer one.
    QVERIFY2(lines.contains(error), qPrintable(run.errorOutput()));
    // The first word may be anything without a space, so the translated usage line of the Japanese
    // row fits as well. The path before vrd is left open too.
    const QRegularExpression usage(QStringLiteral("^\\S+ \\S*vrd \\[\\S+\\] \\[FILE \\.\\.\\.\\]$"));
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&usage](const QString& l) { return usage.match(l).hasMatch(); }),
             qPrintable(run.errorOutput()));
    QVERIFY2(!run.errorOutput().contains(QLatin1String("tabs: ")), qPrintable(run.errorOutput()));
    const QStringList locks = QDir(folder + QStringLiteral("/data/brenmoor/run")).entryList(QDir::Files);
    QVERIFY2(locks.isEmpty(), qPrintable(locks.join(QLatin1Char(' '))));
}

// Signals whose default action ends the process. Unlike those in quitSignal(), they stand for a
// fault inside the program.
void tst_TavShell::fatalSignal_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("sigsegv") << int(SIGSEGV);
    QTest::newRow("sigabrt") << int(SIGABRT);
    QTest::newRow("sigfpe") << int(SIGFPE);
}

// Lets the sample module bring down the shell during its start, then checks that the message names
// the step that was running and that the next run reports the crash.
void tst_TavShell::fatalSignal()
{
    QFETCH(int, sig);
    const QString folder = makeShellFolder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/app/addins/sample")));
    QVERIFY(QFile::copy(QStringLiteral(TST_SAMPLE_ADDIN), folder + QStringLiteral("/app/addins/sample/libsample.so")));
    QProcessEnvironment extra;
    // The module gets the signal's number through the environment, so the fault comes from within
    // the process and not from the test.
    extra.insert(QStringLiteral("TST_SAMPLE_CRASH"), QString::number(sig));
    {
        ShellRun run(folder, QStringLiteral("vrd"), {}, extra);
        // There is no waitStarted() here, because the run is expected to die while it is still
        // starting.
        QVERIFY(run.waitFinished());
        QVERIFY2(!run.exitedCleanly(), qPrintable(run.errorOutput()));
        // The line break is part of the match, so nothing may follow the name of the step on that
        // line.
        QVERIFY2(run.errorOutput().contains(QLatin1String("tav: fatal signal during: sample:blank-flag\n")),
                 qPrintable(run.errorOutput()));
    }
    // The signal did its default: the run ended without releasing its lock.
    ShellRun next(folder, QStringLiteral("vrd"), {});
    QVERIFY2(next.waitStarted(), qPrintable(next.errorOutput()));
    // This run has the same module in its folder but not the variable, so it starts normally and
    // can report what the earlier one left behind.
    QCOMPARE(next.value(QStringLiteral("crash")), QStringLiteral("1"));
    next.signal(SIGTERM);
    QVERIFY(next.waitFinished());
}

HP_TEST_MAIN(tst_TavShell)
#include "tst_tavshell.moc"
