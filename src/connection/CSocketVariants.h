#pragma once
// The connection classes whose handshake and reply rules differ from the
// common ones. They run the common code; where a rule is the common one
// with another value, the value is an entry of the module's row of the
// module table (ServerModules.h), and where a rule really differs the
// common code asks the row which rule holds.
//
// - CSocketSY01 (source "CSocketMgr"): no session validation; the ready
//   reply itself completes the handshake for a caller that waits for it.
// - CSocketHR01 (source "CSocketMgrHR"): a validation that carries the
//   district and server user, no status-06 case, records one character
//   short of the record size and inserted at the raw-data box's caret, no
//   handler of the socket manager's errors.
// - CSocketJS01 (source "CSocketMgrJS"): a status-06 reply is shown and
//   ends the wait, and is never answered.

#include "connection/CSocketMgr.h"

class CSocketSY01 : public CSocketMgr {
public:
    CSocketSY01() : CSocketMgr(ServerModule::SY01) {}
};

class CSocketHR01 : public CSocketMgr {
public:
    CSocketHR01() : CSocketMgr(ServerModule::HR01) {}
};

class CSocketJS01 : public CSocketMgr {
public:
    CSocketJS01() : CSocketMgr(ServerModule::JS01) {}
};
