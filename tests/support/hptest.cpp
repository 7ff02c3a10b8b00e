/*
 * Gives the test programs a private profile and the tools to work in it. setupEnvironment() makes
 * a temporary root, points the home and XDG folders into it and records the paths that the file
 * helpers resolve against, so it has to run before them. exec() then builds the application,
 * creates the test object and hands it to QTest. A test that needs a fresh process restarts its
 * own row through runInChild(), which passes settings by environment variables that
 * setupEnvironment() and exec() read back in the child.
 */
#include "hptest.h"

#include "kliveobjects.h"

#include "tav/kxapplication.h"
#include "tav/tav.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace hptest {

namespace {
// Removed when the process exits normally, unless HP_KEEP_TEST_DIR is set.
std::unique_ptr<QTemporaryDir> g_rootDir;
QString g_root;
QString g_appDir;
QString g_lastChildOutput;
PreAppHook g_hook = nullptr;

void setEnv(const char* name, const QString& value)
{
    qputenv(name, QFile::encodeName(value));
}

// A stale run lock, as a crashed run leaves it: the recorded process is gone.
void writeStaleRunLock(const QString& app)
{
    QProcess p;
    p.start(QStringLiteral("/bin/true"), QStringList());
    p.waitForFinished();
    const qint64 deadPid = p.processId() > 0 ? p.processId() : 999999;
    const QString path = tav::runLockPath(app);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Three lines: process id, application name, host name.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(deadPid ? deadPid : 999999) + '\n' + app.toUtf8() + '\n'
                + QHostInfo::localHostName().toUtf8() + '\n');
}
} // namespace

// Ends the process with code 2 if the temporary root cannot be made, since every path set below
// hangs on it.
void setupEnvironment(const char* argv0)
{
    Q_UNUSED(argv0);
    KLiveObjects::watch();
    g_rootDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/hptest-XXXXXX"));
    if (!g_rootDir->isValid()) {
        fprintf(stderr, "hptest: cannot make a temporary folder: %s\n", qPrintable(g_rootDir->errorString()));
        std::exit(2);
    }
    // A variable that is set but empty counts as unset here; "0" keeps the folder.
    g_rootDir->setAutoRemove(qEnvironmentVariableIsEmpty("HP_KEEP_TEST_DIR"));
    g_root = g_rootDir->path();

    const QStringList subs = {QStringLiteral("home"), QStringLiteral("config"), QStringLiteral("data"),
                              QStringLiteral("cache"), QStringLiteral("runtime"), QStringLiteral("app"),
                              QStringLiteral("home/Desktop")};
    for (const QString& s : subs)
        QDir().mkpath(g_root + QLatin1Char('/') + s);
    ::chmod(QFile::encodeName(g_root + QStringLiteral("/runtime")).constData(), 0700);

    // The system-wide search paths are redirected as well, so that configuration and data
    // installed on the machine stay out of the lookups.
    setEnv("HOME", g_root + QStringLiteral("/home"));
    setEnv("XDG_CONFIG_HOME", g_root + QStringLiteral("/config"));
    setEnv("XDG_DATA_HOME", g_root + QStringLiteral("/data"));
    setEnv("XDG_CACHE_HOME", g_root + QStringLiteral("/cache"));
    setEnv("XDG_RUNTIME_DIR", g_root + QStringLiteral("/runtime"));
    setEnv("XDG_CONFIG_DIRS", g_root + QStringLiteral("/config"));
    setEnv("XDG_DATA_DIRS", g_root + QStringLiteral("/data"));
    qunsetenv("XDG_DESKTOP_DIR");
    // Child processes inherit this environment too, so neither they nor this one find the user's
    // display or session bus through it.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep the test's own output readable.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");

    // Must come before the files below are written: writeFile() puts relative paths under
    // g_appDir.
    g_appDir = g_root + QStringLiteral("/app");
    tav::setApplicationDirPathForTesting(g_appDir);

    // Files a child run needs before anything reads them: {"relative/path": "content"}.
    const QJsonObject files = QJsonDocument::fromJson(qgetenv("HP_WRITE_FILES")).object();
    // A missing or malformed HP_WRITE_FILES parses to an empty object, and nothing is written.
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(it.key(), it.value().toString().toUtf8());

    // The fallback name is the one exec() passes with --app, so the lock names the application
    // this run starts.
    if (qEnvironmentVariable("HP_FAKE_CRASH") == QLatin1String("1"))
        writeStaleRunLock(qEnvironmentVariable("HP_TEST_APP", QStringLiteral("vrd")));
}

QString rootDir() { return g_root; }
QString homeDir() { return g_root + QStringLiteral("/home"); }
QString appDir() { return g_appDir; }
QString stagedAppDir() { return qEnvironmentVariable("HP_APP_STAGE"); }

void copyStagedCatalogues()
{
    const QDir from(stagedAppDir() + QStringLiteral("/addins/homepage"));
    for (const QString& qm : from.entryList({QStringLiteral("homepage_*.qm")}, QDir::Files))
        writeFile(QStringLiteral("addins/homepage/") + qm, readFile(from.filePath(qm)));
}

// A relative path lands in the application folder, an absolute one is taken as it is. Missing
// parent folders are made and an existing file is replaced.
bool writeFile(const QString& path, const QByteArray& content)
{
    const QString full = QDir::isAbsolutePath(path) ? path : g_appDir + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    // The caller's QVERIFY says only that it failed; this says where and why.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        qWarning("hptest: cannot write %s: %s", qPrintable(full), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

// Resolves paths as writeFile() does. An unreadable file and an empty one both give an empty
// array.
QByteArray readFile(const QString& path)
{
    const QString full = QDir::isAbsolutePath(path) ? path : g_appDir + QLatin1Char('/') + path;
    QFile f(full);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QString scriptLiteral(const QString& text)
{
    // QJsonDocument takes no bare string, so the text travels in an array whose brackets are cut
    // off again: a"b becomes ["a\"b"], 8 bytes, of which the middle 6 are kept. JSON allows U+2028
    // and U+2029 unescaped, but older JavaScript ends a line there, hence the replacements.
    const QByteArray json = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2))
        .replace(QChar(0x2028), QLatin1String("\\u2028"))
        .replace(QChar(0x2029), QLatin1String("\\u2029"));
}

QString fileUri(const QString& path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

// Maps each href, with its entities left undecoded, to the whole text of its element. If an href
// occurs twice, the later element wins.
QMap<QString, QByteArray> xbelEntries(const QByteArray& xbel)
{
    QMap<QString, QByteArray> found;
    const QRegularExpression entry(QStringLiteral("<bookmark href=\"([^\"]+)\".*?</bookmark>"),
                                   QRegularExpression::DotMatchesEverythingOption);
    for (auto it = entry.globalMatch(QString::fromUtf8(xbel)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.insert(m.captured(1), m.captured(0).toUtf8());
    }
    return found;
}

// Empty if the file cannot be read; an empty file still has a hash.
QByteArray fileMd5Hex(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return QByteArray();
    return hash.result().toHex();
}

qint64 processStatusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The key needs its colon: with "VmRSS:", the line "VmRSS:   1234 kB" leaves "1234 kB" and
        // gives 1234. Without it the first word would start with the colon and parse as 0.
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Linux sets the peak resident size back to the current one, so a later reading of VmHWM covers
// only what came after.
bool resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

bool waitForSignal(QSignalSpy& spy, int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // wait() returns after a single emission, so it is repeated with the time that remains. At
    // least 1 ms is passed, as the time may run out between the check and the call.
    while (spy.count() < count && t.elapsed() < timeoutMs)
        spy.wait(qMax(1, int(timeoutMs - t.elapsed())));
    return spy.count() >= count;
}

// Returns at once, so call it before the code that opens the dialog; the timer then fires inside
// the dialog's own event loop. If no dialog appears in time, it gives up without failing the test.
void answerNextModal(std::function<void(QWidget*)> f, int timeoutMs)
{
    auto* timer = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    // An answer meant for one test row must never answer the next row's dialog.
    const QByteArray function = QTest::currentTestFunction();
    // Null for a test without data rows; the copy is then empty, which compares equal to null
    // later.
    const QByteArray tag = QTest::currentDataTag();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, f, elapsed, timeoutMs, function, tag] {
        const bool sameRow = function == QTest::currentTestFunction() && tag == QTest::currentDataTag();
        if (!sameRow || elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        } else if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before f runs, so that f is called once even if it opens another dialog. The
            // timer owns the running lambda, hence deleteLater().
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

bool isChild() { return qEnvironmentVariable("HP_TEST_CHILD") == QLatin1String("1"); }
QString lastChildOutput() { return g_lastChildOutput; }

// Answers true in the parent, which should then return, and false in the child, which goes on with
// the test body. True does not mean success: a failed child is recorded through qFail().
bool runInChild(const QProcessEnvironment& extra)
{
    if (isChild())
        return false;
    QString selector = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        selector += QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HP_TEST_CHILD"), QStringLiteral("1"));
    // Inserted last, so the caller's values override inherited ones.
    for (const QString& k : extra.keys())
        env.insert(k, extra.value(k));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {selector});
    const bool finished = p.waitForFinished(120000);
    g_lastChildOutput = QString::fromLocal8Bit(p.readAll());
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    // Exit code 0 is not enough: the totals that QTest prints at the end must be there too.
    const bool ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
                    && g_lastChildOutput.contains(QStringLiteral("Totals: ")) && !g_lastChildOutput.contains(QStringLiteral("0 passed, 0 failed"));
    if (!ok)
        QTest::qFail(qPrintable(QStringLiteral("child run of %1 failed:\n%2").arg(selector, g_lastChildOutput)),
                     __FILE__, __LINE__);
    return true;
}

// Builds the value for HP_WRITE_FILES, which setupEnvironment() unpacks in the child.
QString appFiles(const QMap<QString, QString>& files)
{
    QJsonObject o;
    for (auto it = files.begin(); it != files.end(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Holds one hook: a later call replaces it, and null removes it.
void setPreAppHook(PreAppHook hook) { g_hook = hook; }
void runPreAppHook()
{
    if (g_hook)
        g_hook();
}

int exec(int argc, char** argv, std::function<QObject*()> makeTest)
{
    // Static because QApplication keeps using argc and argv for as long as it lives.
    static QList<QByteArray> args;
    args << QByteArray(argv[0]) << QByteArray("--app")
         << qEnvironmentVariable("HP_TEST_APP", QStringLiteral("vrd")).toUtf8();
    const QStringList extra = qEnvironmentVariable("HP_TEST_ARGS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& a : extra)
        args << a.toUtf8();
    static int appArgc = args.size();
    static QVector<char*> appArgv;
    // Pointers are taken only once the list is complete, as appending could move the data.
    for (QByteArray& a : args)
        appArgv << a.data();
    appArgv << nullptr;

    // The application gets its own arguments, while QTest gets the command line unchanged. The
    // test is created after the application and destroyed before it, so its constructor and
    // destructor may use widgets.
    KxApplication app(appArgc, appArgv.data());
    std::unique_ptr<QObject> test(makeTest());
    return QTest::qExec(test.get(), argc, argv);
}

} // namespace hptest
