#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include "support/SeamFakes.h"
#include "runtime/AppError.h"
#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "platform/os/PrintDevice.h"
#include "platform/os/Registry.h"
#include "shell/DevLib.h"
#include "shell/ScreenCapture.h"
#include "shell/frmStatus.h"
#include "support/TestEnv.h"

using namespace modZOLEXERequired;

namespace {

// A picture that reports w x h hundredths of a millimetre (one pixel each
// hundred), filled with one colour.
zol::Picture picture(int w, int h, QColor colour = Qt::red)
{
    QImage img(w / 100, h / 100, QImage::Format_RGB32);
    img.fill(colour);
    return std::make_shared<const zol::StdPicture>(img, 25.4);
}

class Printing : public ::testing::Test {
protected:
    void SetUp() override
    {
        zoltest::fakeClock().SetNow(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)));
        auto p = std::make_unique<zol::RecordingPrintDevice>();
        printer = p.get();
        zol::printDeviceSeam.set(std::move(p));
    }

    static void expectRaised(const std::function<void()>& f, long number)
    {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const vb::AppError& e) {
            EXPECT_EQ(e.Number, number);
            EXPECT_EQ(e.Source, QStringLiteral("OutputPicture"));
        }
    }

    zol::RecordingPrintDevice* printer = nullptr;
};

class Painted : public zol::FormBase {
public:
    Painted() : FormBase(QStringLiteral("frmPainted"))
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::blue);
        setPalette(p);
    }
};

}  // namespace

TEST(SquishString, RunsOfBlanksBecomeOneAndTrailingBlanksGo)
{
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"  a   b  ", " a b"},
        {"a", "a"},
        {"user  one ", "user one"},
        {"a\t\tb", "a\t\tb"},  // only the blank counts
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SquishString(in), out) << in.toStdString();
}

TEST(CaptureForm, TakesTheWindowsContentsAtItsSize)
{
    Painted& form = zol::Forms::Get<Painted>();
    form.Move(0, 0, 3000, 1500);  // 200 x 100 pixels
    const zol::Picture pic = CaptureForm(form);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Bitmap().size(), QSize(200, 100));
    EXPECT_EQ(pic->Bitmap().pixelColor(100, 50), QColor(Qt::blue));
    EXPECT_EQ(pic->Width(), std::lround(200 * 2540.0 / zol::ScreenLogicalDpi()));

    const zol::Picture part = ReturnCaptureAsPicture(form.hWnd(), true, 10, 20, 30, 40);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->Bitmap().size(), QSize(30, 40));
}

TEST_F(Printing, AutomaticSizeFitsThePrintableAreaInThePicturesProportions)
{
    struct Case {
        int w, h;
        double printedW, printedH;
    };
    // Printable area 11520 x 15120, less 400 at the bottom. A picture grows
    // by at most half its size and one step, so a small capture is not blown
    // up across the page; the widths are those of the original's examples
    // where its steps and ours agree.
    const Case cases[] = {
        {3000, 2000, 4515, 3010},     // one step past 1.5 times its size
        {8000, 6000, 11507, 8630},    // grows until the width no longer fits
        {24686, 21167, 11519, 9880},  // shrinks to the width
        {2000, 8000, 3002, 12010},    // tall: half as large again, halves to even
        {20000, 40000, 7355, 14710},  // shrinks to the height less the reserve
        {300, 200, 465, 310},         // a small one grows by half and a step, not to the page
    };
    for (const Case& c : cases) {
        printer->painted.clear();
        OutputPicture(picture(c.w, c.h));
        ASSERT_EQ(printer->painted.size(), 1);
        const auto& p = printer->painted[0];
        EXPECT_EQ(p.width, c.printedW) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.printedH) << c.w << "x" << c.h;
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
    }
}

TEST_F(Printing, GivenSizesThatFitAreUsedAndOthersAreWorkedOut)
{
    struct Case {
        long top, left, width, height;
        double x, y, printedW, printedH;
    };
    // Picture 8000 x 6000.
    const Case cases[] = {
        {100, 200, 4000, 1000, 200, 100, 4000, 1000},     // as given, proportions and all
        {-5, -1, 20000, 1000, 0, 0, 11507, 8630},         // too wide: fitted
        {0, 0, 1000, 30000, 0, 0, 11507, 8630},           // too tall: fitted
        {0, 0, 4000, -1, 0, 0, 4000, 3000},               // the missing side in proportion
        {0, 0, -1, 3000, 0, 0, 4000, 3000},
    };
    for (const Case& c : cases) {
        printer->painted.clear();
        OutputPicture(picture(8000, 6000), c.top, c.left, c.width, c.height);
        ASSERT_EQ(printer->painted.size(), 1);
        const auto& p = printer->painted[0];
        EXPECT_EQ(QList<double>({p.x, p.y, p.width, p.height}), QList<double>({c.x, c.y, c.printedW, c.printedH}))
            << c.width << "x" << c.height;
    }
}

TEST_F(Printing, TheUserLineStandsNearTheFootWithoutASession)
{
    DevLib::SERVER_INFO.clear();
    OutputPicture(picture(3000, 2000));
    ASSERT_EQ(printer->lines.size(), 2);
    EXPECT_EQ(printer->lines[0].text, QString());  // the empty line that starts the page
    EXPECT_EQ(printer->lines[1].y, 15840 - 850);
    const QString line = printer->lines[1].text;
    // The line is made after the one-second pause.
    EXPECT_TRUE(line.startsWith("12/13 09:05:08 guser: di:0 si:0 yr:0 suser: cver:zolservertest: 2.1.4375 ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" sver:")) << line.toStdString();
    EXPECT_EQ(printer->documents, 1);

    printer->lines.clear();
    OutputPicture(picture(3000, 2000), -1, -1, -1, -1, true, QString(), false);
    EXPECT_EQ(printer->lines.size(), 1);  // only the line that starts the page
}

TEST_F(Printing, OrientationFollowsTheSettingElseTheShape)
{
    struct Case {
        const char* setting;  // nullptr: unset
        int w, h, orientation;
    };
    const Case cases[] = {
        {nullptr, 8000, 6000, zol::vbPRORPortrait},  // by default every capture prints upright
        {"L", 6000, 8000, zol::vbPRORLandscape},
        {"X", 8000, 6000, zol::vbPRORLandscape},
        {"X", 6000, 8000, zol::vbPRORPortrait},
        {"l", 8000, 6000, zol::vbPRORLandscape},  // case matters: "l" is not "L", the shape decides
        {"P", 8000, 6000, zol::vbPRORPortrait},
    };
    for (const Case& c : cases) {
        QFile::remove(zol::registry::UserStorePath());
        if (c.setting)
            zoltest::writeFile(zol::registry::UserStorePath(),
                               QByteArray("[HUB/Control]\nPrintScreen=\"") + c.setting + "\"\n");
        printer->painted.clear();
        OutputPicture(picture(c.w, c.h));
        ASSERT_EQ(printer->painted.size(), 1);
        EXPECT_EQ(printer->painted[0].orientation, c.orientation) << (c.setting ? c.setting : "unset") << " " << c.w;
    }
}

TEST_F(Printing, PicturesOfOneDocumentShareAPageUntilACallClosesIt)
{
    OutputPicture(picture(3000, 2000), 100, 100, 3000, 2000, false);
    OutputPicture(picture(3000, 2000), 3000, 100, 3000, 2000, false);
    EXPECT_EQ(printer->documents, 0);
    OutputPicture(picture(3000, 2000), 6000, 100, 3000, 2000, true);
    EXPECT_EQ(printer->painted.size(), 3);
    EXPECT_EQ(printer->documents, 1);
    EXPECT_EQ(printer->lines.size(), 2);  // one start, one user line
}

TEST_F(Printing, AFileNameSavesABitmapAndPrintsNothing)
{
    const QString file = zoltest::makeDir("pictures") + "/capture.bmp";
    OutputPicture(picture(3000, 2000, Qt::green), -1, -1, -1, -1, true, file);
    QImage back;
    ASSERT_TRUE(back.load(file, "BMP"));
    EXPECT_EQ(back.size(), QSize(30, 20));
    EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::green));
    EXPECT_TRUE(zoltest::readFile(file).startsWith("BM"));
    EXPECT_EQ(printer->endDocCalls, 0);
    EXPECT_TRUE(printer->painted.isEmpty());

    OutputPicture(picture(3000, 2000), -1, -1, -1, -1, true, "   ");  // blanks only: printed
    EXPECT_EQ(printer->painted.size(), 1);

    expectRaised([&] { OutputPicture(picture(3000, 2000), -1, -1, -1, -1, true, zoltest::tempRoot() + "/no/such/dir/x.bmp"); },
                 vb::ErrPathFileAccess);
}

TEST_F(Printing, FailuresReachTheCallerWithTheSourceOutputPicture)
{
    expectRaised([] { OutputPicture(nullptr); }, vb::ErrObjectNotSet);
    expectRaised([] { OutputPicture(std::make_shared<const zol::StdPicture>(QImage())); }, vb::ErrDivisionByZero);
    printer->failWith = 482;
    expectRaised([] { OutputPicture(picture(3000, 2000)); }, 482);
}

TEST_F(Printing, PrintScreenPrintsTheStatusWindow)
{
    frmStatus& status = zol::Forms::Get<frmStatus>();
    status.cmdPrintScreen_Click();
    ASSERT_EQ(printer->painted.size(), 1);
    EXPECT_EQ(printer->painted[0].picture.size(), status.size());
    EXPECT_EQ(printer->documents, 1);
}

TEST(PrintingWithoutPrinter, ThePageGoesToAPdfFileNamedInAStatusLine)
{
    zoltest::fakeClock().SetNow(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)));
    DevLib::gDiagLevel = 0;
    zol::ReplacedSeam noPrinter(zol::printDeviceSeam, std::make_unique<zol::PrintDevice>([] { return false; }));
    OutputPicture(picture(3000, 2000));
    OutputPicture(picture(3000, 2000));

    const QString temp = qEnvironmentVariable("APPDATA") + "/zol/temp";
    const QStringList pdfs = QDir(temp).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pdfs.size(), 2);  // one file per document
    EXPECT_TRUE(zoltest::readFile(temp + "/" + pdfs[0]).startsWith("%PDF"));
    QCoreApplication::processEvents();
    const QString shown = zol::Forms::Get<frmStatus>().txtStatus->toPlainText();
    EXPECT_TRUE(shown.contains("No printer installed: the page was saved as " + temp + "/" + pdfs[0])) << shown.toStdString();
    // And a box tells the user, for each document.
    ASSERT_EQ(zoltest::dialogs().shown.size(), 2);
    EXPECT_EQ(zoltest::dialogs().shown[1].prompt,
              "No printer is installed: the print was saved as " + temp + "/" + pdfs[1]);
}
