/*
 * Wraps this program's link to the session server, a DEDaru::NEBMessage. Construction connects the
 * server's pushed commands to a handler. ZOLOpenHUB asks for admission, then starts a timer that
 * keeps probing the server. Session values are read and written through get and let, each member
 * under its own Rule that decides tracing, trimming and masking. Keyed requests pass through
 * MessageToNEB or callServer, which turn a lost-server error into m_booLostHUB and a close-down
 * request. While the global gClosingDown is set, most members return an empty or default value at
 * once.
 */
#include "session/ZOLClass.h"

#include <QCoreApplication>
#include <utility>

#include "runtime/AppInfo.h"
#include "runtime/FileRead.h"
#include "platform/controls/Forms.h"
#include "platform/kernel/KernelApp.h"
#include "runtime/Runtime.h"
#include "platform/os/Seams.h"
#include "shell/DevLib.h"
#include "runtime/Paths.h"
#include "shell/Wait.h"
#include "shell/frmStatus.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Handling;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;
using modZOLEXERequired::gClosingDown;
using zol::ZOLCollection;
using zol::ZOLCollectionPtr;

namespace {

// The trace source used by most traced members here; securitySet uses its own.
const QString kSource = QStringLiteral("ZOLClass");
// Session ids are held 34 characters wide and are blank-filled when none is given.
constexpr int kSidLength = 34;

// A keyed request starts close-down at most once in the whole program.
bool mbooClosing = false;

// Error handler for traced steps: the object-gone numbers answer Leave, and every other error
// answers Trap.
Handling clearObjectGone(const vb::AppError& e)
{
    return ZOLClass::IsObjectGone(e.Number) ? Handling::Leave : Handling::Trap;
}

// The test is strict, so eitherLevelAbove(5) needs level 6 or more, while eitherLevelAbove(-1)
// holds at any level of 0 or more.
bool eitherLevelAbove(int level)
{
    return DevLib::gDiagLevel > level || DevLib::gLogLevel > level;
}

bool anyFormLoaded()
{
    return zol::Forms::Count() > 0;
}

void status(int level, const QString& text)
{
    zol::Forms::Get<frmStatus>().Add_status(level, text);
}

// The console window's handle; 0 when it is not loaded.
qint32 consoleHandle()
{
    // The form name is matched case-insensitively, and the handle of the first match is returned.
    for (zol::FormBase* f : zol::Forms::All())
        if (f->Name().compare(QLatin1String("frmMain"), Qt::CaseInsensitive) == 0)
            return f->hWnd();
    return 0;
}

}  // namespace

// How a value member treats its read and its set.
struct ZOLClass::Rule {
    // Traced runs the call inside a trace step, Light swallows application errors and yields an
    // empty value, and Unguarded lets errors reach the caller.
    enum Kind { Traced, Light, Unguarded };
    Kind get = Traced;
    Kind let = Traced;
    bool trimGet = false;  // trailing blanks removed from the value read
    bool trimLet = false;  // ... and from the value set
    const char* procedureName = nullptr;  // when the trace spells the member otherwise
    const char* letArgument = "strVal";
    bool secret = false;        // the set's value is masked in the argument text
    bool letTrapsAll = false;   // the set hands even object-gone errors to the trap
};

// Error numbers listed here select Leave instead of Trap in clearObjectGone.
bool ZOLClass::IsObjectGone(long number)
{
    switch (number) {
    case 91:
    case 430:
    case 440:
    case 462:
    case 198334:
    case -2147417843:
    case -196603:
    case -196601:
    case -196352:
    case -196344:
    case -196339:
        return true;
    default:
        return false;
    }
}

// ---- Creation and end ---------------------------------------------------------------

ZOLClass::ZOLClass()
{
    // The view and the seam are set before the close-down check, so the seam points here even when
    // construction stops early. The destructor clears the seam only while it still points at this
    // view.
    m_view.owner = this;
    modZOLEXERequired::sessionViewSeam.set(&m_view);
    if (gClosingDown)
        return;
    Traced t(kSource, QStringLiteral("Sub Class_Initialize"));
    t.onError(clearObjectGone);
    // When creating or connecting the message object fails, the remaining setup steps do not run.
    if (!t.step(10, [&] {
            mNEBMessage = DEDaru::NEBMessage::New();
            connect(mNEBMessage.get(), &DEDaru::NEBMessage::MessageFromNEB, this,
                    &ZOLClass::mNEBMessage_MessageFromNEB);
        }))
        return;
    // Element 0 is a blank placeholder, and LockAllForms scans from index 1.
    t.step(20, [&] { mstrHiddenForms = QStringList{QString()}; });
    t.step(30, [&] { m_booLostHUB = false; });
}

ZOLClass::~ZOLClass()
{
    if (modZOLEXERequired::sessionViewSeam.get() == &m_view)
        modZOLEXERequired::sessionViewSeam.set(nullptr);
    // Past the end of the program (the application object gone, statics
    // being destroyed) there is no call trace left to enter.
    if (!QCoreApplication::instance())
        return;
    try {
        Traced t(kSource, QStringLiteral("Sub Class_Terminate"));
        t.onError(clearObjectGone);
        // The timer is disabled before it is released. A missing timer raises ErrObjectNotSet, and
        // a failed step ends the destructor here.
        if (!t.step(10, [&] {
                if (!tmrIsNEBAlive)
                    vb::Raise(vb::ErrObjectNotSet, kSource);
                tmrIsNEBAlive->SetEnabled(false);
            }))
            return;
        if (!t.step(20, [&] { tmrIsNEBAlive.reset(); }))
            return;
        t.step(30, [&] {
            if (mNEBMessage)
                mNEBMessage->Release();
            mNEBMessage.reset();
        });
    } catch (...) {
        // A destructor lets nothing out, not even the end of the program in tests.
    }
}

DEDaru::NEBMessage& ZOLClass::message() const
{
    // Raising here lets each caller's own error path handle a missing link the same way: trace,
    // ignoring, callServer or catch.
    if (!mNEBMessage)
        vb::Raise(vb::ErrObjectNotSet, kSource, QStringLiteral("Object variable or With block variable not set"));
    return *mNEBMessage;
}

qint32 ZOLClass::ThisProcessID()
{
    return qint32(QCoreApplication::applicationPid());
}

// ---- Session id, opening, admission ----------------------------------------------------

bool ZOLClass::ZOLHUBSession()
{
    if (gClosingDown)
        return false;
    Traced t(kSource, QStringLiteral("Function ZOLHUBSession"));
    t.onError(clearObjectGone);
    bool given = false;
    // The id starts as 34 blanks. Without a SID on the command line it stays blank, so the
    // function answers false.
    if (!t.step(10, [&] { mstrSID = QString(kSidLength, QLatin1Char(' ')); }))
        return given;
    if (!t.step(20, [&] {
            const zol::CommandLine& cl = zol::KernelApp().CommandLine;
            if (cl.Exists(QStringLiteral("SID")))
                mstrSID = modZOLEXERequired::PadField(cl.Value(QStringLiteral("SID")), kSidLength, true);
        }))
        return given;
    // True only when the trimmed id is not empty.
    t.step(30, [&] { given = !vb::Trim(mstrSID).isEmpty(); });
    return given;
}

void ZOLClass::ZOLOpenHUB()
{
    if (gClosingDown)
        return;
    // Every step runs; an error skips only its own step.
    ZOLCollectionPtr to = ZOLCollection::New();
    ZOLCollectionPtr from = ZOLCollection::New();
    ignoring([&] { to->Add(QStringLiteral("ProcessNEBRequest"), QStringLiteral("CMD")); });
    // The process id goes to the message object before the open request is sent.
    ignoring([&] { message().Let(QStringLiteral("lngProcessID"), ThisProcessID()); });
    ignoring([&] {
        // Under the launcher's own name, compared case-insensitively, no admission is asked.
        // Otherwise a refused instance id leads to NotAdmitted, which calls EndProgram(1).
        if (zol::App::EXEName().compare(QLatin1String("ZOLHub"), Qt::CaseInsensitive) == 0) {
            // The launcher itself needs no admission.
            to->Add(QStringLiteral("DEDARU"), QStringLiteral("SetupHUB"));
            to->Add(QStringLiteral("HUB"), QStringLiteral("ProgramName"));
        } else if (!SetNormalProgramInstanceID(mstrSID)) {
            NotAdmitted();
        } else {
            to->Add(QStringLiteral("DEDARU"), QStringLiteral("SetupNormalProgram"));
            to->Add(zol::App::EXEName(), QStringLiteral("ProgramName"));
        }
    });
    ignoring([&] {
        if (eitherLevelAbove(5))
            status(6, QStringLiteral("pzolclass ask NEB to open"));
    });
    ignoring([&] { MessageToNEB(to, from); });
    ignoring([&] {
        if (eitherLevelAbove(5))
            status(6, QStringLiteral("pzolclass ask NEB to open - sent"));
    });
    to.reset();
    from.reset();
    ignoring([&] {
        // The probe timer is created only after the open request. processEvents lets pending
        // events run before the timer is armed.
        tmrIsNEBAlive = std::make_unique<zol::ZOLTimer>();
        connect(tmrIsNEBAlive.get(), &zol::ZOLTimer::Tick, this, &ZOLClass::tmrIsNEBAlive_Tick);
        QCoreApplication::processEvents();
    });
    ignoring([&] {
        // Probes every 500 ms, or every 30000 ms when running in the IDE.
        tmrIsNEBAlive->SetInterval(zol::App::InIDE() ? 30000 : 500);
        tmrIsNEBAlive->SetEnabled(true);
    });
    ignoring([&] {
        if (eitherLevelAbove(-1))
            status(0, QStringLiteral("pzolclass done opening NEB"));
    });

    using namespace modZiveVizu;
    // The FST fields take one copy of each session value after opening. Each read fails on its own
    // without blocking the others.
    ignoring([&] { FSTstrCID = strCID(); });
    ignoring([&] { FSTstrPort = strPort(); });
    ignoring([&] { FSTstrServer = strServer(); });
    ignoring([&] { FSTstrUserName = strUserName(); });
    ignoring([&] { FSTstrServerUserName = strServerUserName(); });
    ignoring([&] { FSTstrUserSite = strUserSite(); });
    ignoring([&] { FSTstrUserYear = strUserYear(); });
    ignoring([&] { FSTstrUserDiNo = strUserDiNo(); });
    // No read is made for this one; it always holds this fixed text.
    FSTstrUserDiName = QStringLiteral("* N/A *");
    // The version comes from the $version section of package.txt in the updates folder under the
    // user data root. An unreadable file gives empty text.
    FSTstrHUBVersion = ReadPackageSection(modZOLEXERequired::gUserDataRoot + QLatin1Char('/') +
                                              zol::paths::kUpdatesFolder + QStringLiteral("/package.txt"),
                                          QStringLiteral("$version"));
}

void ZOLClass::NotAdmitted()
{
    // A session server that took the link but ended it before it answered
    // is neither a missing one nor one that knows no such session: the box
    // says what happened, in the server's own words when it gave a reason.
    const QString refused = mNEBMessage ? mNEBMessage->LinkRefusedWhy() : QString();
    const QString lost = mNEBMessage ? mNEBMessage->LinkLostWhy() : QString();
    QString prompt =
        QStringLiteral("This program requires ZOL Hub to be running first.  Please start a ZOL Hub Session");
    QString title = QStringLiteral("Error - No ZOL Hub session");
    // A refusal reason takes precedence over a lost-link reason. With neither, the box keeps the
    // default text about a missing session.
    if (!refused.isEmpty() || !lost.isEmpty()) {
        prompt = refused.isEmpty()
                     ? QStringLiteral("The link to the ZOL Hub session server ended before this "
                                      "program was admitted: ") +
                           lost
                     : QStringLiteral("ZOL Hub is running, but its session server refused the link: ") + refused;
        title = QStringLiteral("Error - ZOL Hub refused the link");
    }
    zol::MsgBox(prompt, zol::vbCritical, title);
    // Whoever started the program (the launcher, a script) learns from the
    // exit code that it did not run.
    zol::EndProgram(1);
}

bool ZOLClass::SetNormalProgramInstanceID(const QString& strSessID)
{
    if (gClosingDown)
        return false;
    // The session id is masked in the trace arguments. The answer is false on a caught error or
    // during close-down.
    Traced t(kSource, QStringLiteral("Function SetNormalProgramInstanceID"),
             [&] { return Args().secret("strSessID", strSessID); });
    t.onError(clearObjectGone);
    bool admitted = false;
    t.step(100, [&] { admitted = message().SetNormalProgramInstanceID(strSessID); });
    return admitted;
}

QString ZOLClass::ReadPackageSection(const QString& path, const QString& section)
{
    // The package's notes run to some pages; a device, a FIFO or a file past
    // the bound gives nothing, as a missing one does, rather than hold up
    // the start or the About box.
    QByteArray bytes;
    // A non-empty answer from ReadWholeFile is taken to mean the read did not succeed, so the
    // result is empty.
    if (!zol::ReadWholeFile(path, kMaxPackageBytes, bytes).isEmpty())
        return {};
    const QString wanted = section.toLower();
    QString result;
    bool inSection = false;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The text after the last line break is a line only when it holds something.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        if (!inSection) {
            // The section starts after the first line that contains the name case-insensitively,
            // so "$Version 3" matches "$version". That header line itself is not copied.
            inSection = line.toLower().contains(wanted);
            continue;
        }
        // The next line starting with "$" ends the section.
        if (line.startsWith(QLatin1Char('$')))
            break;
        // Blank lines before the section's first text leave no line break.
        if (!vb::RTrim(result).isEmpty())
            result += QStringLiteral("\r\n");
        result += line;
    }
    return result;
}

// ---- Keyed requests and the lost server ------------------------------------------------

void ZOLClass::MessageToNEB(const ZOLCollectionPtr& zcolMTXParmsTo, const ZOLCollectionPtr& zcolMTXParmsFrom)
{
    try {
        message().MessageToNEB(zcolMTXParmsTo, zcolMTXParmsFrom);
    } catch (const vb::AppError& e) {
        // Errors that are not a lost server are swallowed, and the caller sees no failure.
        if (!IsServerLost(e.Number))
            return;  // the reply set stays as the server left it
        ignoring([&] {
            if (anyFormLoaded())
                status(6, QStringLiteral("CLosing  err:") + QString::number(e.Number) + QStringLiteral("<errmsg>") +
                              vb::ErrorText(e.Number));
        });
        m_booLostHUB = true;
        // std::exchange sets the flag and returns its old value, so only the first lost-server
        // error in the whole program calls RequestCloseDown. ResetForTests clears the flag.
        if (!std::exchange(mbooClosing, true))
            modZOLEXERequired::RequestCloseDown();
    }
}

void ZOLClass::serverLost(long number)
{
    ignoring([&] {
        if (anyFormLoaded())
            status(6, QStringLiteral("CLosing  err:") + QString::number(number) + QStringLiteral("<errmsg>") +
                          vb::ErrorText(number));
    });
    m_booLostHUB = true;
    // Unlike MessageToNEB, this requests close-down on every loss, with no once-only flag.
    modZOLEXERequired::RequestCloseDown();
}

void ZOLClass::callServer(const std::function<void()>& call)
{
    try {
        call();
    } catch (const vb::AppError& e) {
        // All other application errors are dropped here, so a help or USERSEC call can fail
        // silently.
        if (IsServerLost(e.Number))
            serverLost(e.Number);
    }
}

void ZOLClass::ZOLCloseHUB()
{
    ignoring([&] {
        // The message object is released before its pointer is dropped, and any error is ignored.
        if (mNEBMessage)
            mNEBMessage->Release();
        mNEBMessage.reset();
    });
}

// ---- Alive check ------------------------------------------------------------------------

void ZOLClass::tmrIsNEBAlive_Tick()
{
    if (gClosingDown)
        return;
    try {
        // Reading lngHUBInstanceID is the liveness probe. Any error at all, not only a lost-server
        // number, marks the link lost, closes it and requests close-down.
        message().Get(QStringLiteral("lngHUBInstanceID"));
        // The console window's handle goes to the server once, on the first
        // tick after the console has loaded.
        if (lnghWndfrmMain() == 0 && modZOLEXERequired::IsFormLoaded(QStringLiteral("frmmain")))
            lnghWndfrmMain(consoleHandle());
    } catch (const vb::AppError&) {
        m_booLostHUB = true;
        QCoreApplication::processEvents();
        ZOLCloseHUB();
        modZOLEXERequired::RequestCloseDown();
    }
}

// ---- Launcher commands ------------------------------------------------------------------

void ZOLClass::mNEBMessage_MessageFromNEB(const ZOLCollectionPtr& zcolMTXParmsFrom)
{
    if (gClosingDown)
        return;
    // Any error ends the handler.
    ignoring([&] {
        const auto item = [&](const QString& key) {
            // Gives empty text when the reply set is null or lacks the key. A missing CMD
            // therefore lands in the unknown-command branch.
            return zcolMTXParmsFrom && zcolMTXParmsFrom->Exists(key) ? zcolMTXParmsFrom->Item(key).toString()
                                                                     : QString();
        };
        const QString command = item(QStringLiteral("CMD"));
        const auto when = [](bool test, const QString& text) {
            if (test)
                status(6, text);
        };

        if (command == QLatin1String("LOCKAPP") || command == QLatin1String("UNLOCKAPP")) {
            const bool lock = command == QLatin1String("LOCKAPP");
            const QString what = lock ? QStringLiteral("Lock all forms") : QStringLiteral("Unlock all forms");
            when(eitherLevelAbove(-1), QStringLiteral("mNEBMessage_MessageFromNEB - Before ") + what);
            LockAllForms(lock);
            when(eitherLevelAbove(-1), QStringLiteral("mNEBMessage_MessageFromNEB - After ") + what);
        } else if (command == QLatin1String("NOACCESS")) {
            const QString sessionId = message().Get(QStringLiteral("strSessionID")).toString();
            const auto folded = [&](const char* name) {
                return vb::Trim(message().Get(QLatin1String(name)).toString()).toUpper();
            };
            // Closes only when the pushed session id differs from this program's SID and the
            // trimmed, upper-cased strZOLMode also differs from strCMDSessionID. Either match
            // keeps the program running.
            if (sessionId != mstrSID && folded("strZOLMode") != folded("strCMDSessionID")) {
                zol::MsgBox(QStringLiteral("DEDARU is closing this module down because you do not have access to it."),
                            zol::vbOKOnly, QStringLiteral("Program shutting down - No access to module"));
                modZOLEXERequired::RequestCloseDown();
            }
        } else if (command == QLatin1String("LASTPROGRAMCLOSED") || command == QLatin1String("APROGRAMCLOSED") ||
                   command == QLatin1String("APROGRAMSTART")) {
            // Accepted; nothing to do.
        } else if (command == QLatin1String("CLOSEDOWN")) {
            // Marks the close as coming from the server and the link as lost. The reason is added
            // to the status line only when it is not blank.
            m_booCloseFromNEB = true;
            QString reason = item(QStringLiteral("CLOSEDOWN"));
            if (!modZOLEXERequired::IsBlank(reason))
                reason = QStringLiteral("  Error from NEB: ") + reason;
            when(anyFormLoaded() && eitherLevelAbove(5), QStringLiteral("Lost HUB") + reason);
            m_booLostHUB = true;
            modZOLEXERequired::RequestCloseDown();
        } else if (command == QLatin1String("TERMINATE")) {
            when(anyFormLoaded() && eitherLevelAbove(5),
                 QStringLiteral("DEDARU has terminated this program:") + zol::App::EXEName());
            modZOLEXERequired::RequestCloseDown();
        } else {
            when(anyFormLoaded() && eitherLevelAbove(5),
                 QStringLiteral("ZOLClass - Bad ActiveX Command from DEDARU: ") + command);
            modZOLEXERequired::RequestCloseDown();
        }
    });
}

void ZOLClass::LockAllForms(bool lock)
{
    // Errors are passed over window by window.
    if (lock) {
        // A second lock before an unlock keeps the windows the first one hid
        // and adds only those it hides itself: otherwise the first lock's
        // windows, the console among them, would stay hidden for good.
        for (zol::FormBase* f : zol::Forms::All())
            ignoring([&] {
                // Records each visible form's handle as text, then hides it. Forms that are
                // already hidden are not recorded.
                if (f->Visible()) {
                    mstrHiddenForms.append(QString::number(f->hWnd()));
                    f->Hide();
                }
            });
        return;
    }
    for (zol::FormBase* f : zol::Forms::All())
        ignoring([&] {
            // Forms that are already visible are left alone.
            if (f->Visible())
                return;
            const QString handle = QString::number(f->hWnd());
            // Starts at 1 to skip the placeholder. Entries cleared by earlier matches are passed
            // over by IsBlank.
            for (int i = 1; i < mstrHiddenForms.size(); ++i) {
                if (!modZOLEXERequired::IsBlank(mstrHiddenForms[i]) && mstrHiddenForms[i] == handle) {
                    mstrHiddenForms[i].clear();
                    f->Show();
                    f->update();
                }
            }
        });
    // The list is reset even for handles that matched no form, so a hidden window that is gone is
    // forgotten.
    mstrHiddenForms = QStringList{QString()};
}

// ---- Security and help ---------------------------------------------------------------

ZOLCollectionPtr ZOLClass::securitySet(const char* member, const QString& theyear) const
{
    if (gClosingDown)
        return nullptr;
    const QString name = QLatin1String(member);
    Traced t(QStringLiteral("zolclass"), QStringLiteral("Property (Get) ") + name,
             [&] { return QStringLiteral("(Year:") + theyear + QLatin1Char(')'); });
    t.onError(clearObjectGone);
    ZOLCollectionPtr set;
    // The year is padded or cut to two characters: "7" becomes "7 " and "2024" becomes "20". The
    // answer is null on error or during close-down.
    const QString year = (theyear + QStringLiteral("  ")).left(2);
    t.step(100, [&] {
        set = name == QLatin1String("colTaskSecForYear") ? message().colTaskSecForYear(year)
                                                         : message().colModuleSecForYear(year);
    });
    return set;
}

ZOLCollectionPtr ZOLClass::colTaskSecForYear(const QString& theyear) const
{
    return securitySet("colTaskSecForYear", theyear);
}

ZOLCollectionPtr ZOLClass::colModuleSecForYear(const QString& theyear) const
{
    return securitySet("colModuleSecForYear", theyear);
}

void ZOLClass::HelpAddRequest(QString strcommand, QString strManual_Video, QString strKey_Program,
                              QString strKeyType_mt_mf_po_us_rp_rx)
{
    // Command, manual and key type are trimmed and lower-cased. The key program is only trimmed,
    // so its case reaches the server unchanged.
    strcommand = vb::Trim(strcommand).toLower();
    strManual_Video = vb::Trim(strManual_Video).toLower();
    strKey_Program = vb::Trim(strKey_Program);
    strKeyType_mt_mf_po_us_rp_rx = vb::Trim(strKeyType_mt_mf_po_us_rp_rx).toLower();

    const auto fail = [](const char* text) {
        zol::MsgBox(QLatin1String(text), zol::vbCritical, QStringLiteral("HelpAddRequest"));
    };
    const auto oneOf = [](const QString& s, std::initializer_list<const char*> list) {
        for (const char* l : list)
            if (s == QLatin1String(l))
                return true;
        return false;
    };
    // The commands video, videonew and usersec skip every check below.
    if (!oneOf(strcommand, {"video", "videonew", "usersec"})) {
        if (!oneOf(strcommand, {"open", "showmain", "loadhide", "showsurv"}))
            return fail("strCommand must be 'open', 'showsurv', 'showmain' or 'loadhide'");
        const bool open = strcommand == QLatin1String("open");
        if (open && strManual_Video.isEmpty())
            return fail("If strCommand = 'open', strManual_Video must be specified");
        // The key program and the key type must be given together. A failed check shows a box and
        // sends nothing.
        if (open && !strKey_Program.isEmpty() && strKeyType_mt_mf_po_us_rp_rx.isEmpty())
            return fail("If strKey_Program specified, then strKeyType_mt_mf_po_us_rp_rx needs to be specified");
        if (open && !strKeyType_mt_mf_po_us_rp_rx.isEmpty() && strKey_Program.isEmpty())
            return fail("If strKeyType_mt_mf_po_us_rp_rx specified, then strKey_Program needs to be specified");
        if (open && !strKeyType_mt_mf_po_us_rp_rx.isEmpty() &&
            !oneOf(strKeyType_mt_mf_po_us_rp_rx, {"mt", "mf", "po", "us", "rp", "rx"}))
            return fail("Key Type must be mt, mf, po, us, rp or rx");
    }
    // The server call is made only after every check has passed.
    callServer([&] {
        message().HelpAddRequest(strcommand, strManual_Video, strKey_Program, strKeyType_mt_mf_po_us_rp_rx);
    });
}

void ZOLClass::HelpAddRequestEx(const QVariant& helpDlgMode, const QVariant& manual, const QVariant& helpKey,
                                const QVariant& keyType)
{
    callServer([&] { message().HelpAddRequestEx(helpDlgMode, manual, helpKey, keyType); });
}

void ZOLClass::HelpFindKey(QString& strManual_Video, QString& strKey_Program, QString& strKeyType_mt_mf_po_us_rp_rx,
                           QString& strKeyFull)
{
    // The normalised values are written back through the references before the server call.
    strManual_Video = vb::Trim(strManual_Video).toLower();
    strKey_Program = vb::Trim(strKey_Program);
    strKeyType_mt_mf_po_us_rp_rx = vb::Trim(strKeyType_mt_mf_po_us_rp_rx).toLower();
    strKeyFull = vb::Trim(strKeyFull).toLower();
    // An empty key program shows a box titled "HelpAddRequest" and sends nothing.
    if (strKey_Program.isEmpty()) {
        zol::MsgBox(QStringLiteral("strKey_Program must be specified"), zol::vbCritical,
                    QStringLiteral("HelpAddRequest"));
        return;
    }
    callServer([&] { message().HelpFindKey(strManual_Video, strKey_Program, strKeyType_mt_mf_po_us_rp_rx, strKeyFull); });
}

void ZOLClass::HelpFindKeyEx(const QVariant& manual, const QVariant& helpKey, const QVariant& keyType,
                             QVariant& fullKey)
{
    callServer([&] { message().HelpFindKeyEx(manual, helpKey, keyType, fullKey); });
}

QString ZOLClass::ProcessRequestForUSERSEC(const QString& strRequestedProgram, qint32 lngStart, qint32 lngLength)
{
    if (gClosingDown)
        return {};
    QString text;
    // The text stays empty on any error or during close-down.
    callServer([&] { text = message().ProcessRequestForUSERSEC(strRequestedProgram, lngStart, lngLength); });
    return text;
}

void ZOLClass::ResetForTests()
{
    // Clears the once-only close flag so that each test can trigger close-down again.
    mbooClosing = false;
}

// ---- Session values --------------------------------------------------------------------

namespace {
QString procedureName(const QString& member, const ZOLClass::Rule& rule)
{
    return rule.procedureName ? QString::fromLatin1(rule.procedureName) : member;
}
}  // namespace

QVariant ZOLClass::get(const QString& name, const Rule& rule) const
{
    // During close-down the result is an invalid QVariant, which converts to "", 0 or false.
    if (gClosingDown)
        return {};
    const auto ask = [&] {
        QVariant v = message().Get(name);
        // Removes trailing blanks only, so "AB  " becomes "AB".
        return rule.trimGet ? QVariant(vb::RTrim(v.toString())) : v;
    };
    switch (rule.get) {
    case Rule::Unguarded:
        return ask();
    case Rule::Light:
        try {
            return ask();
        } catch (const vb::AppError&) {
            return {};
        }
    case Rule::Traced:
        break;
    }
    Traced t(kSource, QStringLiteral("Property (Get) ") + procedureName(name, rule));
    t.onError(clearObjectGone);
    QVariant value;
    // A failing step leaves value invalid, giving the same defaults as during close-down.
    t.step(100, [&] { value = ask(); });
    return value;
}

void ZOLClass::let(const QString& name, QVariant value, const Rule& rule)
{
    if (gClosingDown)
        return;
    // Keeps the value before trimming, so the trace shows what the caller passed.
    const QVariant given = value;
    if (rule.trimLet)
        value = vb::RTrim(value.toString());
    const auto hand = [&] { message().Let(name, value); };
    switch (rule.let) {
    case Rule::Unguarded:
        return hand();
    case Rule::Light:
        ignoring(hand);
        return;
    case Rule::Traced:
        break;
    }
    Traced t(kSource,
             QStringLiteral("Property (Let) ") + procedureName(name, rule),
             [&] {
                 // A secret value appears in the trace only as its masked argument name.
                 return rule.secret ? Args().secret(rule.letArgument).text()
                                    : Args().variant(rule.letArgument, given).text();
             });
    // With letTrapsAll, even object-gone errors go to the trap.
    if (!rule.letTrapsAll)
        t.onError(clearObjectGone);
    t.step(100, hand);
}

namespace {
using R = ZOLClass::Rule;
constexpr R kTraced{};
constexpr R kTracedSecret{.secret = true};
constexpr R kTracedTrimmed{.trimGet = true, .trimLet = true};
constexpr R kLight{.get = R::Light, .let = R::Light};
constexpr R kUnguarded{.get = R::Unguarded, .let = R::Unguarded};
}  // namespace

// The member name doubles as the key for Get and Let, so strPort() runs get("strPort",
// kTracedTrimmed).toString().
#define ZOL_SESSION_VALUE(Type, name, rule, convert)                                                                   \
    Type ZOLClass::name() const                                                                                        \
    {                                                                                                                  \
        return get(QStringLiteral(#name), rule).convert();                                                             \
    }                                                                                                                  \
    void ZOLClass::name(const Type& value)                                                                             \
    {                                                                                                                  \
        let(QStringLiteral(#name), QVariant::fromValue(value), rule);                                                  \
    }
// Declares read-only members, which have a getter and no setter.
#define ZOL_SESSION_READ(Type, name, rule, convert)                                                                    \
    Type ZOLClass::name() const                                                                                        \
    {                                                                                                                  \
        return get(QStringLiteral(#name), rule).convert();                                                             \
    }

ZOL_SESSION_VALUE(QString, strSessionID, kTracedSecret, toString)
ZOL_SESSION_READ(qint32, lngHUBInstanceID, kTraced, toInt)
ZOL_SESSION_VALUE(QString, strCallingProgram, (R{.get = R::Light, .let = R::Light, .trimGet = true, .trimLet = true}),
                  toString)
ZOL_SESSION_VALUE(QString, strDesc, (R{.trimGet = true, .trimLet = true, .procedureName = "strdesc"}), toString)
ZOL_SESSION_VALUE(QString, strProcessInfo, (R{.trimGet = true, .trimLet = true, .letTrapsAll = true}), toString)
ZOL_SESSION_VALUE(qint32, lnghWndfrmMain, kLight, toInt)
ZOL_SESSION_VALUE(QString, strPort, kTracedTrimmed, toString)
ZOL_SESSION_VALUE(QString, strNEBPort, kTracedTrimmed, toString)
ZOL_SESSION_VALUE(QString, strCID, kTracedTrimmed, toString)
ZOL_SESSION_VALUE(QString, strServer, (R{.trimGet = true}), toString)
ZOL_SESSION_VALUE(QString, strKeyString1, kTracedSecret, toString)
ZOL_SESSION_VALUE(QString, strKeyString2, kTracedSecret, toString)
ZOL_SESSION_READ(QString, strCMDSessionID, kTraced, toString)
ZOL_SESSION_READ(qint32, lngserverSY01Status, kTraced, toInt)
ZOL_SESSION_VALUE(QString, strUserSuper, (R{.letArgument = "strSuper"}), toString)
ZOL_SESSION_VALUE(QString, strSecurityParms, (R{.letArgument = "strSuper", .secret = true}), toString)
ZOL_SESSION_VALUE(QString, strServerUserName, kTraced, toString)
ZOL_SESSION_VALUE(QString, strUserCSSFDiNo, kTraced, toString)
ZOL_SESSION_VALUE(QString, strWEBAPIURL, kUnguarded, toString)
ZOL_SESSION_VALUE(QString, strWEBAPIPARMS, kUnguarded, toString)
ZOL_SESSION_VALUE(QString, strWEBAPIAUTH, kUnguarded, toString)
ZOL_SESSION_VALUE(QString, strPasswordKey1, kUnguarded, toString)
ZOL_SESSION_VALUE(QString, strPasswordKey2, kUnguarded, toString)
ZOL_SESSION_VALUE(QString, strUserXrefNo, kLight, toString)
ZOL_SESSION_VALUE(QString, strUserDiName, kLight, toString)
ZOL_SESSION_VALUE(QString, strUserName, kLight, toString)
ZOL_SESSION_VALUE(QString, strUserDiNo, kLight, toString)
ZOL_SESSION_VALUE(QString, strUserYear, kLight, toString)
ZOL_SESSION_VALUE(QString, strUserSite, kLight, toString)
ZOL_SESSION_VALUE(QString, strBeginSentinel, kLight, toString)
ZOL_SESSION_VALUE(QString, strEndSentinel, kLight, toString)
ZOL_SESSION_VALUE(QString, strZOLMode, kLight, toString)
ZOL_SESSION_READ(qint32, ClientSessID, kLight, toInt)
ZOL_SESSION_VALUE(bool, booCanLoadTest, kLight, toBool)
ZOL_SESSION_VALUE(bool, booCanLog, kLight, toBool)
#undef ZOL_SESSION_VALUE
#undef ZOL_SESSION_READ

bool ZOLClass::booLostHUB() const
{
    // The link counts as lost when it was marked so or when the message object reports LinkLost.
    // During close-down the answer is always false.
    return gClosingDown ? false : m_booLostHUB || (mNEBMessage && mNEBMessage->LinkLost());
}

qint32 ZOLClass::lngConnectionWaitTime() const
{
    if (gClosingDown)
        return 0;
    // Whatever goes wrong, the wait for a server takes 0 and its own limit.
    try {
        // No trace is made here, and any error gives 0.
        return message().Get(QStringLiteral("lngConnectionWaitTime")).toInt();
    } catch (const vb::AppError&) {
        return 0;
    }
}

void ZOLClass::lngConnectionWaitTime(const qint32& value)
{
    // The setter is traced with the argument named lngTime.
    let(QStringLiteral("lngConnectionWaitTime"), value, R{.letArgument = "lngTime"});
}

QString ZOLClass::serverDateOrTime(const char* member, const QString& localFormat) const
{
    if (gClosingDown)
        return {};
    Traced t(kSource, QStringLiteral("Property (Get) ") + QLatin1String(member));
    t.onError(clearObjectGone);
    QString answer;
    // A failed Get returns empty text, not the local time.
    if (!t.step(100, [&] { answer = message().Get(QLatin1String(member)).toString(); }))
        return {};
    if (modZOLEXERequired::IsBlank(answer))
        t.step(110, [&] { answer = zol::TheClock().Now().toString(localFormat); });
    return answer;
}

QString ZOLClass::ServerDate() const
{
    return serverDateOrTime("ServerDate", QStringLiteral("yyyyMMdd"));
}

QString ZOLClass::ServerTime() const
{
    return serverDateOrTime("ServerTime", QStringLiteral("HHmmss"));
}

bool ZOLClass::booHUBSessComboUsed() const
{
    if (gClosingDown)
        return false;
    Traced t(kSource, QStringLiteral("Function booHUBSessComboUsed"));
    t.onError(clearObjectGone);
    bool used = false;
    // The answer is false on error or during close-down.
    t.step(100, [&] { used = message().booHUBSessComboUsed(); });
    return used;
}

QString ZOLClass::GetServerIPFromModuleName(const QString& strApp, const QString& strModule,
                                            const QVariant& strIPDefault) const
{
    if (gClosingDown)
        return {};
    // The default is shown in the trace only when it is a valid QVariant. It is passed on
    // unchanged either way.
    Traced t(kSource, QStringLiteral("Function GetServerIPFromModuleName"), [&] {
        return Args()
            .add("strApp", strApp)
            .add("strModule", strModule)
            .optional("strIPDefault", strIPDefault.toString(), strIPDefault.isValid())
            .text();
    });
    t.onError(clearObjectGone);
    QString address;
    t.step(100, [&] { address = message().GetServerIPFromModuleName(strApp, strModule, strIPDefault); });
    return address;
}

QString ZOLClass::GetServerPortFromModuleName(const QString& strApp, const QString& strModule,
                                              const QVariant& strPortDefault) const
{
    if (gClosingDown)
        return {};
    Traced t(kSource, QStringLiteral("Function GetServerPortFromModuleName"), [&] {
        return Args()
            .add("strApp", strApp)
            .add("strModule", strModule)
            .optional("strPortDefault", strPortDefault.toString(), strPortDefault.isValid())
            .text();
    });
    t.onError(clearObjectGone);
    QString port;
    t.step(100, [&] { port = message().GetServerPortFromModuleName(strApp, strModule, strPortDefault); });
    return port;
}

namespace libMain {

ZOLClass& session()
{
    // Raises ErrObjectNotSet when there is no global session client. The ignoring wrappers in the
    // session requests catch this and skip their step.
    if (!libMain::gSessionClient)
        vb::Raise(vb::ErrObjectNotSet);
    return *libMain::gSessionClient;
}

}  // namespace libMain
