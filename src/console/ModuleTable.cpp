/*
 * Looks up a server module's row by its list code and holds the table of saved command settings,
 * whose keys, descriptions and defaults are built for each module.
 */
#include "console/ModuleTable.h"


namespace console {

namespace {

// No entry fills command field 8; the message setting uses MessageBox (-1) as its field.
const std::array<CommandSetting, 12> kSettings{{
    {"App", 0, "Task App", true, ""},
    {"Mod", 1, "Task Module", true, ""},
    {"Task", 2, "Task Task", true, ""},
    {"DB", 3, "Database", true, ""},
    {"REC", 4, "RECNAME", false, "RECNAME"},
    {"CMD", 5, "cmd", false, ""},
    {"OPT", 6, "opt", false, ""},
    {"STAT", 7, "status", false, ""},
    {"RCSZ", 9, "RECsize", false, ""},
    {"NMRC", 10, "num recs", false, ""},
    {"LNOT", 11, "lines out", false, ""},
    {"MESS", CommandSetting::MessageBox, "Message", false, ""},
}};

}  // namespace

const ModuleFacts* FindModuleByListCode(const QString& listCode)
{
    // Scans in server-list order; the first exact match wins.
    for (const ModuleFacts& m : ServerModules())
        if (listCode == QLatin1String(m.listCode))
            return &m;
    return nullptr;
}

QString CommandSetting::Description(const ModuleFacts& m) const
{
    const QString text = QString::fromLatin1(description);
    return descriptionHasModule ? m.Module() + QLatin1Char(' ') + text : text;
}

QString CommandSetting::Default(const ModuleFacts& m) const
{
    // A field inside the module's fieldDefaults takes that default; MessageBox (-1) and fields
    // past the array fall back to fixedDefault.
    if (field >= 0 && field < int(m.fieldDefaults.size()))
        return QString::fromLatin1(m.fieldDefaults[field]);
    return QString::fromLatin1(fixedDefault);
}

std::span<const CommandSetting> CommandSettings()
{
    return kSettings;
}

}  // namespace console
