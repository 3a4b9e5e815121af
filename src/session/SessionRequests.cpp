/*
 * Sends the shell's requests to the session server through the global session object and keeps the
 * module and task security sets that the server leaves. Nearly every step is wrapped in ignoring,
 * so a failure, including a missing session object that session() raises as ErrObjectNotSet, skips
 * only that step and the later steps still run. CheckServerVersion compares the stored server
 * version text with the program's major and minor numbers. GetHUBInstanceIDfromCaller picks the
 * launcher instance inside a trace that maps a missing object to 2.
 */
#include "session/SessionRequests.h"

#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "runtime/Runtime.h"
#include "platform/os/Seams.h"
#include "session/ZOLClass.h"
#include "shell/DevLib.h"
#include "shell/StatusLog.h"
#include "shell/frmStatus.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Handling;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;
using zol::ZOLCollection;
using zol::ZOLCollectionPtr;

namespace modZOLEXERequired {

namespace {

using libMain::session;

bool eitherLevelAtLeast(int level)
{
    // Reached when either the diagnostic or the log level is at least level; it gates the level-6
    // status lines.
    return DevLib::gDiagLevel >= level || DevLib::gLogLevel >= level;
}

int countOf(const ZOLCollectionPtr& c)
{
    // Raises rather than dereferencing null, so a status line inside ignoring is skipped when the
    // server left no security set.
    if (!c)
        vb::Raise(vb::ErrObjectNotSet);
    return c->Count();
}

}  // namespace

bool CheckServerVersion(bool neb)
{
    const QString stored = neb ? DevLib::SERVER_VERSION_NEB : DevLib::SERVER_VERSION;
    // Formats the stored text to four digits, then splits it. For example "712" becomes "0712",
    // giving major 7 and minor 12, and it fits when 7 equals App::Major and 12 is at least
    // App::Minor.
    const QString version = vb::Format(QVariant(stored), QStringLiteral("0000"));
    if (vb::Val(vb::Left(version, 2)) == zol::App::Major && vb::Val(vb::Right(version, 2)) >= zol::App::Minor)
        return false;
    zol::MsgBox((neb ? QStringLiteral("Client vs Server version mismatch (NEB).  Client Version: ")
                     : QStringLiteral("Client vs Server version mismatch.  Client Version: ")) +
                    QString::number(zol::App::Major) + QLatin1Char('.') + QString::number(zol::App::Minor) +
                    QStringLiteral("  Server: ") + stored,
                zol::vbCritical | zol::vbOKOnly, QStringLiteral("Version mismatch"));
    WriteLogLine(QStringLiteral("app.major>") + QString::number(zol::App::Major) + QStringLiteral("<SERVER_VERSION_NEB>") +
                 DevLib::SERVER_VERSION_NEB + QStringLiteral("<SERVER_VERSION>") + DevLib::SERVER_VERSION);
    return true;
}

void SecurityRequestForModule(const QString& strApp, const QString& strmodule, QString& strFiscalYear)
{
    ZOLCollectionPtr request = ZOLCollection::New();
    ZOLCollectionPtr reply = ZOLCollection::New();
    ignoring([&] {
        // A year of exactly two blanks becomes the user's year, written back through the
        // reference. Text that Val reads as 0, such as "ab", counts as in range and is kept.
        if (strFiscalYear == QLatin1String("  "))
            strFiscalYear = session().strUserYear();
        const double year = vb::Val(strFiscalYear);
        if (year < 0 || year > 99)
            strFiscalYear = session().strUserYear();
    });
    ignoring([&] {
        request->Clear();
        request->Add(QStringLiteral("ProcessSecurity"), QStringLiteral("CMD"));
        request->Add(QStringLiteral("Setup"), QStringLiteral("Mode"));
        request->Add(strFiscalYear, QStringLiteral("FiscalYear"));
    });
    ignoring([&] {
        if (eitherLevelAtLeast(6))
            zol::Forms::Get<frmStatus>().Add_status(
                6, QStringLiteral("SecurityRequestForModule strApp>") + strApp + QStringLiteral("<strmodule>") +
                       strmodule + QStringLiteral("<strFiscalYear>") + strFiscalYear + QLatin1Char('<'));
    });
    ignoring([&] {
        // ModID is the app and the module, each put through PadField to 16 characters, 32 in all.
        request->Add(PadField(strApp, 16, true) + PadField(strmodule, 16, true), QStringLiteral("ModID"));
    });
    // A failed send does not stop the reads below.
    ignoring([&] { session().MessageToNEB(request, reply); });
    request.reset();
    reply.reset();
    ignoring([&] {
        // These reads come after the request so they belong to the year just set up. When a read
        // fails, its set keeps its previous value.
        mcolModuleSecurity = session().colModuleSecForYear(strFiscalYear);
        mcolTaskSecurity = session().colTaskSecForYear(strFiscalYear);
    });
    ignoring([&] {
        if (eitherLevelAtLeast(6))
            zol::Forms::Get<frmStatus>().Add_status(
                6, QStringLiteral("SecurityRequestForModule  strFiscalYear>") + strFiscalYear +
                       QStringLiteral("<Total Modules>") + QString::number(countOf(mcolModuleSecurity)) +
                       QStringLiteral("<Total Tasks>") + QString::number(countOf(mcolTaskSecurity)) + QLatin1Char('<'));
    });
}

ZOLCollectionPtr UsersecRequestAll(bool refresh)
{
    ZOLCollectionPtr request = ZOLCollection::New();
    ZOLCollectionPtr reply = ZOLCollection::New();
    ignoring([&] {
        request->Clear();
        request->Add(QStringLiteral("UsersecRequestAll"), QStringLiteral("CMD"));
        if (refresh)
            request->Add(QStringLiteral("True"), QStringLiteral("REFRESH"));
    });
    ignoring([&] { session().MessageToNEB(request, reply); });
    // The reply is returned even when sending failed. It starts empty, so without a session object
    // the caller gets an empty set.
    return reply;
}

long GetHUBInstanceIDfromCaller()
{
    Traced t(QStringLiteral("modZOLEXERequired"), QStringLiteral("Function GetHUBInstanceIDfromCaller"));
    long id = 0;
    // Only ErrObjectNotSet is handled here, by setting id to 2 and answering Leave. Every other
    // error goes to the trace's trap.
    t.onError([&](const vb::AppError& e) {
        if (e.Number != vb::ErrObjectNotSet)
            return Handling::Trap;
        id = 2;
        return Handling::Leave;
    });
    t.step(10, [&] {
        // The comparison is made in upper case, so any capitalisation of the name gives 0.
        if (zol::App::EXEName().toUpper() == QLatin1String("DEDARU"))
            id = 0;
        else if (libMain::gSessionClient)
            id = libMain::gSessionClient->lngHUBInstanceID();
        else
            id = 2;
    });
    return id;
}

// Clears both kept sets. The header registers this at the Session stage.
void ResetSessionRequestsForTests()
{
    mcolModuleSecurity.reset();
    mcolTaskSecurity.reset();
}

}  // namespace modZOLEXERequired
