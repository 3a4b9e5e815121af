// The About window's controls at their design places, its run-time layout
// and its logo area.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QGuiApplication>
#include <QUrl>

#include "about/frmAbout.h"
#include "platform/controls/Fonts.h"
#include "platform/controls/PictureBox.h"
#include "platform/controls/WrapButton.h"
#include "platform/controls/ZOLControls.h"
#include "platform/os/EntryGuard.h"
#include "platform/os/Seams.h"
#include "shell/Wait.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;

namespace about {
// When the seam holds a callable it alone decides and its answer is returned; an empty seam is
// false in the test, so the address goes to Qt's desktop services, which hand it to the system's
// handler for web addresses.
bool OpenUrl(const QUrl& url)
{
    if (const auto& opener = urlOpenerSeam.get())
        return opener(url);
    return QDesktopServices::openUrl(url);
}
}  // namespace about

// A reserved address: the program has no web page of its own yet.
const QString frmAbout::kWebAddress = QStringLiteral("https://www.example.org/zolservertest/");

namespace {

// The two fonts the window was designed with. The small sans font is
// narrowed as on every window (see Fonts.h); its larger sizes are not.
QFont sansFont(double points, bool bold = false, bool italic = false)
{
    // Starting from the shared designed font keeps this window's family and narrowing in step with
    // the other windows; only size, weight and slant are changed here.
    QFont f = zol::DesignedFont();
    f.setPointSizeF(points);
    // Only the sizes above 8.25 points drop the narrowing: the logo's 9.75 and 13.5 point fonts
    // draw at normal width, while the 8.25 point captions stay narrowed like every other window's.
    if (points > 8.25)
        f.setStretch(QFont::Unstretched);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Only family, size and weight are set; slant and stretch keep the defaults of a fresh QFont, and
// Qt picks the nearest installed family when the named one is absent.
QFont namedFont(const QString& family, double points, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont arialFont(double points, bool bold = false)
{
    return namedFont(QStringLiteral("Arial"), points, bold);
}

// Labels draw their caption from the top, as the designed ones did.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int l, int t, int w, int h,
                  const QFont& font = sansFont(8.25))
{
    // The parent takes ownership through Qt's parent-child tree, so no caller deletes the labels
    // made here.
    auto* label = new QLabel(parent);
    // The lines name servers, users and the package's version, and the
    // diagnostics' results: plain text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(name);
    label->setFont(font);
    // Top-left alignment is the default for every label; makeBoxLabel and some callers override it
    // afterwards.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The design places are in twips; PlaceTwips turns left, top, width and height into the pixels
    // the widget uses.
    zol::PlaceTwips(label, l, t, w, h);
    return label;
}

// A caption wider than its button breaks between words where the button
// has room for a second line; a button one line high keeps its one line.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, int l, int t, int w, int h,
                        const QFont& font = sansFont(8.25))
{
    // A button gets the wrapping kind only when it is tall enough for two lines plus a 6-pixel
    // margin: with a 13-pixel font line it needs 32 pixels, so at 15 twips a pixel the 915-twip
    // copy button (61 pixels) wraps and the 255-twip capture button (17 pixels) keeps one line.
    const bool twoLines = zol::TwipsToPixels(h) >= 2 * QFontMetrics(font).height() + 6;
    // Both kinds are QPushButton to the rest of the code, so the handlers and fields need not know
    // which was made.
    QPushButton* b = twoLines ? new zol::WrapButton(text, parent) : new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFont(font);
    zol::PlaceTwips(b, l, t, w, h);
    return b;
}

// A bordered label of the Diagnostics tab.
QLabel* makeBoxLabel(QWidget* parent, const QString& name, int l, int t, int w, int h)
{
    // The box labels start empty; the diagnostics fill them with their results.
    QLabel* label = makeLabel(parent, name, QString(), l, t, w, h, arialFont(9.75));
    // The sunken panel marks the label as an output box; the vertical centring below overrides
    // makeLabel's top alignment.
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Twips of a control's place, read and written as the original's properties.
int twTop(const QWidget* w) { return zol::PixelsToTwips(w->y()); }
// These read the pixel place and convert back to twips, so a value can differ from the design
// number by the rounding of one pixel.
int twWidth(const QWidget* w) { return zol::PixelsToTwips(w->width()); }
int twHeight(const QWidget* w) { return zol::PixelsToTwips(w->height()); }
// Each setter changes just one coordinate and keeps the other at its current pixels, so a top
// change leaves the left edge as it is.
void setTop(QWidget* w, int t) { w->move(w->x(), zol::TwipsToPixels(t)); }
void setWidth(QWidget* w, int t) { w->resize(zol::TwipsToPixels(t), w->height()); }
void setHeight(QWidget* w, int t) { w->resize(w->width(), zol::TwipsToPixels(t)); }

}  // namespace

void frmAbout::buildWindow()
{
    // With CustomizeWindowHint and only the title hint the window keeps its title bar but loses
    // the system menu and the minimise, maximise and close buttons, so it closes only through the
    // program.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Children that are not given a font of their own inherit this Arial 8.25.
    setFont(arialFont(8.25));

    // The menu bar is placed by hand rather than as a main window's menu; resizeClient keeps it at
    // the top and as wide as the window.
    menuBar = new QMenuBar(this);
    QMenu* options = menuBar->addMenu(QStringLiteral("Options"));
    // None of the three has a handler: choosing one does nothing.
    mnuUsersec = options->addAction(QStringLiteral("Open MTUS Manual to USERSEC: "));
    mnuUsersec->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    mnuUsersec->setVisible(false);
    mnuMTUS = options->addAction(QStringLiteral("Open Modules\\Tasks (MTUS) Security Manual"));
    mnuMTUS->setShortcut(QKeySequence(Qt::Key_F1));
    mnuDocs = options->addAction(QStringLiteral("Open Documentation Menu"));
    mnuDocs->setShortcut(QKeySequence(Qt::Key_F2));
    // The pop-up is a separate menu, not on the bar; unlike the bar's three items its actions are
    // connected to handlers in connectHandlers.
    mnuPopUpRoot = new QMenu(QStringLiteral("Pop Up Menu"), this);
    // The key names are only part of the captions here; these actions carry no shortcuts of their
    // own.
    mnuPopUpUserSec = mnuPopUpRoot->addAction(QStringLiteral("Open MTUS Manual to Usersec:   [Ctrl+F1]"));
    mnuPopUpUserSec->setVisible(false);
    mnuPopUpMTUS = mnuPopUpRoot->addAction(QStringLiteral("Open MTUS Manual  [F1]"));
    mnuPopUpDocs = mnuPopUpRoot->addAction(QStringLiteral("Open Documentation Menu  [F2]"));
    // The menu's natural height is measured once and is the offset of the client area below it.
    const int menuHeight = menuBar->sizeHint().height();
    // The bar starts at the design width of 13005 twips; resizeClient then sets it to the window's
    // real width.
    menuBar->setGeometry(0, 0, zol::TwipsToPixels(13005), menuHeight);

    // The client area lies under the menu bar; the design places are in it.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    // The filter gives the client its double click (Form_DblClick) and its repainting of the
    // printed text; see eventFilter.
    m_client->installEventFilter(this);
    QWidget* c = m_client;

    cmdSysinfo = makeButton(c, "cmdSysinfo", QStringLiteral("&System Info"), 10740, 60, 1095, 500);
    cmdOk = makeButton(c, "cmdOk", QStringLiteral("&OK"), 11880, 60, 1095, 500);
    cmdRefresh = makeButton(c, "cmdRefresh", QStringLiteral("Refresh Usersec"), 10740, 600, 1095, 500);
    // Refresh starts disabled; nothing in this file enables it.
    cmdRefresh->setEnabled(false);
    ztbSearchUsersec = new zol::ZOLTextBox(QStringLiteral("Search for Usersec or parameters:"), 200, c);
    ztbSearchUsersec->setObjectName(QStringLiteral("ztbSearchUsersec"));
    ztbSearchUsersec->SetToolTipText(QStringLiteral("Search for partial match on Usersec ID or Parameters."));
    zol::PlaceTwips(ztbSearchUsersec, 3180, 960, 4635, 315);
    // The search box and the list button start hidden and take no part in the layout until shown.
    ztbSearchUsersec->SetVisible(false);
    cmdList = makeButton(c, "cmdList", QStringLiteral("List User Security for this program"), 8040, 960, 2595, 315);
    cmdList->setVisible(false);

    SSTab1 = new QTabWidget(c);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    zol::PlaceTwips(SSTab1, 60, 1320, 12915, 4395);
    SSTab1->tabBar()->setFont(arialFont(8.25, true));
    // The tabs must be built after SSTab1 exists, and before the label loop below, which installs
    // the event filter on the tab labels too.
    buildTabs();

    cmdPrint = makeButton(c, "cmdPrint", QStringLiteral("Print Screen"), 11460, 5820, 1515, 555);
    cmdSave = makeButton(c, "cmdSave", QStringLiteral("Save screen to file"), 11460, 6420, 1515, 555);
    // At 915 twips high this is the only button of the window tall enough for its long caption to
    // wrap.
    cmdVersionCopy =
        makeButton(c, "cmdVersionCopy", QStringLiteral("Copy version, package and usersec info to clipboard and file"),
                   11460, 7020, 1515, 915);
    Command1 = makeButton(c, "Command1", QStringLiteral("Grid Output"), 11460, 7980, 1515, 555);
    cmdCapture = makeButton(c, "cmdCapture", QStringLiteral("Capture Screen"), 11460, 8580, 1515, 255);

    Picture1 = new zol::PictureBox(QStringLiteral("Picture1"), c);
    zol::PlaceTwips(Picture1, 9840, 5760, 1515, 2595);
    picBigIcon = new zol::PictureBox(QStringLiteral("picBigIcon"), c);
    // picBigIcon is a small 255 by 135 twip spot in the top-left corner of the client area.
    zol::PlaceTwips(picBigIcon, 0, 0, 255, 135);
    // Two boxes without a picture: they show the window's own background.
    for (zol::PictureBox* w : {Picture1, picBigIcon}) {
        // The palette's window colour is converted to the numeric colour form the picture box
        // takes, so the box blends in with the window.
        w->SetBackColor(zol::WindowsColorValue(palette().color(QPalette::Window)));
        // The help cursor is the only sign that these boxes can be clicked.
        w->setCursor(Qt::WhatsThisCursor);
        // Their clicks are routed through eventFilter, which opens the web address.
        w->installEventFilter(this);
    }

    struct LabelPlace {
        int index, l, t, w, h;
        const char* caption;
    };
    // Label 7 has an empty caption; indices 3 to 6, 9 to 11, 13 and 14 live on the first tab and
    // were added by buildTabs.
    const LabelPlace windowLabels[] = {
        {0, 120, 60, 4935, 315, "Label1"},   {1, 120, 420, 4935, 315, "Label1"},
        {2, 60, 6780, 4935, 1275, "Label2"}, {7, 60, 5820, 4935, 315, ""},
        {8, 120, 6240, 4935, 315, "Label1"},
    };
    for (const LabelPlace& p : windowLabels)
        lblabout[p.index] = makeLabel(c, QStringLiteral("lblabout(%1)").arg(p.index), QString::fromLatin1(p.caption),
                                      p.l, p.t, p.w, p.h);
    // Label 2 is 1275 twips high, room for several wrapped lines under the dividing line.
    lblabout[2]->setWordWrap(true);
    // Only label 0 gets the help cursor, matching lblabout_Click, where only index 0 opens the web
    // address.
    lblabout[0]->setCursor(Qt::WhatsThisCursor);
    // This runs after buildTabs, so all fourteen information labels, those on the first tab
    // included, report their clicks through eventFilter.
    for (const auto& [index, label] : lblabout)
        label->installEventFilter(this);

    Line1 = new QFrame(c);
    Line1->setObjectName(QStringLiteral("Line1"));
    // A horizontal frame only 15 twips high draws a thin dividing line above label 2.
    Line1->setFrameShape(QFrame::HLine);
    zol::PlaceTwips(Line1, 240, 6660, 4560, 15);

    // The logo: the initials large, the rest of each word small.
    const struct {
        // Each entry gives the control-array index, the design place, whether it is an initial and
        // its text.
        int index, l, t, w, h;
        bool big;
        const char* text;
    } logo[] = {
        {2, 5460, 60, 435, 435, true, "Z"}, {0, 5880, 180, 1395, 195, false, "one"},
        {8, 7155, 60, 420, 435, true, "O"}, {1, 7500, 180, 735, 195, false, "ffice"},
        {3, 8055, 60, 435, 435, true, "L"}, {4, 8415, 180, 735, 315, false, "edger"},
    };
    for (const auto& p : logo) {
        QLabel* label =
            makeLabel(c, QStringLiteral("Label1(%1)").arg(p.index), QString::fromLatin1(p.text), p.l, p.t, p.w, p.h);
        // Initials use 13.5 point bold italic, the rest 9.75 point bold; both are above 8.25
        // points, so neither is narrowed.
        label->setFont(p.big ? sansFont(13.5, true, true) : sansFont(9.75, true));
        // The small words' design height is a little under this font's
        // line: they grow to it, their top kept.
        label->resize(label->width(), std::max(label->height(), label->fontMetrics().height()));
        label->setCursor(Qt::WhatsThisCursor);
        label->installEventFilter(this);
        // Kept by index so the handlers can tell which piece was hit; index 3, the "L", is the
        // only one whose double click does anything.
        Label1[p.index] = label;
    }
    // The client area and menu bar get their first size here; later sizes come through
    // Form_Resize.
    resizeClient(menuHeight);
}

void frmAbout::resizeClient(int menuHeight)
{
    // The max keeps the client height at zero rather than negative when the window is shorter than
    // the menu bar.
    m_client->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
    menuBar->setGeometry(0, 0, width(), menuHeight);
}

void frmAbout::buildTabs()
{
    const char* captions[] = {"&Program Info", "Package &Info", "&USERSEC", "Lo&gging", "&Diagnostics"};
    for (int i = 0; i < 5; ++i) {
        // addTab reparents each page to the tab widget, which then owns it; the frame inside each
        // page holds that tab's controls.
        auto* page = new QWidget;
        SSTab1->addTab(page, QString::fromLatin1(captions[i]));
        auto* frame = new QFrame(page);
        frame->setObjectName(QStringLiteral("fraInfo(%1)").arg(i));
        // This bold italic font reaches only children without a font of their own; makeLabel sets
        // a font on each label.
        frame->setFont(sansFont(8.25, true, true));
        fraInfo[i] = frame;
    }
    // Only the first frame is inset by 60 twips; the other four start at the page's corner.
    zol::PlaceTwips(fraInfo[0], 60, 60, 12795, 3555);
    zol::PlaceTwips(fraInfo[1], 0, 0, 12795, 3975);
    zol::PlaceTwips(fraInfo[2], 0, 0, 12795, 3975);
    zol::PlaceTwips(fraInfo[3], 0, 0, 12735, 3975);
    zol::PlaceTwips(fraInfo[4], 0, 0, 12735, 3975);

    // Tab 0: the information lines.
    const struct {
        int index, top, width;
        const char* caption;
    } info[] = {
        {3, 60, 4935, "client, version and date"}, {4, 405, 4935, "app and server version"},
        {5, 765, 4935, "connection id to server"}, {6, 1125, 4935, "neb version"},
        {9, 1485, 4935, "username"},                {10, 1845, 9075, "di site year"},
        {11, 2205, 8955, "server/port"},            {13, 2565, 9255, "serverusername"},
        {14, 2925, 4935, "date time"},
    };
    // The nine lines sit 345 to 360 twips apart at the frame's left edge; their captions are
    // placeholders until the load step fills them.
    for (const auto& p : info) {
        lblabout[p.index] = makeLabel(fraInfo[0], QStringLiteral("lblabout(%1)").arg(p.index),
                                      QString::fromLatin1(p.caption), 0, p.top, p.width, 315);
    }

    // Tab 1: package and file versions.
    QFrame* f1 = fraInfo[1];
    const char* views[] = {"Package Description", "Site Description", "Users", "Patch History", "File Versions"};
    for (int i = 0; i < 5; ++i) {
        auto* o = new QRadioButton(QString::fromLatin1(views[i]), f1);
        o->setObjectName(QStringLiteral("optVersion(%1)").arg(i));
        o->setFont(sansFont(8.25));
        // The five choices sit 2000 twips apart along one row, e.g. the fifth at 60 + 2000 × 4 =
        // 8060; sharing a parent, Qt makes them exclusive.
        zol::PlaceTwips(o, 60 + 2000 * i, 3540, 1935, 315);
        optVersion[i] = o;
    }
    // The first view, Package Description, is the one chosen at start.
    optVersion[0]->setChecked(true);
    zdgFileInfo = new zol::ZOLDataGrid(f1);
    zdgFileInfo->setObjectName(QStringLiteral("zdgFileInfo"));
    // The file grid and the text box below both start at top 540 and overlap on the same tab.
    zol::PlaceTwips(zdgFileInfo, 0, 540, 12735, 2895);
    zdgFileInfo->SetGridFont(namedFont(QStringLiteral("Tahoma"), 8.25));
    zdgFileInfo->SetHeaderFont(namedFont(QStringLiteral("Tahoma"), 8.25, true));
    txtZOLVersion = new QPlainTextEdit(f1);
    txtZOLVersion->setObjectName(QStringLiteral("txtZOLVersion"));
    txtZOLVersion->setReadOnly(true);
    // Without wrapping and with both scroll bars always shown, long package lines keep their
    // layout and stay reachable by scrolling.
    txtZOLVersion->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtZOLVersion->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtZOLVersion->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    zol::PlaceTwips(txtZOLVersion, 0, 540, 4935, 2205);
    // The labels are filled in index order of placement: 2 and 4 are fixed captions, 1 and 3 the
    // empty value fields next to them.
    lblVersion[0] = makeLabel(f1, "lblVersion(0)", QStringLiteral("Package Description"), 0, 300, 4935, 240);
    lblVersion[0]->setAlignment(Qt::AlignHCenter);
    lblVersion[2] = makeLabel(f1, "lblVersion(2)", QStringLiteral("Install Type:"), 60, 60, 1000, 240);
    lblVersion[1] = makeLabel(f1, "lblVersion(1)", QString(), 1080, 60, 1500, 240);
    lblVersion[4] = makeLabel(f1, "lblVersion(4)", QStringLiteral("Build Date/Time:"), 2700, 60, 1300, 240);
    lblVersion[3] = makeLabel(f1, "lblVersion(3)", QString(), 4020, 60, 4000, 240);

    // Tab 2: the user-security list.
    zdgUsersec = new zol::ZOLDataGrid(fraInfo[2]);
    zdgUsersec->setObjectName(QStringLiteral("zdgUsersec"));
    // The design size is small; Form_Resize stretches the grid to its frame.
    zol::PlaceTwips(zdgUsersec, 0, 0, 2235, 3315);
    // A fixed-width font keeps the columns of the user-security rows aligned character by
    // character.
    zdgUsersec->SetGridFont(namedFont(QStringLiteral("Courier New"), 8.25));
    zdgUsersec->SetHeaderFont(namedFont(QStringLiteral("Courier New"), 8.25, true));
    zdgUsersec->SetChangeCellOnRightClick(true);

    buildLoggingTab(fraInfo[3]);
    buildDiagnosticsTab(fraInfo[4]);
}

void frmAbout::buildLoggingTab(QWidget* f)
{
    makeLabel(f, "lblServerLog", QStringLiteral("Server:"), 60, 120, 600, 240);
    zdlServerLog = new zol::ZOLDropList(f);
    zdlServerLog->setObjectName(QStringLiteral("zdlServerLog"));
    zol::PlaceTwips(zdlServerLog, 720, 60, 2500, 315);
    // Set Logging starts disabled until the logging right is known.
    cmdSetLogging = makeButton(f, "cmdSetLogging", QStringLiteral("Set Logging"), 3400, 60, 1200, 360);
    cmdSetLogging->setEnabled(false);

    fraLog = new QGroupBox(QStringLiteral("Enable Class and Type Logging"), f);
    fraLog->setObjectName(QStringLiteral("fraLog"));
    zol::PlaceTwips(fraLog, 60, 480, 5400, 1900);
    fraLoc = new QGroupBox(QStringLiteral("Select Class Output Location(s)"), f);
    fraLoc->setObjectName(QStringLiteral("fraLoc"));
    zol::PlaceTwips(fraLoc, 5520, 480, 4020, 1900);
    fraQuick = new QGroupBox(QStringLiteral("Quick Settings"), f);
    fraQuick->setObjectName(QStringLiteral("fraQuick"));
    zol::PlaceTwips(fraQuick, 60, 2460, 5400, 700);

    makeLabel(fraLog, "lblClassType", QStringLiteral("Class/Type"), 60, 240, 1300, 240);
    // The column numbers step 330 twips from 1380, so level 10 sits at 1380 + 330 × 9 = 4350,
    // above the boxes of the same places.
    for (int c = 1; c <= 10; ++c)
        makeLabel(fraLog, QStringLiteral("lblLevel(%1)").arg(c), QString::number(c), 1380 + 330 * (c - 1), 240, 330,
                  240);
    // The "All" heading at 4740 stands over the row boxes at 4800.
    makeLabel(fraLog, "lblLevelAll", QStringLiteral("All"), 4740, 240, 400, 240);
    makeLabel(fraLoc, "lblClassLocation", QStringLiteral("Class/Location"), 60, 240, 1300, 240);
    const char* locations[] = {"Database", "$STDLIST", "User File"};
    for (int k = 0; k < 3; ++k)
        makeLabel(fraLoc, QStringLiteral("lblLocation(%1)").arg(k), QString::fromLatin1(locations[k]), 1380 + 840 * k,
                  240, 840, 240);
    const char* rows[] = {"Abnormal End", "DEBUG", "Statistics", "Database"};
    // Rows 1 to 4 sit 330 twips apart from top 570 (240 + 330 × 1) to 1560.
    for (int r = 1; r <= 4; ++r) {
        const int top = 240 + 330 * r;
        lblLog[r] = makeLabel(fraLog, QStringLiteral("lblLog(%1)").arg(r), QString::fromLatin1(rows[r - 1]), 60, top,
                              1300, 240);
        // The location frame names the same rows; the class names are lblLog's.
        makeLabel(fraLoc, QStringLiteral("lblLocRow(%1)").arg(r), QString::fromLatin1(rows[r - 1]), 60, top, 1300, 240);
        for (int c = 1; c <= 10; ++c) {
            // The boxes are numbered row by row, ten a row: row 2, level 1 is box 10 and row 4,
            // level 10 is box 39.
            const int n = 10 * (r - 1) + c - 1;
            auto* box = new QCheckBox(fraLog);
            box->setObjectName(QStringLiteral("chkLog(%1)").arg(n));
            zol::PlaceTwips(box, 1380 + 330 * (c - 1), top, 300, 240);
            chkLog[n] = box;
        }
        auto* all = new QCheckBox(fraLog);
        all->setObjectName(QStringLiteral("chkLogAll(%1)").arg(r - 1));
        zol::PlaceTwips(all, 4800, top, 300, 240);
        // The row boxes of "All" are numbered from 0, one less than their row.
        chkLogAll[r - 1] = all;
        for (int k = 1; k <= 3; ++k) {
            // Three location boxes a row: row 4, location 3 is box 3 × 3 + 3 − 1 = 11.
            const int n = 3 * (r - 1) + k - 1;
            auto* box = new QCheckBox(fraLoc);
            box->setObjectName(QStringLiteral("chkLoc(%1)").arg(n));
            zol::PlaceTwips(box, 1620 + 840 * (k - 1), top, 300, 240);
            chkLoc[n] = box;
        }
    }
    // Nothing can be changed until the logging right has been asked for.
    for (auto* boxes : {&chkLog, &chkLogAll, &chkLoc})
        for (const auto& [n, box] : *boxes)
            box->setEnabled(false);

    const char* quick[] = {"Clear All", "Default", "Enable All"};
    // The three quick buttons are 1500 twips apart in the Quick Settings frame.
    for (int i = 0; i < 3; ++i)
        cmdQuick[i] = makeButton(fraQuick, QStringLiteral("cmdQuick(%1)").arg(i), QString::fromLatin1(quick[i]),
                                 120 + 1500 * i, 270, 1400, 330);
}

void frmAbout::buildDiagnosticsTab(QWidget* f)
{
    const QFont font = arialFont(8.25);
    QLabel* server = makeLabel(f, "Label2(0)", QStringLiteral("Server:"), 1020, 120, 855, 255, font);
    // The caption is right aligned so its text ends beside the server list.
    server->setAlignment(Qt::AlignRight | Qt::AlignTop);
    zdlTestServer = new zol::ZOLDropList(f);
    zdlTestServer->setObjectName(QStringLiteral("zdlTestServer"));
    zdlTestServer->setFont(font);
    zol::PlaceTwips(zdlTestServer, 1920, 60, 1395, 330);
    zdlTestServer->SetEnabled(false);
    const char* diag[] = {"Custom Trans:", "Custom number of bytes:"};
    for (int i = 0; i < 2; ++i) {
        auto* box = new zol::ZOLTextBox(QString::fromLatin1(diag[i]), 0, f);
        box->setObjectName(QStringLiteral("ztbDiag(%1)").arg(i));
        box->setFont(font);
        // The caption takes what its text needs; the box the rest.
        box->SetCaptionWidth(QFontMetrics(font).horizontalAdvance(QString::fromLatin1(diag[i])) + 4);
        box->SetIndex(i);
        // Both boxes start at 1, so a custom test defaults to one transaction of one byte.
        box->SetText(QStringLiteral("1"));
        // Their tops, 420 and 840, line up with the send row and the receive row of buttons.
        zol::PlaceTwips(box, 0, 420 + 420 * i, 2955, 315);
        ztbDiag[i] = box;
    }
    const struct {
        const char* caption;
        int l, t, w;
    } buttons[] = {
        {"Send Custom", 3000, 420, 1575},    {"Send Large", 4800, 420, 1395},    {"Send Many", 6420, 420, 1275},
        {"Receive Custom", 3000, 840, 1575}, {"Receive Large", 4800, 840, 1395}, {"Receive Many", 6420, 840, 1275},
        {"Test All", 7800, 660, 1155},
    };
    // Buttons 0 to 2 send, 3 to 5 receive and 6 runs every test; the index is what cmdDiag_Click
    // receives.
    for (int i = 0; i < 7; ++i)
        cmdDiag[i] = makeButton(f, QStringLiteral("cmdDiag(%1)").arg(i), QString::fromLatin1(buttons[i].caption),
                                buttons[i].l, buttons[i].t, buttons[i].w, 375, font);
    // Only the two custom buttons use the numbers typed in the boxes above, so only they get the
    // tooltip.
    for (int i : {0, 3})
        cmdDiag[i]->setToolTip(QStringLiteral("Send with the custom Trans/Bytes"));
    lblDiag[0] = makeBoxLabel(f, "lblDiag(0)", 9180, 60, 3495, 375);
    lblDiag[1] = makeBoxLabel(f, "lblDiag(1)", 9180, 540, 3495, 375);
    for (int k = 0; k < 6; ++k)
        lblResult[k] = makeBoxLabel(f, QStringLiteral("lblResult(%1)").arg(k), 120, 1500 + 360 * k, 10455, 315);
}

void frmAbout::connectHandlers()
{
    using zol::Guarded;
    // Every connection in this method calls its handler inside zol::Guarded rather than directly.
    connect(cmdOk, &QPushButton::clicked, this, [this] { Guarded([this] { cmdOk_Click(); }); });
    for (const auto& [i, o] : optVersion)
        connect(o, &QRadioButton::clicked, this, [this, i] { Guarded([this, i] { optVersion_Click(i); }); });
    // The grid passes its column setup by reference; the lambda forwards those references, so what
    // the handler writes reaches the grid.
    connect(zdgFileInfo, &zol::ZOLDataGrid::FetchColumnSetup, this,
            [this](int& ColumnNumber, QString& ColName, zol::FieldControlType& ControlType, QString& ComboMaskList,
                   zol::FieldControlAlign& Alignment, bool& Password, bool& DisplayOnly, short& AdtlColWidth,
                   short& maxlen, bool& IsVisible, bool& IsDate, QString& ZOLTagList,
                   zol::ZOLCollectionPtr& ExtraParams) {
                Guarded([&] {
                    zdgFileInfo_FetchColumnSetup(ColumnNumber, ColName, ControlType, ComboMaskList, Alignment,
                                                 Password, DisplayOnly, AdtlColWidth, maxlen, IsVisible, IsDate,
                                                 ZOLTagList, ExtraParams);
                });
            });
    connect(zdgFileInfo, &zol::ZOLDataGrid::FetchCellValue, this,
            [this](int column) { Guarded([&] { zdgFileInfo_FetchCellValue(column); }); });
    connect(zdgUsersec, &zol::ZOLDataGrid::FetchColumnSetup, this,
            [this](int& ColumnNumber, QString& ColName, zol::FieldControlType& ControlType, QString& ComboMaskList,
                   zol::FieldControlAlign& Alignment, bool& Password, bool& DisplayOnly, short& AdtlColWidth,
                   short& maxlen, bool& IsVisible, bool& IsDate, QString& ZOLTagList,
                   zol::ZOLCollectionPtr& ExtraParams) {
                Guarded([&] {
                    zdgUsersec_FetchColumnSetup(ColumnNumber, ColName, ControlType, ComboMaskList, Alignment,
                                                Password, DisplayOnly, AdtlColWidth, maxlen, IsVisible, IsDate,
                                                ZOLTagList, ExtraParams);
                });
            });
    connect(zdgUsersec, &zol::ZOLDataGrid::FetchCellValue, this,
            [this](int column) { Guarded([&] { zdgUsersec_FetchCellValue(column); }); });
    connect(zdgUsersec, &zol::ZOLDataGrid::CurrentCellChanged, this,
            [this](int, int) { Guarded([&] { zdgUsersec_CurrentCellChanged(); }); });
    connect(zdgUsersec, &zol::ZOLDataGrid::GridMouseButton, this,
            [this](int button, int, float, float) { Guarded([&] { zdgUsersec_GridMouseButton(button); }); });
    connect(ztbSearchUsersec, &zol::ZOLTextBox::TextChanged, this,
            [this](int) { Guarded([&] { ztbSearchUsersec_TextChanged(); }); });
    const std::pair<QAction*, void (frmAbout::*)()> actions[] = {
        {mnuPopUpUserSec, &frmAbout::mnuPopUpUserSec_Click},
        {mnuPopUpMTUS, &frmAbout::mnuPopUpMTUS_Click},
        {mnuPopUpDocs, &frmAbout::mnuPopUpDocs_Click},
    };
    for (const auto& [action, handler] : actions)
        connect(action, &QAction::triggered, this, [this, h = handler] { Guarded([&] { (this->*h)(); }); });
    const std::pair<QPushButton*, void (frmAbout::*)()> buttons[] = {
        {cmdRefresh, &frmAbout::cmdRefresh_Click}, {cmdList, &frmAbout::cmdList_Click},
        {cmdVersionCopy, &frmAbout::cmdVersionCopy_Click}, {cmdCapture, &frmAbout::cmdCapture_Click},
        {cmdPrint, &frmAbout::cmdPrint_Click}, {cmdSave, &frmAbout::cmdSave_Click},
        {Command1, &frmAbout::Command1_Click}, {cmdSysinfo, &frmAbout::cmdSysinfo_Click},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, [this, h = handler] { Guarded([&] { (this->*h)(); }); });
    connect(cmdSetLogging, &QPushButton::clicked, this, [this] { Guarded([this] { cmdSetLogging_Click(); }); });
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int tab) {
        // Qt reports the new tab; the exchange stores it and yields the previous one, which
        // SSTab1_Click takes as its argument.
        const int previous = std::exchange(m_currentTab, tab);
        Guarded([&] { SSTab1_Click(previous); });
    });
    const std::pair<std::map<int, QCheckBox*>*, void (frmAbout::*)(int)> boxes[] = {
        {&chkLog, &frmAbout::chkLog_Click}, {&chkLoc, &frmAbout::chkLoc_Click},
        {&chkLogAll, &frmAbout::chkLogAll_Click}};
    // A box raises its Click whenever its state changes, by the user or by code.
    for (const auto& [array, handler] : boxes)
        for (const auto& [i, box] : *array)
            connect(box, &QCheckBox::toggled, this,
                    [this, h = handler, i = i] { Guarded([&] { (this->*h)(i); }); });
    for (const auto& [i, b] : cmdQuick)
        connect(b, &QPushButton::clicked, this, [this, i = i] { Guarded([&] { cmdQuick_Click(i); }); });
    for (const auto& [i, b] : cmdDiag)
        connect(b, &QPushButton::clicked, this, [this, i = i] { Guarded([&] { cmdDiag_Click(i); }); });
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The client area gets only its double click and its painting; returning false lets it handle
    // both events itself as well.
    if (watched == m_client) {
        if (type == QEvent::MouseButtonDblClick)
            zol::Guarded([this] { Form_DblClick(); });
        else if (type == QEvent::Paint) {
            QPainter p(m_client);
            p.setFont(font());
            // drawText takes a baseline, so adding the ascent turns each stored top into the place
            // where the text's top lands.
            const int ascent = p.fontMetrics().ascent();
            for (const PrintedText& t : m_printed)
                p.drawText(zol::TwipsToPixels(t.x), zol::TwipsToPixels(t.y) + ascent, t.text);
        }
        return false;
    }
    // Only releases and double clicks count as clicks; every other event goes to the base window's
    // filter.
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return FormBase::eventFilter(watched, event);
    const bool dbl = type == QEvent::MouseButtonDblClick;
    // Only the left button clicks, on any watched control.
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    // The release that ends a double click is no click of its own: the
    // double click's first press and release made the one click it has.
    if (dbl) {
        // Qt sends press, release, double click, release: the first release has already made a
        // click, so the target is noted here and its closing release is skipped below.
        m_dblClickTarget = watched;
    } else if (std::exchange(m_dblClickTarget, nullptr) == watched) {
        return false;
    }
    for (const auto& [i, label] : Label1)
        if (watched == label) {
            const int index = i;
            zol::Guarded([&] { dbl ? Label1_DblClick(index) : Label1_Click(index); });
            return false;
        }
    for (const auto& [i, label] : lblabout)
        if (watched == label) {
            const int index = i;
            // These labels have no double-click handler; only a single click reaches
            // lblabout_Click.
            if (!dbl)
                zol::Guarded([&] { lblabout_Click(index); });
            return false;
        }
    // picBigIcon handles both clicks, Picture1 only the single one.
    if (watched == picBigIcon)
        zol::Guarded([&] { dbl ? picBigIcon_DblClick() : picBigIcon_Click(); });
    else if (watched == Picture1 && !dbl)
        zol::Guarded([&] { Picture1_Click(); });
    // False in every case, so the controls still receive the mouse events themselves.
    return false;
}

void frmAbout::Form_Resize()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub Form_Resize"), [] { return Args().text(); });
    // The client area follows the window first, so every step below works on the new size.
    resizeClient(menuBar->height());
    // The minimum size; setting it raises the resize again, which runs the
    // whole layout for the new size first.
    if (!t.step(10, [&] {
            // Below 8040 twips wide or 8200 twips high the window is enlarged; a step that reports
            // failure ends the layout there.
            if (Width() < 8040)
                SetWidth(8040);
        }))
        return;
    if (!t.step(20, [&] {
            if (Height() < 8200)
                SetHeight(8200);
        }))
        return;
    if (!t.step(30, [&] {
            for (int i : {0, 1, 2}) {
                // Only the first three frames follow the tab widget; with the design tab of 12915
                // by 4395 twips they come to 12795 by 3975, their design size, and the logging and
                // diagnostics frames keep theirs.
                setHeight(fraInfo[i], twHeight(SSTab1) - 420);
                setWidth(fraInfo[i], twWidth(SSTab1) - 120);
            }
        }))
        return;
    if (!t.step(40, [&] {
            // The description label, the text box and the file grid are 50 twips narrower than
            // their frame.
            for (QWidget* w : {static_cast<QWidget*>(lblVersion[0]), static_cast<QWidget*>(txtZOLVersion),
                               static_cast<QWidget*>(zdgFileInfo)})
                setWidth(w, twWidth(fraInfo[1]) - 50);
        }))
        return;
    if (!t.step(50, [&] {
            // Both take the text box's top, as both start at 540: with a 3975-twip frame each is
            // 3975 − 540 − 350 = 3085 twips high.
            setHeight(zdgFileInfo, twHeight(fraInfo[1]) - twTop(txtZOLVersion) - 350);
            setHeight(txtZOLVersion, twHeight(fraInfo[1]) - twTop(txtZOLVersion) - 350);
        }))
        return;
    if (!t.step(60, [&] {
            // The view buttons go 100 twips below the text box, at about 540 + 3085 + 100 = 3725
            // in that example.
            for (const auto& [i, o] : optVersion)
                setTop(o, twTop(txtZOLVersion) + twHeight(txtZOLVersion) + 100);
        }))
        return;
    // These four steps stack label 7, label 8, the line and label 2 below the tab widget: at the
    // design place label 7 lands at 1320 + 4395 + 250 = 5965, label 8 at 6330, the line at 6695
    // and label 2 at 6755, give or take a pixel.
    if (!t.step(70, [&] { setTop(lblabout[7], twTop(SSTab1) + twHeight(SSTab1) + 250); }))
        return;
    if (!t.step(80, [&] { setTop(lblabout[8], twTop(lblabout[7]) + twHeight(lblabout[7]) + 50); }))
        return;
    if (!t.step(90, [&] { setTop(Line1, twTop(lblabout[8]) + twHeight(lblabout[8]) + 50); }))
        return;
    if (!t.step(100, [&] { setTop(lblabout[2], twTop(Line1) + 60); }))
        return;
    if (!t.step(110, [&] {
            // The user-security grid fills its frame's width and all but 90 twips of its height.
            setWidth(zdgUsersec, twWidth(fraInfo[2]));
            setHeight(zdgUsersec, twHeight(fraInfo[2]) - 90);
        }))
        return;
    t.step(120, [&] {
        // Repainting and running pending events shows the new layout at once rather than after the
        // handler returns.
        repaint();
        QCoreApplication::processEvents();
    });
}

void frmAbout::OpenWebAddress(const char* procedure, int index)
{
    // A negative index marks a caller without an index, and the trace then records no arguments.
    Traced t(QStringLiteral("frmAbout"), QString::fromLatin1(procedure), [index] {
        return index < 0 ? Args().text() : Args().add("Index", index).text();
    });
    // The hourglass stays on while the browser is being asked to open the address.
    t.step(10, [] { modZOLEXERequired::SetHourglass(true); });
    // Whether the browser opened is not read: a failure shows nothing.
    t.step(20, [] { about::OpenUrl(QUrl(kWebAddress)); });
    t.step(30, [] { modZOLEXERequired::SetHourglass(false); });
}

// Every piece of the logo opens the web address on a single click.
void frmAbout::Label1_Click(int Index) { OpenWebAddress("Sub Label1_Click", Index); }

void frmAbout::Label1_DblClick(int Index)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub Label1_dblClick"),
             [Index] { return Args().add("Index", Index).text(); });
    // Only the "L" of the logo offers the test error; the other pieces' double clicks are only
    // traced.
    if (Index != 3)
        return;
    const int answer =
        zol::MsgBox(QStringLiteral("Create a test error?"), zol::vbYesNo, QStringLiteral("Test Zivevizu Error"));
    // A button let go while the box was up gave the box the release that
    // ends this double click: no release is left to drop.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        m_dblClickTarget = nullptr;
    // Any answer but Yes leaves without raising anything.
    if (answer != zol::vbYes)
        return;
    // A division by zero stored as a whole number: the trap reports it.
    t.step(10, [] { vb::Raise(11, QStringLiteral("frmAbout"), vb::ErrorText(11)); });
}

void frmAbout::lblabout_Click(int Index)
{
    // Only label 0 opens the address; a click on any other information label does nothing beyond
    // entering the trace.
    if (Index == 0)
        OpenWebAddress("Sub lblabout_Click", Index);
    else
        Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub lblabout_Click"),
                 [Index] { return Args().add("Index", Index).text(); });
}

void frmAbout::picBigIcon_Click() { OpenWebAddress("Sub picBigIcon_Click", -1); }

// The double click on the corner spot is only traced; its single click has already opened the
// address.
void frmAbout::picBigIcon_DblClick()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub picBigIcon_DblClick"), [] { return Args().text(); });
}

void frmAbout::Picture1_Click() { OpenWebAddress("Sub Picture1_Click", -1); }
