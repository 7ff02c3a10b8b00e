// Templates from a local store (bench_store_server, a process of its own)
// through the whole download road, with links that carry their MD5 as the
// store's do, against command-line tools fetching the same addresses in the
// same run, in interleaved rounds (min/median/max of the per-round ratios):
// - a 512 MiB plain file (302, 404 on ".zip", the file), after a small
//   download on each side. The downloader hands over only a complete file
//   that matched its MD5 and is on disk, so the floor is curl, then md5sum
//   of its file, then an fsync; curl + fsync is the second line. Also the
//   rise of peak RSS during the download;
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

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 PlainSize = qint64(512) << 20;
const int Rounds = hpbench::rounds(5);

// A program's run to its end; false when it failed.
bool runTool(const QString& program, const QStringList& args, QByteArray* output = nullptr,
             const QString& outputFile = QString())
{
    QProcess p;
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile, QIODevice::Truncate);
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

} // namespace

class bench_Downloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void plainFile();
    void zippedCopy();

private:
    struct Template
    {
        QByteArray link;
        QByteArray file;
        QString md5;
    };

    // One download through the downloader; its wall time in ms, -1 on failure.
    double road(const Template& t, const QString& target, qint64* growthKiB);
    // curl fetching the addresses into the files (one process, one
    // connection); ms, -1 on failure.
    double curl(const QList<QPair<QByteArray, QString>>& fetches);
    QUrl url(const QByteArray& target) const;

    QProcess m_server;
    quint16 m_port = 0;
    QMap<QByteArray, Template> m_templates;
    QTemporaryDir m_dir {hptest::rootDir() + QStringLiteral("/bench-XXXXXX")};
    QString m_curl;
    QString m_md5sum;
    int m_wdid = 0;
};

void bench_Downloads::initTestCase()
{
    m_curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    m_md5sum = QStandardPaths::findExecutable(QStringLiteral("md5sum"));
    if (m_curl.isEmpty() || m_md5sum.isEmpty())
        QSKIP("curl or md5sum is not installed");
    QVERIFY(m_dir.isValid());
    // The road records each file in the profile, as the plugin does once its tab opened.
    QVERIFY(openLocalStore());

    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral(HP_STORE_SERVER), QStringList());
    QVERIFY2(m_server.waitForStarted(), qPrintable(m_server.errorString()));
    QElapsedTimer t;
    t.start();
    while (m_port == 0 && t.elapsed() < 120000 && m_server.state() == QProcess::Running) {
        if (!m_server.canReadLine() && !m_server.waitForReadyRead(1000))
            continue;
        while (m_server.canReadLine()) {
            const QList<QByteArray> fields = m_server.readLine().trimmed().split(' ');
            if (fields.value(0) == "@template" && fields.size() == 5)
                m_templates.insert(fields[1], {fields[2], fields[3], QString::fromLatin1(fields[4])});
            else if (fields.value(0) == "@ready" && fields.size() == 2)
                m_port = quint16(fields[1].toUInt());
        }
    }
    QVERIFY2(m_port != 0, "bench_store_server did not start");
    QCOMPARE(m_templates.size(), 3);
}

void bench_Downloads::cleanupTestCase()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.closeWriteChannel();
    if (!m_server.waitForFinished(30000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

QUrl bench_Downloads::url(const QByteArray& target) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + QString::fromLatin1(target));
}

double bench_Downloads::road(const Template& t, const QString& target, qint64* growthKiB)
{
    QFile::remove(target);
    KDownloader* downloader = KHomepage::instance()->downloader();
    QSignalSpy done(downloader, &KDownloader::templateDownloaded);
    const bool peakReset = hptest::resetPeakMemory();
    const qint64 rssBefore = hptest::processStatusKiB("VmRSS:");
    const QByteArray wdid = QByteArray::number(++m_wdid);
    QElapsedTimer timer;
    timer.start();
    KHomepage::instance()->startDownload(
        KDownloadRequest(url(t.link + "?act=download&wdid=" + wdid + "&md5=" + t.md5.toLatin1()), target, t.md5));
    if (!hptest::waitForSignal(done, 1, 600000) || !done.at(0).at(1).toBool())
        return -1;
    const double ms = timer.nsecsElapsed() / 1e6;
    const qint64 peak = hptest::processStatusKiB("VmHWM:");
    // The kernel's counters lag a little; a peak just under the start is no rise.
    *growthKiB = peakReset && rssBefore >= 0 && peak >= 0 ? qMax<qint64>(0, peak - rssBefore) : -1;
    return ms;
}

double bench_Downloads::curl(const QList<QPair<QByteArray, QString>>& fetches)
{
    QStringList args {QStringLiteral("-s"), QStringLiteral("-f")};
    for (const auto& f : fetches)
        args << QStringLiteral("-o") << f.second << url(f.first).toString();
    QElapsedTimer t;
    t.start();
    return runTool(m_curl, args) ? t.nsecsElapsed() / 1e6 : -1;
}

void bench_Downloads::plainFile()
{
    const Template plain = m_templates.value("plain");
    const Template warm = m_templates.value("warm");
    const QString ours = m_dir.filePath(QStringLiteral("ours.docx"));
    const QString theirs = m_dir.filePath(QStringLiteral("theirs.docx"));
    std::vector<double> growth;
    // What the first download of a run sets up (the network access, the
    // server's threads) is no part of a download's cost.
    qint64 warmKiB = -1;
    bool ok = road(warm, ours, &warmKiB) >= 0 && curl({{warm.link, QStringLiteral("/dev/null")}, {warm.file, theirs}}) >= 0;
    std::printf("warm-up download of 4 MiB: peak RSS rise %.1f MiB\n", warmKiB / 1024.0);
    const auto fetch = [&](bool check) {
        QFile::remove(theirs);
        QElapsedTimer t;
        t.start();
        ok = ok && curl({{plain.link, QStringLiteral("/dev/null")}, {plain.file, theirs}}) >= 0;
        QByteArray sum;
        if (check)
            ok = ok && runTool(m_md5sum, {theirs}, &sum) && sum.startsWith(plain.md5.toLatin1());
        ok = ok && hpbench::syncFile(theirs.toStdString());
        return t.nsecsElapsed() / 1e6;
    };
    const std::vector<std::vector<double>> times = hpbench::interleave(
        Rounds, {[&] {
                     qint64 kib = -1;
                     const double ms = road(plain, ours, &kib);
                     ok = ok && ms >= 0;
                     growth.push_back(kib < 0 ? -1 : kib / 1024.0);
                     return ms;
                 },
                 [&] { return fetch(true); }, [&] { return fetch(false); }});
    QVERIFY2(ok, "a download or a tool failed");
    QCOMPARE(QFile(ours).size(), PlainSize);
    QCOMPARE(hptest::fileMd5Hex(ours), hptest::fileMd5Hex(theirs));
    QVERIFY2(*std::min_element(growth.begin(), growth.end()) >= 0,
             "peak memory is not measurable here (/proc/self/clear_refs refused)");

    std::printf("plain file, %lld MiB, %d rounds, ms (min/median/max):\n", PlainSize >> 20, Rounds);
    hpbench::printSide("download road", times[0], "ms");
    hpbench::printSide("curl + md5sum + fsync", times[1], "ms");
    hpbench::printSide("curl + fsync", times[2], "ms");

    hpbench::print(hpbench::timeRow("dl-plain", "512 MiB plain download, link with MD5", "curl + md5sum + fsync",
                                    {times[0], times[1]}, 1.0));
    // Without the check the floor moves with the disk: where flushing is
    // cheap, the MD5's own pace shows, which curl alone never pays.
    hpbench::Row unchecked = hpbench::timeRow("dl-plain-fsync", "512 MiB plain download, link with MD5",
                                              "curl + fsync (no check)", {times[0], times[2]}, 0);
    unchecked.comparison.clear();
    hpbench::print(unchecked);

    hpbench::print(hpbench::memoryRow("dl-memory", "peak RSS rise, 512 MiB download", "RSS before it",
                                      hpbench::spreadOf(growth), 16));
}

void bench_Downloads::zippedCopy()
{
    const QString unzipTool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzipTool.isEmpty())
        QSKIP("unzip is not installed");
    const Template zipped = m_templates.value("zipped");
    const QString ours = m_dir.filePath(QStringLiteral("zipped.docx"));
    const QString zip = m_dir.filePath(QStringLiteral("theirs.zip"));
    const QString theirs = m_dir.filePath(QStringLiteral("theirs-zipped.docx"));
    bool ok = true;
    const hpbench::Rounds r = hpbench::interleave(
        Rounds,
        [&] {
            qint64 kib = -1;
            const double ms = road(zipped, ours, &kib);
            ok = ok && ms >= 0;
            return ms;
        },
        [&] {
            QFile::remove(zip);
            QFile::remove(theirs);
            QElapsedTimer tool;
            tool.start();
            ok = ok && curl({{zipped.link, QStringLiteral("/dev/null")}, {zipped.file, zip}}) >= 0;
            ok = ok && runTool(unzipTool, {QStringLiteral("-p"), zip}, nullptr, theirs) && hpbench::syncFile(theirs.toStdString());
            return tool.nsecsElapsed() / 1e6;
        });
    QVERIFY2(ok, "a download or the tools failed");
    QCOMPARE(QString::fromLatin1(hptest::fileMd5Hex(ours)), zipped.md5);
    QCOMPARE(hptest::fileMd5Hex(ours), hptest::fileMd5Hex(theirs));

    std::printf("zipped copy, 64 MiB entry, %d rounds, ms (min/median/max):\n", Rounds);
    hpbench::printSide("download road", r.ours, "ms");
    hpbench::printSide("curl + unzip -p + fsync", r.base, "ms");
    hpbench::print(hpbench::timeRow("dl-zipped", "64 MiB zipped template, unpacked", "curl + unzip -p + fsync", r, 1.25));
}

HP_TEST_MAIN(bench_Downloads)
#include "bench_downloads.moc"
