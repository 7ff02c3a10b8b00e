/*
 * Puts the demo homepage into the test's application folder, then reads and drives the page shown
 * in the homepage tab. The page helpers go through js(), which runs a script in the main frame of
 * whatever main view the tab has at that moment. Without a view it answers an invalid QVariant, so
 * the readers give false, an empty text or an empty list. navigateHome() leaves a mark on the
 * window object of the page being replaced, and both waits look for a window without that mark.
 */
#include "demohomepage.h"

#include "hptest.h"
#include "kdemoserver.h"

#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include <QDir>
#include <QDirIterator>
#include <QWebFrame>
#include <QWebPage>

namespace demohome {

bool install(const KDemoServer& server)
{
    const QString staged = hptest::stagedAppDir() + QStringLiteral("/addins/homepage");
    // One page stands for the whole staged set: without it nothing is copied and the caller gets
    // false.
    if (!QFileInfo::exists(staged + QStringLiteral("/1033_vrd.html"))) {
        qWarning("no staged pages in %s", qPrintable(staged));
        return false;
    }
    // The pages and their pictures; not the module nor its catalogues.
    const QDir folder(staged);
    QStringList files = folder.entryList({"*.html", "*.css", "*.js", "*.png"}, QDir::Files);
    for (const QString& icon : QDir(staged + QStringLiteral("/icons")).entryList({"*.svg"}, QDir::Files))
        files << QStringLiteral("icons/") + icon;
    // The suite's own templates, the local page's gallery.
    QDirIterator templates(staged + QStringLiteral("/templates"), QDir::Files, QDirIterator::Subdirectories);
    while (templates.hasNext())
        files << folder.relativeFilePath(templates.next());
    // The names are relative to the staged folder, subfolders included, so the copy keeps the
    // layout the pages' own links rely on.
    for (const QString& file : files) {
        if (!hptest::writeFile(QStringLiteral("addins/homepage/") + file, hptest::readFile(folder.filePath(file))))
            return false;
    }
    QByteArray config;
    // One section per language. For 1033 the section is [1033] and the word processor's line is
    // vrd=<base>/home/1033/vrd.html? with the question mark left open for the query the append
    // options ask for.
    for (int language : KDemoServer::languages()) {
        const QByteArray home = server.base() + "/home/" + QByteArray::number(language) + '/';
        config += '[' + QByteArray::number(language) + "]\n";
        for (const char* app : {"vrd", "sq", "prz"})
            config += QByteArray(app) + '=' + home + app + ".html?\n";
        config += "appendVersion=true\nappendAppName=true\nappendChannel=true\n";
        config += "url1=" + home + "vrd.html\nurl2=" + home + "sq.html\nurl3=" + home + "prz.html\nurl4=" + home
                  + "templates.html\n";
    }
    return hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), config)
           && hptest::writeFile(QStringLiteral("cfgs/setup.cfg"),
                                "[Version]\nMajorVersion=6\nFirstVersion=2\nSecondVersion=0\nVersion=77\n")
           && hptest::writeFile(QStringLiteral("cfgs/oem.ini"), "[CollectDetail]\n2=00042.00000001\n");
}

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

QWebFrame* frame()
{
    // The view is looked up at each call, not kept, because a frame pointer held across a reload
    // could outlive its page.
    return tab().mainView() ? tab().mainView()->page()->mainFrame() : nullptr;
}

QString pageUrl()
{
    return frame() ? frame()->url().toString() : QStringLiteral("(no main view)");
}

QVariant js(const QString& script)
{
    QWebFrame* f = frame();
    return f ? f->evaluateJavaScript(script) : QVariant();
}

bool exists(const QString& selector)
{
    // The selector goes between double quotes here and in the scripts below, so quotes inside a
    // selector must be single ones.
    return js(QStringLiteral("document.querySelector(%1) !== null").arg(QLatin1Char('"') + selector + QLatin1Char('"')))
        .toBool();
}

QString text(const QString& selector)
{
    return js(QStringLiteral("(function(){var n=document.querySelector(\"%1\");return n?n.textContent:'';})()")
                  .arg(selector))
        .toString()
        .trimmed();
}

QStringList texts(const QString& selector)
{
    return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll(\"%1\"),"
                             "function(n){return n.textContent.trim();})")
                  .arg(selector))
        .toStringList();
}

void click(const QString& selector)
{
    // A selector that finds nothing makes the script throw, and nothing is clicked or reported
    // here; test exists() first where that matters.
    js(QStringLiteral("document.querySelector(\"%1\").click()").arg(selector));
}

QPoint middleOf(const QString& selector)
{
    // The rectangle is measured after the scrolling, because it is relative to the visible part of
    // the page. An element from 100 to 141 across gives 120.5, rounded to 121.
    const QVariantList r = js(QStringLiteral("(function(){ var e = document.querySelector(\"%1\");"
                                             " e.scrollIntoView(false); var r = e.getBoundingClientRect();"
                                             " return [Math.round((r.left + r.right) / 2), Math.round((r.top + r.bottom) / 2)]; })()")
                                  .arg(selector))
                               .toList();
    return r.size() == 2 ? QPoint(r.at(0).toInt(), r.at(1).toInt()) : QPoint();
}

void mouseClick(const QString& selector)
{
    QTest::mouseClick(tab().mainView(), Qt::LeftButton, Qt::NoModifier, middleOf(selector));
}

void navigateHome()
{
    // The mark lives on the window object, which a page load replaces, so it disappears together
    // with the old page.
    js(QStringLiteral("window.hpReplaced = true; KJsFunctions.navigateToHome()"));
}

bool waitForGallery()
{
    // Both conditions are needed: the old gallery has download links as well, and only the missing
    // mark tells the new one from it.
    return QTest::qWaitFor([] { return js(QStringLiteral("!window.hpReplaced")).toBool() && exists(QStringLiteral(".tcard a.download")); },
                           20000);
}

bool waitForLocalPage()
{
    return QTest::qWaitFor(
        [] {
            return js(QStringLiteral("!window.hpReplaced && document.body.classList.contains('offline')"
                                     " && typeof window.HP === 'object'"))
                .toBool();
        },
        20000);
}

QString focused()
{
    // The is- classes are dropped so that a redraw which changes a state leaves the description
    // the same, and two descriptions can be compared across it.
    return js(QStringLiteral(
                  "(function(){ var e = document.activeElement; if (!e || e === document.body) return '';"
                  " var d = e.id ? '#' + e.id : [e.tagName.toLowerCase()].concat(e.className.split(' ')"
                  ".filter(function(c){ return c && c.indexOf('is-') !== 0; })).join('.');"
                  " var c = e.closest('[data-path],[data-app],[data-wdid],[data-category]');"
                  " return c && c !== document.body ? d + '@' + (c.getAttribute('data-path') || c.getAttribute('data-app')"
                  " || c.getAttribute('data-wdid') || c.getAttribute('data-category')) : d; })()"))
        .toString();
}

} // namespace demohome
