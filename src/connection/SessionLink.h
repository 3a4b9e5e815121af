#pragma once
// What the connection classes read of the launcher session: the values of
// gSessionClient, read at the moment of use and passed straight on, and the
// client information record built from it. The session client installs
// itself here; until it does, every read raises 91 (no session object), as
// a read of an unset gSessionClient would.

#include <QString>
#include <memory>

namespace zol {
class ZOLSocketManager;
}

namespace connection {

class SessionLink {
public:
    virtual ~SessionLink() = default;
    virtual QString strSessionID() = 0;
    virtual QString strKeyString1() = 0;
    virtual QString strKeyString2() = 0;
    virtual QString strBeginSentinel() = 0;
    virtual QString strEndSentinel() = 0;
    // BuildClientInfo(text, gSessionClient, manager, description): the
    // 500-character record of the session validation.
    virtual QString BuildClientInfo(const QString& text, zol::ZOLSocketManager& manager,
                                    const QString& description) = 0;
};

class NoSession : public SessionLink {
public:
    QString strSessionID() override;
    QString strKeyString1() override;
    QString strKeyString2() override;
    QString strBeginSentinel() override;
    QString strEndSentinel() override;
    QString BuildClientInfo(const QString& text, zol::ZOLSocketManager& manager,
                            const QString& description) override;
};

SessionLink& session();
// Takes ownership; nullptr restores NoSession.
void setSession(std::unique_ptr<SessionLink> link);

}  // namespace connection
