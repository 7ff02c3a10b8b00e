// The offline road: from a homepage command's trigger to the main view's
// loadFinished when the online address is refused and the local page stands
// in, against a new, shown, bare QWebView loading the same local file.
// Also the process's memory after 200 open/close cycles against after 10.

#include "hptest.h"
#include "ktestserver.h"

#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kcommand.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QElapsedTimer>
#include <QWebView>

#include <algorithm>
#include <cstdio>

namespace {
double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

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

// One trigger-to-loadFinished cycle of the homepage command, then close.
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
    toggle->onTrigger();   // closes the active tab
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

double bareCycle(const QUrl& local)
{
    QElapsedTimer t;
    t.start();
    QWebView view;
    view.show();
    view.load(local);
    if (!waitFinished(&view))
        return -1;
    return t.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    hptest::setupEnvironment(argv[0]);
    static int appArgc = 3;
    static char arg0[] = "bench", arg1[] = "--app", arg2[] = "vrd";
    static char* appArgv[] = {arg0, arg1, arg2, nullptr};
    Q_UNUSED(argc);
    KxApplication app(appArgc, appArgv);

    const quint16 closed = KTestServer::closedPort();
    const QByteArray localPage = "<html><head><title>offline</title></head><body><h1>Homepage</h1>"
                                 "<p>The online homepage could not be reached.</p></body></html>";
    hptest::writeFile(QStringLiteral("addins/homepage/config.ini"),
                      "[1033]\nvrd=http://127.0.0.1:" + QByteArray::number(closed) + "/home.html?\n");
    hptest::writeFile(QStringLiteral("addins/homepage/1033_vrd.html"), localPage);
    const QUrl local = QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/1033_vrd.html"));

    KxMainWindow* window = app.createMainWindow();
    window->resize(1024, 700);
    window->show();
    KCommand* toggle = window->command(QStringLiteral("KxTavHomepageCommand"));
    if (!toggle) {
        std::fprintf(stderr, "no homepage command\n");
        return 1;
    }

    for (int i = 0; i < 10; ++i)
        homepageCycle(toggle);
    const double after10 = rssMiB();
    for (int i = 10; i < 200; ++i)
        homepageCycle(toggle);
    const double after200 = rssMiB();
    std::printf("memory: %.1f MiB after 10 cycles, %.1f MiB after 200, growth %.1f MiB (target < 10)\n", after10,
                after200, after200 - after10);
    bareCycle(local);

    QVector<double> ours, bare;
    for (int i = 0; i < 30; ++i) {
        ours << homepageCycle(toggle);
        bare << bareCycle(local);
    }
    if (ours.contains(-1) || bare.contains(-1)) {
        std::fprintf(stderr, "a load did not finish\n");
        return 1;
    }
    const double ratio = median(ours) / median(bare);
    std::printf("offline road: median %.1f ms vs bare view %.1f ms, ratio %.2f (target <= 1.2)\n", median(ours),
                median(bare), ratio);

    delete window;
    return 0;
}
