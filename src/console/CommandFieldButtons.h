#pragma once
// "Set to Default" and "Clear Commands": they change only what the window
// shows, neither the connection nor the settings.

#include <QString>
#include <optional>

class frmMain;

namespace console {

// One row of "Set to Default": fields 0 to 2 and, where given, field 3
// (Database), for the module of a list code. This is its own table, not the
// selection defaults of the module table: several cells differ.
struct FieldDefaultRow {
    const char* listCode;
    const bool* connected;  // the flag tested: the module's own
    const char* taskApp;
    const char* taskModule;
    const char* taskTask;
    const char* database;  // null: Database keeps what it holds
};

// The row of a list code (exact text), or null: JS01 has none, so the
// button leaves the fields alone while JS01 is selected.
const FieldDefaultRow* FieldDefaultsOf(const QString& listCode);

// "Set to Default": the selected module's row into fields 0 to 3, unless
// that module is connected.
void Command4_Click(frmMain& window);
// "Clear Commands": one blank into fields 4, 5, 6, 7, 9, 10, the results box
// and the message box; the focus to "&Rec Name" when it is enabled.
void Command3_Click(frmMain& window);

}  // namespace console
