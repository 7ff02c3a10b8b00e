// Cold start: from exec of the word processor to the homepage's onload,
// against the least Qt program that shows the same page (bench_bare_webview:
// a QApplication and one QWebView, without the page API), both started
// afresh in every round from a copy of the staged application folder, with
// the pages users see:
// - online: the demo server's homepage (hp-demo-server, a process of its
//   own), answering at once;
// - online, slow server: the same answering 100 ms late, as a distant
//   homepage server does (the same delay for both programs);
// - refused: nothing listens at the homepage's address and the shipped
//   local page stands in; the baseline loads that local file;
// - online on a new profile (config and data folders made afresh for every
//   start, for both sides), as the first start of a user: a figure beside
//   the others, without a target;
// - the window's first paint with the page store (homepage.db) held in an
//   exclusive transaction by another process (hp_storelocker), against the
//   same start without the lock: the window waits for no store (the page's
//   own calls then wait their bounded while, after the window is shown).
// The pages report their onload with an image request to a server of this
// process, which takes the time when it receives it; the demo server adds
// that report to its pages, and the copy of the local page gets the same
// script. The shell quits through SIGTERM, so that every start is a normal
// one, not one after a crash.
//   ./bench/bench_coldstart
// For profiles, HP_BENCH_WRAP puts a command before both programs,
// HP_BENCH_AT_ONLOAD runs a command with the program's process id when its
// onload arrives, HP_BENCH_ROUNDS sets the rounds, and names pick rows
// (online, slow, first, refused, locked):
//   HP_BENCH_ROUNDS=1 HP_BENCH_WRAP="valgrind --tool=callgrind"
//     HP_BENCH_AT_ONLOAD="callgrind_control -d" ./bench/bench_coldstart online

#include "hpbench.h"
#include "hptest.h"
#include "kstorelocker.h"
#include "ktestserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrlQuery>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

constexpr int DefaultRounds = 21;
constexpr int StartTimeoutMs = 120000;
constexpr int SlowServerMs = 100;

// Arrival times of the pages' onload reports, with the address each page had.
class OnloadReports
{
public:
    void add(const QString& href)
    {
        const double at = hpbench::monotonicSeconds();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_times.push_back(at);
        m_hrefs.push_back(href);
        m_arrived.notify_all();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_times.clear();
        m_hrefs.clear();
    }
    // The first report's time, or -1 on time-out.
    double waitFirst(int timeoutMs, QString* href)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_times.empty(); }))
            return -1;
        *href = m_hrefs.front();
        return m_times.front();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<double> m_times;
    std::vector<QString> m_hrefs;
};

// The report that the demo server adds to its pages, for the local page.
QByteArray onloadReportScript(const QByteArray& address)
{
    return "<script>window.addEventListener('load', function () { var i = new Image(); window.hpOnloadReport = i;"
           " i.src = \"" + address + "\" + '?href=' + encodeURIComponent(window.location.href); }, false);</script>\n";
}

bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = to + path.mid(from.size());
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), target))
                return false;
        } else if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else {
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::copy(path, target))
                return false;
        }
    }
    return true;
}

// The demo's homepage server in a process of its own.
class DemoServer
{
public:
    ~DemoServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    bool start(int homeDelayMs, const QByteArray& report)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(HP_DEMO_SERVER),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--home-delay-ms"),
                         QString::number(homeDelayMs), QStringLiteral("--onload-report"), QString::fromUtf8(report)});
        const QByteArray marker = "homepage at http://127.0.0.1:";
        QByteArray out;
        while (m_process.waitForReadyRead(20000)) {
            out += m_process.readAll();
            const int at = out.indexOf(marker);
            if (at >= 0 && out.indexOf('\n', at) > 0) {
                const int from = at + marker.size();
                m_port = quint16(out.mid(from, out.indexOf('/', from) - from).toUInt());
                return m_port != 0;
            }
        }
        std::fprintf(stderr, "bench_coldstart: the demo server did not start:\n%s\n", out.constData());
        return false;
    }

    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

class ColdStart
{
public:
    ColdStart(const QString& shell, const QString& bare, const QString& logFile)
        : m_shell(shell)
        , m_bare(bare)
        , m_log(logFile)
    {
        m_server.setHandler("/onload", [this](const KTestServer::Request& r) {
            m_reports.add(QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("href"), QUrl::FullyDecoded));
            return KTestServer::Reply::content(QByteArray(), "image/gif", 204).header("Cache-Control", "no-store");
        });
    }

    bool start() { return m_server.start(); }
    void setFreshProfiles(bool fresh) { m_freshProfiles = fresh; }
    QByteArray reportAddress() const { return m_server.base() + "/onload"; }

    // Seconds from exec to onload; -1 on failure. href: the page's address.
    double run(const QString& program, const QStringList& args, bool quitsCleanly, QString* href)
    {
        m_reports.clear();
        QString command = program;
        QStringList arguments = args;
        if (!m_wrap.isEmpty()) {
            command = m_wrap.first();
            arguments = m_wrap.mid(1) + QStringList(program) + args;
        }
        QProcess p;
        if (m_freshProfiles) {
            const QString profile = hptest::rootDir() + QStringLiteral("/profiles/%1").arg(++m_profiles);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* folder : {"config", "data"}) {
                const QString path = profile + QLatin1Char('/') + QLatin1String(folder);
                QDir().mkpath(path);
                env.insert(QLatin1String("XDG_") + QString::fromLatin1(folder).toUpper() + QLatin1String("_HOME"), path);
            }
            p.setProcessEnvironment(env);
        }
        p.setStandardOutputFile(m_log, QIODevice::Append);
        p.setStandardErrorFile(m_log, QIODevice::Append);
        const double started = hpbench::monotonicSeconds();
        p.start(command, arguments);
        const double loaded = m_reports.waitFirst(StartTimeoutMs, href);
        if (loaded >= 0 && !m_atOnload.isEmpty())
            QProcess::execute(m_atOnload.first(), m_atOnload.mid(1) + QStringList(QString::number(p.processId())));
        p.terminate();
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            std::fprintf(stderr, "bench_coldstart: %s did not quit\n", qPrintable(program));
            return -1;
        }
        if (loaded < 0) {
            std::fprintf(stderr, "bench_coldstart: %s reported no onload (see %s)\n", qPrintable(program),
                         qPrintable(m_log));
            return -1;
        }
        if (quitsCleanly && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)) {
            std::fprintf(stderr, "bench_coldstart: %s did not quit cleanly (see %s)\n", qPrintable(program),
                         qPrintable(m_log));
            return -1;
        }
        return loaded - started;
    }

    double shell(QString* href) { return run(m_shell, {QStringLiteral("--lang"), QStringLiteral("1033")}, true, href); }

    // Seconds from exec to the window's first paint (the shell reports it); -1 on failure.
    double shown()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAV_REPORT_CRASH"), QStringLiteral("1"));
        env.remove(QStringLiteral("TAV_REPORT_FILE"));
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(m_log, QIODevice::Append);
        p.setReadChannel(QProcess::StandardError);
        const double started = hpbench::monotonicSeconds();
        p.start(m_shell, {QStringLiteral("--lang"), QStringLiteral("1033")});
        double painted = -1;
        QByteArray err;
        while (painted < 0 && p.waitForReadyRead(StartTimeoutMs)) {
            err += p.readAllStandardError();
            if (err.contains("painted: 1\n"))
                painted = hpbench::monotonicSeconds();
        }
        p.terminate();
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
        }
        if (painted < 0) {
            std::fprintf(stderr, "bench_coldstart: the shell reported no paint:\n%s\n", err.right(2000).constData());
            return -1;
        }
        return painted - started;
    }
    double bare(const QString& address, QString* href) { return run(m_bare, {address}, false, href); }

private:
    QString m_shell;
    QString m_bare;
    QString m_log;
    const QStringList m_wrap = qEnvironmentVariable("HP_BENCH_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList m_atOnload =
        qEnvironmentVariable("HP_BENCH_AT_ONLOAD").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    KTestServer m_server;
    OnloadReports m_reports;
    bool m_freshProfiles = false;
    int m_profiles = 0;
};

// The baseline loads what the shell's page showed: the online address with
// its query as the shell sent it, or the local file.
bool compare(ColdStart& bench, QString address, hpbench::Row row)
{
    // The first start makes the profile's files; both sides warm the page cache.
    QString shellHref, bareHref;
    if (bench.shell(&shellHref) < 0)
        return false;
    if (address.isEmpty())
        address = shellHref;
    if (bench.bare(address, &bareHref) < 0)
        return false;
    if (address == shellHref && bareHref != shellHref) {
        std::fprintf(stderr, "bench_coldstart: the shell showed %s, the baseline %s\n", qPrintable(shellHref),
                     qPrintable(bareHref));
        return false;
    }
    bool failed = false;
    const int rounds = hpbench::rounds(DefaultRounds);
    const hpbench::Rounds r = hpbench::interleave(
        rounds,
        [&] {
            QString href;
            const double s = bench.shell(&href);
            failed |= s < 0;
            return s * 1000;
        },
        [&] {
            QString href;
            const double s = bench.bare(address, &href);
            failed |= s < 0;
            return s * 1000;
        });
    if (failed)
        return false;
    std::printf("%s, %d rounds, ms from exec to onload (min/median/max):\n", row.measure.c_str(), rounds);
    std::printf("  page: %s\n", qPrintable(shellHref));
    hpbench::printSide("vrd", r.ours, "ms");
    hpbench::printSide("bench_bare_webview", r.base, "ms");
    std::printf("  vrd by round:");
    for (double ms : r.ours)
        std::printf(" %.0f", ms);
    std::printf("\n  bench_bare_webview by round:");
    for (double ms : r.base)
        std::printf(" %.0f", ms);
    std::printf("\n");
    row.value = hpbench::spreadOf(hpbench::timeRatios(r));
    hpbench::print(row);
    return true;
}

bool compareLockedStore(ColdStart& bench, hpbench::Row row)
{
    // The store of the profile that the shell's starts share.
    const QString store = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/brenmoor/dedoru6/homepage/homepage.db");
    if (bench.shown() < 0)
        return false;
    KStoreLocker locker;
    bool failed = false;
    const int rounds = hpbench::rounds(DefaultRounds);
    const hpbench::Rounds r = hpbench::interleave(
        rounds,
        [&] {
            if (!locker.lock(store)) {
                std::fprintf(stderr, "bench_coldstart: %s\n", qPrintable(locker.errorString()));
                failed = true;
                return 0.0;
            }
            const double s = bench.shown();
            failed |= s < 0 || !locker.unlock();
            return s * 1000;
        },
        [&] {
            const double s = bench.shown();
            failed |= s < 0;
            return s * 1000;
        });
    if (failed)
        return false;
    std::printf("%s, %d rounds, ms from exec to the window's first paint (min/median/max):\n", row.measure.c_str(),
                rounds);
    hpbench::printSide("vrd, store locked", r.ours, "ms");
    hpbench::printSide("vrd", r.base, "ms");
    row.value = hpbench::spreadOf(hpbench::timeRatios(r));
    hpbench::print(row);
    return true;
}

hpbench::Row startRow(const char* id, const char* measure, const char* baseline, double target)
{
    hpbench::Row row;
    row.id = id;
    row.measure = measure;
    row.baseline = baseline;
    row.target = target;
    return row;
}

} // namespace

int main(int argc, char** argv)
{
    hptest::setupEnvironment(argv[0]);
    QCoreApplication app(argc, argv);
    QStringList names = app.arguments().mid(1);
    const auto wanted = [&names](const char* name) {
        return names.isEmpty() || names.contains(QLatin1String(name));
    };

    QString stage = hptest::stagedAppDir();
    if (stage.isEmpty())
        stage = QStringLiteral(HP_BENCH_STAGE);
    if (!QFileInfo::exists(stage + QStringLiteral("/vrd"))) {
        std::fprintf(stderr, "bench_coldstart: no staged shell in %s\n", qPrintable(stage));
        return 1;
    }
    const QString appFolder = hptest::rootDir() + QStringLiteral("/shell/app");
    if (!copyFolder(stage, appFolder)) {
        std::fprintf(stderr, "bench_coldstart: cannot copy %s\n", qPrintable(stage));
        return 1;
    }
    const QString pluginFolder = appFolder + QStringLiteral("/addins/homepage");
    const QString log = hptest::rootDir() + QStringLiteral("/coldstart.log");

    ColdStart bench(appFolder + QStringLiteral("/vrd"), QStringLiteral(HP_BARE_WEBVIEW), log);
    if (!bench.start()) {
        std::fprintf(stderr, "bench_coldstart: cannot start the local server\n");
        return 1;
    }
    DemoServer atOnce, slow;
    if (!atOnce.start(0, bench.reportAddress()) || !slow.start(SlowServerMs, bench.reportAddress()))
        return 1;

    const QString localPage = pluginFolder + QStringLiteral("/1033_vrd.html");
    QByteArray local = hptest::readFile(localPage);
    local.replace("</body>", onloadReportScript(bench.reportAddress()) + "</body>");
    const QByteArray shippedConfig = hptest::readFile(pluginFolder + QStringLiteral("/config.ini"));
    const auto serveFrom = [&](quint16 port) {
        QByteArray config = shippedConfig;
        config.replace("127.0.0.1:18480", "127.0.0.1:" + QByteArray::number(port));
        return hptest::writeFile(pluginFolder + QStringLiteral("/config.ini"), config);
    };
    if (!local.contains("hpOnloadReport") || !hptest::writeFile(localPage, local) || !shippedConfig.contains("18480")) {
        std::fprintf(stderr, "bench_coldstart: cannot prepare the pages in %s\n", qPrintable(pluginFolder));
        return 1;
    }

    bool ok = true;
    if (ok && wanted("online")) {
        ok = serveFrom(atOnce.port())
             && compare(bench, QString(),
                        startRow("start-online", "cold start (exec) -> homepage onload, online",
                                 "minimal QApplication + QWebView (no page API), same address", 1.1));
    }
    if (ok && wanted("slow")) {
        char measure[96];
        std::snprintf(measure, sizeof measure, "cold start -> homepage onload, server answering after %d ms",
                      SlowServerMs);
        ok = serveFrom(slow.port())
             && compare(bench, QString(),
                        startRow("start-online-slow", measure, "the same program, same server and address", 1.0));
    }
    if (ok && wanted("locked")) {
        ok = serveFrom(atOnce.port())
             && compareLockedStore(bench, startRow("start-locked-store",
                                                   "cold start -> window shown, homepage.db locked by another process",
                                                   "the same start, homepage.db not locked", 1.2));
    }
    if (ok && wanted("first")) {
        hpbench::Row first = startRow("start-first", "first start on a new profile -> homepage onload, online",
                                      "the same program, also on a new profile", 0);
        first.comparison.clear();
        bench.setFreshProfiles(true);
        ok = serveFrom(atOnce.port()) && compare(bench, QString(), first);
        bench.setFreshProfiles(false);
    }
    if (ok && wanted("refused")) {
        ok = serveFrom(KTestServer::closedPort())
             && compare(bench, QUrl::fromLocalFile(localPage).toString(),
                        startRow("start-refused", "cold start -> local page onload, server refused",
                                 "the same program loading the local file", 1.1));
    }
    if (!ok) {
        std::fprintf(stderr, "bench_coldstart: a start failed; the programs' output:\n%s\n",
                     hptest::readFile(log).right(4000).constData());
        return 1;
    }
    return 0;
}
