/*
 * Tests the desktop's list of recent documents and the thumbnail cache, first through
 * KxRecentDocuments and KxThumbnail and then through the main window, which uses both. init()
 * gives each row its own folders by way of XDG_DATA_HOME and XDG_CACHE_HOME, so it has to run
 * before a path to the list or to a thumbnail is worked out. The helpers build lists and
 * thumbnails as other programs would leave them and compute the expected places on their own, for
 * comparison with what the classes answer. Many checks look at what must not change: entries of
 * others, files outside the cache, and a list that cannot be read.
 */
#include "hptest.h"
#include "pngfixture.h"

#include "tav/kxmainwindow.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxsubwindow.h"
#include "tav/kxthumbnail.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextEdit>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The list as the desktop's other programs leave it (GLib's own layout, so
// that entries nobody touched come back byte for byte). @DIR@ is the URI of
// the row's folder. A file beside the test: moc misreads long raw strings.
QByteArray othersFixture()
{
    // Read once and shared by all rows. It is returned by value, so a caller's replace() works on
    // a copy and leaves the "@DIR@" marks here in place.
    static const QByteArray text = hptest::readFile(QFINDTESTDATA("others.xbel")).trimmed();
    return text;
}

// Follows the desktop's thumbnail convention: the MD5 of the file's URI, in hex, names a PNG in
// "thumbnails/large". The environment is read at each call, so the answer belongs to the row that
// is running.
QString thumbnailFileFor(const QString& path)
{
    const QByteArray md5 = QCryptographicHash::hash(QUrl::fromLocalFile(path).toEncoded(), QCryptographicHash::Md5).toHex();
    return qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/thumbnails/large/") + QString::fromLatin1(md5)
           + QStringLiteral(".png");
}

// A thumbnail as another program makes it; empty keys are left out.
bool writeForeignThumbnail(const QString& path, const QString& uri, const QString& mtime, const QString& size,
                           const QByteArray& format = "png")
{
    // 16 by 12 is a size the shell would not make of a page, so a test can tell this picture from
    // a new one by its size alone.
    QImage image(16, 12, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The texts go into the PNG as its text chunks, where the keys of a thumbnail are looked for.
    if (!uri.isEmpty())
        image.setText(QStringLiteral("Thumb::URI"), uri);
    if (!mtime.isEmpty())
        image.setText(QStringLiteral("Thumb::MTime"), mtime);
    if (!size.isEmpty())
        image.setText(QStringLiteral("Thumb::Size"), size);
    const QString target = thumbnailFileFor(path);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The format given here wins over the file's suffix: with "bmp" the file is still named ".png"
    // but holds no PNG.
    return QImageWriter(target, format).write(image);
}

// Whole seconds, as Thumb::MTime counts them; a fraction in the file's own time is dropped.
QString mtimeOf(const QString& path)
{
    return QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch());
}

// Everything below folder as lstat sees it, links not followed: each entry's
// mode and owner, and its bytes or where it leads. What is below skip (a
// folder whose content may change) is left out.
QMap<QString, QByteArray> treeOf(const QString& folder, const QString& skip = QString())
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The added slash leaves out only what is below skip. With skip "/r/thumbnails",
        // "/r/thumbnails/large" is left out, while "/r/thumbnails" itself stays in the map with
        // its mode and owner, and so does a neighbour such as "/r/thumbnails2".
        if (!skip.isEmpty() && path.startsWith(skip + QLatin1Char('/')))
            continue;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        // st_mode holds the kind of the entry too, so a file turned into a link shows as a change.
        // A file with mode 0600, user 1000 and the content "abc" becomes "100600 1000 abc". Bytes
        // are read from regular files only, as opening a fifo would wait for a writer.
        QByteArray what = QByteArray::number(st.st_mode, 8) + ' ' + QByteArray::number(st.st_uid);
        if (S_ISLNK(st.st_mode))
            what += " -> " + QFile::encodeName(QFileInfo(path).symLinkTarget());
        else if (S_ISREG(st.st_mode))
            what += ' ' + hptest::readFile(path);
        tree.insert(path, what);
    }
    return tree;
}

// 0600 for a file, 0700 for a folder: without the execute bit its owner could not enter it.
QFileDevice::Permissions ownerOnly(bool folder)
{
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (folder)
        p |= QFileDevice::ExeOwner;
    return p;
}

QFileDevice::Permissions permissionsOf(const QString& path)
{
    // The user's bits and everybody else's; Qt repeats the owner's as the user's.
    return QFileInfo(path).permissions()
           & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
              | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
              | QFileDevice::ExeOther);
}
} // namespace

class tst_TavRecent : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void recordKeepsOthers_data();
    void recordKeepsOthers();
    void unreadableListLeftAlone_data();
    void unreadableListLeftAlone();
    void documentsOfTheSuite_data();
    void documentsOfTheSuite();
    void removeEntry();
    void concurrentWriters();

    void uriForFile_data();
    void uriForFile();
    void writeThumbnail_data();
    void writeThumbnail();
    void thumbnailValidity_data();
    void thumbnailValidity();
    void thumbnailShape_data();
    void thumbnailShape();
    void plantedThumbnail_data();
    void plantedThumbnail();
    void plantedThumbnailWrite_data();
    void plantedThumbnailWrite();

    void shellRecordsOpenedAndSaved();
    void shellKeepsValidThumbnails_data();
    void shellKeepsValidThumbnails();

private:
    // A file in the row's folder.
    QString file(const QString& name, const QByteArray& content = QByteArray("content"))
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        hptest::writeFile(path, content);
        return path;
    }
    QByteArray others() const
    {
        // The mark is replaced by the encoded URI of this row's folder, so that the entries name
        // files which file() can create.
        return othersFixture().replace("@DIR@", QUrl::fromLocalFile(m_dir).toEncoded());
    }
    // Asked anew at each call, because init() changes XDG_DATA_HOME from row to row.
    QString list() const { return KxRecentDocuments::defaultFilePath(); }

    // The row's "docs" folder, absolute and without a slash at its end. Its parent holds
    // everything else of the row, and the tests with planted links put their "outside" folder
    // there.
    QString m_dir;
};

// Every row has folders of its own: documents, data (the list) and cache (the thumbnails).
void tst_TavRecent::init()
{
    // The folder is named after function and row, as in "recordKeepsOthers-recorded-twice". A test
    // without a table has no tag, which leaves just the dash at the end: "removeEntry-".
    const QString row = hptest::rootDir() + QStringLiteral("/rows/") + QString::fromLatin1(QTest::currentTestFunction())
                        + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
    m_dir = row + QStringLiteral("/docs");
    QVERIFY(QDir().mkpath(m_dir));
    qputenv("XDG_DATA_HOME", QFile::encodeName(row + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(row + QStringLiteral("/cache")));
    // Guards the user's own list: if the path did not follow the environment, init() fails here
    // and the test, which would write to that list, is not run.
    QCOMPARE(list(), row + QStringLiteral("/data/recently-used.xbel"));
}

void tst_TavRecent::recordKeepsOthers_data()
{
    QTest::addColumn<QString>("before"); // "none", "empty", "others"
    QTest::addColumn<int>("records");
    QTest::newRow("no-list-yet") << "none" << 1;
    QTest::newRow("empty-file") << "empty" << 1;
    QTest::newRow("list-of-others") << "others" << 1;
    QTest::newRow("recorded-twice") << "others" << 2;
}

void tst_TavRecent::recordKeepsOthers()
{
    QFETCH(QString, before);
    QFETCH(int, records);
    // Differs from the 0600 of a new list by the group's read bit, so that kept permissions can be
    // told from freshly set ones.
    const QFileDevice::Permissions shared = ownerOnly(false) | QFileDevice::ReadGroup;
    if (before == QLatin1String("empty"))
        QVERIFY(hptest::writeFile(list(), QByteArray()));
    else if (before == QLatin1String("others"))
        QVERIFY(hptest::writeFile(list(), others()));
    if (before != QLatin1String("none"))
        QVERIFY(QFile::setPermissions(list(), shared));
    const QString path = file(QStringLiteral("letter.vrd"), "Dear reader");

    // The same file is recorded once or twice through one object; the second time must update the
    // entry and not add another.
    const KxRecentDocuments recent;
    for (int i = 0; i < records; ++i) {
        QString error;
        QVERIFY2(recent.record(path, &error), qPrintable(error));
    }

    const QByteArray xbel = hptest::readFile(list());
    // Maps each entry's URI to its bytes, so entries can be compared one by one, wherever they
    // stand in the list.
    const QMap<QString, QByteArray> after = hptest::xbelEntries(xbel);
    const QMap<QString, QByteArray> kept = hptest::xbelEntries(before == QLatin1String("others") ? others() : QByteArray());
    // One more than before, also in the row that records twice: there the entry's count reads 2
    // instead.
    QCOMPARE(after.size(), kept.size() + 1);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    const QByteArray own = after.value(hptest::fileUri(path));
    // The expected type is asked of the same database at run time, so the test does not depend on
    // which types this machine knows.
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    const QString expectedMime = mime.isEmpty() ? QStringLiteral("application/octet-stream") : mime;
    QVERIFY2(own.contains(QStringLiteral("<mime:mime-type type=\"%1\"/>").arg(expectedMime).toUtf8()), own.constData());
    QVERIFY2(own.contains(QStringLiteral("name=\"vrd\"").toUtf8()), own.constData());
    QVERIFY2(own.contains(QStringLiteral("count=\"%1\"").arg(records).toUtf8()), own.constData());
    // A new list is the user's alone; an existing one keeps its permissions.
    QCOMPARE(permissionsOf(list()), before == QLatin1String("none") ? ownerOnly(false) : shared);

    const QList<KxRecentDocument> docs = recent.documents();
    QVERIFY2(!docs.isEmpty(), xbel.constData());
    // The newest entry comes first, and the one just recorded is newer than those of the fixture.
    QCOMPARE(docs.first().path, path);
    QCOMPARE(docs.first().application, QStringLiteral("vrd"));
    // qAbs allows for a difference in either direction; a time written in local time but read as
    // UTC would be off by far more than a minute in most zones.
    QVERIFY2(qAbs(docs.first().modified.secsTo(QDateTime::currentDateTimeUtc())) < 60,
             qPrintable(docs.first().modified.toString(Qt::ISODate)));
    // Leftovers of the write would pile up beside the desktop's list.
    const QStringList leftovers = QDir(QFileInfo(list()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers, QStringList {QStringLiteral("recently-used.xbel")});
}

void tst_TavRecent::unreadableListLeftAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    // The last row depends on the fixture's indentation: replace() looks for the closing metadata
    // tag, a line break and four spaces. If the fixture were indented otherwise, nothing would be
    // inserted, the list would stay readable and the row would fail.
    const QByteArray full = othersFixture();
    QTest::newRow("cut-short") << full.left(full.size() / 2);
    QTest::newRow("not-xml") << QByteArray("recently used: nothing\n");
    // GLib refuses metadata of other owners with elements inside.
    QTest::newRow("foreign-metadata")
        << QByteArray(full).replace("</metadata>\n    </info>",
                                    "</metadata>\n      <metadata owner=\"http://example.org/x\"><x:tag xmlns:x=\"http://example.org/x\">v</x:tag></metadata>\n    </info>");
}

void tst_TavRecent::unreadableListLeftAlone()
{
    QFETCH(QByteArray, content);
    QVERIFY(hptest::writeFile(list(), content));
    const QString path = file(QStringLiteral("letter.vrd"));
    const KxRecentDocuments recent;

    QString error;
    // Both ways of changing the list have to refuse. Writing a new list in place of one that
    // cannot be read would lose the entries of every other program.
    QVERIFY(!recent.record(path, &error));
    QVERIFY2(error.contains(QStringLiteral("left as it is")), qPrintable(error));
    QVERIFY(!recent.remove(path, &error));
    QCOMPARE(hptest::readFile(list()), content);

    // Cleared, so that the text checked below can only come from documents() and not from the
    // failed remove().
    error.clear();
    QCOMPARE(recent.documents(KxRecentDocuments::suiteFamilies(), &error).size(), 0);
    QVERIFY2(error.contains(list()), qPrintable(error));
}

void tst_TavRecent::documentsOfTheSuite_data()
{
    // Each string is one family of suffixes separated by bars. The names are expected in exactly
    // this order, newest first.
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<bool>("ownSecret"); // this application recorded secret.vrd too
    QTest::addColumn<QStringList>("names");
    QTest::newRow("suite") << KxRecentDocuments::suiteFamilies() << false
                           << QStringList {"Budget 2024", "report.doc", "gone.pot"};
    // The name shown need not be the file's: budget.xls is listed under "Budget 2024".
    QTest::newRow("spreadsheets") << QStringList {"sq|sqt|xls|xlt"} << false << QStringList {"Budget 2024"};
    // "TXT" has to find "notes one.txt", so suffixes are matched without regard to case.
    QTest::newRow("text-too") << QStringList {"vrd|vrt|doc|dot", "TXT"} << false
                              << QStringList {"notes one.txt", "report.doc"};
    // A private entry is listed to the applications that recorded it.
    QTest::newRow("own-private-entry") << QStringList {"vrd|vrt|doc|dot"} << true
                                       << QStringList {"secret.vrd", "report.doc"};
}

void tst_TavRecent::documentsOfTheSuite()
{
    QFETCH(QStringList, families);
    QFETCH(bool, ownSecret);
    QFETCH(QStringList, names);
    QVERIFY(hptest::writeFile(list(), others()));
    // Every listed file is created except gone.pot, whose entry must still be listed, but with
    // exists false.
    const QString report = file(QStringLiteral("report.doc"));
    file(QStringLiteral("budget.xls"));
    file(QStringLiteral("notes one.txt"));
    const QString secret = file(QStringLiteral("secret.vrd"));
    // Only the report gets a thumbnail, so the loop below sees both a filled and an empty
    // thumbnail path. The keys must match the file, or the thumbnail would not count as valid.
    QVERIFY(writeForeignThumbnail(report, hptest::fileUri(report), mtimeOf(report), QString()));
    const KxRecentDocuments recent;
    QString error;
    // Recording adds this application to the private entry that others made, and makes it the
    // newest: secret.vrd then comes before report.doc.
    if (ownSecret)
        QVERIFY2(recent.record(secret, &error), qPrintable(error));

    const QList<KxRecentDocument> docs = recent.documents(families, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList got;
    for (const KxRecentDocument& d : docs)
        got << d.name;
    QCOMPARE(got, names);

    for (const KxRecentDocument& d : docs) {
        QCOMPARE(d.uri, hptest::fileUri(d.path));
        // Shows that the URIs were turned back into local paths, the one with the escaped space
        // included.
        QCOMPARE(QFileInfo(d.path).absolutePath(), m_dir);
        QCOMPARE(d.exists, d.name != QLatin1String("gone.pot"));
        if (d.name == QLatin1String("report.doc")) {
            // The program that recorded it last.
            QCOMPARE(d.application, QStringLiteral("viewer"));
            QCOMPARE(d.mimeType, QStringLiteral("application/msword"));
            QCOMPARE(d.modified, QDateTime(QDate(2024, 2, 1), QTime(8, 0), Qt::UTC));
            QCOMPARE(d.thumbnail, thumbnailFileFor(report));
        } else {
            QVERIFY2(d.thumbnail.isEmpty(), qPrintable(d.thumbnail));
        }
    }
}

void tst_TavRecent::removeEntry()
{
    QVERIFY(hptest::writeFile(list(), others()));
    const QString report = file(QStringLiteral("report.doc"), "the report");
    const KxRecentDocuments recent;
    QString error;
    QVERIFY2(recent.remove(report, &error), qPrintable(error));

    QMap<QString, QByteArray> expected = hptest::xbelEntries(others());
    // QMap::remove() returns how many keys it took out, so this also fails if the fixture never
    // listed the report.
    QVERIFY(expected.remove(hptest::fileUri(report)));
    QCOMPARE(hptest::xbelEntries(hptest::readFile(list())), expected);
    // Only the entry goes; the document it names stays on disk with its content.
    QCOMPARE(hptest::readFile(report), QByteArray("the report"));

    // Nothing to take out: the list is not written again.
    const QByteArray now = hptest::readFile(list());
    QVERIFY(QFile::setPermissions(list(), QFileDevice::ReadOwner));
    // Taking out what is not listed counts as success, for an entry already removed as well as for
    // a file never recorded.
    QVERIFY2(recent.remove(report, &error), qPrintable(error));
    QVERIFY2(recent.remove(m_dir + QStringLiteral("/never-recorded.vrd"), &error), qPrintable(error));
    QCOMPARE(hptest::readFile(list()), now);
    QVERIFY(QFile::setPermissions(list(), ownerOnly(false)));
}

// Programs of the suite recording at the same time lose none of each other's entries.
void tst_TavRecent::concurrentWriters()
{
    const QString worker = qEnvironmentVariable("TST_RECENT_WORKER");
    if (!worker.isEmpty()) {
        const QStringList parts = worker.split(QLatin1Char('|'));
        // The list is named explicitly because init() has run in this child too and set
        // XDG_DATA_HOME there anew; every child must write to the parent's list.
        const KxRecentDocuments recent(parts.value(0));
        for (const QString& path : parts.mid(1)) {
            QString error;
            QVERIFY2(recent.record(path, &error), qPrintable(error));
        }
        // A child must stop here, or it would go on to start children of its own.
        return;
    }
    QVERIFY(hptest::writeFile(list(), others()));
    const int writers = 4;
    const int perWriter = 20;
    std::vector<std::unique_ptr<QProcess>> processes;
    QStringList all;
    for (int w = 0; w < writers; ++w) {
        // Each child gets names of its own, such as "w2-17.vrd", so no entry can stand in for a
        // lost one.
        QStringList paths;
        for (int i = 0; i < perWriter; ++i)
            paths << file(QStringLiteral("w%1-%2.vrd").arg(w).arg(i));
        all << paths;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TST_RECENT_WORKER"), (QStringList {list()} + paths).join(QLatin1Char('|')));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        // With both channels in one, readAll() below shows a failed child's whole test output.
        p->setProcessChannelMode(QProcess::MergedChannels);
        // The argument limits the child to this one test function.
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("concurrentWriters")});
        processes.push_back(std::move(p));
    }
    // All children are already running at this point, so waiting for them in turn does not make
    // them take turns. If a check fails, the QProcess destructors end those still running.
    for (const auto& p : processes) {
        QVERIFY(p->waitForFinished(60000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAll().constData());
    }

    const QMap<QString, QByteArray> after = hptest::xbelEntries(hptest::readFile(list()));
    const QMap<QString, QByteArray> kept = hptest::xbelEntries(others());
    for (auto it = kept.begin(); it != kept.end(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    // Collected first and reported together, so that a failure shows how many entries were lost
    // and whose they were.
    QStringList missing;
    for (const QString& path : qAsConst(all)) {
        if (!after.contains(hptest::fileUri(path)))
            missing << QFileInfo(path).fileName();
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    // 4 children with 20 files each add exactly 80 entries: none is lost, and none is there twice
    // or left over.
    QCOMPARE(after.size(), kept.size() + all.size());
}

void tst_TavRecent::uriForFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "letter.vrd";
    QTest::newRow("space") << "my letter.vrd";
    QTest::newRow("non-ascii") << QString::fromUtf8("Grüße an 東京.vrd");
    // Left unescaped, "#" would begin a fragment and "%" an escape. The name has to become
    // "100%25%20%231.vrd".
    QTest::newRow("percent-and-hash") << "100% #1.vrd";
}

void tst_TavRecent::uriForFile()
{
    QFETCH(QString, name);
    const QString path = file(name);
    QCOMPARE(KxThumbnail::uriForFile(path), hptest::fileUri(path));
    // The thumbnail's name is a hash of the URI, so a single character escaped differently would
    // lead to another file, and other programs would not find the thumbnail.
    QCOMPARE(KxThumbnail::largeThumbnailPath(path), thumbnailFileFor(path));
}

void tst_TavRecent::writeThumbnail_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("written");
    // The longer side is brought to 256 and the other follows, rounded down: 595 * 256 / 842 is
    // 180.9 and gives 180.
    QTest::newRow("page") << QSize(595, 842) << QSize(180, 256);
    QTest::newRow("wide") << QSize(800, 400) << QSize(256, 128);
    QTest::newRow("exact") << QSize(256, 256) << QSize(256, 256);
    // Never made larger than it is.
    QTest::newRow("small") << QSize(100, 50) << QSize(100, 50);
}

void tst_TavRecent::writeThumbnail()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, written);
    // The content is 12 bytes long, which is what Thumb::Size must say below.
    const QString path = file(QStringLiteral("my letter.vrd"), "twelve bytes");
    // A format without alpha, so that the alpha channel found in the written file must come from
    // write().
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::blue);

    QString error;
    const QString thumbnail = KxThumbnail::write(path, image, &error);
    QVERIFY2(!thumbnail.isEmpty(), qPrintable(error));
    QCOMPARE(thumbnail, thumbnailFileFor(path));
    QImageReader reader(thumbnail);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage read = reader.read();
    QCOMPARE(read.text(QStringLiteral("Thumb::URI")), hptest::fileUri(path));
    QCOMPARE(read.text(QStringLiteral("Thumb::MTime")), mtimeOf(path));
    QCOMPARE(read.text(QStringLiteral("Thumb::Size")), QStringLiteral("12"));
    QCOMPARE(read.size(), written);
    QVERIFY2(read.hasAlphaChannel(), qPrintable(QString::number(read.format())));
    // The cache shows what the user's documents look like, so the file and both folders above it
    // must be closed to everyone else.
    QCOMPARE(permissionsOf(thumbnail), ownerOnly(false));
    QCOMPARE(permissionsOf(QFileInfo(thumbnail).absolutePath()), ownerOnly(true));
    QCOMPARE(permissionsOf(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/thumbnails")), ownerOnly(true));
    QCOMPARE(KxThumbnail::validThumbnail(path), thumbnail);
    // Just the thumbnail itself: a temporary file left by the write would be counted too, even a
    // hidden one.
    QCOMPARE(QDir(QFileInfo(thumbnail).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Nothing to show, nothing of the cache's own.
    QCOMPARE(KxThumbnail::write(path, QImage(), &error), QString());
    QCOMPARE(KxThumbnail::write(m_dir + QStringLiteral("/missing.vrd"), image, &error), QString());
    // Here the document is the thumbnail just made. Making thumbnails of thumbnails would let the
    // cache fill itself.
    QCOMPARE(KxThumbnail::write(thumbnail, image, &error), QString());
    QVERIFY2(error.contains(QStringLiteral("thumbnail folder")), qPrintable(error));
}

void tst_TavRecent::thumbnailValidity_data()
{
    // The thumbnail's keys; "uri", "mtime" and "size" stand for the file's own.
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("mtime");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("valid");
    QTest::newRow("made-elsewhere") << "uri" << "mtime" << "size" << QByteArray("png") << true;
    QTest::newRow("without-size") << "uri" << "mtime" << "" << QByteArray("png") << true;
    // Some programs write the time with a fraction; only the whole seconds have to agree.
    QTest::newRow("mtime-with-fraction") << "uri" << "mtime.5" << "" << QByteArray("png") << true;
    QTest::newRow("another-file") << "file:///elsewhere/letter.vrd" << "mtime" << "" << QByteArray("png") << false;
    // "1000" is no placeholder and goes into the thumbnail as it stands: a time in 1970, long
    // before the file was made.
    QTest::newRow("file-changed-since") << "uri" << "1000" << "" << QByteArray("png") << false;
    QTest::newRow("size-changed-since") << "uri" << "mtime" << "999" << QByteArray("png") << false;
    // Without a time nobody can tell whether the file has changed since, so the thumbnail does not
    // count. A missing size, as in "without-size", is accepted.
    QTest::newRow("without-mtime") << "uri" << "" << "" << QByteArray("png") << false;
    QTest::newRow("not-png") << "uri" << "mtime" << "" << QByteArray("bmp") << false;
}

void tst_TavRecent::thumbnailValidity()
{
    QFETCH(QString, uri);
    QFETCH(QString, mtime);
    QFETCH(QString, size);
    QFETCH(QByteArray, format);
    QFETCH(bool, valid);
    const QString path = file(QStringLiteral("letter.vrd"), "seven b");
    // Turns a placeholder into the file's own value and passes anything else through. Of "mtime.5"
    // the part after the first five letters is kept, so a file time of 1700000000 gives
    // "1700000000.5". The size is 7, the length of "seven b".
    const auto own = [&](const QString& key) {
        if (key == QLatin1String("uri"))
            return hptest::fileUri(path);
        if (key.startsWith(QLatin1String("mtime")))
            return mtimeOf(path) + key.mid(5);
        return key == QLatin1String("size") ? QStringLiteral("7") : key;
    };
    QVERIFY(writeForeignThumbnail(path, own(uri), own(mtime), own(size), format));
    QCOMPARE(KxThumbnail::validThumbnail(path), valid ? thumbnailFileFor(path) : QString());

    // The thumbnail is still in the cache, but without its document there is nothing to compare
    // its keys with, so it is no longer valid.
    QVERIFY(QFile::remove(path));
    QCOMPARE(KxThumbnail::validThumbnail(path), QString());
}

void tst_TavRecent::thumbnailShape_data()
{
    QTest::addColumn<QSize>("picture");
    // A negative number counts from the end: -20 drops the last 20 bytes.
    QTest::addColumn<int>("keep"); // bytes of the file kept; 0: all
    QTest::addColumn<bool>("valid");
    QTest::newRow("256-a-side") << QSize(256, 256) << 0 << true;
    QTest::newRow("257-wide") << QSize(257, 10) << 0 << false;
    QTest::newRow("257-high") << QSize(10, 257) << 0 << false;
    // Decoded at four bytes a pixel this picture would take 3.6 GB, so it has to be refused by the
    // size in its header.
    QTest::newRow("30000-a-side") << QSize(30000, 30000) << 0 << false;
    // A PNG ends with an IEND chunk of 12 bytes, so cutting 20 also takes 8 bytes from the chunk
    // before it.
    QTest::newRow("cut-in-pixels") << QSize(64, 48) << -20 << false;
    // The signature takes 8 bytes and the IHDR chunk 25, so 30 bytes end within that chunk's
    // checksum, after the size has been given.
    QTest::newRow("cut-in-header") << QSize(64, 48) << 30 << false;
}

// Read from the header: the size it gives and whether the chunks run to their end.
void tst_TavRecent::thumbnailShape()
{
    QFETCH(QSize, picture);
    QFETCH(int, keep);
    QFETCH(bool, valid);
    const QString path = file(QStringLiteral("letter.vrd"), "seven b");
    QByteArray png = pngfixture::blackPicture(
        picture, {{"Thumb::URI", hptest::fileUri(path).toLatin1()}, {"Thumb::MTime", mtimeOf(path).toLatin1()}});
    if (keep)
        png = png.left(keep > 0 ? keep : png.size() + keep);
    QDir().mkpath(QFileInfo(thumbnailFileFor(path)).absolutePath());
    QVERIFY(hptest::writeFile(thumbnailFileFor(path), png));

    QByteArray read;
    QCOMPARE(KxThumbnail::validThumbnail(path, &read, 1024 * 1024), valid ? thumbnailFileFor(path) : QString());
    QCOMPARE(read, valid ? png : QByteArray());
    // Too large to carry: valid still, without its bytes.
    if (valid) {
        // The limit is one byte less than the file has. The buffer still holds the picture from
        // the call above, so this also shows that it is emptied.
        QCOMPARE(KxThumbnail::validThumbnail(path, &read, png.size() - 1), thumbnailFileFor(path));
        QCOMPARE(read, QByteArray());
    }
}

void tst_TavRecent::plantedThumbnail_data()
{
    // What stands at the thumbnail's place; a valid thumbnail of the file waits outside.
    QTest::addColumn<QString>("planted");
    QTest::newRow("link-to-a-thumbnail") << "link";
    QTest::newRow("dangling-link") << "dangling";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("large-is-a-link") << "large-link";
    QTest::newRow("thumbnails-is-a-link") << "thumbnails-link";
}

// Nothing but a regular file in the real folders is read; nothing outside is touched.
void tst_TavRecent::plantedThumbnail()
{
    QFETCH(QString, planted);
    const QString path = file(QStringLiteral("letter.vrd"), "seven b");
    const QString thumbnail = thumbnailFileFor(path);
    const QString large = QFileInfo(thumbnail).absolutePath();
    const QString root = QFileInfo(large).absolutePath();
    const QString outside = QFileInfo(m_dir).absolutePath() + QStringLiteral("/outside");
    // Its keys fit the document, so if it were reached through a link, nothing in its content
    // would give a reason to refuse it.
    const QByteArray png = pngfixture::blackPicture(
        QSize(32, 32), {{"Thumb::URI", hptest::fileUri(path).toLatin1()}, {"Thumb::MTime", mtimeOf(path).toLatin1()}});
    // Laid out as the thumbnail folders are, for the folder links.
    const QString outsideLarge = outside + QStringLiteral("/thumbnails/large");
    const QString outsideThumbnail = outsideLarge + QLatin1Char('/') + QFileInfo(thumbnail).fileName();
    QVERIFY(QDir().mkpath(outsideLarge));
    QVERIFY(hptest::writeFile(outsideThumbnail, png));
    // Makes the "thumbnails" folder only; each branch then creates "large" itself or puts a link
    // in its place.
    QVERIFY(QDir().mkpath(root));

    if (planted == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(large));
        QVERIFY(QFile::link(outsideThumbnail, thumbnail));
    } else if (planted == QLatin1String("dangling")) {
        QVERIFY(QDir().mkpath(large));
        QVERIFY(QFile::link(outside + QStringLiteral("/none.png"), thumbnail));
    } else if (planted == QLatin1String("fifo")) {
        QVERIFY(QDir().mkpath(large));
        // An ordinary open for reading waits on a fifo until someone writes to it, so here the
        // call must also come back at all.
        QCOMPARE(::mkfifo(QFile::encodeName(thumbnail).constData(), 0600), 0);
    } else if (planted == QLatin1String("folder")) {
        // Makes a folder that bears the thumbnail's own name, ".png" included.
        QVERIFY(QDir().mkpath(thumbnail));
    } else if (planted == QLatin1String("large-link")) {
        QVERIFY(QFile::link(outsideLarge, large));
    } else {
        // The real folder made above has to go first, as a link cannot be created under a name
        // already taken.
        QVERIFY(QDir(root).removeRecursively());
        QVERIFY(QFile::link(outside + QStringLiteral("/thumbnails"), root));
    }
    // Starts filled, so that the empty buffer expected below shows that a refusal clears it.
    QByteArray read("before");
    QCOMPARE(KxThumbnail::validThumbnail(path, &read, 1024 * 1024), QString());
    QCOMPARE(read, QByteArray());
    QCOMPARE(hptest::readFile(outsideThumbnail), png);
    QCOMPARE(QDir(outsideLarge).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {QFileInfo(thumbnail).fileName()});
    QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/none.png")));

    // The same picture in its own place is valid: only the planting stood in the way.
    QVERIFY(QFile::remove(root) || QDir(root).removeRecursively());
    QVERIFY(QDir().mkpath(large));
    QVERIFY(hptest::writeFile(thumbnail, png));
    QCOMPARE(KxThumbnail::validThumbnail(path), thumbnail);
}

void tst_TavRecent::plantedThumbnailWrite_data()
{
    // What stands at the thumbnail's place or instead of its folders.
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("asRoot"); // another user's files can be made only as root
    // Whether write() makes a thumbnail. Links at the file's own place are replaced; trouble with
    // one of the folders means a refusal.
    QTest::addColumn<bool>("written");
    QTest::newRow("link-to-users-file") << "file-link" << false << true;
    QTest::newRow("dangling-link") << "dangling" << false << true;
    QTest::newRow("thumbnails-is-a-link") << "thumbnails-link" << false << false;
    QTest::newRow("large-is-a-link") << "large-link" << false << false;
    QTest::newRow("thumbnails-writable-by-others") << "thumbnails-0777" << false << false;
    QTest::newRow("large-writable-by-group") << "large-0770" << false << false;
    QTest::newRow("link-of-another-user") << "foreign-link" << true << true;
    QTest::newRow("large-of-another-user") << "foreign-large" << true << false;
}

// A link at the thumbnail's place is replaced, never written through; folders
// that are links, or that others may write in or own, are not used at all,
// for writing or reading. Nothing outside the real thumbnail folder changes.
void tst_TavRecent::plantedThumbnailWrite()
{
    QFETCH(QString, planted);
    QFETCH(bool, asRoot);
    QFETCH(bool, written);
    if (asRoot && ::geteuid() != 0)
        QSKIP("files of another user can be made only as root");
    const QString path = file(QStringLiteral("letter.vrd"), "seven b");
    const QString thumbnail = thumbnailFileFor(path);
    const QString large = QFileInfo(thumbnail).absolutePath();
    const QString root = QFileInfo(large).absolutePath();
    const QString row = QFileInfo(m_dir).absolutePath();
    const QString outside = row + QStringLiteral("/outside");
    const QString outsideLarge = outside + QStringLiteral("/thumbnails/large");
    // Stands for a file of the user's that a write through the planted link would destroy; its
    // content is compared at the end.
    const QString users = hptest::homeDir() + QStringLiteral("/.bashrc");
    QVERIFY(hptest::writeFile(users, "export EDITOR=vi\n"));
    QVERIFY(QDir().mkpath(outsideLarge));
    // A thumbnail that would be valid in its place, so that reading is tried too.
    const QByteArray png = pngfixture::blackPicture(
        QSize(32, 32), {{"Thumb::URI", hptest::fileUri(path).toLatin1()}, {"Thumb::MTime", mtimeOf(path).toLatin1()}});
    const uid_t nobody = 65534;
    // lchown changes the link itself and not the file it leads to. The lambda can use nobody
    // without capturing it, because it is a constant integer.
    const auto toNobody = [](const QString& p) {
        return ::lchown(QFile::encodeName(p).constData(), nobody, nobody) == 0;
    };

    // Made before the row's state is noted, so that write() creating this folder does not count as
    // a change outside it.
    QVERIFY(QDir().mkpath(root));
    if (planted == QLatin1String("file-link") || planted == QLatin1String("foreign-link")) {
        QVERIFY(QDir().mkpath(large));
        QVERIFY(QFile::link(users, thumbnail));
        if (planted == QLatin1String("foreign-link"))
            QVERIFY(toNobody(thumbnail));
    } else if (planted == QLatin1String("dangling")) {
        QVERIFY(QDir().mkpath(large));
        QVERIFY(QFile::link(outside + QStringLiteral("/none.png"), thumbnail));
    } else if (planted == QLatin1String("thumbnails-link")) {
        QVERIFY(QDir(root).removeRecursively());
        QVERIFY(QFile::link(outside + QStringLiteral("/thumbnails"), root));
        // Put there through the outside path, so the thumbnail can be reached by way of the linked
        // folder, and only the link speaks against it.
        QVERIFY(hptest::writeFile(outsideLarge + QLatin1Char('/') + QFileInfo(thumbnail).fileName(), png));
    } else if (planted == QLatin1String("large-link")) {
        QVERIFY(QFile::link(outsideLarge, large));
        QVERIFY(hptest::writeFile(outsideLarge + QLatin1Char('/') + QFileInfo(thumbnail).fileName(), png));
    } else {
        QVERIFY(QDir().mkpath(large));
        QVERIFY(hptest::writeFile(thumbnail, png));
        if (planted == QLatin1String("thumbnails-0777"))
            QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0777), 0);
        else if (planted == QLatin1String("large-0770"))
            QCOMPARE(::chmod(QFile::encodeName(large).constData(), 0770), 0);
        else
            QVERIFY(toNobody(large));
    }
    // What is below the real "thumbnails" folder may change when a thumbnail is written. If that
    // folder is a link, nothing at all may change, so nothing is skipped. The folder's own mode is
    // compared in either case: one open to others is refused and not quietly closed.
    const QString skip = QFileInfo(root).isSymLink() ? QString() : root;
    const QMap<QString, QByteArray> rowBefore = treeOf(row, skip);
    const QMap<QString, QByteArray> homeBefore = treeOf(hptest::homeDir());
    // Read before write() is called, as the state that a refused folder has to keep.
    const QByteArray inPlaceBefore = hptest::readFile(thumbnail);
    // Asked before writing as well, so that the refusal cannot be an effect of the failed write.
    if (!written)
        QCOMPARE(KxThumbnail::validThumbnail(path), QString());

    // 64 by 64, unlike the planted 32 by 32, so the size read back tells which picture is in
    // place.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::green);
    QString error;
    const QString made = KxThumbnail::write(path, image, &error);
    QCOMPARE(made.isEmpty(), !written);
    QCOMPARE(treeOf(row, skip), rowBefore);
    QCOMPARE(treeOf(hptest::homeDir()), homeBefore);
    QCOMPARE(hptest::readFile(users), QByteArray("export EDITOR=vi\n"));
    QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/none.png")));
    if (written) {
        QCOMPARE(made, thumbnail);
        // The size alone would also fit a picture written through the link, so the place itself is
        // checked to be a file now.
        QVERIFY2(!QFileInfo(thumbnail).isSymLink(), "the link is still there");
        QCOMPARE(permissionsOf(thumbnail), ownerOnly(false));
        QCOMPARE(QImageReader(thumbnail).size(), QSize(64, 64));
        QCOMPARE(KxThumbnail::validThumbnail(path), thumbnail);
    } else {
        QVERIFY2(error.contains(QStringLiteral("is not used")), qPrintable(error));
        // The message has to name the folder at fault: "thumbnails" for the rows that begin with
        // that word, "large" for the others.
        QVERIFY2(error.contains(QDir::toNativeSeparators(planted.startsWith(QLatin1String("thumbnails")) ? root : large)),
                 qPrintable(error));
        // Not written in the refused folder either.
        QCOMPARE(hptest::readFile(thumbnail), inPlaceBefore);
        QCOMPARE(KxThumbnail::validThumbnail(path), QString());
    }
}

// Opened and saved documents go into the list with a picture of their first
// page; a template opened as a new document does not, until it is saved.
void tst_TavRecent::shellRecordsOpenedAndSaved()
{
    QVERIFY(hptest::writeFile(list(), others()));
    const QString report = file(QStringLiteral("report.vrd"), "Quarterly report\n\nAll is well.\n");
    // The length is given because the bytes contain zeros, at which a plain literal would end.
    // They are the start of a PNG under a document's suffix: a file that can be recorded but not
    // shown as text.
    const QString picture = file(QStringLiteral("picture.vrd"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const QString templ = file(QStringLiteral("letter.vrt"), "Dear reader,\n");
    // QPointer turns null if the window is deleted by something else, and the guard's delete then
    // does nothing. The guard also covers the early return of a failed check.
    QPointer<KxMainWindow> window = new KxMainWindow;
    const auto closeWindow = qScopeGuard([&] { delete window.data(); });

    QVERIFY(window->openDocument(report));
    QVERIFY(window->openDocument(picture));
    KxSubWindow* doc = window->openDocument(templ);
    QVERIFY(doc);
    // Has to return before the list or a thumbnail is looked at, since the shell may still be
    // writing them after openDocument() has come back.
    QVERIFY(KxRecentDocuments::writePending(10000));
    QMap<QString, QByteArray> listed = hptest::xbelEntries(hptest::readFile(list()));
    QVERIFY2(listed.contains(hptest::fileUri(report)), qPrintable(listed.keys().join(QLatin1Char(' '))));
    QVERIFY2(listed.contains(hptest::fileUri(picture)), qPrintable(listed.keys().join(QLatin1Char(' '))));
    QVERIFY2(!listed.contains(hptest::fileUri(templ)), listed.value(hptest::fileUri(templ)).constData());
    QCOMPARE(KxThumbnail::validThumbnail(report), thumbnailFileFor(report));
    QCOMPARE(QImageReader(thumbnailFileFor(report)).size(), QSize(181, 256));
    // A picture of a file the shell cannot show would show nothing.
    QVERIFY2(!QFile::exists(thumbnailFileFor(picture)), qPrintable(thumbnailFileFor(picture)));
    QVERIFY2(!QFile::exists(thumbnailFileFor(templ)), qPrintable(thumbnailFileFor(templ)));

    // Saving under a name of its own turns the new document into a file that can be listed; the
    // entry names this file and not the template.
    const QString saved = m_dir + QStringLiteral("/reply.vrd");
    QString error;
    QVERIFY2(window->saveDocumentAs(doc, saved, &error), qPrintable(error));
    QVERIFY(KxRecentDocuments::writePending(10000));
    listed = hptest::xbelEntries(hptest::readFile(list()));
    QVERIFY2(listed.contains(hptest::fileUri(saved)), qPrintable(listed.keys().join(QLatin1Char(' '))));
    QCOMPARE(KxThumbnail::validThumbnail(saved), thumbnailFileFor(saved));
    // value(0) gives an empty record if the list is empty, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(KxRecentDocuments().documents().value(0).path, saved);

    // Saved again with more in it: the thumbnail follows the file.
    QTest::keyClicks(doc->findChild<QTextEdit*>(), QStringLiteral("A longer letter now. "));
    QVERIFY2(window->saveDocumentAs(doc, saved, &error), qPrintable(error));
    QVERIFY(KxRecentDocuments::writePending(10000));
    // Both saves can fall within the same second, where the time alone would not show that the
    // thumbnail is out of date. The size does, as the text has grown.
    QCOMPARE(QImage(thumbnailFileFor(saved)).text(QStringLiteral("Thumb::Size")), QString::number(QFileInfo(saved).size()));
    QCOMPARE(KxThumbnail::validThumbnail(saved), thumbnailFileFor(saved));

    const QMap<QString, QByteArray> kept = hptest::xbelEntries(others());
    for (auto it = kept.begin(); it != kept.end(); ++it)
        QCOMPARE(listed.value(it.key()), it.value());
}

void tst_TavRecent::shellKeepsValidThumbnails_data()
{
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid-is-kept") << true;
    QTest::newRow("stale-is-replaced") << false;
}

void tst_TavRecent::shellKeepsValidThumbnails()
{
    QFETCH(bool, valid);
    const QString report = file(QStringLiteral("report.vrd"), "Quarterly report\n");
    // The time 1000 lies in 1970 and cannot be the file's, which makes the thumbnail stale.
    // Everything else about it fits.
    QVERIFY(writeForeignThumbnail(report, hptest::fileUri(report), valid ? mtimeOf(report) : QStringLiteral("1000"), QString()));
    const QByteArray foreign = hptest::readFile(thumbnailFileFor(report));
    KxMainWindow window;
    QVERIFY(window.openDocument(report));
    QVERIFY(KxRecentDocuments::writePending(10000));
    const QByteArray after = hptest::readFile(thumbnailFileFor(report));
    // A valid thumbnail must stay byte for byte as the other program wrote it, and a stale one
    // must not.
    QCOMPARE(after == foreign, valid);
    // 16 by 12 is the other program's picture, 181 by 256 the shell's own picture of the page.
    QCOMPARE(QImageReader(thumbnailFileFor(report)).size(), valid ? QSize(16, 12) : QSize(181, 256));
    QCOMPARE(KxThumbnail::validThumbnail(report), thumbnailFileFor(report));
}

HP_TEST_MAIN(tst_TavRecent)
#include "tst_tavrecent.moc"
