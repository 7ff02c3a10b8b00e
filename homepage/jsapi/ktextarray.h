#pragma once

#include <QString>
#include <QStringList>

// The page API's text arrays: script array literals of single-quoted strings
// that the page evaluates.
class KTextArray
{
public:
    // text as the content of a single-quoted script literal: backslash,
    // single quote and the line ends CR, LF, U+2028 and U+2029 written as
    // escapes, everything else unchanged.
    static QString escape(const QString& text);
    // templ with %1 … %4 replaced by the escaped values in one pass: a value
    // that itself holds "%2" is inserted as it is. At most four values.
    static QString fill(const QString& templ, const QStringList& values);
};
