/*
 * Draws the gallery pictures as SVG text, 160 by 120 units in size. svg() first settles the
 * family, from the collection flag or the format's suffix, then has the matching helper draw a
 * fragment and puts the frame and background around it. Only numbers and fixed colours enter the
 * markup, none of the template's texts, so nothing has to be escaped.
 */
#include "kdemopreview.h"

#include "tav/kxsuiteapplications.h"

namespace {

// Returns string literals, so the pointer outlives the family string passed in. A family not
// tested here, such as "vrd", gets the blue.
const char* accentOf(const QString& family)
{
    if (family == QLatin1String("sq"))
        return "#2e9d5b";
    if (family == QLatin1String("prz"))
        return "#d9672b";
    if (family == QLatin1String("set"))
        return "#7d5bc7";
    return "#3a7bd5";
}

// Line lengths that differ from template to template, always the same for one.
int lineWidth(const QByteArray& wdid, int line, int full)
{
    const int seed = (wdid.toInt() * 7 + line * 13) % 5;
    return full - seed * full / 9;
}

QByteArray page(const KDemoCatalog::Template& t, int x, int y, const char* accent)
{
    QByteArray s;
    s += "<rect x='" + QByteArray::number(x) + "' y='" + QByteArray::number(y)
         + "' width='88' height='112' rx='3' fill='#ffffff' stroke='#d5dbe4'/>";
    s += "<rect x='" + QByteArray::number(x + 10) + "' y='" + QByteArray::number(y + 12)
         + "' width='44' height='7' rx='2' fill='" + accent + "'/>";
    for (int i = 0; i < 9; ++i) {
        const int w = lineWidth(t.wdid, i, 68);
        // The fourth and eighth lines are halved, like the last lines of paragraphs.
        s += "<rect x='" + QByteArray::number(x + 10) + "' y='" + QByteArray::number(y + 28 + i * 8)
             + "' width='" + QByteArray::number(i % 4 == 3 ? w / 2 : w) + "' height='3' rx='1.5' fill='#c9d0da'/>";
    }
    return s;
}

QByteArray sheet(const KDemoCatalog::Template& t, const char* accent)
{
    QByteArray s = "<rect x='20' y='14' width='120' height='92' rx='3' fill='#ffffff' stroke='#d5dbe4'/>";
    s += QByteArray("<rect x='20' y='14' width='120' height='14' rx='3' fill='") + accent + "'/>";
    for (int row = 1; row < 7; ++row)
        s += "<line x1='20' y1='" + QByteArray::number(28 + row * 11) + "' x2='140' y2='"
             + QByteArray::number(28 + row * 11) + "' stroke='#e1e6ee'/>";
    for (int col = 1; col < 4; ++col)
        s += "<line x1='" + QByteArray::number(20 + col * 30) + "' y1='28' x2='" + QByteArray::number(20 + col * 30)
             + "' y2='106' stroke='#e1e6ee'/>";
    for (int row = 0; row < 6; ++row) {
        // The bars all end at x = 114 whatever their width, like right-aligned numbers.
        const int w = lineWidth(t.wdid, row, 20);
        s += "<rect x='" + QByteArray::number(114 - w) + "' y='" + QByteArray::number(32 + row * 11)
             + "' width='" + QByteArray::number(w) + "' height='3' fill='#b8c1cd'/>";
    }
    return s;
}

QByteArray slide(const KDemoCatalog::Template& t, const char* accent)
{
    QByteArray s = "<rect x='12' y='24' width='136' height='76' rx='3' fill='#ffffff' stroke='#d5dbe4'/>";
    s += QByteArray("<rect x='12' y='24' width='136' height='22' rx='3' fill='") + accent + "'/>";
    s += "<rect x='22' y='31' width='" + QByteArray::number(lineWidth(t.wdid, 0, 80))
         + "' height='7' rx='2' fill='#ffffff' fill-opacity='0.9'/>";
    for (int i = 0; i < 4; ++i) {
        const QByteArray y = QByteArray::number(56 + i * 10);
        s += QByteArray("<circle cx='25' cy='") + QByteArray::number(57 + i * 10) + "' r='2' fill='" + accent + "'/>";
        // Index 0 went to the title bar, so the text lines count from 1.
        s += "<rect x='31' y='" + y + "' width='" + QByteArray::number(lineWidth(t.wdid, i + 1, 90))
             + "' height='3' rx='1.5' fill='#c9d0da'/>";
    }
    return s;
}

} // namespace

QString KDemoPreview::family(const QString& format)
{
    // A suffix that no application claims gives "set", and with it the stack of pages.
    const KxSuiteApplication* app = KxSuiteApplications::bySuffix(format);
    return app ? app->name : QStringLiteral("set");
}

QByteArray KDemoPreview::svg(const KDemoCatalog::Template& t)
{
    const QString fam = t.isCollection() ? QStringLiteral("set") : family(t.format());
    const char* accent = accentOf(fam);
    QByteArray body;
    if (fam == QLatin1String("sq")) {
        body = sheet(t, accent);
    } else if (fam == QLatin1String("prz")) {
        body = slide(t, accent);
    } else if (fam == QLatin1String("set")) {
        // Later pages cover earlier ones, so the "vrd" page lies in front. Its lower edge at 8 +
        // 112 = 120 would touch the picture's border; the scaling below brings it to about 113.
        body = page(t, 22, 2, accentOf(QStringLiteral("prz"))) + page(t, 36, 5, accentOf(QStringLiteral("sq")))
               + page(t, 50, 8, accentOf(QStringLiteral("vrd")));
        body = "<g transform='scale(0.93) translate(0,2)'>" + body + "</g>";
    } else {
        body = page(t, 36, 4, accent);
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='120' viewBox='0 0 160 120'>"
           "<rect width='160' height='120' fill='#eef1f6'/>"
           + body + "</svg>";
}
