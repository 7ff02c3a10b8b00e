// GetRecentDocuments(8) from script with large desktop lists, against the
// floor of the same answer in a bare function of this process: GLib parses
// the same list, the eight newest entries are picked from it, their files
// looked at and their thumbnails read.
//
// A round replaces the list by a copy of itself (another file, as the
// desktop's programs write it), then asks, waits for the change event and
// asks again: the time until the page holds the new list, against the
// floor. Beside it, the longest that either call held the window's thread,
// and the time of a call when nothing changed.
//
// Opening a document in the shell with 10^4 entries in the desktop's list,
// against opening one with 10: from the open call to the tab shown, with
// what the recording does on the window's thread (its write is awaited
// between rounds, untimed).
//
// RemoveRecentDocument from script with 10^4 entries in the list, against
// the same call with 10: the time the call holds the window's thread (the
// list restored and read, and the removal's write awaited, between rounds,
// untimed). Never fails on time.
//   ./bench/bench_recent

#include "hpbench.h"
#include "hptest.h"

#include "jsapi/khomepagejsapi.h"
#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"

#include "tav/kxmainwindow.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxrecentdocumentswatcher.h"
#include "tav/kxsubwindow.h"
#include "tav/kxthumbnail.h"

#include <glib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebFrame>
#include <QWebView>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr int Answer = 8;
constexpr int RepeatedCalls = 200;

QString documentPath(int i)
{
    return hptest::rootDir() + QStringLiteral("/docs/%1/document%2.vrd").arg(i / 1000).arg(i, 6, 10, QLatin1Char('0'));
}

QByteArray bookmark(const QString& path, qint64 secs)
{
    const QByteArray href = QUrl::fromLocalFile(path).toEncoded();
    const QByteArray when = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate).toLatin1();
    return "  <bookmark href=\"" + href + "\" added=\"" + when + "\" modified=\"" + when + "\" visited=\"" + when
           + "\">\n    <info>\n      <metadata owner=\"http://freedesktop.org\">\n"
             "        <mime:mime-type type=\"application/x-vrd\"/>\n        <bookmark:applications>\n"
             "          <bookmark:application name=\"vrd\" exec=\"&apos;vrd&apos; %u\" modified=\""
           + when + "\" count=\"1\"/>\n        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n";
}

bool replaceFile(const QString& path, const QByteArray& content)
{
    const QString part = path + QStringLiteral(".part");
    return hptest::writeFile(part, content)
           && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0;
}

struct Candidate
{
    qint64 modified;
    const char* uri;
};

// The floor: the list parsed by GLib, the newest entries, their files and thumbnails.
int bareNewest(const QString& listPath, int wanted)
{
    gchar* data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(QFile::encodeName(listPath).constData(), &data, &length, nullptr))
        return -1;
    GBookmarkFile* list = g_bookmark_file_new();
    int found = -1;
    if (g_bookmark_file_load_from_data(list, data, length, nullptr)) {
        gsize count = 0;
        gchar** uris = g_bookmark_file_get_uris(list, &count);
        std::vector<Candidate> all;
        all.reserve(count);
        for (gsize i = 0; i < count; ++i) {
            GDateTime* when = g_bookmark_file_get_modified_date_time(list, uris[i], nullptr);
            all.push_back({when ? g_date_time_to_unix(when) : 0, uris[i]});
        }
        const auto newest = all.begin() + std::min<std::ptrdiff_t>(wanted, std::ptrdiff_t(all.size()));
        std::partial_sort(all.begin(), newest, all.end(),
                          [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
        found = 0;
        for (auto it = all.begin(); it != newest; ++it) {
            gchar* file = g_filename_from_uri(it->uri, nullptr, nullptr);
            struct stat st;
            if (file && ::stat(file, &st) == 0) {
                QFile thumbnail(KxThumbnail::largeThumbnailPath(QFile::decodeName(file)));
                if (thumbnail.open(QIODevice::ReadOnly) && !thumbnail.readAll().isEmpty())
                    ++found;
            }
            g_free(file);
        }
        g_strfreev(uris);
    }
    g_bookmark_file_free(list);
    g_free(data);
    return found;
}

hpbench::Row msRow(std::string id, std::string measure, const std::vector<double>& ms, double target)
{
    hpbench::Row row;
    row.id = std::move(id);
    row.measure = std::move(measure);
    row.baseline = "absolute";
    row.value = hpbench::spreadOf(ms);
    row.unit = "ms";
    row.target = target;
    return row;
}

} // namespace

class bench_Recent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void changedList_data();
    void changedList();
    void openDocument();
    void removeDocument();

private:
    // Writes a list of entries, the newest existing ones with thumbnails, once
    // in existingEvery existing; the bytes, for the rounds' copies.
    QByteArray makeList(int entries, int existingEvery);
    // GetRecentDocuments(8) from script: the time, and the first path it gave.
    double call(QString* first);

    std::unique_ptr<QWebView> m_view;
    std::unique_ptr<KHomePageJSApi> m_api;
};

void bench_Recent::initTestCase()
{
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[1033]\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/bench.html"), "<html><body>bench</body></html>"));
    // Where the pins are kept, as the plugin opens it on the way to the first homepage.
    QVERIFY(openLocalStore());
    m_view = std::make_unique<QWebView>();
    m_api = std::make_unique<KHomePageJSApi>(m_view.get(), KHomepage::instance());
    QSignalSpy done(m_view.get(), &QWebView::loadFinished);
    m_view->load(QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/bench.html")));
    QVERIFY(hptest::waitForSignal(done));
    QCOMPARE(m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof homepageapi")).toString(),
             QStringLiteral("object"));
}

void bench_Recent::cleanupTestCase()
{
    m_api.reset();
    m_view.reset();
}

QByteArray bench_Recent::makeList(int entries, int existingEvery)
{
    QImage page(181, 256, QImage::Format_RGB32);
    page.fill(Qt::white);
    const qint64 base = 1700000000;
    QByteArray xbel = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
                      "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                      "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n";
    for (int i = 0; i < entries; ++i) {
        const QString path = documentPath(i);
        const bool newest = i >= entries - 2 * Answer;
        if (newest || i % existingEvery == 0) {
            if (!QFileInfo::exists(path) && !hptest::writeFile(path, "content"))
                return QByteArray();
            if (newest && KxThumbnail::validThumbnail(path).isEmpty() && KxThumbnail::write(path, page).isEmpty())
                return QByteArray();
        }
        xbel += bookmark(path, base + i);
    }
    return xbel + "</xbel>\n";
}

double bench_Recent::call(QString* first)
{
    QElapsedTimer t;
    t.start();
    const QString text =
        m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("homepageapi.GetRecentDocuments(8)")).toString();
    const double ms = t.nsecsElapsed() / 1e6;
    const QJsonArray docs = QJsonDocument::fromJson(text.toUtf8()).array();
    *first = docs.isEmpty() ? QString() : docs.at(0).toObject().value(QStringLiteral("path")).toString();
    return ms;
}

void bench_Recent::changedList_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("existingEvery");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<double>("windowTargetMs");
    QTest::addColumn<double>("ratioTarget"); // 0: shown without a target
    QTest::addColumn<QString>("id");
    QTest::newRow("10^4-existing") << 10000 << 1 << hpbench::rounds(7) << 20.0 << 3.0 << QStringLiteral("1e4");
    QTest::newRow("10^5-of-which-10^3-exist") << 100000 << 100 << hpbench::rounds(5) << 100.0 << 0.0
                                              << QStringLiteral("1e5");
}

void bench_Recent::changedList()
{
    QFETCH(int, entries);
    QFETCH(int, existingEvery);
    QFETCH(int, rounds);
    QFETCH(double, windowTargetMs);
    QFETCH(double, ratioTarget);
    QFETCH(QString, id);
    const QString listPath = KxRecentDocuments::defaultFilePath();
    const QByteArray xbel = makeList(entries, existingEvery);
    QVERIFY2(!xbel.isEmpty(), "the documents or their thumbnails could not be made");
    const QString newestPath = documentPath(entries - 1);
    QVERIFY(replaceFile(listPath, xbel));
    QCOMPARE(bareNewest(listPath, Answer), Answer);

    KxRecentDocumentsWatcher watcher;
    QSignalSpy changed(&watcher, &KxRecentDocumentsWatcher::changed);
    // Warm: the list read once, and the bridge.
    QString first;
    call(&first);
    for (int i = 0; i < 3 && first != newestPath; ++i) {
        hptest::waitForSignal(changed, changed.count() + 1, 120000);
        call(&first);
    }
    QCOMPARE(first, newestPath);

    bool answered = true;
    std::vector<double> window;
    const auto ours = [&] {
        if (!replaceFile(listPath, xbel))
            answered = false;
        const int before = changed.count();
        QElapsedTimer t;
        t.start();
        QString seen;
        double held = call(&seen);
        if (!hptest::waitForSignal(changed, before + 1, 120000))
            answered = false;
        held = std::max(held, call(&seen));
        const double ms = t.nsecsElapsed() / 1e6;
        answered = answered && seen == newestPath;
        window.push_back(held);
        return ms;
    };
    const auto base = [&] {
        QElapsedTimer t;
        t.start();
        if (bareNewest(listPath, Answer) != Answer)
            answered = false;
        return t.nsecsElapsed() / 1e6;
    };
    const hpbench::Rounds r = hpbench::interleave(rounds, ours, base);
    QVERIFY2(answered, "a round did not end with the new list's newest entry first");

    std::vector<double> repeated;
    for (int i = 0; i < RepeatedCalls; ++i)
        repeated.push_back(call(&first));
    QCOMPARE(first, newestPath);

    const std::string size = entries == 10000 ? "10^4" : "10^5";
    std::printf("GetRecentDocuments(8), %d entries, %d rounds, ms (min/median/max):\n", entries, rounds);
    hpbench::printSide("list replaced -> page holds the new one", r.ours, "ms");
    hpbench::printSide("bare GLib parse + 8 newest + thumbnails", r.base, "ms");
    hpbench::printSide("longest call on the window's thread", window, "ms");
    hpbench::printSide("call, nothing changed", repeated, "ms");

    hpbench::Row ratio = hpbench::timeRow("recent-" + id.toStdString(), "GetRecentDocuments(8), " + size
                                              + " entries: list replaced -> new answer",
                                          "bare GLib parse + 8 newest + thumbnails", r, ratioTarget);
    if (ratioTarget <= 0)
        ratio.comparison.clear();
    hpbench::print(ratio);
    hpbench::print(msRow("recent-" + id.toStdString() + "-window",
                         "GetRecentDocuments(8), " + size + " entries, list replaced: longest call on the window's thread",
                         window, windowTargetMs));
    if (entries == 10000)
        hpbench::print(msRow("recent-repeat", "GetRecentDocuments(8), 10^4 entries, nothing changed: one call",
                             repeated, 1.0));
}

void bench_Recent::openDocument()
{
    // A data folder of its own for each side, each with its list.
    const QString shortHome = hptest::rootDir() + QStringLiteral("/open/short");
    const QString longHome = hptest::rootDir() + QStringLiteral("/open/long");
    const auto listOf = [](int entries) {
        QByteArray xbel = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
                          "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                          "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n";
        for (int i = 0; i < entries; ++i)
            xbel += bookmark(documentPath(i), 1700000000 + i);
        return xbel + "</xbel>\n";
    };
    QVERIFY(hptest::writeFile(shortHome + QStringLiteral("/recently-used.xbel"), listOf(10)));
    QVERIFY(hptest::writeFile(longHome + QStringLiteral("/recently-used.xbel"), listOf(10000)));
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");

    KxMainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int opened = 0;
    bool ok = true;
    // A new document each time, so that its first page is drawn as on a first opening.
    const auto open = [&](const QString& home) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        const QString path = hptest::rootDir() + QStringLiteral("/open/docs/report-%1.vrd").arg(++opened);
        if (!hptest::writeFile(path, "Quarterly report\n\nAll is well. The figures are in the table below.\n"))
            ok = false;
        QElapsedTimer t;
        t.start();
        KxSubWindow* doc = window.openDocument(path);
        while (doc && !doc->isVisible())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        ok = ok && doc && KxRecentDocuments::writePending(60000);
        window.closeCurrentTab();
        QCoreApplication::processEvents();
        return ms;
    };
    // Warm: the window's first document and the recorder's thread.
    open(shortHome);
    open(longHome);
    const hpbench::Rounds r = hpbench::interleave(hpbench::rounds(15), [&] { return open(longHome); },
                                                  [&] { return open(shortHome); });
    qputenv("XDG_DATA_HOME", dataHome);
    QVERIFY2(ok, "a document did not open, or its recording was not written");
    const QMap<QString, QByteArray> listed =
        hptest::xbelEntries(hptest::readFile(longHome + QStringLiteral("/recently-used.xbel")));
    QVERIFY2(listed.size() > 10000, "the long list did not get the opened documents");

    std::printf("opening a document, %zu rounds, ms (min/median/max):\n", r.ours.size());
    hpbench::printSide("10^4-entry list: open -> tab shown", r.ours, "ms");
    hpbench::printSide("10-entry list: open -> tab shown", r.base, "ms");
    hpbench::print(hpbench::timeRow("recent-open", "opening a document with a 10^4-entry recent list: open -> tab shown",
                                    "the same with a 10-entry list", r, 1.2));
}

void bench_Recent::removeDocument()
{
    const QString shortHome = hptest::rootDir() + QStringLiteral("/remove/short");
    const QString longHome = hptest::rootDir() + QStringLiteral("/remove/long");
    const auto listOf = [](int entries) {
        QByteArray xbel = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
                          "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                          "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n";
        for (int i = 0; i < entries; ++i)
            xbel += bookmark(documentPath(i), 1700000000 + i);
        return xbel + "</xbel>\n";
    };
    const QByteArray shortList = listOf(10);
    const QByteArray longList = listOf(10000);
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // An entry in the middle of either list.
    const QString removed = documentPath(5);
    const QString call = QStringLiteral("homepageapi.RemoveRecentDocument(%1)").arg(hptest::scriptLiteral(removed));
    bool ok = true;
    const auto remove = [&](const QString& home, const QByteArray& xbel) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        const QString listPath = KxRecentDocuments::defaultFilePath();
        // The list as it was, and read as the page had it before the click.
        QString error;
        if (!replaceFile(listPath, xbel)
            || KxRecentDocuments(listPath)
                   .newest(1, {}, KxRecentDocuments::suiteFamilies(), KxRecentDocuments::Reading::Wait, &error)
                   .isEmpty())
            ok = false;
        QElapsedTimer t;
        t.start();
        const bool answered = m_view->page()->mainFrame()->evaluateJavaScript(call).toBool();
        const double ms = t.nsecsElapsed() / 1e6;
        ok = ok && answered && KxRecentDocuments::writePending(60000)
             && !hptest::readFile(listPath).contains(QUrl::fromLocalFile(removed).toEncoded());
        return ms;
    };
    QVERIFY(QDir().mkpath(shortHome) && QDir().mkpath(longHome));
    // Warm: the bridge, the store and the recorder's thread.
    remove(shortHome, shortList);
    remove(longHome, longList);
    const hpbench::Rounds r = hpbench::interleave(hpbench::rounds(15), [&] { return remove(longHome, longList); },
                                                  [&] { return remove(shortHome, shortList); });
    qputenv("XDG_DATA_HOME", dataHome);
    QVERIFY2(ok, "a removal was not answered true, or not written");

    std::printf("RemoveRecentDocument, %zu rounds, ms (min/median/max):\n", r.ours.size());
    hpbench::printSide("10^4-entry list: the call", r.ours, "ms");
    hpbench::printSide("10-entry list: the call", r.base, "ms");
    hpbench::Row held = msRow("recent-remove",
                              "RemoveRecentDocument with a 10^4-entry list: longest call on the window's thread",
                              r.ours, 50.0);
    held.onMax = true;
    hpbench::print(held);
    hpbench::Row ratio = hpbench::timeRow("recent-remove-ratio", "RemoveRecentDocument with a 10^4-entry list: the call",
                                          "the same with a 10-entry list", r, 0);
    ratio.comparison.clear();
    hpbench::print(ratio);
}

HP_TEST_MAIN(bench_Recent)
#include "bench_recent.moc"
