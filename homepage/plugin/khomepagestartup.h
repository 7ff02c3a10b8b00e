#pragma once

// Start-up and show-time operations shared by the commands and the plugin object.

#include <QString>

class KxMainWindow;

// Opens the page's local store once per process; a failure is retried on the next call.
bool openLocalStore();
// Counts the homepage openings once per process and purges the local data
// folder at every sixth one and after a crash. The new count is kept for
// saveHomepageStartCount: the settings file is written with disk flushes,
// which the page need not wait for.
void countHomepageStart();
// Writes the count that countHomepageStart made, when one waits.
void saveHomepageStartCount();
// Whether the homepage commands of host may open the homepage.
bool canOpenHomepage(KxMainWindow* host);

// Whether the shell is to start with a new blank document.
bool newBlankDocFlag();
// Whether the homepage tab opens at start-up.
bool startupShowsHomepage();
// Sends the online homepage's request now when the start-up opening will
// load the homepage at once (the tab alone in the window), so that the
// answer is on its way while the shell builds its window.
void prefetchStartupHomepage();
// 0 vrd, 1 prz, 2 sq, -1 other.
int applicationIndex();
// Asks the shell's user-information service whether the homepage may open.
bool askUserInformation();
