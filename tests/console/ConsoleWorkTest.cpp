// The window's buttons, keys and lists reach their work through the one
// injected interface.

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "console/ConsoleTestSupport.h"
#include "console/ConsoleWork.h"

using namespace consoletest;

namespace {

// Records which member of the work each control reached.
class RecordingWork : public console::ConsoleWork {
public:
    explicit RecordingWork(QStringList& calls) : m_calls(calls) {}
    void Command1_Click(frmMain&) override { m_calls << QStringLiteral("Command1_Click"); }
    void btnExecute_Click(frmMain&) override { m_calls << QStringLiteral("btnExecute_Click"); }
    void optDontWait_Click() override { m_calls << QStringLiteral("optDontWait_Click"); }
    void optIgnore_Click() override { m_calls << QStringLiteral("optIgnore_Click"); }
    void optSingle06_Click() override { m_calls << QStringLiteral("optSingle06_Click"); }
    void opt06UntilDone_Click() override { m_calls << QStringLiteral("opt06UntilDone_Click"); }
    void Command2_Click(frmMain&) override { m_calls << QStringLiteral("Command2_Click"); }
    void Command3_Click(frmMain&) override { m_calls << QStringLiteral("Command3_Click"); }
    void Command4_Click(frmMain&) override { m_calls << QStringLiteral("Command4_Click"); }
    void Command5_Click(frmMain&) override { m_calls << QStringLiteral("Command5_Click"); }
    void zcMessage_ItemSelected(frmMain&, int ItemIndex, bool UserGenerated) override
    {
        m_calls << QStringLiteral("zcMessage_ItemSelected %1 %2").arg(ItemIndex).arg(UserGenerated);
    }

private:
    QStringList& m_calls;
};

}  // namespace

TEST_F(ConsoleTest, EveryButtonFoundByItsNameReachesItsOwnWork)
{
    frmMain& w = start();
    QStringList calls;
    zol::ReplacedSeam installed(console::workSeam, std::make_unique<RecordingWork>(calls));
    // The design leaves these disabled until a connection or never enables
    // them; the wiring is the same either way.
    for (QWidget* c : {static_cast<QWidget*>(w.btnExecute), static_cast<QWidget*>(w.Command5)})
        c->setEnabled(true);

    const QList<std::pair<const char*, const char*>> buttons{
        {"Command1", "Command1_Click"},       {"btnExecute", "btnExecute_Click"},
        {"Command2", "Command2_Click"},       {"Command3", "Command3_Click"},
        {"Command4", "Command4_Click"},       {"Command5", "Command5_Click"},
        {"optDontWait", "optDontWait_Click"}, {"optIgnore", "optIgnore_Click"},
        {"optSingle06", "optSingle06_Click"}, {"opt06UntilDone", "opt06UntilDone_Click"},
    };
    for (const auto& [name, work] : buttons) {
        SCOPED_TRACE(name);
        calls.clear();
        auto* button = w.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(work)});
    }

    calls.clear();
    w.zcMessage->AddItem(QStringLiteral("A"), 1);
    w.zcMessage->AddItem(QStringLiteral("B"), 2);
    EXPECT_TRUE(calls.isEmpty());
    // The user's pick of the second item, as the list box reports it.
    emit w.zcMessage->box()->activated(1);
    EXPECT_EQ(calls, QStringList{QStringLiteral("zcMessage_ItemSelected 2 1")});

    // Each command field by its name with its index.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("ztbServerCommands(%1)").arg(i)), w.ztbServerCommands[i]);
}
