#pragma once

#include "download/kdownloader.h"
#include "tab/khomepagemainwindow.h"

#include <QObject>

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

    // Opens (or brings forward) the homepage tab.
    void showHomepage();
    // The start-up opening: the homepage tab when the options say so.
    void startupOpen();

private:
    KDownloader m_downloader;

public:
    KHomepageMainWindow m_mainWindow;

private:
    KHomepage();
    Q_DISABLE_COPY(KHomepage)

    KHomepageConfig* m_config;
};
