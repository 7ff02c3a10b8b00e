#pragma once

#include <QSet>
#include <QString>

#include <optional>

// The recent documents the user pinned to the start page, kept in the table
// "recent_pins" of the database that KDB holds open, so that they stay pinned
// across starts and in every application of the suite. Paths compare
// exactly, letter case included.
class KRecentPins
{
public:
    static KRecentPins* instance();

    // The table exists or has been created.
    bool ensureTable();

    // True also when the path was pinned already. Refuses (false, nothing
    // changed) a path that is not absolute or cannot be kept exactly (not
    // valid UTF-16, or holding a NUL).
    bool pin(const QString& path);
    // True also when the path was not pinned.
    bool unpin(const QString& path);
    // The pinned paths; none when the store cannot be read.
    std::optional<QSet<QString>> pinned();

private:
    KRecentPins() = default;
    Q_DISABLE_COPY(KRecentPins)
};
