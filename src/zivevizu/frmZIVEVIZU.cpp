/*
 * Builds and drives the modal error dialog: the constructor lays out four pages stacked at one
 * spot, a page chooser, an error chooser, four buttons and a status line, and Form_Load fills the
 * captions from pfText. pfShowError reads the shared fsErrors and fsNestedCount, fills the
 * headline, the error rows and the call list, shows the window modal and hands control to
 * errorDialogUser().Answer. Answer runs a local event loop that ends when hideEvent emits hidden.
 * Continue and Break set fsAnswer and hide the window, and pfShowError then copies the system box
 * into fsSystemText and unloads the form. Pointer hints reach the status line through eventFilter
 * and mouseMoveEvent.
 */
#include "zivevizu/frmZIVEVIZU.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include "runtime/AppInfo.h"
#include "platform/os/EntryGuard.h"
#include "platform/os/PrintDevice.h"
#include "runtime/Runtime.h"
#include "platform/os/Seams.h"
#include "zivevizu/ErrorLog.h"
#include "zivevizu/SystemReport.h"
#include "zivevizu/Trace.h"

namespace modZiveVizu {

namespace {

// Shown in the status line when the pointer moves over the bare window, where no control or page
// lies under it (see mouseMoveEvent).
const QString kWindowHint = QStringLiteral("Press 'Continue' to acknowledge this error and continue.");

// Text boxes hold "\n"; the report and the log speak CR LF.
QString toBox(const QString& s)
{
    return QString(s).replace(kCrLf, QStringLiteral("\n"));
}

// The reverse of toBox, so a comment typed with Enter comes back with CR LF line ends for the
// report and the log.
QString fromBox(const QString& s)
{
    return QString(s).replace(QLatin1Char('\n'), kCrLf);
}

// An optional CR before each LF means both line-end styles give one entry per line: "a\r\nb\n"
// splits into "a", "b" and a trailing empty entry.
QStringList linesOf(const QString& text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    return text.split(lineEnd);
}

// Caption labels fill the left column (0 to 1275 twips, right-aligned) and value labels start at
// 1290 with width 5895, the same box the line edits and errText use, so every row lines up.
QLabel* rowLabel(QWidget* parent, int top, int height, bool caption)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);  // an error's module and procedure, as the error gave them
    l->setFrameShape(QFrame::Box);
    l->setAutoFillBackground(true);
    if (caption) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        zol::PlaceTwips(l, 0, top, 1275, height);
    } else {
        zol::PlaceTwips(l, 1290, top, 5895, height);
    }
    return l;
}

template <class F>
void connectClick(QPushButton* b, QObject* context, F f)
{
    // Each button handler runs through zol::Guarded, the same wrapper the combo activations and
    // the event-driven steps below use.
    QObject::connect(b, &QPushButton::clicked, context, [f] { zol::Guarded(f); });
}

}  // namespace

// ---- The window ----------------------------------------------------------------------------

frmZIVEVIZU::frmZIVEVIZU() : zol::FormBase(QStringLiteral("frmZIVEVIZU"))
{
    // CustomizeWindowHint with only WindowTitleHint gives a title bar without close, minimise or
    // maximise buttons, so the buttons are the way out; Form_QueryUnload refuses other closes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Without mouse tracking, mouseMoveEvent would fire only while a button is held, and the
    // window hint would not appear.
    setMouseTracking(true);
    // The original's 7395 x 4200 counted its frame; this is the inner size
    // that shows every control.
    setFixedSize(zol::TwipsToPixels(7395), zol::TwipsToPixels(4215));

    // The headline and the status line carry an error's own description:
    // shown as it is, never taken for markup.
    lblErrCnt = new QLabel(this);
    lblErrCnt->setTextFormat(Qt::PlainText);
    lblErrCnt->setWordWrap(true);
    lblErrCnt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Three lines of the headline, whole, above the page list.
    zol::PlaceTwips(lblErrCnt, 120, 45, 7185, 660);

    Combo1 = new QComboBox(this);
    zol::PlaceTwips(Combo1, 105, 780, 7200, 315);

    // The pages differ in size but share one origin below the page chooser, so Combo1_Click shows
    // one simply by raising it above the others.
    const int pageSize[4][2] = {{7905, 2200}, {7560, 2205}, {7905, 2200}, {7905, 2200}};
    for (int i = 0; i < 4; ++i) {
        Picture1[i] = new QWidget(this);
        Picture1[i]->setAutoFillBackground(true);
        zol::PlaceTwips(Picture1[i], 105, 1110, pageSize[i][0], pageSize[i][1]);
    }
    // The comment box on page 0; CommentText and PrintLines read it.
    Text1 = new QPlainTextEdit(Picture1[0]);
    zol::PlaceTwips(Text1, 0, 15, 7185, 1890);

    QWidget* rows = Picture1[1];
    // Value fields on the details page are drawn black on white whatever the dialog's palette.
    rows->setStyleSheet(QStringLiteral("QLabel, QLineEdit { background: white; color: black; }"));
    nsCtrlLabel7 = rowLabel(rows, 60, 300, true);
    nsCtrlProjLab = rowLabel(rows, 360, 300, true);
    nsCtrlLabel1 = rowLabel(rows, 660, 300, true);
    nsCtrlLabel2 = rowLabel(rows, 960, 300, true);
    nsCtrlLabel4 = rowLabel(rows, 1260, 300, true);
    nsCtrlLabel5 = rowLabel(rows, 1560, 285, true);
    nsCtrlLabel6 = rowLabel(rows, 1860, 315, true);
    ErrType = new QLineEdit(rows);
    ErrType->setReadOnly(true);
    zol::PlaceTwips(ErrType, 1290, 60, 5895, 300);
    errProject = new QLineEdit(rows);
    errProject->setReadOnly(true);
    zol::PlaceTwips(errProject, 1290, 360, 5895, 300);
    // Module, procedure, line and number are plain labels, not edits; rowLabel sets plain text so
    // a name holding markup characters shows as written.
    ErrModule = rowLabel(rows, 660, 300, false);
    ErrProcedure = rowLabel(rows, 960, 300, false);
    ErrLine = rowLabel(rows, 1260, 300, false);
    ErrNo = rowLabel(rows, 1560, 285, false);
    // Choosing an entry here refills every row of the details page from that error's record
    // (errText_Click).
    errText = new QComboBox(rows);
    zol::PlaceTwips(errText, 1290, 1860, 5895, 315);

    nsCtrlCalls = new QListWidget(Picture1[2]);
    zol::PlaceTwips(nsCtrlCalls, 0, 45, 7185, 2010);

    // The system box: no wrapping and both scroll bars always shown, so report columns keep their
    // layout.
    nsCtrlArgs = new QPlainTextEdit(Picture1[3]);
    nsCtrlArgs->setLineWrapMode(QPlainTextEdit::NoWrap);
    nsCtrlArgs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    nsCtrlArgs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    zol::PlaceTwips(nsCtrlArgs, 0, 0, 7200, 2025);

    // The buttons sit left to right at 3375 twips: Continue, Break (nsCtrlMore), Help, Print;
    // pfShowError hides some of them outside the development environment.
    nsCtrlContinue = new QPushButton(this);
    zol::PlaceTwips(nsCtrlContinue, 2340, 3375, 1200, 375);
    nsCtrlMore = new QPushButton(this);
    zol::PlaceTwips(nsCtrlMore, 3600, 3375, 1200, 375);
    nsHelp = new QPushButton(this);
    zol::PlaceTwips(nsHelp, 4860, 3375, 1200, 375);
    fsPrint = new QPushButton(this);
    zol::PlaceTwips(fsPrint, 6105, 3375, 1200, 375);

    lblStatus = new QLabel(this);
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setFrameShape(QFrame::Box);
    zol::PlaceTwips(lblStatus, 30, 3870, 7365, 345);

    // The controls' own names, so tests and tools find them by name.
    zol::NameControls({
        ZOL_NAMED(lblErrCnt),     ZOL_NAMED(Combo1),       ZOL_NAMED(Text1),        ZOL_NAMED(nsCtrlLabel7),
        ZOL_NAMED(nsCtrlProjLab), ZOL_NAMED(nsCtrlLabel1), ZOL_NAMED(nsCtrlLabel2), ZOL_NAMED(nsCtrlLabel4),
        ZOL_NAMED(nsCtrlLabel5),  ZOL_NAMED(nsCtrlLabel6), ZOL_NAMED(ErrType),      ZOL_NAMED(errProject),
        ZOL_NAMED(ErrModule),     ZOL_NAMED(ErrProcedure), ZOL_NAMED(ErrLine),      ZOL_NAMED(ErrNo),
        ZOL_NAMED(errText),       ZOL_NAMED(nsCtrlCalls),  ZOL_NAMED(nsCtrlArgs),   ZOL_NAMED(nsCtrlContinue),
        ZOL_NAMED(nsCtrlMore),    ZOL_NAMED(nsHelp),       ZOL_NAMED(fsPrint),      ZOL_NAMED(lblStatus),
    });
    zol::NameControlArray("Picture1", Picture1);

    connectClick(nsCtrlContinue, this, [this] { nsCtrlContinue_Click(); });
    connectClick(nsCtrlMore, this, [this] { nsCtrlMore_Click(); });
    connectClick(nsHelp, this, [this] { nsHelp_Click(); });
    connectClick(fsPrint, this, [this] { fsPrint_Click(); });
    // activated fires only when the user picks an entry, not on setCurrentIndex, so code that
    // changes either combo calls its _Click step itself (choosePage, pfShowError).
    connect(Combo1, &QComboBox::activated, this, [this] { zol::Guarded([this] { Combo1_Click(); }); });
    connect(errText, &QComboBox::activated, this, [this] { zol::Guarded([this] { errText_Click(); }); });

    // Each caption label and its value share one hint; errText has none, only its caption
    // nsCtrlLabel6.
    m_hints = {
        {nsCtrlContinue, QStringLiteral("Press to acknowledge this error and continue.")},
        {nsCtrlMore, QStringLiteral("Press to break to design-mode in this procedure.")},
        {nsHelp, QStringLiteral("Press to show detailed help about this error.")},
        {fsPrint, QStringLiteral("Press to print this tabs data to the default printer.")},
        {ErrType, QStringLiteral("The error category")},
        {nsCtrlLabel7, QStringLiteral("The error category")},
        {errProject, QStringLiteral("The error source")},
        {nsCtrlProjLab, QStringLiteral("The error source")},
        {ErrModule, QStringLiteral("The error module")},
        {nsCtrlLabel1, QStringLiteral("The error module")},
        {ErrProcedure, QStringLiteral("The error procedure")},
        {nsCtrlLabel2, QStringLiteral("The error procedure")},
        {ErrLine, QStringLiteral("The line number where the error happened")},
        {nsCtrlLabel4, QStringLiteral("The line number where the error happened")},
        {ErrNo, QStringLiteral("The error number")},
        {nsCtrlLabel5, QStringLiteral("The error number")},
        {nsCtrlLabel6, QStringLiteral("A description of the error")},
    };
    // The filter on every hinted control is what lets eventFilter see its Enter events.
    for (auto it = m_hints.cbegin(); it != m_hints.cend(); ++it)
        it.key()->installEventFilter(this);
}

void frmZIVEVIZU::Form_Load()
{
    // Cleared on each load so the system page is built again the first time it is chosen.
    m_sysPageBuilt = false;
    SetCaption(pfText(34));
    // The module caption is trimmed before its trailing blank is added; the other captions are
    // used as pfText gives them.
    nsCtrlLabel1->setText(vb::Trim(pfText(19)) + QLatin1Char(' '));
    nsCtrlLabel2->setText(pfText(30) + QLatin1Char(' '));
    nsCtrlLabel4->setText(pfText(35));
    nsCtrlLabel5->setText(pfText(36));
    nsCtrlLabel6->setText(pfText(37));
    nsCtrlLabel7->setText(pfText(38));
    nsCtrlProjLab->setText(pfText(61));
    nsCtrlContinue->setText(pfText(42));
    nsCtrlMore->setText(pfText(44));
    fsPrint->setText(QStringLiteral("Print"));
    centre();
    Combo1->addItems({QStringLiteral("To help resolve the problem, please enter what you were doing."),
                      QStringLiteral("View detailed information about the error source"),
                      QStringLiteral("View error context and procedure trace"),
                      QStringLiteral("View local system information")});
    // errText is still empty here, so its index is -1 and the call returns at its range check;
    // pfShowError fills the rows.
    errText_Click();
}

void frmZIVEVIZU::centre()
{
    // Prefers the screen the window is on and falls back to the primary one; with neither, the
    // window stays where it is.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect g = s->geometry();
    // Both sizes are in twips; the window moves to half the difference in each direction, which
    // centres it.
    Move((zol::PixelsToTwips(g.width()) - Width()) / 2, (zol::PixelsToTwips(g.height()) - Height()) / 2);
}

// Needed because setCurrentIndex does not emit activated, so the page would not be raised without
// the explicit Combo1_Click.
void frmZIVEVIZU::choosePage(int index)
{
    Combo1->setCurrentIndex(index);
    Combo1_Click();
}

short frmZIVEVIZU::pfShowError()
{
    const ErrorRecord& r0 = fsErrors[0];
    // Keeps the nesting level a valid index: a count of 12 with 11 records gives 10, a negative
    // count gives 0.
    const int nested = std::clamp<int>(fsNestedCount, 0, int(fsErrors.size()) - 1);
    ErrType->setText(r0.Category);
    nsCtrlCalls->clear();

    // In the development environment the dialog opens on the details page with Help shown.
    // Otherwise only the comment page stays (unless fsForceSysInfo), Break and Help are hidden and
    // Continue moves up beside Print.
    if (fsInDevEnvironment) {
        choosePage(1);
        centre();
        nsHelp->setText(QStringLiteral("Help"));
        nsHelp->show();
    } else {
        if (!fsForceSysInfo) {
            while (Combo1->count() > 1)
                Combo1->removeItem(Combo1->count() - 1);
        }
        choosePage(0);
        nsCtrlMore->hide();
        // Print's left edge less Continue's width less 10 twips: with Print at 6105 and a width of
        // 1200, Continue lands at about 4895, 10 twips left of Print.
        const int continueLeft = zol::PixelsToTwips(fsPrint->x()) - zol::PixelsToTwips(nsCtrlContinue->width()) - 10;
        nsCtrlContinue->move(zol::TwipsToPixels(continueLeft), nsCtrlContinue->y());
        centre();
        nsHelp->hide();
    }

    // From two nested levels up, the headline names the deepest error, fsErrors[nested], and
    // blames a component; otherwise it names fsErrors[0]. The description is lower-cased.
    QString headline = QStringLiteral("An unexpected '") + fsErrors[nested >= 2 ? nested : 0].Description.toLower()
        + (nested >= 2 ? QStringLiteral("' error occurred in a component used by ")
                       : QStringLiteral("' error occurred in "))
        + zol::App::EXEName() + QLatin1Char('.');

    Text1->setPlainText(QStringLiteral("Type in what you were doing here."));

    errText->clear();
    // Entries count down: with nested 2 they read "Error 3", "Error 2", "Error 1" for fsErrors[0],
    // [1] and [2].
    for (int i = 0; i <= nested; ++i)
        errText->addItem(QStringLiteral("Error ") + QString::number(nested - i + 1) + QStringLiteral(" - ")
                         + fsErrors[i].Description);
    errText->setCurrentIndex(0);
    errText_Click();

    // The count comes from errText after it is filled, so it is nested + 1.
    headline += QLatin1Char('\n') + QString::number(errText->count()) + QStringLiteral(" error(s) are logged.");
    lblErrCnt->setText(headline);

    // The first call-list row that contains "Runtime error" is selected; with none, no row is.
    nsCtrlCalls->addItems(pfCallTree(false));
    for (int i = 0; i < nsCtrlCalls->count(); ++i) {
        if (nsCtrlCalls->item(i)->text().contains(QStringLiteral("Runtime error"))) {
            nsCtrlCalls->setCurrentRow(i);
            break;
        }
    }

    // Set from the top record, but errText_Click below overwrites both with the last entry's
    // record, so the rows and help topic end on the deepest error.
    m_helpFile = r0.HelpFile;
    m_helpContext = r0.HelpContext;
    errText->setCurrentIndex(errText->count() - 1);
    errText_Click();

    zol::OwnDialog(*this);
    setWindowModality(Qt::ApplicationModal);
    Show();
    // Activation sets it too, but a window system may activate late.
    fsDialogActive = true;
    // Blocks until the window is hidden; the person's answer arrives through the button steps,
    // which set fsAnswer before hiding.
    errorDialogUser().Answer(*this);

    // Read before Unload, along with the system box, which may have been edited on page 3.
    const short answer = fsAnswer;
    fsSystemText = SystemText();
    Hide();
    zol::Forms::Unload(*this);
    return answer;
}

void frmZIVEVIZU::errText_Click()
{
    const int i = errText->currentIndex();
    // Guards the empty combo (-1) and any entry beyond fsErrors.
    if (i < 0 || i >= int(fsErrors.size()))
        return;
    const ErrorRecord& r = fsErrors[i];
    ErrType->setText(r.Category);
    ErrNo->setText(QLatin1Char(' ') + QString::number(r.Number));
    ErrModule->setText(QLatin1Char(' ') + r.Module);
    errProject->setText(r.Source);
    ErrProcedure->setText(QLatin1Char(' ') + r.Procedure);
    // A line number of 0 is shown as a fixed phrase instead of the digit.
    ErrLine->setText(r.LineNumber == 0 ? QStringLiteral(" line numbers not used - Code Pointer = 0")
                                       : QLatin1Char(' ') + QString::number(r.LineNumber));
    m_helpFile = r.HelpFile;
    m_helpContext = r.HelpContext;
}

void frmZIVEVIZU::Combo1_Click()
{
    const int page = Combo1->currentIndex();
    if (page < 0 || page > 3)
        return;
    Picture1[page]->raise();
    if (page == 0) {
        Text1->selectAll();
        Text1->setFocus();
    } else if (page == 3 && !m_sysPageBuilt) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        nsCtrlArgs->clear();
        ignoring([] { pfLoadSysInfo(); });
        m_sysPageBuilt = true;
        QGuiApplication::restoreOverrideCursor();
    }
}

void frmZIVEVIZU::nsCtrlContinue_Click()
{
    // Only Continue keeps the comment, as CR LF text in fsUserComment; Break leaves fsUserComment
    // as it was.
    fsAnswer = fsCONTINUE;
    fsUserComment = CommentText();
    fsDialogActive = false;
    // Hiding runs hideEvent, whose hidden signal ends the loop in ErrorDialogUser::Answer.
    Hide();
}

void frmZIVEVIZU::nsCtrlMore_Click()
{
    fsAnswer = fsSTOP;
    fsDialogActive = false;
    Hide();
}

void frmZIVEVIZU::nsHelp_Click()
{
    // With no help file recorded, the rows are reloaded from the chosen error, which sets
    // m_helpFile and m_helpContext again.
    if (m_helpFile.isEmpty())
        errText_Click();
    // There is no help viewer here and the program has no help file of its
    // own, so the topic is chosen and nothing opens.
}

QStringList frmZIVEVIZU::PrintLines() const
{
    // The lines follow the page now chosen; on the details page each caption is joined to its
    // value, "caption" + "value", one row per line.
    switch (Combo1->currentIndex()) {
    case 0: return linesOf(Text1->toPlainText());
    case 1:
        return {nsCtrlLabel7->text() + ErrType->text(),   nsCtrlProjLab->text() + errProject->text(),
                nsCtrlLabel1->text() + ErrModule->text(), nsCtrlLabel2->text() + ErrProcedure->text(),
                nsCtrlLabel4->text() + ErrLine->text(),   nsCtrlLabel5->text() + ErrNo->text(),
                nsCtrlLabel6->text() + errText->currentText()};
    case 2: {
        QStringList lines;
        for (int i = 0; i < nsCtrlCalls->count(); ++i)
            lines << nsCtrlCalls->item(i)->text();
        return lines;
    }
    case 3: return linesOf(nsCtrlArgs->toPlainText());
    default: return {};
    }
}

void frmZIVEVIZU::fsPrint_Click()
{
    // Without a printer the page goes to a PDF file and the user is told
    // where; a failed print is told too. The dialog stays as it was.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        // A failure raised as vb::AppError is told to the user and the cursor is still restored.
        zol::PrintTextLines(PrintLines());
    } catch (const vb::AppError& e) {
        zol::TellPrintFailed(e.Description);
    }
    QGuiApplication::restoreOverrideCursor();
}

void frmZIVEVIZU::UpdateStatusBar(const QString& strMsg)
{
    // The case-insensitive match means repeated Enter events over the same control do not rewrite
    // the label.
    if (strMsg.compare(m_lastHint, Qt::CaseInsensitive) == 0)
        return;
    lblStatus->setText(strMsg);
    m_lastHint = strMsg;
}

void frmZIVEVIZU::SetSystemText(const QString& text)
{
    nsCtrlArgs->setPlainText(toBox(text));
}

QString frmZIVEVIZU::SystemText() const
{
    return fromBox(nsCtrlArgs->toPlainText());
}

QString frmZIVEVIZU::CommentText() const
{
    return fromBox(Text1->toPlainText());
}

void frmZIVEVIZU::Form_QueryUnload(int& Cancel, int)
{
    // Only Continue (or Break to) ends the dialog.
    if (Visible())
        Cancel = 1;
}

void frmZIVEVIZU::Form_Activate()
{
    fsDialogActive = true;
    // Lets pending events run before the comment box takes focus and selects all its text.
    QCoreApplication::processEvents();
    Text1->setFocus();
    Text1->selectAll();
}

void frmZIVEVIZU::Form_Paint()
{
    // Runs on each expose: focus goes to Continue and the system box scrolls back to its first
    // line.
    nsCtrlContinue->setFocus();
    nsCtrlArgs->moveCursor(QTextCursor::Start);
    nsCtrlArgs->verticalScrollBar()->setValue(0);
}

bool frmZIVEVIZU::event(QEvent* e)
{
    // Only activation of a visible window runs Form_Activate, and always before the base class
    // sees the event.
    if (e->type() == QEvent::WindowActivate && isVisible())
        zol::Guarded([this] { Form_Activate(); });
    return zol::FormBase::event(e);
}

bool frmZIVEVIZU::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Enter) {
        const auto it = m_hints.constFind(watched);
        if (it != m_hints.constEnd())
            UpdateStatusBar(*it);
    } else if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        // The window system asks for the window to be drawn again.
        zol::Guarded([this] { Form_Paint(); });
    }
    return zol::FormBase::eventFilter(watched, e);
}

void frmZIVEVIZU::mouseMoveEvent(QMouseEvent* e)
{
    // Over the window itself, not over a control or a page.
    if (!childAt(e->position().toPoint()))
        UpdateStatusBar(kWindowHint);
    zol::FormBase::mouseMoveEvent(e);
}

void frmZIVEVIZU::showEvent(QShowEvent* e)
{
    // Installed on every show; Qt does not install the same filter twice on one object, so
    // repeated shows do not duplicate it.
    if (QWindow* w = windowHandle())
        w->installEventFilter(this);
    zol::FormBase::showEvent(e);
}

void frmZIVEVIZU::hideEvent(QHideEvent* e)
{
    zol::FormBase::hideEvent(e);
    // hidden is emitted only once the widget is really not visible.
    if (!isVisible())
        emit hidden();
}

// ---- Who answers -----------------------------------------------------------------------

void ErrorDialogUser::Answer(frmZIVEVIZU& dialog)
{
    // A dialog already hidden would never emit hidden, so the loop is not started.
    if (!dialog.isVisible())
        return;
    QEventLoop loop;
    // Connected before exec, so a hide during the loop ends it.
    QObject::connect(&dialog, &frmZIVEVIZU::hidden, &loop, &QEventLoop::quit);
    loop.exec();
}

ErrorDialogUser& errorDialogUser()
{
    return errorDialogUserSeam.get();
}

TrapAnswer pfShowError()
{
    // Without a QApplication no widget can be shown, so the trap is answered Continue at once.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return fsCONTINUE;  // no windows in this process
    // The shared frmZIVEVIZU instance from zol::Forms fills, shows and answers the dialog.
    return zol::Forms::Get<frmZIVEVIZU>().pfShowError();
}

}  // namespace modZiveVizu
