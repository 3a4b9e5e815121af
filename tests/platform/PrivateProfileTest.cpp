/*
 * Checks ProfileFile, a reader for INI-style files. Sections and keys match without regard to
 * case, and the first of two equal entries wins, even across a repeated section. A file it cannot
 * read as a plain file of modest size behaves as missing, and value() then returns the caller's
 * default.
 */
#include <gtest/gtest.h>

#include "platform/os/PrivateProfile.h"
#include "support/TestEnv.h"

using zol::ProfileFile;

TEST(PrivateProfile, NamesMatchWithoutCaseAndTheFirstOfTwoWins)
{
    // The text has CRLF endings, a ';' comment, a key padded with spaces, a quoted value
    // containing a space, a second spelling of a section and a line without '='. The reader must
    // get past all of these.
    const QString path = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/a.ini"),
                                            "\xEF\xBB\xBF; comment\r\n[Log File]\r\n  Write To Disk = 1 \r\n"
                                            "write to disk=2\r\n[CircularLog]\r\nFileName=\"my log.txt\"\r\n"
                                            "[log file]\r\nCapture To Disk=1\r\nno equals sign\r\n");
    const ProfileFile ini(path);
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(ini.value(QStringLiteral("LOG FILE"), QStringLiteral("WRITE TO DISK")), QStringLiteral("1"));
    EXPECT_EQ(ini.value(QStringLiteral("Log File"), QStringLiteral("capture to disk")), QStringLiteral("1"));
    EXPECT_EQ(ini.value(QStringLiteral("circularlog"), QStringLiteral("filename")), QStringLiteral("my log.txt"));
    // The section is missing, so the third argument comes back as the default.
    EXPECT_EQ(ini.value(QStringLiteral("include"), QStringLiteral("Memory"), QStringLiteral("1")), QStringLiteral("1"));
}

TEST(PrivateProfile, AMissingFileOrOneThatIsNoPlainFileOfModestSizeGivesTheDefaults)
{
    const QString fifo = zoltest::tempRoot() + QStringLiteral("/fifo.ini");
    ASSERT_TRUE(zoltest::makeFifo(fifo));
    // The 2 << 20 = 2,097,152 bytes of padding push the file past the reader's size limit, so its
    // valid first lines are ignored.
    const QString huge = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/huge.ini"),
                                            "[CircularLog]\r\nRecordSize=1\r\n" + QByteArray(2 << 20, ' '));
    // A path that doesn't exist, a FIFO, a character device and the oversized file must each
    // report exists() false and yield the default of 512.
    for (const QString& path : {zoltest::tempRoot() + QStringLiteral("/none.ini"), fifo, QStringLiteral("/dev/zero"), huge}) {
        const ProfileFile ini(path);
        EXPECT_FALSE(ini.exists()) << path.toStdString();
        EXPECT_EQ(ini.value(QStringLiteral("CircularLog"), QStringLiteral("RecordSize"), QStringLiteral("512")),
                  QStringLiteral("512"));
    }
}
