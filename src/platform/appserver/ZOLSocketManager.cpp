/*
 * Queues replies and faults per instance and delivers them one at a time through the event loop.
 * queueReply and queueError append events; schedule posts at most one pump call, and drain emits
 * each event as ProcessCmd or ErrorInfo under the entry guard. m_busy stops a handler from
 * starting a nested delivery, and while deliveries are held one callback reschedules once they
 * resume. Release clears the queue and stops all later delivery.
 */
#include "platform/appserver/ZOLSocketManager.h"

#include <QPointer>

#include "platform/os/DeliveryHold.h"
#include "platform/os/EntryGuard.h"
#include "platform/appserver/TcpSocketManager.h"

namespace zol {

QString ZOLSocketManager::ManagerInfo() const
{
    return QStringLiteral("ZOLSocketManager TCP wire %1 01.00.00").arg(int(wire::Version));
}

void ZOLSocketManager::Release()
{
    // Set before clearing so schedule and drain's loop both stop, even when Release runs inside a
    // handler.
    m_released = true;
    m_queue.clear();
    blockSignals(true);
    deleteLater();
}

void ZOLSocketManager::queueReply(qint32 handle, udtMessageHeader header, QString text, bool post)
{
    m_queue.push_back({handle, false, std::move(header), std::move(text), 0});
    if (post)
        schedule();
}

void ZOLSocketManager::queueError(qint32 handle, qint32 number, const QString& text)
{
    m_queue.push_back({handle, true, {}, text, number});
    schedule();
}

void ZOLSocketManager::dropQueued(qint32 handle)
{
    std::erase_if(m_queue, [handle](const Event& e) { return e.handle == handle; });
}

void ZOLSocketManager::schedule()
{
    if (m_scheduled || m_released)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &ZOLSocketManager::pump, Qt::QueuedConnection);
}

void ZOLSocketManager::deliverNow()
{
    if (!m_released)
        drain();
}

void ZOLSocketManager::pump()
{
    // Cleared before draining so an event queued by a handler can post a new pump.
    m_scheduled = false;
    drain();
}

void ZOLSocketManager::drain()
{
    if (m_busy)
        return;  // the handler running further up delivers the rest when it returns
    QPointer<ZOLSocketManager> self(this);
    while (!m_queue.empty() && !m_released) {
        if (DeliveriesHeld()) {
            // The error dialog is open: deliver after it, in order.
            if (!m_held) {
                // m_held keeps a single release callback pending, however often drain runs
                // meanwhile.
                m_held = true;
                DeliverWhenReleased(this, [self] {
                    if (!self)
                        return;
                    self->m_held = false;
                    self->schedule();
                });
            }
            return;
        }
        // Popped before emitting, so dropQueued or a nested deliverNow from the handler never sees
        // it.
        Event e = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // Recorded before the signal, so Ended already answers true inside the ErrorInfo handler.
        if (e.isError)
            m_ended.insert(e.handle, e.text);
        Guarded([&] {
            if (e.isError)
                emit ErrorInfo(e.number, e.text);
            else
                emit ProcessCmd(e.header, e.text);
        });
        if (!self)
            return;  // deleted by its own handler
        m_busy = false;
    }
}

SocketManagerPtr CreateSocketManager()
{
    if (const auto& f = socketManagerSeam.get())
        return f();
    return SocketManagerPtr(new TcpSocketManager);
}

}  // namespace zol
