/*
 * Supplies the session through a seam; until a client is installed, the placeholder answers every
 * read by raising the no-object error.
 */
#include "connection/SessionLink.h"

#include "platform/AppError.h"
#include "platform/Seams.h"

namespace connection {

namespace {
// Marked noreturn, so the NoSession methods need no return statement after calling it.
[[noreturn]] void noSessionObject()
{
    vb::Raise(vb::ErrObjectNotSet);
}
}  // namespace

QString NoSession::strSessionID() { noSessionObject(); }
QString NoSession::strKeyString1() { noSessionObject(); }
QString NoSession::strKeyString2() { noSessionObject(); }
QString NoSession::strBeginSentinel() { noSessionObject(); }
QString NoSession::strEndSentinel() { noSessionObject(); }
QString NoSession::BuildClientInfo(const QString&, zol::ZOLSocketManager&, const QString&) { noSessionObject(); }

using SessionSeam = zol::Seam<SessionLink, NoSession>;

SessionLink& session()
{
    return SessionSeam::get();
}

void setSession(std::unique_ptr<SessionLink> link)
{
    SessionSeam::set(std::move(link));
}

}  // namespace connection
