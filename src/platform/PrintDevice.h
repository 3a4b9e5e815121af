#pragma once
// The printer, with the operations the program uses: end of document,
// orientation, printing a text line at the vertical print position,
// painting a picture at a position and size, and the printable (scale)
// width and height and the page height. Units are twips, measured from the
// top left corner of the printable area.
//
// The real device prints through QPrinter. With no printer installed it
// writes each document to a PDF file instead and EndDoc names the file. A
// document begins with the first line or picture after an EndDoc.

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace zol {

enum PrinterOrientation : int { vbPRORPortrait = 1, vbPRORLandscape = 2 };

class PrintDevice {
public:
    virtual ~PrintDevice() = default;

    // Ends the document under way, if any (the page goes to the printer).
    // Returns the PDF file the document went to, or "" (printed, or no
    // document under way). A printer that fails raises 482.
    virtual QString EndDoc() = 0;
    virtual int Orientation() const = 0;
    // Takes effect for the next document.
    virtual void SetOrientation(int orientation) = 0;
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;
    virtual double PageHeight() const = 0;
    virtual double CurrentY() const = 0;
    virtual void SetCurrentY(double twips) = 0;
    // Prints the text at the left edge and the vertical print position,
    // then moves that position down by one line.
    virtual void Print(const QString& text) = 0;
    virtual void PaintPicture(const QImage& picture, double x, double y, double width, double height) = 0;
};

PrintDevice& Printer();
// Takes ownership; nullptr restores the real printer.
void setPrinter(std::unique_ptr<PrintDevice> device);

// The real printer: the system's default printer, or PDF files in
// pdfFolder when none is installed.
class QtPrintDevice : public PrintDevice {
public:
    // printerInstalled: asked at each new document; the default asks the
    // print system. pdfFolder: where documents go without a printer; the
    // default is the user's data folder "temp".
    explicit QtPrintDevice(std::function<bool()> printerInstalled = {}, QString pdfFolder = {});
    ~QtPrintDevice() override;

    QString EndDoc() override;
    int Orientation() const override { return m_orientation; }
    void SetOrientation(int orientation) override;
    double ScaleWidth() const override;
    double ScaleHeight() const override;
    double PageHeight() const override;
    double CurrentY() const override { return m_currentY; }
    void SetCurrentY(double twips) override { m_currentY = twips; }
    void Print(const QString& text) override;
    void PaintPicture(const QImage& picture, double x, double y, double width, double height) override;

private:
    QPainter& page();
    void preparePrinter() const;
    double toDevice(double twips) const;

    std::function<bool()> m_printerInstalled;
    QString m_pdfFolder;
    mutable std::unique_ptr<QPrinter> m_printer;
    mutable bool m_toPdf = false;
    std::unique_ptr<QPainter> m_painter;
    int m_orientation = vbPRORPortrait;
    double m_currentY = 0;
};

// For tests: a page of 12240 x 15840 twips with a printable area of
// 11520 x 15120 (letter paper, quarter-inch margins), recording every call.
class RecordingPrinter : public PrintDevice {
public:
    struct Painted { QImage picture; double x, y, width, height; int orientation; };
    struct Line { QString text; double y; };

    QString EndDoc() override;
    int Orientation() const override { return orientation; }
    void SetOrientation(int o) override { orientation = o; }
    double ScaleWidth() const override { return scaleWidth; }
    double ScaleHeight() const override { return scaleHeight; }
    double PageHeight() const override { return pageHeight; }
    double CurrentY() const override { return currentY; }
    void SetCurrentY(double twips) override { currentY = twips; }
    void Print(const QString& text) override;
    void PaintPicture(const QImage& picture, double x, double y, double width, double height) override;

    double scaleWidth = 11520;
    double scaleHeight = 15120;
    double pageHeight = 15840;
    double lineHeight = 240;
    int orientation = vbPRORPortrait;
    double currentY = 0;
    bool underWay = false;
    // Raised by every call when set (a printer that is not there).
    long failWith = 0;

    QList<Painted> painted;
    QList<Line> lines;
    int documents = 0;  // documents ended after something was printed
    int endDocCalls = 0;

private:
    void check() const;
};

}  // namespace zol
