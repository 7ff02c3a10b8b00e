#include "download/kbackgroundhash.h"

#include "hptest.h"

#include <QCryptographicHash>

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

// A download that fails drops its hash with data still queued: the thread
// stops without the rest (a hang here ends in the test's timeout).
void tst_KBackgroundHash::droppedWhileHashing()
{
    const QByteArray chunk(65536, 'x');
    for (int round = 0; round < 20; ++round) {
        auto hash = std::make_unique<KBackgroundHash>();
        for (int i = 0; i < 16; ++i)
            hash->addData(chunk.constData(), chunk.size());
        hash.reset();
    }
    KBackgroundHash unused;
    QCOMPARE(unused.result().toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}

HP_TEST_MAIN(tst_KBackgroundHash)
#include "tst_kbackgroundhash.moc"
