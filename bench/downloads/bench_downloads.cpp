// Templates from the local test store through the whole download road,
// against curl fetching the same addresses in the same run, in interleaved
// rounds (min/median/max of the per-round ratios):
// - a 512 MiB plain file (302, 404 on ".zip", the file), after a small
//   download on each side. The downloader replaces the target only with a
//   complete file flushed to disk, so the headline compares with curl
//   followed by an fsync of its file; curl alone is the second line. Also
//   the rise of peak RSS during the download;
// - a zipped copy of compressible, template-like content (302, ".zip"
//   served and unpacked), against curl and "unzip -p" into a file, then an
//   fsync of that file.
//   ./bench/bench_downloads

#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"

#include "hpbench.h"
#include "hptest.h"
#include "ktestserver.h"
#include "kteststore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 PlainSize = qint64(512) << 20;
constexpr qint64 ZippedSize = qint64(64) << 20;
constexpr qint64 WarmUpSize = qint64(4) << 20;
const int Rounds = hpbench::rounds(5);

// Bytes that do not compress, like the packed documents templates are.
void fillNoise(qint64 offset, char* dst, qint64 n)
{
    for (qint64 i = 0; i < n; ++i) {
        quint32 x = quint32(offset + i) * 2654435761u;
        x ^= x >> 15;
        dst[i] = char(x * 2246822519u >> 24);
    }
}

// Text of the kind plain document templates hold: markup and words that
// repeat, with some variation.
QByteArray templateText(qint64 size)
{
    static const char* const words[] = {"<p class=\"body\">", "</p>\n", "Dear ", "customer, ", "the report ",
                                        "of the quarter ", "shows ", "<b>", "</b>", "{name} ", "{date} ",
                                        "table ", "<td>", "</td>", "total ", "0123456789 "};
    QByteArray text;
    text.reserve(int(size) + 32);
    quint32 state = 12345;
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 24) % 16];
        if ((state >> 8) % 11 == 0)
            text += QByteArray::number(state % 1000);
    }
    text.truncate(int(size));
    return text;
}

// Flushes one file to disk; false on failure.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    return hpbench::timeRatios({a, b});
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
    double road(const QByteArray& link, const QString& target, qint64* growthKiB);
    // curl fetching the addresses into the files (one process, one
    // connection); ms, -1 on failure.
    double curl(const QList<QPair<QByteArray, QString>>& fetches);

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
    file.size = WarmUpSize;
    m_server.setReply("/files/warm.docx", file);
    m_store->addRedirect("/t/warm", 302, "/files/warm.docx");
}

double bench_Downloads::road(const QByteArray& link, const QString& target, qint64* growthKiB)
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
    const double ms = t.nsecsElapsed() / 1e6;
    const qint64 peak = hptest::processStatusKiB("VmHWM:");
    // The kernel's counters lag a little; a peak just under the start is no rise.
    *growthKiB = peakReset && rssBefore >= 0 && peak >= 0 ? qMax<qint64>(0, peak - rssBefore) : -1;
    return ms;
}

double bench_Downloads::curl(const QList<QPair<QByteArray, QString>>& fetches)
{
    QStringList args {QStringLiteral("-s"), QStringLiteral("-f")};
    for (const auto& f : fetches)
        args << QStringLiteral("-o") << f.second << m_server.url(f.first).toString();
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(m_curl, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

void bench_Downloads::plainFile()
{
    const QString ours = m_dir.filePath(QStringLiteral("ours.docx"));
    const QString theirs = m_dir.filePath(QStringLiteral("theirs.docx"));
    std::vector<double> curlAlone, growth;
    // What the first download of a run sets up (the network access, the
    // server's threads) is no part of a download's cost.
    qint64 warmKiB = -1;
    bool ok = road("/t/warm", ours, &warmKiB) >= 0
              && curl({{"/t/warm", QStringLiteral("/dev/null")}, {"/files/warm.docx", theirs}}) >= 0;
    std::printf("warm-up download of %lld MiB: peak RSS rise %.1f MiB\n", WarmUpSize >> 20, warmKiB / 1024.0);
    const hpbench::Rounds r = hpbench::interleave(
        Rounds,
        [&] {
            qint64 kib = -1;
            const double ms = road("/t/plain", ours, &kib);
            ok = ok && ms >= 0;
            growth.push_back(kib < 0 ? -1 : kib / 1024.0);
            return ms;
        },
        [&] {
            QFile::remove(theirs);
            const double fetched = curl({{"/t/plain", QStringLiteral("/dev/null")}, {"/files/plain.docx", theirs}});
            QElapsedTimer t;
            t.start();
            ok = ok && fetched >= 0 && hpbench::syncFile(theirs.toStdString());
            curlAlone.push_back(fetched);
            return fetched + t.nsecsElapsed() / 1e6;
        });
    QVERIFY2(ok, "a download failed");
    const std::string problem = hpbench::resultProblem(ours.toStdString(), theirs.toStdString(), PlainSize, growth);
    QVERIFY2(problem.empty(), problem.c_str());

    std::printf("plain file, %lld MiB, %d rounds, ms (min/median/max):\n", PlainSize >> 20, Rounds);
    hpbench::printSide("download road", r.ours, "ms");
    hpbench::printSide("curl + fsync", r.base, "ms");
    hpbench::printSide("curl", curlAlone, "ms");

    const hpbench::Row headline = hpbench::timeRow("dl-plain", "512 MiB plain download", "curl + fsync", r, 1.0);
    hpbench::print(headline);

    hpbench::Row alone = headline;
    alone.id = "dl-plain-curl";
    alone.baseline = "curl alone (no flush)";
    alone.value = hpbench::spreadOf(ratios(r.ours, curlAlone));
    alone.comparison.clear();
    hpbench::print(alone);

    hpbench::print(hpbench::memoryRow("dl-memory", "peak RSS rise, 512 MiB download", "RSS before it",
                                      hpbench::spreadOf(growth), 16));
}

void bench_Downloads::zippedCopy()
{
    const QString unzipTool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzipTool.isEmpty())
        QSKIP("unzip is not installed");
    QElapsedTimer build;
    build.start();
    const KTestStore::Template t = m_store->addTemplate("/t/zipped", QStringLiteral("zipped.docx"),
                                                        templateText(ZippedSize));
    QVERIFY(!t.zipped.isEmpty());
    std::printf("zipped copy: %lld MiB entry, %d MiB archive, built in %.1f s\n", ZippedSize >> 20,
                t.zipped.size() >> 20, build.elapsed() / 1000.0);

    const QString ours = m_dir.filePath(QStringLiteral("zipped.docx"));
    const QString zip = m_dir.filePath(QStringLiteral("theirs.zip"));
    const QString theirs = m_dir.filePath(QStringLiteral("theirs-zipped.docx"));
    bool ok = true;
    const hpbench::Rounds r = hpbench::interleave(
        Rounds,
        [&] {
            qint64 kib = -1;
            const double ms = road(t.link, ours, &kib);
            ok = ok && ms >= 0;
            return ms;
        },
        [&] {
            QFile::remove(zip);
            QFile::remove(theirs);
            QElapsedTimer tool;
            tool.start();
            ok = ok && curl({{t.link, QStringLiteral("/dev/null")}, {t.zip, zip}}) >= 0;
            QProcess unzip;
            unzip.setStandardOutputFile(theirs, QIODevice::Truncate);
            unzip.start(unzipTool, {QStringLiteral("-p"), zip});
            ok = ok && unzip.waitForFinished(600000) && unzip.exitStatus() == QProcess::NormalExit
                 && unzip.exitCode() == 0 && hpbench::syncFile(theirs.toStdString());
            return tool.nsecsElapsed() / 1e6;
        });
    QVERIFY2(ok, "a download or the tools failed");
    const std::string problem = hpbench::resultProblem(ours.toStdString(), theirs.toStdString(), -1);
    QVERIFY2(problem.empty(), problem.c_str());

    std::printf("zipped copy, %d rounds, ms (min/median/max):\n", Rounds);
    hpbench::printSide("download road", r.ours, "ms");
    hpbench::printSide("curl + unzip -p + fsync", r.base, "ms");
    hpbench::print(hpbench::timeRow("dl-zipped", "64 MiB zipped template, unpacked", "curl + unzip -p + fsync", r, 1.25));
}

HP_TEST_MAIN(bench_Downloads)
#include "bench_downloads.moc"
