/*
 * Checks that an archive with exactly one entry is unpacked to a given target, and that a failure
 * leaves the output folder as it was. Each row starts in a fresh temporary folder, builds its
 * archive, notes the folder's content, runs KUnzip::Unzip() and compares. A second test makes
 * writing fail partway, with and without an earlier file at the target.
 */
#include "download/kunzip.h"

#include "hptest.h"
#include "kfilesizelimit.h"
#include "zipfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Hidden entries are listed too, so a leftover temporary file with a leading dot would show.
// Sorting by name makes two listings comparable.
QStringList folderContents(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_KUnzip : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unzip_data();
    void unzip();
    void chunkWriteFailure_data();
    void chunkWriteFailure();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_KUnzip::init()
{
    // Assigning deletes the previous row's folder with its content, so the same fixed names can be
    // used again.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("out"))));
}

void tst_KUnzip::unzip_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("existingTarget");
    QTest::addColumn<bool>("expectedOk");

    QTest::newRow("deflated") << "deflated" << qint64(200000) << false << true;
    QTest::newRow("stored") << "stored" << qint64(200000) << false << true;
    // 2 * 65536 is 131072 bytes, an exact multiple of 64 KiB, so a copy in blocks of that size
    // ends on a full block rather than a short one.
    QTest::newRow("exact-chunks") << "deflated" << qint64(2 * 65536) << false << true;
    QTest::newRow("one-byte") << "stored" << qint64(1) << false << true;
    QTest::newRow("empty-entry") << "stored" << qint64(0) << false << true;
    QTest::newRow("replaces-existing") << "deflated" << qint64(70000) << true << true;
    QTest::newRow("two-entries") << "two" << qint64(1000) << false << false;
    QTest::newRow("two-entries-existing-target") << "two" << qint64(1000) << true << false;
    QTest::newRow("no-entries") << "empty-archive" << qint64(0) << false << false;
    QTest::newRow("not-a-zip") << "text" << qint64(0) << false << false;
    QTest::newRow("missing-archive") << "missing" << qint64(0) << false << false;
    QTest::newRow("damaged-deflated") << "damaged-deflated" << qint64(300000) << false << false;
    QTest::newRow("damaged-stored-existing") << "damaged-stored" << qint64(300000) << true << false;
    QTest::newRow("target-below-a-file") << "target-below-file" << qint64(1000) << false << false;
}

void tst_KUnzip::unzip()
{
    QFETCH(QString, archive);
    QFETCH(qint64, size);
    QFETCH(bool, existingTarget);
    QFETCH(bool, expectedOk);

    const QString zip = m_dir->filePath(QStringLiteral("package.zip"));
    const QString outDir = m_dir->filePath(QStringLiteral("out"));
    QString target = outDir + QStringLiteral("/t.docx");
    const QByteArray data = zipfixture::sampleData(size, 5);
    const QByteArray old("the user's earlier file");

    if (archive == QLatin1String("deflated") || archive == QLatin1String("damaged-deflated")) {
        QVERIFY(zipfixture::write(zip, {{"t.docx", data, true}}));
    } else if (archive == QLatin1String("stored") || archive == QLatin1String("damaged-stored")) {
        QVERIFY(zipfixture::write(zip, {{"t.docx", data, false}}));
    } else if (archive == QLatin1String("two")) {
        QVERIFY(zipfixture::write(zip, {{"t.docx", data}, {"readme.txt", "second"}}));
    } else if (archive == QLatin1String("empty-archive")) {
        QVERIFY(zipfixture::writeBytes(zip, zipfixture::emptyArchive()));
    } else if (archive == QLatin1String("text")) {
        // Starts with the two letters of a zip signature, yet holds no zip structure.
        QVERIFY(zipfixture::writeBytes(zip, "PK but not really"));
    } else if (archive == QLatin1String("target-below-file")) {
        QVERIFY(zipfixture::write(zip, {{"t.docx", data}}));
        // "plain" is a regular file, so no folder can be made at that path and the target cannot
        // be created.
        QVERIFY(zipfixture::writeBytes(outDir + QStringLiteral("/plain"), "x"));
        target = outDir + QStringLiteral("/plain/t.docx");
    }
    // A stored entry holds its data byte for byte in the archive, so the plain data is passed
    // along for it; for a deflated entry an empty array is passed.
    if (archive.startsWith(QLatin1String("damaged")))
        QVERIFY(zipfixture::damage(zip, archive.endsWith(QLatin1String("stored")) ? data : QByteArray()));
    if (existingTarget)
        QVERIFY(zipfixture::writeBytes(target, old));
    // Both snapshots come after all preparation, so "plain" or an earlier target belongs to the
    // expected state. For "missing" no branch above writes an archive.
    const QByteArray archiveBytes = zipfixture::readBytes(zip);
    const QStringList before = folderContents(outDir);

    QCOMPARE(KUnzip::Unzip(zip, target), expectedOk);

    QCOMPARE(zipfixture::readBytes(zip), archiveBytes);
    if (expectedOk) {
        QVERIFY(QFile::exists(target));
        QCOMPARE(zipfixture::readBytes(target), data);
        // The exact list also rules out temporary files left beside the target.
        QCOMPARE(folderContents(outDir), QStringList{"t.docx"});
    } else {
        // Nothing written: the folder holds what it held, the old file unchanged.
        QCOMPARE(folderContents(outDir), before);
        if (existingTarget)
            QCOMPARE(zipfixture::readBytes(target), old);
    }
}

void tst_KUnzip::chunkWriteFailure_data()
{
    QTest::addColumn<bool>("existingTarget");

    QTest::newRow("new-target") << false;
    QTest::newRow("existing-target") << true;
}

// The file system refuses the bytes past 256 KiB of an entry of 1 MiB.
void tst_KUnzip::chunkWriteFailure()
{
    QFETCH(bool, existingTarget);

    const QString zip = m_dir->filePath(QStringLiteral("big.zip"));
    const QString outDir = m_dir->filePath(QStringLiteral("out"));
    const QString target = outDir + QStringLiteral("/t.docx");
    const QByteArray old("the user's earlier file");
    // 1 << 20 is 1048576 bytes and the limit below is 262144, so about a quarter fits before a
    // write fails.
    QVERIFY(zipfixture::write(zip, {{"t.docx", zipfixture::sampleData(1 << 20, 9)}}));
    if (existingTarget)
        QVERIFY(zipfixture::writeBytes(target, old));

    bool ok = true;
    {
        // The archive and the earlier file are written before the limit exists, and the block ends
        // its life before the checks, so it is there for the extraction alone.
        KFileSizeLimit limit(256 * 1024);
        QVERIFY(limit.ok());
        ok = KUnzip::Unzip(zip, target);
    }
    QVERIFY(!ok);
    if (existingTarget) {
        QCOMPARE(folderContents(outDir), QStringList{"t.docx"});
        QCOMPARE(zipfixture::readBytes(target), old);
    } else {
        QCOMPARE(folderContents(outDir), QStringList());
    }
}

HP_TEST_MAIN(tst_KUnzip)
#include "tst_kunzip.moc"
