#include "hptest.h"

#include "tav/kxrunlock.h"
#include "tav/tav.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <csignal>
#include <memory>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kApp = QStringLiteral("vrd");

QString lockPath()
{
    return tav::runLockPath(kApp);
}

QStringList lockFolderFiles()
{
    return QDir(QFileInfo(lockPath()).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A process that holds a lock on path the way a running instance does, until it is stopped.
class Holder
{
public:
    explicit Holder(const QString& path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0600);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 'n';
        m_holding = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~Holder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

} // namespace

class tst_TavRunLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void leftBehind_data();
    void leftBehind();
    void startsAtOnce();
};

void tst_TavRunLock::init()
{
    QDir(QFileInfo(lockPath()).path()).removeRecursively();
}

void tst_TavRunLock::leftBehind_data()
{
    QTest::addColumn<QString>("file");    // "main" (the lock's name) or "second" (a second instance's)
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("held");       // a running process holds it
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<bool>("mainName");   // this run takes the lock's own name

    const QByteArray written = "4242\nvrd\nhost\n";
    QTest::newRow("none") << "" << QByteArray() << false << false << true;
    QTest::newRow("stale") << "main" << written << false << true << true;
    // The file is not flushed: after a power loss it is mostly empty.
    QTest::newRow("stale-empty") << "main" << QByteArray() << false << true << true;
    QTest::newRow("running") << "main" << written << true << false << false;
    QTest::newRow("running-empty") << "main" << QByteArray() << true << false << false;
    QTest::newRow("stale-second-instance") << "second" << written << false << true << true;
    QTest::newRow("stale-empty-second-instance") << "second" << QByteArray() << false << true << true;
    QTest::newRow("running-second-instance") << "second" << written << true << false << true;
}

void tst_TavRunLock::leftBehind()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, held);
    QFETCH(bool, crashed);
    QFETCH(bool, mainName);
    const QString other = file == QLatin1String("second") ? lockPath() + QStringLiteral(".4242") : lockPath();
    if (!file.isEmpty())
        QVERIFY(hptest::writeFile(other, content));
    std::unique_ptr<Holder> holder;
    if (held) {
        holder = std::make_unique<Holder>(other);
        QVERIFY(holder->holding());
    }

    {
        KxRunLock lock(kApp);
        QCOMPARE(lock.previousRunCrashed(), crashed);
        QCOMPARE(lock.fileName() == lockPath(), mainName);
        QVERIFY2(QFileInfo(lock.fileName()).isFile(), qPrintable(lock.fileName()));
        QCOMPARE(hptest::readFile(lock.fileName()),
                 QByteArray::number(qint64(::getpid())) + "\nvrd\n" + QSysInfo::machineHostName().toUtf8() + '\n');
        // A running instance's lock stays; a stale one is gone.
        if (file == QLatin1String("second"))
            QCOMPARE(QFileInfo::exists(other), held);
    }
    // Quitting takes the lock away, and no temporary file is left beside it.
    QStringList left = lockFolderFiles();
    if (held)
        left.removeOne(QFileInfo(other).fileName());
    QCOMPARE(left, QStringList());
    holder.reset();
    KxRunLock next(kApp);
    QVERIFY2(!next.previousRunCrashed() || held, "a clean quit was taken for a crash");
}

// Instances started at the same moment never take one another's lock for
// one left by a crash, however their steps interleave: each lock takes its
// name only once it is locked and written.
void tst_TavRunLock::startsAtOnce()
{
    const int instances = 8;
    for (int round = 0; round < 25; ++round) {
        int go[2], results[2], quit[2];
        QVERIFY(::pipe(go) == 0 && ::pipe(results) == 0 && ::pipe(quit) == 0);
        QList<pid_t> children;
        for (int i = 0; i < instances; ++i) {
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                ::close(go[1]);
                ::close(results[0]);
                ::close(quit[1]);
                char c;
                (void)::read(go[0], &c, 1);
                {
                    KxRunLock lock(kApp);
                    const char answer[2] = {lock.previousRunCrashed() ? 'c' : '-',
                                            lock.fileName() == lockPath() ? 'm' : lock.fileName().isEmpty() ? 'x' : 's'};
                    (void)::write(results[1], answer, 2);
                    // Hold it until every instance has taken its own.
                    (void)::read(quit[0], &c, 1);
                }
                ::_exit(0);
            }
            children << pid;
        }
        ::close(go[0]);
        ::close(results[1]);
        ::close(quit[0]);
        ::close(go[1]); // all start now
        QByteArray answers;
        char buffer[64];
        for (qint64 n; answers.size() < 2 * instances && (n = ::read(results[0], buffer, sizeof buffer)) > 0;)
            answers.append(buffer, int(n));
        ::close(quit[1]);
        for (pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        ::close(results[0]);

        QCOMPARE(answers.size(), 2 * instances);
        int main = 0;
        for (int i = 0; i < instances; ++i) {
            QVERIFY2(answers.at(2 * i) == '-', qPrintable(QStringLiteral("round %1: a start saw a crash (%2)")
                                                              .arg(round).arg(QString::fromLatin1(answers))));
            QVERIFY2(answers.at(2 * i + 1) != 'x', "a start took no lock");
            main += answers.at(2 * i + 1) == 'm';
        }
        QCOMPARE(main, 1);
        QCOMPARE(lockFolderFiles(), QStringList());
    }
}

HP_TEST_MAIN(tst_TavRunLock)
#include "tst_tavrunlock.moc"
