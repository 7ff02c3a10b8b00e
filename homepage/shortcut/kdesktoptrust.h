#pragma once

class QString;

// Marks a desktop entry as one the user trusts, in the GIO metadata that
// desktops consult before they open a link entry. Without a metadata
// service (no GVfs) nothing is marked and nothing else changes.
class KDesktopTrust
{
public:
    static bool markTrusted(const QString& path);
};
