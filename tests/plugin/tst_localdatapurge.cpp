#include "hptest.h"

#include "plugin/klocaldatapurge.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

class tst_LocalDataPurge : public QObject
{
    Q_OBJECT

private slots:
    void refusesFolders_data();
    void refusesFolders();
    void removesFilesKeepsFolders();
    void linksAreRemovedNotFollowed();
    void folderIsTheApplicationsOwn();
};

void tst_LocalDataPurge::refusesFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << QString();
    QTest::newRow("root") << QStringLiteral("/");
    QTest::newRow("home") << QDir::homePath();
    QTest::newRow("home-trailing-slash") << QDir::homePath() + QLatin1Char('/');
    QTest::newRow("xdg-cache") << qEnvironmentVariable("XDG_CACHE_HOME");
    QTest::newRow("xdg-data") << qEnvironmentVariable("XDG_DATA_HOME");
    QTest::newRow("xdg-config") << qEnvironmentVariable("XDG_CONFIG_HOME");
    QTest::newRow("xdg-runtime") << qEnvironmentVariable("XDG_RUNTIME_DIR");
    QTest::newRow("xdg-cache-dotted") << qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/x/..");
}

void tst_LocalDataPurge::refusesFolders()
{
    QFETCH(QString, folder);
    // A file inside the refused folder must survive the purge.
    const QString probeDir = folder.isEmpty() ? QDir::currentPath() : folder;
    const QString probe = QDir(probeDir).filePath(QStringLiteral("purge-probe.txt"));
    const bool madeProbe = folder.isEmpty() || folder == QLatin1String("/") ? false : hptest::writeFile(probe, "keep");

    QVERIFY(!isPurgeAllowed(folder));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refusing to purge")));
    removeFolderFiles(folder);
    if (madeProbe) {
        QVERIFY(QFile::exists(probe));
        QFile::remove(probe);
    }
}

void tst_LocalDataPurge::removesFilesKeepsFolders()
{
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cache/purge-XXXXXX"));
    QVERIFY(dir.isValid());
    QVERIFY(hptest::writeFile(dir.filePath(QStringLiteral("a.txt")), "a"));
    QVERIFY(hptest::writeFile(dir.filePath(QStringLiteral(".hidden")), "h"));
    QVERIFY(hptest::writeFile(dir.filePath(QStringLiteral("cache/data8/b.bin")), "b"));

    removeFolderFiles(dir.path());

    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.txt"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral(".hidden"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cache/data8/b.bin"))));
    QVERIFY(QDir(dir.filePath(QStringLiteral("cache/data8"))).exists());
}

void tst_LocalDataPurge::linksAreRemovedNotFollowed()
{
    QTemporaryDir outside(hptest::rootDir() + QStringLiteral("/outside-XXXXXX"));
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cache/purge-XXXXXX"));
    QVERIFY(outside.isValid() && dir.isValid());
    QVERIFY(hptest::writeFile(outside.filePath(QStringLiteral("precious/doc.txt")), "mine"));
    QVERIFY(hptest::writeFile(outside.filePath(QStringLiteral("single.txt")), "mine too"));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("precious")), dir.filePath(QStringLiteral("dirlink"))));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("single.txt")), dir.filePath(QStringLiteral("filelink"))));

    removeFolderFiles(dir.path());

    QCOMPARE(hptest::readFile(outside.filePath(QStringLiteral("precious/doc.txt"))), QByteArray("mine"));
    QCOMPARE(hptest::readFile(outside.filePath(QStringLiteral("single.txt"))), QByteArray("mine too"));
    QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("dirlink"))).isSymLink());
    QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("filelink"))).isSymLink());

    // A purge folder that is itself a link to elsewhere is left alone.
    const QString linkedFolder = hptest::rootDir() + QStringLiteral("/cache/linked-folder");
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("precious")), linkedFolder));
    removeFolderFiles(linkedFolder);
    QCOMPARE(hptest::readFile(outside.filePath(QStringLiteral("precious/doc.txt"))), QByteArray("mine"));
}

void tst_LocalDataPurge::folderIsTheApplicationsOwn()
{
    const QString folder = localDataFolder();
    QCOMPARE(folder, qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/brenmoor/")
                         + QCoreApplication::applicationName());
    QVERIFY(isPurgeAllowed(folder));
}

HP_TEST_MAIN(tst_LocalDataPurge)
#include "tst_localdatapurge.moc"
