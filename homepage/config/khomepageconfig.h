#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

// The homepage address set: the online address with its query, the local
// and waiting page addresses and the in-view list, read once from the
// plugin's config.ini; and the product switches, each read on first use.
class KHomepageConfig
{
public:
    // What the address set is built from. shellSources() gives the running
    // shell's; tests give their own.
    struct Sources
    {
        QString appDir;       // the application folder
        int languageId = 0;   // interface language (LCID)
        QString appName;      // application name, letter case kept
        std::function<QString()> productVersion;
        std::function<QString()> channelId;
        // A value of the product settings section "HomepagePlugin"; empty when absent.
        std::function<QString(const QString& key)> productSetting;
    };

    explicit KHomepageConfig(const Sources& sources);

    // The process's address set, built from shellSources() on the first call.
    static KHomepageConfig* instance();
    static Sources shellSources();

    // The online homepage address with its query parameters; empty when
    // config.ini names none for this language and application.
    const QString& homeUrl() const { return m_homeUrl; }
    // File address of the local homepage <language>_<application>.html.
    const QString& localHomeUrl() const { return m_localHomeUrl; }
    // File address of wait.html, with "?app=<application>".
    const QString& waitUrl() const { return m_waitUrl; }
    const QStringList& inViewUrls() const { return m_inViewUrls; }

    // True when url without its query is, as exact text, an in-view address.
    bool isInViewUrl(const QUrl& url) const;
    QString configFilePath() const;
    // Appends one query parameter to the online address, with "&" unless
    // the address already ends in "&" or "?".
    void appendQuery(const QString& param);

    // Product switches of "HomepagePlugin": whether "enabled" has a value,
    // whether it is exactly "true" (or absent), whether "startup" is exactly "true".
    bool hasOemEnabledValue() const;
    bool oemEnabled() const;
    bool oemStartup() const;

private:
    Q_DISABLE_COPY(KHomepageConfig)

    QString m_homeUrl;
    QString m_localHomeUrl;
    QString m_waitUrl;
    mutable int m_hasOemEnabledValue = -1;
    mutable int m_oemStartup = -1;
    mutable int m_oemEnabled = -1;
    QStringList m_inViewUrls;

    QString m_pluginDir;
    std::function<QString(const QString&)> m_productSetting;
};
