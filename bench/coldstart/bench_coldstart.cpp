// Cold start: from exec of the word processor to the homepage's onload,
// against the least Qt program that shows the same page (bench_bare_webview),
// both started afresh in every round from a copy of the staged application
// folder. Two roads:
// - online: the homepage from a local server;
// - refused: nothing listens at the homepage's address and the local page
//   stands in; the baseline loads that local file;
// - online on a new profile (config and data folders made afresh for every
//   start, for both sides), as the first start of a user: a figure beside
//   the others, without a target;
// - online with the page store (homepage.db) held in an exclusive
//   transaction by another process (hp_storelocker), against the same start
//   without the lock: the window waits for no store.
// The page reports its onload with a request to the local server; the time
// is taken where the server receives it. The shell quits through SIGTERM,
// so that every start is a normal one, not one after a crash.
//   ./bench/bench_coldstart
// For profiles, HP_BENCH_WRAP puts a command before both programs, and
// HP_BENCH_ROUNDS sets the rounds:
//   HP_BENCH_ROUNDS=1 HP_BENCH_WRAP="valgrind --tool=callgrind" ./bench/bench_coldstart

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

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

constexpr int DefaultRounds = 21;
constexpr int StartTimeoutMs = 120000;

// Arrival times of the page's onload reports.
class OnloadReports
{
public:
    void add()
    {
        const double at = hpbench::monotonicSeconds();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_times.push_back(at);
        m_arrived.notify_all();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_times.clear();
    }
    // The first report's time, or -1 on time-out.
    double waitFirst(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_times.empty(); }))
            return -1;
        return m_times.front();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<double> m_times;
};

// A page of the size and kind of a start page: styles, a gallery of
// template cards, and the onload report.
QByteArray startPage(quint16 reportPort)
{
    QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Homepage</title><style>"
                      "body{font-family:sans-serif;margin:0;background:#f4f5f7;color:#222}"
                      "header{background:#2b579a;color:#fff;padding:12px 24px}"
                      ".grid{display:flex;flex-wrap:wrap;padding:16px}"
                      ".card{width:180px;margin:8px;background:#fff;border:1px solid #ddd;border-radius:4px}"
                      ".card .pic{height:110px;background:linear-gradient(#e8eef8,#c9d6ea)}"
                      ".card h3{font-size:14px;margin:8px}.card p{font-size:12px;margin:0 8px 8px;color:#666}"
                      "</style></head><body><header><h1>Templates</h1><nav>Documents | Spreadsheets | "
                      "Presentations | Collections</nav></header><div class=\"grid\">";
    for (int i = 0; i < 60; ++i)
        page += "<div class=\"card\"><div class=\"pic\"></div><h3>Template " + QByteArray::number(i + 1)
                + "</h3><p>A layout for letters, reports and notes, ready to fill in.</p>"
                  "<a href=\"/t/" + QByteArray::number(i + 1) + "?act=download\">Download</a></div>";
    page += "</div><script>window.onload = function () { var i = new Image(); window.onloadReport = i;"
            " i.src = 'http://127.0.0.1:" + QByteArray::number(reportPort)
            + "/onload?t=' + Date.now(); };</script></body></html>\n";
    return page;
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

class ColdStart
{
public:
    ColdStart(const QString& shell, const QString& bare, const QString& logFile)
        : m_shell(shell)
        , m_bare(bare)
        , m_log(logFile)
    {
        m_server.setHandler("/onload", [this](const KTestServer::Request&) {
            m_reports.add();
            return KTestServer::Reply::content(QByteArray(), "image/gif", 204).header("Cache-Control", "no-store");
        });
    }

    bool start() { return m_server.start(); }
    void setFreshProfiles(bool fresh) { m_freshProfiles = fresh; }
    quint16 port() const { return m_server.port(); }
    void serve(const QByteArray& target, const QByteArray& page)
    {
        // Neither side may take the page from a cache: both fetch it.
        m_server.setReply(target, KTestServer::Reply::content(page, "text/html; charset=utf-8")
                                      .header("Cache-Control", "no-store"));
    }

    // Seconds from exec to onload; -1 on failure.
    double run(const QString& program, const QStringList& args, bool quitsCleanly)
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
        const double loaded = m_reports.waitFirst(StartTimeoutMs);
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

    double shell() { return run(m_shell, {QStringLiteral("--lang"), QStringLiteral("1033")}, true); }
    double bare(const QString& address) { return run(m_bare, {address}, false); }

private:
    QString m_shell;
    QString m_bare;
    QString m_log;
    const QStringList m_wrap = qEnvironmentVariable("HP_BENCH_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    KTestServer m_server;
    OnloadReports m_reports;
    bool m_freshProfiles = false;
    int m_profiles = 0;
};

bool compare(ColdStart& bench, const QString& address, hpbench::Row row)
{
    // The first start makes the profile's files; both sides warm the page cache.
    if (bench.shell() < 0 || bench.bare(address) < 0)
        return false;
    bool failed = false;
    const int rounds = hpbench::rounds(DefaultRounds);
    const hpbench::Rounds r = hpbench::interleave(
        rounds,
        [&] {
            const double s = bench.shell();
            failed |= s < 0;
            return s * 1000;
        },
        [&] {
            const double s = bench.bare(address);
            failed |= s < 0;
            return s * 1000;
        });
    if (failed)
        return false;
    std::printf("%s, %d rounds, ms from exec to onload (min/median/max):\n", row.measure.c_str(), rounds);
    hpbench::printSide("vrd", r.ours, "ms");
    hpbench::printSide("bench_bare_webview", r.base, "ms");
    std::printf("  vrd by round:");
    for (double ms : r.ours)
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
    if (bench.shell() < 0)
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
            const double s = bench.shell();
            failed |= s < 0 || !locker.unlock();
            return s * 1000;
        },
        [&] {
            const double s = bench.shell();
            failed |= s < 0;
            return s * 1000;
        });
    if (failed)
        return false;
    std::printf("%s, %d rounds, ms from exec to onload (min/median/max):\n", row.measure.c_str(), rounds);
    hpbench::printSide("vrd, store locked", r.ours, "ms");
    hpbench::printSide("vrd", r.base, "ms");
    row.value = hpbench::spreadOf(hpbench::timeRatios(r));
    hpbench::print(row);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    hptest::setupEnvironment(argv[0]);
    QCoreApplication app(argc, argv);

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
    const QByteArray page = startPage(bench.port());
    bench.serve("/home.html", page);
    const QByteArray home = "http://127.0.0.1:" + QByteArray::number(bench.port()) + "/home.html";
    const QString localPage = pluginFolder + QStringLiteral("/1033_vrd.html");
    if (!hptest::writeFile(localPage, page)
        || !hptest::writeFile(pluginFolder + QStringLiteral("/config.ini"), "[1033]\nvrd=" + home + "\n")) {
        std::fprintf(stderr, "bench_coldstart: cannot write into %s\n", qPrintable(pluginFolder));
        return 1;
    }

    hpbench::Row online;
    online.id = "start-online";
    online.measure = "cold start (exec) -> homepage onload, online";
    online.baseline = "minimal QApplication + QWebView, same page";
    online.target = 1.1;
    bool ok = compare(bench, QString::fromLatin1(home), online);

    hpbench::Row locked;
    locked.id = "start-locked-store";
    locked.measure = "cold start -> homepage onload, homepage.db locked by another process";
    locked.baseline = "the same start, homepage.db not locked";
    locked.target = 1.2;
    ok = ok && compareLockedStore(bench, locked);

    hpbench::Row first;
    first.id = "start-first";
    first.measure = "first start on a new profile -> homepage onload, online";
    first.baseline = "the same program, also on a new profile";
    first.comparison.clear();
    bench.setFreshProfiles(true);
    ok = ok && compare(bench, QString::fromLatin1(home), first);
    bench.setFreshProfiles(false);

    const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(KTestServer::closedPort()) + "/home.html";
    if (ok && !hptest::writeFile(pluginFolder + QStringLiteral("/config.ini"), "[1033]\nvrd=" + refused + "\n"))
        ok = false;
    hpbench::Row local;
    local.id = "start-refused";
    local.measure = "cold start -> local page onload, server refused";
    local.baseline = "the same program loading the local file";
    local.target = 1.1;
    ok = ok && compare(bench, QUrl::fromLocalFile(localPage).toString(), local);
    if (!ok) {
        std::fprintf(stderr, "bench_coldstart: a start failed; the programs' output:\n%s\n",
                     hptest::readFile(log).right(4000).constData());
        return 1;
    }
    return 0;
}
