/*
 * Shows a write-off model in two grids: the editable SuperGrid, whose row i + 1 holds model row i,
 * and a one-row FlexGrid of totals kept to the same widths and left column. Grid events become
 * calls on the model, after sync() drops the model's rows if the grid's row count no longer
 * matches. Each change repaints the amount columns and totals. A load that throws falls back to a
 * filter dialog.
 */
#include "settlementui/hxgrid.h"
#include "settlementui/frmjsd.h"

#include "common/enginecontext.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "settlementui/frmjsdhxfilter.h"

#include <QTimer>

namespace {

// Empty rows kept under the data; sync() relies on the grid holding exactly 1 + data rows + this
// many.
constexpr int kBlankRows = 10;
const QColor kInput(255, 255, 255);
const QColor kTotals(224, 224, 224);

} // namespace

HxGrid::HxGrid(SuperGrid *sGrid, FlexGrid *totals, QObject *parent)
    : QObject(parent), m_grid(sGrid), m_totals(totals)
{
    m_totals->setFocusPolicy(Qt::NoFocus);
    InitHxGrid();

    connect(m_grid, &SuperGrid::CellCheck, this, &HxGrid::cellCheck);
    connect(m_grid, &GridBase::DblClick, this, [this](int row, int col) {
        sync();
        // Grid row 0 is the heading, so grid row r is model row r - 1; the heading and the blank
        // rows past the data are ignored.
        if (m_grid->ReadOnly() || row < 1 || row > dataRows())
            return;
        m_model.DblClick(row - 1, col);
        showAmounts();
    });
    // Moving the current cell settles the red lines of the document left.
    connect(m_grid, &GridBase::EnterCell, this, [this] {
        const int row = m_grid->Row();
        // A move within the same row does nothing; InitHxGrid resets m_lastRow to -1 so the first
        // entry afterwards counts. A read-only grid returns without recording the row.
        if (m_grid->ReadOnly() || row == m_lastRow)
            return;
        m_lastRow = row;
        sync();
        if (row >= 1 && row <= dataRows()) {
            m_model.RowColChange(row - 1);
            showAmounts();
        }
    });
    connect(m_grid, &SuperGrid::EditStateChange, this, [this](bool editing) {
        if (!editing)
            return;
        const QString warning = m_model.EditStartWarning(m_grid->Row() - 1);
        if (!warning.isEmpty())
            ShowMsg(warning, MsgStyle::Warning);
    });
    connect(m_grid, &GridBase::MouseUp, this, [this](int button, int, int, int) {
        // Only a left click on the heading row sorts, and only with at least two data rows; the
        // current column is put back after the rows are redrawn.
        if (button != 1 || m_grid->MouseRow() != 0 || dataRows() < 2)
            return;
        const int col = m_grid->Col();
        m_model.SortByColumn(m_grid->MouseCol());
        showRows();
        m_grid->SetCol(col);
    });
    // The totals follow the grid's columns as the user scrolls or widens them.
    connect(m_grid, &GridBase::Scroll, this, &HxGrid::followColumns);
    // Every 50 ms the widths and left column are compared again, so a change that comes without a
    // Scroll signal still reaches the totals.
    auto *timer = new QTimer(this);
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, &HxGrid::followColumns);
    timer->start();
}

void HxGrid::InitHxGrid()
{
    m_model.InitHxGrid();
    m_grid->SetRows(1);
    m_grid->SetCols(HxCol::Count);
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(0);
    m_grid->SetFormatString(QStringLiteral("^单据类型|^单据编号|^产品|^单据关键字|^排序数据|^部门|^业务员|^摘要|^单据日期|"
                                           "^到期日|^产品ID|^iFlag|^金额|^余额|^可享受折扣|^本次折扣|^本次结算|"
                                           "^本次结算(中间币种)|^币种"));
    for (int col = HxCol::Amount; col <= HxCol::Mid; ++col)
        m_grid->SetColAlignment(col, 7);
    m_grid->SetColAlignment(HxCol::Exch, 4);
    for (int col : {int(HxCol::Disc), int(HxCol::Settle), int(HxCol::Mid)})
        m_grid->DefineCol(col, 30, 0, SuperGrid::DecimalInput, 2);
    m_grid->SetRows(1 + kBlankRows);
    m_grid->SetRow(0);
    m_totals->SetCols(HxCol::Count);
    m_totals->SetRows(1);
    m_totals->SetFixedRows(0);
    m_totals->SetFixedCols(0);
    m_totals->SetBackColor(kTotals);
    m_totals->SetTextMatrix(0, 0, QStringLiteral("合计"));
    // One row and no scroll bar of its own: it follows the grid above.
    m_totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One row's height converted from twips plus both frames, so the single totals row shows
    // without scrolling.
    m_totals->setFixedHeight(Twips::toPixels(m_totals->RowHeight(0), m_totals) + 2 * m_totals->frameWidth() + 2);
    applyWidths();
    m_grid->SetLeftCol(0);
    m_grid->SetCol(0);
    m_totals->SetLeftCol(0);
    SumGrid();
    m_lastRow = -1;
}

void HxGrid::applyWidths()
{
    const WriteOffHead &h = m_model.head;
    // Indexes follow the headings above, and a width of 0 keeps a column out of sight: 产品 only
    // with byLine, both discount columns only with dispCurAgio, the middle-currency and currency
    // columns only without bSameHx, and the key, sort, product ID and iFlag columns always.
    const int widths[HxCol::Count] = {1600, 1600, h.byLine ? 2000 : 0, 0, 0, 1600, 1200, 3000, 1200, 1200, 0, 0,
                                      1600, 1600, h.dispCurAgio ? 1200 : 0, h.dispCurAgio ? 1200 : 0, 1600,
                                      h.bSameHx ? 0 : 2000, h.bSameHx ? 0 : 1200};
    for (int col = 0; col < HxCol::Count; ++col) {
        m_grid->SetColWidth(col, widths[col]);
        m_totals->SetColWidth(col, widths[col]);
    }
}

// Every column as wide as its texts and its total, on both grids (the
// totals would otherwise widen the grid back to the opening widths); a
// column the clerk types into as wide as the amount it takes from.
void HxGrid::fitColumns()
{
    m_grid->FitColsToText();
    m_totals->FitColsToText();
    for (int col = 0; col < HxCol::Count; ++col) {
        const int width = std::max(m_grid->ColWidth(col), m_totals->ColWidth(col));
        m_grid->SetColWidth(col, width);
        m_totals->SetColWidth(col, width);
    }
    const std::pair<int, int> typedInto[] = {{HxCol::Disc, HxCol::DiscAvail}, {HxCol::Settle, HxCol::Balance}};
    for (const auto &[typed, from] : typedInto) {
        // A hidden typed column (width 0) stays hidden. E.g. 本次结算 fitted to 1200 beside a 余额 of
        // 1600 becomes 1600 on both grids.
        if (m_grid->ColWidth(typed) > 0 && m_grid->ColWidth(typed) < m_grid->ColWidth(from)) {
            m_grid->SetColWidth(typed, m_grid->ColWidth(from));
            m_totals->SetColWidth(typed, m_grid->ColWidth(from));
        }
    }
}

void HxGrid::SetReadOnly(bool readOnly)
{
    m_grid->SetReadOnly(readOnly);
}

void HxGrid::LoadVouch(const QString &dwCode, bool writeOffState)
{
    // The form's corresponding-document filter, set for this one load.
    for (QObject *o = m_grid; o; o = o->parent()) {
        if (auto *form = qobject_cast<frmJSD *>(o)) {
            m_model.cVouchFilter = form->cVouchFilter;
            m_model.cPreFilter = form->cPreFilter;
            break;
        }
    }
    applyWidths();
    m_grid->SetRedraw(false);
    EngineContext ctx = SessionEngineContext();
    bool failed = false;
    // A load that throws skips FillCancelJsd; the rows the model holds are still shown, and the
    // filter dialog opens only after redraw is back on.
    try {
        m_model.FillCancelVouch(ctx, dwCode, writeOffState);
    } catch (const KdError &) {
        failed = true;
    }
    if (!failed)
        m_model.FillCancelJsd(ctx, dwCode, writeOffState);
    showRows();
    fitColumns();
    m_grid->SetRedraw(true);
    m_grid->WidenWindowToShowColumns();
    if (failed)
        AskHxFilter();
}

void HxGrid::AskHxFilter()
{
    frmJSDHxFilter dialog(m_model.head.side == QLatin1String("AR"), m_grid->window());
    ModalSeam::execDialog(&dialog);
    // A cancelled dialog empties the stored filter and leaves the grid as it is.
    if (!dialog.blnOk) {
        m_model.cHxSql = ViewCondition();
        return;
    }
    // The counterparty code is read before InitHxGrid sets grid and model up again, and the new
    // filter is stored after it, for this reload.
    const QString dw = m_model.cLastDwCode;
    InitHxGrid();
    m_model.cHxSql = dialog.strSql;
    EngineContext ctx = SessionEngineContext();
    try {
        m_model.FillCancelVouch(ctx, dw);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
    }
    showRows();
}

void HxGrid::showRows()
{
    // The caller's redraw state is restored, so inside LoadVouch the grid stays frozen until
    // LoadVouch turns it back on.
    const bool redraw = m_grid->Redraw();
    m_grid->SetRedraw(false);
    m_grid->SetRows(1);
    for (const HxRow &r : m_model.rows) {
        QStringList cells;
        cells.reserve(HxCol::Count);
        for (int col = 0; col < HxCol::Count; ++col)
            cells << r.cell(col);
        m_grid->AddItem(cells.join(QLatin1Char('\t')));
        const int row = m_grid->Rows() - 1;
        if (r.open) {
            for (int col : {int(HxCol::Disc), int(HxCol::Settle), int(HxCol::Mid)})
                m_grid->SetCellBackColor(row, col, kInput);
        }
    }
    m_grid->SetRows(m_grid->Rows() + kBlankRows);
    m_grid->SetRedraw(redraw);
    SumGrid();
}

void HxGrid::showAmounts()
{
    for (int i = 0; i < dataRows(); ++i) {
        const HxRow &r = m_model.rows[i];
        // Only these columns change with edits; a cell already showing the model's text is not
        // written again.
        for (int col = HxCol::DiscAvail; col <= HxCol::Mid; ++col) {
            const QString text = r.cell(col);
            if (m_grid->TextMatrix(i + 1, col) != text)
                m_grid->SetTextMatrix(i + 1, col, text);
        }
    }
    SumGrid();
    emit amountsChanged();
}

void HxGrid::followColumns()
{
    // A total wider than its column widens the column above it.
    for (int col = 0; col < HxCol::Count; ++col) {
        const int grid = m_grid->ColWidth(col), totals = m_totals->ColWidth(col);
        // E.g. grid 1200 under a total of 1600 widens the grid column to 1600; a hidden grid
        // column (0) over a total of 1600 sets the total to 0 instead.
        if (grid > 0 && totals > grid)
            m_grid->SetColWidth(col, totals);
        else if (totals != grid)
            m_totals->SetColWidth(col, grid);
    }
    if (m_totals->LeftCol() != m_grid->LeftCol())
        m_totals->SetLeftCol(m_grid->LeftCol());
}

void HxGrid::sync()
{
    // E.g. with 3 model rows the grid must have 14; any other count means the form reset the grid
    // itself, and the rows are dropped so later row indexes cannot reach past them.
    if (m_grid->Rows() != dataRows() + 1 + kBlankRows)
        m_model.rows.clear();
}

void HxGrid::SumGrid()
{
    const auto sums = m_model.SumGrid();
    // The six sums fill 金额 through 本次结算(中间币种), grouped with two decimals.
    for (int i = 0; i < 6; ++i)
        m_totals->SetTextMatrix(0, HxCol::Amount + i, sums[i].toGroupedString(2));
}

void HxGrid::cellCheck(QString &text, int &cancel, int row, int col)
{
    // Accepted unless a check below sets cancel to 1; the heading and blank rows pass unchecked.
    cancel = 0;
    sync();
    if (row < 1 || row > dataRows())
        return;
    // No discount against money that comes back.
    if (col == HxCol::Disc && m_model.rows[row - 1].noDiscount) {
        // The typed text is swapped for what the cell held, so the discount stays unchanged
        // without refusing the edit.
        text = m_grid->TextMatrix(row, col);
        return;
    }
    const CellCheck check = m_model.ValidateCell(row - 1, col, text);
    for (const QString &error : m_model.takeErrors())
        ShowMsg(error, MsgStyle::Stop);
    if (!check.ok) {
        ShowMsg(check.message, MsgStyle::Warning);
        cancel = 1;
        return;
    }
    // The cell takes the model's own text for the value, and the other amounts and totals follow.
    text = m_model.rows[row - 1].cell(col);
    showAmounts();
}
