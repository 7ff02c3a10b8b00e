// Templates from the local test store through the whole download road,
// against curl fetching the same addresses in the same run:
// - a 512 MiB plain file (302, 404 on ".zip", the file): target at most 1.25x
//   curl's wall time, peak resident memory growth under 16 MiB. The
//   downloader replaces the target only with a complete file flushed to disk,
//   which curl does not do; the second figure compares with curl followed by
//   "sync" of its file;
// - a 64 MiB zipped copy (302, ".zip" served and unpacked): against curl plus
//   "unzip -p", target at most 1.25x.

#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"

#include "hptest.h"
#include "ktestserver.h"
#include "kteststore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint64 PlainSize = qint64(512) << 20;
constexpr qint64 ZippedSize = qint64(64) << 20;
constexpr int Rounds = 5;

// Bytes that do not compress, like the packed documents templates are.
void fillNoise(qint64 offset, char* dst, qint64 n)
{
    for (qint64 i = 0; i < n; ++i) {
        quint32 x = quint32(offset + i) * 2654435761u;
        x ^= x >> 15;
        dst[i] = char(x * 2246822519u >> 24);
    }
}

QByteArray noise(qint64 size)
{
    QByteArray b(int(size), Qt::Uninitialized);
    fillNoise(0, b.data(), size);
    return b;
}

qint64 lowest(qint64 best, qint64 value)
{
    return best < 0 ? value : qMin(best, value);
}

double ratio(qint64 a, qint64 b)
{
    return double(a) / double(qMax<qint64>(1, b));
}

// Flushes one file to disk; its wall time in ms, -1 on failure.
qint64 syncFile(const QString& path)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sync"), {path});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return t.elapsed();
}

} // namespace

class bench_Downloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plainFile();
    void zippedCopy();

private:
    // One download through the downloader; its wall time in ms, -1 on failure.
    qint64 road(const QByteArray& link, const QString& target, qint64* growthKiB);
    // curl fetching the addresses into the files (one process, one connection).
    qint64 curl(const QList<QPair<QByteArray, QString>>& fetches);

    KTestServer m_server;
    std::unique_ptr<KTestStore> m_store;
    QTemporaryDir m_dir {hptest::rootDir() + QStringLiteral("/bench-XXXXXX")};
    QString m_curl;
    int m_wdid = 0;
};

void bench_Downloads::initTestCase()
{
    m_curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (m_curl.isEmpty())
        QSKIP("curl is not installed");
    QVERIFY(m_dir.isValid());
    // The road records each file in the profile, as the plugin does once its tab opened.
    QVERIFY(openLocalStore());
    QVERIFY(m_server.start());
    m_store = std::make_unique<KTestStore>(m_server);

    // The plain file is generated as it is sent; nothing of its size is held.
    KTestServer::Reply file;
    file.header("Content-Type", "application/octet-stream");
    file.size = PlainSize;
    file.fill = fillNoise;
    m_server.setReply("/files/plain.docx", file);
    m_store->addRedirect("/t/plain", 302, "/files/plain.docx");
}

qint64 bench_Downloads::road(const QByteArray& link, const QString& target, qint64* growthKiB)
{
    QFile::remove(target);
    KDownloader* downloader = KHomepage::instance()->downloader();
    QSignalSpy done(downloader, &KDownloader::templateDownloaded);
    const bool peakReset = hptest::resetPeakMemory();
    const qint64 rssBefore = hptest::processStatusKiB("VmRSS:");
    QElapsedTimer t;
    t.start();
    KHomepage::instance()->startDownload(
        KDownloadRequest(m_server.url(link + "?act=dl&wdid=" + QByteArray::number(++m_wdid)), target, QString()));
    if (!hptest::waitForSignal(done, 1, 600000) || !done.at(0).at(1).toBool())
        return -1;
    const qint64 ms = t.elapsed();
    const qint64 peak = hptest::processStatusKiB("VmHWM:");
    *growthKiB = peakReset && rssBefore >= 0 && peak >= 0 ? peak - rssBefore : -1;
    return ms;
}

qint64 bench_Downloads::curl(const QList<QPair<QByteArray, QString>>& fetches)
{
    QStringList args {QStringLiteral("-s"), QStringLiteral("-f")};
    for (const auto& f : fetches)
        args << QStringLiteral("-o") << f.second << m_server.url(f.first).toString();
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(m_curl, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return t.elapsed();
}

void bench_Downloads::plainFile()
{
    const QString ours = m_dir.filePath(QStringLiteral("ours.docx"));
    const QString theirs = m_dir.filePath(QStringLiteral("theirs.docx"));
    qint64 bestOurs = -1;
    qint64 bestCurl = -1;
    qint64 bestCurlSync = -1;
    qint64 largestGrowth = -1;
    for (int round = 0; round < Rounds; ++round) {
        QFile::remove(theirs);
        const qint64 curlMs = curl({{"/t/plain", QStringLiteral("/dev/null")}, {"/files/plain.docx", theirs}});
        QVERIFY(curlMs >= 0);
        const qint64 syncMs = syncFile(theirs);
        QVERIFY(syncMs >= 0);
        qint64 growth = -1;
        const qint64 oursMs = road("/t/plain", ours, &growth);
        QVERIFY(oursMs >= 0);
        bestOurs = lowest(bestOurs, oursMs);
        bestCurl = lowest(bestCurl, curlMs);
        bestCurlSync = lowest(bestCurlSync, curlMs + syncMs);
        largestGrowth = qMax(largestGrowth, growth);
        std::printf("plain round %d: road %lld ms, curl %lld ms, curl + sync %lld ms, memory growth %.2f MiB\n",
                    round + 1, oursMs, curlMs, curlMs + syncMs, growth / 1024.0);
    }
    QCOMPARE(QFile(ours).size(), PlainSize);
    QCOMPARE(hptest::fileMd5Hex(ours), hptest::fileMd5Hex(theirs));
    std::printf("plain best: road %lld ms, curl %lld ms, ratio %.3f (target <= 1.25); "
                "curl + sync %lld ms, ratio %.3f; largest peak memory growth %.2f MiB (target < 16)\n",
                bestOurs, bestCurl, ratio(bestOurs, bestCurl), bestCurlSync, ratio(bestOurs, bestCurlSync),
                largestGrowth / 1024.0);
    std::fflush(stdout);
}

void bench_Downloads::zippedCopy()
{
    const QString unzipTool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzipTool.isEmpty())
        QSKIP("unzip is not installed");
    QElapsedTimer build;
    build.start();
    const KTestStore::Template t = m_store->addTemplate("/t/zipped", QStringLiteral("zipped.docx"),
                                                        noise(ZippedSize));
    QVERIFY(!t.zipped.isEmpty());
    std::printf("zipped copy: %lld MiB entry, %d MiB archive, built in %.1f s\n", ZippedSize >> 20,
                t.zipped.size() >> 20, build.elapsed() / 1000.0);

    const QString ours = m_dir.filePath(QStringLiteral("zipped.docx"));
    const QString zip = m_dir.filePath(QStringLiteral("theirs.zip"));
    const QString theirs = m_dir.filePath(QStringLiteral("theirs-zipped.docx"));
    qint64 bestOurs = -1;
    qint64 bestTool = -1;
    qint64 largestGrowth = -1;
    for (int round = 0; round < Rounds; ++round) {
        QFile::remove(zip);
        QFile::remove(theirs);
        QElapsedTimer tool;
        tool.start();
        QVERIFY(curl({{t.link, QStringLiteral("/dev/null")}, {t.zip, zip}}) >= 0);
        QProcess unzip;
        unzip.setStandardOutputFile(theirs, QIODevice::Truncate);
        unzip.start(unzipTool, {QStringLiteral("-p"), zip});
        QVERIFY(unzip.waitForFinished(600000));
        QCOMPARE(unzip.exitCode(), 0);
        const qint64 toolMs = tool.elapsed();

        qint64 growth = -1;
        const qint64 oursMs = road(t.link, ours, &growth);
        QVERIFY(oursMs >= 0);
        bestOurs = lowest(bestOurs, oursMs);
        bestTool = lowest(bestTool, toolMs);
        largestGrowth = qMax(largestGrowth, growth);
        std::printf("zipped round %d: road %lld ms, curl + unzip -p %lld ms, memory growth %.2f MiB\n", round + 1,
                    oursMs, toolMs, growth / 1024.0);
    }
    QCOMPARE(hptest::fileMd5Hex(ours), hptest::fileMd5Hex(theirs));
    std::printf("zipped best: road %lld ms, curl + unzip -p %lld ms, ratio %.3f (target <= 1.25); "
                "largest memory growth %.2f MiB\n",
                bestOurs, bestTool, ratio(bestOurs, bestTool), largestGrowth / 1024.0);
    std::fflush(stdout);
}

HP_TEST_MAIN(bench_Downloads)
#include "bench_downloads.moc"
