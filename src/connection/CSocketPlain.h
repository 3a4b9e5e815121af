#pragma once
// The plain copies of the common connection class, for the modules MF01,
// MM01, FA01, CMDC and AR01: the code of CSocketGL01 without its stress-test
// parts. Their differences are entries of their rows of the module table
// (ServerModules.h); each
// module keeps its class name for its program-wide holder.
//
// SY01, HR01 and JS01 are served by the same plain code for now, each with
// its own connected flag; their own handshake and reply rules are still to
// come.

#include "connection/CSocketMgr.h"

class CSocketPlain : public CSocketMgr {
protected:
    explicit CSocketPlain(ServerModule module) : CSocketMgr(module) {}
};

class CSocketMF01 : public CSocketPlain {
public:
    CSocketMF01() : CSocketPlain(ServerModule::MF01) {}
};

class CSocketMM01 : public CSocketPlain {
public:
    CSocketMM01() : CSocketPlain(ServerModule::MM01) {}
};

class CSocketFA01 : public CSocketPlain {
public:
    CSocketFA01() : CSocketPlain(ServerModule::FA01) {}
};

class CSocketCMDC : public CSocketPlain {
public:
    CSocketCMDC() : CSocketPlain(ServerModule::CMDC) {}
};

class CSocketAR01 : public CSocketPlain {
public:
    CSocketAR01() : CSocketPlain(ServerModule::AR01) {}
};

class CSocketSY01 : public CSocketPlain {
public:
    CSocketSY01() : CSocketPlain(ServerModule::SY01) {}
};

class CSocketHR01 : public CSocketPlain {
public:
    CSocketHR01() : CSocketPlain(ServerModule::HR01) {}
};

class CSocketJS01 : public CSocketPlain {
public:
    CSocketJS01() : CSocketPlain(ServerModule::JS01) {}
};
