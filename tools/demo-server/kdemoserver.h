#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class KDemoCatalog;
class KTestServer;

// The demo's online homepage and template store on 127.0.0.1.
//
// Serves /home/<language>/<application>.html and /home/<language>/templates.html
// for the languages 1033, 2052 and 1041, the pages' assets (style sheets,
// scripts, logo, the applications' pictures) under /static/,
// template previews under /store/preview/, and the store protocol: a
// template's link /store/t/<wdid> answers a redirect to its file under
// /files/, whose ".zip" address serves a zipped copy or a 404.
// Handlers run on the server's threads and use only data fixed at construction.
class KDemoServer
{
public:
    struct Options
    {
        // The homepage clicks this template's download link by itself, once,
        // autoclickDelayMs after it is ready (for the unattended demo).
        QByteArray autoclick;
        int autoclickDelayMs = 3000;
        // How long the slow template's file takes to arrive.
        int slowMs = 8000;
        // The store has lost this template: its link answers 404 Not Found,
        // so that its download fails (to show the failure message).
        QByteArray failing;
        // The homepage pins the recent document of this name by itself, once
        // (for the unattended demo's picture of the recent documents).
        QString autopin;
        // The homepage types this text into its search box by itself, once
        // (for the picture of the search results).
        QString autosearch;
        // How long the homepages wait before they answer, as a homepage
        // server far away does; their assets answer at once.
        int homeDelayMs = 0;
        // The homepages report their onload to this address (an image
        // request with "?href=" and the page's address), for benchmarks.
        QByteArray onloadReport;
    };

    KDemoServer();
    explicit KDemoServer(const Options& options);
    ~KDemoServer();
    KDemoServer(const KDemoServer&) = delete;
    KDemoServer& operator=(const KDemoServer&) = delete;

    // False when the compiled-in catalogue could not be read.
    bool isValid() const;
    QString errorString() const;

    // Port 0: the port of the previous run, else one the system chooses.
    bool start(quint16 port = 0);
    // Serves on a listening socket of 127.0.0.1 that the service manager
    // passed, and takes it over; false when fd is no such socket.
    bool startOnSocket(int fd);
    void stop();
    bool isRunning() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QByteArray base() const;
    // The online homepage address of an application as config.ini names it,
    // ending in "?".
    QUrl homeUrl(int language, const QString& app) const;

    const KDemoCatalog& catalog() const;
    // The underlying server, whose records tell what was requested.
    KTestServer& server() const;
    // The download link of a template: "/store/t/<wdid>?wdid=..&act=download&..",
    // its title in the language (1033 when not given).
    QByteArray link(const QByteArray& wdid, int language = 1033) const;
    // How often the page reported an event of the unattended demo
    // ("ready", "clicked", "done", "searched").
    int eventCount(const QByteArray& name) const;

    static QList<int> languages();
    // The port of the first online address in a config.ini; 0 when none.
    static quint16 portFromConfig(const QString& configPath);

private:
    class Private;
    std::unique_ptr<Private> d;
};
