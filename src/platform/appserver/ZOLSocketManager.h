#pragma once
// ZOLSocketManager: the family's socket manager, one instance per
// connection object. The header properties keep the value last set until
// the next send; replies come back as ProcessCmd events, faults of the
// connection as ErrorInfo events, both through the event loop.
//
// The base class keeps the header properties; the calls are virtual so the
// connection classes can be tested against a fake (see
// socketManagerSeam). The real one speaks TCP (TcpSocketManager).

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "runtime/AppError.h"
#include "runtime/Seam.h"
#include "protocol/MessageHeaders.h"
#include "runtime/ProgramState.h"

namespace zol {


class ZOLSocketManager : public QObject {
    Q_OBJECT
public:
    explicit ZOLSocketManager(QObject* parent = nullptr) : QObject(parent) {}
    ~ZOLSocketManager() override = default;

    // Header properties: read with no argument, set with one.
#define ZOL_SM_PROPERTY(name)                                                                                          \
    QString name() const                                                                                               \
    {                                                                                                                  \
        return m_header.name;                                                                                          \
    }                                                                                                                  \
    void name(const QString& value)                                                                                    \
    {                                                                                                                  \
        m_header.name = value;                                                                                         \
    }
    ZOL_SM_PROPERTY(Task_App)
    ZOL_SM_PROPERTY(Task_Module)
    ZOL_SM_PROPERTY(Task_Task)
    ZOL_SM_PROPERTY(Database)
    ZOL_SM_PROPERTY(RecName)
    ZOL_SM_PROPERTY(cmd)
    ZOL_SM_PROPERTY(OptionIn)
    ZOL_SM_PROPERTY(status)
    ZOL_SM_PROPERTY(Encrypt)
    ZOL_SM_PROPERTY(Param6_1)
    ZOL_SM_PROPERTY(Param6_2)
    ZOL_SM_PROPERTY(Message)
    ZOL_SM_PROPERTY(RecSize)
    ZOL_SM_PROPERTY(NumRecs)
#undef ZOL_SM_PROPERTY
    const CommandHeader& header() const { return m_header; }

    // The component's description; the client information record keeps its
    // last 8 characters (the version).
    virtual QString ManagerInfo() const;

    // Starts opening a connection and returns its handle at once, before the
    // server answers. A bad argument raises here; a connect that is refused
    // or not answered in time comes later as ErrorInfo, like every other end
    // of the connection.
    virtual qint32 OpenConnection(const QString& server, const QString& port) = 0;
    // Registers the connection just opened under its handle text.
    virtual void AddConnection(const QString& handle, const QString& server, const QString& port) = 0;
    // Sends the header properties on the connection; returns before the reply.
    virtual void Send_To_Server(const QString& handle) = 0;
    virtual void SetKeys(const QString& key1, const QString& key2) = 0;
    virtual void SetSentinels(const QString& handle, const QString& beginSentinel, const QString& endSentinel) = 0;
    // The owner has handled the reply last delivered.
    virtual void CommandDone(bool done) = 0;
    // Closes the connection; its replies not yet delivered are dropped.
    virtual void CloseConnection(const QString& handle) = 0;

    // Ends the instance: no event is delivered after this, and the object is
    // deleted through the event loop, so it may be called from inside one of
    // its own events.
    virtual void Release();

    // Replies and faults received and not yet delivered.
    qsizetype queuedEvents() const { return qsizetype(m_queue.size()); }

    // Every ErrorInfo reports the end of its connection: it could not be
    // opened, the server closed it, or its stream broke. Ended answers
    // whether that report has been delivered for the handle, so a caller
    // never takes the end for done before the replies that came ahead of
    // it; EndText is the report's text.
    bool Ended(qint32 handle) const { return m_ended.contains(handle); }
    QString EndText(qint32 handle) const { return m_ended.value(handle); }

signals:
    void ProcessCmd(const zol::udtMessageHeader& MH, const QString& strInfo);
    void ErrorInfo(qint32 lngErrorNum, const QString& strErrorInformation);

protected:
    // Every reply and fault goes through one queue per instance and is
    // delivered from the event loop, one at a time: the next waits until the
    // handler of the previous one has returned, so an owner that lets events
    // run inside its handler never loses a reply. Handlers run under the
    // entry guard.
    // post: deliver through the event loop. Without it the caller delivers
    // with deliverNow() (or posts a fault after it).
    void queueReply(qint32 handle, udtMessageHeader header, QString text, bool post = true);
    void queueError(qint32 handle, qint32 number, const QString& text);
    void dropQueued(qint32 handle);
    // Delivers what is queued at once, unless a handler of this instance is
    // running further up (it delivers the rest when it returns). May end with
    // the instance released or deleted by a handler.
    void deliverNow();
    bool released() const { return m_released; }

    CommandHeader m_header;

private:
    struct Event {
        qint32 handle = 0;
        bool isError = false;
        udtMessageHeader header;
        QString text;
        qint32 number = 0;
    };
    void schedule();
    void pump();
    void drain();

    std::deque<Event> m_queue;
    QHash<qint32, QString> m_ended;  // handle -> the text of its delivered end
    bool m_held = false;  // waiting for the error dialog to close
    bool m_busy = false;
    bool m_scheduled = false;
    bool m_released = false;
};

struct ReleaseSocketManager {
    void operator()(ZOLSocketManager* m) const
    {
        if (m)
            m->Release();
    }
};
using SocketManagerPtr = std::unique_ptr<ZOLSocketManager, ReleaseSocketManager>;

// Makes the socket managers; empty (the default) makes TCP ones.
inline Seam<std::function<SocketManagerPtr()>> socketManagerSeam;
// A new instance: the TCP one, or what a test installed.
SocketManagerPtr CreateSocketManager();
inline const ProgramState::Registrar socketManagerFactoryReset{ProgramState::Stage::Seams, [] { socketManagerSeam.set({}); }};

}  // namespace zol

Q_DECLARE_METATYPE(zol::udtMessageHeader)
