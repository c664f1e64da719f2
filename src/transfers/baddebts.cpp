/*
 * Serves the receivables bad-debt windows in three parts: finding open receivables to write off,
 * checking receipts for a recovery, and reading the bad-debt totals and lines from Ap_Detail and
 * Ar_BadPara. OccurList keeps the found documents as rows, each with a ticked flag and an optional
 * write-off amount. The calls follow an order. reset loads the search result. Then toggle, tickAll
 * or setAmount (after checkAmount) choose the rows. request builds the clsHzfs for posting, and
 * applyPosted runs once it has been posted. Row amounts are foreign-currency figures, turned into
 * local ones in request only for a foreign currency.
 */
#include "transfers/baddebts.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "ledger/openitems.h"

#include <QStringList>

namespace BadDebts {

namespace {

QVariant money(Money m)
{
    return QVariant::fromValue(m);
}

// An empty currency counts as the local one in every caller.
bool isLocal(const EngineContext &ctx, const QString &currency)
{
    return currency.isEmpty() || currency == ctx.values().cLocalExchName;
}

} // namespace

// ---- occurrence --------------------------------------------------------------

QVector<OccurDoc> OpenReceivables(EngineContext &ctx, const OccurSearch &s)
{
    // The search runs over the open-item subquery of the receivables side; its parameters come
    // first, so the conditions added below append theirs after.
    OpenItems::Filter filter;
    filter.side = QStringLiteral("AR");
    filter.kind = OpenItems::Kind::InvoicesAndDocuments;
    filter.dwCode = s.custCode;
    filter.exchName = s.currency;
    const OpenItems::Query q = OpenItems::select(filter);
    // Only rows marked 'Z' with a non-zero balance, of the listed document types or the R family,
    // are candidates.
    QStringList where{QStringLiteral("o.cSign = 'Z'"), QStringLiteral("o.iRAmount_f <> 0"),
                      QStringLiteral("(o.cVouchType IN ('26', '27', '28', '29') OR o.cVouchType LIKE 'R%')")};
    QVariantList params = q.params;
    // Appends a condition and its value together, keeping placeholders and params in step; an
    // unset filter adds neither.
    const auto bound = [&](const char *condition, const QVariant &value, bool given) {
        if (!given)
            return;
        where << QLatin1String(condition);
        params << value;
    };
    bound("o.cDeptCode = ?", s.deptCode, !s.deptCode.isEmpty());
    bound("o.cPerson = ?", s.person, !s.person.isEmpty());
    // family narrows to type codes starting with 2 or with R; any other value adds nothing.
    if (s.family == QLatin1String("2"))
        where << QStringLiteral("o.cVouchType LIKE '2%'");
    else if (s.family == QLatin1String("R"))
        where << QStringLiteral("o.cVouchType LIKE 'R%'");
    bound("o.cVouchType = ?", s.typeCode, !s.typeCode.isEmpty());
    bound("o.cVouchID >= ?", s.idFrom, !s.idFrom.isEmpty());
    bound("o.cVouchID <= ?", s.idTo, !s.idTo.isEmpty());
    bound("o.dVouchDate >= ?", s.dateFrom, s.dateFrom.isValid());
    bound("o.dVouchDate <= ?", s.dateTo, s.dateTo.isValid());
    // value_or only fills the placeholder's value; the condition is added only when the bound is
    // set.
    bound("o.iRAmount_f >= ?", money(s.balanceFrom.value_or(Money())), s.balanceFrom.has_value());
    bound("o.iRAmount_f <= ?", money(s.balanceTo.value_or(Money())), s.balanceTo.has_value());

    QVector<OccurDoc> docs;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT o.cVouchType, o.cTypeName, o.cVouchID, o.dVouchDate,"
                                                  " o.dExpireDate, o.iRAmount_f, o.cDepName, o.cPersonName"
                                                  " FROM (%1) o WHERE %2 ORDER BY o.dVouchDate, o.cVouchType, o.cVouchID")
                                       .arg(q.sql, where.join(QLatin1String(" AND "))),
                                   params);
         r.Next();) {
        OccurDoc d;
        d.type = r.Text(QStringLiteral("cVouchType"));
        d.typeName = r.Text(QStringLiteral("cTypeName"));
        d.id = r.Text(QStringLiteral("cVouchID"));
        d.date = r.Date(QStringLiteral("dVouchDate"));
        d.due = r.Date(QStringLiteral("dExpireDate"));
        // The due-date range is applied to each row as it is read, not in SQL.
        if ((s.dueFrom.isValid() && d.due < s.dueFrom) || (s.dueTo.isValid() && d.due > s.dueTo))
            continue;
        d.balance = r.Amount(QStringLiteral("iRAmount_f"));
        d.depName = r.Text(QStringLiteral("cDepName"));
        d.personName = r.Text(QStringLiteral("cPersonName"));
        docs.append(d);
    }
    return docs;
}

void OccurList::reset(const QVector<OccurDoc> &docs)
{
    // Every row starts unticked with no amount.
    m_rows.clear();
    for (const OccurDoc &d : docs)
        m_rows.append(Row{d, false, std::nullopt});
}

QString OccurList::toggle(int row)
{
    Row &r = m_rows[row];
    // A negative row cannot be ticked on its own; it is ticked only along with a positive row of
    // the same document.
    if (r.doc.balance < Money())
        return Text::NegativeRow;
    if (r.ticked) {
        // Off again: so is every row ticked without a balance of its own.
        r.ticked = false;
        r.amount.reset();
        // This clears every ticked row without a positive balance, including rows brought along by
        // other documents.
        for (Row &other : m_rows) {
            if (other.ticked && other.doc.balance <= Money()) {
                other.ticked = false;
                other.amount.reset();
            }
        }
        return {};
    }
    r.ticked = true;
    r.amount = r.doc.balance;
    // The document's own negative rows come along while its balance covers them.
    Money cover = r.doc.balance;
    for (Row &other : m_rows) {
        if (cover <= Money())
            break;
        if (other.doc.balance >= Money() || other.doc.type != r.doc.type || other.doc.id != r.doc.id)
            continue;
        other.ticked = true;
        cover -= other.doc.balance.abs();
    }
    return {};
}

void OccurList::tickAll()
{
    // Positive rows get their full balance, replacing any typed amount.
    for (Row &r : m_rows) {
        r.ticked = true;
        // A negative row is offset by its document's blue rows, not written off.
        if (r.doc.balance > Money())
            r.amount = r.doc.balance;
    }
}

void OccurList::untickAll()
{
    for (Row &r : m_rows) {
        r.ticked = false;
        r.amount.reset();
    }
}

QString OccurList::checkAmount(int row, Money amount) const
{
    // Valid amounts lie in (0, balance]: with a balance of 80, both 0 and 90 are refused and 80
    // passes.
    if (amount <= Money())
        return Text::AmountNotPositive;
    if (amount > m_rows.at(row).doc.balance)
        return Text::AmountOverBalance;
    return {};
}

void OccurList::setAmount(int row, std::optional<Money> amount)
{
    m_rows[row].amount = amount;
}

Money OccurList::tickedBalance() const
{
    // Negative ticked rows lower this sum.
    Money sum;
    for (const Row &r : m_rows)
        if (r.ticked)
            sum += r.doc.balance;
    return sum;
}

Money OccurList::amountTotal() const
{
    // Counts every row's set amount, whether or not the row is ticked.
    Money sum;
    for (const Row &r : m_rows)
        sum += r.amount.value_or(Money());
    return sum;
}

clsHzfs OccurList::request(EngineContext &ctx, const QString &custCode, const QDate &date, const QString &currency,
                           double rate, const QString &deptCode, const QString &person) const
{
    clsHzfs h;
    h.cCustCode = custCode;
    h.dDate = date;
    h.cexch_name = currency;
    h.cDeptCode = deptCode;
    h.cPerson = person;
    // A local currency posts at rate 1, whatever rate was passed.
    h.iexchrate = isLocal(ctx, currency) ? 1 : rate;
    for (const Row &r : m_rows) {
        // Only ticked rows with a positive amount are sent, so negative rows brought along add no
        // document.
        if (!r.ticked || r.amount.value_or(Money()) <= Money())
            continue;
        clsDJ dj(QStringLiteral("AR"), r.doc.type, r.doc.id);
        dj.cDwCode = custCode;
        dj.iAmount_f = *r.amount;
        // For a foreign currency the local amount is converted through CalcNatMoney at the given
        // rate.
        dj.iAmount = isLocal(ctx, currency) ? *r.amount : CalcNatMoney(ctx, *r.amount, currency, rate);
        h.CDJs.Add(dj);
    }
    return h;
}

void OccurList::applyPosted()
{
    // Walks backwards so that removing a row does not shift the rows still to visit.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        Row &r = m_rows[i];
        if (!r.ticked || r.amount.value_or(Money()) <= Money())
            continue;
        // Example: a balance of 100 and an amount of 30 leave 70 and the row stays; an amount of
        // 100 removes the row.
        r.doc.balance -= *r.amount;
        r.amount.reset();
        if (r.doc.balance.isZero())
            m_rows.removeAt(i);
    }
}

// ---- recovery ----------------------------------------------------------------

QVector<Receipt> OpenReceipts(EngineContext &ctx, const QString &custCode, const QString &currency)
{
    // Local receipts are read by the local-amount column and foreign ones by the foreign-amount
    // column; an empty currency is queried under the local currency's name.
    const bool local = isLocal(ctx, currency);
    const QString column = local ? QStringLiteral("iRAmount") : QStringLiteral("iRAmount_f");
    QVector<Receipt> out;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchID, %1 FROM Ap_CloseBill WHERE COALESCE(cCancelMan, '') = ''"
                                                  " AND %1 > 0 AND cVouchType = '48' AND cFlag = 'AR' AND cexch_name = ?"
                                                  " AND cDwCode = ? AND COALESCE(iPayForOther, 0) = 0 ORDER BY cVouchID")
                                       .arg(column),
                                   {local ? ctx.values().cLocalExchName : currency, custCode});
         r.Next();)
        out.append({r.Text(QStringLiteral("cVouchID")), r.Amount(column)});
    return out;
}

QString CheckReceipt(EngineContext &ctx, const QString &custCode, const QString &receiptId, const QString &currency,
                     Money amount)
{
    // The checks run in order and the first one that fails is returned; the two found-state
    // refusals start with the receipt's number.
    const QString shown = QStringLiteral("结算单") + receiptId;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT cCancelMan, cexch_name, iRAmount, iRAmount_f FROM Ap_CloseBill"
                                             " WHERE cVouchID = ? AND cVouchType = '48' AND cFlag = 'AR'"
                                             " AND COALESCE(iPayForOther, 0) <> 1 AND cDwCode = ?"),
                              {receiptId, custCode});
    if (!r.Next())
        return shown + QStringLiteral("不存在");
    if (!r.IsNull(QStringLiteral("cCancelMan")))
        return shown + QStringLiteral("已核销");
    // An empty currency is compared as the local currency's name.
    const QString chosen = currency.isEmpty() ? ctx.values().cLocalExchName : currency;
    if (r.Text(QStringLiteral("cexch_name")) != chosen)
        return QStringLiteral("结算单币种与选择的不同");
    const Money balance = r.Amount(isLocal(ctx, currency) ? QStringLiteral("iRAmount") : QStringLiteral("iRAmount_f"));
    // The receipt must match the recovered amount exactly, not merely cover it.
    if (balance != amount)
        return QStringLiteral("结算单金额不等于收回金额");
    return {};
}

// ---- query -------------------------------------------------------------------

Summary ReadSummary(EngineContext &ctx)
{
    Summary s;
    // 9G rows give the occurred total from their credit column and the others (9H) give the
    // recovered total from their debit column; rows with iFlag 3 are left out.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cProcStyle, SUM(iDAmount) AS iDAmount, SUM(iCAmount) AS iCAmount"
                                                  " FROM Ap_Detail WHERE cFlag = 'AR' AND cProcStyle IN ('9G', '9H')"
                                                  " AND iFlag <> 3 GROUP BY cProcStyle"));
         r.Next();) {
        s.anyRows = true;
        if (r.Text(QStringLiteral("cProcStyle")) == QLatin1String("9G"))
            s.occurred = r.Amount(QStringLiteral("iCAmount"));
        else
            s.recovered = r.Amount(QStringLiteral("iDAmount"));
    }
    // Only the first parameter row is read; without one, parameters stays false and the figures
    // keep their defaults.
    KdReader p = ctx.db.Query(QStringLiteral("SELECT nQcYe, iJtAmount, iRemainAmount FROM Ar_BadPara"));
    if (p.Next()) {
        s.parameters = true;
        s.opening = p.Amount(QStringLiteral("nQcYe"));
        s.provided = p.Amount(QStringLiteral("iJtAmount"));
        s.remain = p.Amount(QStringLiteral("iRemainAmount"));
    }
    return s;
}

QVector<DetailLine> ReadDetail(EngineContext &ctx)
{
    QVector<DetailLine> lines;
    // Lines come in registration-date order, with Auto_ID breaking ties.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT d.dRegDate, d.cProcStyle, d.cDwCode, c.cCusName, d.iDAmount,"
                                                  " d.iCAmount, d.iDAmount_f, d.iCAmount_f FROM Ap_Detail d"
                                                  " LEFT JOIN Customer c ON c.cCusCode = d.cDwCode"
                                                  " WHERE d.cFlag = 'AR' AND d.cProcStyle IN ('9G', '9H') AND d.iFlag <> 3"
                                                  " ORDER BY d.dRegDate, d.Auto_ID"));
         r.Next();) {
        DetailLine l;
        // A 9H line is read from the debit columns and any other from the credit ones, in both
        // local and foreign currency.
        l.recovery = r.Text(QStringLiteral("cProcStyle")) == QLatin1String("9H");
        l.amount = r.Amount(l.recovery ? QStringLiteral("iDAmount") : QStringLiteral("iCAmount"));
        // Lines with a zero local amount are dropped.
        if (l.amount.isZero())
            continue;
        l.amount_f = r.Amount(l.recovery ? QStringLiteral("iDAmount_f") : QStringLiteral("iCAmount_f"));
        l.date = r.Date(QStringLiteral("dRegDate"));
        l.customer = r.Text(QStringLiteral("cCusName"));
        lines.append(l);
    }
    return lines;
}

} // namespace BadDebts
