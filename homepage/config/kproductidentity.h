#pragma once

class QString;

// The product's identity as the homepage server is told it.

// The shell's product version (tav::productVersion): "major.first.second.version",
// always with its three dots.
QString productVersion();

// The shell's collected detail 2, or else the identifier for the version type.
QString channelId();
QString channelIdFor(const QString& collectedDetail, int versionType);
