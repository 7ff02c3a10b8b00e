#include "hptest.h"

#include "config/khomepageconfig.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

namespace {

// The staged installation's address set for a language and application.
KHomepageConfig::Sources stagedSources(int lang, const QString& app)
{
    KHomepageConfig::Sources s;
    s.appDir = hptest::stagedAppDir();
    s.languageId = lang;
    s.appName = app;
    // Version and channel are fixed, so that installation() can compare the whole query text.
    s.productVersion = [] { return QStringLiteral("6.2.0.1024"); };
    s.channelId = [] { return QStringLiteral("00001.00000000"); };
    return s;
}

// True only if the load finished and reported success.
bool loadInto(QWebView& view, const QUrl& url)
{
    // The spy must exist before load() starts, or an early signal would be missed.
    QSignalSpy finished(&view, &QWebView::loadFinished);
    view.load(url);
    return hptest::waitForSignal(finished) && finished.first().first().toBool();
}

// The text of each element with a text key, as "key=text", in document order.
QStringList keyedTexts(const QWebElementCollection& elements)
{
    QStringList texts;
    // The key is part of the text, so a failed comparison shows which element differs.
    for (const QWebElement& e : elements)
        texts << e.attribute(QStringLiteral("data-t")) + QLatin1Char('=') + e.toPlainText().trimmed();
    return texts;
}

} // namespace

// Stands in for the plugin's script object.
class KJsFunctionsStub : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
public slots:
    // Being a slot makes it callable from the page's script once the object has been added to the
    // frame.
    void navigateToHome() { ++calls; }
};

// Qt Test runs a function once for each row of its "_data" partner, and once if it has none.
class tst_LocalPages : public QObject
{
    Q_OBJECT

private slots:
    void installation_data();
    void installation();
    void localPage_data();
    void localPage();
    void hanFace_data();
    void hanFace();
    void retryWithoutPlugin();
    void waitPage();
};

// Three languages times three applications make nine rows; "2052-sq", for example, expects the
// page language "zh-CN".
void tst_LocalPages::installation_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("htmlLang");

    const QList<QPair<int, QString>> langs{{1033, "en"}, {2052, "zh-CN"}, {1041, "ja"}};
    for (const auto& lang : langs) {
        for (const char* app : {"vrd", "sq", "prz"})
            QTest::addRow("%d-%s", lang.first, app) << lang.first << QString::fromLatin1(app) << lang.second;
    }
}

void tst_LocalPages::installation()
{
    QFETCH(int, lang);
    QFETCH(QString, app);
    QFETCH(QString, htmlLang);

    const QString staged = hptest::stagedAppDir();
    // Checked first, so that an incomplete staging fails here with its folder named.
    QVERIFY2(QFileInfo::exists(staged + QStringLiteral("/addins/homepage/config.ini")), qPrintable(staged));
    const KHomepageConfig config(stagedSources(lang, app));

    QVERIFY2(config.homeUrl().startsWith(QStringLiteral("http://127.0.0.1:18480/home/%1/%2.html?").arg(lang).arg(app)),
             qPrintable(config.homeUrl()));
    // Everything after the question mark must match, including the order of the parameters.
    QCOMPARE(config.homeUrl().section(QLatin1Char('?'), 1),
             QStringLiteral("v=6.2.0.1024&type=%1&pt=00001.00000000").arg(app));
    // The plugin's own home address must count as one to show in the view.
    QVERIFY(config.isInViewUrl(QUrl(config.homeUrl())));

    const QString localPath = QUrl(config.localHomeUrl()).toLocalFile();
    const QString html = QString::fromUtf8(hptest::readFile(localPath));
    QVERIFY2(!html.isEmpty(), qPrintable(localPath));
    QVERIFY2(html.contains(QStringLiteral("<html lang=\"%1\">").arg(htmlLang)), qPrintable(localPath));
    QVERIFY2(QFileInfo::exists(QUrl(config.waitUrl()).toLocalFile()),
             qPrintable(QStringLiteral("missing: ") + QUrl(config.waitUrl()).toLocalFile()));

    // Every relative reference lies in the plugin folder.
    const QString folder = QFileInfo(localPath).absolutePath() + QLatin1Char('/');
    // The excluded characters leave out references with a scheme, a query or an anchor:
    // "style.css" is captured, "page.html#top" is not.
    const QRegularExpression ref(QStringLiteral("(?:src|href)=\"([^\":#?]+)\""));
    for (auto it = ref.globalMatch(html); it.hasNext();) {
        const QString file = it.next().captured(1);
        QVERIFY2(QFileInfo::exists(folder + file), qPrintable(file));
    }
    // Another application makes its blank document from an empty template of its type.
    const QString blank = folder + QStringLiteral("blank/blank.")
                          + (app == QLatin1String("vrd") ? "vrt" : app == QLatin1String("sq") ? "sqt" : "pzt");
    // The template must exist and hold no bytes at all.
    QVERIFY2(QFileInfo(blank).isFile() && QFileInfo(blank).size() == 0, qPrintable(blank));
}

void tst_LocalPages::localPage_data()
{
    // The same nine rows as installation().
    installation_data();
}

void tst_LocalPages::localPage()
{
    QFETCH(int, lang);
    QFETCH(QString, app);

    const KHomepageConfig config(stagedSources(lang, app));
    QWebView view;
    KJsFunctionsStub stub;
    QWebFrame* frame = view.page()->mainFrame();
    // The window object is cleared when a new page comes in, which drops objects added earlier.
    // Adding the stub on this signal puts it in place before the page's own scripts run, so the
    // connection must precede the load.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this,
            [frame, &stub] { frame->addToJavaScriptWindowObject(QStringLiteral("KJsFunctions"), &stub); });
    QVERIFY2(loadInto(view, QUrl(config.localHomeUrl())), qPrintable(config.localHomeUrl()));

    // The relative image and stylesheet came from the plugin folder.
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("document.querySelector('img').naturalWidth")).toInt(), 48);
    QCOMPARE(frame->findFirstElement(QStringLiteral(".card")).styleProperty(QStringLiteral("text-align"),
                                                                            QWebElement::ComputedStyle),
             QStringLiteral("center"));
    QVERIFY2(!frame->findFirstElement(QStringLiteral(".app")).toPlainText().trimmed().isEmpty(),
             "no application name shown");

    frame->evaluateJavaScript(QStringLiteral("document.getElementById('retry').click()"));
    // evaluateJavaScript() returns after the click has been handled, so the count can be read at
    // once. Exactly one call is expected.
    QCOMPARE(stub.calls, 1);
    // The applications' pictures of the new-document tiles, beside the page.
    QTRY_COMPARE(frame->evaluateJavaScript(QStringLiteral(
                          "Array.prototype.filter.call(document.querySelectorAll('#new-tiles img'),"
                          " function(i){ return i.complete && i.naturalWidth > 0; }).length"))
                     .toInt(),
                 3);

    // The markup already holds the texts the script sets, so nothing changes
    // once the script has run.
    QWebView markupOnly;
    // Must be set before the load; this second view then shows the markup as written.
    markupOnly.settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    QVERIFY2(loadInto(markupOnly, QUrl(config.localHomeUrl())), qPrintable(config.localHomeUrl()));
    const QWebElementCollection markup = markupOnly.page()->mainFrame()->findAllElements(QStringLiteral("[data-t]"));
    // Without this check two empty lists would compare equal and the test would prove nothing.
    QVERIFY2(markup.count() > 0, "no text keys in the markup");
    // Collected key by key in the order of the markup, so the two lists line up. A key used by two
    // elements would be collected twice over and fail the comparison, so keys must be unique in
    // the page.
    QWebElementCollection scripted;
    for (const QWebElement& e : markup)
        scripted.append(frame->findAllElements(QStringLiteral("[data-t='%1']").arg(e.attribute(QStringLiteral("data-t")))));
    QCOMPARE(keyedTexts(markup), keyedTexts(scripted));
}

void tst_LocalPages::hanFace_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("otherFace"); // draws the same characters in other forms
    QTest::newRow("en") << 1033 << "h1" << "WenQuanYi Micro Hei" << "Noto Sans CJK JP";
    QTest::newRow("zh-cn") << 2052 << "h1" << "WenQuanYi Micro Hei" << "Noto Sans CJK JP";
    QTest::newRow("ja") << 1041 << "h1" << "Noto Sans CJK JP" << "Noto Sans CJK SC";
    // The system's fallback follows the system's language, not the page's.
    QTest::newRow("ja-folder-path") << 1041 << ".folder-path" << "Noto Sans Mono CJK JP" << "Noto Sans Mono CJK SC";
}

// Chinese characters take the forms of the face that draws them: Japanese
// ones on the Japanese page, Chinese ones elsewhere. The page's element,
// showing characters whose forms differ, is drawn exactly as with the
// expected face in place of the page's faces for them, and not as with the
// other face.
void tst_LocalPages::hanFace()
{
    QFETCH(int, lang);
    QFETCH(QString, selector);
    QFETCH(QString, face);
    QFETCH(QString, otherFace);

    const KHomepageConfig config(stagedSources(lang, QStringLiteral("vrd")));
    QWebView view;
    view.resize(900, 700);
    view.page()->setViewportSize(view.size());
    QVERIFY2(loadInto(view, QUrl(config.localHomeUrl())), qPrintable(config.localHomeUrl()));
    // Shown as with the plugin: without it the page hides what needs it.
    view.page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("document.body.className = document.body.className.replace('no-api', ''); document.body.offsetHeight"));
    QWebElement element = view.page()->mainFrame()->findFirstElement(selector);
    QVERIFY2(!element.isNull(), qPrintable(QStringLiteral("no ") + selector));
    element.setPlainText(QString::fromUtf8("直角骨誤"));
    QVERIFY2(!element.geometry().isEmpty(), qPrintable(selector + QStringLiteral(" is not shown")));

    // The page's faces with those for Chinese characters replaced by one.
    const QStringList families = element.styleProperty(QStringLiteral("font-family"), QWebElement::ComputedStyle)
                                     .split(QLatin1Char(','));
    const QRegularExpression han(QStringLiteral("CJK|WenQuanYi|Gothic|Mincho"));
    const auto withFace = [&](const QString& only) {
        QStringList list;
        bool placed = false;
        for (const QString& family : families) {
            if (!family.contains(han))
                list << family.trimmed();
            else if (!placed)
                list << QLatin1Char('"') + only + QLatin1Char('"');
            placed = placed || family.contains(han);
        }
        return list.join(QStringLiteral(", "));
    };
    const auto drawn = [&](const QString& fontFamily) {
        element.setStyleProperty(QStringLiteral("font-family"), fontFamily);
        QImage image(element.geometry().size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        element.render(&painter);
        painter.end();
        return image;
    };
    const QImage asPage = drawn(QString());
    const QImage asFace = drawn(withFace(face));
    const QImage asOther = drawn(withFace(otherFace));
    QVERIFY2(asFace != asOther, qPrintable(QStringLiteral("%1 and %2 draw alike; are both installed?").arg(face, otherFace)));
    QVERIFY2(asPage == asFace, qPrintable(QStringLiteral("not drawn in %1 (faces: %2)").arg(face, families.join(QLatin1Char(',')))));
}

void tst_LocalPages::retryWithoutPlugin()
{
    const KHomepageConfig config(stagedSources(1033, QStringLiteral("vrd")));
    QWebView view;
    QVERIFY2(loadInto(view, QUrl(config.localHomeUrl())), qPrintable(config.localHomeUrl()));
    QWebFrame* frame = view.page()->mainFrame();
    // Gone once the page is loaded again.
    frame->evaluateJavaScript(QStringLiteral("window.beforeRetry = true;"));
    QSignalSpy reloaded(&view, &QWebView::loadFinished);
    frame->evaluateJavaScript(QStringLiteral("document.getElementById('retry').click()"));
    QVERIFY2(hptest::waitForSignal(reloaded), "Retry reloaded nothing");
    QVERIFY(reloaded.first().first().toBool());
    // The same local page, afresh, with its script run again.
    QCOMPARE(frame->url(), QUrl(config.localHomeUrl()));
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("typeof window.beforeRetry")).toString(), QStringLiteral("undefined"));
    QVERIFY2(!frame->findFirstElement(QStringLiteral("#retry-msg")).isNull(), "the page's script did not run again");
    QVERIFY2(frame->findFirstElement(QStringLiteral("body")).attribute(QStringLiteral("class")).contains(QLatin1String("no-api")),
             "the page did not notice that it runs without the plugin");
}

void tst_LocalPages::waitPage()
{
    const KHomepageConfig config(stagedSources(2052, QStringLiteral("vrd")));
    QWebView view;
    // The view is never shown, so it is given a size for the page to be laid out in.
    view.resize(400, 300);
    QVERIFY2(loadInto(view, QUrl(config.waitUrl())), qPrintable(config.waitUrl()));
    const QWebElement spinner = view.page()->mainFrame()->findFirstElement(QStringLiteral(".spinner"));
    QVERIFY(!spinner.isNull());
    // The spinner must take up room on the page; whether it moves is not tested.
    QVERIFY(!spinner.geometry().isEmpty());
}

HP_TEST_MAIN(tst_LocalPages)
#include "tst_localpages.moc"
