#include "platform/os/PrintDevice.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "runtime/AppError.h"
#include "platform/os/Seams.h"
#include "runtime/Paths.h"

namespace zol {

namespace {

constexpr long ErrPrinter = 482;
constexpr double TwipsPerInch = 1440.0;

[[noreturn]] void printerError(const QString& what)
{
    vb::Raise(ErrPrinter, QStringLiteral("Printer"), QStringLiteral("Printer error: ") + what);
}

bool systemHasPrinter()
{
    return !QPrinterInfo::defaultPrinter().isNull();
}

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
    for (int n = 2; QFile::exists(name); ++n)
        name = base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".pdf");
    return name;
}

}  // namespace

// ---- The real printer ----------------------------------------------------------

PrintDevice::PrintDevice(std::function<bool()> printerInstalled, QString pdfFolder)
    : m_printerInstalled(printerInstalled ? std::move(printerInstalled) : systemHasPrinter),
      m_pdfFolder(std::move(pdfFolder))
{
}

PrintDevice::~PrintDevice()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool PrintDevice::PrintLines(const QString& jobName, const QStringList& lines)
{
    if (!m_printerInstalled())
        return false;
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::ScreenResolution);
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
    if (m_printer && !(m_painter && m_painter->isActive()))
        m_printer->setPageOrientation(pageOrientation(orientation));
}

double PrintDevice::toDevice(double twips) const
{
    return twips * m_printer->resolution() / TwipsPerInch;
}

double PrintDevice::ScaleWidth() const
{
    preparePrinter();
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
    return m_printer->pageLayout().fullRect(QPageLayout::Inch).height() * TwipsPerInch;
}

QPainter& PrintDevice::page()
{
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
    if (!m_painter->begin(m_printer.get())) {
        const QString target = m_toPdf ? m_printer->outputFileName() : m_printer->printerName();
        m_painter.reset();
        m_printer.reset();
        printerError(QStringLiteral("cannot start a document on ") + target);
    }
    m_currentY = 0;
    applyFont();
    return *m_painter;
}

void PrintDevice::applyFont()
{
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
    if (m_painter && m_painter->isActive()) {
        if (m_toPdf)
            file = m_printer->outputFileName();
        ok = m_painter->end();
    }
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
    const QFontMetricsF fm(p.font(), m_printer.get());
    if (!text.isEmpty())
        p.drawText(QPointF(0, toDevice(m_currentY) + fm.ascent()), text);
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
    return Seam<PrintDevice>::get();
}

void SetPrintDevice(std::unique_ptr<PrintDevice> d)
{
    Seam<PrintDevice>::set(std::move(d));
}

}  // namespace zol
