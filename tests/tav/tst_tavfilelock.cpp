#include "hptest.h"

#include "tav/kxfilelock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

Q_DECLARE_METATYPE(KxFileLock::Mode)

namespace {
// Another process holding the lock: flock(1) keeps it until it is killed
// (-o: the command it runs does not inherit it).
class Holder
{
public:
    // command: what flock runs while it holds the lock; cat ends when we close its input.
    explicit Holder(const QString& path,
                    const QStringList& command = {QStringLiteral("sh"), QStringLiteral("-c"),
                                                  QStringLiteral("echo running; exec cat")})
    {
        m_process.start(QStringLiteral("flock"), QStringList {QStringLiteral("-x"), QStringLiteral("-o"), path} + command);
        m_started = m_process.waitForStarted(5000);
    }
    ~Holder()
    {
        m_process.closeWriteChannel();
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool started() const { return m_started; }
    // Waits until the holder has the lock: our own try fails.
    bool waitUntilHeld(const QString& path)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            KxFileLock probe(path);
            if (!probe.tryLock(0) && probe.error() == KxFileLock::Busy)
                return true;
            QTest::qWait(5);
        }
        return false;
    }
    void killNow()
    {
        // flock's child holds a copy of the lock until it has closed it and
        // runs the command, which then says so: only then does killing flock
        // leave the lock to nobody.
        if (!m_process.canReadLine())
            m_process.waitForReadyRead(5000);
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    bool m_started = false;
};
} // namespace

class tst_TavFileLock : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void exclusion_data();
    void exclusion();
    void leftFileIsFree();
    void otherProcess_data();
    void otherProcess();
    void cannotOpen_data();
    void cannotOpen();

private:
    QString lockPath() const { return m_dir->filePath(QStringLiteral("list.lock")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TavFileLock::init()
{
    m_dir = std::make_unique<QTemporaryDir>(hptest::rootDir() + QStringLiteral("/lock-XXXXXX"));
    QVERIFY(m_dir->isValid());
}

void tst_TavFileLock::exclusion_data()
{
    QTest::addColumn<KxFileLock::Mode>("first");
    QTest::addColumn<KxFileLock::Mode>("second");
    QTest::addColumn<bool>("together");
    QTest::newRow("exclusive-exclusive") << KxFileLock::Exclusive << KxFileLock::Exclusive << false;
    QTest::newRow("exclusive-shared") << KxFileLock::Exclusive << KxFileLock::Shared << false;
    QTest::newRow("shared-exclusive") << KxFileLock::Shared << KxFileLock::Exclusive << false;
    QTest::newRow("shared-shared") << KxFileLock::Shared << KxFileLock::Shared << true;
}

// Two objects on one file behave as two processes would.
void tst_TavFileLock::exclusion()
{
    QFETCH(KxFileLock::Mode, first);
    QFETCH(KxFileLock::Mode, second);
    QFETCH(bool, together);
    KxFileLock a(lockPath(), first);
    KxFileLock b(lockPath(), second);
    QVERIFY2(a.tryLock(), qPrintable(a.errorString()));
    QVERIFY(a.isLocked());
    QCOMPARE(b.tryLock(20), together);
    if (!together) {
        QCOMPARE(b.error(), KxFileLock::Busy);
        QVERIFY2(b.errorString().contains(QDir::toNativeSeparators(lockPath())), qPrintable(b.errorString()));
        a.unlock();
        QVERIFY2(b.tryLock(), qPrintable(b.errorString()));
    }
    // The file stays, for whoever locks next.
    b.unlock();
    QVERIFY(QFile::exists(lockPath()));
}

// What a crashed holder leaves is a file nobody holds: free at once.
void tst_TavFileLock::leftFileIsFree()
{
    QVERIFY(hptest::writeFile(lockPath(), "12345\nhost\n"));
    KxFileLock lock(lockPath());
    QVERIFY2(lock.tryLock(0), qPrintable(lock.errorString()));
    QCOMPARE(hptest::readFile(lockPath()), QByteArray("12345\nhost\n"));
}

void tst_TavFileLock::otherProcess_data()
{
    QTest::addColumn<QString>("holderEnds"); // "killed", "stays", "soon" (by itself, during the wait)
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("locked");
    QTest::newRow("holder-killed") << "killed" << 0 << true;
    QTest::newRow("holder-ends-during-wait") << "soon" << 10000 << true;
    QTest::newRow("holder-stays-single-try") << "stays" << 0 << false;
    QTest::newRow("holder-stays-bounded-wait") << "stays" << 200 << false;
}

void tst_TavFileLock::otherProcess()
{
    QFETCH(QString, holderEnds);
    QFETCH(int, waitMs);
    QFETCH(bool, locked);
    const bool soon = holderEnds == QLatin1String("soon");
    Holder holder(lockPath(), soon ? QStringList {QStringLiteral("sleep"), QStringLiteral("0.3")}
                                   : QStringList {QStringLiteral("cat")});
    if (!holder.started())
        QSKIP("flock(1) cannot be started");
    QVERIFY2(holder.waitUntilHeld(lockPath()), "the other process never held the lock");
    if (holderEnds == QLatin1String("killed"))
        holder.killNow();

    KxFileLock lock(lockPath());
    QCOMPARE(lock.tryLock(waitMs), locked);
    QCOMPARE(lock.error(), locked ? KxFileLock::NoError : KxFileLock::Busy);
}

void tst_TavFileLock::cannotOpen_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("link-in-place") << "link";
    QTest::newRow("folder-missing") << "missing";
}

void tst_TavFileLock::cannotOpen()
{
    QFETCH(QString, layout);
    QString path = lockPath();
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    if (layout == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere, path));
    else
        path = m_dir->filePath(QStringLiteral("missing/list.lock"));
    KxFileLock lock(path);
    QVERIFY(!lock.tryLock(50));
    QCOMPARE(lock.error(), KxFileLock::CannotOpen);
    QVERIFY(!lock.isLocked());
    QVERIFY2(!QFile::exists(elsewhere), "a link in place of the lock file was followed");
}

HP_TEST_MAIN(tst_TavFileLock)
#include "tst_tavfilelock.moc"
