// The homepage tab with the pages users see: the shipped local page (the
// online address refused) and the demo server's online page (hp-demo-server,
// in a process of its own). Every cycle ends at the page's own onload
// followed by the view's first paint after it. Three sides, each given the
// page API object "homepageapi", so that the page's script takes the same
// road everywhere:
// - the plugin: a homepage command's trigger, then close;
// - a bare QWebView in a new tab of the same shell;
// - a bare, shown top-level QWebView of the tab's size.
// Cycles follow one another without idle time between them, on every side:
// what one side would prepare in idle time is no head start.
// Also the memory the process keeps over 200 open/close cycles of each
// side, each side in a fresh process: measured once the web engine has let
// go of its caches and collected the script's garbage, which it otherwise
// does at moments of its own.
//   ./bench/bench_homepage
// One page's time rows, or one side's memory (sides: plugin, shelltab,
// toplevel; HP_BENCH_TRACE=1 prints the resident size every ten cycles):
//   HP_BENCH_ROUNDS=3 ./bench/bench_homepage --time online
//   HP_BENCH_TRACE=1 ./bench/bench_homepage --memory local plugin

#include "hpbench.h"
#include "hptest.h"
#include "ktestserver.h"

#include "config/khomepageconfig.h"
#include "jsapi/khomepagejsapi.h"
#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kcommand.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

constexpr int CyclesPerRound = 5;
constexpr int MemoryCycles = 200;
constexpr double MemoryAllowanceMiB = 10;
// Below this the growth between two counts is within what RSS moves by itself.
constexpr double MemoryNoiseMiB = 1;
constexpr int CycleTimeoutMs = 20000;

enum class Page { Local, Online };
enum class Side { Plugin, ShellTab, TopLevel };

const char* pageName(Page p)
{
    return p == Page::Local ? "local" : "online";
}

const char* sideName(Side s)
{
    switch (s) {
    case Side::Plugin:
        return "plugin";
    case Side::ShellTab:
        return "shelltab";
    case Side::TopLevel:
        return "toplevel";
    }
    return "";
}

QString stageDir()
{
    const QString stage = hptest::stagedAppDir();
    return stage.isEmpty() ? QStringLiteral(HP_BENCH_STAGE) : stage;
}

// The shipped plugin folder (pages, styles, scripts, catalogues, config.ini)
// and the product's cfgs, without the module itself; config.ini's homepage
// server becomes the one at port.
bool installPlugin(quint16 port)
{
    const QString from = stageDir();
    for (const QString& folder : {QStringLiteral("addins/homepage"), QStringLiteral("cfgs")}) {
        QDirIterator it(from + QLatin1Char('/') + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".so")))
                continue;
            QByteArray content = hptest::readFile(path);
            if (it.fileName() == QLatin1String("config.ini"))
                content.replace("127.0.0.1:18480", "127.0.0.1:" + QByteArray::number(port));
            if (!hptest::writeFile(path.mid(from.size() + 1), content))
                return false;
        }
    }
    return QFileInfo::exists(hptest::appDir() + QStringLiteral("/addins/homepage/1033_vrd.html"));
}

double statusMiB(const char* key)
{
    const qint64 kib = hptest::processStatusKiB(key);
    return kib < 0 ? 0 : kib / 1024.0;
}

double rssMiB()
{
    return statusMiB("VmRSS:");
}

// The largest resident size so far.
double peakMiB()
{
    return statusMiB("VmHWM:");
}

void deletePostedLater()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Watches a view's next document: its onload (through a listener that a
// probe object adds before the page's first script runs), then the view's
// first paint after it.
class PageWatch : public QObject
{
    Q_OBJECT
public:
    void watch(QWebView* view)
    {
        m_view = view;
        m_loaded = false;
        m_done = false;
        connect(view->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &PageWatch::addProbe,
                Qt::UniqueConnection);
        view->installEventFilter(this);
    }

    // False when the page did not load and paint in time.
    bool wait()
    {
        QSignalSpy spy(this, &PageWatch::done);
        const bool ok = m_done || hptest::waitForSignal(spy, 1, CycleTimeoutMs);
        if (m_view)
            m_view->removeEventFilter(this);
        return ok;
    }

signals:
    void done();

public slots:
    void loaded()
    {
        m_loaded = true;
        // The paint that shows the loaded page, whatever the page painted before.
        if (m_view)
            m_view->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_view || event->type() != QEvent::Paint || !m_loaded || m_done)
            return false;
        // Done once the view has painted.
        static_cast<QObject*>(watched)->event(event);
        m_done = true;
        emit done();
        return true;
    }

private slots:
    void addProbe()
    {
        QWebFrame* frame = m_view ? m_view->page()->mainFrame() : nullptr;
        if (!frame)
            return;
        frame->addToJavaScriptWindowObject(QStringLiteral("hpBenchProbe"), this);
        frame->evaluateJavaScript(QStringLiteral(
            "window.addEventListener('load', function () { hpBenchProbe.loaded(); }, false);"));
    }

private:
    QPointer<QWebView> m_view;
    bool m_loaded = false;
    bool m_done = false;
};

class Bench
{
public:
    Bench(Page page, KxMainWindow* window)
        : m_window(window)
        , m_toggle(window->command(QStringLiteral("KxTavHomepageCommand")))
    {
        KHomepageConfig* config = KHomepageConfig::instance();
        m_url = QUrl(page == Page::Local ? config->localHomeUrl() : config->homeUrl());
    }

    bool isValid() const { return m_toggle && m_url.isValid(); }

    // ms of one cycle from the start to the paint after onload; -1 on failure.
    double cycle(Side side)
    {
        switch (side) {
        case Side::Plugin:
            return pluginCycle();
        case Side::ShellTab:
            return shellTabCycle();
        case Side::TopLevel:
            return topLevelCycle();
        }
        return -1;
    }

    // The bare views get the size that the homepage's view has in its tab.
    void takeViewSize()
    {
        m_toggle->update();
        m_toggle->onTrigger();
        if (KWebView* view = KHomepage::instance()->mainWindow().mainView()) {
            m_watch.watch(view);
            if (m_watch.wait()) {
                // What the page built and whether it found the page API: the same on every side.
                const QVariant built = view->page()->mainFrame()->evaluateJavaScript(QStringLiteral(
                    "document.getElementsByTagName('*').length + ' elements, homepageapi ' + typeof homepageapi"));
                std::printf("the page at onload + paint: %s, %dx%d\n", qPrintable(built.toString()),
                            view->width(), view->height());
            }
            m_viewSize = view->size();
        }
        m_toggle->update();
        m_toggle->onTrigger();
        deletePostedLater();
    }

private:
    double pluginCycle()
    {
        KHomepageMainWindow& tab = KHomepage::instance()->mainWindow();
        QElapsedTimer t;
        t.start();
        m_toggle->update();
        m_toggle->onTrigger();
        // The load has started; its document and script come later.
        if (!tab.mainView())
            return -1;
        m_watch.watch(tab.mainView());
        const bool ok = m_watch.wait();
        const double ms = t.nsecsElapsed() / 1e6;
        m_toggle->update();
        m_toggle->onTrigger(); // closes the active tab
        deletePostedLater();
        return ok ? ms : -1;
    }

    // What a plugin needs at the least for a page in a tab: the shell's page
    // with a view filling it.
    double shellTabCycle()
    {
        QElapsedTimer t;
        t.start();
        KxPluginSubWindow* page = m_window->newPluginSubWindow();
        if (!page)
            return -1;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new QWebView(page);
        layout->addWidget(view);
        auto api = std::make_unique<KHomePageJSApi>(view, KHomepage::instance());
        m_watch.watch(view);
        page->show();
        view->load(m_url);
        const bool ok = m_watch.wait();
        const double ms = t.nsecsElapsed() / 1e6;
        api.reset();
        page->close();
        deletePostedLater();
        return ok ? ms : -1;
    }

    double topLevelCycle()
    {
        QElapsedTimer t;
        t.start();
        double ms = -1;
        {
            QWebView view;
            view.resize(m_viewSize);
            KHomePageJSApi api(&view, KHomepage::instance());
            m_watch.watch(&view);
            view.show();
            view.load(m_url);
            if (m_watch.wait())
                ms = t.nsecsElapsed() / 1e6;
        }
        deletePostedLater();
        return ms;
    }

    KxMainWindow* m_window;
    KCommand* m_toggle;
    QUrl m_url;
    QSize m_viewSize {1024, 640};
    PageWatch m_watch;
};

// ms of a batch of cycles; -1 when one failed.
double batch(Bench& bench, Side side, bool* failed)
{
    double sum = 0;
    for (int i = 0; i < CyclesPerRound; ++i) {
        const double ms = bench.cycle(side);
        if (ms < 0)
            *failed = true;
        sum += ms;
    }
    return sum / CyclesPerRound;
}

int timeRows(Bench& bench, Page page)
{
    const int rounds = hpbench::rounds(15);
    bool failed = false;
    const std::vector<std::vector<double>> times = hpbench::interleave(
        rounds, {[&] { return batch(bench, Side::Plugin, &failed); }, [&] { return batch(bench, Side::ShellTab, &failed); },
                 [&] { return batch(bench, Side::TopLevel, &failed); }});
    const std::vector<double>& plugin = times[0];
    const std::vector<double>& shellTab = times[1];
    const std::vector<double>& topLevel = times[2];
    if (failed) {
        std::fprintf(stderr, "bench_homepage: a %s page did not load and paint\n", pageName(page));
        return 1;
    }
    const std::string name = pageName(page);
    const std::string what = page == Page::Local ? "local page (server refused)" : "online page";
    std::printf("%s, %d rounds of %d cycles, ms per cycle to onload + paint (min/median/max):\n", what.c_str(),
                rounds, CyclesPerRound);
    hpbench::printSide("homepage command", plugin, "ms");
    hpbench::printSide("bare view in a new shell tab", shellTab, "ms");
    hpbench::printSide("bare top-level view", topLevel, "ms");

    const std::string base = std::string(" with homepageapi, ")
                             + (page == Page::Local ? "loading the local file" : "loading the same address");
    hpbench::print(hpbench::timeRow("tab-plugin-" + name, "Homepage command -> onload + paint, " + what,
                                    "bare QWebView in a new shell tab" + base, {plugin, shellTab}, 1.1));
    hpbench::print(hpbench::timeRow("tab-shell-" + name, "the shell's new tab with a bare view, " + what,
                                    "bare top-level QWebView" + base, {shellTab, topLevel}, 1.1));
    return 0;
}

int memoryRun(Bench& bench, Side side)
{
    double at[3] = {};
    double peak[3] = {};
    int next = 0;
    const int marks[3] = {10, 100, MemoryCycles};
    // HP_BENCH_TRACE=1: the resident size every ten cycles, on stderr.
    const bool trace = qEnvironmentVariableIsSet("HP_BENCH_TRACE");
    for (int i = 1; i <= MemoryCycles; ++i) {
        if (bench.cycle(side) < 0) {
            std::fprintf(stderr, "bench_homepage: cycle %d of the %s did not load and paint\n", i, sideName(side));
            return 1;
        }
        if (trace && i % 10 == 0)
            std::fprintf(stderr, "%s after %d cycles: %.1f MiB, at most %.1f MiB\n", sideName(side), i, rssMiB(),
                         peakMiB());
        if (i == marks[next]) {
            // What the last close left for the event loop goes first, then
            // the engine's caches and the script's garbage, on every side:
            // what stays is what the cycles kept.
            QTest::qWait(20);
            deletePostedLater();
            peak[next] = peakMiB();
            QWebSettings::clearMemoryCaches();
            malloc_trim(0);
            at[next++] = rssMiB();
        }
    }
    std::printf("@mem\t%s\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", sideName(side), at[0], at[1], at[2], peak[0],
                peak[1], peak[2]);
    return 0;
}

// The child: one page, and either the time rows or one side's memory.
int child(int argc, char** argv, Page page, quint16 port, const char* memorySide)
{
    static int appArgc = 5;
    static char arg0[] = "bench", arg1[] = "--app", arg2[] = "vrd", arg3[] = "--lang", arg4[] = "1033";
    static char* appArgv[] = {arg0, arg1, arg2, arg3, arg4, nullptr};
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (!installPlugin(page == Page::Local ? KTestServer::closedPort() : port)) {
        std::fprintf(stderr, "bench_homepage: cannot install the plugin's pages from %s\n", qPrintable(stageDir()));
        return 1;
    }
    KxApplication app(appArgc, appArgv);
    std::unique_ptr<KxMainWindow> window(app.createMainWindow());
    window->resize(1024, 720);
    window->show();
    Bench bench(page, window.get());
    if (!bench.isValid()) {
        std::fprintf(stderr, "bench_homepage: no homepage command or address\n");
        return 1;
    }
    // The first opening opens the store and counts the start.
    bench.takeViewSize();
    for (Side side : {Side::Plugin, Side::ShellTab, Side::TopLevel}) {
        if (bench.cycle(side) < 0) {
            std::fprintf(stderr, "bench_homepage: the %s page did not load and paint on the %s\n", pageName(page),
                         sideName(side));
            return 1;
        }
    }
    if (!memorySide)
        return timeRows(bench, page);
    for (Side side : {Side::Plugin, Side::ShellTab, Side::TopLevel}) {
        if (std::strcmp(memorySide, sideName(side)) == 0)
            return memoryRun(bench, side);
    }
    return 2;
}

// Resident sizes after 10, 100 and 200 cycles once the engine let go of its
// caches and garbage, and the peaks until then.
struct Memory
{
    double at10 = 0, at100 = 0, at200 = 0;
    double peak10 = 0, peak100 = 0, peak200 = 0;
    double growth() const { return at200 - at10; }
};

class Parent
{
public:
    explicit Parent(const QString& self)
        : m_self(self)
    {
    }
    ~Parent()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000))
                m_server.kill();
            m_server.waitForFinished();
        }
    }

    bool startServer()
    {
        const QString program = QStringLiteral(HP_DEMO_SERVER);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (t.elapsed() < 20000 && m_server.state() != QProcess::NotRunning) {
            m_server.waitForReadyRead(500);
            out += m_server.readAll();
            const int at = out.indexOf("homepage at http://127.0.0.1:");
            if (at >= 0 && out.indexOf('\n', at) > 0) {
                const int from = at + int(std::strlen("homepage at http://127.0.0.1:"));
                m_port = quint16(out.mid(from, out.indexOf('/', from) - from).toUInt());
                return m_port != 0;
            }
        }
        std::fprintf(stderr, "bench_homepage: %s did not start:\n%s\n", qPrintable(program), out.constData());
        return false;
    }

    // Runs the child; its output goes on to ours. False on failure.
    bool run(const QStringList& args, QByteArray* output = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(m_self, args + QStringList {QStringLiteral("--port"), QString::number(m_port)});
        QByteArray out;
        while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
            p.waitForReadyRead(1000);
            const QByteArray chunk = p.readAll();
            std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
            std::fflush(stdout);
            out += chunk;
        }
        p.waitForFinished();
        if (output)
            *output = out;
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    bool memory(Page page, Side side, Memory* m)
    {
        QByteArray out;
        if (!run({QStringLiteral("--memory"), QString::fromLatin1(pageName(page)), QString::fromLatin1(sideName(side))},
                 &out))
            return false;
        const int at = out.indexOf("@mem\t");
        const QList<QByteArray> fields = out.mid(at, out.indexOf('\n', at) - at).split('\t');
        if (at < 0 || fields.size() != 8)
            return false;
        m->at10 = fields[2].toDouble();
        m->at100 = fields[3].toDouble();
        m->at200 = fields[4].toDouble();
        m->peak10 = fields[5].toDouble();
        m->peak100 = fields[6].toDouble();
        m->peak200 = fields[7].toDouble();
        return true;
    }

private:
    QString m_self;
    QProcess m_server;
    quint16 m_port = 0;
};

void memoryRows(Page page, const Memory& plugin, const Memory& shellTab, const Memory& topLevel)
{
    const std::string name = pageName(page);
    const std::string what = page == Page::Local ? "local page" : "online page";
    std::printf("memory, %s, MiB after 10 / 100 / 200 cycles, kept (peak until then):\n", what.c_str());
    for (const auto& side : {std::make_pair("plugin", &plugin), std::make_pair("bare view in a shell tab", &shellTab),
                             std::make_pair("bare top-level view", &topLevel)}) {
        const Memory& m = *side.second;
        std::printf("  %-26s %6.1f (%6.1f) / %6.1f (%6.1f) / %6.1f (%6.1f)\n", side.first, m.at10, m.peak10, m.at100,
                    m.peak100, m.at200, m.peak200);
    }
    char baseline[160];
    std::snprintf(baseline, sizeof baseline, "bare view in a shell tab, same page: %.1f MiB; + %g MiB",
                  shellTab.growth(), MemoryAllowanceMiB);
    const double g = plugin.growth();
    hpbench::print(hpbench::memoryRow("tab-memory-" + name,
                                      "memory kept, Homepage opened and closed 10 -> 200 times, " + what, baseline,
                                      {g, g, g}, shellTab.growth() + MemoryAllowanceMiB));

    const double early = plugin.at100 - plugin.at10;
    const double late = plugin.at200 - plugin.at100;
    std::snprintf(baseline, sizeof baseline, "a quarter of its growth 10 -> 100 (%.1f MiB), at least %g MiB", early,
                  MemoryNoiseMiB);
    hpbench::print(hpbench::memoryRow("tab-memory-level-" + name, "memory kept, growth 100 -> 200 times, " + what,
                                      baseline, {late, late, late}, qMax(early / 4, MemoryNoiseMiB)));

    hpbench::Row bare = hpbench::memoryRow("tab-memory-bare-" + name,
                                           "memory kept, bare view in a shell tab 10 -> 200 times, " + what,
                                           "bare top-level view, same page", {}, 0);
    const double b = shellTab.growth();
    bare.value = {b, b, b};
    bare.comparison.clear();
    hpbench::print(bare);
    std::printf("  bare top-level view: %.1f MiB\n", topLevel.growth());
}

int parent(const char* argv0)
{
    Parent bench(QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath());
    if (!bench.startServer())
        return 1;
    bool ok = true;
    for (Page page : {Page::Local, Page::Online})
        ok = bench.run({QStringLiteral("--time"), QString::fromLatin1(pageName(page))}) && ok;
    for (Page page : {Page::Local, Page::Online}) {
        Memory m[3];
        const Side sides[3] = {Side::Plugin, Side::ShellTab, Side::TopLevel};
        bool measured = true;
        for (int i = 0; i < 3; ++i)
            measured = bench.memory(page, sides[i], &m[i]) && measured;
        if (measured)
            memoryRows(page, m[0], m[1], m[2]);
        ok = ok && measured;
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    hptest::setupEnvironment(argv[0]);
    // bench_homepage --time PAGE --port N | --memory PAGE SIDE --port N
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (args.isEmpty())
        return parent(argv[0]);
    const int portAt = args.indexOf(QStringLiteral("--port"));
    const quint16 port = portAt >= 0 && portAt + 1 < args.size() ? quint16(args.at(portAt + 1).toUInt()) : 0;
    const bool memory = args.first() == QLatin1String("--memory");
    if (args.size() < 2 || (!memory && args.first() != QLatin1String("--time"))) {
        std::fprintf(stderr, "usage: bench_homepage [--time local|online | --memory local|online SIDE] [--port N]\n");
        return 2;
    }
    const Page page = args.at(1) == QLatin1String("local") ? Page::Local : Page::Online;
    if (portAt < 0) {
        // Alone: a server of our own for the online page.
        if (page == Page::Online) {
            Parent server(QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath());
            if (!server.startServer())
                return 1;
            return server.run(args) ? 0 : 1;
        }
    }
    static QByteArray side;
    if (memory && args.size() > 2)
        side = args.at(2).toLatin1();
    return child(argc, argv, page, port, memory ? side.constData() : nullptr);
}

#include "bench_homepage.moc"
