#pragma once

#include "shortcut/kshortcutoutcome.h"

class KDownloadRecords;
class KDownloadRequest;
class QString;

// What the page API and the tab controller ask of the plugin around them:
// template downloads with their records, and desktop shortcuts. The plugin
// object provides it; the page API never sees the plugin object itself.
class KHomepageServices
{
public:
    virtual ~KHomepageServices();

    // The records that the page lists and cancels through; never null.
    virtual KDownloadRecords* downloadRecords() = 0;
    virtual void startDownload(const KDownloadRequest& request) = 0;
    // A link whose file would lie outside the template folder: reported like
    // a failed download of name; nothing is requested.
    virtual void refuseDownload(const QString& name) = 0;
    // Starts one desktop shortcut; done hears how it ended (see KDesktopShortcut::create).
    virtual void createShortcut(const QString& name, const QString& linkUrl, const QString& picUrl,
                                const QString& desc, const KShortcutDone& done) = 0;
};
