// Unpacking a 256 MiB entry: KUnzip::Unzip against "unzip -p archive entry > file"
// in the same run. Targets: at most 1.15x the wall time, memory growth under 16 MiB.

#include "download/kunzip.h"

#include "hptest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>

namespace {

constexpr qint64 EntrySize = qint64(256) << 20;
constexpr int Rounds = 3;

// Text-like bytes, written in 1 MiB pieces that differ from one another.
bool writeEntry(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    static const char* const words[] = {"template ", "page ", "store ", "zip ", "entry ",
                                        "chunk ", "folder\n", "x", "0123456789 ", "\t"};
    quint32 state = 12345;
    QByteArray piece;
    for (qint64 written = 0; written < EntrySize; written += piece.size()) {
        piece.clear();
        while (piece.size() < (1 << 20)) {
            state = state * 1664525u + 1013904223u;
            piece += words[(state >> 24) % 10];
            if ((state >> 8) % 7 == 0)
                piece += char(state >> 16);
        }
        piece.truncate(int(qMin<qint64>(piece.size(), EntrySize - written)));
        if (f.write(piece) != piece.size())
            return false;
    }
    return true;
}

bool writeArchive(const QString& zipPath, const QString& entryPath, const char* entryName)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    zip_source_t* source = zip_source_file(archive, QFile::encodeName(entryPath).constData(), 0, -1);
    const zip_int64_t index = source ? zip_file_add(archive, entryName, source, 0) : -1;
    if (index < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    // The fastest level keeps the set-up short; inflating costs about the same.
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    return zip_close(archive) == 0;
}

} // namespace

class bench_KUnzip : public QObject
{
    Q_OBJECT

private slots:
    void unzipAgainstTool();
};

void bench_KUnzip::unzipAgainstTool()
{
    const QString unzipTool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzipTool.isEmpty())
        QSKIP("unzip is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString entry = dir.filePath(QStringLiteral("entry.bin"));
    const QString zip = dir.filePath(QStringLiteral("package.zip"));
    const QString ours = dir.filePath(QStringLiteral("ours.bin"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.bin"));

    QElapsedTimer build;
    build.start();
    QVERIFY(writeEntry(entry));
    QVERIFY(writeArchive(zip, entry, "entry.bin"));
    QFile::remove(entry);
    std::printf("archive: %lld MiB entry, %lld MiB deflated, built in %.1f s\n",
                EntrySize >> 20, QFile(zip).size() >> 20, build.elapsed() / 1000.0);

    qint64 bestOurs = -1;
    qint64 bestTool = -1;
    qint64 growthKiB = -1;
    qint64 rssKiB = -1;
    qint64 peakKiB = -1;
    for (int round = 0; round < Rounds; ++round) {
        QFile::remove(theirs);
        QProcess tool;
        tool.setStandardOutputFile(theirs, QIODevice::Truncate);
        QElapsedTimer t;
        t.start();
        tool.start(unzipTool, {QStringLiteral("-p"), zip, QStringLiteral("entry.bin")});
        QVERIFY(tool.waitForFinished(600000));
        const qint64 toolMs = t.elapsed();
        QCOMPARE(tool.exitCode(), 0);

        QFile::remove(ours);
        const bool peakReset = hptest::resetPeakMemory();
        const qint64 rssBefore = hptest::processStatusKiB("VmRSS:");
        t.restart();
        QVERIFY(KUnzip::Unzip(zip, ours));
        const qint64 oursMs = t.elapsed();
        const qint64 peak = hptest::processStatusKiB("VmHWM:");
        if (peakReset && rssBefore >= 0 && peak >= 0 && peak - rssBefore > growthKiB) {
            growthKiB = peak - rssBefore;
            rssKiB = rssBefore;
            peakKiB = peak;
        }

        std::printf("round %d: KUnzip::Unzip %lld ms, unzip -p %lld ms\n", round + 1, oursMs, toolMs);
        bestOurs = bestOurs < 0 ? oursMs : qMin(bestOurs, oursMs);
        bestTool = bestTool < 0 ? toolMs : qMin(bestTool, toolMs);
    }
    QCOMPARE(QFile(ours).size(), EntrySize);
    QCOMPARE(hptest::fileMd5Hex(ours), hptest::fileMd5Hex(theirs));

    std::printf("best: KUnzip::Unzip %lld ms, unzip -p %lld ms, ratio %.3f (target <= 1.15)\n", bestOurs,
                bestTool, double(bestOurs) / double(qMax<qint64>(1, bestTool)));
    if (growthKiB >= 0)
        std::printf("memory growth: VmRSS before %.1f MiB, VmHWM after %.1f MiB, growth %.2f MiB (target < 16)\n",
                    rssKiB / 1024.0, peakKiB / 1024.0, growthKiB / 1024.0);
    else
        std::printf("memory growth: not measurable here (/proc/self/clear_refs refused)\n");
    std::fflush(stdout);
}

HP_TEST_MAIN(bench_KUnzip)
#include "bench_kunzip.moc"
