#pragma once

#include <QString>

// The per-application local data folder ($XDG_CACHE_HOME/brenmoor/<app>),
// which holds the web cache.
QString localDataFolder();
// Whether folder may be purged: never empty text, the root, the home folder
// or an XDG base folder itself.
bool isPurgeAllowed(const QString& folder);
// Deletes every file below folder, keeping the folders. Symbolic links are
// removed as links, never followed. Does nothing for a refused folder.
void removeFolderFiles(const QString& folder);
void purgeLocalDataFolder();
