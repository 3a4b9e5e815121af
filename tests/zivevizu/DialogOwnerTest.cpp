// A modal dialog belongs to the window it blocks: under a real window
// manager the error dialog and a message box are transient for the console
// and stay above it, and a minimise request on the dialog cannot leave the
// console blocked with nothing to answer: once the console is activated,
// the dialog shows again. (openbox keeps its own minimise button on every
// dialog whatever the program asks, and minimises the console with it.) The windows run in a
// child process of this test on a private X server with openbox; this
// process looks at the screen.

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "support/X11Display.h"
#include "zivevizu/frmZIVEVIZU.h"
#include "zivevizu/modZiveVizu.h"

namespace {

const QString kConsoleTitle = QStringLiteral("ZOL Server Test");
constexpr int kLimitMs = zoltest::kHangLimitMs;

class Console : public zol::FormBase {
public:
    Console() : zol::FormBase(QStringLiteral("frmMain")) {}
};

struct DialogCase {
    const char* kind;
    QString title;
    friend void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.kind; }
};

// The child's part: the console, then the dialog, answered once the parent
// has written the file "answer".
void showDialogOverTheConsole(const QString& folder, const QString& kind)
{
    Console& console = zol::Forms::Get<Console>();
    console.SetCaption(kConsoleTitle);
    console.resize(600, 400);
    console.Show();
    console.activateWindow();
    ASSERT_TRUE(zoltest::waitUntil([&] { return console.isActiveWindow(); }, kLimitMs));

    // The person answers: the real dialogs, closed from here once the
    // parent has looked.
    zol::dialogsSeam.set(nullptr);
    modZiveVizu::errorDialogUserSeam.set(nullptr);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!QFile::exists(folder + QStringLiteral("/answer")))
            return;
        if (auto* error = zol::Forms::IfLoaded<modZiveVizu::frmZIVEVIZU>(); error && error->isVisible())
            error->nsCtrlContinue->click();
        else if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    answer.start(20);

    if (kind == QLatin1String("msgbox")) {
        zol::MsgBox(QStringLiteral("No printer is installed."), zol::vbExclamation, QStringLiteral("No printer"));
    } else {
        modZiveVizu::fsErrors[0].Description = QStringLiteral("Invalid procedure call or argument");
        modZiveVizu::fsErrors[0].Number = 5;
        modZiveVizu::fsNestedCount = 0;
        modZiveVizu::fsStackCopy = {QStringLiteral(" 0")};
        modZiveVizu::pfShowError();
    }
    std::printf("answered\n");
    std::fflush(stdout);
}

class DialogOwner : public ::testing::TestWithParam<DialogCase> {};

}  // namespace

TEST_P(DialogOwner, TheDialogBelongsToTheConsoleAndComesBackWithIt)
{
    if (const QString folder = qEnvironmentVariable("ZOL_DIALOG_FOLDER"); !folder.isEmpty()) {
        showDialogOverTheConsole(folder, QString::fromLatin1(GetParam().kind));
        return;
    }

    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    const QString dialog = GetParam().title;
    const QString folder = zoltest::makeDir(QStringLiteral("dialogowner"));
    QProcess child;
    ASSERT_TRUE(x.startThisTestAgain(child, QStringLiteral("ZOL_DIALOG_FOLDER"), folder));
    const auto output = [&] { return child.readAllStandardOutput().toStdString(); };

    ASSERT_TRUE(zoltest::waitUntil([&] { return x.windowShown(dialog) && x.windowShown(kConsoleTitle); }, kLimitMs))
        << output();
    const quint32 console = x.windowOf(kConsoleTitle);
    ASSERT_NE(console, 0u);
    EXPECT_EQ(x.transientFor(dialog), console);

    EXPECT_TRUE(zoltest::waitUntil([&] { return x.stackedAbove(dialog, kConsoleTitle); }, kLimitMs));

    // Minimised anyway (as xdotool does it); the window manager takes the
    // requests in order, so the console's activation comes after it.
    ASSERT_TRUE(x.requestMinimise(dialog));
    ASSERT_TRUE(x.requestActivate(kConsoleTitle));
    EXPECT_TRUE(zoltest::waitUntil([&] { return x.windowShown(dialog) && x.windowShown(kConsoleTitle); }, kLimitMs))
        << "the dialog did not come back with the console";
    EXPECT_TRUE(zoltest::waitUntil([&] { return x.stackedAbove(dialog, kConsoleTitle); }, kLimitMs));

    zoltest::writeFile(folder + QStringLiteral("/answer"), "go");
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(kLimitMs);
    const std::string out = output();
    ASSERT_TRUE(ended) << out;
    EXPECT_NE(out.find("answered\n"), std::string::npos) << out;
    EXPECT_EQ(child.exitCode(), 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogOwner,
                         ::testing::Values(DialogCase{"msgbox", QStringLiteral("No printer")},
                                           DialogCase{"error", QStringLiteral("Program Error Intercepted")}),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                             return std::string(info.param.kind) == "msgbox" ? "MessageBox" : "ErrorDialog";
                         });
