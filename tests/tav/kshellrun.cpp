#include "kshellrun.h"

#include "hptest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>

KShellRun::KShellRun(const QString& folder, const QString& program, const QStringList& args,
                     const QProcessEnvironment& extra)
{
    QProcessEnvironment env = environment(folder);
    for (const QString& k : extra.keys())
        env.insert(k, extra.value(k));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(folder);
    m_process.setReadChannel(QProcess::StandardError);
    m_process.start(folder + QStringLiteral("/app/") + program, args);
}

KShellRun::~KShellRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QProcessEnvironment KShellRun::environment(const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAV_REPORT_CRASH"), QStringLiteral("1"));
    return env;
}

bool KShellRun::waitStarted()
{
    return waitForOutput("tabs: ");
}

bool KShellRun::waitForOutput(const QByteArray& text, int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    m_err += m_process.readAllStandardError();
    while (m_err.count(text) < count) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !m_process.waitForReadyRead(left))
            return false;
        m_err += m_process.readAllStandardError();
    }
    return true;
}

QStringList KShellRun::values(const QByteArray& report, const QString& key)
{
    QStringList list;
    const QByteArray prefix = key.toUtf8() + ": ";
    for (const QByteArray& line : report.split('\n')) {
        if (line.startsWith(prefix))
            list << QString::fromUtf8(line.mid(prefix.size()));
        else if (line == prefix.trimmed())
            list << QString();
    }
    return list;
}

void KShellRun::endReported(const QString& reportFile)
{
    for (const QString& pid : values(hptest::readFile(reportFile), QStringLiteral("pid"))) {
        ::kill(pid_t(pid.toLongLong()), SIGTERM);
        for (int i = 0; i < 100 && QFileInfo::exists(QStringLiteral("/proc/") + pid); ++i)
            QTest::qWait(50);
        ::kill(pid_t(pid.toLongLong()), SIGKILL);
    }
}

QString KShellRun::value(const QString& key) const
{
    const QStringList list = values(m_err, key);
    return list.isEmpty() ? QStringLiteral("<none>") : list.first();
}

QString KShellRun::lastValue(const QString& key) const
{
    const QStringList list = values(m_err, key);
    return list.isEmpty() ? QStringLiteral("<none>") : list.last();
}

void KShellRun::signal(int sig)
{
    ::kill(pid_t(m_process.processId()), sig);
}

bool KShellRun::waitFinished()
{
    const bool done = m_process.waitForFinished(30000);
    m_err += m_process.readAllStandardError();
    return done;
}

bool KShellRun::exitedCleanly() const
{
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QString KShellRun::makeShellFolder()
{
    const QString folder = hptest::rootDir() + QStringLiteral("/shell-") + QString::fromLatin1(QTest::currentTestFunction())
                           + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
    return stageShell(folder + QStringLiteral("/app")) ? folder : QString();
}

bool KShellRun::stageShell(const QString& appFolder)
{
    QDir().mkpath(appFolder);
    const QString stage = hptest::stagedAppDir();
    for (const char* file : {"vrd", "libtav.so"}) {
        const QString target = appFolder + QLatin1Char('/') + QLatin1String(file);
        QFile::remove(target);
        if (!QFile::copy(stage + QLatin1Char('/') + QLatin1String(file), target))
            return false;
    }
    // The shell's catalogues, which it loads from its own folder.
    for (const QString& qm : QDir(stage).entryList({QStringLiteral("tav_*.qm")}, QDir::Files)) {
        const QString target = appFolder + QLatin1Char('/') + qm;
        QFile::remove(target);
        if (!QFile::copy(stage + QLatin1Char('/') + qm, target))
            return false;
    }
    for (const char* link : {"sq", "prz"}) {
        const QString target = appFolder + QLatin1Char('/') + QLatin1String(link);
        QFile::remove(target);
        if (!QFile::link(QStringLiteral("vrd"), target))
            return false;
    }
    return true;
}
