/*
 * Answers which suite program owns a name, suffix or file, from one fixed table. all() builds the
 * table on first use and the lookups hand out pointers into it, so these stay valid while the
 * program runs and can be compared to tell programs apart. In each row the document and template
 * suffixes are matched by position, which family and documentSuffixForTemplate depend on.
 */
#include "tav/kxsuiteapplications.h"

#include "tav/tav.h"

#include <QCoreApplication>
#include <QFileInfo>

QString KxSuiteApplication::title() const
{
    // The table holds the untranslated text; translating at each call follows the language
    // installed at that moment. The context has to equal the one in the table's QT_TRANSLATE_NOOP.
    return titleSource ? QCoreApplication::translate("KxMainWindow", titleSource) : name;
}

QString KxSuiteApplication::executable() const
{
    return tav::applicationDirPath() + QLatin1Char('/') + name;
}

QString KxSuiteApplication::family() const
{
    QStringList parts;
    // Pairs each document suffix with its template: vrd gives vrd|vrt|doc|dot. A missing template
    // leaves an empty place, so the positions hold.
    for (int i = 0; i < documentSuffixes.size(); ++i)
        parts << documentSuffixes.at(i) << templateSuffixes.value(i);
    return parts.join(QLatin1Char('|'));
}

bool KxSuiteApplication::opens(const QString& suffix) const
{
    const QString lower = suffix.toLower();
    return documentSuffixes.contains(lower) || templateSuffixes.contains(lower);
}

bool KxSuiteApplication::isTemplateSuffix(const QString& suffix) const
{
    return templateSuffixes.contains(suffix.toLower());
}

const QList<KxSuiteApplication>& KxSuiteApplications::all()
{
    // Rows are searched in this order and the first match wins, so a suffix in two rows would go
    // to the earlier one.
    static const QList<KxSuiteApplication> applications = {
        {QStringLiteral("vrd"), QStringLiteral("com.brenmoor.dedoru6.vrd"),
         {QStringLiteral("vrd"), QStringLiteral("doc")}, {QStringLiteral("vrt"), QStringLiteral("dot")},
         {QStringLiteral("application/x-dedoru6-text"), QStringLiteral("application/x-dedoru6-text-template"),
          QStringLiteral("application/msword"), QStringLiteral("application/msword-template")},
         0, QStringLiteral("ClosePreview"), QT_TRANSLATE_NOOP("KxMainWindow", "Word Processor")},
        {QStringLiteral("sq"), QStringLiteral("com.brenmoor.dedoru6.sq"),
         {QStringLiteral("sq"), QStringLiteral("xls")}, {QStringLiteral("sqt"), QStringLiteral("xlt")},
         {QStringLiteral("application/x-dedoru6-spreadsheet"), QStringLiteral("application/x-dedoru6-spreadsheet-template"),
          QStringLiteral("application/vnd.ms-excel")},
         2, QStringLiteral("ExitPreview"), QT_TRANSLATE_NOOP("KxMainWindow", "Spreadsheet")},
        {QStringLiteral("prz"), QStringLiteral("com.brenmoor.dedoru6.prz"),
         {QStringLiteral("pzd"), QStringLiteral("ppt")}, {QStringLiteral("pzt"), QStringLiteral("pot")},
         {QStringLiteral("application/x-dedoru6-presentation"),
          QStringLiteral("application/x-dedoru6-presentation-template"), QStringLiteral("application/vnd.ms-powerpoint")},
         1, QStringLiteral("PrevClose"), QT_TRANSLATE_NOOP("KxMainWindow", "Presentation")},
    };
    return applications;
}

const KxSuiteApplication* KxSuiteApplications::byName(const QString& name)
{
    for (const KxSuiteApplication& app : all()) {
        if (app.name == name)
            return &app;
    }
    return nullptr;
}

const KxSuiteApplication* KxSuiteApplications::bySuffix(const QString& suffix)
{
    for (const KxSuiteApplication& app : all()) {
        if (app.opens(suffix))
            return &app;
    }
    return nullptr;
}

const KxSuiteApplication* KxSuiteApplications::forFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? nullptr : bySuffix(suffix);
}

const KxSuiteApplication* KxSuiteApplications::current()
{
    // Null when the running program is not in the table; the name is lowered first because byName
    // compares case.
    return byName(QCoreApplication::applicationName().toLower());
}

QStringList KxSuiteApplications::families()
{
    QStringList list;
    for (const KxSuiteApplication& app : all())
        list << app.family();
    return list;
}

QString KxSuiteApplications::documentSuffixForTemplate(const QString& suffix)
{
    // Unlike opens, this compares case, so the suffix must come in lower case. pot is at place 1
    // and gives ppt; a document suffix gives an empty string.
    for (const KxSuiteApplication& app : all()) {
        const int i = app.templateSuffixes.indexOf(suffix);
        if (i >= 0)
            return app.documentSuffixes.value(i);
    }
    return QString();
}
