/*
 * Loads the homepage texts for the shell's interface language from the folder that holds the
 * configuration file, and installs them in the application. The translator is kept only when
 * loading and installing both succeed; otherwise it is deleted at once and the source texts stay
 * in use.
 */
#include "plugin/khomepagetranslator.h"

#include "config/khomepageconfig.h"

#include "tav/kxapplication.h"

#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

KHomepageTranslator::KHomepageTranslator()
{
    KxApplication* app = KxApplication::instance();
    if (!app)
        return;
    const QLocale locale = KxApplication::localeForLanguageId(app->uiLanguageId());
    const QString folder = QFileInfo(KHomepageConfig::instance()->configFilePath()).absolutePath();
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, QStringLiteral("homepage"), QStringLiteral("_"), folder)
        && QCoreApplication::installTranslator(translator.get()))
        m_translator = std::move(translator);
}

// A translator takes itself out of the application when it is deleted.
KHomepageTranslator::~KHomepageTranslator() = default;
