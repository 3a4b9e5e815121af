#pragma once
// The program's gateway to the settings that the session server keeps for
// it and to the server's master-file extracts. It wraps one request object
// of the session server and keeps the settings entries received since the
// last send.
//
// Settings: set the three fixed key parts, queue read requests by section
// and key (key "" asks for the whole section) and send them; the answer
// arrives later as one event per entry, and the last one calls the shell's
// DoneGettingSettings. Reads look the received entries up with a default,
// so until the answer is complete they give their defaults. Writes are
// queued one by one and sent as a batch.
//
// Master files: SetSelection and SetListDisplay build the two records that
// describe an extract, SetupMF completes the caller's parameter set and
// hands it over, ReturnMFAsCollection / ReturnMFAsArray fetch the extract.
//
// Every member returns at once while the program is closing down.

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

#include "protocol/HubTypes.h"
#include "runtime/Runtime.h"
#include "runtime/ZOLCollection.h"

namespace DEDaru {
class NEBRequest;
}

// A first row that LoadCtlFromMF puts before the list.
enum enumListLoadFlags : int {
    llfNoFirstRow = 0,
    llfNone = 1,   // "*None"
    llfAll = 3,    // "*All"
    llfBlank = 4,  // " "
};

// Bits of ShiftArray's direction; both may be set.
enum enumShiftArrayFlags : int {
    safUp = 1,    // toward higher indices
    safDown = 2,  // toward lower indices
};

class MFProxy : public QObject {
    Q_OBJECT
public:
    // "Not given" for a sort field name or the key field name of SetupMF.
    static inline const QString NoValue = QStringLiteral("NO VALUE!");

    // Class_Initialize: creates the request object unless the program is
    // closing down; nothing here fails.
    MFProxy();
    // Class_Terminate: releases the request object.
    ~MFProxy() override;
    MFProxy(const MFProxy&) = delete;
    MFProxy& operator=(const MFProxy&) = delete;

    // ---- Settings entries ----------------------------------------------------

    qint32 lngHUBInstanceID();
    // A copy of entry lngIndex of the received list; 0 is a blank placeholder.
    DEDaru::udtSettingsEntry SettingsEntry(qint32 lngIndex);
    // The number of entries received since the last send.
    qint32 SettingsEntrySize();

    // The fixed key parts, stored upper-cased without trailing blanks.
    QString strSettingsUserID();
    void SetStrSettingsUserID(const QString& pstrUserID);
    QString strSettingsAppID();
    void SetStrSettingsAppID(const QString& pstrAppID);
    QString strSettingsModID();
    void SetStrSettingsModID(const QString& pstrModID);

    bool booIfHaveSettingsToUpdate();

    // Queues one read request; the request object's number, 0 when nothing
    // was queued.
    qint32 AddSettingsRequest(const QString& pstrSection, const QString& pstrKey, bool pbooClearPrevious = false);
    // Empties the received list and sends the queued requests. Returns at
    // once; neither argument changes anything.
    void GetRequestedSettings(bool booWait = true, qint32 lngSeconds = 3);
    // Queues one write; nothing while the link to the session server is lost.
    qint32 AddSettingsUpdate(const QString& pstrSection, const QString& pstrKey, const QString& pstrvalue,
                             const QString& pstrDesc, bool pbooClearPrevious);
    // Sends the queued writes.
    void UpdateSettings();

    // Look-ups in the received list; the default when nothing matches.
    // lngSettingValue raises 6 for a number outside 32 bits.
    qint32 lngSettingValue(const QString& Section, const QString& Key, qint32 lngDefault);
    QString strSettingValue(const QString& Section, const QString& Key, const QString& strDefault);
    QString strSettingDesc(const QString& Section, const QString& Key, const QString& strDefault = {});

    // ---- Master-file extracts --------------------------------------------------

    qint32 ADDMF(const QString& pstrName, const QString& pstrExtraData, const QString& pstrNameSuffix = {});
    // Fills a list control from an extract through its LoadListAndTags(items,
    // tags), called by name.
    void LoadCtlFromMF(QString pstrListName, QObject* ctl, const zol::ZOLCollectionPtr& pcolData,
                       int flags = llfNoFirstRow);
    // Adds the extract's parameters to the caller's set (keeping what it
    // holds) and hands the set to the request object.
    void SetupMF(const QString& pstrMFName, const QString& pstrSaveMFName,
                 const zol::ZOLCollectionPtr& pcolselectionparms, const QVariant& pstrSortFieldName1 = NoValue,
                 const QString& pstrSortAlpha1 = QStringLiteral("Yes"),
                 const QString& pstrSortASC1 = QStringLiteral("Yes"), const QString& pstrSortFieldName2 = NoValue,
                 const QString& pstrSortAlpha2 = QStringLiteral("Yes"),
                 const QString& pstrSortASC2 = QStringLiteral("Yes"), const QString& pstrSortFieldName3 = NoValue,
                 const QString& pstrSortAlpha3 = QStringLiteral("Yes"),
                 const QString& pstrSortASC3 = QStringLiteral("Yes"), const QString& pstrKeyFieldName = NoValue,
                 const QString& pMFNameSuffix = {});
    // The extract; no value (no object) when the request fails.
    QVariant ReturnMFAsArray(const zol::ZOLCollectionPtr& pcolselectionparms);
    zol::ZOLCollectionPtr ReturnMFAsCollection(const zol::ZOLCollectionPtr& pcolselectionparms);
    void GetRequestedMF(bool booRefreshFile = false);
    zol::ZOLCollectionPtr GetMF(const QString& pstrName);

    DEDaru::udtSelection SetSelection(const QString& strFieldName, const QString& strSelectValue,
                                      qint32 lngPosInField, qint32 lngLength, const QString& strFormat = {},
                                      bool booEqualToValue = true);
    DEDaru::udtListDisplay SetListDisplay(const QString& strFieldName1, qint32 lngStart1, qint32 lngLen1,
                                          const QString& strDelimiter1 = {}, const QString& strFormat1 = {},
                                          const QString& strFieldName2 = {}, qint32 lngStart2 = 0,
                                          qint32 lngLen2 = 0, const QString& strDelimiter2 = {},
                                          const QString& strFormat2 = {}, const QString& strFieldName3 = {},
                                          qint32 lngStart3 = 0, qint32 lngLen3 = 0,
                                          const QString& strDelimiter3 = {}, const QString& strFormat3 = {},
                                          const QString& strFieldName4 = {}, qint32 lngStart4 = 0,
                                          qint32 lngLen4 = 0, const QString& strDelimiter4 = {},
                                          const QString& strFormat4 = {});

private:
    friend class MFProxyInspector;  // the tests reach ShiftArray through it

    void mNEBRequest_DoneUpdatingSettings();
    void mNEBRequest_DoneGettingSettings(const DEDaru::udtSettingsEntry& SE, bool booLastOne);
    void ShiftArray(vb::VbArray<QString>& strArray, int direction, qint32 lngSlots);
    void mNEBRequest_DoneGettingMF();

    // The request object; raises 91 when there is none.
    DEDaru::NEBRequest& request() const;
    void resetReceived();
    // The entry of the first match in the received list, or nullptr.
    const DEDaru::udtSettingsEntry* find(const QString& Section, const QString& Key) const;
    void assertIdsSet(const QString& procedure) const;

    std::shared_ptr<DEDaru::NEBRequest> mNEBRequest;
    vb::VbArray<DEDaru::udtSettingsEntry> m_received;
    QString m_strSettingsUserID;
    QString m_strSettingsAppID;
    QString m_strSettingsModID;
    qint32 m_lngHUBInstanceID = 0;
};

namespace libMain {
// The one settings proxy (gMF); error 91 when there is none.
MFProxy& settings();
}  // namespace libMain
