/*
 * Forwards each of the settings proxy's calls to the function its owner installed in the matching
 * seam. When a seam is empty it falls back: the call-backs do nothing, the instance id is 2, and
 * the link counts as not lost.
 */
#include "settings/MFProxyLinks.h"

namespace MFProxyLinks {

void DoneGettingSettings()
{
    if (const auto& done = doneGettingSettingsSeam.get())
        done();
}

void DoneGettingMF()
{
    if (const auto& done = doneGettingMFSeam.get())
        done();
}

qint32 GetHUBInstanceIDfromCaller()
{
    const auto& id = hubInstanceIDSeam.get();
    return id ? id() : 2;
}

bool booLostHUB()
{
    const auto& lost = lostHUBSeam.get();
    return lost ? lost() : false;
}

void ResetForTests()
{
    doneGettingSettingsSeam.set(nullptr);
    doneGettingMFSeam.set(nullptr);
    hubInstanceIDSeam.set(nullptr);
    lostHUBSeam.set(nullptr);
}

}  // namespace MFProxyLinks
