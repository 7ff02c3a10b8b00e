// The suite's shell: vrd, and sq and prz as links to it.

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxaddinloader.h"
#include "tav/kxapplication.h"
#include "tav/kxcommandline.h"
#include "tav/kxmainwindow.h"
#include "tav/kxrostrings.h"
#include "tav/kxstartup.h"
#include "tav/tav.h"

#include <QMdiSubWindow>

#include <cstdio>

namespace {
// TAV_REPORT_CRASH=1: the start reports itself on stderr, for the tests.
bool reportStart()
{
    return qEnvironmentVariable("TAV_REPORT_CRASH") == QLatin1String("1");
}

void reportTabs(KxMainWindow* window)
{
    QStringList titles;
    KDocTabbarEx* bar = window->getMdiArea()->tabBarEx();
    for (int i = 0; i < bar->count(); ++i)
        titles << bar->subWindowAt(i)->windowTitle();
    std::fprintf(stderr, "tabs: %s\n", qPrintable(titles.join(QLatin1Char('|'))));
    std::fflush(stderr);
}
} // namespace

int main(int argc, char** argv)
{
    KxCommandLine::answerHelpAndVersion(argc, argv);
    KxApplication app(argc, argv);
    app.installSignalHandlers();
    if (reportStart()) {
        std::fprintf(stderr, "app: %s\ncrash: %d\n", qPrintable(QCoreApplication::applicationName()),
                     app.checkCrash() ? 1 : 0);
        std::fflush(stderr);
    }

    KxAddinLoader addins;
    addins.loadAll(tav::applicationDirPath() + QStringLiteral("/addins"));

    KxMainWindow* window = app.createMainWindow();
    const QStringList files = app.startupInfo()->getFileList();
    if (!files.isEmpty()) {
        const KxROStrings list(files);
        window->notifyNewFiles(&list);
    } else if (addins.wantsNewBlankDocument()) {
        window->notifyNewFiles(nullptr);
    }
    window->show();
    app.postStartupEvent(window);
    if (reportStart())
        reportTabs(window);

    const int result = app.exec();
    // Commands and pages made by a module go before the module does.
    app.deleteMainWindows();
    addins.unloadAll();
    return result;
}
