// The shell quits cleanly with the homepage module loaded. This binary links
// the plugin's objects too, so its own exit runs their static destructors.

#include "hptest.h"
#include "kshellrun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

namespace {
// A copy of the staged application folder: the shell, libtav.so and the
// homepage module with its files.
bool copyStage(const QString& to)
{
    const QDir stage(hptest::stagedAppDir());
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(stage.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString target = to + QLatin1Char('/') + stage.relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget().section(QLatin1Char('/'), -1), target))
                return false;
        } else if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(info.filePath(), target)) {
            return false;
        }
    }
    return QFile::exists(to + QStringLiteral("/addins/homepage/libhomepage.so"));
}
} // namespace

class tst_HomepageExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shellQuits_data();
    void shellQuits();
};

void tst_HomepageExit::initTestCase()
{
    if (hptest::stagedAppDir().isEmpty())
        QSKIP("no staged application folder (HP_APP_STAGE); run through ctest");
}

void tst_HomepageExit::shellQuits_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QByteArray>("commonIni");
    QTest::addColumn<bool>("homepageOpens");
    QTest::newRow("homepage-tab") << "vrd" << QByteArray() << true;
    QTest::newRow("homepage-tab-sq") << "sq" << QByteArray() << true;
    QTest::newRow("blank-document") << "vrd" << QByteArray("[vrdhomeoptions]\nStartWithBlank=1\n") << false;
}

void tst_HomepageExit::shellQuits()
{
    QFETCH(QString, app);
    QFETCH(QByteArray, commonIni);
    QFETCH(bool, homepageOpens);
    const QString folder = hptest::rootDir() + QStringLiteral("/shell-") + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY2(copyStage(folder + QStringLiteral("/app")), "cannot copy the staged application folder");
    if (!commonIni.isEmpty())
        QVERIFY(hptest::writeFile(folder + QStringLiteral("/config/brenmoor/common.ini"), commonIni));

    // The test's own environment comes along: the allocator settings of the
    // ctest entry, and the sanitizers' options in that build.
    QProcess shell;
    shell.setProcessEnvironment(KShellRun::environment(folder));
    shell.setWorkingDirectory(folder);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(folder + QStringLiteral("/app/") + app, {QStringLiteral("--lang"), QStringLiteral("1033")});
    QVERIFY2(shell.waitForStarted(), qPrintable(shell.errorString()));

    QByteArray output;
    auto finish = qScopeGuard([&shell] {
        if (shell.state() != QProcess::NotRunning) {
            shell.kill();
            shell.waitForFinished(5000);
        }
    });
    // The start reports its tabs once the main window is up; the homepage
    // opens from the start-up event after it, creating its store first.
    while (!output.contains("tabs: ")) {
        QVERIFY2(shell.waitForReadyRead(60000), output.constData());
        output += shell.readAll();
    }
    const QString store = folder + QStringLiteral("/data/brenmoor/dedoru6/homepage/homepage.db");
    if (homepageOpens)
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(store), 60000);

    ::kill(pid_t(shell.processId()), SIGTERM);
    QVERIFY2(shell.waitForFinished(60000), output.constData());
    output += shell.readAll();
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
             qPrintable(QStringLiteral("exit status %1, code %2:\n%3")
                            .arg(shell.exitStatus())
                            .arg(shell.exitCode())
                            .arg(QString::fromLocal8Bit(output))));
    QCOMPARE(QFile::exists(store), homepageOpens);
}

HP_TEST_MAIN(tst_HomepageExit)
#include "tst_homepageexit.moc"
