// GIO first: its headers name struct members "signals", which Qt defines away.
#include <gio/gio.h>

#include "shortcut/kdesktoptrust.h"

#include "shortcut/shortcutlog.h"

#include <QFile>
#include <QString>

bool KDesktopTrust::markTrusted(const QString& path)
{
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    GError* error = nullptr;
    const bool marked = g_file_set_attribute_string(file, "metadata::trusted", "true", G_FILE_QUERY_INFO_NONE,
                                                    nullptr, &error);
    if (!marked) {
        qCInfo(lcShortcut) << "the desktop entry is not marked trusted:" << path
                           << (error ? error->message : "no reason given");
        g_clear_error(&error);
    }
    g_object_unref(file);
    return marked;
}
