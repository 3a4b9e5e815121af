#pragma once
// The nine application-server modules the console talks to, in the order of
// its server list (the rows of ServerModules.h). Every step of the console
// that acts on the selected module finds its row by the list code of the
// selected server-list item.

#include <QString>

#include "connection/ServerModules.h"
#include <array>
#include <span>

namespace console {

// The row whose list code equals the code exactly, or nullptr.
const ModuleFacts* FindModuleByListCode(const QString& listCode);

// The twelve saved command settings of a module, in the order the selection
// reads them: the key is the module name and the suffix ("GL01App"), all in
// the section "GENERAL".
struct CommandSetting {
    const char* suffix;       // "App"
    int field;                // the command field it fills; MessageBox for the message
    const char* description;  // as the connect step writes it
    bool descriptionHasModule;  // the description is the module name, a blank and the text
    const char* fixedDefault;   // the default for every module, when fieldDefaults does not give one

    static constexpr int MessageBox = -1;

    QString Key(const ModuleFacts& m) const { return m.Module() + QString::fromLatin1(suffix); }
    QString Description(const ModuleFacts& m) const;
    QString Default(const ModuleFacts& m) const;
};
std::span<const CommandSetting> CommandSettings();

// The section of every console setting that is not a saved message.
inline const QString kGeneralSection = QStringLiteral("GENERAL");

}  // namespace console
