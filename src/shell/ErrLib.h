#pragma once
// The hand-off of a screen recording to the launcher's network utility.

namespace ErrLib {

// Has the About box write the support-information file video/verinfo.zcap
// in the user's data folder (making the folder when missing), then starts
// the launcher's "zerivizar" with the capture command. Only a failure to
// start it is reported, in a message box.
void RecordMyScreen();

}  // namespace ErrLib
