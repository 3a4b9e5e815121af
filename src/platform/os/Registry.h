#pragma once
// The registry, read only, as two INI files (see docs/registry.md):
//   per user:     $XDG_CONFIG_HOME/zol/registry.ini  (~/.config/zol/registry.ini)
//   machine-wide: $ZOL_ROOT/registry.ini             (none when ZOL_ROOT is unset)
// One group per application and section, or per key path of the machine
// store ("[ZOL/COLOR]", "[SOFTWARE/Microsoft/.NETFramework/policy/v4.0]";
// "\" and "/" both separate the parts). Values are stored quoted and read back
// as one raw text, so blanks and commas survive. Names match without regard
// to case, as the registry's did. Every read opens the file afresh; a missing
// file or value reads as the default.

#include <QString>
#include <optional>

namespace zol::registry {

QString UserStorePath();
// Empty when ZOL_ROOT is unset or blank.
QString MachineStorePath();

// The per-user program setting of an application's section and key
// (the original's GetSetting).
QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue = {});

// A machine-wide value by key path and value name; nothing when the store,
// the key or the value is missing.
std::optional<QString> MachineValue(const QString& keyPath, const QString& valueName);

}  // namespace zol::registry
