#pragma once
// The saved messages: "Save Message" stores the message box under a name,
// the message list brings one back, "Clear Messages" empties them all. A
// message is stored in slices of 128 characters (the width of a settings
// value) under the name followed by 1, 2, ... in the section "MESSAGES";
// the names themselves reach the history when the window's settings are
// saved at close.

#include <QString>
#include <QStringList>

class frmMain;

namespace console {

inline const QString kMessagesSection = QStringLiteral("MESSAGES");
// The width of one slice, and how many the list reads back.
constexpr int kSliceLength = 128;
constexpr int kSlicesRead = 32;

// The slices a message is stored as, in order; none for an empty message.
QStringList MessageSlices(const QString& message);

// "Clear Messages": the list and the set of names emptied, the whole
// "MESSAGES" section cleared in the store, then the settings read again.
void Command2_Click(frmMain& window);
// "Save Message": asks for a name; a blank one shows "Blank String"; a
// name already in use (exact case) ends it quietly, as does any error.
void Command5_Click(frmMain& window);
// The message list's pick: the name shown, then slices 1 to 32 read back
// into the message box.
void zcMessage_ItemSelected(frmMain& window, int ItemIndex, bool UserGenerated);

}  // namespace console
