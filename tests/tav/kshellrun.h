#pragma once

// One run of the staged shell executable, from a relocated copy of the
// application folder, with data folders of the test's own. The run reports
// itself (TAV_REPORT_CRASH=1, see host/shell/main.cpp); it is killed when
// the object goes, so that no test leaves a process behind.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class KShellRun
{
public:
    KShellRun(const QString& folder, const QString& program, const QStringList& args,
              const QProcessEnvironment& extra = QProcessEnvironment());
    ~KShellRun();

    // Waits until the start has reported its tabs, that is, until the shell runs.
    bool waitStarted();
    // Waits until the output holds text (again: count times in all).
    bool waitForOutput(const QByteArray& text, int count = 1, int timeoutMs = 30000);
    // The first and the last value reported under key; "<none>" when there is none.
    QString value(const QString& key) const;
    QString lastValue(const QString& key) const;

    void signal(int sig);
    bool waitFinished();
    bool exitedCleanly() const;
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    int exitCode() const { return m_process.exitCode(); }
    qint64 pid() const { return m_process.processId(); }
    QString errorOutput() const { return QString::fromLocal8Bit(m_err); }
    QString standardOutput() { return QString::fromLocal8Bit(m_process.readAllStandardOutput()); }

    // The environment a run gets: the test's, its data folders below folder, offscreen, reporting.
    static QProcessEnvironment environment(const QString& folder);
    // A folder for the current test row with app/ holding the shell (vrd, its links, libtav.so).
    static QString makeShellFolder();
    // Copies the staged shell into appFolder; false when it cannot.
    static bool stageShell(const QString& appFolder);
    // Ends the processes a report file names (TAV_REPORT_FILE): runs the
    // test started detached, or that were started for it.
    static void endReported(const QString& reportFile);
    // The values of key in a report, in order.
    static QStringList values(const QByteArray& report, const QString& key);

private:
    QProcess m_process;
    QByteArray m_err;
};
