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

// The folder below the template folder that a store category's downloads go
// to: the store's template-collection category goes to the collection folder
// of the interface language; any other category keeps its name.
QString categoryDownloadFolder(const QString& storeFolder);

// True when the file path lies directly in the template collection folder,
// under its translated name or the store's ("/" or "\" as separators);
// false for the folder itself.
bool isFileSetPath(const QString& path);
