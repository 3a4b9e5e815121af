/*
 * Prints text lines on the default printer through QPainter, one line per row of the font's
 * height, and also offers a device that only records jobs; printDevice() and setPrintDevice()
 * reach whichever device is installed in the seam.
 */
#include "platform/PrintDevice.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/Seams.h"

namespace zol {

bool PrintDevice::PrintLines(const QString& jobName, const QStringList& lines)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::ScreenResolution);
    printer.setDocName(jobName);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    const QFontMetrics fm(painter.font());
    int y = 0;
    for (const QString& line : lines) {
        if (y + fm.height() > page.height() && y > 0) {
            if (!printer.newPage())
                return false;
            y = 0;
        }
        painter.drawText(QRect(0, y, page.width(), fm.height()), Qt::TextExpandTabs | Qt::TextSingleLine, line);
        y += fm.height();
    }
    return painter.end();
}

bool RecordingPrintDevice::PrintLines(const QString& jobName, const QStringList& lines)
{
    jobs.append({jobName, lines});
    return succeed;
}

PrintDevice& printDevice()
{
    return Seam<PrintDevice>::get();
}

void setPrintDevice(std::unique_ptr<PrintDevice> d)
{
    Seam<PrintDevice>::set(std::move(d));
}

}  // namespace zol
