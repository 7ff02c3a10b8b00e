/*
 * Checks what a stamp reports for files, folders, links and absent entries, and which changes to a
 * file make a later stamp differ from an earlier one. init() lays out a fresh temporary folder
 * before each row, so a row may replace, alter or remove what it finds there. kinds() takes one
 * stamp per row and compares its answers with the table; changes() takes one before and one after
 * a single change and only asks whether they differ.
 */
#include "hptest.h"

#include "tav/kxfilestamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// addColumn() and QFETCH carry values in a QVariant, which needs these enums declared as metatypes
// before their first use.
Q_DECLARE_METATYPE(KxFileStamp::Kind)
Q_DECLARE_METATYPE(KxFileStamp::Links)

class tst_TavFileStamp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void kinds_data();
    void kinds();
    void changes_data();
    void changes();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TavFileStamp::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(hptest::writeFile(path(QStringLiteral("file")), "content"));
    QVERIFY(QDir().mkdir(path(QStringLiteral("folder"))));
    QVERIFY(QFile::link(path(QStringLiteral("file")), path(QStringLiteral("link"))));
    // Nothing is ever made under the name "gone", so this link exists itself but leads nowhere.
    QVERIFY(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("dangling"))));
}

void tst_TavFileStamp::kinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<KxFileStamp::Links>("links");
    QTest::addColumn<KxFileStamp::Kind>("kind");
    QTest::addColumn<bool>("missing");

    QTest::newRow("file") << "file" << KxFileStamp::FollowLinks << KxFileStamp::RegularFile << false;
    QTest::newRow("folder") << "folder" << KxFileStamp::FollowLinks << KxFileStamp::Folder << false;
    QTest::newRow("link-followed") << "link" << KxFileStamp::FollowLinks << KxFileStamp::RegularFile << false;
    QTest::newRow("link-itself") << "link" << KxFileStamp::NoFollow << KxFileStamp::Link << false;
    QTest::newRow("dangling-followed") << "dangling" << KxFileStamp::FollowLinks << KxFileStamp::None << true;
    QTest::newRow("dangling-itself") << "dangling" << KxFileStamp::NoFollow << KxFileStamp::Link << false;
    QTest::newRow("nothing") << "none" << KxFileStamp::FollowLinks << KxFileStamp::None << true;
    // A path that goes through a regular file fails with another system error (ENOTDIR) than a
    // missing name (ENOENT); it has to count as missing all the same.
    QTest::newRow("below-a-file") << "file/x" << KxFileStamp::FollowLinks << KxFileStamp::None << true;
}

void tst_TavFileStamp::kinds()
{
    QFETCH(QString, name);
    QFETCH(KxFileStamp::Links, links);
    QFETCH(KxFileStamp::Kind, kind);
    QFETCH(bool, missing);

    const KxFileStamp stamp = KxFileStamp::of(path(name), links);
    QCOMPARE(stamp.kind(), kind);
    QCOMPARE(stamp.exists(), kind != KxFileStamp::None);
    QCOMPARE(stamp.isMissing(), missing);
    // This process made every entry in the folder, so whatever exists is its user's; a stamp of
    // nothing has no owner to match.
    QCOMPARE(stamp.isOwnedByUser(), kind != KxFileStamp::None);
    // The static exists() takes an encoded name and no Links value. It is compared for followed
    // links only: "dangling" exists as a link but not as what it leads to.
    if (links == KxFileStamp::FollowLinks)
        QCOMPARE(KxFileStamp::exists(QFile::encodeName(path(name))), stamp.exists());
}

void tst_TavFileStamp::changes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("seen");

    QTest::newRow("nothing") << "" << false;
    QTest::newRow("read") << "read" << false;
    // The same size within the same second: the new file is another inode.
    QTest::newRow("replaced-same-size") << "replace" << true;
    QTest::newRow("appended-in-place") << "append" << true;
    QTest::newRow("mode") << "mode" << true;
    QTest::newRow("removed") << "remove" << true;
}

void tst_TavFileStamp::changes()
{
    QFETCH(QString, change);
    QFETCH(bool, seen);

    const QString file = path(QStringLiteral("file"));
    const KxFileStamp before = KxFileStamp::of(file);
    if (change == QLatin1String("read")) {
        QCOMPARE(hptest::readFile(file), QByteArray("content"));
    } else if (change == QLatin1String("replace")) {
        QVERIFY(hptest::writeFile(path(QStringLiteral("new")), "CONTENT"));
        // std::rename puts the new file over the old one in one step, where QFile::rename refuses
        // a name already taken. "CONTENT" and "content" are 7 bytes each, so the size gives
        // nothing away.
        QVERIFY(std::rename(QFile::encodeName(path(QStringLiteral("new"))).constData(),
                         QFile::encodeName(file).constData()) == 0);
    } else if (change == QLatin1String("append")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        QCOMPARE(f.write("more"), qint64(4));
    } else if (change == QLatin1String("mode")) {
        // Only the mode changes here: bytes, size and inode stay as they were.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(file));
    }
    QCOMPARE(KxFileStamp::of(file) != before, seen);
}

HP_TEST_MAIN(tst_TavFileStamp)
#include "tst_tavfilestamp.moc"
