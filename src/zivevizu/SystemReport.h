#pragma once
// The system report: the program and the machine at the moment of a trapped
// error, as plain text in sections. Its values come from Linux through
// SystemSources, which tests replace with fixed input.

#include <QDateTime>
#include <QSize>
#include <QString>
#include <memory>

#include "runtime/Seam.h"
#include "runtime/ProgramState.h"

namespace modZiveVizu {

class SystemSources {
public:
    virtual ~SystemSources() = default;

    virtual QString ComputerName() const;   // the host name
    virtual QString ProductName() const;    // the operating system's name
    virtual QString KernelVersion() const;
    virtual QString LanguageName() const;   // the user locale's language, in itself
    virtual QString CurrentPath() const;
    // Another instance of the program was already running.
    virtual bool PreviousInstance() const;
    // The text of a file under /proc ("meminfo", "cpuinfo", "self/mounts",
    // "self/maps"); empty when it cannot be read.
    virtual QString Proc(const QString& name) const;
    virtual bool IsBlockDevice(const QString& device) const;
    // Bytes free to this user on the file system mounted there; -1 unknown.
    virtual qint64 FreeBytes(const QString& mountPoint) const;

    struct Video {
        bool known = false;   // a screen could be asked
        int bitsPerPixel = 0;
        QSize size;           // in device pixels
        int monitors = 0;
    };
    virtual Video Screens() const;

    struct Mouse {
        bool present = false;
        int buttons = 0;
        bool wheel = false;
    };
    virtual Mouse Pointer() const;
};

inline zol::Seam<SystemSources> systemSourcesSeam;  // Linux until a test installs its own
inline const zol::ProgramState::Registrar systemSourcesReset{zol::ProgramState::Stage::Seams,
                                                           [] { systemSourcesSeam.set(nullptr); }};
const SystemSources& systemSources();

// Builds the whole report and puts it into the error dialog's system box
// (loading the dialog). Never raises: an item that cannot be worked out is
// left out.
QString pfSystemReport();
// Builds the report for the dialog's system page and drops the text.
void pfLoadSysInfo();
// Sets the text of the dialog's system box.
void pfShowSysInfo(const QString& text);

// Pieces of the report, for the dialog and for tests.
QString pfModuleList(int indent);
// A file's date as general date text: 0 last access, 1 creation, 2 last
// write; empty when it cannot be read.
QString pfFileDate(const QString& path, long which);
QString pfGeneralDate(const QDateTime& when);

}  // namespace modZiveVizu
