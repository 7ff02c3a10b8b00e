#include "hptest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebFrame>
#include <QWebPage>

namespace {
// A script literal of an array holding the text.
QString literal(const QString& text)
{
    // The text is wrapped in an array because the document class takes an array or an object, not
    // a bare string. The JSON writer then does the quoting, so a text with quotes or backslashes
    // arrives in the script unchanged. The callers add [0] to take the text out again.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
}
} // namespace

// The installed page script's readers of the page API's answers, run in the
// page's own engine.
class tst_PageScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parseTextArray_data();
    void parseTextArray();
    void parseList_data();
    void parseList();
    void humanSize_data();
    void humanSize();
    void relativeTime_data();
    void relativeTime();
    void categoryTitle_data();
    void categoryTitle();
    void dateGroup_data();
    void dateGroup();
    void recentView_data();
    void recentView();

private:
    QString run(const QString& expression, const QString& lang = QStringLiteral("en"));
    QWebPage* page(const QString& lang);

    // Filled once by initTestCase(); a page made while it is still empty would stay in m_pages
    // without the script.
    QByteArray m_script;
    // Plain pointers: the pages belong to the test object, their parent, which deletes them.
    QMap<QString, QWebPage*> m_pages;
};

// Qt Test runs this before the other tests and skips them when it fails. The last check shows that
// the script ran and defined HP, not merely that the file exists. JSON.stringify puts a string in
// quotes, hence the quotes around function.
void tst_PageScript::initTestCase()
{
    m_script = hptest::readFile(hptest::stagedAppDir() + QStringLiteral("/addins/homepage/local.js"));
    QVERIFY2(!m_script.isEmpty(), "no staged local.js");
    QCOMPARE(run(QStringLiteral("typeof HP.parseTextArray")), QStringLiteral("\"function\""));
}

// A page of the language with the script, made on first use.
QWebPage* tst_PageScript::page(const QString& lang)
{
    if (!m_pages.contains(lang)) {
        auto* p = new QWebPage(this);
        // The document comes first, so that its lang attribute is in place when the script runs.
        p->mainFrame()->setHtml(QStringLiteral("<html lang='%1'><body class='online'></body></html>").arg(lang));
        p->mainFrame()->evaluateJavaScript(QString::fromUtf8(m_script));
        m_pages.insert(lang, p);
    }
    return m_pages.value(lang);
}

// The expression's value as JSON, or "throw" when it throws.
QString tst_PageScript::run(const QString& expression, const QString& lang)
{
    // Turning the result into JSON lets arrays, strings and null be compared as one text. A caught
    // exception gives throw without quotes, so it differs from a returned string "throw", which
    // would have them.
    return page(lang)
        ->mainFrame()
        ->evaluateJavaScript(QStringLiteral("(function(){ try { return JSON.stringify(%1); } catch (e) { return 'throw'; } })()")
                                 .arg(expression))
        .toString();
}

// The first column is the answer as the script receives it, once C++ has taken its own escapes
// away; the second is the JSON of the parsed array. Backslashes are therefore doubled in the
// first, and doubled once more in the second where the result still holds one.
void tst_PageScript::parseTextArray_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed");
    QTest::newRow("one-word") << "['ok']" << "[\"ok\"]";
    QTest::newRow("folder-and-space") << "['ok','/home/a b/t','123']" << "[\"ok\",\"/home/a b/t\",\"123\"]";
    QTest::newRow("blank-after-comma") << "['value', '1700000000']" << "[\"value\",\"1700000000\"]";
    // An array without values is a valid answer and differs from the null of a rejected one.
    QTest::newRow("empty") << "[]" << "[]";
    QTest::newRow("empty-values") << "['','']" << "[\"\",\"\"]";
    QTest::newRow("escaped-quote") << "['it\\'s', '1']" << "[\"it's\",\"1\"]";
    QTest::newRow("escapes") << "['a\\\\b\\r\\n']" << "[\"a\\\\b\\r\\n\"]";
    // The backslash before t is kept and no tab is made, so the value is still C:\temp.
    QTest::newRow("other-backslash-kept") << "['C:\\temp']" << "[\"C:\\\\temp\"]";
    // Line ends to the script engine: the plugin writes them as escapes.
    QTest::newRow("line-separators") << "['a\\u2028b\\u2029c']" << QString::fromUtf16(u"[\"a\u2028b\u2029c\"]");
    // The two line separators above are decoded, but this escape stays as its six characters and
    // does not become A.
    QTest::newRow("other-u-escape-kept") << "['\\u0041']" << "[\"\\\\u0041\"]";
    // A folder name with a quote that nothing escaped.
    QTest::newRow("bare-quote-in-path") << "['/tmp/it's mine','42']" << "[\"/tmp/it's mine\",\"42\"]";
    // The fourth value is itself JSON text. It stays one string; just the escaped apostrophe in it
    // is undone.
    QTest::newRow("user-info") << "['ok','true','k1','{\"name\":\"Ann O\\'Hara\"}']"
                               << "[\"ok\",\"true\",\"k1\",\"{\\\"name\\\":\\\"Ann O'Hara\\\"}\"]";
    // From here on the answers are malformed: the parser returns null and does not throw.
    QTest::newRow("unterminated") << "['ok'" << "null";
    QTest::newRow("unquoted") << "[ok]" << "null";
    QTest::newRow("trailing-text") << "['ok'] x" << "null";
    QTest::newRow("not-text") << "" << "null";
}

void tst_PageScript::parseTextArray()
{
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    QCOMPARE(run(QStringLiteral("HP.parseTextArray(%1[0])").arg(literal(text))), parsed);
}

void tst_PageScript::parseList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wdids");
    QTest::newRow("nothing-running") << "" << "[]";
    QTest::newRow("empty-list") << "[]" << "[]";
    QTest::newRow("two") << "[{\"wdid\":12,\"name\":\"/t/c/b.vrt\",\"percent\":\"5\"},{\"wdid\":11,\"name\":\"/t/a.vrt\",\"percent\":\"40\"}]"
                         << "[12,11]";
    QTest::newRow("display-entry") << "[{\"wdid\":7,\"name\":\"/t/x.dot\",\"percent\":\"100\", \"deleted\":\"1\"}]" << "[7]";
    // A path with an unescaped quote makes no list; nothing is evaluated.
    QTest::newRow("broken") << "[{\"wdid\":7,\"name\":\"/t/\"x.dot\"}]" << "[]";
    QTest::newRow("script") << "alert(1)" << "[]";
    // The first entry lacks a name and the last is a number, so just the entry with wdid 2 is
    // left.
    QTest::newRow("entries-without-name") << "[{\"wdid\":1},{\"wdid\":2,\"name\":\"/a\"},3]" << "[2]";
    QTest::newRow("not-a-list") << "{\"wdid\":1,\"name\":\"/a\"}" << "[]";
}

void tst_PageScript::parseList()
{
    QFETCH(QString, text);
    QFETCH(QString, wdids);
    // Entries are reduced to their wdid, which checks selection and order. The parser has to
    // return an array for bad input too: map on null would throw and the result would read throw,
    // not [].
    QCOMPARE(run(QStringLiteral("HP.parseList(%1[0]).map(function(e){return e.wdid;})").arg(literal(text))), wdids);
}

// The bytes column is script source with its own quotes, so the function is given text, not a
// number.
void tst_PageScript::humanSize_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << "'0'" << "0 B";
    QTest::newRow("bytes") << "'1023'" << "1023 B";
    // 1536 / 1024 is 1.5. The rows below show when the decimal goes: 85899345920 is 80 times 1024
    // to the third power and reads 80 GB, while 2 times 1024 to the fourth reads 2.0 TB.
    QTest::newRow("kilobytes") << "'1536'" << "1.5 KB";
    QTest::newRow("gigabytes") << "'85899345920'" << "80 GB";
    QTest::newRow("terabytes") << "'2199023255552'" << "2.0 TB";
    QTest::newRow("not-a-number") << "'x'" << "—";
}

void tst_PageScript::humanSize()
{
    QFETCH(QString, bytes);
    QFETCH(QString, text);
    QCOMPARE(run(QStringLiteral("HP.humanSize(%1)").arg(bytes)), QStringLiteral("\"%1\"").arg(text));
}

void tst_PageScript::relativeTime_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("then"); // local time: year, month (0 is January), day, hour, minute, second
    QTest::addColumn<QString>("text");
    // Now is 20 June 2024, 12:00 local time, far from any change of the clocks.
    QTest::newRow("seconds") << "en" << "2024, 5, 20, 11, 59, 40" << "Just now";
    QTest::newRow("minutes") << "en" << "2024, 5, 20, 11, 55, 0" << "5 min ago";
    // 61 minutes have passed; hours are rounded down, as in the next row, where 11 hours 50
    // minutes read 11 h.
    QTest::newRow("an-hour") << "en" << "2024, 5, 20, 10, 59, 0" << "1 h ago";
    QTest::newRow("this-morning") << "en" << "2024, 5, 20, 0, 10, 0" << "11 h ago";
    // Fewer than 24 hours, yet the day before.
    QTest::newRow("last-night") << "en" << "2024, 5, 19, 23, 30, 0" << "Yesterday";
    // Almost 36 hours back and still yesterday: calendar days are counted, not spans of 24 hours.
    QTest::newRow("yesterday-morning") << "en" << "2024, 5, 19, 0, 5, 0" << "Yesterday";
    QTest::newRow("two-days") << "en" << "2024, 5, 18, 23, 0, 0" << "2 days ago";
    QTest::newRow("six-days") << "en" << "2024, 5, 14, 8, 0, 0" << "6 days ago";
    // Just 6 days and 18 hours back, but seven calendar days, so the date is shown.
    QTest::newRow("a-week") << "en" << "2024, 5, 13, 18, 0, 0" << "Jun 13, 2024";
    QTest::newRow("last-year") << "en" << "2023, 11, 31, 9, 0, 0" << "Dec 31, 2023";
    // A time 30 seconds ahead counts as now; the next row, two days ahead, gets a date.
    QTest::newRow("clock-a-little-behind") << "en" << "2024, 5, 20, 12, 0, 30" << "Just now";
    QTest::newRow("ahead-of-the-clock") << "en" << "2024, 5, 22, 9, 0, 0" << "Jun 22, 2024";
    QTest::newRow("zh-minutes") << "zh-CN" << "2024, 5, 20, 11, 48, 0" << QString::fromUtf8("12 分钟前");
    QTest::newRow("zh-date") << "zh-CN" << "2024, 1, 29, 7, 0, 0" << QString::fromUtf8("2024年2月29日");
    QTest::newRow("ja-yesterday") << "ja" << "2024, 5, 19, 20, 0, 0" << QString::fromUtf8("昨日");
    QTest::newRow("ja-date") << "ja" << "2023, 8, 1, 7, 0, 0" << QString::fromUtf8("2023年9月1日");
}

void tst_PageScript::relativeTime()
{
    QFETCH(QString, lang);
    QFETCH(QString, then);
    QFETCH(QString, text);
    // Now is passed in, so the result does not depend on the machine's clock. The expected text is
    // written as a one-element JSON array and loses its brackets, which leaves the quoted string
    // that run() returns.
    QCOMPARE(run(QStringLiteral("HP.relativeTime(new Date(%1).getTime(), new Date(2024, 5, 20, 12, 0, 0).getTime())")
                     .arg(then),
                 lang),
             QString::fromUtf8(QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
}

void tst_PageScript::categoryTitle_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("title");
    // The collection folder is named in the interface language of the download.
    QTest::newRow("collections-zh-in-ja") << "ja" << QString::fromUtf8("模板合集") << QString::fromUtf8("テンプレート集");
    QTest::newRow("collections-en-in-zh") << "zh-CN" << "Template collections" << QString::fromUtf8("模板合集");
    QTest::newRow("collections-ja-in-en") << "en" << QString::fromUtf8("テンプレート集") << "Template collections";
    // Without the store's names, a folder is shown as it is named.
    QTest::newRow("unknown") << "ja" << "letters" << "letters";
    QTest::newRow("hidden-by-prototype") << "en" << "constructor" << "constructor";
}

void tst_PageScript::categoryTitle()
{
    QFETCH(QString, lang);
    QFETCH(QString, folder);
    QFETCH(QString, title);
    QCOMPARE(run(QStringLiteral("HP.categoryTitle(%1[0])").arg(literal(folder)), lang), literal(title).mid(1).chopped(1));
}

void tst_PageScript::dateGroup_data()
{
    QTest::addColumn<QString>("now");  // local time: year, month (0 is January), day, hour, minute
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("group");
    // Thursday 20 June 2024, 12:00; the week began on Monday the 17th.
    const QString thursday = QStringLiteral("2024, 5, 20, 12, 0");
    QTest::newRow("an-hour-ago") << thursday << "2024, 5, 20, 11, 0" << "today";
    QTest::newRow("just-after-midnight") << thursday << "2024, 5, 20, 0, 1" << "today";
    QTest::newRow("just-before-midnight") << thursday << "2024, 5, 19, 23, 59" << "yesterday";
    QTest::newRow("yesterday-morning") << thursday << "2024, 5, 19, 0, 0" << "yesterday";
    QTest::newRow("tuesday") << thursday << "2024, 5, 18, 23, 0" << "week";
    QTest::newRow("monday-early") << thursday << "2024, 5, 17, 0, 0" << "week";
    QTest::newRow("sunday-before") << thursday << "2024, 5, 16, 23, 59" << "earlier";
    QTest::newRow("last-year") << thursday << "2023, 5, 20, 12, 0" << "earlier";
    // On a Monday, the day before is yesterday and nothing else is this week.
    QTest::newRow("monday-sees-sunday") << "2024, 5, 17, 9, 0" << "2024, 5, 16, 9, 0" << "yesterday";
    QTest::newRow("monday-sees-saturday") << "2024, 5, 17, 9, 0" << "2024, 5, 15, 9, 0" << "earlier";
    // Sunday ends the week that began on Monday.
    QTest::newRow("sunday-sees-monday") << "2024, 5, 23, 20, 0" << "2024, 5, 17, 8, 0" << "week";
    QTest::newRow("across-the-year") << "2025, 0, 1, 10, 0" << "2024, 11, 31, 22, 0" << "yesterday";
    QTest::newRow("ahead-of-the-clock") << thursday << "2024, 5, 22, 9, 0" << "today";
    QTest::newRow("unknown") << thursday << "0" << "earlier";
}

void tst_PageScript::dateGroup()
{
    QFETCH(QString, now);
    QFETCH(QString, then);
    QFETCH(QString, group);
    const QString thenMs = then == QLatin1String("0") ? then : QStringLiteral("new Date(%1).getTime()").arg(then);
    QCOMPARE(run(QStringLiteral("HP.dateGroup(%1, new Date(%2).getTime())").arg(thenMs, now)),
             QStringLiteral("\"%1\"").arg(group));
}

void tst_PageScript::recentView_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("view"); // group:name name|…
    QTest::newRow("all") << "all" << 12 << "pinned:deck budget|today:letter|yesterday:sheet|week:talk|earlier:old memo";
    QTest::newRow("documents") << "vrd" << 12 << "today:letter|earlier:old memo";
    QTest::newRow("spreadsheets-pinned-first") << "sq" << 12 << "pinned:budget|yesterday:sheet";
    QTest::newRow("presentations") << "prz" << 12 << "pinned:deck|week:talk";
    QTest::newRow("at-most-count") << "all" << 3 << "pinned:deck budget|today:letter";
    QTest::newRow("pinned-only") << "all" << 1 << "pinned:deck";
    QTest::newRow("nothing-of-that-kind") << "prz" << 0 << "";
}

// The recent list as each chip shows it: pinned ones first, then by when
// they were used; seen at Thursday 20 June 2024, 12:00.
void tst_PageScript::recentView()
{
    QFETCH(QString, filter);
    QFETCH(int, count);
    QFETCH(QString, view);
    const QString docs = QStringLiteral(
        "[{name: 'letter', app: 'vrd', modified: new Date(2024, 5, 20, 9, 0).getTime(), pinned: false},"
        " {name: 'deck', app: 'prz', modified: new Date(2023, 1, 1).getTime(), pinned: true},"
        " {name: 'sheet', app: 'sq', modified: new Date(2024, 5, 19, 18, 0).getTime(), pinned: false},"
        " {name: 'budget', app: 'sq', modified: new Date(2024, 5, 20, 8, 0).getTime(), pinned: true},"
        " {name: 'talk', app: 'prz', modified: new Date(2024, 5, 17, 10, 0).getTime(), pinned: false},"
        " {name: 'memo', app: 'vrd', modified: new Date(2024, 4, 30).getTime(), pinned: false},"
        " {name: 'old', app: 'vrd', modified: 0, pinned: false}]");
    // The list comes newest first from the suite, pins aside; "old" has no time.
    const QString order = QStringLiteral(
        "(function (d) { return [d[0], d[1], d[2], d[3], d[4], d[6], d[5]]; })(%1)").arg(docs);
    QCOMPARE(run(QStringLiteral("HP.recentView(%1, '%2', %3, new Date(2024, 5, 20, 12, 0).getTime())"
                                ".map(function (g) { return g.id + ':' + g.docs.map(function (d) {"
                                " return d.name; }).join(' '); }).join('|')")
                     .arg(order, filter)
                     .arg(count)),
             QStringLiteral("\"%1\"").arg(view));
}

HP_TEST_MAIN(tst_PageScript)
#include "tst_pagescript.moc"
