// The window's own settings: restored when it loads, stored when the user
// closes it.

#include <QCheckBox>

#include "console/ConsoleTestSupport.h"

using namespace consoletest;

TEST_F(ConsoleTest, StoredSettingsAndHistoryAreRestoredAndWrittenBackAtClose)
{
    // ConnectTwice and messageadded are 0 and ServerType is 3. The blank first history entry is
    // stored to show that blanks are dropped on load.
    store({{"ConnectTwice", "0"}, {"messageadded", "0"}, {"ServerType", "3"}},
          {{"History1", " "}, {"History2", "A"}, {"History3", "B"}, {"History4", "A"}});
    frmMain& w = start();

    EXPECT_EQ(frmMain::CheckValue(w.cbConnectTwice), 0);
    EXPECT_EQ(w.zcbMessageBottom->Value(), 0);
    EXPECT_EQ(w.zdlServer->SelectedIndex(), 3);
    // HRE is what Set to Default puts into field 0 for HR01, so restoring index 3 selected that
    // module.
    EXPECT_EQ(field(0), QStringLiteral("HRE"));  // the restored choice ran the selection
    QStringList items;
    for (int i = 1; i <= w.zcMessage->ListCount(); ++i)
        items << w.zcMessage->List(i);
    EXPECT_EQ(items, QStringList({"A", "B", "A"}));  // blanks close up, repeats stay
    EXPECT_EQ(w.mdicMessageNames, QSet<QString>({"A", "B"}));

    // The server choice and the checkbox are changed before closing, so the writes below must show
    // the new values (SERVERTYPE=2, CONNECTTWICE=1).
    w.zdlServer->SetSelectedIndex(2);
    w.cbConnectTwice->setChecked(true);
    hub->Calls.clear();
    w.close();  // the user closes the console

    EXPECT_EQ(end.calls, 1);  // close-down ended the program
    EXPECT_FALSE(w.isVisible());
    // History is renumbered from 1 with the blank dropped, so " ", A, B, A is stored as A, B, A.
    EXPECT_EQ(writes(*hub),
              QStringList({"GENERAL SERVERTYPE=2 (ServerType)!", "GENERAL CONNECTTWICE=1 (Connect Twice)",
                           "GENERAL MESSAGEADDED=0 (message added)", "MESSAGES HISTORY1=A (Message History Number 1)",
                           "MESSAGES HISTORY2=B (Message History Number 2)",
                           "MESSAGES HISTORY3=A (Message History Number 3)"}));
    EXPECT_EQ(callsOf(*hub, QStringLiteral("UpdateSettings")), 1);
    EXPECT_EQ(callsOf(*hub, QStringLiteral("GetRequestedSettings")), 1);  // asked again, as every batch does
}

TEST_F(ConsoleTest, HistoryEntriesAboveTheListsCountKeepTheirNamesAndComeBackAtTheNextStart)
{
    store({}, {{"History1", " "}, {"History2", "A"}, {"History3", "B"}});
    // The lambda calls window() each time because the second start builds a new window.
    const auto items = [] {
        QStringList names;
        for (int i = 1; i <= window().zcMessage->ListCount(); ++i)
            names << window().zcMessage->List(i);
        return names;
    };
    start();
    ASSERT_EQ(items(), QStringList({"A", "B"}));
    hub->Calls.clear();
    window().close();
    ASSERT_EQ(end.calls, 1);
    QStringList history = writes(*hub).filter(QStringLiteral("MESSAGES"));
    EXPECT_EQ(history, QStringList({"MESSAGES HISTORY1=A (Message History Number 1)",
                                    "MESSAGES HISTORY2=B (Message History Number 2)"}));

    // The next run: a new session and a new window read the store again.
    zol::Forms::ResetForTests();
    modZOLEXERequired::gClosingDown = false;
    ASSERT_TRUE(zoltest::openSession(kSid));
    libMain::gMF = std::make_shared<MFProxy>();
    start();
    // The close wrote History1 and History2 but did not touch the stored History3=B. The next load
    // therefore reads A, B, B.
    EXPECT_EQ(items(), QStringList({"A", "B", "B"}));
}

TEST_F(ConsoleTest, ClosingDuringACloseDownStoresNothing)
{
    frmMain& w = start();
    // During a close-down, closing still ends the program but sends no settings.
    modZOLEXERequired::gClosingDown = true;
    hub->Calls.clear();
    w.close();
    EXPECT_EQ(end.calls, 1);
    EXPECT_TRUE(writes(*hub).isEmpty());
    EXPECT_EQ(callsOf(*hub, QStringLiteral("UpdateSettings")), 0);
}

TEST_F(ConsoleTest, ABadStoredValueGoesToTheTrapAndTheRestIsNotLoaded)
{
    // "x" is not a number, so loading ConnectTwice is trapped as a type mismatch. ServerType and
    // the history, which would come later, are never applied.
    store({{"ConnectTwice", "x"}, {"messageadded", "0"}, {"ServerType", "2"}}, {{"History1", "A"}});
    frmMain& w = start();

    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_EQ(reports->shown[0].Number, vb::ErrTypeMismatch);
    EXPECT_EQ(w.zcbMessageBottom->Value(), 0);  // as the load step set it
    EXPECT_EQ(w.zdlServer->SelectedIndex(), 0);
    EXPECT_EQ(w.zcMessage->ListCount(), 0);
    EXPECT_TRUE(w.isVisible());  // the window comes up all the same
}

TEST_F(ConsoleTest, AServerChoiceOutsideTheListIsTrapped)
{
    // Index 12 is outside the server list, so it is trapped, and the history after it is not
    // loaded either.
    store({{"ServerType", "12"}}, {{"History1", "A"}});
    frmMain& w = start();
    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_EQ(reports->shown[0].Number, vb::ErrInvalidPropertyValue);
    EXPECT_EQ(w.zdlServer->SelectedIndex(), 0);
    EXPECT_EQ(w.zcMessage->ListCount(), 0);
}
