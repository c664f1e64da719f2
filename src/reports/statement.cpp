/*
 * Builds the statement of account as tab-separated grid rows. Sql makes one query with two halves.
 * The first half sums each counterparty's rows before the first month into an opening row (kind
 * 0). The second half groups the months' rows into movement rows (kind 1), per booked operation or
 * per open item, and the outer query adds the name and sorts each counterparty's opening ahead of
 * its movements. Build reads that query once and breaks on the counterparty code. It keeps the
 * running balance in one LedgerSumRec, nets open items through NetOpenItem, and writes opening,
 * movement and closing rows to the sink.
 */
#include "reports/statement.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "reports/detailledger.h"
#include "reports/queryitems.h"
#include "reports/reportservices.h"

namespace {

// Subtracts the other side from the chosen one and zeroes the other side. For example, increase
// 100 and decrease 30 netted on the increase side give increase 70 and decrease 0.
template <typename T>
void NetPair(T &increase, T &decrease, bool onDecrease)
{
    if (onDecrease) {
        decrease = decrease - increase;
        increase = T();
    } else {
        increase = increase - decrease;
        decrease = T();
    }
}

// Nets a document's increase and decrease into one figure, the local,
// foreign and quantity cells alike: on the side the local amounts lean to,
// so that a payment against an opening invoice is a decrease and never a
// negative increase. A row with one side only keeps it as it is (a red
// document stays a negative increase).
void NetOpenItem(LedgerSumRec &rec, bool receivables)
{
    auto &incAmount = receivables ? rec.iDebitAmount : rec.iCreditAmount;
    auto &decAmount = receivables ? rec.iCreditAmount : rec.iDebitAmount;
    // A row with one side at zero returns here before any cell changes.
    if (incAmount.isZero() || decAmount.isZero())
        return;
    auto &incForeign = receivables ? rec.iDebitAmount_f : rec.iCreditAmount_f;
    auto &decForeign = receivables ? rec.iCreditAmount_f : rec.iDebitAmount_f;
    auto &incQuantity = receivables ? rec.iDebitQuantity : rec.iCreditQuantity;
    auto &decQuantity = receivables ? rec.iCreditQuantity : rec.iDebitQuantity;
    // Only the local amounts choose the side; the foreign and quantity cells follow it even where
    // their own sizes point the other way. For receivables, debit 100 and credit 130 become debit
    // 0 and credit 30.
    const bool onDecrease = decAmount > incAmount;
    NetPair(incAmount, decAmount, onDecrease);
    NetPair(incForeign, decForeign, onDecrease);
    NetPair(incQuantity, decQuantity, onDecrease);
}

} // namespace

namespace Statement {

QString Sql(const EngineContext &ctx, const LedgerQuery &q, const StatementOptions &options, QVariantList &params)
{
    const bool ar = ctx.isReceivables();
    const SessionContext &s = ctx.values();
    const QString item = LedgerDimension::codeExpr(q.StrCXXM, ar);
    const QString mx = LedgerDimension::codeExpr(QStringLiteral("cDwCode"), ar);
    // An item kept in an archive of its own (a class, a head office, a
    // district, a supervising department or person) counts only the rows
    // whose code that archive holds.
    QString joins = LedgerDimension::joinsFor({q.StrCXXM}, ar);
    if (item.startsWith(QLatin1String("d.")))
        joins += LedgerDimension::nameJoin(q.StrCXXM, QStringLiteral("fl"), item, ar)
                     .replace(QStringLiteral(" LEFT JOIN "), QStringLiteral(" INNER JOIN "));
    // An entry chosen in the window's combo narrows a range to that object,
    // as in the other ledgers.
    const SqlCondition bounds = BoundsWhere(item, ItemBounds(q.strCX, q.bCXFW, q.StrCXXM, q.chosenItem));
    // An empty currency or the all-currencies entry leaves out both the currency condition and its
    // value.
    const bool allCurrencies = q.strExch.isEmpty() || q.strExch == kAllCurrencies;
    // The lambda runs once for each half of the UNION, so each half gets its own copy of the
    // condition text. Its values are appended again at the matching place in params.
    const auto conditions = [&](QVariantList &p) {
        QString sql = bounds.andClause();
        p << bounds.values;
        if (!allCurrencies) {
            sql += QStringLiteral(" AND a.cexch_name = ?");
            p << q.strExch;
        }
        // Rows with a NULL item code or with iFlag 3 or more drop out, and only rows of the
        // session's cFlag count.
        sql += QStringLiteral(" AND %1 IS NOT NULL AND a.iFlag < 3 AND a.cFlag = ?").arg(item);
        p << s.cFlag;
        return sql;
    };
    const QString sums = LedgerSumsSql();

    // The NULL columns give the opening half the same shape as the movement half, as UNION ALL
    // requires. MAX(Auto_ID) gives the opening row a sort key.
    QString sql = QStringLiteral("SELECT MAX(a.Auto_ID) AS Auto_ID, 0 AS kind, %1 AS MX, NULL AS RgDt, NULL AS Dgst,"
                                 " NULL AS VType, NULL AS VTypeCode, NULL AS VID, %2, NULL AS ExchName,"
                                 " NULL AS iPrice, NULL AS iExchRate"
                                 " FROM Ap_Detail a%3 WHERE a.iPeriod < ?")
                      .arg(mx, sums, joins);
    // Values go into params in the order their placeholders appear in the text: the two local
    // currency names where the sums' text sits, then the period bound, then the conditions'
    // values.
    params << s.cLocalExchName << s.cLocalExchName << q.IntMonth1;
    sql += conditions(params);
    // One opening row per counterparty: everything before IntMonth1, summed.
    sql += QStringLiteral(" GROUP BY %1").arg(mx);

    // Settled documents included: a row per booked operation of each open
    // item; otherwise a row per open item.
    // A netted open item is named by its own document (digest, type and
    // number), not by whichever of its settlements sorts last; it stands at
    // its latest movement of the period.
    const QString grain = options.iEndYe ? QStringLiteral(", a.cProcStyle, a.cCancelNo, a.dRegDate") : QString();
    const QString own = QStringLiteral("a.cVouchType = a.cCoVouchType AND a.cVouchID = a.cCoVouchID");
    const QString head = options.iEndYe
        ? QStringLiteral("MAX(a.dRegDate), MAX(a.cDigest), MAX(b.cTypeName), MAX(a.cVouchType), MAX(a.cVouchID)")
        : QStringLiteral("MAX(a.dRegDate), COALESCE(MIN(CASE WHEN %1 THEN a.cDigest END), MIN(a.cDigest)),"
                         " MAX(b.cTypeName), a.cCoVouchType, a.cCoVouchID")
              .arg(own);
    // The type name is looked up by the same type the row shows: the booked type with iEndYe, the
    // open item's type otherwise.
    const QString typeKey = options.iEndYe ? QStringLiteral("a.cVouchType") : QStringLiteral("a.cCoVouchType");
    sql += QStringLiteral(" UNION ALL SELECT MAX(a.Auto_ID), 1, %1, %4, %2, MAX(a.cexch_name), MAX(a.iPrice),"
                          " MAX(a.iExchRate)"
                          " FROM Ap_Detail a%3 LEFT JOIN Ap_VouchType b ON b.cTypeCode = %5"
                          " WHERE a.iPeriod >= ? AND a.iPeriod <= ?")
               .arg(mx, sums, joins, head, typeKey);
    // Same order as the opening half, with the upper month added after the lower one.
    params << s.cLocalExchName << s.cLocalExchName << q.IntMonth1 << q.IntMonth2;
    sql += conditions(params);
    sql += QStringLiteral(" GROUP BY %1%2, a.cCoVouchType, a.cCoVouchID").arg(mx, grain);

    const bool receivables = ar;
    // The outer query adds the counterparty's name as MX1. Sorting by MX and then kind puts each
    // opening row first, followed by the movements by date and then Auto_ID.
    return QStringLiteral("SELECT g.*, %1 AS MX1 FROM (%2) g%3 ORDER BY g.MX, g.kind, g.RgDt, g.Auto_ID")
        .arg(LedgerDimension::nameColumn(QStringLiteral("cDwCode"), QStringLiteral("n"), receivables), sql,
             LedgerDimension::nameJoin(QStringLiteral("cDwCode"), QStringLiteral("n"), QStringLiteral("g.MX"),
                                       receivables));
}

bool Build(EngineContext &ctx, const LedgerQuery &q, ReportSink &sink, const StatementOptions &options)
{
    const bool ar = ctx.isReceivables();
    const QString local = ctx.values().cLocalExchName;
    SumRowFormatter fmt(ctx);
    const QString quantityFormat = GetNumFormat(ctx.values().iQuanDecDgt, true);
    const auto quantity = [&](double v) { return FormatNumber(v, quantityFormat); };
    // Zero amounts print as blank cells.
    const auto amount = [](Money m) { return m.isZero() ? QString() : m.toGroupedString(2); };

    QString current, currentName;
    bool shown = false;
    LedgerSumRec rec;
    // The balance fills columns 9 to 11, the increase quantity, foreign amount and amount. Every
    // other column except code, name and label stays blank.
    const auto balanceRow = [&](const QString &label) {
        sink.addRow(QStringList{QString(), QString(), current, currentName, label, QString(), QString(), QString(),
                                QString(), quantity(rec.iBalQuantity), amount(rec.iBalance_f), amount(rec.iBalance),
                                QString(), QString(), QString()}
                        .join(QLatin1Char('\t')));
    };

    try {
        QVariantList params;
        const QString sql = Sql(ctx, q, options, params);
        KdReader r = ctx.db.Query(sql, params);
        qint64 read = 0;
        while (r.Next()) {
            const QString key = r.Text(QStringLiteral("MX"));
            // read == 0 forces a group start on the first row. Its code may be empty, equal to the
            // initial current, and would otherwise skip ClearPeriodSum and the name.
            if (key != current || read == 0) {
                // The previous counterparty gets a closing row only if it showed at least one row.
                if (shown)
                    balanceRow(QStringLiteral("期末余额: "));
                shown = false;
                ClearPeriodSum(rec);
                current = key;
                currentName = r.Text(QStringLiteral("MX1"));
            }
            ClearSumRec(rec);
            const Money debit = r.Amount(QStringLiteral("iDAmount"));
            const Money debit_f = r.Amount(QStringLiteral("iDAmount_f"));
            const double debit_s = r.Double(QStringLiteral("iDAmount_s"));
            const Money credit = r.Amount(QStringLiteral("iCAmount"));
            const Money credit_f = r.Amount(QStringLiteral("iCAmount_f"));
            const double credit_s = r.Double(QStringLiteral("iCAmount_s"));
            // The balance the company owes (payables) or is owed (receivables).
            const Money net = ar ? debit - credit : credit - debit;
            const Money net_f = ar ? debit_f - credit_f : credit_f - debit_f;
            const double net_s = ar ? debit_s - credit_s : credit_s - debit_s;
            // The opening row sets the balance and each movement adds to it. For receivables, an
            // opening of debit 500 and credit 200 sets 300; a later movement with credit 120
            // brings it to 180.
            if (r.Int(QStringLiteral("kind")) == 0) {
                rec.iBalance = net;
                rec.iBalance_f = net_f;
                rec.iBalQuantity = net_s;
                // An opening that is zero in both local and foreign amount gets no row, even when
                // a quantity is left.
                if (!net.isZero() || !net_f.isZero()) {
                    balanceRow(QStringLiteral("期初余额: "));
                    shown = true;
                }
            } else {
                rec.iExchRate = r.Double(QStringLiteral("iExchRate"));
                rec.iPrice = r.Amount(QStringLiteral("iPrice")).toDouble();
                rec.iDebitAmount = debit;
                rec.iDebitAmount_f = debit_f;
                rec.iDebitQuantity = debit_s;
                rec.iCreditAmount = credit;
                rec.iCreditAmount_f = credit_f;
                rec.iCreditQuantity = credit_s;
                rec.iBalance += net;
                rec.iBalance_f += net_f;
                rec.iBalQuantity += net_s;
                // A movement with no amount in either currency still adds to the balance, but it
                // writes no row and leaves shown unchanged.
                if (!debit.isZero() || !credit.isZero() || !debit_f.isZero() || !credit_f.isZero()) {
                    const QString exchName = r.Text(QStringLiteral("ExchName"));
                    const Money increase = ar ? rec.iDebitAmount : rec.iCreditAmount;
                    const Money decrease = ar ? rec.iCreditAmount : rec.iDebitAmount;
                    // Netting happens only per open item and only when the sides differ, so a row
                    // whose increase equals its decrease keeps both. A local-currency row that is
                    // not netted has its exchange rate set to 0 before formatting.
                    if (!options.iEndYe && increase != decrease) {
                        NetOpenItem(rec, ar);   // one amount per open item
                    } else if (exchName == local) {
                        rec.iExchRate = 0;
                    }
                    const QDate date = r.Date(QStringLiteral("RgDt"));
                    // Month and day print only when RgDt holds a valid date.
                    sink.addRow(QStringList{date.isValid() ? LedgerDayText(date.month()) : QString(),
                                            date.isValid() ? LedgerDayText(date.day()) : QString(), current,
                                            currentName, r.Text(QStringLiteral("Dgst")),
                                            r.Text(QStringLiteral("VType")), r.Text(QStringLiteral("VID")),
                                            fmt.SumRowText(rec, exchName)}
                                    .join(QLatin1Char('\t')));
                    shown = true;
                }
            }
            ++read;
        }
    } catch (const KdError &e) {
        // Rows already handed to the sink stay, and no closing row is written for the counterparty
        // in progress.
        ctx.messages.add(e.description(), MsgStyle::Warning);
        return false;
    }
    // Closes the last counterparty, which no later key change would close.
    if (shown)
        balanceRow(QStringLiteral("期末余额: "));
    return true;
}

} // namespace Statement
