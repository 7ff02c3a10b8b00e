#pragma once

class QString;

// Tells the user of something the page asked for that did not happen. The
// message opens from the event loop, never inside the page's own call, and
// does not block: the page's script goes on. There is one message at a time;
// a newer notice replaces the text of the one on screen.
class KUserNotice
{
public:
    // text says what did not happen; advice where things are and what to try.
    static void post(const QString& text, const QString& advice);
};
