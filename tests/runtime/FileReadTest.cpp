// Reading a file whole: a plain file within its bound comes back as it
// stands; a device, a FIFO, a folder or a file past the bound is refused
// at once with the reason, and nothing is read into memory past the bound.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/FileRead.h"
#include "support/TestEnv.h"

using zol::ReadWholeFile;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(FileRead, APlainFileWithinItsBoundIsReadWhole)
{
    QTemporaryDir dir;
    const QByteArray content = QByteArray("{\"a\": 1}\n").repeated(100);
    QByteArray bytes;
    EXPECT_EQ(ReadWholeFile(writeFile(dir, "c.json", content), content.size(), bytes), QString());
    EXPECT_EQ(bytes, content);
    EXPECT_EQ(ReadWholeFile(writeFile(dir, "empty", {}), 10, bytes), QString());
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(FileRead, WhatIsNoPlainFileOrTooLargeIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_TRUE(zoltest::makeFifo(fifo));
    const QString big = writeFile(dir, "big", QByteArray(1001, 'x'));

    struct Case {
        QString path;
        QString reason;
    } cases[] = {
        {"/dev/zero", "it is not a plain file"},
        {fifo, "it is not a plain file"},  // no writer: an open that waits would hang here
        {dir.path(), "it is not a plain file"},
        {big, "it is larger than 1000 bytes"},
        {dir.filePath("missing"), "No such file or directory"},
        {QString(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        QByteArray bytes("left over");
        EXPECT_EQ(ReadWholeFile(c.path, 1000, bytes), c.reason) << c.path.toStdString();
        EXPECT_TRUE(bytes.isEmpty()) << c.path.toStdString();
    }
}

}  // namespace
