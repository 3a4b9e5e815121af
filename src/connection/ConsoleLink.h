#pragma once
// What the connection classes use of the console: the results window, the
// command fields, the command mode, the hidden raw-data box, the pop-up
// item "Save raw data to file" and the stress window's two notifications.
// The console installs its windows here; until it does, a detached console
// reads empty fields and shows nothing.
//
// None of these has an error trap of its own: an error raised inside one
// goes back to the connection class's own handling.

#include <QString>
#include <memory>
#include "runtime/ProgramState.h"

#include "runtime/Seam.h"

namespace connection {

class ConsoleLink {
public:
    virtual ~ConsoleLink() = default;

    // frmMain.AddResultMessage: one line (the text and CR LF) added to the
    // results window.
    virtual void AddResultMessage(const QString& newmessage) = 0;
    // The text of command field `index` of frmMain.ztbServerCommands, as
    // typed: 0 "Task &App" .. 6 "&Option", 11 "&Lines to Output".
    virtual QString ServerCommand(int index) = 0;
    // The text of the entry selected in "Additional GL Connects"
    // (frmMain.cmdGLConnects).
    virtual QString GLConnects() = 0;
    // frmMain.opt06UntilDone.Value: "Ignore status, send 06 until no more"
    // is the chosen command mode.
    virtual bool opt06UntilDone() = 0;
    // frmMain.zcbShow06.Value: 1 while "Show 06's" is ticked.
    virtual int zcbShow06() = 0;
    // frmMain.rtbRawResults: CR LF and one record added at the end of its
    // text.
    virtual void AppendRawResult(const QString& record) = 0;
    // frmMain.rtbRawResults: a text inserted at the box's caret.
    virtual void InsertRawResultAtCaret(const QString& text) = 0;
    // frmMain.mnuPop(2).Enabled, "Save raw data to file".
    virtual void SetSaveRawDataEnabled(bool enabled) = 0;

    // frmStress.ConnectSucceed: connection idx (0 to 1000) has completed its
    // handshake. frmStress.RequestProcessed: a stress reply came on
    // connection idx. The console passes both to its stress window; a
    // console without one only checks the number: outside 0 to 1000 raises 9.
    virtual void ConnectSucceed(long idx) { CheckConnection(idx); }
    virtual void RequestProcessed(long idx) { CheckConnection(idx); }

    // The largest connection number the stress window keeps counters for.
    static constexpr long MaxConnection = 1000;

protected:
    // Raises 9 for a connection number the stress window has no slot for.
    static void CheckConnection(long idx);
};

// Fields empty, nothing shown, "Additional GL Connects" at "0".
class DetachedConsole : public ConsoleLink {
public:
    void AddResultMessage(const QString&) override {}
    QString ServerCommand(int) override { return {}; }
    QString GLConnects() override { return QStringLiteral("0"); }
    bool opt06UntilDone() override { return false; }
    int zcbShow06() override { return 0; }
    void AppendRawResult(const QString&) override {}
    void InsertRawResultAtCaret(const QString&) override {}
    void SetSaveRawDataEnabled(bool) override {}
};

// The console installs its windows here; nullptr restores the detached one.
inline zol::Seam<ConsoleLink, DetachedConsole> consoleSeam;
ConsoleLink& console();
// Tests start with the detached console.
inline const zol::ProgramState::Registrar consoleReset{zol::ProgramState::Stage::Session, [] { consoleSeam.set(nullptr); }};

}  // namespace connection
