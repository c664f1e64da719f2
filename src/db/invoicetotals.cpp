#include "db/invoicetotals.h"

#include "common/invoicelines.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdreporttransaction.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>

namespace Schema {

namespace {

// A PostgreSQL setting of the bulk load's transaction: the triggers of added
// rows leave the sums to the load.
constexpr const char *BulkLoadSetting = "qelmar.invoice_sums";
constexpr const char *BulkLoadValue = "bulk";

struct Tables
{
    QString head, lines, key, lineId;
    QStringList lineColumns;   // the four summed columns of the lines
    QStringList headColumns;   // the head's four sums, in the same order

    explicit Tables(bool receivables)
    {
        const InvoiceLineColumns &t = InvoiceLineColumnsOf(receivables);
        head = QLatin1String(t.head);
        lines = QLatin1String(t.lines);
        key = QLatin1String(t.key);
        lineId = QLatin1String(t.lineId);
        for (const char *column : {t.iAmount_f, t.iAmount, t.paid_f, t.paid})
            lineColumns << QLatin1String(column);
        for (const char *column : {InvoiceHeadTotals::iAmount_f, InvoiceHeadTotals::iAmount,
                                   InvoiceHeadTotals::paid_f, InvoiceHeadTotals::paid})
            headColumns << QLatin1String(column);
    }

    // A trigger's or function's name; SQLite's triggers share one
    // namespace in the file.
    QString trigger(const QString &table, const char *event) const
    {
        return (table + QStringLiteral("_totals_") + QLatin1String(event)).toLower();
    }

    // The sums of the lines of the head `row`, in the head's order.
    QString sumsOfLines(const QString &row) const
    {
        QStringList sums;
        for (const QString &column : lineColumns)
            sums << QStringLiteral("COALESCE(SUM(l.%1), 0)").arg(column);
        return QStringLiteral("(SELECT %1 FROM %2 l WHERE l.%3 = %4.%3)")
            .arg(sums.join(QStringLiteral(", ")), lines, key, row);
    }

    // The heads that pass `heads` given the sums of their lines. A head
    // without lines gets 0: the sums are never Null.
    QString updateHeads(const QString &heads) const
    {
        return QStringLiteral("UPDATE %1 SET (%2) = %3%4")
            .arg(head, headColumns.join(QStringLiteral(", ")), sumsOfLines(head),
                 heads.isEmpty() ? QString() : QStringLiteral(" WHERE ") + heads);
    }

    // A head just written whose sums are not its lines': one written after
    // its lines, or copied with sums of its own. A head written before its
    // lines, or by a loader with its lines' sums, is left as it is: it
    // costs a look at its lines by their key, no write.
    QString headAhead(const QString &row) const
    {
        QStringList kept;
        for (const QString &column : headColumns)
            kept << QStringLiteral("%1.%2").arg(row, column);
        return QStringLiteral("(%1) <> %2").arg(kept.join(QStringLiteral(", ")), sumsOfLines(row));
    }

    // The keys of the heads from the key `from` on whose sums are not
    // their lines', in one pass: the heads in key order, each with its
    // lines by their index. Summing the lines first and joining the sums
    // would make the engine index them (SQLite) or hash them on disk
    // (PostgreSQL).
    QString headsOffTheirLines() const
    {
        QStringList kept, summed;
        for (int i = 0; i < lineColumns.size(); ++i) {
            kept << QStringLiteral("h.%1").arg(headColumns.at(i));
            summed << QStringLiteral("COALESCE(SUM(l.%1), 0)").arg(lineColumns.at(i));
        }
        return QStringLiteral("SELECT h.%1 FROM %2 h LEFT JOIN %3 l ON l.%1 = h.%1 WHERE h.%1 >= ?"
                              " GROUP BY h.%1, %4 HAVING (%4) <> (%5)")
            .arg(key, head, lines, kept.join(QStringLiteral(", ")), summed.join(QStringLiteral(", ")));
    }

    // "iLinesAmount_f = iLinesAmount_f + <term of iOriSum>, ...": the head's
    // sums moved by a line's amounts, each given by `term`.
    template<typename Term>
    QString shift(Term term) const
    {
        QStringList sets;
        for (int i = 0; i < headColumns.size(); ++i)
            sets << QStringLiteral("%1 = %1 + %2").arg(headColumns.at(i), term(lineColumns.at(i), i));
        return sets.join(QStringLiteral(", "));
    }
};

// A trigger and the statements that make it: on PostgreSQL its function
// first.
struct Trigger
{
    QString name, table;
    QStringList statements;
};

// A line's amount, Null as 0.
QString amountOf(const QString &row, const QString &column)
{
    return QStringLiteral("COALESCE(%1.%2, 0)").arg(row, column);
}

// Each line written moves its head's sums by its own amounts: no line is
// read again. A line's update that changes no sum (its link to a voucher,
// say) leaves the head alone.
QList<Trigger> sqliteTriggers(const Tables &t)
{
    const auto trigger = [&](const QString &table, const char *event, const QString &when, const QStringList &body) {
        const QString name = t.trigger(table, event);
        return Trigger{name, table,
                       {QStringLiteral("CREATE TRIGGER %1 AFTER %2 BEGIN %3; END")
                            .arg(name, when.arg(table), body.join(QStringLiteral("; ")))}};
    };
    const auto moved = [&](const QString &row, const char *sign) {
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4.%3")
            .arg(t.head, t.shift([&](const QString &column, int) { return QLatin1String(sign) + amountOf(row, column); }),
                 t.key, row);
    };
    QStringList sumsDiffer;
    for (const QString &column : t.lineColumns)
        sumsDiffer << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column);
    const QString changed =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = NEW.%3")
            .arg(t.head,
                 t.shift([](const QString &column, int) {
                     return QStringLiteral("%1 - %2").arg(amountOf(QStringLiteral("NEW"), column),
                                                          amountOf(QStringLiteral("OLD"), column));
                 }),
                 t.key);
    // A settlement sets the settled columns only: one trigger runs for it.
    const auto updateOf = [](const QStringList &columns) {
        return QStringLiteral("UPDATE OF %1 ON %2").arg(columns.join(QStringLiteral(", ")));
    };
    const QString sameInvoice =
        QStringLiteral(" WHEN OLD.%1 IS NEW.%1 AND (%2)").arg(t.key, sumsDiffer.join(QStringLiteral(" OR ")));
    return {trigger(t.lines, "add", QStringLiteral("INSERT ON %1"), {moved(QStringLiteral("NEW"), "")}),
            trigger(t.lines, "remove", QStringLiteral("DELETE ON %1"), {moved(QStringLiteral("OLD"), "-")}),
            trigger(t.lines, "change", updateOf(t.lineColumns) + sameInvoice, {changed}),
            trigger(t.lines, "move", updateOf({t.key}) + QStringLiteral(" WHEN OLD.%1 IS NOT NEW.%1").arg(t.key),
                    {moved(QStringLiteral("OLD"), "-"), moved(QStringLiteral("NEW"), "")}),
            trigger(t.head, "add", QStringLiteral("INSERT ON %1 WHEN ") + t.headAhead(QStringLiteral("NEW")),
                    {t.updateHeads(QStringLiteral("%1 = NEW.%1").arg(t.key))})};
}

// The rows a statement added, removed or changed are taken together, as a
// bulk load or a write-off writes them: each head the statement moved is
// written once, by the net of its lines' amounts, and a statement that
// moved no sum writes none. The functions look tables up in the account's
// own schema whoever calls them.
QList<Trigger> postgresTriggers(const Tables &t)
{
    // The heads and lines are reached by their keys whatever the planner
    // makes of the statistics: it takes a transition table for a few rows
    // and a table loaded since its last analysis for an empty one, and would
    // join them by reading every head (or line) for each statement. A
    // statement over thousands of rows looks dear enough to be compiled,
    // which costs it more than its run: not here.
    const auto function = [&](const QString &name, const QString &body) {
        return QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql"
                              " SET search_path FROM CURRENT SET enable_seqscan = off SET enable_hashjoin = off"
                              " SET enable_mergejoin = off SET jit = off AS $$ BEGIN %2; RETURN NULL; END $$")
            .arg(name, body);
    };
    // A bulk load's own transaction sums the heads it added once, at its end.
    const auto unlessBulkLoad = [](const QString &body) {
        return QStringLiteral("IF current_setting('%1', true) = '%2' THEN RETURN NULL; END IF; %3")
            .arg(QLatin1String(BulkLoadSetting), QLatin1String(BulkLoadValue), body);
    };
    // The amounts of the rows of a transition table, negated for removed rows.
    const auto amounts = [&](const char *rows, const char *sign) {
        QStringList columns{QStringLiteral("r.%1 AS nKey").arg(t.key)};
        for (int i = 0; i < t.lineColumns.size(); ++i)
            columns << QStringLiteral("%1%2 AS a%3")
                           .arg(QLatin1String(sign), amountOf(QStringLiteral("r"), t.lineColumns.at(i)))
                           .arg(i);
        return QStringLiteral("SELECT %1 FROM %2 r").arg(columns.join(QStringLiteral(", ")), QLatin1String(rows));
    };
    const auto netOf = [&](const QStringList &parts) {
        QStringList sums, moves;
        for (int i = 0; i < t.lineColumns.size(); ++i) {
            sums << QStringLiteral("SUM(u.a%1) AS a%1").arg(i);
            moves << QStringLiteral("SUM(u.a%1) <> 0").arg(i);
        }
        return QStringLiteral("UPDATE %1 SET %2 FROM (SELECT u.nKey, %3 FROM (%4) u GROUP BY u.nKey HAVING %5) d"
                              " WHERE %1.%6 = d.nKey")
            .arg(t.head, t.shift([](const QString &, int i) { return QStringLiteral("d.a%1").arg(i); }),
                 sums.join(QStringLiteral(", ")), parts.join(QStringLiteral(" UNION ALL ")),
                 moves.join(QStringLiteral(" OR ")), t.key);
    };
    const QString added = amounts("added", ""), removed = amounts("removed", "-");
    const auto trigger = [&](const QString &table, const char *event, const QString &when, const QString &rows,
                             const QString &body) {
        const QString name = t.trigger(table, event);
        return Trigger{name, table,
                       {function(name, body),
                        QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT"
                                       " EXECUTE FUNCTION %1()")
                            .arg(name, when, table, rows)}};
    };
    return {trigger(t.lines, "add", QStringLiteral("INSERT"), QStringLiteral("NEW TABLE AS added"),
                    unlessBulkLoad(netOf({added}))),
            trigger(t.lines, "remove", QStringLiteral("DELETE"), QStringLiteral("OLD TABLE AS removed"), netOf({removed})),
            trigger(t.lines, "change", QStringLiteral("UPDATE"), QStringLiteral("OLD TABLE AS removed NEW TABLE AS added"),
                    netOf({added, removed})),
            trigger(t.head, "add", QStringLiteral("INSERT"), QStringLiteral("NEW TABLE AS added"),
                    unlessBulkLoad(t.updateHeads(QStringLiteral("%1 IN (SELECT c.%1 FROM added c WHERE %2)")
                                                     .arg(t.key, t.headAhead(QStringLiteral("c"))))))};
}

// What a trigger's stored definition is compared with. PostgreSQL keeps
// the text of neither the trigger nor the function's settings as given:
// the function carries a digest of both as its comment.
QString definitionOf(const Trigger &trigger, bool pg)
{
    if (!pg)
        return trigger.statements.first();
    return QString::fromLatin1(
        QCryptographicHash::hash(trigger.statements.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The side's triggers on its two tables by name, lower case, with their
// stored definitions.
QHash<QString, QString> existingTriggers(KdDatabase &db, const Tables &t)
{
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    const QString sql = pg ? QStringLiteral("SELECT tgname AS name, obj_description(tgfoid, 'pg_proc') AS definition"
                                            " FROM pg_trigger WHERE NOT tgisinternal"
                                            " AND tgrelid IN (to_regclass(?), to_regclass(?))")
                           : QStringLiteral("SELECT name, sql AS definition FROM sqlite_master WHERE type = 'trigger'"
                                            " AND lower(tbl_name) IN (?, ?)");
    QHash<QString, QString> triggers;
    for (KdReader r = db.Query(sql, {t.head.toLower(), t.lines.toLower()}); r.Next();)
        triggers.insert(r.Text(QStringLiteral("name")).toLower(), r.Text(QStringLiteral("definition")));
    return triggers;
}

// Each statement that moves a head's sums writes the head again. Room left
// on its page keeps the new version there: none of the head's indexes is
// written, and the old version is cleared with the page's next read
// instead of waiting for a vacuum.
void leaveRoomOnHeadPages(KdDatabase &db, const Tables &t)
{
    const QString fillFactor = QStringLiteral("fillfactor=85");
    const QVariant options =
        db.Scalar(QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = to_regclass(?)"),
                  {t.head.toLower()});
    if (!options.toString().split(QLatin1Char(',')).contains(fillFactor))
        db.Execute(QStringLiteral("ALTER TABLE %1 SET (%2)").arg(t.head, fillFactor));
}

// Triggers missing or made by an earlier version are replaced by the
// present ones, and every head's sums formed afresh: what an earlier
// trigger kept is not relied on.
void keepSide(KdDatabase &db, bool receivables)
{
    const Tables t(receivables);
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    if (pg)
        leaveRoomOnHeadPages(db, t);
    const QList<Trigger> wanted = pg ? postgresTriggers(t) : sqliteTriggers(t);
    const QHash<QString, QString> existing = existingTriggers(db, t);
    const bool current = std::all_of(wanted.cbegin(), wanted.cend(), [&](const Trigger &trigger) {
        return existing.contains(trigger.name) && existing.value(trigger.name) == definitionOf(trigger, pg);
    });
    if (current)
        return;
    for (const Trigger &trigger : wanted)
        if (existing.contains(trigger.name))
            db.Execute(pg ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(trigger.name, trigger.table)
                          : QStringLiteral("DROP TRIGGER %1").arg(trigger.name));
    for (const Trigger &trigger : wanted) {
        for (const QString &statement : trigger.statements)
            db.Execute(statement);
        if (pg)
            db.Execute(QStringLiteral("COMMENT ON FUNCTION %1() IS '%2'").arg(trigger.name, definitionOf(trigger, true)));
    }
    db.Execute(t.updateHeads(QString()));
}

// The triggers of rows added: those a bulk load stands in for.
QList<Trigger> addTriggers(const Tables &t)
{
    QList<Trigger> adds = sqliteTriggers(t);
    adds.removeIf([&](const Trigger &trigger) { return !trigger.name.endsWith(QLatin1String("_add")); });
    return adds;
}

// On PostgreSQL the triggers stand aside for this transaction alone: other
// sessions go on writing invoices meanwhile. SQLite has one writer: the
// triggers are dropped and made again inside the load's transaction, which
// no one else sees before it commits.
void setBulkLoad(KdDatabase &db, const Tables &t, bool on)
{
    if (db.Engine() == SqlEngine::PostgreSQL) {
        db.Scalar(QStringLiteral("SELECT set_config(?, ?, true)"),
                  {QLatin1String(BulkLoadSetting), on ? QLatin1String(BulkLoadValue) : QLatin1String("")});
        return;
    }
    for (const Trigger &trigger : addTriggers(t)) {
        if (on)
            db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger.name));
        else
            db.Execute(trigger.statements.first());
    }
}

qint64 largestOf(KdDatabase &db, const QString &table, const QString &column)
{
    return db.Scalar(QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(column, table)).toLongLong();
}

} // namespace

void keepInvoiceTotals(KdDatabase &db)
{
    for (const bool receivables : {false, true})
        keepSide(db, receivables);
}

void loadInvoicesInBulk(KdDatabase &db, bool receivables, const std::function<void()> &load)
{
    if (db.TransLevel() == 0)
        throw KdError(QStringLiteral("发票的批量写入须在事务之内。"));
    const Tables t(receivables);
    const qint64 headsBefore = largestOf(db, t.head, t.key);
    const qint64 linesBefore = largestOf(db, t.lines, t.lineId);
    setBulkLoad(db, t, true);
    try {
        load();
    } catch (...) {
        // A caller that goes on in this transaction finds the triggers
        // keeping the sums again; one the server doomed is rolled back.
        try {
            setBulkLoad(db, t, false);
        } catch (const KdError &) {
        }
        throw;
    }
    setBulkLoad(db, t, false);
    // The heads added, and any earlier one a line was added to; only those
    // whose sums are not their lines' are written.
    const QVariant firstLineReached = db.Scalar(
        QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3 > ?").arg(t.key, t.lines, t.lineId), {linesBefore});
    qint64 from = headsBefore + 1;
    if (!firstLineReached.isNull())
        from = qMin(from, firstLineReached.toLongLong());
    // In key order on PostgreSQL too: the tables just loaded have no
    // statistics, and by them the server would hash every line on disk.
    const KdPlanScope inKeyOrder(db, KdPlan::IndexOrder);
    db.Execute(t.updateHeads(QStringLiteral("%1 IN (%2)").arg(t.key, t.headsOffTheirLines())), {from});
}

} // namespace Schema
