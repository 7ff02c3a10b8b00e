#pragma once

class QString;

// Unpacks the zipped copy of a single template.
class KUnzip
{
public:
    // Extracts the only entry of the archive zipFile into targetFile.
    // Archives with no entry or several are refused before anything is
    // written. The entry is written beside the target and replaces it only
    // once complete: on failure an existing target stays as it was and no
    // partial file remains. The archive itself is never changed.
    static bool Unzip(const QString& zipFile, const QString& targetFile);
};

// The template-collection folder name, through the application's translation.
QString fileSetFolderName();

// True when the file path lies directly in a folder named as the template
// collection folder ("/" or "\" as separators); false for the folder itself.
bool isFileSetPath(const QString& path);
