#pragma once
// One module's listening socket on 127.0.0.1, which accepts on its own
// descriptor. QTcpServer's socket engine keeps the first accept error it
// meets for good: after a "try again", running out of descriptors read as
// one more and the listener spun; after one "too many open files", every
// later "try again" read as that and rested the listener, so that it took
// about ten clients a second. Here each accept is judged by its own error.

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;
class QTcpSocket;

namespace zas {

class Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(QObject* parent = nullptr);
    ~Listener() override;

    // Listens on 127.0.0.1:port, 0 for a free port; empty, or the system's
    // reason.
    QString listen(quint16 port);
    quint16 port() const { return m_port; }
    void close();

    // How a pass of accepts ended.
    enum class Pass {
        Drained,  // no client waits
        Busy,     // the pass took its share; the others wait for the next pass
        Failed,   // an accept failed for want of a resource: the listener rests
    };
    // Takes the clients that wait, up to a share per pass, each as a socket
    // that is a child of this listener, handed to onLink (or, gone already,
    // to onGone). After a failure it rests: it is not called again by
    // itself, only by whoever calls acceptPending() again.
    Pass acceptPending();
    bool resting() const;
    // The system's error of the last failed accept.
    int error() const { return m_error; }

    std::function<void(QTcpSocket*)> onLink;
    // A client that went before it could be taken (it reset its link in the
    // backlog), with its address and port when accept said them, else empty.
    std::function<void(const QString& from)> onGone;
    // Clients wait while the listener does not rest.
    std::function<void()> onPending;

private:
    int m_fd = -1;
    quint16 m_port = 0;
    int m_error = 0;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace zas
