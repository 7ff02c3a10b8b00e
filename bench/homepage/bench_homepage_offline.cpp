// The offline road of the homepage tab, in two shares:
// - the plugin's: from a homepage command's trigger to the main view's
//   loadFinished when the online address is refused and the local page
//   stands in, against a bare QWebView put into a new tab of the same shell
//   loading the same local file;
// - the shell's: that new tab with a bare view against a bare, shown
//   top-level QWebView loading the same file.
// The three run in interleaved rounds, each cycle from a shell at rest. Also the process's memory after 200
// open/close cycles of the homepage tab against after 10.

#include "hpbench.h"
#include "hptest.h"
#include "ktestserver.h"

#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kcommand.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"

#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWebView>

#include <cstdio>
#include <memory>

namespace {

const int Rounds = hpbench::rounds(15);
constexpr int CyclesPerRound = 5;
constexpr int MemoryCycles = 200;
constexpr double MemoryTargetMiB = 10;

double rssMiB()
{
    const qint64 kib = hptest::processStatusKiB("VmRSS:");
    return kib < 0 ? 0 : kib / 1024.0;
}

bool waitFinished(QWebView* view)
{
    QSignalSpy spy(view, &QWebView::loadFinished);
    return hptest::waitForSignal(spy, 1, 10000);
}

void deletePostedLater()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One trigger-to-loadFinished cycle of the homepage command, then close;
// ms, or -1 when the page did not finish.
double homepageCycle(KCommand* toggle)
{
    KHomepageMainWindow& tab = KHomepage::instance()->mainWindow();
    QElapsedTimer t;
    t.start();
    toggle->update();
    toggle->onTrigger();
    if (!tab.mainView() || !waitFinished(tab.mainView()))
        return -1;
    const double ms = t.nsecsElapsed() / 1e6;
    toggle->update();
    toggle->onTrigger(); // closes the active tab
    deletePostedLater();
    return ms;
}

// What a plugin needs at the least for a page in a tab: the shell's page
// with a view filling it.
double shellTabCycle(KxMainWindow* window, const QUrl& local)
{
    QElapsedTimer t;
    t.start();
    KxPluginSubWindow* page = window->newPluginSubWindow();
    if (!page)
        return -1;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebView(page);
    layout->addWidget(view);
    page->show();
    view->load(local);
    const bool finished = waitFinished(view);
    const double ms = t.nsecsElapsed() / 1e6;
    page->close();
    deletePostedLater();
    return finished ? ms : -1;
}

double bareCycle(const QUrl& local, const QSize& size)
{
    QElapsedTimer t;
    t.start();
    QWebView view;
    view.resize(size);
    view.show();
    view.load(local);
    if (!waitFinished(&view))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// A tab is opened from a shell at rest: what the last cycle left for the
// shell's idle time (deletes, paints, work scheduled for later) runs first,
// outside the time, for every side alike.
void settle()
{
    QTest::qWait(5);
}

// ms of a batch of cycles; -1 when one failed.
double batch(const std::function<double()>& cycle, bool* failed)
{
    double sum = 0;
    for (int i = 0; i < CyclesPerRound; ++i) {
        settle();
        const double ms = cycle();
        if (ms < 0)
            *failed = true;
        sum += ms;
    }
    return sum / CyclesPerRound;
}

} // namespace

int main(int argc, char** argv)
{
    Q_UNUSED(argc);
    hptest::setupEnvironment(argv[0]);
    static int appArgc = 3;
    static char arg0[] = "bench", arg1[] = "--app", arg2[] = "vrd";
    static char* appArgv[] = {arg0, arg1, arg2, nullptr};
    KxApplication app(appArgc, appArgv);

    const quint16 closed = KTestServer::closedPort();
    const QByteArray localPage = "<html><head><title>offline</title></head><body><h1>Homepage</h1>"
                                 "<p>The online homepage could not be reached.</p></body></html>";
    hptest::writeFile(QStringLiteral("addins/homepage/config.ini"),
                      "[1033]\nvrd=http://127.0.0.1:" + QByteArray::number(closed) + "/home.html?\n");
    hptest::writeFile(QStringLiteral("addins/homepage/1033_vrd.html"), localPage);
    const QUrl local = QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/1033_vrd.html"));

    std::unique_ptr<KxMainWindow> window(app.createMainWindow());
    window->resize(1024, 700);
    window->show();
    KCommand* toggle = window->command(QStringLiteral("KxTavHomepageCommand"));
    if (!toggle) {
        std::fprintf(stderr, "bench_homepage_offline: no homepage command\n");
        return 1;
    }

    bool failed = false;
    for (int i = 0; i < 10; ++i)
        failed |= homepageCycle(toggle) < 0;
    const double after10 = rssMiB();
    for (int i = 10; i < MemoryCycles; ++i)
        failed |= homepageCycle(toggle) < 0;
    const double after200 = rssMiB();
    std::printf("memory: %.1f MiB after 10 cycles, %.1f MiB after %d\n", after10, after200, MemoryCycles);
    const double growth = after200 - after10;
    hpbench::print(hpbench::memoryRow("tab-memory", "memory growth, homepage tab opened and closed 200 times",
                                      "after 10 times", {growth, growth, growth}, MemoryTargetMiB));

    // The bare view gets the size the homepage's view has in its tab.
    QSize viewSize(1024, 640);
    toggle->update();
    toggle->onTrigger();
    if (KWebView* view = KHomepage::instance()->mainWindow().mainView()) {
        waitFinished(view);
        viewSize = view->size();
    }
    toggle->update();
    toggle->onTrigger();
    deletePostedLater();
    shellTabCycle(window.get(), local);
    bareCycle(local, viewSize);

    // Three sides: each round runs them in a different order.
    std::vector<double> plugin, shellTab, bare;
    for (int r = 0; r < Rounds; ++r) {
        const std::function<void()> sides[3] = {
            [&] { plugin.push_back(batch([&] { return homepageCycle(toggle); }, &failed)); },
            [&] { shellTab.push_back(batch([&] { return shellTabCycle(window.get(), local); }, &failed)); },
            [&] { bare.push_back(batch([&] { return bareCycle(local, viewSize); }, &failed)); },
        };
        for (int i = 0; i < 3; ++i)
            sides[(r + i) % 3]();
    }
    if (failed) {
        std::fprintf(stderr, "bench_homepage_offline: a load did not finish\n");
        return 1;
    }

    std::printf("offline road, %d rounds of %d cycles, ms per cycle (min/median/max):\n", Rounds, CyclesPerRound);
    hpbench::printSide("homepage command", plugin, "ms");
    hpbench::printSide("bare view in a new shell tab", shellTab, "ms");
    hpbench::printSide("bare top-level view", bare, "ms");

    hpbench::print(hpbench::timeRow("tab-plugin", "Homepage command -> loadFinished, local page",
                                    "bare view in a new shell tab", {plugin, shellTab}, 1.15));
    hpbench::print(hpbench::timeRow("tab-shell", "the shell's new tab with a bare view", "bare top-level view",
                                    {shellTab, bare}, 1.3));
    return 0;
}
