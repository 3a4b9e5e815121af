/*
 * Handles two console buttons that write into the command fields. Command4_Click looks up the
 * selected server-list item's code in a table of defaults of its own. When that module is not
 * connected, it fills the task fields and, where the row has one, the database field.
 * Command3_Click puts a single space into the other command fields and the response box, then
 * focuses field 4. Each action runs as a numbered traced step, and a step that reports failure
 * ends the routine.
 */
#include "console/CommandFieldButtons.h"

#include <QLineEdit>
#include <array>

#include "console/ResultsBox.h"
#include "console/frmMain.h"
#include "platform/controls/ZOLControls.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;

namespace console {

namespace {

const QString kForm = QStringLiteral("frmMain");

// These values differ from the module table's in places: SY01 writes "HUB" as its database here,
// and there is no row for JS01's code "J".
const std::array<FieldDefaultRow, 8> kFieldDefaults{{
    {.listCode = "G",
     .connected = &libMain::booGL01Connected,
     .taskApp = "GLD",
     .taskModule = "GLD",
     .taskTask = "GENERAL",
     .database = "GLDSYS"},
    {.listCode = "Y",
     .connected = &libMain::booSY01Connected,
     .taskApp = "ZSYS",
     .taskModule = "HUB",
     .taskTask = "GENERAL",
     .database = "HUB"},
    {.listCode = "H",
     .connected = &libMain::booHR01Connected,
     .taskApp = "HRE",
     .taskModule = "HRMFMNT",
     .taskTask = "GENERAL",
     .database = nullptr},
    {.listCode = "F",
     .connected = &libMain::booFA01Connected,
     .taskApp = "ZFAS",
     .taskModule = "FAS",
     .taskTask = "GENERAL",
     .database = "FASSET"},
    {.listCode = "M",
     .connected = &libMain::booMM01Connected,
     .taskApp = "ZSYS",
     .taskModule = "MENUMAIN",
     .taskTask = "GENERAL",
     .database = nullptr},
    {.listCode = "1",
     .connected = &libMain::booMF01Connected,
     .taskApp = "HUB",
     .taskModule = "HUB",
     .taskTask = "NEB",
     .database = "SYSCTL"},
    {.listCode = "C",
     .connected = &libMain::booCMDCConnected,
     .taskApp = "HUB",
     .taskModule = "LSPOOL",
     .taskTask = "GENERAL",
     .database = "SYSCTL"},
    {.listCode = "A",
     .connected = &libMain::booAR01Connected,
     .taskApp = "HUB",
     .taskModule = "ZAR",
     .taskTask = "GENERAL",
     .database = "GLDSYS"},
}};

}  // namespace

// Returns null for a code with no row, such as "J", so Command4_Click leaves the fields as they
// are.
const FieldDefaultRow* FieldDefaultsOf(const QString& listCode)
{
    for (const FieldDefaultRow& row : kFieldDefaults)
        if (listCode == QLatin1String(row.listCode))
            return &row;
    return nullptr;
}

void Command4_Click(frmMain& window)
{
    Traced t(kForm, QStringLiteral("Sub Command4_Click"), [] { return Args(); });
    const FieldDefaultRow* row = nullptr;
    if (!t.step(10, [&] { row = FieldDefaultsOf(window.zdlServer->ItemCode(window.zdlServer->SelectedIndex())); }))
        return;
    // A connected module's fields keep what they hold.
    if (!row || *row->connected)
        return;
    const auto set = [&](int field, const char* value) {
        window.ztbServerCommand(field).SetText(QString::fromLatin1(value));
    };
    if (!t.step(20, [&] { set(0, row->taskApp); }) || !t.step(30, [&] { set(1, row->taskModule); }) ||
        !t.step(40, [&] { set(2, row->taskTask); }))
        return;
    // HR01 and MM01 have no database here, so field 3 keeps its text.
    if (row->database)
        t.step(50, [&] { set(3, row->database); });
}

void Command3_Click(frmMain& window)
{
    Traced t(kForm, QStringLiteral("Sub Command3_Click"), [] { return Args(); });
    const QString blank = QStringLiteral(" ");
    int line = 10;
    // Steps 10 to 60, one per field; fields 0 to 3, 8 and 11 are left alone.
    for (int field : {4, 5, 6, 7, 9, 10}) {
        if (!t.step(line, [&] { window.ztbServerCommand(field).SetText(blank); }))
            return;
        line += 10;
    }
    if (!t.step(70, [&] { window.rtbServerResponse->SetText(blank); }))
        return;
    if (!t.step(80, [&] {
            zol::ZOLTextBox& recName = window.ztbServerCommand(4);
            // A disabled field cannot take focus, so focus moves only when it is enabled.
            if (recName.Enabled())
                recName.SetFocus();
        }))
        return;
    // Its change handling refreshes the byte count and cursor fields.
    t.step(90, [&] { window.SetMessageText(blank); });
}

}  // namespace console
