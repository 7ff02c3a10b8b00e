#pragma once

#include "shortcut/kshortcutjob.h"

#include <QObject>
#include <QString>
#include <QVector>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;

// Puts Internet shortcuts on the user's desktop: downloads the picture,
// stores it unchanged as the icon file, then writes <desktop>/<name>.url.
// Everything after create() runs asynchronously and reports nothing.
class KDesktopShortcut : public QObject
{
    Q_OBJECT
public:
    KDesktopShortcut();
    ~KDesktopShortcut() override;

    // Starts one shortcut. A name that would leave the icon or desktop
    // folder (holding "/" or "\", or "." or "..") is refused: nothing is
    // downloaded or written.
    void create(const QString& name, const QString& linkUrl, const QString& picUrl, const QString& desc);

    // Whether name may become a file name in the icon and desktop folders.
    static bool isAcceptedName(const QString& name);
    // The icon file for name: name plus ".ico" unless its suffix already is
    // "ico" in any letter case.
    static QString iconFilePath(const QString& iconFolder, const QString& name);
    // The per-user folder of the icon files.
    static QString defaultIconFolder();
    // The desktop, created when missing; empty when there is none.
    static QString desktopFolder();

    // Replaces the file at path with data as one step; false for an empty
    // path or empty data, or when the file cannot be written completely.
    static bool writeIconFile(const QString& path, const QByteArray& data);
    // Writes <desktop>/<name>.url naming linkUrl and the icon at index 0.
    // The format has no place for a description, so desc is not stored.
    static bool createUrlFile(const QString& linkUrl, const QString& name, const QString& iconPath,
                              const QString& desc);

protected slots:
    void _onFinished(QNetworkReply* reply);

private:
    Q_DISABLE_COPY(KDesktopShortcut)

    void ensureIconFolder();
    void removeJob(QNetworkReply* reply);

    QNetworkAccessManager* m_manager;
    QString m_iconFolder;
    QVector<KShortcutJob> m_jobs;
};
