/*
 * Turns the vendor payments of an frmSelectPay list into payment bills. The grid holds one row per
 * vendor with its amount, and the user sets a settlement style, a note and a subject on each row.
 * Choosing a style fills the subject from it, and a typed subject is checked and replaced by its
 * code. Generate checks that every row has a style, makes the bills through GeneratePayments,
 * reports how many were made and which vendors were refused, closes the dialog and has the list
 * refill itself.
 */
#include "settlementui/frmpaybill.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"
#include "settlementui/frmselectpay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace Col {
// Column order follows the format string; SortKey has width 0, so it stays hidden.
enum { Vendor = 0, Amount, SortKey, Style, Note, Subject, Count };
}

namespace {
}

frmPayBill::frmPayBill(frmSelectPay &list, QWidget *parent) : QDialog(parent), m_list(list)
{
    setObjectName(QStringLiteral("frmPayBill"));
    setWindowTitle(QStringLiteral("选择付款--付款单"));
    sGrid = new SuperGrid(this);
    sGrid->setObjectName(QStringLiteral("sGrid"));
    sGrid->SetCols(Col::Count);
    sGrid->SetFixedRows(1);
    sGrid->SetFixedCols(3);
    sGrid->SetFormatString(QStringLiteral("^供应商|^付款金额|^排序数据|^结算方式|^票据号|^科目"));
    const int widths[Col::Count] = {2000, 1200, 0, 1600, 1200, 1600};
    const int aligns[Col::Count] = {1, 7, 1, 4, 1, 1};
    for (int c = 0; c < Col::Count; ++c) {
        sGrid->SetColWidth(c, widths[c]);
        sGrid->SetColAlignment(c, aligns[c]);
    }
    // Only Style, Note and Subject are defined as input columns.
    sGrid->DefineCol(Col::Style, 20, 0, SuperGrid::TextInput);
    sGrid->SetColStyle(Col::Style, SuperGrid::DropDownStyle);
    sGrid->DefineCol(Col::Note, 10, 0, SuperGrid::TextInput);
    sGrid->DefineCol(Col::Subject, 40, 1, SuperGrid::TextInput);
    connect(sGrid, &SuperGrid::CellCheck, this, &frmPayBill::cellCheck);
    // The drop-down is rebuilt from SettleStyle each time it is filled, as each code, the gap and
    // the name.
    connect(sGrid, &SuperGrid::FillComboList, this, [](int, int, QStringList &items) {
        EngineContext ctx = SessionEngineContext();
        items.clear();
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cSSCode, cSSName FROM SettleStyle ORDER BY cSSCode"));
             r.Next();)
            items << r.Text(QStringLiteral("cSSCode")) + kCodeNameGap + r.Text(QStringLiteral("cSSName"));
    });
    connect(sGrid, &SuperGrid::RefClick, this, [this](QString &text, int, int col) {
        if (col == Col::Subject)
            text = PickSubject(this, text);
    });

    cmdSure = new QPushButton(QStringLiteral("生成"), this);
    cmdSure->setObjectName(QStringLiteral("cmdSure"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton *b : {cmdSure, cmdCancel})
        b->setAutoDefault(false);
    connect(cmdSure, &QPushButton::clicked, this, &frmPayBill::cmdSureClick);
    // The grid keeps Tab to itself: the button has a key of its own.
    auto *generate = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_S), this);
    connect(generate, &QShortcut::activated, cmdSure, &QPushButton::click);
    cmdSure->setToolTip(QStringLiteral("生成 (Alt+S)"));
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSure);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sGrid, 1);
    layout->addLayout(buttons);
    setTabOrder(sGrid, cmdSure);
    setTabOrder(cmdSure, cmdCancel);
    resize(620, 320);

    // One row per vendor code: a vendor is paid once however the list is sorted.
    m_payments = m_list.list.VendorPayments();
    // Only the heading row remains, then one row is added per payment with vendor and amount
    // tab-separated into the first two columns. Grid row i+1 therefore holds m_payments[i], which
    // cmdSureClick relies on.
    sGrid->SetRows(1);
    for (const VendorPayment &p : m_payments) {
        sGrid->AddItem(p.dwText + QLatin1Char('\t') + p.amount.toGroupedString(2));
        sGrid->SetCellBackColor(sGrid->Rows() - 1, Col::SortKey, Qt::white);
    }
    if (sGrid->Rows() > 1) {
        sGrid->SetRow(1);
        sGrid->SetCol(Col::Style);
    }
}

int frmPayBill::vendorRows() const
{
    return int(m_payments.size());
}

void frmPayBill::cellCheck(QString &text, int &cancel, int row, int col)
{
    // Every check starts by allowing the edit; only a refused subject sets cancel to 1 and keeps
    // the cell open.
    cancel = 0;
    text = text.trimmed();
    EngineContext ctx = SessionEngineContext();
    const QString exch = m_list.MyCond.cExchname;
    if (col == Col::Style) {
        // The subject is filled from the style's code and the list's currency each time a style is
        // checked, replacing whatever the Subject cell held.
        const QString subject = GetSettleSubjCode(ctx, GetCodePart(text), exch);
        sGrid->SetTextMatrix(row, Col::Subject, subject);
    } else if (col == Col::Subject && !text.isEmpty()) {
        QString code;
        const QString refusal = CheckPayBillSubject(ctx, text, exch, &code);
        if (!refusal.isEmpty()) {
            ShowMsg(refusal, MsgStyle::Warning);
            cancel = 1;
            return;
        }
        text = code;
    }
}

void frmPayBill::cmdSureClick()
{
    // When EndEdit returns 1 the open cell is kept and nothing is generated.
    if (sGrid->EndEdit() == 1) {
        sGrid->setFocus();
        return;
    }
    QVector<PayBillRow> bills;
    for (int i = 0; i < m_payments.size(); ++i)
        bills.append({m_payments[i], GetCodePart(sGrid->TextMatrix(i + 1, Col::Style)),
                      sGrid->TextMatrix(i + 1, Col::Note).trimmed(), GetCodePart(sGrid->TextMatrix(i + 1, Col::Subject))});
    int at = -1;
    const QString missing = CheckSettleStyles(bills, &at);
    if (!missing.isEmpty()) {
        ShowMsg(missing, MsgStyle::Warning);
        // `at` indexes bills, so the grid row is one lower because of the heading. The zero-delay
        // timer sends a Space key press to the grid once control is back in the event loop.
        sGrid->SetRow(at + 1);
        sGrid->SetCol(Col::Style);
        sGrid->setFocus();
        QTimer::singleShot(0, sGrid, [grid = sGrid] {
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(grid, &space);
        });
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EngineContext ctx = SessionEngineContext();
    KdBillNo billNo(ctx.db);
    const QVector<PayBillOutcome> outcomes = GeneratePayments(ctx, billNo, m_list.MyCond, bills, m_list.list);
    QApplication::restoreOverrideCursor();
    QStringList refused;
    int made = 0;
    Money paid;
    // Outcomes match bills by index. An outcome without a number is counted as refused. For
    // example, with three vendors and the second refused, made is 2 and paid sums the first and
    // third amounts.
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        const PayBillOutcome &o = outcomes[i];
        if (o.number.isEmpty()) {
            refused << o.dwCode + QStringLiteral("：") + o.message;
        } else {
            ++made;
            paid += bills.value(i).payment.amount;
        }
    }
    // The clerk is told what was made, not left to look for it.
    QString text = QStringLiteral("已生成付款单%1张，付款金额合计%2。").arg(made).arg(paid.toGroupedString(2));
    if (!refused.isEmpty())
        text += QStringLiteral("\n以下供应商未能付款：\n") + refused.join(QLatin1Char('\n'));
    ShowMsg(text, refused.isEmpty() ? MsgStyle::Information : MsgStyle::Warning);
    // The dialog is accepted before FillVouch, so the list refills only once the dialog has
    // closed.
    accept();
    m_list.FillVouch();
}
