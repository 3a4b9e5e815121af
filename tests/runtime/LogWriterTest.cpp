// A log whose reader stalls: the writer never waits, drops whole lines once
// its queue is full, and says how many where they went missing.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "runtime/LogWriter.h"
#include "support/StalledReader.h"
#include "support/WaitUntil.h"

using zol::LogWriter;

namespace {

QByteArray numbered(int i)
{
    // 1 KiB a line: the pipe takes 64 of them, the queue about a thousand.
    return QByteArray::number(i).rightJustified(6, '0') + ' ' + QByteArray(1017, 'x') + '\n';
}

}  // namespace

TEST(LogWriter, AStalledReaderCostsTheQueueAndLearnsHowManyLinesWentAndWhere)
{
    constexpr int kLines = 3000;
    zoltest::StalledReader reader;
    ASSERT_TRUE(reader.ok());
    LogWriter writer;
    writer.Adopt(reader.writeEnd());
    for (int i = 1; i <= kLines; ++i)
        writer.Write(numbered(i));
    EXPECT_LE(writer.Queued(), LogWriter::QueueBytes);
    EXPECT_GT(writer.Dropped(), 0);

    ASSERT_TRUE(zoltest::waitUntil(
        [&] {
            reader.readNow();
            return reader.text.contains("dropped");
        },
        20000));
    writer.Write("after\n");
    ASSERT_TRUE(zoltest::waitUntil(
        [&] {
            reader.readNow();
            return reader.text.endsWith("after\n");
        },
        20000));

    // Whole lines in order, then the count of those that went, then the rest.
    const QList<QByteArray> lines = reader.text.split('\n');
    int kept = 0;
    while (kept < lines.size() && lines[kept] == numbered(kept + 1).chopped(1))
        ++kept;
    ASSERT_GT(kept, 64);
    ASSERT_LT(kept, kLines);
    ASSERT_EQ(lines.size(), kept + 3) << lines.value(kept).left(80).toStdString();
    EXPECT_EQ(lines[kept],
              QByteArray::number(kLines - kept) + " log lines dropped while the log's reader did not read");
    EXPECT_EQ(lines[kept + 1], "after");
    EXPECT_EQ(writer.Queued(), 0);
}

TEST(LogWriter, AReaderGoneForGoodEndsTheLogNotTheProgramAndIsSaidOnce)
{
    zoltest::StalledReader reader;
    ASSERT_TRUE(reader.ok());
    QStringList said;
    LogWriter writer({}, [&](const QString& reason) { said << reason; });
    writer.Adopt(reader.writeEnd());
    writer.Write("read\n");
    reader.readNow();
    reader.close();
    // SIGPIPE at its default would end this test here.
    for (int i = 0; i < 3; ++i)
        writer.Write("lost\n");
    EXPECT_EQ(said, QStringList{qt_error_string(EPIPE)});
    EXPECT_TRUE(writer.Flush(LogWriter::StopFlushMs));
    EXPECT_EQ(reader.text, "read\n");
}

TEST(LogWriter, AStopTriesWhatWaitsWithinItsLimitAndThenNoLonger)
{
    zoltest::StalledReader reader;
    ASSERT_TRUE(reader.ok());
    LogWriter writer;
    writer.Adopt(reader.writeEnd());
    for (int i = 1; i <= 100; ++i)
        writer.Write(numbered(i));
    ASSERT_GT(writer.Queued(), 0);
    EXPECT_FALSE(writer.Flush(200));
    EXPECT_FALSE(writer.Flush(600000));  // returns at once: the reader took nothing since
    EXPECT_TRUE(zoltest::waitUntil(
        [&] {
            reader.readNow();
            return writer.Flush(10) && reader.text.endsWith(numbered(100));
        },
        20000));
}
