/*
 * Runs a single window listing documents to pay, built from list after list.FillVouch has run with
 * the conditions in MyCond. Grid row i + 1 always mirrors list.rows[i]: edits to discount and
 * payment go to list.ValidateCell, and showAmounts copies the list's values back into every row.
 * Sorting reorders list.rows and rebuilds the grid. Confirming sorts by vendor and opens
 * frmPayBill on this window. Locks held in m_locks are released when the window closes, or when it
 * is destroyed without closing.
 */
#include "settlementui/frmselectpay.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "settlementui/frmfilter.h"
#include "settlementui/frmpaybill.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>

#include <limits>

namespace {

// The payment list's own print template (the ledgers keep table 1).
constexpr int kSelectpayTemplate = 36;

const ToolButtonDef kSelectpayButtons[] = {
    {"Print", "打印"},     {"Preview", "预览"}, {"Output", "输出"}, {"S1", nullptr}, {"SelectAll", "全选"},
    {"CancelAll", "全消"}, {"Filter", "查询"},  {"UpDate", "刷新"}, {"Sure", "确认"}, {"S2", nullptr},
    {"Help", "帮助"},      {"Quit", "退出"},
};

namespace SelectpayCol {
// The column order must match the heading format string and the order of the cells built in
// showRows.
enum { Vendor = 0, Type, Number, Product, SortKey, Dept, Person, Digest, Date, Due, InvId, Amount, Balance, DiscAvail,
       Disc, Pay, Count };
}

QString codeName(const QString &code, const QString &name)
{
    // An empty code yields an empty cell rather than the gap followed by a name.
    return code.isEmpty() ? QString() : code + kCodeNameGap + name;
}

QString moneyText(const std::optional<Money> &m)
{
    // A missing amount shows as a blank cell.
    return m ? m->toGroupedString(2) : QString();
}

// The window deletes itself when closed and the QPointer then becomes null, so the next instance
// call with create set builds a new one.
QPointer<frmSelectPay> s_open;

} // namespace

// With create false this only looks up the open window and may return null.
frmSelectPay *frmSelectPay::instance(QWidget *parent, bool create)
{
    if (!s_open && create) {
        s_open = new frmSelectPay(parent);
        s_open->setAttribute(Qt::WA_DeleteOnClose);
        s_open->showMaximized();
    }
    return s_open;
}

frmSelectPay::frmSelectPay(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmSelectPay"));
    setWindowTitle(QStringLiteral("选择付款--单据"));
    // The conditions start at the login date and the local currency.
    MyCond.dPayDate = gSession.dLoginDate;
    MyCond.dVouchDate = gSession.dLoginDate;
    MyCond.cExchname = gSession.cLocalExchName;

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddToolButtons(Toolbar1, kSelectpayButtons, [this](const QString &key) { ButtonClick(key); });
    // The toolbar takes no focus: its list commands by keys too.
    const ToolButtonKey keys[] = {
        {"SelectAll", QKeySequence(Qt::ALT | Qt::Key_A)}, {"CancelAll", QKeySequence(Qt::ALT | Qt::Key_C)},
        {"UpDate", QKeySequence(Qt::Key_F5)},             {"Sure", QKeySequence(Qt::ALT | Qt::Key_S)},
    };
    SetToolButtonKeys(Toolbar1, keys);
    // Ctrl+K and Ctrl+P run Filter and Print only when that toolbar action exists and is enabled.
    for (auto [key, name] : {std::pair{Qt::Key_K, "Filter"}, std::pair{Qt::Key_P, "Print"}}) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        connect(shortcut, &QShortcut::activated, this, [this, name] {
            QAction *a = ToolButtonOf(Toolbar1, QLatin1String(name));
            if (a && a->isEnabled())
                ButtonClick(QLatin1String(name));
        });
    }

    lblTitle = new QLabel(QStringLiteral("选择付款"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont f = lblTitle->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    lblTitle->setFont(f);

    sGrid = new SuperGrid(this);
    sGrid->setObjectName(QStringLiteral("sGrid"));
    sGrid->SetCols(SelectpayCol::Count);
    sGrid->SetFixedRows(1);
    sGrid->SetFixedCols(1);
    sGrid->SetFormatString(QStringLiteral("^供应商|^单据类型|^单据编号|^产品|^排序数据|^部门|^业务员|^摘要|^单据日期|^到期日|"
                                          "^产品ID|^金额|^余额|^可享受折扣|^折扣|^付款金额"));
    // The product column has width only when gAccPara.iVertStyle is 3, and the two discount
    // columns only when bDispCurAgio is set.
    const bool byLine = gAccPara.iVertStyle == 3;
    const int disc = gAccPara.bDispCurAgio ? 1200 : 0;
    const int widths[SelectpayCol::Count] = {2000, 1600, 1600, byLine ? 2000 : 0, 0, 1600, 1200, 3000,
                                    1200, 1200, 0,    1600, 1600, disc, disc, 1600};
    for (int c = 0; c < SelectpayCol::Count; ++c) {
        sGrid->SetColWidth(c, widths[c]);
        sGrid->SetColAlignment(c, c == SelectpayCol::Due || c >= SelectpayCol::Amount ? 7 : 1);
    }
    sGrid->DefineCol(SelectpayCol::Disc, 30, 0, SuperGrid::DecimalInput, 2);
    sGrid->DefineCol(SelectpayCol::Pay, 30, 0, SuperGrid::DecimalInput, 2);
    connect(sGrid, &SuperGrid::CellCheck, this, &frmSelectPay::cellCheck);
    connect(sGrid, &GridBase::DblClick, this, &frmSelectPay::dblClick);
    // Leaving a row is never refused; it refreshes the total and the toolbar.
    connect(sGrid, &SuperGrid::RowLeave, this, [this](int &cancel, int, int &) {
        cancel = 0;
        showTotal();
        SetToolbarState();
    });
    // A click with button 1 on the heading row sorts by the column clicked.
    connect(sGrid, &GridBase::MouseUp, this, [this](int button, int, int, int) {
        if (button == 1 && sGrid->MouseRow() == 0)
            sortBy(sGrid->MouseCol());
    });

    txtSum = new QLineEdit(this);
    txtSum->setObjectName(QStringLiteral("txtSum"));
    txtSum->setReadOnly(true);
    txtSum->setFocusPolicy(Qt::NoFocus);
    txtSum->setAlignment(Qt::AlignRight);
    txtSum->setMaximumWidth(180);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumWidth(240);
    ProgressBar1->hide();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("付款总计"), this));
    bottom->addWidget(txtSum);
    bottom->addStretch();
    bottom->addWidget(ProgressBar1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(Toolbar1);
    layout->addWidget(lblTitle);
    layout->addWidget(sGrid, 1);
    layout->addLayout(bottom);
    resize(1000, 600);
    sGrid->SetRows(1);
    SetToolbarState();
}

frmSelectPay::~frmSelectPay()
{
    // m_closed is set by closeEvent, so locks are released here only when the window is destroyed
    // without having been closed.
    if (!m_closed) {
        EngineContext ctx = SessionEngineContext();
        m_locks.ReleaseAll(ctx);
    }
}

void frmSelectPay::closeEvent(QCloseEvent *event)
{
    // Only the vendors this list took are freed.
    EngineContext ctx = SessionEngineContext();
    m_locks.ReleaseAll(ctx);
    m_closed = true;
    TaskEnd(QStringLiteral("AP0503"));
    event->accept();
}

void frmSelectPay::TBReDraw()
{
    SetToolButtonCaptions(Toolbar1, kSelectpayButtons);
}

void frmSelectPay::FillVouch()
{
    // If list.FillVouch throws a KdError, its description is shown and the grid is still rebuilt
    // from whatever list.rows holds.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EngineContext ctx = SessionEngineContext();
    try {
        list.FillVouch(ctx, MyCond);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
    }
    showRows();
    txtSum->clear();
    SetToolbarState();
    QApplication::restoreOverrideCursor();
}

void frmSelectPay::showRows()
{
    sGrid->SetRedraw(false);
    sGrid->SetRows(1);
    // The range is one more than the row count, and the bar is shown only for more than 200 rows.
    ProgressBar1->setRange(0, int(list.rows.size()) + 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(list.rows.size() > 200);
    int n = 0;
    for (const PayRow &r : list.rows) {
        ProgressBar1->setValue(++n);
        const QStringList cells{codeName(r.dwCode, r.dwName()),
                                codeName(r.type, r.typeName()),
                                r.vouchId,
                                codeName(r.invCode(), r.invName()),
                                QString(),
                                codeName(r.deptCode(), r.deptName()),
                                codeName(r.person(), r.personName()),
                                r.digest(),
                                r.date.toString(QStringLiteral("yyyy-MM-dd")),
                                r.due.toString(QStringLiteral("yyyy-MM-dd")),
                                r.invId,
                                r.amount.toGroupedString(2),
                                r.balance.toGroupedString(2),
                                moneyText(r.discAvail),
                                moneyText(r.disc),
                                moneyText(r.pay)};
        sGrid->AddItem(cells.join(QLatin1Char('\t')));
        const int row = sGrid->Rows() - 1;
        // From the type column through the available-discount column, cells get a white
        // background.
        for (int c = SelectpayCol::Type; c <= SelectpayCol::DiscAvail; ++c)
            sGrid->SetCellBackColor(row, c, Qt::white);
        // A negative item is paid only through its document's rebalance.
        if (r.balance < Money()) {
            // Locking works on the current cell, so the row and each column are made current
            // before locking.
            sGrid->SetRow(row);
            for (int c : {SelectpayCol::Disc, SelectpayCol::Pay}) {
                sGrid->SetCellBackColor(row, c, Qt::white);
                sGrid->SetCol(c);
                sGrid->SetCellLocked(true);
            }
        }
    }
    ProgressBar1->hide();
    if (sGrid->Rows() > 1) {
        sGrid->SetRow(1);
        sGrid->SetCol(SelectpayCol::Pay);
    }
    // Columns are fitted to their text first, then the payment column is widened to at least the
    // balance column's width.
    sGrid->FitColsToText();
    // The payment typed in takes as much room as the balance it pays.
    sGrid->SetColWidth(SelectpayCol::Pay, std::max(sGrid->ColWidth(SelectpayCol::Pay), sGrid->ColWidth(SelectpayCol::Balance)));
    sGrid->SetRedraw(true);
    sGrid->WidenWindowToShowColumns();
}

void frmSelectPay::showAmounts()
{
    // Only the discount and payment cells are rewritten, for all rows, because one edit can change
    // other rows of the same document.
    for (int i = 0; i < list.rows.size(); ++i) {
        sGrid->SetTextMatrix(i + 1, SelectpayCol::Disc, moneyText(list.rows[i].disc));
        sGrid->SetTextMatrix(i + 1, SelectpayCol::Pay, moneyText(list.rows[i].pay));
    }
    showTotal();
}

void frmSelectPay::showTotal()
{
    const Money sum = list.SumPayments();
    // A zero total leaves the box blank.
    txtSum->setText(sum.isZero() ? QString() : sum.toGroupedString(2));
}

void frmSelectPay::SetToolbarState()
{
    const bool rows = sGrid->Rows() > 1;
    ToolButtonOf(Toolbar1, QStringLiteral("SelectAll"))->setEnabled(rows);
    ToolButtonOf(Toolbar1, QStringLiteral("CancelAll"))->setEnabled(rows);
    // Confirming is possible only when the payments total above zero.
    ToolButtonOf(Toolbar1, QStringLiteral("Sure"))->setEnabled(list.SumPayments() > Money());
}

void frmSelectPay::cellCheck(QString &text, int &cancel, int row, int col)
{
    cancel = 0;
    // Only discount and payment cells of rows with a list entry are checked.
    if (row < 1 || row > list.rows.size() || (col != SelectpayCol::Disc && col != SelectpayCol::Pay))
        return;
    // The list receives the zero-based index, whether the cell is the discount, and the typed
    // text; when accepted, the cell shows the value the list now holds.
    const QString refusal = list.ValidateCell(row - 1, col == SelectpayCol::Disc, text);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        cancel = 1;
        sGrid->setFocus();
        return;
    }
    const PayRow &r = list.rows[row - 1];
    text = moneyText(col == SelectpayCol::Disc ? r.disc : r.pay);
    // The other cells of the document follow after the edit closes.
    QMetaObject::invokeMethod(this, [this] { showAmounts(); SetToolbarState(); }, Qt::QueuedConnection);
}

void frmSelectPay::dblClick(int row, int col)
{
    // A double click outside the two editable columns toggles the whole document: it is selected
    // when neither payment nor discount is set, and cleared otherwise.
    if (row < 1 || row > list.rows.size() || col == SelectpayCol::Disc || col == SelectpayCol::Pay)
        return;
    const PayRow &r = list.rows[row - 1];
    list.SelectRow(row - 1, !r.pay && !r.disc);
    showAmounts();
    SetToolbarState();
}

void frmSelectPay::sortBy(int col)
{
    // The hidden sort-key and product-ID columns, columns out of range and lists with fewer than
    // two rows are not sorted.
    if (col == SelectpayCol::SortKey || col == SelectpayCol::InvId || col < 0 || col >= SelectpayCol::Count || list.rows.size() < 2)
        return;
    // Amounts are compared as whole units, and a missing optional amount counts as the lowest
    // qint64, so it sorts before every amount.
    const auto key = [col](const PayRow &r) -> QVariant {
        switch (col) {
        case SelectpayCol::Vendor: return r.dwCode;
        case SelectpayCol::Type: return r.type;
        case SelectpayCol::Number: return r.vouchId;
        case SelectpayCol::Product: return r.invCode();
        case SelectpayCol::Dept: return r.deptCode();
        case SelectpayCol::Person: return r.person();
        case SelectpayCol::Digest: return r.digest();
        case SelectpayCol::Date: return r.date;
        case SelectpayCol::Due: return r.due;
        case SelectpayCol::Amount: return qlonglong(r.amount.units());
        case SelectpayCol::Balance: return qlonglong(r.balance.units());
        case SelectpayCol::DiscAvail: return qlonglong(r.discAvail ? r.discAvail->units() : std::numeric_limits<qint64>::min());
        case SelectpayCol::Disc: return qlonglong(r.disc ? r.disc->units() : std::numeric_limits<qint64>::min());
        default: return qlonglong(r.pay ? r.pay->units() : std::numeric_limits<qint64>::min());
        }
    };
    // Sorting is always ascending, and being stable it keeps the earlier order among equal keys;
    // the grid is then rebuilt and the cursor moves to the sorted column.
    std::stable_sort(list.rows.begin(), list.rows.end(), [&](const PayRow &a, const PayRow &b) {
        return QVariant::compare(key(a), key(b)) == QPartialOrdering::Less;
    });
    showRows();
    sGrid->SetCol(col);
}

// A failing database is told and the list stays open.
void frmSelectPay::ButtonClick(const QString &key)
{
    RunShowingErrors([&] { runButton(key); });
}

void frmSelectPay::runButton(const QString &key)
{
    if (key == QLatin1String("Help"))
        return PressHelpKey(this);
    // Print and Preview run at once; Output runs only when the grid has data rows.
    if (key == QLatin1String("Print"))
        PrnSet(PrintPrint);
    else if (key == QLatin1String("Preview"))
        PrnSet(PrintPreview);
    else if (key == QLatin1String("Output")) {
        if (sGrid->Rows() > 1)
            PrnSet(PrintExport);
    } else if (key == QLatin1String("SelectAll") || key == QLatin1String("CancelAll")) {
        // When EndEdit returns 1, selecting or clearing all is not done.
        if (sGrid->EndEdit() == 1)
            return;
        list.SelectAll(key == QLatin1String("SelectAll"));
        showAmounts();
        SetToolbarState();
    } else if (key == QLatin1String("Filter")) {
        frmFilter dialog(this);
        ModalSeam::execDialog(&dialog);
    } else if (key == QLatin1String("UpDate")) {
        FillVouch();
    } else if (key == QLatin1String("Sure")) {
        OpenPayBills();
        SetToolbarState();
    } else if (key == QLatin1String("Quit")) {
        close();
    }
}

void frmSelectPay::OpenPayBills()
{
    // When EndEdit returns 1, the pay bills are not opened and focus goes back to the grid.
    if (sGrid->EndEdit() == 1) {
        sGrid->setFocus();
        return;
    }
    if (list.SumPayments().isZero()) {
        ShowMsg(PaySelText::NothingToPay, MsgStyle::Warning);
        return;
    }
    // Rows are sorted by vendor before frmPayBill reads this window, and that dialog is shown only
    // when it has at least one vendor row.
    sortBy(SelectpayCol::Vendor);
    frmPayBill dialog(*this, this);
    if (dialog.vendorRows() > 0)
        ModalSeam::execDialog(&dialog);
}

void frmSelectPay::PrnSet(int mode)
{
    if (sGrid->EndEdit() == 1)
        return;
    // The print caption carries the title, the shown payment total and the login date, and the
    // grid prints with this list's template.
    ClearPrnCaption();
    gPrnCaption.Caption = lblTitle->text();
    gPrnCaption.ItemName2 = QStringLiteral("付款总计");
    gPrnCaption.ItemStr2 = txtSum->text();
    gPrnCaption.sDate = QStringLiteral("日期：") + gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd"));
    PrintReport(this, sGrid, kSelectpayTemplate, mode, 1);
}
