#include "platform/PrintDevice.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/AppError.h"
#include "platform/Seams.h"
#include "shell/Paths.h"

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
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

// A file of its own for every document, named by the time it began.
QString newPdfName(const QString& folder)
{
    const QString stamp = TheClock().Now().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString name = folder + QStringLiteral("/PrintScreen_") + stamp + QStringLiteral(".pdf");
    for (int n = 2; QFile::exists(name); ++n)
        name = folder + QStringLiteral("/PrintScreen_") + stamp + QLatin1Char('_') + QString::number(n) + QStringLiteral(".pdf");
    return name;
}

}  // namespace

// ---- The printer in use ------------------------------------------------------

PrintDevice& Printer()
{
    return Seam<PrintDevice, QtPrintDevice>::get();
}

void setPrinter(std::unique_ptr<PrintDevice> device)
{
    Seam<PrintDevice, QtPrintDevice>::set(std::move(device));
}

// ---- QtPrintDevice -----------------------------------------------------------

QtPrintDevice::QtPrintDevice(std::function<bool()> printerInstalled, QString pdfFolder)
    : m_printerInstalled(printerInstalled ? std::move(printerInstalled) : systemHasPrinter),
      m_pdfFolder(std::move(pdfFolder))
{
}

QtPrintDevice::~QtPrintDevice()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

// Decided again for each document, so a printer installed or removed while
// the program runs is noticed.
void QtPrintDevice::preparePrinter() const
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
    m_printer->setPageOrientation(m_orientation == vbPRORLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void QtPrintDevice::SetOrientation(int orientation)
{
    m_orientation = orientation;
    if (m_printer && !(m_painter && m_painter->isActive()))
        m_printer->setPageOrientation(orientation == vbPRORLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

double QtPrintDevice::toDevice(double twips) const
{
    return twips * m_printer->resolution() / TwipsPerInch;
}

double QtPrintDevice::ScaleWidth() const
{
    preparePrinter();
    return m_printer->pageLayout().paintRect(QPageLayout::Inch).width() * TwipsPerInch;
}

double QtPrintDevice::ScaleHeight() const
{
    preparePrinter();
    return m_printer->pageLayout().paintRect(QPageLayout::Inch).height() * TwipsPerInch;
}

double QtPrintDevice::PageHeight() const
{
    preparePrinter();
    return m_printer->pageLayout().fullRect(QPageLayout::Inch).height() * TwipsPerInch;
}

QPainter& QtPrintDevice::page()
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
    return *m_painter;
}

QString QtPrintDevice::EndDoc()
{
    QString file;
    if (m_painter && m_painter->isActive()) {
        if (m_toPdf)
            file = m_printer->outputFileName();
        const bool ok = m_painter->end();
        m_painter.reset();
        m_printer.reset();
        if (!ok)
            printerError(QStringLiteral("the document could not be finished"));
    }
    m_painter.reset();
    m_printer.reset();
    m_currentY = 0;
    return file;
}

void QtPrintDevice::Print(const QString& text)
{
    QPainter& p = page();
    const QFontMetricsF fm(p.font(), m_printer.get());
    if (!text.isEmpty())
        p.drawText(QPointF(0, toDevice(m_currentY) + fm.ascent()), text);
    m_currentY += fm.height() * TwipsPerInch / m_printer->resolution();
}

void QtPrintDevice::PaintPicture(const QImage& picture, double x, double y, double width, double height)
{
    QPainter& p = page();
    p.drawImage(QRectF(toDevice(x), toDevice(y), toDevice(width), toDevice(height)), picture);
}

// ---- RecordingPrinter ----------------------------------------------------------

void RecordingPrinter::check() const
{
    if (failWith)
        vb::Raise(failWith);
}

QString RecordingPrinter::EndDoc()
{
    check();
    ++endDocCalls;
    if (underWay)
        ++documents;
    underWay = false;
    currentY = 0;
    return {};
}

void RecordingPrinter::Print(const QString& text)
{
    check();
    underWay = true;
    lines.append({text, currentY});
    currentY += lineHeight;
}

void RecordingPrinter::PaintPicture(const QImage& picture, double x, double y, double width, double height)
{
    check();
    underWay = true;
    painted.append({picture, x, y, width, height, orientation});
}

}  // namespace zol
