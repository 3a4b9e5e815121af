#pragma once
// The session server's objects as the program holds them: the message
// object (session values, registration, keyed requests, security and help,
// the launcher's commands), the request object (settings and master-file
// extracts) and the session-storage object. All three share the process's
// one link to the server (zol::hub::SharedLink), so the admission that the
// message object obtains serves the other two.
//
// A call blocks until the server answered; events arrive later through the
// event loop. After Release() every call raises 91, as a call through a
// variable set to Nothing did.

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

#include "protocol/HubLink.h"
#include "protocol/HubTypes.h"
#include "runtime/ZOLCollection.h"

namespace DEDaru {

class HubObject : public QObject {
    Q_OBJECT
public:
    // Drops the link; later calls raise 91 and no event arrives any more.
    void Release();
    bool IsReleased() const { return !m_link; }
    // Why the link ended (empty while it lives, and after Release), and the
    // server's own reason when it refused the link (see HubLink).
    QString LinkLostWhy() const { return m_link ? m_link->LostWhy() : QString(); }
    bool LinkLost() const { return m_link && m_link->IsLost(); }
    QString LinkRefusedWhy() const { return m_link ? m_link->RefusedWhy() : QString(); }

protected:
    HubObject(QString object, std::shared_ptr<zol::hub::HubLink> link);
    QVariant call(const QString& kind, const QString& member, const QVariantList& args = {},
                  QVariantList* byref = nullptr);
    virtual void onEvent(const QString& name, const QVariantList& args, qint64 batch) = 0;

    // Owners hold these objects through shared pointers whose deleter waits
    // for the event loop: a handler may release the object whose event it is
    // handling.
    template <class T>
    static std::shared_ptr<T> make(std::shared_ptr<zol::hub::HubLink> link)
    {
        return std::shared_ptr<T>(new T(std::move(link)), [](T* p) { p->deleteLater(); });
    }

private:
    QString m_object;
    std::shared_ptr<zol::hub::HubLink> m_link;
};

// The message object.
class NEBMessage : public HubObject {
    Q_OBJECT
public:
    // Over the process's link; raises 462 when no session server runs.
    static std::shared_ptr<NEBMessage> New();
    static std::shared_ptr<NEBMessage> New(std::shared_ptr<zol::hub::HubLink> link);

    // A session value by its member name ("strUserName", "lngHUBInstanceID",
    // "booCanLog", ...): a text, a Long (int) or a Boolean as the server
    // holds it.
    QVariant Get(const QString& name);
    void Let(const QString& name, const QVariant& value);

    // Admission to the session named by the identifier (34 characters);
    // False when the server knows no such session. Only lngProcessID may be
    // given before it; every other call of an unadmitted link raises 440.
    bool SetNormalProgramInstanceID(const QString& strSessID);
    // The server fills the reply set before the call returns.
    void MessageToNEB(const zol::ZOLCollectionPtr& zcolMTXParmsTo, const zol::ZOLCollectionPtr& zcolMTXParmsFrom);

    QString GetServerIPFromModuleName(const QString& strApp, const QString& strModule,
                                      const QVariant& strIPDefault = {});
    QString GetServerPortFromModuleName(const QString& strApp, const QString& strModule,
                                        const QVariant& strPortDefault = {});
    bool booHUBSessComboUsed();

    // The security the last "ProcessSecurity" left for a two-character
    // year; no object when there is none.
    zol::ZOLCollectionPtr colTaskSecForYear(const QString& theyear);
    zol::ZOLCollectionPtr colModuleSecForYear(const QString& theyear);

    void HelpAddRequest(const QString& strcommand, const QString& strManual_Video, const QString& strKey_Program,
                        const QString& strKeyType_mt_mf_po_us_rp_rx);
    void HelpAddRequestEx(const QVariant& helpDlgMode, const QVariant& manual, const QVariant& helpKey,
                          const QVariant& keyType);
    // The server writes the full key it found into strKeyFull (by reference).
    void HelpFindKey(const QString& strManual_Video, const QString& strKey_Program,
                     const QString& strKeyType_mt_mf_po_us_rp_rx, QString& strKeyFull);
    void HelpFindKeyEx(const QVariant& manual, const QVariant& helpKey, const QVariant& keyType, QVariant& fullKey);
    QString ProcessRequestForUSERSEC(const QString& strRequestedProgram, qint32 lngStart, qint32 lngLength);

signals:
    // A launcher command: "CMD" names it; for "CLOSEDOWN" the key
    // "CLOSEDOWN" holds the reason.
    void MessageFromNEB(const zol::ZOLCollectionPtr& zcolMTXParmsFrom);

protected:
    void onEvent(const QString& name, const QVariantList& args, qint64 batch) override;

private:
    friend class HubObject;
    explicit NEBMessage(std::shared_ptr<zol::hub::HubLink> link);
};

// The request object: settings entries and master-file extracts.
class NEBRequest : public HubObject {
    Q_OBJECT
public:
    static std::shared_ptr<NEBRequest> New();
    static std::shared_ptr<NEBRequest> New(std::shared_ptr<zol::hub::HubLink> link);

    void SetLngHUBInstanceID(qint32 id);
    bool booIfHaveSettingsToUpdate();
    qint32 lngClientSessID();

    // Queue a write or a read request; the integer is the server's and means
    // nothing to the program. The clear-previous flag passes unchanged.
    qint32 AddSettingsUpdate(const udtSettingsEntry& SE, bool pbooClearPrevious);
    // Stores the queued writes before it returns; DoneUpdatingSettings follows.
    void UpdateSettings();
    qint32 AddSettingsRequest(const udtSettingsEntry& SE, bool pbooClearPrevious);
    // Sends the queued read requests; the answer arrives as DoneGettingSettings
    // events. A newer send supersedes an answer still arriving: what is left
    // of the older answer is dropped, its last event included.
    void GetRequestedSettings();

    qint32 ADDMF(const QString& pstrName, const QString& pstrExtraData, const QString& pstrNameSuffix);
    void SetupMF(const zol::ZOLCollectionPtr& pcolselectionparms);
    zol::ZOLCollectionPtr ReturnMFAsCollection(const zol::ZOLCollectionPtr& pcolselectionparms);
    QVariant ReturnMFAsArray(const zol::ZOLCollectionPtr& pcolselectionparms, bool booFlag);
    zol::ZOLCollectionPtr GetMF(const QString& pstrName);
    void GetRequestedMF(bool booRefreshFile);

signals:
    void DoneGettingSettings(const DEDaru::udtSettingsEntry& SE, bool booLastOne);
    void DoneUpdatingSettings();
    void DoneGettingMF();

protected:
    void onEvent(const QString& name, const QVariantList& args, qint64 batch) override;

private:
    friend class HubObject;
    explicit NEBRequest(std::shared_ptr<zol::hub::HubLink> link);
    qint64 m_latestSend = 0;
};

// The session-storage object: the program holds it for the life of the
// session and uses none of its members.
class SessionStorage : public HubObject {
    Q_OBJECT
public:
    static std::shared_ptr<SessionStorage> New();

protected:
    void onEvent(const QString&, const QVariantList&, qint64) override {}

private:
    friend class HubObject;
    explicit SessionStorage(std::shared_ptr<zol::hub::HubLink> link);
};

}  // namespace DEDaru
