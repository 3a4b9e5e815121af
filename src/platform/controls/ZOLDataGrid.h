#pragma once
// The family's data grid: a table that the window fills on demand. Reload
// sets the number of columns and rows and then asks the window, through
// FetchColumnSetup, how each column looks and, through FetchCellValue, to
// write each column's cells with SetCell. Later writes change one cell.
//
// Rules:
// - Rows and columns count from 1. The row headings (the grid's fixed first
//   column) number the rows; Reload is told the columns "plus one" for it.
// - RowCount is the number of data rows.
// - A cell write for a row outside 1 to RowCount is dropped: windows write
//   rows for connections the grid does not show. A write to a column past
//   the columns set up adds plain columns up to it, so that writes made
//   before the first Reload still show.
// - A position outside the grid raises 381 "Invalid property array index"
//   (SetCell: a column below 1 or past MaxColumns); a count or colour the
//   grid cannot take raises 380 "Invalid property value".
// - Events are Qt signals; the windows connect their handlers under
//   zol::Guarded. The grid's own reactions to Qt run under the guard.
//
// The cells live in a model of our own under one QTableView: no widget per
// cell, and a whole reload is one model reset, so grids of tens of thousands
// of rows stay quick.

#include <QFont>
#include <QString>
#include <QVariant>

#include "runtime/ZOLCollection.h"
#include "platform/controls/ZOLControls.h"

class QTableView;

namespace zol {

// How a column's cells are edited. Only text is offered.
enum FieldControlType : int { zfcTextBox = 0 };

// Alignment of a column's cells, and of a heading (ExtraParams
// "HeaderJustify"), as the original's alignment constants.
enum FieldControlAlign : int { zfaLeftJustify = 0, zfaRightJustify = 1, zfaCenter = 2 };

class ZOLDataGridModel;

class ZOLDataGrid : public ZOLControl {
    Q_OBJECT
public:
    static constexpr int MaxRows = 1000000;
    static constexpr int MaxColumns = 1000;

    explicit ZOLDataGrid(QWidget* parent = nullptr);
    ~ZOLDataGrid() override;

    // The grid's working folder. Kept for the window; output goes where the
    // print device puts it.
    QString DataPath() const { return m_dataPath; }
    void SetDataPath(const QString& path) { m_dataPath = path; }

    // Rows added are empty; rows taken away lose their cells and colours.
    // Outside 0 to MaxRows: 380.
    int RowCount() const;
    void SetRowCount(int rows);
    // The current cell's row, 0 when there is none (after every Reload).
    int CurrentRow() const;

    // Rebuilds the grid with columnsPlusOne - 1 columns and `rows` rows,
    // every cell empty (row colours stay), then raises FetchColumnSetup for
    // every column and FetchCellValue for every column, in column order.
    // A Reload asked for by a handler while one runs replaces it: the grid
    // stops asking and starts over with the new counts. Bad counts: 380.
    void Reload(int columnsPlusOne, int rows);

    // A text, number, Boolean ("True"/"False") or date; shown in the
    // runtime's general text form (CStr).
    void SetCell(int row, int column, const QVariant& value);
    // The cell's text as shown (a password column's true text).
    QString GetCell(int row, int column) const;

    // A Windows colour value (red in the lowest byte) behind the whole row.
    void SetRowColor(int row, long color);
    void ResetColors();
    // Moves the current cell there and scrolls it into view; raises
    // CurrentCellChanged when the cell changes.
    void GotoCell(int row, int column);

    // Prints what the grid holds (visible columns, headings on every page)
    // through zol::printDevice() as one document. Returns the PDF file the
    // document went to when no printer is installed (the user is told), else
    // "".
    QString OutputGrid();

    // Design settings of the family's grid.
    bool ChangeCellOnRightClick() const { return m_changeCellOnRightClick; }
    void SetChangeCellOnRightClick(bool on) { m_changeCellOnRightClick = on; }
    QFont GridFont() const;
    void SetGridFont(const QFont& font);
    QFont HeaderFont() const;
    void SetHeaderFont(const QFont& font);

    void SetFocus() override;

    // The table, for the windows' layout and for tests.
    QTableView* view() const { return m_view; }

signals:
    // Asks for one column's set-up; every argument may be changed. The grid
    // passes ColName "", ControlType zfcTextBox, Alignment zfaLeftJustify,
    // IsVisible true, an empty new ExtraParams collection and empty or zero
    // for the rest. Acted on: ColName (heading), Alignment, Password (cells
    // shown as "*"), DisplayOnly (no editing), AdtlColWidth (twips added to
    // the fitted width), maxlen (longest text typed in), IsVisible, and
    // ExtraParams "FontName", "FontSize", "HeaderFontName",
    // "HeaderFontSize", "ColFixedWidth" (twips) and "HeaderJustify".
    void FetchColumnSetup(int& ColumnNumber, QString& ColName, zol::FieldControlType& ControlType,
                          QString& ComboMaskList, zol::FieldControlAlign& Alignment, bool& Password,
                          bool& DisplayOnly, short& AdtlColWidth, short& maxlen, bool& IsVisible, bool& IsDate,
                          QString& ZOLTagList, zol::ZOLCollectionPtr& ExtraParams);
    // Asks the window to write the column's cells with SetCell.
    void FetchCellValue(int ColumnNumber);
    // The current cell moved (by the user or GotoCell) to Row, Col.
    void CurrentCellChanged(int Row, int Col);
    // A mouse button was released over the cells: Button 1 left, 2 right,
    // 4 middle; Shift as zol::VbShiftState; X and Y in twips from the top
    // left of the cells' area. With ChangeCellOnRightClick a right press on
    // a cell first makes it current.
    void GridMouseButton(int Button, int Shift, float X, float Y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns();
    void checkCell(int row, int column) const;

    ZOLDataGridModel* m_model;
    QTableView* m_view;
    QString m_dataPath;
    bool m_changeCellOnRightClick = false;
    bool m_reloading = false;
    bool m_reloadPending = false;
    int m_pendingColumns = 0;
    int m_pendingRows = 0;
};

}  // namespace zol
