/*
 * Checks which folders a purge may empty and what it leaves behind, by running removeFolderFiles()
 * on real folders and looking at the disk afterwards. The refusal rows put the same folder to
 * isPurgeAllowed() and to the purge itself, so the check and the removal are held to one answer.
 * The other cases compare the entries that remain, and the last one ties localDataFolder() to a
 * path that isPurgeAllowed() accepts.
 */
#include "hptest.h"

#include "plugin/klocaldatapurge.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// Every entry below folder, links included and not followed, relative and sorted.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    // Hidden brings in dot files and System brings in links whose target is gone, so a leftover of
    // either kind shows up in the comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, and QCOMPARE on two lists minds it.
    entries.sort();
    return entries;
}
} // namespace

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
    // Another spelling of the cache folder: "/x/.." steps into x and back out, so a plain
    // comparison with XDG_CACHE_HOME would not match it.
    QTest::newRow("xdg-cache-dotted") << qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/x/..");
}

void tst_LocalDataPurge::refusesFolders()
{
    QFETCH(QString, folder);
    // A file inside the refused folder must survive the purge.
    const QString probeDir = folder.isEmpty() ? QDir::currentPath() : folder;
    const QString probe = QDir(probeDir).filePath(QStringLiteral("purge-probe.txt"));
    // The empty and root rows get no probe; for them the refusal shows in isPurgeAllowed() and in
    // the warning.
    const bool madeProbe = folder.isEmpty() || folder == QLatin1String("/") ? false : hptest::writeFile(probe, "keep");

    // Has to come before the purge: QVERIFY2 leaves the function on failure, so a folder wrongly
    // allowed, such as the home folder, does not reach removeFolderFiles().
    QVERIFY2(!isPurgeAllowed(folder), qPrintable(QStringLiteral("allowed: ") + folder));
    // Set ahead of the call that warns. Qt Test fails the row if the message does not come, so a
    // silent refusal is a failure too.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refusing to purge")));
    removeFolderFiles(folder);
    if (madeProbe) {
        QVERIFY2(QFile::exists(probe), qPrintable(QStringLiteral("missing: ") + probe));
        QFile::remove(probe);
    }
}

void tst_LocalDataPurge::removesFilesKeepsFolders()
{
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cache/purge-XXXXXX"));
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(hptest::writeFile(dir.filePath(QStringLiteral("a.txt")), "a"));
    QVERIFY(hptest::writeFile(dir.filePath(QStringLiteral(".hidden")), "h"));
    // Two levels deep, so the purge has to descend: b.bin goes, while cache and cache/data8 stay.
    QVERIFY(hptest::writeFile(dir.filePath(QStringLiteral("cache/data8/b.bin")), "b"));

    removeFolderFiles(dir.path());

    QCOMPARE(entriesBelow(dir.path()), QStringList({QStringLiteral("cache"), QStringLiteral("cache/data8")}));
}

void tst_LocalDataPurge::linksAreRemovedNotFollowed()
{
    QTemporaryDir outside(hptest::rootDir() + QStringLiteral("/outside-XXXXXX"));
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cache/purge-XXXXXX"));
    QVERIFY2(outside.isValid(), qPrintable(outside.errorString()));
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(hptest::writeFile(outside.filePath(QStringLiteral("precious/doc.txt")), "mine"));
    QVERIFY(hptest::writeFile(outside.filePath(QStringLiteral("single.txt")), "mine too"));
    QVERIFY2(QFile::link(outside.filePath(QStringLiteral("precious")), dir.filePath(QStringLiteral("dirlink"))),
             "cannot make the folder link");
    QVERIFY2(QFile::link(outside.filePath(QStringLiteral("single.txt")), dir.filePath(QStringLiteral("filelink"))),
             "cannot make the file link");

    removeFolderFiles(dir.path());

    QCOMPARE(hptest::readFile(outside.filePath(QStringLiteral("precious/doc.txt"))), QByteArray("mine"));
    QCOMPARE(hptest::readFile(outside.filePath(QStringLiteral("single.txt"))), QByteArray("mine too"));
    // The folder link must be gone as well, although real folders are kept: it counts as an entry
    // to remove, not as a folder.
    QCOMPARE(entriesBelow(dir.path()), QStringList());

    // A purge folder that is itself a link to elsewhere is left alone.
    const QString linkedFolder = hptest::rootDir() + QStringLiteral("/cache/linked-folder");
    QVERIFY2(QFile::link(outside.filePath(QStringLiteral("precious")), linkedFolder), qPrintable(linkedFolder));
    removeFolderFiles(linkedFolder);
    QCOMPARE(hptest::readFile(outside.filePath(QStringLiteral("precious/doc.txt"))), QByteArray("mine"));
}

void tst_LocalDataPurge::folderIsTheApplicationsOwn()
{
    const QString folder = localDataFolder();
    // With XDG_CACHE_HOME=/c and an application named app, the folder is /c/brenmoor/app.
    QCOMPARE(folder, qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/brenmoor/")
                         + QCoreApplication::applicationName());
    QVERIFY2(isPurgeAllowed(folder), qPrintable(QStringLiteral("refused: ") + folder));
}

HP_TEST_MAIN(tst_LocalDataPurge)
#include "tst_localdatapurge.moc"
