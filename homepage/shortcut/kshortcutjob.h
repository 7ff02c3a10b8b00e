#pragma once

#include <QString>

class QNetworkReply;

// One shortcut whose picture is being downloaded.
struct KShortcutJob
{
    QNetworkReply* reply = nullptr; // owned by the creator's network manager
    QString name;                   // base name of the .url and the icon file
    QString linkUrl;
    QString picUrl;
    QString desc;
};
