// Writing a file whole: the new content replaces the old only once it is
// on disk, and a failure (a full disk, a refused path) leaves the old file
// as it was, says why and leaves no temporary file behind.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/FileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

using zol::FileAccess;
using zol::WriteWholeFile;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

mode_t currentUmask()
{
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

TEST(FileWrite, ReplacesTheWholeFileAndKeepsItsModeOrMakesItPrivate)
{
    const QString folder = zoltest::makeDir("write");
    const QString fresh = folder + "/fresh.txt";
    EXPECT_EQ(WriteWholeFile(fresh, "new"), QString());
    EXPECT_EQ(zoltest::readFile(fresh), "new");
    EXPECT_EQ(modeOf(fresh) & 0777, 0666 & ~currentUmask());

    const QString kept = zoltest::writeFile(folder + "/kept.txt", "old contents, longer than the new");
    ASSERT_TRUE(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_EQ(WriteWholeFile(kept, "short"), QString());
    EXPECT_EQ(zoltest::readFile(kept), "short");
    EXPECT_EQ(modeOf(kept) & 0777, 0640u);

    // Private from the first byte on, also over a file others could read.
    const QString secret = zoltest::writeFile(folder + "/secret.json", "{}");
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    EXPECT_EQ(WriteWholeFile(secret, "{\"key\":1}", FileAccess::OwnerOnly), QString());
    EXPECT_EQ(modeOf(secret) & 0777, 0600u);

    // A link: the usual write goes to its target and the link stays; a
    // private write replaces the link and never reaches the target.
    const QString target = zoltest::writeFile(folder + "/target.txt", "target");
    const QString link = folder + "/link.txt";
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(WriteWholeFile(link, "through"), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(zoltest::readFile(target), "through");
    EXPECT_EQ(WriteWholeFile(link, "instead", FileAccess::OwnerOnly), QString());
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(zoltest::readFile(link), "instead");
    EXPECT_EQ(zoltest::readFile(target), "through");

    EXPECT_EQ(filesIn(folder), QStringList({"fresh.txt", "kept.txt", "link.txt", "secret.json", "target.txt"}));
}

TEST(FileWrite, AFullDiskLeavesTheOldFileWholeAndSaysWhy)
{
    const QString folder = zoltest::makeDir("full");
    const QString file = zoltest::writeFile(folder + "/settings.json", "the good old contents");
    struct Case {
        const char* name;
        qsizetype bytes;
        FileAccess access;
    };
    // A small write is the one a buffer would hold back until the flush.
    for (const Case& c : {Case{"small", 100, FileAccess::Usual}, Case{"large", 4 << 20, FileAccess::Usual},
                          Case{"private", 100, FileAccess::OwnerOnly}}) {
        SCOPED_TRACE(c.name);
        QString why;
        {
            zoltest::FileSizeLimit limit(64);
            ASSERT_TRUE(limit.ok());
            why = WriteWholeFile(file, QByteArray(c.bytes, 'x'), c.access);
        }
        EXPECT_EQ(why, qt_error_string(EFBIG));
        EXPECT_EQ(zoltest::readFile(file), "the good old contents");
        EXPECT_EQ(filesIn(folder), QStringList({"settings.json"}));
    }
    // Room again: the same write goes through.
    EXPECT_EQ(WriteWholeFile(file, QByteArray(100, 'x')), QString());
    EXPECT_EQ(zoltest::readFile(file), QByteArray(100, 'x'));
}

TEST(FileWrite, APathThatCannotTakeTheFileIsRefusedWithItsReason)
{
    const QString folder = zoltest::makeDir("refused");
    const QString readOnly = zoltest::writeFile(folder + "/readonly.txt", "kept");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner));
    const QString dir = zoltest::makeDir("refused/dir.txt");
    struct Case {
        const char* name;
        QString path;
        int error;
    };
    const QList<Case> cases{
        {"no folder", folder + "/missing/file.txt", ENOENT},
        {"a folder in the way", dir, EISDIR},
        {"no name", QString(), ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteWholeFile(c.path, "new"), qt_error_string(c.error));
    }
    // Root may write anything; everyone else is refused a read-only file.
    if (::geteuid() != 0) {
        EXPECT_EQ(WriteWholeFile(readOnly, "new"), qt_error_string(EACCES));
        EXPECT_EQ(zoltest::readFile(readOnly), "kept");
    }
    EXPECT_EQ(filesIn(folder), QStringList({"readonly.txt"}));
}
