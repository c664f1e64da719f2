/*
 * Lists the documents that match a filter in a grid with a mark column, loading rows in pages
 * through a VouchListReader and keeping a totals row as the last row. Each toolbar action, whether
 * clicked or reached through a key, goes to command(), which first drops the open reader so that
 * no old read snapshot is held while the command writes. The state shared by LoadVData, fetchRows
 * and SetHJ is m_reader, m_lastKey, m_more, m_fetched, m_fetchedSums and the query's aggregate
 * m_totals. The totals row adds the loaded rows to the aggregate's share of the rows not yet
 * loaded. Audit, cancel audit and delete act on the marked rows (or on the current row), compare
 * each row with the stamp recorded in m_shown when it was listed, then reread the row and show a
 * summary.
 */
#include "documentsui/frmvouch.h"
#include "documentsui/listprint.h"

#include "common/archivelookups.h"
#include "commonui/clstask.h"
#include "commonui/gridfetch.h"
#include "commonui/msgbox.h"
#include "commonui/uihelpers.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "commonui/progressdialog.h"
#include "commonui/resultdialogs.h"
#include "commonui/toolbuttons.h"
#include <QProgressDialog>
#include <utility>
#include "common/vouchkinds.h"
#include "common/helddocument.h"
#include "common/vouchlocks.h"
#include "documents/documentlookups.h"
#include "documents/documentsave.h"
#include "documentsui/cardrules.h"
#include "documentsui/frmlocate.h"
#include "documentsui/frmvouchtj.h"
#include "kit/taskservice.h"
#include "ledger/batchposting.h"
#include "platform/controls/controlunits.h"
#include "host/windowregistry.h"
#include "platform/controls/flexgrid.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The text in the second column that marks the totals row; lastDocumentRow, fetchRows and SetHJ
// find that row by this text alone.
const QString kTotal = QStringLiteral("合计");

// One toolbar button. key is the action's object name and the word command() dispatches on.
// TBReDraw applies caption and tip. separatorAfter names a separator added after the button, or is
// null for none.
struct VouchButton
{
    const char *key;
    const char *caption;
    const char *tip;
    const char *separatorAfter;
};

// Table order is toolbar order. PrintSet has an empty caption, so TBReDraw gives it an icon
// instead. RefreshButtons looks up the separator named S1.
const VouchButton kVouchButtons[] = {
    {"PrintSet", "", "设置", nullptr},
    {"Print", "打印", "打印", nullptr},
    {"Preview", "预览", "打印预览", nullptr},
    {"Output", "输出", "输出", "S1"},
    {"Add", "增加", "增加", nullptr},
    {"Delete", "删除", "删除", "S2"},
    {"Filter", "过滤", "过滤", nullptr},
    {"Locate", "定位", "定位", nullptr},
    {"Vouch", "单据", "单据", nullptr},
    {"Refresh", "刷新", "刷新", "S3"},
    {"SelectAll", "全选", "全选", nullptr},
    {"CancelAll", "全消", "全消", nullptr},
    {"Sign", "审核", "审核", nullptr},
    {"CancelSign", "弃审", "弃审", "S4"},
    {"Help", "帮助", "帮助", nullptr},
    {"Quit", "退出", "退出", nullptr},
};

// An invalid date, such as a null one, gives an empty cell.
QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// A listed row's key in frmVouch::m_shown.
QString listedKey(const QString &typeName, const QString &number)
{
    // The tab keeps two different pairs apart: type "A1" with number "2" gives "A1\t2", and type
    // "A" with number "12" gives "A\t12".
    return typeName + QLatin1Char('\t') + number;
}

// A cell amount; an empty or unreadable cell counts as nothing.
Money cellAmount(const QString &text)
{
    // ListAmountValue reports through ok whether the text could be read.
    bool ok = false;
    const Money amount = ListAmountValue(text, &ok);
    return ok ? amount : Money();
}

} // namespace

// Builds one action per table entry and then lays out the title, the count and the grid.
// WA_DeleteOnClose deletes the window once it closes, so the destructor runs then. The closing
// RefreshButtons sets each button for a grid that has no rows yet.
frmVouch::frmVouch(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmVouch"));
    setWindowTitle(QStringLiteral("单据处理"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContextID", gSession.isReceivables() ? 34002001 : 35002001);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Toolbar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Toolbar1, &QWidget::customContextMenuRequested, this, &frmVouch::popupToolbarMenu);
    for (const VouchButton &b : kVouchButtons) {
        const QString key = QLatin1String(b.key);
        QAction *action = Toolbar1->addAction(QString());
        action->setObjectName(key);
        // The key is captured by value, so each action dispatches its own word to command().
        connect(action, &QAction::triggered, this, [this, key] { command(key); });
        if (b.separatorAfter)
            Toolbar1->addSeparator()->setObjectName(QLatin1String(b.separatorAfter));
    }
    // Must run after every action exists, because it finds each one by its object name.
    TBReDraw();

    Label1 = new QLabel(QStringLiteral("单据明细表"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont title = Label1->font();
    title.setPointSizeF(title.pointSizeF() * 1.6);
    title.setBold(true);
    Label1->setFont(title);
    Label1->setAlignment(Qt::AlignCenter);
    lblNum = new QLabel(QStringLiteral("张数"), this);
    lblNum->setObjectName(QStringLiteral("lblNum"));
    txtNum = new QLineEdit(this);
    txtNum->setObjectName(QStringLiteral("txtNum"));
    txtNum->setReadOnly(true);
    txtNum->setFocusPolicy(Qt::NoFocus);
    txtNum->setMaximumWidth(90);

    Grid = new FlexGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    setupGrid();
    connect(Grid, &FlexGrid::DblClick, this, &frmVouch::gridDoubleClicked);
    // Entering a cell both re-enables the buttons for the new row and may load more rows;
    // scrolling may load more rows too.
    connect(Grid, &FlexGrid::EnterCell, this, &frmVouch::RefreshButtons);
    connect(Grid, &FlexGrid::EnterCell, this, &frmVouch::fetchIfNear);
    connect(Grid, &FlexGrid::Scroll, this, &frmVouch::fetchIfNear);
    // Enter on a row opens its card; Del deletes, as the form's key does.
    connect(Grid, &FlexGrid::KeyDown, this, [this](int &code, int shift) {
        if (shift != 0)
            return;
        if (code == KeyCode::Return && isDocumentRow(Grid->Row())) {
            code = 0;
            press(QStringLiteral("Vouch"));
        } else if (code == KeyCode::Delete) {
            code = 0;
            press(QStringLiteral("Delete"));
        } else if (code == KeyCode::Space && isDocumentRow(Grid->Row())) {
            // marks by keys too, as a double-click on the mark column does
            code = 0;
            // The same path as a double-click on the mark column: it toggles the mark and
            // refreshes the buttons.
            gridDoubleClicked(Grid->Row(), ColMark);
        }
    });

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(lblNum);
    countRow->addWidget(txtNum);
    countRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Toolbar1);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(6, 4, 6, 6);
    body->addWidget(Label1);
    body->addLayout(countRow);
    body->addWidget(Grid, 1);
    layout->addLayout(body, 1);
    // Starting size only; showColumns may widen the window once the first list is in.
    resize(1000, 600);
    RefreshButtons();
}

frmVouch::~frmVouch()
{
    // closeEvent normally ends the list's rights task and sets m_taskEnded; this ends it only when
    // the window went away without that, so the task ends once.
    if (!m_taskEnded)
        TaskEnd(gSession.cFlag + QStringLiteral("0501"));
}

// Returns the first visible top-level list it finds, or null when none is visible. A hidden
// instance is never returned.
frmVouch *frmVouch::openList()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *list = qobject_cast<frmVouch *>(w);
        if (list && list->isVisible())
            return list;
    }
    return nullptr;
}

frmVouch *frmVouch::create(QWidget *parent)
{
    return new frmVouch(parent);
}

// The extra date column exists only outside receivables and only while purchasing is started. It
// is the last of the 14 columns in setupGrid.
bool frmVouch::hasDateColumn() const
{
    return !gSession.isReceivables() && gSession.bPUStarted;
}

void frmVouch::setupGrid()
{
    // Widths in twips; the auditor and number columns fit a four-character
    // name and a ten-digit number.
    static const struct
    {
        const char *heading;
        int width;
        int align;   // 1 left, 4 centre, 7 right
    } columns[] = {{"选择标志", 1000, 4}, {"审核人", 1100, 1},   {"单据类型", 1600, 1}, {"单据编号", 1500, 1},
                   {"单据日期", 1200, 1}, {"供应商", 2000, 1},  {"币种", 800, 1},      {"原币金额", 1600, 7},
                   {"本币金额", 1600, 7}, {"原币余额", 1600, 7}, {"本币余额", 1600, 7}, {"部门", 1600, 1},
                   {"业务员", 800, 1},    {"报销日期", 1200, 1}};
    // Without the date column the grid has 13 columns and the last heading is never set.
    const int count = hasDateColumn() ? 14 : 13;
    Grid->SetRows(1);
    Grid->SetCols(count);
    Grid->SetFixedRows(1);
    // The first three columns (mark, auditor and type) are the fixed ones; the auditor column then
    // carries the totals marker.
    Grid->SetFixedCols(3);
    Grid->SetSelectionMode(1);
    Grid->SetHighLight(1);
    Grid->SetFocusRect(0);
    Grid->SetAllowUserResizing(1);
    Grid->SetBackColorFixed(palette().color(QPalette::Window));
    for (int col = 0; col < count; ++col) {
        QString heading = QString::fromUtf8(columns[col].heading);
        // Receivables list customers, so this column's heading changes from supplier to customer.
        if (col == ColDwName && gSession.isReceivables())
            heading = QStringLiteral("客户");
        Grid->SetTextMatrix(0, col, heading);
        Grid->SetColWidth(col, columns[col].width);
        Grid->SetColAlignment(col, columns[col].align);
        // The fixed columns' alignment also holds for their cells, which read from the left.
        Grid->SetFixedAlignment(col, col == ColAuditor || col == ColTypeName ? 1 : 4);
    }
}

// Sets each button's caption and tooltip from the table. popupToolbarMenu later decides from the
// Print button's text whether captions are shown.
void frmVouch::TBReDraw()
{
    for (const VouchButton &b : kVouchButtons) {
        QAction *action = button(QLatin1String(b.key));
        action->setText(QString::fromUtf8(b.caption));
        action->setToolTip(QString::fromUtf8(b.tip));
    }
    // A button without caption still needs something to click.
    button(QStringLiteral("PrintSet"))->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
}

QAction *frmVouch::button(const QString &key) const
{
    // QToolBar::addAction makes the toolbar the parent of its actions and separators, so a search
    // of direct children finds them by key. An unknown key gives null.
    return Toolbar1->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

bool frmVouch::isDocumentRow(int row) const
{
    // Document rows lie between the fixed rows and the totals row, so neither header nor totals
    // count.
    return row >= Grid->FixedRows() && row <= lastDocumentRow();
}

// With no documents this gives FixedRows() - 1, so loops from FixedRows() to it run zero times.
// Example: one fixed row, five rows in all, totals in row 4: the result is 3.
int frmVouch::lastDocumentRow() const
{
    // The totals row is the last one whenever a document is listed.
    int last = Grid->Rows() - 1;
    if (last >= Grid->FixedRows() && Grid->TextMatrix(last, ColAuditor) == kTotal)
        --last;
    return last;
}

void frmVouch::fillRow(int row, const VouchListRow &r)
{
    // The cells run from the auditor column on; a null auditor gives an empty cell.
    const QString cells[] = {r.cCheckMan.isNull() ? QString() : r.cCheckMan.toString(),
                             r.cTypeName,
                             r.cVouchID,
                             dateText(r.dVouchDate),
                             r.cDwName,
                             r.cexch_name,
                             ListAmountText(r.iAmount_f),
                             ListAmountText(r.iAmount),
                             ListAmountText(r.iRAmount_f),
                             ListAmountText(r.iRAmount),
                             r.cDepName,
                             r.cPersonName,
                             dateText(r.dSDate)};
    // The loop stops at the grid's last column, so the trailing date cell is left out when the
    // date column is absent.
    const int last = qMin(Grid->Cols(), int(ColSDate) + 1);
    for (int col = ColAuditor; col < last; ++col)
        Grid->SetTextMatrix(row, col, cells[col - ColAuditor]);
    // Records the row's stamp as it was read; listedWatch later compares the stored document with
    // it. A reread of the row overwrites the stamp.
    m_shown.insert(listedKey(r.cTypeName, r.cVouchID), r.shown);
}

// Builds the watch from the grid's type name and number, not from the stored document, so a row
// that was never read gets no stamp.
HeldDocument frmVouch::listedWatch(int row, const QString &type, const QVariant &id) const
{
    EngineContext ctx = SessionEngineContext();
    const QString typeName = Grid->TextMatrix(row, ColTypeName);
    const QString number = Grid->TextMatrix(row, ColVouchID);
    // a row never read has no stamp, and reads as changed
    return WatchListedVouch(ctx, type, id, number, m_shown.value(listedKey(typeName, number)));
}

namespace {

// Rows a fetch adds: a few screens, so that scrolling rarely waits.
constexpr int kPage = 500;

} // namespace

// Starts a new list: clears every paging field, empties the grid, reads the aggregate, loads the
// first rows and then puts the cursor back on the document it was on.
void frmVouch::LoadVData()
{
    // Reloaded after an audit in the card: the user stays on the document.
    const int keptRow = Grid->Row();
    QString keptType, keptNumber;
    if (isDocumentRow(keptRow)) {
        keptType = Grid->TextMatrix(keptRow, ColTypeName);
        keptNumber = Grid->TextMatrix(keptRow, ColVouchID);
    }
    m_reader.reset();
    m_more = false;
    m_fetched = 0;
    m_lastKey.reset();
    m_totals = VouchListTotals();
    m_shown.clear();
    for (Money &sum : m_fetchedSums)
        sum = Money();
    Grid->SetRows(Grid->FixedRows());
    // Lets the emptied grid repaint before the queries run, without taking the user's clicks or
    // keys in the meantime.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    {
        WaitCursor wait;
        EngineContext ctx = SessionEngineContext();
        try {
            m_totals = Ap_Proc_VouchTotals(ctx, filter);
            // Paging starts only when the aggregate counts any rows. If the aggregate fails,
            // m_more stays false and fetchRows loads nothing.
            m_more = m_totals.count > 0;
        } catch (const KdError &e) {
            ShowMsg(e.description(), MsgStyle::Stop);
        }
        // Loads enough rows to reach the kept row. Example: kept row 1200 loads 1700 rows, while a
        // new list loads 500.
        fetchRows(qMax(kPage, keptRow + kPage));
        if (Grid->Rows() > Grid->FixedRows()) {
            int current = Grid->FixedRows();
            if (!keptNumber.isEmpty()) {
                // If the document is no longer listed, the cursor goes to the same row index,
                // capped at the last document row.
                current = qMin(keptRow, lastDocumentRow());
                for (int row = Grid->FixedRows(); row <= lastDocumentRow(); ++row) {
                    if (Grid->TextMatrix(row, ColVouchID) == keptNumber
                        && Grid->TextMatrix(row, ColTypeName) == keptType) {
                        current = row;
                        break;
                    }
                }
            }
            Grid->SetRow(current);
            Grid->SetCol(Grid->FixedCols());
            // Selects the whole row, from the first non-fixed column to the last.
            Grid->SetColSel(Grid->Cols() - 1);
        }
    }
    // Adds the totals row and the count once the rows are in. fetchRows only moves an existing
    // totals row.
    SetHJ();
    RefreshButtons();
    showColumns();
}

// The first list fits its columns to their texts (later ones widen a column
// to a longer text, keeping what the user dragged) and the window grows to
// show them.
void frmVouch::showColumns()
{
    // std::exchange returns the old value, so the fit runs only on the first call.
    if (!std::exchange(m_columnsFitted, true))
        Grid->FitColsToText();
    Grid->WidenWindowToShowColumns();
}

// Appends up to count rows from the reader. The totals row is taken out and put back with its
// texts as they were, not recomputed.
void frmVouch::fetchRows(int count)
{
    if (!m_more || count <= 0)
        return;
    EngineContext ctx = SessionEngineContext();
    // The totals row stays last: out while rows come in, back after.
    QStringList totalsRow;
    const int last = Grid->Rows() - 1;
    if (last >= Grid->FixedRows() && Grid->TextMatrix(last, ColAuditor) == kTotal) {
        for (int col = 0; col < Grid->Cols(); ++col)
            totalsRow << Grid->TextMatrix(last, col);
        Grid->SetRows(last);
    }
    const bool redraw = Grid->Redraw();
    // Drawing stays off while many cells are set; afterwards the previous setting comes back, not
    // simply true.
    Grid->SetRedraw(false);
    try {
        if (!m_reader)
            m_reader = std::make_unique<VouchListReader>(ctx, filter, m_lastKey);
        int first = Grid->Rows();
        // The grid grows by count first and is cut back to the rows actually added.
        Grid->SetRows(first + count);
        int added = 0;
        for (VouchListRow r; added < count && m_reader->next(r); ++added) {
            fillRow(first + added, r);
            ++m_fetched;
            m_lastKey = m_reader->lastKey();
            m_fetchedSums[0] += r.iAmount_f;
            m_fetchedSums[1] += r.iAmount;
            m_fetchedSums[2] += r.iRAmount_f;
            m_fetchedSums[3] += r.iRAmount;
        }
        Grid->SetRows(first + added);
        // Fewer rows than asked means the reader ran out, so paging ends and the reader is let go.
        if (added < count) {
            m_more = false;
            m_reader.reset();
        }
    } catch (const KdError &e) {
        m_more = false;
        m_reader.reset();
        ShowMsg(e.description(), MsgStyle::Stop);
    }
    if (!totalsRow.isEmpty()) {
        const int row = Grid->Rows();
        Grid->SetRows(row + 1);
        for (int col = 0; col < totalsRow.size(); ++col)
            Grid->SetTextMatrix(row, col, totalsRow[col]);
    }
    Grid->SetRedraw(redraw);
}

// Loads every remaining row in pages of 10000. Marking all rows and printing need every document,
// not just the loaded ones.
void frmVouch::fetchAll()
{
    if (!m_more)
        return;
    WaitCursor wait;
    while (m_more)
        fetchRows(kPage * 20);
}

void frmVouch::fetchIfNear()
{
    if (!m_more)
        return;
    // Loads one more page when NearLastFetchedRow reports the view near the last loaded document
    // row.
    if (NearLastFetchedRow(Grid, lastDocumentRow()))
        fetchRows(kPage);
}

void frmVouch::parkReader()
{
    // An open SQLite read would keep its old snapshot, and a write of this
    // connection after another user's commit would then be refused.
    m_reader.reset();
}

// Counts loaded document rows. Example: one fixed row and last document row 500 give 500; an empty
// list gives 0.
int frmVouch::fetchedDocumentRows() const
{
    return lastDocumentRow() - Grid->FixedRows() + 1;
}

// Rebuilds the totals row. It removes the old one, sums the four amount columns over the grid's
// rows, gathers the currencies and adds the aggregate's share of the rows not yet loaded. Example
// of the count: the aggregate counts 1200, 500 rows are fetched and one was deleted, so 499 +
// (1200 - 500) = 1199.
void frmVouch::SetHJ()
{
    Money sums[4];
    for (int row = Grid->Rows() - 1; row >= Grid->FixedRows(); --row) {
        if (Grid->TextMatrix(row, ColAuditor) == kTotal) {
            // When the totals row is the only row below the fixed ones, the grid is cut back to
            // the fixed rows instead of removing that item.
            if (Grid->Rows() == Grid->FixedRows() + 1)
                Grid->SetRows(Grid->FixedRows());
            else
                Grid->RemoveItem(row);
        }
    }
    // While rows are still unloaded, the aggregate's currencies are taken first; otherwise only
    // the listed rows' currencies count.
    QStringList currencies = m_more ? m_totals.currencies : QStringList();
    for (int row = Grid->FixedRows(); row < Grid->Rows(); ++row) {
        for (int i = 0; i < 4; ++i)
            sums[i] += cellAmount(Grid->TextMatrix(row, ColAmount_f + i));
        const QString currency = Grid->TextMatrix(row, ColExch).trimmed();
        if (!currency.isEmpty() && !currencies.contains(currency, Qt::CaseInsensitive))
            currencies << currency;
    }
    qint64 count = Grid->Rows() - Grid->FixedRows();
    if (m_more) {
        // Rows not fetched yet count as the query's aggregate has them.
        const Money all[4] = {m_totals.iAmount_f, m_totals.iAmount, m_totals.iRAmount_f, m_totals.iRAmount};
        for (int i = 0; i < 4; ++i)
            sums[i] += all[i] - m_fetchedSums[i];
        count += m_totals.count - m_fetched;
    }
    txtNum->setText(QString::number(count));
    if (Grid->Rows() > Grid->FixedRows()) {
        // The leading tab leaves the mark cell empty and puts the marker in the next column.
        Grid->AddItem(QStringLiteral("\t") + kTotal);
        const int last = Grid->Rows() - 1;
        for (int i = 0; i < 4; ++i) {
            // Amounts of different currencies do not add up.
            const bool foreign = i == 0 || i == 2;
            // The first and third sums are in each document's own currency. They are shown only
            // when at most one currency is listed, so two currencies leave those cells blank.
            const bool shown = !foreign || currencies.size() <= 1;
            Grid->SetTextMatrix(last, ColAmount_f + i, shown ? ListAmountText(sums[i]) : QString());
        }
    }
}

// Only loaded document rows are scanned for marks. The totals row is left out by lastDocumentRow.
void frmVouch::RefreshButtons()
{
    bool someUnmarked = false, someMarked = false;
    for (int row = Grid->FixedRows(); row <= lastDocumentRow(); ++row) {
        if (Grid->TextMatrix(row, ColMark) == QLatin1String("Y"))
            someMarked = true;
        else
            someUnmarked = true;
    }
    const bool anyRow = Grid->Rows() > Grid->FixedRows();
    for (const char *key : {"Print", "PrintSet", "Preview", "Output"})
        button(QLatin1String(key))->setEnabled(anyRow);
    // The totals row counts as a row here; Vouch and Delete check isDocumentRow themselves before
    // acting.
    const bool onRow = Grid->Row() >= Grid->FixedRows() && anyRow;
    button(QStringLiteral("Delete"))->setEnabled(onRow);
    button(QStringLiteral("Vouch"))->setEnabled(onRow);
    button(QStringLiteral("SelectAll"))->setEnabled(someUnmarked);
    for (const char *key : {"CancelAll", "Sign", "CancelSign"})
        button(QLatin1String(key))->setEnabled(someMarked);
    // When bCtlStl is set, Add, Delete and the separator after Output are hidden.
    const bool full = !gSession.bCtlStl;
    button(QStringLiteral("Add"))->setVisible(full);
    button(QStringLiteral("Delete"))->setVisible(full);
    if (QAction *s1 = Toolbar1->findChild<QAction *>(QStringLiteral("S1")))
        s1->setVisible(full);
}

void frmVouch::command(const QString &key)
{
    // Every command first drops the open read, because any of them may write on this connection.
    parkReader();
    if (key == QLatin1String("Quit")) {
        close();
        return;
    }
    if (key == QLatin1String("Help"))
        return PressHelpKey(this);
    if (key == QLatin1String("PrintSet"))
        PrnSet(4);
    else if (key == QLatin1String("Print"))
        PrnSet(1);
    else if (key == QLatin1String("Preview"))
        PrnSet(2);
    else if (key == QLatin1String("Output"))
        PrnSet(3);
    else if (key == QLatin1String("Add"))
        openTypeSelection();
    else if (key == QLatin1String("Delete")) {
        // A completed or refused delete refreshes the buttons itself.
        DeleteCurrent();
        return;
    } else if (key == QLatin1String("Filter"))
        showFilter();
    else if (key == QLatin1String("Locate"))
        showLocate();
    else if (key == QLatin1String("Vouch"))
        OpenCurrentVouch();
    else if (key == QLatin1String("Refresh"))
        LoadVData();
    else if (key == QLatin1String("SelectAll"))
        markAll(true);
    else if (key == QLatin1String("CancelAll"))
        markAll(false);
    else if (key == QLatin1String("Sign") || key == QLatin1String("CancelSign")) {
        const bool sign = key == QLatin1String("Sign");
        // Audit and cancel audit each run under their own rights task, begun before the batch and
        // ended after it. When the task is refused, nothing runs and the buttons are left as they
        // are.
        const QString task = gSession.cFlag + (sign ? QStringLiteral("050101") : QStringLiteral("0807"));
        if (!TaskBegin(task))
            return;
        if (sign)
            AuditSelected();
        else
            CancelAuditSelected();
        TaskEnd(task);
    }
    // Skipped once closeEvent has ended the list's task.
    if (!m_taskEnded)
        RefreshButtons();
}

// Keys and clicks obey the same rules because a disabled, hidden or unknown button is never
// triggered.
void frmVouch::press(const QString &key)
{
    QAction *action = button(key);
    if (action && action->isEnabled() && action->isVisible())
        action->trigger();
}

// Marking first loads every row, so that every listed document is marked. Unmarking needs only the
// loaded rows, since an unloaded row has no mark.
void frmVouch::markAll(bool marked)
{
    if (marked)
        fetchAll();
    for (int row = Grid->FixedRows(); row <= lastDocumentRow(); ++row)
        Grid->SetTextMatrix(row, ColMark, marked ? QStringLiteral("Y") : QString());
}

// A double-click on the mark column toggles the row's "Y"; anywhere else on a document row it
// opens the current row's card.
void frmVouch::gridDoubleClicked(int row, int col)
{
    if (!isDocumentRow(row))
        return;
    if (col == ColMark) {
        const bool marked = Grid->TextMatrix(row, ColMark) == QLatin1String("Y");
        Grid->SetTextMatrix(row, ColMark, marked ? QString() : QStringLiteral("Y"));
        RefreshButtons();
        return;
    }
    OpenCurrentVouch();
}

// Drops the read and checks that the document still exists before creating the card through the
// window registry. The type code, number and direction go to the card as properties.
void frmVouch::OpenCurrentVouch()
{
    parkReader();
    const int row = Grid->Row();
    if (!isDocumentRow(row))
        return;
    EngineContext ctx = SessionEngineContext();
    const QString type = GetVouchTypeName(ctx, Grid->TextMatrix(row, ColTypeName), 1);
    const QString number = Grid->TextMatrix(row, ColVouchID);
    if (!ListedVouchExists(ctx, type, number)) {
        ShowMsg(QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。"), MsgStyle::Information);
        return;
    }
    VouchStatus = 0;
    // The registry may give no window for the name, and then nothing opens.
    QWidget *card = WindowRegistry::create(QStringLiteral("frmVouchLr"), parentWidget());
    if (!card)
        return;
    card->setProperty("cTypeCode", type);
    card->setProperty("cVouchNo", number);
    // Only a positive original amount gives true. Zero or a negative amount, for example -100,
    // gives false.
    card->setProperty("bDirection", cellAmount(Grid->TextMatrix(row, ColAmount_f)) > Money());
    card->setWindowFlag(Qt::Window);
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->show();
}

QString frmVouch::typeCodeOf(int row) const
{
    EngineContext ctx = SessionEngineContext();
    // Looks the type code up from the row's type name each time it is called, so a batch makes one
    // lookup per row.
    return GetVouchTypeName(ctx, Grid->TextMatrix(row, ColTypeName), 1);
}

QList<int> frmVouch::markedRows() const
{
    // Rows come out in ascending order; DeleteCurrent walks them from the end.
    QList<int> rows;
    for (int row = Grid->FixedRows(); row <= lastDocumentRow(); ++row)
        if (Grid->TextMatrix(row, ColMark) == QLatin1String("Y"))
            rows << row;
    return rows;
}

namespace {

// The reason reported for rows the batch never reached.
const QString kCancelledReason = QStringLiteral("操作已取消，未处理。");

QString failureLine(const QString &typeName, const QString &number, const QString &reason)
{
    // Type, number and reason separated by tabs, one line per failure in the summary.
    return typeName + QLatin1Char('\t') + number + QLatin1Char('\t') + reason;
}

} // namespace

void frmVouch::AuditSelected()
{
    runBatch(ResultMode::Audit);
}

void frmVouch::CancelAuditSelected()
{
    runBatch(ResultMode::CancelAudit);
}

// Audit or cancel audit (by result mode) of the marked rows through the
// engine's batch, then the rows brought up to date and the summary.
void frmVouch::runBatch(int kind)
{
    // Each document carries the watch of its row as listed, so the engine can refuse one that
    // changed since it was shown. outcomes[i] belongs to rows[i].
    const QList<int> rows = markedRows();
    QVector<BatchDocument> docs;
    for (int row : rows) {
        const QString type = typeCodeOf(row);
        docs.append({type, Grid->TextMatrix(row, ColVouchID), listedWatch(row, type)});
    }
    EngineContext ctx = SessionEngineContext();
    DialogProgress progress(this);
    // The batch reports through the progress dialog it is given in the context.
    ctx.progress = &progress;
    QVector<BatchOutcome> outcomes;
    {
        WaitCursor wait;
        outcomes = kind == ResultMode::Audit ? AuditVouchBatch(ctx, docs) : CancelAuditVouchBatch(ctx, docs);
    }
    QStringList failures;
    for (int i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        const BatchOutcome &out = outcomes[i];
        const QString typeName = Grid->TextMatrix(row, ColTypeName);
        if (!out.reached) {
            failures << failureLine(typeName, docs[i].number, kCancelledReason);
            continue;   // not processed: keeps its mark
        }
        // A reached row loses its mark whether it succeeded or failed; a failure is listed with
        // its reason.
        Grid->SetTextMatrix(row, ColMark, QString());
        if (!out.done)
            failures << failureLine(typeName, docs[i].number, out.reason);
        // as stored: what the action wrote, or what another clerk changed
        refreshRowAmounts(row);
    }
    // Totals are summed once after every row has been reread.
    SetHJ();
    ShowMessages(ctx.messages);
    ShowBatchResult(this, kind, int(rows.size()), failures);
}

// The row as the ledger now has it, and the list's watch of it from now: a
// cancelled audit gives back balances that write-offs and the like had
// taken, another clerk's change shows.
void frmVouch::refreshRowAmounts(int row)
{
    // If the document is gone or cannot be read, only the auditor cell is cleared and the other
    // cells keep their listed values. A successful reread also replaces the row's stamp in
    // m_shown.
    EngineContext ctx = SessionEngineContext();
    try {
        if (const auto fresh = ListedVouchRow(ctx, typeCodeOf(row), Grid->TextMatrix(row, ColVouchID)))
            fillRow(row, *fresh);
        else
            Grid->SetTextMatrix(row, ColAuditor, QString());
    } catch (const KdError &) {
        Grid->SetTextMatrix(row, ColAuditor, QString());
    }
}

// Returns the document's auto id when it exists and is not audited. Otherwise it shows prefix,
// number and the matching text, and returns 0.
qint64 frmVouch::CheckUnaudited(const QString &type, const QString &number, const QString &prefix)
{
    EngineContext ctx = SessionEngineContext();
    const qint64 id = GetVouchAutoID(ctx, type, number);
    if (id == 0) {
        ShowMsg(prefix + number + BatchText::Vanished, MsgStyle::Information);
        return 0;
    }
    if (IsVouchAudited(ctx, type, number)) {
        ShowMsg(prefix + number + BatchText::Audited, MsgStyle::Information);
        return 0;
    }
    return id;
}

// With no marks, deletes the current row and asks first. With marks, asks once for all of them and
// deletes each marked row without asking again.
void frmVouch::DeleteCurrent()
{
    EngineContext ctx = SessionEngineContext();
    // The list's rights task was granted when it opened; the right may have
    // been taken away since.
    const QString task = gSession.cFlag + QStringLiteral("0501");
    bool granted = true;
    // Without a task service the check is skipped. A failed call or a refusal both stop the
    // delete.
    if (ctx.tasks && (!ctx.tasks->TaskExec(task, 1, 0, granted) || !granted)) {
        ShowMsg(NoRightText(task), MsgStyle::Warning);
        return;
    }
    const QList<int> marked = markedRows();
    if (marked.isEmpty()) {
        const int row = Grid->Row();
        if (!isDocumentRow(row))
            return;
        // A refused single delete has already shown its message and reread the row. The totals and
        // buttons are redone here as well.
        if (!deleteRow(row, true, nullptr)) {
            SetHJ();
            RefreshButtons();
            return;
        }
        // Only a deleted document leaves the grid. m_fetched does not change, so SetHJ's count
        // drops by one.
        Grid->RemoveItem(row);
        SetHJ();
        RefreshButtons();
        return;
    }
    // Any answer other than 6 leaves every marked document in place.
    if (ShowMsg(CardRules::DeleteQuestion, MsgStyle::Question) != 6)
        return;
    QStringList failures;
    // From the bottom, so that removing a row keeps the others' numbers.
    for (auto it = marked.crbegin(); it != marked.crend(); ++it) {
        const int row = *it;
        QString why;
        const QString typeName = Grid->TextMatrix(row, ColTypeName);
        const QString number = Grid->TextMatrix(row, ColVouchID);
        if (deleteRow(row, false, &why)) {
            Grid->RemoveItem(row);
        } else {
            // A failed row loses its mark. Prepending undoes the bottom-up order, so the summary
            // lists failures from top to bottom.
            Grid->SetTextMatrix(row, ColMark, QString());
            failures.prepend(failureLine(typeName, number, why));
        }
    }
    SetHJ();
    RefreshButtons();
    ShowBatchResult(this, ResultMode::Delete, int(marked.size()), failures);
}

// Deletes the document of a row, lines and head together, under its row
// lock and the posting lock. `ask`: the question comes first, before any
// lock is taken, and everything is checked again once it is answered. A
// refusal is shown, or handed back in *failure when given (the batch lists
// it). The list's row is compared with the stored one; a refused row is
// shown as it now stands. True when deleted.
bool frmVouch::deleteRow(int row, bool ask, QString *failure)
{
    EngineContext ctx = SessionEngineContext();
    // The row, and the totals with it, are shown as they now stand before
    // the clerk is told; a batch sums once when it is through.
    const auto refuse = [this, row, failure](const QString &text) {
        refreshRowAmounts(row);
        if (failure) {
            *failure = text;
        } else {
            SetHJ();
            ShowMsg(text, MsgStyle::Information);
        }
        return false;
    };
    const QString type = typeCodeOf(row);
    const QString number = Grid->TextMatrix(row, ColVouchID);
    const int kind = GetVouchKind(type);
    // An invoice that the started purchasing or sales system keeps cannot be deleted here.
    if (kind == VouchKind::PurInvoice && !gSession.isReceivables() && gSession.bPUStarted)
        return refuse(QStringLiteral("不能删除采购系统发票！"));
    if (kind == VouchKind::SaleInvoice && gSession.isReceivables() && gSession.bSAStarted)
        return refuse(QStringLiteral("不能删除销售系统发票！"));
    // CardRules decides from the upper-cased source type whether the document may be deleted; an
    // empty text means it may.
    const QString source = GetCoVouchType(ctx, type, number).toUpper();
    const QString refusal = CardRules::deleteRefusal(source, gSession.isReceivables());
    if (!refusal.isEmpty())
        return refuse(refusal);
    const QString audited = QStringLiteral("此单据已经审核，不能删除。");
    // The busy, changed-since-shown (with the verb delete) and gone texts used both when comparing
    // and when deleting.
    const HeldDocument::Texts texts{HeldDocument::documentTexts().busy,
                                    HeldDocument::changedSinceShownText(QStringLiteral("删除")),
                                    HeldDocument::documentTexts().gone};
    // The document only as the list showed it: asked before any lock is
    // taken, so that the office saves on while the question waits, and
    // compared again under the lock.
    HeldDocument asked;
    if (ask) {
        const qint64 id = GetVouchAutoID(ctx, type, number);
        if (id == 0)
            return refuse(BatchText::Vanished);
        if (IsVouchAudited(ctx, type, number))
            return refuse(audited);
        asked = listedWatch(row, type, id);
        if (const QString changed = asked.changeRefusal(ctx, texts); !changed.isEmpty())
            return refuse(changed);
        if (ShowMsg(CardRules::DeleteQuestion, MsgStyle::Question) != 6)
            return false;
    }
    const qint64 id = GetVouchAutoID(ctx, type, number);
    // The id is read again after the question. If it differs from the one asked about, for example
    // 41 then 57, the document was replaced under the same number and counts as vanished.
    if (id == 0 || (ask && asked.id() != QString::number(id)))
        return refuse(BatchText::Vanished);
    // The row lock is keyed by id and records the user and the station. A refusal text is built
    // from whoever holds the lock.
    if (!LockVouchID(ctx, type, QStringLiteral("删除"), ctx.values().cUserName, GetStationName(), id))
        return refuse(VouchLockRefusal(ctx, HeldDocument::documentTexts().busy, type, id));
    // Every refusal after the lock is taken goes through this, so the lock is always released
    // before refusing.
    const auto unlocked = [&](const QString &text) {
        UnLockVouchID(ctx, type, id);
        return refuse(text);
    };
    // Audited before the lock was taken, or not at all until it is let go.
    if (IsVouchAudited(ctx, type, number))
        return unlocked(audited);
    QString why;
    try {
        // A batch builds its watch now, with the fresh id. A single delete uses the watch taken
        // before the question, so a change made while the question waited is caught.
        why = DeleteHeldVouch(ctx, ask ? asked : listedWatch(row, type, id), texts);
    } catch (const KdError &e) {
        // An engine error becomes a refusal text, so the lock is still released.
        why = QStringLiteral("删除未成功，请稍候再试。") + e.description();
    }
    if (!why.isEmpty())
        return unlocked(why);
    // The lock is released after a successful delete as well.
    UnLockVouchID(ctx, type, id);
    return true;
}

// Scans the loaded rows, loading 2000 more whenever it passes the last one. It gives false once
// every row has been read without a match, and on a match selects the row and scrolls it to the
// top.
bool frmVouch::LocateRow(const QString &typeName, const QString &number)
{
    for (int row = Grid->FixedRows();; ++row) {
        if (row > lastDocumentRow()) {
            if (!m_more)
                break;
            fetchRows(kPage * 4);
            if (row > lastDocumentRow())
                break;
        }
        if (Grid->TextMatrix(row, ColTypeName) == typeName && Grid->TextMatrix(row, ColVouchID) == number) {
            Grid->SetRow(row);
            Grid->SetTopRow(row);
            Grid->SetCol(Grid->FixedCols());
            Grid->SetColSel(Grid->Cols() - 1);
            RefreshButtons();
            return true;
        }
    }
    return false;
}

// Focus returns to the grid only when the dialog was not accepted.
void frmVouch::showLocate()
{
    frmLocate dialog(this);
    if (ModalSeam::execDialog(&dialog) != QDialog::Accepted)
        Grid->setFocus();
}

// The QPointer becomes null if the form deletes itself, and deleting null does nothing. A form
// that is not a dialog is created and deleted without being shown.
void frmVouch::openTypeSelection()
{
    VouchStatus = 2;
    QWidget *form = WindowRegistry::create(QStringLiteral("frmTypeSel"), parentWidget());
    if (!form)
        return;
    QPointer<QWidget> guard(form);
    if (auto *dialog = qobject_cast<QDialog *>(form))
        ModalSeam::execDialog(dialog);
    delete guard.data();
}

// The filter dialog is made once and kept between opens; m_filterFields reach it only when it is
// made. closeEvent deletes it.
void frmVouch::showFilter()
{
    if (!m_filterDialog) {
        m_filterDialog = new frmVouchTJ(this);
        m_filterDialog->setFields(m_filterFields);
    }
    ModalSeam::execDialog(m_filterDialog);
}

void frmVouch::PrnSet(int printType)
{
    static const char *const keys[] = {nullptr, "Print", "Preview", "Output"};
    // Print, preview and output do nothing while their button is disabled. Type 4, the settings,
    // has no such check.
    if (printType >= 1 && printType <= 3 && !button(QLatin1String(keys[printType]))->isEnabled())
        return;
    // Loads every remaining row so that the printout covers the whole list.
    fetchAll();
    ListPrint::PrnSet(this, Grid, printType);
}

void frmVouch::popupToolbarMenu(const QPoint &pos)
{
    PopupToolbarMenu(this, Toolbar1, pos, !button(QStringLiteral("Print"))->text().isEmpty());
}

// F5 adds, F8 audits, Shift+F8 cancels audit, Del deletes, Ctrl+P prints and Esc quits, each
// through press with its button's checks. Other keys go to QWidget.
void frmVouch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        press(QStringLiteral("Add"));
        return;
    }
    // the toolbar takes no focus: audit and its undo of the marked rows by keys
    if (event->key() == Qt::Key_F8 && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ShiftModifier)) {
        press(event->modifiers() == Qt::NoModifier ? QStringLiteral("Sign") : QStringLiteral("CancelSign"));
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        press(QStringLiteral("Delete"));
        return;
    }
    if (event->key() == Qt::Key_P && event->modifiers() == Qt::ControlModifier) {
        press(QStringLiteral("Print"));
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        press(QStringLiteral("Quit"));
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmVouch::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // On activation the buttons are refreshed and the grid takes focus. On deactivation the read
    // is dropped.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            RefreshButtons();
            Grid->setFocus();
        } else {
            parkReader();   // another window may write on this connection
        }
    }
}

void frmVouch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    RefreshButtons();
    Grid->setFocus();
}

void frmVouch::closeEvent(QCloseEvent *event)
{
    // Cards that only show a document go at once; a card with changes may
    // refuse, and then the list stays open.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName().compare(QLatin1String("frmVouchLr"), Qt::CaseInsensitive) == 0
            && !w->close()) {
            event->ignore();
            return;
        }
    }
    // After every card is gone, the filter dialog is deleted, the rights task is ended once and
    // the print margins are saved.
    delete m_filterDialog.data();
    if (!m_taskEnded) {
        m_taskEnded = true;
        TaskEnd(gSession.cFlag + QStringLiteral("0501"));
    }
    ListPrint::SaveMargins(this);
    event->accept();
}
