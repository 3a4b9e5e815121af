/*
 * Wraps a QPrinter and QPainter in the printer page model and adds the program's print helpers.
 * preparePrinter makes the printer lazily and chooses a real printer or a PDF file. The first
 * Print or PaintPicture opens the painter through page(), and EndDoc drops both, so the next
 * document chooses its target again. Positions are kept in twips and turned into printer dots only
 * when drawing. PrintTextLines sends lines through Print with page breaks and ends with
 * EndPrintDocument, or with EndDoc when an AppError escapes.
 */
#include "platform/os/PrintDevice.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "runtime/AppError.h"
#include "platform/os/Seams.h"
#include "runtime/Paths.h"

namespace zol {

namespace {

constexpr long ErrPrinter = 482;
// A twip is a twentieth of a point; every conversion between twips and inches or dots divides or
// multiplies by this.
constexpr double TwipsPerInch = 1440.0;

// Marked noreturn because the raise throws, so callers such as page() put nothing after it.
[[noreturn]] void printerError(const QString& what)
{
    vb::Raise(ErrPrinter, QStringLiteral("Printer"), QStringLiteral("Printer error: ") + what);
}

// The default installed test: a null default QPrinterInfo means the print system knows no default
// printer.
bool systemHasPrinter()
{
    return !QPrinterInfo::defaultPrinter().isNull();
}

// Any value other than landscape, including unknown ones, prints portrait.
QPageLayout::Orientation pageOrientation(int orientation)
{
    return orientation == vbPRORLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// A file of its own for every document, named by the time it began.
QString newPdfName(const QString& folder)
{
    const QString stamp = TheClock().Now().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QString base = folder + QStringLiteral("/PrintScreen_") + stamp;
    QString name = base + QStringLiteral(".pdf");
    // The stamp has one-second resolution, so two documents begun in the same second become
    // base.pdf and base_2.pdf, then _3 and so on until a free name is found.
    for (int n = 2; QFile::exists(name); ++n)
        name = base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".pdf");
    return name;
}

// Tab stops every eight characters, as a text printer sets them.
QString expandTabs(const QString& line)
{
    QString out;
    for (const QChar c : line) {
        // The column is the length written so far, so a tab at column 3 adds 5 spaces and one at
        // column 8 adds a full 8.
        if (c == QLatin1Char('\t'))
            out += QString(8 - out.size() % 8, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

}  // namespace

// ---- The real printer ----------------------------------------------------------

PrintDevice::PrintDevice(std::function<bool()> printerInstalled, QString pdfFolder)
    : m_printerInstalled(printerInstalled ? std::move(printerInstalled) : systemHasPrinter),
      m_pdfFolder(std::move(pdfFolder))
{
}

// Ends a document still open so the painter is not destroyed while active; no PDF message is shown
// and no error is raised here.
PrintDevice::~PrintDevice()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

// Decided again for each document, so a printer installed or removed while
// the program runs is noticed.
void PrintDevice::preparePrinter() const
{
    if (m_printer)
        return;
    m_toPdf = !m_printerInstalled();
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (m_toPdf) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        // A quarter of an inch all round, as a desk printer leaves.
        m_printer->setPageMargins(QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
    }
    m_printer->setPageOrientation(pageOrientation(m_orientation));
}

void PrintDevice::SetOrientation(int orientation)
{
    m_orientation = orientation;
    // While a painter is active, the page setup of the document under way is left alone; the
    // stored value reaches the next printer through preparePrinter.
    if (m_printer && !(m_painter && m_painter->isActive()))
        m_printer->setPageOrientation(pageOrientation(orientation));
}

double PrintDevice::toDevice(double twips) const
{
    // Example: 720 twips at 1200 dots per inch is 600 dots. Needs m_printer, which every caller
    // has prepared through page().
    return twips * m_printer->resolution() / TwipsPerInch;
}

double PrintDevice::ScaleWidth() const
{
    preparePrinter();
    // The layout gives the printable area in inches, so a printable width of 8 inches reports
    // 11520 twips; these getters may create the printer without starting a document.
    return m_printer->pageLayout().paintRect(QPageLayout::Inch).width() * TwipsPerInch;
}

double PrintDevice::ScaleHeight() const
{
    preparePrinter();
    return m_printer->pageLayout().paintRect(QPageLayout::Inch).height() * TwipsPerInch;
}

double PrintDevice::PageHeight() const
{
    preparePrinter();
    // fullRect includes the margins, unlike paintRect used by the scale height.
    return m_printer->pageLayout().fullRect(QPageLayout::Inch).height() * TwipsPerInch;
}

QPainter& PrintDevice::page()
{
    // Reused while a document is under way, so every line and picture lands in the same document.
    if (m_painter && m_painter->isActive())
        return *m_painter;
    preparePrinter();
    if (m_toPdf) {
        const QString folder = m_pdfFolder.isEmpty() ? paths::UserFolder(paths::kTempFolder) : m_pdfFolder;
        if (!QDir().mkpath(folder))
            printerError(QStringLiteral("no printer is installed and the folder ") + folder +
                         QStringLiteral(" cannot be made"));
        m_printer->setOutputFileName(newPdfName(folder));
    }
    m_painter = std::make_unique<QPainter>();
    // On a failed begin the target is read first, then painter and printer are dropped, so the
    // next call starts from preparePrinter and chooses the target again.
    if (!m_painter->begin(m_printer.get())) {
        const QString target = m_toPdf ? m_printer->outputFileName() : m_printer->printerName();
        m_painter.reset();
        m_printer.reset();
        printerError(QStringLiteral("cannot start a document on ") + target);
    }
    // A new document starts at the top and takes the font set so far, since a fresh painter has
    // the default one.
    m_currentY = 0;
    applyFont();
    return *m_painter;
}

void PrintDevice::applyFont()
{
    // Until a setter has been called, the painter's font is kept; with no active painter the
    // stored values wait for page() to apply them.
    if (!m_fontSet || !m_painter || !m_painter->isActive())
        return;
    QFont f = m_painter->font();
    if (!m_fontName.isEmpty())
        f.setFamily(m_fontName);
    if (m_fontSize > 0)
        f.setPointSizeF(m_fontSize);
    f.setBold(m_fontBold);
    m_painter->setFont(f);
}

void PrintDevice::SetFontName(const QString& name)
{
    m_fontSet = true;
    m_fontName = name;
    applyFont();
}

void PrintDevice::SetFontSize(double points)
{
    m_fontSet = true;
    m_fontSize = points;
    applyFont();
}

void PrintDevice::SetFontBold(bool on)
{
    m_fontSet = true;
    m_fontBold = on;
    applyFont();
}

void PrintDevice::NewPage()
{
    // Without an open document there is no page to end, so nothing is raised.
    if (!m_painter || !m_painter->isActive())
        return;
    if (!m_printer->newPage())
        printerError(QStringLiteral("a new page could not be started"));
    m_currentY = 0;
}

QString PrintDevice::EndDoc()
{
    QString file;
    bool ok = true;
    // The file name is taken before end() because the printer is dropped just after.
    if (m_painter && m_painter->isActive()) {
        if (m_toPdf)
            file = m_printer->outputFileName();
        ok = m_painter->end();
    }
    // Everything is reset even when end() fails, so the error leaves no half-open document.
    m_painter.reset();
    m_printer.reset();
    m_currentY = 0;
    if (!ok)
        printerError(QStringLiteral("the document could not be finished"));
    return file;
}

void PrintDevice::Print(const QString& text)
{
    QPainter& p = page();
    // Measured against the printer so ascent and height are in printer dots.
    const QFontMetricsF fm(p.font(), m_printer.get());
    if (!text.isEmpty())
        p.drawText(QPointF(0, toDevice(m_currentY) + fm.ascent()), text);
    // Dots back to twips: a 50-dot line at 1200 dots per inch moves the position down 60 twips.
    m_currentY += fm.height() * TwipsPerInch / m_printer->resolution();
}

void PrintDevice::PaintPicture(const QImage& picture, double x, double y, double width, double height)
{
    QPainter& p = page();
    p.drawImage(QRectF(toDevice(x), toDevice(y), toDevice(width), toDevice(height)), picture);
}

// ---- The printer in use ------------------------------------------------------

PrintDevice& printDevice()
{
    return printDeviceSeam.get();
}

namespace {

// A print may run under the hourglass; the box is answered with the normal
// pointer, and the hourglass comes back after it.
void tell(const QString& text, int style)
{
    const bool pointerSet = QGuiApplication::overrideCursor() != nullptr;
    // setOverrideCursor stacks the arrow over the hourglass and restoreOverrideCursor pops it;
    // with no override, nothing is pushed or popped.
    if (pointerSet)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    MsgBox(text, style);
    if (pointerSet)
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace

QString EndPrintDocument(PrintDevice& printer)
{
    const QString file = printer.EndDoc();
    // An empty name means the page went to a printer or nothing was under way, so nothing is said.
    if (!file.isEmpty())
        tell(QStringLiteral("No printer is installed: the print was saved as ") + QDir::toNativeSeparators(file),
             vbInformation);
    return file;
}

QString PrintTextLines(const QStringList& lines)
{
    PrintDevice& printer = printDevice();
    // Whatever happens, no half-made document is left for the next print.
    try {
        // lineTwips is the tallest line so far and 0 before the first, so the first line never
        // forces a page break; later lines break when one more would pass the printable height.
        double lineTwips = 0;
        for (const QString& line : lines) {
            if (lineTwips > 0 && printer.CurrentY() + lineTwips > printer.ScaleHeight())
                printer.NewPage();
            const double before = printer.CurrentY();
            printer.Print(expandTabs(line));
            // Measured from the position change, so a font set between prints is counted.
            lineTwips = std::max(lineTwips, printer.CurrentY() - before);
        }
    } catch (const vb::AppError&) {
        // Only an AppError is caught: the document is ended, a second error from that is
        // swallowed, and the first is rethrown for the caller.
        try {
            printer.EndDoc();
        } catch (const vb::AppError&) {
        }
        throw;
    }
    return EndPrintDocument(printer);
}

void TellPrintFailed(const QString& description)
{
    tell(QStringLiteral("The print failed: ") + description, vbExclamation);
}

}  // namespace zol
