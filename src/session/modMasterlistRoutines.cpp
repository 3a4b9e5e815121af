/*
 * Keeps the program's named master lists in the shared container. Storing a list under a name
 * first empties any different set already kept there, then puts the new one in its place. At
 * diagnostic or log levels above 5 it reports the new list's record count to the status window.
 * Nothing is done while the program closes down.
 */
#include "session/modMasterlistRoutines.h"

#include "platform/controls/Forms.h"
#include "shell/DevLib.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Handling;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;

namespace modMasterlistRoutines {

void ADDMFToMasterList(const QString& mstrListName, const zol::ZOLCollectionPtr& mcolIncoming)
{
    // No trace is entered while closing down, and the container is left untouched.
    if (modZOLEXERequired::gClosingDown)
        return;
    Traced t(QStringLiteral("modMasterlistRoutines"), QStringLiteral("Sub ADDMFToMasterList"), [&] {
        return Args().add("mstrListName", mstrListName).object("mcolIncoming", QStringLiteral("ZOLCollection")).text();
    });
    // Each use looks the container up again, so a missing container raises ObjectNotSet inside
    // whichever step needs it.
    const auto container = []() -> zol::MasterListContainer& {
        if (!gMasterLists)
            vb::Raise(vb::ErrObjectNotSet);
        return *gMasterLists;
    };
    // An entry that holds no object cannot be emptied: the new list takes
    // its place and nothing is reported.
    t.onError([&](const vb::AppError& e) {
        if (e.Number != vb::ErrObjectRequired)
            return Handling::Trap;
        ignoring([&] { container().SetItem(mstrListName, QVariant::fromValue(zol::ZOLCollectionPtr())); });
        ignoring([&] { container().SetItem(mstrListName, QVariant::fromValue(mcolIncoming)); });
        return Handling::Leave;
    });

    if (!t.step(10, [&] {
            if (!container().Exists(mstrListName))
                return;
            const zol::ZOLCollectionPtr stored = zol::AsCollection(container().Item(mstrListName));
            if (!stored)
                vb::Raise(vb::ErrObjectRequired);
            // Storing the set that is already there skips the clearing, so re-adding a list never
            // empties it.
            if (stored != mcolIncoming)
                stored->Clear();
        }))
        return;
    if (!t.step(20, [&] { container().SetItem(mstrListName, QVariant::fromValue(mcolIncoming)); }))
        return;
    // The count report is best-effort: a null incoming set or a failing status window is passed
    // over after the list is stored.
    ignoring([&] {
        if (DevLib::gDiagLevel > 5 || DevLib::gLogLevel > 5) {
            if (!mcolIncoming)
                vb::Raise(vb::ErrObjectNotSet);
            zol::Forms::Get<frmStatus>().Add_status(6, QStringLiteral("Done reading MasterFile:") + mstrListName +
                                                            QStringLiteral(" record count:") +
                                                            QString::number(mcolIncoming->Count()));
        }
    });
}

void ResetForTests()
{
    gMasterLists.reset();
}

}  // namespace modMasterlistRoutines
