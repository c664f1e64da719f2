#include "settlement/payselect.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "documents/documentlookups.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "ledger/posting.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "settlement/jsdbooking.h"
#include "settlement/jsdhead.h"
#include "settlement/jsdstore.h"
#include "settlement/openitemviews.h"
#include "kit/kdlike.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <functional>
#include <iterator>

namespace {

std::optional<Money> nonZero(Money m)
{
    return m.isZero() ? std::nullopt : std::optional<Money>(m);
}

} // namespace

// ---- conditions -------------------------------------------------------------

QString clsSelectPay::AddVendor(const QString &code)
{
    if (!HasVendor(code))
        m_vends << code;
    return code;
}

QString clsSelectPay::Vendors(int index) const
{
    return index >= 1 && index <= m_vends.size() ? m_vends.at(index - 1) : QString();
}

bool clsSelectPay::HasVendor(const QString &code) const
{
    return m_vends.contains(code, Qt::CaseInsensitive);
}

void clsSelectPay::Remove(const QString &code)
{
    m_vends.removeIf([&](const QString &c) { return c.compare(code, Qt::CaseInsensitive) == 0; });
}

CondRefusal CheckSelectPayConds(EngineContext &ctx, const QString &payDate, const QString &vouchDate,
                                const QString &exchName, const QString &rate, const QString &deptCode)
{
    const SessionContext &s = ctx.values();
    const QDate pay = TypedDate(payDate);
    const QString payField = QStringLiteral("txtPayDate");
    if (!pay.isValid())
        return {QStringLiteral("付款日期不能为空！"), 1, payField};
    const int period = JsdPeriod(ctx, pay);
    if (period == 0)
        return {QStringLiteral("付款日期应在本会计年度[%1]内！").arg(s.iYear), 1, payField};
    const QDate start = ctx.options().dStartDate;
    if (start.isValid() && start.year() == s.iYear) {
        const QDate first = GetPeriodDate(ctx, start.month(), true);
        if (first.isValid() && first > pay)
            return {QStringLiteral("付款日期应大于等于系统启用日期[%1]！").arg(first.toString(QStringLiteral("yyyy-MM-dd"))), 1,
                    payField};
    }
    if (const int closed = LastClosedPeriod(ctx, s.cFlag); period <= closed)
        return {QStringLiteral("付款日期应大于最大结账月[期间%1]！").arg(closed), 1, payField};
    if (s.dLoginDate.isValid() && pay > s.dLoginDate)
        return {QStringLiteral("付款日期不能大于当前业务日期[%1]！").arg(s.dLoginDate.toString(QStringLiteral("yyyy-MM-dd"))),
                1, payField};
    const QDate vouch = TypedDate(vouchDate);
    if (!vouch.isValid())
        return {QStringLiteral("单据日期不能为空！"), 1, QStringLiteral("txtVouchDate")};
    if (JsdPeriod(ctx, vouch) > period)
        return {QStringLiteral("单据日期不能大于付款日期所在月！"), 1, QStringLiteral("txtVouchDate")};
    const QString exch = GetCodePart(exchName.trimmed());
    if (!exch.isEmpty() && exch != s.cLocalExchName) {
        if (rate.trimmed().isEmpty())
            return {QStringLiteral("外币需输入汇率！"), 2, QStringLiteral("txtExchRate")};
        if (const QString refusal = JsdRateRefusal(rate); !refusal.isEmpty())
            return {refusal, 2, QStringLiteral("txtExchRate")};
    }
    if (!deptCode.isEmpty() && !IsDepEnd(ctx, deptCode))
        return {QStringLiteral("非末级部门！"), 2, QStringLiteral("txtDept")};
    return {};
}

// ---- the list -----------------------------------------------------------------

const QString &PayRow::text(QString PayRowTexts::*which) const
{
    static const QString none;
    return texts ? (*texts).*which : none;
}

namespace {

// The open items the conditions offer of some vendors, each to `sink`.
void readListItems(EngineContext &ctx, const clsSelectPay &cond, const QStringList &vendors,
                   const std::function<void(OpenItems::Item &&)> &sink)
{
    CancelViewFilter filter;
    filter.dwCodes = vendors;
    filter.exchName = cond.cExchname.isEmpty() ? ctx.values().cLocalExchName : cond.cExchname;
    filter.sign = QStringLiteral("Z");
    filter.withNames = filter.withLookups = filter.withTypeName = false;
    filter.withDueFrom = true;
    // The document date is a cut-off of the documents offered.
    filter.datedBy = cond.dVouchDate;
    if (cond.cDeptCode.isEmpty() && cond.cPerson.isEmpty()) {
        OpenItems::readItems(ctx.db, CancelViewItemFilter(ctx, filter, QStringLiteral("AP"), 0), sink);
        return;
    }
    // A department or a person is a condition on the grouped items.
    if (!cond.cDeptCode.isEmpty())
        filter.extra.add(QStringLiteral("v.cDeptCode LIKE ? ESCAPE '!'"), {KdLikePrefix(cond.cDeptCode)});
    if (!cond.cPerson.isEmpty())
        filter.extra.add(QStringLiteral("v.cPerson = ?"), {cond.cPerson});
    const OpenItems::Query q = GetCancelViewSql(ctx, filter, QStringLiteral("AP"), 0);
    KdReader r = ctx.db.Query(q.sql, q.params);
    const OpenItems::ItemColumns columns(
        r, CancelViewByLine(ctx, QStringLiteral("AP")) ? OpenItems::Grain::Line : OpenItems::Grain::Document);
    while (r.Next())
        sink(columns.item(r));
}

// The texts rows share, one set for each distinct set met in a fill: the
// department's and person's names are left to names().
class SharedTexts
{
public:
    using Texts = QExplicitlySharedDataPointer<PayRowTexts>;

    explicit SharedTexts(const OpenItems::Lookups &lookups) : m_lookups(lookups) {}

    // The item's texts; its own are taken from it, and its vendor and type
    // become the set's strings: a reader that gives each row strings of its
    // own leaves none held per row.
    Texts of(OpenItems::Item &item)
    {
        // An item's rows and a vendor's items mostly come one after another.
        if (!m_last || !m_lastKey.is(item))
            find(item);
        item.dwCode = m_lastKey.dwCode;
        item.type = m_lastKey.type;
        return m_last;
    }

    // The department's and person's names of every set, each code looked
    // up once.
    void names(CodeNames &depts, CodeNames &persons)
    {
        for (const Texts &texts : std::as_const(m_byKey)) {
            texts->deptName = depts.of(texts->deptCode);
            texts->personName = persons.of(texts->person);
        }
    }

private:
    void find(OpenItems::Item &item)
    {
        Key key{item.dwCode, item.type, item.deptCode, item.person, item.invCode, item.invName, item.digest};
        auto found = m_byKey.constFind(key);
        if (found == m_byKey.cend()) {
            Texts texts(new PayRowTexts);
            texts->dwName = m_lookups.dwName(item.dwCode);
            texts->typeName = m_lookups.typeName(item.type);
            texts->invCode = std::move(item.invCode);
            texts->invName = std::move(item.invName);
            texts->deptCode = std::move(item.deptCode);
            texts->person = std::move(item.person);
            texts->digest = std::move(item.digest);
            found = m_byKey.insert(key, texts);
        }
        m_lastKey = found.key();
        m_last = found.value();
    }

    // Byte for byte: a code spelt another way keeps its own spelling.
    struct Key
    {
        QString dwCode, type, deptCode, person, invCode, invName, digest;

        bool operator==(const Key &) const = default;
        bool is(const OpenItems::Item &item) const
        {
            return dwCode == item.dwCode && type == item.type && deptCode == item.deptCode && person == item.person
                   && invCode == item.invCode && invName == item.invName && digest == item.digest;
        }
        friend size_t qHash(const Key &k, size_t seed)
        {
            return qHashMulti(seed, k.dwCode, k.type, k.deptCode, k.person, k.invCode, k.invName, k.digest);
        }
    };

    const OpenItems::Lookups &m_lookups;
    QHash<Key, Texts> m_byKey;
    Key m_lastKey;
    Texts m_last;
};

// An item into a new row of the list.
void fillRow(PayRow &row, OpenItems::Item &&item, SharedTexts &texts, const OpenItems::Lookups &lookups)
{
    row.texts = texts.of(item);
    row.dwCode = std::move(item.dwCode);
    row.type = std::move(item.type);
    row.vouchId = std::move(item.vouchId);
    row.invId = std::move(item.invId);
    row.iFlag = item.iFlag;
    row.date = item.date;
    row.due = lookups.due(item.dueFrom, item.payCode);
    row.amount = item.amount;
    row.balance = item.balance;
}

// A vendor's rows oldest first; codes compare without regard to case, as
// the database sorts them. Kind and line keep a document's items in one order.
bool listedBefore(const PayRow &x, const PayRow &y)
{
    if (x.date != y.date)
        return x.date < y.date;
    if (const int c = x.type.compare(y.type, Qt::CaseInsensitive))
        return c < 0;
    if (const int c = x.vouchId.compare(y.vouchId, Qt::CaseInsensitive))
        return c < 0;
    if (x.iFlag != y.iFlag)
        return x.iFlag < y.iFlag;
    return x.invId.toLongLong() < y.invId.toLongLong();
}

} // namespace

void SelectPayList::FillVouch(EngineContext &ctx, const clsSelectPay &cond)
{
    rows.clear();
    // Rows are listed vendor by vendor in the order the vendors were chosen.
    const QStringList vendors = cond.Vends();
    if (vendors.isEmpty())
        return;
    const QDate limit = TypedDate(cond.cArriveDate);
    QHash<QString, qsizetype> placeOf;      // case-folded code -> its vendor's place
    for (const QString &vendor : vendors)
        placeOf.insert(vendor.toCaseFolded(), placeOf.size());
    QHash<QString, qsizetype> placeOfText;  // the same by the code as the ledger spells it
    // Each row's place in the list's order as far as its vendor and date
    // decide it, beside the rows: the sort compares these, not the rows.
    struct Listed
    {
        qint64 day;
        int place;
        int row;
    };
    QVector<Listed> order;
    // A relocatable row: the list grows by realloc, which moves no row. It
    // becomes the list once complete: a failure leaves the list empty. It
    // takes over the last list's memory: a list of thousands of rows is
    // megabytes, and memory new to the process costs a page fault per page.
    QVector<PayRow> list = std::move(rows);
    list.clear();
    // Names and terms are read before the items, once per code: no
    // statement runs while the items' is open, which PostgreSQL would
    // first have to read to its end.
    const OpenItems::Lookups lookups(ctx.db, QStringLiteral("AP"), vendors);
    const std::optional<PayTermsBook> book =
        ctx.options().bDispCurAgio ? std::optional<PayTermsBook>(PayTermsBook(ctx)) : std::nullopt;
    QHash<QString, PayTerms> terms;         // the book's terms by the code as spelt
    SharedTexts texts(lookups);
    // A few hundred vendors to a statement, each read through the ledger's
    // index: a statement per vendor costs a round trip and a plan each.
    constexpr qsizetype kVendorsPerQuery = 500;
    for (qsizetype first = 0; first < vendors.size(); first += kVendorsPerQuery) {
        readListItems(ctx, cond, vendors.mid(first, kVendorsPerQuery), [&](OpenItems::Item &&item) {
            const QString payCode = item.payCode;
            // Built in its place: no row is moved.
            PayRow &row = list.emplaceBack();
            fillRow(row, std::move(item), texts, lookups);
            const auto drop = [&] { list.removeLast(); };
            if (limit.isValid() && row.due.isValid() && row.due > limit)
                return drop();
            int rate = 0;
            if (row.balance > Money() && book) {
                auto found = terms.constFind(payCode);
                if (found == terms.cend())
                    found = terms.insert(payCode, book->of(payCode));
                rate = CashDiscRateOf(*found, int(row.date.daysTo(cond.dPayDate.isValid() ? cond.dPayDate : row.date)),
                                      true);
            }
            if (cond.bDisCount && rate == 0)
                return drop();
            if (rate != 0)
                row.discAvail = row.balance.multipliedBy(rate / 100.0).rounded(2);
            auto place = placeOfText.constFind(row.dwCode);
            if (place == placeOfText.cend())
                place = placeOfText.insert(row.dwCode, placeOf.value(row.dwCode.toCaseFolded()));
            order.append({row.date.toJulianDay(), int(place.value()), int(order.size())});
        });
    }
    CodeNames depts(ctx, GetDepNameByCode), persons(ctx, GetPersonNameByCode);
    texts.names(depts, persons);
    std::sort(order.begin(), order.end(), [&](const Listed &x, const Listed &y) {
        if (x.place != y.place)
            return x.place < y.place;
        // As dates compare: an invalid one (no day) first.
        if (x.day != y.day)
            return x.day < y.day;
        return listedBefore(list[x.row], list[y.row]);
    });
    // Into that order in place, cycle by cycle: no second list of rows
    // (its memory would be new to the process on the first list).
    for (int start = 0; start < order.size(); ++start) {
        if (order[start].row == start)
            continue;
        PayRow held = std::move(list[start]);
        int to = start;
        while (order[to].row != start) {
            const int from = order[to].row;
            list[to] = std::move(list[from]);
            order[to].row = to;
            to = from;
        }
        list[to] = std::move(held);
        order[to].row = to;
    }
    rows = std::move(list);
}

namespace {

// A row's place among its own rows: whole when it pays nothing back.
bool takeRow(PayRow &x, bool select)
{
    if (x.balance < Money())
        return false;
    if (select) {
        x.disc = x.discAvail;
        x.pay = x.balance - x.disc.value_or(Money());
    } else {
        x.pay.reset();
        x.disc.reset();
    }
    return true;
}

} // namespace

void SelectPayList::SelectRow(int row, bool select)
{
    if (row < 0 || row >= rows.size())
        return;
    PayRow &x = rows[row];
    if (takeRow(x, select))
        RebalanceNegRows(x.type, x.vouchId);
}

void SelectPayList::SelectAll(bool select)
{
    // Each document rebalanced once, not once per row: a long list would
    // otherwise take a pass over every row for each of its rows.
    QHash<QString, QVector<int>> documents;
    QSet<QString> taken;
    for (int i = 0; i < rows.size(); ++i) {
        const QString key = rows[i].type + QChar(0x1f) + rows[i].vouchId;
        documents[key].append(i);
        if (takeRow(rows[i], select))
            taken.insert(key);
    }
    for (const QString &key : std::as_const(taken))
        rebalance(documents.value(key));
}

void SelectPayList::RebalanceNegRows(const QString &type, const QString &vouchId)
{
    QVector<int> document;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].type == type && rows[i].vouchId == vouchId)
            document.append(i);
    rebalance(document);
}

void SelectPayList::rebalance(const QVector<int> &documentRows)
{
    Money pool;
    for (int i : documentRows)
        if (rows[i].pay.value_or(Money()) > Money())
            pool += rows[i].pay.value_or(Money());
    for (int i : documentRows) {
        PayRow &x = rows[i];
        if (x.balance >= Money())
            continue;
        if (pool <= Money()) {
            x.pay.reset();
            continue;
        }
        Money pay = x.balance;
        if (x.balance + pool < Money())
            pay = -pool;
        x.pay = pay;
        pool += pay;
    }
}

QString SelectPayList::ValidateCell(int row, bool discount, const QString &text)
{
    if (row < 0 || row >= rows.size())
        return {};
    PayRow &x = rows[row];
    const QString t = text.trimmed();
    const Money value = Money::fromString(t).rounded(2);
    if (discount) {
        if (t.isEmpty())
            return {};
        if (value < Money())
            return PaySelText::DiscNegative;
        if (value >= x.balance)
            return PaySelText::DiscTooLarge;
        x.disc = nonZero(value);
        x.pay = x.balance - value;
    } else {
        if (value.isZero()) {
            x.disc.reset();
            x.pay.reset();
        } else if (value < Money()) {
            return PaySelText::PayNegative;
        } else if (value > x.balance - x.disc.value_or(Money())) {
            return PaySelText::PayTooLarge;
        } else {
            x.pay = value;
        }
    }
    RebalanceNegRows(x.type, x.vouchId);
    return {};
}

Money SelectPayList::SumPayments() const
{
    Money sum;
    for (const PayRow &x : rows)
        sum += x.pay.value_or(Money());
    return sum;
}

QVector<VendorPayment> SelectPayList::VendorPayments() const
{
    QVector<VendorPayment> out;
    QMap<QString, int> at;      // vendor code (case folded) -> index in out
    for (const PayRow &x : rows) {
        if (!x.pay)
            continue;
        const QString key = x.dwCode.toCaseFolded();
        auto it = at.find(key);
        if (it == at.end()) {
            it = at.insert(key, int(out.size()));
            out.append({x.dwCode, x.dwCode + kCodeNameGap + x.dwName(), Money()});
        }
        out[*it].amount += *x.pay;
    }
    out.removeIf([](const VendorPayment &v) { return v.amount.isZero(); });
    return out;
}

// ---- the payments ---------------------------------------------------------------

QString CheckSettleStyles(const QVector<PayBillRow> &rows, int *row)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].ssCode.trimmed().isEmpty()) {
            if (row)
                *row = i;
            return PaySelText::NoStyle;
        }
    }
    return {};
}

QString CheckPayBillSubject(EngineContext &ctx, const QString &text, const QString &exchName, QString *code)
{
    const QString found = SubjectCodeOf(ctx, GetCodePart(text.trimmed()));
    if (found.isEmpty())
        return QStringLiteral("科目非法！");
    const ZzSubject subject = GetKmObj(ctx, found);
    if (!subject.bEnd)
        return QStringLiteral("非末级科目！");
    if (subject.cCtrlSys == QLatin1String("AR") || subject.cCtrlSys == QLatin1String("AP"))
        return QStringLiteral("非法科目！");
    const QString exch = exchName.isEmpty() ? ctx.values().cLocalExchName : exchName;
    const QString own = subject.cExchName.isEmpty() ? ctx.values().cLocalExchName : subject.cExchName;
    if (own != exch)
        return QStringLiteral("科目与币种不符！");
    if (code)
        *code = found;
    return {};
}

namespace {

// The rows of one vendor (indices in list order): a list of many vendors
// is gone through once, not once per payment.
using VendorRows = QVector<int>;

QHash<QString, VendorRows> rowsByVendor(const SelectPayList &list)
{
    QHash<QString, VendorRows> byVendor;
    for (int i = 0; i < list.rows.size(); ++i)
        byVendor[list.rows[i].dwCode.toCaseFolded()].append(i);
    return byVendor;
}

// The write-off of one vendor's paid rows against its new payment.
void addWriteOffLines(EngineContext &ctx, const clsSelectPay &cond, const SelectPayList &list, const VendorRows &mine,
                      Vouchs &vouchs)
{
    for (int i : mine) {
        const PayRow &x = list.rows[i];
        if (!x.pay)
            continue;
        Vouch &v = vouchs.Add();
        v.cVouchType = x.type;
        v.cVouchCode = x.vouchId;
        v.cInvCode = x.invCode();
        v.iInvID = x.invId.toInt();
        v.dVouchDate = x.date;
        v.cDeptCode = x.deptCode();
        v.cPerson = x.person();
        v.cDigest = x.digest();
        v.iFlag = x.iFlag;
        v.iDisAmount_f = x.disc.value_or(Money());
        if (x.disc)
            v.shownBalance_f = x.balance;
        v.iCancelAmount_f = *x.pay;
        v.iDisAmount = CalcNatAmount(ctx, v.iDisAmount_f, cond.cExchname, cond.iexchrate, 2);
        v.iCancelAmount = CalcNatAmount(ctx, v.iCancelAmount_f, cond.cExchname, cond.iexchrate, 2);
    }
}

// The vendor's paid rows as the list's cells allow them, each a document
// of that vendor: "" or the refusal.
QString paidRowsRefusal(EngineContext &ctx, const QString &dwCode, const SelectPayList &list, const VendorRows &mine,
                        Money *total)
{
    QVariantList ids;
    for (int i : mine) {
        const PayRow &x = list.rows[i];
        if (!x.pay)
            continue;
        const Money disc = x.disc.value_or(Money());
        if (x.balance >= Money() && disc < Money())
            return PaySelText::DiscNegative;
        if (x.balance >= Money() && *x.pay < Money())
            return PaySelText::PayNegative;
        *total += *x.pay;
        ids << x.vouchId;
    }
    if (ids.isEmpty())
        return {};
    QSet<QString> own;
    constexpr qsizetype Chunk = 500;
    for (qsizetype from = 0; from < ids.size(); from += Chunk) {
        const QVariantList part = ids.mid(from, Chunk);
        QVariantList params{ctx.values().cFlag, dwCode};
        params += part;
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT DISTINCT cVouchType, cVouchID FROM Ap_Detail"
                                                      " WHERE cFlag = ? AND cDwCode = ? AND cVouchID IN (")
                                           + KdPlaceholders(part.size()) + QStringLiteral(")"),
                                       params);
             r.Next();)
            own.insert(r.Text(QStringLiteral("cVouchType")) + QLatin1Char(' ')
                       + r.Text(QStringLiteral("cVouchID")).toCaseFolded());
    }
    for (int i : mine) {
        const PayRow &x = list.rows[i];
        if (x.pay && !own.contains(x.type + QLatin1Char(' ') + x.vouchId.toCaseFolded()))
            return PaySelText::NotVendorsDocument.arg(x.vouchId, dwCode);
    }
    return {};
}

// What the conditions and the payment dialog check, asked again of any
// caller: "" or the window's refusal.
QString paymentRefusal(EngineContext &ctx, const clsSelectPay &cond, const PayBillRow &bill, const SelectPayList &list,
                       const VendorRows &mine)
{
    const QString dwCode = bill.payment.dwCode;
    const QString exch = cond.cExchname.isEmpty() ? ctx.values().cLocalExchName : cond.cExchname;
    const QString date = cond.dPayDate.toString(QStringLiteral("yyyy-MM-dd"));
    const CondRefusal conds =
        CheckSelectPayConds(ctx, date, cond.dVouchDate.toString(QStringLiteral("yyyy-MM-dd")), exch,
                            exch == ctx.values().cLocalExchName ? QString() : QString::number(cond.iexchrate, 'g', 17),
                            cond.cDeptCode);
    if (!conds.ok())
        return conds.message;
    if (exch != ctx.values().cLocalExchName && GetExchName(ctx, exch, 0).isEmpty())
        return QStringLiteral("此币种不合法，请重新输入。");
    if (!cond.cPerson.isEmpty() && GetPersonName(ctx, cond.cPerson, 0).isEmpty())
        return QStringLiteral("此业务员不合法，请重新输入。");
    // Only a vendor the selection holds is paid; that its lock is still
    // this session's is asked again inside the payment's transaction.
    if (!cond.HasVendor(dwCode))
        return PaySelText::VendorNotHeld.arg(dwCode);
    if (const QString missing = CheckSettleStyles({bill}, nullptr); !missing.isEmpty())
        return missing;
    if (GetSSName(ctx, bill.ssCode, 0).isEmpty())
        return QStringLiteral("此结算方式不合法，请重新输入。");
    if (!bill.code.isEmpty()) {
        if (const QString refusal = CheckPayBillSubject(ctx, bill.code, exch, nullptr); !refusal.isEmpty())
            return refusal;
    }
    Money total;
    if (const QString refusal = paidRowsRefusal(ctx, dwCode, list, mine, &total); !refusal.isEmpty())
        return refusal;
    if (bill.payment.amount <= Money() || total != bill.payment.amount)
        return PaySelText::NothingToPay;
    if (exch != ctx.values().cLocalExchName)
        return JsdLocalAmountRefusal(ctx, exch, bill.payment.amount.toDouble(), cond.iexchrate);
    return {};
}

// Inside the payment's transaction: "" while the vendor's lock the list
// was read under is still this session's (the session neither cleared as
// dead since nor back from it), else the refusal.
QString vendorLockRefusal(EngineContext &ctx, const QString &dwCode)
{
    const QString refusal =
        HeldDocument(QStringLiteral("91"), dwCode).refusal(ctx, {JsdCustBusyText(false), QString(), QString()});
    return refusal == kLockLostText ? PaySelText::VendorNotHeld.arg(dwCode) : refusal;
}

PayBillOutcome payOne(EngineContext &ctx, KdBillNo &billNo, const clsSelectPay &cond, const PayBillRow &bill,
                      const SelectPayList &list, const VendorRows &mine)
{
    PayBillOutcome out;
    out.dwCode = bill.payment.dwCode;
    if ((out.message = paymentRefusal(ctx, cond, bill, list, mine)); !out.message.isEmpty())
        return out;
    const QString exch = cond.cExchname.isEmpty() ? ctx.values().cLocalExchName : cond.cExchname;
    // Both locks are taken before the transaction, so that a busy one is
    // waited for, and held until it commits: no other posting comes between.
    NamedTaskLock posting(ctx, TaskLock::Posting);
    if (!posting.granted()) {
        out.message = posting.refusal(PostText::LockBusy);
        return out;
    }
    NamedTaskLock saving(ctx, TaskLock::SettleSaving);
    if (!saving.granted()) {
        out.message = saving.refusal(kJsdNumberBusy);
        return out;
    }
    JsdSaveRequest request;
    request.rpType = QStringLiteral("49");
    request.cCurCust = bill.payment.dwCode;
    JsdHead &h = request.head;
    h.txtDate = cond.dPayDate.toString(QStringLiteral("yyyy-MM-dd"));
    h.txtSStyle = bill.ssCode;
    h.txtCode = bill.code;
    h.txtExchName = exch;
    h.txtRate = FormatDec(cond.iexchrate, GetExchDec(ctx, exch), false);
    h.txtAmount = bill.payment.amount.toString(2);
    h.txtNote = bill.noteNo;
    h.txtDept = cond.cDeptCode;
    h.txtPsn = cond.cPerson;
    h.txtDigest = cond.cDigest;
    WriteOffHead head;
    head.side = QStringLiteral("AP");
    head.cRPType = QStringLiteral("49");
    head.cDwCode = bill.payment.dwCode;
    head.dDate = cond.dPayDate;
    head.cExchName = exch;
    head.rate = cond.iexchrate;
    cLsCancel o;
    FillCancelHead(o, head);
    addWriteOffLines(ctx, cond, list, mine, o.Vouchs);
    ctx.messages.takeAll();
    // The payment is saved as the settlement form saves one (one number
    // source), in the write-off's own transaction: the two stand or fall
    // together, and the write-off's rows need no savepoint of their own.
    JsdSaveResult saved;
    QString lockLost;
    const QString cancelNo = PostCancel(ctx, o, false, true, [&] {
        if ((lockLost = vendorLockRefusal(ctx, bill.payment.dwCode)); !lockLost.isEmpty())
            return false;
        saved = SaveJsd(ctx, billNo, request);
        o.cJSDNum = saved.number;
        return saved.ok;
    });
    if (cancelNo.isEmpty()) {
        QString reason = saved.message.isEmpty() || saved.ok ? ctx.messages.lastText() : saved.message;
        if (!lockLost.isEmpty())
            reason = lockLost;
        out.message = reason.isEmpty() ? JsdText::PostConflict : reason;
        return out;
    }
    out.number = saved.number;
    return out;
}

} // namespace

QVector<PayBillOutcome> GeneratePayments(EngineContext &ctx, KdBillNo &billNo, const clsSelectPay &cond,
                                         const QVector<PayBillRow> &bills, const SelectPayList &list)
{
    QVector<PayBillOutcome> outcomes;
    const QHash<QString, VendorRows> byVendor = rowsByVendor(list);
    for (const PayBillRow &bill : bills) {
        PayBillOutcome out;
        try {
            out = payOne(ctx, billNo, cond, bill, list, byVendor.value(bill.payment.dwCode.toCaseFolded()));
        } catch (const KdError &e) {
            out.dwCode = bill.payment.dwCode;
            out.message = e.description();
        }
        outcomes.append(out);
    }
    return outcomes;
}
