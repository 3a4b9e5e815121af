/*
 * Wraps the session server's objects as thin proxies over one HubLink. Each method sends its
 * member name with a kind ("get", "let" or "call") and its arguments through HubObject::call,
 * which blocks until the server answers. By-reference results come back in a list and are copied
 * into the caller's arguments. Events from the link are filtered by object name and handed to each
 * class's onEvent, which turns them into Qt signals. NEBRequest also remembers the number of its
 * latest settings send, so that answers to older sends are dropped.
 */
#include "platform/session/DEDaru.h"

#include "platform/os/EntryGuard.h"
#include "runtime/AppError.h"

using zol::ZOLCollection;
using zol::ZOLCollectionPtr;
using zol::hub::HubLink;

namespace DEDaru {

namespace {
// These are the three kinds passed to HubObject::call: read a member, assign a member, or invoke a
// method.
const QString kGet = QStringLiteral("get");
const QString kLet = QStringLiteral("let");
const QString kCall = QStringLiteral("call");

// Wraps a collection pointer so it can travel in a QVariantList argument.
QVariant set(const ZOLCollectionPtr& c)
{
    return QVariant::fromValue(c);
}

// A result that must be a keyed set: no object passes, anything else is a
// type mismatch.
ZOLCollectionPtr asSet(const QVariant& v)
{
    // An invalid variant is how "no object" arrives from the server, so colTaskSecForYear and
    // GetMF can return null without raising.
    if (!v.isValid())
        return nullptr;
    ZOLCollectionPtr c = zol::AsCollection(v);
    if (!c)
        vb::Raise(vb::ErrTypeMismatch, QStringLiteral("DEDaru"));
    return c;
}
}  // namespace

// ---- Common ------------------------------------------------------------------

HubObject::HubObject(QString object, std::shared_ptr<HubLink> link)
    : m_object(std::move(object)), m_link(std::move(link))
{
    // Every object on the shared link receives every EventArrived, so the object name routes each
    // event. The m_link test keeps a released object silent.
    connect(m_link.get(), &HubLink::EventArrived, this,
            [this](const QString& obj, const QString& name, const QVariantList& args, qint64 batch) {
                if (obj == m_object && m_link)
                    zol::Guarded([&] { onEvent(name, args, batch); });
            });
}

// Disconnects before resetting, so no event reaches this object afterwards. A second Release finds
// a null link and does nothing.
void HubObject::Release()
{
    if (m_link)
        m_link->disconnect(this);
    m_link.reset();
}

QVariant HubObject::call(const QString& kind, const QString& member, const QVariantList& args, QVariantList* byref)
{
    if (!m_link)
        vb::Raise(vb::ErrObjectNotSet, QStringLiteral("DEDaru"));
    // Keep the link for the length of the call, whatever happens to this object.
    const auto link = m_link;
    // When byref is given, it receives the argument list as the server left it. Callers read their
    // by-reference positions from it.
    return link->Call(m_object, kind, member, args, byref);
}

// ---- Message object ----------------------------------------------------------

std::shared_ptr<NEBMessage> NEBMessage::New()
{
    // Uses the process's shared link, so every object made this way shares one admission.
    return New(zol::hub::SharedLink());
}

std::shared_ptr<NEBMessage> NEBMessage::New(std::shared_ptr<HubLink> link)
{
    // make gives the pointer a deleteLater deleter, so an event handler can drop the last owner
    // safely.
    return make<NEBMessage>(std::move(link));
}

NEBMessage::NEBMessage(std::shared_ptr<HubLink> link) : HubObject(QStringLiteral("message"), std::move(link)) {}

QVariant NEBMessage::Get(const QString& name)
{
    return call(kGet, name);
}

void NEBMessage::Let(const QString& name, const QVariant& value)
{
    call(kLet, name, {value});
}

bool NEBMessage::SetNormalProgramInstanceID(const QString& strSessID)
{
    return call(kCall, QStringLiteral("SetNormalProgramInstanceID"), {strSessID}).toBool();
}

void NEBMessage::MessageToNEB(const ZOLCollectionPtr& zcolMTXParmsTo, const ZOLCollectionPtr& zcolMTXParmsFrom)
{
    QVariantList out;
    // The server hands back the arguments in out. Index 1 is the second argument, the reply set.
    call(kCall, QStringLiteral("MessageToNEB"), {set(zcolMTXParmsTo), set(zcolMTXParmsFrom)}, &out);
    // The reply set is the caller's object: fill it in place, as the server
    // filled the set it was handed by reference.
    const ZOLCollectionPtr reply = zol::AsCollection(out.value(1));
    // When the caller passed no set, or the server returned none, the caller's set is left
    // untouched. Otherwise the 1-based loop copies each item with its key, keeping order. For
    // example, a reply of two items gives Add(Item(1), Key(1)) and then Add(Item(2), Key(2)).
    if (zcolMTXParmsFrom && reply) {
        zcolMTXParmsFrom->Clear();
        for (int i = 1; i <= reply->Count(); ++i)
            zcolMTXParmsFrom->Add(reply->Item(i), reply->Key(i));
    }
}

QString NEBMessage::GetServerIPFromModuleName(const QString& strApp, const QString& strModule,
                                              const QVariant& strIPDefault)
{
    return call(kCall, QStringLiteral("GetServerIPFromModuleName"), {strApp, strModule, strIPDefault}).toString();
}

QString NEBMessage::GetServerPortFromModuleName(const QString& strApp, const QString& strModule,
                                                const QVariant& strPortDefault)
{
    return call(kCall, QStringLiteral("GetServerPortFromModuleName"), {strApp, strModule, strPortDefault}).toString();
}

bool NEBMessage::booHUBSessComboUsed()
{
    return call(kCall, QStringLiteral("booHUBSessComboUsed")).toBool();
}

ZOLCollectionPtr NEBMessage::colTaskSecForYear(const QString& theyear)
{
    return asSet(call(kGet, QStringLiteral("colTaskSecForYear"), {theyear}));
}

ZOLCollectionPtr NEBMessage::colModuleSecForYear(const QString& theyear)
{
    return asSet(call(kGet, QStringLiteral("colModuleSecForYear"), {theyear}));
}

void NEBMessage::HelpAddRequest(const QString& strcommand, const QString& strManual_Video,
                                const QString& strKey_Program, const QString& strKeyType_mt_mf_po_us_rp_rx)
{
    call(kCall, QStringLiteral("HelpAddRequest"),
         {strcommand, strManual_Video, strKey_Program, strKeyType_mt_mf_po_us_rp_rx});
}

void NEBMessage::HelpAddRequestEx(const QVariant& helpDlgMode, const QVariant& manual, const QVariant& helpKey,
                                  const QVariant& keyType)
{
    call(kCall, QStringLiteral("HelpAddRequestEx"), {helpDlgMode, manual, helpKey, keyType});
}

void NEBMessage::HelpFindKey(const QString& strManual_Video, const QString& strKey_Program,
                             const QString& strKeyType_mt_mf_po_us_rp_rx, QString& strKeyFull)
{
    QVariantList out;
    call(kCall, QStringLiteral("HelpFindKey"),
         {strManual_Video, strKey_Program, strKeyType_mt_mf_po_us_rp_rx, strKeyFull}, &out);
    // Position 3 is the fourth argument. If out is shorter than that, value(3) is an invalid
    // QVariant and strKeyFull becomes empty.
    strKeyFull = out.value(3).toString();
}

void NEBMessage::HelpFindKeyEx(const QVariant& manual, const QVariant& helpKey, const QVariant& keyType,
                               QVariant& fullKey)
{
    QVariantList out;
    call(kCall, QStringLiteral("HelpFindKeyEx"), {manual, helpKey, keyType, fullKey}, &out);
    // The same by-reference position as HelpFindKey, copied as a QVariant. A missing entry leaves
    // fullKey invalid.
    fullKey = out.value(3);
}

QString NEBMessage::ProcessRequestForUSERSEC(const QString& strRequestedProgram, qint32 lngStart, qint32 lngLength)
{
    return call(kCall, QStringLiteral("ProcessRequestForUSERSEC"), {strRequestedProgram, lngStart, lngLength})
        .toString();
}

void NEBMessage::onEvent(const QString& name, const QVariantList& args, qint64)
{
    // Any other event name for the message object is ignored.
    if (name != QLatin1String("MessageFromNEB"))
        return;
    ZOLCollectionPtr c = zol::AsCollection(args.value(0));
    // A missing argument, or one that is not a collection, becomes a new empty collection, so
    // receivers never get null.
    emit MessageFromNEB(c ? c : ZOLCollection::New());
}

// ---- Request object ----------------------------------------------------------

std::shared_ptr<NEBRequest> NEBRequest::New()
{
    return New(zol::hub::SharedLink());
}

std::shared_ptr<NEBRequest> NEBRequest::New(std::shared_ptr<HubLink> link)
{
    return make<NEBRequest>(std::move(link));
}

NEBRequest::NEBRequest(std::shared_ptr<HubLink> link) : HubObject(QStringLiteral("request"), std::move(link)) {}

void NEBRequest::SetLngHUBInstanceID(qint32 id)
{
    // The instance id is assigned as a member ("let"), not through a method call.
    call(kLet, QStringLiteral("lngHUBInstanceID"), {id});
}

bool NEBRequest::booIfHaveSettingsToUpdate()
{
    return call(kGet, QStringLiteral("booIfHaveSettingsToUpdate")).toBool();
}

qint32 NEBRequest::lngClientSessID()
{
    return call(kGet, QStringLiteral("lngClientSessID")).toInt();
}

qint32 NEBRequest::AddSettingsUpdate(const udtSettingsEntry& SE, bool pbooClearPrevious)
{
    return call(kCall, QStringLiteral("AddSettingsUpdate"), {QVariant::fromValue(SE), pbooClearPrevious}).toInt();
}

void NEBRequest::UpdateSettings()
{
    call(kCall, QStringLiteral("UpdateSettings"));
}

qint32 NEBRequest::AddSettingsRequest(const udtSettingsEntry& SE, bool pbooClearPrevious)
{
    return call(kCall, QStringLiteral("AddSettingsRequest"), {QVariant::fromValue(SE), pbooClearPrevious}).toInt();
}

// Any events carrying a smaller number than the one stored here are dropped by onEvent. An answer
// with no number converts to 0.
void NEBRequest::GetRequestedSettings()
{
    // The server numbers every send; its answer's events carry the number.
    m_latestSend = call(kCall, QStringLiteral("GetRequestedSettings")).toLongLong();
}

qint32 NEBRequest::ADDMF(const QString& pstrName, const QString& pstrExtraData, const QString& pstrNameSuffix)
{
    return call(kCall, QStringLiteral("ADDMF"), {pstrName, pstrExtraData, pstrNameSuffix}).toInt();
}

void NEBRequest::SetupMF(const ZOLCollectionPtr& pcolselectionparms)
{
    call(kCall, QStringLiteral("SetupMF"), {set(pcolselectionparms)});
}

ZOLCollectionPtr NEBRequest::ReturnMFAsCollection(const ZOLCollectionPtr& pcolselectionparms)
{
    const ZOLCollectionPtr c = asSet(call(kCall, QStringLiteral("ReturnMFAsCollection"), {set(pcolselectionparms)}));
    // Unlike GetMF, a missing set raises 91 here. A value that is not a set has already raised a
    // type mismatch in asSet.
    if (!c)
        vb::Raise(vb::ErrObjectNotSet, QStringLiteral("DEDaru"));
    return c;
}

QVariant NEBRequest::ReturnMFAsArray(const ZOLCollectionPtr& pcolselectionparms, bool booFlag)
{
    // The server's value passes back unconverted for the caller to unpack.
    return call(kCall, QStringLiteral("ReturnMFAsArray"), {set(pcolselectionparms), booFlag});
}

ZOLCollectionPtr NEBRequest::GetMF(const QString& pstrName)
{
    return asSet(call(kCall, QStringLiteral("GetMF"), {pstrName}));
}

void NEBRequest::GetRequestedMF(bool booRefreshFile)
{
    call(kCall, QStringLiteral("GetRequestedMF"), {booRefreshFile});
}

void NEBRequest::onEvent(const QString& name, const QVariantList& args, qint64 batch)
{
    if (name == QLatin1String("DoneGettingSettings")) {
        // For example, sends numbered 3 and then 4: an event with batch 3 that arrives after
        // m_latestSend became 4 is dropped, even its last one. Batch 4 and higher pass. Before any
        // send, m_latestSend is 0, so every batch from 0 up passes.
        if (batch < m_latestSend)
            return;  // superseded by a newer send
        // Argument 0 is the entry and argument 1 the last-one flag. Missing arguments give a
        // default entry and false.
        emit DoneGettingSettings(args.value(0).value<udtSettingsEntry>(), args.value(1).toBool());
    } else if (name == QLatin1String("DoneUpdatingSettings")) {
        emit DoneUpdatingSettings();
    } else if (name == QLatin1String("DoneGettingMF")) {
        emit DoneGettingMF();
    }
}

// ---- Session storage ---------------------------------------------------------

std::shared_ptr<SessionStorage> SessionStorage::New()
{
    // Unlike the other two classes, there is no overload taking a link, so storage always uses the
    // shared one.
    return make<SessionStorage>(zol::hub::SharedLink());
}

// Its onEvent is empty, so events addressed to "storage" are received and ignored.
SessionStorage::SessionStorage(std::shared_ptr<HubLink> link) : HubObject(QStringLiteral("storage"), std::move(link))
{
}

}  // namespace DEDaru
