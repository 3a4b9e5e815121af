/*
 * Builds a window's status bar panels and the coloured fiscal-year picture that the login panel
 * may show. StatusBarSetup first asks GetFiscalYearPicture for the picture box. That call reads
 * the colour record from the registry and adds the box to the About window, keeping it in
 * gYearPictureBox and reusing it while that window stays loaded. StatusBarSetup then cuts the bar
 * down to one panel and adds panels in a fixed order through nextPanel. Login text and tooltip
 * come from the session object, or from the launcher globals when the executable runs under that
 * name. Trace error handling turns a missing session object into a close-down request.
 */
#include "console/StatusBarSetup.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPointer>
#include <cmath>

#include "about/frmAbout.h"
#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "platform/controls/PictureBox.h"
#include "platform/os/Registry.h"
#include "runtime/Runtime.h"
#include "platform/os/Seams.h"
#include "platform/controls/StatusBar.h"
#include "session/ZOLClass.h"
#include "session/MStringSortRoutines.h"
#include "shell/libMain.h"
#include "shell/ShellLinks.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Handling;
using modZiveVizu::Traced;

namespace modZOLEXERequired {

namespace {

const QString kModule = QStringLiteral("modZOLEXERequired");
// Shared by the bar and the picture box, so the drawn picture has the bar's height.
constexpr int kBarHeight = 315;  // twips

// The year picture box of the run; gone when the About window is unloaded.
QPointer<zol::PictureBox> gYearPictureBox;
// At the Modules stage of a program-state reset the pointer is forgotten, so the next call makes a
// new box.
const zol::ProgramState::Registrar yearPictureBoxReset{zol::ProgramState::Stage::Modules,
                                                       [] { gYearPictureBox = nullptr; }};

// The box while the About window that holds it is loaded. An unloaded
// window lives on until the event loop deletes it, and its box with it.
zol::PictureBox* LiveYearPictureBox()
{
    // A non-null QPointer only proves the box still exists. Comparing its parent with the loaded
    // About window rejects a box whose window was unloaded but not yet deleted.
    if (gYearPictureBox && gYearPictureBox->parentWidget() == zol::Forms::IfLoaded<frmAbout>())
        return gYearPictureBox;
    return nullptr;
}

// The session object; error 91 without one.
ZOLClass& Session()
{
    // StatusBarSetup's error handler turns this error into a close-down request.
    if (!libMain::gSessionClient)
        vb::Raise(vb::ErrObjectNotSet);
    return *libMain::gSessionClient;
}

bool UnderLauncherName()
{
    // The executable name is compared in lower case, so any capitalisation of it counts.
    return zol::App::EXEName().toLower() == QStringLiteral("zolhub");
}

// The fiscal-year colour record of the user's settings, 60 characters.
struct ColourRecord {
    QString referenceYear;
    bool showPicture = true;
    long earlier = 4210816;
    long reference = 12648384;
    long later = 15218496;
};

ColourRecord ReadColourRecord()
{
    // The default record is 60 blanks, so every field below falls back to its default.
    QString record = zol::registry::GetSetting(QStringLiteral("ZOL"), QStringLiteral("COLOR"), QStringLiteral("YEAR"),
                                               QString(60, QLatin1Char(' ')));
    // Padding with blanks and truncating to exactly 60 characters keeps the fixed offsets below
    // inside the string.
    record = record.leftJustified(60, QLatin1Char(' '), true);
    ColourRecord r;
    r.referenceYear = record.mid(0, 4);
    // The year is compared as a string, not a number: "2015" passes, while four blanks fail and
    // take the current year from TheClock.
    if (!(r.referenceYear >= QStringLiteral("1990") && r.referenceYear <= QStringLiteral("2090")))
        r.referenceYear = vb::Format(zol::TheClock().Now().date().year(), QStringLiteral("0000"));
    // Character 10 is the picture flag; only "0" turns it off, so a blank record shows the
    // picture.
    r.showPicture = record.mid(9, 1) != QStringLiteral("0");
    const auto colour = [&](int from, long fallback) {
        // from is 1-based: colour(12, ...) reads characters 12 to 21, which is mid(11, 10).
        const QString field = record.mid(from - 1, 10);
        // A blank field keeps the default, and any other field goes through SafeCLng.
        return vb::Trim(field).isEmpty() ? fallback : MStringSortRoutines::SafeCLng(field);
    };
    r.earlier = colour(12, r.earlier);
    r.reference = colour(22, r.reference);
    r.later = colour(32, r.later);
    return r;
}

zol::PictureBox& MakeYearPictureBox()
{
    // The box only serves as a drawing surface whose image is copied into the login panel, so it
    // stays hidden, disabled and out of the focus chain.
    zol::PictureBox& box = zol::Forms::Get<frmAbout>().AddPictureBox(QStringLiteral("pictureboxfy"));
    box.setVisible(false);
    box.setEnabled(false);
    box.setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    font.setWeight(QFont::Bold);
    font.setItalic(false);
    // StatusBarSetup measures the login text with this font to size the panel.
    box.setFont(font);
    box.SetHeight(kBarHeight);
    return box;
}

}  // namespace

QString DayOfWeekName(long weekday)
{
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    if (weekday < 1 || weekday > 7)
        return QStringLiteral("Unknown");
    return QString::fromLatin1(names[weekday - 1]);
}

QString FourDigitYear(const QString& yearCode)
{
    const double v = vb::Val(yearCode);
    // Val reads the code as a number: "05" gives 5, not above 49, so the result is "20" + "05" =
    // "2005".
    return (v > 49 ? QStringLiteral("19") : QStringLiteral("20")) + vb::Format(v, QStringLiteral("00"));
}

QString SettingsAccessSuffix()
{
    // The read/write marker is added only when both IDs are non-blank.
    if (vb::Trim(gstrAppID).isEmpty() || vb::Trim(gstrModuleID).isEmpty())
        return QStringLiteral(" ");
    return gbooGSWrite ? QStringLiteral(" GS: W") : QStringLiteral(" GS: R");
}

QString LoginText(const QString& yearText, const QString& suffix)
{
    // Under the launcher name the year, district and site come from the launcher globals and the
    // text has no leading spaces. Otherwise the session is queried, which raises error 91 when
    // there is none.
    if (UnderLauncherName())
        return QStringLiteral("Yr:") + FourDigitYear(gstrLauncherYear) + QStringLiteral(" ") + QStringLiteral("Dist:") +
               vb::Format(vb::Val(gstrLauncherDiNo), QStringLiteral("00")) + QStringLiteral(" ") +
               QStringLiteral("Site:") + NumberText(gstrLauncherSite) + suffix;
    return QStringLiteral(" Yr:") + yearText + QStringLiteral(" ") + QStringLiteral(" Dist:") +
           Session().strUserDiNo() + QStringLiteral(" ") + QStringLiteral(" Site:") +
           NumberText(Session().strUserSite()) + suffix;
}

QString LoginToolTip()
{
    const bool launcher = UnderLauncherName();
    // The tooltip takes both values from the same source as the text, trimmed.
    const QString user = launcher ? gstrLauncherUserName : Session().strUserName();
    const QString district = launcher ? gstrLauncherDiName : Session().strUserDiName();
    return QStringLiteral("User:") + vb::Trim(user) + QStringLiteral(" ") + QStringLiteral("Dist:") +
           QStringLiteral(" ") + vb::Trim(district);
}

zol::PictureBox* GetFiscalYearPicture(bool& booShowPicture)
{
    ColourRecord colours;
    QString yearText = QStringLiteral("20xx");
    // Any AppError from reading the record or making the box returns null. booShowPicture then
    // keeps whatever it held before the failure.
    try {
        if (libMain::gSessionClient)
            yearText = FourDigitYear(libMain::gSessionClient->strUserYear());
        colours = ReadColourRecord();
        booShowPicture = colours.showPicture;
        // A new box is made only when there is none, or its About window is no longer the loaded
        // one.
        if (!LiveYearPictureBox())
            gYearPictureBox = &MakeYearPictureBox();
    } catch (const vb::AppError&) {
        return nullptr;
    }
    zol::PictureBox* box = gYearPictureBox;
    // Without a session "20xx" sorts after every year of digits: the later colour.
    modZiveVizu::ignoring([&] { box->SetBackColor(colours.reference); });
    modZiveVizu::ignoring([&] {
        if (yearText < colours.referenceYear)
            box->SetBackColor(colours.earlier);
        else if (yearText > colours.referenceYear)
            box->SetBackColor(colours.later);
    });
    return box;
}

void StatusBarSetup(zol::StatusBar& sbrStatusBar, bool booMsgPanel, bool booLoginPanel, bool booOptionPanel,
                    bool booTimePanel, bool booDatePanel)
{
    Traced t(kModule, QStringLiteral("Sub StatusBarSetup"), [] {
        return QStringLiteral(
            "(sbrStatusBar=<StatusBar>, booMsgPanel=<Boolean = True>, booLoginPanel=<Boolean = True>, "
            "booOptionPanel=<Boolean = True>, booTimePanel=<Boolean = True>, booDatePanel=<Boolean = True>)");
    });
    // Error 91 requests close-down and leaves, and 735 leaves quietly. 374 and 35600 go on with
    // the next step, and every other number goes to the trap.
    t.onError([](const vb::AppError& e) {
        switch (e.Number) {
        case vb::ErrObjectNotSet:
            RequestCloseDown();
            return Handling::Leave;
        case 735: return Handling::Leave;
        case 374:
        case 35600: return Handling::Next;
        default: return Handling::Trap;
        }
    });

    zol::Panels& panels = sbrStatusBar.Panels();
    bool showPicture = false;
    zol::PictureBox* yearPicture = nullptr;
    QString yearText;
    if (!t.step(10, [&] { yearPicture = GetFiscalYearPicture(showPicture); }))
        return;
    // A year picture that could not be made leaves the plain login text.
    showPicture = showPicture && yearPicture;
    // Unlike GetFiscalYearPicture, this asks the session directly, so without one the setup stops
    // here through the close-down branch.
    if (!t.step(20, [&] { yearText = FourDigitYear(Session().strUserYear()); }))
        return;
    if (!t.step(30, [&] {
            // Removes the last panel each time (panels are 1-based) until one is left.
            while (panels.Count() > 1)
                panels.Remove(panels.Count());
        }))
        return;
    if (!t.step(40, [&] {
            sbrStatusBar.SetEnabled(true);
            sbrStatusBar.SetHeight(kBarHeight);
            sbrStatusBar.SetFontBold(true);
        }))
        return;

    // Counts the panels placed so far; it doubles as the 1-based index of the panel just returned.
    int position = 0;
    // The next panel: appended unless it is the first, which is reused.
    const auto nextPanel = [&]() -> zol::Panel& {
        ++position;
        // Position 1 reuses the remaining panel unless the bar had none left; every later position
        // adds a new one.
        if (position > 1 || panels.Count() == 0)
            panels.Add();
        return panels.Item(position);
    };
    const auto shape = [](zol::Panel& p, zol::PanelStyleConstants style, zol::PanelAlignmentConstants alignment,
                          zol::PanelAutoSizeConstants autoSize) {
        p.SetStyle(style);
        p.SetAlignment(alignment);
        p.SetAutoSize(autoSize);
        p.SetBevel(zol::sbrInset);
    };

    // A cleared flag skips its panel; a failed step ends the setup and keeps the panels already
    // built.
    if (booMsgPanel && !t.step(50, [&] {
            zol::Panel& p = nextPanel();
            p.SetToolTipText(QStringLiteral("This panel display messages to the user"));
            shape(p, zol::sbrText, zol::sbrLeft, zol::sbrSpring);
        }))
        return;

    QString suffix;
    // Computed whether or not the login panel is wanted, between the message and login steps.
    if (!t.step(60, [&] { suffix = SettingsAccessSuffix(); }))
        return;

    if (booLoginPanel && !t.step(70, [&] {
            zol::Panel& p = nextPanel();
            const QString text = LoginText(yearText, suffix);
            shape(p, zol::sbrText, zol::sbrLeft, zol::sbrContents);
            p.SetTag(text);
            p.SetText(text);
            if (showPicture) {
                // The panel keeps the width the text gave it and shows the
                // text drawn on the year colour instead.
                p.SetMinWidth(p.Width());
                p.SetAutoSize(zol::sbrNoAutoSize);
                // Takes 8 pixels, expressed in twips, off the width the text gave the panel.
                p.SetWidth(p.Width() - 8 * zol::TwipsPerPixel);
                // The picture draws the text in its own bold font, wider
                // than the bar's: the panel takes what that needs, so the
                // site is never cut off.
                const int needed =
                    (QFontMetrics(yearPicture->font()).horizontalAdvance(text) + 6) * zol::TwipsPerPixel;
                if (p.Width() < needed)
                    p.SetWidth(needed);
                // Set again so the minimum follows any widening just made.
                p.SetMinWidth(p.Width());
                // The panel shows only the picture, while its tag still holds the text.
                p.SetText(QString());
                // The picture is 60 twips shorter than the bar.
                yearPicture->SetHeight(sbrStatusBar.Height() - 60);
                yearPicture->SetWidth(p.Width());
                yearPicture->TextOut(2, 2, text);
                p.SetPicture(yearPicture->Image());
            }
            p.SetToolTipText(LoginToolTip());
        }))
        return;

    if (booOptionPanel && !t.step(80, [&] {
            zol::Panel& p = nextPanel();
            p.SetToolTipText(QStringLiteral("This panel shows the current user option"));
            // The bar's tag records where the option panel landed: "3" when the message and login
            // panels come before it.
            sbrStatusBar.SetTag(QString::number(position));
            shape(p, zol::sbrText, zol::sbrLeft, zol::sbrContents);
            p.SetMinWidth(10);
        }))
        return;

    if (booDatePanel && !t.step(90, [&] {
            zol::Panel& p = nextPanel();
            const QDate today = zol::TheClock().Now().date();
            // Qt numbers Monday 1 through Sunday 7. % 7 + 1 turns Sunday into 1 and Monday into 2,
            // the numbering DayOfWeekName expects.
            p.SetToolTipText(DayOfWeekName(today.dayOfWeek() % 7 + 1) + QLatin1Char(' ') +
                             QLocale::system().toString(today, QLocale::ShortFormat));
            shape(p, zol::sbrDate, zol::sbrLeft, zol::sbrContents);
            p.SetMinWidth(10);
        }))
        return;

    // The time panel comes after the date panel, though its flag comes first among the parameters.
    if (booTimePanel) {
        t.step(100, [&] {
            zol::Panel& p = nextPanel();
            p.SetToolTipText(QStringLiteral("This panel shows the current time"));
            shape(p, zol::sbrTime, zol::sbrCenter, zol::sbrContents);
            p.SetMinWidth(10);
        });
    }
}

}  // namespace modZOLEXERequired
