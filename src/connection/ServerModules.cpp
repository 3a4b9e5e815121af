/*
 * Holds the nine module rows as one compile-time table. Each row states how its module differs
 * from the common connection rules and carries three functions bound to the module's program-wide
 * connection holder. The rows are checked at compile time to sit in ServerModule order, so a
 * lookup by enum value indexes the table directly, while a lookup by name walks the rows. The
 * connected flags live outside the table, as libMain variables, and are reached by switch in
 * SetConnected and IsConnected.
 */
#include "connection/ServerModules.h"

#include "connection/CSocketMgr.h"
#include "connection/CSocketPlain.h"
#include "connection/CSocketVariants.h"
#include "connection/ConnectionObjects.h"
#include "shell/libMain.h"

namespace {

// A module's program-wide holder as the table needs it.
template <class T, std::shared_ptr<T>* Global>
struct Holder {
    // Each instantiation is bound to one global through its address as a template argument. That
    // gives each module plain functions with no captured state, which the constexpr table can hold
    // as function pointers. create hands the new object back as a CSocketMgr pointer, while the
    // global keeps its own class.
    static std::shared_ptr<CSocketMgr> create()
    {
        // The new object takes the place of the old one, which is released
        // without a close of its connection.
        *Global = std::make_shared<T>();
        return *Global;
    }
    // A copy of the holder's pointer, null while the global is empty, as after release or the
    // Connections reset.
    static std::shared_ptr<CSocketMgr> object() { return *Global; }
    // Drops only the holder's reference; an object still held through a copy taken from object()
    // lives on.
    static void release() { Global->reset(); }
};

// Expands to the three holder fields of a row, for class T and the libMain global G. C++20
// designated initializers must follow the order of declaration, so the macro closes each row.
// Fields a row leaves out take the struct's defaults: MM01, AR01, CMDC and MF01 name none of the
// class fields, so they get validation Session with an empty sessionSuffix, status06 Resend,
// recordShortBy 0 and the source "CSocketMgr".
#define ZOL_HOLDER(T, G)                                                                            \
    .create = &Holder<T, &libMain::G>::create, .object = &Holder<T, &libMain::G>::object,           \
    .release = &Holder<T, &libMain::G>::release

// The defaults of the fields belong to the selection alone: "Set to Default"
// writes values of its own, which differ in places.
// clang-format off
constexpr std::array<ModuleFacts, 9> kModules{{
    {.id = ServerModule::GL01, .module = "GL01",
     .listCode = "G", .lookupApp = "ZFINANCE", .lookupModule = "VAVOZO", .defaultPort = "29432",
     .offers06 = true, .fieldDefaults = {"GLD", "GLD", "GENERAL", "GLDSYS"},
     .connectProcedure = "Sub ConnectToGL01", .readyLine = nullptr,
     .securityFirst = false, .portFromCommandLine = true, .addressLookup = true,
     .connectTwice = true, .pauseBeforeRelease = true,
     .lineBeforeFirst = nullptr, .lineAfterFirst = nullptr, .lineStartSecond = nullptr,
     .quietDisconnect = false, .allModes = true, .encrypt = "Y", .sendsStorage = true,
     .sessionSuffix = "servertest", .stress = true, .status01CrLf = true,
     ZOL_HOLDER(CSocketGL01, gSocketGL01)},
    {.id = ServerModule::SY01, .module = "SY01",
     .listCode = "Y", .lookupApp = "ZSYSTEM", .lookupModule = "HUB", .defaultPort = "29410",
     .offers06 = true, .fieldDefaults = {"ZSYS", "HUB", "GENERAL", "SYSCTL"},
     .connectProcedure = "Sub ConnectToSY01", .readyLine = nullptr,
     .securityFirst = false, .portFromCommandLine = true, .addressLookup = true,
     .connectTwice = false, .pauseBeforeRelease = false,
     .lineBeforeFirst = nullptr, .lineAfterFirst = nullptr, .lineStartSecond = nullptr,
     .quietDisconnect = false, .allModes = true, .encrypt = "Y", .sendsStorage = true,
     .validation = ModuleFacts::Validation::None,
     .status00CrLf = true, .response00CrLf = true,
     ZOL_HOLDER(CSocketSY01, gSocketSY01)},
    {.id = ServerModule::HR01, .module = "HR01",
     .listCode = "H", .lookupApp = "ZPERSONNEL", .lookupModule = "HRMAINT", .defaultPort = "29436",
     .offers06 = false, .fieldDefaults = {"HRE", "HRMFMNT", "GENERAL", ""},
     .connectProcedure = "Sub ConnectToHR01", .readyLine = nullptr,
     .securityFirst = false, .portFromCommandLine = true, .addressLookup = true,
     .connectTwice = true, .pauseBeforeRelease = true,
     .lineBeforeFirst = nullptr, .lineAfterFirst = nullptr, .lineStartSecond = nullptr,
     .quietDisconnect = false, .allModes = false, .encrypt = "N", .sendsStorage = true,
     .traceSource = "CSocketMgrHR", .tracesErrorInfo = false,
     .validation = ModuleFacts::Validation::SessionAndUser, .sessionSuffix = "servertest",
     .status06 = ModuleFacts::Status06::Ignore, .recordShortBy = 1, .rawAtCaret = true,
     ZOL_HOLDER(CSocketHR01, gSocketHR01)},
    {.id = ServerModule::FA01, .module = "FA01",
     .listCode = "F", .lookupApp = "ZFIXEDASSET", .lookupModule = "FIXEDASSET", .defaultPort = "29422",
     .offers06 = true, .fieldDefaults = {"ZFAS", "FAS", "GENERAL", ""},
     .connectProcedure = "Sub ConnectToFA01", .readyLine = "ConnecttoFa01  booreceivedready=",
     .securityFirst = true, .portFromCommandLine = false, .addressLookup = true,
     .connectTwice = true, .pauseBeforeRelease = false,
     .lineBeforeFirst = nullptr, .lineAfterFirst = "ConnecttoFa01 passed #1",
     .lineStartSecond = "ConnecttoFa01 start #2",
     .quietDisconnect = true, .allModes = true, .encrypt = "Y", .sendsStorage = true,
     .status00CrLf = true, .response00CrLf = true,
     ZOL_HOLDER(CSocketFA01, gSocketFA01)},
    {.id = ServerModule::MM01, .module = "MM01",
     .listCode = "M", .lookupApp = "ZSYSTEM", .lookupModule = "ZOLSYSSEC", .defaultPort = "29424",
     .offers06 = true, .fieldDefaults = {"ZSYS", "MENUMAIN", "GENERAL", ""},
     .connectProcedure = "Sub ConnectToMM01", .readyLine = "ConnecttoMM01  booreceivedready=",
     .securityFirst = true, .portFromCommandLine = false, .addressLookup = true,
     .connectTwice = true, .pauseBeforeRelease = false,
     .lineBeforeFirst = nullptr, .lineAfterFirst = "ConnecttoMM01 passed #1",
     .lineStartSecond = "ConnecttoMM01 start #2",
     .quietDisconnect = true, .allModes = false, .encrypt = "N", .sendsStorage = true,
     ZOL_HOLDER(CSocketMM01, gSocketMM01)},
    {.id = ServerModule::JS01, .module = "JS01",
     .listCode = "J", .lookupApp = "ZSYSTEM", .lookupModule = "JOBMENU", .defaultPort = "29428",
     .offers06 = false, .fieldDefaults = {"HUB", "ZJS", "GENERAL", ""},
     .connectProcedure = "Sub ConnectToJS01", .readyLine = nullptr,
     .securityFirst = true, .portFromCommandLine = false, .addressLookup = false,
     .connectTwice = true, .pauseBeforeRelease = true,
     .lineBeforeFirst = nullptr, .lineAfterFirst = nullptr, .lineStartSecond = nullptr,
     .quietDisconnect = false, .allModes = false, .encrypt = "N", .sendsStorage = false,
     .traceSource = "CSocketMgrJS", .connectErrorSource = "CSocketMgrJS01:MakeConnection",
     .sessionSuffix = "servertest", .status00CrLf = true,
     .status06 = ModuleFacts::Status06::ShowOnly,
     ZOL_HOLDER(CSocketJS01, gSocketJS01)},
    {.id = ServerModule::AR01, .module = "AR01",
     .listCode = "A", .lookupApp = "ZFINANCE", .lookupModule = "AR01", .defaultPort = "29433",
     .offers06 = true, .fieldDefaults = {"ZSYS", "ZAR", "GENERAL", ""},
     .connectProcedure = "Sub ConnectToAR01", .readyLine = "ConnecttoAR01  booreceivedready=",
     .securityFirst = true, .portFromCommandLine = false, .addressLookup = true,
     .connectTwice = true, .pauseBeforeRelease = false,
     .lineBeforeFirst = "ConnecttoAR01 passed  port>", .lineAfterFirst = nullptr,
     .lineStartSecond = "ConnecttoAR01 start #2",
     .quietDisconnect = true, .allModes = false, .encrypt = "N", .sendsStorage = true,
     ZOL_HOLDER(CSocketAR01, gSocketAR01)},
    {.id = ServerModule::CMDC, .module = "CMDC",
     .listCode = "C", .lookupApp = "ZSYSTEM", .lookupModule = "ZOLXFR", .defaultPort = "29420",
     .offers06 = true, .fieldDefaults = {"ZSYS", "LSPOOL", "GENERAL", ""},
     .connectProcedure = "Sub ConnectToCMDC", .readyLine = "ConnecttoCMDC  booreceivedready=",
     .securityFirst = true, .portFromCommandLine = false, .addressLookup = true,
     .connectTwice = true, .pauseBeforeRelease = false,
     .lineBeforeFirst = "ConnecttoCMDC passed #1 port>", .lineAfterFirst = nullptr,
     .lineStartSecond = "ConnecttoCMDC start #2",
     .quietDisconnect = true, .allModes = false, .encrypt = "N", .sendsStorage = true,
     ZOL_HOLDER(CSocketCMDC, gSocketCMDC)},
    {.id = ServerModule::MF01, .module = "MF01",
     .listCode = "1", .lookupApp = "ZSYSTEM", .lookupModule = "NEB", .defaultPort = "29412",
     .offers06 = true, .fieldDefaults = {"ZSYS", "HUB", "NEB", ""},
     .connectProcedure = "Sub ConnectToMF01", .readyLine = "ConnecttoMF01  booreceivedready=",
     .securityFirst = true, .portFromCommandLine = false, .addressLookup = true,
     .connectTwice = true, .pauseBeforeRelease = false,
     .lineBeforeFirst = "ConnecttoMF01 passed   port>", .lineAfterFirst = nullptr,
     .lineStartSecond = "ConnecttoMF01 start #2",
     .quietDisconnect = true, .allModes = false, .encrypt = "N", .sendsStorage = true,
     ZOL_HOLDER(CSocketMF01, gSocketMF01)},
}};
// clang-format on
#undef ZOL_HOLDER

// True when every row i carries the enumerator whose value is i. FactsOf(ServerModule) indexes by
// that value, so a row out of place would return another module's facts; the assert below stops
// such a table from compiling.
constexpr bool rowsFollowTheEnum()
{
    for (std::size_t i = 0; i < kModules.size(); ++i)
        if (kModules[i].id != static_cast<ServerModule>(i))
            return false;
    return true;
}
static_assert(rowsFollowTheEnum(), "the rows of the module table must follow the order of ServerModule");
// With the rows in order, a size of MF01 + 1, nine, means each enumerator up to MF01 has its own
// row, so the index in FactsOf stays inside the table for the named enumerators.
static_assert(kModules.size() == static_cast<std::size_t>(ServerModule::MF01) + 1);

}  // namespace

bool ModuleFacts::Connected() const
{
    // The flag is not a field of the row, which is constexpr; it is read from libMain on each
    // call.
    return IsConnected(id);
}

std::span<const ModuleFacts> ServerModules()
{
    // The whole table as a read-only view; the table lives for the whole program, so the span
    // stays valid.
    return kModules;
}

const ModuleFacts& FactsOf(ServerModule module)
{
    // The module must be one of the nine enumerators; its value is the row index, so FA01 gives
    // row 3.
    return kModules[static_cast<std::size_t>(module)];
}

const ModuleFacts* FactsOf(const QString& module)
{
    // Exact, case-sensitive match of the whole name, row by row: "AR01" gives the seventh row,
    // while "ar01" or "AR0" gives null.
    for (const ModuleFacts& m : kModules)
        if (module == QLatin1String(m.module))
            return &m;
    return nullptr;
}

void SetConnected(ServerModule module, bool connected)
{
    // The nine flags are separate libMain variables, so each module is mapped by hand. A new
    // enumerator needs a case here and in IsConnected; without one, SetConnected does nothing and
    // IsConnected answers false.
    switch (module) {
    case ServerModule::GL01: libMain::booGL01Connected = connected; break;
    case ServerModule::SY01: libMain::booSY01Connected = connected; break;
    case ServerModule::HR01: libMain::booHR01Connected = connected; break;
    case ServerModule::FA01: libMain::booFA01Connected = connected; break;
    case ServerModule::MM01: libMain::booMM01Connected = connected; break;
    case ServerModule::JS01: libMain::booJS01Connected = connected; break;
    case ServerModule::AR01: libMain::booAR01Connected = connected; break;
    case ServerModule::CMDC: libMain::booCMDCConnected = connected; break;
    case ServerModule::MF01: libMain::booMF01Connected = connected; break;
    }
}

bool IsConnected(ServerModule module)
{
    switch (module) {
    case ServerModule::GL01: return libMain::booGL01Connected;
    case ServerModule::SY01: return libMain::booSY01Connected;
    case ServerModule::HR01: return libMain::booHR01Connected;
    case ServerModule::FA01: return libMain::booFA01Connected;
    case ServerModule::MM01: return libMain::booMM01Connected;
    case ServerModule::JS01: return libMain::booJS01Connected;
    case ServerModule::AR01: return libMain::booAR01Connected;
    case ServerModule::CMDC: return libMain::booCMDCConnected;
    case ServerModule::MF01: return libMain::booMF01Connected;
    }
    // Reached only for a value outside the nine enumerators, which reads as not connected.
    return false;
}
