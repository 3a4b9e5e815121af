/*
 * Reads registry values from INI stores by opening a ProfileFile on each call. It joins group
 * paths into one form, and a missing store path or value yields the caller's default or nothing.
 */
#include "platform/os/Registry.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/os/PrivateProfile.h"

namespace zol::registry {

namespace {

// "ZOL\COLOR", "ZOL/COLOR/" and "ZOL/COLOR" name the same group.
QString groupName(QString path)
{
    // Backslashes become slashes and empty parts drop, so "\\ZOL\\\\COLOR\\" gives "ZOL/COLOR".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('/'));
}

std::optional<QString> read(const QString& file, const QString& group, const QString& name)
{
    if (file.isEmpty())
        return std::nullopt;
    const ProfileFile store(file);
    const QString g = groupName(group);
    // Checked first so that a present but empty value is returned rather than treated as missing.
    if (!store.contains(g, name))
        return std::nullopt;
    return store.value(g, name);
}

}  // namespace

QString UserStorePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Falls back when no config location is known.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zol/registry.ini");
}

QString MachineStorePath()
{
    const QString root = qEnvironmentVariable("ZOL_ROOT").trimmed();
    if (root.isEmpty())
        return {};
    return QDir::cleanPath(root) + QStringLiteral("/registry.ini");
}

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QString& defaultValue)
{
    return read(UserStorePath(), appName + QLatin1Char('/') + section, key).value_or(defaultValue);
}

std::optional<QString> MachineValue(const QString& keyPath, const QString& valueName)
{
    return read(MachineStorePath(), keyPath, valueName);
}

}  // namespace zol::registry
