// The saved messages ("Save Message", the message list, "Clear Messages"),
// the history they leave, and the two command-field buttons.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "console/CommandFieldButtons.h"
#include "console/ConsoleTestSupport.h"
#include "console/SavedMessages.h"
#include "shell/libMain.h"

using namespace consoletest;

namespace {

// Module names in the order the server list and the connection flags below use: the test selects
// index place + 1 for the module at place, and it sets flags[m] for the module at m, so all three
// must stay in step.
const QStringList kModules{"GL01", "SY01", "HR01", "FA01", "MM01", "JS01", "AR01", "CMDC", "MF01"};

// Reads the list's items in order from position 1 to ListCount, because List() counts from 1.
QStringList listItems(const frmMain& w)
{
    QStringList items;
    for (int i = 1; i <= w.zcMessage->ListCount(); ++i)
        items << w.zcMessage->List(i);
    return items;
}

// Fixture for the saved-message tests: save() drives "Save Message" and waits for any settings
// re-read it causes, and reads counts the re-reads already seen.
class SavedMessages : public ConsoleTest {
protected:
    // "Save Message" with the name typed into the input box ("" cancels),
    // then the re-read it asks for awaited.
    void save(frmMain& w, const QString& name)
    {
        zoltest::dialogs().SetNextText(name);
        // finishes is counted before the click, so the wait below looks only for a finish that
        // comes after this save.
        const int before = finishes;
        w.Command5_Click();
        // Only a save that stored something asks the hub to read again. A cancelled, blank or
        // duplicate name adds no GetRequestedSettings call, so in that case nothing is awaited.
        if (callsOf(*hub, QStringLiteral("GetRequestedSettings")) > reads) {
            EXPECT_TRUE(zoltest::waitUntil([&] { return finishes > before; }));
        }
        // The running total becomes the baseline for the next save. Any test that clears
        // hub->Calls must also set reads back to 0, or a new re-read would not be seen.
        reads = callsOf(*hub, QStringLiteral("GetRequestedSettings"));
    }
    // The user's pick of the item at that position of the list.
    static void pick(frmMain& w, int position)
    {
        // SetListIndex counts from 1, while the combo box's activated signal counts from 0, so
        // position 1 is emitted as 0, as a real pick would send it.
        w.zcMessage->SetListIndex(position);
        emit w.zcMessage->box()->activated(position - 1);
    }

    // Number of GetRequestedSettings calls already seen on the hub after the last save().
    int reads = 0;
};

}  // namespace

TEST_F(SavedMessages, MessagesAreStoredInSlicesOf128AndComeBackUpTo4096Characters)
{
    frmMain& w = start();
    watchFinishes();
    struct Case {
        int length;
        int slices;
    };
    // The slice count is the length divided by 128, rounded up: 129 gives 2 and 4097 gives 33, and
    // an empty message writes no slice at all.
    for (const Case& c : {Case{0, 0}, {127, 1}, {128, 1}, {129, 2}, {4096, 32}, {4097, 33}}) {
        SCOPED_TRACE(c.length);
        QString message;
        // Each block of 128 characters uses its own letter (0 to 127 are 'a', 128 to 255 are 'b'),
        // so a slice cut at the wrong place shows up in the text. The letters repeat after 26
        // blocks.
        for (int i = 0; i < c.length; ++i)
            message += QChar(u'a' + (i / 128) % 26);
        const QString name = QStringLiteral("Msg%1").arg(c.length);
        w.SetMessageText(message);
        // The call log and the re-read baseline are reset together, so that save() still sees this
        // case's re-read.
        hub->Calls.clear();
        reads = 0;
        save(w, name);

        QStringList expected;
        // The key is the name plus the slice number, upper-cased before '=' and kept as typed in
        // the brackets. For Msg129, slice 2 is "MESSAGES MSG1292=" followed by characters 128 to
        // 255 and then " (Msg1292)".
        for (int k = 1; k <= c.slices; ++k) {
            const QString key = name + QString::number(k);
            expected << QStringLiteral("MESSAGES ") + key.toUpper() + QLatin1Char('=') +
                            message.mid((k - 1) * 128, 128) + QStringLiteral(" (") + key + QLatin1Char(')');
        }
        const QStringList written = writes(*hub);
        EXPECT_EQ(written.size(), c.slices);
        EXPECT_TRUE(written == expected);       // the texts are too long to print whole
        EXPECT_EQ(listItems(w).first(), name);  // the newest name on top
        EXPECT_TRUE(w.mdicMessageNames.contains(name));

        // The box is changed before the pick, so the text checked below can only have come from
        // the stored slices.
        w.SetMessageText(QStringLiteral("something else"));
        zoltest::dialogs().shown.clear();
        pick(w, 1);
        ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
        EXPECT_EQ(zoltest::dialogs().shown[0].prompt, name);  // the name is shown first
        EXPECT_EQ(w.rtbMessage->text(), message.left(4096));
        // Field 8 holds the character count of the message box, so for 4097 characters it shows
        // 4096.
        EXPECT_EQ(field(8), QString::number(std::min(c.length, 4096)));
    }
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(SavedMessages, ANameInUseEndsQuietlyAndABlankOneSaysSo)
{
    frmMain& w = start();
    watchFinishes();
    w.SetMessageText(QStringLiteral("first"));
    save(w, QStringLiteral("Name"));
    auto& dialogs = zoltest::dialogs();

    // The same name, same case: nothing stored, nothing shown.
    w.SetMessageText(QStringLiteral("second"));
    hub->Calls.clear();
    dialogs.shown.clear();
    // A name that is already in the list is checked before anything is stored, so only the input
    // box appears.
    save(w, QStringLiteral("Name"));
    EXPECT_TRUE(writes(*hub).isEmpty());
    EXPECT_EQ(callsOf(*hub, QStringLiteral("UpdateSettings")), 0);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("inputbox"));
    EXPECT_EQ(dialogs.shown[0].prompt, QStringLiteral("Enter a name for message string to save"));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Save Message"));
    EXPECT_EQ(listItems(w), QStringList{"Name"});

    // Other case: a new name, over the same stored slices.
    save(w, QStringLiteral("NAME"));
    EXPECT_EQ(listItems(w), (QStringList{"NAME", "Name"}));
    EXPECT_EQ(writes(*hub), QStringList{"MESSAGES NAME1=second (NAME1)"});

    // Cancelled or blank: "Blank String", nothing else.
    for (const QString& answer : {QString(), QStringLiteral("   ")}) {
        hub->Calls.clear();
        dialogs.shown.clear();
        save(w, answer);
        // The input box is shown first and the "Blank String" message box second.
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown[1].kind, QStringLiteral("msgbox"));
        EXPECT_EQ(dialogs.shown[1].prompt, QStringLiteral("Blank String"));
        EXPECT_TRUE(hub->Calls.isEmpty());
        EXPECT_EQ(w.zcMessage->ListCount(), 2);
    }
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(SavedMessages, AnErrorWhileSavingEndsWithoutTheErrorDialog)
{
    frmMain& w = start();
    libMain::gMF.reset();  // no settings proxy: the first slice fails
    w.SetMessageText(QStringLiteral("text"));
    zoltest::dialogs().SetNextText(QStringLiteral("Lost"));
    w.Command5_Click();
    EXPECT_TRUE(reports->shown.isEmpty());
    EXPECT_EQ(listItems(w), QStringList{"Lost"});  // what came before the error stays
}

TEST_F(SavedMessages, ClearMessagesSendsItsOneEntryTheUpdateAndTheReReadEvenOnAnEmptyList)
{
    store({}, {{"History1", "A"}, {"History2", "B"}, {"A1", "text of A"}});
    frmMain& w = start();
    watchFinishes();
    ASSERT_EQ(w.zcMessage->ListCount(), 2);
    // The second pass starts from the list the first pass emptied, which shows that clearing sends
    // the same update on an empty list.
    for (const char* list : {"two names", "empty"}) {
        SCOPED_TRACE(list);
        hub->Calls.clear();
        const int before = finishes;
        QTest::mouseClick(w.Command2, Qt::LeftButton);
        EXPECT_EQ(w.zcMessage->ListCount(), 0);
        EXPECT_TRUE(w.mdicMessageNames.isEmpty());
        // A single write clears the whole MESSAGES section, rather than one write for each history
        // entry or slice.
        EXPECT_EQ(writes(*hub), QStringList{"MESSAGES = ()!"});
        EXPECT_EQ(callsOf(*hub, QStringLiteral("UpdateSettings")), 1);
        EXPECT_EQ(callsOf(*hub, QStringLiteral("GetRequestedSettings")), 1);
        // The stored values are read only once the re-read has finished.
        ASSERT_TRUE(zoltest::waitUntil([&] { return finishes > before; }));
        // The stored section is empty: neither history nor slices are left.
        MFProxy& mf = *libMain::gMF;
        // Each lookup gives back the default "-", so every key in the section is gone, the slice
        // A1 included.
        for (const char* key : {"History1", "History2", "A1"})
            EXPECT_EQ(mf.strSettingValue(QStringLiteral("MESSAGES"), QString::fromLatin1(key), QStringLiteral("-")),
                      QStringLiteral("-"));
    }
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(SavedMessages, MoreThanFiftyNamesAreAllWrittenAndTheFirstFiftyComeBack)
{
    QList<std::pair<QString, QString>> history;
    for (int i = 1; i <= 55; ++i)
        history.append({QStringLiteral("History%1").arg(i), QStringLiteral("N%1").arg(i)});
    // Fifty-five history entries are stored, but the list loads only the first 50.
    store({}, history);
    frmMain& w = start();
    watchFinishes();
    ASSERT_EQ(w.zcMessage->ListCount(), 50);
    EXPECT_EQ(w.zcMessage->List(50), QStringLiteral("N50"));
    // The new name goes on top, so the list holds 51 names: New followed by N1 to N50.
    save(w, QStringLiteral("New"));
    hub->Calls.clear();
    // Closing the window writes the history back. The earlier calls were cleared, so the log holds
    // only what the close sent, and the filter keeps only the history entries.
    w.close();
    const QStringList written = writes(*hub).filter(QStringLiteral("HISTORY"));
    ASSERT_EQ(written.size(), 51);
    EXPECT_EQ(written.first(), QStringLiteral("MESSAGES HISTORY1=New (Message History Number 1)"));
    // N51 to N55 never entered the list, so they are not written back.
    EXPECT_EQ(written.last(), QStringLiteral("MESSAGES HISTORY51=N50 (Message History Number 51)"));
}

// ---- "Set to Default" and "Clear Commands" ------------------------------------------------

TEST_F(ConsoleTest, SetToDefaultFillsTheSelectedModulesOwnRowUnlessItIsConnected)
{
    frmMain& w = start();
    struct Row {
        const char* module;
        QStringList fields;  // 0 to 3; "keep" for Database kept
    };
    const QList<Row> rows{
        {"GL01", {"GLD", "GLD", "GENERAL", "GLDSYS"}},     {"SY01", {"ZSYS", "HUB", "GENERAL", "HUB"}},
        {"HR01", {"HRE", "HRMFMNT", "GENERAL", "keep"}},   {"FA01", {"ZFAS", "FAS", "GENERAL", "FASSET"}},
        {"MM01", {"ZSYS", "MENUMAIN", "GENERAL", "keep"}}, {"JS01", {"keep", "keep", "keep", "keep"}},
        {"AR01", {"HUB", "ZAR", "GENERAL", "GLDSYS"}},     {"CMDC", {"HUB", "LSPOOL", "GENERAL", "SYSCTL"}},
        {"MF01", {"HUB", "HUB", "NEB", "SYSCTL"}},
    };
    // Flags in the same order as kModules.
    bool* const flags[] = {&libMain::booGL01Connected, &libMain::booSY01Connected, &libMain::booHR01Connected,
                           &libMain::booFA01Connected, &libMain::booMM01Connected, &libMain::booJS01Connected,
                           &libMain::booAR01Connected, &libMain::booCMDCConnected, &libMain::booMF01Connected};
    for (const Row& row : rows) {
        const int place = kModules.indexOf(QLatin1String(row.module));
        // All four mixes of this module's flag and the other modules' flags are tried. Only the
        // selected module's own flag decides whether its fields are filled.
        for (bool otherConnected : {false, true}) {
            for (bool connected : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 connected %2, others %3")
                                 .arg(QLatin1String(row.module))
                                 .arg(connected)
                                 .arg(otherConnected)
                                 .toStdString());
                w.zdlServer->SetSelectedIndex(place + 1);
                for (int m = 0; m < 9; ++m)
                    *flags[m] = m == place ? connected : otherConnected;
                // Every field is given a distinct value first, so that any field the button does
                // not set can be seen to keep its own value.
                for (int i = 0; i < 13; ++i)
                    w.ztbServerCommands[i]->SetText(QStringLiteral("x%1").arg(i));
                w.SetMessageText(QStringLiteral("message"));
                // Pressing twice must give the same result as pressing once.
                for (int press = 0; press < 2; ++press)
                    QTest::mouseClick(w.Command4, Qt::LeftButton);
                for (int i = 0; i < 13; ++i) {
                    // Only fields 0 to 3 are ever set, and only when the selected module is not
                    // connected and its row does not say "keep".
                    const bool set = i < 4 && !connected && row.fields[i] != QLatin1String("keep");
                    // Field 8 is the character count of the message box ("message" has 7
                    // characters), so it is not the prefilled value. Field 12 is expected to read
                    // "8".
                    const QString keep = i == 8    ? QStringLiteral("7")
                                         : i == 12 ? QStringLiteral("8")
                                                   : QStringLiteral("x%1").arg(i);
                    EXPECT_EQ(field(i), set ? row.fields[i] : keep) << "field " << i;
                }
                EXPECT_EQ(w.rtbMessage->text(), QStringLiteral("message"));
            }
        }
    }
    // The global flags are put back, so later tests start with every module disconnected.
    for (bool* f : flags)
        *f = false;
    EXPECT_TRUE(reports->shown.isEmpty());
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
}

TEST_F(ConsoleTest, ClearCommandsLeavesOneBlankInEachClearedBoxAndTheRestAlone)
{
    frmMain& w = start();
    for (int i = 0; i < 13; ++i)
        w.ztbServerCommands[i]->SetText(QStringLiteral("x%1").arg(i));
    w.SetMessageText(QStringLiteral("a message"));
    w.rtbServerResponse->SetText(QStringLiteral("results"));
    w.rtbRawResults->SetText(QStringLiteral("raw"));
    w.ztbServerCommands[0]->SetFocus();

    QTest::mouseClick(w.Command3, Qt::LeftButton);
    const QString blank = QStringLiteral(" ");
    // Fields 4 to 7, 9 and 10 are cleared to a single blank. Fields 0 to 3 and 11 keep their text.
    for (int i : {4, 5, 6, 7, 9, 10})
        EXPECT_EQ(field(i), blank) << "field " << i;
    for (int i : {0, 1, 2, 3, 11})
        EXPECT_EQ(field(i), QStringLiteral("x%1").arg(i)) << "field " << i;
    EXPECT_EQ(results(), blank);
    EXPECT_EQ(w.rtbMessage->text(), blank);
    // The message box now holds one blank, one character, so field 8 shows 1.
    EXPECT_EQ(field(8), QStringLiteral("1"));  // the byte count follows the message box
    EXPECT_EQ(w.rtbRawResults->Text(), QStringLiteral("raw"));
    // After a clear, the focus moves to field 4.
    EXPECT_EQ(w.focusWidget(), w.ztbServerCommands[4]->edit());

    // A disabled record name does not take the focus.
    w.ztbServerCommands[4]->SetEnabled(false);
    w.ztbServerCommands[0]->SetFocus();
    w.Command3->click();
    EXPECT_EQ(w.focusWidget(), w.ztbServerCommands[0]->edit());
    EXPECT_TRUE(reports->shown.isEmpty());
}
