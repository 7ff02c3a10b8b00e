#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "download/kunzip.h"

#include "hptest.h"
#include "kfilesizelimit.h"
#include "ktestserver.h"
#include "kteststore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

const QByteArray kOld = "the good file from before";

// Bytes that do not compress, so that a body takes many reads.
QByteArray noise(int size, quint32 seed = 7)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = char(x >> 24);
    }
    return b;
}

QString md5Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace

class tst_KDownloader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void protocol_data();
    void protocol();
    void lowerCaseLocation();
    void redirectBound_data();
    void redirectBound();
    void progress_data();
    void progress();
    void checksumShortcut_data();
    void checksumShortcut();
    void oneDownloadPerTemplate();
    void cancel();
    void taskBound();
    void collections_data();
    void collections();
    void unpacking_data();
    void unpacking();
    void writeFailure_data();
    void writeFailure();

private:
    QUrl link(const QByteArray& target, const QByteArray& wdid) const
    {
        return m_server.url(target + "?act=dl&wdid=" + wdid);
    }
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    // Starts a download and waits for its signal; false when none came.
    bool fetch(const QUrl& url, const QString& filePath, const QString& md5 = QString())
    {
        m_downloader->download(KDownloadRequest(url, filePath, md5));
        return hptest::waitForSignal(*m_spy, 1, 30000);
    }
    QStringList filesIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    KTestServer m_server;
    std::unique_ptr<KTestStore> m_store;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KDownloader> m_downloader;
    std::unique_ptr<QSignalSpy> m_spy;
};

void tst_KDownloader::initTestCase()
{
    QVERIFY(m_server.start());
}

void tst_KDownloader::init()
{
    // A fresh run of the server per row: a late retry of the previous row's
    // request cannot be counted in this one.
    m_server.stop();
    m_server.clearRoutes();
    m_server.clearRequests();
    QVERIFY(m_server.start());
    m_store = std::make_unique<KTestStore>(m_server);
    m_dir = std::make_unique<QTemporaryDir>(hptest::rootDir() + QStringLiteral("/tpl-XXXXXX"));
    QVERIFY(m_dir->isValid());
    m_downloader = std::make_unique<KDownloader>();
    m_spy = std::make_unique<QSignalSpy>(m_downloader.get(), &KDownloader::templateDownloaded);
}

void tst_KDownloader::cleanup()
{
    m_spy.reset();
    m_downloader.reset();
    m_dir.reset();
}

void tst_KDownloader::protocol_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("zipCopy");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("linkBody");
    QTest::addColumn<QByteArray>("fileQuery");
    QTest::addColumn<qint64>("resetAfter");
    QTest::addColumn<qint64>("stallAfter");
    QTest::addColumn<bool>("ok");
    // "content" stands for the template, "zipped" for its zip archive.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArrayList>("requests");

    const QByteArray f = "/files/x.docx";
    QTest::newRow("302-zip") << 302 << true << QByteArray() << QByteArray() << QByteArray() << qint64(-1)
                             << qint64(-1) << true << QByteArray("content")
                             << QByteArrayList {"/link", f + ".zip"};
    QTest::newRow("302-no-zip") << 302 << false << QByteArray() << QByteArray() << QByteArray() << qint64(-1)
                                << qint64(-1) << true << QByteArray("content")
                                << QByteArrayList {"/link", f + ".zip", f};
    QTest::newRow("301-zip") << 301 << true << QByteArray() << QByteArray() << QByteArray() << qint64(-1)
                             << qint64(-1) << true << QByteArray("content")
                             << QByteArrayList {"/link", f + ".zip"};
    QTest::newRow("301-no-zip") << 301 << false << QByteArray() << QByteArray() << QByteArray() << qint64(-1)
                                << qint64(-1) << true << QByteArray("content")
                                << QByteArrayList {"/link", f + ".zip", f};
    QTest::newRow("404-both") << 302 << false << QByteArray("/missing/x.docx") << QByteArray() << QByteArray()
                              << qint64(-1) << qint64(-1) << false << QByteArray()
                              << QByteArrayList {"/link", "/missing/x.docx.zip", "/missing/x.docx"};
    QTest::newRow("303-body-kept") << 303 << true << QByteArray() << QByteArray("see other") << QByteArray()
                                   << qint64(-1) << qint64(-1) << true << QByteArray("see other")
                                   << QByteArrayList {"/link"};
    QTest::newRow("307-body-kept") << 307 << true << QByteArray() << QByteArray("temporary") << QByteArray()
                                   << qint64(-1) << qint64(-1) << true << QByteArray("temporary")
                                   << QByteArrayList {"/link"};
    QTest::newRow("303-empty") << 303 << true << QByteArray() << QByteArray() << QByteArray() << qint64(-1)
                               << qint64(-1) << false << QByteArray() << QByteArrayList {"/link"};
    QTest::newRow("307-empty") << 307 << true << QByteArray() << QByteArray() << QByteArray() << qint64(-1)
                               << qint64(-1) << false << QByteArray() << QByteArrayList {"/link"};
    // The upper-case suffix gets no second one and still means "unpack".
    QTest::newRow("location-ends-ZIP") << 302 << true << QByteArray("/files/x.ZIP") << QByteArray()
                                       << QByteArray() << qint64(-1) << qint64(-1) << true
                                       << QByteArray("content") << QByteArrayList {"/link", "/files/x.ZIP"};
    QTest::newRow("target-with-query") << 302 << true << QByteArray() << QByteArray() << QByteArray("sig=1")
                                       << qint64(-1) << qint64(-1) << true << QByteArray("content")
                                       << QByteArrayList {"/link", f + "?sig=1.zip"};
    QTest::newRow("non-http-redirect") << 302 << true << QByteArray("file:///etc/hostname") << QByteArray()
                                       << QByteArray() << qint64(-1) << qint64(-1) << false << QByteArray()
                                       << QByteArrayList {"/link"};
    QTest::newRow("reset-mid-body") << 302 << false << QByteArray() << QByteArray() << QByteArray()
                                    << qint64(100000) << qint64(-1) << false << QByteArray()
                                    << QByteArrayList {"/link", f + ".zip", f};
    QTest::newRow("reset-mid-zip") << 302 << true << QByteArray() << QByteArray() << QByteArray()
                                   << qint64(100000) << qint64(-1) << false << QByteArray()
                                   << QByteArrayList {"/link", f + ".zip"};
    QTest::newRow("stalled-body") << 302 << false << QByteArray() << QByteArray() << QByteArray() << qint64(-1)
                                  << qint64(100000) << false << QByteArray()
                                  << QByteArrayList {"/link", f + ".zip", f};
}

void tst_KDownloader::protocol()
{
    QFETCH(int, status);
    QFETCH(bool, zipCopy);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, linkBody);
    QFETCH(QByteArray, fileQuery);
    QFETCH(qint64, resetAfter);
    QFETCH(qint64, stallAfter);
    QFETCH(bool, ok);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArrayList, requests);

    const QByteArray content = noise(300000);
    KTestStore::Options options;
    options.redirectStatus = status;
    options.zipCopy = zipCopy;
    options.location = location;
    options.linkBody = linkBody;
    options.fileQuery = fileQuery;
    options.delivery.resetAfter = resetAfter;
    options.delivery.stallAfter = stallAfter;
    options.delivery.stallMs = 300;
    const KTestStore::Template t = m_store->addTemplate("/link", QStringLiteral("x.docx"), content, options);
    if (location == "/files/x.ZIP")
        m_store->addFile(location, t.zipped);

    const QString target = path(QStringLiteral("x.docx"));
    QVERIFY(hptest::writeFile(target, kOld));
    QVERIFY(fetch(link("/link", "41"), target));

    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(0).toString(), target);
    QCOMPARE(m_spy->at(0).at(1).toBool(), ok);
    const QByteArray expected = !ok ? kOld : stored == "content" ? content : stored;
    QCOMPARE(hptest::readFile(target), expected);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("x.docx")});
    QCOMPARE(m_downloader->records()->localPath(QStringLiteral("41")), ok ? target : QString());
    QVERIFY(m_downloader->records()->tasks().isEmpty());

    QByteArrayList seen;
    for (const KTestServer::Request& r : m_server.requests()) {
        const int link = r.target.indexOf("?act=dl");
        const QByteArray target = link < 0 ? r.target : r.target.left(link);
        // Qt sends a request again when a kept-alive connection closes under
        // it, so only the first request of each address counts.
        if (!seen.contains(target))
            seen << target;
        QCOMPARE(r.header("User-Agent"), QByteArray("quireo"));
    }
    QCOMPARE(seen, requests);
}

void tst_KDownloader::lowerCaseLocation()
{
    const QByteArray content = noise(1000);
    KTestStore::Options options;
    options.locationName = "location";
    m_store->addTemplate("/link", QStringLiteral("x.docx"), content, options);
    const QString target = path(QStringLiteral("x.docx"));
    QVERIFY(fetch(link("/link", "42"), target));
    QCOMPARE(m_spy->count(), 1);
    QVERIFY(m_spy->at(0).at(1).toBool());
    QCOMPARE(hptest::readFile(target), content);
}

void tst_KDownloader::redirectBound_data()
{
    QTest::addColumn<int>("redirects");
    QTest::addColumn<bool>("ok");
    QTest::newRow("one") << 1 << true;
    QTest::newRow("ten") << 10 << true;
    QTest::newRow("eleven") << 11 << false;
}

void tst_KDownloader::redirectBound()
{
    QFETCH(int, redirects);
    QFETCH(bool, ok);
    m_store->addRedirectChain("/chain", redirects, QStringLiteral("c.docx"), "chained");
    const QString target = path(QStringLiteral("c.docx"));
    QVERIFY(fetch(link("/chain", "7"), target));
    QCOMPARE(m_spy->at(0).at(1).toBool(), ok);
    QCOMPARE(QFile::exists(target), ok);
    if (ok)
        QCOMPARE(hptest::readFile(target), QByteArray("chained"));
    // Nothing is requested after the last redirect that was refused.
    QCOMPARE(m_server.requestCount(), ok ? redirects + 1 : redirects);
}

void tst_KDownloader::progress_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("announced");
    QTest::newRow("with-length") << int(KTestServer::Framing::Length) << true;
    QTest::newRow("chunked") << int(KTestServer::Framing::Chunked) << false;
    QTest::newRow("until-close") << int(KTestServer::Framing::UntilClose) << false;
}

void tst_KDownloader::progress()
{
    QFETCH(int, framing);
    QFETCH(bool, announced);
    const QByteArray content = noise(200000);
    KTestStore::Options options;
    options.zipCopy = false;
    options.delivery.framing = KTestServer::Framing(framing);
    options.delivery.chunkBytes = 10000;
    options.delivery.delayMs = 20;
    m_store->addTemplate("/slow", QStringLiteral("s.docx"), content, options);

    QList<int> seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        for (const KDownloadTask& t : m_downloader->records()->tasks())
            seen << t.percent;
    });
    poll.start(5);
    const QString target = path(QStringLiteral("s.docx"));
    QVERIFY(fetch(link("/slow", "9"), target));
    poll.stop();

    QVERIFY(m_spy->at(0).at(1).toBool());
    QCOMPARE(hptest::readFile(target), content);
    QVERIFY(!seen.isEmpty());
    const bool grew = std::any_of(seen.cbegin(), seen.cend(), [](int p) { return p > 0; });
    QCOMPARE(grew, announced);
    QVERIFY(std::all_of(seen.cbegin(), seen.cend(), [](int p) { return p >= 0 && p <= 100; }));
}

void tst_KDownloader::checksumShortcut_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<bool>("shortcut");
    QTest::newRow("lower-case") << md5Of(kOld) << true;
    QTest::newRow("upper-case") << md5Of(kOld).toUpper() << true;
    QTest::newRow("mismatch") << md5Of("something else") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_KDownloader::checksumShortcut()
{
    QFETCH(QString, md5);
    QFETCH(bool, shortcut);
    m_store->addTemplate("/sum", QStringLiteral("m.docx"), "fresh");
    const QString target = path(QStringLiteral("m.docx"));
    QVERIFY(hptest::writeFile(target, kOld));

    m_downloader->download(KDownloadRequest(link("/sum", "5"), target, md5));
    // The answer from disk comes inside the call.
    QCOMPARE(m_spy->count(), shortcut ? 1 : 0);
    QVERIFY(hptest::waitForSignal(*m_spy));
    QCOMPARE(m_spy->at(0).at(0).toString(), target);
    QVERIFY(m_spy->at(0).at(1).toBool());
    QCOMPARE(hptest::readFile(target), shortcut ? kOld : QByteArray("fresh"));
    QCOMPARE(m_server.requestCount(), shortcut ? 0 : 2);
    QCOMPARE(m_downloader->records()->localPath(QStringLiteral("5")), target);
}

void tst_KDownloader::oneDownloadPerTemplate()
{
    KTestStore::Options slow;
    slow.delivery.stallAfter = 1000;
    slow.delivery.stallMs = 400;
    slow.zipCopy = false;
    m_store->addTemplate("/a", QStringLiteral("a.docx"), noise(5000), slow);
    m_store->addTemplate("/b", QStringLiteral("b.docx"), noise(5000), slow);

    m_downloader->download(KDownloadRequest(link("/a", "1"), path(QStringLiteral("a.docx")), QString()));
    m_downloader->download(KDownloadRequest(link("/b", "2"), path(QStringLiteral("b.docx")), QString()));
    m_downloader->download(KDownloadRequest(link("/a", "1"), path(QStringLiteral("other.docx")), QString()));

    const KDownloadRecords* records = m_downloader->records();
    QCOMPARE(records->tasks().size(), 2);
    QCOMPARE(records->displayEntries().size(), 2);
    QCOMPARE(records->displayEntries().at(0).wdid, QStringLiteral("1"));
    QCOMPARE(records->displayEntries().at(0).filePath, path(QStringLiteral("other.docx")));
    QVERIFY(hptest::waitForSignal(*m_spy, 2, 30000));
    QTest::qWait(100);
    QCOMPARE(m_spy->count(), 2);
    QCOMPARE(m_server.requestCount("/a"), 1);
}

void tst_KDownloader::cancel()
{
    KTestStore::Options stalled;
    stalled.zipCopy = false;
    // Qt reports progress at most every 100 ms: a few slow chunks first.
    stalled.delivery.chunkBytes = 1000;
    stalled.delivery.delayMs = 50;
    stalled.delivery.stallAfter = 5000;
    stalled.delivery.stallMs = 5000;
    m_store->addTemplate("/stall", QStringLiteral("c.docx"), noise(10000), stalled);
    const QString target = path(QStringLiteral("c.docx"));
    QVERIFY(hptest::writeFile(target, kOld));

    m_downloader->download(KDownloadRequest(link("/stall", "3"), target, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/files/c.docx"), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_downloader->records()->tasks().value(0).percent > 0, 10000);

    QVERIFY(m_downloader->records()->cancel(QStringLiteral("3")));
    QVERIFY(!m_downloader->records()->cancel(QStringLiteral("3")));
    QTest::qWait(200);
    QCOMPARE(m_spy->count(), 0);
    QVERIFY(m_downloader->records()->tasks().isEmpty());
    QCOMPARE(hptest::readFile(target), kOld);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("c.docx")});
}

void tst_KDownloader::taskBound()
{
    QLoggingCategory::setFilterRules(QStringLiteral("homepage.download.warning=false"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    m_server.setHandler("/bound", [](const KTestServer::Request&) { return KTestServer::Reply::notFound(); });
    const int n = KDownloadRecords::MaxTasks + 1;
    for (int i = 0; i < n; ++i)
        m_downloader->download(KDownloadRequest(link("/bound", QByteArray::number(i)),
                                                path(QStringLiteral("t%1.docx").arg(i)), QString()));
    QCOMPARE(m_downloader->records()->tasks().size(), KDownloadRecords::MaxTasks);
    QCOMPARE(m_downloader->records()->tasks().first().wdid, QStringLiteral("1"));

    QVERIFY(hptest::waitForSignal(*m_spy, KDownloadRecords::MaxTasks, 60000));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/bound"), n, 30000);
    QTest::qWait(200);
    QCOMPARE(m_spy->count(), KDownloadRecords::MaxTasks);
    // The dropped oldest one ran on, and its end is not reported.
    for (const QList<QVariant>& s : qAsConst(*m_spy)) {
        QVERIFY(s.at(0).toString() != path(QStringLiteral("t0.docx")));
        QVERIFY(!s.at(1).toBool());
    }
    QVERIFY(m_downloader->records()->tasks().isEmpty());
}

void tst_KDownloader::collections_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("unpacked");
    const QString set = fileSetFolderName();
    QTest::newRow("collection") << set << QStringLiteral("x.docx") << QStringLiteral("x.zip") << false;
    QTest::newRow("collection-two-dots") << set << QStringLiteral("a.b.docx") << QStringLiteral("a.zip") << false;
    QTest::newRow("collection-no-dot") << set << QStringLiteral("readme") << QStringLiteral("readme") << false;
    QTest::newRow("elsewhere") << QStringLiteral("business") << QStringLiteral("x.docx")
                               << QStringLiteral("x.docx") << true;
    QTest::newRow("below-collection") << set + QStringLiteral("/sub") << QStringLiteral("x.docx")
                                      << QStringLiteral("x.docx") << true;
}

void tst_KDownloader::collections()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(bool, unpacked);
    const KTestStore::Template t = m_store->addTemplate("/set", name, "inner template");
    QVERIFY(QDir().mkpath(path(folder)));
    const QString requested = path(folder + QLatin1Char('/') + name);
    const QString expected = path(folder + QLatin1Char('/') + stored);

    QVERIFY(fetch(link("/set", "8"), requested));
    QCOMPARE(m_spy->at(0).at(0).toString(), expected);
    QVERIFY(m_spy->at(0).at(1).toBool());
    QCOMPARE(hptest::readFile(expected), unpacked ? t.content : t.zipped);
    QCOMPARE(filesIn(path(folder)), QStringList {stored});
    QCOMPARE(m_downloader->records()->localPath(QStringLiteral("8")), expected);
    QCOMPARE(m_downloader->records()->displayEntries().value(0).filePath, expected);
}

void tst_KDownloader::unpacking_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("stored");
    const QByteArray first = "the template itself";
    QTest::newRow("two-entries") << KTestStore::zip({{QStringLiteral("x.docx"), first},
                                                     {QStringLiteral("y.docx"), QByteArray("more")}})
                                 << false << QByteArray();
    QTest::newRow("empty-entry") << KTestStore::zip(QStringLiteral("x.docx"), QByteArray()) << true
                                 << QByteArray();
    QTest::newRow("not-a-zip") << QByteArray("PK\x03\x04 but nothing else") << false << QByteArray();
    QByteArray damaged = KTestStore::zip(QStringLiteral("x.docx"), noise(50000));
    for (int i = 100; i < 200; ++i)
        damaged[i] = char(~damaged.at(i));
    QTest::newRow("damaged-data") << damaged << false << QByteArray();
}

void tst_KDownloader::unpacking()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, ok);
    QFETCH(QByteArray, stored);
    KTestStore::Options options;
    options.zipCopy = false;
    const KTestStore::Template t = m_store->addTemplate("/pack", QStringLiteral("x.docx"), "plain", options);
    m_store->addFile(t.zip, archive);
    const QString target = path(QStringLiteral("x.docx"));
    QVERIFY(hptest::writeFile(target, kOld));

    QVERIFY(fetch(link("/pack", "6"), target));
    QCOMPARE(m_spy->at(0).at(1).toBool(), ok);
    QCOMPARE(hptest::readFile(target), ok ? stored : kOld);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("x.docx")});
    // A zipped copy that cannot be unpacked is a failure, not a reason to fetch the plain file.
    QCOMPARE(m_server.requestCount(t.file), 0);
}

void tst_KDownloader::writeFailure_data()
{
    QTest::addColumn<bool>("zipped");
    QTest::addColumn<bool>("existing");
    QTest::newRow("plain-over-existing") << false << true;
    QTest::newRow("plain-new") << false << false;
    QTest::newRow("unpacked-over-existing") << true << true;
    QTest::newRow("unpacked-new") << true << false;
}

void tst_KDownloader::writeFailure()
{
    QFETCH(bool, zipped);
    QFETCH(bool, existing);
    // Zeros pack small, so for the zipped copy the unpacking is what fails.
    const QByteArray content = zipped ? QByteArray(4 << 20, '\0') : noise(4 << 20);
    KTestStore::Options options;
    options.zipCopy = zipped;
    m_store->addTemplate("/big", QStringLiteral("big.docx"), content, options);
    const QString target = path(QStringLiteral("big.docx"));
    if (existing)
        QVERIFY(hptest::writeFile(target, kOld));

    {
        KFileSizeLimit limit(1 << 20);
        QVERIFY(limit.ok());
        QVERIFY(fetch(link("/big", "4"), target));
    }
    QVERIFY(!m_spy->at(0).at(1).toBool());
    QCOMPARE(QFile::exists(target), existing);
    if (existing)
        QCOMPARE(hptest::readFile(target), kOld);
    QCOMPARE(filesIn(m_dir->path()), existing ? QStringList {QStringLiteral("big.docx")} : QStringList());
}

HP_TEST_MAIN(tst_KDownloader)
#include "tst_kdownloader.moc"
