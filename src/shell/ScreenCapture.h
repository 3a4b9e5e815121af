#pragma once
// Turning a window into a picture, printing a picture fitted to the page
// with a line of user and version information at its foot, or saving it as
// a bitmap file.
//
// A capture takes the window's contents (QWidget::grab): the frame and the
// title bar belong to the window manager and are not ours to capture.

#include <QImage>
#include <QString>
#include <cstdint>

#include "platform/controls/Picture.h"
#include "runtime/ProgramState.h"

namespace zol {
class FormBase;
}

namespace modZOLEXERequired {

// Runs of blanks become one blank and trailing blanks go ("  a   b  " gives
// " a b"); only the blank character counts.
QString SquishString(const QString& strIn);

// The whole window (its contents); nothing when the capture fails.
zol::Picture CaptureForm(zol::FormBase& frmSrc);
// A rectangle of a loaded window, in pixels. The whole window and its
// client area are the same here. Error 5 when no loaded window has the handle.
zol::Picture ReturnCaptureAsPicture(std::int32_t hWndSrc, bool Client, long LeftSrc, long TopSrc, long WidthSrc,
                                    long HeightSrc);
// A picture that owns the bitmap (there are no palettes to own here).
zol::Picture CreateBitmapPicture(const QImage& hBmp, std::int32_t hPal = 0);

// Prints the picture, or saves it as a BMP file when strFileName is not
// blank. Positions and sizes are in printer twips; a negative one is worked
// out: the picture is printed as large as fits the printable area less a
// reserve of 400 at the bottom, in its own proportions. Calls with
// booCloseDocument False put further pictures on the same page; the call that
// closes the document prints the user line near the foot of the page. With
// no printer installed the page goes to a PDF file in the user's data folder
// "temp", named in a level-0 status line. Every error is raised again with
// the source "OutputPicture".
void OutputPicture(const zol::Picture& picIn, long lngPosTop = -1, long lngPosLeft = -1, long lngWidth = -1,
                   long lngHeight = -1, bool booCloseDocument = true, const QString& strFileName = {},
                   bool booIncludeUserInfo = true);

// What "Print Screen" does: the window's capture printed with every default.
void PrintFormPicture(zol::FormBase& form);

// Tests: no print document under way.
void ResetScreenCaptureForTests();
inline const zol::ProgramState::Registrar screenCaptureReset{zol::ProgramState::Stage::Modules,
                                                             &ResetScreenCaptureForTests};

}  // namespace modZOLEXERequired
