#pragma once

class QDir;
class QString;

// The user's homepage options in the shell's common settings
// (group "vrdhomeoptions") and the plugin's folders.

// True when the suite starts with a blank document instead of the homepage.
bool startWithBlank();
// Stores "StartWithHome" as the opposite of blank, then "StartWithBlank".
void setStartWithBlank(bool blank);

// <data>/brenmoor/dedoru6/templates/download, made on first use; fixed for the process.
const QDir& defaultTemplateDir();
// The stored template download folder when it exists, else defaultPath.
QString templateDownPath(const QString& defaultPath);
// Stores path unchanged.
void setTemplateDownPath(const QString& path);

// <data>/brenmoor/dedoru6/homepage/homepage.db; makes the folder.
QString homepageDbPath();
// The homepage's cookie file, cookie.dat beside homepage.db.
QString homepageCookiePath();
