/*
 * Checks KTestServer and KTestStore from the client's side: each row sets up replies or templates,
 * fetches them over loopback with QNetworkAccessManager, and compares status, headers, body and
 * the server's request records. init() gives every row a fresh server, store and manager, so
 * request counts start at zero and no connection carries over. Most tests go through fetch(),
 * which waits for the end of a reply and copies it into a Fetched; the two tests that stop the
 * server in the middle of a reply hold the live reply instead. passedSocket() runs a second server
 * of its own on a descriptor made here.
 */
#include "hptest.h"
#include "ktestserver.h"
#include "kteststore.h"

#include <zip.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {

using ReplyPtr = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

ReplyPtr get(QNetworkAccessManager& nam, const QNetworkRequest& request)
{
    // The deleter defers the deletion to the event loop, as a QNetworkReply should not be deleted
    // straight from code that may run under one of its signals. The lambda captures nothing, so it
    // converts to the plain function pointer in ReplyPtr.
    return ReplyPtr(nam.get(request), [](QNetworkReply* r) { r->deleteLater(); });
}

// A copy of a reply that outlives it. When fetch() gives up waiting, error is TimeoutError and the
// other fields keep their defaults.
struct Fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;

    // The header's values in order; the name is compared byte for byte.
    QList<QByteArray> values(const QByteArray& name) const
    {
        // Being exact about case is what lets redirects() tell "Location" from "location". A
        // header that was not sent gives an empty list, so callers use value(0) where it may be
        // absent.
        QList<QByteArray> result;
        for (const auto& h : headers)
            if (h.first == name)
                result.append(h.second);
        return result;
    }
};

Fetched fetch(QNetworkAccessManager& nam, const QUrl& url,
              const KTestServer::Headers& headers = KTestServer::Headers())
{
    // No redirect policy is set here; redirects() and redirectChain() depend on getting the 3xx
    // answer itself and not the page behind it.
    QNetworkRequest request(url);
    for (const auto& h : headers)
        request.setRawHeader(h.first, h.second);
    const ReplyPtr reply = get(nam, request);
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    Fetched f;
    // Giving up is reported as TimeoutError so that a test can tell a reply that hung from one
    // that ended with a network error; brokenBodies() relies on this.
    if (!hptest::waitForSignal(finished, 1, 30000)) {
        f.error = QNetworkReply::TimeoutError;
        return f;
    }
    f.error = reply->error();
    // Without an HTTP answer the attribute is an invalid QVariant, and status becomes 0.
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.headers = reply->rawHeaderPairs();
    f.body = reply->readAll();
    return f;
}

// The entries of a zip archive, read back with libzip.
QList<QPair<QString, QByteArray>> unzip(const QByteArray& archive)
{
    QList<QPair<QString, QByteArray>> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 means libzip borrows the bytes and does not free them, so archive has to stay alive
    // until zip_close().
    zip_source_t* src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!za) {
        // A successful zip_open_from_source() takes over the source, and zip_close() then releases
        // it. It is freed by hand only on this path, where src may also be null, which
        // zip_source_free() accepts.
        zip_source_free(src);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_file_t* file = zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0 ? zip_fopen_index(za, zip_uint64_t(i), 0) : nullptr;
        // An entry that cannot be opened ends the loop, so the list comes back short and the
        // caller's check of the entries fails.
        if (!file)
            break;
        // The buffer gets the size from the archive's directory, and the read must deliver exactly
        // that much; otherwise a marker text takes the place of the data and the content
        // comparison fails.
        QByteArray data(int(st.size), '\0');
        if (zip_fread(file, data.data(), st.size) != zip_int64_t(st.size))
            data = "<short read>";
        zip_fclose(file);
        entries.append({QString::fromUtf8(st.name), data});
    }
    zip_close(za);
    return entries;
}

// Letters a to w over and over: index 25 gives 25 % 23 = 2, a 'c'. As 23 is prime, losing or
// repeating a block of a round size shifts the letters after it: 1000 bytes shift them by 11. The
// size must fit an int.
QByteArray pattern(qint64 size)
{
    QByteArray b(int(size), '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char('a' + i % 23);
    return b;
}

// A socket of the given type bound to address:0, listening when asked, as a
// service manager would pass one; -1 when it cannot be made.
int boundSocket(int type, quint32 address, bool listening)
{
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    // Value initialisation leaves the port 0, which makes the kernel choose a free one;
    // socketPort() reads it back. The address comes in host byte order, as the INADDR_ constants
    // are, and is turned round below.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || (listening && listen(fd, 16) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 socketPort(int fd)
{
    sockaddr_in addr {};
    socklen_t len = sizeof(addr);
    return getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 ? ntohs(addr.sin_port) : 0;
}

} // namespace

class tst_TestServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void redirects_data();
    void redirects();
    void files_data();
    void files();
    void redirectChain();
    void fixedRepliesAndRecords();
    void framing_data();
    void framing();
    void brokenBodies_data();
    void brokenBodies();
    void stallEndsWhenServerStops();
    void headersDelayEndsWhenServerStops();
    void gzipBodies_data();
    void gzipBodies();
    void stopAndRestart();
    void passedSocket_data();
    void passedSocket();

private:
    std::unique_ptr<KTestServer> m_server;
    std::unique_ptr<KTestStore> m_store;
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

void tst_TestServer::init()
{
    // The store keeps a reference to the server, so the server is made first. Routes can be added
    // before or after start(); the tests add theirs after it.
    m_server = std::make_unique<KTestServer>();
    m_store = std::make_unique<KTestStore>(*m_server);
    m_nam = std::make_unique<QNetworkAccessManager>();
    QVERIFY(m_server->start());
    QVERIFY(m_server->port() != 0);
}

void tst_TestServer::cleanup()
{
    // The manager goes first, and its connections with it, then the store, which refers to the
    // server, and the server last.
    m_nam.reset();
    m_store.reset();
    m_server.reset();
}

void tst_TestServer::redirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("locationName");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("expected"); // empty: the file's address

    QTest::newRow("301") << 301 << QByteArray("Location") << QByteArray() << QByteArray();
    QTest::newRow("302") << 302 << QByteArray("Location") << QByteArray() << QByteArray();
    QTest::newRow("303") << 303 << QByteArray("Location") << QByteArray() << QByteArray();
    QTest::newRow("307") << 307 << QByteArray("Location") << QByteArray() << QByteArray();
    QTest::newRow("302-lower-case") << 302 << QByteArray("location") << QByteArray() << QByteArray();
    // An empty name leaves the header out, so this row expects a 302 without a target.
    QTest::newRow("302-no-header") << 302 << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("302-non-http") << 302 << QByteArray("Location")
                                  << QByteArray("file:///etc/passwd") << QByteArray("file:///etc/passwd");
}

void tst_TestServer::redirects()
{
    QFETCH(int, status);
    QFETCH(QByteArray, locationName);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, expected);

    KTestStore::Options options;
    options.redirectStatus = status;
    options.locationName = locationName;
    options.location = location;
    options.linkBody = "moved";
    const auto t = m_store->addTemplate("/dl?wdid=7", "a.docx", "doc", options);

    const Fetched f = fetch(*m_nam, m_server->url("/dl?wdid=7"));
    QCOMPARE(f.status, status);
    QCOMPARE(f.body, QByteArray("moved"));
    // Both spellings are put together so that the comparisons below also catch a header sent under
    // the wrong name or twice: for "location", sent equals values("location") only when there is
    // no "Location".
    const QList<QByteArray> sent = f.values("Location") + f.values("location");
    if (locationName.isEmpty()) {
        QCOMPARE(sent, QList<QByteArray>());
    } else {
        QCOMPARE(f.values(locationName), sent);
        // Without an expected target the header must hold the file's absolute address, the
        // server's base followed by the path and query in t.file.
        QCOMPARE(sent, QList<QByteArray>() << (expected.isEmpty() ? m_server->base() + t.file : expected));
    }
}

void tst_TestServer::files_data()
{
    QTest::addColumn<bool>("zipCopy");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("expectedFile");

    QTest::newRow("zip-copy") << true << QByteArray() << QByteArray("/files/r%20e.docx");
    QTest::newRow("no-zip-copy") << false << QByteArray() << QByteArray("/files/r%20e.docx");
    // The ".zip" goes after the query, so the zip address is "/files/r%20e.docx?sig=1.zip": both
    // addresses then have the same path and differ in the query alone.
    QTest::newRow("query-zip-copy") << true << QByteArray("sig=1") << QByteArray("/files/r%20e.docx?sig=1");
    QTest::newRow("query-no-zip-copy") << false << QByteArray("sig=1") << QByteArray("/files/r%20e.docx?sig=1");
}

void tst_TestServer::files()
{
    QFETCH(bool, zipCopy);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, expectedFile);

    const QByteArray content = pattern(100000);
    KTestStore::Options options;
    options.zipCopy = zipCopy;
    options.fileQuery = query;
    const auto t = m_store->addTemplate("/dl?wdid=1", "r e.docx", content, options);
    QCOMPARE(t.file, expectedFile);
    QCOMPARE(t.zip, expectedFile + ".zip");

    const Fetched plain = fetch(*m_nam, m_server->url(t.file));
    QCOMPARE(plain.error, QNetworkReply::NoError);
    QCOMPARE(plain.body, content);

    const Fetched zipped = fetch(*m_nam, m_server->url(t.zip));
    if (zipCopy) {
        QCOMPARE(zipped.error, QNetworkReply::NoError);
        QCOMPARE(zipped.values("Content-Type"), QList<QByteArray>() << "application/zip");
        const auto entries = unzip(zipped.body);
        QCOMPARE(entries.size(), 1);
        // The entry carries the file name as given, with its space, while the address has "%20".
        QCOMPARE(entries.first().first, QString("r e.docx"));
        QCOMPARE(entries.first().second, content);
    } else {
        QCOMPARE(zipped.error, QNetworkReply::ContentNotFoundError);
        QCOMPARE(zipped.status, 404);
        QCOMPARE(zipped.body, QByteArray());
    }
    // Counting by whole target keeps the two apart even in the query rows, where the path is the
    // same. One request each also shows that the client did not ask again.
    QCOMPARE(m_server->requestCount(t.zip), 1);
    QCOMPARE(m_server->requestCount(t.file), 1);
}

void tst_TestServer::redirectChain()
{
    // Four redirects are the link and three hops. The loop therefore fetches five times: the link,
    // three hop addresses with ".zip" appended, and the zipped file, which answers 200.
    const auto t = m_store->addRedirectChain("/chain?wdid=3", 4, "c.docx", "chained");
    // Each hop's ".zip" address answers like the hop, as a downloader appends it.
    QUrl url = m_server->url(t.link);
    int redirects = 0;
    for (;;) {
        const Fetched f = fetch(*m_nam, url);
        QCOMPARE(f.error, QNetworkReply::NoError);
        if (f.status != 302) {
            QCOMPARE(f.status, 200);
            // value(0) of an empty list is an empty pair, so an archive that cannot be read fails
            // this comparison and does not crash the test.
            QCOMPARE(unzip(f.body).value(0).second, QByteArray("chained"));
            break;
        }
        ++redirects;
        // Stops a chain that leads back to itself, which would otherwise keep the loop running.
        QVERIFY2(redirects <= 4, qPrintable(QStringLiteral("redirected %1 times").arg(redirects)));
        url = QUrl(QString::fromLatin1(f.values("Location").value(0) + ".zip"));
    }
    QCOMPARE(redirects, 4);
    QCOMPARE(m_server->lastRequest().target, t.zip);
}

void tst_TestServer::fixedRepliesAndRecords()
{
    KTestServer::Reply page = KTestServer::Reply::content("<p>home</p>", "text/html; charset=utf-8");
    page.header("Cache-Control", "max-age=3600").header("Set-Cookie", "a=1; Max-Age=600").header("Set-Cookie", "b=2");
    m_server->setReply("/home", page);
    m_server->setHandler("/echo", [](const KTestServer::Request& r) {
        // The answer shows what the server parsed: the query is handed over undecoded, "%20" and
        // all, and the header is found although it was sent as "X-Probe". For the request below
        // that gives "x=%20y|c=3".
        return KTestServer::Reply::content(r.query + '|' + r.header("x-probe"), "text/plain");
    });

    const Fetched home = fetch(*m_nam, m_server->url("/home?v=1&type=vrd"),
                               {{"User-Agent", "quireo"}, {"Cookie", "s=9"}});
    QCOMPARE(home.error, QNetworkReply::NoError);
    QCOMPARE(home.body, QByteArray("<p>home</p>"));
    QCOMPARE(home.values("Content-Type"), QList<QByteArray>() << "text/html; charset=utf-8");
    QCOMPARE(home.values("Cache-Control"), QList<QByteArray>() << "max-age=3600");
    // QNetworkReply folds repeated headers into one value.
    QCOMPARE(home.values("Set-Cookie"), QList<QByteArray>() << "a=1; Max-Age=600\nb=2");

    const Fetched echo = fetch(*m_nam, m_server->url("/echo?x=%20y"), {{"X-Probe", "c=3"}});
    QCOMPARE(echo.body, QByteArray("x=%20y|c=3"));
    const Fetched missing = fetch(*m_nam, m_server->url("/nothing"));
    QCOMPARE(missing.error, QNetworkReply::ContentNotFoundError);

    // The request for "/nothing" is recorded as well, although it got a 404.
    QCOMPARE(m_server->requestCount(), 3);
    QCOMPARE(m_server->requestCount("/home"), 1);
    // A name without a query counts requests for that path with whatever query; a name with one
    // must match the whole target, so "/home?v=1" finds nothing.
    QCOMPARE(m_server->requestCount("/home?v=1&type=vrd"), 1);
    QCOMPARE(m_server->requestCount("/home?v=1"), 0);
    const KTestServer::Request last = m_server->lastRequest("/home");
    QCOMPARE(last.method, QByteArray("GET"));
    QCOMPARE(last.path, QByteArray("/home"));
    QCOMPARE(last.query, QByteArray("v=1&type=vrd"));
    QCOMPARE(last.header("user-agent"), QByteArray("quireo"));
    QCOMPARE(last.header("Cookie"), QByteArray("s=9"));
    QVERIFY(!last.hasHeader("REMOTE_ADDR"));
    QVERIFY(!m_server->lastRequest("/elsewhere").isValid());

    m_server->clearRequests();
    QCOMPARE(m_server->requestCount(), 0);
}

void tst_TestServer::framing_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("generated");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<qint64>("size");

    // The column holds an int, so the enum needs no metatype of its own; framing() casts it back.
    const int length = int(KTestServer::Framing::Length);
    const int chunked = int(KTestServer::Framing::Chunked);
    const int untilClose = int(KTestServer::Framing::UntilClose);
    QTest::newRow("length") << length << false << 0 << qint64(300000);
    QTest::newRow("length-generated") << length << true << 0 << qint64(5000000);
    QTest::newRow("length-empty") << length << false << 0 << qint64(0);
    QTest::newRow("chunked") << chunked << false << 0 << qint64(300000);
    QTest::newRow("chunked-generated-slow") << chunked << true << 5 << qint64(300000);
    QTest::newRow("chunked-empty") << chunked << false << 0 << qint64(0);
    QTest::newRow("until-close") << untilClose << false << 0 << qint64(300000);
    QTest::newRow("until-close-slow") << untilClose << false << 5 << qint64(300000);
}

void tst_TestServer::framing()
{
    QFETCH(int, framing);
    QFETCH(bool, generated);
    QFETCH(int, delayMs);
    QFETCH(qint64, size);

    const QByteArray expected = pattern(size);
    KTestServer::Reply r;
    r.framing = KTestServer::Framing(framing);
    r.delayMs = delayMs;
    r.header("Content-Type", "application/octet-stream");
    if (generated) {
        r.size = size;
        // The bytes follow from the absolute offset and nothing is kept between calls, so the
        // server may ask for pieces of any size. Offset 24 gives 24 % 23 = 1, a 'b', the same
        // letter pattern() has there.
        r.fill = [](qint64 offset, char* dst, qint64 n) {
            for (qint64 i = 0; i < n; ++i)
                dst[i] = char('a' + (offset + i) % 23);
        };
    } else {
        r.body = expected;
    }
    m_server->setReply("/body", r);

    const Fetched f = fetch(*m_nam, m_server->url("/body"));
    QCOMPARE(f.error, QNetworkReply::NoError);
    // Sizes come first, so a truncated body is reported as two numbers.
    QCOMPARE(f.body.size(), expected.size());
    QCOMPARE(f.body, expected);
    // Each framing must show in the headers: Length sends Content-Length, even for an empty body,
    // Chunked sends Transfer-Encoding, and UntilClose sends neither, which makes both comparisons
    // false against false.
    const bool lengthSent = !f.values("Content-Length").isEmpty();
    QCOMPARE(lengthSent, r.framing == KTestServer::Framing::Length);
    QCOMPARE(f.values("Transfer-Encoding").value(0) == "chunked",
             r.framing == KTestServer::Framing::Chunked);
}

void tst_TestServer::brokenBodies_data()
{
    QTest::addColumn<qint64>("resetAfter");
    QTest::addColumn<qint64>("stallAfter");

    // -1 switches a fault off, so each row has just one. With chunkBytes at 300, the 1000 bytes
    // are no multiple of a piece (900, then 1200), and the break falls inside one.
    QTest::newRow("reset-mid-body") << qint64(1000) << qint64(-1);
    QTest::newRow("reset-before-body") << qint64(0) << qint64(-1);
    QTest::newRow("stall-until-timeout") << qint64(-1) << qint64(1000);
}

void tst_TestServer::brokenBodies()
{
    QFETCH(qint64, resetAfter);
    QFETCH(qint64, stallAfter);

    KTestServer::Reply r = KTestServer::Reply::content(pattern(100000), "application/octet-stream");
    r.chunkBytes = 300;
    r.resetAfter = resetAfter;
    r.stallAfter = stallAfter;
    // Far below the 30 seconds fetch() waits, so a stalled reply has to end by the server's own
    // doing.
    r.stallMs = 200;
    m_server->setReply("/broken", r);

    const Fetched f = fetch(*m_nam, m_server->url("/broken"));
    // Qt may end a reset reply without an error but short of its length.
    QVERIFY2(f.error != QNetworkReply::NoError || f.body.size() < 100000, "a broken body must not look complete");
    // The check above would also accept a reply that hung, since fetch() then reports
    // TimeoutError; this one rules that out.
    QVERIFY2(f.error != QNetworkReply::TimeoutError, "the broken reply timed out instead of ending");
    // The server still serves others.
    m_server->setReply("/ok", KTestServer::Reply::content("fine", "text/plain"));
    QCOMPARE(fetch(*m_nam, m_server->url("/ok")).body, QByteArray("fine"));
}

void tst_TestServer::stallEndsWhenServerStops()
{
    KTestServer::Reply r = KTestServer::Reply::content(pattern(10000), "application/octet-stream");
    r.stallAfter = 100;
    // Ten minutes, longer than the test waits anywhere, so that nothing but stop() can end the
    // reply in time.
    r.stallMs = 600000;
    m_server->setReply("/stall", r);

    const ReplyPtr reply = get(*m_nam, QNetworkRequest(m_server->url("/stall")));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The arrival of 100 bytes shows that the server has reached the stall; stopping earlier could
    // hit the reply before its body began.
    QTRY_VERIFY_WITH_TIMEOUT(reply->bytesAvailable() >= 100, 10000);
    QCOMPARE(finished.count(), 0);

    m_server->stop();
    QVERIFY2(hptest::waitForSignal(finished), "the stalled reply did not end with the server");
    // Qt may end a reset reply without an error but short of its length.
    QVERIFY2(reply->error() != QNetworkReply::NoError || reply->readAll().size() < 10000,
             "a stalled body must not look complete");
}

void tst_TestServer::headersDelayEndsWhenServerStops()
{
    KTestServer::Reply r = KTestServer::Reply::content("late", "text/plain");
    r.headersDelayMs = 600000;
    m_server->setReply("/late", r);

    const ReplyPtr reply = get(*m_nam, QNetworkRequest(m_server->url("/late")));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QSignalSpy meta(reply.get(), &QNetworkReply::metaDataChanged);
    // The server records a request before its delay is over, so the count tells that the answer is
    // now being held back. Then 100 ms give an answer sent too early the time to show up.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount("/late"), 1, 10000);
    QTest::qWait(100);
    QVERIFY(finished.isEmpty());
    // metaDataChanged comes with the headers, so an empty spy shows that not even those were sent.
    QVERIFY(meta.isEmpty());

    m_server->stop();
    QVERIFY(hptest::waitForSignal(finished));
    QVERIFY2(reply->readAll() != "late", "the delayed answer must not arrive after the stop");
}

void tst_TestServer::gzipBodies_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("identity");
    QTest::newRow("length-inflated-by-qt") << int(KTestServer::Framing::Length) << false;
    QTest::newRow("length-identity-asked") << int(KTestServer::Framing::Length) << true;
    QTest::newRow("chunked-inflated-by-qt") << int(KTestServer::Framing::Chunked) << false;
    QTest::newRow("chunked-identity-asked") << int(KTestServer::Framing::Chunked) << true;
}

void tst_TestServer::gzipBodies()
{
    QFETCH(int, framing);
    QFETCH(bool, identity);
    const QByteArray plain = pattern(200000);
    KTestServer::Reply r = KTestServer::Reply::content(plain, "application/octet-stream");
    r.framing = KTestServer::Framing(framing);
    // The body is packed whatever the request accepts: the identity rows still expect gzip bytes
    // and a Content-Encoding header.
    r.gzip = true;
    m_server->setReply("/gz", r);

    KTestServer::Headers headers;
    if (identity)
        headers.append(KTestServer::Header("Accept-Encoding", "identity"));
    const Fetched f = fetch(*m_nam, m_server->url("/gz"), headers);
    QCOMPARE(f.error, QNetworkReply::NoError);
    // The comparison below needs gzip() to give the same bytes for the same input. The repeating
    // pattern must shrink below a tenth, here under 20000 bytes, which shows that it was really
    // compressed.
    const QByteArray packed = KTestServer::gzip(plain);
    QVERIFY2(packed.size() < plain.size() / 10, qPrintable(QString::number(packed.size())));
    // Qt inflates what it did not ask for itself; otherwise the bytes are the server's.
    if (identity) {
        QVERIFY(f.body == packed);
        QCOMPARE(f.values("Content-Encoding").value(0), QByteArray("gzip"));
        // The length on the wire is that of the packed bytes. Chunked rows have none to compare.
        if (r.framing == KTestServer::Framing::Length)
            QCOMPARE(f.values("Content-Length").value(0), QByteArray::number(packed.size()));
    } else {
        QVERIFY(f.body == plain);
    }
}

void tst_TestServer::stopAndRestart()
{
    m_server->setReply("/home", KTestServer::Reply::content("up", "text/html"));
    QCOMPARE(fetch(*m_nam, m_server->url("/home")).body, QByteArray("up"));
    const quint16 port = m_server->port();

    // A keep-alive connection from the first request is closed with the server.
    m_server->stop();
    QVERIFY(!m_server->isRunning());
    QCOMPARE(fetch(*m_nam, m_server->url("/home")).error, QNetworkReply::ConnectionRefusedError);
    // The refused request never reached the server, so the count stays at 1, and the records are
    // still there after stop().
    QCOMPARE(m_server->requestCount("/home"), 1);

    QVERIFY(m_server->start());
    // The same port again means that addresses handed out before the stop stay valid. The reply
    // for "/home" and the request records outlast the restart too, hence the 2 below.
    QCOMPARE(m_server->port(), port);
    QCOMPARE(fetch(*m_nam, m_server->url("/home")).body, QByteArray("up"));
    QCOMPARE(m_server->requestCount("/home"), 2);

    const quint16 closed = KTestServer::closedPort();
    QVERIFY(closed != 0);
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/").arg(closed));
    QCOMPARE(fetch(*m_nam, refused).error, QNetworkReply::ConnectionRefusedError);
}

void tst_TestServer::passedSocket_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("address");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("served");
    QTest::newRow("listening-loopback") << int(SOCK_STREAM) << quint32(INADDR_LOOPBACK) << true << true;
    // Served, it would reach every network the machine is on.
    QTest::newRow("any-address") << int(SOCK_STREAM) << quint32(INADDR_ANY) << true << false;
    // Bound but without listen(), this socket could accept no connection, so startOnSocket() has
    // to refuse it.
    QTest::newRow("not-listening") << int(SOCK_STREAM) << quint32(INADDR_LOOPBACK) << false << false;
    QTest::newRow("datagram") << int(SOCK_DGRAM) << quint32(INADDR_LOOPBACK) << false << false;
}

void tst_TestServer::passedSocket()
{
    QFETCH(int, type);
    QFETCH(quint32, address);
    QFETCH(bool, listening);
    QFETCH(bool, served);
    const int fd = boundSocket(type, address, listening);
    QVERIFY2(fd >= 0, strerror(errno));
    KTestServer server;
    server.setReply("/home", KTestServer::Reply::content("passed", "text/html"));
    QCOMPARE(server.startOnSocket(fd), served);
    if (!served) {
        // A refused descriptor stays the caller's, so it must still be open here, and the test
        // closes it itself. F_GETFD fails on a closed descriptor.
        QVERIFY2(fcntl(fd, F_GETFD) != -1, "a refused socket was closed");
        ::close(fd);
        return;
    }
    // Asked while the descriptor is open, as stop() closes it.
    const quint16 port = socketPort(fd);
    QCOMPARE(server.port(), port);
    QCOMPARE(fetch(*m_nam, server.url("/home")).body, QByteArray("passed"));
    server.stop();
    // Once accepted, the descriptor belongs to the server. This check has to come before the next
    // fetch, whose new socket could get the same number and make a closed descriptor look open.
    QVERIFY2(fcntl(fd, F_GETFD) == -1, "stop() left the passed socket open");
    QCOMPARE(fetch(*m_nam, server.url("/home")).error, QNetworkReply::ConnectionRefusedError);
}

HP_TEST_MAIN(tst_TestServer)
#include "tst_testserver.moc"
