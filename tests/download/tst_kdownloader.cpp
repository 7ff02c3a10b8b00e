/*
 * Runs KDownloader against a local HTTP server and checks what a download leaves behind: the one
 * signal, the file at its target, the folder's other files, the records and the requests the
 * server saw. A typical test puts an older file at the target, sets up the server's answers
 * through KTestStore, starts a download with fetch() and then compares outcome, disk and records.
 * The server lives for the whole run, while its routes, the downloader, the signal spy and the
 * temporary folder are made anew for each row by init(). The _data slots run before init(), so
 * their rows carry plain values and placeholders that the test resolves later. Limits such as
 * timeouts, free space and write faults are injected, so that failures come quickly and on
 * purpose.
 */
#include "config/khomepagesettings.h"
#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "download/ktemplatefolder.h"
#include "storage/kdb.h"
#include "storage/kwrittenfiles.h"


#include "hptest.h"
#include "kwritefault.h"
#include "ktestserver.h"
#include "kteststore.h"
#include "zipfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QNetworkReply>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Lets writeFailure_data() use the enum itself as a column type; the other tables pass the reason
// as an int and cast it back.
Q_DECLARE_METATYPE(KDownloadFailure::Reason)

namespace {

// What an earlier download left at the target. A failed or cancelled download must leave exactly
// these bytes, so tests compare the target with this value to see that nothing was replaced.
const QByteArray kOld = "the good file from before";

// Bytes that do not compress, so that a body takes many reads.
QByteArray noise(int size, quint32 seed = 7)
{
    // The buffer may start uninitialized because the loop below writes every byte of it.
    QByteArray b(size, Qt::Uninitialized);
    // A linear congruential generator: the same size and seed give the same bytes on every run, so
    // a failing row can be repeated. Unsigned arithmetic wraps by definition, so the overflow in
    // the multiplication is intended.
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte, as the low bits of such a generator repeat after very few steps (the
        // lowest one just alternates) and would pack well. With seed 7 the first x is 7 * 1664525
        // + 1013904223 = 1025555898, whose top byte is 61.
        b[i] = char(x >> 24);
    }
    return b;
}

QString md5Of(const QByteArray& data)
{
    // toHex() gives lower-case digits; the rows that need an upper-case checksum call toUpper() on
    // this result.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// A small file system holding only the folder: its capacity less what the
// folder's files take (the download's own partial files included).
KFreeSpaceSource smallDisk(qint64 capacity)
{
    // The folder is measured again at each call, so free space shrinks while a partial file grows.
    // With a capacity of 1000 and one file of 300 bytes the answer is 700; it turns negative when
    // the files exceed the capacity. The capacity is captured by value because the function
    // outlives this call.
    return [capacity](const QString& folder) {
        qint64 used = 0;
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            used += f.size();
        return capacity - used;
    };
}

// Writes the little-endian value at offset of bytes.
void patch32(QByteArray& bytes, int offset, quint32 value)
{
    // Lowest byte first: 1000 is 0x3e8 and is written as e8 03 00 00. The four bytes from offset
    // on must already exist in the array.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xff);
}

// A one-entry archive whose headers claim other sizes than its data has.
QByteArray withClaimedSizes(QByteArray archive, quint32 packed, quint32 unpacked)
{
    // The first match of each signature is the right one because the archive holds a single entry,
    // with one local header and one central directory record.
    const int local = archive.indexOf(QByteArray("PK\x03\x04", 4));
    const int central = archive.indexOf(QByteArray("PK\x01\x02", 4));
    // An empty result marks an archive without the expected headers; archiveBounds() checks for it
    // first, so that a broken fixture is not mistaken for a refused archive.
    if (local < 0 || central < 0)
        return QByteArray();
    // The sizes stand at 18 and 22 in the local header and two bytes later in the central one,
    // which has an extra version field. Both places get the same claim, so the result does not
    // depend on which of them a reader consults. The data itself and its checksum stay as they
    // were.
    patch32(archive, local + 18, packed);
    patch32(archive, local + 22, unpacked);
    patch32(archive, central + 20, packed);
    patch32(archive, central + 24, unpacked);
    return archive;
}

// The collection folder's name in every shipped language comes from the catalogues.
const bool g_hookSet = (hptest::setPreAppHook(hptest::copyStagedCatalogues), true);

} // namespace

// Each slot with a _data twin runs once per row of that table, with init() before and cleanup()
// after every row. Tests therefore share nothing through the downloader or the folder, but they do
// share the database opened in initTestCase().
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
    void relativeRedirect_data();
    void relativeRedirect();
    void redirectBound_data();
    void redirectBound();
    void progress_data();
    void progress();
    void checksums_data();
    void checksums();
    void targets_data();
    void targets();
    void targetTakenMeanwhile();
    void linkAddresses_data();
    void linkAddresses();
    void encodings_data();
    void encodings();
    void deadline_data();
    void deadline();
    void trickle_data();
    void trickle();
    void waitingForAConnection();
    void failureReasons_data();
    void failureReasons();
    void freeSpace_data();
    void freeSpace();
    void archiveBounds_data();
    void archiveBounds();
    void oneDownloadPerTemplate();
    void cancel();
    void cancelCrossingTheEnd_data();
    void cancelCrossingTheEnd();
    void taskBound();
    void collections_data();
    void collections();
    void collectionOfAnotherLanguage_data();
    void collectionOfAnotherLanguage();
    void unpacking_data();
    void unpacking();
    void writeFailure_data();
    void writeFailure();

private:
    QUrl link(const QByteArray& target, const QByteArray& wdid) const
    {
        // The wdid in the query is the id under which the tests later look up the task and its
        // file: after link("/link", "41") the stored path is asked for with localPath("41").
        return m_server.url(target + "?act=dl&wdid=" + wdid);
    }
    // Gives an absolute path inside the row's temporary folder. It needs m_dir, which init()
    // creates, so it cannot be used from a _data slot.
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    // A file the product downloaded earlier.
    static bool writeOwn(const QString& path, const QByteArray& content)
    {
        // The record holds the checksum of the content written here. A file counts as the
        // product's own as long as its bytes still match that record, so a test that wants a
        // changed file overwrites it afterwards without recording it. If the write fails, nothing
        // is recorded and the result is false.
        KWrittenFiles::Entry e;
        e.path = path;
        e.md5 = KWrittenFiles::md5Hex(content);
        e.wdid = QStringLiteral("earlier");
        return hptest::writeFile(path, content) && KWrittenFiles::instance()->record(e);
    }
    // Starts a download and waits for its signal; false when none came.
    bool fetch(const QUrl& url, const QString& filePath, const QString& md5 = QString())
    {
        // A true result says that some end was reported, not that the download succeeded; callers
        // check the flag in the signal themselves. The spy exists since init(), so a signal sent
        // from inside download() is counted too.
        m_downloader->download(KDownloadRequest(url, filePath, md5));
        return hptest::waitForSignal(*m_spy, 1, 30000);
    }
    QStringList filesIn(const QString& folder) const
    {
        // Hidden and system entries are included so that a forgotten partial file shows up in the
        // comparison. The list comes sorted by name, which the expected lists rely on.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // "ok", or "failed" with the reason and folder, of the i-th report.
    QString outcome(int i) const
    {
        // Argument 1 of the signal is the success flag, argument 2 the failure. The index must
        // belong to a signal already received, since at() does not allow for a missing one.
        if (m_spy->at(i).at(1).toBool())
            return QStringLiteral("ok");
        const KDownloadFailure f = failureAt(i);
        return QStringLiteral("failed, reason %1 %2").arg(int(f.reason)).arg(f.folder);
    }
    KDownloadFailure failureAt(int i) const
    {
        // value(2) yields an invalid variant when the argument is missing, and the cast then gives
        // a default-made failure instead of stopping the program.
        return qvariant_cast<KDownloadFailure>(m_spy->at(i).value(2));
    }
    // The records as the signal finds them: "findTask|downList" per signal.
    void watchRecordsAtSignal(const QString& wdid)
    {
        // To be called before the download starts. The slot runs inside the emission, so it sees
        // the records as any other receiver would at that moment. "-1|" means that the task is no
        // longer found and that the list of running downloads is empty.
        connect(m_downloader.get(), &KDownloader::templateDownloaded, this, [this, wdid] {
            m_atSignal << QString::number(m_downloader->records()->findTask(wdid)) + QLatin1Char('|')
                              + m_downloader->records()->downListJson(10);
        });
    }

    // Declared first so that it is destroyed last: the store is built on the server, and the
    // downloader talks to it.
    KTestServer m_server;
    std::unique_ptr<KTestStore> m_store;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The spy below watches this object and is declared after it, so it also goes first when the
    // members are destroyed without cleanup().
    std::unique_ptr<KDownloader> m_downloader;
    std::unique_ptr<QSignalSpy> m_spy;
    // One string per signal, filled by watchRecordsAtSignal() and emptied in init(). Comparing it
    // with a one-element list also proves that exactly one signal came.
    QStringList m_atSignal;
};

void tst_KDownloader::initTestCase()
{
    // The database is opened once and keeps its records from row to row. Rows do not meet each
    // other's records of written files because each works in a temporary folder with a name of its
    // own.
    QVERIFY(KDB::instance()->open(homepageDbPath()));
    QVERIFY(KWrittenFiles::instance()->ensureTable());
    QVERIFY(m_server.start());
}

void tst_KDownloader::init()
{
    // A fresh run of the server per row: a late retry of the previous row's
    // request cannot be counted in this one.
    m_server.stop();
    m_server.clearRoutes();
    m_server.clearRequests();
    // The server is started again before the store is built on it, since the store's templates and
    // the links need a listening server and its address.
    QVERIFY(m_server.start());
    m_store = std::make_unique<KTestStore>(m_server);
    // A fresh folder per row is what allows tests to compare the complete list of files in it,
    // instead of looking for single names.
    m_dir = std::make_unique<QTemporaryDir>(hptest::rootDir() + QStringLiteral("/tpl-XXXXXX"));
    QVERIFY(m_dir->isValid());
    m_downloader = std::make_unique<KDownloader>();
    // A connection that a busy machine leaves hanging ends well within the test's wait.
    m_downloader->setTransferTimeout(10000);
    // Must exist before any download starts: a file already on disk, or a request the records
    // cannot take, is reported from inside download(), and a spy made later would miss it.
    m_spy = std::make_unique<QSignalSpy>(m_downloader.get(), &KDownloader::templateDownloaded);
    m_atSignal.clear();
}

// Runs after a failed check as well. The spy goes before the object it watches, and the downloader
// before the folder it writes in, so the folder is not removed while a downloader still uses it.
void tst_KDownloader::cleanup()
{
    m_spy.reset();
    m_downloader.reset();
    m_dir.reset();
}

// The requests column lists the addresses in the order of their first request. After a 301 or 302
// the address with ".zip" added is tried first, and the plain one follows if there is no such
// copy: "/link", "/files/x.docx.zip", "/files/x.docx". An empty location leaves the redirect to
// the store's own file address, and -1 stands for a delivery without a reset or a stall.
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
    // Both the zipped and the plain address are asked for before the download counts as failed,
    // and the old file stays.
    QTest::newRow("404-both") << 302 << false << QByteArray("/missing/x.docx") << QByteArray() << QByteArray()
                              << qint64(-1) << qint64(-1) << false << QByteArray()
                              << QByteArrayList {"/link", "/missing/x.docx.zip", "/missing/x.docx"};
    // A 303 or 307 is not followed, although it carries a location: its body is taken as the file.
    // The same answers with an empty body are failures, in the two "empty" rows below.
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
    // The suffix goes to the end of the whole address, after the query, and not to the path:
    // "/files/x.docx?sig=1" becomes "/files/x.docx?sig=1.zip".
    QTest::newRow("target-with-query") << 302 << true << QByteArray() << QByteArray() << QByteArray("sig=1")
                                       << qint64(-1) << qint64(-1) << true << QByteArray("content")
                                       << QByteArrayList {"/link", f + "?sig=1.zip"};
    // The redirect leads away from HTTP, so it ends the download after the link's own request, and
    // the local file it names is not read.
    QTest::newRow("non-http-redirect") << 302 << true << QByteArray("file:///etc/hostname") << QByteArray()
                                       << QByteArray() << qint64(-1) << qint64(-1) << false << QByteArray()
                                       << QByteArrayList {"/link"};
    QTest::newRow("reset-mid-body") << 302 << false << QByteArray() << QByteArray() << QByteArray()
                                    << qint64(100000) << qint64(-1) << false << QByteArray()
                                    << QByteArrayList {"/link", f + ".zip", f};
    // A zipped copy that exists but breaks off is a failure. Unlike a missing copy, it does not
    // lead to a request for the plain file.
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

    // 300000 bytes, so that the rows which reset or stall after 100000 stop with a third of the
    // body delivered.
    const QByteArray content = noise(300000);
    KTestStore::Options options;
    options.redirectStatus = status;
    options.zipCopy = zipCopy;
    options.location = location;
    options.linkBody = linkBody;
    options.fileQuery = fileQuery;
    options.delivery.resetAfter = resetAfter;
    options.delivery.stallAfter = stallAfter;
    // Takes effect in the row that sets stallAfter; 300 ms is far below the transfer timeout of 10
    // s from init().
    options.delivery.stallMs = 300;
    const KTestStore::Template t = m_store->addTemplate("/link", QStringLiteral("x.docx"), content, options);
    if (location == "/files/x.ZIP")
        m_store->addFile(location, t.zipped);

    const QString target = path(QStringLiteral("x.docx"));
    // The old file is the product's own, so a success replaces it under the same name. A user's
    // file would send the download to "x (2).docx" instead, as targets() shows.
    QVERIFY(writeOwn(target, kOld));
    QVERIFY2(fetch(link("/link", "41"), target), "no end of the download was reported");

    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(0).toString(), target);
    QVERIFY2(m_spy->at(0).at(1).toBool() == ok, qPrintable(outcome(0)));
    // Three cases: a failure keeps the old bytes, the word "content" stands for the template made
    // above, and any other value is compared literally, such as "see other".
    const QByteArray expected = !ok ? kOld : stored == "content" ? content : stored;
    QCOMPARE(hptest::readFile(target), expected);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("x.docx")});
    // The local path is known after a success and empty after a failure, even though a file lies
    // at the target in both cases.
    QCOMPARE(m_downloader->records()->localPath(QStringLiteral("41")), ok ? target : QString());
    QCOMPARE(m_downloader->records()->downListJson(10), QString());

    QByteArrayList seen;
    for (const KTestServer::Request& r : m_server.requests()) {
        // Cuts off only the query that link() adds. "/link?act=dl&wdid=41" becomes "/link", while
        // "/files/x.docx?sig=1.zip" has no such part and is kept whole for the comparison.
        const int link = r.target.indexOf("?act=dl");
        const QByteArray target = link < 0 ? r.target : r.target.left(link);
        // Qt sends a request again when a kept-alive connection closes under
        // it, so only the first request of each address counts.
        if (!seen.contains(target))
            seen << target;
        // Both headers are checked on every request, repeated ones included. "identity" asks the
        // server not to compress the body, so the bytes received are those of the file.
        QCOMPARE(r.header("User-Agent"), QByteArray("quireo"));
        QCOMPARE(r.header("Accept-Encoding"), QByteArray("identity"));
    }
    QCOMPARE(seen, requests);
}

void tst_KDownloader::lowerCaseLocation()
{
    const QByteArray content = noise(1000);
    KTestStore::Options options;
    // HTTP header names are case-insensitive, so a redirect must be followed whichever way its
    // header is spelled.
    options.locationName = "location";
    m_store->addTemplate("/link", QStringLiteral("x.docx"), content, options);
    const QString target = path(QStringLiteral("x.docx"));
    QVERIFY2(fetch(link("/link", "42"), target), "no end of the download was reported");
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(outcome(0), QStringLiteral("ok"));
    QCOMPARE(hptest::readFile(target), content);
}

void tst_KDownloader::relativeRedirect_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("location"); // "{host}" stands for the server's host and port
    QTest::newRow("absolute-path") << QByteArray("/store/t/1") << QByteArray("/files/x.docx");
    // Resolved against the folder of the link: from "/store/t/1" the base is "/store/t/", two
    // steps up lead to "/", and the result is "/files/x.docx". In the next row "/files/link" has
    // the base "/files/", which gives the same address.
    QTest::newRow("relative-path") << QByteArray("/store/t/1") << QByteArray("../../files/x.docx");
    QTest::newRow("same-folder") << QByteArray("/files/link") << QByteArray("x.docx");
    QTest::newRow("scheme-relative") << QByteArray("/store/t/1") << QByteArray("//{host}/files/x.docx");
}

// HTTP allows a redirect to name its target relative to the address that got it.
void tst_KDownloader::relativeRedirect()
{
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, location);
    // The port is known once the server runs, so the row holds a placeholder. For rows without one
    // this changes nothing.
    location.replace("{host}", "127.0.0.1:" + QByteArray::number(m_server.port()));
    const QByteArray content = noise(5000);
    const KTestStore::Template t = m_store->addTemplate(QByteArray(), QStringLiteral("x.docx"), content);
    // The redirect is set directly, so that the location goes out exactly as the row spells it.
    m_server.setReply(link, KTestServer::Reply::redirect(302, location));
    const QString target = path(QStringLiteral("x.docx"));

    // The fetched variable link hides the method of the same name, hence the explicit this.
    QVERIFY2(fetch(this->link(link, "43"), target), "no end of the download was reported");
    QCOMPARE(outcome(0), QStringLiteral("ok"));
    QCOMPARE(hptest::readFile(target), content);
    // The zipped copy of the resolved address, as for an absolute one.
    QCOMPARE(m_server.requestCount(t.zip), 1);
    QCOMPARE(m_server.requestCount(t.file), 0);
}

// Ten redirects are still followed and the eleventh is not; the rows stand on both sides of that
// bound.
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
    QVERIFY2(fetch(link("/chain", "7"), target), "no end of the download was reported");
    QVERIFY2(m_spy->at(0).at(1).toBool() == ok, qPrintable(outcome(0)));
    QCOMPARE(QFile::exists(target), ok);
    if (ok)
        QCOMPARE(hptest::readFile(target), QByteArray("chained"));
    // Nothing is requested after the last redirect that was refused.
    QCOMPARE(m_server.requestCount(), ok ? redirects + 1 : redirects);
}

// A percentage needs a total. Only the reply with a length announces one; a chunked reply and one
// that ends with the connection do not, so there the percentage must stay at 0.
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
    // 200000 bytes in chunks of 10000 every 20 ms make 20 chunks and some 400 ms, long enough for
    // the 5 ms poll to see the percentage between start and end.
    options.delivery.chunkBytes = 10000;
    options.delivery.delayMs = 20;
    m_store->addTemplate("/slow", QStringLiteral("s.docx"), content, options);

    QList<int> seen;
    QTimer poll;
    // Reads the percentage from the task records, as the signal carries no progress. The task
    // leaves the records when the download ends, so the samples come from the time it runs.
    connect(&poll, &QTimer::timeout, this, [&] {
        for (const KDownloadTask& t : m_downloader->records()->tasks())
            seen << t.percent;
    });
    poll.start(5);
    const QString target = path(QStringLiteral("s.docx"));
    QVERIFY2(fetch(link("/slow", "9"), target), "no end of the download was reported");
    poll.stop();

    QCOMPARE(outcome(0), QStringLiteral("ok"));
    QCOMPARE(hptest::readFile(target), content);
    // Without this check the range test below would pass with no samples at all, because all_of is
    // true for an empty list.
    QVERIFY(!seen.isEmpty());
    const bool grew = std::any_of(seen.cbegin(), seen.cend(), [](int p) { return p > 0; });
    QCOMPARE(grew, announced);
    QVERIFY(std::all_of(seen.cbegin(), seen.cend(), [](int p) { return p >= 0 && p <= 100; }));
}

// In the shortcut rows the file at the target already has the requested checksum, so it is the
// answer and the server is not asked. Letter case makes no difference to the comparison. In the
// other rows the store delivers "fresh", which is held to the checksum if there is a usable one.
void tst_KDownloader::checksums_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<bool>("zipCopy");
    QTest::addColumn<bool>("usersFile");
    QTest::addColumn<bool>("shortcut");
    QTest::addColumn<bool>("ok");
    const QByteArray fresh = "fresh";
    QTest::newRow("existing-lower-case") << md5Of(kOld) << true << false << true << true;
    QTest::newRow("existing-upper-case") << md5Of(kOld).toUpper() << true << false << true << true;
    // The template itself, whoever put it there: nothing to fetch, nothing replaced.
    QTest::newRow("users-file-is-the-template") << md5Of(kOld) << true << true << true << true;
    QTest::newRow("fresh-unpacked") << md5Of(fresh) << true << false << false << true;
    QTest::newRow("fresh-plain") << md5Of(fresh) << false << false << false << true;
    QTest::newRow("fresh-upper-case") << md5Of(fresh).toUpper() << false << false << false << true;
    QTest::newRow("fresh-beside-users-file") << md5Of(fresh) << true << true << false << true;
    QTest::newRow("mismatch-unpacked") << md5Of("something else") << true << false << false << false;
    QTest::newRow("mismatch-plain") << md5Of("something else") << false << false << false << false;
    // Without a checksum the old file cannot be recognized as the template, so it is fetched again
    // and replaced.
    QTest::newRow("empty") << QString() << true << false << false << true;
    // Not a checksum at all: the download is not held to it.
    QTest::newRow("not-a-checksum") << QStringLiteral("xyz") << false << false << false << true;
}

void tst_KDownloader::checksums()
{
    QFETCH(QString, md5);
    QFETCH(bool, zipCopy);
    QFETCH(bool, usersFile);
    QFETCH(bool, shortcut);
    QFETCH(bool, ok);
    KTestStore::Options options;
    options.zipCopy = zipCopy;
    m_store->addTemplate("/sum", QStringLiteral("m.docx"), "fresh", options);
    const QString target = path(QStringLiteral("m.docx"));
    // The two ways differ in the record alone: writeFile() leaves the file unknown to the product,
    // and so the user's, while writeOwn() registers it. The bytes are the same.
    QVERIFY(usersFile ? hptest::writeFile(target, kOld) : writeOwn(target, kOld));
    // A user's file stays; the download goes beside it.
    const QString stored = usersFile && !shortcut ? path(QStringLiteral("m (2).docx")) : target;

    // Calls download() directly instead of fetch(), because the number of signals has to be read
    // before the event loop runs.
    m_downloader->download(KDownloadRequest(link("/sum", "5"), target, md5));
    // The answer from disk comes inside the call.
    QCOMPARE(m_spy->count(), shortcut ? 1 : 0);
    QVERIFY2(hptest::waitForSignal(*m_spy), qPrintable(QStringLiteral("%1 downloads reported").arg(m_spy->count())));
    // A failure is reported under the path that was requested, a success under the path where the
    // file really lies.
    QCOMPARE(m_spy->at(0).at(0).toString(), ok ? stored : target);
    QVERIFY2(m_spy->at(0).at(1).toBool() == ok, qPrintable(outcome(0)));
    if (!ok)
        QCOMPARE(failureAt(0).reason, KDownloadFailure::Damaged);
    // A file that fails its checksum replaces nothing and leaves nothing.
    QCOMPARE(hptest::readFile(stored), shortcut || !ok ? kOld : QByteArray("fresh"));
    QStringList files {QStringLiteral("m.docx")};
    // In the sorted list "m (2).docx" comes before "m.docx", because a space sorts before a dot.
    if (stored != target)
        files.prepend(QStringLiteral("m (2).docx"));
    QCOMPARE(filesIn(m_dir->path()), files);
    if (usersFile)
        QCOMPARE(hptest::readFile(target), kOld);
    // The shortcut must not touch the network at all; each of the other rows must have asked the
    // server.
    QCOMPARE(m_server.requestCount() > 0, !shortcut);
    QCOMPARE(m_downloader->records()->localPath(QStringLiteral("5")), ok ? stored : QString());
    // Only what the product wrote becomes its own.
    QCOMPARE(KWrittenFiles::instance()->isUnchangedOwnFile(target), !usersFile);
}

// The download takes the first name that is free or that holds an unchanged file of its own,
// trying "x.docx", "x (2).docx", "x (3).docx" and so on. With the user's "x.docx" and an own "x
// (2).docx" the second is replaced. An edited own file, a folder and a symbolic link count as
// taken.
void tst_KDownloader::targets_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // What is there before, one "name=kind" per file: kind user, own, own-changed,
    // folder or link (a symbolic link to a user's file elsewhere).
    QTest::addColumn<QStringList>("before");
    // The name the download ends up under; empty when it is refused.
    QTest::addColumn<QString>("stored");

    QTest::newRow("nothing-there") << "cat" << "x.docx" << QStringList() << "x.docx";
    QTest::newRow("own-file-replaced") << "cat" << "x.docx" << QStringList {"x.docx=own"} << "x.docx";
    QTest::newRow("users-file-kept") << "cat" << "x.docx" << QStringList {"x.docx=user"} << "x (2).docx";
    QTest::newRow("next-free-name") << "cat" << "x.docx" << QStringList {"x.docx=user", "x (2).docx=user"}
                                    << "x (3).docx";
    QTest::newRow("own-second-name-replaced") << "cat" << "x.docx"
                                              << QStringList {"x.docx=user", "x (2).docx=own"} << "x (2).docx";
    QTest::newRow("own-file-changed-since") << "cat" << "x.docx" << QStringList {"x.docx=own-changed"}
                                            << "x (2).docx";
    QTest::newRow("folder-of-that-name") << "cat" << "x.docx" << QStringList {"x.docx=folder"} << "x (2).docx";
    QTest::newRow("link-of-that-name") << "cat" << "x.docx" << QStringList {"x.docx=link"} << "x (2).docx";
    // The number goes before the last extension: "a.b.docx" becomes "a.b (2).docx", and a name
    // without a dot gets it at its end.
    QTest::newRow("no-extension") << "cat" << "readme" << QStringList {"readme=user"} << "readme (2)";
    QTest::newRow("two-dots") << "cat" << "a.b.docx" << QStringList {"a.b.docx=user"} << "a.b (2).docx";
    // A leading dot in the file name or in the category folder is refused before anything is
    // requested; the folder need not hold a file of that name for this.
    QTest::newRow("hidden-name") << "cat" << ".x.docx" << QStringList() << "";
    QTest::newRow("hidden-category") << ".cat" << "x.docx" << QStringList() << "";
    // A folder the user chose may be hidden itself.
    QTest::newRow("hidden-template-folder") << "{template}" << "x.docx" << QStringList() << "x.docx";
    QTest::newRow("app-folder") << "{app}" << "x.docx" << QStringList() << "";
    QTest::newRow("below-app-folder") << "{app}/templates" << "x.docx" << QStringList() << "";
    // The link has a harmless name, so this row passes only if the folder is judged by where it
    // really leads.
    QTest::newRow("app-folder-through-link") << "{app-link}" << "x.docx" << QStringList() << "";
}

void tst_KDownloader::targets()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QStringList, before);
    QFETCH(QString, stored);
    // Hidden on purpose: the row "{template}" downloads straight into it, which must work, while
    // ".cat", in the row before, is refused.
    const QString templateFolder = path(QStringLiteral(".templates"));
    QVERIFY(QDir().mkpath(templateFolder));
    setTemplateDownPath(templateFolder);
    // The template folder is a setting shared by the whole program. The guard resets it on every
    // way out, including the early return of a failed check, so that later tests do not inherit
    // it.
    const auto restore = qScopeGuard([] { setTemplateDownPath(QString()); });
    if (folder == QLatin1String("{template}"))
        folder = templateFolder;
    else if (folder.startsWith(QLatin1String("{app}")))
        folder.replace(QLatin1String("{app}"), hptest::appDir());
    else if (folder == QLatin1String("{app-link}")) {
        folder = path(QStringLiteral("app-link"));
        QVERIFY(QFile::link(hptest::appDir(), folder));
    } else
        folder = path(folder);
    QVERIFY(QDir().mkpath(folder));

    // Files of the user, with what they hold; none of them may change.
    QMap<QString, QByteArray> users;
    const QString elsewhere = path(QStringLiteral("elsewhere.docx"));
    for (const QString& b : before) {
        // Splits an entry at the equals sign: "x (2).docx=own" gives the name "x (2).docx" and the
        // kind "own".
        const QString file = folder + QLatin1Char('/') + b.section(QLatin1Char('='), 0, 0);
        const QString kind = b.section(QLatin1Char('='), 1);
        if (kind == QLatin1String("own")) {
            QVERIFY(writeOwn(file, kOld));
        } else if (kind == QLatin1String("own-changed")) {
            QVERIFY(writeOwn(file, kOld));
            // Overwrites the file but not its record, so the recorded checksum is that of the old
            // content and the file no longer counts as the product's own.
            QVERIFY(hptest::writeFile(file, "edited by the user"));
            users.insert(file, "edited by the user");
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(hptest::writeFile(elsewhere, "the user's, elsewhere"));
            QVERIFY(QFile::link(elsewhere, file));
            // The file behind the link is watched, not the link: a download that wrote through the
            // link would change it and be noticed below.
            users.insert(elsewhere, "the user's, elsewhere");
        } else {
            QVERIFY(hptest::writeFile(file, "the user's " + file.toUtf8()));
            users.insert(file, "the user's " + file.toUtf8());
        }
    }
    const KTestStore::Template t = m_store->addTemplate("/t", QStringLiteral("x.docx"), "the template");
    const QString requested = folder + QLatin1Char('/') + name;

    QVERIFY2(fetch(link("/t", "50"), requested, t.md5), "no end of the download was reported");
    // Checked before the outcome is looked at, so it holds for refused downloads as well as for
    // successful ones.
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        QVERIFY2(hptest::readFile(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));
    const KDownloadRecords* records = m_downloader->records();
    if (stored.isEmpty()) {
        QVERIFY2(m_spy->at(0).at(1).toBool() == false, qPrintable(outcome(0)));
        // The application folder is the folder's fault, not the link's.
        const bool appFolder = folder.startsWith(hptest::appDir()) || folder.endsWith(QLatin1String("app-link"));
        // FolderRefused carries the folder, so that the user can be told which one to change; a
        // plain refusal leaves the folder empty.
        QCOMPARE(failureAt(0).reason, appFolder ? KDownloadFailure::FolderRefused : KDownloadFailure::Refused);
        QCOMPARE(failureAt(0).folder, appFolder ? folder : QString());
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(!QFileInfo::exists(requested));
        // Listed as every request is, as one whose file never came.
        QCOMPARE(records->displayListJson(5),
                 QStringLiteral("[{\"wdid\":50,\"name\":\"%1\",\"percent\":\"100\", \"deleted\":\"1\"}]").arg(requested));
        QCOMPARE(records->localPath(QStringLiteral("50")), QString());
        return;
    }
    const QString expected = folder + QLatin1Char('/') + stored;
    QCOMPARE(outcome(0), QStringLiteral("ok"));
    // The path that is stored is the one reported, listed and recorded.
    QCOMPARE(m_spy->at(0).at(0).toString(), expected);
    QCOMPARE(hptest::readFile(expected), t.content);
    QCOMPARE(records->localPath(QStringLiteral("50")), expected);
    QCOMPARE(records->displayEntries().value(0).filePath, expected);
    // The record must name the path really used, since it decides whether the next download may
    // replace that file.
    const std::optional<KWrittenFiles::Entry> written = KWrittenFiles::instance()->find(expected);
    QVERIFY2(written, "the downloaded file has no record");
    QCOMPARE(written->md5, t.md5);
    QCOMPARE(written->wdid, QStringLiteral("50"));
    QVERIFY(KWrittenFiles::instance()->isUnchangedOwnFile(expected));
    // No part of the download is left beside it.
    QCOMPARE(QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList());
}

// The name is free when the download starts and taken when it ends. The target must therefore be
// chosen again at the end; a choice made only at the start would overwrite what the user has just
// saved.
void tst_KDownloader::targetTakenMeanwhile()
{
    KTestStore::Options options;
    options.zipCopy = false;
    const KTestStore::Template t = m_store->addTemplate("/slow", QStringLiteral("s.docx"), noise(20000), options);
    // The file answers only once the user has saved a file of that name.
    auto saved = std::make_shared<std::atomic<bool>>(false);
    const QByteArray content = t.content;
    m_server.setHandler(t.file, [saved, content](const KTestServer::Request&) {
        // Waits for the flag in steps of 10 ms, at most 1000 times. After about 10 s it answers
        // anyway, so a test that failed before setting the flag does not block the server for
        // good.
        for (int i = 0; i < 1000 && !*saved; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return KTestServer::Reply::content(content, "application/octet-stream");
    });
    const QString target = path(QStringLiteral("s.docx"));
    m_downloader->download(KDownloadRequest(link("/slow", "51"), target, t.md5));
    // Up to here the requested name is still the one shown; the entry changes to the second name
    // when the file is stored.
    QCOMPARE(m_downloader->records()->displayEntries().value(0).filePath, target);
    // The user's file is written only after the request for the body has arrived, which places it
    // in the middle of the download.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(t.file), 1, 10000);
    QVERIFY(hptest::writeFile(target, "saved by the user meanwhile"));
    *saved = true;

    QVERIFY2(hptest::waitForSignal(*m_spy, 1, 30000), "no end of the download was reported");
    const QString beside = path(QStringLiteral("s (2).docx"));
    QCOMPARE(outcome(0), QStringLiteral("ok"));
    QCOMPARE(m_spy->at(0).at(0).toString(), beside);
    QCOMPARE(hptest::readFile(target), QByteArray("saved by the user meanwhile"));
    QCOMPARE(hptest::readFile(beside), t.content);
    QCOMPARE(m_downloader->records()->localPath(QStringLiteral("51")), beside);
    QCOMPARE(m_downloader->records()->displayEntries().value(0).filePath, beside);
}

void tst_KDownloader::linkAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("requested");
    // "{base}" stands for the test server's address, "{host}" for its host and port.
    QTest::newRow("ftp") << "ftp://{host}/link?wdid=1" << false;
    QTest::newRow("data") << "data:text/plain,abc" << false;
    QTest::newRow("file") << "file:///etc/hostname?wdid=1" << false;
    QTest::newRow("no-host") << "http:///link?wdid=1" << false;
    QTest::newRow("relative") << "/link?wdid=1" << false;
    QTest::newRow("http") << "{base}/link?wdid=1" << true;
    QTest::newRow("http-upper-case-scheme") << "HTTP://{host}/link?wdid=1" << true;
}

void tst_KDownloader::linkAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, requested);
    const KTestStore::Template t = m_store->addTemplate("/link", QStringLiteral("l.docx"), "linked");
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    address.replace(QLatin1String("{base}"), QString::fromLatin1(m_server.base()));
    address.replace(QLatin1String("{host}"), host);
    const QString target = path(QStringLiteral("l.docx"));

    QVERIFY2(fetch(QUrl(address), target), "no end of the download was reported");
    QVERIFY2(m_spy->at(0).at(1).toBool() == requested, qPrintable(outcome(0)));
    QCOMPARE(m_server.requestCount() > 0, requested);
    if (requested) {
        QCOMPARE(hptest::readFile(target), t.content);
    } else {
        QCOMPARE(failureAt(0).reason, KDownloadFailure::Refused);
        QVERIFY(!QFile::exists(target));
        // A refused address still appears in the displayed list under the path that was asked for,
        // so the user sees that the request was made and that its file is not there.
        const QVector<KTemplateEntry> shown = m_downloader->records()->displayEntries();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().filePath, target);
        QVERIFY2(m_downloader->records()->displayListJson(5).endsWith(QLatin1String("\"deleted\":\"1\"}]")),
                 qPrintable(m_downloader->records()->displayListJson(5)));
    }
}

// Tells a body that was cut from a whole one. With a length the missing bytes show by themselves;
// a body that ends with the connection gives no such sign, so these rows pass a checksum. The gzip
// rows fail even without one, because the request asked for an unpacked body.
void tst_KDownloader::encodings_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("gzip");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("withMd5");
    QTest::addColumn<bool>("ok");
    const int length = int(KTestServer::Framing::Length);
    const int chunked = int(KTestServer::Framing::Chunked);
    const int untilClose = int(KTestServer::Framing::UntilClose);
    QTest::newRow("gzip-length-cut") << length << true << true << false << false;
    QTest::newRow("gzip-chunked-cut") << chunked << true << true << false << false;
    QTest::newRow("gzip-until-close-cut") << untilClose << true << true << false << false;
    // Whole, but not the file that was asked for.
    QTest::newRow("gzip-whole") << length << true << false << false << false;
    QTest::newRow("identity-length-cut") << length << false << true << false << false;
    // Qt may end a chunked reply cut with the connection as if whole: the checksum tells.
    QTest::newRow("identity-chunked-cut-md5") << chunked << false << true << true << false;
    // Nothing but the checksum can tell this one.
    QTest::newRow("identity-until-close-cut-md5") << untilClose << false << true << true << false;
    QTest::newRow("identity-until-close-whole") << untilClose << false << false << true << true;
    QTest::newRow("identity-chunked-whole") << chunked << false << false << false << true;
}

void tst_KDownloader::encodings()
{
    QFETCH(int, framing);
    QFETCH(bool, gzip);
    QFETCH(bool, cut);
    QFETCH(bool, withMd5);
    QFETCH(bool, ok);
    // Text packs small: a cut gzip body still holds a good part of the file.
    const QByteArray content = gzip ? zipfixture::sampleData(2 << 20) : noise(2 << 20);
    KTestStore::Options options;
    options.zipCopy = false;
    options.delivery.framing = KTestServer::Framing(framing);
    options.delivery.gzip = gzip;
    // The connection breaks after half of the bytes that go over the wire. The limit therefore
    // counts packed bytes for gzip, and 1048576 of the 2097152 bytes otherwise.
    if (cut)
        options.delivery.resetAfter = (gzip ? KTestServer::gzip(content).size() : content.size()) / 2;
    const KTestStore::Template t = m_store->addTemplate("/enc", QStringLiteral("e.docx"), content, options);
    const QString target = path(QStringLiteral("e.docx"));
    QVERIFY(writeOwn(target, kOld));

    QVERIFY2(fetch(link("/enc", "44"), target, withMd5 ? t.md5 : QString()), "no end of the download was reported");
    QVERIFY2(m_spy->at(0).at(1).toBool() == ok, qPrintable(outcome(0)));
    // A cut body must not replace the old file, not even with a correct first half.
    QCOMPARE(hptest::readFile(target), ok ? content : kOld);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("e.docx")});
    QCOMPARE(m_server.lastRequest(t.file).header("Accept-Encoding"), QByteArray("identity"));
}

void tst_KDownloader::deadline_data()
{
    QTest::addColumn<QByteArray>("stalls");
    QTest::newRow("link-answers-nothing") << QByteArray("link");
    QTest::newRow("file-answers-nothing") << QByteArray("headers");
    QTest::newRow("file-body-stops") << QByteArray("body");
}

void tst_KDownloader::deadline()
{
    QFETCH(QByteArray, stalls);
    // Longer than the test waits: only the deadline can end these.
    const int neverMs = 600000;
    KTestStore::Options options;
    options.zipCopy = false;
    if (stalls == "headers")
        options.delivery.headersDelayMs = neverMs;
    if (stalls == "body") {
        options.delivery.stallAfter = 20000;
        options.delivery.stallMs = neverMs;
    }
    const KTestStore::Template t = m_store->addTemplate("/late", QStringLiteral("d.docx"), noise(100000), options);
    // Replaces the link's answer with one whose headers are held back, so the download stalls
    // before it knows the file's address. In the other rows the link answers at once and the
    // file's reply stalls, either before its headers or after 20000 bytes.
    if (stalls == "link") {
        KTestServer::Reply r = KTestServer::Reply::redirect(302, m_server.base() + t.file);
        r.headersDelayMs = neverMs;
        m_server.setReply("/late", r);
    }
    // Shortens the 10 s from init() to 300 ms, so that each row ends quickly. It has to be set
    // before the download starts.
    m_downloader->setTransferTimeout(300);
    watchRecordsAtSignal(QStringLiteral("45"));
    const QString target = path(QStringLiteral("d.docx"));
    QVERIFY(writeOwn(target, kOld));

    QVERIFY2(fetch(link("/late", "45"), target), "no end of the download was reported");
    QVERIFY2(m_spy->at(0).at(1).toBool() == false, qPrintable(outcome(0)));
    QCOMPARE(failureAt(0).reason, KDownloadFailure::Unreachable);
    // When the signal goes out, the task has already left the records; a receiver may start the
    // same template again at once.
    QCOMPARE(m_atSignal, QStringList {QStringLiteral("-1|")});
    QCOMPARE(hptest::readFile(target), kOld);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("d.docx")});
    QCOMPARE(m_downloader->records()->downListJson(10), QString());
}

// Each row sends chunkBytes every delayMs: 10 bytes per 100 ms are 100 bytes a second, and 16384
// per 250 ms are 65536 a second. The rate decides, not the pauses, as the slow rows also deliver
// something again and again.
void tst_KDownloader::trickle_data()
{
    QTest::addColumn<int>("chunkBytes");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("ok");
    QTest::newRow("one-byte-per-5s") << 1 << 5000 << false;
    QTest::newRow("100-bytes-per-s") << 10 << 100 << false;
    QTest::newRow("steady-64KiB-per-s") << 16 * 1024 << 250 << true;
}

// A body that keeps coming, too slowly to be a download, ends as a store
// that stopped answering; a slow one that comes steadily is never cut.
void tst_KDownloader::trickle()
{
    QFETCH(int, chunkBytes);
    QFETCH(int, delayMs);
    QFETCH(bool, ok);
    KTestStore::Options options;
    options.zipCopy = false;
    options.delivery.chunkBytes = chunkBytes;
    options.delivery.delayMs = delayMs;
    // Three windows' worth at the steady rate; days at the trickles'.
    const KTestStore::Template t = m_store->addTemplate("/slow", QStringLiteral("s.docx"), noise(192 * 1024), options);
    // The longest pause between two bytes is 5 s, less than the transfer timeout of 10 s from
    // init(). It is thus the 2 s window that has to end the slow rows.
    m_downloader->setTrickleWindow(2000);
    watchRecordsAtSignal(QStringLiteral("46"));
    const QString target = path(QStringLiteral("s.docx"));
    QVERIFY(writeOwn(target, kOld));

    QVERIFY2(fetch(link("/slow", "46"), target), "no end of the download was reported");
    QVERIFY2(m_spy->at(0).at(1).toBool() == ok, qPrintable(outcome(0)));
    QCOMPARE(hptest::readFile(target), ok ? t.content : kOld);
    if (!ok) {
        QCOMPARE(failureAt(0).reason, KDownloadFailure::Unreachable);
        QCOMPARE(m_atSignal, QStringList {QStringLiteral("-1|")});
    }
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("s.docx")});
    QCOMPARE(m_downloader->records()->downListJson(10), QString());
}

// More downloads are started than can run at once. Those that wait for a connection must not be
// timed out while they wait, and one of them can be cancelled without a trace.
void tst_KDownloader::waitingForAConnection()
{
    // Each answer keeps coming, slowly; the whole queue takes far longer than the deadline.
    KTestStore::Options slow;
    slow.zipCopy = false;
    slow.delivery.chunkBytes = 1000;
    // 8000 bytes in chunks of 1000 every 60 ms take close to half a second. That is longer than
    // the 300 ms timeout set below, yet each pause is much shorter, so the timeout must measure
    // silence and not the whole transfer.
    slow.delivery.delayMs = 60;
    // Far more than the six connections Qt opens to one host.
    const int n = 19;
    // The index is also the seed, so every file has different bytes.
    for (int i = 0; i < n; ++i)
        m_store->addTemplate("/q" + QByteArray::number(i), QStringLiteral("q%1.docx").arg(i), noise(8000, quint32(i)),
                             slow);
    m_downloader->setTransferTimeout(300);
    for (int i = 0; i < n; ++i)
        m_downloader->download(KDownloadRequest(link("/q" + QByteArray::number(i), QByteArray::number(100 + i)),
                                                path(QStringLiteral("q%1.docx").arg(i)), QString()));
    const KDownloadRecords* records = m_downloader->records();
    // All requests are recorded at once, including those that still wait; nothing has been
    // finished, as the event loop has not run yet.
    QCOMPARE(records->tasks().size(), n);
    // A task with a reply has been sent, one without is waiting its turn.
    const int sent = int(std::count_if(records->tasks().cbegin(), records->tasks().cend(),
                                       [](const KDownloadTask& t) { return t.reply != nullptr; }));
    QVERIFY2(sent > 0 && sent <= KDownloader::MaxConnections, qPrintable(QString::number(sent)));
    // One that waits is cancelled before it ever goes out.
    const QString last = QString::number(100 + n - 1);
    // The ids run from 100 to 118, so this is "118", the last in the queue and sure to be waiting.
    QVERIFY(m_downloader->records()->cancel(last));

    QVERIFY2(hptest::waitForSignal(*m_spy, n - 1, 60000), qPrintable(QString::number(m_spy->count())));
    // Gives a stray signal of the cancelled download time to arrive before the count is checked
    // again.
    QTest::qWait(100);
    QCOMPARE(m_spy->count(), n - 1);
    for (int i = 0; i < n - 1; ++i)
        QVERIFY2(m_spy->at(i).at(1).toBool(), qPrintable(m_spy->at(i).at(0).toString() + QLatin1Char(' ') + outcome(i)));
    QCOMPARE(m_server.requestCount("/q" + QByteArray::number(n - 1)), 0);
    QCOMPARE(records->downListJson(10), QString());
}

// Each row provokes one cause and names the reason that must be reported. The folder is part of
// the report when the trouble lies with the disk or the folder, and stays empty when it lies with
// the store, the link or the data.
void tst_KDownloader::failureReasons_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("namesFolder");
    QTest::newRow("store-closed") << QByteArray("closed") << int(KDownloadFailure::Unreachable) << false;
    QTest::newRow("store-error") << QByteArray("500") << int(KDownloadFailure::NotDelivered) << false;
    QTest::newRow("store-lost-it") << QByteArray("404") << int(KDownloadFailure::NotDelivered) << false;
    QTest::newRow("checksum") << QByteArray("md5") << int(KDownloadFailure::Damaged) << false;
    QTest::newRow("empty-body") << QByteArray("empty") << int(KDownloadFailure::Damaged) << false;
    QTest::newRow("redirect-to-file") << QByteArray("file-redirect") << int(KDownloadFailure::Refused) << false;
    QTest::newRow("announced-over-2-gib") << QByteArray("huge") << int(KDownloadFailure::TooLarge) << false;
    QTest::newRow("folder-missing") << QByteArray("no-folder") << int(KDownloadFailure::Unwritable) << true;
    QTest::newRow("no-space") << QByteArray("no-space") << int(KDownloadFailure::NoSpace) << true;
}

void tst_KDownloader::failureReasons()
{
    QFETCH(QByteArray, setup);
    QFETCH(int, reason);
    QFETCH(bool, namesFolder);
    KTestStore::Options options;
    options.zipCopy = false;
    QByteArray content = noise(5000);
    if (setup == "empty")
        content.clear();
    if (setup == "file-redirect")
        options.location = "file:///etc/hostname";
    const KTestStore::Template t = m_store->addTemplate("/why", QStringLiteral("w.docx"), content, options);
    if (setup == "500")
        m_server.setReply(t.file, KTestServer::Reply::content("broken", "text/plain", 500));
    if (setup == "404")
        m_server.setReply("/why", KTestServer::Reply::notFound());
    // Announces 3 GiB, over the limit of 2 GiB. The body is produced piece by piece on request, so
    // it takes no such memory here. The cast comes before the shift because 3 << 30 does not fit
    // an int.
    if (setup == "huge") {
        KTestServer::Reply r;
        r.size = qint64(3) << 30;
        r.fill = [](qint64, char* dst, qint64 n) { memset(dst, 'x', size_t(n)); };
        m_server.setReply(t.file, r);
    }
    // Leaves 1000 bytes beyond the reserve, while the file has 5000.
    if (setup == "no-space")
        m_downloader->setFreeSpaceSource(smallDisk(KDiskBudget::Reserve + 1000));
    QUrl url = link("/why", "46");
    // Nothing listens on this port, so the connection itself is refused. The rest of the address
    // stays valid.
    if (setup == "closed")
        url.setPort(KTestServer::closedPort());
    // For "no-folder" the path is extended by a folder that is not created. The download has to
    // report it and not create it.
    QString folder = m_dir->path();
    if (setup == "no-folder")
        folder += QStringLiteral("/gone");
    const QString target = folder + QStringLiteral("/w.docx");
    watchRecordsAtSignal(QStringLiteral("46"));

    QVERIFY2(fetch(url, target, setup == "md5" ? md5Of("other") : QString()), "no end of the download was reported");
    QCOMPARE(m_spy->count(), 1);
    QVERIFY2(m_spy->at(0).at(1).toBool() == false, qPrintable(outcome(0)));
    QCOMPARE(int(failureAt(0).reason), reason);
    QCOMPARE(failureAt(0).folder, namesFolder ? folder : QString());
    // Gone from the records before anyone hears of it.
    QCOMPARE(m_atSignal, QStringList {QStringLiteral("-1|")});
    // The target was absent before, so here a failure must leave neither the file nor a partial
    // one.
    QVERIFY(!QFile::exists(target));
    QCOMPARE(filesIn(m_dir->path()), QStringList());
}

// Covers the points where space can run out: from the announced size, while an unannounced body
// arrives, and when the archive's entry is about to be unpacked.
void tst_KDownloader::freeSpace_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<qint64>("spare");
    QTest::addColumn<bool>("ok");
    const int length = int(KTestServer::Framing::Length);
    const int chunked = int(KTestServer::Framing::Chunked);
    const qint64 mib = 1 << 20;
    // kind: "plain" a 4 MiB file, "zip" its zipped copy (it does not pack),
    // "text" an 8 MiB text whose zipped copy is a sixth of that.
    // spare: free bytes beyond the reserve, besides the old file.
    QTest::newRow("announced-over-free") << length << QByteArray("plain") << mib << false;
    QTest::newRow("unannounced-runs-out") << chunked << QByteArray("plain") << mib << false;
    QTest::newRow("zip-announced-over-free") << length << QByteArray("zip") << mib << false;
    QTest::newRow("zip-unannounced-runs-out") << chunked << QByteArray("zip") << mib << false;
    // The zipped text takes about 1.3 MiB and fits the 3 MiB, but its 8 MiB entry does not. In the
    // last row both together, some 9.3 MiB, fit 11 MiB.
    QTest::newRow("entry-over-free") << length << QByteArray("text") << 3 * mib << false;
    QTest::newRow("plain-fits") << chunked << QByteArray("plain") << 5 * mib << true;
    // The archive and its entry are both on disk for a moment.
    QTest::newRow("entry-fits") << length << QByteArray("text") << 11 * mib << true;
}

void tst_KDownloader::freeSpace()
{
    QFETCH(int, framing);
    QFETCH(QByteArray, kind);
    QFETCH(qint64, spare);
    QFETCH(bool, ok);
    const QByteArray content = kind == "text" ? zipfixture::sampleData(8 << 20) : noise(4 << 20);
    KTestStore::Options options;
    options.zipCopy = kind != "plain";
    options.delivery.framing = KTestServer::Framing(framing);
    // These rows must fail from the announced size. The body stops after 65536 bytes for ten
    // minutes, so a downloader that waited for more would end by its timeout, as Unreachable and
    // not as NoSpace. The text row is left out because its archive has to arrive whole before the
    // entry is judged.
    if (!ok && framing == int(KTestServer::Framing::Length) && kind != "text") {
        // Failing at once means not waiting for a body that never ends.
        options.delivery.stallAfter = 65536;
        options.delivery.stallMs = 600000;
    }
    const KTestStore::Template t = m_store->addTemplate("/big", QStringLiteral("f.docx"), content, options);
    const QString target = path(QStringLiteral("f.docx"));
    QVERIFY(writeOwn(target, kOld));
    // smallDisk() subtracts the old file again, so the download starts with the reserve plus the
    // row's spare bytes. For a spare of 1 MiB, a body of 4 MiB is 3 MiB too much.
    m_downloader->setFreeSpaceSource(smallDisk(KDiskBudget::Reserve + kOld.size() + spare));

    QVERIFY2(fetch(link("/big", "47"), target), "no end of the download was reported");
    QVERIFY2(m_spy->at(0).at(1).toBool() == ok, qPrintable(outcome(0)));
    if (!ok) {
        QCOMPARE(failureAt(0).reason, KDownloadFailure::NoSpace);
        QCOMPARE(failureAt(0).folder, m_dir->path());
    }
    QCOMPARE(hptest::readFile(target), ok ? content : kOld);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("f.docx")});
}

void tst_KDownloader::archiveBounds_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("ok");
    const QByteArray small = KTestStore::zip(QStringLiteral("x.docx"), noise(1000));
    // Four MiB of zeros pack to a few KiB, a ratio far above 200, though the size itself is well
    // below 2 GiB.
    QTest::newRow("packs-200-times") << KTestStore::zip(QStringLiteral("x.docx"), QByteArray(4 << 20, '\0'))
                                     << false;
    // Only the headers claim it: nothing is unpacked to find out.
    QTest::newRow("claims-over-2-gib") << withClaimedSizes(small, 20u << 20, 0x80000001u) << false;
    // The two false claims test one bound each. Above, 2147483649 bytes from 20971520 packed are
    // about 102 times as much, so just the size is over. Here 200001 from 1000 is one byte past
    // 200 times, while the size is small.
    QTest::newRow("claims-over-200-times") << withClaimedSizes(small, 1000, 200001) << false;
    QTest::newRow("text-packs-well") << KTestStore::zip(QStringLiteral("x.docx"), zipfixture::sampleData(1 << 20))
                                     << true;
}

void tst_KDownloader::archiveBounds()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, ok);
    QVERIFY(!archive.isEmpty());
    KTestStore::Options options;
    options.zipCopy = false;
    const KTestStore::Template t = m_store->addTemplate("/bomb", QStringLiteral("b.docx"), "plain", options);
    // Served under the address of the zipped copy, which is tried first. The plain file says
    // "plain", so falling back to it would change the target and be noticed.
    m_store->addFile(t.zip, archive);
    const QString target = path(QStringLiteral("b.docx"));
    QVERIFY(writeOwn(target, kOld));

    QVERIFY2(fetch(link("/bomb", "48"), target), "no end of the download was reported");
    QVERIFY2(m_spy->at(0).at(1).toBool() == ok, qPrintable(outcome(0)));
    if (!ok) {
        QCOMPARE(failureAt(0).reason, KDownloadFailure::TooLarge);
        QCOMPARE(hptest::readFile(target), kOld);
    }
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("b.docx")});
}

// A second request for a template that is still being downloaded starts nothing new. There are
// three calls but two tasks, two signals and one request to "/a".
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
    // The repeated request moves its template to the front of the displayed list and shows the
    // path asked for last.
    QCOMPARE(records->displayEntries().at(0).filePath, path(QStringLiteral("other.docx")));
    QVERIFY2(hptest::waitForSignal(*m_spy, 2, 30000), qPrintable(QStringLiteral("%1 downloads reported").arg(m_spy->count())));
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
    QVERIFY(writeOwn(target, kOld));

    m_downloader->download(KDownloadRequest(link("/stall", "3"), target, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/files/c.docx"), 1, 10000);
    // Waits until part of the body has been counted, so that the cancel has a begun transfer to
    // clean up.
    QTRY_VERIFY_WITH_TIMEOUT(m_downloader->records()->tasks().value(0).percent > 0, 10000);

    QVERIFY(m_downloader->records()->cancel(QStringLiteral("3")));
    // The first cancel removes the task, so the second finds nothing and says false.
    QVERIFY(!m_downloader->records()->cancel(QStringLiteral("3")));
    QTest::qWait(200);
    // A cancelled download is not reported at all, neither as a success nor as a failure.
    QCOMPARE(m_spy->count(), 0);
    QCOMPARE(m_downloader->records()->downListJson(10), QString());
    QCOMPARE(hptest::readFile(target), kOld);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("c.docx")});
}

// Three rounds of two moments, each zipped and plain, make 12 rows. The rounds are identical and
// repeated because the outcome depends on the order of events. Up to the last byte a cancel still
// wins; once the end is being reported it is too late.
void tst_KDownloader::cancelCrossingTheEnd_data()
{
    QTest::addColumn<QByteArray>("moment");
    QTest::addColumn<bool>("zipCopy");
    QTest::addColumn<bool>("cancelled");
    // last-chunk: the last bytes are in, the reply has not finished yet;
    // in-signal: the download has ended and is being reported.
    for (int round = 1; round <= 3; ++round) {
        for (const bool zip : {false, true}) {
            const QByteArray kind = zip ? "zipped-" : "plain-";
            const QByteArray n = "-" + QByteArray::number(round);
            QTest::newRow(kind + "last-chunk" + n) << QByteArray("last-chunk") << zip << true;
            QTest::newRow(kind + "in-signal" + n) << QByteArray("in-signal") << zip << false;
        }
    }
}

void tst_KDownloader::cancelCrossingTheEnd()
{
    QFETCH(QByteArray, moment);
    QFETCH(bool, zipCopy);
    QFETCH(bool, cancelled);
    const QByteArray content = noise(300000);
    KTestStore::Options options;
    options.zipCopy = zipCopy;
    options.delivery.chunkBytes = 16384;
    const KTestStore::Template t = m_store->addTemplate("/end", QStringLiteral("z.docx"), content, options);
    // The number of bytes the watched reply delivers, by which the last chunk is recognized: the
    // archive's size for a zipped copy, not the template's.
    const qint64 size = zipCopy ? t.zipped.size() : content.size();
    const QString fileAddress = m_server.url(zipCopy ? t.zip : t.file).toString();
    const QString target = path(QStringLiteral("z.docx"));
    QVERIFY(writeOwn(target, kOld));
    const QString wdid = QStringLiteral("49");
    KDownloadRecords* records = m_downloader->records();

    QList<bool> answers;
    // Cancels from inside the signal. The task has left the records by then, so the answer must be
    // false and the stored file must stay.
    if (moment == "in-signal")
        connect(m_downloader.get(), &KDownloader::templateDownloaded, this,
                [&] { answers << records->cancel(wdid); });
    // Each reply of the task is watched as soon as it is recorded.
    QList<QNetworkReply*> watched;
    // With an interval of 0 the timer fires on each pass of the event loop. A task changes its
    // reply on the way from the link to the file, and the file's reply has to be found before its
    // last bytes arrive.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const int i = records->findTask(wdid);
        QNetworkReply* reply = i >= 0 ? records->tasks().at(i).reply : nullptr;
        // Passes over the reply to the link and, in the plain rows, the one to the missing zipped
        // copy, as their addresses differ. A reply already watched is not connected a second time.
        if (moment != "last-chunk" || !reply || watched.contains(reply) || reply->url().toString() != fileAddress)
            return;
        watched << reply;
        connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 received) {
            // Progress may be reported more than once at the full size; the check for an empty
            // list makes sure that a single cancel is sent.
            if (received == size && answers.isEmpty())
                answers << records->cancel(wdid);
        });
    });
    watch.start(0);
    m_downloader->download(KDownloadRequest(link("/end", wdid.toUtf8()), target, t.md5));
    QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 30000);
    watch.stop();
    QTest::qWait(100);

    // One answer exactly, with the value the row expects. The checks below then hold the
    // downloader to that answer.
    QCOMPARE(answers, QList<bool> {cancelled});
    // A cancel that said true leaves no trace; one that said false came too late to matter.
    QCOMPARE(m_spy->count(), cancelled ? 0 : 1);
    QCOMPARE(records->localPath(wdid), cancelled ? QString() : target);
    QCOMPARE(hptest::readFile(target), cancelled ? kOld : content);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("z.docx")});
    QCOMPARE(records->downListJson(10), QString());
}

// One request more than the records can hold. They are all made without returning to the event
// loop, so no task can finish and make room in between.
void tst_KDownloader::taskBound()
{
    const KTestStore::Template t = m_store->addTemplate("/bound", QStringLiteral("t.docx"), "bounded");
    const int n = KDownloadRecords::MaxTasks + 1;
    for (int i = 0; i < n; ++i)
        m_downloader->download(KDownloadRequest(link("/bound", QByteArray::number(i)),
                                                path(QStringLiteral("t%1.docx").arg(i)), QString()));
    QCOMPARE(m_downloader->records()->tasks().size(), KDownloadRecords::MaxTasks);
    // The oldest task keeps its place; it is the newest request that is turned away.
    QCOMPARE(m_downloader->records()->tasks().first().wdid, QStringLiteral("0"));
    // The one the records cannot take fails at once, and never runs.
    QCOMPARE(m_spy->count(), 1);
    const QString last = path(QStringLiteral("t%1.docx").arg(n - 1));
    QCOMPARE(m_spy->at(0).at(0).toString(), last);
    QVERIFY2(m_spy->at(0).at(1).toBool() == false, qPrintable(outcome(0)));
    QCOMPARE(failureAt(0).reason, KDownloadFailure::TooMany);

    QVERIFY2(hptest::waitForSignal(*m_spy, n, 120000), qPrintable(QStringLiteral("%1 downloads reported").arg(m_spy->count())));
    QTest::qWait(100);
    QCOMPARE(m_spy->count(), n);
    int succeeded = 0;
    // Starts at 1 because report 0 is the refusal checked above. The remaining reports must all be
    // successes, one for each recorded task.
    for (int i = 1; i < n; ++i)
        succeeded += m_spy->at(i).at(1).toBool() ? 1 : 0;
    QCOMPARE(succeeded, KDownloadRecords::MaxTasks);
    QCOMPARE(hptest::readFile(path(QStringLiteral("t0.docx"))), t.content);
    QVERIFY(!QFile::exists(last));
    // All requests share the path "/bound", so the full address with the refused id is counted.
    QCOMPARE(m_server.requestCount("/bound?act=dl&wdid=" + QByteArray::number(n - 1)), 0);
    QCOMPARE(m_downloader->records()->downListJson(10), QString());
}

// A file directly in the collection folder is kept as the archive and named after the part before
// its first dot: "a.b.docx" becomes "a.zip". A name without a dot stays as it is. Elsewhere, and
// in a folder below the collection, the template is unpacked under its own name.
void tst_KDownloader::collections_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("unpacked");
    const QString set = KTemplateFolder::collectionFolderName();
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

    QVERIFY2(fetch(link("/set", "8"), requested), "no end of the download was reported");
    // The signal, the records and the displayed list must all give the changed name; the requested
    // one does not exist on disk.
    QCOMPARE(m_spy->at(0).at(0).toString(), expected);
    QCOMPARE(outcome(0), QStringLiteral("ok"));
    QCOMPARE(hptest::readFile(expected), unpacked ? t.content : t.zipped);
    QCOMPARE(filesIn(path(folder)), QStringList {stored});
    QCOMPARE(m_downloader->records()->localPath(QStringLiteral("8")), expected);
    QCOMPARE(m_downloader->records()->displayEntries().value(0).filePath, expected);
}

// The rows vary two things: whether the earlier folder is a collection folder in some language,
// and whether its file has the right checksum. Both must hold for the file to be used.
void tst_KDownloader::collectionOfAnotherLanguage_data()
{
    QTest::addColumn<QString>("earlierFolder"); // where an earlier run put the collection
    QTest::addColumn<bool>("sameFile");         // it is the one the link names
    QTest::newRow("japanese-folder") << QString::fromUtf8("テンプレート集") << true;
    QTest::newRow("english-folder") << QStringLiteral("Template collections") << true;
    QTest::newRow("japanese-folder-other-file") << QString::fromUtf8("テンプレート集") << false;
    QTest::newRow("not-a-collection-folder") << QStringLiteral("business") << true;
}

// Downloaded under another interface language, a collection lies in that
// language's folder: found there by its checksum, it is not fetched again.
void tst_KDownloader::collectionOfAnotherLanguage()
{
    QFETCH(QString, earlierFolder);
    QFETCH(bool, sameFile);
    // The folder names in other languages come from the catalogues; without them the earlier
    // folder could not be recognized.
    if (hptest::stagedAppDir().isEmpty())
        QSKIP("no staged catalogues (HP_APP_STAGE); run through ctest");
    const KTestStore::Template t = m_store->addTemplate("/set", QStringLiteral("set.docx"), "inner template");
    const QString earlier = path(earlierFolder + QStringLiteral("/set.zip"));
    QVERIFY(writeOwn(earlier, sameFile ? t.zipped : QByteArray("another collection")));
    // The folder of this run's language (none installed here: the store's name).
    const QString requested = path(KTemplateFolder::collectionFolderName() + QStringLiteral("/set.docx"));
    const QString fresh = path(KTemplateFolder::collectionFolderName() + QStringLiteral("/set.zip"));
    QVERIFY(QDir().mkpath(path(KTemplateFolder::collectionFolderName())));
    // True for the first two rows. The third has the right folder with another file, the fourth
    // the right file in a folder that is not searched.
    const bool found = sameFile && earlierFolder != QLatin1String("business");

    // The checksum is that of the archive, because a collection is stored packed and compared in
    // that form.
    m_downloader->download(KDownloadRequest(link("/set", "9"), requested, md5Of(t.zipped)));
    QVERIFY2(hptest::waitForSignal(*m_spy), "no end of the download was reported");
    QCOMPARE(outcome(0), QStringLiteral("ok"));
    QCOMPARE(m_spy->at(0).at(0).toString(), found ? earlier : fresh);
    QCOMPARE(m_server.requestCount() > 0, !found);
    QCOMPARE(QFile::exists(fresh), !found);
    QCOMPARE(m_downloader->records()->localPath(QStringLiteral("9")), found ? earlier : fresh);
    QCOMPARE(m_downloader->records()->displayEntries().value(0).filePath, found ? earlier : fresh);
    // The earlier file is left alone whether it was used or not.
    QCOMPARE(hptest::readFile(earlier), sameFile ? t.zipped : QByteArray("another collection"));
}

// An archive must hold exactly one entry that unpacks without an error. An entry of no bytes is
// accepted and gives an empty file, whereas an empty reply counts as damaged in failureReasons().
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
    // Begins with the signature of a zip file, so it can be told from a real archive only by
    // reading on.
    QTest::newRow("not-a-zip") << QByteArray("PK\x03\x04 but nothing else") << false << QByteArray();
    QByteArray damaged = KTestStore::zip(QStringLiteral("x.docx"), noise(50000));
    // Inverts 100 bytes inside the packed data. The local header ends before them and the central
    // directory lies far behind, so the archive opens normally and the damage shows while
    // unpacking.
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
    QVERIFY(writeOwn(target, kOld));

    QVERIFY2(fetch(link("/pack", "6"), target), "no end of the download was reported");
    QVERIFY2(m_spy->at(0).at(1).toBool() == ok, qPrintable(outcome(0)));
    QCOMPARE(hptest::readFile(target), ok ? stored : kOld);
    QCOMPARE(filesIn(m_dir->path()), QStringList {QStringLiteral("x.docx")});
    // A zipped copy that cannot be unpacked is a failure, not a reason to fetch the plain file.
    QCOMPARE(m_server.requestCount(t.file), 0);
}

void tst_KDownloader::writeFailure_data()
{
    QTest::addColumn<bool>("zipped");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<KDownloadFailure::Reason>("reason");
    for (const QString& fault : {QStringLiteral("file-size-limit"), QStringLiteral("full-disk")}) {
        // A full disk is reported as missing space, while a limit on the file's size is a write
        // error like any other.
        const KDownloadFailure::Reason reason =
            fault == QLatin1String("full-disk") ? KDownloadFailure::NoSpace : KDownloadFailure::Unwritable;
        const QByteArray prefix = fault.toLatin1() + '-';
        QTest::newRow(prefix + "plain-over-existing") << false << true << fault << reason;
        QTest::newRow(prefix + "plain-new") << false << false << fault << reason;
        QTest::newRow(prefix + "unpacked-over-existing") << true << true << fault << reason;
        QTest::newRow(prefix + "unpacked-new") << true << false << fault << reason;
    }
}

// The disk stops taking the body part-way (the free space it claims
// would fit it): the download fails with the system's reason in the log,
// and nothing of it stays.
void tst_KDownloader::writeFailure()
{
    QFETCH(bool, zipped);
    QFETCH(bool, existing);
    QFETCH(QString, fault);
    QFETCH(KDownloadFailure::Reason, reason);
    // Text packs to a sixth, so for the zipped copy the unpacking is what fails.
    const QByteArray content = zipped ? zipfixture::sampleData(4 << 20) : noise(4 << 20);
    KTestStore::Options options;
    options.zipCopy = zipped;
    m_store->addTemplate("/big", QStringLiteral("big.docx"), content, options);
    KWriteFault writes(fault, path(QStringLiteral("place")));
    // Not every system lets a test provoke such a fault; the row is then skipped with the reason
    // given.
    if (!writes.available())
        QSKIP(qPrintable(writes.why()));
    const QString folder = writes.folder();
    // Claims 1 TiB, so the check for free space lets the download through and the write itself has
    // to fail. The cast is needed because 1 << 40 does not fit an int.
    m_downloader->setFreeSpaceSource([](const QString&) { return qint64(1) << 40; });
    const QString target = folder + QStringLiteral("/big.docx");
    if (existing)
        QVERIFY(writeOwn(target, kOld));

    // Set up before the download, since the message appears during it. It also acts as a check: a
    // row whose expected warning does not come fails. The system's text is escaped, as it may
    // contain characters with a meaning in a pattern.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot write .*big.docx.* - ")
                                                          + QRegularExpression::escape(writes.reason())
                                                          + QLatin1Char('$')));
    // The fault begins after the old file and its record are written, so it hits the download
    // alone. It lets through 1 MiB: a plain body of 4 MiB passes that, while the zipped copy,
    // about 0.7 MiB, arrives whole and its unpacking passes it.
    QVERIFY(writes.begin(1 << 20));
    // The result is kept and checked after end(), because a failed check returns at once and would
    // leave the fault active for the following tests.
    const bool ended = fetch(link("/big", "4"), target);
    writes.end();
    QVERIFY2(ended, "no end of the download was reported");
    QVERIFY2(m_spy->at(0).at(1).toBool() == false, qPrintable(outcome(0)));
    QCOMPARE(failureAt(0).reason, reason);
    QCOMPARE(failureAt(0).folder, folder);
    QCOMPARE(QFile::exists(target), existing);
    if (existing)
        QCOMPARE(hptest::readFile(target), kOld);
    QCOMPARE(filesIn(folder), existing ? QStringList {QStringLiteral("big.docx")} : QStringList());
}

HP_TEST_MAIN(tst_KDownloader)
#include "tst_kdownloader.moc"
