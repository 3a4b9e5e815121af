#include "support/FakeHub.h"

#include "runtime/AppError.h"
#include "runtime/ZOLCollection.h"

namespace zol::hub {

std::shared_ptr<FakeHubLink> FakeHubLink::Install(const QJsonObject& config)
{
    std::shared_ptr<FakeHubLink> link(new FakeHubLink(HubConfig::Parse(config)));
    // The factory holds only a weak pointer, so it does not keep the link alive; once the link is
    // gone or killed, it raises ErrServerUnavailable.
    std::weak_ptr<FakeHubLink> weak = link;
    linkFactorySeam.set([weak]() -> std::shared_ptr<HubLink> {
        const auto l = weak.lock();
        if (!l || l->m_dead)
            throw vb::AppError(vb::ErrServerUnavailable, QStringLiteral("DEDaru"));
        return l;
    });
    DropSharedLink();
    return link;
}

FakeHubLink::FakeHubLink(HubConfig config) : m_core(std::move(config))
{
    m_client = m_core.Connect();
    m_controlClient = m_core.Connect();
    // Only calls from the tested client are recorded, so control calls stay out of Calls.
    m_core.journal = [this](const QJsonObject& call) {
        if (call.value(QStringLiteral("client")).toInt() == m_client)
            Calls.append(call);
    };
}

void FakeHubLink::FailNext(const QString& member, long number)
{
    // The key is lower-cased, as Exchange lower-cases the member it looks up, so case does not
    // matter.
    m_failures.insert(member.toLower(), number);
}

void FakeHubLink::Kill()
{
    // After this, Exchange raises a lost connection and the factory refuses the link.
    m_dead = true;
}

QJsonObject FakeHubLink::Exchange(const QJsonObject& call)
{
    if (m_dead)
        RaiseLost(QStringLiteral("the session server's process is gone"));
    const QString member = m_failures.isEmpty() ? QString() : call.value(QStringLiteral("member")).toString().toLower();
    if (!m_failures.isEmpty() && m_failures.contains(member)) {
        // take removes the entry, so the failure hits one call only. That call never reaches the
        // core and is not recorded, and the reply echoes the call's id.
        const long number = m_failures.take(member);
        return QJsonObject{{QStringLiteral("reply"), call.value(QStringLiteral("call"))},
                           {QStringLiteral("error"), QJsonObject{{QStringLiteral("number"), qint64(number)},
                                                                 {QStringLiteral("description"), vb::ErrorText(number)}}}};
    }
    HubCore::Result r;
    try {
        r = m_core.Handle(m_client, call);
    } catch (const ProtocolError& e) {
        // A protocol error from the core surfaces as a lost connection.
        RaiseLost(e.text());
    }
    route(r.events);
    return r.reply;
}

void FakeHubLink::route(const QList<HubCore::Outgoing>& events)
{
    // Events for the control client are dropped; only the tested client's events are queued.
    for (const HubCore::Outgoing& o : events)
        if (o.client == m_client)
            QueueEvent(o.frame);
}

QVariant FakeHubLink::control(const QString& member, const QVariantList& args)
{
    const HubCore::Result r = m_core.Handle(
        m_controlClient, QJsonObject{{QStringLiteral("call"), 1}, {QStringLiteral("object"), QStringLiteral("control")},
                                     {QStringLiteral("kind"), QStringLiteral("call")},
                                     {QStringLiteral("member"), member}, {QStringLiteral("args"), EncodeArgs(args)}});
    // An error reply becomes an AppError with source "zolhub".
    if (r.reply.contains(QStringLiteral("error")))
        throw vb::AppError(long(r.reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("number")).toInteger()),
                           QStringLiteral("zolhub"),
                           r.reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("description")).toString());
    route(r.events);
    return DecodeValue(r.reply.value(QStringLiteral("value")));
}

void FakeHubLink::Send(const ZOLCollectionPtr& set)
{
    control(QStringLiteral("send"), {0, QVariant::fromValue(set)});
}

void FakeHubLink::SetValue(const QString& name, const QVariant& value)
{
    control(QStringLiteral("set"), {0, name, value});
}

void FakeHubLink::MasterFiles()
{
    control(QStringLiteral("master-files"), {0});
}

}  // namespace zol::hub
