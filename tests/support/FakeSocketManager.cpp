/*
 * Each override passes its call name and arguments to record, which first raises any error queued
 * in failNext for that name and otherwise appends the joined text to calls. The override then
 * keeps what tests inspect afterwards. Send_To_Server keeps a copy of the header of that moment,
 * and CloseConnection drops the replies still queued for its handle.
 */
#include "support/FakeSocketManager.h"

namespace zol {

void FakeSocketManager::record(const QString& call, const QStringList& args)
{
    // The error is taken off failNext before it is thrown, so only the next call of that name
    // raises; a failing call records nothing and changes no state.
    auto it = failNext.find(call);
    if (it != failNext.end()) {
        const vb::AppError e = it.value();
        failNext.erase(it);
        throw e;
    }
    calls.append((QStringList{call} + args).join(QLatin1Char(' ')));
}

qint32 FakeSocketManager::OpenConnection(const QString& server, const QString& port)
{
    record(QStringLiteral("OpenConnection"), {server, port});
    // Handles count up from nextHandle: the first open answers 1, the next 2.
    return nextHandle++;
}

void FakeSocketManager::AddConnection(const QString& handle, const QString& server, const QString& port)
{
    record(QStringLiteral("AddConnection"), {handle, server, port});
}

void FakeSocketManager::Send_To_Server(const QString& handle)
{
    record(QStringLiteral("Send_To_Server"), {handle});
    sent.append({handle, m_header});
}

void FakeSocketManager::SetKeys(const QString& k1, const QString& k2)
{
    // The keys themselves are left out of calls.
    record(QStringLiteral("SetKeys"), {});
    key1 = k1;
    key2 = k2;
}

void FakeSocketManager::SetSentinels(const QString& handle, const QString& b, const QString& e)
{
    record(QStringLiteral("SetSentinels"), {handle});
    beginSentinel = b;
    endSentinel = e;
}

void FakeSocketManager::CommandDone(bool done)
{
    record(QStringLiteral("CommandDone"), {done ? QStringLiteral("True") : QStringLiteral("False")});
    if (done)
        ++commandsDone;
}

void FakeSocketManager::CloseConnection(const QString& handle)
{
    record(QStringLiteral("CloseConnection"), {handle});
    // The handle arrives as text: " 2" is trimmed and read as 2, and its queued replies are
    // dropped, while text that is no number reads as 0.
    dropQueued(handle.trimmed().toInt());
}

}  // namespace zol
