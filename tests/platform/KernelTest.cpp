/*
 * Exercises the kernel runtime through its public calls: the keyed ZOLCollection, the
 * comma-separated CommandLine, the Assertions record, the MasterListContainer and the ZOLTimer
 * driven by the event loop. Failures are checked by number through errorOf, which runs a call and
 * gives back the number it raised. Timer tests need the Qt event loop, which runUntil spins until
 * a condition holds or the limit passes, so ticks are only seen between spins. The assertion sink
 * is replaced for a scope by ReplacedSeam, and EndRecorder records calls to end the program.
 * KernelApp() hands out the same CommandLine on every call.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "runtime/AppError.h"
#include "platform/kernel/KernelApp.h"
#include "platform/kernel/MasterListContainer.h"
#include "platform/os/Seams.h"
#include "runtime/ZOLCollection.h"
#include "platform/kernel/ZOLTimer.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

using namespace zol;

namespace {

using zoltest::errorOf;
constexpr auto runUntil = [](const std::function<bool()>& done, int limitMs = 5000) { return zoltest::waitUntil(done, limitMs); };

// Runs the event loop until `done` holds or the time limit passes.
}  // namespace

// ---- ZOLCollection -----------------------------------------------------------

TEST(ZOLCollectionTest, KeepsInsertionOrderAndKeySpelling)
{
    // Three adds, one without a key: iteration and Keys() both follow insertion order, the keyless
    // element shows as an empty QString in Keys(), and keys keep the spelling they were added
    // with.
    auto c = ZOLCollection::New();
    c->Add(QStringLiteral("b"), QStringLiteral("Second"));
    c->Add(1);  // no key
    c->Add(QStringLiteral("a"), QStringLiteral("CMD"));

    EXPECT_EQ(c->Count(), 3);
    QVariantList seen;
    for (const QVariant& v : *c)
        seen << v;
    EXPECT_EQ(seen, (QVariantList{QStringLiteral("b"), 1, QStringLiteral("a")}));
    EXPECT_EQ(c->Keys(), (QStringList{QStringLiteral("Second"), QString(), QStringLiteral("CMD")}));
    // Indexes start at 1, so Key(3) is the third element added and Item(2) is the keyless 1.
    EXPECT_EQ(c->Key(3), QStringLiteral("CMD"));
    EXPECT_EQ(c->Item(2).toInt(), 1);

    // Keys are found in any case.
    EXPECT_TRUE(c->Exists(QStringLiteral("cmd")));
    EXPECT_EQ(c->Item(QStringLiteral("cMd")).toString(), QStringLiteral("a"));
    // An empty name never matches, even though the keyless element's key reads as empty.
    EXPECT_FALSE(c->Exists(QString()));
}

TEST(ZOLCollectionTest, ErrorsByNumber)
{
    auto c = ZOLCollection::New();
    c->Add(QStringLiteral("x"), QStringLiteral("Key"));
    // Each case names the call, the lambda that should raise, and the error number that errorOf
    // must report.
    const struct {
        const char* what;
        std::function<void()> call;
        long number;
    } cases[] = {
        {"duplicate key in another case", [&] { c->Add(2, QStringLiteral("KEY")); }, 457},
        {"missing key", [&] { c->Item(QStringLiteral("nope")); }, 5},
        {"empty key", [&] { c->Item(QString()); }, 5},
        {"remove missing key", [&] { c->Remove(QStringLiteral("nope")); }, 5},
        {"index 0", [&] { c->Item(0); }, 9},
        {"index past end", [&] { c->Item(2); }, 9},
        {"key of index past end", [&] { c->Key(2); }, 9},
        {"remove index past end", [&] { c->Remove(2); }, 9},
    };
    // With a single element, index 2 is already past the end and index 0 is refused because
    // indexes start at 1. 'KEY' collides with 'Key' because keys ignore case.
    for (const auto& tc : cases)
        EXPECT_EQ(errorOf(tc.call), tc.number) << tc.what;
    // Nothing failed half-way.
    EXPECT_EQ(c->Count(), 1);
}

TEST(ZOLCollectionTest, RemoveKeepsKeyLookupRight)
{
    auto c = ZOLCollection::New();
    for (int i = 1; i <= 5; ++i)
        c->Add(i, QStringLiteral("K%1").arg(i));
    // Removing by 'k2' (ignoring case) and then by position 1 leaves K3, K4 and K5 at positions 1
    // to 3. The lookups below check that key lookup still reaches the right values after the
    // positions shift.
    c->Remove(QStringLiteral("k2"));
    c->Remove(1);  // K1
    EXPECT_EQ(c->Keys(), (QStringList{QStringLiteral("K3"), QStringLiteral("K4"), QStringLiteral("K5")}));
    EXPECT_EQ(c->Item(QStringLiteral("K5")).toInt(), 5);
    EXPECT_EQ(c->Item(QStringLiteral("K3")).toInt(), 3);
    EXPECT_FALSE(c->Exists(QStringLiteral("K2")));
    // A removed key can be added again, at the end.
    c->Add(22, QStringLiteral("K2"));
    // The re-added K2 lands at position 4, after K5, and K4 is still found by its key.
    EXPECT_EQ(c->Item(4).toInt(), 22);
    EXPECT_EQ(c->Item(QStringLiteral("K4")).toInt(), 4);
}

TEST(ZOLCollectionTest, SharedByReferenceAndNestable)
{
    auto inner = ZOLCollection::New();
    inner->Add(QStringList{QStringLiteral("row")}, QStringLiteral("ITEM_DATA"));
    auto outer = ZOLCollection::New();
    // The collection goes into the QVariant as a pointer, so AsCollection below returns the very
    // object that was stored.
    outer->Add(QVariant::fromValue(inner), QStringLiteral("List"));
    outer->Add(QStringLiteral("text"), QStringLiteral("Plain"));

    const ZOLCollectionPtr back = AsCollection(outer->Item(QStringLiteral("list")));
    ASSERT_EQ(back, inner);
    EXPECT_EQ(back->Item(QStringLiteral("item_data")).toStringList(), QStringList{QStringLiteral("row")});
    // AsCollection gives nullptr for a variant that holds text, or nothing at all.
    EXPECT_EQ(AsCollection(outer->Item(QStringLiteral("Plain"))), nullptr);
    EXPECT_EQ(AsCollection(QVariant()), nullptr);

    // A second holder sees the set emptied.
    ZOLCollectionPtr holder = inner;
    // Clear acts on the shared object, so every holder sees zero elements, including the entry
    // stored inside outer.
    inner->Clear();
    EXPECT_EQ(holder->Count(), 0);
    EXPECT_FALSE(holder->Exists(QStringLiteral("ITEM_DATA")));
    EXPECT_EQ(AsCollection(outer->Item(1))->Count(), 0);
}

// ---- CommandLine -------------------------------------------------------------

TEST(CommandLineTest, ReadsCommaSeparatedPairs)
{
    // Each row gives a line, a key and the expected presence and value. Spaces around names and
    // values are trimmed but inner spaces stay, a value may contain '=', the first of two
    // same-named keys wins, a bare name exists with an empty value, and an empty name finds
    // nothing.
    const struct {
        QString text, key;
        bool exists;
        QString value;
    } cases[] = {
        {"SID=ABC,Port=29432", "sid", true, "ABC"},
        {"SID=ABC,Port=29432", "PORT", true, "29432"},
        {" SID = x y , z", "SID", true, "x y"},
        {" SID = x y , z", "Z", true, ""},
        {"A=b=c", "a", true, "b=c"},
        {"Port=1,port=2", "PORT", true, "1"},
        {"SID=ABC", "Port", false, ""},
        {"", "SID", false, ""},
        {",,=orphan,", "", false, ""},
    };
    for (const auto& tc : cases) {
        CommandLine cl;
        cl.Init(QVariant(), tc.text, 0);
        EXPECT_EQ(cl.Exists(tc.key), tc.exists) << tc.text.toStdString() << " / " << tc.key.toStdString();
        EXPECT_EQ(cl.Value(tc.key), tc.value) << tc.text.toStdString() << " / " << tc.key.toStdString();
    }
}

TEST(CommandLineTest, InitAgainReplacesThePreviousLine)
{
    // The same instance comes back from every KernelApp() call, so the second Init must drop the
    // first line's pairs rather than merge with them.
    CommandLine& cl = KernelApp().CommandLine;
    cl.Init(QVariant(), QStringLiteral("SID=1,Port=2"), 0);
    cl.Init(QVariant(), QStringLiteral("SID=3"), 0);
    EXPECT_EQ(cl.Value(QStringLiteral("SID")), QStringLiteral("3"));
    EXPECT_FALSE(cl.Exists(QStringLiteral("Port")));
    EXPECT_EQ(&KernelApp().CommandLine, &cl);
}

// ---- Assertions --------------------------------------------------------------

TEST(AssertionsTest, RecordsFailuresAndFeedsTheSinkWithoutThrowing)
{
    Assertions& a = KernelApp().Assertions;
    // A true condition records nothing. The false one made before the sink is replaced is still
    // recorded, which gives three failures by the end.
    a.Assert(true, QStringLiteral("holds"), QStringLiteral("S.P"));
    a.Assert(false, QStringLiteral("before sink"), QStringLiteral("S.P"));

    QStringList lines;
    {
        // While this object lives, sink output goes to the lambda. The line it receives reads
        // 'Assertion failed: message (source)'.
        ReplacedSeam sink(assertionSinkSeam, [&](const QString& l) { lines << l; });
        a.Assert(false, QStringLiteral("Len(MH.strCmd) = 2"),
                 QStringLiteral("ZOLServerTest.modSocketRoutines.ProcessSocketMsg"));
    }
    EXPECT_EQ(lines, QStringList{QStringLiteral(
                         "Assertion failed: Len(MH.strCmd) = 2 (ZOLServerTest.modSocketRoutines.ProcessSocketMsg)")});

    // A sink that fails does not reach the caller.
    ReplacedSeam failing(assertionSinkSeam, [](const QString&) { vb::Raise(91); });
    // The sink raises 91, but Assert does not let it out, and the failure is still recorded as the
    // third entry.
    EXPECT_NO_THROW(a.Assert(false, QStringLiteral("third"), QStringLiteral("S.Q")));

    ASSERT_EQ(a.Failures().size(), 3);
    EXPECT_EQ(a.Failures()[0].message, QStringLiteral("before sink"));
    EXPECT_EQ(a.Failures()[2].source, QStringLiteral("S.Q"));
    a.ClearFailures();
    EXPECT_TRUE(a.Failures().isEmpty());
}

TEST(AssertionsTest, KeepsOnlyTheMostRecentFailures)
{
    // A fresh Assertions is used, so failures from other tests don't count, and the quiet sink
    // swallows the output.
    Assertions a;
    ReplacedSeam quiet(assertionSinkSeam, [](const QString&) {});
    // With MaxKept + 10 failures, the ten oldest (messages 0 to 9) are dropped, so the first one
    // kept is '10' and the last is MaxKept + 9.
    for (int i = 0; i < Assertions::MaxKept + 10; ++i)
        a.Assert(false, QString::number(i), QString());
    ASSERT_EQ(a.Failures().size(), Assertions::MaxKept);
    EXPECT_EQ(a.Failures().first().message, QStringLiteral("10"));
    EXPECT_EQ(a.Failures().last().message, QString::number(Assertions::MaxKept + 9));
}

// ---- MasterListContainer -----------------------------------------------------

TEST(MasterListContainerTest, StoresReplacesAndAcceptsNoObject)
{
    // Names are looked up without regard to case. A missing name gives an invalid QVariant, and
    // SetItem under another spelling of an existing name replaces its value.
    MasterListContainer m;
    EXPECT_FALSE(m.Exists(QStringLiteral("DISTRICT1COL")));
    EXPECT_FALSE(m.Item(QStringLiteral("DISTRICT1COL")).isValid());

    auto first = ZOLCollection::New();
    auto second = ZOLCollection::New();
    m.SetItem(QStringLiteral("DISTRICT1COL"), QVariant::fromValue(first));
    EXPECT_TRUE(m.Exists(QStringLiteral("district1col")));
    EXPECT_EQ(AsCollection(m.Item(QStringLiteral("District1Col"))), first);

    m.SetItem(QStringLiteral("district1COL"), QVariant::fromValue(second));
    EXPECT_EQ(AsCollection(m.Item(QStringLiteral("DISTRICT1COL"))), second);

    // A null collection pointer still counts as a stored item: Exists is true and the variant is
    // valid, but AsCollection yields nullptr.
    m.SetItem(QStringLiteral("M_FIELD_MASTER"), QVariant::fromValue(ZOLCollectionPtr()));
    EXPECT_TRUE(m.Exists(QStringLiteral("M_FIELD_MASTER")));
    EXPECT_TRUE(m.Item(QStringLiteral("M_FIELD_MASTER")).isValid());
    EXPECT_EQ(AsCollection(m.Item(QStringLiteral("M_FIELD_MASTER"))), nullptr);
}

// ---- ZOLTimer ----------------------------------------------------------------

TEST(ZOLTimerTest, TicksThroughTheEventLoopUntilDisabled)
{
    ZOLTimer t;
    int ticks = 0;
    QObject::connect(&t, &ZOLTimer::Tick, [&] { ++ticks; });
    t.SetInterval(20);
    t.SetEnabled(true);
    EXPECT_EQ(ticks, 0);  // never from inside the setter
    // Two ticks at 20 ms need only about 40 ms of loop time; the 5000 ms is just the upper limit.
    EXPECT_TRUE(runUntil([&] { return ticks >= 2; }, 5000));

    t.SetEnabled(false);
    const int atStop = ticks;
    // Spins the loop for 100 ms with a condition that never holds, which gives a stopped timer the
    // chance to tick if it were still running.
    runUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, atStop);

    // Enabling again resumes; an interval of 0 stops it while Enabled stays on.
    t.SetEnabled(true);
    EXPECT_TRUE(runUntil([&] { return ticks > atStop; }, 5000));
    t.SetInterval(0);
    EXPECT_TRUE(t.Enabled());
    const int atZero = ticks;
    runUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, atZero);
}

TEST(ZOLTimerTest, NegativeIntervalRaises380AndKeepsTheOldOne)
{
    ZOLTimer t;
    t.SetInterval(500);
    // The raise comes before the new value is stored, so Interval stays at 500.
    EXPECT_EQ(errorOf([&] { t.SetInterval(-1); }), 380);
    EXPECT_EQ(t.Interval(), 500);
}

TEST(ZOLTimerTest, UntrappedErrorInATickEndsTheProgramInsteadOfEscaping)
{
    // The Tick handler raises 462. EndRecorder must count it as exactly one end of the program,
    // and the handler disables the timer first so no later tick raises again.
    EndRecorder end;
    end.install();
    ZOLTimer t;
    QObject::connect(&t, &ZOLTimer::Tick, [&] {
        t.SetEnabled(false);
        vb::Raise(462);
    });
    // Enabled is never set here, so a tick arrives only because a new ZOLTimer starts out enabled.
    t.SetInterval(10);
    EXPECT_TRUE(runUntil([&] { return end.calls > 0; }, 5000));
    EXPECT_EQ(end.calls, 1);
}
