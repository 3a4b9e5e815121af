#include "settings/MFProxyLinks.h"

namespace MFProxyLinks {

void DoneGettingSettings()
{
    if (gDoneGettingSettings)
        gDoneGettingSettings();
}

void DoneGettingMF()
{
    if (gDoneGettingMF)
        gDoneGettingMF();
}

qint32 GetHUBInstanceIDfromCaller()
{
    return gHUBInstanceIDfromCaller ? gHUBInstanceIDfromCaller() : 2;
}

bool booLostHUB()
{
    return gLostHUB ? gLostHUB() : false;
}

void ResetForTests()
{
    gDoneGettingSettings = nullptr;
    gDoneGettingMF = nullptr;
    gHUBInstanceIDfromCaller = nullptr;
    gLostHUB = nullptr;
}

}  // namespace MFProxyLinks
