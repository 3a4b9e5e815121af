#include "shell/ScreenCapture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixmap>
#include <cmath>

#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "platform/os/PrintDevice.h"
#include "platform/os/Registry.h"
#include "runtime/Runtime.h"
#include "platform/os/Seams.h"
#include "shell/DevLib.h"
#include "shell/Wait.h"
#include "shell/frmStatus.h"
#include "shell/libMain.h"
#include "shell/ShellLinks.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;

namespace modZOLEXERequired {

namespace {

const QString kModule = QStringLiteral("modZOLEXERequired");

// True while a print document is under way: opened by a call and not yet
// closed by one with booCloseDocument.
bool gDocumentUnderWay = false;

// Room kept free below the picture for the user line.
constexpr double kBottomReserve = 400;
// The user line stands this far above the foot of the page.
constexpr double kUserLineFromFoot = 850;

QString ClientVersion()
{
    if (!zol::App::IsCompiled())
        return zol::App::EXEName();
    const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    return zol::App::EXEName() + QStringLiteral(": ") + zol::App::PlainVersionText() + QLatin1Char(' ') +
           (built.isValid() ? vb::Format(QVariant(built), QStringLiteral("General Date")) : QString());
}

QString ServerVersion()
{
    const QString& info = DevLib::SERVER_INFO;
    return vb::RTrim(vb::Mid(info, 1, 8)) + QLatin1Char(' ') + vb::RTrim(vb::Mid(info, 13, 5)) + QLatin1Char(' ') +
           vb::Mid(info, 30, 5) + QLatin1Char(' ') + vb::Mid(info, 40, 5);
}

// The line printed at the foot of the page: when, who, where and which versions.
QString UserLine()
{
    QString user, district, site, year, serverUser;
    if (zol::App::EXEName().toLower() == QStringLiteral("zolhub")) {
        user = vb::RTrim(gstrLauncherUserName);
        district = vb::RTrim(gstrLauncherDiNo + QStringLiteral(" - ") + gstrLauncherDiName);
        site = gstrLauncherSite;
        year = gstrLauncherYear;
        serverUser = gstrLauncherServerUser;
    } else if (const SessionView* session = sessionViewSeam.get()) {
        user = session->strUserName();
        district = session->strUserDiNo() + QStringLiteral(" - ") + session->strUserDiName();
        site = session->strUserSite();
        year = session->strUserYear();
        serverUser = session->strServerUserName();
    }
    const QStringList fields{
        QStringLiteral("GUser:") + vb::RTrim(user),
        // The district keeps at most three digits here.
        (QStringLiteral("Di:") + NumberText(vb::Left(vb::RTrim(district), 6))).left(6),
        QStringLiteral("SI:") + NumberText(site),
        QStringLiteral("YR:") + NumberText(year),
        QStringLiteral("SUser:") + SquishString(serverUser),
        QStringLiteral("CVer:") + vb::RTrim(ClientVersion()),
        QStringLiteral("SVer:") + vb::RTrim(ServerVersion()),
    };
    return vb::Format(QVariant(zol::TheClock().Now()), QStringLiteral("mm/dd hh:mm:ss")) + QLatin1Char(' ') +
           fields.join(QLatin1Char(' ')).toLower();
}

// A document that went to a file instead of a printer is named where the
// user looks.
void ReportPdf(const QString& file)
{
    if (file.isEmpty())
        return;
    zol::Forms::Get<frmStatus>().Add_status(0, QStringLiteral("No printer installed: the page was saved as ") + file);
}

struct PrintSize {
    double width, height;
};

// The size the picture is printed at, in printer twips.
PrintSize SizeOnPage(const zol::StdPicture& pic, double printableWidth, double printableHeight, long lngWidth,
                     long lngHeight)
{
    const double pw = pic.Width();
    const double ph = pic.Height();
    const bool tooLarge = printableWidth < lngWidth || printableHeight < lngHeight;
    if (!tooLarge && lngWidth >= 0 && lngHeight >= 0)
        return {double(lngWidth), double(lngHeight)};
    if (pw <= 0 || ph <= 0)
        vb::Raise(vb::ErrDivisionByZero);
    if (!tooLarge && lngWidth >= 0)
        return {double(lngWidth), std::floor(lngWidth * ph / pw)};
    if (!tooLarge && lngHeight >= 0)
        return {std::floor(lngHeight * pw / ph), double(lngHeight)};
    // One factor for both sides keeps the picture's proportions. It moves in
    // steps that change the width by 10 x width / height, as the original's
    // width steps did. It grows only while the picture still fits and is at
    // most half as large again (the last step may pass by one step), so a
    // small window is not blown up across the page; then it shrinks until
    // the picture fits inside the printable area less the bottom reserve.
    const double usableHeight = printableHeight - kBottomReserve;
    if (usableHeight <= 0 || printableWidth <= 0)
        vb::Raise(vb::ErrDivisionByZero);
    const double step = 10.0 / ph;
    constexpr double kSlack = 1e-9;
    long n = 0;
    const auto width = [&](long k) { return pw * (1.0 + k * step); };
    const auto height = [&](long k) { return ph * (1.0 + k * step); };
    if (usableHeight > ph && printableWidth > pw) {
        while (usableHeight + kSlack >= height(n) && printableWidth + kSlack >= width(n)
               && 1.5 * pw + kSlack >= width(n) && 1.5 * ph + kSlack >= height(n))
            ++n;
    }
    while (!(usableHeight > height(n) + kSlack && printableWidth > width(n) + kSlack)) {
        --n;
        if (height(n) <= 0 || width(n) <= 0)
            vb::Raise(vb::ErrDivisionByZero);
    }
    // Halves to even, as the original rounded.
    return {std::nearbyint(width(n)), std::nearbyint(height(n))};
}

}  // namespace

QString SquishString(const QString& strIn)
{
    Traced t(kModule, QStringLiteral("Function SquishString"), [&] { return Args().add("strIn", strIn); });
    QString out;
    out.reserve(strIn.size());
    bool lastWasBlank = false;
    for (QChar c : strIn) {
        const bool blank = c == QLatin1Char(' ');
        if (!(blank && lastWasBlank))
            out += c;
        lastWasBlank = blank;
    }
    return vb::RTrim(out);
}

zol::Picture CreateBitmapPicture(const QImage& hBmp, std::int32_t hPal)
{
    Traced t(kModule, QStringLiteral("Function CreateBitmapPicture"), [&] {
        return Args().add("hBmp", static_cast<std::int32_t>(hBmp.cacheKey())).add("hPal", hPal);
    });
    zol::Picture pic;
    t.step(10, [&] {
        // A bitmap grabbed at a device pixel ratio above 1 has more pixels
        // than the screen's logical inch holds; its size stays the same.
        pic = std::make_shared<const zol::StdPicture>(hBmp, zol::ScreenLogicalDpi() * hBmp.devicePixelRatio());
    });
    return pic;
}

zol::Picture ReturnCaptureAsPicture(std::int32_t hWndSrc, bool Client, long LeftSrc, long TopSrc, long WidthSrc,
                                    long HeightSrc)
{
    Traced t(kModule, QStringLiteral("Function ReturnCaptureAsPicture"), [&] {
        return Args()
            .add("hWndSrc", hWndSrc)
            .add("Client", Client)
            .add("LeftSrc", LeftSrc)
            .add("TopSrc", TopSrc)
            .add("WidthSrc", WidthSrc)
            .add("HeightSrc", HeightSrc);
    });
    zol::Picture pic;
    QImage bitmap;
    if (!t.step(10, [&] {
            zol::FormBase* source = nullptr;
            for (zol::FormBase* f : zol::Forms::All())
                if (f->hWnd() == hWndSrc)
                    source = f;
            if (!source)
                vb::Raise(vb::ErrInvalidCall);
            bitmap = source->grab(QRect(int(LeftSrc), int(TopSrc), int(WidthSrc), int(HeightSrc))).toImage();
        }))
        return pic;
    t.step(20, [&] { pic = CreateBitmapPicture(bitmap, 0); });
    return pic;
}

zol::Picture CaptureForm(zol::FormBase& frmSrc)
{
    Traced t(kModule, QStringLiteral("Function CaptureForm"), [&] { return Args().object("frmSrc", QStringLiteral("Form")); });
    zol::Picture pic;
    t.step(10, [&] {
        const long width = vb::CLng(frmSrc.Width() / double(zol::TwipsPerPixel));
        const long height = vb::CLng(frmSrc.Height() / double(zol::TwipsPerPixel));
        pic = ReturnCaptureAsPicture(frmSrc.hWnd(), false, 0, 0, width, height);
    });
    return pic;
}

void OutputPicture(const zol::Picture& picIn, long lngPosTop, long lngPosLeft, long lngWidth, long lngHeight,
                   bool booCloseDocument, const QString& strFileName, bool booIncludeUserInfo)
{
    Traced t(kModule, QStringLiteral("Sub OutputPicture"), [&] {
        return Args()
            .object("picIn", QStringLiteral("Picture"))
            .withDefault("lngPosTop", QStringLiteral("<Long = -1>"))
            .withDefault("lngPosLeft", QStringLiteral("<Long = -1>"))
            .withDefault("lngWidth", QStringLiteral("<Long = -1>"))
            .withDefault("lngHeight", QStringLiteral("<Long = -1>"))
            .withDefault("booCloseDocument", QStringLiteral("<Boolean = True>"))
            .optional("strFileName", strFileName)
            .withDefault("booIncludeUserInfo", QStringLiteral("<Boolean = True>"));
    });
    try {
        WaitSeconds(1);
        QString userLine;
        if (booIncludeUserInfo)
            userLine = UserLine();
        if (!picIn)
            vb::Raise(vb::ErrObjectNotSet);

        if (!vb::RTrim(strFileName).isEmpty()) {
            if (const QString why = picIn->SaveAsBitmap(strFileName); !why.isEmpty())
                vb::Raise(vb::ErrPathFileAccess, {},
                          vb::ErrorText(vb::ErrPathFileAccess) + QStringLiteral(": ") + strFileName +
                              QStringLiteral(" (") + why + QLatin1Char(')'));
            return;
        }

        zol::PrintDevice& printer = zol::printDevice();
        if (!gDocumentUnderWay) {
            ReportPdf(zol::EndPrintDocument(printer));
            printer.SetOrientation(picIn->Width() > picIn->Height() ? zol::vbPRORLandscape : zol::vbPRORPortrait);
            // Compared exactly: only "P" and "L" override the picture's shape.
            const QString setting = zol::registry::GetSetting(QStringLiteral("HUB"), QStringLiteral("Control"),
                                                              QStringLiteral("PrintScreen"), QStringLiteral("P"));
            if (setting == QStringLiteral("P"))
                printer.SetOrientation(zol::vbPRORPortrait);
            else if (setting == QStringLiteral("L"))
                printer.SetOrientation(zol::vbPRORLandscape);
            printer.Print(QString());
        }
        gDocumentUnderWay = true;

        const PrintSize size = SizeOnPage(*picIn, printer.ScaleWidth(), printer.ScaleHeight(), lngWidth, lngHeight);
        printer.PaintPicture(picIn->Bitmap(), std::max(0L, lngPosLeft), std::max(0L, lngPosTop), size.width,
                             size.height);

        if (booCloseDocument) {
            if (booIncludeUserInfo) {
                printer.SetCurrentY(printer.PageHeight() - kUserLineFromFoot);
                printer.Print(userLine);
            }
            ReportPdf(zol::EndPrintDocument(printer));
            gDocumentUnderWay = false;
        }
    } catch (const vb::AppError& e) {
        RaiseAppError(e.Number, QStringLiteral("OutputPicture"), e.Description);
    }
}

void PrintFormPicture(zol::FormBase& form)
{
    OutputPicture(CaptureForm(form), -1, -1, -1, -1, true, QString(), true);
}

void ResetScreenCaptureForTests()
{
    gDocumentUnderWay = false;
}

}  // namespace modZOLEXERequired
