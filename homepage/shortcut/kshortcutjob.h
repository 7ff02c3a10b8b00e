#pragma once

#include "shortcut/kshortcutoutcome.h"

#include <QByteArray>
#include <QString>

class QNetworkReply;

// One shortcut whose picture is being downloaded.
struct KShortcutJob
{
    QNetworkReply* reply = nullptr; // owned by the creator's network manager
    QString name;                   // the shortcut's name, and base name of its files
    QString linkUrl;                // fully encoded
    QString picUrl;
    QString desc;
    QByteArray picture; // the body so far
    bool tooLarge = false;
    KShortcutDone done = KShortcutDone();
};
