/*
 * Drives the data grid control through a test window that answers the grid's requests from plain
 * tables of column settings and row values. Reload is the centre of the flow: the grid raises
 * FetchColumnSetup once per column, then FetchCellValue once per column, and the window's handler
 * writes cells back with SetCell while that signal is still being handled. Each test then reads
 * the outcome two ways: through the grid's own calls (GetCell, RowCount, CurrentRow) for the
 * stored text, and through the Qt model behind its view for what is displayed, its flags and its
 * change signals. The printing tests put a recording device into the shared print device seam and
 * read back its lines, pages and settings.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

#include "support/SeamFakes.h"
#include "runtime/AppError.h"
#include "platform/controls/Forms.h"
#include "platform/os/PrintDevice.h"
#include "platform/controls/ZOLDataGrid.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

using namespace zol;
using zoltest::errorOf;

namespace {

// A window that answers its grid as the family's windows do: headings and
// settings from a column table, cells from a row table.
struct Window {
    // One entry of the column table; displayOnly answers DisplayOnly, and more, when set, may
    // change the other set-up arguments in place before the grid reads them back.
    struct Column {
        QString name;
        bool displayOnly = false;
        std::function<void(QString& ComboMaskList, FieldControlAlign& Alignment, bool& Password, short& AdtlColWidth,
                           short& maxlen, bool& IsVisible, ZOLCollectionPtr& ExtraParams)>
            more = {};
    };
    ZOLDataGrid grid;
    QList<Column> columns;
    QList<QList<QVariant>> rows;
    // Lets a test check both the order of requests and how many there were, across nested or
    // repeated reloads.
    QStringList asked;  // "setup n" and "cells n", in order
    // Runs before that column's cells are written, so a test can start another Reload or raise an
    // error in the middle of a load.
    std::function<void(int)> duringCells;

    Window()
    {
        // The handler answers by assigning to its reference arguments. Column numbers start at 1,
        // hence the minus one; a number outside the table returns at once, leaving every argument
        // as the grid passed it in.
        QObject::connect(&grid, &ZOLDataGrid::FetchColumnSetup,
                         [this](int& ColumnNumber, QString& ColName, FieldControlType&, QString& ComboMaskList,
                                FieldControlAlign& Alignment, bool& Password, bool& DisplayOnly, short& AdtlColWidth,
                                short& maxlen, bool& IsVisible, bool&, QString&, ZOLCollectionPtr& ExtraParams) {
                             asked << QStringLiteral("setup %1").arg(ColumnNumber);
                             if (ColumnNumber < 1 || ColumnNumber > columns.size())
                                 return;
                             const Column& c = columns[ColumnNumber - 1];
                             ColName = c.name;
                             DisplayOnly = c.displayOnly;
                             if (c.more)
                                 c.more(ComboMaskList, Alignment, Password, AdtlColWidth, maxlen, IsVisible,
                                        ExtraParams);
                         });
        // The request comes once per column, not once per cell, so the handler walks every row
        // itself. Rows shorter than the column are skipped: with rows {{7}} and three columns,
        // only cell (1,1) is written and the others stay empty.
        QObject::connect(&grid, &ZOLDataGrid::FetchCellValue, [this](int ColumnNumber) {
            asked << QStringLiteral("cells %1").arg(ColumnNumber);
            if (duringCells)
                duringCells(ColumnNumber);
            for (int r = 1; r <= rows.size(); ++r)
                if (ColumnNumber <= rows[r - 1].size())
                    grid.SetCell(r, ColumnNumber, rows[r - 1][ColumnNumber - 1]);
        });
        // A fixed size gives the view room to lay out cells, which visualRect and the mouse tests
        // depend on.
        grid.resize(600, 400);
    }

    // The column count passed is one more than the columns wanted: Reload(3, 0) yields two columns
    // and Reload(0, 1) is rejected, so size plus one gives exactly one grid column per table
    // entry.
    void reload() { grid.Reload(int(columns.size()) + 1, int(rows.size())); }
    // Reading through the view's model shows what the user sees, which can differ from GetCell, as
    // a password column does.
    QAbstractItemModel* model() const { return grid.view()->model(); }
    // Converts the grid's row and column, both counted from 1, to the model's indexes, which count
    // from 0.
    QString shown(int row, int column) const
    {
        return model()->data(model()->index(row - 1, column - 1)).toString();
    }
    QString heading(int column) const { return model()->headerData(column - 1, Qt::Horizontal).toString(); }
    // Gives viewport coordinates for mouse clicks; they are only meaningful once the grid is shown
    // and laid out.
    QPoint centreOf(int row, int column) const
    {
        return grid.view()->visualRect(model()->index(row - 1, column - 1)).center();
    }
};

// The print device tests read back.
struct RecordedPrinter {
    // The seam owns the device after set, so this pointer stays usable only while the seam holds
    // it.
    RecordingPrintDevice* device;
    RecordedPrinter()
    {
        auto p = std::make_unique<RecordingPrintDevice>();
        device = p.get();
        printDeviceSeam.set(std::move(p));
    }
    // Keeps only each line's text, in print order, without its page or font data.
    QStringList texts() const
    {
        QStringList out;
        for (const auto& l : device->lines)
            out << l.text;
        return out;
    }
};

}  // namespace

// ---- Reload, set-up and cells -------------------------------------------------------

TEST(ZOLDataGrid, ReloadAsksEveryColumnsSetUpThenEveryColumnsCellsAndShowsThem)
{
    Window w;
    // The first two columns are display-only, the third can be edited; the flag checks further
    // down rely on this.
    w.columns = {{QStringLiteral("#"), true}, {QStringLiteral("Cnct Comp"), true}, {QStringLiteral("Process Time")}};
    // The values mix integer, Boolean, text and double, so the conversion of each to text is
    // covered.
    w.rows = {{1, true, QStringLiteral("000000.0450")}, {2, false, 1.5}};
    // The spy confirms that the signal itself carries the column number as its first argument.
    QSignalSpy cellsAsked(&w.grid, &ZOLDataGrid::FetchCellValue);
    w.reload();

    // Every set-up request comes before any cell request, each set in column order.
    EXPECT_EQ(w.asked, (QStringList{"setup 1", "setup 2", "setup 3", "cells 1", "cells 2", "cells 3"}));
    ASSERT_EQ(cellsAsked.count(), 3);
    EXPECT_EQ(cellsAsked[2].at(0).toInt(), 3);
    EXPECT_EQ(w.grid.RowCount(), 2);
    EXPECT_EQ(w.model()->columnCount(), 3);
    EXPECT_EQ(w.heading(2), QStringLiteral("Cnct Comp"));
    // Model row 1 is the grid's second row, and its vertical heading shows 2.
    EXPECT_EQ(w.model()->headerData(1, Qt::Vertical).toInt(), 2);  // rows numbered from 1

    // Numbers and Booleans in the runtime's text form.
    EXPECT_EQ(w.grid.GetCell(1, 1), QStringLiteral("1"));
    EXPECT_EQ(w.grid.GetCell(1, 2), QStringLiteral("True"));
    EXPECT_EQ(w.grid.GetCell(2, 2), QStringLiteral("False"));
    EXPECT_EQ(w.grid.GetCell(2, 3), QStringLiteral("1.5"));
    // Text with leading zeros is kept as given and not read as a number.
    EXPECT_EQ(w.shown(1, 3), QStringLiteral("000000.0450"));

    // Display-only columns cannot be edited; the others can.
    EXPECT_FALSE(w.model()->flags(w.model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(w.model()->flags(w.model()->index(0, 2)) & Qt::ItemIsEditable);

    // Another reload asks again and starts from empty cells.
    w.asked.clear();
    w.rows = {{7}};
    w.reload();
    // Six requests again: three set-ups and three cell requests, so nothing is remembered from the
    // first load.
    EXPECT_EQ(w.asked.size(), 6);
    EXPECT_EQ(w.grid.RowCount(), 1);
    EXPECT_EQ(w.grid.GetCell(1, 1), QStringLiteral("7"));
    // Column 2 was filled in the first load; it is empty now because a reload clears the cells
    // before asking for them.
    EXPECT_EQ(w.grid.GetCell(1, 2), QString());
}

TEST(ZOLDataGrid, ColumnSetUpIsAskedWithTheGridsDefaults)
{
    // No window here: the handler changes nothing, so what it records is the grid's own defaults.
    ZOLDataGrid grid;
    struct Asked {
        int number;
        QString name, mask, tags;
        FieldControlType type;
        FieldControlAlign align;
        bool password, displayOnly, visible, isDate;
        short width, maxlen;
        ZOLCollectionPtr extra;
    };
    QList<Asked> asked;
    QObject::connect(&grid, &ZOLDataGrid::FetchColumnSetup,
                     [&](int& ColumnNumber, QString& ColName, FieldControlType& ControlType, QString& ComboMaskList,
                         FieldControlAlign& Alignment, bool& Password, bool& DisplayOnly, short& AdtlColWidth,
                         short& maxlen, bool& IsVisible, bool& IsDate, QString& ZOLTagList,
                         ZOLCollectionPtr& ExtraParams) {
                         // The values are copied as they arrive, before any handler could alter
                         // them.
                         asked.append({ColumnNumber, ColName, ComboMaskList, ZOLTagList, ControlType, Alignment,
                                       Password, DisplayOnly, IsVisible, IsDate, AdtlColWidth, maxlen, ExtraParams});
                     });
    // Three as the column count means two columns; with zero rows there are no cells to fill.
    grid.Reload(3, 0);

    ASSERT_EQ(asked.size(), 2);
    const Asked& a = asked[1];
    EXPECT_EQ(a.number, 2);
    EXPECT_EQ(a.name, QString());
    EXPECT_EQ(a.mask, QString());
    EXPECT_EQ(a.tags, QString());
    EXPECT_EQ(a.type, zfcTextBox);
    EXPECT_EQ(a.align, zfaLeftJustify);
    EXPECT_FALSE(a.password || a.displayOnly || a.isDate);
    EXPECT_TRUE(a.visible);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.maxlen, 0);
    ASSERT_TRUE(a.extra);
    EXPECT_EQ(a.extra->Count(), 0);
    // Different pointers show each column gets its own collection, so parameters added for one
    // column do not reach the next.
    EXPECT_NE(a.extra, asked[0].extra);  // a collection of its own for each column
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(grid.view()->model()->columnCount(), 2);
}

TEST(ZOLDataGrid, BadCountsAndPositionsRaiseTheControlsErrors)
{
    Window w;
    w.columns = {{QStringLiteral("A")}, {QStringLiteral("B")}};
    w.rows = {{1, 2}, {3, 4}};
    w.reload();

    struct Case {
        const char* what;
        std::function<void()> call;
        long error;
    };
    // An expected value of 0 means the call returns without raising. Bad counts and the colour
    // value raise 380, bad positions raise 381, while SetCell with a row outside the grid is
    // silently dropped rather than raised.
    const QList<Case> cases = {
        {"Reload without the plus one", [&] { w.grid.Reload(0, 1); }, 380},
        {"Reload with rows below 0", [&] { w.grid.Reload(3, -1); }, 380},
        {"Reload past the row limit", [&] { w.grid.Reload(3, ZOLDataGrid::MaxRows + 1); }, 380},
        {"RowCount below 0", [&] { w.grid.SetRowCount(-1); }, 380},
        {"SetCell column 0", [&] { w.grid.SetCell(1, 0, 1); }, 381},
        {"SetCell past the column limit", [&] { w.grid.SetCell(1, ZOLDataGrid::MaxColumns + 1, 1); }, 381},
        {"GetCell row 0", [&] { (void)w.grid.GetCell(0, 1); }, 381},
        {"GetCell past the rows", [&] { (void)w.grid.GetCell(3, 1); }, 381},
        {"GetCell past the columns", [&] { (void)w.grid.GetCell(1, 3); }, 381},
        {"GotoCell past the rows", [&] { w.grid.GotoCell(3, 1); }, 381},
        {"SetRowColor row 0", [&] { w.grid.SetRowColor(0, 0xFF00); }, 381},
        {"SetRowColor a system colour", [&] { w.grid.SetRowColor(1, -2147483643L); }, 380},
        {"SetCell row 0 is dropped", [&] { w.grid.SetCell(0, 1, 9); }, 0},
        {"SetCell past the rows is dropped", [&] { w.grid.SetCell(3, 1, 9); }, 0},
        {"SetCell row -5 is dropped", [&] { w.grid.SetCell(-5, 1, 9); }, 0},
    };
    // errorOf runs the call and gives back the number it raised, or 0 when the call returned
    // normally, as the dropped SetCell cases show.
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.call), c.error) << c.what;

    // Nothing the failed or dropped calls touched changed.
    EXPECT_EQ(w.grid.RowCount(), 2);
    EXPECT_EQ(w.model()->columnCount(), 2);
    EXPECT_EQ(w.grid.GetCell(1, 1), QStringLiteral("1"));
    EXPECT_EQ(w.grid.GetCell(2, 2), QStringLiteral("4"));
}

// A window that sets RowCount at load and writes cells before its first
// Reload sees those cells.
TEST(ZOLDataGrid, WritesBeforeTheFirstReloadShowInColumnsAddedForThem)
{
    ZOLDataGrid grid;
    // No Reload has run, so the grid has rows but no columns yet.
    grid.SetRowCount(5);
    QSignalSpy changed(grid.view()->model(), &QAbstractItemModel::dataChanged);
    // Writing to column 2 adds the columns it needs; the sixth write falls past RowCount and is
    // dropped.
    for (int i = 1; i <= 6; ++i)
        grid.SetCell(i, 2, QStringLiteral("true"));

    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.view()->model()->columnCount(), 2);
    // Five changes, not six: each accepted write signals its one cell, and the dropped write
    // signals nothing.
    EXPECT_EQ(changed.count(), 5);  // one cell each; row 6 was dropped
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(grid.GetCell(i, 2), QStringLiteral("true")) << i;
    EXPECT_EQ(grid.GetCell(3, 1), QString());

    // Shrinking drops the rows' cells; growing brings empty rows.
    grid.SetRowCount(2);
    // Shrinking to 2 dropped rows 3 to 5; growing back to 4 adds empty rows, while row 2 keeps its
    // value.
    grid.SetRowCount(4);
    EXPECT_EQ(grid.GetCell(2, 2), QStringLiteral("true"));
    EXPECT_EQ(grid.GetCell(4, 2), QString());
}

TEST(ZOLDataGrid, AReloadAskedForWhileOneRunsStartsOverWithTheNewCounts)
{
    Window w;
    w.columns = {{QStringLiteral("A")}, {QStringLiteral("B")}};
    w.rows = {{1, 2}, {3, 4}};
    bool again = true;
    // The nested reload starts only on the first request for column 1, so it cannot repeat without
    // end.
    w.duringCells = [&](int column) {
        if (column == 1 && again) {
            again = false;
            w.rows.append({5, 6});
            w.reload();
        }
    };
    w.reload();

    // Trace: setup 1, setup 2, cells 1, then the nested reload asks setup 1, setup 2, cells 1,
    // cells 2, and the outer load asks nothing more, so it never fills column 2 with the old row
    // count.
    EXPECT_EQ(w.asked, (QStringList{"setup 1", "setup 2", "cells 1", "setup 1", "setup 2", "cells 1", "cells 2"}));
    // Three rows, from the counts given to the nested reload.
    EXPECT_EQ(w.grid.RowCount(), 3);
    EXPECT_EQ(w.model()->rowCount(), 3);
    EXPECT_EQ(w.grid.GetCell(3, 2), QStringLiteral("6"));
}

TEST(ZOLDataGrid, AnErrorInAHandlerLeavesTheGridUsable)
{
    Window w;
    w.columns = {{QStringLiteral("A")}};
    w.rows = {{1}};
    w.duringCells = [](int) { vb::Raise(vb::ErrSubscript); };
    // The error raised in the cell handler passes out of Reload to its caller unchanged.
    EXPECT_EQ(errorOf([&] { w.reload(); }), vb::ErrSubscript);

    w.duringCells = nullptr;
    w.rows = {{1}, {2}};
    // The same grid then loads normally with new counts.
    w.reload();
    EXPECT_EQ(w.model()->rowCount(), 2);
    EXPECT_EQ(w.grid.GetCell(2, 1), QStringLiteral("2"));
}

// ---- Column settings ------------------------------------------------------------------

TEST(ZOLDataGrid, ColumnSettingsShapeTheColumns)
{
    Window w;
    // The first two columns share a heading and contents, so any width difference between them
    // comes from the second column's extra width alone.
    w.columns = {
        {QStringLiteral("Same"), true},
        {QStringLiteral("Same"), true,
         [](QString&, FieldControlAlign&, bool&, short& AdtlColWidth, short&, bool&, ZOLCollectionPtr&) {
             AdtlColWidth = 1500;  // twips: 100 pixels
         }},
        {QStringLiteral("1234567890"), true,
         [](QString&, FieldControlAlign& Alignment, bool&, short&, short&, bool&, ZOLCollectionPtr& ExtraParams) {
             Alignment = zfaRightJustify;
             ExtraParams->Add(QStringLiteral("Courier New"), QStringLiteral("FontName"));
             ExtraParams->Add(short(9), QStringLiteral("FontSize"));
             ExtraParams->Add(QStringLiteral("Courier New"), QStringLiteral("HeaderFontName"));
             ExtraParams->Add(short(9), QStringLiteral("HeaderFontSize"));
             // ColFixedWidth sets the column's width outright, as the width check below shows,
             // where AdtlColWidth adds to the natural width.
             ExtraParams->Add(short(7600), QStringLiteral("ColFixedWidth"));
             // The check on the header's alignment below shows that 2 gives a centred heading.
             ExtraParams->Add(2, QStringLiteral("HeaderJustify"));
         }},
        {QStringLiteral("Secret"), false,
         [](QString&, FieldControlAlign&, bool& Password, short&, short& maxlen, bool&, ZOLCollectionPtr&) {
             Password = true;
             maxlen = 4;
         }},
        {QStringLiteral("Hidden"), true,
         [](QString&, FieldControlAlign&, bool&, short&, short&, bool& IsVisible, ZOLCollectionPtr&) {
             IsVisible = false;
         }},
    };
    // One row covers all five columns; the last value lands in the hidden column.
    w.rows = {{QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("pw"), 1}};
    w.reload();

    QTableView* v = w.grid.view();
    // Equal natural widths cancel out, leaving the 1500 twips, which are 100 pixels.
    EXPECT_EQ(v->columnWidth(1) - v->columnWidth(0), 100);
    EXPECT_EQ(v->columnWidth(2), TwipsToPixels(7600));
    EXPECT_TRUE(v->isColumnHidden(4));
    EXPECT_FALSE(v->isColumnHidden(3));

    QAbstractItemModel* m = w.model();
    // Only the horizontal bits are compared, since the role may also carry a vertical alignment.
    EXPECT_EQ(m->data(m->index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(m->data(m->index(0, 2), Qt::FontRole).value<QFont>().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(m->data(m->index(0, 2), Qt::FontRole).value<QFont>().pointSizeF(), 9.0);
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::FontRole).value<QFont>().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    // A column without font parameters gives no font at all, so the view falls back to its own.
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::FontRole).isValid());

    // A password column shows stars; the window reads the text.
    EXPECT_EQ(w.shown(1, 4), QStringLiteral("**"));
    EXPECT_EQ(w.grid.GetCell(1, 4), QStringLiteral("pw"));
    // What the user types is cut to maxlen; display-only cells take nothing.
    EXPECT_TRUE(m->setData(m->index(0, 3), QStringLiteral("longer"), Qt::EditRole));
    EXPECT_EQ(w.grid.GetCell(1, 4), QStringLiteral("long"));
    // A display-only cell refuses the edit and keeps its text.
    EXPECT_FALSE(m->setData(m->index(0, 0), QStringLiteral("new"), Qt::EditRole));
    EXPECT_EQ(w.grid.GetCell(1, 1), QStringLiteral("abc"));
}

TEST(ZOLDataGrid, RowColoursAreWindowsColoursKeptOverAReloadUntilReset)
{
    Window w;
    w.columns = {{QStringLiteral("A")}, {QStringLiteral("B")}};
    w.rows = {{1, 2}, {3, 4}, {5, 6}};
    w.reload();
    const auto background = [&](int row, int column) {
        return w.model()->data(w.model()->index(row - 1, column - 1), Qt::BackgroundRole);
    };

    // Values are in Windows order with red in the lowest byte; one call colours every cell of the
    // row.
    w.grid.SetRowColor(2, 0xFF00);    // green
    w.grid.SetRowColor(3, 0x0000FF);  // red in the lowest byte
    EXPECT_EQ(background(2, 1).value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(background(2, 2).value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(background(3, 1).value<QColor>(), QColor(255, 0, 0));
    // A row never coloured has no background value, so the view's default shows.
    EXPECT_FALSE(background(1, 1).isValid());

    // A reload keeps the row colours.
    w.reload();
    EXPECT_EQ(background(2, 1).value<QColor>(), QColor(0, 255, 0));

    // Rows that go take their colour with them.
    w.grid.SetRowCount(2);
    // Row 3 left when the count dropped to 2, so its colour is gone when the row comes back.
    w.grid.SetRowCount(3);
    EXPECT_FALSE(background(3, 1).isValid());

    w.grid.ResetColors();
    EXPECT_FALSE(background(2, 1).isValid());
}

// ---- Current cell and mouse -------------------------------------------------------------

TEST(ZOLDataGrid, GotoCellMovesTheCurrentCellAndReportsIt)
{
    Window w;
    w.columns = {{QStringLiteral("A")}, {QStringLiteral("B")}};
    // Row i holds i and i*2, so row 250 reads 500 in column 2.
    for (int i = 1; i <= 300; ++i)
        w.rows.append({i, i * 2});
    w.reload();
    QSignalSpy changed(&w.grid, &ZOLDataGrid::CurrentCellChanged);
    // 0 means no current cell yet.
    EXPECT_EQ(w.grid.CurrentRow(), 0);

    w.grid.GotoCell(250, 2);
    EXPECT_EQ(w.grid.CurrentRow(), 250);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0].at(0).toInt(), 250);
    EXPECT_EQ(changed[0].at(1).toInt(), 2);
    EXPECT_EQ(w.grid.GetCell(w.grid.CurrentRow(), 2), QStringLiteral("500"));

    // Moving to the cell that is already current raises no signal.
    w.grid.GotoCell(250, 2);  // no move, no report
    EXPECT_EQ(changed.count(), 1);

    // A reload clears the current cell without reporting a change.
    w.reload();
    EXPECT_EQ(w.grid.CurrentRow(), 0);
    EXPECT_EQ(changed.count(), 1);
}

TEST(ZOLDataGrid, MouseButtonsAreReportedAndARightClickMovesTheCellOnlyWhenSetTo)
{
    Window w;
    w.columns = {{QStringLiteral("A")}, {QStringLiteral("B")}};
    w.rows = {{1, 2}, {3, 4}, {5, 6}};
    w.reload();
    w.grid.show();
    // The clicks need the grid shown and laid out so that cell centres fall on real cells.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.grid));
    zoltest::settle(50);
    // Row 1 is made current first, so that any move is visible in CurrentRow.
    w.grid.GotoCell(1, 1);
    QWidget* cells = w.grid.view()->viewport();
    QSignalSpy buttons(&w.grid, &ZOLDataGrid::GridMouseButton);
    QSignalSpy moved(&w.grid, &ZOLDataGrid::CurrentCellChanged);

    // Not set: a right click reports the button and leaves the current cell.
    QTest::mouseClick(cells, Qt::RightButton, Qt::NoModifier, w.centreOf(3, 2));
    ASSERT_EQ(buttons.count(), 1);
    // The first argument is the button (2 here) and the second the shift state (0, none).
    EXPECT_EQ(buttons[0].at(0).toInt(), 2);
    EXPECT_EQ(buttons[0].at(1).toInt(), 0);
    EXPECT_EQ(w.grid.CurrentRow(), 1);
    EXPECT_EQ(moved.count(), 0);

    // X and Y are twips within the cells' area.
    const QPoint at = w.centreOf(2, 1);
    QTest::mouseClick(cells, Qt::LeftButton, Qt::ShiftModifier, at);
    ASSERT_EQ(buttons.count(), 2);
    EXPECT_EQ(buttons[1].at(0).toInt(), 1);
    EXPECT_EQ(buttons[1].at(1).toInt(), 1);
    // Positions are reported in twips, 15 per pixel, measured within the cells' viewport.
    EXPECT_FLOAT_EQ(buttons[1].at(2).toFloat(), float(at.x() * 15));
    EXPECT_FLOAT_EQ(buttons[1].at(3).toFloat(), float(at.y() * 15));
    // A left click moves the current cell whatever the right-click setting is.
    EXPECT_EQ(w.grid.CurrentRow(), 2);

    // Set: the right-clicked cell is current before the button is reported.
    w.grid.SetChangeCellOnRightClick(true);
    int rowWhenReported = -1;
    // Connected after the spies, so it reads CurrentRow at the moment the button is reported.
    QObject::connect(&w.grid, &ZOLDataGrid::GridMouseButton,
                     [&](int, int, float, float) { rowWhenReported = w.grid.CurrentRow(); });
    QTest::mouseClick(cells, Qt::RightButton, Qt::NoModifier, w.centreOf(3, 2));
    EXPECT_EQ(rowWhenReported, 3);
    // At least two moves: the earlier left click already made one.
    ASSERT_GE(moved.count(), 2);
    EXPECT_EQ(moved.last().at(0).toInt(), 3);
    EXPECT_EQ(moved.last().at(1).toInt(), 2);
    QTest::mouseClick(cells, Qt::MiddleButton, Qt::NoModifier, w.centreOf(1, 1));
    // The middle button is reported as 4.
    EXPECT_EQ(buttons.last().at(0).toInt(), 4);
}

// ---- Many rows ------------------------------------------------------------------------

TEST(ZOLDataGrid, ThousandsOfRowsLoadAsOneResetAndLiveWritesTouchOneCell)
{
    Window w;
    w.columns = {{QStringLiteral("#")}, {QStringLiteral("Request Sent")}, {QStringLiteral("Remain")}};
    for (int i = 1; i <= 30000; ++i)
        w.rows.append({i, 0, QStringLiteral(" 0")});
    QAbstractItemModel* m = w.model();
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    w.reload();
    // The whole load comes as one model reset with no change signals, even though the window
    // writes every cell through SetCell during the load.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w.grid.GetCell(30000, 1), QStringLiteral("30000"));

    // A later write changes a single cell and raises exactly one signal, covering just that cell.
    w.grid.SetCell(29999, 3, QStringLiteral(" 1"));
    ASSERT_EQ(changed.count(), 1);
    // Model index (29998, 2) is the grid's row 29999, column 3.
    EXPECT_EQ(changed[0].at(0).toModelIndex(), m->index(29998, 2));
    EXPECT_EQ(changed[0].at(1).toModelIndex(), m->index(29998, 2));
    EXPECT_EQ(w.shown(29999, 3), QStringLiteral(" 1"));
    // The view holds no widget of its own per cell.
    EXPECT_EQ(w.grid.view()->indexWidget(m->index(0, 0)), nullptr);
}

// ---- Output -----------------------------------------------------------------------------

TEST(ZOLDataGrid, OutputGridPrintsHeadingsAndRowsInColumnsAsOneDocument)
{
    RecordedPrinter printer;
    // The device's font is set first so the test can see that printing puts it back.
    printer.device->fontName = QStringLiteral("Before");
    printer.device->fontSize = 12;
    Window w;
    // Name is hidden and so left out of the printout; Key is a password column and prints as
    // stars.
    w.columns = {
        {QStringLiteral("#")},
        {QStringLiteral("Name"), false,
         [](QString&, FieldControlAlign&, bool&, short&, short&, bool& IsVisible, ZOLCollectionPtr&) {
             IsVisible = false;
         }},
        {QStringLiteral("Key"), false,
         [](QString&, FieldControlAlign&, bool& Password, short&, short&, bool&, ZOLCollectionPtr&) {
             Password = true;
         }},
        {QStringLiteral("Processed")},
    };
    w.rows = {{1, QStringLiteral("hidden"), QStringLiteral("abcdef"), 10}, {12, QString(), QString(), 2.5}};
    w.reload();

    EXPECT_EQ(w.grid.OutputGrid(), QString());
    // Each column is as wide as its longest heading or value, with two spaces between columns, and
    // the last column is not padded. For example "#" is 2 wide because of "12", and Key is 6 wide
    // because "abcdef" gives six stars; the dashes under each heading fill that width.
    EXPECT_EQ(printer.texts(), (QStringList{
                                   "#   Key     Processed",
                                   "--  ------  ---------",
                                   "1   ******  10",
                                   "12          2.5",
                               }));
    // The heading line is bold and the rows are not, yet each row line still names a font.
    EXPECT_TRUE(printer.device->lines[0].bold);
    EXPECT_FALSE(printer.device->lines[2].bold);
    EXPECT_FALSE(printer.device->lines[2].fontName.isEmpty());
    // One document for the whole grid, in portrait.
    EXPECT_EQ(printer.device->documents, 1);
    EXPECT_EQ(printer.device->orientation, int(vbPRORPortrait));
    // The shared device's settings are left as found.
    EXPECT_EQ(printer.device->fontName, QStringLiteral("Before"));
    EXPECT_EQ(printer.device->fontSize, 12);
    EXPECT_FALSE(printer.device->fontBold);
}

TEST(ZOLDataGrid, OutputGridStartsANewPageWithItsHeadingsWhenOneIsFull)
{
    RecordedPrinter printer;
    printer.device->scaleHeight = 240 * 5;  // five lines a page
    Window w;
    w.columns = {{QStringLiteral("N")}};
    for (int i = 1; i <= 7; ++i)
        w.rows.append(QList<QVariant>{i});
    w.reload();
    w.grid.OutputGrid();

    QList<int> pages;
    for (const auto& l : printer.device->lines)
        pages << l.page;
    // Each page opens with its heading and dash lines, leaving three rows a page: seven rows fill
    // pages of 3, 3 and 1.
    EXPECT_EQ(printer.texts(), (QStringList{"N", "-", "1", "2", "3", "N", "-", "4", "5", "6", "N", "-", "7"}));
    EXPECT_EQ(pages, (QList<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(printer.device->documents, 1);
}

TEST(ZOLDataGrid, OutputGridTurnsThePageForWideGridsAndPrintsNothingWithoutColumns)
{
    // Notes the orientation each line is printed in.
    struct Device : RecordingPrintDevice {
        // Records the device's orientation as each line is printed, not only at the end.
        QList<int> seen;
        void Print(const QString& text) override
        {
            seen << orientation;
            RecordingPrintDevice::Print(text);
        }
    };
    auto owned = std::make_unique<Device>();
    Device& device = *owned;
    ReplacedSeam printer(printDeviceSeam, std::move(owned));
    Window w;
    for (int c = 0; c < 8; ++c)
        w.columns.append({QString(18, QLatin1Char('a' + c))});  // 8 x 20 characters: wider than portrait
    w.rows = {{1}};
    w.reload();
    w.grid.OutputGrid();
    // Heading, dashes and the one row are all printed in landscape.
    EXPECT_EQ(device.seen, (QList<int>{vbPRORLandscape, vbPRORLandscape, vbPRORLandscape}));
    EXPECT_EQ(device.orientation, int(vbPRORPortrait));  // restored afterwards

    // Two columns fit the portrait width, so the page stays upright.
    w.columns.resize(2);
    w.reload();
    device.seen.clear();
    w.grid.OutputGrid();
    EXPECT_EQ(device.seen, (QList<int>{vbPRORPortrait, vbPRORPortrait, vbPRORPortrait}));

    // A grid never reloaded has no columns: OutputGrid returns empty and starts no document.
    ZOLDataGrid empty;
    const int before = device.documents;
    EXPECT_EQ(empty.OutputGrid(), QString());
    EXPECT_EQ(device.documents, before);
}

TEST(ZOLDataGrid, OutputGridWithoutAPrinterWritesAPdfOfEveryPage)
{
    const QString folder = zoltest::makeDir(QStringLiteral("gridpdf"));
    // The device is built with a check that reports no printer, plus the folder where files are to
    // be written.
    ReplacedSeam noPrinter(printDeviceSeam, std::make_unique<PrintDevice>([] { return false; }, folder));
    Window w;
    w.columns = {{QStringLiteral("#")}, {QStringLiteral("Text")}};
    for (int i = 1; i <= 400; ++i)
        w.rows.append({i, QStringLiteral("row %1").arg(i)});
    w.reload();

    // The return value is the path of the file written; the printer tests above get an empty
    // string.
    const QString file = w.grid.OutputGrid();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.startsWith(folder));
    // Exactly one message box is shown, and its text ends with that path.
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);  // the user is told where
    EXPECT_TRUE(zoltest::dialogs().shown[0].prompt.endsWith(file));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // The file starts with the PDF signature.
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // 400 lines of 8 points do not fit on one page.
    EXPECT_GT(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), 1);
}
