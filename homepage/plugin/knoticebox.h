#pragma once

class QMessageBox;
class QString;

// The box of one of the plugin's notices: shown, never run, so that the page
// and the downloads go on meanwhile; in front of the current main window
// without taking the keyboard from what the user is typing into; gone once
// dismissed. Its text is plain; the caller adds buttons and watches it go.
class KNoticeBox
{
public:
    static QMessageBox* create(const QString& objectName, const QString& accessibleName, const QString& text);
};
