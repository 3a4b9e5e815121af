#pragma once
// The default printer. Printing goes through this device so that tests can
// record what would be printed. It has the page model of the original's
// printer object: end of document, orientation, a text line at the vertical
// print position, a picture at a position and size, the printable (scale)
// width and height and the page height, a new page, and the font of the text
// lines. Units are twips from the top left corner of the printable area.
// A document begins with the first line or picture after an EndDoc. With no
// printer installed each document goes to a PDF file instead, and EndDoc
// names the file.
//
// Every print of the program ends its document through EndPrintDocument,
// which tells the user where a PDF went; so a print never does nothing
// without a word.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include "runtime/ProgramState.h"

#include "runtime/Seam.h"

class QPainter;
class QPrinter;

namespace zol {

enum PrinterOrientation : int { vbPRORPortrait = 1, vbPRORLandscape = 2 };

// The real printer.
class PrintDevice {
public:
    // printerInstalled: asked at each job and document; the default asks the
    // print system for a default printer. pdfFolder: where documents go
    // without a printer; the default is the user's data folder "temp".
    explicit PrintDevice(std::function<bool()> printerInstalled = {}, QString pdfFolder = {});
    virtual ~PrintDevice();
    PrintDevice(const PrintDevice&) = delete;
    PrintDevice& operator=(const PrintDevice&) = delete;

    // Ends the document under way, if any (the page goes to the printer).
    // Returns the PDF file the document went to, or "" (printed, or no
    // document under way). A printer that fails raises 482.
    virtual QString EndDoc();
    virtual int Orientation() const { return m_orientation; }
    // Takes effect for the next document.
    virtual void SetOrientation(int orientation);
    virtual double ScaleWidth() const;
    virtual double ScaleHeight() const;
    virtual double PageHeight() const;
    virtual double CurrentY() const { return m_currentY; }
    virtual void SetCurrentY(double twips) { m_currentY = twips; }
    // Prints the text at the left edge and the vertical print position,
    // then moves that position down by one line.
    virtual void Print(const QString& text);
    virtual void PaintPicture(const QImage& picture, double x, double y, double width, double height);
    // Ends the page under way and starts the next one at the top; nothing
    // happens when no document is under way.
    virtual void NewPage();
    // The font of the lines printed from now on; until one is set, the
    // painter's own. An empty name or a size of 0 keeps that part default.
    virtual QString FontName() const { return m_fontName; }
    virtual void SetFontName(const QString& name);
    virtual double FontSize() const { return m_fontSize; }
    virtual void SetFontSize(double points);
    virtual bool FontBold() const { return m_fontBold; }
    virtual void SetFontBold(bool on);

private:
    QPainter& page();
    void applyFont();
    void preparePrinter() const;
    double toDevice(double twips) const;

    std::function<bool()> m_printerInstalled;
    QString m_pdfFolder;
    mutable std::unique_ptr<QPrinter> m_printer;
    mutable bool m_toPdf = false;
    std::unique_ptr<QPainter> m_painter;
    int m_orientation = vbPRORPortrait;
    double m_currentY = 0;
    bool m_fontSet = false;
    QString m_fontName;
    double m_fontSize = 0;
    bool m_fontBold = false;
};

inline Seam<PrintDevice> printDeviceSeam;  // the real printer until a test installs its own
PrintDevice& printDevice();
inline const ProgramState::Registrar printDeviceReset{ProgramState::Stage::Seams, [] { printDeviceSeam.set(nullptr); }};

// Ends the document under way on the printer. When it went to a PDF file
// (no printer installed), a message box tells the user the file, which is
// returned; "" when it went to the printer or nothing was under way. A print
// that fails raises 482 with what went wrong: the caller says so.
QString EndPrintDocument(PrintDevice& printer);
// Prints the lines as one document, one printed line per item (tabs
// expanded), with a new page when one is full; ended by EndPrintDocument.
QString PrintTextLines(const QStringList& lines);
// "The print failed: " and what went wrong, in a message box.
void TellPrintFailed(const QString& description);

}  // namespace zol
