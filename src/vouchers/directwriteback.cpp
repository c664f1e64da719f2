/*
 * Writes a saved general-ledger voucher's id (coutno_id) and each line's account and item back
 * onto the documents and ledger rows the line came from. Each voucher line leads, through a merge
 * number cut from its coutid, to the session's work lines in Ap_ZDTmp1. WritePzByMergeNo sends
 * each work line, by its coutsign, to the source-row, settlement, bad-debt provision or cash
 * write. WritePzToDetailByMergeNo stamps matching Ap_Detail rows or inserts a new one.
 * SetDetailPzID and ClearPzLink set or clear the voucher link by operation or by document, all on
 * ctx.db.
 */
#include "directwriteback.h"

#include "zdstaging.h"

#include "common/bytestring.h"
#include "common/enginecontext.h"
#include "common/invoiceheadlocks.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/zzpubfun.h"

#include <QVariantMap>

namespace {

// One work line under one saved line.
struct WorkLine
{
    // The row's columns are keyed by lower-case name, so text and value must be asked with
    // lower-case names.
    QVariantMap w;
    QString text(const char *column) const { return NullToEmpty(w.value(QLatin1String(column))); }
    QVariant value(const char *column) const { return w.value(QLatin1String(column)); }
};

QString mergeNoOf(const GlVoucher &voucher, int line)
{
    const QVariant coutid = voucher.value(line, "coutid");
    // A null coutid gives an empty merge number, which mergeGroup answers with no work lines.
    return coutid.isNull() ? QString() : ByteMid(coutid.toString(), 31).trimmed();
}

QVector<WorkLine> mergeGroup(EngineContext &ctx, const QString &mergeNo)
{
    QVector<WorkLine> lines;
    if (mergeNo.isEmpty())
        return lines;
    // Only work lines whose merge number also appears in Ap_ZDTmp2 for the same session are
    // returned, in i_id order.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT t1.* FROM Ap_ZDTmp1 t1 WHERE t1.iSessionId = ? AND t1.cmergeno = ?"
                                             " AND EXISTS (SELECT 1 FROM Ap_ZDTmp2 t2 WHERE t2.iSessionId = t1.iSessionId"
                                             " AND t2.cmergeno = t1.cmergeno) ORDER BY t1.i_id"),
                              {ZDWork::sessionId(ctx), mergeNo});
    while (r.Next()) {
        WorkLine line;
        for (int i = 0; i < r.FieldCount(); ++i)
            line.w.insert(r.FieldName(i).toLower(), r.Value(i));
        lines << line;
    }
    return lines;
}

// Where a work line's source row is written: a table the builders name,
// checked against the tables this routine may write, with its row id.
struct SourceTarget
{
    const char *table;
    const char *rowId;
    const char *voucherColumn;              // "" none
    const char *accountColumn;              // for invoice lines the goods or income column
    const char *taxColumn;                  // invoice lines: the tax column
    bool item;
};

// Each entry gives a table a work line may point at, its row id, and the columns that take the
// voucher id, the account and the tax account. It also says whether the row takes an item class
// and code; an empty string means the table has no such column.
const SourceTarget kTargets[] = {
    {"SaleBillVouch", "SBVID", "", "cHeadCode", "", true},
    {"SaleBillVouchs", "AutoID", "cClue", "cIncomeSub", "cTaxSub", false},
    {"PurBillVouch", "PBVID", "", "cHeadCode", "", true},
    {"PurBillVouchs", "ID", "cClue", "cDebitHead", "cTaxHead", false},
    {"AP_Vouch", "Auto_ID", "cPzID", "cCode", "", true},
    {"AP_Vouchs", "Auto_id", "", "cCode", "", true},
    {"AP_Note", "Auto_ID", "", "cCode", "", true},
    {"AP_Note_Sub", "ID", "cPzID", "cCode", "", false},
};

const SourceTarget *targetOf(const QString &table)
{
    // Matched without case, so "salebillvouch" finds SaleBillVouch; an unlisted table gives
    // nullptr and nothing is written.
    for (const SourceTarget &t : kTargets)
        if (table.compare(QLatin1String(t.table), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QString keyColumn(const SourceTarget &target, const QString &column)
{
    // The key column is spliced into the SQL text, so only these names are accepted, returned in
    // this spelling; any other name throws KdError naming the table and column.
    static const QStringList allowed{"PBVID", "SBVID", "ID", "AutoID", "Auto_ID", "cLink"};
    for (const QString &c : allowed)
        if (column.compare(c, Qt::CaseInsensitive) == 0)
            return c;
    throw KdError(QStringLiteral("不能写回的键列：%1.%2").arg(QLatin1String(target.table), column));
}

void writeSourceRow(EngineContext &ctx, const WorkLine &w, const QString &voucherId, const QString &account,
                    const QString &itemClass, const QString &item)
{
    const SourceTarget *target = targetOf(w.text("ctablename"));
    if (!target)
        return;
    const QString table = QLatin1String(target->table);
    const QString rowId = QLatin1String(target->rowId);
    const QString key = keyColumn(*target, w.text("cfieldname"));
    const bool noteStep = table == QLatin1String("AP_Note_Sub");
    const QString keyText = w.text("ibillno_id");
    QString where = key + QStringLiteral(" = ?");
    // Key values are bound as text for cLink and for note steps, and as integers otherwise, where
    // a non-numeric id converts to 0 through QString::toLongLong.
    QVariantList whereParams{key == QLatin1String("cLink") || noteStep ? QVariant(keyText) : QVariant(keyText.toLongLong())};
    if (noteStep) {
        // Only a step that has no voucher yet.
        where += QStringLiteral(" AND cProcStyle = ? AND cCancelNo = ? AND cPzID IS NULL");
        whereParams << w.text("cprocstyle") << w.text("ccancelno");
    }
    // Only the lowest matching row id is updated, so when the key matches several rows just one of
    // them gets the voucher.
    const QVariant first = ctx.db.Scalar(QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3").arg(rowId, table, where),
                                         whereParams);
    // When no row matches, MIN gives null and there is nothing to write.
    if (first.isNull() || !first.isValid())
        return;
    QStringList sets;
    QVariantList params;
    if (*target->voucherColumn) {
        sets << QLatin1String(target->voucherColumn) + QStringLiteral(" = ?");
        params << voucherId;
    }
    // A tax line's account goes to the tax column, as the save's write-back does.
    const bool tax = *target->taxColumn && w.value("btaxflag").toBool();
    sets << QLatin1String(tax ? target->taxColumn : target->accountColumn) + QStringLiteral(" = ?");
    params << account;
    // Item class and code are bound as null when empty, through EmptyToNull.
    if (target->item) {
        sets << QStringLiteral("cItem_class = ?, cItemCode = ?");
        params << EmptyToNull(itemClass) << EmptyToNull(item);
    }
    // The row id is bound last, to match the WHERE placeholder that follows the SET list.
    params << first;
    ctx.db.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, sets.join(QStringLiteral(", ")), rowId),
                   params);
    if (noteStep && w.text("cprocstyle") == QLatin1String("9C")) {
        // The document a transfer out created gets the voucher too.
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cCoVouchType, cCoVouchID FROM AP_Note_Sub WHERE ID = ?"), {first});
        // The created document is found by the note step's cCoVouchType and cCoVouchID, and only
        // its lowest Auto_ID row in Ap_Vouch is stamped.
        if (r.Next())
            ctx.db.Execute(QStringLiteral("UPDATE Ap_Vouch SET cPZID = ? WHERE Auto_ID = (SELECT MIN(Auto_ID) FROM Ap_Vouch"
                                          " WHERE cVouchType = ? AND cVouchID = ?)"),
                           {voucherId, r.Value(0), r.Value(1)});
    }
}

void writeSettleRows(EngineContext &ctx, const WorkLine &w, const QString &voucherId, const QString &account,
                     const QString &itemClass, const QString &item)
{
    const QString side = ctx.values().cFlag;
    const QString style = w.text("cprocstyle");
    const QString cancelNo = w.text("ccancelno");
    // For style 9P, every row of the operation on this side with iFlag up to 6 gets the voucher
    // id, before the 9O check.
    if (style == QLatin1String("9P"))
        ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = ? WHERE cProcStyle = ? AND cCancelNo = ? AND iFlag <= 6"
                                      " AND cFlag = ?"),
                       {voucherId, style, cancelNo, side});
    // 9O work lines stop after the 9P stamp and touch no iFlag 6 rows or settlements.
    if (w.text("coutbillsign") == QLatin1String("9O"))
        return;
    // Settlements are read before the update below, one entry per distinct voucher type, id and
    // counterparty among the iFlag 6 rows.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT DISTINCT cVouchType, cVouchID, cDwCode FROM Ap_Detail WHERE cProcStyle = ?"
                                             " AND cCancelNo = ? AND cVouchType = ? AND iFlag = 6 AND cFlag = ?"),
                              {style, cancelNo, w.text("coutbillsign"), side});
    QVector<QVariantList> settlements;
    while (r.Next())
        settlements << QVariantList{r.Value(0), r.Value(1), r.Value(2)};
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = ? WHERE cProcStyle = ? AND cCancelNo = ? AND cVouchType = ?"
                                  " AND iFlag = 6 AND cFlag = ?"),
                   {voucherId, style, cancelNo, w.text("coutbillsign"), side});
    const bool prepay = w.value("bprepay").toBool();
    for (const QVariantList &s : settlements) {
        const QString type = s.at(0).toString();
        // Only settlement documents of type 48 or 49 have an Ap_CloseBill row to stamp; other
        // types are skipped.
        if (type != QLatin1String("48") && type != QLatin1String("49"))
            continue;
        const QVariant id = ctx.db.Scalar(QStringLiteral("SELECT MIN(Auto_ID) FROM Ap_CloseBill WHERE cVouchType = ? AND"
                                                         " cVouchID = ? AND cDwCode = ? AND cFlag = ?"),
                                          {s.at(0), s.at(1), s.at(2), side});
        // A 48 or 49 settlement with no close-bill row throws KdError naming its number, after the
        // updates above have already run.
        if (id.isNull() || !id.isValid())
            throw KdError(QStringLiteral("结算单%1不存在").arg(s.at(1).toString()));
        // The bound flags pick one account column. With prepay set, cPreCode changes only on
        // bPrepay rows; without it, cCode changes only on rows whose cSrcFlag is 'C'. The voucher
        // id and item are written in either case.
        ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ?,"
                                      " cPreCode = CASE WHEN ? AND bPrepay = 1 THEN ? ELSE cPreCode END,"
                                      " cCode = CASE WHEN ? AND cSrcFlag = 'C' THEN ? ELSE cCode END,"
                                      " cItem_class = ?, cItemCode = ? WHERE Auto_ID = ?"),
                       {voucherId, prepay, account, !prepay, account, EmptyToNull(itemClass), EmptyToNull(item), id});
    }
}

void writeInvoiceLines(EngineContext &ctx, const WorkLine &w, const QString &voucherId, const QString &account,
                       const QDate &lineDate)
{
    const bool tax = w.value("btaxflag").toBool();
    // The invoice head is found by code (coutid) and type (coutbillsign): a sales invoice on the
    // receivables side, a purchase invoice otherwise. When there is no head, nothing is written.
    if (ctx.isReceivables()) {
        const QVariant head = ctx.db.Scalar(QStringLiteral("SELECT SBVID FROM SaleBillVouch WHERE cSBVCode = ? AND cVouchType = ?"),
                                            {w.text("coutid"), w.text("coutbillsign")});
        if (!head.isValid() || head.isNull())
            return;
        ctx.db.Execute(QStringLiteral("UPDATE SaleBillVouch SET cHeadCode = ? WHERE SBVID = ?"), {account, head});
        // Every line row under the head gets the account in its tax or income column, chosen by
        // btaxflag, along with the line date and the voucher id in cClue.
        ctx.db.Execute(QStringLiteral("UPDATE SaleBillVouchs SET %1 = ?, dSignDate = ?, cClue = ? WHERE SBVID = ?")
                           .arg(tax ? QStringLiteral("cTaxSub") : QStringLiteral("cIncomeSub")),
                       {account, lineDate, voucherId, head});
        return;
    }
    const QVariant head = ctx.db.Scalar(QStringLiteral("SELECT PBVID FROM PurBillVouch WHERE cPBVCode = ? AND cPBVBillType = ?"),
                                        {w.text("coutid"), w.text("coutbillsign")});
    if (!head.isValid() || head.isNull())
        return;
    // For a purchase invoice, the head passes through TakeInvoiceHeadsOf before its line rows are
    // updated.
    TakeInvoiceHeadsOf(ctx.db, false, {head.toLongLong()}, {});
    ctx.db.Execute(QStringLiteral("UPDATE PurBillVouchs SET %1 = ?, dSignDate = ?, cClue = ? WHERE PBVID = ?")
                       .arg(tax ? QStringLiteral("cTaxHead") : QStringLiteral("cDebitHead")),
                   {account, lineDate, voucherId, head});
}

} // namespace

void WritePzByMergeNo(EngineContext &ctx, const GlVoucher &voucher)
{
    for (int i = 0; i < voucher.lines.size(); ++i) {
        // The voucher id and this line's account and item are applied to every work line in the
        // line's merge group.
        const QString voucherId = voucher.coutno_id;
        const QString account = voucher.text(i, "ccode");
        const QString itemClass = voucher.text(i, "citem_class");
        const QString item = voucher.text(i, "citem_id");
        for (const WorkLine &w : mergeGroup(ctx, mergeNoOf(voucher, i))) {
            const QString cancelNo = w.text("ccancelno");
            // Work lines whose cancel number starts with XJ or BZ are skipped, whatever their
            // sign.
            if (cancelNo.startsWith(QLatin1String("XJ")) || cancelNo.startsWith(QLatin1String("BZ")))
                continue;
            const QString sign = w.text("coutsign");
            // The coutsign picks the write: source documents (SA, PU, AP, AR, PJ), settlements
            // (HX, HZ, ZZ, SY), bad-debt provision (JT) or cash (XJ); any other sign writes
            // nothing.
            if (QStringList{"SA", "PU", "AP", "AR", "PJ"}.contains(sign)) {
                writeSourceRow(ctx, w, voucherId, account, itemClass, item);
            } else if (QStringList{"HX", "HZ", "ZZ", "SY"}.contains(sign)) {
                writeSettleRows(ctx, w, voucherId, account, itemClass, item);
            } else if (sign == QLatin1String("JT")) {
                // The provision's own row, not whichever comes first.
                ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET cPZID = ? WHERE cCancelNo = ?"), {voucherId, cancelNo});
            } else if (sign == QLatin1String("XJ")) {
                // For cash lines not on an invoice head table, the work line carries the close
                // bill's key: ctablename holds its voucher type, ibillno_id its number and
                // cfieldname its counterparty.
                const QString table = w.text("ctablename");
                if (table == QLatin1String("SaleBillVouch") || table == QLatin1String("PurBillVouch"))
                    writeInvoiceLines(ctx, w, voucherId, account, voucher.value(i, "doutbilldate").toDate());
                else
                    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ?, cCode = ? WHERE Auto_ID = (SELECT MIN(Auto_ID)"
                                                  " FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ? AND cDwCode = ?"
                                                  " AND cFlag = ?)"),
                                   {voucherId, account, table, w.text("ibillno_id"), w.text("cfieldname"),
                                    ctx.values().cFlag});
            }
        }
    }
}

bool WritePzToDetailByMergeNo(EngineContext &ctx, const GlVoucher &voucher)
{
    // An empty voucher returns false and writes nothing; any other voucher returns true.
    if (voucher.lines.isEmpty())
        return false;
    const bool ar = ctx.isReceivables();
    for (int i = 0; i < voucher.lines.size(); ++i) {
        const QString account = voucher.text(i, "ccode");
        const ZzSubject subject = GetKmObj(ctx, account);
        for (const WorkLine &w : mergeGroup(ctx, mergeNoOf(voucher, i))) {
            const QString style = w.text("cprocstyle");
            // For styles TP, 9E, 9J and 9I the counterparty is the customer when ccus_id is not
            // null, and the supplier otherwise; other styles take the side's own field. A line
            // with no counterparty is skipped.
            const bool either = QStringList{"TP", "9E", "9J", "9I"}.contains(style);
            const QString dw = either ? (w.value("ccus_id").isNull() ? w.text("csup_id") : w.text("ccus_id"))
                                      : (ar ? w.text("ccus_id") : w.text("csup_id"));
            if (dw.isEmpty())
                continue;
            const bool cash = style == QLatin1String("XJ");
            // A line is written for cash, for 9O, or when the account is a customer subject on the
            // receivables side or a vendor subject on the payables side. It is also written in the
            // cross cases: a vendor subject with 9I, 9E or TP, or a customer subject with 9J.
            const bool written = cash || w.text("coutbillsign") == QLatin1String("9O")
                                 || (ar ? subject.bCusSubj : subject.bVenSubj)
                                 || (subject.bVenSubj && QStringList{"9I", "9E", "TP"}.contains(style))
                                 || (subject.bCusSubj && style == QLatin1String("9J"));
            if (!written)
                continue;
            const int link = w.value("ilink").toInt();
            QString where;
            QVariantList params;
            // Ledger rows are matched in one of four ways. Settlement links (ilink up to 1 on an
            // HX cancel number) match by co-voucher, and 9P matches by counterparty, document,
            // department, person, prepay flag and iFlag. Other non-cash lines match by
            // counterparty and document, and cash matches by the XJ operation and co-voucher.
            if (link <= 1 && w.text("ccancelno").startsWith(QLatin1String("HX"))) {
                where = QStringLiteral("cCoVouchType = ? AND cCoVouchID = ? AND cCancelNo = ? AND iFlag = ?");
                params << w.text("coutbillsign") << w.text("coutid") << w.text("ccancelno") << link;
            } else if (style == QLatin1String("9P")) {
                where = QStringLiteral("cDwCode = ? AND cVouchType = ? AND cVouchID = ? AND COALESCE(cDeptCode, '') = ?"
                                       " AND COALESCE(cPerson, '') = ? AND cCancelNo = ? AND iFlag <> 6"
                                       " AND cCoVouchType = cVouchType AND bPrepay = ? AND iFlag = ?");
                // Department and person are compared after COALESCE to '', so an empty work-line
                // value matches a null column; with ilink 6, the iFlag <> 6 test lets no row
                // match.
                params << dw << w.text("coutbillsign") << w.text("coutid") << w.text("cdept_id") << w.text("cperson_id")
                       << w.text("ccancelno") << w.value("bprepay").toBool() << link;
            } else if (!cash) {
                where = QStringLiteral("cDwCode = ? AND cVouchType = ? AND cVouchID = ? AND cCancelNo = ?"
                                       " AND cCoVouchType = cVouchType AND iFlag = ?");
                params << dw << w.text("coutbillsign") << w.text("coutid") << w.text("ccancelno") << link;
            } else {
                where = QStringLiteral("cProcStyle = 'XJ' AND cCancelNo = ? AND cCoVouchType = ? AND cCoVouchID = ?"
                                       " AND iFlag = ?");
                params << w.text("ccancelno") << w.text("coutbillsign") << w.text("coutid") << link;
            }
            // Scalar of SELECT 1 is valid only when some row matches; the match ignores cPZID, so
            // a row that already has a voucher counts as found and blocks the insert below.
            const bool found = ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE ") + where, params).isValid();
            if (found) {
                // A row that has a voucher keeps it.
                QVariantList sets{voucher.coutno_id, account, EmptyToNull(voucher.text(i, "citem_class")),
                                  EmptyToNull(voucher.text(i, "citem_id")), voucher.value(i, "cdigest"),
                                  EmptyToNull(voucher.text(i, "cdept_id")), voucher.value(i, "ioutperiod")};
                // Parameters are the SET values first and then the WHERE values, matching the
                // placeholder order; cDeptCode keeps its value when the voucher line has no
                // department.
                ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = ?, cCode = ?, cItem_Class = ?, cItemCode = ?,"
                                              " cDigest = ?, cDeptCode = COALESCE(?, cDeptCode), iSignSeq = ?"
                                              " WHERE cPZID IS NULL AND ") + where,
                               sets + params);
                continue;
            }
            // A cash line with no matching ledger row gets nothing inserted.
            if (cash)
                continue;
            // The currency comes from ctx.pubFun when it is set and returns a name, and is the
            // local currency otherwise.
            QString currency = ctx.pubFun ? ctx.pubFun->GetSubjAttrValue(account, 10).toString() : QString();
            if (currency.isEmpty())
                currency = ctx.values().cLocalExchName;
            // An exchange rate of 0 is stored as 1.0, so a line with nfrat 0 records rate 1.
            const double rate = voucher.value(i, "nfrat").toDouble();
            // The new row has iFlag 3, with the work line's document as both voucher and
            // co-voucher and its amounts taken through Money. iSignSeq comes from the voucher
            // line's ioutperiod and cFlag from its coutsysname.
            ctx.db.Execute(
                QStringLiteral("INSERT INTO Ap_Detail (iFlag, iPeriod, cVouchType, cVouchSType, cCoVouchType, cVouchID,"
                               " cCoVouchID, dVouchDate, dRegDate, cPZID, cCode, cDigest, cDwCode, cDeptCode, cPerson,"
                               " cItem_Class, cItemCode, cexch_name, iExchRate, iDAmount, iCAmount, iDAmount_f, iCAmount_f,"
                               " iDAmount_s, iCAmount_s, iSignSeq, cFlag, cProcStyle, cCancelNo) VALUES (3, ?, ?, ?, ?, ?,"
                               " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {w.value("ioutperiod"), w.text("coutbillsign"), w.text("coutbillsign"), w.text("coutbillsign"),
                 w.text("coutid"), w.text("coutid"), w.value("doutdate"), w.value("doutbilldate"), voucher.coutno_id,
                 account, voucher.value(i, "cdigest"), dw, EmptyToNull(voucher.text(i, "cdept_id")),
                 EmptyToNull(voucher.text(i, "cperson_id")), EmptyToNull(voucher.text(i, "citem_class")),
                 EmptyToNull(voucher.text(i, "citem_id")), currency, rate == 0 ? 1.0 : rate,
                 QVariant::fromValue(Money::fromVariant(w.value("md"))), QVariant::fromValue(Money::fromVariant(w.value("mc"))),
                 QVariant::fromValue(Money::fromVariant(w.value("md_f"))), QVariant::fromValue(Money::fromVariant(w.value("mc_f"))),
                 voucher.value(i, "nd_s"), voucher.value(i, "nc_s"), voucher.value(i, "ioutperiod"),
                 voucher.value(i, "coutsysname"), style, w.text("ccancelno")});
            // Notes on this side with the same co-voucher take the account; their item class and
            // code change only when the voucher line has them.
            ctx.db.Execute(QStringLiteral("UPDATE Ap_Note SET cCode = ?, cItem_Class = COALESCE(?, cItem_Class),"
                                          " cItemCode = COALESCE(?, cItemCode) WHERE cCoVouchType = ? AND cCoVouchID = ?"
                                          " AND cFlag = ?"),
                           {account, EmptyToNull(voucher.text(i, "citem_class")), EmptyToNull(voucher.text(i, "citem_id")),
                            w.text("coutbillsign"), w.text("coutid"), ctx.values().cFlag});
        }
    }
    return true;
}

void SetDetailPzID(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, const QString &voucherId)
{
    // Stamps every row of the operation, whatever its side or iFlag.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = ? WHERE cProcStyle = ? AND cCancelNo = ?"),
                   {voucherId, procStyle, cancelNo});
}

bool ClearPzLink(EngineContext &ctx, const QString &type, const QString &number)
{
    // Kinds not listed here fall through to the ledger update alone.
    switch (GetVouchKind(type)) {
    case VouchKind::SaleInvoice:
        // Only the head with the lowest SBVID is cleared, as is the lowest PBVID head for purchase
        // invoices.
        ctx.db.Execute(QStringLiteral("UPDATE SaleBillVouch SET cClue = NULL WHERE SBVID = (SELECT MIN(SBVID) FROM"
                                      " SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?)"),
                       {type, number});
        break;
    case VouchKind::PurInvoice:
        ctx.db.Execute(QStringLiteral("UPDATE PurBillVouch SET cClue = NULL WHERE PBVID = (SELECT MIN(PBVID) FROM"
                                      " PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?)"),
                       {type, number});
        break;
    case VouchKind::Receivable:
    case VouchKind::Payable:
        // Every Ap_Vouch row of the document loses its voucher id.
        ctx.db.Execute(QStringLiteral("UPDATE Ap_Vouch SET cPZID = NULL WHERE cVouchType = ? AND cVouchID = ?"),
                       {type, number});
        break;
    default:
        break;
    }
    // For every kind, Ap_Detail rows are cleared where cProcStyle equals the document type and
    // cVouchID its number.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = NULL WHERE cProcStyle = ? AND cVouchID = ?"), {type, number});
    // Returns true whenever it returns.
    return true;
}
