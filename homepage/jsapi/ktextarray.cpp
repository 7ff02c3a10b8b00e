/*
 * Builds script array text: fill() passes the values through escape() and puts them into the
 * placeholders of a template, which brings its own quotes and brackets.
 */
#include "jsapi/ktextarray.h"

// Goes through the text once, so a backslash added here is not escaped again.
QString KTextArray::escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        // Line ends to the script engine: raw, they end the literal.
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// For "['%1','%2']" the values "%2" and "b" give "['%2','b']"; chained arg() calls would put b in
// both places.
QString KTextArray::fill(const QString& templ, const QStringList& values)
{
    QStringList v;
    v.reserve(values.size());
    for (const QString& value : values)
        v.append(escape(value));
    // QString::arg with several arguments fills every placeholder in one pass.
    switch (v.size()) {
    case 0:
        return templ;
    case 1:
        return templ.arg(v[0]);
    case 2:
        return templ.arg(v[0], v[1]);
    case 3:
        return templ.arg(v[0], v[1], v[2]);
    default:
        return templ.arg(v[0], v[1], v[2], v[3]);
    }
}
