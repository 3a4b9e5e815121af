#pragma once
// What the session server stand-in does, apart from its socket: admission,
// the session values, the keyed requests, security and help, the settings
// store and the master-file extracts, and the launcher's commands. zolhub
// runs it behind its local socket; the in-process fake runs it directly.
// It speaks in protocol frames (docs/session-protocol.md).

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "hub/HubConfig.h"
#include "protocol/HubTypes.h"
#include "runtime/ZOLCollection.h"

namespace zol::hub {

class HubCore {
public:
    // The largest settings store read or written: the console's settings
    // with a long history fit many times over. A store that would grow past
    // it is not written, so every store written can be read again.
    static constexpr qint64 kMaxSettingsBytes = 16LL << 20;

    struct Outgoing {
        int client = 0;
        QJsonObject frame;
    };
    struct Result {
        QJsonObject reply;
        // Sent after the reply, in order: events the call raised.
        QList<Outgoing> events;
    };

    // Reads the settings store; throws ConfigError when it exists and is
    // unreadable, not a plain file or larger than kMaxSettingsBytes
    // (nothing is overwritten then). configPath is read again
    // for a refreshed user-security list.
    explicit HubCore(HubConfig config, QString configPath = {});

    int Connect();
    void Disconnect(int client);
    // Throws ProtocolError for a frame that is not a call: the link that
    // sent it is to be closed.
    Result Handle(int client, const QJsonObject& call);

    // Every call, masked, with the client's number; unset: no journal.
    std::function<void(const QJsonObject&)> journal;
    // A fault of the server's own that its operator should see (the
    // settings store could not be written); the caller gets an error reply
    // besides. Unset: only the caller is told.
    std::function<void(const QString&)> problem;

    // Keeps StateJson where the application server stand-in reads it; an
    // error text, or empty once it is kept. A launcher's change of a key
    // that cannot be kept is refused, so that both sides go on with the same
    // key. Unset: changes are only marked (TakeStateChanged).
    std::function<QString()> saveState;

    // The sessions' identifiers, instance numbers, keys and sentinels, for
    // the application server stand-in.
    QJsonObject StateJson() const;
    // True once after a key, sentinel or identifier changed.
    bool TakeStateChanged() { return std::exchange(m_stateChanged, false); }
    const HubConfig& Config() const { return m_config; }

private:
    struct PendingWrite {
        DEDaru::udtSettingsEntry entry;
        bool clearPrevious = false;
    };
    struct Client {
        int session = -1;  // index into the sessions; -1 until admitted
        qint32 processId = 0;
        qint32 hubInstance = 0;
        QString programName;
        QList<DEDaru::udtSettingsEntry> reads;
        QList<PendingWrite> writes;
        qint64 sends = 0;
        QHash<QString, ZOLCollectionPtr> moduleSecurity;  // by year
        QHash<QString, ZOLCollectionPtr> taskSecurity;
        QList<QStringList> requestedMF;
        ZOLCollectionPtr extractSetup;
    };

    QVariant message(int id, Client& c, const QString& kind, const QString& member, const QVariantList& args,
                     QHash<int, QVariant>& byref);
    QVariant request(int id, Client& c, const QString& kind, const QString& member, const QVariantList& args,
                     QList<Outgoing>& events);
    QVariant control(const QString& member, const QVariantList& args, QList<Outgoing>& events);
    void messageToNEB(Client& c, const ZOLCollectionPtr& to, const ZOLCollectionPtr& from);
    QVariant sessionValue(int id, const Client& c, const MessageProperty& p) const;
    QList<int> admittedClients(int instance) const;

    void loadSettings();
    // Writes the store; before is what it held ahead of the update.
    void saveSettings(const QList<DEDaru::udtSettingsEntry>& before);
    QVariant getRequestedSettings(int id, Client& c, QList<Outgoing>& events);
    void updateSettings(Client& c);
    ZOLCollectionPtr extract(const Client& c, const ZOLCollectionPtr& params);

    HubConfig m_config;
    QString m_configPath;
    QHash<int, Client> m_clients;
    int m_nextClient = 0;
    QList<DEDaru::udtSettingsEntry> m_settings;
    QHash<QString, ZOLCollectionPtr> m_savedExtracts;  // by save name, folded
    bool m_stateChanged = true;
};

// An extract of master-file rows as the request object's parameter set
// describes it (selection, sorting, display texts and tags). Exposed for
// tests; raises 53 for a master file the configuration does not hold.
ZOLCollectionPtr ExtractMasterFile(const HubConfig& config, const ZOLCollectionPtr& params);

}  // namespace zol::hub
