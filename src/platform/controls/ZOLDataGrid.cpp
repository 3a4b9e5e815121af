/*
 * ZOLDataGridModel holds the column setups, the rows of cell values and the row colours. A
 * QTableView inside ZOLDataGrid shows them. Reload resets the model and asks the window for data
 * through signals. FetchColumnSetup fills in one column at a time. FetchCellValue(column) lets the
 * handlers write that column's cells through SetCell. Column widths are then fitted. Other members
 * read and write cells, colour rows, move the current cell and print the visible columns as
 * fixed-pitch text. An event filter on the view's viewport turns mouse releases into
 * GridMouseButton.
 */
#include "platform/controls/ZOLDataGrid.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

#include "runtime/AppError.h"
#include "platform/os/EntryGuard.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Keys.h"
#include "platform/os/PrintDevice.h"
#include "runtime/Runtime.h"

namespace zol {

namespace {

constexpr long ErrInvalidArrayIndex = 381;

// Column widths are fitted to the heading and the first rows; measuring
// every row of a long list would make each reload slow.
constexpr int FitSampleRows = 1000;
// These pixels are added to the widest measured text of a fitted column.
constexpr int CellPadding = 12;  // pixels beside the text

// Printed output: a fixed-pitch font, so columns line up with blanks.
constexpr double PrintFontPoints = 8;
// One character advances 0.6 × 8 pt × 20 twips per point, which is 96 twips.
constexpr double PrintCharTwips = 0.6 * PrintFontPoints * 20;  // advance of one character
// Columns are cut to this many characters; widths stop growing once they reach it.
constexpr int MaxPrintedWidth = 60;                             // characters of one column
const QString ColumnGap = QStringLiteral("  ");

// Any value other than right-justify or centre falls back to left. The text is always centred
// vertically.
Qt::Alignment qtAlignment(int align)
{
    switch (align) {
    case zfaRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case zfaCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A value of a column's extra parameters, when the window gave one.
std::optional<QVariant> extra(const ZOLCollectionPtr& params, const QString& key)
{
    // The empty optional means "not given", so callers keep their defaults. A value that is
    // present is used even when it is empty.
    if (!params || !params->Exists(key))
        return std::nullopt;
    return params->Item(key);
}

}  // namespace

// ---- The model -------------------------------------------------------------------

struct GridColumn {
    // The fields up to tagList are filled by the window's FetchColumnSetup handler.
    QString name;
    FieldControlType type = zfcTextBox;
    QString comboMaskList;
    FieldControlAlign align = zfaLeftJustify;
    bool password = false;
    bool displayOnly = false;
    // Extra pixels' worth of twips added to a fitted column's width; see fitColumns.
    short adtlWidth = 0;
    // 0 means no limit on edited text; see setData.
    short maxLen = 0;
    bool visible = true;
    bool isDate = false;
    QString tagList;
    ZOLCollectionPtr extraParams;
    // Read from the extra parameters.
    std::optional<QFont> cellFont;
    std::optional<QFont> headerFont;
    // A value from ColFixedWidth is clamped to 0 or more, so -1 only ever means "fit to contents".
    int fixedWidth = -1;     // twips; -1: fitted
    int headerJustify = -1;  // -1: the header's own
};

class ZOLDataGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    QList<GridColumn> columns;
    // Rows may be shorter than the column count; value() treats the missing cells as empty.
    QList<QList<QVariant>> cells;  // [row][column]; a row holds what was written to it
    // Keys are 0-based rows. An entry survives a reload only while its row still exists.
    QHash<int, QColor> colors;     // by row
    // Set between beginReset and endReset. write, setColumns and setRows then change the lists
    // without notifying the view, and endResetModel refreshes everything at once.
    bool resetting = false;        // inside a reset: no per-change notifications

    // An invalid variant reads as "". Any other value goes through vb::CStr.
    static QString textOf(const QVariant& v) { return v.isValid() ? vb::CStr(v) : QString(); }

    // The row must exist, because only the column is range-checked here.
    QVariant value(int row, int column) const
    {
        const QList<QVariant>& r = cells[row];
        return column < r.size() ? r[column] : QVariant();
    }
    QString text(int row, int column) const { return textOf(value(row, column)); }
    QString shown(int row, int column) const
    {
        const QString t = text(row, column);
        // Password columns show one "*" per character, so "abc" shows as "***". Fitting and
        // printing use this masked text too.
        return columns[column].password ? QString(t.size(), QLatin1Char('*')) : t;
    }

    void beginReset()
    {
        beginResetModel();
        resetting = true;
    }
    void endReset()
    {
        resetting = false;
        endResetModel();
    }

    void write(int row, int column, const QVariant& v)
    {
        // Writing past the last column adds plain columns up to this one. For example, writing
        // column index 4 into 3 columns makes 5 columns.
        if (column >= columns.size())
            setColumns(column + 1);
        QList<QVariant>& r = cells[row];
        // The row grows only as far as the cell written; the cells in between stay invalid and
        // read as "".
        if (r.size() <= column)
            r.resize(column + 1);
        r[column] = v;
        // Outside a reset, only the one cell is reported as changed.
        if (!resetting) {
            const QModelIndex i = index(row, column);
            emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
        }
    }

    // Columns added are plain; columns taken away lose their cells on the
    // next reset (cells past the last column are never shown).
    void setColumns(int n)
    {
        const int old = int(columns.size());
        if (n == old)
            return;
        // During a reset the list simply resizes, because endResetModel will announce the new
        // shape.
        if (resetting) {
            columns.resize(n);
        } else if (n > old) {
            beginInsertColumns({}, old, n - 1);
            columns.resize(n);
            endInsertColumns();
        } else {
            beginRemoveColumns({}, n, old - 1);
            columns.resize(n);
            endRemoveColumns();
        }
    }

    void setRows(int n)
    {
        const int old = int(cells.size());
        if (n == old)
            return;
        if (resetting) {
            cells.resize(n);
        } else if (n > old) {
            beginInsertRows({}, old, n - 1);
            cells.resize(n);
            endInsertRows();
        } else {
            beginRemoveRows({}, n, old - 1);
            cells.resize(n);
            endRemoveRows();
        }
        // Colours of rows that no longer exist are dropped. Shrinking to 5 rows removes colours
        // keyed 5 and above.
        if (n < old)
            dropColorsFrom(n);
    }

    void dropColorsFrom(int row)
    {
        for (auto it = colors.begin(); it != colors.end();)
            it = it.key() >= row ? colors.erase(it) : std::next(it);
    }

    // A table has no child rows, so any valid parent has none.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(cells.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(columns.size());
    }

    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid())
            return {};
        const GridColumn& c = columns[i.column()];
        switch (role) {
        case Qt::DisplayRole:
            return shown(i.row(), i.column());
        case Qt::EditRole:
            return text(i.row(), i.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(qtAlignment(c.align));
        case Qt::BackgroundRole: {
            const auto found = colors.constFind(i.row());
            return found == colors.constEnd() ? QVariant() : QVariant(*found);
        }
        case Qt::FontRole:
            return c.cellFont ? QVariant(*c.cellFont) : QVariant();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical)
            return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
        if (section < 0 || section >= columns.size())
            return {};
        const GridColumn& c = columns[section];
        switch (role) {
        case Qt::DisplayRole:
            return c.name;
        case Qt::FontRole:
            return c.headerFont ? QVariant(*c.headerFont) : QVariant();
        case Qt::TextAlignmentRole:
            // A header justification below 0 returns nothing, leaving the header's own alignment.
            return c.headerJustify < 0 ? QVariant() : QVariant::fromValue(qtAlignment(c.headerJustify));
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(i);
        // Every cell is editable except those in display-only columns.
        if (i.isValid() && !columns[i.column()].displayOnly)
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& i, const QVariant& v, int role) override
    {
        if (!i.isValid() || role != Qt::EditRole || columns[i.column()].displayOnly)
            return false;
        QString t = v.toString();
        // Edited text is cut to the column's maxLen; with 5, "abcdefg" is stored as "abcde".
        if (columns[i.column()].maxLen > 0)
            t.truncate(columns[i.column()].maxLen);
        // The text is stored as a string and reported through write's dataChanged, since no reset
        // is running during an edit.
        write(i.row(), i.column(), t);
        return true;
    }
};

// ---- The grid ----------------------------------------------------------------------

ZOLDataGrid::ZOLDataGrid(QWidget* parent)
    : ZOLControl(parent), m_model(new ZOLDataGridModel(this)), m_view(new QTableView(this))
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
    setFocusProxy(m_view);

    m_view->setModel(m_model);
    m_view->setWordWrap(false);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Fixed row heights: a view that measures every row is slow on long lists.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height, the font's height plus 4 pixels. SetGridFont recomputes it.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    m_view->horizontalHeader()->setHighlightSections(false);
    // The filter watches the viewport, where the mouse events arrive; see eventFilter.
    m_view->viewport()->installEventFilter(this);

    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index, such as after a reset, raises no event. Other changes
                // report 1-based row and column.
                if (current.isValid())
                    Guarded([&] { emit CurrentCellChanged(current.row() + 1, current.column() + 1); });
            });
}

ZOLDataGrid::~ZOLDataGrid() = default;

int ZOLDataGrid::RowCount() const
{
    return m_model->rowCount();
}

void ZOLDataGrid::SetRowCount(int rows)
{
    if (rows < 0 || rows > MaxRows)
        vb::Raise(vb::ErrInvalidPropertyValue);
    // Rows that remain keep their cells. Added rows start empty, and removed rows lose their
    // colours.
    m_model->setRows(rows);
}

int ZOLDataGrid::CurrentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    // 0 means no current cell.
    return i.isValid() ? i.row() + 1 : 0;
}

void ZOLDataGrid::Reload(int columnsPlusOne, int rows)
{
    // columnsPlusOne is the column count plus one. A value of 4 means 3 columns, and 1 means none.
    if (columnsPlusOne < 1 || columnsPlusOne > MaxColumns + 1 || rows < 0 || rows > MaxRows)
        vb::Raise(vb::ErrInvalidPropertyValue);
    m_pendingColumns = columnsPlusOne - 1;
    m_pendingRows = rows;
    m_reloadPending = true;
    // A handler may call Reload while its setup or cell signal is running. The new counts are
    // stored, m_reloadPending makes the loops below stop, and the outer loop starts again.
    if (m_reloading)
        return;  // the running reload starts over with these counts

    // The destructor closes the reset and clears the flags even when a handler's error unwinds out
    // of the loop. Without it, the model would stay in a reset for good.
    struct Finish {
        ZOLDataGrid* grid;
        ~Finish()
        {
            grid->m_model->endReset();
            grid->m_reloading = false;
            grid->m_reloadPending = false;
        }
    };
    m_reloading = true;
    m_model->beginReset();
    {
        Finish finish{this};
        while (m_reloadPending) {
            m_reloadPending = false;
            const int columns = m_pendingColumns;
            // Every column is replaced by a default one, and every row by an empty one, before the
            // handlers are asked again.
            m_model->columns = QList<GridColumn>(columns);
            m_model->cells = QList<QList<QVariant>>(m_pendingRows);
            // Row colours are kept for rows that survive the reload.
            m_model->dropColorsFrom(m_pendingRows);

            for (int c = 1; c <= columns && !m_reloadPending; ++c) {
                GridColumn col;
                col.extraParams = ZOLCollection::New();
                // number is passed as a copy, so a handler that changes its argument cannot change
                // the loop.
                int number = c;
                emit FetchColumnSetup(number, col.name, col.type, col.comboMaskList, col.align, col.password,
                                      col.displayOnly, col.adtlWidth, col.maxLen, col.visible, col.isDate,
                                      col.tagList, col.extraParams);
                // The loop stops if a nested Reload was requested, or if the column list no longer
                // reaches column c.
                if (m_reloadPending || c > m_model->columns.size())
                    break;
                // A FontName starts from the grid's font and may carry a FontSize too. A FontSize
                // on its own only resizes the grid's font. Either way the font is fixed when the
                // reload runs.
                if (const auto name = extra(col.extraParams, QStringLiteral("FontName"))) {
                    QFont f = m_view->font();
                    f.setFamily(name->toString());
                    if (const auto size = extra(col.extraParams, QStringLiteral("FontSize")))
                        f.setPointSizeF(vb::CDbl(*size));
                    col.cellFont = f;
                } else if (const auto size = extra(col.extraParams, QStringLiteral("FontSize"))) {
                    QFont f = m_view->font();
                    f.setPointSizeF(vb::CDbl(*size));
                    col.cellFont = f;
                }
                const auto headerName = extra(col.extraParams, QStringLiteral("HeaderFontName"));
                const auto headerSize = extra(col.extraParams, QStringLiteral("HeaderFontSize"));
                // Header fonts start from the header's present font and take whichever of name and
                // size are given.
                if (headerName || headerSize) {
                    QFont f = m_view->horizontalHeader()->font();
                    if (headerName)
                        f.setFamily(headerName->toString());
                    if (headerSize)
                        f.setPointSizeF(vb::CDbl(*headerSize));
                    col.headerFont = f;
                }
                if (const auto width = extra(col.extraParams, QStringLiteral("ColFixedWidth")))
                    col.fixedWidth = std::max(0, vb::CLng(*width));
                if (const auto justify = extra(col.extraParams, QStringLiteral("HeaderJustify")))
                    col.headerJustify = vb::CLng(*justify);
                m_model->columns[c - 1] = std::move(col);
            }
            // The handlers of FetchCellValue(c) fill column c, normally through SetCell. Their
            // writes send no per-cell notifications during the reset.
            for (int c = 1; c <= columns && !m_reloadPending; ++c)
                emit FetchCellValue(c);
        }
    }
    // Widths are fitted only after the reset has ended and no nested reload is waiting. An error
    // leaving a handler skips the fitting.
    fitColumns();
}

void ZOLDataGrid::fitColumns()
{
    // At most the first 1000 rows are measured.
    const int rows = std::min(m_model->rowCount(), FitSampleRows);
    const QFont headerFont = m_view->horizontalHeader()->font();
    for (int c = 0; c < m_model->columns.size(); ++c) {
        const GridColumn& col = m_model->columns[c];
        // Hidden columns keep their width; they only change visibility.
        m_view->setColumnHidden(c, !col.visible);
        if (!col.visible)
            continue;
        if (col.fixedWidth >= 0) {
            // A fixed width is in twips and ignores the column's contents.
            m_view->setColumnWidth(c, TwipsToPixels(col.fixedWidth));
            continue;
        }
        const QFontMetrics cellMetrics(col.cellFont ? *col.cellFont : m_view->font());
        const QFontMetrics nameMetrics(col.headerFont ? *col.headerFont : headerFont);
        int width = nameMetrics.horizontalAdvance(col.name);
        for (int r = 0; r < rows; ++r)
            width = std::max(width, cellMetrics.horizontalAdvance(m_model->shown(r, c)));
        // The width is the widest of the heading and the sampled cells, plus 12 pixels, plus
        // adtlWidth when it is positive. A column of 40-pixel text with adtlWidth 0 gets 52
        // pixels.
        m_view->setColumnWidth(c, width + CellPadding + std::max(0, TwipsToPixels(col.adtlWidth)));
    }
}

void ZOLDataGrid::SetCell(int row, int column, const QVariant& value)
{
    // The column is checked against the grid's limit rather than the present count, because write
    // adds columns as needed.
    if (column < 1 || column > MaxColumns)
        vb::Raise(ErrInvalidArrayIndex);
    // A row outside the grid is ignored without an error, unlike a bad column.
    if (row < 1 || row > m_model->rowCount())
        return;
    m_model->write(row - 1, column - 1, value);
}

void ZOLDataGrid::checkCell(int row, int column) const
{
    // Reads and moves are limited to the cells that exist now; anything else raises 381.
    if (row < 1 || row > m_model->rowCount() || column < 1 || column > m_model->columnCount())
        vb::Raise(ErrInvalidArrayIndex);
}

QString ZOLDataGrid::GetCell(int row, int column) const
{
    checkCell(row, column);
    return m_model->text(row - 1, column - 1);
}

void ZOLDataGrid::SetRowColor(int row, long color)
{
    if (row < 1 || row > m_model->rowCount())
        vb::Raise(ErrInvalidArrayIndex);
    if (color < 0 || color > 0xFFFFFF)
        vb::Raise(vb::ErrInvalidPropertyValue);
    // The colour's low byte is red, the next byte green and the third blue. For example, 0x0000FF
    // is pure red and 0xFF0000 is pure blue.
    m_model->colors.insert(row - 1, QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
    // The whole row is repainted for the new background; with no columns there is nothing to
    // repaint.
    if (m_model->columnCount() > 0)
        emit m_model->dataChanged(m_model->index(row - 1, 0), m_model->index(row - 1, m_model->columnCount() - 1),
                                  {Qt::BackgroundRole});
}

void ZOLDataGrid::ResetColors()
{
    // With no colours set, the view is not asked to repaint.
    if (m_model->colors.isEmpty())
        return;
    m_model->colors.clear();
    if (m_model->rowCount() > 0 && m_model->columnCount() > 0)
        emit m_model->dataChanged(m_model->index(0, 0),
                                  m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1),
                                  {Qt::BackgroundRole});
}

void ZOLDataGrid::GotoCell(int row, int column)
{
    checkCell(row, column);
    const QModelIndex i = m_model->index(row - 1, column - 1);
    // Moving the current cell raises CurrentCellChanged through the constructor's connection.
    m_view->setCurrentIndex(i);
    m_view->scrollTo(i);
}

QString ZOLDataGrid::OutputGrid()
{
    QList<int> columns;
    for (int c = 0; c < m_model->columns.size(); ++c)
        if (m_model->columns[c].visible)
            columns.append(c);
    if (columns.isEmpty())
        return {};

    const int rows = m_model->rowCount();
    QList<int> widths;
    for (int c : columns) {
        // A column is as wide as its longest heading or shown value, capped at 60. Scanning stops
        // once the cap is reached. Heading "Qty" with values "12" and "1500" gives 4.
        qsizetype w = m_model->columns[c].name.size();
        for (int r = 0; r < rows && w < MaxPrintedWidth; ++r)
            w = std::max(w, m_model->shown(r, c).size());
        widths.append(int(std::min<qsizetype>(w, MaxPrintedWidth)));
    }
    const auto line = [&](const std::function<QString(int)>& textOf) {
        QString out;
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += ColumnGap;
            // Each text is cut to its column's width and padded with blanks. Trailing blanks of
            // the whole line are then trimmed.
            out += textOf(columns[i]).left(widths[i]).leftJustified(widths[i]);
        }
        return vb::RTrim(out);
    };
    const QString heading = line([&](int c) { return m_model->columns[c].name; });
    QString ruler;
    for (int i = 0; i < columns.size(); ++i)
        ruler += (i > 0 ? ColumnGap : QString()) + QString(widths[i], QLatin1Char('-'));

    PrintDevice& printer = printDevice();
    // The device is shared with screen printing: leave its settings as found.
    struct Restore {
        PrintDevice& p;
        // The members are read from the device as the object is built, so the settings it restores
        // are the ones it found.
        int orientation = p.Orientation();
        QString fontName = p.FontName();
        double fontSize = p.FontSize();
        bool fontBold = p.FontBold();
        ~Restore()
        {
            p.SetFontName(fontName);
            p.SetFontSize(fontSize);
            p.SetFontBold(fontBold);
            p.SetOrientation(orientation);
        }
    } restore{printer};

    printer.SetOrientation(vbPRORPortrait);
    // The ruler plus one character is priced at 96 twips per character. A 100-character ruler
    // needs 9696 twips, and the page turns to landscape when that exceeds the portrait width.
    if ((ruler.size() + 1) * PrintCharTwips > printer.ScaleWidth())
        printer.SetOrientation(vbPRORLandscape);
    printer.SetFontName(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    printer.SetFontSize(PrintFontPoints);

    double lineTwips = 0;
    // lineTwips keeps the tallest line printed so far. That height decides when the next line
    // would overflow the page.
    const auto print = [&](const QString& text, bool bold) {
        printer.SetFontBold(bold);
        const double before = printer.CurrentY();
        printer.Print(text);
        lineTwips = std::max(lineTwips, printer.CurrentY() - before);
    };
    print(heading, true);
    print(ruler, false);
    for (int r = 0; r < rows; ++r) {
        // Before a row would pass the bottom, a new page starts, and the heading and ruler are
        // repeated there.
        if (printer.CurrentY() + lineTwips > printer.ScaleHeight()) {
            printer.NewPage();
            print(heading, true);
            print(ruler, false);
        }
        print(line([&](int c) { return m_model->shown(r, c); }), false);
    }
    return EndPrintDocument(printer);
}

QFont ZOLDataGrid::GridFont() const
{
    return m_view->font();
}

void ZOLDataGrid::SetGridFont(const QFont& font)
{
    m_view->setFont(font);
    // Rows have fixed heights, so the row height follows the new font. Column widths stay as they
    // are until the next Reload fits them.
    m_view->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
}

QFont ZOLDataGrid::HeaderFont() const
{
    return m_view->horizontalHeader()->font();
}

void ZOLDataGrid::SetHeaderFont(const QFont& font)
{
    m_view->horizontalHeader()->setFont(font);
}

void ZOLDataGrid::SetFocus()
{
    m_view->setFocus(Qt::OtherFocusReason);
}

bool ZOLDataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view->viewport())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons reach the view untouched.
        if (mouse->button() != Qt::RightButton)
            return false;
        // The view would make the cell current on any button; a right click
        // does so only when the grid is set to.
        if (m_changeCellOnRightClick) {
            const QModelIndex i = m_view->indexAt(mouse->position().toPoint());
            if (i.isValid())
                m_view->setCurrentIndex(i);
        }
        // The right-button press is consumed, so the view never sees it.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        int button = 0;
        // The family's button codes are 1 for left, 2 for right and 4 for middle. Other buttons
        // raise no event.
        switch (mouse->button()) {
        case Qt::LeftButton:
            button = 1;
            break;
        case Qt::RightButton:
            button = 2;
            break;
        case Qt::MiddleButton:
            button = 4;
            break;
        default:
            return false;
        }
        // The release position, in viewport pixels, is reported in twips.
        const QPointF at = mouse->position() * TwipsPerPixel;
        Guarded([&] {
            emit GridMouseButton(button, VbShiftState(mouse->modifiers()), float(at.x()), float(at.y()));
        });
    }
    // Releases are not consumed, so the view still completes its own handling.
    return false;
}

}  // namespace zol
