#include "hpxvfb.h"

#include "hptest.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace hptest {

namespace {

// Positive just while this process owns a server. A child run that borrows a display leaves it at
// -1, so its exit does not stop the parent's Xvfb.
pid_t g_pid = -1;
QString g_display;
QString g_problem;
bool g_missing = false;

void setEnv(const char* name, const QString& value)
{
    qputenv(name, QFile::encodeName(value));
}

// Xauthority fields carry a two-byte length, high byte first. The 18 characters of
// MIT-MAGIC-COOKIE-1 are preceded by 00 12, the 16-byte cookie by 00 10. A field must stay below
// 65536 bytes.
void appendCounted(QByteArray& out, const QByteArray& field)
{
    out += char((field.size() >> 8) & 0xff);
    out += char(field.size() & 0xff);
    out += field;
}

// One Xauthority entry for any display on this machine (family "wild", no
// display number), so that it can be written before Xvfb has chosen one.
bool writeAuthority(const QString& path)
{
    QByteArray cookie(16, Qt::Uninitialized);
    // fillRange() counts 32-bit words, so 16 bytes are 4 of them.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(cookie.data()), cookie.size() / 4);
    QByteArray entry;
    entry += char(0xff);
    entry += char(0xff);
    appendCounted(entry, QByteArray());
    appendCounted(entry, QByteArray());
    appendCounted(entry, QByteArrayLiteral("MIT-MAGIC-COOKIE-1"));
    appendCounted(entry, cookie);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Permissions are narrowed before the cookie is written, so other users cannot read it from
    // the file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(entry) == entry.size();
}

// Asks politely first and polls 100 times at 50 ms, about 5 seconds, before it kills. waitpid()
// also reaps the process. Setting g_pid to -1 makes a repeated call do nothing, which matters
// because both a failed start and the exit handler come here.
void stopXvfb()
{
    if (g_pid <= 0)
        return;
    ::kill(g_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(g_pid, nullptr, WNOHANG) == g_pid) {
            g_pid = -1;
            return;
        }
        ::usleep(50 * 1000);
    }
    ::kill(g_pid, SIGKILL);
    ::waitpid(g_pid, nullptr, 0);
    g_pid = -1;
}

QString tail(const QString& logPath)
{
    // logPath is absolute, so readFile() does not look for it in the application folder. The last
    // 600 bytes are where a fatal message stands.
    const QByteArray log = readFile(logPath).trimmed();
    return QString::fromLocal8Bit(log.right(600));
}

void useDisplay(const QString& display, const QString& authority)
{
    g_display = display;
    setEnv("DISPLAY", display);
    setEnv("XAUTHORITY", authority);
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Widgets and web pages need no OpenGL; the GL driver would only add its own
    // process-wide state (and leaks) to every test on the display. A test of
    // what a page can do with OpenGL asks for it (HP_XVFB_OPENGL), also in a
    // child run of a test that goes without.
    if (qEnvironmentVariableIsSet("HP_XVFB_OPENGL"))
        qunsetenv("QT_XCB_GL_INTEGRATION");
    else
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // A child run shares this display.
    setEnv("HP_XVFB_DISPLAY", display);
    setEnv("HP_XVFB_AUTH", authority);
}

} // namespace

bool startXvfb()
{
    if (!g_display.isEmpty())
        return true;
    // The isChild() test keeps a top-level run from adopting a display named by variables left in
    // the shell. These variables survive the child's setupEnvironment(), which clears DISPLAY.
    if (isChild() && qEnvironmentVariableIsSet("HP_XVFB_DISPLAY")) {
        useDisplay(qEnvironmentVariable("HP_XVFB_DISPLAY"), qEnvironmentVariable("HP_XVFB_AUTH"));
        return true;
    }

    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        g_missing = true;
        g_problem = QStringLiteral("Xvfb not found in PATH (Debian package xvfb)");
        return false;
    }
    const QString dir = rootDir() + QStringLiteral("/xvfb");
    QDir().mkpath(dir);
    const QString authority = dir + QStringLiteral("/Xauthority");
    const QString logPath = dir + QStringLiteral("/xvfb.log");
    if (!writeAuthority(authority)) {
        g_problem = QStringLiteral("cannot write %1").arg(authority);
        return false;
    }

    int ready[2];
    if (::pipe(ready) != 0) {
        g_problem = QStringLiteral("cannot make a pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // All strings for execl() are made before the fork, so that the child allocates no memory
    // between fork and exec.
    const QByteArray programBytes = QFile::encodeName(program);
    // The pipe is not close-on-exec, so Xvfb inherits the write end and is told its number as
    // text.
    const QByteArray fd = QByteArray::number(ready[1]);
    const QByteArray auth = QFile::encodeName(authority);
    const QByteArray log = QFile::encodeName(logPath);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        g_problem = QStringLiteral("cannot fork: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    // The child leaves through _exit(), which skips the exit handlers and stream buffers copied
    // from the parent.
    if (pid == 0) {
        // The display never outlives the test, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers a parent that dies after prctl(). If it died before, the child
        // already has another parent, and this check catches that.
        if (::getppid() != parent)
            ::_exit(127);
        ::close(ready[0]);
        const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0)
            ::dup2(in, STDIN_FILENO);
        ::execl(programBytes.constData(), "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-auth",
                auth.constData(), "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    g_pid = pid;
    // Exit handlers run in reverse order of registration, so the server stops before the temporary
    // folder with its log and authority file is removed.
    std::atexit(stopXvfb);

    // Xvfb writes the display number it chose once it accepts connections.
    QByteArray number;
    pollfd p{ready[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on to the line break. The parent has closed
    // its own write end, so an Xvfb that dies early shows as end of file instead of a 20-second
    // wait.
    for (;;) {
        const int r = ::poll(&p, 1, 20000);
        if (r <= 0)
            break;
        char buffer[32];
        const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, int(n));
        if (number.contains('\n'))
            break;
    }
    ::close(ready[0]);
    bool ok = false;
    // The text "99" and a line break give display 99, hence :99. When nothing arrived, the
    // conversion fails and ok stays false.
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        // Stopped before the log is read, so that its last messages are in the file.
        stopXvfb();
        g_problem = QStringLiteral("Xvfb did not start: %1").arg(tail(logPath));
        return false;
    }
    useDisplay(QStringLiteral(":%1").arg(display), authority);
    return true;
}

bool xvfbRunning()
{
    return !g_display.isEmpty();
}

QString xvfbProblem()
{
    return g_problem;
}

bool xvfbMissing()
{
    return g_missing;
}

QString xvfbDisplay()
{
    return g_display;
}

} // namespace hptest

namespace {

// Stands in for a test that needs a display when there is none.
class NoDisplay : public QObject
{
    Q_OBJECT
public:
    NoDisplay(QString testName, bool missing, QString problem)
        : m_testName(std::move(testName))
        , m_missing(missing)
        , m_problem(std::move(problem))
    {
        setObjectName(m_testName);
    }

private slots:
    // Runs before any test function, and both macros return from it. A missing Xvfb therefore
    // skips, which leaves the exit code at 0, while an Xvfb that is installed but fails to start
    // makes the test fail.
    void initTestCase()
    {
        const QString message = QStringLiteral("%1 needs an X display of its own: %2").arg(m_testName, m_problem);
        if (m_missing)
            QSKIP(qPrintable(message));
        QFAIL(qPrintable(message));
    }

private:
    QString m_testName;
    bool m_missing;
    QString m_problem;
};

} // namespace

int hptest::execOnXvfb(int argc, char** argv, const char* testName, std::function<QObject*()> makeTest)
{
    if (startXvfb())
        return exec(argc, argv, std::move(makeTest));
    const QString name = QString::fromLatin1(testName);
    const bool missing = xvfbMissing();
    const QString problem = xvfbProblem();
    // Only the program name: the test's own function names mean nothing here.
    return exec(1, argv, [name, missing, problem] { return new NoDisplay(name, missing, problem); });
}

#include "hpxvfb.moc"
