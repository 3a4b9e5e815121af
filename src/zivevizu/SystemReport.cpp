// The system report. The original asked Windows for each value; here each
// comes from its Linux counterpart (SystemSources), and what Linux does not
// have gets the report's own fallback ("<Unknown>" for the old profile files,
// "No" for the Windows-only system metrics).

#include "zivevizu/SystemReport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>
#include <sys/stat.h>

#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "platform/os/Processes.h"
#include "runtime/Runtime.h"
#include "platform/os/Seams.h"
#include "zivevizu/Trace.h"
#include "zivevizu/frmZIVEVIZU.h"
#include "zivevizu/modZiveVizu.h"

namespace modZiveVizu {

namespace {

// This is the value of every entry whose source is the old profile files: printer, ports, network,
// mouse and keyboard drivers.
const QString kUnknown = QStringLiteral("<Unknown>");
// This pattern is handed to vb::Format for every count in the report: memory, free space, file
// size and colours.
const QString kCounts = QStringLiteral("###,###,###");

// The report under construction: one line per item, and an item whose value
// cannot be worked out leaves its line out.
class Report {
public:
    // Titles are added unconditionally, so a heading stays even when all the items under it drop
    // out.
    void title(const QString& text) { m_text += text + kCrLf; }
    // value() runs inside the try. If it throws a vb::AppError or any std::exception (CannotTell
    // included), the concatenation never happens and the whole line, label included, is left out.
    // An empty value still writes the label.
    template <class F>
    void item(const QString& label, F&& value)
    {
        try {
            m_text += label + value() + kCrLf;
        } catch (const vb::AppError&) {
        } catch (const std::exception&) {
        }
    }
    // Raw text goes in as it is, with no line end added, so callers append their own kCrLf.
    void raw(const QString& text) { m_text += text; }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Value callables throw this when a figure is missing, and Report::item catches it as a
// std::exception.
struct CannotTell : std::exception {
    const char* what() const noexcept override { return "value cannot be told"; }
};

// "MemTotal:  16318460 kB" and the like, in kB.
QHash<QString, qint64> memInfo(const QString& text)
{
    // simplified() collapses runs of whitespace before splitting on single blanks, so "MemTotal:
    // 16318460 kB" gives "MemTotal:", "16318460", "kB" and the entry MemTotal → 16318460. Lines
    // whose first word lacks a colon or whose second word is not a number are skipped. A repeated
    // key keeps its later value.
    QHash<QString, qint64> values;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        if (parts.size() >= 2 && parts[0].endsWith(QLatin1Char(':'))) {
            bool ok = false;
            const qint64 v = parts[1].toLongLong(&ok);
            if (ok)
                values.insert(parts[0].chopped(1), v);
        }
    }
    return values;
}

// A missing key throws CannotTell, so any item built on that counter is dropped from the report.
qint64 need(const QHash<QString, qint64>& values, const QString& key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        throw CannotTell();
    return *it;
}

// A field of /proc/self/mounts, whose blanks, tabs, line feeds and
// backslashes stand as octal escapes ("\040").
QString unescapeMountField(const QString& field)
{
    // A backslash with three octal digits after it becomes one character: "/mnt/my\040disk" gives
    // "/mnt/my disk". A backslash too near the end, or one followed by non-octal digits, is copied
    // as is.
    QString out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == QLatin1Char('\\') && i + 3 < field.size()) {
            const QString oct = field.mid(i + 1, 3);
            bool ok = false;
            const int code = oct.toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                // This skips the three digits; the loop's ++i then steps past the last one.
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

enum class DriveKind { Fixed, Network, CD };

// The texts share one width so the free-space figure after a fixed drive lines up.
QString driveTypeText(DriveKind kind)
{
    switch (kind) {
    case DriveKind::Fixed: return QStringLiteral("...........Fixed     ");
    case DriveKind::Network: return QStringLiteral("...........Network   ");
    case DriveKind::CD: return QStringLiteral("...........CD        ");
    }
    return {};
}

void drives(Report& r, const SystemSources& src)
{
    // Mounts of these types count as network drives whether or not their device is a block device.
    static const QSet<QString> network{QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"),
                                       QStringLiteral("smb3"), QStringLiteral("smbfs"), QStringLiteral("sshfs"),
                                       QStringLiteral("fuse.sshfs")};
    // Block-device mounts of these types are shown as CD; all other block-device mounts are Fixed.
    static const QSet<QString> optical{QStringLiteral("iso9660"), QStringLiteral("udf")};

    struct Drive {
        QString mountPoint;
        DriveKind kind;
    };
    QList<Drive> list;
    QSet<QString> seen;
    // Each mounts line reads "device mountpoint type options ...". Blanks inside names are
    // escaped, so splitting on blanks keeps the fields intact.
    for (const QString& line : src.Proc(QStringLiteral("self/mounts")).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 3)
            continue;
        const QString device = unescapeMountField(f[0]);
        const QString mountPoint = unescapeMountField(f[1]);
        const QString type = f[2];
        DriveKind kind;
        // A network type wins outright. Otherwise only mounts backed by a block device count,
        // which drops virtual file systems whose device field names no device node.
        if (network.contains(type))
            kind = DriveKind::Network;
        else if (!src.IsBlockDevice(device))
            continue;
        else
            kind = optical.contains(type) ? DriveKind::CD : DriveKind::Fixed;
        // A mount point that appears twice, as with bind or stacked mounts, is listed once, with
        // the kind from its first line.
        if (seen.contains(mountPoint))
            continue;
        seen.insert(mountPoint);
        list.append({mountPoint, kind});
    }

    r.title(QStringLiteral("Drives"));
    // Floppies were drives A: and B:; Linux mounts have no such letters.
    r.item(QStringLiteral("   Floppies............"), [] { return QStringLiteral("0"); });
    // This counts the listed mounts after duplicates have been removed.
    r.item(QStringLiteral("   Disks..............."), [&] { return QString::number(list.size()); });
    for (const Drive& d : list) {
        // The label is the mount point itself: "   Drive /home:".
        r.item(QStringLiteral("   Drive ") + d.mountPoint + QLatin1Char(':'), [&] {
            QString text = driveTypeText(d.kind);
            // Only fixed drives show free space, as bytes divided by 1000. The -1 that FreeBytes
            // returns for an unreadable mount is clamped to 0, so such a drive shows 0 KB free.
            // For example, 52428800000 bytes gives 52428800 before formatting.
            if (d.kind == DriveKind::Fixed)
                text += vb::Format(double(std::max<qint64>(src.FreeBytes(d.mountPoint), 0)) / 1000.0, kCounts)
                    + QStringLiteral(" KB Free");
            return text;
        });
    }
}

// With both values present the result is "name  (vkernel)". A missing name becomes "Unrecognized
// Version"; a missing kernel leaves just "(v)".
QString windowsVersion(const SystemSources& src)
{
    const QString kernel = src.KernelVersion();
    const QString name = src.ProductName();
    if (name.isEmpty() && kernel.isEmpty())
        return QStringLiteral("Failed to retrieve Windows version");
    // No service packs here: the name is followed by two blanks.
    return (name.isEmpty() ? QStringLiteral("Unrecognized Version") : name) + QStringLiteral("  (v") + kernel
        + QLatin1Char(')');
}

// The first processor's model name and the number of processors.
std::pair<QString, int> processors(const SystemSources& src)
{
    QString model;
    int count = 0;
    // Each "processor" line adds one to the count, and the first "model name" line is kept. If
    // there are no processor lines, or the file cannot be read, the count falls back to
    // QThread::idealThreadCount().
    for (const QString& line : src.Proc(QStringLiteral("cpuinfo")).split(QLatin1Char('\n'))) {
        // The key is the trimmed text before the first colon, so "model name\t: X" matches.
        const int colon = int(line.indexOf(QLatin1Char(':')));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        if (key == u"processor")
            ++count;
        else if (key == u"model name" && model.isEmpty())
            model = line.mid(colon + 1).trimmed();
    }
    if (model.isEmpty())
        model = QStringLiteral("Unknown");
    if (count == 0)
        count = QThread::idealThreadCount();
    return {model, count};
}

QString colors(const SystemSources::Video& v)
{
    if (!v.known)
        return {};
    // A depth of 24 prints "True Color". Other depths print 2 to that power through kCounts (16
    // gives 65536 before formatting). The limit of 62 keeps the shift inside qint64. Unknown
    // screens and depths outside 1..62 give an empty value, so the label stands alone.
    if (v.bitsPerPixel == 24)
        return QStringLiteral("True Color");
    if (v.bitsPerPixel <= 0 || v.bitsPerPixel > 62)
        return {};
    return vb::Format(qint64(1) << v.bitsPerPixel, kCounts);
}

// Shows the wait cursor while a report is built, but only when a QGuiApplication exists. m_set
// records whether this object pushed an override, so the destructor restores only its own.
class BusyPointer {
public:
    BusyPointer()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    ~BusyPointer()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

}  // namespace

// ---- Linux sources -------------------------------------------------------------------

QString SystemSources::ComputerName() const { return QSysInfo::machineHostName(); }
QString SystemSources::ProductName() const { return QSysInfo::prettyProductName(); }
QString SystemSources::KernelVersion() const { return QSysInfo::kernelVersion(); }
QString SystemSources::LanguageName() const { return QLocale().nativeLanguageName(); }
QString SystemSources::CurrentPath() const { return QDir::currentPath(); }

// Counts the running processes that carry this executable's name.
bool SystemSources::PreviousInstance() const
{
    // This process is one of the names.
    return zol::processLister().Names().count(zol::App::EXEName()) > 1;
}

// A missing or unreadable file gives an empty string, which the parsers here read as having no
// entries.
QString SystemSources::Proc(const QString& name) const
{
    QFile f(QStringLiteral("/proc/") + name);
    // /proc files report no size: read to the end.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool SystemSources::IsBlockDevice(const QString& device) const
{
    struct stat st {};
    // Empty names are refused before stat is called. A failed stat, such as for a virtual file
    // system's name, counts as not a block device.
    return !device.isEmpty() && ::stat(QFile::encodeName(device).constData(), &st) == 0 && S_ISBLK(st.st_mode);
}

qint64 SystemSources::FreeBytes(const QString& mountPoint) const
{
    const QStorageInfo info(mountPoint);
    // The result is -1 when QStorageInfo cannot describe the path.
    return info.isValid() ? info.bytesAvailable() : -1;
}

SystemSources::Video SystemSources::Screens() const
{
    Video v;
    // Without a GUI application the default Video comes back, with known false and monitors 0.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return v;
    v.monitors = int(QGuiApplication::screens().size());
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        v.known = true;
        v.bitsPerPixel = s->depth();
        // Geometry is in device-independent pixels; multiplying by the ratio gives device pixels,
        // so 1280x720 at ratio 2 becomes 2560x1440.
        v.size = s->geometry().size() * s->devicePixelRatio();
    }
    return v;
}

SystemSources::Mouse SystemSources::Pointer() const
{
    Mouse m;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return m;
    // Across all mouse devices: present if there is any, buttons is the highest count found, and
    // wheel is set if any of them can scroll.
    for (const QInputDevice* d : QInputDevice::devices()) {
        if (d->type() != QInputDevice::DeviceType::Mouse)
            continue;
        m.present = true;
        if (auto* p = qobject_cast<const QPointingDevice*>(d))
            m.buttons = std::max(m.buttons, p->buttonCount());
        m.wheel = m.wheel || d->capabilities().testFlag(QInputDevice::Capability::Scroll);
    }
    return m;
}

const SystemSources& systemSources()
{
    return systemSourcesSeam.get();
}

// ---- Pieces --------------------------------------------------------------------------

QString pfGeneralDate(const QDateTime& when)
{
    // An invalid date-time gives an empty string instead of formatted text.
    return when.isValid() ? vb::Format(QVariant(when), QStringLiteral("General Date")) : QString();
}

QString pfFileDate(const QString& path, long which)
{
    static const QFileDevice::FileTime times[] = {QFileDevice::FileAccessTime, QFileDevice::FileBirthTime,
                                                  QFileDevice::FileModificationTime};
    // A value of which outside 0..2, or a missing file, gives an empty string. A birth time the
    // file system does not record is an invalid QDateTime, which pfGeneralDate also turns into an
    // empty string.
    if (which < 0 || which > 2)
        return {};
    const QFileInfo fi(path);
    if (!fi.exists())
        return {};
    return pfGeneralDate(fi.fileTime(times[which]));
}

QString pfModuleList(int indent)
{
    const QString maps = systemSources().Proc(QStringLiteral("self/maps"));
    // Unreadable maps still return one line end, so the section is followed by its blank line.
    if (maps.isEmpty())
        return kCrLf;
    // "address perms offset device inode path". A module is a file mapped
    // as code (fonts and locale data are mapped too); one line per file, in
    // the order its first mapping was seen.
    static const QRegularExpression entry(QStringLiteral("^\\S+\\s+(\\S+)\\s+\\S+\\s+\\S+\\s+\\S+\\s+(/.*)$"));
    // paths keeps first-seen order, seen removes repeats, and code marks any path with at least
    // one executable mapping. Anonymous and bracketed lines such as the heap do not match, because
    // the path must start with '/'.
    QStringList paths;
    QSet<QString> seen, code;
    for (const QString& line : maps.split(QLatin1Char('\n'))) {
        const auto m = entry.match(line);
        if (!m.hasMatch())
            continue;
        const QString path = m.captured(2).trimmed();
        if (!seen.contains(path)) {
            seen.insert(path);
            paths << path;
        }
        if (m.captured(1).contains(QLatin1Char('x')))
            code.insert(path);
    }
    QString lines;
    // Each line is indented by indent + 2 blanks; pfSystemReport passes 2, which gives four.
    const QString lead(indent + 2, QLatin1Char(' '));
    for (const QString& path : paths) {
        if (!code.contains(path))
            continue;
        // Linux files carry no version resource: its five strings stay empty.
        lines += lead + path + QStringLiteral("       FileVersion: ") + QStringLiteral(" ProductVersion: ")
            + QStringLiteral(" ProductName: ") + QStringLiteral(" CompanyName: ")
            + QStringLiteral(" FileDescription: ") + QStringLiteral("  Created: ") + pfFileDate(path, 1) + kCrLf;
    }
    return lines;
}

// ---- The report ------------------------------------------------------------------------

QString pfSystemReport()
{
    // The wait cursor is set before events are processed so it shows while the slow reading runs.
    // It is restored when busy goes out of scope at return.
    BusyPointer busy;
    QCoreApplication::processEvents();
    const SystemSources& src = systemSources();
    Report r;

    // Application
    const QString computer = src.ComputerName();
    r.title(computer.isEmpty() ? QStringLiteral("Application") : QStringLiteral("Application running on computer ") + computer);
    r.item(QStringLiteral("   Title..............."), [] { return zol::App::Title(); });
    r.item(QStringLiteral("   Path................"), [] { return fsAppPath; });
    r.item(QStringLiteral("   Program Version....."), [] { return zol::App::PlainVersionText(); });
    // The program is never started as an automation server.
    r.item(QStringLiteral("   OLE Server..........NO"), [] { return QString(); });
    r.item(QStringLiteral("   Previous Instance..."), [&] { return src.PreviousInstance() ? QStringLiteral("True") : QStringLiteral("False"); });
    // If the executable file is missing, the time stamp and size lines are dropped through
    // CannotTell.
    if (!fsInDevEnvironment) {
        const QFileInfo exe(fsAppPath + QLatin1Char('/') + zol::App::EXEName());
        r.item(QStringLiteral("  EXE Name............"), [] { return zol::App::EXEName(); });
        r.item(QStringLiteral("  EXE Time Stamp......"), [&] {
            if (!exe.exists())
                throw CannotTell();
            return pfGeneralDate(exe.lastModified());
        });
        r.item(QStringLiteral("  EXE Size............"), [&] {
            if (!exe.exists())
                throw CannotTell();
            // The extra line end leaves a blank line after the application section.
            return vb::Format(exe.size(), kCounts) + QStringLiteral(" bytes") + kCrLf;
        });
    }

    r.title(QStringLiteral("Operating System"));
    r.item(QStringLiteral("   Windows Version......"), [&] { return windowsVersion(src); });
    r.item(QStringLiteral("   Debug Kernel........"), [] { return QStringLiteral("No"); });
    r.item(QStringLiteral("   Language............"), [&] { return src.LanguageName(); });
    r.item(QStringLiteral("   Mideast............."), [] { return QStringLiteral("No"); });
    r.item(QStringLiteral("   DCBS................"), [] { return QStringLiteral("No"); });
    // There is no Windows folder.
    r.item(QStringLiteral("   Windows Directory..."), [] { return QString(); });
    r.item(QStringLiteral("   Current Path........"), [&] { return src.CurrentPath(); });

    // Physical memory from the kernel's counts; swap stands for the
    // original's virtual memory. Counts are in kB, so bytes / 1024 is exact.
    r.title(QStringLiteral("Memory Information"));
    // /proc/meminfo is parsed once, and every memory item below reads from this hash.
    const auto mem = memInfo(src.Proc(QStringLiteral("meminfo")));
    // MemAvailable is preferred, with MemFree used where the kernel does not report it. If neither
    // is present, CannotTell is thrown.
    auto available = [&] {
        const auto it = mem.constFind(QStringLiteral("MemAvailable"));
        return it != mem.constEnd() ? *it : need(mem, QStringLiteral("MemFree"));
    };
    r.item(QStringLiteral("   Total Physical......"), [&] { return vb::Format(need(mem, QStringLiteral("MemTotal")), kCounts) + QLatin1Char('K'); });
    try {
        const qint64 kb = available();
        r.raw(kb < 1 ? QStringLiteral("   Available Physical..<none>") + kCrLf
                     : QStringLiteral("   Available Physical..") + vb::Format(kb, kCounts) + QLatin1Char('K') + kCrLf);
    } catch (const CannotTell&) {
    }
    r.item(QStringLiteral("   Virtual Memory......"), [&] { return vb::Format(need(mem, QStringLiteral("SwapTotal")), kCounts) + QLatin1Char('K'); });
    r.item(QStringLiteral("   Available Virtual..."), [&] { return vb::Format(need(mem, QStringLiteral("SwapFree")), kCounts) + QLatin1Char('K'); });
    // Available 4000000 of 16000000 kB gives 25, which is formatted with "##.##" and followed by
    // "%". A zero total is refused rather than divided by.
    r.item(QStringLiteral("   Pct Physical Free..."), [&] {
        const qint64 total = need(mem, QStringLiteral("MemTotal"));
        if (total <= 0)
            throw CannotTell();
        return vb::Format(double(available()) / double(total) * 100.0, QStringLiteral("##.##")) + QLatin1Char('%');
    });

    r.title(QStringLiteral("Processor"));
    // /proc/cpuinfo is read once, so the model and the count come from the same text.
    const auto [cpu, cpus] = processors(src);
    r.item(QStringLiteral("   CPU................."), [&] { return cpu; });
    r.item(QStringLiteral("   Number of CPUs......"), [&] { return QString::number(cpus); });

    drives(r, src);

    // The old profile files do not exist here: every entry reads as absent.
    r.title(QStringLiteral("Printer"));
    r.item(QStringLiteral("   Driver.............."), [] { return kUnknown; });
    r.title(QStringLiteral("Ports"));
    r.item(QStringLiteral("   Serial Driver......."), [] { return kUnknown; });
    for (const char* com : {"   Com1................", "   Com2................", "   Com3................", "   Com4................"})
        r.item(QLatin1String(com), [] { return kUnknown; });
    r.title(QStringLiteral("Network"));
    r.item(QStringLiteral("   Driver.............."), [] { return kUnknown; });
    r.item(QStringLiteral("   Description........."), [] { return kUnknown; });

    r.title(QStringLiteral("General Video Information"));
    const SystemSources::Video video = src.Screens();
    r.item(QStringLiteral("   Colors......................."), [&] { return colors(video); });
    r.item(QStringLiteral("   Screen size.............."), [&] {
        return video.known ? QString::number(video.size.width()) + QStringLiteral(" x ") + QString::number(video.size.height())
                           : QString();
    });
    // At least 1 is reported even without a GUI, where monitors stays 0.
    r.item(QStringLiteral("   Number of Monitors.."), [&] { return QString::number(video.monitors > 0 ? video.monitors : 1); });

    r.title(QStringLiteral("Mouse"));
    // Without a GUI this comes back with present false, 0 buttons and no wheel.
    const SystemSources::Mouse mouse = src.Pointer();
    const auto yesNo = [](bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); };
    r.item(QStringLiteral("   Mouse Present......."), [&] { return yesNo(mouse.present); });
    r.item(QStringLiteral("   Driver.............."), [] { return kUnknown; });
    r.item(QStringLiteral("   Description........."), [] { return kUnknown; });
    r.item(QStringLiteral("   Mouse Buttons......."), [&] { return QString::number(mouse.buttons); });
    r.item(QStringLiteral("   Mouse Wheel......."), [&] { return yesNo(mouse.wheel); });

    r.title(QStringLiteral("Keyboard"));
    r.item(QStringLiteral("   Driver.............."), [] { return kUnknown; });
    r.item(QStringLiteral("   Description........."), [] { return kUnknown; });

    r.title(QStringLiteral("Other Components Running In Process"));
    r.raw(pfModuleList(2) + kCrLf);

    // The text is shown in the dialog before it is returned.
    pfShowSysInfo(r.text());
    return r.text();
}

void pfLoadSysInfo()
{
    // The report fills the dialog as it is built; the returned text is not needed here.
    pfSystemReport();
}

void pfShowSysInfo(const QString& text)
{
    // qobject_cast fails for a plain QGuiApplication or a console application, so the form is
    // never touched there.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;  // no windows in this process
    // A vb::AppError raised while getting or filling the form is cleared, so pfSystemReport still
    // returns its text.
    ignoring([&] { zol::Forms::Get<frmZIVEVIZU>().SetSystemText(text); });
}

}  // namespace modZiveVizu
