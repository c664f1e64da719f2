/*
 * Writes or removes the opening (period 0) Ap_Detail rows of one source document. PostBeginVouch
 * chooses a builder by the type's kind. Each builder reads the document's own table (invoice
 * lines, Ap_Vouch, Ap_CloseBill or Ap_Note) into OpeningDetailRow values, and throws MissingValue
 * when a required value is Null. PostBeginVouch turns that, and any KdError, into an error text.
 * The built rows then go one at a time to WriteBeginDetail, which either inserts each one or
 * deletes the stored rows matching its key. The remaining functions look up close-bill and note
 * ids and compute a note's balance from its sub rows.
 */
#include "opening/openingposting.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "opening/openingkinds.h"
#include "kit/kderror.h"
#include "ledger/posting.h"

#include <QVector>

namespace {

// A value the row cannot go without was Null: the posting fails.
struct MissingValue
{
    // The column name, which PostBeginVouch puts into its error text.
    QString field;
};

QVariant textOrNull(const QString &text)
{
    // An empty field is stored as NULL. The deletion of a row with no inventory code therefore has
    // to test IS NULL, not equality.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString needText(const KdReader &r, const QString &field)
{
    // Only Null fails; an empty non-Null string passes.
    if (r.IsNull(field))
        throw MissingValue{field};
    return r.Text(field);
}

QDate needDate(const KdReader &r, const QString &field)
{
    // Any value that does not give a valid date fails, not just Null.
    const QDate date = r.Date(field);
    if (!date.isValid())
        throw MissingValue{field};
    return date;
}

Money needAmount(const KdReader &r, const QString &field)
{
    if (r.IsNull(field))
        throw MissingValue{field};
    return r.Amount(field);
}

enum class Kind { None, PurchaseInvoice, SaleInvoice, OtherDocument, Settlement, Note };

// None makes PostBeginVouch fail before any query is run.
Kind kindOf(const QString &type)
{
    if (OpeningTypeInRange(type, "01", "06"))
        return Kind::PurchaseInvoice;
    if (OpeningTypeInRange(type, "26", "29"))
        return Kind::SaleInvoice;
    if (OpeningTypeInRange(type, "P0", "P9") || OpeningTypeInRange(type, "R0", "R9"))
        return Kind::OtherDocument;
    if (type == QLatin1String("48") || type == QLatin1String("49"))
        return Kind::Settlement;
    if (type == QLatin1String("50") || type == QLatin1String("51"))
        return Kind::Note;
    return Kind::None;
}

// What every row of a document shares.
OpeningDetailRow rowOf(const QString &type, const QString &number, const QString &stype)
{
    // Every builder gives a different cVouchSType: 1 for invoices, 2 for other documents, 3 for
    // settlements and 7 for notes.
    OpeningDetailRow row;
    row.cVouchType = type;
    row.cVouchSType = stype;
    row.cVouchID = number;
    row.cProcStyle = type;
    // Example: type "P1" with number "0001" gives "JZP10001".
    row.cCancelNo = QStringLiteral("JZ") + type + number;
    return row;
}

// The tax row of an invoice line: its main row with the line's tax as the amounts.
OpeningDetailRow taxRowOf(const OpeningDetailRow &main, Money tax, Money tax_f, bool debit)
{
    // Being a copy, the tax row keeps the main row's iBVid, inventory code, price and quantity.
    // Its key therefore matches the main row's, which is why removing the main row also removes
    // it.
    OpeningDetailRow row = main;
    row.iFlag = 1;
    (debit ? row.iDAmount : row.iCAmount) = tax;
    (debit ? row.iDAmount_f : row.iCAmount_f) = tax_f;
    return row;
}

QVector<OpeningDetailRow> purchaseInvoiceRows(EngineContext &ctx, const QString &type, const QString &number)
{
    // With separate tax, the main row carries the amount net of tax and a tax row follows it;
    // without it, the main row carries the gross sum and no tax row is added.
    const bool separateTax = ctx.values().bJSFL;
    QVector<OpeningDetailRow> rows;
    KdReader r = ctx.db.Query(
        QStringLiteral("SELECT a.dPBVDate, a.dSDate, a.cUnitCode, a.cDepCode, a.cPersonCode, a.cHeadCode,"
                       " a.cItem_Class AS sXmClass, a.cItemCode AS sXmCode, a.bNegative, a.cPBVMemo, a.iPBVTaxRate,"
                       " a.cexch_name, a.cExchRate, a.cOrderCode, a.cPayCode, b.ID, b.cInvCode, b.iPBVQuantity,"
                       " b.iOriCost, b.iMoney, b.iOriMoney, b.iSum, b.iOriSum, b.iTaxPrice, b.iOriTaxPrice"
                       " FROM PurBillVouch a INNER JOIN PurBillVouchs b ON a.PBVID = b.PBVID"
                       " WHERE a.cPBVBillType = ? AND a.cPBVCode = ? ORDER BY b.ID"),
        {type, number});
    // Each invoice line gives one main row, plus a tax row when tax is separate, in line ID order.
    while (r.Next()) {
        OpeningDetailRow row = rowOf(type, number, QStringLiteral("1"));
        row.dVouchDate = needDate(r, QStringLiteral("dPBVDate"));
        row.dRegDate = needDate(r, QStringLiteral("dSDate"));
        row.cDwCode = needText(r, QStringLiteral("cUnitCode"));
        row.cDeptCode = r.Text(QStringLiteral("cDepCode"));
        row.cPerson = r.Text(QStringLiteral("cPersonCode"));
        row.cInvCode = needText(r, QStringLiteral("cInvCode"));
        row.iBVid = r.Long(QStringLiteral("ID"));
        row.cCode = r.Text(QStringLiteral("cHeadCode"));
        // The header's project, not the line's.
        row.cItem_Class = r.Text(QStringLiteral("sXmClass"));
        row.cItemCode = r.Text(QStringLiteral("sXmCode"));
        row.cSign = r.Bool(QStringLiteral("bNegative")) ? QStringLiteral("F") : QStringLiteral("Z");
        row.cDigest = r.Text(QStringLiteral("cPBVMemo"));
        // A special invoice keeps its cost net of tax; the ledger wants the gross price.
        row.iPrice = needAmount(r, QStringLiteral("iOriCost"));
        // Example: a cost of 100 at a tax rate of 13 gives a price of 113. Other purchase types
        // keep the stored cost.
        if (type == QLatin1String("01"))
            row.iPrice = row.iPrice.multipliedBy(1 + r.Double(QStringLiteral("iPBVTaxRate")) / 100);
        row.cexch_name = needText(r, QStringLiteral("cexch_name"));
        row.iExchRate = r.Double(QStringLiteral("cExchRate"));
        // Purchase amounts stand in the credit columns with cFlag "AP". Sale invoices use the
        // debit columns with "AR".
        row.iCAmount = needAmount(r, separateTax ? QStringLiteral("iMoney") : QStringLiteral("iSum"));
        row.iCAmount_f = needAmount(r, separateTax ? QStringLiteral("iOriMoney") : QStringLiteral("iOriSum"));
        row.iCAmount_s = r.Double(QStringLiteral("iPBVQuantity"));
        row.cOrderNo = r.Text(QStringLiteral("cOrderCode"));
        row.cPayCode = r.Text(QStringLiteral("cPayCode"));
        row.cCoVouchType = type;
        row.cCoVouchID = number;
        row.cFlag = QStringLiteral("AP");
        rows.append(row);
        // The tax row goes straight after its main row, so deletion meets the main row first.
        if (separateTax)
            rows.append(taxRowOf(row, needAmount(r, QStringLiteral("iTaxPrice")),
                                 needAmount(r, QStringLiteral("iOriTaxPrice")), false));
    }
    return rows;
}

QVector<OpeningDetailRow> saleInvoiceRows(EngineContext &ctx, const QString &type, const QString &number)
{
    // Same split as for purchase invoices. Here the local amounts come from the Nat columns and
    // the foreign ones from the plain columns.
    const bool separateTax = ctx.values().bJSFL;
    QVector<OpeningDetailRow> rows;
    KdReader r = ctx.db.Query(
        QStringLiteral("SELECT a.dDate, a.cDepCode, a.cPersonCode, a.cSOCode, a.cCusCode, a.cPayCode, a.cexch_name,"
                       " a.cMemo, a.iExchRate, a.bReturnFlag, a.cItem_Class, a.cItemCode, a.cHeadCode, b.AutoID,"
                       " b.cInvCode, b.iQuantity, b.iTaxUnitPrice, b.iMoney, b.iNatMoney, b.iSum, b.iNatSum,"
                       " b.iTax, b.iNatTax"
                       " FROM SaleBillVouch a INNER JOIN SaleBillVouchs b ON a.SBVID = b.SBVID"
                       " WHERE a.cVouchType = ? AND a.cSBVCode = ? ORDER BY b.AutoID"),
        {type, number});
    while (r.Next()) {
        OpeningDetailRow row = rowOf(type, number, QStringLiteral("1"));
        // A sale invoice has a single date, which serves as both document date and registration
        // date.
        row.dVouchDate = row.dRegDate = needDate(r, QStringLiteral("dDate"));
        row.cDwCode = needText(r, QStringLiteral("cCusCode"));
        row.cDeptCode = r.Text(QStringLiteral("cDepCode"));
        row.cPerson = r.Text(QStringLiteral("cPersonCode"));
        row.cInvCode = needText(r, QStringLiteral("cInvCode"));
        row.iBVid = r.Long(QStringLiteral("AutoID"));
        row.cCode = r.Text(QStringLiteral("cHeadCode"));
        row.cItem_Class = r.Text(QStringLiteral("cItem_Class"));
        row.cItemCode = r.Text(QStringLiteral("cItemCode"));
        row.cSign = r.Bool(QStringLiteral("bReturnFlag")) ? QStringLiteral("F") : QStringLiteral("Z");
        row.cDigest = r.Text(QStringLiteral("cMemo"));
        row.iPrice = r.Amount(QStringLiteral("iTaxUnitPrice"));
        row.cexch_name = needText(r, QStringLiteral("cexch_name"));
        row.iExchRate = r.Double(QStringLiteral("iExchRate"));
        row.iDAmount = needAmount(r, separateTax ? QStringLiteral("iNatMoney") : QStringLiteral("iNatSum"));
        row.iDAmount_f = needAmount(r, separateTax ? QStringLiteral("iMoney") : QStringLiteral("iSum"));
        row.iDAmount_s = r.Double(QStringLiteral("iQuantity"));
        row.cOrderNo = r.Text(QStringLiteral("cSOCode"));
        row.cPayCode = r.Text(QStringLiteral("cPayCode"));
        row.cCoVouchType = type;
        row.cCoVouchID = number;
        row.cFlag = QStringLiteral("AR");
        rows.append(row);
        if (separateTax)
            rows.append(taxRowOf(row, needAmount(r, QStringLiteral("iNatTax")), needAmount(r, QStringLiteral("iTax")),
                                 true));
    }
    return rows;
}

// The columns the other documents, settlements and notes share with their
// ledger row; `dateColumn` gives both dates.
void readDocumentColumns(const KdReader &r, OpeningDetailRow &row, const QString &dateColumn)
{
    row.dVouchDate = row.dRegDate = needDate(r, dateColumn);
    row.cDwCode = needText(r, QStringLiteral("cDwCode"));
    row.cDeptCode = r.Text(QStringLiteral("cDeptCode"));
    row.cPerson = r.Text(QStringLiteral("cPerson"));
    row.cItem_Class = r.Text(QStringLiteral("cItem_Class"));
    row.cItemCode = r.Text(QStringLiteral("cItemCode"));
    row.cDigest = r.Text(QStringLiteral("cDigest"));
}

// Other payable (receivable) documents: the whole amount in the side's
// normal column, negated when the document runs against it ("F").
QVector<OpeningDetailRow> otherDocumentRows(EngineContext &ctx, const QString &type, const QString &number)
{
    // No side filter: the type decides the side.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"
                                             " ORDER BY Auto_ID"),
                              {type, number});
    // Only the first row by Auto_ID is read, so one ledger row results. A missing document gives
    // no rows, which PostBeginVouch reports as not found.
    if (!r.Next())
        return {};
    OpeningDetailRow row = rowOf(type, number, QStringLiteral("2"));
    readDocumentColumns(r, row, QStringLiteral("dVouchDate"));
    row.cCode = r.Text(QStringLiteral("cCode"));
    row.cexch_name = needText(r, QStringLiteral("cexch_name"));
    row.iExchRate = r.Double(QStringLiteral("iExchRate"));
    row.cPayCode = r.Text(QStringLiteral("cPayCode"));
    row.cFlag = needText(r, QStringLiteral("cFlag"));
    row.cCoVouchType = type;
    row.cCoVouchID = number;
    const bool debit = r.Bool(QStringLiteral("bD_C"));
    // The side comes from the document's own cFlag, compared without case.
    const bool receivable = row.cFlag.compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0;
    // Example: an AP document with bD_C set runs against its side, so its row gets "F" and a
    // credit of -500 for an amount of 500.
    const bool against = receivable ? !debit : debit;
    row.cSign = against ? QStringLiteral("F") : QStringLiteral("Z");
    Money amount = needAmount(r, QStringLiteral("iAmount"));
    Money amount_f = needAmount(r, QStringLiteral("iAmount_f"));
    if (against) {
        amount = -amount;
        amount_f = -amount_f;
    }
    (receivable ? row.iDAmount : row.iCAmount) = amount;
    (receivable ? row.iDAmount_f : row.iCAmount_f) = amount_f;
    return {row};
}

// Receipts and payments are prepayments; their settlement is stamped with
// the operator on writing and removal alike.
QVector<OpeningDetailRow> settlementRows(EngineContext &ctx, const QString &type, const QString &number)
{
    const QString side = ctx.values().cFlag;
    // Only rows of the session's side whose iPayForOther is 0 or Null are read.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                             " AND COALESCE(iPayForOther, 0) = 0 AND cFlag = ? ORDER BY Auto_ID"),
                              {type, number, side});
    if (!r.Next())
        return {};
    // The id is kept so that the UPDATE below stamps this exact close-bill row.
    const qint64 autoId = r.Long(QStringLiteral("Auto_ID"));
    OpeningDetailRow row = rowOf(type, number, QStringLiteral("3"));
    readDocumentColumns(r, row, QStringLiteral("dVouchDate"));
    row.cCode = r.Text(QStringLiteral("cPreCode"));
    row.cexch_name = needText(r, QStringLiteral("cexch_name"));
    row.iExchRate = r.Double(QStringLiteral("iExchRate"));
    row.cOrderNo = r.Text(QStringLiteral("cNoteNo"));
    row.cSSCode = r.Text(QStringLiteral("cSSCode"));
    row.cFlag = needText(r, QStringLiteral("cFlag"));
    row.cCoVouchType = type;
    row.cCoVouchID = number;
    Money amount = needAmount(r, QStringLiteral("iAmount"));
    Money amount_f = needAmount(r, QStringLiteral("iAmount_f"));
    // A payment lowers what the side owes (a receipt what it is owed): the
    // other kind stands negated in the same column.
    const bool receivable = side.compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0;
    // Example: on the AR side, a type 49 amount of 200 becomes -200 in the credit column. On the
    // AP side, type 48 is the one negated, in the debit column.
    const bool negated = receivable ? type == QLatin1String("49") : type == QLatin1String("48");
    if (negated) {
        amount = -amount;
        amount_f = -amount_f;
    }
    (receivable ? row.iCAmount : row.iDAmount) = amount;
    (receivable ? row.iCAmount_f : row.iDAmount_f) = amount_f;
    // This runs while rows are being built, before PostBeginVouch knows whether it is posting or
    // removing, so both paths stamp the operator.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cCancelMan = ? WHERE Auto_ID = ?"),
                   {ctx.values().cUserName, autoId});
    return {row};
}

// A note stands at its unprocessed amount, in local currency, outside the
// open items of documents.
QVector<OpeningDetailRow> noteRows(EngineContext &ctx, const QString &type, const QString &number)
{
    const QString side = ctx.values().cFlag;
    // The side filter is the session's, while the row's cFlag is what is stored.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_Note WHERE cVouchType = ? AND cVouchID = ?"
                                             " AND cFlag = ? ORDER BY Auto_ID"),
                              {type, number, side});
    if (!r.Next())
        return {};
    OpeningDetailRow row = rowOf(type, number, QStringLiteral("7"));
    readDocumentColumns(r, row, QStringLiteral("dSignDate"));
    row.cCode = r.Text(QStringLiteral("cCode"));
    // Notes are always posted in the session's local currency at rate 1, whatever the note's own
    // currency.
    row.cexch_name = ctx.values().cLocalExchName;
    row.iExchRate = 1;
    // A note's row has iFlag 3, not 1, so removal does not skip it.
    row.iFlag = 3;
    row.cFlag = needText(r, QStringLiteral("cFlag"));
    // The remaining amount goes into both the local and the foreign column.
    const Money remaining = needAmount(r, QStringLiteral("iRAmount"));
    const bool receivable = row.cFlag.compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0;
    (receivable ? row.iDAmount : row.iCAmount) = remaining;
    (receivable ? row.iDAmount_f : row.iCAmount_f) = remaining;
    return {row};
}

} // namespace

bool PostBeginVouch(EngineContext &ctx, const QString &cVouchType, const QString &cVouchID, bool bDelete,
                    QString *errText)
{
    // The upper-cased type drives both the kind and the queries, while the error message repeats
    // the type as given.
    const QString type = cVouchType.toUpper();
    const Kind kind = kindOf(type);
    // errText may be null; the failure is then reported only by the false result.
    const auto fail = [errText](const QString &text) {
        if (errText)
            *errText = text;
        return false;
    };
    if (kind == Kind::None)
        return fail(QStringLiteral("单据类型%1没有期初记账").arg(cVouchType));
    try {
        QVector<OpeningDetailRow> rows;
        switch (kind) {
        case Kind::PurchaseInvoice: rows = purchaseInvoiceRows(ctx, type, cVouchID); break;
        case Kind::SaleInvoice: rows = saleInvoiceRows(ctx, type, cVouchID); break;
        case Kind::OtherDocument: rows = otherDocumentRows(ctx, type, cVouchID); break;
        case Kind::Settlement: rows = settlementRows(ctx, type, cVouchID); break;
        case Kind::Note: rows = noteRows(ctx, type, cVouchID); break;
        case Kind::None: break;
        }
        // A document with no rows, or no rows on the side, is reported as not found rather than
        // posting nothing.
        if (rows.isEmpty())
            return fail(PostText::NotFound);
        // Only settlements are flagged as prepayments in bPrepay.
        const bool prepay = kind == Kind::Settlement;
        for (const OpeningDetailRow &row : rows) {
            // The removal of a line's main row takes its tax row with it.
            if (bDelete && row.iFlag == 1)
                continue;
            // Rows are written in the order the builders produced them, each with its own
            // statement.
            WriteBeginDetail(ctx, row, bDelete, prepay);
        }
        return true;
    } catch (const MissingValue &missing) {
        return fail(QStringLiteral("单据的%1为空").arg(missing.field));
    } catch (const KdError &e) {
        return fail(e.description());
    }
}

void WriteBeginDetail(EngineContext &ctx, const OpeningDetailRow &row, bool bDelete, bool bPrePay)
{
    // Removal is keyed on period 0, the session's side, type, number, inventory code and line id.
    // Every stored row matching those is deleted.
    if (bDelete) {
        const QString side = ctx.values().cFlag;
        // An inventory code of empty was stored as NULL by textOrNull, so it must be matched with
        // IS NULL; equality would never match.
        if (row.cInvCode.isEmpty())
            ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE iPeriod = 0 AND cVouchType = ? AND cVouchID = ?"
                                          " AND cInvCode IS NULL AND iBVid = ? AND cFlag = ?"),
                           {row.cVouchType, row.cVouchID, row.iBVid, side});
        else
            ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE iPeriod = 0 AND cVouchType = ? AND cVouchID = ?"
                                          " AND cInvCode = ? AND iBVid = ? AND cFlag = ?"),
                           {row.cVouchType, row.cVouchID, row.cInvCode, row.iBVid, side});
        return;
    }
    // The values follow the column list in order, with iPeriod and iSignSeq given as literal
    // zeros. A column added to one list must be added at the same place in the other.
    ctx.db.Execute(
        QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchSType, cVouchID, dVouchDate, dRegDate,"
                       " cDwCode, cDeptCode, cPerson, cInvCode, iBVid, cCode, cItem_Class, cItemCode, cSign, iSignSeq,"
                       " cDigest, iPrice, cexch_name, iExchRate, iDAmount, iCAmount, iDAmount_f, iCAmount_f,"
                       " iDAmount_s, iCAmount_s, cOrderNo, cSSCode, cPayCode, cProcStyle, cCancelNo, bPrepay, iFlag,"
                       " cCoVouchType, cCoVouchID, cFlag)"
                       " VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                       " ?, ?, ?, ?, ?, ?, ?)"),
        {row.cVouchType, row.cVouchSType, row.cVouchID, row.dVouchDate, row.dRegDate, row.cDwCode,
         textOrNull(row.cDeptCode), textOrNull(row.cPerson), textOrNull(row.cInvCode), row.iBVid,
         textOrNull(row.cCode), textOrNull(row.cItem_Class), textOrNull(row.cItemCode), textOrNull(row.cSign),
         textOrNull(row.cDigest), row.iPrice.toVariant(), row.cexch_name, row.iExchRate, row.iDAmount.toVariant(),
         row.iCAmount.toVariant(), row.iDAmount_f.toVariant(), row.iCAmount_f.toVariant(), row.iDAmount_s,
         row.iCAmount_s, textOrNull(row.cOrderNo), textOrNull(row.cSSCode), textOrNull(row.cPayCode),
         row.cProcStyle, row.cCancelNo, bPrePay ? 1 : 0, row.iFlag, textOrNull(row.cCoVouchType),
         textOrNull(row.cCoVouchID), row.cFlag});
}

qint64 GetCloseBillAutoID(const EngineContext &ctx, const QString &cVouchType, const QString &cVouchID,
                          std::optional<int> iPayForOther, bool excludeParents)
{
    // The <> test drops rows whose iPayForOther (Null read as 0) equals 1 when excludeParents is
    // set, or equals 2 otherwise.
    QString sql = QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"
                                 " AND COALESCE(iPayForOther, 0) <> ?");
    QVariantList params{cVouchType, cVouchID, ctx.values().cFlag, excludeParents ? 1 : 2};
    // When set, this also requires an exact iPayForOther value, in addition to the exclusion
    // above.
    if (iPayForOther) {
        sql += QStringLiteral(" AND COALESCE(iPayForOther, 0) = ?");
        params << *iPayForOther;
    }
    const QVariant id = ctx.db.Scalar(sql + QStringLiteral(" ORDER BY Auto_ID"), params);
    // An invalid result gives 0, so a caller cannot tell it apart from a stored id of 0.
    return id.isValid() ? id.toLongLong() : 0;
}

qint64 GetNoteAutoID(const EngineContext &ctx, const QString &cLink)
{
    // Several notes may share a link; rows are ordered by Auto_ID.
    const QVariant id = ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_Note WHERE cLink = ? ORDER BY Auto_ID"),
                                      {cLink});
    return id.isValid() ? id.toLongLong() : 0;
}

Money GetNoteBalance(const EngineContext &ctx, qint64 autoId)
{
    const QVariant link = ctx.db.Scalar(QStringLiteral("SELECT cLink FROM Ap_Note WHERE Auto_ID = ?"), {autoId});
    // A missing note or a Null link gives a zero balance.
    if (!link.isValid() || link.isNull())
        return {};
    // Rows of style 'TP' subtract their amount and all other rows add theirs; expense is added and
    // interest subtracted, with Nulls read as 0. Example: 1000, a TP of 300, an expense of 10 and
    // interest of 5 give 705.
    KdReader r = ctx.db.Query(
        QStringLiteral("SELECT SUM(CASE WHEN cProcStyle = 'TP' THEN -COALESCE(iAmount, 0) ELSE COALESCE(iAmount, 0) END"
                       " + COALESCE(iExpense, 0) - COALESCE(iIntrest, 0)) AS iAmount"
                       " FROM Ap_Note_Sub WHERE cLink = ?"),
        {link});
    return r.Next() ? r.Amount(QStringLiteral("iAmount")) : Money();
}

bool IsNoteProcessed(const EngineContext &ctx, const QString &cLink)
{
    // True when the link has at least one sub row of any style.
    return ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Note_Sub WHERE cLink = ? LIMIT 1"), {cLink}).isValid();
}
