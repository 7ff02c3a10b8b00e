// GetUserTemplates(12) from script with a Templates folder of thousands of
// files, against the floor of the same answer in a bare function of this
// process: the folder and its subfolders read, every name's file looked at,
// the twelve newest picked and their thumbnails read. Beside it, the call's
// time on the window's thread. Never fails on time.
//   ./bench/bench_usertemplates

#include "hpbench.h"
#include "hptest.h"

#include "jsapi/khomepagejsapi.h"
#include "plugin/khomepage.h"

#include "tav/kxthumbnail.h"

#include <glib.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebFrame>
#include <QWebView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many templates the call is asked for and must bring back with a picture. The script text in
// call() spells the same 12 itself, so the two have to change together.
constexpr int Answer = 12;
// largeFolder() names its files from this list by i % 12 and isSuiteName() recognises them by it,
// so it needs twelve entries at least.
const char* const kSuffixes[] = {"vrt", "dot", "sqt", "xlt", "pzt", "pot", "vrd", "doc", "sq", "xls", "pzd", "ppt"};

QString folder()
{
    // The same place that initTestCase() writes into user-dirs.dirs, so the call and the floor
    // read one folder.
    return hptest::homeDir() + QStringLiteral("/Templates");
}

bool isSuiteName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    // Only the text after the last dot counts, in either letter case: "report.old.DOT" matches
    // "dot", while "report" and ".dot" do not.
    if (!dot || dot == name || name[0] == '.')
        return false;
    for (const char* suffix : kSuffixes) {
        if (strcasecmp(dot + 1, suffix) == 0)
            return true;
    }
    return false;
}

struct Found
{
    // Nanoseconds since the epoch, so files saved within one second still have an order.
    qint64 mtime;
    std::string path;
};

// The floor: every entry of the folder and of its folders looked at, the newest picked, their thumbnails read.
int bareNewest(int wanted)
{
    std::vector<Found> found;
    std::vector<std::string> folders {QFile::encodeName(folder()).toStdString()};
    // Indexed rather than iterated, because the loop body appends to the vector it walks. Only
    // entry 0 may append, so the walk ends one level below the folder.
    for (size_t f = 0; f < folders.size(); ++f) {
        DIR* dir = ::opendir(folders[f].c_str());
        if (!dir)
            continue;
        while (dirent* e = ::readdir(dir)) {
            // Leaves out "." and ".." along with hidden entries; following ".." would lead out of
            // the folder.
            if (e->d_name[0] == '.')
                continue;
            struct stat st;
            // A symbolic link is looked at as itself and is then neither a folder nor a regular
            // file, so it is left out.
            if (::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const std::string path = folders[f] + '/' + e->d_name;
            if (S_ISDIR(st.st_mode) && f == 0)
                folders.push_back(path);
            else if (S_ISREG(st.st_mode) && isSuiteName(e->d_name))
                found.push_back({qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, path});
        }
        ::closedir(dir);
    }
    // With fewer files than wanted the range stops at the end of the list; partial_sort then puts
    // just that many newest ones in front and leaves the rest unordered.
    const auto newest = found.begin() + std::min<std::ptrdiff_t>(wanted, std::ptrdiff_t(found.size()));
    std::partial_sort(found.begin(), newest, found.end(), [](const Found& a, const Found& b) { return a.mtime > b.mtime; });
    int pictured = 0;
    for (auto it = found.begin(); it != newest; ++it) {
        QFile thumbnail(KxThumbnail::largeThumbnailPath(QFile::decodeName(it->path.c_str())));
        // A picture counts only when its file opens and holds bytes, which also makes the floor
        // pay for reading it.
        pictured += thumbnail.open(QIODevice::ReadOnly) && !thumbnail.readAll().isEmpty();
    }
    // Too few files give -1, which a caller can tell from 0, enough files but no pictures.
    return int(newest - found.begin()) == wanted ? pictured : -1;
}

} // namespace

class bench_UserTemplates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void largeFolder_data();
    void largeFolder();

private:
    // GetUserTemplates(12) from script: the time, and how many came with a picture.
    double call(int* pictured);

    // Declared before m_api, which is built on it, so that destruction in reverse order removes
    // the user of the view first.
    std::unique_ptr<QWebView> m_view;
    std::unique_ptr<KHomePageJSApi> m_api;
};

void bench_UserTemplates::initTestCase()
{
    QVERIFY(hptest::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                              "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"));
    // GLib keeps the special folders it has read; without the reload, a lookup made earlier in the
    // process would hide the file just written.
    g_reload_user_special_dirs_cache();
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[1033]\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/bench.html"), "<html><body>bench</body></html>"));
    m_view = std::make_unique<QWebView>();
    m_api = std::make_unique<KHomePageJSApi>(m_view.get(), KHomepage::instance());
    // The spy exists before the load starts, so a quick loadFinished is not missed.
    QSignalSpy done(m_view.get(), &QWebView::loadFinished);
    m_view->load(QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/bench.html")));
    QVERIFY(hptest::waitForSignal(done));
}

void bench_UserTemplates::cleanupTestCase()
{
    // Goes before the view because it was given a pointer to it.
    m_api.reset();
    m_view.reset();
}

double bench_UserTemplates::call(int* pictured)
{
    QElapsedTimer t;
    t.start();
    const QString text =
        m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("homepageapi.GetUserTemplates(12)")).toString();
    // Taken before the answer is parsed: the figure holds the script call and the conversion to
    // text, not the counting below, which is the bench's own work.
    const double ms = t.nsecsElapsed() / 1e6;
    *pictured = 0;
    // Text that is not a JSON array parses to an empty one and gives a count of 0.
    for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array())
        *pictured += !v.toObject().value(QStringLiteral("thumbnailData")).toString().isEmpty();
    return ms;
}

void bench_UserTemplates::largeFolder_data()
{
    QTest::addColumn<int>("files");      // of the suite's types, a tenth of them in 20 folders
    QTest::addColumn<int>("others");     // files of other types beside them
    QTest::addColumn<int>("rounds");
    QTest::addColumn<double>("ratioTarget");
    QTest::addColumn<double>("windowTargetMs");
    QTest::newRow("5000") << 5000 << 2000 << hpbench::rounds(9) << 3.0 << 50.0;
}

void bench_UserTemplates::largeFolder()
{
    QFETCH(int, files);
    QFETCH(int, others);
    QFETCH(int, rounds);
    QFETCH(double, ratioTarget);
    QFETCH(double, windowTargetMs);
    QImage page(181, 256, QImage::Format_RGB32);
    page.fill(Qt::white);
    // Taken once, so the file times differ by exactly one second each and the order of age is
    // fixed: with 5000 files, number 0 is 5000 s old and number 4999 is 1 s old.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < files; ++i) {
        const QString sub = i % 10 == 0 ? QStringLiteral("/folder%1").arg(i % 20) : QString();
        const QString path = folder() + sub + QStringLiteral("/template%1.%2").arg(i, 5, 10, QLatin1Char('0'))
                                                  .arg(QLatin1String(kSuffixes[i % 12]));
        QVERIFY(hptest::writeFile(path, "<html><body>a template</body></html>"));
        QFile file(path);
        // The time is set after the content is written, since writing would move it to the
        // present.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(now.addSecs(i - files), QFileDevice::FileModificationTime));
        file.close();
        // The last twelve numbers, 4988 to 4999 of 5000, carry the newest times, so just the
        // expected answer has pictures. Picking any other file lowers the count.
        if (i >= files - Answer)
            QVERIFY(!KxThumbnail::write(path, page).isEmpty());
    }
    for (int i = 0; i < others; ++i)
        QVERIFY(hptest::writeFile(folder() + QStringLiteral("/notes%1.txt").arg(i), "notes"));

    int pictured = 0;
    // One unmeasured run of each side checks the answers and warms the file caches before the
    // rounds compare them.
    call(&pictured);
    QCOMPARE(pictured, Answer);
    QCOMPARE(bareNewest(Answer), Answer);
    // Collected and checked after the rounds, because the QtTest macros return without a value and
    // cannot stand in functions that return a time.
    bool whole = true;
    const hpbench::Rounds r = hpbench::interleave(
        rounds,
        [&] {
            int n = 0;
            const double ms = call(&n);
            whole = whole && n == Answer;
            return ms;
        },
        [&] {
            QElapsedTimer t;
            t.start();
            // After a wrong answer the floor is no longer run, so its times mean nothing; the
            // check on whole ends the test before they are printed.
            whole = whole && bareNewest(Answer) == Answer;
            return t.nsecsElapsed() / 1e6;
        });
    QVERIFY2(whole, "a round's answer missed templates or pictures");

    std::printf("GetUserTemplates(12), %d templates and %d other files, %d rounds, ms (min/median/max):\n", files,
                others, rounds);
    hpbench::printSide("the call on the window's thread", r.ours, "ms");
    hpbench::printSide("bare listing + newest + thumbnails", r.base, "ms");
    hpbench::print(hpbench::timeRow("user-templates-5000", "GetUserTemplates(12), 5000 templates in the folder",
                                    "bare listing + 12 newest + thumbnails", r, ratioTarget));
    // The second row reuses the times of the call alone and holds them against a fixed number of
    // milliseconds instead of the floor.
    hpbench::Row window;
    window.id = "user-templates-5000-window";
    window.measure = "GetUserTemplates(12), 5000 templates: the call on the window's thread";
    window.baseline = "absolute";
    window.value = hpbench::spreadOf(r.ours);
    window.unit = "ms";
    window.target = windowTargetMs;
    window.onMax = true;
    hpbench::print(window);
}

HP_TEST_MAIN(bench_UserTemplates)
#include "bench_usertemplates.moc"
