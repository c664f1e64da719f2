/*
 * Shows one document as a read-only dialog of labels, looked up by side flag, type, number and
 * optionally counterparty code. Four queries are tried in turn: the summed ledger rows in
 * Ap_Detail, then Ap_Vouch, Ap_CloseBill and PurBillVouch; the first that yields a row fills the
 * dialog, which runs modally before the function returns true. Nothing matching in any of them, or
 * an empty number, gives false without showing anything.
 */
#include "analysisui/vouchviewer.h"

#include "common/enginecontext.h"
#include "platform/modalseam.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>

namespace {


// Amounts are shown with two decimals, whatever scale the stored value has.
QString moneyText(const QVariant &v)
{
    return Money::fromVariant(v).toString(2);
}

} // namespace

bool ShowVouchDocument(QWidget *parent, EngineContext &ctx, const QString &side, const QString &type,
                       const QString &number, const QString &dwCode)
{
    // An empty number would match nothing useful, so no query is run.
    if (number.isEmpty())
        return false;
    // Posted documents first (their own rows), then the unposted ones.
    const QString dwFilter = dwCode.isEmpty() ? QString() : QStringLiteral(" AND a.cDwCode = ?");
    // Every query takes the side, type and number in this order, plus the counterparty code only
    // when the "%1" filter adds its placeholder.
    QVariantList params{side, type, number};
    if (!dwCode.isEmpty())
        params << dwCode;
    // The ledger query aggregates, so without HAVING COUNT(*) > 0 it would return one row of nulls
    // even when no ledger row matches and would end the search early. In the purchase query the
    // literal 'AP' = ? compares the side, so it can only match when side is "AP".
    const QString sqls[] = {
        QStringLiteral("SELECT MAX(b.cTypeName) AS cTypeName, MIN(a.dVouchDate) AS dVouchDate, MAX(a.cDwCode) AS cDwCode,"
                       " MAX(a.cexch_name) AS cexch_name, SUM(COALESCE(a.iCAmount_f, 0) + COALESCE(a.iDAmount_f, 0)) AS iAmount_f,"
                       " SUM(COALESCE(a.iCAmount, 0) + COALESCE(a.iDAmount, 0)) AS iAmount"
                       " FROM Ap_Detail a LEFT JOIN Ap_VouchType b ON b.cTypeCode = a.cVouchType"
                       " WHERE a.cFlag = ? AND a.cVouchType = ? AND a.cVouchID = ?%1 HAVING COUNT(*) > 0"),
        QStringLiteral("SELECT b.cTypeName AS cTypeName, a.dVouchDate AS dVouchDate, a.cDwCode AS cDwCode,"
                       " a.cexch_name AS cexch_name, a.iAmount_f AS iAmount_f, a.iAmount AS iAmount"
                       " FROM Ap_Vouch a LEFT JOIN Ap_VouchType b ON b.cTypeCode = a.cVouchType"
                       " WHERE a.cFlag = ? AND a.cVouchType = ? AND a.cVouchID = ?%1"),
        QStringLiteral("SELECT b.cTypeName AS cTypeName, a.dVouchDate AS dVouchDate, a.cDwCode AS cDwCode,"
                       " a.cexch_name AS cexch_name, a.iAmount_f AS iAmount_f, a.iAmount AS iAmount"
                       " FROM Ap_CloseBill a LEFT JOIN Ap_VouchType b ON b.cTypeCode = a.cVouchType"
                       " WHERE a.cFlag = ? AND a.cVouchType = ? AND a.cVouchID = ?%1"),
        QStringLiteral("SELECT b.cTypeName AS cTypeName, a.dPBVDate AS dVouchDate, a.cUnitCode AS cDwCode,"
                       " a.cexch_name AS cexch_name, (SELECT SUM(l.iOriSum) FROM PurBillVouchs l WHERE l.PBVID = a.PBVID) AS iAmount_f,"
                       " (SELECT SUM(l.iSum) FROM PurBillVouchs l WHERE l.PBVID = a.PBVID) AS iAmount"
                       " FROM PurBillVouch a LEFT JOIN Ap_VouchType b ON b.cTypeCode = a.cPBVBillType"
                       " WHERE 'AP' = ? AND a.cPBVBillType = ? AND a.cPBVCode = ?%1"),
    };
    for (const QString &sql : sqls) {
        QString text = sql.arg(dwFilter);
        // The shared filter names a.cDwCode, but PurBillVouch keeps the counterparty in cUnitCode,
        // so the column is swapped before running that query.
        if (text.contains(QLatin1String("PurBillVouch a")))
            text.replace(QLatin1String("a.cDwCode = ?"), QLatin1String("a.cUnitCode = ?"));
        KdReader r = ctx.db.Query(text, params);
        // No row here moves on to the next source; the order decides which table wins when a
        // document is found in more than one.
        if (!r.Next())
            continue;
        QDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("KdVouchViewer"));
        dialog.setWindowTitle(r.Text(QStringLiteral("cTypeName")));
        auto *form = new QFormLayout(&dialog);
        form->addRow(QStringLiteral("单据类型："), new QLabel(r.Text(QStringLiteral("cTypeName"))));
        form->addRow(QStringLiteral("单据编号："), new QLabel(number));
        form->addRow(QStringLiteral("单据日期："), new QLabel(r.Date(QStringLiteral("dVouchDate")).toString(QStringLiteral("yyyy-MM-dd"))));
        // The counterparty label depends on the side: "AR" gets the customer caption, any other
        // side the supplier caption.
        form->addRow(side == QLatin1String("AR") ? QStringLiteral("客户：") : QStringLiteral("供应商："),
                     new QLabel(r.Text(QStringLiteral("cDwCode"))));
        form->addRow(QStringLiteral("币种："), new QLabel(r.Text(QStringLiteral("cexch_name"))));
        form->addRow(QStringLiteral("原币金额："), new QLabel(moneyText(r.Value(QStringLiteral("iAmount_f")))));
        form->addRow(QStringLiteral("本币金额："), new QLabel(moneyText(r.Value(QStringLiteral("iAmount")))));
        auto *box = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        form->addRow(box);
        // Every value is already copied into a label, so the reader is replaced with an empty one
        // before the modal loop starts.
        r = KdReader();
        ModalSeam::execDialog(&dialog);
        return true;
    }
    // Reached only when none of the four queries returned a row.
    return false;
}
