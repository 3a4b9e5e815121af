#pragma once
// The session object: the program's one link to the launcher's session
// server. It registers the program, forwards every session value to the
// server's message object (no copy is kept), carries the keyed requests and
// the help and security requests, obeys the launcher's commands and checks
// every 500 ms that the server is still there.
//
// Value members come in four kinds:
// - traced: enter and leave the call trace; an error of the object-gone list
//   is cleared and the member gives its empty value, any other goes to the
//   trap;
// - light: no trace; every error is cleared and the member gives its empty
//   value;
// - unguarded: an error of the server reaches the caller;
// - local: one of the object's own flags.
// While the program closes down every member but booCloseFromNEB gives its
// empty value at once and every set is ignored. A read is a getter without
// arguments, a set the same name with the value.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "platform/session/DEDaru.h"
#include "runtime/ZOLCollection.h"
#include "platform/kernel/ZOLTimer.h"
#include "shell/ShellLinks.h"
#include "runtime/ProgramState.h"

class ZOLClass : public QObject {
    Q_OBJECT
public:
    // Class_Initialize: makes the message object and holds it with its event.
    ZOLClass();
    // Class_Terminate: stops the alive timer, releases it and the message object.
    ~ZOLClass() override;

    // Errors that mean the server is lost or unreachable: the traced
    // members clear them and give their empty value.
    static bool IsObjectGone(long number);
    // A call that fails with one of these has lost the server.
    static bool IsServerLost(long number) { return number == 462 || number < 0; }
    // Tests: a keyed request may start close-down again.
    static void ResetForTests();

    // ---- Open, close, requests, commands -------------------------------------------

    // Reads "SID" from the command line into the 34-character session id;
    // False when none (or only blanks) was given.
    bool ZOLHUBSession();
    // Registers the program and starts the alive check. A refused session
    // shows its box and ends the program at once.
    void ZOLOpenHUB();
    // Admission to the session; False when refused, closing down or the
    // server is gone.
    bool SetNormalProgramInstanceID(const QString& strSessID);
    // A keyed request; the server fills the reply set. Made even while
    // closing down. A lost server closes the program down (once).
    void MessageToNEB(const zol::ZOLCollectionPtr& zcolMTXParmsTo, const zol::ZOLCollectionPtr& zcolMTXParmsFrom);
    // Releases the message object; the timer keeps running.
    void ZOLCloseHUB();

    // The server's launcher command and the alive timer's tick.
    void mNEBMessage_MessageFromNEB(const zol::ZOLCollectionPtr& zcolMTXParmsFrom);
    void tmrIsNEBAlive_Tick();

    // A section of the launcher's package file: the lines after the first
    // line naming it, up to a line starting with "$"; empty on any error,
    // and for a file that is not a plain file of at most kMaxPackageBytes.
    static QString ReadPackageSection(const QString& path, const QString& section);
    static constexpr qint64 kMaxPackageBytes = 4LL << 20;

    // ---- Security and help ----------------------------------------------------------

    // The user's security for a year cut or padded to two characters, as the
    // last "ProcessSecurity" left it; no object when there is none.
    zol::ZOLCollectionPtr colTaskSecForYear(const QString& theyear) const;
    zol::ZOLCollectionPtr colModuleSecForYear(const QString& theyear) const;

    // Checks its arguments (a failed check shows a box and sends nothing),
    // then passes the normalised values on.
    void HelpAddRequest(QString strcommand, QString strManual_Video, QString strKey_Program,
                        QString strKeyType_mt_mf_po_us_rp_rx);
    void HelpAddRequestEx(const QVariant& helpDlgMode, const QVariant& manual, const QVariant& helpKey,
                          const QVariant& keyType);
    // Normalises the caller's own variables; the server writes strKeyFull.
    void HelpFindKey(QString& strManual_Video, QString& strKey_Program, QString& strKeyType_mt_mf_po_us_rp_rx,
                     QString& strKeyFull);
    void HelpFindKeyEx(const QVariant& manual, const QVariant& helpKey, const QVariant& keyType, QVariant& fullKey);
    QString ProcessRequestForUSERSEC(const QString& strRequestedProgram, qint32 lngStart, qint32 lngLength);

    // ---- Session values ---------------------------------------------------------------

    bool booCloseFromNEB() const { return m_booCloseFromNEB; }
    // The session server is lost: the alive check or a request found it
    // gone, or a call found the link closed or ran into its time limit
    // (which the alive check would only see on its next tick).
    bool booLostHUB() const;

    bool booHUBSessComboUsed() const;
    // The default is passed on when given (an invalid QVariant is "left out").
    QString GetServerIPFromModuleName(const QString& strApp, const QString& strModule,
                                      const QVariant& strIPDefault = {}) const;
    QString GetServerPortFromModuleName(const QString& strApp, const QString& strModule,
                                        const QVariant& strPortDefault = {}) const;

#define ZOL_SESSION_VALUE(Type, name) \
    Type name() const;                \
    void name(const Type& value);
#define ZOL_SESSION_READ(Type, name) Type name() const;
    // Traced.
    ZOL_SESSION_VALUE(QString, strSessionID)
    ZOL_SESSION_READ(qint32, lngHUBInstanceID)
    ZOL_SESSION_VALUE(QString, strDesc)
    ZOL_SESSION_VALUE(QString, strProcessInfo)
    ZOL_SESSION_VALUE(QString, strPort)
    ZOL_SESSION_VALUE(QString, strNEBPort)
    ZOL_SESSION_VALUE(QString, strCID)
    ZOL_SESSION_VALUE(QString, strServer)
    ZOL_SESSION_VALUE(QString, strKeyString1)
    ZOL_SESSION_VALUE(QString, strKeyString2)
    ZOL_SESSION_READ(QString, strCMDSessionID)
    ZOL_SESSION_READ(qint32, lngserverSY01Status)
    ZOL_SESSION_VALUE(QString, strUserSuper)
    ZOL_SESSION_VALUE(QString, strSecurityParms)
    ZOL_SESSION_VALUE(QString, strServerUserName)
    ZOL_SESSION_VALUE(QString, strUserCSSFDiNo)
    // The server's date ("yyyymmdd") and time ("HHMMSS"); the computer's
    // own when the server answers blank.
    ZOL_SESSION_READ(QString, ServerDate)
    ZOL_SESSION_READ(QString, ServerTime)
    // Read light (0 on any error), set traced.
    ZOL_SESSION_VALUE(qint32, lngConnectionWaitTime)
    // Unguarded.
    ZOL_SESSION_VALUE(QString, strWEBAPIURL)
    ZOL_SESSION_VALUE(QString, strWEBAPIPARMS)
    ZOL_SESSION_VALUE(QString, strWEBAPIAUTH)
    ZOL_SESSION_VALUE(QString, strPasswordKey1)
    ZOL_SESSION_VALUE(QString, strPasswordKey2)
    // Light.
    ZOL_SESSION_VALUE(QString, strCallingProgram)
    ZOL_SESSION_VALUE(qint32, lnghWndfrmMain)
    ZOL_SESSION_VALUE(QString, strUserXrefNo)
    ZOL_SESSION_VALUE(QString, strUserDiName)
    ZOL_SESSION_VALUE(QString, strUserName)
    ZOL_SESSION_VALUE(QString, strUserDiNo)
    ZOL_SESSION_VALUE(QString, strUserYear)
    ZOL_SESSION_VALUE(QString, strUserSite)
    ZOL_SESSION_VALUE(QString, strBeginSentinel)
    ZOL_SESSION_VALUE(QString, strEndSentinel)
    ZOL_SESSION_VALUE(QString, strZOLMode)
    ZOL_SESSION_READ(qint32, ClientSessID)
    ZOL_SESSION_VALUE(bool, booCanLoadTest)
    ZOL_SESSION_VALUE(bool, booCanLog)
#undef ZOL_SESSION_VALUE
#undef ZOL_SESSION_READ

    // The windows the lock hid, by handle as decimal text; entry 0 unused.
    const QStringList& HiddenForms() const { return mstrHiddenForms; }
    // The alive timer (null until the session was opened).
    zol::ZOLTimer* AliveTimer() const { return tmrIsNEBAlive.get(); }

    struct Rule;

private:
    DEDaru::NEBMessage& message() const;
    // A refused admission: its box, then the end of the program.
    [[noreturn]] void NotAdmitted();
    QVariant get(const QString& name, const Rule& rule) const;
    void let(const QString& name, QVariant value, const Rule& rule);
    // Runs a call of the help and security-text members: a lost server
    // closes the program down, every other error is passed over.
    void callServer(const std::function<void()>& call);
    void serverLost(long number);
    void LockAllForms(bool lock);
    zol::ZOLCollectionPtr securitySet(const char* member, const QString& theyear) const;
    QString serverDateOrTime(const char* member, const QString& localFormat) const;
    static qint32 ThisProcessID();

    std::shared_ptr<DEDaru::NEBMessage> mNEBMessage;
    std::unique_ptr<zol::ZOLTimer> tmrIsNEBAlive;
    QString mstrSID;
    bool m_booLostHUB = false;
    bool m_booCloseFromNEB = false;
    QStringList mstrHiddenForms{QString()};

    // What the shell asks of the session object.
    struct View : modZOLEXERequired::SessionView {
        const ZOLClass* owner = nullptr;
        long lngConnectionWaitTime() const override { return owner->lngConnectionWaitTime(); }
        QString strUserName() const override { return owner->strUserName(); }
        QString strUserDiNo() const override { return owner->strUserDiNo(); }
        QString strUserDiName() const override { return owner->strUserDiName(); }
        QString strUserSite() const override { return owner->strUserSite(); }
        QString strUserYear() const override { return owner->strUserYear(); }
        QString strServerUserName() const override { return owner->strServerUserName(); }
    } m_view;
};

inline const zol::ProgramState::Registrar zolClassReset{zol::ProgramState::Stage::Modules, &ZOLClass::ResetForTests};

namespace libMain {
// The one session object (gSessionClient); error 91 when there is none.
ZOLClass& session();
}  // namespace libMain
