#pragma once

#include "shortcut/kshortcutoutcome.h"

class KDownloadRecords;
class QString;
class QUrl;

// What the page API and the tab controller ask of the plugin around them:
// template downloads with their records, and desktop shortcuts. The plugin
// object provides it; the page API never sees the plugin object itself.
class KHomepageServices
{
public:
    virtual ~KHomepageServices();

    // The records that the page lists and cancels through; never null.
    virtual KDownloadRecords* downloadRecords() = 0;
    // A template link's items as the link gives them: where the file goes
    // and whether it may is decided below (KDownloader::downloadTemplate).
    virtual void downloadTemplate(const QUrl& url, const QString& category, const QString& name,
                                  const QString& md5) = 0;
    // Starts one desktop shortcut; done hears how it ended (see KDesktopShortcut::create).
    virtual void createShortcut(const QString& name, const QString& linkUrl, const QString& picUrl,
                                const QString& desc, const KShortcutDone& done) = 0;
};
