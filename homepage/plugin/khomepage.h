#pragma once

#include "download/kdownloader.h"
#include "shortcut/kdesktopshortcut.h"
#include "tab/khomepagemainwindow.h"

#include <QObject>

class KDownloadRequest;
class KHomepageConfig;

// The plugin's root: owns its long-lived parts by value; everything else
// reaches them through it.
class KHomepage : public QObject
{
    Q_OBJECT
public:
    // The single object, created on the first call.
    static KHomepage* instance();
    ~KHomepage() override;

    KHomepageConfig* config() const { return m_config; }
    KDownloader* downloader() { return &m_downloader; }
    KDesktopShortcut* desktopShortcut() { return &m_shortcut; }
    // Hands a template download to the downloader.
    void startDownload(const KDownloadRequest& request);

    // Opens (or brings forward) the homepage tab.
    void showHomepage();
    // The start-up opening: the homepage tab when the options say so.
    void startupOpen();

private slots:
    // Opens a downloaded document, or tells the user that the download failed.
    void on_templateDownloaded(QString templFile, bool bSuccess);

private:
    KDesktopShortcut m_shortcut;
    KDownloader m_downloader;

public:
    KHomepageMainWindow m_mainWindow;

private:
    KHomepage();
    Q_DISABLE_COPY(KHomepage)

    KHomepageConfig* m_config;
};
