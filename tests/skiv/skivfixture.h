#pragma once

// What the cloud-account tests share: which client library the shell's
// registry offers, the client's settings, and the scripted client's controls.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace skivtest {

enum class Library {
    None,       // no registry entry
    Real,       // the suite's client, staged in the application folder
    Scripted,   // the test's scripted client
    Unloadable, // an entry whose file is no library
};

// Registers the library under "driftcase" as the shell does (or removes the entry).
bool useLibrary(Library library);
// The client's "apppath" setting; an empty path removes it.
void setAppPath(const QString& path);
// The desktop application's file next to the shell.
bool setDeskInAppFolder(bool present);
// Whether a file of this name is mapped into the process.
bool isMapped(const QString& fileName);

// The scripted client (bound through the registry); null when another is registered.
QObject* scripted();
void changeLogin(bool logined, const QString& vrdSKey, const QString& userInfo);
void setResults(int openWebsite, bool logout, int openVip);
QStringList calls();
void reset();

// Catches what the system's handler would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Handles http and https until destroyed.
    UrlCatcher();
    ~UrlCatcher() override;
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace skivtest
