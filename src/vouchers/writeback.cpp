#include "writeback.h"

#include "keptsql.h"
#include "voucherrun.h"
#include "zdstaging.h"

#include "common/bytestring.h"
#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"

#include <QMap>

#include <algorithm>

QVariant GlVoucher::value(int line, const char *column) const
{
    return lines.at(line).value(QString::fromLatin1(column).toLower());
}

QString GlVoucher::text(int line, const char *column) const { return NullToEmpty(value(line, column)); }

namespace {

QVariantMap readLine(const KdReader &r, QStringList &names)
{
    if (names.isEmpty())
        for (int i = 0; i < r.FieldCount(); ++i)
            names << r.FieldName(i).toLower();
    QVariantMap line;
    for (int i = 0; i < names.size(); ++i)
        line.insert(names.at(i), r.Value(i));
    return line;
}

QVariant nullIfEmpty(const QVariant &v) { return v.isNull() || v.toString().isEmpty() ? QVariant() : v; }

bool isControl(const QString &other)
{
    return other.compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0
           || other.compare(QLatin1String("AP"), Qt::CaseInsensitive) == 0;
}

} // namespace

void SetLineAmount(QVariantMap &line, bool debit, Money amount)
{
    const auto money = [&](const char *key) { return Money::fromVariant(line.value(QLatin1String(key))); };
    const auto set = [&](const char *key, Money value) { line.insert(QLatin1String(key), QVariant::fromValue(value)); };
    const char *local = debit ? "md" : "mc";
    const char *foreign = debit ? "md_f" : "mc_f";
    if (amount.isZero()) {
        set(local, Money());
        set(foreign, Money());
        return;
    }
    const Money oldLocal = money("md").isZero() ? money("mc") : money("md");
    const Money oldForeign = money("md_f").isZero() ? money("mc_f") : money("md_f");
    const double quantity = line.value(QStringLiteral("nd_s")).toDouble() != 0 ? line.value(QStringLiteral("nd_s")).toDouble()
                                                                              : line.value(QStringLiteral("nc_s")).toDouble();
    const double rate = line.value(QStringLiteral("nfrat")).toDouble();
    Money newForeign;
    if (rate != 0) {
        // A merged line's amounts may stand at no single rate: its own ratio is kept.
        newForeign = !oldLocal.isZero() && !oldForeign.isZero()
                         ? oldForeign.multipliedBy(amount.toDouble() / oldLocal.toDouble(), 2)
                         : amount.dividedBy(rate, 2);
    }
    set("md", debit ? amount : Money());
    set("mc", debit ? Money() : amount);
    set("md_f", debit ? newForeign : Money());
    set("mc_f", debit ? Money() : newForeign);
    line.insert(QStringLiteral("nd_s"), debit ? quantity : 0.0);
    line.insert(QStringLiteral("nc_s"), debit ? 0.0 : quantity);
}

QVector<GlVoucher> LoadStagedVouchers(EngineContext &ctx)
{
    QVector<GlVoucher> vouchers;
    QStringList names;
    const QString cols = ZDWork::stagingColumns().join(QLatin1Char(','));
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT %1 FROM VouchTmpTable WHERE iSessionId = ?"
                                                  " ORDER BY coutno_id, inid").arg(cols),
                                   {ZDWork::sessionId(ctx)});
         r.Next();) {
        const QString number = r.Text(QStringLiteral("coutno_id"));
        if (vouchers.isEmpty() || vouchers.last().coutno_id != number) {
            GlVoucher v;
            v.coutno_id = number;
            v.csign = r.Text(QStringLiteral("csign"));
            v.iperiod = r.Int(QStringLiteral("ioutperiod"));
            v.dbill_date = r.Date(QStringLiteral("doutbilldate"));
            vouchers.append(v);
        }
        vouchers.last().lines.append(readLine(r, names));
    }
    return vouchers;
}

GlVoucher LoadGlVoucher(EngineContext &ctx, const QString &coutno_id)
{
    GlVoucher v;
    v.coutno_id = coutno_id;
    QStringList names;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM GL_accvouch WHERE coutno_id = ? ORDER BY inid"),
                                   {coutno_id});
         r.Next();) {
        if (v.lines.isEmpty()) {
            v.csign = r.Text(QStringLiteral("csign"));
            v.iperiod = r.Int(QStringLiteral("iperiod"));
            v.ino_id = r.Int(QStringLiteral("ino_id"));
            v.dbill_date = r.Date(QStringLiteral("dbill_date"));
        }
        v.lines.append(readLine(r, names));
    }
    return v;
}

GlVoucher LoadGlVoucherToChange(EngineContext &ctx, const QString &coutno_id)
{
    GlVoucher v = LoadGlVoucher(ctx, coutno_id);
    for (QVariantMap &line : v.lines) {
        const QVariant coutid = line.value(QStringLiteral("coutid"));
        if (!coutid.isNull())
            line.insert(QStringLiteral("coutid"),
                        coutid.toString() + QLatin1Char(' ') + QString::number(line.value(QStringLiteral("inid")).toInt()));
    }
    return v;
}

void WritePzToTmp(EngineContext &ctx, const GlVoucher &voucher)
{
    // One statement for all lines; a merge number named twice takes its last line.
    QVariantList mergeNos;
    QList<QVariantList> values;
    for (int i = 0; i < voucher.lines.size(); ++i) {
        if (voucher.value(i, "coutid").isNull())
            continue;
        // The merge number follows the source id padded to 30 bytes.
        const QString mergeNo = ByteMid(voucher.text(i, "coutid"), 31);
        const QVariantList lineValues{voucher.text(i, "ccode"), nullIfEmpty(voucher.value(i, "citem_class")),
                                      nullIfEmpty(voucher.value(i, "citem_id")), voucher.text(i, "cdigest"),
                                      nullIfEmpty(voucher.value(i, "cdept_id")), voucher.value(i, "inid")};
        if (const qsizetype seen = mergeNos.indexOf(mergeNo); seen >= 0) {
            values[seen] = lineValues;
            continue;
        }
        mergeNos << mergeNo;
        values << lineValues;
    }
    if (mergeNos.isEmpty())
        return;
    UpdateWorkRows(ctx,
                   {QStringLiteral("Ap_ZDTmp1"), QStringLiteral("cmergeno"),
                    {QStringLiteral("ccode"), QStringLiteral("citem_class"), QStringLiteral("citem_id"),
                     QStringLiteral("cDigest"), QStringLiteral("cdept_id"), QStringLiteral("inid INTEGER")},
                    QStringLiteral("coutno_id = ?, csign = ?, ino_id = ?, ioutperiod = ?, doutbilldate = ?"),
                    {voucher.coutno_id, voucher.csign, voucher.ino_id, voucher.iperiod, voucher.dbill_date},
                    QStringLiteral("iSessionId = ?"),
                    {ZDWork::sessionId(ctx)}},
                   mergeNos, values);
}

QList<DetailRow> LoadSavedWorkRows(EngineContext &ctx, const QString &voucherId)
{
    QString simple;
    if (ctx.values().bCtlStl) {
        simple = ctx.values().cFlag == QLatin1String("AR") ? QStringLiteral(" OR (a.cprocstyle LIKE '2%' AND b.bcus = 1)")
                                                           : QStringLiteral(" OR (a.cprocstyle LIKE '0%' AND b.bsup = 1)");
    }
    // The rows without a subject of the chart stay in the list of
    // operations but take no control or source write-back.
    QList<DetailRow> rows;
    QStringList names;
    for (KdReader r = KeptQuery(ctx,
             QStringLiteral("SELECT a.ccode, a.ioutperiod, a.citem_class, a.citem_id, a.cDigest, a.cdept_id, a.inid,"
                            " a.coutbillsign, a.coutid, a.ccancelno, a.cprocstyle, a.ccus_id, a.csup_id, a.iLink,"
                            " a.iBillno_id, a.cTableName, a.cFieldname, a.doutbilldate, a.bprepay,"
                            " COALESCE(a.ccus_id, a.csup_id) AS cDwCode, b.cother,"
                            " CASE WHEN b.cother IN ('AR', 'AP') THEN 1 ELSE 0 END AS bControl,"
                            " CASE WHEN b.ccode IS NOT NULL AND a.iLink IN (0, 1, 5, 6)"
                            " AND ((a.cprocstyle <> '9P' AND (b.cother IN ('AR', 'AP')%1)) OR a.coutbillsign LIKE '4%'"
                            " OR a.cprocstyle = 'XJ')"
                            " AND (a.cprocstyle LIKE '0%' OR a.cprocstyle LIKE '2%' OR a.cprocstyle LIKE 'R%'"
                            " OR a.cprocstyle LIKE 'P%' OR a.cprocstyle IN ('9P', 'XJ', 'TP', '9H', '9I', '9J', '9E', '9C'))"
                            " THEN 1 ELSE 0 END AS bSource"
                            " FROM Ap_ZDTmp1 a LEFT JOIN Code b ON a.ccode = b.ccode"
                            " WHERE a.iSessionId = ? AND a.coutno_id = ? AND a.ino_id IS NOT NULL ORDER BY a.i_id")
                 .arg(simple),
             {ZDWork::sessionId(ctx), voucherId});
         r.Next();)
        rows << DetailRow::of(r, names);
    return rows;
}

QList<SavedOperation> OperationsOf(const QList<DetailRow> &rows)
{
    QList<SavedOperation> operations;
    for (const DetailRow &row : rows) {
        const SavedOperation op{row.Text(QStringLiteral("cprocstyle")), row.Text(QStringLiteral("ccancelno")),
                                row.Value(QStringLiteral("ioutperiod"))};
        const bool known = std::any_of(operations.cbegin(), operations.cend(), [&](const SavedOperation &o) {
            return o.procStyle.compare(op.procStyle, Qt::CaseInsensitive) == 0
                   && o.cancelNo.compare(op.cancelNo, Qt::CaseInsensitive) == 0 && o.period == op.period;
        });
        if (!known)
            operations << op;
    }
    return operations;
}

namespace {

// The voucher id on every ledger row of the operations, a few statements a
// voucher: transfers and note endorsements touch both sides.
void linkOperationRows(EngineContext &ctx, const QString &voucherId, const QList<SavedOperation> &operations)
{
    static const QStringList bothSides{"9I", "9J", "9E", "TP"};
    QMap<QString, QVariant> periods;   // the operations of one period go together
    QMap<QString, QVariantList> sideOnly, both;
    for (const SavedOperation &op : operations) {
        const QString period = op.period.toString();
        periods.insert(period, op.period);
        (bothSides.contains(op.procStyle.toUpper()) ? both : sideOnly)[period] << op.cancelNo;
    }
    for (auto it = periods.cbegin(); it != periods.cend(); ++it) {
        if (const QVariantList numbers = sideOnly.value(it.key()); !numbers.isEmpty())
            KeptExecute(ctx, QStringLiteral("UPDATE Ap_Detail SET cPZID = ?, iSignSeq = ? WHERE cFlag = ? AND cCancelNo IN (%1)")
                                 .arg(KdPlaceholders(numbers.size())),
                        QVariantList{voucherId, it.value(), ctx.values().cFlag} + numbers);
        if (const QVariantList numbers = both.value(it.key()); !numbers.isEmpty())
            KeptExecute(ctx, QStringLiteral("UPDATE Ap_Detail SET cPZID = ?, iSignSeq = ? WHERE cCancelNo IN (%1)")
                                 .arg(KdPlaceholders(numbers.size())),
                        QVariantList{voucherId, it.value()} + numbers);
    }
    // Only a provision's number is on the parameter row.
    QVariantList numbers;
    for (const SavedOperation &op : operations)
        if (op.procStyle.compare(QLatin1String("9F"), Qt::CaseInsensitive) == 0 && !numbers.contains(op.cancelNo))
            numbers << op.cancelNo;
    if (!numbers.isEmpty())
        KeptExecute(ctx, QStringLiteral("UPDATE Ar_BadPara SET cPZID = ? WHERE cCancelNo IN (%1)").arg(KdPlaceholders(numbers.size())),
                    QVariantList{voucherId} + numbers);
}

} // namespace

void WritePzToDetail(EngineContext &ctx, const QString &voucherId, const QList<DetailRow> &rows)
{
    const qint64 sid = ZDWork::sessionId(ctx);
    // Ledger rows and note steps of the lines on control subjects.
    static const QStringList noteSteps{"9A", "9B", "9C", "9D", "9E", "TP"};
    bool copies = false;
    for (const DetailRow &r : rows) {
        if (r.Int(QStringLiteral("bControl")) == 0)
            continue;
        const bool receivable = r.Text(QStringLiteral("cother")).compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0;
        const int link = r.Int(QStringLiteral("iLink"));
        copies = copies || link == 3 || link == 6;
        KeptExecute(ctx, QStringLiteral("UPDATE Ap_Detail SET cCode = ?, iSignSeq = ?, cItem_Class = ?, cItemCode = ?,"
                                        " cDigest = ?, cDeptCode = COALESCE(?, cDeptCode), ino_id = ?"
                                        " WHERE cCoVouchType = ? AND cCoVouchID = ? AND cCancelNo = ? AND cDwCode = ?"
                                        " AND iFlag = ?"),
                         {r.Value(QStringLiteral("ccode")), r.Value(QStringLiteral("ioutperiod")),
                          r.Value(QStringLiteral("citem_class")), r.Value(QStringLiteral("citem_id")),
                          r.Value(QStringLiteral("cDigest")), r.Value(QStringLiteral("cdept_id")),
                          r.Value(QStringLiteral("inid")), r.Text(QStringLiteral("coutbillsign")), r.Text(QStringLiteral("coutid")), r.Text(QStringLiteral("ccancelno")),
                          r.Text(receivable ? QStringLiteral("ccus_id") : QStringLiteral("csup_id")), link});
        // Only the steps of a note have rows there.
        if (!noteSteps.contains(r.Text(QStringLiteral("cprocstyle")).toUpper()))
            continue;
        KeptExecute(ctx, QStringLiteral("UPDATE Ap_Note_Sub SET cPZID = ?, cCode = ? WHERE cLink = ? AND cProcStyle = ?"
                                        " AND cCancelNo = ?"),
                         {voucherId, r.Value(QStringLiteral("ccode")), r.Text(QStringLiteral("iBillno_id")), r.Text(QStringLiteral("cprocstyle")),
                          r.Text(QStringLiteral("ccancelno"))});
    }
    // The ledger's own copy of control lines that stand for no ledger row yet.
    if (copies)
        KeptExecute(ctx, QStringLiteral(
              "INSERT INTO Ap_Detail (iFlag, iPeriod, iSignSeq, cVouchSType, cVouchType, cVouchID, cCoVouchType, cCoVouchID,"
              " dVouchDate, dRegDate, cPZID, cCode, cDigest, cDwCode, cDeptCode, cPerson, cItem_Class, cItemCode, cexch_name,"
              " iDAmount, iCAmount, iDAmount_f, iCAmount_f, cFlag, cProcStyle, cCancelNo)"
              " SELECT 3, a.ioutperiod, a.ioutperiod, a.coutbillsign, a.coutbillsign, a.coutid, a.coutbillsign, a.coutid,"
              " a.doutdate, a.doutbilldate, a.coutno_id, a.ccode, a.cDigest, COALESCE(a.ccus_id, a.csup_id), a.cdept_id,"
              " a.cperson_id, a.cItem_Class, a.citem_id, ?, a.md, a.mc, a.md, a.mc, a.coutsysname, a.cprocstyle, a.ccancelno"
              " FROM Ap_ZDTmp1 a INNER JOIN Code b ON a.ccode = b.ccode WHERE a.iSessionId = ? AND a.coutno_id = ?"
              " AND a.iLink IN (3, 6) AND b.cother IN ('AR', 'AP') AND a.ino_id IS NOT NULL ORDER BY a.i_id"),
              {ctx.values().cLocalExchName, sid, voucherId});
    linkOperationRows(ctx, voucherId, OperationsOf(rows));
}

void WritePzToSource(EngineContext &ctx, const QString &voucherId, const QList<DetailRow> &rows)
{
    const QString side = ctx.values().cFlag;
    for (const DetailRow &r : rows) {
        if (r.Int(QStringLiteral("bSource")) == 0)
            continue;
        const QString table = r.Text(QStringLiteral("cTableName")).toUpper();
        const QString field = r.Text(QStringLiteral("cFieldname"));
        const QString key = r.Text(QStringLiteral("iBillno_id"));
        const QVariant code = r.Value(QStringLiteral("ccode"));
        const QVariant itemClass = nullIfEmpty(r.Value(QStringLiteral("cItem_Class")));
        const QVariant item = nullIfEmpty(r.Value(QStringLiteral("citem_id")));
        const QString billSign = r.Text(QStringLiteral("coutbillsign"));
        const QString billId = r.Text(QStringLiteral("coutid"));
        const int link = r.Int(QStringLiteral("iLink"));
        const QString style = r.Text(QStringLiteral("cprocstyle")).toUpper();
        // The key column comes from the line: only the keys the builders name.
        if (style == QLatin1String("9C")) {
            // A note transferred out: the document the transfer made.
            KeptExecute(ctx, QStringLiteral("UPDATE Ap_Vouch SET cCode = ?, cPZID = ?, cItem_Class = ?, cItemCode = ?"
                                            " WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                             {code, voucherId, itemClass, item, billSign, billId, side});
        } else if (table == QLatin1String("AP_VOUCH")) {
            const QString column = KdDatabase::checkedName(field, {QStringLiteral("Auto_ID"), QStringLiteral("cLink")});
            KeptExecute(ctx, QStringLiteral("UPDATE Ap_Vouch SET cCode = ?, cPZID = ?, cItem_Class = ?, cItemCode = ?"
                                            " WHERE %1 = ?").arg(column),
                             {code, voucherId, itemClass, item, key});
        } else if (table == QLatin1String("PURBILLVOUCH") || table == QLatin1String("SALEBILLVOUCH")) {
            const bool purchase = table.startsWith(QLatin1String("PUR"));
            const QString head = purchase ? QStringLiteral("PurBillVouch") : QStringLiteral("SaleBillVouch");
            const QString column = KdDatabase::checkedName(field, {purchase ? QStringLiteral("PBVID") : QStringLiteral("SBVID")});
            KeptExecute(ctx, QStringLiteral("UPDATE %1 SET cHeadCode = ?, cItem_Class = ?, cItemCode = ? WHERE %2 = ?")
                                 .arg(head, column),
                             {code, itemClass, item, key.toLongLong()});
            KeptExecute(ctx, QStringLiteral("UPDATE %1s SET cClue = ?, dSignDate = ? WHERE %2 = ?").arg(head, column),
                             {voucherId, r.Value(QStringLiteral("doutbilldate")), key.toLongLong()});
        } else if (table == QLatin1String("PURBILLVOUCHS") || table == QLatin1String("SALEBILLVOUCHS")) {
            const bool purchase = table.startsWith(QLatin1String("PUR"));
            const QString column = KdDatabase::checkedName(
                field, purchase ? QStringList{QStringLiteral("ID"), QStringLiteral("PBVID")}
                                : QStringList{QStringLiteral("AutoID"), QStringLiteral("SBVID")});
            KeptExecute(ctx, QStringLiteral("UPDATE %1 SET cClue = ?, dSignDate = ? WHERE %2 = ?")
                                 .arg(purchase ? QStringLiteral("PurBillVouchs") : QStringLiteral("SaleBillVouchs"), column),
                             {voucherId, r.Value(QStringLiteral("doutbilldate")), key.toLongLong()});
        } else if (table == QLatin1String("AP_CLOSEBILL")) {
            const bool prepay = r.Bool(QStringLiteral("bprepay"));
            const QString other = r.Text(QStringLiteral("cother"));
            if (link == 6) {
                if (isControl(other)) {
                    KeptExecute(ctx, QStringLiteral("UPDATE Ap_Note SET cCode = ?, cItem_Class = ?, cItemCode = ?"
                                                    " WHERE cCoVouchType = ? AND cCoVouchID = ? AND cFlag = ?"),
                                     {code, itemClass, item, billSign, billId, side});
                }
                KeptExecute(ctx, QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ?, cCode = ?, csItemCode = ?"
                                                " WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                                 {voucherId, code, item, billSign, billId, side});
            } else if (!prepay && link == 5) {
                KeptExecute(ctx, QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ?, cCode = ?, csItemCode = ?"
                                                " WHERE cVouchType = ? AND cVouchID = ? AND iPayForOther <> 1 AND cFlag = ?"),
                                 {voucherId, code, item, billSign, billId, side});
            } else if (!prepay && style == QLatin1String("9H")) {
                KeptExecute(ctx, QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ? WHERE cVouchType = ? AND cVouchID = ?"
                                                " AND iPayForOther <> 1 AND cFlag = ?"),
                                 {voucherId, billSign, billId, side});
            } else if (prepay) {
                const bool transfer = QStringList{"9I", "9J", "9E"}.contains(style);
                KeptExecute(ctx, QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ?, cPreCode = ?, cItem_Class = ?,"
                                                " cItemCode = ? WHERE cVouchType = ? AND cVouchID = ?"
                                                " AND (cDwCode = ? OR iPayForOther = 0) AND iPayForOther <> 1 AND cFlag = ?"),
                                 {voucherId, code, itemClass, item, billSign, billId, r.Text(QStringLiteral("cDwCode")),
                                  transfer ? other : side});
            }
        }
    }
}

QString UpdateDetailFromPz(EngineContext &ctx, const GlVoucher &voucher)
{
    const QString side = ctx.values().cFlag;
    QList<int> formers;
    for (int i = 0; i < voucher.lines.size(); ++i) {
        if (voucher.value(i, "coutid").isNull()) {
            formers << 0;
            continue;
        }
        // The number follows the last blank: a source id may hold one.
        const QString coutid = voucher.text(i, "coutid");
        const int mark = coutid.lastIndexOf(QLatin1Char(' '));
        bool ok = false;
        const int former = mark < 0 ? 0 : coutid.mid(mark + 1).toInt(&ok);
        if (!ok || former <= 0)
            return VoucherText::UnreadableLine.arg(i + 1);
        formers << former;
    }
    // Rows move to the negative of their new number first, so that a row
    // moved by one line is not caught again by the next.
    for (int i = 0; i < voucher.lines.size(); ++i) {
        if (formers.at(i) == 0)
            continue;
        ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET ino_id = ?, cCode = ?, cItem_Class = ?, cItemCode = ?,"
                                      " cDigest = ?, cDeptCode = ? WHERE ino_id = ? AND cPZID = ? AND cFlag = ?"),
                       {-voucher.value(i, "inid").toInt(), voucher.value(i, "ccode"),
                        nullIfEmpty(voucher.value(i, "citem_class")), nullIfEmpty(voucher.value(i, "citem_id")),
                        voucher.value(i, "cdigest"), nullIfEmpty(voucher.value(i, "cdept_id")), formers.at(i),
                        voucher.coutno_id, side});
    }
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET ino_id = -ino_id WHERE cPZID = ? AND cFlag = ? AND ino_id < 0"),
                   {voucher.coutno_id, side});
    return {};
}

void UnlinkVoucher(EngineContext &ctx, const QString &voucherId)
{
    const QVariantList v{voucherId};
    if (ctx.isReceivables()) {
        ctx.db.Execute(QStringLiteral("UPDATE SaleBillVouch SET cHeadCode = NULL WHERE SBVID IN"
                                      " (SELECT SBVID FROM SaleBillVouchs WHERE cClue = ?)"), v);
        ctx.db.Execute(QStringLiteral("UPDATE SaleBillVouchs SET cClue = NULL, dSignDate = NULL WHERE cClue = ?"), v);
    } else {
        ctx.db.Execute(QStringLiteral("UPDATE PurBillVouch SET cHeadCode = NULL WHERE PBVID IN"
                                      " (SELECT PBVID FROM PurBillVouchs WHERE cClue = ?)"), v);
        ctx.db.Execute(QStringLiteral("UPDATE PurBillVouchs SET cClue = NULL, dSignDate = NULL WHERE cClue = ?"), v);
    }
    // A provision voucher is tied by its id alone, whichever side made it.
    ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET cPZID = NULL WHERE cPZID = ?"), v);
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Vouch SET cPZID = NULL WHERE cPZID = ?"), v);
    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cPZID = NULL, cPreCode = NULL WHERE cPZID = ?"), v);
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Note_Sub SET cPZID = NULL, cCode = NULL WHERE cPZID = ?"), v);
    ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cPZID = ? AND iFlag = 3"), v);
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = NULL, cCode = NULL WHERE cPZID = ?"), v);
}

QString StageRedVoucher(EngineContext &ctx, const QString &voucherId)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT ibook, cbook FROM GL_accvouch WHERE coutno_id = ?"), {voucherId});
    if (!r.Next()) {
        ctx.messages.add(QStringLiteral("凭证未发现！"), MsgStyle::Stop);
        return {};
    }
    if (!IsPostedVoucher(r.Value(QStringLiteral("ibook")), r.Value(QStringLiteral("cbook")))) {
        ctx.messages.add(QStringLiteral("未记账凭证不能执行冲销功能！"), MsgStyle::Information);
        return {};
    }
    r = KdReader();
    if (IsReversedVoucher(ctx, voucherId)) {
        ctx.messages.add(QStringLiteral("此凭证已冲销,不能再次冲销！"), MsgStyle::Information);
        return {};
    }
    const SessionContext &s = ctx.values();
    const QString number = GetCancelNo(ctx, QStringLiteral("APHC"));
    QStringList targets, selects;
    static const QStringList negated{"md", "mc", "md_f", "mc_f", "nd_s", "nc_s"};
    const QMap<QString, QString> given{
        {"cbill", "?"}, {"doutbilldate", "?"}, {"coutaccset", "?"}, {"ioutyear", "?"}, {"coutsysname", "?"},
        {"coutsysver", "NULL"}, {"ioutperiod", "?"}, {"coutno_id", "?"},
        {"cdigest", "'冲销凭证(' || csign || '-' || CAST(ino_id AS VARCHAR(10)) || ')'"}};
    for (const QString &c : ZDWork::stagingColumns()) {
        targets << c;
        const QString lower = c.toLower();
        if (given.contains(lower))
            selects << given.value(lower);
        else if (negated.contains(lower))
            selects << QStringLiteral("-%1").arg(c);
        else
            selects << c;
    }
    QVariantList params;
    for (const QString &c : ZDWork::stagingColumns()) {
        const QString lower = c.toLower();
        if (lower == QLatin1String("cbill")) params << s.cUserName;
        else if (lower == QLatin1String("doutbilldate")) params << s.dLoginDate;
        else if (lower == QLatin1String("coutaccset")) params << s.cAccId;
        else if (lower == QLatin1String("ioutyear")) params << s.iYear;
        else if (lower == QLatin1String("coutsysname")) params << s.cFlag;
        else if (lower == QLatin1String("ioutperiod")) params << (s.iLoginMonth > 0 ? s.iLoginMonth : s.dLoginDate.month());
        else if (lower == QLatin1String("coutno_id")) params << number;
    }
    params << ZDWork::sessionId(ctx) << voucherId;
    ctx.db.Execute(QStringLiteral("INSERT INTO VouchTmpTable (%1, iSessionId) SELECT %2, ? FROM GL_accvouch"
                                  " WHERE coutno_id = ? ORDER BY inid")
                       .arg(targets.join(QLatin1Char(',')), selects.join(QLatin1Char(','))),
                   params);
    return number;
}

QString GetNoteDwCode(EngineContext &ctx, const QString &type, const QString &id)
{
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cDwCode FROM Ap_Note WHERE cVouchType = ? AND cVouchID = ?"
                                                    " AND cFlag = ?"),
                                     {type, id, ctx.values().cFlag}));
}
