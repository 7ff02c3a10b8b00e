// Unpacking a 256 MiB entry: KUnzip::Unzip, which replaces its target only
// with a file flushed to disk, against "unzip -p archive entry > file"
// followed by an fsync of that file, in interleaved rounds. Also the rise of
// peak RSS while unpacking.
//   ./bench/bench_kunzip

#include "download/kunzip.h"

#include "hpbench.h"
#include "hptest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cstdio>

namespace {

// Widened before the shift, so sizes and offsets derived from it are computed in 64 bits.
constexpr qint64 EntrySize = qint64(256) << 20;
const int Rounds = hpbench::rounds(5);

// Text-like bytes, written in 1 MiB pieces that differ from one another.
bool writeEntry(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    static const char* const words[] = {"template ", "page ", "store ", "zip ", "entry ",
                                        "chunk ", "folder\n", "x", "0123456789 ", "\t"};
    // The fixed seed makes the same bytes in every run, so archives are comparable between runs.
    // The state carries on from piece to piece, which is what makes the pieces differ.
    quint32 state = 12345;
    QByteArray piece;
    for (qint64 written = 0; written < EntrySize; written += piece.size()) {
        piece.clear();
        while (piece.size() < (1 << 20)) {
            state = state * 1664525u + 1013904223u;
            // The word is picked from the top bits, as the low bits of such a generator repeat
            // after short periods.
            piece += words[(state >> 24) % 10];
            // About one word in seven is followed by a raw byte, which keeps the text from
            // deflating too well.
            if ((state >> 8) % 7 == 0)
                piece += char(state >> 16);
        }
        // A piece may run up to 11 bytes over 1 MiB, since its last addition can be a word of 11
        // bytes and one raw byte. The full pieces keep that excess; only the final one is cut to
        // what is left, so the file ends at exactly EntrySize.
        piece.truncate(int(qMin<qint64>(piece.size(), EntrySize - written)));
        if (f.write(piece) != piece.size())
            return false;
    }
    return true;
}

// Packs one file as the sole entry. libzip reads the source only when the archive is closed, so
// the entry file must stay in place until this returns.
bool writeArchive(const QString& zipPath, const QString& entryPath, const char* entryName)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    zip_source_t* source = zip_source_file(archive, QFile::encodeName(entryPath).constData(), 0, -1);
    const zip_int64_t index = source ? zip_file_add(archive, entryName, source, 0) : -1;
    // A missing source also ends up here as -1. The archive takes over the source only when adding
    // succeeds, so on failure it is freed here, and the archive is dropped without being written.
    if (index < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    // The fastest level keeps the set-up short; inflating costs about the same.
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    // Reading, deflating and writing all happen in this call, so its result decides whether there
    // is an archive.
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

    bool ok = true;
    std::vector<double> growth;
    const hpbench::Rounds r = hpbench::interleave(
        Rounds,
        [&] {
            QFile::remove(ours);
            const bool peakReset = hptest::resetPeakMemory();
            const qint64 rssBefore = hptest::processStatusKiB("VmRSS:");
            QElapsedTimer t;
            t.start();
            ok = KUnzip::Unzip(zip, ours) && ok;
            const double ms = t.nsecsElapsed() / 1e6;
            const qint64 peak = hptest::processStatusKiB("VmHWM:");
            // The kernel's counters lag a little; a peak just under the start is no rise.
            growth.push_back(peakReset && rssBefore >= 0 && peak >= 0 ? qMax<qint64>(0, peak - rssBefore) / 1024.0
                                                                      : -1);
            return ms;
        },
        [&] {
            QFile::remove(theirs);
            QProcess tool;
            tool.setStandardOutputFile(theirs, QIODevice::Truncate);
            QElapsedTimer t;
            t.start();
            tool.start(unzipTool, {QStringLiteral("-p"), zip, QStringLiteral("entry.bin")});
            ok = tool.waitForFinished(600000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0
                 && hpbench::syncFile(theirs.toStdString()) && ok;
            return t.nsecsElapsed() / 1e6;
        });
    QVERIFY2(ok, "an unpacking failed");
    const std::string problem = hpbench::resultProblem(ours.toStdString(), theirs.toStdString(), EntrySize, growth);
    QVERIFY2(problem.empty(), problem.c_str());

    std::printf("unpacking %lld MiB, %d rounds, ms (min/median/max):\n", EntrySize >> 20, Rounds);
    hpbench::printSide("KUnzip::Unzip", r.ours, "ms");
    hpbench::printSide("unzip -p + fsync", r.base, "ms");
    hpbench::print(hpbench::timeRow("unzip", "unpacking a 256 MiB entry", "unzip -p + fsync", r, 1.15));
    hpbench::print(hpbench::memoryRow("unzip-memory", "peak RSS rise, unpacking 256 MiB", "RSS before it",
                                      hpbench::spreadOf(growth), 16));
}

HP_TEST_MAIN(bench_KUnzip)
#include "bench_kunzip.moc"
