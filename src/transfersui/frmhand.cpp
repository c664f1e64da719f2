/*
 * Runs the manual offset of one red document against the counterparty's blue lines. load fills one
 * grid row per blue line, between the heading row and a closing total row. Amounts are typed in
 * ColAmount and vetted by checkAmount on each edit. Once editing ends, afterAmount nets them
 * across the lines of the same document, and sum adds them into the total row. Label1 stays
 * hidden: its text records the outcome of the last check, and ok will not post while it reads 失败.
 * ok spreads the total over frmRed's current red lines, posts both sides together, and closes the
 * dialog once a post has been tried.
 */
#include "transfersui/frmhand.h"

#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"
#include "transfers/prepayoffset.h"
#include "transfersui/frmred.h"
#include "transfersui/offsetframe.h"
#include "vouchersui/makevoucherui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace OffsetFrame;
using RedOffset::OpenDoc;

namespace {

const QColor kBlue(0, 0, 255);
const QColor kHeading(192, 192, 192);
// Width restored when toggleInv shows the product-name column, which starts hidden at width 0.
constexpr int kInvWidth = 1200;

} // namespace

frmHand::frmHand(frmRed &red) : QDialog(&red), m_red(red)
{
    setObjectName(QStringLiteral("frmHand"));
    setWindowTitle(QStringLiteral("手工对冲"));
    setProperty("HelpContextID", receivables() ? 34006003 : 35005003);

    // Widths of 0 hide the main, sub and product-name columns.
    SuperGrid1 = newListGrid(this, QStringLiteral("主号|子号|^单据类型|^单据编号|单据日期|产品名称|^金    额|^对冲金额"),
                             {0, 0, 1300, 1500, 1200, 0, 1500, 1500});
    SuperGrid1->SetColAlignment(ColType, 1);
    SuperGrid1->SetColAlignment(ColId, 1);
    SuperGrid1->SetColAlignment(ColBalance, 7);
    SuperGrid1->SetColAlignment(ColAmount, 7);
    // The amount column is the only one set up for decimal input, with 2 decimals.
    SuperGrid1->DefineCol(ColAmount, 16, 0, SuperGrid::DecimalInput, 2);
    SuperGrid1->SetForeColor(kBlue);
    // Heading cells from ColType onward are shaded. The hidden main and sub columns are left as
    // they are.
    for (int c = ColType; c < Cols; ++c)
        SuperGrid1->SetCellBackColor(0, c, kHeading);

    // Never shown. Its text is the pass or fail flag of the last amount check, which ok reads.
    Label1 = new QLabel(QStringLiteral("成功"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();
    cmdInv = newButton(this, QStringLiteral("cmdInv"), QStringLiteral("产品名称"));
    cmdOk = newButton(this, QStringLiteral("cmdOk"), QStringLiteral("确认"));
    cmdOk->setShortcut(QKeySequence(Qt::Key_F6));
    cmdOk->setToolTip(QStringLiteral("F6"));
    cmdCancel = newButton(this, QStringLiteral("cmdCancel"), QStringLiteral("取消"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SuperGrid1, 1);
    layout->addLayout(footButtons(cmdInv, cmdOk, cmdCancel));
    resize(720, 420);

    connect(cmdOk, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { ok(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdInv, &QPushButton::clicked, this, &frmHand::toggleInv);
    // Only ColAmount edits are checked. checkAmount may also rewrite the text into money() form
    // before the grid takes it.
    connect(SuperGrid1, &SuperGrid::CellCheck, this, [this](QString &text, int &cancel, int row, int col) {
        if (col == ColAmount && !checkAmount(row, text))
            cancel = 1;
    });
    // When editing ends, afterAmount is queued with a zero-delay timer. It therefore runs after
    // the grid has finished with the edit, on whatever row is current at that point.
    connect(SuperGrid1, &SuperGrid::EditStateChange, this, [this](bool editing) {
        if (!editing)
            QTimer::singleShot(0, this, [this] { afterAmount(SuperGrid1->Row()); });
    });
    // A double-click on the amount column is left to editing. Any other column toggles the line's
    // amount.
    connect(SuperGrid1, &GridBase::DblClick, this, [this](int row, int col) {
        if (col != ColAmount)
            toggleRow(row);
    });
    setTabOrder(SuperGrid1, cmdOk);
    setTabOrder(cmdOk, cmdCancel);
    setTabOrder(cmdCancel, cmdInv);
}

int frmHand::totalRow() const
{
    // Row 0 is the heading and the last row holds totals, so data rows run from 1 to totalRow() -
    // 1.
    return SuperGrid1->Rows() - 1;
}

bool frmHand::load()
{
    EngineContext ctx = SessionEngineContext();
    // Entry i of m_blues sits on grid row i + 1, and ok relies on that mapping.
    m_blues = RedOffset::Blues(ctx, m_red.search());
    if (m_blues.isEmpty())
        return false;
    // Shrinking to the heading row first drops rows from an earlier load. For example, 3 lines
    // give 5 rows, with totals on row 4.
    SuperGrid1->SetRows(1);
    SuperGrid1->SetRows(int(m_blues.size()) + 2);
    for (int i = 0; i < m_blues.size(); ++i) {
        const OpenDoc &d = m_blues.at(i);
        const int r = i + 1;
        frmRed::fillRow(SuperGrid1, r, d);
        // Only a line with something to offset takes an amount.
        for (int c = 0; c < Cols; ++c)
            lockCell(SuperGrid1, r, c, c != ColAmount || d.balance_f < Money());
    }
    SuperGrid1->SetTextMatrix(totalRow(), ColType, kTotal);
    for (int c = 0; c < Cols; ++c)
        lockCell(SuperGrid1, totalRow(), c, true);
    // Totals start from the loaded amounts, and the cursor lands on the first line's amount cell.
    sum();
    SuperGrid1->SetRow(1);
    SuperGrid1->SetCol(ColAmount);
    SuperGrid1->setFocus();
    return true;
}

bool frmHand::checkAmount(int row, QString &text)
{
    // The heading and total rows are never checked.
    if (row < 1 || row >= totalRow())
        return true;
    const Money value = Money::fromString(text.trimmed());
    // A value that reads as zero passes as typed. A nonzero value is measured against the line's
    // balance.
    if (!value.isZero()) {
        // With a balance of 100.00, 120 is refused as OverBlue, -5 as BlueNegative, and 40 is
        // taken. With a balance of -30.00, every nonzero value is refused: 10 and -10 are above
        // the balance, and -40 is below zero.
        const QString refusal = value > cellMoney(SuperGrid1, row, ColBalance) ? RedOffset::Text::OverBlue
                                : value < Money()                              ? RedOffset::Text::BlueNegative
                                                                               : QString();
        if (!refusal.isEmpty()) {
            ShowMsg(refusal, MsgStyle::Warning);
            // The failure blocks ok until a later check of any line succeeds.
            Label1->setText(QStringLiteral("失败"));
            return false;
        }
        text = money(value);
    }
    Label1->setText(QStringLiteral("成功"));
    return true;
}

void frmHand::afterAmount(int row)
{
    if (row < 1 || row >= totalRow())
        return;
    // Lines belong to one document when type and number both match. All of them are gathered,
    // however far apart they sit.
    const QString type = SuperGrid1->TextMatrix(row, ColType), id = SuperGrid1->TextMatrix(row, ColId);
    QVector<int> rows;
    QVector<Money> balances, amounts;
    for (int r = 1; r < totalRow(); ++r) {
        if (SuperGrid1->TextMatrix(r, ColType) != type || SuperGrid1->TextMatrix(r, ColId) != id)
            continue;
        rows << r;
        balances << cellMoney(SuperGrid1, r, ColBalance);
        amounts << cellMoney(SuperGrid1, r, ColAmount);
    }
    PrepayOffset::NetRedLines(balances, amounts);
    // Only negative lines are written back, left empty when their netted amount is zero. Amounts
    // typed on positive lines stay as they are.
    for (int i = 0; i < rows.size(); ++i) {
        if (balances.at(i) < Money())
            SuperGrid1->SetTextMatrix(rows.at(i), ColAmount, amounts.at(i).isZero() ? QString() : money(amounts.at(i)));
    }
    sum();
    SuperGrid1->SetCol(ColType);
}

void frmHand::sum()
{
    Money balance, amount;
    for (int r = 1; r < totalRow(); ++r) {
        balance += cellMoney(SuperGrid1, r, ColBalance);
        amount += cellMoney(SuperGrid1, r, ColAmount);
    }
    SuperGrid1->SetTextMatrix(totalRow(), ColBalance, money(balance));
    SuperGrid1->SetTextMatrix(totalRow(), ColAmount, money(amount));
}

void frmHand::toggleRow(int row)
{
    if (row < 1 || row >= totalRow())
        return;
    // A line with no amount takes its whole balance, and a line with an amount is emptied. For
    // example, a balance of 80.00 and an empty amount give 80.00; a second double-click clears it.
    QString text = cellMoney(SuperGrid1, row, ColAmount).isZero() ? SuperGrid1->TextMatrix(row, ColBalance) : QString();
    // A refused amount stays in the cell, and OK stays shut until one is taken.
    checkAmount(row, text);
    SuperGrid1->SetTextMatrix(row, ColAmount, text);
    // Nets the document's negative lines and refreshes the totals.
    afterAmount(row);
}

void frmHand::toggleInv()
{
    // An open edit is closed before the column width changes.
    SuperGrid1->EndEdit();
    SuperGrid1->SetColWidth(ColInv, SuperGrid1->ColWidth(ColInv) > 0 ? 0 : kInvWidth);
}

void frmHand::ok()
{
    // An open edit must close with result 2, so that the amount being typed has been checked and
    // counted.
    if (SuperGrid1->EditState() && SuperGrid1->EndEdit() != 2)
        return;
    if (Label1->text() == QStringLiteral("失败"))
        return;
    const Money total = cellMoney(SuperGrid1, totalRow(), ColAmount);
    // A total of zero or less has nothing to offset.
    if (total <= Money()) {
        ShowMsg(RedOffset::Text::NoAmount, MsgStyle::Warning);
        return;
    }
    SuperGrid *list = m_red.list();
    // Rows of frmRed's list that make up the current red document. current is the position of the
    // list's current row among them, or 0 when that row is not one of them.
    const QVector<int> redRows = m_red.currentDocumentRows();
    QVector<Money> balances;
    Money redBalance;
    int current = 0;
    for (int i = 0; i < redRows.size(); ++i) {
        balances << cellMoney(list, redRows.at(i), frmRed::ColBalance);
        redBalance += balances.last();
        if (redRows.at(i) == list->Row())
            current = i;
    }
    // The red balance is rounded to two places before comparing. Red lines of 50.00 and 30.00
    // allow a total up to 80.00; 80.01 is refused, and the balance is shown in the message.
    if (total > redBalance.rounded(2)) {
        ShowMsg(RedOffset::Text::OverRed + money(redBalance), MsgStyle::Warning);
        return;
    }
    RedOffset::Offset o;
    o.dwCode = m_red.dwCode();
    o.currency = m_red.currency();
    o.rate = m_red.rate();
    o.date = m_red.offsetDate();
    // SpreadRed divides the total over the red lines given the current position. Each share is
    // shown in frmRed's ColOffset and posted.
    const QVector<Money> spread = RedOffset::SpreadRed(balances, current, total);
    for (int i = 0; i < redRows.size(); ++i) {
        list->SetTextMatrix(redRows.at(i), frmRed::ColOffset, spread.at(i).isZero() ? QString() : money(spread.at(i)));
        // Row r of frmRed's list corresponds to reds() index r - 1.
        o.reds << m_red.reds().at(redRows.at(i) - 1);
        o.redAmounts << spread.at(i);
    }
    // Every blue line is passed in grid order, including lines with a zero amount.
    for (int r = 1; r < totalRow(); ++r) {
        o.blues << m_blues.at(r - 1);
        o.blueAmounts << cellMoney(SuperGrid1, r, ColAmount);
    }
    EngineContext ctx = SessionEngineContext();
    RedOffset::Result result;
    try {
        result = RedOffset::Post(ctx, o);
    } catch (const KdError &e) {
        // The error joins the context's messages so it is shown with them. result is left as it
        // was constructed.
        ctx.messages.add(e.description(), MsgStyle::Stop);
    }
    ShowMessages(ctx.messages);
    // No cancellation number means the post failed. frmRed's offsets are cleared and the dialog
    // still closes.
    if (result.cancelNo.isEmpty()) {
        ShowMsg(QStringLiteral("红票对冲记账失败！"), MsgStyle::Information);
        m_red.clearOffsets();
        accept();
        return;
    }
    // A voucher is offered only when the result says one is needed.
    if (result.voucherNeeded && ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6)
        MakeVoucherNowUi(QStringLiteral("9N"), result.cancelNo);
    m_red.settleOffsets();
    ShowMsg(QStringLiteral("红票对冲操作完成"), MsgStyle::Information);
    accept();
}
