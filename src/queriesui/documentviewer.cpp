/*
 * Opens one document read-only and modally. Types 48 and 49 go to the settlement view, with the
 * number in cCurCustFor. Every other type that DocumentKindOf knows goes to the document view, but
 * only after shownDirection has found its debit or credit side. Both paths return false before
 * anything is shown when Form_Load fails.
 */
#include "queriesui/documentviewer.h"

#include "common/enginecontext.h"
#include "documents/documentkinds.h"
#include "kit/kddatabase.h"
#include "platform/modalseam.h"
#include "queriesui/frmvouchch.h"
#include "settlementui/frmjsdcx.h"

namespace {

// The direction the view shows: a red purchase invoice is a debit, a red
// sales invoice a credit, another document goes by its own debit flag.
// "" when there is no such document.
QString shownDirection(EngineContext &ctx, const DocumentKind &kind, const QString &side, const QString &type,
                       const QString &number)
{
    // The red-flag, head-table, type and number columns all come from the kind, so one statement
    // serves every family; only the type and number values are bound as parameters.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ?")
                      .arg(kind.redFlagColumn, kind.headTable, kind.typeColumn, kind.numberColumn);
    QVariantList params{type, number};
    // Only documents of the Other family are narrowed by side through cFlag; for invoices, type
    // and number alone pick the row.
    if (kind.family == DocFamily::Other) {
        sql += QStringLiteral(" AND cFlag = ?");
        params << side;
    }
    KdReader r = ctx.db.Query(sql, params);
    if (!r.Next())
        return {};
    const bool flag = r.Bool(kind.redFlagColumn);
    // Example: a sales invoice with its red flag set gives debit false, so "贷"; a purchase invoice
    // or other document with the flag set gives "借".
    const bool debit = kind.family == DocFamily::SaleInvoice ? !flag : flag;
    return debit ? QStringLiteral("借") : QStringLiteral("贷");
}

} // namespace

bool ShowVouchDocument(QWidget *parent, EngineContext &ctx, const QString &side, const QString &type,
                       const QString &number, const QString &dwCode)
{
    if (type.isEmpty() || number.isEmpty())
        return false;
    if (type == QLatin1String("48") || type == QLatin1String("49")) {
        frmJSDcx view(parent);
        view.cRPFlag = type;
        view.cCurCustFor = number;
        view.cDwCode = dwCode;
        if (!view.Form_Load())
            return false;
        ModalSeam::execDialog(&view);
        return true;
    }
    const DocumentKind &kind = DocumentKindOf(type);
    if (!kind.isValid())
        return false;
    frmVouchch view(parent);
    view.cTypeName = type;
    view.cVouchNo = number;
    view.cDwCode = dwCode;
    view.cVouchDir = shownDirection(ctx, kind, side, type, number);
    // An empty direction means the query found no row, so the view is never loaded.
    if (view.cVouchDir.isEmpty())
        return false;
    if (!view.Form_Load())
        return false;
    ModalSeam::execDialog(&view);
    return true;
}
