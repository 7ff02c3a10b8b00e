#pragma once

#include "download/kdownloader.h"
#include "jsapi/khomepageservices.h"
#include "plugin/kcollectionnotice.h"
#include "plugin/kfailurenotice.h"
#include "plugin/khomepagetranslator.h"
#include "shortcut/kdesktopshortcut.h"
#include "tab/khomepagemainwindow.h"

#include <QObject>

class KDownloadRequest;
class KHomepageConfig;

// The plugin's root: owns the shortcut creator, the downloader, the tab
// controller and the plugin's translator by value, and points to the
// process's address set, which the start-up decision builds before this
// object exists. Everything else reaches these parts through it.
class KHomepage : public QObject, public KHomepageServices
{
    Q_OBJECT
public:
    // The single object, created on the first call.
    static KHomepage* instance();
    ~KHomepage() override;

    KHomepageConfig* config() const { return m_config; }
    KDownloader* downloader() { return &m_downloader; }
    KDesktopShortcut* desktopShortcut() { return &m_shortcut; }
    KFailureNotice* failureNotice() { return &m_notice; }
    KCollectionNotice* collectionNotice() { return &m_collections; }
    KHomepageMainWindow& mainWindow() { return m_mainWindow; }
    const KHomepageMainWindow& mainWindow() const { return m_mainWindow; }

    // Opens (or brings forward) the homepage tab.
    void showHomepage();
    // The start-up opening: the homepage tab when the options say so.
    void startupOpen();

    KDownloadRecords* downloadRecords() override;
    // Hands a template download to the downloader.
    void startDownload(const KDownloadRequest& request);
    void downloadTemplate(const QUrl& url, const QString& category, const QString& name,
                          const QString& md5) override;
    void createShortcut(const QString& name, const QString& linkUrl, const QString& picUrl,
                        const QString& desc, const KShortcutDone& done) override;

private slots:
    // Opens a downloaded document, tells the user where a collection went, or
    // that the download failed.
    void on_templateDownloaded(const QString& templFile, bool bSuccess, const KDownloadFailure& failure);

private:
    KHomepage();
    Q_DISABLE_COPY(KHomepage)

    KDesktopShortcut m_shortcut;
    KDownloader m_downloader;
    KFailureNotice m_notice;
    KCollectionNotice m_collections;
    KHomepageMainWindow m_mainWindow;
    KHomepageConfig* m_config; // not owned
    KHomepageTranslator m_translator;
};
