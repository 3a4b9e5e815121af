#pragma once
// The program's named master lists: keyed sets extracted from master files,
// kept in the program-wide container under their names.

#include <QString>
#include <memory>

#include "platform/kernel/MasterListContainer.h"
#include "runtime/ZOLCollection.h"
#include "runtime/ProgramState.h"

namespace modMasterlistRoutines {

// Made by start-up; no object before.
inline std::shared_ptr<zol::MasterListContainer> gMasterLists;

// Stores the list under its name. A list stored there before is emptied
// first, so whoever still holds it sees it empty; storing the very set that
// is already there keeps it whole.
void ADDMFToMasterList(const QString& mstrListName, const zol::ZOLCollectionPtr& mcolIncoming);

// Tests: no master lists.
void ResetForTests();
inline const zol::ProgramState::Registrar masterListsReset{zol::ProgramState::Stage::Session, &ResetForTests};

}  // namespace modMasterlistRoutines
