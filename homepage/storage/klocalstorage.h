#pragma once

#include <QString>

// The page's key/value store, the table "localstorage_hex" of the database
// that KDB holds open. Keys are unique regardless of ASCII letter case;
// values are kept as lowercase hexadecimal of their UTF-8 bytes.
//
// Only texts that can be kept exactly are taken: a key, value or stamp that
// is not valid UTF-16 (an unpaired surrogate), and a key that is empty or
// holds a NUL character (which the key's collation does not compare past),
// make every operation answer false and change nothing.
class KLocalStorage
{
public:
    static KLocalStorage* instance();

    // The table exists or has been created.
    bool ensureTable();

    // Inserts the entry, or changes value and stamp of the existing one
    // (whose key keeps its letter case), as one change.
    bool add(const QString& key, const QString& value, const QString& stamp);
    // Changes an existing entry; a key that names none changes nothing and answers true.
    bool set(const QString& key, const QString& value, const QString& stamp);
    // A missing entry yields empty value and stamp. On failure value and stamp
    // are left as they were.
    bool get(const QString& key, QString& value, QString& stamp);
    bool remove(const QString& key);

private:
    KLocalStorage() = default;
    Q_DISABLE_COPY(KLocalStorage)
};
