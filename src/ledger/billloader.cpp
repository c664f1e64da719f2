#include "ledger/billloader.h"

#include "ledger/conversion.h"
#include "ledger/posting.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "kit/kdvalues.h"
#include "kit/variants.h"

#include <algorithm>
#include <optional>

namespace {

bool refuse(QString *errText, const QString &text)
{
    if (errText)
        *errText = text;
    return false;
}

QString defineColumns(const QString &alias)
{
    QStringList cols;
    for (int i = 1; i <= 10; ++i)
        cols << QStringLiteral("%1.cDefine%2").arg(alias).arg(i);
    return cols.join(QLatin1String(", "));
}

// The user-defined texts, which defineColumns puts side by side: found by
// the first one's name, read by place (a batch reads them for every head).
void readDefines(const KdReader &r, QString (&define)[10])
{
    const int first = r.FieldIndex(QStringLiteral("cDefine1"));
    for (int i = 0; i < 10; ++i)
        define[i] = r.Text(first + i);
}

// Whether rows of a document's own posting exist: its own type as
// processing code, or "XJ" for an invoice settled in cash at its audit.
QString bookedCondition(const QString &typeColumn, const QString &numberColumn)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM Ap_Detail d WHERE d.cCoVouchType = %1 AND d.cCoVouchID = %2"
                          " AND (d.cProcStyle = %1 OR d.cProcStyle = 'XJ'))")
        .arg(typeColumn, numberColumn);
}

// What an invoice's own posting checks: whether it is audited or booked,
// and whether receipts or payments of side `side` were entered with it.
QString ownInvoiceColumns(const QString &verifier, const QString &type, const QString &number, const QString &side)
{
    return QStringLiteral(", CASE WHEN COALESCE(%1, '') <> '' OR ").arg(verifier) + bookedCondition(type, number)
           + QStringLiteral(" THEN 1 ELSE 0 END AS bAudited, CASE WHEN EXISTS (SELECT 1 FROM Ap_CloseBill c"
                            " WHERE c.cFlag = '%1' AND c.cCoVouchType = %2 AND c.cCoVouchID = %3) THEN 1 ELSE 0 END"
                            " AS bCashSettled")
                 .arg(side, type, number);
}

// The class of the document type, bound as the query's first value: a
// subquery on the row's own type would be worked out again for each line.
QString typeClassColumn()
{
    return QStringLiteral("(SELECT MIN(t.cTypeClass) FROM Ap_VouchType t WHERE t.cTypeCode = ?) AS cTypeClass");
}

// Where an invoice kind keeps its heads and lines.
struct InvoiceTables
{
    QString head, line, headId, type, number, lineId;
};

const InvoiceTables &invoiceTables(bool sale)
{
    static const InvoiceTables tables[2] = {
        {QStringLiteral("PurBillVouch"), QStringLiteral("PurBillVouchs"), QStringLiteral("PBVID"),
         QStringLiteral("cPBVBillType"), QStringLiteral("cPBVCode"), QStringLiteral("ID")},
        {QStringLiteral("SaleBillVouch"), QStringLiteral("SaleBillVouchs"), QStringLiteral("SBVID"),
         QStringLiteral("cVouchType"), QStringLiteral("cSBVCode"), QStringLiteral("AutoID")}};
    return tables[sale];
}

// The head columns of the invoice loader; `own` adds what a document's own
// posting checks. Takes the type first, for its class.
QString invoiceHeadColumns(bool sale, bool own)
{
    QString columns;
    if (sale)
        columns = QStringLiteral("h.SBVID AS iHeadID, h.cVouchType AS cType, h.cSBVCode AS cCode, h.dDate AS dDate,"
                                 " h.cMemo AS cDigest, h.cCusCode AS cDwCode, h.cDepCode, h.cPersonCode, h.cexch_name,"
                                 " h.iExchRate, h.cSOCode, h.cPayCode, h.bReturnFlag AS bRed, h.cChecker,"
                                 " h.cItem_Class, h.cItemCode, ");
    else
        columns = QStringLiteral("h.PBVID AS iHeadID, h.cPBVBillType AS cType, h.cPBVCode AS cCode,"
                                 " h.dPBVDate AS dDate, h.cPBVMemo AS cDigest, h.cUnitCode AS cDwCode, h.cDepCode,"
                                 " h.cPersonCode, h.cexch_name, h.cExchRate AS iExchRate, h.cPayCode,"
                                 " h.bNegative AS bRed, h.iPBVTaxRate AS iHeadTaxRate, h.cClue AS cHeadClue, ");
    columns += typeClassColumn() + QStringLiteral(", ") + defineColumns(QStringLiteral("h"));
    if (own) {
        const InvoiceTables &t = invoiceTables(sale);
        columns += ownInvoiceColumns(sale ? QStringLiteral("h.cVerifier") : QStringLiteral("h.cPBVVerifier"),
                                     QStringLiteral("h.") + t.type, QStringLiteral("h.") + t.number,
                                     sale ? QStringLiteral("AR") : QStringLiteral("AP"));
    }
    return columns;
}

QString invoiceLineColumns(bool sale)
{
    if (sale)
        return QStringLiteral("l.SBVID AS iLineHeadID, l.cInvCode, l.AutoID AS iLineID, l.iSum AS iAmount_f,"
                              " l.iNatSum AS iAmount, COALESCE(l.iExchSum, 0) AS iRAmount_f,"
                              " COALESCE(l.iMoneySum, 0) AS iRAmount, l.iQuantity AS iQty, l.iTaxUnitPrice AS iPrice");
    return QStringLiteral("l.PBVID AS iLineHeadID, l.cInvCode, l.ID AS iLineID, l.iOriSum AS iAmount_f,"
                          " l.iSum AS iAmount, COALESCE(l.iOriTotal, 0) AS iRAmount_f, COALESCE(l.iTotal, 0) AS iRAmount,"
                          " l.iPBVQuantity AS iQty, l.iOriCost AS iPrice, l.iTaxRate AS iLineTaxRate,"
                          " l.cClue AS cLineClue");
}

// The loader's query of one invoice, head on every line row: the type
// twice (its class, then the condition), the number, and the line's id
// when `oneLine`.
const QString &invoiceSelect(bool sale, bool oneLine)
{
    static const auto build = [](bool sale, bool oneLine) {
        const InvoiceTables &t = invoiceTables(sale);
        return QStringLiteral("SELECT %1, %2 FROM %3 h INNER JOIN %4 l ON h.%5 = l.%5 WHERE h.%6 = ? AND h.%7 = ?")
                   .arg(invoiceHeadColumns(sale, false), invoiceLineColumns(sale), t.head, t.line, t.headId, t.type,
                        t.number)
               + (oneLine ? QStringLiteral(" AND l.%1 = ?").arg(t.lineId) : QString())
               + QStringLiteral(" ORDER BY l.%1").arg(t.lineId);
    };
    static const QString texts[2][2] = {{build(false, false), build(false, true)},
                                        {build(true, false), build(true, true)}};
    return texts[sale][oneLine];
}

// What a line row takes from its head: the tax rate a purchase line's
// price falls back on, and the head's link to a purchasing voucher, which
// comes before the first line's.
struct InvoiceHeadRead
{
    QString key;   // KeyOf(number)
    QVariant taxRate, clue;
};

// Where the head's and the line's values stand in a row of the loader's
// query: found once a statement, so that a batch of many rows looks up no
// column by its name per row.
struct InvoiceHeadPlaces
{
    int type, code, date, typeClass, digest, dwCode, dept, person, exch, rate, payCode, red, define1, id;
    int orderNo = -1, checker = -1, itemClass = -1, itemCode = -1;   // a sales invoice's
    int taxRate = -1, clue = -1;                                     // a purchase invoice's
    int audited = -1, cashSettled = -1;                              // its own posting's checks

    InvoiceHeadPlaces(const KdReader &r, bool sale, bool own)
        : type(r.FieldIndex(QStringLiteral("cType"))), code(r.FieldIndex(QStringLiteral("cCode"))),
          date(r.FieldIndex(QStringLiteral("dDate"))), typeClass(r.FieldIndex(QStringLiteral("cTypeClass"))),
          digest(r.FieldIndex(QStringLiteral("cDigest"))), dwCode(r.FieldIndex(QStringLiteral("cDwCode"))),
          dept(r.FieldIndex(QStringLiteral("cDepCode"))), person(r.FieldIndex(QStringLiteral("cPersonCode"))),
          exch(r.FieldIndex(QStringLiteral("cexch_name"))), rate(r.FieldIndex(QStringLiteral("iExchRate"))),
          payCode(r.FieldIndex(QStringLiteral("cPayCode"))), red(r.FieldIndex(QStringLiteral("bRed"))),
          define1(r.FieldIndex(QStringLiteral("cDefine1"))), id(r.FieldIndex(QStringLiteral("iHeadID")))
    {
        if (sale) {
            orderNo = r.FieldIndex(QStringLiteral("cSOCode"));
            checker = r.FieldIndex(QStringLiteral("cChecker"));
            itemClass = r.FieldIndex(QStringLiteral("cItem_Class"));
            itemCode = r.FieldIndex(QStringLiteral("cItemCode"));
        } else {
            taxRate = r.FieldIndex(QStringLiteral("iHeadTaxRate"));
            clue = r.FieldIndex(QStringLiteral("cHeadClue"));
        }
        if (own) {
            audited = r.FieldIndex(QStringLiteral("bAudited"));
            cashSettled = r.FieldIndex(QStringLiteral("bCashSettled"));
        }
    }
};

struct InvoiceLinePlaces
{
    int headId, invCode, id, total, total_f, settled, settled_f, quantity, price;
    int taxRate = -1, clue = -1;   // a purchase line's

    InvoiceLinePlaces(const KdReader &r, bool sale)
        : headId(r.FieldIndex(QStringLiteral("iLineHeadID"))), invCode(r.FieldIndex(QStringLiteral("cInvCode"))),
          id(r.FieldIndex(QStringLiteral("iLineID"))), total(r.FieldIndex(QStringLiteral("iAmount"))),
          total_f(r.FieldIndex(QStringLiteral("iAmount_f"))), settled(r.FieldIndex(QStringLiteral("iRAmount"))),
          settled_f(r.FieldIndex(QStringLiteral("iRAmount_f"))), quantity(r.FieldIndex(QStringLiteral("iQty"))),
          price(r.FieldIndex(QStringLiteral("iPrice")))
    {
        if (!sale) {
            taxRate = r.FieldIndex(QStringLiteral("iLineTaxRate"));
            clue = r.FieldIndex(QStringLiteral("cLineClue"));
        }
    }
};

// Reads the head of an invoice from a row of its head columns.
InvoiceHeadRead readInvoiceHead(const KdReader &r, const InvoiceHeadPlaces &at, BillSource &s)
{
    const bool sale = at.orderNo >= 0;
    s.kind = sale ? VouchKind::SaleInvoice : VouchKind::PurInvoice;
    s.type = r.Text(at.type);
    s.number = r.Text(at.code);
    s.date = r.Date(at.date);
    s.typeClass = r.Text(at.typeClass);
    s.digest = r.Text(at.digest);
    s.dwCode = r.Text(at.dwCode);
    s.dept = r.Text(at.dept);
    s.person = r.Text(at.person);
    s.exch = r.Text(at.exch);
    s.rate = r.Double(at.rate);
    s.payCode = r.Text(at.payCode);
    s.red = r.Bool(at.red);
    InvoiceHeadRead head{BillLoader::KeyOf(s.number), {}, {}};
    if (sale) {
        s.orderNo = r.Text(at.orderNo);
        s.reviewed = !r.Value(at.checker).isNull();
        s.itemClass = r.Text(at.itemClass);
        s.itemCode = r.Text(at.itemCode);
    } else {
        head.taxRate = r.Value(at.taxRate);
        head.clue = r.Value(at.clue);
    }
    for (int i = 0; i < 10; ++i)
        s.define[i] = r.Text(at.define1 + i);
    s.own.id = r.Value(at.id);
    if (at.audited >= 0) {
        s.own.audited = r.Bool(at.audited);
        s.own.cashSettled = r.Bool(at.cashSettled);
    }
    return head;
}

// Adds a line of the invoice from a row of its line columns, lines in
// order. A whole purchase invoice's link to its purchasing voucher is the
// head's, else the first line's, as LinkPurPz reads it.
void readInvoiceLine(const KdReader &r, const InvoiceLinePlaces &at, bool whole, const InvoiceHeadRead &head,
                     BillSource &s)
{
    const bool sale = at.clue < 0;
    if (!sale && whole && s.lines.isEmpty())
        s.clue = !Variants::isAbsent(head.clue) ? head.clue : r.Value(at.clue);
    InvoiceLine l;
    l.cInvCode = r.Text(at.invCode);
    l.id = long(r.Int(at.id));
    l.total = r.Amount(at.total);
    l.total_f = r.Amount(at.total_f);
    l.settled = r.Amount(at.settled);
    l.settled_f = r.Amount(at.settled_f);
    l.quantity = r.Double(at.quantity);
    // A purchase line's own tax rate, else its head's.
    const QVariant lineRate = sale ? QVariant() : r.Value(at.taxRate);
    const QVariant rate = !Variants::isAbsent(lineRate) ? lineRate : head.taxRate;
    l.price = InvoiceLinePrice(sale, s.type, r.Amount(at.price), KdValues::number(rate));
    s.lines.append(l);
}

// The invoices numbered `numbers` of one type with their own posting's
// checks, into `found`: the heads and their checks by one statement, then
// their lines by another, so that each check runs once per document
// rather than once per line. A head without lines is not found, as in the
// loader's join.
void readOwnInvoices(EngineContext &ctx, bool sale, const QString &type, const QStringList &numbers,
                     QHash<QString, BillSource> &found)
{
    const InvoiceTables &t = invoiceTables(sale);
    QVariantList params{type, type};
    for (const QString &number : numbers)
        params << number;
    const QString heads = QStringLiteral("SELECT %1 FROM %2 h WHERE h.%3 = ? AND h.%4 IN (%5)")
                              .arg(invoiceHeadColumns(sale, true), t.head, t.type, t.number, KdPlaceholders(numbers.size()));
    QHash<qint64, InvoiceHeadRead> byId;
    QVariantList ids;
    bool numberTwice = false;
    KdReader r = ctx.db.KeptStatement(heads).Query(params);
    for (std::optional<InvoiceHeadPlaces> at; r.Next();) {
        if (!at)
            at.emplace(r, sale, true);
        BillSource source;
        const InvoiceHeadRead head = readInvoiceHead(r, *at, source);
        // A number met twice keeps its first head; the lines of both follow it.
        if (found.contains(head.key))
            numberTwice = true;
        else
            found.insert(head.key, source);
        byId.insert(KdValues::whole(source.own.id), head);
        ids << source.own.id;
    }
    if (ids.isEmpty())
        return;
    // Each invoice's lines in line order, as the loader reads them. By head
    // first, the order its index keeps, so SQLite sorts nothing; a number
    // met twice takes the lines of both heads in line order.
    const QString order = numberTwice ? QStringLiteral("l.%1").arg(t.lineId)
                                      : QStringLiteral("l.%1, l.%2").arg(t.headId, t.lineId);
    const QString lines = QStringLiteral("SELECT %1 FROM %2 l WHERE l.%3 IN (%4) ORDER BY %5")
                              .arg(invoiceLineColumns(sale), t.line, t.headId, KdPlaceholders(ids.size()), order);
    KdReader l = ctx.db.KeptStatement(lines).Query(ids);
    // Lines come by head: each head is looked up once, not once a line.
    qint64 lastId = 0;
    const InvoiceHeadRead *head = nullptr;
    BillSource *source = nullptr;
    for (std::optional<InvoiceLinePlaces> at; l.Next();) {
        if (!at)
            at.emplace(l, sale);
        const qint64 id = l.Long(at->headId);
        if (!head || id != lastId) {
            const auto it = byId.constFind(id);
            lastId = id;
            head = it != byId.cend() ? &it.value() : nullptr;
            source = head ? &found[head->key] : nullptr;
            if (!head)
                continue;
        }
        readInvoiceLine(l, *at, true, *head, *source);
    }
    found.removeIf([](const auto &it) { return it.value().lines.isEmpty(); });
}

QString apVouchSelect(bool own)
{
    return QStringLiteral("SELECT a.Auto_ID, a.cVouchType, a.cVouchID, a.dVouchDate, a.cDigest, a.cDwCode,"
                          " a.cDeptCode, a.cPerson, a.cexch_name, a.iExchRate, a.cFlag, a.cItem_Class, a.cItemCode,"
                          " a.cPayCode, a.bD_C, a.iAmount, a.iAmount_f, a.iAmount_s, a.iRAmount_f, a.iRAmount_s, ")
           + defineColumns(QStringLiteral("a"))
           + (own ? QStringLiteral(", CASE WHEN COALESCE(a.cCheckMan, '') <> '' OR ")
                        + bookedCondition(QStringLiteral("a.cVouchType"), QStringLiteral("a.cVouchID"))
                        + QStringLiteral(" THEN 1 ELSE 0 END AS bAudited")
                  : QString())
           + QStringLiteral(" FROM Ap_Vouch a WHERE a.cVouchType = ?");
}

void readApVouchRow(const KdReader &r, bool own, BillSource &s)
{
    s.kind = GetVouchKind(r.Text(QStringLiteral("cVouchType")));
    s.type = r.Text(QStringLiteral("cVouchType"));
    s.number = r.Text(QStringLiteral("cVouchID"));
    s.date = r.Date(QStringLiteral("dVouchDate"));
    s.digest = r.Text(QStringLiteral("cDigest"));
    s.dwCode = r.Text(QStringLiteral("cDwCode"));
    s.dept = r.Text(QStringLiteral("cDeptCode"));
    s.person = r.Text(QStringLiteral("cPerson"));
    s.exch = r.Text(QStringLiteral("cexch_name"));
    s.rate = r.Double(QStringLiteral("iExchRate"));
    s.flag = r.Text(QStringLiteral("cFlag"));
    s.itemClass = r.Text(QStringLiteral("cItem_Class"));
    s.itemCode = r.Text(QStringLiteral("cItemCode"));
    s.payCode = r.Text(QStringLiteral("cPayCode"));
    readDefines(r, s.define);
    s.debit = r.Bool(QStringLiteral("bD_C"));
    s.amount = r.Amount(QStringLiteral("iAmount"));
    s.amount_f = r.Amount(QStringLiteral("iAmount_f"));
    s.amount_s = r.Double(QStringLiteral("iAmount_s"));
    s.remain_f = r.Amount(QStringLiteral("iRAmount_f"));
    s.remain_s = r.Double(QStringLiteral("iRAmount_s"));
    s.own.id = r.Value(QStringLiteral("Auto_ID"));
    if (own)
        s.own.audited = r.Bool(QStringLiteral("bAudited"));
}

QDate regDate(const EngineContext &ctx, const QDate &docDate)
{
    return ctx.options().iRegDateStyle != 0 ? ctx.values().dLoginDate : docDate;
}

// The booking date and period of a document's own posting; false with the
// refusal when its month is closed or it lies outside the year.
bool applyAuditDate(EngineContext &ctx, const QDate &docDate, clsBill &bill, QString *errText)
{
    const QDate reg = ctx.options().iRegDateStyle == 0 ? docDate : ctx.values().dLoginDate;
    const int period = PeriodOf(ctx, reg);
    if (!IsPeriodOpen(ctx, period))
        return refuse(errText, period > 0 ? QString::number(period) + PostText::MonthClosed : PostText::NextYear);
    bill.iPeriod = period;
    return true;
}

void setDefines(clsBill &bill, const BillSource &s)
{
    for (int i = 0; i < 10; ++i)
        bill.cDefine[i] = s.define[i];
}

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
        // A red invoice's amounts are negative, except where the item names
        // only lines of the other sign (a returned line netted by hand).
        const bool otherSignOnly = std::all_of(lines.begin(), lines.end(), [](const InvoiceLine &l) {
            return l.total_f > Money();
        });
        t = otherSignOnly && !lines.isEmpty() ? t.abs() : -t.abs();
        z = otherSignOnly && !lines.isEmpty() ? z.abs() : -z.abs();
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

bool buildInvoice(EngineContext &ctx, const BillSource &s, const QString &cancelNo, const clsDJ &dj, clsBill &bill,
                  double rate, const QString &procStyle, QString *errText)
{
    const bool sale = s.kind == VouchKind::SaleInvoice;
    if (!s.reviewed)
        return refuse(errText, PostText::NotReviewed);
    bill.cVouchType = s.type;
    bill.cLoadedType = s.type;
    bill.cLoadedTypeClass = s.typeClass;
    if (s.clue)
        bill.cClue = s.clue;
    bill.cVouchID = s.number;
    bill.dVouchDate = s.date;
    bill.dRegDate = regDate(ctx, s.date);
    bill.iPeriod = 0;
    if (s.type == procStyle && !applyAuditDate(ctx, s.date, bill, errText))
        return false;
    bill.cDigest = s.digest;
    bill.cDwCode = s.dwCode;
    bill.cDeptCode = s.dept;
    bill.cPerson = s.person;
    bill.cexch_name = s.exch;
    if (!sale && bill.cexch_name.isEmpty())
        bill.cexch_name = ctx.values().cLocalExchName;
    bill.iexchrate = rate != 0 ? rate : s.rate;
    bill.cFlag = sale ? QStringLiteral("AR") : QStringLiteral("AP");
    bill.cOrderNo = sale ? s.orderNo : QString();
    bill.cPayCode = s.payCode;
    bill.cProcStyle = s.type;
    bill.cSign = s.red ? QStringLiteral("F") : QStringLiteral("Z");
    if (sale) {
        bill.cItem_Class = s.itemClass;
        bill.cItemCode = s.itemCode;
    }
    setDefines(bill, s);
    bill.bd_c = ctx.isReceivables();
    bill.cCancelNo = cancelNo;

    QVector<std::pair<const InvoiceLine *, clsBillInv>> taken;
    if (!takeLines(ctx, dj, s.lines, s.red, bill.cexch_name, rate, procStyle, sale && procStyle == QLatin1String("9G"),
                   taken, errText))
        return false;
    Money sum, sum_f;
    for (const auto &[line, inv] : taken) {
        bill.InvList->Add(inv);
        sum += sale ? inv.iAmount : line->total;
        sum_f += sale ? inv.iAmount_f : line->total_f;
    }
    bill.iAmount = sale || !s.red ? sum : -sum;
    bill.iAmount_f = sale || !s.red ? sum_f : -sum_f;
    return true;
}

bool buildApVouch(EngineContext &ctx, const BillSource &s, const QString &cancelNo, const clsDJ &dj, clsBill &bill,
                  double rate, const QString &procStyle, QString *errText)
{
    bill.cVouchType = s.type;
    bill.cVouchID = s.number;
    bill.dVouchDate = s.date;
    bill.dRegDate = regDate(ctx, s.date);
    if (bill.cVouchType == procStyle && !applyAuditDate(ctx, s.date, bill, errText))
        return false;
    bill.cDigest = s.digest;
    bill.cDwCode = s.dwCode;
    bill.cDeptCode = s.dept;
    bill.cPerson = s.person;
    bill.cexch_name = s.exch;
    bill.iexchrate = rate != 0 ? rate : s.rate;
    bill.cFlag = s.flag;
    bill.cItem_Class = s.itemClass;
    bill.cItemCode = s.itemCode;
    bill.bd_c = ctx.isReceivables();
    bill.cPayCode = s.payCode;
    bill.cProcStyle = bill.cVouchType;
    setDefines(bill, s);
    bill.cCancelNo = cancelNo;
    const bool withSide = bill.cFlag == QLatin1String("AR") ? s.debit : !s.debit;
    if (!dj.iAmount_f.isZero()) {
        bill.iAmount = dj.iAmount;
        bill.iAmount_f = dj.iAmount_f;
        bill.iAmount_s = s.remain_f.isZero() ? 0 : dj.iAmount_f.toDouble() / s.remain_f.toDouble() * s.remain_s;
    } else {
        bill.iAmount = s.amount;
        bill.iAmount_f = s.amount_f;
        bill.iAmount_s = s.amount_s;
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

} // namespace

namespace BillLoader {

QString KeyOf(const QString &number)
{
    return number.toCaseFolded();
}

bool NotFound(EngineContext &ctx, QString *errText)
{
    ctx.messages.add(PostText::NotFound, MsgStyle::Stop);
    if (errText)
        *errText = PostText::NotFound;
    return false;
}

bool ReadInvoice(EngineContext &ctx, const QString &type, const QString &number, std::optional<long> lineId,
                 BillSource &source)
{
    const bool sale = GetVouchKind(type) == VouchKind::SaleInvoice;
    QVariantList params{type, type, number};
    if (lineId)
        params << qlonglong(*lineId);
    source = BillSource();
    InvoiceHeadRead head;
    KdReader r = ctx.db.KeptStatement(invoiceSelect(sale, bool(lineId))).Query(params);
    for (std::optional<std::pair<InvoiceHeadPlaces, InvoiceLinePlaces>> at; r.Next();) {
        if (!at)
            at.emplace(InvoiceHeadPlaces(r, sale, false), InvoiceLinePlaces(r, sale));
        if (source.lines.isEmpty())
            head = readInvoiceHead(r, at->first, source);
        readInvoiceLine(r, at->second, !lineId, head, source);
    }
    return !source.lines.isEmpty();
}

bool ReadApVouch(EngineContext &ctx, const QString &type, const QString &number, BillSource &source)
{
    KdReader r = ctx.db.KeptStatement(apVouchSelect(false) + QStringLiteral(" AND a.cVouchID = ? ORDER BY a.cLink"))
                     .Query({type, number});
    if (!r.Next())
        return false;
    source = BillSource();
    readApVouchRow(r, false, source);
    return true;
}

QHash<QString, BillSource> ReadOwnPostings(EngineContext &ctx, const QString &type, const QStringList &numbers)
{
    QHash<QString, BillSource> found;
    const int kind = GetVouchKind(type);
    const bool invoice = kind == VouchKind::SaleInvoice || kind == VouchKind::PurInvoice;
    if (numbers.isEmpty() || (!invoice && kind != VouchKind::Receivable && kind != VouchKind::Payable))
        return found;
    if (invoice) {
        readOwnInvoices(ctx, kind == VouchKind::SaleInvoice, type, numbers, found);
        return found;
    }
    QVariantList params{type};
    for (const QString &number : numbers)
        params << number;
    const QString in = QStringLiteral(" IN (") + KdPlaceholders(numbers.size()) + QLatin1Char(')');
    const QString sql = apVouchSelect(true) + QStringLiteral(" AND a.cVouchID") + in + QStringLiteral(" ORDER BY a.cLink");
    for (KdReader r = ctx.db.KeptStatement(sql).Query(params); r.Next();) {
        const QString key = KeyOf(r.Text(QStringLiteral("cVouchID")));
        if (!found.contains(key))   // the first by link, as the loader takes it
            readApVouchRow(r, true, found[key]);
    }
    return found;
}

bool BuildBill(EngineContext &ctx, const BillSource &source, const QString &cancelNo, const clsDJ &dj, clsBill &bill,
               double rate, const QString &procStyle, QString *errText)
{
    switch (source.kind) {
    case VouchKind::SaleInvoice:
    case VouchKind::PurInvoice:
        return buildInvoice(ctx, source, cancelNo, dj, bill, rate, procStyle, errText);
    case VouchKind::Receivable:
    case VouchKind::Payable:
        return buildApVouch(ctx, source, cancelNo, dj, bill, rate, procStyle, errText);
    default:
        return false;
    }
}

} // namespace BillLoader
