/*
 * Saves files through KxSaveFile and checks what lies on disk afterwards: the target holds either
 * the old content or the whole new one, and no temporary file stays beside it. A row gets an empty
 * folder from init(), puts an earlier file, link, folder or pipe in place, then saves either by
 * open(), write() and commit() or by save() in one call. The helpers above the class read modes
 * and links straight from the file system, so that the result is not judged by the class under
 * test. Content, mode, link state and the folder's names are compared after the save, failed saves
 * included.
 */
#include "hptest.h"
#include "kwritefault.h"

#include "tav/kxsavefile.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// QVariant carries the cells of a test table, so both types must be known to the meta-type system
// before addColumn() and QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(KxSaveFile::Error)
Q_DECLARE_METATYPE(KxSaveFile::Options)

namespace {
// The content put in place before a save. Tests of a refused or failed save compare the target
// with it to show that nothing was touched.
const QByteArray kOld("the user's earlier content\n");

// Uses lstat, so for a link it gives the link's own mode and not its target's. The mask 07777
// drops the file type and keeps the permission, set-id and sticky bits. A path that cannot be read
// gives mode_t(-1), which equals no real mode, so a comparison with a wanted mode fails.
mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// True for a dangling link as well, which QFile::exists() would report as missing.
bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// Modes are compared as octal text so that a failure reads as 640 and not as 416.
QString octal(mode_t mode)
{
    return QString::number(mode, 8);
}

// The mask can only be read by setting it, so a placeholder goes in and the old value is put back
// at once. The mask belongs to the whole process: a file created by another thread between the two
// calls would get 022.
mode_t umaskNow()
{
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

// Letters that depend on the offset, so that a lost, repeated or swapped piece changes the
// content. The i / 4096 term moves the sequence on by one letter per block: byte 0 is 'a', byte 1
// is 'h', and byte 4096 is 'v' where the first term alone would give 'u'.
QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + (i * 7 + i / 4096) % 26);
    return data;
}
} // namespace

// Qt Test runs init() and cleanup() around every row of a table, so rows share no files and may
// run alone or in any order.
class tst_TavSaveFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replacesWhole_data();
    void replacesWhole();
    void notCommittedLeavesOld_data();
    void notCommittedLeavesOld();
    void modes_data();
    void modes();
    void links_data();
    void links();
    void refused_data();
    void refused();
    void writeFailures_data();
    void writeFailures();
    void commitAsAnotherName();
    void imageWriter();
    void openFolder();

private:
    // Names in the row's folder, temporary files included.
    QStringList entries() const
    {
        // Hidden finds temporary files with a leading dot, and System finds pipes and dangling
        // links, which QDir leaves out otherwise. Sorting by name lets the result be compared with
        // a fixed list.
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Name);
    }
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Owns the row's folder. Set by init() and emptied by cleanup(), so path() and entries() may
    // be called only between the two.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TavSaveFile::init()
{
    // The X's are replaced by a unique suffix, which keeps rows and parallel runs apart.
    m_dir = std::make_unique<QTemporaryDir>(hptest::rootDir() + QStringLiteral("/save-XXXXXX"));
    QVERIFY(m_dir->isValid());
}

void tst_TavSaveFile::cleanup()
{
    // Destroying the object removes the folder with whatever the row left in it.
    m_dir.reset();
}

void tst_TavSaveFile::replacesWhole_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("new-file") << false << false << QByteArray("fresh\n");
    QTest::newRow("over-existing") << true << false << QByteArray("replaced\n");
    // Empty content must still replace the file: a save that took "nothing to write" for "nothing
    // to do" would leave the old text.
    QTest::newRow("empty-over-existing") << true << false << QByteArray();
    // Large enough for the write-back hints on the way.
    QTest::newRow("streamed-large") << true << true << pattern(20 << 20);
}

// Runs both ways of saving against the same expectations. The streamed way also looks at the
// target half-way, which a single save() call gives no chance to do.
void tst_TavSaveFile::replacesWhole()
{
    QFETCH(bool, existing);
    QFETCH(bool, streamed);
    QFETCH(QByteArray, content);
    const QString target = path(QStringLiteral("doc.vrd"));
    if (existing)
        QVERIFY(hptest::writeFile(target, kOld));

    if (streamed) {
        KxSaveFile file(target);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        // 20 MiB in pieces of 65536 bytes makes 320 writes. mid() and qMin() both cut the last
        // piece short, so the expected count also holds for a size that is no multiple of the
        // piece.
        for (int at = 0; at < content.size(); at += 65536) {
            QCOMPARE(file.write(content.mid(at, 65536)), qint64(qMin(65536, content.size() - at)));
            // Until the commit the target is the old file.
            if (at == 0 && existing)
                QCOMPARE(hptest::readFile(target), kOld);
        }
        QVERIFY2(file.commit(), qPrintable(file.errorString()));
    } else {
        QString error;
        QVERIFY2(KxSaveFile::save(target, content, KxSaveFile::SyncFolder, &error), qPrintable(error));
    }
    QCOMPARE(hptest::readFile(target), content);
    // The exact list shows that the temporary file was renamed or removed, and not just that the
    // target exists.
    QCOMPARE(entries(), QStringList {QStringLiteral("doc.vrd")});
}

void tst_TavSaveFile::notCommittedLeavesOld_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("destroyed") << "destroyed";
    QTest::newRow("cancelled") << "cancelled";
    QTest::newRow("closed") << "closed";
}

// Three ways to give up a save after part of it was written. In each the old file must stay whole
// and the temporary file must go.
void tst_TavSaveFile::notCommittedLeavesOld()
{
    QFETCH(QString, how);
    const QString target = path(QStringLiteral("doc.vrd"));
    QVERIFY(hptest::writeFile(target, kOld));
    {
        // The block ends the object's life before the folder is looked at. In the "destroyed" row
        // it is the destructor that has to clean up.
        KxSaveFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("half of"), qint64(7));
        // The half-written data has a name of its own while the file is open. Without this check
        // the later look at the folder could pass because no temporary file had been there at all.
        QVERIFY(QFile::exists(file.temporaryFileName()));
        if (how == QLatin1String("cancelled"))
            file.cancel();
        else if (how == QLatin1String("closed"))
            file.close();
        // In the "destroyed" row nothing has ended the save yet and the file is still open, so
        // these checks hold only for the other two rows. After cancel() or close() a late commit()
        // must fail and not put "half of" in place.
        if (how != QLatin1String("destroyed")) {
            QVERIFY(!file.isOpen());
            QVERIFY(!file.commit());
        }
    }
    QCOMPARE(hptest::readFile(target), kOld);
    QCOMPARE(entries(), QStringList {QStringLiteral("doc.vrd")});
}

void tst_TavSaveFile::modes_data()
{
    QTest::addColumn<int>("before");   // the existing file's mode; -1: none
    QTest::addColumn<int>("newMode");  // setNewFilePermissions; -1: not set
    QTest::addColumn<int>("forced");   // setPermissions; -1: not set
    QTest::addColumn<int>("expected"); // -1: what the umask leaves of 0666
    QTest::newRow("new-default") << -1 << -1 << -1 << -1;
    QTest::newRow("new-private") << -1 << 0600 << -1 << 0600;
    QTest::newRow("existing-0640-kept") << 0640 << -1 << -1 << 0640;
    // The mode for new files counts only when there is no file yet: 0640 in place and 0600 asked
    // for gives 0640.
    QTest::newRow("existing-0640-not-the-new-mode") << 0640 << 0600 << -1 << 0640;
    // As root the rename succeeds anyway; the mode must stay what the user set.
    QTest::newRow("existing-0444-kept") << 0444 << -1 << -1 << 0444;
    QTest::newRow("existing-0755-kept") << 0755 << -1 << -1 << 0755;
    // setPermissions, by contrast, wins over the mode of the file in place.
    QTest::newRow("forced-over-0644") << 0644 << -1 << 0600 << 0600;
    QTest::newRow("forced-new") << -1 << -1 << 0755 << 0755;
}

// Writes one file with the row's mix of earlier mode, mode for new files and forced mode, then
// reads the resulting mode from the disk. The value -1 stands for "not set" in the table and skips
// the matching step.
void tst_TavSaveFile::modes()
{
    QFETCH(int, before);
    QFETCH(int, newMode);
    QFETCH(int, forced);
    QFETCH(int, expected);
    const QString target = path(QStringLiteral("list.xbel"));
    if (before >= 0) {
        QVERIFY(hptest::writeFile(target, kOld));
        // chmod is not subject to the umask, so the file starts with exactly the row's mode.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(before)), 0);
    }
    // Qt's permission flags have values of their own, so a Unix mode cannot be cast to them and is
    // carried over bit by bit. For example 0640 becomes ReadOwner, WriteOwner and ReadGroup.
    const auto permissions = [](int mode) {
        QFileDevice::Permissions p;
        if (mode & 0400) p |= QFileDevice::ReadOwner;
        if (mode & 0200) p |= QFileDevice::WriteOwner;
        if (mode & 0100) p |= QFileDevice::ExeOwner;
        if (mode & 0040) p |= QFileDevice::ReadGroup;
        if (mode & 0020) p |= QFileDevice::WriteGroup;
        if (mode & 0010) p |= QFileDevice::ExeGroup;
        if (mode & 0004) p |= QFileDevice::ReadOther;
        if (mode & 0002) p |= QFileDevice::WriteOther;
        if (mode & 0001) p |= QFileDevice::ExeOther;
        return p;
    };
    KxSaveFile file(target);
    if (newMode >= 0)
        file.setNewFilePermissions(permissions(newMode));
    if (forced >= 0)
        file.setPermissions(permissions(forced));
    QVERIFY2(file.save("new\n"), qPrintable(file.errorString()));
    QCOMPARE(hptest::readFile(target), QByteArray("new\n"));
    // With a umask of 022 the default is 0666 & ~022 = 0644. It is worked out at run time because
    // the mask depends on who starts the test.
    const mode_t wanted = expected >= 0 ? mode_t(expected) : (0666 & ~umaskNow());
    QCOMPARE(octal(modeOf(target)), octal(wanted));
}

void tst_TavSaveFile::links_data()
{
    QTest::addColumn<KxSaveFile::Options>("options");
    QTest::addColumn<QString>("layout");   // "file", "dangling", "chain", "relative"
    QTest::addColumn<bool>("stillLink");
    // Without FollowLinks the link itself is replaced by a plain file and what it pointed to stays
    // as it was. With the option the link stays and the file at its end gets the new content.
    QTest::newRow("replace-link-to-file") << KxSaveFile::Options() << "file" << false;
    QTest::newRow("replace-dangling-link") << KxSaveFile::Options() << "dangling" << false;
    QTest::newRow("follow-link-to-file") << KxSaveFile::Options(KxSaveFile::FollowLinks) << "file" << true;
    QTest::newRow("follow-dangling-link") << KxSaveFile::Options(KxSaveFile::FollowLinks) << "dangling" << true;
    QTest::newRow("follow-chain") << KxSaveFile::Options(KxSaveFile::FollowLinks) << "chain" << true;
    QTest::newRow("follow-relative") << KxSaveFile::Options(KxSaveFile::FollowLinks) << "relative" << true;
}

// The link's target lies in a folder of its own, so that whatever is
// written beside it shows.
void tst_TavSaveFile::links()
{
    QFETCH(KxSaveFile::Options, options);
    QFETCH(QString, layout);
    QFETCH(bool, stillLink);
    QVERIFY(QDir().mkpath(path(QStringLiteral("real"))));
    const QString real = path(QStringLiteral("real/list.xbel"));
    const QString link = path(QStringLiteral("list.xbel"));
    if (layout != QLatin1String("dangling")) {
        QVERIFY(hptest::writeFile(real, kOld));
        // A mode that a common umask does not produce, so that a file made anew, and not given the
        // old one's mode, is told apart.
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    }
    if (layout == QLatin1String("chain")) {
        QVERIFY(QFile::link(real, path(QStringLiteral("middle"))));
        QVERIFY(QFile::link(path(QStringLiteral("middle")), link));
    } else if (layout == QLatin1String("relative")) {
        // The link text is stored as written and is resolved from the link's folder, not from the
        // working directory of the test.
        QCOMPARE(::symlink("real/list.xbel", QFile::encodeName(link).constData()), 0);
    } else {
        QVERIFY(QFile::link(real, link));
    }

    QString error;
    QVERIFY2(KxSaveFile::save(link, "new\n", options, &error), qPrintable(error));
    QCOMPARE(isLink(link), stillLink);
    // Reads through the link where it survived and the plain file where it was replaced, so one
    // check covers both outcomes.
    QCOMPARE(hptest::readFile(link), QByteArray("new\n"));
    if (stillLink) {
        QCOMPARE(hptest::readFile(real), QByteArray("new\n"));
        // The dangling layout had no earlier file, so there is no mode to keep.
        if (layout != QLatin1String("dangling"))
            QCOMPARE(octal(modeOf(real)), octal(0640));
        // The temporary file has to be gone from the target's folder as well, not only from the
        // link's.
        QCOMPARE(QDir(path(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList {QStringLiteral("list.xbel")});
    } else if (layout == QLatin1String("dangling")) {
        QVERIFY2(!QFile::exists(real), "a replaced link created its target");
    } else {
        QCOMPARE(hptest::readFile(real), kOld);
    }
}

void tst_TavSaveFile::refused_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<KxSaveFile::Options>("options");
    QTest::addColumn<KxSaveFile::Error>("error");
    QTest::addColumn<QString>("reason");
    const KxSaveFile::Options readOnly(KxSaveFile::RefuseReadOnly);
    // The mode bits are what count here, not whether a write would succeed, so the rows hold for
    // root too.
    QTest::newRow("read-only-0444") << "0444" << readOnly << KxSaveFile::ReadOnlyFile << "read-only";
    // The owner's bit decides, whoever else may write.
    QTest::newRow("read-only-0466") << "0466" << readOnly << KxSaveFile::ReadOnlyFile << "read-only";
    QTest::newRow("read-only-through-link") << "link-0444"
                                            << (readOnly | KxSaveFile::FollowLinks) << KxSaveFile::ReadOnlyFile
                                            << "read-only";
    QTest::newRow("folder-in-place") << "folder" << KxSaveFile::Options() << KxSaveFile::NotAFile << "not a file";
    QTest::newRow("pipe-in-place") << "fifo" << KxSaveFile::Options() << KxSaveFile::NotAFile << "not a file";
    // The expected text is taken from the system's own message for ENOENT, so the row does not
    // depend on the language of the test's environment.
    QTest::newRow("missing-folder") << "missing" << KxSaveFile::Options() << KxSaveFile::OtherError
                                    << QString::fromLocal8Bit(std::strerror(ENOENT));
}

// Builds an obstacle at the target, tries to save over it, and checks the error code, the message
// and that the folder is as before.
void tst_TavSaveFile::refused()
{
    QFETCH(QString, layout);
    QFETCH(KxSaveFile::Options, options);
    QFETCH(KxSaveFile::Error, error);
    QFETCH(QString, reason);
    QString target = path(QStringLiteral("doc.vrd"));
    QString original = target;
    // The suffix match takes in "link-0444" too, where the read-only file is real.vrd and the
    // target is a link to it. The link may be made first, since it does not need its target to
    // exist.
    if (layout.endsWith(QLatin1String("0444")) || layout == QLatin1String("0466")) {
        if (layout.startsWith(QLatin1String("link"))) {
            original = path(QStringLiteral("real.vrd"));
            QVERIFY(QFile::link(original, target));
        }
        QVERIFY(hptest::writeFile(original, kOld));
        QCOMPARE(::chmod(QFile::encodeName(original).constData(), layout.endsWith(QLatin1String("0466")) ? 0466 : 0444),
                 0);
    } else if (layout == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    } else if (layout == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else {
        target = path(QStringLiteral("missing/doc.vrd"));
    }
    // Taken after the obstacle is in place, so any name that appears later comes from the refused
    // save.
    const QStringList before = entries();

    KxSaveFile file(target, options);
    QVERIFY(!file.save("new\n"));
    QCOMPARE(file.error(), error);
    QVERIFY2(file.errorString().contains(reason), qPrintable(file.errorString()));
    QCOMPARE(entries(), before);
    // The folder, pipe and missing-folder rows have no regular file to compare.
    if (QFileInfo(original).isFile())
        QCOMPARE(hptest::readFile(original), kOld);
}

void tst_TavSaveFile::writeFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<KxSaveFile::Error>("error");
    QTest::newRow("file-size-limit-whole") << "file-size-limit" << false << KxSaveFile::TooLarge;
    QTest::newRow("file-size-limit-streamed") << "file-size-limit" << true << KxSaveFile::TooLarge;
    QTest::newRow("full-disk-whole") << "full-disk" << false << KxSaveFile::NoSpace;
    QTest::newRow("full-disk-streamed") << "full-disk" << true << KxSaveFile::NoSpace;
}

// Makes writing fail part of the way through the content, once in a single save() and once in
// pieces, and expects the same error and an untouched target from both.
void tst_TavSaveFile::writeFailures()
{
    QFETCH(QString, fault);
    QFETCH(bool, streamed);
    QFETCH(KxSaveFile::Error, error);
    const QByteArray content = pattern(256 * 1024);
    KWriteFault writes(fault, path(QStringLiteral("place")));
    if (!writes.available())
        QSKIP(qPrintable(writes.why()));
    const QString target = writes.folder() + QStringLiteral("/doc.vrd");
    QVERIFY(hptest::writeFile(target, kOld));

    bool ok = true;
    KxSaveFile file(target, KxSaveFile::SyncFolder);
    // Begun after the old file is in place, so the fault meets the save and not the preparation.
    // The content is four times the size given here.
    QVERIFY(writes.begin(64 * 1024));
    if (streamed) {
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        // The loop stops at the first short or failed write. If all 64 pieces were taken, ok would
        // still be true and the next check would fail.
        for (int at = 0; at < content.size() && ok; at += 4096)
            ok = file.write(content.mid(at, 4096)) == 4096;
        QVERIFY2(!ok, "every write was taken");
        // Whatever comes after a failed write fails too.
        QCOMPARE(file.write("more"), qint64(-1));
        // Replaces the failed write's result with the commit's own, so the check further down
        // shows that a commit after a failed write is refused.
        ok = file.commit();
    } else {
        ok = file.save(content);
    }
    writes.end();
    QVERIFY(!ok);
    QCOMPARE(file.error(), error);
    // In the streamed rows another write and a commit were tried since, and the message must still
    // be that of the first failure.
    QCOMPARE(file.errorString(), writes.reason());
    QCOMPARE(hptest::readFile(target), kOld);
    QCOMPARE(QDir(writes.folder()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("doc.vrd")});
}

// A taken name is refused without ending the save, so a caller can go on to the next free name
// with the same written data.
void tst_TavSaveFile::commitAsAnotherName()
{
    QVERIFY(hptest::writeFile(path(QStringLiteral("t.docx")), kOld));
    KxSaveFile file(path(QStringLiteral("t.docx")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("template"), qint64(8));
    QVERIFY(!file.commitAs(QStringLiteral("t.docx"), false));
    QCOMPARE(file.error(), KxSaveFile::Exists);
    // Still open after the refusal: otherwise the second commitAs() would have nothing to commit.
    QVERIFY(file.isOpen());
    QVERIFY2(file.commitAs(QStringLiteral("t (2).docx"), false), qPrintable(file.errorString()));
    QCOMPARE(hptest::readFile(path(QStringLiteral("t.docx"))), kOld);
    QCOMPARE(hptest::readFile(path(QStringLiteral("t (2).docx"))), QByteArray("template"));
    // The space in "t (2).docx" sorts before the dot in "t.docx". The extra parentheses keep the
    // macro from splitting the list at its comma.
    QCOMPARE(entries(), (QStringList {QStringLiteral("t (2).docx"), QStringLiteral("t.docx")}));
}

// Hands the file to Qt's PNG writer as a plain QIODevice, which shows that code knowing nothing of
// KxSaveFile can write through it. Size and text are read back from the committed file.
void tst_TavSaveFile::imageWriter()
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    picture.setText(QStringLiteral("Software"), QStringLiteral("suite"));
    const QString target = path(QStringLiteral("t.png"));
    KxSaveFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QImageWriter writer(&file, "png");
    QVERIFY2(writer.write(picture), qPrintable(writer.errorString()));
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    QImageReader reader(target);
    QCOMPARE(reader.size(), QSize(40, 30));
    QCOMPARE(reader.text(QStringLiteral("Software")), QStringLiteral("suite"));
}

// Written in the folder as it was opened, though its path leads elsewhere by then.
void tst_TavSaveFile::openFolder()
{
    const QString folder = path(QStringLiteral("thumbs"));
    QVERIFY(QDir().mkpath(folder));
    // The descriptor stays bound to this folder itself, whatever later happens to its name.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // Closes the descriptor even when a failed check returns early. Declared before the two files,
    // it runs after they are destroyed.
    const auto closeFolder = qScopeGuard([fd] { ::close(fd); });
    // The rename has to come first, since it frees the name that the link to "elsewhere" then
    // takes. From here on a write by path would land there.
    QVERIFY(QFile::rename(folder, path(QStringLiteral("moved"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("elsewhere"))));
    QVERIFY(QFile::link(path(QStringLiteral("elsewhere")), folder));

    KxSaveFile file(folder + QStringLiteral("/t.png"));
    file.setFolderDescriptor(fd);
    QVERIFY2(file.save("picture"), qPrintable(file.errorString()));
    QCOMPARE(hptest::readFile(path(QStringLiteral("moved/t.png"))), QByteArray("picture"));
    QCOMPARE(QDir(path(QStringLiteral("elsewhere"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());

    // Links are followed by path, which an open folder has not.
    KxSaveFile follow(folder + QStringLiteral("/u.png"), KxSaveFile::FollowLinks);
    follow.setFolderDescriptor(fd);
    // Has to be announced before the call that warns. The test fails if the expected warning does
    // not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("FollowLinks does not go with")));
    QVERIFY(!follow.save("picture"));
    // Only the picture of the first save is there: the refused one left neither u.png nor a
    // temporary file.
    QCOMPARE(QDir(path(QStringLiteral("moved"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("t.png")});
}

// The .moc include that follows holds the meta-object code for a Q_OBJECT class defined in a
// source file, so it must come after the class.
HP_TEST_MAIN(tst_TavSaveFile)
#include "tst_tavsavefile.moc"
