/*
 * Turns the compiled-in catalogue into the routes of a local HTTP server. The constructor
 * registers the pages, the store and the event counters, but only when the catalogue could be
 * read, and the start methods refuse to run otherwise. The JSON for the pages is built once per
 * language at that time; each page request then fills a copy of the HTML template. Handlers run
 * concurrently, so the state they change, the first-page flag and the event counts, is atomic, and
 * the rest must stay untouched once the server runs.
 */
#include "kdemoserver.h"

#include "kdemocatalog.h"
#include "kdemopreview.h"
#include "ktestserver.h"
#include "kteststore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSettings>
#include <QUrlQuery>

#include <atomic>

namespace {

// Used both as page names in the routes and as the keys looked up in config.ini.
const char* const kApps[] = {"vrd", "sq", "prz"};
// The position of a name is its slot in Private::events, so the list and kEventCount have to
// change together.
const QByteArray kEvents[] = {"ready", "clicked", "done", "searched"};
constexpr int kEventCount = 4;

// A resource that cannot be opened gives an empty array, which callers cannot tell from an empty
// file.
QByteArray resource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The HTML language of an interface language, and the key of its texts.
QByteArray htmlLanguage(int language)
{
    switch (language) {
    case 2052:
        return "zh-CN";
    case 1041:
        return "ja";
    default:
        return "en";
    }
}

QString textKey(int language)
{
    // The first two letters are the catalogue's key: 2052 gives "zh-CN" and so "zh". Languages not
    // listed above read the English texts.
    return QString::fromLatin1(htmlLanguage(language).left(2));
}

QJsonObject textsObject(const KDemoCatalog::Texts& texts)
{
    QJsonObject o;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QJsonArray itemsArray(const QList<KDemoCatalog::Item>& items)
{
    QJsonArray a;
    for (const KDemoCatalog::Item& item : items)
        a.append(QJsonObject{{QStringLiteral("id"), item.id}, {QStringLiteral("names"), textsObject(item.names)}});
    return a;
}

// Hashes the content as the catalogue holds it, which for a collection is the zip package itself.
QByteArray md5Of(const KDemoCatalog::Template& t)
{
    return QCryptographicHash::hash(t.content, QCryptographicHash::Md5).toHex();
}

// The title goes along in the page's language, for what the suite tells the user of the download.
QByteArray linkOf(const KDemoCatalog::Template& t, int language)
{
    // The slash between application and category is encoded with the rest, as %2F. The wdid goes
    // into the link as it stands, so it must consist of characters a URL allows. A title missing
    // in the page's language falls back to English.
    const QByteArray category = (t.app + QLatin1Char('/') + t.category).toUtf8();
    const QString title = t.titles.value(textKey(language), t.titles.value(QStringLiteral("en")));
    return "/store/t/" + t.wdid + "?wdid=" + t.wdid + "&act=download&class=" + QUrl::toPercentEncoding(category)
           + "&name=" + QUrl::toPercentEncoding(t.fileName) + "&md5=" + md5Of(t)
           + "&title=" + QUrl::toPercentEncoding(title);
}

// What the page knows of the store; "</" is escaped so that the text can
// stand inside a script element.
QByteArray pageData(const KDemoCatalog& catalog, int language)
{
    // The links carry a title in the page's language, which is why this text is built separately
    // for each language.
    QJsonArray templates;
    for (const KDemoCatalog::Template& t : catalog.templates()) {
        QJsonObject o{{QStringLiteral("wdid"), QString::fromLatin1(t.wdid)},
                      {QStringLiteral("app"), t.app},
                      {QStringLiteral("category"), t.category},
                      {QStringLiteral("file"), t.fileName},
                      {QStringLiteral("format"), t.format()},
                      {QStringLiteral("size"), t.content.size()},
                      {QStringLiteral("titles"), textsObject(t.titles)},
                      {QStringLiteral("href"), QString::fromLatin1(linkOf(t, language))},
                      {QStringLiteral("preview"), QStringLiteral("/store/preview/%1.svg").arg(QString::fromLatin1(t.wdid))}};
        // The key is left out for single documents rather than sent as an empty list.
        if (t.isCollection())
            o.insert(QStringLiteral("package"), QJsonArray::fromStringList(t.package));
        templates.append(o);
    }
    const QJsonObject root{{QStringLiteral("apps"), itemsArray(catalog.apps())},
                           {QStringLiteral("categories"), itemsArray(catalog.categories())},
                           {QStringLiteral("templates"), templates}};
    QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // JSON permits a slash to be written as "\/", so the parsed text stays the same.
    json.replace("</", "<\\/");
    return json;
}

// An icon file holding one PNG picture.
QByteArray iconFromPng(const QByteArray& png)
{
    // The width is at bytes 16 to 19 and the height at 20 to 23, so 24 bytes are the least that
    // can be read. Other input gives an empty icon.
    if (png.size() < 24 || !png.startsWith("\x89PNG"))
        return QByteArray();
    // PNG stores its numbers with the high byte first. The icon's directory has one byte for each
    // dimension, where 0 stands for 256: a width of 48 is written as 48, one of 256 as 0.
    auto dimension = [&png](int at) {
        const quint32 v = (quint32(uchar(png[at])) << 24) | (quint32(uchar(png[at + 1])) << 16)
                          | (quint32(uchar(png[at + 2])) << 8) | quint32(uchar(png[at + 3]));
        return char(v >= 256 ? 0 : v);
    };
    auto le16 = [](quint16 v) {
        QByteArray b;
        b.append(char(v & 0xff)).append(char(v >> 8));
        return b;
    };
    auto le32 = [&le16](quint32 v) { return le16(quint16(v & 0xffff)) + le16(quint16(v >> 16)); };
    // The six-byte header: reserved, type 1 for an icon, one picture.
    QByteArray ico = le16(0) + le16(1) + le16(1);
    ico += dimension(16);
    ico += dimension(20);
    // Colour count and a reserved byte, one plane, 32 bits per pixel, then the size and position
    // of the picture. It starts at 22, after the 6 bytes of the header and the 16 of this entry.
    ico += QByteArray(2, '\0') + le16(1) + le16(32) + le32(quint32(png.size())) + le32(22);
    return ico + png;
}

// With no-store the browser keeps no copy, so each load of a page shows up as requests at the
// server.
KTestServer::Reply content(const QByteArray& body, const QByteArray& type)
{
    return KTestServer::Reply::content(body, type).header("Cache-Control", "no-store");
}

QByteArray onloadReportScript(const QByteArray& address)
{
    // A JSON document is an array or an object, so the address is wrapped in an array and the
    // brackets are cut off again: ["a"] becomes "a", quoted and escaped for the script. The script
    // keeps the image on window so that it is not collected before its request is sent.
    const QByteArray literal = QJsonDocument(QJsonArray{QString::fromUtf8(address)}).toJson(QJsonDocument::Compact);
    return "<script>window.addEventListener('load', function () { var i = new Image(); window.hpOnloadReport = i;"
           " i.src = " + literal.mid(1, literal.size() - 2).replace("</", "<\\/")
           + " + '?href=' + encodeURIComponent(window.location.href); }, false);</script>\n";
}

// A missing key gives an empty value. A plus sign stays a plus sign, since QUrlQuery does not read
// it as a space.
QByteArray queryValue(const QByteArray& query, const QString& key)
{
    return QUrlQuery(QString::fromUtf8(query)).queryItemValue(key, QUrl::FullyDecoded).toUtf8();
}

} // namespace

// The order of the members matters: store is constructed with a reference to server, so server has
// to be declared before it.
class KDemoServer::Private
{
public:
    explicit Private(const Options& o) : options(o), store(server) {}

    void addRoutes();
    void addPages();
    void addStore();
    // first: the first page served, which takes the unattended demo's steps.
    QByteArray page(int language, const QByteArray& app, const QByteArray& mode, bool first) const;

    Options options;
    KDemoCatalog catalog;
    KTestServer server;
    KTestStore store;
    // Written by addPages() before the server starts and only read by the handlers afterwards, so
    // it needs no lock. The same holds for data.
    QByteArray html;
    QMap<int, QByteArray> data; // by language
    std::atomic<bool> firstServed{false};
    std::atomic<int> events[kEventCount] = {};
};

QByteArray KDemoServer::Private::page(int language, const QByteArray& app, const QByteArray& mode,
                                      bool first) const
{
    // Stays empty when no application in the catalogue has this id.
    QString title;
    for (const KDemoCatalog::Item& a : catalog.apps()) {
        if (a.id == QLatin1String(app))
            title = a.names.value(textKey(language));
    }
    QByteArray attributes;
    // Percent encoding leaves no quotation mark in the value, so it can stand in the attribute as
    // it is. The two texts below are HTML-escaped instead.
    if (first && !options.autoclick.isEmpty())
        attributes = " data-autoclick=\"" + options.autoclick.toPercentEncoding() + "\" data-autoclick-delay=\""
                     + QByteArray::number(options.autoclickDelayMs) + "\"";
    if (first && !options.autopin.isEmpty())
        attributes += " data-autopin=\"" + options.autopin.toHtmlEscaped().toUtf8() + "\"";
    if (first && !options.autosearch.isEmpty())
        attributes += " data-autosearch=\"" + options.autosearch.toHtmlEscaped().toUtf8() + "\"";
    // The replacements detach this copy, so the shared template keeps its placeholders for the
    // next request.
    QByteArray body = html;
    body.replace("{{LANG}}", htmlLanguage(language));
    body.replace("{{APP}}", app);
    body.replace("{{MODE}}", mode);
    body.replace("{{TITLE}}", title.toHtmlEscaped().toUtf8());
    body.replace("{{AUTOCLICK}}", attributes);
    // Filled in last, so that catalogue text resembling a placeholder is not replaced in turn. Nor
    // can the data match the "</body>" searched for below, because pageData() has escaped every
    // "</".
    body.replace("{{DATA}}", data.value(language));
    if (!options.onloadReport.isEmpty())
        body.replace("</body>", onloadReportScript(options.onloadReport) + "</body>");
    return body;
}

// Needs a readable catalogue and must run before the server starts, because the handlers read html
// and data without a lock.
void KDemoServer::Private::addPages()
{
    html = resource(QStringLiteral(":/demo/www/home.html"));
    for (int language : KDemoServer::languages()) {
        data.insert(language, pageData(catalog, language));
        const QByteArray folder = "/home/" + QByteArray::number(language) + '/';
        for (const char* app : kApps) {
            const QByteArray name(app);
            server.setHandler(folder + name + ".html", [this, language, name](const KTestServer::Request&) {
                // The flag is touched only when an unattended step is set. exchange() hands the
                // old value false to a single request, so of two pages asked for at once only one
                // takes the steps.
                const bool first = (!options.autoclick.isEmpty() || !options.autopin.isEmpty()
                                    || !options.autosearch.isEmpty())
                                   && !firstServed.exchange(true);
                KTestServer::Reply reply = content(page(language, name, "home", first), "text/html; charset=utf-8");
                reply.headersDelayMs = options.homeDelayMs;
                return reply;
            });
        }
        // The application comes from the query the homepage carries along.
        server.setHandler(folder + "templates.html", [this, language](const KTestServer::Request& r) {
            QByteArray app = queryValue(r.query, QStringLiteral("type"));
            // A missing or unknown application becomes "vrd". This also keeps raw query text out
            // of the page, where {{APP}} is filled in without escaping.
            if (app != "sq" && app != "prz")
                app = "vrd";
            KTestServer::Reply reply = content(page(language, app, "all", false), "text/html; charset=utf-8");
            reply.headersDelayMs = options.homeDelayMs;
            return reply;
        });
    }

    const struct { const char* target; const char* file; const char* type; } assets[] = {
        {"/static/local.css", ":/demo/shared/local.css", "text/css; charset=utf-8"},
        {"/static/local.js", ":/demo/shared/local.js", "application/javascript; charset=utf-8"},
        {"/static/logo.png", ":/demo/shared/logo.png", "image/png"},
        {"/static/icons/dedoru6-vrd.svg", ":/demo/shared/icons/dedoru6-vrd.svg", "image/svg+xml"},
        {"/static/icons/dedoru6-sq.svg", ":/demo/shared/icons/dedoru6-sq.svg", "image/svg+xml"},
        {"/static/icons/dedoru6-prz.svg", ":/demo/shared/icons/dedoru6-prz.svg", "image/svg+xml"},
        {"/static/online.css", ":/demo/www/online.css", "text/css; charset=utf-8"},
        {"/static/online.js", ":/demo/www/online.js", "application/javascript; charset=utf-8"},
    };
    // Assets are read once, here, and served from memory without the homepages' delay.
    for (const auto& asset : assets)
        server.setReply(asset.target, content(resource(QString::fromLatin1(asset.file)), asset.type));
    const QByteArray icon = iconFromPng(resource(QStringLiteral(":/demo/shared/logo.png")));
    server.setReply("/static/shortcut.ico", content(icon, "image/x-icon"));
    server.setReply("/favicon.ico", content(icon, "image/x-icon"));
    // The address is put together per request, since the port is known only once the server has
    // started.
    server.setHandler("/", [this](const KTestServer::Request&) {
        return KTestServer::Reply::redirect(302, server.base() + "/home/1033/vrd.html?");
    });
}

void KDemoServer::Private::addStore()
{
    for (const KDemoCatalog::Template& t : catalog.templates()) {
        server.setReply("/store/preview/" + t.wdid + ".svg", content(KDemoPreview::svg(t), "image/svg+xml"));
        // The lost template keeps its preview and its place in the page's data; only its link
        // fails, and no files are added for it.
        if (t.wdid == options.failing) {
            KTestServer::Reply lost;
            lost.status = 404;
            server.setReply("/store/t/" + t.wdid, lost.header("Cache-Control", "no-store"));
            continue;
        }
        KTestStore::Options o;
        o.zipCopy = t.zipCopy;
        // A slow template gets no zipped copy, even if the catalogue grants one.
        if (t.slow) {
            // About fifty writes spread over the delivery time.
            o.zipCopy = false;
            // With 500000 bytes and 8000 ms this makes chunks of 10000 bytes, 160 ms apart. Below
            // 3200 bytes the minimum of 64 applies, so there are fewer chunks and the file arrives
            // sooner.
            o.delivery.chunkBytes = qMax(64, int(t.content.size() / 50));
            o.delivery.delayMs = qMax(1, options.slowMs / 50);
        }
        const KTestStore::Template added = store.addTemplate("/store/t/" + t.wdid, t.fileName, t.content, o);
        // A collection's content is a zip package already, so its ".zip" address serves that very
        // content.
        if (t.isCollection())
            store.addFile(added.zip, t.content, KTestServer::Reply().header("Content-Type", "application/zip"));
    }
}

void KDemoServer::Private::addRoutes()
{
    addPages();
    addStore();
    // An unknown event name is answered with 204 like the others but counted nowhere.
    server.setHandler("/demo/event", [this](const KTestServer::Request& r) {
        const QByteArray name = queryValue(r.query, QStringLiteral("e"));
        for (int i = 0; i < kEventCount; ++i) {
            if (name == kEvents[i])
                ++events[i];
        }
        KTestServer::Reply reply;
        reply.status = 204;
        return reply.header("Cache-Control", "no-store");
    });
    // One line for each event in the order of kEvents, such as "ready=1".
    server.setHandler("/demo/status", [this](const KTestServer::Request&) {
        QByteArray text;
        for (int i = 0; i < kEventCount; ++i)
            text += kEvents[i] + '=' + QByteArray::number(events[i].load()) + '\n';
        return content(text, "text/plain; charset=utf-8");
    });
}

KDemoServer::KDemoServer()
    : KDemoServer(Options())
{
}

KDemoServer::KDemoServer(const Options& options)
    : d(std::make_unique<Private>(options))
{
    if (d->catalog.isValid())
        d->addRoutes();
}

KDemoServer::~KDemoServer()
{
    // Stopped before the members go, since the handlers use the page data, the store and the
    // counters, which are destroyed before the server itself.
    d->server.stop();
}

bool KDemoServer::isValid() const
{
    return d->catalog.isValid();
}

QString KDemoServer::errorString() const
{
    return d->catalog.errorString();
}

bool KDemoServer::start(quint16 port)
{
    return isValid() && d->server.start(port);
}

bool KDemoServer::startOnSocket(int fd)
{
    return isValid() && d->server.startOnSocket(fd);
}

void KDemoServer::stop()
{
    d->server.stop();
}

bool KDemoServer::isRunning() const
{
    return d->server.isRunning();
}

quint16 KDemoServer::port() const
{
    return d->server.port();
}

QByteArray KDemoServer::base() const
{
    return d->server.base();
}

// The application is not checked here; a name outside kApps gives an address without a page.
QUrl KDemoServer::homeUrl(int language, const QString& app) const
{
    return d->server.url("/home/" + QByteArray::number(language) + '/' + app.toUtf8() + ".html?");
}

const KDemoCatalog& KDemoServer::catalog() const
{
    return d->catalog;
}

KTestServer& KDemoServer::server() const
{
    return d->server;
}

// An unknown wdid gives an empty link. A known one gives the same link as the page's data in that
// language.
QByteArray KDemoServer::link(const QByteArray& wdid, int language) const
{
    const KDemoCatalog::Template* t = d->catalog.find(wdid);
    return t ? linkOf(*t, language) : QByteArray();
}

int KDemoServer::eventCount(const QByteArray& name) const
{
    for (int i = 0; i < kEventCount; ++i) {
        if (name == kEvents[i])
            return d->events[i].load();
    }
    return 0;
}

// addPages() makes a set of pages for each of these; a language added here also needs its case in
// htmlLanguage() or its pages are in English.
QList<int> KDemoServer::languages()
{
    return {1033, 2052, 1041};
}

quint16 KDemoServer::portFromConfig(const QString& configPath)
{
    if (!QFile::exists(configPath))
        return 0;
    QSettings config(configPath, QSettings::IniFormat);
    for (const QString& group : config.childGroups()) {
        for (const char* app : kApps) {
            // port() is -1 when an address names none, so such an address is passed over and the
            // search goes on.
            const QUrl url(config.value(group + QLatin1Char('/') + QLatin1String(app)).toString());
            if (url.isValid() && url.port() > 0)
                return quint16(url.port());
        }
    }
    return 0;
}
