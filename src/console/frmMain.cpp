/*
 * Builds and runs the console window of the server test program. The constructor creates every
 * control at fixed twip positions, wires each signal to its handler wrapped in zol::Guarded, and
 * installs the console link that the connection classes report through. Most button handlers pass
 * the window to console::Work(), and the saved-message and settings code lives in other files.
 * FinishSetup shows the window under the splash screen. Form_Load fills the lists and reads the
 * settings, and Form_Unload saves them and requests close-down. An application-wide event filter
 * gives key preview: Form_KeyDown acts once per key press, and key releases and mouse-ups on two
 * boxes reach their handlers through the same filter.
 */
#include "console/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QRadioButton>
#include <climits>

#include "platform/controls/WrapButton.h"
#include "console/Connections.h"
#include "console/ConsoleWork.h"
#include "console/ModuleTable.h"
#include "console/ResultsBox.h"
#include "runtime/AppError.h"
#include "platform/os/EntryGuard.h"
#include "platform/controls/Fonts.h"
#include "platform/controls/Keys.h"
#include "runtime/Runtime.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/ZOLControls.h"
#include "console/StatusBarSetup.h"
#include "shell/StdResPicture.h"
#include "shell/frmSplash.h"
#include "shell/frmStatus.h"
#include "shell/ShellLinks.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;
using zol::PlaceTwips;

namespace {

// The window's size as built, in twips; Form_Load then narrows the width to kLoadedWidth.
constexpr int kDesignWidth = 12120;
constexpr int kDesignHeight = 11475;
constexpr int kLoadedWidth = 12000;
// What the results window leaves of the window's outer size.
constexpr int kResultsWidthMargin = 450;
// Also sets the minimum height, so the results window always keeps at least 600 twips.
constexpr int kResultsHeightMargin = 8050;
// Status bar height in twips; resizeEvent keeps the bar's pixel height and moves it to the bottom
// edge.
constexpr int kStatusBarHeight = 435;

QFont fixedPitchFont()
{
    // One fixed-pitch font serves the rulers, the message box and the results, so their characters
    // fall in the same columns.
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setStretch(QFont::Unstretched);
    f.setPointSizeF(8.25);
    return f;
}

// "         1         2 ...": nine blanks and the digit, for each ten columns.
QString tensRuler(int tens)
{
    QString s;
    for (int d = 1; d <= tens; ++d)
        s += QString(9, QLatin1Char(' ')) + QString::number(d);
    return s;
}

QString columnRuler(int tens)
{
    // columnRuler(2) gives "12345678901234567890", one digit per column.
    return QStringLiteral("1234567890").repeated(tens);
}

// Places one command field: position and size in twips, its caption, its length limit and its
// caption width.
struct FieldLayout {
    const char* caption;
    int left, top, width, height;
    int maxLength;     // 0: none
    int captionWidth;  // pixels; -1: the control's default
};

// The order sets each box's index, and other code reads boxes by index. 5 is Command, 7 is Status,
// 8 shows the message length and 12 the cursor position.
const std::array<FieldLayout, 13> kFields{{
    {"Task &App", 435, 630, 2970, 315, 0, 50},
    {"Task &Module", 135, 1020, 3300, 315, 0, 70},
    {"Task &Task", 135, 1395, 3300, 315, 0, 70},
    {"&Database", 420, 1755, 3030, 315, 0, 50},
    {"&Rec Name", 105, 2130, 3330, 315, 0, 70},
    {"&Command", 405, 2520, 1305, 315, 2, 50},
    {"&Option", 390, 2895, 1335, 315, 2, 50},
    {"&Status", 405, 3285, 1335, 315, 2, 50},
    {"Mess byte count", 6960, 4440, 2310, 315, 0, -1},
    {"Record Si&ze", 15, 3660, 1935, 315, 4, 75},
    // These two began left of the window's edge, their captions cut off.
    {"&Num of Recs", 0, 4050, 1965, 315, 8, 80},
    {"&Lines to Output", 0, 4425, 1845, 315, 5, 80},
    {"Mess cursor position", 6960, 4080, 2310, 315, 0, -1},
}};

// Choices of the "Additional GL Connects" box; GLConnectsCount turns the chosen text into a
// number, and the stress test opens that many connections.
const std::array<QString, 14> kGLConnectCounts{
    QStringLiteral("0"),   QStringLiteral("1"),   QStringLiteral("5"),   QStringLiteral("10"),
    QStringLiteral("20"),  QStringLiteral("30"),  QStringLiteral("40"),  QStringLiteral("50"),
    QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300"), QStringLiteral("400"),
    QStringLiteral("800"), QStringLiteral("990")};

}  // namespace

frmMain::frmMain() : FormBase(QStringLiteral("frmMain"))
{
    // Controls must exist before handlers connect to them. The link is installed last, with the
    // finished window.
    buildControls();
    connectHandlers();
    console::InstallWindowConsoleLink(this);
}

frmMain::~frmMain() = default;

void frmMain::buildControls()
{
    FormBase::SetCaption(QStringLiteral("ZOLServerTest"));
    // Sizes are kept in twips and turned into pixels for Qt.
    resize(zol::TwipsToPixels(kDesignWidth), zol::TwipsToPixels(kDesignHeight));
    setWindowIcon(QIcon(modZOLEXERequired::GetStdResPicture(QStringLiteral("TALVOPALM"), true, 0, 1, false, 32, 32)));
    // The places and caption widths were made for this font (see Fonts.h).
    setFont(zol::DesignedFont());
    const QFont fixed = fixedPitchFont();

    const auto button = [this](const char* caption, int left, int top, int width, int height) {
        auto* b = new zol::WrapButton(QString::fromLatin1(caption), this);
        PlaceTwips(b, left, top, width, height);
        return b;
    };
    const auto label = [](QWidget* parent, const QString& caption, int left, int top, int width, int height) {
        auto* l = new QLabel(parent);
        // Captions are shown as written, so a ruler's spaces and digits are not read as markup.
        l->setTextFormat(Qt::PlainText);  // no label of the program shows markup
        l->setText(caption);
        PlaceTwips(l, left, top, width, height);
        return l;
    };

    zdlServer = new zol::ZOLDropList(QStringLiteral("Ser&ver"), 50, this);
    PlaceTwips(zdlServer, 465, 240, 2175, 315);
    Command1 = button("Connect to Server", 3825, 60, 1530, 600);
    Command4 = button("Set to Default", 3795, 750, 1575, 420);
    Command3 = button("Clear Commands", 3810, 1260, 1545, 450);
    Command2 = button("Clear Messages", 3795, 1785, 1575, 435);
    cbConnectTwice = new QCheckBox(QStringLiteral("Connect T&wice"), this);
    PlaceTwips(cbConnectTwice, 5505, 225, 1590, 270);
    // Starts checked, though LoadSettings later sets the stored value.
    cbConnectTwice->setChecked(true);
    Command6 = button("Show Status Window", 7680, 180, 1575, 615);
    Label2 = label(this, QStringLiteral("Additional GL Connects"), 5580, 600, 1875, 195);
    cmdGLConnects = new QComboBox(this);
    cmdGLConnects->setEditable(true);
    // Typed text never becomes an item, so the count is always an item's.
    cmdGLConnects->setInsertPolicy(QComboBox::NoInsert);
    PlaceTwips(cmdGLConnects, 5580, 840, 1935, 315);
    // Kept hidden until a stress-test connect shows "Connecting #n" in it.
    lblCon = label(this, QString(), 5580, 1260, 1875, 375);
    lblCon->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblCon->hide();

    Frame1 = new QGroupBox(QStringLiteral("Command Mode"), this);
    PlaceTwips(Frame1, 2220, 2520, 3480, 2130);
    const auto option = [this](const char* caption, int left, int top, int width, int height) {
        auto* o = new QRadioButton(QString::fromLatin1(caption), Frame1);
        PlaceTwips(o, left, top, width, height);
        return o;
    };
    optWait = option("Wait for a response", 105, 330, 2565, 195);
    optDontWait = option("Don't wait for a response", 90, 615, 2880, 195);
    optIgnore = option("Ignore status, send 01/02/03", 105, 900, 2610, 240);
    optSingle06 = option("Ignore status, send a single 06 response", 105, 1170, 3195, 240);
    opt06UntilDone = option("Ignore status, send 06 until no more", 105, 1440, 3075, 285);
    // Wait for a response is the starting mode; the connected clicks and SelectOption have no
    // handler for it.
    optWait->setChecked(true);
    zcbShow06 = new zol::ZOLChkBox(QStringLiteral("Show 06's"), Frame1);
    PlaceTwips(zcbShow06, 435, 1710, 2325, 315);

    for (int i = 0; i < int(kFields.size()); ++i) {
        const FieldLayout& f = kFields[i];
        auto* box = new zol::ZOLTextBox(this);
        // The index is what the box's KeyDown reports, which lets ztbServerCommands_KeyDown tell
        // the Status field apart.
        box->SetIndex(i);
        box->SetCaption(QString::fromLatin1(f.caption));
        // -1 leaves the control's own caption width.
        if (f.captionWidth >= 0)
            box->SetCaptionWidth(f.captionWidth);
        box->SetMaxLength(f.maxLength);
        PlaceTwips(box, f.left, f.top, f.width, f.height);
        ztbServerCommands[i] = box;
    }

    Label4 = label(this, tensRuler(8), 810, 4800, 8490, 195);
    Label3 = label(this, columnRuler(8), 810, 5040, 8475, 255);
    Label1 = label(this, QStringLiteral("Message:"), 60, 5340, 690, 255);
    rtbMessage = new QLineEdit(this);
    // Lifts QLineEdit's default limit of 32767 characters, so long messages can be typed and then
    // saved in slices.
    rtbMessage->setMaxLength(INT_MAX);
    PlaceTwips(rtbMessage, 750, 5280, 8550, 315);
    zcMessage = new zol::ZOLCombo(QStringLiteral("Message List:"), 75, this);
    zcMessage->SetEditable(false);
    zcMessage->SetMaxLength(30);
    // The list, and the Save Message button below, start disabled.
    zcMessage->SetEnabled(false);
    PlaceTwips(zcMessage, 30, 5730, 7200, 315);
    Command5 = button("Save Message", 7260, 5745, 1770, 315);
    Command5->setEnabled(false);
    btnExecute = button("E&xecute Command", 3960, 6180, 1905, 405);
    btnExecute->setEnabled(false);
    cmdclrresults = button("Clear Results", 5940, 6180, 1905, 405);
    zcbMessageBottom = new zol::ZOLChkBox(QStringLiteral("Result messages added to bottom of list"), this);
    zcbMessageBottom->SetToolTipText(QStringLiteral(
        "When new result messages are added, they will go to the bottom of the list.  Otherwise, the latest "
        "messages are added to the top."));
    PlaceTwips(zcbMessageBottom, 180, 6240, 3465, 315);
    Label6 = label(this, tensRuler(9), 180, 6660, 9510, 195);
    Label5 = label(this, columnRuler(9), 180, 6900, 9495, 255);
    rtbServerResponse = new console::ResultsBox(this);
    // The box's own Copy/Select All menu would open on the press and take
    // the release; the window's own menu opens on the release instead.
    rtbServerResponse->setContextMenuPolicy(Qt::PreventContextMenu);
    PlaceTwips(rtbServerResponse, 180, 7140, 9060, 3660);
    // The text starts under the first column of the ruler above it.
    rtbServerResponse->document()->setDocumentMargin(1);
    rtbRawResults = new console::ResultsBox(this);
    PlaceTwips(rtbRawResults, 465, 60, 3255, 195);
    // Never shown; raw records reach it through the console link, and "Save raw data to file"
    // saves its contents.
    rtbRawResults->hide();

    for (QWidget* w : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(Label3), static_cast<QWidget*>(rtbMessage),
                       static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label5),
                       static_cast<QWidget*>(rtbServerResponse)})
        w->setFont(fixed);

    sbrMain = new zol::StatusBar(this);
    // Placed at the design bottom; resizeEvent moves it to the actual bottom afterwards.
    PlaceTwips(sbrMain, 0, 11040, kDesignWidth, kStatusBarHeight);

    // The menu shows the shortcuts of its items; the window's key handler
    // is what acts on those keys, once per press.
    mnuPopAll = new QMenu(QStringLiteral("PopupMenu"), this);
    const char* items[3][2] = {{"Clear Results", "Shift+F1"},
                               {"Save results window to file", "Shift+F9"},
                               {"Save raw data to file", "F9"}};
    for (int i = 0; i < 3; ++i) {
        // Text after the tab is shown as the item's shortcut; the keys themselves are handled in
        // Form_KeyDown.
        mnuPop[i] = mnuPopAll->addAction(QString::fromLatin1(items[i][0]) + QLatin1Char('\t') +
                                         QString::fromLatin1(items[i][1]));
    }
    // Stays disabled until the console link's SetSaveRawDataEnabled turns it on.
    mnuPop[2]->setEnabled(false);

    // The smallest size at which every control shows: past the rightmost
    // one, and a few lines of results above the status bar.
    int right = 0;
    // The results box and status bar are left out, as they follow the window's size; hidden
    // controls such as the raw results box are left out too.
    for (QWidget* c : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (c != rtbServerResponse && c != sbrMain && !c->isWindow() && !c->isHidden())
            right = std::max(right, c->geometry().right() + 1);
    // Adds 120 twips of margin to the right, and allows a height that leaves 600 twips of results.
    setMinimumSize(right + zol::TwipsToPixels(120), zol::TwipsToPixels(kResultsHeightMargin + 600));

    // The controls' own names, so tests and tools find them by name.
    zol::NameControls({
        ZOL_NAMED(zdlServer),         ZOL_NAMED(Command1),         ZOL_NAMED(Command4),    ZOL_NAMED(Command3),
        ZOL_NAMED(Command2),          ZOL_NAMED(cbConnectTwice),   ZOL_NAMED(Command6),    ZOL_NAMED(Label2),
        ZOL_NAMED(cmdGLConnects),     ZOL_NAMED(lblCon),           ZOL_NAMED(Frame1),      ZOL_NAMED(optWait),
        ZOL_NAMED(optDontWait),       ZOL_NAMED(optIgnore),        ZOL_NAMED(optSingle06), ZOL_NAMED(opt06UntilDone),
        ZOL_NAMED(zcbShow06),         ZOL_NAMED(Label4),           ZOL_NAMED(Label3),      ZOL_NAMED(Label1),
        ZOL_NAMED(rtbMessage),        ZOL_NAMED(zcMessage),        ZOL_NAMED(Command5),    ZOL_NAMED(btnExecute),
        ZOL_NAMED(cmdclrresults),     ZOL_NAMED(zcbMessageBottom), ZOL_NAMED(Label6),      ZOL_NAMED(Label5),
        ZOL_NAMED(rtbServerResponse), ZOL_NAMED(rtbRawResults),    ZOL_NAMED(sbrMain),     ZOL_NAMED(mnuPopAll),
    });
    // Arrays are named as a whole, as their members are indexed.
    zol::NameControlArray("ztbServerCommands", ztbServerCommands);
    zol::NameControlArray("mnuPop", mnuPop);
}

void frmMain::connectHandlers()
{
    using zol::Guarded;
    connect(zdlServer, &zol::ZOLDropList::ItemSelected, this,
            [this](int i, bool user) { Guarded([&] { zdlServer_ItemSelected(i, user); }); });
    connect(Command1, &QPushButton::clicked, this, [this] { Guarded([this] { Command1_Click(); }); });
    connect(btnExecute, &QPushButton::clicked, this, [this] { Guarded([this] { btnExecute_Click(); }); });
    connect(Command6, &QPushButton::clicked, this, [this] { Guarded([this] { Command6_Click(); }); });
    connect(cmdclrresults, &QPushButton::clicked, this, [this] { Guarded([this] { cmdclrresults_Click(); }); });

    connect(Command2, &QPushButton::clicked, this, [this] { Guarded([this] { Command2_Click(); }); });
    connect(Command3, &QPushButton::clicked, this, [this] { Guarded([this] { Command3_Click(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { Guarded([this] { Command4_Click(); }); });
    connect(Command5, &QPushButton::clicked, this, [this] { Guarded([this] { Command5_Click(); }); });
    using Option = void (console::ConsoleWork::*)();
    const auto option = [this](QRadioButton* o, Option step) {
        // The option's handler is called on console::Work() at click time, not on an object
        // captured now.
        connect(o, &QRadioButton::clicked, this, [step] { Guarded([step] { (console::Work().*step)(); }); });
    };
    option(optDontWait, &console::ConsoleWork::optDontWait_Click);
    option(optIgnore, &console::ConsoleWork::optIgnore_Click);
    option(optSingle06, &console::ConsoleWork::optSingle06_Click);
    option(opt06UntilDone, &console::ConsoleWork::opt06UntilDone_Click);
    connect(zcMessage, &zol::ZOLCombo::ItemSelected, this,
            [this](int i, bool user) { Guarded([&] { zcMessage_ItemSelected(i, user); }); });
    for (zol::ZOLTextBox* box : ztbServerCommands) {
        connect(box, &zol::ZOLTextBox::KeyDown, this, [this](int KeyCode, int Shift, int Index) {
            // The signal gives key, shift and index, while the handler takes the index first.
            Guarded([&] { ztbServerCommands_KeyDown(Index, KeyCode, Shift); });
        });
    }
    // Fires only when the text changes; cursor moves alone update the fields through the key
    // release in eventFilter.
    connect(rtbMessage, &QLineEdit::textChanged, this, [this] { Guarded([this] { rtbMessage_Change(); }); });
    for (int i = 0; i < int(mnuPop.size()); ++i)
        connect(mnuPop[i], &QAction::triggered, this, [this, i] { Guarded([&] { mnuPop_Click(i); }); });

    // Key preview: the window's key handler sees every key before the
    // control that has the focus.
    qApp->installEventFilter(this);
}

// ---- Public steps --------------------------------------------------------------------

void frmMain::FinishSetup()
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub FinishSetup"), [] { return Args(); });
    using libMain::gProgramName;
    const auto splash = [](const QString& title, const QString& caption, int percent) {
        zol::Forms::Get<frmSplash>().SetSplash(title, caption, percent, 0, false, 0, QString(), false);
    };
    // The name is set first, since every splash text below is built from it.
    if (!t.step(10, [] { gProgramName = QStringLiteral("ZOLServerTest"); }))
        return;
    if (!t.step(20, [&] {
            splash(gProgramName + QStringLiteral(" Initializing..."), gProgramName + QStringLiteral(" - Setup windows..."),
                   85);
        }))
        return;
    // The first showing loads the window: Form_Load runs here, then the
    // first resize sets the caption. Brought back to view, the console is
    // also made active, so that the keys go where the user looks and not to
    // a window behind it (the stress window a connect has just opened); a
    // box that waits for an answer keeps the keys.
    if (!t.step(30, [this] {
            Show();
            if (!QApplication::activeModalWidget())
                activateWindow();
        }))
        return;
    // Lets the showing and the loading finish before the splash reports ready.
    if (!t.step(40, [] { QCoreApplication::processEvents(); }))
        return;
    const QString title = gProgramName + QStringLiteral("  Initializing...");
    const QString ready = gProgramName + QStringLiteral(" - Ready...");
    if (!t.step(50, [&] { splash(title, ready, 100); }))
        return;
    if (!t.step(60, [] { QCoreApplication::processEvents(); }))
        return;
    // A last splash call with -1 as the percentage, after the window is ready.
    t.step(70, [&] { splash(title, ready, -1); });
}

// ---- Load, resize, unload ----------------------------------------------------------------

void frmMain::Form_Load()
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub Form_Load"), [] { return Args(); });
    // The results window starts empty on every load.
    if (!t.step(10, [this] { rtbServerResponse->SetText(QString()); }))
        return;
    // Narrows the window from the design width of 12120 to 12000 twips.
    if (!t.step(20, [this] { SetWidth(kLoadedWidth); }))
        return;
    // The option panel is left out: message, login, date and time only.
    if (!t.step(30, [this] { modZOLEXERequired::StatusBarSetup(*sbrMain, true, true, false, true, true); }))
        return;
    if (!t.step(40, [this] {
            // The server list is filled before LoadSettings picks the saved server from it by
            // index.
            for (const ModuleFacts& m : ServerModules())
                zdlServer->AddItem(m.Module(), QString::fromLatin1(m.listCode));
        }))
        return;
    if (!t.step(50, [this] {
            for (const QString& count : kGLConnectCounts)
                cmdGLConnects->addItem(count);
            // Index 0 is "0", so no extra connections are chosen until the user picks one.
            cmdGLConnects->setCurrentIndex(0);
        }))
        return;
    // The stored value, or its default of 1 when absent, replaces this at the next step.
    if (!t.step(60, [this] { zcbMessageBottom->SetValue(0); }))
        return;
    // LoadSettings selects the saved server, which runs the module selection, so both lists must
    // already be filled.
    if (!t.step(70, [this] { LoadSettings(); }))
        return;
    t.step(80, [] {
        // Each module starts marked as not connected, whatever the selection just did.
        for (const ModuleFacts& m : ServerModules())
            SetConnected(m.id, false);
        libMain::booST01Connected = false;
    });
}

void frmMain::Form_Resize()
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub Form_Resize"), [] { return Args(); });
    // A minimized or maximized window keeps its caption and results size untouched.
    if (isMinimized() || isMaximized())
        return;
    if (!t.step(10, [this] { FormBase::SetCaption(QStringLiteral("ZOL Server Test")); }))
        return;
    t.step(20, [this] {
        // The outer size, frame included, as the rule measures it. A window
        // too small for the rule leaves the results window at no size
        // rather than a negative one.
        const QSize outer = OuterSize();
        // Worked out in twips: an outer size of 12120 by 11475 leaves results of 11670 by 3425.
        const int width = zol::PixelsToTwips(outer.width()) - kResultsWidthMargin;
        const int height = zol::PixelsToTwips(outer.height()) - kResultsHeightMargin;
        rtbServerResponse->resize(zol::TwipsToPixels(std::max(width, 0)), zol::TwipsToPixels(std::max(height, 0)));
    });
}

void frmMain::Form_Unload(int& Cancel)
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub Form_Unload"),
             [&] { return Args().add("Cancel", Cancel); });
    if (!t.step(10, [this] { SaveSettings(); }))
        return;
    t.step(20, [] { modZOLEXERequired::RequestCloseDown(); });
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    // The status bar keeps to the bottom edge across the whole width, on
    // its own, whatever the window's state.
    sbrMain->setGeometry(0, height() - sbrMain->height(), width(), sbrMain->height());
    FormBase::resizeEvent(event);
}

// ---- Keys ------------------------------------------------------------------------------------

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A press reaches the focused control first and then, while nobody
        // takes it, its parents: acting only at the first receiver makes
        // one action per press.
        auto* w = qobject_cast<QWidget*>(watched);
        // Only presses aimed at a widget of this window, while it is loaded, are looked at.
        if (!w || !IsLoaded() || w->window() != this)
            break;
        // The handler's wait disables the windows, which takes the focus
        // away; the same press then goes on to the window as if it had
        // come there first. It is still the press acted on.
        const auto* key = static_cast<QKeyEvent*>(event);
        // A press is identified by its event and its key, modifiers and time, so the same press
        // reaching a parent or coming back to the window is not acted on twice.
        const PressSeen seen{event, key->key(), key->modifiers(), key->timestamp()};
        if (seen == m_keyPressActedOn)
            break;
        QWidget* focused = focusWidget();
        // Acts where the press first lands: the focused widget, or the window itself when nothing
        // has the focus.
        if (w != focused && !(focused == nullptr && w == this))
            break;
        const int KeyCode = zol::VbKeyCode(*key);
        const int Shift = zol::VbShiftState(key->modifiers());
        // If the handler destroyed the window, the QPointer is null and the filter returns at
        // once, without touching members.
        const QPointer<frmMain> self(this);
        zol::Guarded([&] { Form_KeyDown(KeyCode, Shift); });
        if (!self)
            return false;
        // Qt passes the press on right after this returns; the next turn
        // of the event loop, or the key's release, is a new press's time.
        m_keyPressActedOn = seen;
        // Clears the remembered press on the next event-loop turn, unless a newer press has
        // replaced it by then.
        QMetaObject::invokeMethod(this, [this, seen] {
            if (m_keyPressActedOn == seen)
                m_keyPressActedOn = {};
        }, Qt::QueuedConnection);
        break;
    }
    case QEvent::KeyRelease:
        // A release ends the press, so pressing the same key again counts as new.
        m_keyPressActedOn = {};
        // Releases in the message box refresh the length and cursor fields after the key has moved
        // the cursor.
        if (watched == rtbMessage) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int KeyCode = zol::VbKeyCode(*key);
            const int Shift = zol::VbShiftState(key->modifiers());
            zol::Guarded([&] { rtbMessage_KeyUp(KeyCode, Shift); });
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == rtbServerResponse->viewport()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            int Button = 0;
            switch (mouse->button()) {
            case Qt::LeftButton: Button = 1; break;
            // Buttons are numbered 1, 2 and 4, and any other button gives 0.
            case Qt::RightButton: Button = 2; break;
            case Qt::MiddleButton: Button = 4; break;
            default: break;
            }
            // The position is taken relative to the results box, not its viewport, and passed on
            // in twips.
            const QPoint at = rtbServerResponse->viewport()->mapTo(rtbServerResponse, mouse->position().toPoint());
            const int Shift = zol::VbShiftState(mouse->modifiers());
            zol::Guarded([&] {
                rtbServerResponse_MouseUp(Button, Shift, float(zol::PixelsToTwips(at.x())),
                                          float(zol::PixelsToTwips(at.y())));
            });
        }
        break;
    default:
        break;
    }
    // Returns false every time, so each event still reaches its own control after the handlers
    // run.
    return false;
}

void frmMain::Form_KeyDown(int KeyCode, int Shift)
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub Form_KeyDown"),
             [&] { return Args().add("KeyCode", KeyCode).add("Shift", Shift); });
    using namespace zol;
    // Ctrl before Shift; Alt is not looked at.
    if (Shift & vbCtrlMask) {
        // Ctrl+F6 picks "ignore status" and executes; every other Ctrl combination does nothing.
        if (KeyCode == vbKeyF6) {
            if (!t.step(10, [this] { SelectOption(optIgnore); }))
                return;
            t.step(20, [this] { btnExecute_Click(); });
        }
        return;
    }
    if (Shift & vbShiftMask) {
        // Shift+F9 saves the results window, Shift+F6 picks "don't wait" and executes, and other
        // Shift keys do nothing.
        if (KeyCode == vbKeyF9) {
            t.step(30, [this] { mnuPop_Click(1); });
        } else if (KeyCode == vbKeyF6) {
            if (!t.step(40, [this] { SelectOption(optDontWait); }))
                return;
            t.step(50, [this] { btnExecute_Click(); });
        }
        return;
    }
    // Plain keys: F12 connects, F7 focuses the results, F6 picks "wait" and executes, F9 saves raw
    // data, and F1 clears the results.
    switch (KeyCode) {
    case vbKeyF12:
        t.step(60, [this] { Command1_Click(); });
        break;
    case vbKeyF7:
        t.step(70, [this] { rtbServerResponse->setFocus(); });
        break;
    case vbKeyF6:
        if (!t.step(80, [this] { SelectOption(optWait); }))
            return;
        t.step(90, [this] { btnExecute_Click(); });
        break;
    case vbKeyF9:
        t.step(100, [this] { mnuPop_Click(2); });
        break;
    case vbKeyF1:
        t.step(110, [this] { mnuPop_Click(0); });
        break;
    default:
        break;
    }
}

void frmMain::ztbServerCommands_KeyDown(int Index, int KeyCode, int Shift)
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub ztbServerCommands_KeyDown"),
             [&] { return Args().add("Index", Index).add("KeyCode", KeyCode).add("Shift", Shift); });
    // Index 7 is the Status field.
    constexpr int kStatusField = 7;
    if (Index != kStatusField || KeyCode < zol::vbKeyF1 || KeyCode > zol::vbKeyF5)
        return;
    // F1 to F5 fill the Status field with "01" to "05"; F3 gives "03".
    t.step(10, [&] { ztbServerCommands[kStatusField]->SetText(QStringLiteral("0%1").arg(KeyCode - zol::vbKeyF1 + 1)); });
}

// ---- Small handlers ------------------------------------------------------------------------

void frmMain::Command6_Click()
{
    zol::Forms::Get<frmStatus>().Show();
}

void frmMain::rtbMessage_Change()
{
    // The length field shows QString::size(), which counts UTF-16 code units, and the position
    // field is 1-based.
    ztbServerCommands[8]->SetText(QString::number(rtbMessage->text().size()));
    ztbServerCommands[12]->SetText(QString::number(rtbMessage->cursorPosition() + 1));
}

void frmMain::SetMessageText(const QString& text)
{
    // setText with the same text emits no textChanged, so the fields are refreshed directly.
    if (rtbMessage->text() == text)
        rtbMessage_Change();
    else
        rtbMessage->setText(text);
}

void frmMain::rtbMessage_KeyUp(int /*KeyCode*/, int /*Shift*/)
{
    rtbMessage_Change();
}

void frmMain::Command1_Click()
{
    console::Work().Command1_Click(*this);
}

void frmMain::btnExecute_Click()
{
    console::Work().btnExecute_Click(*this);
}

void frmMain::Command2_Click()
{
    console::Work().Command2_Click(*this);
}

void frmMain::Command3_Click()
{
    console::Work().Command3_Click(*this);
}

void frmMain::Command4_Click()
{
    console::Work().Command4_Click(*this);
}

void frmMain::Command5_Click()
{
    console::Work().Command5_Click(*this);
}

void frmMain::zcMessage_ItemSelected(int ItemIndex, bool UserGenerated)
{
    console::Work().zcMessage_ItemSelected(*this, ItemIndex, UserGenerated);
}

void frmMain::SelectOption(QRadioButton* option)
{
    // setChecked emits no clicked signal, so the matching work handler is called here; optWait has
    // none.
    option->setChecked(true);
    console::ConsoleWork& work = console::Work();
    if (option == optDontWait)
        work.optDontWait_Click();
    else if (option == optIgnore)
        work.optIgnore_Click();
    else if (option == optSingle06)
        work.optSingle06_Click();
    else if (option == opt06UntilDone)
        work.opt06UntilDone_Click();
}

// ---- Members others use -------------------------------------------------------------------

zol::ZOLTextBox& frmMain::ztbServerCommand(int Index) const
{
    // Any index outside 0 to 12 raises the subscript error instead of reading past the array.
    if (Index < 0 || Index >= int(ztbServerCommands.size()))
        vb::Raise(vb::ErrSubscript);
    return *ztbServerCommands[Index];
}

QString frmMain::GLConnectsItem() const
{
    const int i = cmdGLConnects->currentIndex();
    // With no current item the text is empty, which GLConnectsCount reads as 0.
    return i < 0 ? QString() : cmdGLConnects->itemText(i);
}

long frmMain::GLConnectsCount() const
{
    // The selected text is read with vb::Val; "20" gives 20.
    return long(vb::Val(GLConnectsItem()));
}

int frmMain::CheckValue(const QCheckBox* box)
{
    // Maps the check state to 0, 1 or 2, the values stored in the settings.
    switch (box->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    default: return 2;
    }
}

void frmMain::SetCheckValue(QCheckBox* box, int value)
{
    // Values outside 0 to 2 raise an invalid-value error.
    if (value < 0 || value > 2)
        vb::Raise(vb::ErrInvalidPropertyValue);
    // 2 first turns on the third state, which PartiallyChecked needs.
    if (value == 2)
        box->setTristate(true);
    box->setCheckState(value == 0 ? Qt::Unchecked : value == 1 ? Qt::Checked : Qt::PartiallyChecked);
}
