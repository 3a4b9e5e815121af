#pragma once
// The connection classes of the common source "CSocketMgr": one object per
// connection to an application server. It owns one socket manager, opens
// the connection, answers the server's ready reply with a session
// validation, hands the session's keys and sentinels to the socket manager
// on the connected reply and turns every further reply into result lines on
// the console.
//
// CSocketGL01 is the fullest member (it also serves the stress test); the
// plain copies of the other modules (CSocketPlain.h) share every line of
// code and differ only by the entries of their row of the module table
// (ServerModules.h).

#include <QObject>
#include <QString>
#include <memory>

#include "connection/ServerModules.h"
#include "platform/appserver/ZOLSocketManager.h"

namespace modZiveVizu {
class Traced;
}

class CSocketMgr : public QObject, public std::enable_shared_from_this<CSocketMgr> {
public:
    ~CSocketMgr() override;  // Class_Terminate
    CSocketMgr(const CSocketMgr&) = delete;
    CSocketMgr& operator=(const CSocketMgr&) = delete;

    // The connection's socket manager, the same instance for the object's
    // whole life; null only when it could not be created.
    zol::ZOLSocketManager* SocketMgr();
    void Handle(qint32 plngHandle);
    qint32 Handle();
    QString server();
    void server(const QString& pstrServer);
    QString port();
    void port(const QString& pstrPort);

    // Opens the connection on the stored server and port. Neither waits for
    // the server nor reports success: the handshake follows through the
    // replies. Errors 3000/3001 when the server or port is the empty text.
    void MakeConnection();

    // The socket manager has reported the end of this object's connection
    // (refused, closed by the server, or a broken stream), after every reply
    // that came before it; the report's text names the connection.
    bool ConnectionEnded();
    QString ConnectionEndText();

    // Handlers of the socket manager's events.
    void mSockets_ErrorInfo(qint32 lngErrorNum, const QString& strErrorInformation);
    void mSockets_ProcessCmd(const zol::udtMessageHeader& MH, const QString& strInfo);

    // The module's row of the module table.
    const ModuleFacts& Flavour() const { return m_flavour; }

protected:
    explicit CSocketMgr(ServerModule module);  // Class_Initialize

    // The stress fields; only CSocketGL01 shows them.
    struct StressFields {
        double ConnectTimeStart = 0;
        double ConnectTimeResponded = 0;
        double ConnectTimeEnd = 0;
        bool ProcessingCMD = false;
        bool ReceivedReady = false;
        qint32 ConnectionNumber = 0;
    } m_stress;

private:
    void OpenFailed(qint32 lngErrorNum, const QString& strErrorInformation);
    void Process_Command(const zol::udtMessageHeader& MH, const QString& strInfo);
    void ReadyReply(const QString& strInfo);
    void SendValidation();
    // The source of this object's traces and traps.
    QString source() const { return QString::fromLatin1(m_flavour.traceSource); }
    void ConnectedReply(const QString& strInfo);
    void Refusal(const QString& strInfo);
    void StressReply();
    void RetrieveServerInfo(const zol::udtMessageHeader& MH, const QString& strInfo);
    void ListRecords(modZiveVizu::Traced& t, const zol::udtMessageHeader& MH, const QString& strInfo, long limit);

    // The socket manager, or error 91 when there is none.
    zol::ZOLSocketManager& sockets();

    const ModuleFacts& m_flavour;
    zol::SocketManagerPtr mSockets;
    qint32 m_handle = 0;
    // From the open until the connected reply: an end of the connection
    // meanwhile cuts the handshake short.
    bool m_handshakeUnderWay = false;
    QString m_server;
    QString m_port;
    bool booBusy = false;
};

// The connection to the general-ledger server GL01: the console's own one
// (ConnectionNumber 0) and the stress test's extra ones (1 upward).
class CSocketGL01 : public CSocketMgr {
public:
    CSocketGL01();

    double ConnectTimeStart() const { return m_stress.ConnectTimeStart; }
    void ConnectTimeStart(double pConnectTimeStart) { m_stress.ConnectTimeStart = pConnectTimeStart; }
    double ConnectTimeResponded() const { return m_stress.ConnectTimeResponded; }
    void ConnectTimeResponded(double pConnectTimeResponded) { m_stress.ConnectTimeResponded = pConnectTimeResponded; }
    double ConnectTimeEnd() const { return m_stress.ConnectTimeEnd; }
    void ConnectTimeEnd(double pConnectTimeEnd) { m_stress.ConnectTimeEnd = pConnectTimeEnd; }
    bool ProcessingCMD() const { return m_stress.ProcessingCMD; }
    void ProcessingCMD(bool pProcessingCMD) { m_stress.ProcessingCMD = pProcessingCMD; }
    bool ReceivedReady() const { return m_stress.ReceivedReady; }
    void ReceivedReady(bool pReceivedReady) { m_stress.ReceivedReady = pReceivedReady; }
    qint32 ConnectionNumber() const { return m_stress.ConnectionNumber; }
    void ConnectionNumber(qint32 plngConnectionNumber) { m_stress.ConnectionNumber = plngConnectionNumber; }
};
