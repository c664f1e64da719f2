/*
 * Runs a dialog that divides one settlement's amount among counterparties, one grid row per
 * counterparty with its share. The constructor loads the stored split through LoadPayForSplit, and
 * every later step reads the grid back through gridRows. Each row is checked by CheckPayForRow
 * when the cursor leaves it. OK hands the held parent document and all rows to SavePayForSplit and
 * closes only when no refusal comes back. The total box is recomputed from the grid after edits,
 * row checks and deletions.
 */
#include "settlementui/frmpayfor.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "platform/controls/supergrid.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

frmPayFor::frmPayFor(const HeldDocument &settlement, const QString &rpType, const QString &jsdNum,
                     const QString &ownCode, Money amount, QWidget *parent)
    : QDialog(parent), m_parent(settlement), m_ownCode(ownCode), m_amount(amount)
{
    setObjectName(QStringLiteral("frmPayFor"));
    setWindowTitle(QStringLiteral("付款分摊"));
    EngineContext ctx = SessionEngineContext();

    txtAmount = new QLineEdit(this);
    txtAmount->setObjectName(QStringLiteral("txtAmount"));
    txtAmount->setReadOnly(true);
    txtAmount->setFocusPolicy(Qt::NoFocus);
    txtAmount->setAlignment(Qt::AlignRight);
    txtAmount->setMaximumWidth(160);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("总金额"), this));
    top->addWidget(txtAmount);
    top->addStretch();

    sGrid = new SuperGrid(this);
    sGrid->setObjectName(QStringLiteral("sGrid"));
    sGrid->SetCols(2);
    sGrid->SetFixedRows(1);
    sGrid->SetFixedCols(0);
    // The first column is headed customer or vendor, following the session's side.
    sGrid->SetFormatString(ctx.isReceivables() ? QStringLiteral("^客户|^金额") : QStringLiteral("^供应商|^金额"));
    sGrid->SetColWidth(0, 3000);
    sGrid->SetColWidth(1, 1600);
    sGrid->SetColAlignment(0, 1);
    sGrid->SetColAlignment(1, 7);
    sGrid->DefineCol(0, 60, 1, SuperGrid::TextInput);
    sGrid->DefineCol(1, 30, 0, SuperGrid::DecimalInput, 2);
    connect(sGrid, &SuperGrid::CellCheck, this, &frmPayFor::cellCheck);
    connect(sGrid, &SuperGrid::RowLeave, this, &frmPayFor::rowLeave);
    connect(sGrid, &SuperGrid::RefClick, this, &frmPayFor::refClick);
    // Add and Delete stay disabled while a cell is being edited, and Delete also needs a current
    // data row.
    connect(sGrid, &SuperGrid::EditStateChange, this, [this](bool editing) {
        cmdAdd->setEnabled(!editing);
        cmdDel->setEnabled(!editing && sGrid->Row() >= 1);
        // An amount taken counts at once, not when its row is left.
        if (!editing)
            showTotal();
    });
    connect(sGrid, &GridBase::EnterCell, this, &frmPayFor::updateButtons);

    cmdAdd = new QPushButton(QStringLiteral("增加(&A)"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdDel = new QPushButton(QStringLiteral("删除(&D)"), this);
    cmdDel->setObjectName(QStringLiteral("cmdDel"));
    cmdSure = new QPushButton(QStringLiteral("确认(&S)"), this);
    cmdSure->setObjectName(QStringLiteral("cmdSure"));
    cmdCancel = new QPushButton(QStringLiteral("退出(&E)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdAdd, &QPushButton::clicked, this, &frmPayFor::cmdAddClick);
    connect(cmdDel, &QPushButton::clicked, this, &frmPayFor::cmdDelClick);
    connect(cmdSure, &QPushButton::clicked, this, &frmPayFor::cmdSureClick);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        bSetSuccess = false;
        reject();
    });
    // Ctrl+I adds and Ctrl+D deletes wherever the focus is in the dialog.
    for (auto [key, b] : {std::pair{Qt::Key_I, cmdAdd}, std::pair{Qt::Key_D, cmdDel}}) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [b] {
            if (b->isEnabled())
                b->click();
        });
    }
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {cmdAdd, cmdDel, cmdSure, cmdCancel}) {
        // With auto-default off, pressing Enter in the grid does not press whichever button the
        // dialog would treat as default.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(sGrid, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    setTabOrder(sGrid, cmdAdd);
    setTabOrder(cmdAdd, cmdDel);
    setTabOrder(cmdDel, cmdSure);
    setTabOrder(cmdSure, cmdCancel);
    resize(480, 300);

    // Only the heading row is kept; each stored row is added as tab-separated counterparty and
    // amount text.
    sGrid->SetRows(1);
    for (const PayForGridRow &r : LoadPayForSplit(ctx, rpType, jsdNum, ownCode))
        sGrid->AddItem(r.dw + QLatin1Char('\t') + r.amount);
    if (sGrid->Rows() > 1)
        sGrid->SetRow(1);
    showTotal();
    // A split stored earlier already counts, so iRetPayFor is 1 even if the dialog is then left
    // with Leave.
    iRetPayFor = PayForSplitTotal(gridRows()) > Money() ? 1 : 0;
    updateButtons();
}

// Row 0 is the heading, so entry i of the result is grid row i + 1; rowLeave relies on this when
// it passes row - 1.
QVector<PayForGridRow> frmPayFor::gridRows() const
{
    QVector<PayForGridRow> rows;
    for (int row = 1; row < sGrid->Rows(); ++row)
        rows.append({sGrid->TextMatrix(row, 0), sGrid->TextMatrix(row, 1)});
    return rows;
}

void frmPayFor::showTotal()
{
    txtAmount->setText(PayForSplitTotal(gridRows()).toGroupedString(2));
}

void frmPayFor::updateButtons()
{
    // For example, with only the heading row left, Delete is disabled even if the cursor is on it.
    cmdDel->setEnabled(sGrid->EditState() == 0 && sGrid->Row() >= 1 && sGrid->Rows() > 1);
}

// No entry is refused here: the counterparty text is normalised by PayForDwText, and a non-blank
// amount is reparsed and shown with two decimals, so "1234.5" becomes 1234.50 in grouped form; a
// blank amount stays blank.
void frmPayFor::cellCheck(QString &text, int &cancel, int, int col)
{
    cancel = 0;
    if (col == 0) {
        EngineContext ctx = SessionEngineContext();
        text = PayForDwText(ctx, text);
    } else if (!text.trimmed().isEmpty()) {
        text = Money::fromString(text.trimmed()).toGroupedString(2);
    }
}

void frmPayFor::rowLeave(int &cancel, int row, int &col)
{
    cancel = 0;
    // Leaving the heading row or a row past the end is not checked.
    if (row < 1 || row >= sGrid->Rows())
        return;
    EngineContext ctx = SessionEngineContext();
    // The whole grid is checked along with the zero-based index of the row being left, the own
    // counterparty and the settlement amount.
    const PayForRowRefusal refusal = CheckPayForRow(ctx, gridRows(), row - 1, m_ownCode, m_amount);
    if (!refusal.message.isEmpty()) {
        ShowMsg(refusal.message, MsgStyle::Stop);
        cancel = 1;
        // The refusal names the column, so the cursor stays on the offending cell.
        col = refusal.column;
        sGrid->setFocus();
        // The amount is typed again at once.
        if (refusal.reopen)
            QTimer::singleShot(0, sGrid, [grid = sGrid] {
                QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QCoreApplication::sendEvent(grid, &space);
            });
        return;
    }
    showTotal();
    updateButtons();
}

void frmPayFor::refClick(QString &text, int, int col)
{
    if (col != 0)
        return;
    EngineContext ctx = SessionEngineContext();
    text = SelectRefEx(ctx.isReceivables() ? 0 : 1, GetCodePart(text), {}, {}, 0, nullptr, true);
}

void frmPayFor::cmdAddClick()
{
    // If EndEdit returns 1, nothing is added; nor is a row added once the grid total already
    // equals the settlement amount.
    if (sGrid->EndEdit() == 1)
        return;
    if (PayForSplitTotal(gridRows()) == m_amount) {
        ShowMsg(PayForText::AllSplit, MsgStyle::Stop);
        return;
    }
    sGrid->SetRows(sGrid->Rows() + 1);
    sGrid->SetRow(sGrid->Rows() - 1);
    sGrid->SetCol(0);
    sGrid->setFocus();
    updateButtons();
}

void frmPayFor::cmdDelClick()
{
    const int row = sGrid->Row();
    if (row < 1 || row >= sGrid->Rows())
        return;
    sGrid->setFocus();
    // While a cell is being edited, Escape goes to its editor, or to the grid if there is none,
    // and no row is removed.
    if (sGrid->EditState() != 0) {
        // An entry not yet taken is only dropped.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(sGrid->Editor() ? sGrid->Editor() : sGrid, &esc);
        return;
    }
    // The cursor stays at the same index, or moves to the new last row: deleting row 3 of 3 data
    // rows leaves 2 data rows and puts the cursor on row 2.
    sGrid->RemoveItem(row);
    if (sGrid->Rows() > 1)
        sGrid->SetRow(std::min(row, sGrid->Rows() - 1));
    updateButtons();
    showTotal();
}

void frmPayFor::cmdSureClick()
{
    if (sGrid->EndEdit() == 1)
        return;
    EngineContext ctx = SessionEngineContext();
    int ret = 0;
    // A non-empty text is a refusal, and the dialog stays open with nothing changed; otherwise ret
    // becomes the new iRetPayFor.
    const QString refusal = SavePayForSplit(ctx, m_parent, gridRows(), &ret);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Stop);
        return;
    }
    iRetPayFor = ret;
    bSetSuccess = true;
    accept();
}
