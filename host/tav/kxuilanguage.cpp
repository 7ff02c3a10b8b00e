#include "kxuilanguage.h"

#include "tav/kxapplication.h"
#include "tav/tav.h"
#include "tavlog.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

KxUiLanguage::KxUiLanguage(int languageId)
{
    const QLocale locale = KxApplication::localeForLanguageId(languageId);
    // The system's own locale keeps its regional formats when it speaks the interface language.
    const QLocale system = QLocale::system();
    QLocale::setDefault(KxApplication::lcidForLocale(system.name()) == languageId ? system : locale);

    const struct
    {
        const char* name;
        QString folder;
    } catalogues[] = {
        {"qtbase", QLibraryInfo::location(QLibraryInfo::TranslationsPath)},
        {"tav", tav::applicationDirPath()},
    };
    for (const auto& c : catalogues) {
        auto translator = std::make_unique<QTranslator>();
        // The sources are English: a language without a catalogue shows them
        // (Qt's English catalogue is there and holds nothing).
        if (!translator->load(locale, QLatin1String(c.name), QStringLiteral("_"), c.folder) || translator->isEmpty())
            continue;
        if (!QCoreApplication::installTranslator(translator.get())) {
            qCWarning(lcTavShell) << "cannot install the translation" << translator->filePath();
            continue;
        }
        m_translators.push_back(std::move(translator));
    }

    // Without this, CJK text takes the face of the system's language, so
    // Japanese would be drawn with Chinese forms on a Chinese or English system.
    const QStringList faces = cjkFamilies(languageId);
    if (!faces.isEmpty() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QFont font = QApplication::font();
        font.setFamilies(QStringList(font.family()) + faces);
        QApplication::setFont(font);
    }
}

KxUiLanguage::~KxUiLanguage() = default;

QStringList KxUiLanguage::cjkFamilies(int languageId)
{
    switch (languageId) {
    case 2052:
        return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
    case 1028:
        return {QStringLiteral("Noto Sans CJK TC")};
    case 1041:
        return {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic")};
    default:
        return {};
    }
}
