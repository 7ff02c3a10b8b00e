/*
 * Makes writes to the recent-documents list and to a thumbnail fail, or records into a linked,
 * restricted or read-only list, and checks what is left on disk. A _data slot fills the rows that
 * the test slot of the same name fetches, and init and cleanup give each row a temporary folder of
 * its own. The failure test writes a good file first, notes its bytes and the folder's listing,
 * then repeats the write under a KWriteFault and compares.
 */
#include "hptest.h"
#include "kwritefault.h"

#include "tav/kxrecentdocuments.h"
#include "tav/kxsavefile.h"
#include "tav/kxthumbnail.h"

#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

namespace {
// A list of other programs' files, count entries long.
QByteArray othersList(int count)
{
    QByteArray xbel = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                      "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    // Numbering starts at 0, so othersList(2) holds notes-0.txt and notes-1.txt. An entry takes a
    // little over 400 bytes, so 400 of them pass 160,000 bytes, far above the 64 KiB that
    // writeFailureKeepsOld allows.
    for (int i = 0; i < count; ++i) {
        xbel += "  <bookmark href=\"file:///elsewhere/notes-" + QByteArray::number(i)
                + ".txt\" added=\"2024-03-01T09:00:00Z\" modified=\"2024-03-01T09:00:00Z\" "
                  "visited=\"2024-03-01T09:00:00Z\">\n"
                  "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
                  "<bookmark:applications><bookmark:application name=\"editor\" exec=\"&apos;editor %u&apos;\" "
                  "modified=\"2024-03-01T09:00:00Z\" count=\"1\"/></bookmark:applications></metadata></info>\n"
                  "  </bookmark>\n";
    }
    return xbel + "</xbel>\n";
}

// The fixed seed makes the same picture on each run, while another seed gives another picture, so
// the second thumbnail differs from the first.
QImage noise(int side, quint32 seed)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

// Asks lstat, so a link would be described itself instead of its target, and keeps the twelve
// permission bits. On failure the result is mode_t(-1), which equals none of the modes the rows
// set.
mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}
} // namespace

class tst_TavDesktopWrites : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writeFailureKeepsOld_data();
    void writeFailureKeepsOld();
    void recentListStaysTheUsers_data();
    void recentListStaysTheUsers();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TavDesktopWrites::init()
{
    m_dir = std::make_unique<QTemporaryDir>(hptest::rootDir() + QStringLiteral("/writes-XXXXXX"));
    QVERIFY(m_dir->isValid());
}

void tst_TavDesktopWrites::cleanup()
{
    m_dir.reset();
}

void tst_TavDesktopWrites::writeFailureKeepsOld_data()
{
    QTest::addColumn<QString>("what"); // "recent-list" or "thumbnail"
    QTest::addColumn<QString>("fault");
    QTest::newRow("recent-list-file-size-limit") << "recent-list" << "file-size-limit";
    QTest::newRow("recent-list-full-disk") << "recent-list" << "full-disk";
    QTest::newRow("thumbnail-file-size-limit") << "thumbnail" << "file-size-limit";
    QTest::newRow("thumbnail-full-disk") << "thumbnail" << "full-disk";
}

void tst_TavDesktopWrites::writeFailureKeepsOld()
{
    QFETCH(QString, what);
    QFETCH(QString, fault);
    const QString document = m_dir->filePath(QStringLiteral("letter.vrd"));
    QVERIFY(hptest::writeFile(document, "a letter"));
    KWriteFault writes(fault, m_dir->filePath(QStringLiteral("place")));
    if (!writes.available())
        QSKIP(qPrintable(writes.why()));
    const QString folder = writes.folder();
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    // A failed check returns from the function at once, so the variable is put back by a scope
    // guard and not by a last line.
    const auto restoreCache = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", cache); });

    QString target;
    QString error;
    // Filled by both branches, so that the part under the fault is the same for list and
    // thumbnail. It holds references to the locals here.
    std::function<bool()> writeAgain;
    if (what == QLatin1String("recent-list")) {
        target = folder + QStringLiteral("/recently-used.xbel");
        // Larger than what may be written, so that rewriting it fails part-way.
        QVERIFY(hptest::writeFile(target, othersList(400)));
        writeAgain = [&] { return KxRecentDocuments(target).record(document, &error); };
    } else {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder));
        // This first write runs before the fault begins and must succeed: it yields the path to
        // watch and the old picture to keep.
        target = KxThumbnail::write(document, noise(64, 1), &error);
        QVERIFY2(!target.isEmpty(), qPrintable(error));
        // A picture of noise does not pack: far more than may be written.
        writeAgain = [&] { return !KxThumbnail::write(document, noise(256, 2), &error).isEmpty(); };
    }
    const QByteArray old = hptest::readFile(target);
    const QString targetFolder = QFileInfo(target).absolutePath();
    // Hidden files are listed too, so that a temporary file left behind under a dotted name shows
    // up. Sorting by name makes the two listings comparable.
    const QStringList before = QDir(targetFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);

    QVERIFY(writes.begin(64 * 1024));
    const bool ok = writeAgain();
    // The fault ends before the checks, so that reading the target back does not run under it.
    writes.end();
    QVERIFY2(!ok, "the write went through");
    QVERIFY2(error.contains(writes.reason()), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(target)), qPrintable(error));
    QCOMPARE(hptest::readFile(target), old);
    QCOMPARE(QDir(targetFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
}

void tst_TavDesktopWrites::recentListStaysTheUsers_data()
{
    QTest::addColumn<QString>("layout"); // "link", "0640", "0444"
    QTest::addColumn<bool>("recorded");
    QTest::newRow("link-stays-link") << "link" << true;
    QTest::newRow("mode-0640-kept") << "0640" << true;
    // Made read-only by the user, as root too.
    QTest::newRow("read-only-left-alone") << "0444" << false;
}

void tst_TavDesktopWrites::recentListStaysTheUsers()
{
    QFETCH(QString, layout);
    QFETCH(bool, recorded);
    const QString document = m_dir->filePath(QStringLiteral("letter.vrd"));
    QVERIFY(hptest::writeFile(document, "a letter"));
    const QString list = m_dir->filePath(QStringLiteral("recently-used.xbel"));
    QString real = list;
    if (layout == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("synced"))));
        real = m_dir->filePath(QStringLiteral("synced/recently-used.xbel"));
        // The list does not exist yet, so the link dangles until the next write creates its
        // target.
        QVERIFY(QFile::link(real, list));
    }
    QVERIFY(hptest::writeFile(real, othersList(2)));
    // The layout text doubles as the mode in octal: "0640" becomes 0640, which is 416 in decimal.
    const mode_t mode = layout == QLatin1String("link") ? 0600 : layout.toUInt(nullptr, 8);
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode), 0);
    const QByteArray old = hptest::readFile(real);

    QString error;
    QCOMPARE(KxRecentDocuments(list).record(document, &error), recorded);
    if (!recorded)
        QVERIFY2(error.contains(KxSaveFile::reasonText(KxSaveFile::ReadOnlyFile)), qPrintable(error));
    // Replacing the list by renaming a new file over it would turn the link into a plain file,
    // which this catches.
    QCOMPARE(QFileInfo(list).isSymLink(), layout == QLatin1String("link"));
    // Compared as octal text, so that a failure prints 640 and not 416.
    QCOMPARE(QString::number(modeOf(real), 8), QString::number(mode, 8));
    const QByteArray now = hptest::readFile(real);
    if (recorded) {
        QVERIFY2(now.contains(hptest::fileUri(document).toUtf8()), now.constData());
        QVERIFY(now.contains("notes-1.txt"));
    } else {
        QCOMPARE(now, old);
    }
}

HP_TEST_MAIN(tst_TavDesktopWrites)
#include "tst_tavdesktopwrites.moc"
