// hp-demo-server: the demo's online homepage and template store on 127.0.0.1.
#include "kdemocatalog.h"
#include "kdemoserver.h"
#include "klistensockets.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

#ifndef HP_DEMO_CONFIG
// The build can set the default of --config through this macro.
#define HP_DEMO_CONFIG ""
#endif

namespace {
// A volatile sig_atomic_t is what a signal handler may portably write. The handler does nothing
// else, because quitting Qt's event loop from inside a signal handler is not allowed; the timer in
// main() does that.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}
} // namespace

// Returns 2 for arguments or passed sockets it cannot work with, 1 when the catalogue cannot be
// read or the server cannot listen, and otherwise the result of the event loop.
int main(int argc, char** argv)
{
    // Started by the user's service manager on its socket, or by hand.
    const int passed = takeListenSockets();
    // Comes after the socket variables have been taken, since changing the environment is unsound
    // once other threads may be reading it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hp-demo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves the demo homepage and template store on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default: the one config.ini names; "
                                                       "0: one the system chooses)."),
                                        QStringLiteral("port"));
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("The plugin's config.ini to take the port from."),
                                          QStringLiteral("file"), QStringLiteral(HP_DEMO_CONFIG));
    const QCommandLineOption clickOption(QStringLiteral("autoclick"),
                                         QStringLiteral("The homepage downloads this template by itself, once."),
                                         QStringLiteral("wdid"));
    const QCommandLineOption delayOption(QStringLiteral("autoclick-delay"),
                                         QStringLiteral("Milliseconds between the page being ready and the click."),
                                         QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption slowOption(QStringLiteral("slow-ms"),
                                        QStringLiteral("Milliseconds the slow template takes to arrive."),
                                        QStringLiteral("ms"), QStringLiteral("8000"));
    const QCommandLineOption failOption(QStringLiteral("fail"),
                                        QStringLiteral("The store answers this template's link with 404 Not Found."),
                                        QStringLiteral("wdid"));
    const QCommandLineOption pinOption(QStringLiteral("autopin"),
                                       QStringLiteral("The homepage pins the recent document of this name by itself, once."),
                                       QStringLiteral("name"));
    const QCommandLineOption searchOption(QStringLiteral("autosearch"),
                                          QStringLiteral("The homepage types this text into its search box by itself, once."),
                                          QStringLiteral("text"));
    const QCommandLineOption homeDelayOption(QStringLiteral("home-delay-ms"),
                                             QStringLiteral("Milliseconds the homepages wait before they answer."),
                                             QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption reportOption(QStringLiteral("onload-report"),
                                          QStringLiteral("The homepages report their onload to this address."),
                                          QStringLiteral("url"));
    parser.addOptions({portOption, configOption, clickOption, delayOption, slowOption, failOption, pinOption,
                       searchOption, homeDelayOption, reportOption});
    // Handles --help and unknown options by itself and ends the process there.
    parser.process(app);

    // The port is taken from --port, then from config.ini, then from this default.
    // portFromConfig() returns 0 when it finds none, which leaves the default in place.
    quint16 port = 18480;
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint value = parser.value(portOption).toUInt(&ok);
        port = quint16(value);
        // The test looks at the wide value, not at port, which has already been cut to 16 bits:
        // 70000 would pass there as 4464.
        if (!ok || value > 65535) {
            std::fprintf(stderr, "hp-demo-server: bad port %s\n", qPrintable(parser.value(portOption)));
            return 2;
        }
    } else if (const quint16 configured = KDemoServer::portFromConfig(parser.value(configOption))) {
        port = configured;
    }

    KDemoServer::Options options;
    options.autoclick = parser.value(clickOption).toLatin1();
    // Text that is not a number reads as 0 and a negative number is raised to 0, so "abc" and "-5"
    // both mean no delay. The other times below are treated alike.
    options.autoclickDelayMs = qMax(0, parser.value(delayOption).toInt());
    options.slowMs = qMax(0, parser.value(slowOption).toInt());
    options.failing = parser.value(failOption).toLatin1();
    options.autopin = parser.value(pinOption);
    options.autosearch = parser.value(searchOption);
    options.homeDelayMs = qMax(0, parser.value(homeDelayOption).toInt());
    options.onloadReport = parser.value(reportOption).toUtf8();
    KDemoServer server(options);
    // Comes before the check of the template ids, which would otherwise blame the id when the
    // catalogue is what failed.
    if (!server.isValid()) {
        std::fprintf(stderr, "hp-demo-server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // An unknown id ends the program before it listens, rather than leaving a demo whose click or
    // failure never happens.
    for (const QByteArray& wdid : {options.autoclick, options.failing}) {
        if (!wdid.isEmpty() && !server.catalog().find(wdid)) {
            std::fprintf(stderr, "hp-demo-server: no template %s\n", wdid.constData());
            return 2;
        }
    }
    if (passed > 1) {
        std::fprintf(stderr, "hp-demo-server: %d sockets were passed; it serves on one\n", passed);
        return 2;
    }
    // A passed socket brings its own port, so the one worked out above counts only when the server
    // opens the socket itself.
    if (passed == 1) {
        if (!server.startOnSocket(kFirstListenSocket)) {
            std::fprintf(stderr, "hp-demo-server: the passed socket is not a TCP socket listening on 127.0.0.1\n");
            return 1;
        }
    } else if (!server.start(port)) {
        std::fprintf(stderr, "hp-demo-server: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    // Printed after the start, when the address holds the real port, also if the system chose it.
    std::printf("hp-demo-server: homepage at %s\n", qPrintable(server.homeUrl(1033, QStringLiteral("vrd")).toString()));
    std::printf("hp-demo-server: %d templates; press Ctrl+C to stop\n", int(server.catalog().templates().size()));
    // Output to a pipe or file is buffered in blocks, so without the flush a waiting reader would
    // not see the address while the server runs.
    std::fflush(stdout);

    // Until here the signals have their default effect and end the process at once.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [] {
        if (g_stop)
            QCoreApplication::quit();
    });
    // A signal is noticed within about a tenth of a second. The timer runs on the event loop, so
    // quit() is called from ordinary code.
    watch.start(100);
    const int result = app.exec();
    server.stop();
    return result;
}
