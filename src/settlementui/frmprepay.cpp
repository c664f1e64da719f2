/*
 * Runs a dialog listing a counterparty's open advances, from ListOpenAdvances, with a column for
 * how much of each to use. Grid row i shows m_advances[i - 1], and cellCheck uses that order to
 * find the balance a typed amount is checked against with CheckAdvanceUse. The amounts chosen
 * earlier come in through current, matched by key. OK collects the rows with an amount and has
 * FillPreBills turn them, with the currency name and rate, into m_result, which PreList returns.
 */
#include "settlementui/frmprepay.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "platform/controls/supergrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace PrepayCol {
enum { Date = 0, Key = 1, Number = 2, Style = 3, Balance = 4, Use = 5, Count = 6 };
}

frmPrePay::frmPrePay(const QString &dwCode, const QString &rpType, const QString &exchName, double rate,
                     const PreBills &current, QWidget *parent)
    : QDialog(parent), m_rpType(rpType), m_exchName(exchName), m_rate(rate)
{
    setObjectName(QStringLiteral("frmPrePay"));
    // Only the title depends on the type: the receipt wording is used when rpType equals "48".
    const bool receipt = rpType == QLatin1String("48");
    setWindowTitle((receipt ? QStringLiteral("预收款") : QStringLiteral("预付款")) + QStringLiteral("选择"));

    sGrid = new SuperGrid(this);
    sGrid->setObjectName(QStringLiteral("sGrid"));
    sGrid->SetCols(PrepayCol::Count);
    sGrid->SetFixedRows(1);
    sGrid->SetFixedCols(3);
    sGrid->SetFormatString(QStringLiteral("^日期|^结算单ID|^结算单号|^结算方式|^金额|^本次使用"));
    // The key column has no width; it holds rpType followed by the voucher ID, and OK passes it
    // back with each pick.
    const int widths[PrepayCol::Count] = {1200, 0, 2000, 1000, 1500, 1500};
    for (int c = 0; c < PrepayCol::Count; ++c)
        sGrid->SetColWidth(c, widths[c]);
    for (int c : {PrepayCol::Date, PrepayCol::Number, PrepayCol::Style})
        sGrid->SetColAlignment(c, 1);
    for (int c : {PrepayCol::Key, PrepayCol::Balance, PrepayCol::Use})
        sGrid->SetColAlignment(c, 7);
    // Only the usage column is set up for input.
    sGrid->DefineCol(PrepayCol::Use, 30, 0, SuperGrid::DecimalInput, 2);
    connect(sGrid, &SuperGrid::CellCheck, this, &frmPrePay::cellCheck);

    EngineContext ctx = SessionEngineContext();
    m_advances = ListOpenAdvances(ctx, dwCode, exchName, rpType);
    sGrid->SetRows(1);
    for (const OpenAdvance &a : m_advances) {
        // The same key finds the earlier choice in current, and only an amount above zero is shown
        // again.
        const QString key = rpType + a.cVouchID;
        QString line = ShownDateText(a.dVouchDate) + QLatin1Char('\t') + key + QLatin1Char('\t')
                       + a.cVouchID + QLatin1Char('\t') + a.cSSName + QLatin1Char('\t') + a.balance.toGroupedString(2);
        // The choice made before is shown again.
        if (const PreBill *p = current.item(key); p && p->iUsedAmount_f > Money())
            line += QLatin1Char('\t') + p->iUsedAmount_f.toGroupedString(2);
        sGrid->AddItem(line);
        const int row = sGrid->Rows() - 1;
        sGrid->SetRow(row);
        // Locking works on the current cell, so each locked cell is made current first; the style
        // and balance cells are locked and given a white background.
        for (int c : {PrepayCol::Style, PrepayCol::Balance}) {
            sGrid->SetCol(c);
            sGrid->SetCellLocked(true);
            sGrid->SetCellBackColor(row, c, Qt::white);
        }
    }
    // The cursor starts on the first advance's usage cell.
    if (sGrid->Rows() > 1) {
        sGrid->SetRow(1);
        sGrid->SetCol(PrepayCol::Use);
    }

    cmdSureButton = new QPushButton(QStringLiteral("确认"), this);
    cmdSureButton->setObjectName(QStringLiteral("cmdSure"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdSureButton, &QPushButton::clicked, this, &frmPrePay::cmdSure);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSureButton);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sGrid, 1);
    layout->addLayout(buttons);
    setTabOrder(sGrid, cmdSureButton);
    setTabOrder(cmdSureButton, cmdCancel);
    resize(560, 300);
}

void frmPrePay::cellCheck(QString &text, int &cancel, int row, int col)
{
    cancel = 0;
    // Only usage cells of rows that have an advance are checked; a blank entry is accepted and
    // stays blank.
    if (col != PrepayCol::Use || row < 1 || row > m_advances.size() || text.trimmed().isEmpty())
        return;
    // Commas are stripped before parsing because the cells show grouped amounts.
    const Money use = Money::fromString(text.trimmed().remove(QLatin1Char(',')));
    const QString refusal = CheckAdvanceUse(use, m_advances.at(row - 1).balance);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        cancel = 1;
        return;
    }
    // An accepted amount that is not above zero is shown blank, so OK will skip that row.
    text = use > Money() ? use.toGroupedString(2) : QString();
}

void frmPrePay::cmdSure()
{
    // The picks are built only when EndEdit returns 2; otherwise the dialog stays open.
    if (sGrid->EndEdit() != 2)
        return;
    QVector<AdvancePick> picks;
    // Rows with a blank usage cell are skipped; a cell showing 1,200.00 is parsed as 1200.00 once
    // the comma is removed.
    for (int row = 1; row < sGrid->Rows(); ++row) {
        const QString used = sGrid->TextMatrix(row, PrepayCol::Use).trimmed();
        if (!used.isEmpty())
            picks.append({sGrid->TextMatrix(row, PrepayCol::Key), sGrid->TextMatrix(row, PrepayCol::Number),
                          Money::fromString(QString(used).remove(QLatin1Char(',')))});
    }
    EngineContext ctx = SessionEngineContext();
    // m_result is filled only here, so Cancel leaves PreList as it was before.
    FillPreBills(ctx, picks, m_exchName, m_rate, m_result);
    accept();
}
