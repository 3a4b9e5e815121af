#include "console/ModuleTable.h"

#include "shell/libMain.h"

namespace console {

namespace {

using namespace libMain;

// These defaults belong to the selection alone: "Set to Default" writes
// values of its own, which differ in places.
const std::array<ConsoleModule, 9> kModules{{
    {"GL01", "G", "ZFINANCE", "VAVOZO", "29432", &booGL01Connected, true, {"GLD", "GLD", "GENERAL", "GLDSYS"}},
    {"SY01", "Y", "ZSYSTEM", "HUB", "29410", &booSY01Connected, true, {"ZSYS", "HUB", "GENERAL", "SYSCTL"}},
    {"HR01", "H", "ZPERSONNEL", "HRMAINT", "29436", &booHR01Connected, false, {"HRE", "HRMFMNT", "GENERAL", ""}},
    {"FA01", "F", "ZFIXEDASSET", "FIXEDASSET", "29422", &booFA01Connected, true, {"ZFAS", "FAS", "GENERAL", ""}},
    {"MM01", "M", "ZSYSTEM", "ZOLSYSSEC", "29424", &booMM01Connected, true, {"ZSYS", "MENUMAIN", "GENERAL", ""}},
    {"JS01", "J", "ZSYSTEM", "JOBMENU", "29428", &booJS01Connected, false, {"HUB", "ZJS", "GENERAL", ""}},
    {"AR01", "A", "ZFINANCE", "AR01", "29433", &booAR01Connected, true, {"ZSYS", "ZAR", "GENERAL", ""}},
    {"CMDC", "C", "ZSYSTEM", "ZOLXFR", "29420", &booCMDCConnected, true, {"ZSYS", "LSPOOL", "GENERAL", ""}},
    {"MF01", "1", "ZSYSTEM", "NEB", "29412", &booMF01Connected, true, {"ZSYS", "HUB", "NEB", ""}},
}};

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

std::span<const ConsoleModule> ModuleTable()
{
    return kModules;
}

const ConsoleModule* FindModuleByListCode(const QString& listCode)
{
    for (const ConsoleModule& m : kModules)
        if (listCode == QLatin1String(m.listCode))
            return &m;
    return nullptr;
}

QString CommandSetting::Description(const ConsoleModule& m) const
{
    const QString text = QString::fromLatin1(description);
    return descriptionHasModule ? m.Module() + QLatin1Char(' ') + text : text;
}

QString CommandSetting::Default(const ConsoleModule& m) const
{
    if (field >= 0 && field < int(m.fieldDefaults.size()))
        return QString::fromLatin1(m.fieldDefaults[field]);
    return QString::fromLatin1(fixedDefault);
}

std::span<const CommandSetting> CommandSettings()
{
    return kSettings;
}

}  // namespace console
