#pragma once
// The error log written after every error dialog, the session values it
// carries, and its hand-off to the launcher's network utility.

#include <QString>
#include <QStringList>

namespace modZiveVizu {

// Settles a fresh log name in the user's log folder, completes the session
// values from the launcher's tempinfo.zci, writes the log and starts the
// network utility with it. A log that could not be written is not handed
// off; a box (titled kLogNotWrittenTitle) says so, naming the file and why.
void pfSendErrorLog();
inline const QString kLogNotWrittenTitle = QStringLiteral("Error log not written");

// Fills the session values that are still blank from folder + "tempinfo.zci"
// (folder ends with "/"), then applies the range rules.
void pfReadSessionInfo(const QString& folder);
// FSTstrKeepAliveSeconds becomes "555" unless it reads as a number from 120
// to 1200, FSTstrConnectionWaitTime "90" unless it reads as one from 1 to 300.
void pfApplySessionRanges();

// Writes the error log to fsLogFile and sets the five hand-off texts. Empty
// when the file is written, else why not (the system's reason).
QString pfWriteErrorLog();

// "<<" becomes two blanks, then each CR and each LF one blank.
QString pfCleanText(const QString& text);
// Empty once its trailing blanks are removed.
bool pfIsBlank(const QString& text);

// The call tree of the recorded error: one line per call of the trace copy,
// the trap line where the trace names the trapped procedure, the closing
// error line and the carried-in errors. The dialog's tree keeps the trap
// line at the depth of its call line; the log's goes one level deeper.
QStringList pfCallTree(bool trapGoesDeeper);

// The name of the network utility, in the program's folder.
inline const QString kNetworkUtility = QStringLiteral("zerivizar");
// The longest free text (module, procedure, description) that goes into the
// utility's argument.
inline constexpr int kHandOffTextMax = 1000;

}  // namespace modZiveVizu
