/*
 * Lowers the open balance that a posting leaves on a document. UpdateRemain rounds a request to
 * cents and tells a whole-document cut (both amounts exactly 0) from one that merely rounds to 0.
 * It then passes the request by document kind to updateApVouch (Ap_Vouch), updateCloseBill
 * (Ap_CloseBill) or updateInvoice. Invoices go through three steps: ReadCutInvoices loads their
 * lines into CutInvoice sets keyed by CutInvoiceKey, settleInvoice changes the lines in memory and
 * marks them dirty, and writeInvoiceLines writes the dirty ones back. UpdateInvoiceRemains shares
 * one read and one write across a batch, so a refusal midway writes no line.
 */
#include "ledger/posting.h"

#include "ledger/conversion.h"
#include "ledger/cutinvoices.h"
#include "ledger/ledgervalues.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/invoiceheadlocks.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "kit/kdvalues.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>

using LedgerValues::money2;

namespace {


// Logs the not-found stop message and returns false, so that an updater can fail with a single
// return.
bool notFound(EngineContext &ctx)
{
    ctx.messages.add(PostText::NotFound, MsgStyle::Stop);
    return false;
}

// Used when a non-zero request rounds to 0 in both currencies; it stops with a message instead of
// being taken as a whole-document cut.
bool roundsToNothing(EngineContext &ctx)
{
    ctx.messages.add(PostText::RoundsToNothing, MsgStyle::Stop);
    return false;
}

// Cuts a receivable or payable document in Ap_Vouch. Only the first row in cLink order is read and
// updated. A full cut sets the local, foreign and quantity remains to 0 instead of subtracting
// from them.
bool updateApVouch(EngineContext &ctx, RemainRequest &req, int iMode, Money v, Money u, bool full)
{
    KdRecordsetPtr r = ctx.db.OpenRecordset(QStringLiteral("SELECT Auto_ID, bD_C, iRAmount, iRAmount_f, iRAmount_s"
                                                           " FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"
                                                           " ORDER BY cLink"),
                                            {req.cVouchType, req.cVouchID});
    if (r->IsEOF())
        return notFound(ctx);
    const bool debit = r->Bool(QStringLiteral("bD_C"));
    const bool ar = req.cFlag == QLatin1String("AR");
    // In mode 1, a row booked in the column opposite to its side (a credit on AR, a debit on AP)
    // takes the cut with its sign turned, in money and in quantity alike.
    if (iMode == 1 && (ar ? !debit : debit)) {
        v = -v;
        u = -u;
    }
    const qlonglong id = r->Value(QStringLiteral("Auto_ID")).toLongLong();
    Money remain = r->Amount(QStringLiteral("iRAmount")), remain_f = r->Amount(QStringLiteral("iRAmount_f"));
    double remain_s = r->Double(QStringLiteral("iRAmount_s"));
    if (full) {
        remain = remain_f = Money();
        remain_s = 0;
    } else {
        // Quantities are kept to the session's quantity decimals: with iQuanDecDgt 2, a remain of
        // 3.456 is stored as 3.46.
        const double scale = std::pow(10.0, ctx.values().iQuanDecDgt);
        if (req.iAmount_s != 0) {
            // An undo gives back the quantity its row booked: a document cut
            // to 0 has no remaining quantity to scale.
            const double s = iMode == 1 && (ar ? !debit : debit) ? -req.iAmount_s : req.iAmount_s;
            remain_s = std::round((remain_s - s) * scale) / scale;
        } else if (!remain_f.isZero()) {
            remain_s = std::round(remain_s * (1 - u.toDouble() / remain_f.toDouble()) * scale) / scale;
        }
        remain -= v;
        remain_f -= u;
    }
    // The amounts go through money2 and the quantity goes as the rounded double.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Vouch SET iRAmount = ?, iRAmount_f = ?, iRAmount_s = ? WHERE Auto_ID = ?"),
                   {money2(remain), money2(remain_f), remain_s, id});
    // Clearing the side lets a request object that is used again take the session's side, because
    // UpdateRemain fills an empty cFlag.
    req.cFlag.clear();
    return true;
}

// Cuts a receipt or payment in Ap_CloseBill. Here req.cInvCode carries a marker rather than an
// item code: "UnHxYs" leaves cCancelMan as read, "HXYS" keeps the row a prepayment, and "UnHx"
// gives amounts back. Rows of iPayForOther 2 are left out of the read and are updated together
// after the loop.
bool updateCloseBill(EngineContext &ctx, RemainRequest &req, int iMode, Money v, Money u, bool full)
{
    const QString marker = req.cInvCode;
    const QString user = ctx.values().cUserName;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT Auto_ID, iAmount, iAmount_f, iRAmount, iRAmount_f, bStartFlag,"
                                             " bPrepay, COALESCE(iPayForOther, 0) AS iPayForOther, cCancelMan"
                                             " FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"
                                             " AND COALESCE(iPayForOther, 0) < 2"),
                              {req.cVouchType, req.cVouchID, req.cFlag});
    struct Row
    {
        qlonglong id;
        Money amount, amount_f, remain, remain_f;
        bool start, prepay;
        int payFor;
        QVariant cancelMan;
    };
    QVector<Row> rows;
    while (r.Next())
        rows.append({r.Value(QStringLiteral("Auto_ID")).toLongLong(), r.Amount(QStringLiteral("iAmount")),
                     r.Amount(QStringLiteral("iAmount_f")), r.Amount(QStringLiteral("iRAmount")),
                     r.Amount(QStringLiteral("iRAmount_f")), r.Bool(QStringLiteral("bStartFlag")),
                     r.Bool(QStringLiteral("bPrepay")), r.Int(QStringLiteral("iPayForOther")),
                     r.Value(QStringLiteral("cCancelMan"))});
    if (rows.isEmpty())
        return notFound(ctx);
    // Every parent row of the document takes the same v and u.
    for (Row &row : rows) {
        // A cancel cut lowers the remains. A start row, or a row with anything still open, becomes
        // a prepayment. A row cut to 0 that is not a start row keeps the bPrepay it had.
        if (req.bCancel) {
            if (marker != QLatin1String("UnHxYs"))
                row.cancelMan = user;
            if (full) {
                row.remain = row.remain_f = Money();
            } else {
                row.remain -= v;
                row.remain_f -= u;
            }
            if (row.start || !row.remain.isZero() || !row.remain_f.isZero())
                row.prepay = true;
            if (marker == QLatin1String("HXYS"))
                row.prepay = true;
        } else {
            // Any request other than a cancel only sets bPrepay from the request and leaves the
            // amounts unchanged.
            row.prepay = req.bPrepay;
        }
        // An undo gives amounts back. In any mode other than 0 they are taken as absolute values.
        // A row whose remain already equals its amount is left as it is.
        if (marker == QLatin1String("UnHx")) {
            // A start row stays a prepayment. On other rows bPrepay follows the request, and a row
            // that is no longer a prepayment loses its cCancelMan.
            row.prepay = row.start ? true : req.bPrepay;
            if (!row.prepay)
                row.cancelMan = QVariant();
            Money vv = v, uu = u;
            if (iMode != 0) {
                vv = vv.abs();
                uu = uu.abs();
            }
            if (row.remain != row.amount) {
                // A foreign amount equal to the row's whole foreign amount restores both remains
                // to the row's totals. Otherwise both are added back: amount 100, remain 40 and vv
                // 60 give 100.
                if (uu.abs() == row.amount_f) {
                    row.remain = row.amount;
                    row.remain_f = row.amount_f;
                } else {
                    row.remain += vv;
                    row.remain_f += uu;
                }
            }
        }
        ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET iRAmount = ?, iRAmount_f = ?, bPrepay = ?, cCancelMan = ?"
                                      " WHERE Auto_ID = ?"),
                       {money2(row.remain), money2(row.remain_f), row.prepay ? 1 : 0, row.cancelMan, row.id});
    }
    // The split rows of a pay-for-others parent, of this side only: the
    // same type and number may exist on the other side.
    if (rows.constLast().payFor > 0) {
        // The split rows follow the parent. An undo clears their cCancelMan and sets bPrepay to 0,
        // while a cut sets cCancelMan to the user and bPrepay to 1. Only the last parent row read
        // decides whether this runs.
        const bool undo = marker == QLatin1String("UnHx");
        ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cCancelMan = ?, bPrepay = ? WHERE cVouchType = ?"
                                      " AND cVouchID = ? AND cFlag = ? AND iPayForOther = 2"),
                       {undo ? QVariant() : QVariant(user), undo ? 0 : 1, req.cVouchType, req.cVouchID, req.cFlag});
    }
    req.cFlag.clear();
    return true;
}

// Holds the table and column names of one invoice kind, which linesSql and the writers fill into
// their SQL. The qty, price, taxRate and inDate members are SQL expressions, so a kind that lacks
// such a column reads a constant in its place.
struct InvoiceTable
{
    QString head, lines, join, typeCol, codeCol, idCol, total, total_f, settled, settled_f, red, qty, price, taxRate,
        inDate;
};

// Sale invoices read 0 as their tax rate and NULL as their in-stock date.
const InvoiceTable kSale{QStringLiteral("SaleBillVouch"), QStringLiteral("SaleBillVouchs"), QStringLiteral("SBVID"),
                         QStringLiteral("cVouchType"),    QStringLiteral("cSBVCode"),       QStringLiteral("AutoID"),
                         QStringLiteral("iNatSum"),       QStringLiteral("iSum"),           QStringLiteral("iMoneySum"),
                         QStringLiteral("iExchSum"),      QStringLiteral("bReturnFlag"),    QStringLiteral("l.iQuantity"),
                         QStringLiteral("l.iTaxUnitPrice"), QStringLiteral("0"),            QStringLiteral("NULL")};
const InvoiceTable kPur{QStringLiteral("PurBillVouch"), QStringLiteral("PurBillVouchs"), QStringLiteral("PBVID"),
                        QStringLiteral("cPBVBillType"), QStringLiteral("cPBVCode"),      QStringLiteral("ID"),
                        QStringLiteral("iSum"),         QStringLiteral("iOriSum"),       QStringLiteral("iTotal"),
                        QStringLiteral("iOriTotal"),    QStringLiteral("bNegative"),     QStringLiteral("l.iPBVQuantity"),
                        QStringLiteral("l.iOriCost"),   QStringLiteral("COALESCE(l.iTaxRate, h.iPBVTaxRate, 0)"),
                        QStringLiteral("l.dInDate")};

using RemainingLines = CutInvoice;

// The columns in the order readLine takes them: the money ones are named
// after money columns, so that they come back as Money.
QString linesSql(const InvoiceTable &t)
{
    // The settled columns read NULL as 0, so a line that was never cut starts with nothing
    // settled. The WHERE clause takes the invoice type as its first parameter, and ReadCutInvoices
    // appends the code and line filters after it.
    return QStringLiteral("SELECT h.%6 AS cCode, l.%1 AS iLineID, l.%2 AS iAmount, l.%3 AS iAmount_f,"
                          " COALESCE(l.%4, 0) AS iRAmount, COALESCE(l.%5, 0) AS iRAmount_f, h.%7 AS bRed,"
                          " h.cexch_name, h.cPayCode, l.cInvCode, ")
               .arg(t.idCol, t.total, t.total_f, t.settled, t.settled_f, t.codeCol, t.red)
           + QStringLiteral("%1 AS iQty, %2 AS iPrice, %3 AS iTaxRate_1, %4 AS dInDate, h.cDefine1, h.cDefine2,"
                            " h.cDefine3, h.cDefine4, h.cDefine5, h.cDefine6, h.cDefine7, h.cDefine8, h.cDefine9,"
                            " h.cDefine10 FROM %5 h INNER JOIN %6 l ON h.%7 = l.%7 WHERE h.%8 = ?")
                 .arg(t.qty, t.price, t.taxRate, t.inDate, t.head, t.lines, t.join, t.typeCol);
}

// One row of linesSql into its invoice's set, by column position: a write-off
// reads tens of thousands. The first line gives the head's values.
void readLine(const KdReader &r, const QString &type, CutInvoice &set)
{
    using namespace KdValues;
    // The head values come from whichever line of the invoice arrives first, since the join gives
    // every line the same head columns.
    if (set.lines.isEmpty()) {
        set.red = flag(r.Value(6));
        set.currency = text(r.Value(7));
        set.payCode = text(r.Value(8));
        // Columns 14 to 23 hold cDefine1 to cDefine10.
        for (int i = 0; i < 10; ++i)
            set.cDefine[i] = text(r.Value(14 + i));
    }
    CutLine l;
    l.id = whole(r.Value(1));
    l.total = amount(r.Value(2), QStringLiteral("iAmount"));
    l.total_f = amount(r.Value(3), QStringLiteral("iAmount_f"));
    l.settled = amount(r.Value(4), QStringLiteral("iRAmount"));
    l.settled_f = amount(r.Value(5), QStringLiteral("iRAmount_f"));
    l.invCode = text(r.Value(9));
    l.qty = number(r.Value(10));
    // The price is built from column 11 and the rate in column 12 for the invoice's kind. set.sale
    // must already be set when this runs, as ReadCutInvoices ensures.
    l.price = InvoiceLinePrice(set.sale, type, amount(r.Value(11), QStringLiteral("iPrice")), number(r.Value(12)));
    l.inDate = date(r.Value(13));
    set.lines.append(l);
}

// Applies one request to the lines of its invoice in memory (the whole
// invoice, or only the line `only`).
bool settleInvoice(EngineContext &ctx, RemainRequest &req, int iMode, double rate, Money v, Money u, bool full,
                   RemainingLines &set, CutLine *only)
{
    using Line = CutLine;
    // v and u hold what the request still has to place, and they shrink as lines take their share.
    const bool red = set.red;
    // A write-off settles each line taken whole at its own rate.
    const bool atRate = rate == 0 && req.iexchrate != 0 && !only;
    // Outside a write-off, local amounts are converted at rate, or are taken as they stand when
    // rate is 0.
    const double lineRate = atRate ? req.iexchrate : rate;
    Line *firstTaken = nullptr;
    qsizetype taken = 0;
    // A red invoice carries amounts of the opposite sign, so a cut in any mode other than 1 is
    // turned to match.
    if (red && iMode != 1) {
        v = -v;
        u = -u;
    }
    // Settles a line's whole foreign amount. Its local amount is converted at rate, or is the
    // line's own total when no rate is given.
    auto settleInFull = [&](Line &l) {
        l.settled_f = l.total_f;
        l.settled = rate != 0 ? convertAt(ctx, l.total_f, set.currency, rate) : l.total;
        l.changed = true;
    };
    // Records the first line a cut touched and counts the touched lines, for the rounding rule
    // after the loops.
    auto note = [&](Line &l) {
        if (!firstTaken)
            firstTaken = &l;
        ++taken;
    };
    // A single line takes the request as given, with no check against its open amount.
    if (only) {
        Line &l = *only;
        if (full) {
            settleInFull(l);
        } else {
            l.settled += v;
            l.settled_f += u;
            l.changed = true;
        }
    } else {
        QVector<Line> &lines = set.lines;
        // Opposite-sign lines go first and whole; the pool shrinks by the
        // part that was still open, as the loader booked it.
        for (Line &l : lines) {
            // For a normal invoice the opposite lines are the negative ones, and for a red invoice
            // the positive ones. Lines already fully settled are skipped.
            const bool opposite = red ? l.total_f > Money() : l.total_f < Money();
            if (!opposite || l.settled_f == l.total_f)
                continue;
            const Money before = l.settled, before_f = l.settled_f;
            settleInFull(l);
            // At a given rate only the still-open part is converted. For example, a line of −50 in
            // foreign currency with −20 settled converts −30 and adds the result to the local
            // amount already settled.
            if (atRate)
                l.settled = before + convertAt(ctx, l.total_f - before_f, set.currency, lineRate).rounded(2);
            note(l);
            // Settling a negative line enlarges the pool: with u 100 and a line of −20 open, 120
            // is left for the own-sign lines.
            if (!full) {
                u -= l.settled_f - before_f;
                v -= l.settled - before;
            }
        }
        // Own-sign lines then take from the pool in line id order, and zero lines count as own.
        // For example, u 100 against open amounts of 60 and 70 takes the first 60 whole and 40 of
        // the second, which leaves 30 open on that line.
        for (Line &l : lines) {
            const bool own = red ? l.total_f <= Money() : l.total_f >= Money();
            if (!own)
                continue;
            if (full) {
                // Settling in full settles every line, not just the first.
                settleInFull(l);
                continue;
            }
            if (u.isZero())
                break;
            if (l.settled_f != l.total_f) {
                const Money openF = l.total_f - l.settled_f;
                const Money open = l.total - l.settled;
                Money takeF = u, take = v;
                // A line that fits takes everything it has open: under a write-off its local part
                // is converted at the line rate, otherwise it is the open local amount. A line
                // that does not fit takes what is left of both pools.
                if (openF.abs() <= u.abs()) {
                    takeF = openF;
                    take = atRate ? convertAt(ctx, openF, set.currency, lineRate).rounded(2) : open;
                }
                // A given rate overrides the local part in either case.
                if (rate != 0)
                    take = convertAt(ctx, takeF, set.currency, rate);
                note(l);
                l.settled += take;
                l.settled_f += takeF;
                l.changed = true;
                u -= takeF;
                v -= take;
            }
            if (u.isZero())
                break;
        }
        if (!full && u.isZero() && !v.isZero() && atRate) {
            // Only a rounding remainder lands on a line; an exchange
            // difference stays open in local currency.
            if (firstTaken && IsRoundingRemainder(v, taken))
                firstTaken->settled += v;
            v = Money();
        } else if (!full && u.isZero() && !v.isZero()) {
            // A local rounding remainder lands on the first line.
            lines.first().settled += v;
            lines.first().changed = true;
            v = Money();
        }
        // A foreign amount still unplaced means the request asked for more than the invoice has
        // open. Nothing is written, but lines already changed in memory keep their new values.
        if (!full && !u.isZero()) {
            ctx.messages.add(QStringLiteral("核销金额超过单据余额，不能记账。"), MsgStyle::Stop);
            return false;
        }
    }
    // The in-stock date follows each cut as it is made.
    const bool inDateRule = !set.sale && ctx.values().cFlag == QLatin1String("AP") && !ctx.values().bIndustry;
    // Each line this request changed becomes dirty and stays dirty until it is written.
    for (Line &l : set.lines) {
        if (!l.changed)
            continue;
        l.changed = false;
        l.dirty = true;
        if (inDateRule && !req.bKeepInDate) {
            // A line cut for the first time takes the request's in-stock date, or the login date
            // when the request has none. A line whose settled foreign amount rounds back to 0
            // loses its date.
            if (!l.inDate.isValid())
                l.inDate = req.dInDate.isValid() ? req.dInDate : ctx.values().dLoginDate;
            else if (l.settled_f.rounded(2).isZero())
                l.inDate = QDate();
        }
    }
    req.cFlag.clear();
    return true;
}

// Writes the cut lines back, a few hundred lines per statement: a write-off
// against thousands of invoices would otherwise pay one round trip per line.
// Thousands of line cuts on PostgreSQL: copied into a scratch table of the
// session and moved by one UPDATE, where a VALUES list of a few hundred
// lines costs the server a plan each.
void stageInvoiceLines(EngineContext &ctx, const InvoiceTable &t, bool inDateRule,
                       const QVector<CutLine *> &dirty)
{
    // The scratch table's name follows the lines table, so sale and purchase lines are staged
    // apart.
    const QString stage = QStringLiteral("kd_cuts_%1").arg(t.lines.toLower());
    // Created once per connection: a CREATE would have the money columns reloaded.
    if (ctx.db.Scalar(QStringLiteral("SELECT to_regclass(?)"), {QStringLiteral("pg_temp.") + stage}).isNull())
        ctx.db.Execute(QStringLiteral("CREATE TEMP TABLE %1 (%2 BIGINT, %3 public.kdmoney, %4 public.kdmoney, dInDate DATE)")
                           .arg(stage, t.idCol, t.settled, t.settled_f));
    // Finish must complete the copy before the UPDATE reads the table.
    KdBulkInsert copy(ctx.db, stage, {t.idCol, t.settled, t.settled_f, QStringLiteral("dInDate")});
    for (const CutLine *l : dirty)
        copy.AddRow({l->id, money2(l->settled), money2(l->settled_f),
                     inDateRule && l->inDate.isValid() ? QVariant(l->inDate) : QVariant()});
    copy.Finish();
    // dInDate is copied only under the in-date rule; otherwise the staged NULL dates are never
    // read.
    ctx.db.Execute(QStringLiteral("UPDATE %1 SET %2 = c.%2, %3 = c.%3%4 FROM %5 c WHERE %1.%6 = c.%6")
                       .arg(t.lines, t.settled, t.settled_f,
                            inDateRule ? QStringLiteral(", dInDate = c.dInDate") : QString(), stage, t.idCol));
    // A second cut in the same transaction must not meet these rows.
    ctx.db.Execute(QStringLiteral("DELETE FROM %1").arg(stage));
    for (CutLine *l : dirty)
        l->dirty = false;
}

// SQLite has no round trip to save: one kept statement per line, where a
// list of lines would be a new text to parse for each count and a table
// built to join it.
void updateLinesOneByOne(EngineContext &ctx, const InvoiceTable &t, bool inDateRule, const QVector<CutLine *> &dirty)
{
    // When there is nothing to write, no statement is prepared.
    if (dirty.isEmpty())
        return;
    KdStatement update = ctx.db.KeptStatement(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?%4 WHERE %5 = ?")
                                                  .arg(t.lines, t.settled, t.settled_f,
                                                       inDateRule ? QStringLiteral(", dInDate = ?") : QString(), t.idCol));
    // The parameters follow the SQL order: the two amounts, then the date when the rule applies,
    // then the line id.
    for (CutLine *l : dirty) {
        QVariantList values{money2(l->settled), money2(l->settled_f)};
        if (inDateRule)
            values << (l->inDate.isValid() ? QVariant(l->inDate) : QVariant());
        values << l->id;
        update.Execute(values);
        l->dirty = false;
    }
}

// Writes every dirty line of the given sets, purchase lines first and sale lines second, each kind
// after its invoice heads are taken through TakeInvoiceHeadsOf. On PostgreSQL more than 250 lines
// go through the scratch table and fewer go as VALUES lists. Other engines write one line at a
// time.
void writeInvoiceLines(EngineContext &ctx, const QList<RemainingLines *> &sets)
{
    constexpr int Batch = 250;
    const bool pg = ctx.db.Engine() == SqlEngine::PostgreSQL;
    for (const bool sale : {false, true}) {
        const InvoiceTable &t = sale ? kSale : kPur;
        const bool inDateRule = !sale && ctx.values().cFlag == QLatin1String("AP") && !ctx.values().bIndustry;
        QVector<CutLine *> dirty;
        for (RemainingLines *set : sets)
            if (set->sale == sale)
                for (CutLine &l : set->lines)
                    if (l.dirty)
                        dirty << &l;
        if (dirty.isEmpty())
            continue;
        QList<qlonglong> ids;
        ids.reserve(dirty.size());
        for (const CutLine *l : dirty)
            ids << l->id;
        TakeInvoiceHeadsOf(ctx.db, sale, {}, ids);
        // Staging writes every line and clears its dirty flag, and the emptied list makes the
        // VALUES loop below do nothing for this kind.
        if (pg && dirty.size() > Batch) {
            stageInvoiceLines(ctx, t, inDateRule, dirty);
            dirty.clear();
        }
        if (!pg) {
            updateLinesOneByOne(ctx, t, inDateRule, dirty);
            continue;
        }
        // A null date alone in a column would leave its type open on PostgreSQL.
        const QString row = inDateRule ? (pg ? QStringLiteral("(?, ?, ?, CAST(? AS DATE))") : QStringLiteral("(?, ?, ?, ?)"))
                                       : QStringLiteral("(?, ?, ?)");
        // A batch of exactly 250 rows always has the same text, so it is prepared once and reused.
        // A shorter batch runs as plain text.
        KdStatement full;
        for (qsizetype from = 0; from < dirty.size(); from += Batch) {
            const qsizetype n = std::min<qsizetype>(Batch, dirty.size() - from);
            QVariantList values;
            values.reserve(n * 4);
            for (qsizetype i = from; i < from + n; ++i) {
                const CutLine &l = *dirty.at(i);
                values << l.id << money2(l.settled) << money2(l.settled_f);
                if (inDateRule)
                    values << (l.inDate.isValid() ? QVariant(l.inDate) : QVariant());
            }
            QStringList rows(n, row);
            const QString sql = QStringLiteral("WITH v(k, s, sf%1) AS (VALUES %2) UPDATE %3 SET %4 = v.s, %5 = v.sf%6"
                                               " FROM v WHERE %3.%7 = v.k")
                                    .arg(inDateRule ? QStringLiteral(", d") : QString(), rows.join(QLatin1String(", ")),
                                         t.lines, t.settled, t.settled_f,
                                         inDateRule ? QStringLiteral(", dInDate = v.d") : QString(), t.idCol);
            if (n == Batch) {
                if (!full.IsValid())
                    full = ctx.db.Prepare(sql);
                full.Execute(values);
            } else {
                ctx.db.Execute(sql, values);
            }
        }
        // The flags are cleared only after every batch of the kind has run.
        for (CutLine *l : dirty)
            l->dirty = false;
    }
}

// Cuts a single invoice, or only its line iInvID when cInvCode is set. In that case the read
// returns that line alone, and it is passed as the only line.
bool updateInvoice(EngineContext &ctx, RemainRequest &req, int iMode, double rate, Money v, Money u, bool full)
{
    CutInvoices sets;
    ReadCutInvoices(ctx, req.cVouchType, {req.cVouchID}, sets, req.cInvCode.isEmpty() ? 0 : qlonglong(req.iInvID));
    if (sets.isEmpty())
        return notFound(ctx);
    RemainingLines &set = sets.begin().value();
    if (!settleInvoice(ctx, req, iMode, rate, v, u, full, set, req.cInvCode.isEmpty() ? nullptr : &set.lines.first()))
        return false;
    writeInvoiceLines(ctx, {&set});
    return true;
}

} // namespace

// Returns false after a stop message when an amount rounds to nothing or a document is not found.
// An unknown document kind returns false with no message.
bool UpdateRemain(EngineContext &ctx, RemainRequest &req, int iMode, double iexchrate)
{
    // For example, iAmount 0.004 with iAmount_f 0 rounds to 0 in both currencies while full stays
    // false, so the request is refused.
    const Money v = req.iAmount.rounded(2), u = req.iAmount_f.rounded(2);
    // 0 in both currencies asks for the whole document; an amount that
    // merely rounds to 0 asks for nothing.
    const bool full = req.iAmount.isZero() && req.iAmount_f.isZero();
    if (!full && v.isZero() && u.isZero())
        return roundsToNothing(ctx);
    if (req.cFlag.isEmpty())
        req.cFlag = ctx.values().cFlag;
    switch (GetVouchKind(req.cVouchType)) {
    case VouchKind::SaleInvoice:
    case VouchKind::PurInvoice:
        return updateInvoice(ctx, req, iMode, iexchrate, v, u, full);
    case VouchKind::Receivable:
    case VouchKind::Payable:
        return updateApVouch(ctx, req, iMode, v, u, full);
    case VouchKind::Receipt:
    case VouchKind::Payment:
        return updateCloseBill(ctx, req, iMode, v, u, full);
    default:
        return false;
    }
}

// Keys an invoice by its type and its case-folded code, joined by the unit separator 0x1f. Codes
// that differ only in case therefore meet the same set.
QString CutInvoiceKey(const QString &type, const QString &code)
{
    return type + QChar(0x1f) + code.toCaseFolded();
}

// Reads the lines of the given invoices of one type into sets, adding to any sets already there.
// Codes go 500 per query, each as its own parameter. When onlyLine is non-zero, only that line id
// is read. Lines arrive in line id order, so each set keeps its lines in that order.
void ReadCutInvoices(EngineContext &ctx, const QString &type, const QStringList &codes, CutInvoices &sets,
                      qlonglong onlyLine)
{
    const bool sale = GetVouchKind(type) == VouchKind::SaleInvoice;
    const InvoiceTable &t = sale ? kSale : kPur;
    constexpr int Chunk = 500;
    for (qsizetype from = 0; from < codes.size(); from += Chunk) {
        const QStringList part = codes.mid(from, Chunk);
        QVariantList params{type};
        params.reserve(part.size() + 2);
        for (const QString &code : part)
            params << code;
        QString sql = linesSql(t) + QStringLiteral(" AND h.%1 IN (%2)").arg(t.codeCol, QStringList(part.size(), QStringLiteral("?")).join(QLatin1String(", ")));
        if (onlyLine != 0) {
            sql += QStringLiteral(" AND l.%1 = ?").arg(t.idCol);
            params << onlyLine;
        }
        sql += QStringLiteral(" ORDER BY l.%1").arg(t.idCol);
        for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
            // The key is built from the code as the database returns it, folded, so a request that
            // spells the code in another case still finds its set.
            CutInvoice &set = sets[CutInvoiceKey(type, KdValues::text(r.Value(0)))];
            set.sale = sale;
            readLine(r, type, set);
        }
    }
}

// Settles a batch against sets of its own, which are dropped after the write.
bool UpdateInvoiceRemains(EngineContext &ctx, QVector<RemainRequest> &reqs, int iMode, double iexchrate)
{
    CutInvoices sets;
    return UpdateInvoiceRemains(ctx, reqs, sets, iMode, iexchrate);
}

// Cuts the requests in their given order against sets that may already hold invoices from an
// earlier call. Only invoices missing from sets are read.
bool UpdateInvoiceRemains(EngineContext &ctx, QVector<RemainRequest> &reqs, CutInvoices &sets, int iMode,
                          double iexchrate)
{
    // The invoices not read yet, each once, by type.
    QMap<QString, QStringList> codes;
    QSet<QString> seen;
    for (const RemainRequest &req : reqs) {
        const int kind = GetVouchKind(req.cVouchType);
        // A batch holding anything but invoices is refused as a whole, before any read and with no
        // message.
        if (kind != VouchKind::SaleInvoice && kind != VouchKind::PurInvoice)
            return false;
        const QString key = CutInvoiceKey(req.cVouchType, req.cVouchID);
        // seen keeps an invoice that several requests name from being read more than once.
        if (!sets.contains(key) && !seen.contains(key)) {
            seen.insert(key);
            codes[req.cVouchType] << req.cVouchID;
        }
    }
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        ReadCutInvoices(ctx, it.key(), it.value(), sets);

    QList<RemainingLines *> touched;
    QSet<RemainingLines *> listed;
    for (RemainRequest &req : reqs) {
        const Money v = req.iAmount.rounded(2), u = req.iAmount_f.rounded(2);
        const bool full = req.iAmount.isZero() && req.iAmount_f.isZero();
        if (!full && v.isZero() && u.isZero())
            return roundsToNothing(ctx);
        if (req.cFlag.isEmpty())
            req.cFlag = ctx.values().cFlag;
        // A request whose invoice was not read, or whose line id is missing from it, stops the
        // batch before any write. Lines that earlier requests changed stay changed in sets.
        const auto found = sets.find(CutInvoiceKey(req.cVouchType, req.cVouchID));
        if (found == sets.end())
            return notFound(ctx);
        RemainingLines &set = found.value();
        CutLine *only = nullptr;
        if (!req.cInvCode.isEmpty()) {
            for (CutLine &l : set.lines)
                if (l.id == qlonglong(req.iInvID))
                    only = &l;
            if (!only)
                return notFound(ctx);
        }
        if (!settleInvoice(ctx, req, iMode, iexchrate, v, u, full, set, only))
            return false;
        // touched keeps each set once, in the order it was first cut, so that the single write
        // covers them all.
        if (!listed.contains(&set)) {
            listed.insert(&set);
            touched << &set;
        }
    }
    writeInvoiceLines(ctx, touched);
    return true;
}
