#pragma once

class QString;

// The product's identity as the homepage server is told it.

// "major.first.second.version" from [Version] of <application folder>/cfgs/setup.cfg;
// missing parts are empty, so the text always holds three dots.
QString productVersion();
QString productVersionFromFile(const QString& setupCfgPath);

// The shell's collected detail 2, or else the identifier for the version type.
QString channelId();
QString channelIdFor(const QString& collectedDetail, int versionType);
