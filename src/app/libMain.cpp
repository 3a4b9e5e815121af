#include "app/Startup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <exception>

#include "about/frmAbout.h"
#include "console/frmMain.h"
#include "platform/session/DEDaru.h"
#include "platform/os/EntryGuard.h"
#include "platform/controls/Forms.h"
#include "platform/kernel/MasterListContainer.h"
#include "platform/os/Random.h"
#include "platform/os/Seams.h"
#include "runtime/AppInfo.h"
#include "session/ZOLClass.h"
#include "session/modMasterlistRoutines.h"
#include "settings/MFProxy.h"
#include "settings/MFProxyLinks.h"
#include "shell/DevLib.h"
#include "session/SessionRequests.h"
#include "shell/ShellLinks.h"
#include "shell/Wait.h"
#include "shell/frmSplash.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;
using modZOLEXERequired::gClosingDown;
using zol::ZOLCollection;
using zol::ZOLCollectionPtr;

namespace libMain {

namespace {

const QString kModule = QStringLiteral("libMain");

void status(int level, const QString& text)
{
    zol::Forms::Get<frmStatus>().Add_status(level, text);
}

void statusWhileAWindowIsLoaded(int level, const QString& text)
{
    if (zol::Forms::Count() > 0)
        status(level, text);
}

void splash(const QString& caption, int percent)
{
    zol::Forms::Get<frmSplash>().SetSplash(gProgramName, caption, percent, 0, false, 0, QString(), false);
}

template <class T>
T& object(const std::shared_ptr<T>& p)
{
    if (!p)
        vb::Raise(vb::ErrObjectNotSet, kModule);
    return *p;
}

// ---- The time limit of the first settings answer ----------------------------------
//
// Without it a session server that takes the request and never answers
// leaves the program at its splash for good. The limit follows the rules of
// the wait for a server and counts from the end of Main.

constexpr int kLimitCheckMs = 200;

struct FirstAnswer {
    bool complete = false;
    bool timedOut = false;
    // The session server was lost or fell silent before the start was over.
    bool failed = false;
    qint64 deadlineMs = 0;
    QPointer<QTimer> timer;
};

FirstAnswer& firstAnswer()
{
    static FirstAnswer s;
    return s;
}

void stopSettingsTimeLimit()
{
    auto& f = firstAnswer();
    if (f.timer) {
        f.timer->stop();
        f.timer->deleteLater();
    }
    f.timer = nullptr;
}

void checkSettingsTimeLimit()
{
    auto& f = firstAnswer();
    if (f.complete || gClosingDown) {
        stopSettingsTimeLimit();
        return;
    }
    if (zol::TheClock().MonotonicMs() < f.deadlineMs)
        return;
    stopSettingsTimeLimit();
    f.timedOut = true;
    zol::MsgBox(QStringLiteral("No settings answer from ZOL Hub."), zol::vbCritical);
    CloseDown();
}

void armSettingsTimeLimit()
{
    auto& f = firstAnswer();
    if (f.complete || f.timer || gClosingDown || !QCoreApplication::instance())
        return;
    const long limit = modZOLEXERequired::ServerResponseLimit(0);
    f.deadlineMs = zol::TheClock().MonotonicMs() + qint64(limit) * 1000;
    f.timer = new QTimer(QCoreApplication::instance());
    QObject::connect(f.timer, &QTimer::timeout, f.timer, [] { zol::Guarded(checkSettingsTimeLimit); });
    f.timer->start(kLimitCheckMs);
}

// Arms the limit when Main returns, whichever way: an early exit after a
// trapped error leaves no request in flight, and the program must not wait
// for good then either. The end of the program passing through arms nothing.
struct ArmOnExit {
    const int uncaught = std::uncaught_exceptions();
    ~ArmOnExit()
    {
        if (std::uncaught_exceptions() > uncaught)
            return;
        try {
            armSettingsTimeLimit();
        } catch (...) {
        }
    }
};

}  // namespace

namespace {
// What the settings proxy needs of start-up and of the session object.
void linkTheProxy()
{
    MFProxyLinks::doneGettingSettingsSeam.set(&DoneGettingSettings);
    MFProxyLinks::doneGettingMFSeam.set(&DoneGettingMF);
    MFProxyLinks::hubInstanceIDSeam.set([] { return qint32(modZOLEXERequired::GetHUBInstanceIDfromCaller()); });
    MFProxyLinks::lostHUBSeam.set([] { return gSessionClient && gSessionClient->booLostHUB(); });
}
}  // namespace

void InstallLinks()
{
    modZOLEXERequired::closeDownSeam.set(&CloseDown);
    modZOLEXERequired::settingsRequestSeam.set(&GetSettings);
    modZOLEXERequired::supportInfoSeam.set(
        [](const QString& path) { zol::Forms::Get<frmAbout>().SaveUserInfoToFile(path); });
}

// ---- Start-up ------------------------------------------------------------------------

void Main()
{
    ArmOnExit armOnExit;
    Traced t(kModule, QStringLiteral("Sub Main"));
    if (zol::App::InIDE())
        modZiveVizu::fsBYPASS = true;
    InstallLinks();
    linkTheProxy();
    if (!t.step(10, [] { vb::Randomize(); }))
        return;
    if (!t.step(20, [] {
            modMasterlistRoutines::gMasterLists = std::make_shared<zol::MasterListContainer>();
            gFieldMasterList = ZOLCollection::New();
        }))
        return;
    if (!t.step(30, [] { modZOLEXERequired::InitRequired(-1, -1); }))
        return;
    if (!t.step(40, [] {
            frmStatus& f = zol::Forms::Get<frmStatus>();
            f.Show();
            f.SetCaption(QStringLiteral("ZOLServerTest"));
            f.Move(0, 0, 14000, 12000);
            f.Hide();
        }))
        return;
    if (!t.step(50, [] { SetupHUB(); }))
        return;
    if (!t.step(60, [] { SetUpSecurity(); }))
        return;
    if (!t.step(70, [] { statusWhileAWindowIsLoaded(1, QStringLiteral("Setup communication to ZOLHub")); }))
        return;
    // Nothing uses the storage object: when it cannot be made, the trap
    // reports it and start-up still asks for the settings.
    t.step(80, [] {
        const auto& create = sessionStorageSeam.get();
        gSessionStorage = create ? create() : DEDaru::SessionStorage::New();
    });
    t.step(90, [] { GetSettings(); });
}

void SetupHUB()
{
    Traced t(kModule, QStringLiteral("Sub SetupHUB"));
    if (!t.step(10, [] { gSessionClient = std::make_shared<ZOLClass>(); }))
        return;
    bool given = false;
    if (!t.step(20, [&] { given = object(gSessionClient).ZOLHUBSession(); }))
        return;
    if (!given) {
        zol::MsgBox(QStringLiteral("1 - You Do Not Have Access To This Module"), zol::vbOKOnly);
        // Whoever started the program learns from the exit code that it did not run.
        zol::EndProgram(1);
    }
    if (!t.step(30, [] { object(gSessionClient).ZOLOpenHUB(); }))
        return;
    if (!t.step(40, [] { gMF = std::make_shared<MFProxy>(); }))
        return;
    if (!t.step(50, [] { splash(QStringLiteral("Connected to ZOLHub..."), 20); }))
        return;
    t.step(60, [] { statusWhileAWindowIsLoaded(1, QStringLiteral("Setup communication to ZOLHub")); });
}

void SetUpSecurity()
{
    Traced t(kModule, QStringLiteral("Sub SetUpSecurity"));
    QString year = QStringLiteral("  ");
    t.step(10, [&] {
        modZOLEXERequired::SecurityRequestForModule(QStringLiteral("ZFINANCE"), QStringLiteral("GLRPTS"), year);
    });
}

void GetSettings()
{
    if (gClosingDown)
        return;
    Traced t(kModule, QStringLiteral("Sub GetSettings"));
    if (!t.step(10, [] {
            MFProxy& mf = object(gMF);
            mf.SetStrSettingsUserID(object(gSessionClient).strUserName());
            mf.SetStrSettingsAppID(QStringLiteral("VIVO"));
            mf.SetStrSettingsModID(QStringLiteral("GENERAL"));
        }))
        return;
    // The first request drops whatever is still queued.
    if (!t.step(20, [] { object(gMF).AddSettingsRequest(QStringLiteral("GENERAL"), QString(), true); }))
        return;
    if (!t.step(30, [] { object(gMF).AddSettingsRequest(QStringLiteral("MESSAGES"), QString(), false); }))
        return;
    t.step(40, [] { object(gMF).GetRequestedSettings(true, 1); });
}

// ---- Call-backs of the settings proxy ------------------------------------------------

void DoneGettingSettings()
{
    Traced t(kModule, QStringLiteral("Sub DoneGettingSettings"));
    auto& f = firstAnswer();
    // The program has said it closes for want of an answer.
    if (f.timedOut)
        return;
    f.complete = true;
    stopSettingsTimeLimit();
    t.step(10, [] {
        if (const auto& finish = finishSetupSeam.get())
            finish();
        else
            zol::Forms::Instance<frmMain>().FinishSetup();
    });
}

void DoneGettingMF()
{
    Traced t(kModule, QStringLiteral("Sub DoneGettingMF"));
    if (!t.step(10, [] { status(0, QStringLiteral("DoneGettingMF start")); }))
        return;
    if (!t.step(20, [] { splash(QStringLiteral("Processing MasterFiles .."), 91); }))
        return;
    std::shared_ptr<MFProxy> mf = gMF;
    ZOLCollectionPtr parms;
    // Stores the extract under its name; a failed extract stores nothing, so
    // the list stored before (if any) stays.
    const auto fetchAndStore = [&](const QString& name) {
        if (const ZOLCollectionPtr list = object(mf).ReturnMFAsCollection(parms))
            modMasterlistRoutines::ADDMFToMasterList(name, list);
    };
    const QString none = MFProxy::NoValue;
    const QString yes = QStringLiteral("Yes");
    const QString no = QStringLiteral("No");

    if (!t.step(30, [&] {
            parms = ZOLCollection::New();
            parms->Clear();
        }))
        return;
    if (!t.step(40, [&] {
            parms->Add(QVariant::fromValue(object(mf).SetSelection(QStringLiteral("YrNo"),
                                                                   object(gSessionClient).strUserYear(), 1, 2,
                                                                   QStringLiteral("00"), true)),
                       QStringLiteral("SetSelection01"));
        }))
        return;
    if (!t.step(50, [&] {
            parms->Add(QVariant::fromValue(object(mf).SetListDisplay(
                           QStringLiteral("No"), 1, 0, QStringLiteral(" - "), QStringLiteral("00"),
                           QStringLiteral("Name"), 1, 30, QString(), QString(), QString(), 0, 0, QString(), QString(),
                           QString(), 0, 0, QString(), QString())),
                       QStringLiteral("ListFields"));
        }))
        return;
    if (!t.step(60, [&] {
            parms->Add(QVariant::fromValue(object(mf).SetListDisplay(QStringLiteral("No"), 1, 0, QString(),
                                                                     QStringLiteral("00"))),
                       QStringLiteral("TagFields"));
        }))
        return;
    if (!t.step(70, [&] {
            object(mf).SetupMF(QStringLiteral("GLDSYS.DISTRICT"), QStringLiteral("DISTRICT"), parms,
                               QStringLiteral("No"), no, yes, none, yes, yes, none, yes, yes, none, QString());
        }))
        return;
    if (!t.step(80, [&] { fetchAndStore(QStringLiteral("DISTRICT1COL")); }))
        return;
    if (!t.step(90, [] { gDistrictList = MasterListGet(QStringLiteral("DISTRICT1COL")); }))
        return;
    // Each extract has a parameter set of its own: the first one may be
    // held by whoever received it.
    if (!t.step(100, [&] { parms = ZOLCollection::New(); }))
        return;
    if (!t.step(110, [&] {
            object(mf).SetupMF(QStringLiteral("GLDSYS.M_FIELD_MASTER"), QStringLiteral("M_FIELD_MASTER"), parms,
                               QStringLiteral("FieldId"), no, yes, none, yes, yes, none, yes, yes, none, QString());
        }))
        return;
    if (!t.step(120, [&] { fetchAndStore(QStringLiteral("M_FIELD_MASTER")); }))
        return;
    t.step(130, [] { gFieldMasterList = MasterListGet(QStringLiteral("M_FIELD_MASTER")); });
}

ZOLCollectionPtr MasterListGet(const QString& ID)
{
    Traced t(kModule, QStringLiteral("Function MasterListGet"), [&] { return Args().add("ID", ID).text(); });
    ZOLCollectionPtr list;
    const QString name = vb::RTrim(ID);
    t.step(10, [&] {
        const zol::MasterListContainer& lists = object(modMasterlistRoutines::gMasterLists);
        if (lists.Exists(name))
            list = zol::AsCollection(lists.Item(name));
        else
            status(0, QStringLiteral("MasterListGet Error - Can't find masterlist name:") + name + QLatin1Char('<'));
    });
    return list;
}

// ---- Close-down ----------------------------------------------------------------------

void CloseDown()
{
    Traced t(kModule, QStringLiteral("Sub CloseDown"));
    // Whoever started the program learns from the exit code that its start
    // failed, as after a refused registration. Asked before the closing flag
    // hides the session object's answer.
    auto& start = firstAnswer();
    if (!gClosingDown && !start.complete)
        start.failed = start.timedOut || (gSessionClient && gSessionClient->booLostHUB());
    // From here on every error is passed over and the next step runs.
    if (!gClosingDown) {
        gClosingDown = true;
        ignoring([] { object(gSessionClient).ZOLCloseHUB(); });
        ignoring([] {
            if (gSessionStorage)
                gSessionStorage->Release();
            gSessionStorage.reset();
        });
        ignoring([] { gDistrictList.reset(); });
    }
    // Unloading the console runs close-down again from its unload step; that
    // call skips the first part and ends the program itself.
    ignoring([] { zol::Forms::UnloadAll(zol::vbFormCode, true); });
    zol::EndProgram(start.failed ? 1 : 0);
}

void ResetForTests()
{
    stopSettingsTimeLimit();
    firstAnswer() = FirstAnswer();
    finishSetupSeam.set(nullptr);
    sessionStorageSeam.set(nullptr);
}

}  // namespace libMain
