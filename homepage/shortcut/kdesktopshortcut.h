#pragma once

#include "shortcut/kshortcutjob.h"
#include "shortcut/kshortcutoutcome.h"

#include <QObject>
#include <QString>
#include <QVector>

class QByteArray;
class QImage;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// Puts web links on the user's desktop: downloads the picture, stores it as
// a PNG icon, then writes <desktop>/<name>.desktop, a desktop entry of type
// Link. Everything after create() runs asynchronously and reports nothing.
class KDesktopShortcut : public QObject
{
    Q_OBJECT
public:
    KDesktopShortcut();
    ~KDesktopShortcut() override;

    // Starts one shortcut. Nothing is downloaded or written for a refused
    // name (see isAcceptedName) or for a link or picture address that is not
    // http or https. The picture must decode and be at most 1 MiB; a
    // transfer that stalls for transferTimeout() ends it. done, when given,
    // is called once with the outcome, never inside this call; not at all
    // when the creator is destroyed first.
    void create(const QString& name, const QString& linkUrl, const QString& picUrl, const QString& desc,
                const KShortcutDone& done = KShortcutDone());

    // Milliseconds without data after which a picture download fails.
    int transferTimeout() const { return m_transferTimeout; }
    void setTransferTimeout(int ms) { m_transferTimeout = ms; }

    // Whether name may become a file name in the icon and desktop folders:
    // not blank, not hidden (a first "."), no "/" or "\", no control character, and
    // valid UTF-16.
    static bool isAcceptedName(const QString& name);
    // The address as an http or https URL with a host; invalid otherwise.
    static QUrl webAddress(const QString& text);
    // The icon file for name: name plus ".png" unless its suffix already is
    // "png" in any letter case.
    static QString iconFilePath(const QString& iconFolder, const QString& name);
    // The per-user folder of the icon files.
    static QString defaultIconFolder();
    // The desktop, created when missing; empty when there is none.
    static QString desktopFolder();
    // The text of a Link entry, values escaped; no Comment for an empty
    // description or one that only repeats the name.
    static QByteArray desktopEntry(const QString& name, const QString& linkUrl, const QString& iconPath,
                                   const QString& desc);

protected slots:
    void _onFinished(QNetworkReply* reply);

private:
    Q_DISABLE_COPY(KDesktopShortcut)

    void ensureIconFolder();
    void readPicture(QNetworkReply* reply);
    void checkAnnouncedSize(QNetworkReply* reply);
    KShortcutOutcome makeShortcut(const KShortcutJob& job);
    void removeJob(QNetworkReply* reply);
    KShortcutJob* jobOf(QNetworkReply* reply);

    // The first of <name>.desktop, "<name> (2).desktop", … that is free or
    // this product's own unchanged shortcut; empty when there is none.
    static QString freeDesktopPath(const QString& desktop, const QString& name);
    static bool isOwnShortcut(const QString& path);
    static QImage decodePicture(const QByteArray& data);
    static bool writeIconFile(const QString& path, const QImage& image);
    static bool writeDesktopFile(const QString& path, const QByteArray& content);

    QNetworkAccessManager* m_manager;
    QString m_iconFolder;
    QVector<KShortcutJob> m_jobs;
    int m_transferTimeout = 30000;
};
