/*
 * Runs the archive functions on files that zipfixture writes into a temporary directory: counting
 * and listing entries, then reading one as a stream. The path to the bytes is fixed:
 * GetZipFileList fills the names, ExtractFile takes the archive, that list and an index, and
 * KZipStream::read is called until it stops saying More. Failure is told by values: a count of -1,
 * a false result, a null stream or the status Error. The tests also pin what happens after the
 * end, after an error and after going back to the start.
 */
#include "tav/kzipstream.h"
#include "tav/tavzip.h"

#include "hptest.h"
#include "zipfixture.h"

#include <QTemporaryDir>

using zipfixture::Entry;

class tst_TavZip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void countAndList_data();
    void countAndList();
    void read_data();
    void read();
    void seekToStart_data();
    void seekToStart();
    void damaged_data();
    void damaged();
    void extractRefused_data();
    void extractRefused();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Shared by the rows of the whole run and removed with its contents at the end. Rows overwrite
    // archives of the same name; "missing.zip" is a name no row writes, so it stays missing.
    QTemporaryDir m_dir;
};

void tst_TavZip::initTestCase()
{
    // QTemporaryDir reports a failed creation only here, and a failure in initTestCase keeps the
    // tests from running without a directory.
    QVERIFY(m_dir.isValid());
}

// A count of 0 is a readable archive without entries, -1 one that cannot be read. Names are
// expected in the archive's order, not sorted, and a directory such as "sub/" counts as an entry.
void tst_TavZip::countAndList_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("expectedCount");
    QTest::addColumn<QStringList>("expectedNames");

    QTest::newRow("one-entry") << "one" << qint64(1) << QStringList{"a.docx"};
    QTest::newRow("three-entries-index-order") << "three" << qint64(3) << QStringList{"b.txt", "sub/", "a.docx"};
    QTest::newRow("non-ascii-name") << "utf8" << qint64(1) << QStringList{QString::fromUtf8("模板合集/é.docx")};
    QTest::newRow("no-entries") << "empty-archive" << qint64(0) << QStringList();
    QTest::newRow("missing-file") << "missing" << qint64(-1) << QStringList();
    QTest::newRow("empty-file") << "empty-file" << qint64(-1) << QStringList();
    QTest::newRow("text-file") << "text" << qint64(-1) << QStringList();
    QTest::newRow("truncated") << "truncated" << qint64(-1) << QStringList();
}

void tst_TavZip::countAndList()
{
    QFETCH(QString, kind);
    QFETCH(qint64, expectedCount);
    QFETCH(QStringList, expectedNames);

    const QString zip = path(kind + QStringLiteral(".zip"));
    const QByteArray data = zipfixture::sampleData(5000);
    if (kind == QLatin1String("one")) {
        QVERIFY(zipfixture::write(zip, {{"a.docx", data}}));
    } else if (kind == QLatin1String("three")) {
        // The third field chooses deflate, so this archive mixes a stored entry with others.
        QVERIFY(zipfixture::write(zip, {{"b.txt", data}, {"sub/", QByteArray()}, {"a.docx", data, false}}));
    } else if (kind == QLatin1String("utf8")) {
        QVERIFY(zipfixture::write(zip, {{QString::fromUtf8("模板合集/é.docx"), data}}));
    } else if (kind == QLatin1String("empty-archive")) {
        QVERIFY(zipfixture::writeBytes(zip, zipfixture::emptyArchive()));
    } else if (kind == QLatin1String("empty-file")) {
        QVERIFY(zipfixture::writeBytes(zip, QByteArray()));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(zipfixture::writeBytes(zip, "not an archive\n"));
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(zipfixture::write(zip, {{"a.docx", data}}));
        // A zip file keeps its directory of entries at the end. The first half still begins like
        // an archive, but the directory is cut off.
        const QByteArray whole = zipfixture::readBytes(zip);
        QVERIFY(zipfixture::writeBytes(zip, whole.left(whole.size() / 2)));
    }

    QCOMPARE(tav::GetZipFileCount(zip), expectedCount);
    // Filled beforehand to show that the list is replaced on success and emptied on failure: a
    // surviving "stale" would differ from the expected names in both cases. The empty archive must
    // return true with an empty list.
    QStringList names{QStringLiteral("stale")};
    QCOMPARE(tav::GetZipFileList(zip, &names), expectedCount >= 0);
    QCOMPARE(names, expectedNames);
}

void tst_TavZip::read_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("deflate");

    // Sizes on both sides of the chunk border. 3 * 65536 ends exactly on it, while 200000 leaves
    // 3392 bytes for a fourth read.
    const qint64 sizes[] = {0, 1, 65535, 65536, 65537, 3 * 65536, 200000};
    for (const bool deflate : {false, true}) {
        for (const qint64 size : sizes) {
            const QByteArray tag = (deflate ? "deflated-" : "stored-") + QByteArray::number(size);
            QTest::newRow(tag.constData()) << size << deflate;
        }
    }
}

// Chunks of 65536: every call but the last says More; the last says End and
// brings the last bytes, even when they fill the buffer.
void tst_TavZip::read()
{
    QFETCH(qint64, size);
    QFETCH(bool, deflate);

    const QString zip = path(QStringLiteral("read.zip"));
    const QByteArray data = zipfixture::sampleData(size, quint32(size));
    QVERIFY(zipfixture::write(zip, {{"entry.bin", data, deflate}}));
    QStringList list;
    QVERIFY(tav::GetZipFileList(zip, &list));
    const std::unique_ptr<KZipStream> stream = tav::ExtractFile(zip, list, 0);
    QVERIFY(stream);
    // The sizes must be known before the first read. Packing is checked from 65535 bytes on, since
    // deflate cannot make 0 or 1 byte smaller.
    QCOMPARE(stream->size(), size);
    // Stored bytes are the entry itself; the sample data packs smaller.
    if (!deflate)
        QCOMPARE(stream->compressedSize(), size);
    else if (size >= 65535)
        QVERIFY2(stream->compressedSize() > 0 && stream->compressedSize() < size,
                 qPrintable(QString::number(stream->compressedSize())));
    // Going to the start of a fresh stream must be harmless.
    QVERIFY(stream->seekToStart());

    const qint64 chunk = 65536;
    // Rounds up: 65536 bytes take 1 call, 65537 take 2 and 200000 take 4. An empty entry still
    // needs one call to learn of the end.
    const qint64 expectedCalls = size == 0 ? 1 : (size + chunk - 1) / chunk;
    QByteArray buffer(int(chunk), '\0');
    QByteArray got;
    qint64 calls = 0;
    KZipStream::Status status = KZipStream::More;
    // Allows one call more than expected, so a stream that keeps saying More is stopped and then
    // shows up in the count.
    while (status == KZipStream::More && calls <= expectedCalls) {
        qint64 n = -1;
        status = stream->read(buffer.data(), chunk, &n);
        ++calls;
        got.append(buffer.constData(), int(n));
    }
    QCOMPARE(status, KZipStream::End);
    QCOMPARE(calls, expectedCalls);
    QCOMPARE(got, data);

    // Reading past the end repeats End with no bytes; the start value of -1 shows that the count
    // is really set to 0.
    qint64 n = -1;
    QCOMPARE(stream->read(buffer.data(), chunk, &n), KZipStream::End);
    QCOMPARE(n, qint64(0));
}

void tst_TavZip::seekToStart_data()
{
    QTest::addColumn<bool>("deflate");
    QTest::addColumn<bool>("readToEnd");

    QTest::newRow("stored-after-one-chunk") << false << false;
    QTest::newRow("deflated-after-one-chunk") << true << false;
    QTest::newRow("deflated-after-end") << true << true;
}

void tst_TavZip::seekToStart()
{
    QFETCH(bool, deflate);
    QFETCH(bool, readToEnd);

    const QString zip = path(QStringLiteral("seek.zip"));
    const QByteArray data = zipfixture::sampleData(150000, 7);
    QVERIFY(zipfixture::write(zip, {{"entry.bin", data, deflate}}));
    QStringList list;
    QVERIFY(tav::GetZipFileList(zip, &list));
    const std::unique_ptr<KZipStream> stream = tav::ExtractFile(zip, list, 0);
    QVERIFY(stream);

    // Ten bytes larger than the entry, so one read can take it whole and report End.
    QByteArray buffer(int(data.size()) + 10, '\0');
    qint64 n = 0;
    // Asking for the full buffer reaches the end at once; the other rows stop after 1000 bytes, in
    // the middle of the entry.
    const qint64 first = readToEnd ? buffer.size() : 1000;
    QVERIFY(stream->read(buffer.data(), first, &n) != KZipStream::Error);
    QVERIFY(stream->seekToStart());
    // A stream that had not gone back would bring 149000 bytes after the partial read, or none
    // after the end, instead of 150000.
    QCOMPARE(stream->read(buffer.data(), buffer.size(), &n), KZipStream::End);
    QCOMPARE(buffer.left(int(n)), data);
}

void tst_TavZip::damaged_data()
{
    QTest::addColumn<bool>("deflate");
    QTest::addColumn<int>("size");

    QTest::newRow("stored-checksum") << false << 300000;
    // The damage shows only after the last full buffer.
    QTest::newRow("stored-checksum-exact-chunks") << false << 4 * 65536;
    QTest::newRow("deflated-data") << true << 300000;
}

void tst_TavZip::damaged()
{
    QFETCH(bool, deflate);
    QFETCH(int, size);

    const QString zip = path(QStringLiteral("damaged.zip"));
    const QByteArray data = zipfixture::sampleData(size, 3);
    QVERIFY(zipfixture::write(zip, {{"entry.bin", data, deflate}}));
    // Stored data stands in the archive as it is, so it is passed along; deflated data does not,
    // and an empty array is passed instead.
    QVERIFY(zipfixture::damage(zip, deflate ? QByteArray() : data));

    QStringList list;
    // Listing and opening must still succeed: the damage concerns the entry's contents and is
    // reported by read.
    QVERIFY(tav::GetZipFileList(zip, &list));
    const std::unique_ptr<KZipStream> stream = tav::ExtractFile(zip, list, 0);
    QVERIFY(stream);
    QByteArray buffer(65536, '\0');
    KZipStream::Status status = KZipStream::More;
    // 300000 bytes need 5 reads, so 100 is ample; the limit ends a stream that would say More
    // forever.
    for (int i = 0; i < 100 && status == KZipStream::More; ++i) {
        qint64 n = 0;
        status = stream->read(buffer.data(), buffer.size(), &n);
    }
    QCOMPARE(status, KZipStream::Error);
    // An error is lasting: the next read must report it again, not End or More.
    qint64 n = 0;
    QCOMPARE(stream->read(buffer.data(), buffer.size(), &n), KZipStream::Error);
}

// The index must fit both the list and the archive, and the name at that place must agree.
// "index-past-archive" asks for index 2 of a list of three while the archive holds two;
// "list-of-another-archive" has a valid index but the wrong name.
void tst_TavZip::extractRefused_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("index");

    QTest::newRow("negative-index") << "good" << QStringList{"a.docx", "b.docx"} << -1;
    QTest::newRow("index-past-list") << "good" << QStringList{"a.docx", "b.docx"} << 2;
    QTest::newRow("empty-list") << "good" << QStringList() << 0;
    QTest::newRow("list-of-another-archive") << "good" << QStringList{"x.docx"} << 0;
    QTest::newRow("index-past-archive") << "good" << QStringList{"a.docx", "b.docx", "c.docx"} << 2;
    QTest::newRow("missing-archive") << "missing" << QStringList{"a.docx"} << 0;
}

void tst_TavZip::extractRefused()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, list);
    QFETCH(int, index);

    const QString zip = path(archive + QStringLiteral(".zip"));
    if (archive == QLatin1String("good"))
        QVERIFY(zipfixture::write(zip, {{"a.docx", "a"}, {"b.docx", "b"}}));
    // Refusal is a null stream, for a bad index as for a missing file.
    QVERIFY(!tav::ExtractFile(zip, list, index));
}

HP_TEST_MAIN(tst_TavZip)
#include "tst_tavzip.moc"
