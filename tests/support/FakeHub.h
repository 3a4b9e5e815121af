#pragma once
// An in-process session server for unit tests: the stand-in's own logic
// (HubCore) behind a link that needs no socket. Values travel through the
// same frames as over the socket, so sets are copies, as they are across
// processes. Tests can make a call fail with a chosen error, raise the
// launcher's commands and kill the server.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <memory>

#include "hub/HubCore.h"
#include "protocol/HubLink.h"

namespace zol::hub {

class FakeHubLink : public HubLink {
    Q_OBJECT
public:
    // Makes this the process's link (SharedLink hands it out) until another
    // factory is installed.
    static std::shared_ptr<FakeHubLink> Install(const QJsonObject& config = DemoConfig());

    HubCore& Core() { return m_core; }
    // The next call of `member` (any object) fails with `number`.
    void FailNext(const QString& member, long number);
    // The server's process is gone: every later call, and every new link,
    // raises 462.
    void Kill();

    // As `zolhub send`, `zolhub set` and `zolhub master-files` do.
    void Send(const ZOLCollectionPtr& set);
    void SetValue(const QString& name, const QVariant& value);
    void MasterFiles();

    // Every call this link made, masked as in zolhub's journal.
    QList<QJsonObject> Calls;

protected:
    QJsonObject Exchange(const QJsonObject& call) override;

private:
    explicit FakeHubLink(HubConfig config);
    QVariant control(const QString& member, const QVariantList& args);
    void route(const QList<HubCore::Outgoing>& events);

    HubCore m_core;
    int m_client = 0;
    int m_controlClient = 0;
    QHash<QString, long> m_failures;
    bool m_dead = false;
};

}  // namespace zol::hub
