#pragma once

// The shell framework's free functions.

#include "tav/tavglobal.h"

#include <QString>

class IExceptExecGuard;
class IUserInformation;
struct tagTavCmdItem;

namespace tav {

// The application folder: the executable's folder, or the one a test set.
TAV_EXPORT QString applicationDirPath();
// Testing hook: makes applicationDirPath() answer dir. Empty text restores.
TAV_EXPORT void setApplicationDirPathForTesting(const QString& dir);

// Product setting from <application folder>/cfgs/oem.ini; empty when absent.
TAV_EXPORT QString Get_NormalOEMValue(const QString& section, const QString& key);
// Collected product detail n ([CollectDetail] of oem.ini); empty when absent.
TAV_EXPORT QString GetCollectDetail(int n);
// [Product] VersionType of oem.ini, -1 when absent.
TAV_EXPORT int GetVersionType();
// The product version the user is shown and the homepage is sent:
// "major.first.second.version" from [Version] of <application folder>/cfgs/setup.cfg.
// Missing parts are empty, so the text always holds three dots.
TAV_EXPORT QString productVersion();

// 1: the suite's per-user data folder, created when asked for. Other kinds: empty.
TAV_EXPORT QString GetUserDirInfo(int kind);

// The execution guard, or null. Release() what you get.
TAV_EXPORT IExceptExecGuard* GetExceptExecGuard();
// The labels of the guarded operation in progress (empty when none).
TAV_EXPORT QString currentGuardLabels();

// The shell's command table; null for a name it does not hold (the empty name too).
TAV_EXPORT const tagTavCmdItem* findTavCmd(const QString& name);
// The entry with this identifier, or null.
TAV_EXPORT const tagTavCmdItem* findTavCmdById(quint32 identifier);
// The name of the application's preview-closing command ("ClosePreview" for
// vrd, "ExitPreview" for sq, "PrevClose" for prz; empty for others).
TAV_EXPORT QString previewClosingCommand(const QString& applicationName);

// The user-information service, or null. Release() what you get.
TAV_EXPORT IUserInformation* GetUserInformation();

// A menu or button text without its mnemonic: "&Open" and "打开(&O)" give
// "Open" and "打开"; "&&" stays one "&".
TAV_EXPORT QString withoutMnemonic(const QString& text);

// The lock file that marks a running application; usable before the
// application object exists. Below the user's data folder, not the cache
// (which the homepage purges).
TAV_EXPORT QString runLockPath(const QString& applicationName);

} // namespace tav
