#pragma once

class QString;
class QUrl;

// Opening documents in the suite application that fits their type, and the
// other small requests that the homepage makes of the shell.

// Opens the file in another application of the suite when its extension
// belongs to that application's family and its executable is present: its
// process on this display takes it and comes to the front, or one is
// started for it. Otherwise in the current main window.
void openDocument(const QString& filePath);
// True when another application of the suite is to open the file;
// executable then holds its path. Otherwise executable is the application
// folder with a trailing separator.
bool otherApplicationFor(const QString& filePath, QString& executable);
// A new blank document in the current main window; nothing without one.
void newBlankDocument();
// Hands a page's address to the system: its browser, or its mail program.
// Only http, https and mailto addresses are handed on; any other scheme
// (smb:, ssh:, file:, …) is dropped with a warning. Whether the system took it.
bool openUrlExternally(const QUrl& url);
// Whether openUrlExternally hands url on.
bool isExternalAddress(const QUrl& url);
