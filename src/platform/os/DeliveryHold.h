#pragma once
// Replies and faults from the servers are held while the error dialog is
// open and delivered, in the order they came, once it has closed. A reply
// handler started under the dialog would wait there in a nested loop of its
// own, and nested waits end innermost first, so the replies of two
// connections, or two of one connection, would be handled back to front.
//
// The error component says when deliveries are held; the socket managers
// ask before each delivery.

#include <QObject>
#include <functional>

#include "runtime/Seam.h"
#include "runtime/ProgramState.h"

namespace zol {

// The test for "held now"; an empty one holds nothing.
inline Seam<std::function<bool()>> deliveryHoldSeam;
// Cleared first; the error component, which installs the program's routine,
// installs it again with its own reset.
inline const ProgramState::Registrar deliveryHoldReset{ProgramState::Stage::Hooks, [] { deliveryHoldSeam.set({}); }};
bool DeliveriesHeld();

// Calls resume once deliveries are no longer held, in the order the calls
// were made; nothing when context has gone meanwhile.
void DeliverWhenReleased(QObject* context, std::function<void()> resume);

}  // namespace zol
