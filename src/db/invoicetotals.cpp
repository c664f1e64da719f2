#include "db/invoicetotals.h"

#include "common/invoicelines.h"
#include "kit/kddatabase.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace Schema {

namespace {

struct Tables
{
    QString head, lines, key;
    QStringList lineColumns;   // the four summed columns of the lines
    QStringList headColumns;   // the head's four sums, in the same order

    explicit Tables(bool receivables)
    {
        const InvoiceLineColumns &t = InvoiceLineColumnsOf(receivables);
        head = QLatin1String(t.head);
        lines = QLatin1String(t.lines);
        key = QLatin1String(t.key);
        for (const char *column : {t.iAmount_f, t.iAmount, t.paid_f, t.paid})
            lineColumns << QLatin1String(column);
        for (const char *column : {InvoiceHeadTotals::iAmount_f, InvoiceHeadTotals::iAmount,
                                   InvoiceHeadTotals::paid_f, InvoiceHeadTotals::paid})
            headColumns << QLatin1String(column);
    }

    // A trigger's name; SQLite's share one namespace in the file.
    QString trigger(const QString &table, const char *event) const
    {
        return (table + QStringLiteral("_totals_") + QLatin1String(event)).toLower();
    }

    // The heads that pass `heads` given the sums of their lines. A head
    // without lines gets 0: the sums are never Null.
    QString updateHeads(const QString &heads) const
    {
        QStringList sums;
        for (const QString &column : lineColumns)
            sums << QStringLiteral("COALESCE(SUM(l.%1), 0)").arg(column);
        return QStringLiteral("UPDATE %1 SET (%2) = (SELECT %3 FROM %4 l WHERE l.%5 = %1.%5)%6")
            .arg(head, headColumns.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")), lines, key,
                 heads.isEmpty() ? QString() : QStringLiteral(" WHERE ") + heads);
    }

    // A head just written whose sums are not yet its lines': one written
    // after its lines, or copied with sums of its own. Most are written
    // before their lines, with none, and are left as they are.
    QString headAhead(const QString &row) const
    {
        QStringList conditions;
        for (const QString &column : headColumns)
            conditions << QStringLiteral("%1.%2 <> 0").arg(row, column);
        conditions << QStringLiteral("EXISTS (SELECT 1 FROM %1 l WHERE l.%2 = %3.%2)").arg(lines, key, row);
        return conditions.join(QStringLiteral(" OR "));
    }

    // A line's update that changes no sum (its link to a voucher, say)
    // leaves the head alone.
    QStringList changedColumns() const { return QStringList{key} + lineColumns; }
};

QStringList sqliteTriggers(const Tables &t)
{
    const auto trigger = [&](const QString &table, const char *event, const QString &when, const QString &heads) {
        return QStringLiteral("CREATE TRIGGER %1 AFTER %2 BEGIN %3; END")
            .arg(t.trigger(table, event), when.arg(table), t.updateHeads(heads));
    };
    const QString key = t.key;
    return {trigger(t.lines, "add", QStringLiteral("INSERT ON %1"), QStringLiteral("%1 = NEW.%1").arg(key)),
            trigger(t.lines, "remove", QStringLiteral("DELETE ON %1"), QStringLiteral("%1 = OLD.%1").arg(key)),
            trigger(t.lines, "change", QStringLiteral("UPDATE OF %1 ON %2").arg(t.changedColumns().join(QStringLiteral(", "))),
                    QStringLiteral("%1 IN (OLD.%1, NEW.%1)").arg(key)),
            trigger(t.head, "add", QStringLiteral("INSERT ON %1 WHEN ") + t.headAhead(QStringLiteral("NEW")),
                    QStringLiteral("%1 = NEW.%1").arg(key))};
}

// Rows added or removed by a statement are taken together, as a bulk load
// adds them; a changed line one at a time, as only a change of its sums
// calls the function at all. The functions look tables up in the account's
// own schema whoever calls them.
QStringList postgresTriggers(const Tables &t)
{
    const auto function = [&](const QString &name, const QString &heads) {
        return QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql"
                              " SET search_path FROM CURRENT AS $$ BEGIN %2; RETURN NULL; END $$")
            .arg(name, t.updateHeads(heads));
    };
    const QString linesFunction = t.trigger(t.lines, "of_rows");
    const QString lineFunction = t.trigger(t.lines, "of_line");
    const QString headsFunction = t.trigger(t.head, "of_rows");
    const auto statementTrigger = [&](const QString &table, const char *event, const char *when, const char *rows,
                                      const QString &function) {
        return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 TABLE AS changed FOR EACH STATEMENT"
                              " EXECUTE FUNCTION %5()")
            .arg(t.trigger(table, event), QLatin1String(when), table, QLatin1String(rows), function);
    };
    QStringList distinct;
    for (const QString &column : t.changedColumns())
        distinct << QStringLiteral("OLD.%1 IS DISTINCT FROM NEW.%1").arg(column);
    return {function(linesFunction, QStringLiteral("%1 IN (SELECT c.%1 FROM changed c)").arg(t.key)),
            function(lineFunction, QStringLiteral("%1 IN (OLD.%1, NEW.%1)").arg(t.key)),
            function(headsFunction,
                     QStringLiteral("%1 IN (SELECT c.%1 FROM changed c WHERE %2)").arg(t.key, t.headAhead(QStringLiteral("c")))),
            statementTrigger(t.lines, "add", "INSERT", "NEW", linesFunction),
            statementTrigger(t.lines, "remove", "DELETE", "OLD", linesFunction),
            QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 FOR EACH ROW WHEN (%4) EXECUTE FUNCTION %5()")
                .arg(t.trigger(t.lines, "change"), t.changedColumns().join(QStringLiteral(", ")), t.lines,
                     distinct.join(QStringLiteral(" OR ")), lineFunction),
            statementTrigger(t.head, "add", "INSERT", "NEW", headsFunction)};
}

// The names of the triggers on the side's two tables, lower case.
QStringList existingTriggers(KdDatabase &db, const Tables &t)
{
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    const QString sql = pg ? QStringLiteral("SELECT tgname AS name FROM pg_trigger WHERE NOT tgisinternal"
                                            " AND tgrelid IN (to_regclass(?), to_regclass(?))")
                           : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"
                                            " AND lower(tbl_name) IN (?, ?)");
    QStringList names;
    for (KdReader r = db.Query(sql, {t.head.toLower(), t.lines.toLower()}); r.Next();)
        names << r.Text(QStringLiteral("name")).toLower();
    return names;
}

void keepSide(KdDatabase &db, bool receivables)
{
    const Tables t(receivables);
    // Each trigger by its name and table.
    const QList<std::pair<QString, QString>> wanted{{t.trigger(t.lines, "add"), t.lines},
                                                    {t.trigger(t.lines, "remove"), t.lines},
                                                    {t.trigger(t.lines, "change"), t.lines},
                                                    {t.trigger(t.head, "add"), t.head}};
    const QStringList existing = existingTriggers(db, t);
    const bool complete = std::all_of(wanted.cbegin(), wanted.cend(),
                                      [&](const auto &trigger) { return existing.contains(trigger.first); });
    if (complete)
        return;
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    for (const auto &[name, table] : wanted)
        if (existing.contains(name))
            db.Execute(pg ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table) : QStringLiteral("DROP TRIGGER %1").arg(name));
    for (const QString &statement : pg ? postgresTriggers(t) : sqliteTriggers(t))
        db.Execute(statement);
    db.Execute(t.updateHeads(QString()));
}

} // namespace

void keepInvoiceTotals(KdDatabase &db)
{
    for (const bool receivables : {false, true})
        keepSide(db, receivables);
}

} // namespace Schema
