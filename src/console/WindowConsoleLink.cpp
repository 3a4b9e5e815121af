// The console side of what the connection classes use: the real controls
// of the console window.

#include <QAction>
#include <QPointer>
#include <QRadioButton>

#include "connection/ConsoleLink.h"
#include "console/ResultsBox.h"
#include "console/frmMain.h"
#include "console/frmStress.h"
#include "platform/controls/ZOLControls.h"

namespace console {

namespace {

// Once the window is gone (close-down), replies still arriving find a
// console that shows nothing and reads empty fields.
class WindowConsoleLink : public connection::ConsoleLink {
public:
    explicit WindowConsoleLink(frmMain* window) : m_window(window) {}

    void AddResultMessage(const QString& newmessage) override
    {
        if (m_window)
            m_window->AddResultMessage(newmessage);
    }
    QString ServerCommand(int index) override { return m_window ? m_window->ztbServerCommand(index).Text() : QString(); }
    QString GLConnects() override { return m_window ? m_window->GLConnectsItem() : QStringLiteral("0"); }
    bool opt06UntilDone() override { return m_window && m_window->opt06UntilDone->isChecked(); }
    int zcbShow06() override { return m_window ? m_window->zcbShow06->Value() : 0; }
    void AppendRawResult(const QString& record) override
    {
        if (m_window)
            m_window->rtbRawResults->AddAtBottom(QStringLiteral("\r\n") + record);
    }
    void InsertRawResultAtCaret(const QString& text) override
    {
        if (m_window)
            m_window->rtbRawResults->InsertAtCaret(text);
    }
    void SetSaveRawDataEnabled(bool enabled) override
    {
        if (m_window)
            m_window->mnuPop[2]->setEnabled(enabled);
    }
    // The stress window's own notifications; they load it, hidden, when it
    // is not loaded. Once the console is gone nothing is counted.
    void ConnectSucceed(long idx) override
    {
        if (m_window)
            zol::Forms::Instance<frmStress>().ConnectSucceed(idx);
    }
    void RequestProcessed(long idx) override
    {
        if (m_window)
            zol::Forms::Instance<frmStress>().RequestProcessed(idx);
    }

private:
    QPointer<frmMain> m_window;
};

}  // namespace

void InstallWindowConsoleLink(frmMain* window)
{
    connection::consoleSeam.set(std::make_unique<WindowConsoleLink>(window));
}

}  // namespace console
