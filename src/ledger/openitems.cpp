#include "ledger/openitems.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QStringList>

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

// The condition of a kind on the document type, or empty.
QString kindCondition(const Side &side, Kind kind)
{
    const QString invoices = QStringLiteral("a.cCoVouchType IN ") + QLatin1String(side.invoices);
    const QString documents = QStringLiteral("a.cCoVouchType LIKE ") + QLatin1String(side.documents);
    const QString settlements = QStringLiteral("a.cCoVouchType LIKE '4%'");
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

Query select(const Filter &filter)
{
    const Side &side = sideOf(filter.side);
    const bool perLine = filter.grain == Grain::Line;
    const auto column = [&](const char *name) {
        const QString c = QLatin1String(name);
        return amount(filter.local ? c.chopped(2) : c);     // iCAmount_f -> iCAmount
    };
    const QString mine = column(side.own), theirs = column(side.other);

    // Every condition on the ledger's own columns stands before the
    // grouping, the counterparty first: it is what the index leads with.
    QStringList where{QStringLiteral("a.iFlag < 3"), QStringLiteral("a.cFlag = '%1'").arg(QLatin1String(side.flag))};
    QStringList having;
    Query query;
    if (!filter.dwCode.isEmpty()) {
        where << QStringLiteral("a.cDwCode = ?");
        query.params << filter.dwCode;
    } else if (!filter.dwCodes.isEmpty()) {
        where << QStringLiteral("a.cDwCode IN (%1)").arg(KdPlaceholders(filter.dwCodes.size()));
        for (const QString &code : filter.dwCodes)
            query.params << code;
    }
    if (!filter.vouchType.isEmpty() || !filter.vouchId.isEmpty()) {
        where << QStringLiteral("a.cCoVouchType = ?") << QStringLiteral("a.cCoVouchID = ?");
        query.params << filter.vouchType << filter.vouchId;
    }
    if (filter.bookedBy.isValid()) {
        where << (filter.byVouchDate ? QStringLiteral("a.dVouchDate <= ?") : QStringLiteral("a.dRegDate <= ?"));
        query.params << filter.bookedBy;
    }
    if (!filter.sign.isEmpty()) {
        if (filter.grain == Grain::Balance)
            having << QStringLiteral("MAX(a.cSign) = ?");
        else
            where << QStringLiteral("a.cSign = ?");
        query.params << filter.sign;
    }
    if (filter.withoutRecoveries)
        where << QStringLiteral("COALESCE(a.cProcStyle, '') <> '9H'");
    const QString kind = kindCondition(side, filter.kind);
    if (!kind.isEmpty())
        where << kind;
    // The currency of an item is the largest of its rows (an exchange
    // difference row carries the local one), so it is tested on the group.
    if (!filter.exchName.isEmpty()) {
        having << QStringLiteral("UPPER(MAX(a.cexch_name)) = UPPER(?)");
        query.params << filter.exchName;
    }
    // An item's date is its latest row's.
    const QString itemDate = QStringLiteral("MAX(a.dVouchDate)");
    if (filter.datedBy.isValid()) {
        having << itemDate + QStringLiteral(" <= ?");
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
            << Column{QStringLiteral("cexch_name"), QStringLiteral("MAX(a.cexch_name)"), {}}
            << Column{QStringLiteral("iAmount_f"), QStringLiteral("{amount}"), {}}
            << Column{QStringLiteral("iRAmount_f"), QStringLiteral("{balance}"), {}}
            << Column{QStringLiteral("cPayCode"), QStringLiteral("MAX(a.cPayCode)"), {}}
            << Column{QStringLiteral("iFlag"), QStringLiteral("{iflag}"), {}}
            << Column{QStringLiteral("cFlag"), QStringLiteral("MAX(a.cFlag)"), {}}
            << Column{QStringLiteral("cSSName"), {}, names ? QStringLiteral("s.cSSName") : QString()}
            << Column{QStringLiteral("dExpireDate"), {},
                      filter.withLookups ? QStringLiteral("AddDays(g.dDueFrom, COALESCE(p.iPayCreDays, 0))") : QString()};
    // What only the look-ups and the caller need of the rows.
    QList<Column> helpers;
    if (names)
        helpers << Column{QStringLiteral("cSSCode"), QStringLiteral("MAX(a.cSSCode)"), {}};
    const Column dueFrom{QStringLiteral("dDueFrom"), QStringLiteral("MIN(a.dVouchDate)"), {}};
    helpers << dueFrom;

    const QString rows = QStringLiteral(" FROM Ap_Detail a%1 WHERE %2 GROUP BY a.cDwCode, a.cCoVouchType, a.cCoVouchID{group}%3%4")
                             .arg(perLine ? QStringLiteral(" LEFT JOIN Inventory c ON a.cInvCode = c.cInvCode") : QString(),
                                  where.join(QLatin1String(" AND ")), perLine ? QStringLiteral(", a.iBVid") : QString(),
                                  having.isEmpty() ? QString() : QStringLiteral(" HAVING ") + having.join(QLatin1String(" AND ")));
    QStringList selected;
    if (!filter.withTypeName && !names && !filter.withLookups) {
        // Nothing to look up: the grouping is the statement, without a
        // layer that would copy every value once more.
        for (const Column &c : std::as_const(columns))
            selected << (c.inner.isEmpty() ? QStringLiteral("NULL") : c.inner) + QStringLiteral(" AS ") + c.name;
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
    // A whole document: its rows of every kind and sign in one balance.
    const bool whole = filter.grain == Grain::Balance;
    const QString plainAmount = QStringLiteral("SUM(%1)").arg(mine);
    const QString plainBalance = QStringLiteral("SUM(%1 - %2)").arg(mine, theirs);
    // A branch the filter rules out (the other sign, settlements in a kind
    // without them) is left out: fewer sums per item, the same values.
    const bool signKnown = !whole && !filter.sign.isEmpty();
    const bool red = signKnown && filter.sign.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
    QStringList amountCases;
    if (!signKnown)
        amountCases << QStringLiteral("WHEN a.cSign = 'F' THEN -%1").arg(plainAmount);
    if (takesSettlements(filter.kind))
        amountCases << QStringLiteral("WHEN a.cCoVouchType = '%1' THEN -SUM(CASE WHEN %2 > 0 THEN %2 ELSE 0 END)")
                           .arg(QLatin1String(side.against), theirs);
    const QString redBalance = QStringLiteral("SUM(%1 - %2)").arg(theirs, mine);
    QString itemAmount = amountCases.isEmpty() ? plainAmount
                                               : QStringLiteral("CASE %1 ELSE %2 END").arg(amountCases.join(QLatin1Char(' ')), plainAmount);
    QString itemBalance = QStringLiteral("CASE WHEN a.cSign = 'F' THEN %1 ELSE %2 END").arg(redBalance, plainBalance);
    if (red) {
        itemAmount = QLatin1Char('-') + plainAmount;
        itemBalance = redBalance;
    } else if (signKnown) {
        itemBalance = plainBalance;
    }
    query.sql.replace(QLatin1String("{sign}"), whole ? QStringLiteral("MAX(a.cSign)") : QStringLiteral("a.cSign"))
        .replace(QLatin1String("{digest}"), whole ? QStringLiteral("NULL")
                                                  : QStringLiteral("CASE WHEN a.iFlag = 1 THEN '税款'"
                                                                 " WHEN MAX({own}) = 1 THEN MAX(CASE WHEN {own} = 1 THEN a.cDigest END)"
                                                                 " ELSE MAX(a.cDigest) END"))
        // A payment (a receipt on receivables) books against the side: its
        // amount is what it booked in the other column, signed as its
        // balance; what later takes it up stands there negated.
        .replace(QLatin1String("{amount}"), whole ? plainAmount : itemAmount)
        .replace(QLatin1String("{balance}"), whole ? plainBalance : itemBalance)
        .replace(QLatin1String("{iflag}"), whole ? QStringLiteral("MIN(a.iFlag)") : QStringLiteral("a.iFlag"))
        .replace(QLatin1String("{group}"), whole ? QString() : QStringLiteral(", a.iFlag, a.cSign"))
        // The document's own rows give its digest, even a blank one: a
        // write-off row's "核销" is not the document's.
        .replace(QLatin1String("{own}"), QStringLiteral("CASE WHEN a.cVouchType = a.cCoVouchType AND a.cVouchID = a.cCoVouchID"
                                                        " THEN 1 ELSE 0 END"));
    return query;
}

QString viewBody(const QString &side, Grain grain)
{
    Filter filter;
    filter.side = side;
    filter.grain = grain;
    return select(filter).sql;
}

} // namespace OpenItems
