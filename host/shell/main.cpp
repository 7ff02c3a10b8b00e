// The suite's shell: vrd, and sq and prz as links to it.

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxaddinloader.h"
#include "tav/kxapplication.h"
#include "tav/kxcommandline.h"
#include "tav/kxmainwindow.h"
#include "tav/kxrostrings.h"
#include "tav/kxsingleinstance.h"
#include "tav/kxstartup.h"
#include "tav/tav.h"

#include <QEvent>
#include <QFile>
#include <QMdiSubWindow>
#include <QTimer>

#include <cstdio>

namespace {
// TAV_REPORT_CRASH=1: the start reports itself, and each request it serves,
// for the tests: on stderr, or appended to the file TAV_REPORT_FILE names
// (for a process started detached, whose stderr nobody reads).
bool reportStart()
{
    return qEnvironmentVariable("TAV_REPORT_CRASH") == QLatin1String("1");
}

void report(const QString& lines)
{
    if (!reportStart())
        return;
    const QString path = qEnvironmentVariable("TAV_REPORT_FILE");
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(lines.toUtf8());
        return;
    }
    std::fputs(qPrintable(lines), stderr);
    std::fflush(stderr);
}

void reportTabs(KxMainWindow* window)
{
    QStringList titles;
    KDocTabbarEx* bar = window->getMdiArea()->tabBarEx();
    for (int i = 0; i < bar->count(); ++i)
        titles << bar->subWindowAt(i)->windowTitle();
    report(QStringLiteral("tabs: %1\n").arg(titles.join(QLatin1Char('|'))));
}

// Reports the window's first paint, what the user sees first (for the benchmarks).
class FirstPaintReport : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            report(QStringLiteral("painted: 1\n"));
            deleteLater();
        }
        return false;
    }
};

void bringToFront(KxMainWindow* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// A later start's request, in the window the user worked in last.
void serve(KxApplication& app, const KxInstanceRequest& request)
{
    KxMainWindow* window = app.currentMainWindow();
    if (!window)
        return;
    if (request.kind == KxInstanceRequest::Kind::Open) {
        const KxROStrings files(request.files);
        window->notifyNewFiles(&files);
    } else if (request.kind == KxInstanceRequest::Kind::NewDocument) {
        window->notifyNewFiles(nullptr);
    }
    bringToFront(window);
}
} // namespace

int main(int argc, char** argv)
{
    KxCommandLine::answerHelpAndVersion(argc, argv);
    KxApplication app(argc, argv, KxApplication::StartMode::OneProcess);
    if (app.handedOver()) {
        report(QStringLiteral("app: %1\nhanded-over: %2\n").arg(QCoreApplication::applicationName(), app.startRoute()));
        return 0;
    }
    app.installSignalHandlers();
    report(QStringLiteral("app: %1\npid: %2\nroute: %3\ncrash: %4\n")
               .arg(QCoreApplication::applicationName())
               .arg(QCoreApplication::applicationPid())
               .arg(app.startRoute().isEmpty() ? QStringLiteral("none") : app.startRoute())
               .arg(app.checkCrash() ? 1 : 0));

    KxAddinLoader addins;
    addins.loadAll(tav::applicationDirPath() + QStringLiteral("/addins"));

    KxMainWindow* window = app.createMainWindow();
    if (reportStart())
        window->installEventFilter(new FirstPaintReport(window));
    bool started = false;
    // The documents of the start, or of the request a start by the bus was made for.
    const auto startUp = [&](const QStringList& files, bool newDocument) {
        started = true;
        app.startupInfo()->setFileList(files);
        if (!files.isEmpty()) {
            const KxROStrings list(files);
            window->notifyNewFiles(&list);
        } else if (newDocument || addins.wantsNewBlankDocument()) {
            window->notifyNewFiles(nullptr);
        }
        window->show();
        app.postStartupEvent(window);
        reportTabs(window);
    };
    if (KxSingleInstance* instance = app.singleInstance()) {
        instance->setReceiver([&](const KxInstanceRequest& request) {
            if (!started) {
                startUp(request.files, request.kind == KxInstanceRequest::Kind::NewDocument);
                return;
            }
            serve(app, request);
            if (KxMainWindow* current = app.currentMainWindow())
                reportTabs(current);
        });
    }
    if (app.isServiceStart() && app.singleInstance()) {
        // The bus holds the request that started us until we serve; should none come, start as usual.
        QTimer::singleShot(5000, &app, [&] {
            if (!started)
                startUp(app.startupInfo()->getFileList(), false);
        });
    } else {
        startUp(app.startupInfo()->getFileList(), false);
    }

    const int result = app.exec();
    // Commands and pages made by a module go before the module does.
    app.deleteMainWindows();
    addins.unloadAll();
    return result;
}
