#pragma once
// The configuration of the session server stand-in (docs/stand-in-config.md):
// the sessions with their values, the server look-up table, the security
// per year, the user-security list and the master files.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

#include "protocol/HubTypes.h"

namespace zol::hub {

class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A value member of the message object: its form and who may read and set
// it. Per-link members belong to one program's link, the others to its
// session.
struct MessageProperty {
    enum Kind { Text, Long, Bool };
    QString name;
    Kind kind = Text;
    bool readable = true;
    bool writable = true;
    bool perLink = false;
};
const QList<MessageProperty>& MessageProperties();
// Found without regard to case; nullptr for an unknown name.
const MessageProperty* FindProperty(const QString& name);
// A value in a property's form; raises 13 when it cannot be converted.
QVariant CoerceProperty(const MessageProperty& p, const QVariant& value);

// Texts of a session identifier as the server holds them: 34 characters,
// padded with blanks or cut.
QString SessionIdForm(const QString& id);

struct SessionConfig {
    QString id;          // the identifier as configured (up to 34 characters)
    QVariantMap values;  // by the member's canonical name
    int instance() const { return values.value(QStringLiteral("lngHUBInstanceID")).toInt(); }
};

// The rules that the configuration and a running zolhub's `set` both keep:
// an identifier of 1 to 34 characters and an instance of 1 to 100, neither
// shared by two sessions. Why a value breaks them (naming the member), or
// empty when it may be taken.
QString SessionValueFault(const QString& name, const QVariant& value);
// The first later session that shares the identifier or the instance of an
// earlier one, as "session N repeats ..."; empty when none does.
QString SharedSessionValueFault(const QList<SessionConfig>& sessions);

struct ServerEntry {
    QString name;
    QString app;
    QString module;
    QString address;
    int port = 0;
};

// A keyed set's items as the configuration gives them, in order.
using KeyedTexts = QList<QPair<QString, QString>>;

struct YearSecurity {
    KeyedTexts modules;
    KeyedTexts tasks;
};

// The largest configuration file read: room for many sessions and master
// files of test data, far from what would strain memory.
constexpr qint64 kMaxConfigBytes = 16LL << 20;

struct HubConfig {
    QList<SessionConfig> sessions;
    QList<ServerEntry> servers;
    QMap<QString, YearSecurity> security;  // by year as written
    QList<DEDaru::UsersecItem> usersec;
    QMap<QString, QList<QMap<QString, QString>>> masterFiles;  // name -> rows
    QString settingsFile;
    QStringList warnings;  // unknown fields that were passed over

    // Keys and sentinels that say "generate" are drawn at random here.
    static HubConfig Parse(const QJsonObject& root);
    static HubConfig Load(const QString& path);
    // The user-security list alone, read again from the file.
    static QList<DEDaru::UsersecItem> LoadUsersec(const QString& path);
};

// The configuration the in-process fake starts with: one session
// (instance 1, user USER01, district 123, year 24, site 0001, ...), the nine
// server look-ups, security for year 24, two user-security entries and the
// two master files that start-up extracts.
QJsonObject DemoConfig();

}  // namespace zol::hub
