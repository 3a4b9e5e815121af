#include "platform/os/EntryGuard.h"

#include "platform/os/Seams.h"

namespace zol {

void ReportUnhandled(const vb::AppError& e)
{
    if (const auto& r = unhandledReporterSeam.get()) {
        r(e);
        return;
    }
    // The runtime's own report of an unhandled error: the number and text in
    // a critical box under the program's title.
    MsgBox(QStringLiteral("Run-time error '%1':\n\n%2").arg(e.Number).arg(e.Description), vbCritical);
}

void Guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ProgramEnded&) {
        // The end was already recorded by the hook; nothing more runs here.
    } catch (const vb::AppError& e) {
        ReportUnhandled(e);
        try {
            EndProgram(1);
        } catch (const ProgramEnded&) {
        }
    } catch (const std::exception& e) {
        ReportUnhandled(vb::AppError(51, QString(), QString::fromLocal8Bit(e.what())));
        try {
            EndProgram(1);
        } catch (const ProgramEnded&) {
        }
    }
}

int RunGuarded(const std::function<int()>& f)
{
    int rc = 0;
    Guarded([&] { rc = f(); });
    return rc;
}

}  // namespace zol
