// The program's named master lists.

#include "SessionTestSupport.h"
#include "session/modMasterlistRoutines.h"

using namespace sessiontest;
using modMasterlistRoutines::ADDMFToMasterList;
using modMasterlistRoutines::gMasterLists;
using zol::ZOLCollection;
using zol::ZOLCollectionPtr;

namespace {

// Builds a collection of n entries keyed 1 to n, each holding its own number as text; listOf(0)
// gives an empty collection, which the zero-count status line below relies on.
ZOLCollectionPtr listOf(int n)
{
    auto c = ZOLCollection::New();
    for (int i = 1; i <= n; ++i)
        c->Add(i, QString::number(i));
    return c;
}

// Reads a stored master list back by name; the tests look up "district1col" after storing under
// "DISTRICT1COL", so they expect the container to find names regardless of case.
ZOLCollectionPtr stored(const QString& name)
{
    return zol::AsCollection(gMasterLists->Item(name));
}

class MasterListTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A fresh container for every test, so lists stored by an earlier test are never found
        // here.
        gMasterLists = std::make_shared<zol::MasterListContainer>();
    }
};

}  // namespace

TEST_F(MasterListTest, ANewListIsAddedAndASecondReplacesAndEmptiesTheFirst)
{
    logStatusLines();
    const ZOLCollectionPtr first = listOf(2);
    // The name is new, so the collection is stored as given, and the status line reports its two
    // entries.
    ADDMFToMasterList(QStringLiteral("DISTRICT1COL"), first);
    EXPECT_EQ(stored(QStringLiteral("district1col")), first);
    EXPECT_EQ(first->Count(), 2);

    const ZOLCollectionPtr second = listOf(3);
    // Storing a second set under the same name puts it in place and clears the first, which the
    // caller of listOf(2) still holds.
    ADDMFToMasterList(QStringLiteral("DISTRICT1COL"), second);
    EXPECT_EQ(stored(QStringLiteral("DISTRICT1COL")), second);
    EXPECT_EQ(first->Count(), 0);  // whoever still holds it sees it empty

    // The very set stored there already keeps its entries.
    ADDMFToMasterList(QStringLiteral("DISTRICT1COL"), second);
    // Storing the set that is already there leaves its three entries intact, yet it writes the
    // count-3 status line a second time, which the count of 2 at the check below depends on.
    EXPECT_EQ(second->Count(), 3);

    // An empty list is still stored and still logged, with a record count of 0.
    ADDMFToMasterList(QStringLiteral("M_FIELD_MASTER"), listOf(0));
    EXPECT_EQ(stored(QStringLiteral("M_FIELD_MASTER"))->Count(), 0);
    const QString log = statusLog();
    EXPECT_TRUE(log.contains(QStringLiteral(">Done reading MasterFile:DISTRICT1COL record count:2<\"")));
    EXPECT_EQ(log.count(QStringLiteral(">Done reading MasterFile:DISTRICT1COL record count:3<\"")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral(">Done reading MasterFile:M_FIELD_MASTER record count:0<\"")));
    EXPECT_TRUE(traceLog().contains(QStringLiteral(
        "->modMasterlistRoutines : Sub ADDMFToMasterList : (mstrListName=DISTRICT1COL, mcolIncoming=<ZOLCollection>)")));
}

TEST_F(MasterListTest, AnEntryHoldingNoObjectIsReplacedWithoutAStatusLine)
{
    logStatusLines();
    // An entry whose value is a null collection pointer: there is no earlier set to clear, and the
    // test expects no status line and no script error report when it is replaced.
    gMasterLists->SetItem(QStringLiteral("DISTRICT1COL"), QVariant::fromValue(ZOLCollectionPtr()));
    const ZOLCollectionPtr incoming = listOf(1);
    ADDMFToMasterList(QStringLiteral("DISTRICT1COL"), incoming);
    EXPECT_EQ(stored(QStringLiteral("DISTRICT1COL")), incoming);
    EXPECT_FALSE(statusLog().contains(QStringLiteral("Done reading MasterFile")));
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(MasterListTest, NothingIsStoredWhileClosingDown)
{
    // While gClosingDown is set, ADDMFToMasterList stores nothing, so the name never appears in
    // the container.
    modZOLEXERequired::gClosingDown = true;
    ADDMFToMasterList(QStringLiteral("DISTRICT1COL"), listOf(1));
    EXPECT_FALSE(gMasterLists->Exists(QStringLiteral("DISTRICT1COL")));
}
