#include "documents/querylist.h"

#include "common/enginecontext.h"
#include "kit/kderror.h"
#include "kit/kdvalues.h"

#include <QRegularExpression>

namespace {

bool plainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

bool plainOrder(const QString &order)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]* (ASC|DESC)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return plain.match(order).hasMatch();
}

QString cellText(const QString &field, const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (QueryTotalFields().contains(field, Qt::CaseInsensitive))
        return Money::fromVariant(value).toGroupedString(2);
    if (field.compare(QLatin1String("iExchRate"), Qt::CaseInsensitive) == 0)
        return QString::number(value.toDouble(), 'f', 8);
    if (value.metaType().id() == QMetaType::QDate || value.metaType().id() == QMetaType::QDateTime)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return KdValues::text(value);
}

} // namespace

QString QueryListStatement::sql() const
{
    KdDatabase::checkedName(view, QueryViewNames());
    if (fields.isEmpty())
        throw KdError(QStringLiteral("栏目设置中没有栏目。"));
    for (const QString &field : fields)
        if (!plainName(field))
            throw KdError(QStringLiteral("栏目设置中的字段名不合法：%1").arg(field));
    for (const QString &order : orderBy)
        if (!plainOrder(order))
            throw KdError(QStringLiteral("栏目设置中的排序不合法：%1").arg(order));
    QString text = QStringLiteral("SELECT ") + fields.join(QLatin1String(", ")) + QStringLiteral(" FROM ") + view
        + filter.where;
    if (!orderBy.isEmpty())
        text += QStringLiteral(" ORDER BY ") + orderBy.join(QLatin1String(", "));
    return text;
}

const QStringList &QueryTotalFields()
{
    static const QStringList fields{QStringLiteral("iAmount_f"), QStringLiteral("iAmount"),
                                    QStringLiteral("iRAmount_f"), QStringLiteral("iRAmount")};
    return fields;
}

QueryListTotals RunQueryList(const EngineContext &ctx, const QueryListStatement &statement,
                             const std::function<bool(const QStringList &cells)> &row)
{
    QueryListTotals totals;
    int totalIndex[4];
    for (int t = 0; t < 4; ++t)
        totalIndex[t] = statement.fields.indexOf(QueryTotalFields().at(t), 0);
    for (int t = 0; t < 4; ++t)
        if (totalIndex[t] < 0)
            for (int i = 0; i < statement.fields.size(); ++i)
                if (statement.fields.at(i).compare(QueryTotalFields().at(t), Qt::CaseInsensitive) == 0)
                    totalIndex[t] = i;
    KdReader r = ctx.db.Query(statement.sql(), statement.filter.params);
    QStringList cells;
    while (r.Next()) {
        cells.clear();
        for (int i = 0; i < statement.fields.size(); ++i)
            cells << cellText(statement.fields.at(i), r.Value(i));
        for (int t = 0; t < 4; ++t)
            if (totalIndex[t] >= 0)
                totals.sums[t] += Money::fromVariant(r.Value(totalIndex[t]));
        ++totals.count;
        if (!row(cells)) {
            totals.stopped = true;
            break;
        }
    }
    return totals;
}

QString QueryTotalText(const Money &sum)
{
    return sum == Money() ? QString() : sum.toGroupedString(2);
}

std::optional<QString> FindQueryVoucher(const EngineContext &ctx, const QString &pzNum, const QString &outBillDate)
{
    const int dash = pzNum.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return std::nullopt;
    bool ok = false;
    const int number = pzNum.mid(dash + 1).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    QString sql = QStringLiteral("SELECT coutno_id FROM GL_accvouch WHERE csign = ? AND ino_id = ?");
    QVariantList params{pzNum.left(dash).trimmed(), number};
    const QDate date = QDate::fromString(outBillDate.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (date.isValid()) {
        sql += QStringLiteral(" AND doutbilldate = ?");
        params << date;
    }
    const QVariant id = ctx.db.Scalar(sql + QStringLiteral(" ORDER BY i_id LIMIT 1"), params);
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return KdValues::text(id);
}
