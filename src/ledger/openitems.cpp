#include "ledger/openitems.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdreporttransaction.h"
#include "kit/kdvalues.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>
#include <utility>

namespace OpenItems {

namespace {

struct Side
{
    const char *flag;
    const char *table;          // the counterparty archive
    const char *code;           // its key
    const char *abbName;
    const char *own;            // the side's direction: credit for payables, debit for receivables
    const char *other;
    const char *invoices;       // the invoice types of the side
    const char *documents;      // the module's own documents: 'P%' payable, 'R%' receivable
    const char *against;        // the settlement that books against the side: payment or receipt
};

constexpr Side kPayables{"AP", "Vendor", "cVenCode", "cVenAbbName", "iCAmount_f", "iDAmount_f",
                         "('01','02','03','04','05','06')", "'P%'", "49"};
constexpr Side kReceivables{"AR", "Customer", "cCusCode", "cCusAbbName", "iDAmount_f", "iCAmount_f",
                            "('26','27','28','29')", "'R%'", "48"};

const Side &sideOf(const QString &flag)
{
    if (flag == QLatin1String("AP"))
        return kPayables;
    if (flag == QLatin1String("AR"))
        return kReceivables;
    throw KdError(QStringLiteral("往来方向“%1”无效，应为AP或AR。").arg(flag));
}

// How a statement compares the ledger's texts. PostgreSQL's citext lowers
// both sides of every comparison, which costs more than the rest of the
// grouping; texts equal byte for byte are equal without regard to case too,
// so `exactFirst` tests that first and leaves only the rest to citext.
struct TextMatch
{
    bool exactFirst = false;

    // How often each bound value of a test stands in it.
    int uses() const { return exactFirst ? 2 : 1; }
    void bind(QVariantList &params, const QVariantList &values) const
    {
        for (int i = 0; i < uses(); ++i)
            params += values;
    }

    QString equal(const QString &column, const QString &value) const
    {
        const QString blind = QStringLiteral("%1 = %2").arg(column, value);
        return exactFirst ? QStringLiteral("(%1::text = %2::text OR %3)").arg(column, value, blind) : blind;
    }
    // The column among bound texts. PostgreSQL gets them as one JSON
    // parameter per test: the planner would weigh each bound value against
    // the column's statistics, dearer with hundreds of them than the read.
    QString inBound(const QString &column, const QStringList &texts, QVariantList &params) const
    {
        if (!exactFirst) {
            for (const QString &text : texts)
                params << text;
            return QStringLiteral("%1 IN (%2)").arg(column, KdPlaceholders(texts.size()));
        }
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
        params << json << json;
        const QString elements = QStringLiteral("json_array_elements_text(CAST(? AS json)) AS j(e)");
        return QStringLiteral("(%1::text IN (SELECT e FROM %2) OR %1 IN (SELECT CAST(e AS citext) FROM %2))").arg(column, elements);
    }
    QString in(const QString &column, const QString &list) const
    {
        const QString blind = QStringLiteral("%1 IN %2").arg(column, list);
        return exactFirst ? QStringLiteral("(%1::text IN %2 OR %3)").arg(column, list, blind) : blind;
    }
    QString like(const QString &column, const QString &pattern) const
    {
        const QString blind = QStringLiteral("%1 LIKE %2").arg(column, pattern);
        return exactFirst ? QStringLiteral("(%1::text LIKE %2 OR %3)").arg(column, pattern, blind) : blind;
    }
    // Texts alike to UPPER; one value bound per use.
    QString upperEqual(const QString &column) const
    {
        const QString blind = QStringLiteral("UPPER(%1) = UPPER(?)").arg(column);
        return exactFirst ? QStringLiteral("(%1::text = ?::text OR %2)").arg(column, blind) : blind;
    }
};

// The condition of a kind on the document type, or empty.
QString kindCondition(const Side &side, Kind kind, const TextMatch &match)
{
    const QString type = QStringLiteral("a.cCoVouchType");
    const QString invoices = match.in(type, QLatin1String(side.invoices));
    const QString documents = match.like(type, QLatin1String(side.documents));
    const QString settlements = match.like(type, QStringLiteral("'4%'"));
    const auto either = [](const QString &x, const QString &y) { return QStringLiteral("(%1 OR %2)").arg(x, y); };
    switch (kind) {
    case Kind::InvoicesAndDocuments: return either(invoices, documents);
    case Kind::Invoices: return invoices;
    case Kind::Documents: return documents;
    case Kind::Settlements: return settlements;
    case Kind::InvoicesAndSettlements: return either(invoices, settlements);
    case Kind::DocumentsAndSettlements: return either(documents, settlements);
    case Kind::NotSettlements: return QStringLiteral("a.cCoVouchType NOT LIKE '4%'");
    case Kind::All:
    case Kind::Open: break;
    }
    return {};
}

// Whether a kind can take in the settlements that book against the side.
bool takesSettlements(Kind kind)
{
    switch (kind) {
    case Kind::InvoicesAndDocuments:
    case Kind::Invoices:
    case Kind::Documents:
    case Kind::NotSettlements:
        return false;
    default:
        return true;
    }
}

// An amount of a row; a Null is nothing, so that it cannot blank a sum.
QString amount(const QString &column)
{
    return QStringLiteral("COALESCE(a.%1, 0)").arg(column);
}

// One name per type however often the type table repeats its code.
constexpr const char *kTypeNames = "SELECT cTypeCode, MAX(cTypeName) AS cTypeName FROM Ap_VouchType GROUP BY cTypeCode";

// The digest of a tax item, whatever its rows say.
constexpr const char *kTaxDigest = "'税款'";

// Whether a row is one of its document's own rows (not a write-off's).
QString ownRow(const TextMatch &match)
{
    return QStringLiteral("CASE WHEN %1 AND %2 THEN 1 ELSE 0 END")
        .arg(match.equal(QStringLiteral("a.cVouchType"), QStringLiteral("a.cCoVouchType")),
             match.equal(QStringLiteral("a.cVouchID"), QStringLiteral("a.cCoVouchID")));
}

// An item's currency (a text) against the filter's, bound as many times
// as the test uses it.
QString inCurrency(const QString &currency, const QString &exchName, QVariantList &params, const TextMatch &match)
{
    match.bind(params, {exchName});
    return match.upperEqual(currency);
}

// An item's date against the filter's last day.
QString datedBy(const QString &date)
{
    return date + QStringLiteral(" <= ?");
}

// The amount columns in the side's direction: what books the side and what
// books against it.
struct Columns
{
    QString mine, theirs;
};

Columns columnsOf(const Side &side, const Filter &filter)
{
    const auto column = [&](const char *name) {
        const QString c = QLatin1String(name);
        return amount(filter.local ? c.chopped(2) : c);     // iCAmount_f -> iCAmount
    };
    return {column(side.own), column(side.other)};
}

// Every condition on the ledger's own columns, before the grouping, the
// counterparty first: it is what the index leads with. A Balance item's
// sign is its largest, a condition on the group left to the caller.
Query rowConditions(const Side &side, const Filter &filter, const TextMatch &match)
{
    Query c;
    const QString mark = QStringLiteral("?");
    QStringList where{QStringLiteral("a.iFlag < 3"),
                      match.equal(QStringLiteral("a.cFlag"), QStringLiteral("'%1'").arg(QLatin1String(side.flag)))};
    if (!filter.dwCode.isEmpty()) {
        where << match.equal(QStringLiteral("a.cDwCode"), mark);
        match.bind(c.params, {filter.dwCode});
    } else if (!filter.dwCodes.isEmpty()) {
        where << match.inBound(QStringLiteral("a.cDwCode"), filter.dwCodes, c.params);
    }
    if (!filter.vouchType.isEmpty() || !filter.vouchId.isEmpty()) {
        where << match.equal(QStringLiteral("a.cCoVouchType"), mark) << match.equal(QStringLiteral("a.cCoVouchID"), mark);
        match.bind(c.params, {filter.vouchType});
        match.bind(c.params, {filter.vouchId});
    }
    if (filter.bookedBy.isValid()) {
        where << (filter.byVouchDate ? QStringLiteral("a.dVouchDate <= ?") : QStringLiteral("a.dRegDate <= ?"));
        c.params << filter.bookedBy;
    }
    if (!filter.sign.isEmpty() && filter.grain != Grain::Balance) {
        where << match.equal(QStringLiteral("a.cSign"), mark);
        match.bind(c.params, {filter.sign});
    }
    if (filter.withoutRecoveries)
        where << QStringLiteral("COALESCE(a.cProcStyle, '') <> '9H'");
    const QString kind = kindCondition(side, filter.kind, match);
    if (!kind.isEmpty())
        where << kind;
    c.sql = where.join(QLatin1String(" AND "));
    return c;
}

// An item's amount and balance, each made of sums over its rows: `sum`
// wraps a row's share, SUM(...) for the grouping and the share alone for a
// reader that adds the rows up itself. Per row only for the Document and
// Line grains, whose sign and type are the same on all of an item's rows.
template<typename Sum>
std::pair<QString, QString> itemAmounts(const Side &side, const Filter &filter, Sum sum, const TextMatch &match)
{
    const auto [mine, theirs] = columnsOf(side, filter);
    const QString plainAmount = sum(mine);
    const QString plainBalance = sum(QStringLiteral("%1 - %2").arg(mine, theirs));
    // A whole document: its rows of every kind and sign in one balance.
    if (filter.grain == Grain::Balance)
        return {plainAmount, plainBalance};
    // A branch the filter rules out (the other sign, settlements in a kind
    // without them) is left out: fewer sums per item, the same values.
    const bool signKnown = !filter.sign.isEmpty();
    const bool red = signKnown && filter.sign.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
    const QString redBalance = sum(QStringLiteral("%1 - %2").arg(theirs, mine));
    if (red)
        return {QLatin1Char('-') + plainAmount, redBalance};
    // A payment (a receipt on receivables) books against the side: its
    // amount is what it booked in the other column, signed as its
    // balance; what later takes it up stands there negated.
    const QString redRow = match.equal(QStringLiteral("a.cSign"), QStringLiteral("'F'"));
    QStringList amountCases;
    if (!signKnown)
        amountCases << QStringLiteral("WHEN %1 THEN -%2").arg(redRow, plainAmount);
    if (takesSettlements(filter.kind))
        amountCases << QStringLiteral("WHEN %1 THEN -%2")
                           .arg(match.equal(QStringLiteral("a.cCoVouchType"), QStringLiteral("'%1'").arg(QLatin1String(side.against))),
                                sum(QStringLiteral("CASE WHEN %1 > 0 THEN %1 ELSE 0 END").arg(theirs)));
    const QString itemAmount = amountCases.isEmpty()
                                   ? plainAmount
                                   : QStringLiteral("CASE %1 ELSE %2 END").arg(amountCases.join(QLatin1Char(' ')), plainAmount);
    if (signKnown)
        return {itemAmount, plainBalance};
    return {itemAmount, QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END").arg(redRow, redBalance, plainBalance)};
}

} // namespace

Lookups::Lookups(KdDatabase &db, const QString &side, const QStringList &dwCodes)
{
    const Side &s = sideOf(side);
    for (KdReader r = db.Query(QLatin1String(kTypeNames)); r.Next();)
        keep(m_typeNames, r.Text(0), r.Text(1));
    for (KdReader r = db.Query(QStringLiteral("SELECT cPayCode, iPayCreDays FROM PayCondition")); r.Next();)
        keep(m_creditDays, r.Text(0), r.Int(1));
    constexpr qsizetype kCodesPerQuery = 500;
    for (qsizetype first = 0; first < dwCodes.size(); first += kCodesPerQuery) {
        const QStringList codes = dwCodes.mid(first, kCodesPerQuery);
        QVariantList params;
        for (const QString &code : codes)
            params << code;
        for (KdReader r = db.Query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                                       .arg(QLatin1String(s.code), QLatin1String(s.abbName), QLatin1String(s.table),
                                            KdPlaceholders(codes.size())),
                                   params);
             r.Next();)
            keep(m_dwNames, r.Text(0), r.Text(1));
    }
}

QString typeNamesSql()
{
    return QLatin1String(kTypeNames);
}

QString viewName(const QString &side, Grain grain)
{
    return QLatin1String(sideOf(side).flag)
        + (grain == Grain::Line ? QStringLiteral("_Cancel3") : QStringLiteral("_Cancel1"));
}

namespace {

// select() for the filter with the engine's text tests; `itemsOnly` leaves
// out every column an Item does not hold. `sideFirst` groups by the side
// too, a key every row shares, so that the grouping's keys are the
// ledger's index and the items can be grouped in its order.
Query grouped(const Filter &filter, const TextMatch &match, bool itemsOnly, bool sideFirst = false)
{
    const Side &side = sideOf(filter.side);
    const bool perLine = filter.grain == Grain::Line;
    const auto [mine, theirs] = columnsOf(side, filter);

    Query query = rowConditions(side, filter, match);
    const QString where = query.sql;
    QStringList having;
    if (!filter.sign.isEmpty() && filter.grain == Grain::Balance) {
        having << match.equal(QStringLiteral("MAX(a.cSign)"), QStringLiteral("?"));
        match.bind(query.params, {filter.sign});
    }
    // The currency of an item is the largest of its rows (an exchange
    // difference row carries the local one), so it is tested on the group.
    if (!filter.exchName.isEmpty())
        having << inCurrency(QStringLiteral("MAX(a.cexch_name)"), filter.exchName, query.params, match);
    // An item's date is its latest row's.
    const QString itemDate = QStringLiteral("MAX(a.dVouchDate)");
    if (filter.datedBy.isValid()) {
        having << datedBy(itemDate);
        query.params << filter.datedBy;
    }
    // A red item's balance is the same sum negated: zero either way.
    if (filter.kind != Kind::All)
        having << QStringLiteral("SUM(%1 - %2) <> 0").arg(mine, theirs);

    // The ledger rows are grouped first; the names, the due date and the
    // type's and counterparty's names are then looked up once per item, a
    // code beside its own name (not a join per ledger row).
    // The due date runs from the item's first row, the document itself: a
    // write-off dated later must not push it back.
    const bool names = filter.withNames;
    // The item's columns in the view's order: from its rows (`inner`), or
    // looked up per item afterwards (`lookup`, Null when not asked).
    struct Column
    {
        QString name, inner, lookup;
        bool ofItem = true;     // an Item holds it (see ItemColumns)
    };
    QList<Column> columns{{QStringLiteral("cVouchType"), QStringLiteral("a.cCoVouchType"), {}},
                          {QStringLiteral("cTypeName"), {}, filter.withTypeName ? QStringLiteral("b.cTypeName") : QString()},
                          {QStringLiteral("cVouchID"), QStringLiteral("a.cCoVouchID"), {}}};
    if (perLine)
        columns << Column{QStringLiteral("cInvCode"), QStringLiteral("MAX(a.cInvCode)"), {}}
                << Column{QStringLiteral("cInvName"), QStringLiteral("MAX(c.cInvName)"), {}}
                << Column{QStringLiteral("iBVid"), QStringLiteral("a.iBVid"), {}};
    columns << Column{QStringLiteral("dVouchDate"), itemDate, {}}
            << Column{QStringLiteral("cDwCode"), QStringLiteral("a.cDwCode"), {}}
            << Column{QStringLiteral("cDwName"), {}, filter.withLookups ? QStringLiteral("d.%1").arg(QLatin1String(side.abbName)) : QString()}
            << Column{QStringLiteral("cDeptCode"), QStringLiteral("MAX(a.cDeptCode)"), {}}
            << Column{QStringLiteral("cDepName"), {}, names ? QStringLiteral("e.cDepName") : QString()}
            << Column{QStringLiteral("cPerson"), QStringLiteral("MAX(a.cPerson)"), {}}
            << Column{QStringLiteral("cPersonName"), {}, names ? QStringLiteral("f.cPersonName") : QString()}
            << Column{QStringLiteral("cSign"), QStringLiteral("{sign}"), {}}
            << Column{QStringLiteral("cDigest"), QStringLiteral("{digest}"), {}}
            << Column{QStringLiteral("cexch_name"), QStringLiteral("MAX(a.cexch_name)"), {}, false}
            << Column{QStringLiteral("iAmount_f"), QStringLiteral("{amount}"), {}}
            << Column{QStringLiteral("iRAmount_f"), QStringLiteral("{balance}"), {}}
            << Column{QStringLiteral("cPayCode"), QStringLiteral("MAX(a.cPayCode)"), {}}
            << Column{QStringLiteral("iFlag"), QStringLiteral("{iflag}"), {}}
            << Column{QStringLiteral("cFlag"), QStringLiteral("MAX(a.cFlag)"), {}, false}
            << Column{QStringLiteral("cSSName"), {}, names ? QStringLiteral("s.cSSName") : QString()}
            << Column{QStringLiteral("dExpireDate"), {},
                      filter.withLookups ? QStringLiteral("AddDays(g.dDueFrom, COALESCE(p.iPayCreDays, 0))") : QString()};
    // What only the look-ups and the caller need of the rows.
    QList<Column> helpers;
    if (names)
        helpers << Column{QStringLiteral("cSSCode"), QStringLiteral("MAX(a.cSSCode)"), {}};
    const Column dueFrom{QStringLiteral("dDueFrom"), QStringLiteral("MIN(a.dVouchDate)"), {}};
    helpers << dueFrom;

    const QString rows = QStringLiteral(" FROM Ap_Detail a%1 WHERE %2 GROUP BY %5a.cDwCode, a.cCoVouchType, a.cCoVouchID{group}%3%4")
                             .arg(perLine ? QStringLiteral(" LEFT JOIN Inventory c ON a.cInvCode = c.cInvCode") : QString(),
                                  where, perLine ? QStringLiteral(", a.iBVid") : QString(),
                                  having.isEmpty() ? QString() : QStringLiteral(" HAVING ") + having.join(QLatin1String(" AND ")),
                                  sideFirst ? QStringLiteral("a.cFlag, ") : QString());
    QStringList selected;
    if (!filter.withTypeName && !names && !filter.withLookups) {
        // Nothing to look up: the grouping is the statement, without a
        // layer that would copy every value once more.
        for (const Column &c : std::as_const(columns)) {
            if (!itemsOnly)
                selected << (c.inner.isEmpty() ? QStringLiteral("NULL") : c.inner) + QStringLiteral(" AS ") + c.name;
            else if (c.ofItem && !c.inner.isEmpty())
                selected << c.inner + QStringLiteral(" AS ") + c.name;
        }
        if (filter.withDueFrom)
            selected << dueFrom.inner + QStringLiteral(" AS ") + dueFrom.name;
        query.sql = QStringLiteral("SELECT ") + selected.join(QLatin1String(", ")) + rows;
    } else {
        QStringList grouped;
        for (const Column &c : std::as_const(columns) + helpers) {
            if (!c.inner.isEmpty())
                grouped << c.inner + QStringLiteral(" AS ") + c.name;
        }
        for (const Column &c : std::as_const(columns))
            selected << (c.inner.isEmpty() ? (c.lookup.isEmpty() ? QStringLiteral("NULL") : c.lookup) + QStringLiteral(" AS ") + c.name
                                           : QStringLiteral("g.") + c.name);
        if (filter.withDueFrom)
            selected << QStringLiteral("g.dDueFrom");
        // Lookups reads the same archives by the same rules.
        query.sql = QStringLiteral("SELECT ") + selected.join(QLatin1String(", ")) + QStringLiteral(" FROM (SELECT ")
                    + grouped.join(QLatin1String(", ")) + rows + QStringLiteral(") g");
        if (filter.withTypeName)
            query.sql += QStringLiteral(" LEFT JOIN (%1) b ON g.cVouchType = b.cTypeCode").arg(QLatin1String(kTypeNames));
        if (names)
            query.sql += QStringLiteral(" LEFT JOIN Department e ON g.cDeptCode = e.cDepCode"
                                        " LEFT JOIN Person f ON g.cPerson = f.cPersonCode"
                                        " LEFT JOIN SettleStyle s ON g.cSSCode = s.cSSCode");
        if (filter.withLookups)
            query.sql += QStringLiteral(" LEFT JOIN %1 d ON g.cDwCode = d.%2 LEFT JOIN PayCondition p ON g.cPayCode = p.cPayCode")
                             .arg(QLatin1String(side.table), QLatin1String(side.code));
    }
    const bool whole = filter.grain == Grain::Balance;
    const auto [itemAmount, itemBalance] =
        itemAmounts(side, filter, [](const QString &share) { return QStringLiteral("SUM(%1)").arg(share); }, match);
    query.sql.replace(QLatin1String("{sign}"), whole ? QStringLiteral("MAX(a.cSign)") : QStringLiteral("a.cSign"))
        .replace(QLatin1String("{digest}"), whole ? QStringLiteral("NULL")
                                                  : QStringLiteral("CASE WHEN a.iFlag = 1 THEN %1"
                                                                 " WHEN MAX({own}) = 1 THEN MAX(CASE WHEN {own} = 1 THEN a.cDigest END)"
                                                                 " ELSE MAX(a.cDigest) END")
                                                        .arg(QString::fromUtf8(kTaxDigest)))
        .replace(QLatin1String("{amount}"), itemAmount)
        .replace(QLatin1String("{balance}"), itemBalance)
        .replace(QLatin1String("{iflag}"), whole ? QStringLiteral("MIN(a.iFlag)") : QStringLiteral("a.iFlag"))
        .replace(QLatin1String("{group}"), whole ? QString() : QStringLiteral(", a.iFlag, a.cSign"))
        // The document's own rows give its digest, even a blank one: a
        // write-off row's "核销" is not the document's.
        .replace(QLatin1String("{own}"), ownRow(match));
    return query;
}

} // namespace

Query select(const Filter &filter)
{
    return grouped(filter, TextMatch{}, false);
}

QString viewBody(const QString &side, Grain grain)
{
    Filter filter;
    filter.side = side;
    filter.grain = grain;
    return select(filter).sql;
}

// ---- the items added up in the program ---------------------------------------

namespace {

// The ledger rows of a filter's items (Document and Line grains), each
// with its share of the item's amount and balance, in the order of the
// ledger's index on the item's keys (NOCASE, as the grouping compares
// them): no sort, and an item's rows, and those its keys fold alike, come
// one after another. A test the grouping makes on an item's largest text
// or date is made on each row (1 or 0; Null where the row has no value,
// which MAX passes over).
Query rowsOf(const Filter &filter)
{
    const Side &side = sideOf(filter.side);
    const TextMatch match;
    const auto [amount, balance] =
        itemAmounts(side, filter, [](const QString &share) { return QStringLiteral("(%1)").arg(share); }, match);
    const bool perLine = filter.grain == Grain::Line;
    QStringList columns{QStringLiteral("a.cDwCode"),
                        QStringLiteral("a.cCoVouchType"),
                        QStringLiteral("a.cCoVouchID"),
                        QStringLiteral("a.cSign"),
                        QStringLiteral("a.iFlag"),
                        QStringLiteral("a.dVouchDate"),
                        QStringLiteral("a.cDeptCode"),
                        QStringLiteral("a.cPerson"),
                        QStringLiteral("a.cPayCode"),
                        QStringLiteral("CASE WHEN a.iFlag = 1 THEN %1 ELSE a.cDigest END AS cDigest").arg(QString::fromUtf8(kTaxDigest)),
                        ownRow(match) + QStringLiteral(" AS iOwn"),
                        amount + QStringLiteral(" AS iAmount_f"),
                        balance + QStringLiteral(" AS iRAmount_f")};
    if (perLine)
        columns << QStringLiteral("a.iBVid") << QStringLiteral("a.cInvCode") << QStringLiteral("c.cInvName");
    Query query;
    const auto test = [&](const QString &column, const QString &condition, const QString &name) {
        columns << QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN %2 THEN 1 ELSE 0 END AS %3").arg(column, condition, name);
    };
    if (!filter.exchName.isEmpty())
        test(QStringLiteral("a.cexch_name"), inCurrency(QStringLiteral("a.cexch_name"), filter.exchName, query.params, match),
             QStringLiteral("iInCurrency"));
    if (filter.datedBy.isValid()) {
        test(QStringLiteral("a.dVouchDate"), datedBy(QStringLiteral("a.dVouchDate")), QStringLiteral("iDated"));
        query.params << filter.datedBy;
    }
    const Query where = rowConditions(side, filter, match);
    query.sql = QStringLiteral("SELECT %1 FROM Ap_Detail a%2 WHERE %3 ORDER BY a.cDwCode, a.cCoVouchType, a.cCoVouchID, a.iFlag, a.cSign%4")
                    .arg(columns.join(QLatin1String(", ")),
                         perLine ? QStringLiteral(" LEFT JOIN Inventory c ON a.cInvCode = c.cInvCode") : QString(), where.sql,
                         perLine ? QStringLiteral(", a.iBVid") : QString());
    query.params += where.params;
    return query;
}

// The largest of an item's texts where its rows agree on it: a MAX the
// engine's collation does not decide. Null rows are passed over, as MAX
// does.
struct SameText
{
    QString value;
    bool any = false;
    bool differs = false;

    void add(const QVariant &v)
    {
        if (v.isNull())
            return;
        if (!any) {
            value = v.toString();
            any = true;
        } else if (!differs && v.toString() != value) {
            differs = true;
        }
    }
};

// A whole number of a row, read in place where the engine gave a 64-bit
// integer (SQLite always does): the variant's conversion costs more than
// the rest of the value's way.
qint64 wholeOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::LongLong && !v.isNull())
        return *static_cast<const qint64 *>(v.constData());
    return KdValues::whole(v);
}

// A test over an item's largest value, made on each of its rows.
struct RowTest
{
    bool passed = false, failed = false;

    void add(const QVariant &v)
    {
        if (!v.isNull())
            (wholeOf(v) != 0 ? passed : failed) = true;
    }
};

// Texts alike to SQLite's NOCASE: ASCII letters folded, every other
// character as it is.
bool sameNoCase(const QString &x, const QString &y)
{
    if (x.size() != y.size())
        return false;
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    for (qsizetype i = 0; i < x.size(); ++i) {
        const char16_t a = x.at(i).unicode(), b = y.at(i).unicode();
        if (a != b && fold(a) != fold(b))
            return false;
    }
    return true;
}

// An item's key as one of its rows spells it.
struct Key
{
    enum { DwCode, Type, VouchId, Sign, Texts };
    QString text[Texts];
    bool nullText = false;      // a text key is Null
    bool nullDwCode = false;
    int iFlag = 0;
    qint64 line = 0;
    bool nullLine = true;

    bool spelledAs(const Key &o) const
    {
        for (int i = 0; i < Texts; ++i)
            if (text[i] != o.text[i])
                return false;
        return true;
    }
    // One item to SQLite's grouping (Null keys aside, see Folder).
    bool sameItem(const Key &o) const
    {
        if (iFlag != o.iFlag || line != o.line || nullLine != o.nullLine || nullText != o.nullText)
            return false;
        for (int i = 0; i < Texts; ++i)
            if (!sameNoCase(text[i], o.text[i]))
                return false;
        return true;
    }
};

// One item's rows added up.
struct Fold
{
    Key key;                    // as its first row spells it
    Item item;
    SameText dept, person, payCode, invCode, invName, digest, ownDigest;
    bool own = false;
    RowTest currency, dated;
    bool dropped = false;       // the grouping's conditions leave it out
};

// The rows of rowsOf() added up per item as they stream past, one
// counterparty at a time: nothing is held beyond its items. Where the
// engine must decide one of them (its rows differ in a text the grouping
// takes the largest of, or spell a key in two ways), all of that
// counterparty's items are left to the engine's grouping.
class Folder
{
public:
    Folder(const Filter &filter, const std::function<void(Item &&)> &sink) : m_filter(filter), m_sink(sink)
    {
    }

    void read(KdReader &r)
    {
        const auto at = [&](const char *name) { return r.FieldIndex(QLatin1String(name)); };
        const int keys[Key::Texts] = {at("cDwCode"), at("cCoVouchType"), at("cCoVouchID"), at("cSign")};
        const int iFlag = at("iFlag"), date = at("dVouchDate"), dept = at("cDeptCode"), person = at("cPerson"),
                  payCode = at("cPayCode"), digest = at("cDigest"), own = at("iOwn"), amount = at("iAmount_f"),
                  balance = at("iRAmount_f");
        const bool perLine = m_filter.grain == Grain::Line;
        const int line = perLine ? at("iBVid") : -1, invCode = perLine ? at("cInvCode") : -1,
                  invName = perLine ? at("cInvName") : -1;
        const int currency = m_filter.exchName.isEmpty() ? -1 : at("iInCurrency");
        const int dated = m_filter.datedBy.isValid() ? at("iDated") : -1;
        Key key;
        while (r.Next()) {
            key.nullText = false;
            for (int i = 0; i < Key::Texts; ++i) {
                const QVariant v = r.Value(keys[i]);
                key.nullText = key.nullText || v.isNull();
                if (i == Key::DwCode)
                    key.nullDwCode = v.isNull();
                key.text[i] = v.toString();
            }
            key.iFlag = int(wholeOf(r.Value(iFlag)));
            if (perLine) {
                const QVariant lineValue = r.Value(line);
                key.nullLine = lineValue.isNull();
                key.line = key.nullLine ? 0 : lineValue.toLongLong();
            }
            Fold &f = foldOf(key);
            Item &item = f.item;
            const QDate day = r.Date(date);
            if (day.isValid()) {
                if (!item.date.isValid() || day > item.date)
                    item.date = day;
                if (!item.dueFrom.isValid() || day < item.dueFrom)
                    item.dueFrom = day;
            }
            f.dept.add(r.Value(dept));
            f.person.add(r.Value(person));
            f.payCode.add(r.Value(payCode));
            const QVariant rowDigest = r.Value(digest);
            f.digest.add(rowDigest);
            if (wholeOf(r.Value(own)) == 1) {
                f.own = true;
                f.ownDigest.add(rowDigest);
            }
            if (perLine) {
                f.invCode.add(r.Value(invCode));
                f.invName.add(r.Value(invName));
            }
            if (currency >= 0)
                f.currency.add(r.Value(currency));
            if (dated >= 0)
                f.dated.add(r.Value(dated));
            item.amount += r.Amount(amount);
            item.balance += r.Amount(balance);
        }
        closeCounterparty();
    }

    // Whether the engine must group every item; else the counterparties
    // whose items are the engine's, as their rows spell them.
    bool all() const { return m_all; }
    QStringList undecided() const { return m_undecidedCodes; }

private:
    enum class Verdict { Kept, Dropped, Undecided };

    // The item of a row's key: the last row's or a new one, as an item's
    // rows come together.
    Fold &foldOf(const Key &key)
    {
        if (m_current >= 0) {
            const Fold &last = m_folds[m_current];
            if (key.sameItem(last.key)) {
                m_undecided = m_undecided || !key.spelledAs(last.key);
                return m_folds[m_current];
            }
            if (!sameNoCase(key.text[Key::DwCode], last.key.text[Key::DwCode]))
                closeCounterparty();
        }
        m_current = qsizetype(m_folds.size());
        Fold &f = m_folds.emplace_back();
        f.key = key;
        f.item.dwCode = key.text[Key::DwCode];
        f.item.type = key.text[Key::Type];
        f.item.vouchId = key.text[Key::VouchId];
        f.item.sign = key.text[Key::Sign];
        f.item.iFlag = key.iFlag;
        if (!key.nullLine)
            f.item.invId = QString::number(key.line);
        // A Null key groups with other Nulls wherever they stand: the
        // engine decides; without a counterparty, it decides every item
        // (SQLite sorts Nulls first: no item has gone to the sink yet).
        m_undecided = m_undecided || key.nullText;
        m_all = m_all || key.nullDwCode;
        return f;
    }

    void closeCounterparty()
    {
        for (Fold &f : m_folds) {
            if (m_undecided || m_all)
                break;
            switch (verdict(f)) {
            case Verdict::Dropped:
                f.dropped = true;
                continue;
            case Verdict::Undecided:
                m_undecided = true;
                continue;
            case Verdict::Kept:
                break;
            }
        }
        if (m_undecided && !m_all) {
            m_undecidedCodes << m_folds.front().key.text[Key::DwCode];
        } else if (!m_all) {
            for (Fold &f : m_folds) {
                if (f.dropped)
                    continue;
                Item &item = f.item;
                item.deptCode = std::move(f.dept.value);
                item.person = std::move(f.person.value);
                item.payCode = std::move(f.payCode.value);
                item.digest = std::move((f.own ? f.ownDigest : f.digest).value);
                item.invCode = std::move(f.invCode.value);
                item.invName = std::move(f.invName.value);
                m_sink(std::move(item));
            }
        }
        m_folds.clear();
        m_current = -1;
        m_undecided = false;
    }

    // What the grouping does with the item, where its rows decide it: the
    // conditions on the group, then the largest texts.
    Verdict verdict(const Fold &f) const
    {
        // A red item's balance is the same sum negated: zero either way.
        if (m_filter.kind != Kind::All && f.item.balance.isZero())
            return Verdict::Dropped;
        // The latest date is by the day when every dated row is.
        if (m_filter.datedBy.isValid() && (f.dated.failed || !f.dated.passed))
            return Verdict::Dropped;
        if (!m_filter.exchName.isEmpty()) {
            if (!f.currency.passed)
                return Verdict::Dropped;
            if (f.currency.failed)
                return Verdict::Undecided;      // the largest currency decides
        }
        const SameText &digest = f.own ? f.ownDigest : f.digest;
        if (f.dept.differs || f.person.differs || f.payCode.differs || digest.differs || f.invCode.differs
            || f.invName.differs)
            return Verdict::Undecided;
        return Verdict::Kept;
    }

    const Filter &m_filter;
    const std::function<void(Item &&)> &m_sink;
    // The counterparty being read: its items so far, the last row's, and
    // whether the engine must group them.
    std::vector<Fold> m_folds;
    qsizetype m_current = -1;
    bool m_undecided = false;
    QStringList m_undecidedCodes;
    bool m_all = false;
};

} // namespace

ItemColumns::ItemColumns(const KdReader &r, Grain grain)
    : m_dwCode(r.FieldIndex(QStringLiteral("cDwCode"))), m_type(r.FieldIndex(QStringLiteral("cVouchType"))),
      m_vouchId(r.FieldIndex(QStringLiteral("cVouchID"))), m_sign(r.FieldIndex(QStringLiteral("cSign"))),
      m_iFlag(r.FieldIndex(QStringLiteral("iFlag"))), m_date(r.FieldIndex(QStringLiteral("dVouchDate"))),
      m_dueFrom(r.FieldIndex(QStringLiteral("dDueFrom"))), m_dept(r.FieldIndex(QStringLiteral("cDeptCode"))),
      m_person(r.FieldIndex(QStringLiteral("cPerson"))), m_digest(r.FieldIndex(QStringLiteral("cDigest"))),
      m_payCode(r.FieldIndex(QStringLiteral("cPayCode"))), m_amount(r.FieldIndex(QStringLiteral("iAmount_f"))),
      m_balance(r.FieldIndex(QStringLiteral("iRAmount_f")))
{
    if (grain == Grain::Line) {
        m_invCode = r.FieldIndex(QStringLiteral("cInvCode"));
        m_invName = r.FieldIndex(QStringLiteral("cInvName"));
        m_invId = r.FieldIndex(QStringLiteral("iBVid"));
    }
}

Item ItemColumns::item(const KdReader &r) const
{
    Item item;
    item.dwCode = r.Text(m_dwCode);
    item.type = r.Text(m_type);
    item.vouchId = r.Text(m_vouchId);
    item.sign = r.Text(m_sign);
    if (m_invId >= 0) {
        item.invCode = r.Text(m_invCode);
        item.invName = r.Text(m_invName);
        item.invId = r.Text(m_invId);
    }
    item.iFlag = r.Int(m_iFlag);
    item.date = r.Date(m_date);
    item.dueFrom = r.Date(m_dueFrom);
    item.deptCode = r.Text(m_dept);
    item.person = r.Text(m_person);
    item.digest = r.Text(m_digest);
    item.payCode = r.Text(m_payCode);
    item.amount = r.Amount(m_amount);
    item.balance = r.Amount(m_balance);
    return item;
}

void readItems(KdDatabase &db, const Filter &filter, const std::function<void(Item &&)> &sink, QStringList *groupedByEngine)
{
    // PostgreSQL gives the rows in the order of the items only through a
    // sort on citext, which costs more than its grouping; there the engine
    // groups every item, its texts tested byte for byte first.
    bool all = filter.grain == Grain::Balance || db.Engine() == SqlEngine::PostgreSQL;
    QStringList undecided;
    if (!all) {
        Folder folder(filter, sink);
        const Query rows = rowsOf(filter);
        KdReader r = db.Query(rows.sql, rows.params);
        folder.read(r);
        all = folder.all();
        undecided = folder.undecided();
    }
    if (groupedByEngine)
        *groupedByEngine = all ? QStringList{QStringLiteral("*")} : undecided;
    if (!all && undecided.isEmpty())
        return;
    Filter rest = filter;
    if (!all) {
        rest.dwCode.clear();
        rest.dwCodes = undecided;
    }
    rest.withNames = rest.withLookups = rest.withTypeName = false;
    rest.withDueFrom = true;
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    // PostgreSQL would hash the items: megabytes for a long list, claimed
    // anew by the server for every statement, and no item comes before the
    // last row is read. Grouped in the order of the ledger's index they take
    // no memory and come as they are made. The settings hold to the end of
    // the transaction, so only in one of our own.
    std::optional<KdReportTransaction> inIndexOrder;
    if (pg && db.TransLevel() == 0)
        inIndexOrder.emplace(db, KdPlan::IndexOrder);
    const Query q = grouped(rest, TextMatch{pg}, true, inIndexOrder.has_value());
    {
        KdReader r = db.Query(q.sql, q.params);
        const ItemColumns columns(r, rest.grain);
        while (r.Next())
            sink(columns.item(r));
    }
    if (inIndexOrder)
        inIndexOrder->commit();
}

} // namespace OpenItems
