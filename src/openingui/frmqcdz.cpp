/*
 * Shows a read-only dialog holding one grid that compares the side's opening balances with the
 * general ledger's. fill() draws two fixed header rows of four merged groups (subject, side,
 * ledger, difference), each split into two columns, and then adds one row per ReconcileRow. Total
 * rows fill only the base-currency columns.
 */
#include "openingui/frmqcdz.h"

#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "opening/openingreconcile.h"
#include "platform/controls/kdgrid.h"

#include <QVBoxLayout>

frmQCDZ::frmQCDZ(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmQCDZ"));
    setWindowTitle(QStringLiteral("期初对账"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    KdGrid1 = new KdGrid(this);
    KdGrid1->setObjectName(QStringLiteral("KdGrid1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(KdGrid1);
    resize(1100, 600);
    fill();
}

void frmQCDZ::fill()
{
    KdGrid1->SetRedraw(false);
    KdGrid1->SetCols(8);
    KdGrid1->SetRows(2);
    KdGrid1->SetFixedRows(2);
    KdGrid1->SetFixedCols(2);
    // The side's heading is 应收期初 only when gSession.cFlag is "AR"; every other flag shows 应付期初.
    const QString side = gSession.cFlag == QLatin1String("AR") ? QStringLiteral("应收期初") : QStringLiteral("应付期初");
    const QString groups[4] = {QStringLiteral("科目"), side, QStringLiteral("总账期初"), QStringLiteral("差额")};
    for (int g = 0; g < 4; ++g) {
        // Group g covers columns 2g and 2g+1; for example, g = 2 (总账期初) fills columns 4 and 5 with
        // 原币 and 本币.
        const int col = 2 * g;
        KdGrid1->SetCellText(0, col, groups[g]);
        KdGrid1->SetCellText(0, col + 1, groups[g]);
        KdGrid1->SetCellText(1, col, g == 0 ? QStringLiteral("编号") : QStringLiteral("原币"));
        KdGrid1->SetCellText(1, col + 1, g == 0 ? QStringLiteral("名称") : QStringLiteral("本币"));
        KdGrid1->MergeCells(0, col, 0, col + 1);
    }
    for (int col = 0; col < 8; ++col) {
        KdGrid1->SetColWidth(col, col == 1 ? 2000 : 1600);
        KdGrid1->SetColAlignment(col, col < 2 ? 0 : 1);
    }
    QVector<ReconcileRow> rows;
    // If reconciliation fails, a warning is shown and the grid keeps only its headers.
    try {
        rows = ReconcileOpening(SessionEngineContext());
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
    const auto money = [](Money m) { return m.toGroupedString(2); };
    for (const ReconcileRow &r : rows) {
        // Total rows leave the foreign-currency columns empty. Cells are tab-joined in column
        // order for AddRowText.
        const QStringList cells =
            r.total ? QStringList{r.code, r.name, {}, money(r.ledger), {}, money(r.gl), {}, money(r.difference())}
                    : QStringList{r.code, r.name, money(r.ledger_f), money(r.ledger), money(r.gl_f), money(r.gl),
                                  money(r.difference_f()), money(r.difference())};
        KdGrid1->AddRowText(cells.join(QLatin1Char('\t')));
    }
    KdGrid1->SetBackColor(Qt::white);
    KdGrid1->SetRedraw(true);
}
