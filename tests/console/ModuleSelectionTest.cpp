// The module table and the selection of a module in the server list.

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "console/ConsoleTestSupport.h"
#include "console/ModuleTable.h"

using namespace consoletest;

namespace {

// The values one server-list item must show when nothing is stored; kDefaults holds one of these
// per item.
struct Expected {
    const char* module;
    // Fields 0 to 3 after selection, where an empty string means the field shows empty.
    QStringList firstFour;
    // Whether optSingle06 and opt06UntilDone are enabled once this module is chosen.
    bool offers06;
};

// Order matters: entry i belongs to list place i + 1, and the test checks List(place) against the
// module, so reordering rows fails there first.
const QList<Expected> kDefaults{
    {"GL01", {"GLD", "GLD", "GENERAL", "GLDSYS"}, true},  {"SY01", {"ZSYS", "HUB", "GENERAL", "SYSCTL"}, true},
    {"HR01", {"HRE", "HRMFMNT", "GENERAL", ""}, false},   {"FA01", {"ZFAS", "FAS", "GENERAL", ""}, true},
    {"MM01", {"ZSYS", "MENUMAIN", "GENERAL", ""}, true},  {"JS01", {"HUB", "ZJS", "GENERAL", ""}, false},
    {"AR01", {"ZSYS", "ZAR", "GENERAL", ""}, true},       {"CMDC", {"ZSYS", "LSPOOL", "GENERAL", ""}, true},
    {"MF01", {"ZSYS", "HUB", "NEB", ""}, true},
};

// Panel 1 of sbrMain holds the "<module> Connected" or "<module> Not Connected" line that each
// selection writes.
QString statusMessage(const frmMain& w)
{
    return w.sbrMain->Panels().Item(1).Text();
}

}  // namespace

// Before each selection every field, the message, the ignore option and the execute button are
// changed, so each expectation proves the selection replaced them rather than left them as they
// were.
TEST_F(ConsoleTest, EveryModuleShowsItsDefaultsWithAnEmptyStoreAndWaitModeChosen)
{
    frmMain& w = start();
    // Asserted so that the loop below cannot index past the end of kDefaults.
    ASSERT_EQ(w.zdlServer->ListCount(), kDefaults.size());
    // List places start at 1, so place 1 reads kDefaults[0].
    for (int place = 1; place <= kDefaults.size(); ++place) {
        const Expected& e = kDefaults[place - 1];
        SCOPED_TRACE(e.module);
        // Whatever was typed or chosen before is replaced.
        for (int f : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11})
            w.ztbServerCommands[f]->SetText(QStringLiteral("typed"));
        w.SetMessageText(QStringLiteral("typed message"));
        w.optIgnore->setChecked(true);
        w.btnExecute->setEnabled(true);

        w.zdlServer->SetSelectedIndex(place);

        EXPECT_EQ(w.zdlServer->List(place), QString::fromLatin1(e.module));
        EXPECT_EQ(QStringList({field(0), field(1), field(2), field(3)}), e.firstFour);
        EXPECT_EQ(field(4), QStringLiteral("RECNAME"));
        for (int f : {5, 6, 7, 9, 10, 11})
            EXPECT_EQ(field(f), QString()) << "field " << f;
        EXPECT_EQ(w.rtbMessage->text(), QString());
        // With no lines-out value stored, field 8 shows "0" while field 11 stays empty; the next
        // test stores GL01LNOT=5 and both show "5".
        EXPECT_EQ(field(8), QStringLiteral("0"));
        EXPECT_TRUE(w.optWait->isChecked());
        EXPECT_EQ(w.optSingle06->isEnabled(), e.offers06);
        EXPECT_EQ(w.opt06UntilDone->isEnabled(), e.offers06);
        EXPECT_EQ(statusMessage(w), QString::fromLatin1(e.module) + QStringLiteral(" Not Connected"));
        EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
        // Selecting a module never enables execute; it stays off here because no module is
        // connected.
        EXPECT_FALSE(w.btnExecute->isEnabled());
        EXPECT_FALSE(w.mnuPop[2]->isEnabled());
        EXPECT_FALSE(libMain::booCanExecute);
    }
}

// Keys such as "gl01app" and "MF01App" differ in case from the module code, yet both are found.
// Unstored fields keep the defaults (GLD, GLDSYS).
TEST_F(ConsoleTest, SavedValuesComeFromTheStoreWhateverTheCaseOfTheirKeys)
{
    store({{"gl01app", "ABC"}, {"GL01Task", "TASKX"}, {"GL01CMD", "07"}, {"GL01LNOT", "5"}, {"GL01MESS", "hello"},
           {"MF01App", "MFAPP"}});
    frmMain& w = start();
    // GL01CMD lands in field 5 and GL01LNOT in field 11, which shows the values start() loaded for
    // the first list item.
    EXPECT_EQ(QStringList({field(0), field(1), field(2), field(3), field(5), field(11)}),
              QStringList({"ABC", "GLD", "TASKX", "GLDSYS", "07", "5"}));
    EXPECT_EQ(w.rtbMessage->text(), QStringLiteral("hello"));
    EXPECT_EQ(field(8), QStringLiteral("5"));

    // Place 9 is MF01, whose list code is a digit rather than a letter.
    w.zdlServer->SetSelectedIndex(9);  // MF01, list code "1"
    EXPECT_EQ(field(0), QStringLiteral("MFAPP"));
    EXPECT_EQ(statusMessage(w), QStringLiteral("MF01 Not Connected"));
}

TEST_F(ConsoleTest, SelectionBetweenARequestAndItsAnswerShowsTheDefaults)
{
    store({{"GL01App", "SAVED"}});
    frmMain& w = start();
    ASSERT_EQ(field(0), QStringLiteral("SAVED"));
    // Starting a settings request leaves the stored values unreadable, so the next selection falls
    // back to the table defaults: "GLD", not "SAVED".
    libMain::GetSettings();  // the proxy's copy is empty until the answer is complete
    w.zdlServer->SetSelectedIndex(1);
    EXPECT_EQ(field(0), QStringLiteral("GLD"));
}

TEST_F(ConsoleTest, ConnectedModuleAndAnotherBesideIt)
{
    frmMain& w = start();
    // The flag is set directly; selection only reads it.
    libMain::booGL01Connected = true;
    w.btnExecute->setEnabled(true);

    w.zdlServer->SetSelectedIndex(1);
    EXPECT_EQ(statusMessage(w), QStringLiteral("GL01 Connected"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Disconnect from Server"));
    EXPECT_TRUE(w.mnuPop[2]->isEnabled());
    // btnExecute was enabled just above, and selection turns it off even for a connected module.
    EXPECT_FALSE(w.btnExecute->isEnabled());  // only connect and disconnect enable it
    EXPECT_TRUE(libMain::booCanExecute);

    w.zdlServer->SetSelectedIndex(2);
    EXPECT_EQ(statusMessage(w), QStringLiteral("SY01 Not Connected"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
    EXPECT_FALSE(w.mnuPop[2]->isEnabled());
    EXPECT_FALSE(libMain::booCanExecute);
    // Moving the selection to SY01 changes only the display, not GL01's connection flag.
    EXPECT_TRUE(libMain::booGL01Connected);  // the other connection stays
}

TEST_F(ConsoleTest, AnItemThatIsNoModuleBlanksTheFirstFourFieldsOnly)
{
    frmMain& w = start();
    libMain::booGL01Connected = true;
    // After these three selections the 06 modes are disabled, as JS01 leaves them.
    w.zdlServer->SetSelectedIndex(3);  // HR01 withholds the 06 modes
    w.zdlServer->SetSelectedIndex(1);  // GL01 connected offers them again ...
    w.zdlServer->SetSelectedIndex(6);  // ... and JS01 withholds them
    w.ztbServerCommands[5]->SetText(QStringLiteral("05"));
    w.SetMessageText(QStringLiteral("kept"));
    w.optDontWait->setChecked(true);
    // "g" is not "G", so FindModuleByListCode finds no module for this item.
    w.zdlServer->AddItem(QStringLiteral("XX01"), QStringLiteral("g"));  // codes compare exactly

    w.zdlServer->SetSelectedIndex(w.zdlServer->ListCount());

    // Fields 0 to 3 become single spaces, while field 4 is still reset to RECNAME and field 5 and
    // the message keep what was typed.
    EXPECT_EQ(QStringList({field(0), field(1), field(2), field(3)}), QStringList({" ", " ", " ", " "}));
    EXPECT_EQ(field(4), QStringLiteral("RECNAME"));
    EXPECT_EQ(field(5), QStringLiteral("05"));
    EXPECT_EQ(w.rtbMessage->text(), QStringLiteral("kept"));
    EXPECT_EQ(statusMessage(w), QString());
    // The message routines write the panel's text and tag; its tooltip is the
    // status bar's own description of the panel.
    EXPECT_EQ(w.sbrMain->Panels().Item(1).Tag().toString(), QString());
    EXPECT_FALSE(w.optSingle06->isEnabled());  // the 06 modes keep their last state
    // Wait is chosen again even though DontWait was set before.
    EXPECT_TRUE(w.optWait->isChecked());
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
    EXPECT_FALSE(w.btnExecute->isEnabled());
    EXPECT_FALSE(w.mnuPop[2]->isEnabled());
    EXPECT_FALSE(libMain::booCanExecute);
}

TEST(ModuleTable, RowsCodesLookupsAndSettingKeys)
{
    QStringList rows;
    // Each row reads "module listCode lookupApp/lookupModule defaultPort".
    for (const ModuleFacts& m : ServerModules())
        rows << QStringLiteral("%1 %2 %3/%4 %5").arg(m.Module(), m.listCode, m.lookupApp, m.lookupModule, m.defaultPort);
    EXPECT_EQ(rows, QStringList({"GL01 G ZFINANCE/VAVOZO 29432", "SY01 Y ZSYSTEM/HUB 29410", "HR01 H ZPERSONNEL/HRMAINT 29436",
                                 "FA01 F ZFIXEDASSET/FIXEDASSET 29422", "MM01 M ZSYSTEM/ZOLSYSSEC 29424",
                                 "JS01 J ZSYSTEM/JOBMENU 29428", "AR01 A ZFINANCE/AR01 29433", "CMDC C ZSYSTEM/ZOLXFR 29420",
                                 "MF01 1 ZSYSTEM/NEB 29412"}));
    EXPECT_EQ(console::FindModuleByListCode(QStringLiteral("1"))->Module(), QStringLiteral("MF01"));
    // Codes compare exactly, so lowercase "g" does not find GL01, and an empty code finds nothing.
    EXPECT_EQ(console::FindModuleByListCode(QStringLiteral("g")), nullptr);
    EXPECT_EQ(console::FindModuleByListCode(QString()), nullptr);

    const ModuleFacts& sy = *console::FindModuleByListCode(QStringLiteral("Y"));
    QStringList keys;
    // Each of the twelve settings builds its key from the module code plus a suffix. Only the
    // first three descriptions name the module and the task, and the fourth names only the module.
    for (const console::CommandSetting& s : console::CommandSettings())
        keys << s.Key(sy) + QLatin1Char('=') + s.Description(sy);
    EXPECT_EQ(keys, QStringList({"SY01App=SY01 Task App", "SY01Mod=SY01 Task Module", "SY01Task=SY01 Task Task",
                                 "SY01DB=SY01 Database", "SY01REC=RECNAME", "SY01CMD=cmd", "SY01OPT=opt",
                                 "SY01STAT=status", "SY01RCSZ=RECsize", "SY01NMRC=num recs", "SY01LNOT=lines out",
                                 "SY01MESS=Message"}));
}
