#include "ledger/posting.h"

#include "ledger/conversion.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "common/locklease.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/taskservice.h"
#include "kit/zzpubfun.h"

#include <QHash>
#include <cmath>

namespace {

const Money kHalfCent = Money::fromUnits(50);   // 0.005

QVariant money(Money m) { return QVariant::fromValue(m); }
QVariant money2(Money m) { return QVariant::fromValue(m.rounded(2)); }
QVariant textOrNull(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }
QVariant variantOrNull(const QVariant &value)
{
    return value.isNull() || value.toString().isEmpty() ? QVariant() : QVariant(value.toString());
}
double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}
bool notNegligible(Money amount, Money amount_f) { return amount.abs() >= kHalfCent || amount_f.abs() >= kHalfCent; }

QString sideOf(const EngineContext &ctx, const QString &flag)
{
    return flag.isEmpty() ? ctx.values().cFlag : flag;
}

bool refuse(QString *errText, const QString &text)
{
    if (errText)
        *errText = text;
    return false;
}

bool notFound(EngineContext &ctx, QString *errText = nullptr)
{
    ctx.messages.add(PostText::NotFound, MsgStyle::Stop);
    if (errText)
        *errText = PostText::NotFound;
    return false;
}

// The booking date and period of a document's own posting; false with the
// refusal when its month is closed or it lies outside the year.
bool applyAuditDate(EngineContext &ctx, const QDate &docDate, clsBill &bill, QString *errText)
{
    const QDate reg = ctx.options().iRegDateStyle == 0 ? docDate : ctx.values().dLoginDate;
    const int period = PeriodOf(ctx, reg);
    if (ctx.values().iLastClosedPeriod >= period)
        return refuse(errText, period > 0 ? QString::number(period) + PostText::MonthClosed : PostText::NextYear);
    bill.iPeriod = period;
    return true;
}

QDate regDate(const EngineContext &ctx, const QDate &docDate)
{
    return ctx.options().iRegDateStyle != 0 ? ctx.values().dLoginDate : docDate;
}

// An invoice line as both invoice kinds share it.
struct InvoiceLine
{
    QString cInvCode;
    long id = 0;
    Money total, total_f, settled, settled_f;
    double quantity = 0;
    Money price;
};

// Turns the lines of an invoice into entry lines: the whole invoice, or
// the requested amount, opposite-sign lines first and then the invoice's
// own sign in line order. False when the request is more than the open
// lines hold: booking less than asked would leave the caller's balance cut
// out of step with the rows.
bool takeLines(EngineContext &ctx, const clsDJ &dj, const QVector<InvoiceLine> &lines, bool red,
               const QString &currency, double rate, const QString &procStyle, bool skipSettled,
               QVector<std::pair<const InvoiceLine *, clsBillInv>> &taken, QString *errText)
{
    const bool noQuantity = procStyle == QLatin1String("9M");
    auto local = [&](Money amount, Money amount_f) { return rate != 0 ? convertAt(ctx, amount_f, currency, rate) : amount; };
    auto make = [&](const InvoiceLine &l, Money amount, Money amount_f, double quantity) {
        clsBillInv inv;
        inv.cInvCode = l.cInvCode;
        inv.iInvID = l.id;
        inv.iAmount = amount;
        inv.iAmount_f = amount_f;
        inv.iAmount_s = noQuantity ? 0 : quantity;
        inv.iPrice = l.price;
        taken.append({&l, inv});
    };
    if (dj.iAmount_f.isZero()) {
        for (const InvoiceLine &l : lines)
            make(l, local(l.total, l.total_f), l.total_f, l.quantity);
        return true;
    }
    Money t = dj.iAmount, z = dj.iAmount_f;
    if (red) {
        t = -t.abs();
        z = -z.abs();
    }
    auto openQuantity = [](const InvoiceLine &l) {
        return l.total_f != l.settled_f && !l.total_f.isZero()
                   ? l.quantity * (1 - l.settled_f.toDouble() / l.total_f.toDouble())
                   : 0.0;
    };
    for (const InvoiceLine &l : lines) {
        const bool opposite = red ? l.total_f > Money() : l.total_f < Money();
        if (!opposite || (skipSettled && l.total_f == l.settled_f))
            continue;
        const Money openF = l.total_f - l.settled_f;
        const Money open = local(l.total - l.settled, openF);
        make(l, open, openF, openQuantity(l));
        t -= open;
        z -= openF;
    }
    for (const InvoiceLine &l : lines) {
        if (z.isZero())
            break;
        const bool own = red ? l.total_f <= Money() : l.total_f >= Money();
        if (!own || (skipSettled && l.total_f == l.settled_f))
            continue;
        const Money openF = l.total_f - l.settled_f;
        const Money open = local(l.total - l.settled, openF);
        if (red ? openF <= z : openF >= z) {
            const double share = openF.isZero() ? 0 : z.toDouble() / openF.toDouble();
            make(l, rate != 0 ? convertAt(ctx, z, currency, rate) : t, z, openQuantity(l) * share);
            z = Money();
            t = Money();
            break;
        }
        make(l, open, openF, openQuantity(l));
        t -= open;
        z -= openF;
    }
    if (!z.isZero())
        return refuse(errText, PostText::MoreThanOpen);
    return true;
}

void fillDefines(clsBill &bill, const KdReader &r)
{
    for (int i = 0; i < 10; ++i)
        bill.cDefine[i] = r.Text(QStringLiteral("cDefine%1").arg(i + 1));
}

QString defineColumns(const QString &alias)
{
    QStringList cols;
    for (int i = 1; i <= 10; ++i)
        cols << QStringLiteral("%1.cDefine%2").arg(alias).arg(i);
    return cols.join(QLatin1String(", "));
}

bool loadInvoice(EngineContext &ctx, const QString &cancelNo, const clsDJ &dj, clsBill &bill, double rate,
                 const QString &procStyle, QString *errText, bool sale)
{
    const bool oneLine = !dj.cInvCode.isEmpty();
    QString sql;
    if (sale)
        sql = QStringLiteral("SELECT h.cVouchType AS cType, h.cSBVCode AS cCode, h.dDate AS dDate, h.cMemo AS cDigest,"
                             " h.cCusCode AS cDwCode, h.cDepCode, h.cPersonCode, h.cexch_name, h.iExchRate,"
                             " h.cSOCode, h.cPayCode, h.bReturnFlag AS bRed, h.cChecker, h.cItem_Class, h.cItemCode,"
                             " (SELECT MIN(t.cTypeClass) FROM Ap_VouchType t WHERE t.cTypeCode = h.cVouchType)"
                             " AS cTypeClass, ")
              + defineColumns(QStringLiteral("h"))
              + QStringLiteral(", l.cInvCode, l.AutoID AS iLineID, l.iSum AS iAmount_f, l.iNatSum AS iAmount,"
                               " COALESCE(l.iExchSum, 0) AS iRAmount_f, COALESCE(l.iMoneySum, 0) AS iRAmount,"
                               " l.iQuantity AS iQty, l.iTaxUnitPrice AS iPrice"
                               " FROM SaleBillVouch h INNER JOIN SaleBillVouchs l ON h.SBVID = l.SBVID"
                               " WHERE h.cVouchType = ? AND h.cSBVCode = ?")
              + (oneLine ? QStringLiteral(" AND l.AutoID = ?") : QString()) + QStringLiteral(" ORDER BY l.AutoID");
    else
        sql = QStringLiteral("SELECT h.cPBVBillType AS cType, h.cPBVCode AS cCode, h.dPBVDate AS dDate,"
                             " h.cPBVMemo AS cDigest, h.cUnitCode AS cDwCode, h.cDepCode, h.cPersonCode, h.cexch_name,"
                             " h.cExchRate AS iExchRate, h.cPayCode, h.bNegative AS bRed,"
                             " (SELECT MIN(t.cTypeClass) FROM Ap_VouchType t WHERE t.cTypeCode = h.cPBVBillType)"
                             " AS cTypeClass, COALESCE(h.cClue, l.cClue) AS cClue, ")
              + defineColumns(QStringLiteral("h"))
              + QStringLiteral(", l.cInvCode, l.ID AS iLineID, l.iOriSum AS iAmount_f, l.iSum AS iAmount,"
                               " COALESCE(l.iOriTotal, 0) AS iRAmount_f, COALESCE(l.iTotal, 0) AS iRAmount,"
                               " l.iPBVQuantity AS iQty, l.iOriCost AS iPrice,"
                               " COALESCE(l.iTaxRate, h.iPBVTaxRate, 0) AS iTaxRate_1"
                               " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON h.PBVID = l.PBVID"
                               " WHERE h.cPBVBillType = ? AND h.cPBVCode = ?")
              + (oneLine ? QStringLiteral(" AND l.ID = ?") : QString()) + QStringLiteral(" ORDER BY l.ID");
    QVariantList params{dj.cVouchType, dj.cVouchID};
    if (oneLine)
        params << qlonglong(dj.iInvID);
    KdReader r = ctx.db.Query(sql, params);
    if (!r.Next())
        return notFound(ctx, errText);
    if (sale && r.Value(QStringLiteral("cChecker")).isNull())
        return refuse(errText, PostText::NotReviewed);
    const QString type = r.Text(QStringLiteral("cType"));
    const QDate date = r.Date(QStringLiteral("dDate"));
    bill.cVouchType = type;
    bill.cLoadedType = type;
    bill.cLoadedTypeClass = r.Text(QStringLiteral("cTypeClass"));
    // The link is the first line's, as LinkPurPz reads it.
    if (!sale && !oneLine)
        bill.cClue = r.Value(QStringLiteral("cClue"));
    bill.cVouchID = r.Text(QStringLiteral("cCode"));
    bill.dVouchDate = date;
    bill.dRegDate = regDate(ctx, date);
    bill.iPeriod = 0;
    if (type == procStyle && !applyAuditDate(ctx, date, bill, errText))
        return false;
    bill.cDigest = r.Text(QStringLiteral("cDigest"));
    bill.cDwCode = r.Text(QStringLiteral("cDwCode"));
    bill.cDeptCode = r.Text(QStringLiteral("cDepCode"));
    bill.cPerson = r.Text(QStringLiteral("cPersonCode"));
    bill.cexch_name = r.Text(QStringLiteral("cexch_name"));
    if (!sale && bill.cexch_name.isEmpty())
        bill.cexch_name = ctx.values().cLocalExchName;
    bill.iexchrate = rate != 0 ? rate : r.Double(QStringLiteral("iExchRate"));
    bill.cFlag = sale ? QStringLiteral("AR") : QStringLiteral("AP");
    bill.cOrderNo = sale ? r.Text(QStringLiteral("cSOCode")) : QString();
    bill.cPayCode = r.Text(QStringLiteral("cPayCode"));
    bill.cProcStyle = type;
    const bool red = r.Bool(QStringLiteral("bRed"));
    bill.cSign = red ? QStringLiteral("F") : QStringLiteral("Z");
    if (sale) {
        bill.cItem_Class = r.Text(QStringLiteral("cItem_Class"));
        bill.cItemCode = r.Text(QStringLiteral("cItemCode"));
    }
    fillDefines(bill, r);
    bill.bd_c = ctx.isReceivables();
    bill.cCancelNo = cancelNo;

    QVector<InvoiceLine> lines;
    do {
        InvoiceLine l;
        l.cInvCode = r.Text(QStringLiteral("cInvCode"));
        l.id = long(r.Int(QStringLiteral("iLineID")));
        l.total = r.Amount(QStringLiteral("iAmount"));
        l.total_f = r.Amount(QStringLiteral("iAmount_f"));
        l.settled = r.Amount(QStringLiteral("iRAmount"));
        l.settled_f = r.Amount(QStringLiteral("iRAmount_f"));
        l.quantity = r.Double(QStringLiteral("iQty"));
        l.price = r.Amount(QStringLiteral("iPrice"));
        if (!sale && type == QLatin1String("01"))
            l.price = l.price.multipliedBy(1 + r.Double(QStringLiteral("iTaxRate_1")) / 100);
        lines.append(l);
    } while (r.Next());

    QVector<std::pair<const InvoiceLine *, clsBillInv>> taken;
    if (!takeLines(ctx, dj, lines, red, bill.cexch_name, rate, procStyle, sale && procStyle == QLatin1String("9G"),
                   taken, errText))
        return false;
    Money sum, sum_f;
    for (const auto &[line, inv] : taken) {
        bill.InvList->Add(inv);
        sum += sale ? inv.iAmount : line->total;
        sum_f += sale ? inv.iAmount_f : line->total_f;
    }
    bill.iAmount = sale || !red ? sum : -sum;
    bill.iAmount_f = sale || !red ? sum_f : -sum_f;
    return true;
}

// What every kind of document gives a ledger entry alike.
void readHead(const EngineContext &ctx, KdReader &r, double rate, clsBill &bill)
{
    bill.cDigest = r.Text(QStringLiteral("cDigest"));
    bill.cDwCode = r.Text(QStringLiteral("cDwCode"));
    bill.cDeptCode = r.Text(QStringLiteral("cDeptCode"));
    bill.cPerson = r.Text(QStringLiteral("cPerson"));
    bill.cexch_name = r.Text(QStringLiteral("cexch_name"));
    bill.iexchrate = rate != 0 ? rate : r.Double(QStringLiteral("iExchRate"));
    bill.cFlag = r.Text(QStringLiteral("cFlag"));
    bill.cItem_Class = r.Text(QStringLiteral("cItem_Class"));
    bill.cItemCode = r.Text(QStringLiteral("cItemCode"));
    bill.bd_c = ctx.isReceivables();
}

bool loadApVouch(EngineContext &ctx, const QString &cancelNo, const clsDJ &dj, clsBill &bill, double rate,
                 const QString &procStyle, QString *errText)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ? ORDER BY cLink"),
                              {dj.cVouchType, dj.cVouchID});
    if (!r.Next())
        return notFound(ctx, errText);
    const QDate date = r.Date(QStringLiteral("dVouchDate"));
    bill.cVouchType = r.Text(QStringLiteral("cVouchType"));
    bill.cVouchID = r.Text(QStringLiteral("cVouchID"));
    bill.dVouchDate = date;
    bill.dRegDate = regDate(ctx, date);
    if (bill.cVouchType == procStyle && !applyAuditDate(ctx, date, bill, errText))
        return false;
    readHead(ctx, r, rate, bill);
    bill.cPayCode = r.Text(QStringLiteral("cPayCode"));
    bill.cProcStyle = bill.cVouchType;
    fillDefines(bill, r);
    bill.cCancelNo = cancelNo;
    const bool debit = r.Bool(QStringLiteral("bD_C"));
    const bool withSide = bill.cFlag == QLatin1String("AR") ? debit : !debit;
    if (!dj.iAmount_f.isZero()) {
        bill.iAmount = dj.iAmount;
        bill.iAmount_f = dj.iAmount_f;
        const Money remain_f = r.Amount(QStringLiteral("iRAmount_f"));
        bill.iAmount_s = remain_f.isZero() ? 0
                                           : dj.iAmount_f.toDouble() / remain_f.toDouble()
                                                 * r.Double(QStringLiteral("iRAmount_s"));
    } else {
        bill.iAmount = r.Amount(QStringLiteral("iAmount"));
        bill.iAmount_f = r.Amount(QStringLiteral("iAmount_f"));
        bill.iAmount_s = r.Double(QStringLiteral("iAmount_s"));
    }
    bill.cSign = withSide ? QStringLiteral("Z") : QStringLiteral("F");
    if (!withSide) {
        bill.iAmount = -bill.iAmount;
        bill.iAmount_f = -bill.iAmount_f;
        bill.iAmount_s = -bill.iAmount_s;
    }
    if (rate != 0)
        bill.iAmount = convertAt(ctx, bill.iAmount_f, bill.cexch_name, rate);
    return true;
}

bool loadCloseBill(EngineContext &ctx, const QString &cancelNo, const clsDJ &dj, clsBill &bill, double rate,
                   QString *errText)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                             " AND cFlag = ? AND COALESCE(iPayForOther, 0) <> 1"),
                              {dj.cVouchType, dj.cVouchID, sideOf(ctx, dj.cFlag)});
    if (!r.Next())
        return notFound(ctx, errText);
    const QDate date = r.Date(QStringLiteral("dVouchDate"));
    bill.cVouchType = dj.cVouchType;
    bill.cVouchID = r.Text(QStringLiteral("cVouchID"));
    bill.dVouchDate = date;
    bill.dRegDate = date;
    bill.iPeriod = PeriodOf(ctx, date);
    readHead(ctx, r, rate, bill);
    bill.cSSCode = r.Text(QStringLiteral("cSSCode"));
    bill.bPrepay = r.Bool(QStringLiteral("bPrepay"));
    bill.cProcStyle = dj.cVouchType;
    bill.cCancelNo = cancelNo;
    const bool whole = dj.iAmount_f.isZero();
    bill.iAmount = whole ? r.Amount(QStringLiteral("iAmount")) : dj.iAmount;
    bill.iAmount_f = whole ? r.Amount(QStringLiteral("iAmount_f")) : dj.iAmount_f;
    if (rate != 0)
        bill.iAmount = convertAt(ctx, bill.iAmount_f, bill.cexch_name, rate);
    return true;
}

// Every column a ledger row may carry, in the order of the prepared insert.
const QStringList kDetailColumns = [] {
    QStringList cols{QStringLiteral("iPeriod"),   QStringLiteral("cVouchType"), QStringLiteral("cVouchSType"),
                     QStringLiteral("cVouchID"),  QStringLiteral("dVouchDate"), QStringLiteral("dRegDate"),
                     QStringLiteral("cDigest"),   QStringLiteral("cDwCode"),    QStringLiteral("cDeptCode"),
                     QStringLiteral("cPerson"),   QStringLiteral("cInvCode"),   QStringLiteral("iBVid"),
                     QStringLiteral("iPrice"),    QStringLiteral("cexch_name"), QStringLiteral("iExchRate"),
                     QStringLiteral("iDAmount"),  QStringLiteral("iDAmount_f"), QStringLiteral("iDAmount_s"),
                     QStringLiteral("iCAmount"),  QStringLiteral("iCAmount_f"), QStringLiteral("iCAmount_s"),
                     QStringLiteral("cFlag"),     QStringLiteral("cOrderNo"),   QStringLiteral("cPayCode"),
                     QStringLiteral("cSSCode"),   QStringLiteral("cProcStyle"), QStringLiteral("cCancelNo"),
                     QStringLiteral("bPrepay"),   QStringLiteral("iFlag"),      QStringLiteral("cCoVouchType"),
                     QStringLiteral("cCoVouchID"), QStringLiteral("cSign"),     QStringLiteral("cItem_Class"),
                     QStringLiteral("cItemCode"), QStringLiteral("cCode"),      QStringLiteral("ino_id")};
    for (int i = 1; i <= 10; ++i)
        cols << QStringLiteral("cDefine%1").arg(i);
    return cols;
}();

// The ledger rows of a writer call, sent as multi-row inserts: one
// statement per batch instead of one per row (a round trip each on a
// server). A full batch reuses one prepared statement; the rest goes as one
// plain statement. Rows keep their order, so their ids follow it.
class DetailWriter
{
public:
    explicit DetailWriter(EngineContext &ctx) : m_ctx(ctx) {}

    static constexpr int BatchRows = 64;

    QString typeClass(const QString &type)
    {
        auto it = m_classes.find(type);
        if (it == m_classes.end())
            it = m_classes.insert(type, GetTypeClass(m_ctx, type));
        return it.value();
    }

    void write(const QVariantList &row)
    {
        m_pending += row;
        if (m_pending.size() >= BatchRows * kDetailColumns.size()) {
            if (!m_batch.IsValid())
                m_batch = m_ctx.db.Prepare(insertSql(BatchRows));
            m_batch.Execute(std::exchange(m_pending, {}));
        }
    }

    // Sends the rows still waiting; every writer call ends with it.
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        const int rows = int(m_pending.size() / kDetailColumns.size());
        m_ctx.db.Execute(insertSql(rows), std::exchange(m_pending, {}));
    }

    // The row of an entry or of one of its lines.
    void writeBillRow(const clsBill &b, const clsBillInv *line)
    {
        const int quanDec = m_ctx.values().iQuanDecDgt;
        const Money amount = line ? line->iAmount : b.iAmount;
        const Money amount_f = line ? line->iAmount_f : b.iAmount_f;
        const QVariant quantity = line ? line->iAmount_s : roundTo(b.iAmount_s, quanDec);
        // The other side is 0, never Null: balances are sums of credit - debit.
        QVariant dA = money(Money()), dAf = dA, cA = dA, cAf = dA, dAs = 0.0, cAs = 0.0;
        (b.bd_c ? dA : cA) = money2(amount);
        (b.bd_c ? dAf : cAf) = money2(amount_f);
        (b.bd_c ? dAs : cAs) = quantity;
        QVariantList row{b.iPeriod,
                         b.cVouchType,
                         !b.cLoadedType.isEmpty() && b.cLoadedType == b.cVouchType ? b.cLoadedTypeClass
                                                                                    : typeClass(b.cVouchType),
                         b.cVouchID,
                         b.dVouchDate,
                         b.dRegDate,
                         textOrNull(b.cDigest),
                         b.cDwCode,
                         textOrNull(b.cDeptCode),
                         textOrNull(b.cPerson),
                         line ? QVariant(line->cInvCode) : QVariant(),
                         line ? QVariant(qlonglong(line->iInvID)) : QVariant(),
                         line ? money(line->iPrice) : QVariant(),
                         b.cexch_name,
                         b.iexchrate,
                         dA, dAf, dAs, cA, cAf, cAs,
                         b.cFlag,
                         textOrNull(b.cOrderNo),
                         textOrNull(b.cPayCode),
                         textOrNull(b.cSSCode),
                         b.cProcStyle,
                         b.cCancelNo,
                         !line && b.bPrepay ? 1 : 0,
                         line ? int(line->iFlag) : b.iFlag,
                         b.cCovouchType.isEmpty() ? b.cVouchType : b.cCovouchType,
                         b.cCoVouchID.isEmpty() ? b.cVouchID : b.cCoVouchID,
                         textOrNull(b.cSign),
                         variantOrNull(b.cItem_Class),
                         variantOrNull(b.cItemCode),
                         QVariant(),
                         QVariant()};
        for (const QVariant &define : b.cDefine)
            row << variantOrNull(define);
        write(row);
    }

    void writeBill(const clsBill &b)
    {
        if (b.InvList->Count() == 0) {
            if (notNegligible(b.iAmount, b.iAmount_f))
                writeBillRow(b, nullptr);
            return;
        }
        for (long i = 1; i <= b.InvList->Count(); ++i) {
            const clsBillInv &line = b.InvList->item(i);
            if (notNegligible(line.iAmount, line.iAmount_f))
                writeBillRow(b, &line);
        }
    }

private:
    static QString insertSql(int rows)
    {
        QStringList marks;
        for (int i = 0; i < kDetailColumns.size(); ++i)
            marks << QStringLiteral("?");
        const QString row = QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
        QStringList values;
        for (int i = 0; i < rows; ++i)
            values << row;
        return QStringLiteral("INSERT INTO Ap_Detail (%1) VALUES %2")
            .arg(kDetailColumns.join(QLatin1String(", ")), values.join(QLatin1String(", ")));
    }

    EngineContext &m_ctx;
    KdStatement m_batch;
    QVariantList m_pending;
    QHash<QString, QString> m_classes;
};

} // namespace

void ShowPostResult(EngineContext &ctx, bool ok)
{
    if (ok)
        ctx.messages.add(PostText::Done, MsgStyle::Information);
    else
        ctx.messages.add(PostText::Failed, MsgStyle::Stop);
}

QString RunPosting(EngineContext &ctx, QString cancelNo, const std::function<bool(QString &)> &body, QString *errText,
                   bool showMsg, bool *lockBusy, const std::function<bool()> &check)
{
    NamedTaskLock lock(ctx, TaskLock::Posting);
    if (lockBusy)
        *lockBusy = !lock.granted() && lock.error().isEmpty();
    if (!lock.granted()) {
        // Refused: another user is still posting or saving after the wait,
        // or the register failed.
        const bool busy = lock.error().isEmpty();
        const QString text = busy ? PostText::LockBusy : lock.error();
        if (errText)
            *errText = text;
        else
            ctx.messages.add(text, busy ? MsgStyle::Information : MsgStyle::Stop);
        return {};
    }
    bool ok = false;
    try {
        // Under the lock no other posting can change what it read.
        if (check && !check())
            return {};
        KdTransaction transaction(ctx.db);
        ok = body(cancelNo);
        // A session taken for dead may have lost the lock to another, whose
        // bookings could have interleaved with these rows: LockLost.
        if (ok)
            LockLease(ctx, TaskLock::Posting).confirm();
        if (ok)
            transaction.commit();
        else
            transaction.rollback();
    } catch (const KdError &e) {
        if (errText)
            *errText = e.description();
        else
            ctx.messages.add(e.description(), MsgStyle::Stop);
        return {};
    } catch (const std::exception &e) {
        const QString text = QString::fromStdString(e.what());
        if (errText)
            *errText = text;
        else
            ctx.messages.add(text, MsgStyle::Stop);
        return {};
    }
    if (showMsg)
        ShowPostResult(ctx, ok);
    return ok ? cancelNo : QString();
}

int PeriodOf(const EngineContext &ctx, const QDate &date)
{
    if (ctx.pubFun)
        return ctx.pubFun->GetPeriod(date);
    // Without a calendar the account year runs by calendar months.
    return date.isValid() && date.year() == ctx.values().iYear ? date.month() : 0;
}

bool LoadBill(EngineContext &ctx, const QString &cancelNo, const clsDJ &dj, clsBill &bill, double iexchrate,
              const QString &procStyle, QString *errText)
{
    switch (GetVouchKind(dj.cVouchType)) {
    case VouchKind::SaleInvoice:
        return loadInvoice(ctx, cancelNo, dj, bill, iexchrate, procStyle, errText, true);
    case VouchKind::PurInvoice:
        return loadInvoice(ctx, cancelNo, dj, bill, iexchrate, procStyle, errText, false);
    case VouchKind::Receivable:
    case VouchKind::Payable:
        return loadApVouch(ctx, cancelNo, dj, bill, iexchrate, procStyle, errText);
    case VouchKind::Receipt:
    case VouchKind::Payment:
        return loadCloseBill(ctx, cancelNo, dj, bill, iexchrate, errText);
    default:
        return false;
    }
}

void CopyBill(EngineContext &ctx, const clsBill &source, clsBill &target)
{
    target = source;    // shares the line list
    if (target.cCovouchType.isEmpty())
        target.cCovouchType = source.cVouchType;
    if (target.cCoVouchID.isEmpty())
        target.cCoVouchID = source.cVouchID;
    const QString type = target.cCovouchType;
    if (!target.cPayCode.isEmpty() || type == QLatin1String("48") || type == QLatin1String("49"))
        return;
    QString sql;
    switch (GetVouchKind(type)) {
    case VouchKind::PurInvoice:
        sql = QStringLiteral("SELECT cPayCode FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?");
        break;
    case VouchKind::SaleInvoice:
        sql = QStringLiteral("SELECT cPayCode FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?");
        break;
    case VouchKind::Receivable:
    case VouchKind::Payable:
        sql = QStringLiteral("SELECT cPayCode FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?");
        break;
    default:
        return;
    }
    target.cPayCode = ctx.db.Scalar(sql, {type, target.cCoVouchID}).toString();
}

bool WriteBill(EngineContext &ctx, const clsBill &bill)
{
    DetailWriter writer(ctx);
    writer.writeBill(bill);
    writer.flush();
    return true;
}

bool WriteBillList(EngineContext &ctx, const clsBillList &list)
{
    if (list.Count() == 0)
        return true;
    DetailWriter writer(ctx);
    for (long i = 1; i <= list.Count(); ++i)
        writer.writeBill(list.item(i));
    writer.flush();
    return true;
}

bool WriteDetailList(EngineContext &ctx, const ClsDetailList &list)
{
    if (list.Count() == 0)
        return true;
    DetailWriter writer(ctx);
    for (long i = 1; i <= list.Count(); ++i) {
        const ClsDetail &d = list.item(i);
        QVariantList row{d.iPeriod,
                         d.cVouchType,
                         writer.typeClass(d.cVouchType),
                         d.cVouchID,
                         d.dVouchDate,
                         d.dRegDate,
                         textOrNull(d.cDigest),
                         d.cDwCode,
                         textOrNull(d.cDeptCode),
                         textOrNull(d.cPerson),
                         textOrNull(d.cInvCode),
                         qlonglong(d.iBVid),
                         money(d.iPrice),
                         d.cexch_name,
                         d.iexchrate,
                         money2(d.iDAmount), money2(d.iDAmount_f), d.iDAmount_s,
                         money2(d.iCAmount), money2(d.iCAmount_f), d.iCAmount_s,
                         d.cFlag,
                         textOrNull(d.cOrderNo),
                         textOrNull(d.cPayCode),
                         textOrNull(d.cSSCode),
                         d.cProcStyle,
                         d.cCancelNo,
                         d.bPrepay ? 1 : 0,
                         d.iFlag,
                         d.cCovouchType.isEmpty() ? d.cVouchType : d.cCovouchType,
                         d.cCoVouchID.isEmpty() ? d.cVouchID : d.cCoVouchID,
                         textOrNull(d.cSign),
                         textOrNull(d.cItem_Class),
                         textOrNull(d.cItemCode),
                         textOrNull(d.cCode),
                         d.ino_id};
        for (const QVariant &define : d.cDefine)
            row << variantOrNull(define);
        writer.write(row);
    }
    writer.flush();
    return true;
}
