/*
 * Lists process names by scanning /proc, taking each name from the command line or from comm.
 * processLister returns the lister installed in the seam.
 */
#include "platform/os/Processes.h"

#include "platform/os/Seams.h"

#include <QDir>
#include <QFile>

namespace zol {

QStringList ProcessLister::Names() const
{
    QStringList names;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList ids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        bool numeric = false;
        // Only numeric entries are process ids.
        id.toLongLong(&numeric);
        if (!numeric)
            continue;
        QString name;
        QFile cmdline(proc.filePath(id + QStringLiteral("/cmdline")));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray raw = cmdline.read(4096);
            // Arguments are NUL-separated, so "/usr/bin/python3\0run.py" gives "python3" after the
            // last slash.
            const QByteArray first = raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0'));
            if (!first.isEmpty()) {
                name = QString::fromLocal8Bit(first);
                name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
            }
        }
        // An empty command line, as kernel threads have, falls back to comm; a vanished process
        // fails both opens and is skipped.
        if (name.isEmpty()) {
            QFile comm(proc.filePath(id + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

const ProcessLister& processLister()
{
    return processListerSeam.get();
}

}  // namespace zol
