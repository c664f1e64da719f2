/*
 * Turns a QueryListStatement into keyset-paged SQL, reads its rows as display cell texts, and
 * totals its four money columns either row by row or in one aggregate statement. page() checks the
 * view against QueryViewNames and each field and order term against plain patterns before any of
 * them is spliced into SQL. The order always ends with iID, and every order column is selected
 * again under an alias qlKeyN that KeysetPages reads as the row key. QueryListReader wraps
 * KeysetPages around its own copy of the statement; RunQueryList builds on it, and
 * FindQueryVoucher looks up a ledger voucher.
 */
#include "documents/querylist.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/invoicelines.h"
#include "kit/kderror.h"
#include "kit/kdvalues.h"

#include <QRegularExpression>

namespace {

bool plainName(const QString &name)
{
    // Built once; a plain identifier only: a letter or underscore, then letters, digits or
    // underscores.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

bool plainOrder(const QString &order)
{
    // Exactly one space between column and direction, so orderTerms can split on a single space;
    // "x  ASC" or a trailing space fails.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]* (ASC|DESC)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return plain.match(order).hasMatch();
}

QString cellText(const QString &field, const QVariant &value)
{
    // Null gives "" before any formatting, so a missing amount does not read as 0.00.
    if (value.isNull())
        return QString();
    if (QueryTotalFields().contains(field, Qt::CaseInsensitive))
        return Money::fromVariant(value).toGroupedString(2);
    if (field.compare(QLatin1String("iExchRate"), Qt::CaseInsensitive) == 0)
        return QString::number(value.toDouble(), 'f', 8);
    // Dates and date-times both show the date part only.
    if (value.metaType().id() == QMetaType::QDate || value.metaType().id() == QMetaType::QDateTime)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return KdValues::text(value);
}

} // namespace

namespace {

// The order's terms, the row's id last.
QList<KeysetTerm> orderTerms(const QStringList &orderBy)
{
    QList<KeysetTerm> terms;
    for (const QString &order : orderBy) {
        // Relies on plainOrder having passed: "dVouchDate DESC" splits into {"dVouchDate", "DESC"}
        // and gives a descending term; any other direction ascends.
        const QStringList parts = order.split(QLatin1Char(' '));
        terms.append({parts.first(), parts.last().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0});
    }
    // iID ascending makes the key unique, so rows with equal order values keep one place between
    // pages.
    terms.append({QStringLiteral("iID"), false});
    return terms;
}

QString keyAlias(int i)
{
    return QStringLiteral("qlKey%1").arg(i);
}

} // namespace

KeysetPages::Statement QueryListStatement::page(const QVariantList &after, int limit, bool nullsFirst) const
{
    // The view is checked before it is spliced into the FROM clause, and every field and order
    // term is checked the same way below.
    KdDatabase::checkedName(view, QueryViewNames());
    if (fields.isEmpty())
        throw KdError(QStringLiteral("栏目设置中没有栏目。"));
    for (const QString &field : fields)
        if (!plainName(field))
            throw KdError(QStringLiteral("栏目设置中的字段名不合法：%1").arg(field));
    for (const QString &order : orderBy)
        if (!plainOrder(order))
            throw KdError(QStringLiteral("栏目设置中的排序不合法：%1").arg(order));
    const QList<KeysetTerm> terms = orderTerms(orderBy);
    QStringList select = fields;
    QStringList order;
    // Example: orderBy {"dVouchDate DESC"} adds "dVouchDate AS qlKey0, iID AS qlKey1" after the
    // fields and orders "dVouchDate DESC, iID ASC"; the key columns come after the fields so field
    // i stays column i for next().
    for (int i = 0; i < terms.size(); ++i) {
        select << terms.at(i).column + QStringLiteral(" AS ") + keyAlias(i);
        order << terms.at(i).column + (terms.at(i).descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    }
    KeysetPages::Statement s;
    s.params = filter.params;
    QString where = filter.where.trimmed();
    if (!after.isEmpty()) {
        static const QString kWhere = QStringLiteral("WHERE");
        // With a key, the filter must be empty or start with WHERE, since that word is cut off so
        // the rest can be wrapped in parentheses and joined with the key condition.
        if (!where.isEmpty() && !where.startsWith(kWhere, Qt::CaseInsensitive))
            throw KdError(QStringLiteral("查询条件不合法。"));
        // KeysetAfter appends its values to s.params after the filter's values, matching the order
        // of the "?" marks in where.
        const QString later = KeysetAfter(terms, after, nullsFirst, s.params);
        where = where.isEmpty() ? kWhere + QStringLiteral(" ") + later
                                : QStringLiteral("WHERE (%1) AND (%2)").arg(where.mid(kWhere.size()).trimmed(), later);
    }
    const QString orderText = QStringLiteral(" ORDER BY ") + order.join(QLatin1String(", "));
    if (!where.isEmpty())
        where.prepend(QLatin1Char(' '));
    s.sql = QStringLiteral("SELECT ") + select.join(QLatin1String(", ")) + QStringLiteral(" FROM ") + view;
    // No limit: the whole result in one statement, with no LIMIT value bound.
    if (limit <= 0) {
        s.sql += where + orderText;
        return s;
    }
    // The page's rows are found first by their order and filter columns
    // alone; the rest of a row (sums over its lines, its voucher) is read
    // for the rows of the page only.
    s.sql += QStringLiteral(" WHERE iID IN (SELECT iID FROM %1%2%3 LIMIT ?)").arg(view, where, orderText) + orderText;
    s.params << limit;
    return s;
}

QStringList QueryListStatement::keyColumns() const
{
    QStringList keys;
    // The <= yields one alias more than orderBy has, for the iID term that orderTerms appends.
    for (int i = 0; i <= orderBy.size(); ++i)
        keys << keyAlias(i);
    return keys;
}

QString QueryListStatement::sql() const
{
    // Builds an unpaged statement; this also runs page()'s checks.
    return page({}, 0, true).sql;
}

const QStringList &QueryTotalFields()
{
    // The index t encodes the column: even t is foreign currency, t below 2 is the amount and
    // above is the open amount; totalSums relies on this.
    static const QStringList fields{QStringLiteral("iAmount_f"), QStringLiteral("iAmount"),
                                    QStringLiteral("iRAmount_f"), QStringLiteral("iRAmount")};
    return fields;
}

namespace {

// Where each total field stands among the statement's fields; -1 if not.
void findTotalFields(const QStringList &fields, int (&index)[4])
{
    // First case-insensitive match; -1 stays when the field is not shown.
    for (int t = 0; t < 4; ++t) {
        index[t] = -1;
        for (int i = 0; i < fields.size() && index[t] < 0; ++i)
            if (fields.at(i).compare(QueryTotalFields().at(t), Qt::CaseInsensitive) == 0)
                index[t] = i;
    }
}

} // namespace

// m_statement is declared before m_pages, so it is already built when the lambda copies it;
// whether NULLs sort first is fixed here by the engine, true only for SQLite.
QueryListReader::QueryListReader(const EngineContext &ctx, QueryListStatement statement, int pageRows,
                                 QVariantList after)
    : m_statement(std::move(statement)),
      m_pages(ctx.db,
              [s = m_statement, nullsFirst = ctx.db.Engine() == SqlEngine::SQLite](const QVariantList &key, int limit) {
                  return s.page(key, limit, nullsFirst);
              },
              m_statement.keyColumns(), pageRows, std::move(after))
{
    findTotalFields(m_statement.fields, m_totalIndex);
}

bool QueryListReader::next(QStringList &cells)
{
    if (!m_pages.next())
        return false;
    cells.clear();
    // Only the fields become cells; the key columns after them are not shown.
    for (int i = 0; i < m_statement.fields.size(); ++i)
        cells << cellText(m_statement.fields.at(i), m_pages.row().Value(i));
    return true;
}

Money QueryListReader::total(int t) const
{
    // Reads the current row, so it is meaningful only after next() returned true.
    return m_totalIndex[t] < 0 ? Money() : Money::fromVariant(m_pages.row().Value(m_totalIndex[t]));
}

QueryListTotals RunQueryList(const EngineContext &ctx, const QueryListStatement &statement,
                             const std::function<bool(const QStringList &cells)> &row)
{
    QueryListTotals totals;
    // A page size of 0 reads every row in one statement.
    QueryListReader reader(ctx, statement, 0);
    for (QStringList cells; reader.next(cells);) {
        // The row is counted and summed before the sink can stop, so the stopping row is part of
        // the totals.
        for (int t = 0; t < 4; ++t)
            totals.sums[t] += reader.total(t);
        ++totals.count;
        if (!row(cells)) {
            totals.stopped = true;
            break;
        }
    }
    return totals;
}

namespace {

// The sums of the total fields the statement shows, as columns named
// after them, over the rows that pass. An invoice's amounts are sums over
// its lines: their totals are summed over the lines of the invoices that
// pass in one join rather than invoice by invoice.
QString totalSums(const QueryListStatement &s, const int (&index)[4], QVariantList &params)
{
    const auto invoiceView = [&](bool receivables) {
        return s.view.compare(QueryViewName(QueryKind::Invoices, receivables), Qt::CaseInsensitive) == 0;
    };
    const bool invoices = invoiceView(false) || invoiceView(true);
    QStringList sums;
    for (int t = 0; t < 4; ++t) {
        if (index[t] < 0)
            continue;
        QString expression = QueryTotalFields().at(t);
        if (invoices) {
            // The line table and its column names come from the side's InvoiceLineColumns.
            const InvoiceLineColumns &l = InvoiceLineColumnsOf(invoiceView(true));
            const QString amount = QStringLiteral("l.") + QLatin1String(t % 2 == 0 ? l.iAmount_f : l.iAmount);
            const QString paid = QStringLiteral("l.") + QLatin1String(t % 2 == 0 ? l.paid_f : l.paid);
            // Example t = 2 (iRAmount_f): even, so foreign columns; not below 2, so "l.amount -
            // COALESCE(l.paid, 0)", with a NULL paid counted as 0.
            expression = t < 2 ? amount : QStringLiteral("%1 - COALESCE(%2, 0)").arg(amount, paid);
        }
        sums << QStringLiteral("SUM(%1) AS %2").arg(expression, QueryTotalFields().at(t));
    }
    // Counts the heads that pass; used alone when no total field is shown, giving the count in
    // column 0.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + s.view + s.filter.where;
    params = s.filter.params;
    if (sums.isEmpty())
        return count;
    // Other views: count and sums in one pass over the view itself.
    if (!invoices)
        return QStringLiteral("SELECT COUNT(*) AS nCount, %1 FROM %2%3").arg(sums.join(QLatin1String(", ")), s.view, s.filter.where);
    const InvoiceLineColumns &l = InvoiceLineColumnsOf(invoiceView(true));
    // The filter's values are bound twice: first for the count subquery, which comes first in the
    // select list, then for the IN subquery.
    params += s.filter.params;
    // Sums run over the lines of the passing heads, while the count is of heads, so a head without
    // lines counts but adds nothing.
    return QStringLiteral("SELECT (%1) AS nCount, %2 FROM %3 l WHERE l.%4 IN (SELECT iID FROM %5%6)")
        .arg(count, sums.join(QLatin1String(", ")), QLatin1String(l.lines), QLatin1String(l.key), s.view, s.filter.where);
}

} // namespace

QueryListTotals QueryListAggregate(const EngineContext &ctx, const QueryListStatement &statement)
{
    // The text is discarded; the call is made so that a bad view, field or order throws before
    // totalSums splices them.
    statement.sql();   // the names checked
    int index[4];
    findTotalFields(statement.fields, index);
    QVariantList params;
    const QString sql = totalSums(statement, index, params);
    KdReader r = ctx.db.Query(sql, params);
    QueryListTotals totals;
    // No row leaves all totals zero; column 0 is the count in every form of the statement.
    if (r.Next()) {
        totals.count = int(KdValues::whole(r.Value(0)));
        for (int t = 0; t < 4; ++t)
            if (index[t] >= 0)
                totals.sums[t] = Money::fromVariant(r.Value(QueryTotalFields().at(t)));
    }
    return totals;
}

QString QueryTotalText(const Money &sum)
{
    // A zero sum shows as an empty cell.
    return sum == Money() ? QString() : sum.toGroupedString(2);
}

std::optional<QString> FindQueryVoucher(const EngineContext &ctx, const QString &pzNum, const QString &outBillDate)
{
    // Split at the first dash: "记-12" gives sign "记" and number 12; no dash or a non-numeric rest
    // gives no voucher.
    const int dash = pzNum.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return std::nullopt;
    bool ok = false;
    const int number = pzNum.mid(dash + 1).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    QString sql = QStringLiteral("SELECT coutno_id FROM GL_accvouch WHERE csign = ? AND ino_id = ?");
    QVariantList params{pzNum.left(dash).trimmed(), number};
    // The date narrows the match only when TypedDate reads a valid date.
    const QDate date = TypedDate(outBillDate);
    if (date.isValid()) {
        sql += QStringLiteral(" AND doutbilldate = ?");
        params << date;
    }
    // When several rows match, the one with the lowest i_id wins.
    const QVariant id = ctx.db.Scalar(sql + QStringLiteral(" ORDER BY i_id LIMIT 1"), params);
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return KdValues::text(id);
}
