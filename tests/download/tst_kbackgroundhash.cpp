#include "download/kbackgroundhash.h"

#include "hptest.h"

#include <QCryptographicHash>
#include <QDir>

#include <memory>

class tst_KBackgroundHash : public QObject
{
    Q_OBJECT

private slots:
    void sameAsInOneGo_data();
    void sameAsInOneGo();
    void droppedWhileHashing();
};

void tst_KBackgroundHash::sameAsInOneGo_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunk");
    QTest::newRow("nothing") << 0 << 65536;
    QTest::newRow("one-byte") << 1 << 65536;
    QTest::newRow("one-chunk") << 65536 << 65536;
    QTest::newRow("odd-chunks") << 1000003 << 4099;
    // Far more than the queue holds at once: addData has to wait for the thread.
    QTest::newRow("many-times-the-queue") << (9 << 20) + 17 << 65536;
}

// Every chunk counts once, in the order given, whatever the thread's pace.
void tst_KBackgroundHash::sameAsInOneGo()
{
    QFETCH(int, size);
    QFETCH(int, chunk);
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char((i * 131 + i / 977) & 0xff);

    KBackgroundHash hash;
    for (int at = 0; at < size; at += chunk)
        hash.addData(body.constData() + at, qMin(chunk, size - at));
    QCOMPARE(hash.result().toHex(), QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
}

// A download that fails drops its hash with data still queued: its thread
// ends then and there (a hang here ends in the test's timeout), and the
// next download's hash is not disturbed by what the last one left.
void tst_KBackgroundHash::droppedWhileHashing()
{
    const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const int before = threads();
    QVERIFY2(before > 0, "cannot count the threads of the process");
    const QByteArray chunk(65536, 'x');
    for (int round = 0; round < 20; ++round) {
        auto hash = std::make_unique<KBackgroundHash>();
        // As much as the queue holds, and one more that waits for room.
        for (int i = 0; i < 17; ++i)
            hash->addData(chunk.constData(), chunk.size());
        QCOMPARE(threads(), before + 1);
        hash.reset();
        QCOMPARE(threads(), before);

        KBackgroundHash next;
        next.addData(chunk.constData(), 100);
        QCOMPARE(next.result().toHex(), QCryptographicHash::hash(chunk.left(100), QCryptographicHash::Md5).toHex());
    }
    QCOMPARE(threads(), before);
}

HP_TEST_MAIN(tst_KBackgroundHash)
#include "tst_kbackgroundhash.moc"
