/*
 * Maps the reply and command headers to and from ordered field lists through tables of member
 * pointers, and queues replies and errors so that they reach the ProcessCmd and ErrorInfo handlers
 * one at a time. queueReply and queueError append an event and schedule a single queued call of
 * pump, which drains the queue in order, waits while deliveries are held and stops once a handler
 * deletes the manager. CreateSocketManager uses an installed factory, else a TCP manager.
 */
#include "platform/ZOLSocketManager.h"

#include <QPointer>

#include "platform/DeliveryHold.h"
#include "platform/EntryGuard.h"
#include "platform/TcpSocketManager.h"

namespace zol {

namespace {
using HeaderField = QString udtMessageHeader::*;
// The order here is the order of the fields in the list: position n in field() and index n - 1 in
// toFields and fromFields name the same member, so moving an entry changes which text lands in
// which field.
constexpr HeaderField kReplyFields[udtMessageHeader::FieldCount] = {
    &udtMessageHeader::strVersion,    &udtMessageHeader::strTaskApp,      &udtMessageHeader::strTaskModule,
    &udtMessageHeader::strUserID,     &udtMessageHeader::strTaskTask,     &udtMessageHeader::strCmd,
    &udtMessageHeader::strOpt,        &udtMessageHeader::strStatus,       &udtMessageHeader::strEncrypt,
    &udtMessageHeader::strDatabase,   &udtMessageHeader::strParam6_1,     &udtMessageHeader::strParam6_2,
    &udtMessageHeader::strServerID,   &udtMessageHeader::strConnectionID, &udtMessageHeader::strDate,
    &udtMessageHeader::strTime,       &udtMessageHeader::strTransCount,   &udtMessageHeader::strMsgLength,
    &udtMessageHeader::strSequence,   &udtMessageHeader::strRecSize,      &udtMessageHeader::strNumRecs,
    &udtMessageHeader::strReserved,   &udtMessageHeader::strRecName};

using CommandField = QString CommandHeader::*;
// Same role for the command header; the table's length alone sets how many fields toFields writes
// and fromFields reads.
constexpr CommandField kCommandFields[] = {
    &CommandHeader::Task_App, &CommandHeader::Task_Module, &CommandHeader::Task_Task, &CommandHeader::Database,
    &CommandHeader::RecName,  &CommandHeader::cmd,         &CommandHeader::OptionIn,  &CommandHeader::status,
    &CommandHeader::Encrypt,  &CommandHeader::Param6_1,    &CommandHeader::Param6_2,  &CommandHeader::Message,
    &CommandHeader::RecSize,  &CommandHeader::NumRecs};

SocketManagerFactory& factorySlot()
{
    static SocketManagerFactory f;
    return f;
}
}  // namespace

QString& udtMessageHeader::field(int position)
{
    Q_ASSERT(position >= 1 && position <= FieldCount);
    // Positions count from 1: position 1 is strVersion and FieldCount is strRecName.
    return this->*kReplyFields[position - 1];
}

const QString& udtMessageHeader::field(int position) const
{
    Q_ASSERT(position >= 1 && position <= FieldCount);
    return this->*kReplyFields[position - 1];
}

QStringList udtMessageHeader::toFields() const
{
    QStringList out;
    out.reserve(FieldCount);
    for (HeaderField f : kReplyFields)
        out.append(this->*f);
    return out;
}

udtMessageHeader udtMessageHeader::fromFields(const QStringList& fields)
{
    udtMessageHeader h;
    // A shorter list leaves the remaining fields empty and extra entries are ignored; a list of 3
    // sets only strVersion, strTaskApp and strTaskModule.
    for (int i = 0; i < FieldCount && i < fields.size(); ++i)
        h.*kReplyFields[i] = fields[i];
    return h;
}

QStringList CommandHeader::toFields() const
{
    QStringList out;
    out.reserve(int(std::size(kCommandFields)));
    for (CommandField f : kCommandFields)
        out.append(this->*f);
    return out;
}

CommandHeader CommandHeader::fromFields(const QStringList& fields)
{
    CommandHeader h;
    for (int i = 0; i < int(std::size(kCommandFields)) && i < fields.size(); ++i)
        h.*kCommandFields[i] = fields[i];
    return h;
}

QString ZOLSocketManager::ManagerInfo() const
{
    return QStringLiteral("ZOLSocketManager TCP wire %1 01.00.00").arg(int(wire::Version));
}

void ZOLSocketManager::Release()
{
    // Once marked released, schedule and the pump loop do nothing more; blocked signals keep any
    // pump already posted from reaching a handler, and deletion is deferred because the caller may
    // be running inside one of this object's handlers.
    m_released = true;
    m_queue.clear();
    blockSignals(true);
    deleteLater();
}

void ZOLSocketManager::queueReply(qint32 handle, const udtMessageHeader& header, const QString& text)
{
    m_queue.push_back({handle, false, header, text, 0});
    schedule();
}

void ZOLSocketManager::queueError(qint32 handle, qint32 number, const QString& text)
{
    m_queue.push_back({handle, true, {}, text, number});
    schedule();
}

void ZOLSocketManager::dropQueued(qint32 handle)
{
    // Only events not yet delivered are removed; one whose handler is running is unaffected.
    std::erase_if(m_queue, [handle](const Event& e) { return e.handle == handle; });
}

void ZOLSocketManager::schedule()
{
    // m_scheduled keeps at most one pump call posted, however many events are queued before it
    // runs.
    if (m_scheduled || m_released)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &ZOLSocketManager::pump, Qt::QueuedConnection);
}

void ZOLSocketManager::pump()
{
    // Cleared first, so an event queued by a handler during this pass can post another call.
    m_scheduled = false;
    if (m_busy)
        return;  // the handler running further up delivers the rest when it returns
    QPointer<ZOLSocketManager> self(this);
    while (!m_queue.empty() && !m_released) {
        if (DeliveriesHeld()) {
            // The error dialog is open: deliver after it, in order.
            if (!m_held) {
                // m_held ensures only one release callback is registered, however often pump runs
                // while deliveries are held.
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
        // Taken off the queue before the handler runs, so a handler that nests the event loop does
        // not receive it again.
        Event e = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        Guarded([&] {
            if (e.isError)
                emit ErrorInfo(e.number, e.text);
            else
                emit ProcessCmd(e.header, e.text);
        });
        // The QPointer turns null when a handler deletes the manager; touching m_busy or m_queue
        // then would use freed memory.
        if (!self)
            return;  // deleted by its own handler
        m_busy = false;
    }
}

SocketManagerPtr CreateSocketManager()
{
    // An installed factory wins; setting an empty one brings back the TCP manager.
    if (auto& f = factorySlot())
        return f();
    return SocketManagerPtr(new TcpSocketManager);
}

void setSocketManagerFactory(SocketManagerFactory factory)
{
    factorySlot() = std::move(factory);
}

}  // namespace zol
