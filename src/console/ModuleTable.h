#pragma once
// The nine application-server modules the console talks to, in the order of
// its server list. Every step of the console that acts on the selected
// module finds its row by the list code of the selected server-list item.

#include <QString>
#include <array>
#include <span>

namespace console {

struct ConsoleModule {
    const char* module;        // "GL01": the server-list text and the prefix of its setting keys
    const char* listCode;      // "G": the item code of its server-list item
    const char* lookupApp;     // application and module by which its server
    const char* lookupModule;  //   address and port are looked up
    const char* defaultPort;   // handed to the port look-up as its default
    bool* connected;           // the module's connected flag (libMain)
    bool offers06;             // the two status-06 command modes are enabled for it
    // Defaults of fields 0 to 3 (Task App, Task Module, Task Task, Database)
    // when the module has no saved value.
    std::array<const char*, 4> fieldDefaults;

    QString Module() const { return QString::fromLatin1(module); }
    QString ConnectedText() const { return Module() + QStringLiteral(" Connected"); }
    QString NotConnectedText() const { return Module() + QStringLiteral(" Not Connected"); }
};

// The rows in server-list order (place 1 first).
std::span<const ConsoleModule> ModuleTable();
// The row whose list code equals the code exactly, or nullptr.
const ConsoleModule* FindModuleByListCode(const QString& listCode);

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

    QString Key(const ConsoleModule& m) const { return m.Module() + QString::fromLatin1(suffix); }
    QString Description(const ConsoleModule& m) const;
    QString Default(const ConsoleModule& m) const;
};
std::span<const CommandSetting> CommandSettings();

// The section of every console setting that is not a saved message.
inline const QString kGeneralSection = QStringLiteral("GENERAL");

}  // namespace console
