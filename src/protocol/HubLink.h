#pragma once
// The program's one link to the session server. A call blocks until its own
// reply arrives, within a time limit, and runs no events meanwhile; events
// the server raises are queued and delivered through the event loop
// afterwards, one per turn, never inside the call that caused them.
//
// Errors of a call: the server's own (440 when the link is not admitted to
// a session, ...) come back with their numbers; no server to connect to, a
// lost link and a call past its time limit raise 462, and the link counts as
// lost from then on.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "protocol/HubProtocol.h"
#include "runtime/Seam.h"
#include "runtime/ProgramState.h"

namespace zol::hub {

class HubLink : public QObject, public std::enable_shared_from_this<HubLink> {
    Q_OBJECT
public:
    ~HubLink() override;

    // Calls `member` of the server's `object` ("message", "request",
    // "storage" or "control"); `kind` is "get", "let" or "call". When
    // `byref` is given it receives the arguments as the server handed them
    // back (the server may change arguments passed by reference).
    QVariant Call(const QString& object, const QString& kind, const QString& member,
                  const QVariantList& args = {}, QVariantList* byref = nullptr);

    bool IsLost() const { return m_lost; }
    // Why the link was lost, as first seen ("the session server closed the
    // link", "no answer within 10000 ms", ...); empty while it lives.
    QString LostWhy() const { return m_lostWhy; }
    // The reason the server gave when it refused the link (a refusal frame);
    // empty when it gave none.
    QString RefusedWhy() const { return m_refusedWhy; }
    // Takes note, without waiting, of a link the server has closed since.
    virtual void Poll() {}
    int PendingEvents() const { return int(m_events.size()); }

    // The time limit of one call, for every link of the process.
    static int CallTimeoutMs();
    static void SetCallTimeoutMs(int ms);

signals:
    // `batch` is the number of the send an answer belongs to (-1 for events
    // that belong to none).
    void EventArrived(const QString& object, const QString& name, const QVariantList& args, qint64 batch);

protected:
    HubLink() = default;
    // Sends one call frame and returns its reply frame; raises 462 through
    // RaiseLost when the link fails.
    virtual QJsonObject Exchange(const QJsonObject& call) = 0;
    virtual void Close() {}

    // Takes an event frame from the server; raises ProtocolError for a
    // malformed one.
    void QueueEvent(const QJsonObject& frame);
    // Takes a refusal frame from the server: the link is lost, for the
    // reason it gives.
    void TakeRefusal(const QJsonObject& frame);
    // The first reason given is the one kept.
    void MarkLost(const QString& why);
    [[noreturn]] void RaiseLost(const QString& why);

private:
    struct PendingEvent {
        QString object;
        QString name;
        QVariantList args;
        qint64 batch = -1;
    };
    void deliverOne();
    QJsonObject callObject(qint64 id, const QString& object, const QString& kind, const QString& member,
                           const QVariantList& args);

    // Call objects of argument-less calls by member (see callObject).
    struct KeptCall {
        QString object;
        QString kind;
        QJsonObject call;
    };
    QHash<QString, KeptCall> m_kept;
    QList<PendingEvent> m_events;
    bool m_lost = false;
    QString m_lostWhy;
    QString m_refusedWhy;
    qint64 m_nextId = 0;
};

// A link over the local socket of a running zolhub.
class LocalHubLink : public HubLink {
    Q_OBJECT
public:
    // Raises 462 when nothing listens there or the socket's folder is not a
    // private folder of this user.
    static std::shared_ptr<LocalHubLink> Connect(const QString& socketPath);

protected:
    QJsonObject Exchange(const QJsonObject& call) override;
    void Close() override;
    void Poll() override;

public:
    ~LocalHubLink() override;

private:
    LocalHubLink() = default;
    void drain();
    qint64 sendFirst(const QByteArray& frame);

    QLocalSocket m_socket;
    FrameReader m_reader;
    qint64 m_waiting = -1;
    bool m_answered = false;  // a reply has come: the server took the link
    std::optional<QJsonObject> m_reply;
};

// The live link of this process, shared by the message, request and
// session-storage objects so that one admission serves them all; a new one
// when there is none yet or the last one was lost.
std::shared_ptr<HubLink> SharedLink();
// Makes the shared link; empty (the default) connects the local socket.
// Tests install an in-process link, then drop the live one so that the next
// SharedLink() uses theirs.
inline zol::Seam<std::function<std::shared_ptr<HubLink>()>> linkFactorySeam;
void DropSharedLink();
// Tests: no shared link, the local socket and the default time limit.
void ResetLinksForTests();
inline const zol::ProgramState::Registrar linksReset{zol::ProgramState::Stage::Modules, &ResetLinksForTests};

}  // namespace zol::hub
