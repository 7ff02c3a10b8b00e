#pragma once

#include <QString>

#include <functional>

// How a desktop shortcut request ended.
struct KShortcutOutcome
{
    enum Result {
        Created,
        // The name or an address was refused; nothing was fetched.
        Refused,
        // The picture could not be fetched, was too large, or is no picture.
        NoPicture,
        // No desktop folder, or no free file name on it.
        NoDesktop,
        // The icon or the shortcut could not be written.
        NotWritten,
    };

    Result result = NotWritten;
    // Created: the shortcut's file on the desktop.
    QString path = QString();
};

// Called once when a request has ended, from the event loop.
using KShortcutDone = std::function<void(const KShortcutOutcome&)>;
