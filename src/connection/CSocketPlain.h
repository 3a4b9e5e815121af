#pragma once
// The plain copies of the common connection class, for the modules MF01,
// MM01, FA01, CMDC and AR01: the code of CSocketGL01 without its stress-test
// parts. Their differences are entries of their rows of the module table
// (ServerModules.h); each
// module keeps its class name for its program-wide holder.
//
// SY01, HR01 and JS01 have rules of their own: CSocketVariants.h.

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
