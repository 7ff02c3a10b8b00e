#pragma once

#include "tav/tavglobal.h"

#include <QList>
#include <QString>
#include <QStringList>

// One application of the suite: who it is to the desktop and which files it opens.
struct TAV_EXPORT KxSuiteApplication
{
    // "vrd", "sq", "prz": the application name, and its executable's name in
    // the application folder.
    QString name;
    // The menu entry's name without ".desktop", and the application's name on the session bus.
    QString desktopId;
    // Its own format first; templateSuffixes[i] makes documents of documentSuffixes[i].
    QStringList documentSuffixes;
    QStringList templateSuffixes;
    // The types of its menu entry (dist/*.desktop).
    QStringList mimeTypes;
    // The index the user-information service takes: 0 vrd, 1 prz, 2 sq.
    int userInformationIndex = -1;
    // The command that ends its print preview (tav::previewClosingCommand).
    QString previewClosingCommand;
    // The window title, untranslated; title() translates it.
    const char* titleSource = nullptr;

    QString title() const;
    // <application folder>/<name>.
    QString executable() const;
    // "vrd|vrt|doc|dot": each document suffix followed by its template's.
    QString family() const;
    // Whether suffix, lower-cased, is one of its document or template suffixes.
    bool opens(const QString& suffix) const;
    bool isTemplateSuffix(const QString& suffix) const;
};

// The suite's applications, in the order vrd, sq, prz.
class TAV_EXPORT KxSuiteApplications
{
public:
    static const QList<KxSuiteApplication>& all();
    // Null when no application has that name (compared exactly).
    static const KxSuiteApplication* byName(const QString& name);
    // The application that opens files with this suffix (any letter case); null for none.
    static const KxSuiteApplication* bySuffix(const QString& suffix);
    static const KxSuiteApplication* forFile(const QString& path);
    // The application this process runs as (QCoreApplication::applicationName(), any case).
    static const KxSuiteApplication* current();
    // The families of all, in their order.
    static QStringList families();
    // "vrt" → "vrd", "pot" → "ppt"; empty for a suffix that is no template's.
    static QString documentSuffixForTemplate(const QString& suffix);
};
