/*
 * Turns the plugin's config.ini into a fixed set of homepage addresses and answers product
 * switches from the product settings. The constructor does the whole address work from a Sources
 * value, looking keys up under the language number, as in "1033/appendVersion", and does not read
 * the file again. The switches go the other way: they keep the reading function from Sources and
 * call it on first use, each with its own cache. instance() joins this to the running shell
 * through shellSources().
 */
#include "config/khomepageconfig.h"

#include "config/configlog.h"
#include "config/kproductidentity.h"

#include "tav/kxapplication.h"
#include "tav/tav.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {

const QString kProductSection = QStringLiteral("HomepagePlugin");

// cache: -1 not read yet, 0 false, 1 true. Exactly "true" is on; the
// other cases are the caller's.
bool cachedSwitch(int& cache, const std::function<QString(const QString&)>& read, const QString& key,
                  bool whenEmpty, bool otherwise)
{
    // A setting is read once per cache, so a change made while the process runs is not seen.
    // Without a reading function the value counts as empty.
    if (cache < 0) {
        const QString value = read ? read(key) : QString();
        // Two switches read "enabled" but differ here. For "false", hasOemEnabledValue() passes
        // otherwise as true and gets 1, while oemEnabled() gets 0; for an empty value the answers
        // are 0 and 1.
        const bool on = value.isEmpty() ? whenEmpty : (value == QLatin1String("true") || otherwise);
        cache = on ? 1 : 0;
    }
    return cache == 1;
}

} // namespace

KHomepageConfig::KHomepageConfig(const Sources& sources)
    : m_productSetting(sources.productSetting)
{
    QDir dir(sources.appDir);
    // A missing plugin folder leaves the application folder in its place.
    dir.cd(QStringLiteral("addins/homepage"));
    m_pluginDir = dir.absolutePath();

    const QString lang = QString::number(sources.languageId);
    const QString app = sources.appName.toLower();
    const QString prefix = lang + QLatin1Char('/');

    const QString iniPath = configFilePath();
    if (!QFileInfo(iniPath).isReadable())
        qCWarning(lcHomepageConfig) << "cannot read" << iniPath;
    const QSettings ini(iniPath, QSettings::IniFormat);

    m_homeUrl = ini.value(prefix + app).toString();
    // Parameters on an empty address would make a bogus relative address
    // that the view would then request.
    if (!m_homeUrl.isEmpty()) {
        if (ini.value(prefix + QLatin1String("appendVersion")).toBool()) {
            const QString version = sources.productVersion ? sources.productVersion() : QString();
            if (!version.isEmpty())
                appendQuery(QLatin1String("v=") + version);
        }
        if (ini.value(prefix + QLatin1String("appendAppName")).toBool())
            appendQuery(QLatin1String("type=") + sources.appName);
        if (ini.value(prefix + QLatin1String("appendChannel")).toBool()) {
            const QString channel = sources.channelId ? sources.channelId() : QString();
            if (!channel.isEmpty())
                appendQuery(QLatin1String("pt=") + channel);
        }
    }

    // The numbering must start at 1 and have no gaps: with url1, url2 and url4 present, the list
    // ends after url2.
    for (int n = 1;; ++n) {
        const QString url = ini.value(prefix + QLatin1String("url") + QString::number(n)).toString();
        if (url.isEmpty())
            break;
        m_inViewUrls.append(url);
    }

    m_localHomeUrl = QUrl::fromLocalFile(dir.absoluteFilePath(lang + QLatin1Char('_') + app
                                                              + QLatin1String(".html"))).toString();
    QUrl wait = QUrl::fromLocalFile(dir.absoluteFilePath(QStringLiteral("wait.html")));
    wait.setQuery(QLatin1String("app=") + app);
    m_waitUrl = wait.toString();
}

KHomepageConfig* KHomepageConfig::instance()
{
    // Built on the first call and kept until exit. The language is read then, so without a
    // KxApplication at that moment it stays 0 for good.
    static KHomepageConfig config(shellSources());
    return &config;
}

KHomepageConfig::Sources KHomepageConfig::shellSources()
{
    Sources s;
    s.appDir = tav::applicationDirPath();
    if (KxApplication* app = KxApplication::instance())
        s.languageId = app->uiLanguageId();
    s.appName = QCoreApplication::applicationName();
    // Passed as functions, so version and channel are worked out only when config.ini asks for
    // them.
    s.productVersion = [] { return productVersion(); };
    s.channelId = [] { return channelId(); };
    s.productSetting = [](const QString& key) { return tav::Get_NormalOEMValue(kProductSection, key); };
    return s;
}

bool KHomepageConfig::isInViewUrl(const QUrl& url) const
{
    return m_inViewUrls.contains(url.toString(QUrl::RemoveQuery), Qt::CaseSensitive);
}

QString KHomepageConfig::configFilePath() const
{
    return QDir(m_pluginDir).absoluteFilePath(QStringLiteral("config.ini"));
}

void KHomepageConfig::appendQuery(const QString& param)
{
    if (m_homeUrl.isEmpty() || (!m_homeUrl.endsWith(QLatin1Char('&')) && !m_homeUrl.endsWith(QLatin1Char('?'))))
        m_homeUrl += QLatin1Char('&');
    m_homeUrl += param;
}

bool KHomepageConfig::hasOemEnabledValue() const
{
    return cachedSwitch(m_hasOemEnabledValue, m_productSetting, QStringLiteral("enabled"), false, true);
}

bool KHomepageConfig::oemEnabled() const
{
    return cachedSwitch(m_oemEnabled, m_productSetting, QStringLiteral("enabled"), true, false);
}

bool KHomepageConfig::oemStartup() const
{
    return cachedSwitch(m_oemStartup, m_productSetting, QStringLiteral("startup"), false, false);
}
