/*
 * Links the program to the session server's settings and master-file requests through one request
 * object, made at construction and released at destruction. Settings reads come in two phases:
 * AddSettingsRequest queues keys and GetRequestedSettings empties the received array and sends
 * them. Each answer arrives through mNEBRequest_DoneGettingSettings until the last one; the value
 * look-ups then search those entries for the current user, application and module ids, which must
 * be set first. Writes are queued with AddSettingsUpdate and sent by UpdateSettings, whose
 * completion sets the shared done flag. Master-file extracts are described with SetupMF and then
 * fetched or loaded into controls, and most members do nothing while the program closes down.
 */
#include "settings/MFProxy.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <optional>
#include <type_traits>
#include <initializer_list>

#include "runtime/AppError.h"
#include "platform/session/DEDaru.h"
#include "platform/controls/Forms.h"
#include "shell/libMain.h"
#include "platform/kernel/KernelApp.h"
#include "settings/MFProxyLinks.h"
#include "shell/DevLib.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using DEDaru::udtListDisplay;
using DEDaru::udtSelection;
using DEDaru::udtSettingsEntry;
using modZiveVizu::Args;
using modZiveVizu::Handling;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;
using modZOLEXERequired::gClosingDown;
using zol::ZOLCollectionPtr;

namespace {

const QString kModule = QStringLiteral("MFProxy");
const QString kItemData = QStringLiteral("ITEM_DATA");
const QString kTagData = QStringLiteral("TAG_DATA");
// The one line written whenever an update cannot reach the server, both when the link is already
// known lost and when the send reports the server unavailable.
const QString kLostLine = QStringLiteral("AddSettingsUpdate  Unable to Save Setting ... Communications With NEB Lost");

// The proxy's status lines are built and written only while a level is on:
// at level 9 a busy console would otherwise pay for every one of them.
template <class Text>
void status(int level, Text&& text)
{
    // The line is skipped only while closing down or while both levels are below zero; a callable
    // text is then never called, so its parts are never joined.
    if (gClosingDown || (DevLib::gDiagLevel < 0 && DevLib::gLogLevel < 0))
        return;
    // A callable is invoked here to build the text, while a plain text is passed on as it is.
    if constexpr (std::is_invocable_v<Text>)
        zol::Forms::Get<frmStatus>().Add_status(level, text());
    else
        zol::Forms::Get<frmStatus>().Add_status(level, text);
}

// Most lines are level 6; a line that is built from parts is passed as a
// callable so that it is built only when it is written.
template <class Text>
void status(Text&& text)
{
    status(6, std::forward<Text>(text));
}

// Key parts travel upper-cased without trailing blanks; leading blanks stay.
QString normalised(const QString& text)
{
    // Upper-cases, then drops trailing blanks only: "  abc  " becomes "  ABC".
    return vb::RTrim(vb::UCase(text));
}

// "<what>  UserID:...  AppID:...  ModID:...  Section:...   Key:..."; never the value.
QString entryLine(const QString& what, const udtSettingsEntry& se)
{
    return what + QStringLiteral("  UserID:") + se.UserID + QStringLiteral("  AppID:") + se.AppID +
           QStringLiteral("  ModID:") + se.ModID + QStringLiteral("  Section:") + se.Section + QStringLiteral("   Key:") +
           se.Key;
}

void check(bool condition, const QString& message, const QString& procedure)
{
    // Hands the condition to the kernel's assertions together with the procedure's source name;
    // what a failed assertion does is decided there.
    zol::KernelApp().Assertions.Assert(condition, message, DevLib::SourceName(kModule, procedure));
}

// An array of texts out of an extract: a text list, or a list whose items
// are all texts; anything else is a type mismatch.
QStringList textArray(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // A variant list is checked item by item: an empty list gives no texts, and any one non-text
    // item raises the type mismatch.
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList texts;
        for (const QVariant& v : value.toList()) {
            if (v.typeId() != QMetaType::QString)
                vb::Raise(vb::ErrTypeMismatch);
            texts << v.toString();
        }
        return texts;
    }
    vb::Raise(vb::ErrTypeMismatch);
}

// The variant type number of the original runtime for the kinds of values
// a sort field name can hold.
int varType(const QVariant& v)
{
    // Types without their own case, including any object and any list other than a text list,
    // count as 9.
    switch (v.typeId()) {
    case QMetaType::UnknownType: return 0;  // Empty
    case QMetaType::Short: return 2;
    case QMetaType::Int:
    case QMetaType::Long: return 3;
    case QMetaType::Float: return 4;
    case QMetaType::Double: return 5;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: return 7;
    case QMetaType::QString: return 8;
    case QMetaType::Bool: return 11;
    case QMetaType::UChar: return 17;
    case QMetaType::LongLong: return 20;
    case QMetaType::QStringList: return 8200;  // array of texts
    default: return 9;                          // object
    }
}

bool isNoValue(const QVariant& v)
{
    // Only a text equal to NoValue counts; an invalid variant or a number never does.
    return v.typeId() == QMetaType::QString && v.toString() == MFProxy::NoValue;
}

void addTo(const ZOLCollectionPtr& set, const QVariant& value, const QString& key)
{
    // Every SetupMF parameter passes through here, so a null set raises before the first Add, and
    // SetupMF's catch turns that into its status line.
    if (!set)
        vb::Raise(vb::ErrObjectNotSet);
    set->Add(value, key);
}

}  // namespace

// ---- Creation and end ------------------------------------------------------------

MFProxy::MFProxy()
{
    // While closing down no request object is made, so every later call through request() raises
    // ObjectNotSet.
    if (gClosingDown)
        return;
    Traced t(kModule, QStringLiteral("Sub Class_Initialize"));
    // Nothing here may stop start-up: a request object that cannot be made
    // shows later as calls that fail and answers that never come.
    ignoring([&] {
        mNEBRequest = DEDaru::NEBRequest::New();
        // Answers to settings reads, settings updates and master-file requests come back through
        // these three events.
        connect(mNEBRequest.get(), &DEDaru::NEBRequest::DoneGettingSettings, this,
                &MFProxy::mNEBRequest_DoneGettingSettings);
        connect(mNEBRequest.get(), &DEDaru::NEBRequest::DoneUpdatingSettings, this,
                &MFProxy::mNEBRequest_DoneUpdatingSettings);
        connect(mNEBRequest.get(), &DEDaru::NEBRequest::DoneGettingMF, this, &MFProxy::mNEBRequest_DoneGettingMF);
    });
    // Dimensioning the received array as 0 to 0 leaves element 0 as a blank entry, so answers are
    // stored from index 1 on and UBound equals the number received.
    resetReceived();
    ignoring([&] { m_lngHUBInstanceID = MFProxyLinks::GetHUBInstanceIDfromCaller(); });
    // An instance id of 0 from the caller is replaced by 1 before it is handed to the request
    // object.
    if (m_lngHUBInstanceID == 0)
        m_lngHUBInstanceID = 1;
    // Passed over when the request object could not be made; the id is still kept in the proxy.
    ignoring([&] { request().SetLngHUBInstanceID(m_lngHUBInstanceID); });
}

MFProxy::~MFProxy()
{
    // Past the end of the program (the application object gone, statics
    // being destroyed) there is no call trace left to enter.
    std::optional<Traced> t;
    if (QCoreApplication::instance())
        t.emplace(kModule, QStringLiteral("Sub Class_Terminate"));
    if (mNEBRequest) {
        // Disconnecting before the release keeps any event the request object raises while it is
        // released from reaching this proxy as it is being destroyed.
        mNEBRequest->disconnect(this);
        mNEBRequest->Release();
        mNEBRequest.reset();
    }
}

DEDaru::NEBRequest& MFProxy::request() const
{
    // Every server call goes through here: a proxy without a request object raises ObjectNotSet,
    // which each caller's trace or catch then handles.
    if (!mNEBRequest)
        vb::Raise(vb::ErrObjectNotSet);
    return *mNEBRequest;
}

void MFProxy::resetReceived()
{
    m_received.ReDim(0, 0);
}

// ---- Properties ------------------------------------------------------------------

qint32 MFProxy::lngHUBInstanceID()
{
    Traced t(kModule, QStringLiteral("Property (Get) lngHUBInstanceID"));
    return m_lngHUBInstanceID;
}

udtSettingsEntry MFProxy::SettingsEntry(qint32 lngIndex)
{
    Traced t(kModule, QStringLiteral("Property (Get) SettingsEntry"), [&] { return Args().add("lngIndex", lngIndex); });
    udtSettingsEntry entry;
    // A failing read leaves the returned entry empty; index 0 holds the blank entry left by the
    // reset.
    t.step(10, [&] { entry = m_received(lngIndex); });
    return entry;
}

qint32 MFProxy::SettingsEntrySize()
{
    if (gClosingDown)
        return 0;
    Traced t(kModule, QStringLiteral("Property (Get) SettingsEntrySize"));
    qint32 size = 0;
    // UBound is the count of received entries because they start at 1: three answers after a reset
    // give 3.
    t.step(10, [&] { size = qint32(m_received.UBound()); });
    return size;
}

QString MFProxy::strSettingsUserID()
{
    Traced t(kModule, QStringLiteral("Property (Get) strSettingsUserID"));
    return m_strSettingsUserID;
}

void MFProxy::SetStrSettingsUserID(const QString& pstrUserID)
{
    Traced t(kModule, QStringLiteral("Property (Let) strSettingsUserID"),
             [&] { return Args().add("pstrUserID", pstrUserID); });
    // Stored normalised, so "abc " and "ABC" select the same entries in find; the other two id
    // setters work the same way.
    m_strSettingsUserID = normalised(pstrUserID);
}

QString MFProxy::strSettingsAppID()
{
    Traced t(kModule, QStringLiteral("Property (Get) strSettingsAppID"));
    return m_strSettingsAppID;
}

void MFProxy::SetStrSettingsAppID(const QString& pstrAppID)
{
    Traced t(kModule, QStringLiteral("Property (Let) strSettingsAppID"),
             [&] { return Args().add("pstrAppID", pstrAppID); });
    m_strSettingsAppID = normalised(pstrAppID);
}

QString MFProxy::strSettingsModID()
{
    Traced t(kModule, QStringLiteral("Property (Get) strSettingsModID"));
    return m_strSettingsModID;
}

void MFProxy::SetStrSettingsModID(const QString& pstrModID)
{
    Traced t(kModule, QStringLiteral("Property (Let) strSettingsModID"),
             [&] { return Args().add("pstrModID", pstrModID); });
    m_strSettingsModID = normalised(pstrModID);
}

bool MFProxy::booIfHaveSettingsToUpdate()
{
    Traced t(kModule, QStringLiteral("Property (Get) booIfHaveSettingsToUpdate"));
    bool waiting = false;
    // Without a request object, or on any error, the answer is False.
    ignoring([&] {
        if (mNEBRequest)
            waiting = mNEBRequest->booIfHaveSettingsToUpdate();
    });
    return waiting;
}

// ---- Read requests ---------------------------------------------------------------

void MFProxy::assertIdsSet(const QString& procedure) const
{
    // All three ids must be set before any settings request, look-up or update, and each empty one
    // is reported on its own.
    check(!m_strSettingsUserID.isEmpty(), QStringLiteral("Settings UserID must be set first"), procedure);
    check(!m_strSettingsAppID.isEmpty(), QStringLiteral("Settings AppID must be set first"), procedure);
    check(!m_strSettingsModID.isEmpty(), QStringLiteral("Settings ModID must be set first"), procedure);
}

qint32 MFProxy::AddSettingsRequest(const QString& pstrSection, const QString& pstrKey, bool pbooClearPrevious)
{
    if (gClosingDown)
        return 0;
    Traced t(kModule, QStringLiteral("Function AddSettingsRequest"), [&] {
        return Args()
            .add("pstrSection", pstrSection)
            .add("pstrKey", pstrKey)
            .withDefault("pbooClearPrevious", QStringLiteral("<Boolean = False>"));
    });
    // The numbers of a session server that is gone or going: leave quietly.
    t.onError([](const vb::AppError& e) {
        switch (e.Number) {
        case 91:
        case 4098:
        case 196344:
        case -196339: return Handling::Leave;
        default: return Handling::Trap;
        }
    });
    qint32 result = 0;
    // A blank user id means there is no user to ask settings for: the call returns 0 without
    // asserting or sending.
    if (gClosingDown || vb::Trim(m_strSettingsUserID).isEmpty())
        return result;

    const QString procedure = QStringLiteral("addsettingsrequest");
    assertIdsSet(procedure);
    // The 30-character limits apply to the texts as given, before normalising.
    check(pstrSection.size() <= 30, QStringLiteral("Section must be 30 or less chars"), procedure);
    check(pstrKey.size() <= 30, QStringLiteral("Key must be 30 or less chars"), procedure);

    // The request carries only the normalised key parts; value and description stay empty for the
    // answer to fill.
    const udtSettingsEntry se{m_strSettingsUserID, m_strSettingsAppID, m_strSettingsModID, normalised(pstrSection),
                              normalised(pstrKey), {}, {}};
    // When the status step fails and its handler leaves, the request is never sent and 0 is
    // returned.
    if (!t.step(10, [&] {
            status([&] { return entryLine(QStringLiteral("AddSettingsRequest"), se); });
        }))
        return result;
    // The request object's own result, or 0 when the send raised one of the leave numbers above.
    t.step(20, [&] { result = request().AddSettingsRequest(se, pbooClearPrevious); });
    return result;
}

void MFProxy::GetRequestedSettings([[maybe_unused]] bool booWait, [[maybe_unused]] qint32 lngSeconds)
{
    if (gClosingDown)
        return;
    Traced t(kModule, QStringLiteral("Sub GetRequestedSettings"), [] {
        return Args()
            .withDefault("booWait", QStringLiteral("<Boolean = True>"))
            .withDefault("lngSeconds", QStringLiteral("<Long = 3>"));
    });
    if (gClosingDown)
        return;
    // Earlier answers are dropped before the send, so the look-ups see only entries that arrive
    // for this request.
    resetReceived();
    // A failed send is not an error for the caller; the status line says
    // what went wrong, as the answer will never come.
    try {
        request().GetRequestedSettings();
        ignoring([] { status(QStringLiteral("GetRequestedSettings sent to NEB")); });
    } catch (const vb::AppError& e) {
        ignoring([&] { status(0, [&] { return QStringLiteral("GetRequestedSettings failed: ") + e.Description; }); });
    }
}

void MFProxy::mNEBRequest_DoneGettingSettings(const udtSettingsEntry& SE, bool booLastOne)
{
    if (gClosingDown)
        return;
    // After a reset UBound is 0, so the first answer lands at 1, the next at 2, and so on; only an
    // undimensioned array starts at 0.
    const long next = m_received.IsDimensioned() ? m_received.UBound() + 1 : 0;
    m_received.ReDimPreserve(next);
    m_received(next) = SE;
    // Only the last answer reports the count and tells the program through MFProxyLinks that the
    // settings are in; before that, look-ups may see a partial set.
    if (booLastOne) {
        status([&] {
            return QStringLiteral("Receive DoneGettingSettings - Last one - count:") +
                   QString::number(m_received.UBound());
        });
        MFProxyLinks::DoneGettingSettings();
    }
}

// ---- Look-ups ----------------------------------------------------------------------

const udtSettingsEntry* MFProxy::find(const QString& Section, const QString& Key) const
{
    // Returns a pointer into the received array, valid only until the next answer or reset resizes
    // it, or null when nothing was received.
    if (!m_received.IsDimensioned())
        return nullptr;
    // Index 0 is skipped as the reset's blank entry, and the first entry matching all five parts
    // wins, so a later duplicate is never returned.
    for (long i = 1; i <= m_received.UBound(); ++i) {
        const udtSettingsEntry& e = m_received(i);
        if (e.UserID == m_strSettingsUserID && e.AppID == m_strSettingsAppID && e.ModID == m_strSettingsModID &&
            e.Section == Section && e.Key == Key)
            return &e;
    }
    return nullptr;
}

QString MFProxy::strSettingValue(const QString& Section, const QString& Key, const QString& strDefault)
{
    if (gClosingDown)
        return {};
    assertIdsSet(QStringLiteral("strSettingsValue"));
    const QString section = normalised(Section);
    const QString key = normalised(Key);
    // A found entry gives its stored value even when that is empty; only a missing entry falls
    // back to the default.
    if (const udtSettingsEntry* e = find(section, key))
        return e->Value;
    // The fallback is written to the status window only for a non-blank default.
    if (!modZOLEXERequired::IsBlank(strDefault))
        status([&] {
            return QStringLiteral("Done Get strSettingValue  Section>") + section + QStringLiteral("<Key>") + key +
                   QStringLiteral("<value>") + strDefault;
        });
    return strDefault;
}

qint32 MFProxy::lngSettingValue(const QString& Section, const QString& Key, qint32 lngDefault)
{
    if (gClosingDown)
        return 0;
    const QString procedure = QStringLiteral("strSettingsValue");
    assertIdsSet(procedure);
    // Unlike strSettingValue, the key's length is also checked here.
    check(Key.size() <= 30, QStringLiteral("Key must be 30 or less chars"), procedure);
    const QString section = normalised(Section);
    const QString key = normalised(Key);
    if (const udtSettingsEntry* e = find(section, key))
        return vb::CLng(vb::Val(e->Value));
    // Unlike strSettingValue, every fallback is reported, whatever the default.
    status([&] {
        return QStringLiteral("Done lngSettingValue  Section>") + section + QStringLiteral("<Key>") + key +
               QStringLiteral("<value>") + QString::number(lngDefault);
    });
    return lngDefault;
}

QString MFProxy::strSettingDesc(const QString& Section, const QString& Key, const QString& strDefault)
{
    if (gClosingDown)
        return {};
    Traced t(kModule, QStringLiteral("Function strSettingDesc"), [&] {
        return Args().add("section", Section).add("Key", Key).optional("strDefault", strDefault);
    });
    QString result;
    if (!t.step(10, [&] {
            status([&] { return QStringLiteral("Start strSettingDesc  Section:") + Section + QStringLiteral("  Key:") + Key; });
        }))
        return result;
    assertIdsSet(QStringLiteral("strSettingsValue"));
    // Section and key are normalised only for the look-up; the status line above shows them as
    // given.
    const udtSettingsEntry* e = find(normalised(Section), normalised(Key));
    // The description comes from the entry when one is found, otherwise from the default, and the
    // status line below says which.
    result = e ? e->Desc : strDefault;
    t.step(20, [&] {
        status([&] {
            return (e ? QStringLiteral("Done strSettingDesc   desc:")
                      : QStringLiteral("Done strSettingDesc   using default  desc:")) +
                   result;
        });
    });
    return result;
}

// ---- Writes ------------------------------------------------------------------------

qint32 MFProxy::AddSettingsUpdate(const QString& pstrSection, const QString& pstrKey, const QString& pstrvalue,
                                  const QString& pstrDesc, bool pbooClearPrevious)
{
    if (vb::Trim(m_strSettingsUserID).isEmpty())
        return 0;
    const QString procedure = QStringLiteral("AddSettingsUpdate");
    assertIdsSet(procedure);
    // Field limits checked here: user 30, application 16, module 32, section and key 30, value
    // 128; the description has none.
    check(m_strSettingsUserID.size() <= 30, QStringLiteral("Settings UserID must be 30 or less chars"), procedure);
    check(m_strSettingsAppID.size() <= 16, QStringLiteral("Settings AppID must be 16 or less"), procedure);
    check(m_strSettingsModID.size() <= 32, QStringLiteral("Settings ModID must be 32 or less chars"), procedure);
    check(pstrSection.size() <= 30, QStringLiteral("Settings Section must be 30 or less chars"), procedure);
    check(pstrKey.size() <= 30, QStringLiteral("Key must be 30 or less chars"), procedure);
    check(pstrvalue.size() <= 128, QStringLiteral("Value must be 128 or less chars"), procedure);

    bool lost = false;
    // A lost server is found before the entry is built, so it costs one status line and a result
    // of 0.
    ignoring([&] { lost = MFProxyLinks::booLostHUB(); });
    if (lost) {
        ignoring([] { status(kLostLine); });
        return 0;
    }
    // Value and description are sent exactly as given; only the key parts are normalised.
    const udtSettingsEntry se{m_strSettingsUserID, m_strSettingsAppID, m_strSettingsModID, normalised(pstrSection),
                              normalised(pstrKey), pstrvalue, pstrDesc};
    ignoring([&] {
        status([&] { return entryLine(QStringLiteral("AddSettingsUpdate"), se); });
    });
    try {
        // Any failure of the send gives 0, and only the server-unavailable error also writes the
        // lost line.
        return request().AddSettingsUpdate(se, pbooClearPrevious);
    } catch (const vb::AppError& e) {
        if (e.Number == vb::ErrServerUnavailable)
            ignoring([] { status(kLostLine); });
        return 0;
    }
}

void MFProxy::UpdateSettings()
{
    Traced t(kModule, QStringLiteral("Sub UpdateSettings"));
    bool lost = false;
    ignoring([&] { lost = MFProxyLinks::booLostHUB(); });
    // A lost server returns before the done flag is touched.
    if (lost)
        return;
    ignoring([] { status(QStringLiteral("Start  UpdateSettings")); });
    // Cleared before the send and set again only by mNEBRequest_DoneUpdatingSettings, so a send
    // that fails leaves it False.
    DevLib::gbooDoneUpdatingSettings = false;
    try {
        request().UpdateSettings();
        ignoring([] { status(QStringLiteral("Done  UpdateSettings")); });
    } catch (const vb::AppError& e) {
        ignoring([&] { status(0, [&] { return QStringLiteral("UpdateSettings failed: ") + e.Description; }); });
    }
}

void MFProxy::mNEBRequest_DoneUpdatingSettings()
{
    Traced t(kModule, QStringLiteral("Sub mNEBRequest_DoneUpdatingSettings"));
    // Set before the status step, so a failing status line, such as one with no request object to
    // give lngClientSessID, does not keep the flag False.
    DevLib::gbooDoneUpdatingSettings = true;
    t.step(10, [&] {
        status(6, [&] {
            return QStringLiteral("mNEBRequest_DoneUpdatingSettings gbooDoneUpdatingSettings>") +
                   (DevLib::gbooDoneUpdatingSettings ? QStringLiteral("True") : QStringLiteral("False")) +
                   QStringLiteral("<mNEBRequest lngClientSessID>") + QString::number(request().lngClientSessID());
        });
    });
}

// ---- Master-file extracts ------------------------------------------------------------

qint32 MFProxy::ADDMF(const QString& pstrName, const QString& pstrExtraData, const QString& pstrNameSuffix)
{
    if (gClosingDown)
        return 0;
    Traced t(kModule, QStringLiteral("Function ADDMF"),
             [&] { return Args().add("pstrName", pstrName).add("pstrExtraData", pstrExtraData); });
    qint32 result = 0;
    // The request object's result, or 0 when the step fails.
    t.step(10, [&] { result = request().ADDMF(pstrName, pstrExtraData, pstrNameSuffix); });
    return result;
}

void MFProxy::LoadCtlFromMF(QString pstrListName, QObject* ctl, const ZOLCollectionPtr& pcolData, int flags)
{
    if (gClosingDown)
        return;
    Traced t(kModule, QStringLiteral("Sub LoadCtlFromMF"), [&] {
        return Args()
            .add("pstrListName", pstrListName)
            .object("ctl", QStringLiteral("Control"))
            .object("pcolData", QStringLiteral("ZOLCollection"))
            .object("flags", QStringLiteral("enumListLoadFlags"));
    });
    try {
        // A null or empty set, or one lacking either the ITEM_DATA or the TAG_DATA entry, leaves
        // the control untouched and only writes a status line.
        if (!pcolData || pcolData->Count() == 0) {
            status([&] { return QStringLiteral("Collection was empty for ") + pstrListName + QStringLiteral(" in LoadCtlFromMF"); });
            return;
        }
        if (!pcolData->Exists(kItemData) || !pcolData->Exists(kTagData)) {
            status([&] { return QStringLiteral("Tags or items for ") + pstrListName + QStringLiteral(" in LoadCtlFromMF"); });
            return;
        }
        // Both entries must be text arrays; anything else raises a type mismatch, which the catch
        // below reduces to a status line.
        QStringList items = textArray(pcolData->Item(kItemData));
        QStringList tags = textArray(pcolData->Item(kTagData));

        QString first;
        // llfNone, llfAll and llfBlank put "*None", "*All" or a single blank in front of both
        // lists; any other value leaves first null, so the lists load as extracted.
        switch (flags) {
        case llfNone: first = QStringLiteral("*None"); break;
        case llfAll: first = QStringLiteral("*All"); break;
        case llfBlank: first = QStringLiteral(" "); break;
        default: break;
        }
        if (!first.isNull()) {
            for (QStringList* list : {&items, &tags}) {
                // One more element at the top, everything one place up, the
                // first row in front.
                vb::VbArray<QString> grown(0, list->size());
                // Worked example: items X, Y become X, Y, "" in the grown array; the shift up
                // gives "", X, Y; and the first row makes "*All", X, Y.
                for (qsizetype i = 0; i < list->size(); ++i)
                    grown(long(i)) = list->at(i);
                ShiftArray(grown, safUp, 1);
                grown(0) = first;
                *list = QStringList(grown.begin(), grown.end());
            }
        }
        if (!ctl)
            vb::Raise(vb::ErrObjectNotSet);
        // The control is reached by name through Qt's meta-object system, so it must offer
        // LoadListAndTags as a slot or invokable method taking two text lists; otherwise the call
        // raises not supported.
        if (!QMetaObject::invokeMethod(ctl, "LoadListAndTags", Qt::DirectConnection, Q_ARG(QStringList, items),
                                       Q_ARG(QStringList, tags)))
            vb::Raise(vb::ErrNotSupported);
    } catch (const vb::AppError&) {
        status(QStringLiteral("LoadCtlFromMF - Problems"));
    }
}

void MFProxy::SetupMF(const QString& pstrMFName, const QString& pstrSaveMFName,
                      const ZOLCollectionPtr& pcolselectionparms, const QVariant& pstrSortFieldName1,
                      const QString& pstrSortAlpha1, const QString& pstrSortASC1, const QString& pstrSortFieldName2,
                      const QString& pstrSortAlpha2, const QString& pstrSortASC2, const QString& pstrSortFieldName3,
                      const QString& pstrSortAlpha3, const QString& pstrSortASC3, const QString& pstrKeyFieldName,
                      const QString& pMFNameSuffix)
{
    if (gClosingDown)
        return;
    Traced t(kModule, QStringLiteral("Sub SetupMF"), [&] {
        Args a;
        a.add("pstrMFName", pstrMFName)
            .add("pstrSaveMFName", pstrSaveMFName)
            .object("pcolselectionparms", QStringLiteral("ZOLCollection"));
        // A sort field whose type number appears in this text (a text gives 8) is traced as text;
        // an object (9), an empty value (0) or a text list (8200) is traced as "<Variant>".
        if (QStringLiteral("23456781117").contains(QString::number(varType(pstrSortFieldName1))))
            a.optional("pstrSortFieldName1", vb::CStr(pstrSortFieldName1));
        else
            a.add("pstrSortFieldName1", QStringLiteral("<Variant>"));
        return a.optional("pstrSortAlpha1", pstrSortAlpha1)
            .optional("pstrSortASC1", pstrSortASC1)
            .optional("pstrSortFieldName2", pstrSortFieldName2)
            .optional("pstrSortAlpha2", pstrSortAlpha2)
            .optional("pstrSortASC2", pstrSortASC2)
            .optional("pstrSortFieldName3", pstrSortFieldName3)
            .optional("pstrSortAlpha3", pstrSortAlpha3)
            .optional("pstrSortASC3", pstrSortASC3)
            .optional("pstrKeyFieldName", pstrKeyFieldName)
            .optional("pmfnamesuffix", pMFNameSuffix);
    });
    if (!t.step(10, [&] {
            // A missing first sort field is only asserted; a failing step ends the call before the
            // set is touched.
            zol::KernelApp().Assertions.Assert(!isNoValue(pstrSortFieldName1),
                                               QStringLiteral("Missing SortFieldName1 value"),
                                               DevLib::SourceName(kModule, QStringLiteral("SetupMF")));
        }))
        return;
    // Parameters are added to the caller's own set, which keeps them after the call.
    const ZOLCollectionPtr& set = pcolselectionparms;
    try {
        // The key field and the second sort group are optional, the third group is looked at only
        // when the second is given, and each group's three entries are added together.
        if (pstrKeyFieldName != NoValue)
            addTo(set, pstrKeyFieldName, QStringLiteral("KeyFieldName"));
        addTo(set, pstrSortFieldName1, QStringLiteral("SortFieldName1"));
        addTo(set, pstrSortAlpha1, QStringLiteral("SortAlpha1"));
        addTo(set, pstrSortASC1, QStringLiteral("SortASC1"));
        if (pstrSortFieldName2 != NoValue) {
            addTo(set, pstrSortFieldName2, QStringLiteral("SortFieldName2"));
            addTo(set, pstrSortAlpha2, QStringLiteral("SortAlpha2"));
            addTo(set, pstrSortASC2, QStringLiteral("SortASC2"));
            if (pstrSortFieldName3 != NoValue) {
                addTo(set, pstrSortFieldName3, QStringLiteral("SortFieldName3"));
                addTo(set, pstrSortAlpha3, QStringLiteral("SortAlpha3"));
                addTo(set, pstrSortASC3, QStringLiteral("SortASC3"));
            }
        }
        addTo(set, pstrMFName, QStringLiteral("MFName"));
        // A suffix made only of blanks is left out.
        if (!vb::RTrim(pMFNameSuffix).isEmpty())
            addTo(set, pMFNameSuffix, QStringLiteral("MFNameSuffix"));
        addTo(set, pstrSaveMFName, QStringLiteral("SaveMFName"));
        // Any error while adding or sending, including a null set, ends in the status line below
        // and never reaches the caller.
        request().SetupMF(set);
    } catch (const vb::AppError&) {
        status(QStringLiteral("SetupMF - Problem setting extract paramaters"));
    }
}

QVariant MFProxy::ReturnMFAsArray(const ZOLCollectionPtr& pcolselectionparms)
{
    if (gClosingDown)
        return {};
    Traced t(kModule, QStringLiteral("Function ReturnMFAsArray"),
             [] { return Args().object("pcolselectionparms", QStringLiteral("ZOLCollection")); });
    // A failed extract gives nothing: handing the parameter set back would
    // let the caller store it as if it were the extract.
    try {
        return request().ReturnMFAsArray(pcolselectionparms, false);
    } catch (const vb::AppError&) {
        status(QStringLiteral("ReturnMFAsArray - Problem setting extract paramaters"));
        return {};
    }
}

ZOLCollectionPtr MFProxy::ReturnMFAsCollection(const ZOLCollectionPtr& pcolselectionparms)
{
    if (gClosingDown)
        return nullptr;
    Traced t(kModule, QStringLiteral("Function ReturnMFAsCollection"),
             [] { return Args().object("pcolselectionparms", QStringLiteral("ZOLCollection")); });
    try {
        // Gives null on failure, as ReturnMFAsArray gives an empty value.
        return request().ReturnMFAsCollection(pcolselectionparms);
    } catch (const vb::AppError&) {
        status(QStringLiteral("ReturnMFAsCollection - Problem setting extract paramaters"));
        return nullptr;
    }
}

void MFProxy::GetRequestedMF(bool booRefreshFile)
{
    if (gClosingDown)
        return;
    Traced t(kModule, QStringLiteral("Sub GetRequestedMF"));
    t.step(10, [&] { request().GetRequestedMF(booRefreshFile); });
}

ZOLCollectionPtr MFProxy::GetMF(const QString& pstrName)
{
    if (gClosingDown)
        return nullptr;
    Traced t(kModule, QStringLiteral("Function GetMF"), [&] { return Args().add("pstrName", pstrName); });
    ZOLCollectionPtr result;
    // Null when the step fails.
    t.step(10, [&] { result = request().GetMF(pstrName); });
    return result;
}

udtSelection MFProxy::SetSelection(const QString& strFieldName, const QString& strSelectValue, qint32 lngPosInField,
                                   qint32 lngLength, const QString& strFormat, bool booEqualToValue)
{
    if (gClosingDown)
        return {};
    Traced t(kModule, QStringLiteral("Function SetSelection"), [&] {
        return Args()
            .add("strFieldName", strFieldName)
            .add("strSelectValue", strSelectValue)
            .add("lngPosInField", lngPosInField)
            .add("lngLength", lngLength)
            .optional("strFormat", strFormat)
            .withDefault("booEqualToValue", QStringLiteral("<Boolean = True>"));
    });
    // No server call: the selection is only built from the arguments, in their order.
    return {strFieldName, strSelectValue, lngPosInField, lngLength, strFormat, booEqualToValue};
}

udtListDisplay MFProxy::SetListDisplay(const QString& strFieldName1, qint32 lngStart1, qint32 lngLen1,
                                       const QString& strDelimiter1, const QString& strFormat1,
                                       const QString& strFieldName2, qint32 lngStart2, qint32 lngLen2,
                                       const QString& strDelimiter2, const QString& strFormat2,
                                       const QString& strFieldName3, qint32 lngStart3, qint32 lngLen3,
                                       const QString& strDelimiter3, const QString& strFormat3,
                                       const QString& strFieldName4, qint32 lngStart4, qint32 lngLen4,
                                       const QString& strDelimiter4, const QString& strFormat4)
{
    if (gClosingDown)
        return {};
    Traced t(kModule, QStringLiteral("Function SetListDisplay"), [&] {
        const QString zero = QStringLiteral("<Long = 0>");
        return Args()
            .add("strFieldName1", strFieldName1)
            .add("lngStart1", lngStart1)
            .add("lngLen1", lngLen1)
            .optional("strDelimiter1", strDelimiter1)
            .optional("strFormat1", strFormat1)
            .optional("strFieldName2", strFieldName2)
            .withDefault("lngStart2", zero)
            .withDefault("lngLen2", zero)
            .optional("strDelimiter2", strDelimiter2)
            .optional("strFormat2", strFormat2)
            .optional("strFieldName3", strFieldName3)
            .withDefault("lngStart3", zero)
            .withDefault("lngLen3", zero)
            .optional("strDelimiter3", strDelimiter3)
            .optional("strFormat3", strFormat3)
            .optional("strFieldName4", strFieldName4)
            .withDefault("lngStart4", zero)
            .withDefault("lngLen4", zero)
            .optional("strDelimiter4", strDelimiter4)
            .optional("strformat4", strFormat4);
    });
    // Only builds the display description from the four field groups; nothing is sent.
    return {strFieldName1, lngStart1, lngLen1, strDelimiter1, strFormat1, strFieldName2, lngStart2,
            lngLen2,       strDelimiter2, strFormat2, strFieldName3, lngStart3, lngLen3, strDelimiter3,
            strFormat3,    strFieldName4, lngStart4, lngLen4, strDelimiter4, strFormat4};
}

void MFProxy::ShiftArray(vb::VbArray<QString>& strArray, int direction, qint32 lngSlots)
{
    if (gClosingDown)
        return;
    Traced t(kModule, QStringLiteral("Sub ShiftArray"), [&] {
        return Args()
            .array("strArray")
            .object("direction", QStringLiteral("enumShiftArrayFlags"))
            .add("lngSlots", lngSlots);
    });
    t.step(10, [&] {
        // Each pass moves every element one place. Up copies from the top down so nothing is
        // overwritten: the top element is lost and the bottom one becomes empty. Down does the
        // mirror, and with both flags a pass does up, then down. For example, a, b, c shifted up
        // by 1 give "", a, b.
        for (qint32 pass = 1; pass <= lngSlots; ++pass) {
            const long lower = strArray.LBound();
            const long upper = strArray.UBound();
            if (direction & safUp) {
                for (long k = upper - 1; k >= lower; --k)
                    strArray(k + 1) = strArray(k);
                strArray(lower) = QString();
            }
            if (direction & safDown) {
                for (long k = lower + 1; k <= upper; ++k)
                    strArray(k - 1) = strArray(k);
                strArray(upper) = QString();
            }
        }
    });
}

void MFProxy::mNEBRequest_DoneGettingMF()
{
    if (gClosingDown)
        return;
    Traced t(kModule, QStringLiteral("Sub mNEBRequest_DoneGettingMF"));
    // The extract is ready, and the program is told through MFProxyLinks.
    t.step(10, [] { MFProxyLinks::DoneGettingMF(); });
}

namespace libMain {

MFProxy& settings()
{
    // With no global proxy this raises ObjectNotSet instead of handing out a null reference.
    if (!libMain::gMF)
        vb::Raise(vb::ErrObjectNotSet);
    return *libMain::gMF;
}

}  // namespace libMain
