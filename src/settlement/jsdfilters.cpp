/*
 * Turns the search dialogs' field texts into ViewCondition pieces whose typed values are bound,
 * never spliced into the SQL, and finds the first settlement of a browse list that meets a
 * condition. BuildVouchFilter fills two conditions side by side, one for open documents and one
 * for open settlements of the other type, while BuildLocaFilter builds a single condition over
 * Ap_CloseBill. FirstJsdMatch then runs such a condition against a list of Auto_IDs.
 */
#include "settlement/jsdfilters.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/values.h"
#include "settlement/jsdhead.h"
#include "kit/kddatabase.h"
#include "kit/kdlike.h"

#include <QDate>
#include <QSet>
#include <cmath>

namespace {


QString codePart(const QString &entry)
{
    // The first space-separated word of a "code  name" entry, trimmed. An entry such as "01  name"
    // gives "01".
    return entry.section(QLatin1Char(' '), 0, 0).trimmed();
}

} // namespace

QDate FilterDate(const QString &text)
{
    return TypedDate(text);
}

Money FilterAmount(const QString &text)
{
    bool ok = false;
    // The text is trimmed before parsing.
    const Money m = Money::fromString(text.trimmed(), &ok);
    return ok ? m : Money();
}

QString FilterAmountRefusal(const QString &text)
{
    double value = 0;
    // Unreadable text is refused first. A number beyond kMaxJsdAmount is refused whatever its
    // sign.
    if (!ReadNumber(text, &value))
        return NotANumberRefusal(QStringLiteral("金额"));
    if (std::abs(value) > kMaxJsdAmount)
        return QStringLiteral("此金额已超出允许范围，请重新输入。");
    return {};
}

VouchFilters BuildVouchFilter(const VouchFilterFields &f)
{
    VouchFilters out;
    ViewCondition &d = out.cVouchFilter;
    ViewCondition &s = out.cPreFilter;
    const bool ar = f.side == QLatin1String("AR");
    const QString kind = f.vouchName.trimmed();
    // The kind narrows only the documents. Invoices take a type-code range per side. Payable or
    // receivable documents take codes starting with P or R. Both add "1 = 2", which no row meets,
    // so no settlements are listed. Any other kind text adds no kind piece.
    if (kind == QStringLiteral("采购发票") || kind == QStringLiteral("销售发票")) {
        d.add(QStringLiteral("v.cVouchType >= ? AND v.cVouchType <= ?"),
              ar ? QVariantList{QStringLiteral("26"), QStringLiteral("29")}
                 : QVariantList{QStringLiteral("01"), QStringLiteral("06")});
        s.add(QStringLiteral("1 = 2"));
    } else if (kind == QStringLiteral("应付单") || kind == QStringLiteral("应收单")) {
        d.add(QStringLiteral("v.cVouchType LIKE ?"), {ar ? QStringLiteral("R%") : QStringLiteral("P%")});
        s.add(QStringLiteral("1 = 2"));
    } else if (kind == QStringLiteral("预付款") || kind == QStringLiteral("预收款")) {
        // The open documents are invoices and documents only: the grid then
        // lists the settlements alone.
        d.add(QStringLiteral("v.cVouchType >= ? AND v.cVouchType <= ?"), {QStringLiteral("48"), QStringLiteral("49")});
    }
    // Each field from here on narrows both conditions alike, with the same bound value.
    const auto both = [&](const QString &piece, const QVariant &value) {
        d.add(piece, {value});
        s.add(piece, {value});
    };
    const QString type = f.vouchType.trimmed();
    // "所有类型" or an empty type means any type.
    if (!type.isEmpty() && type != QStringLiteral("所有类型"))
        both(QStringLiteral("v.cVouchType = ?"), codePart(type));
    // The department is matched with LIKE on the pattern KdLikePrefix builds, with '!' as the
    // escape character.
    if (!f.deptCode.isEmpty())
        both(QStringLiteral("v.cDeptCode LIKE ? ESCAPE '!'"), KdLikePrefix(f.deptCode));
    if (!f.personCode.isEmpty())
        both(QStringLiteral("v.cPerson = ?"), f.personCode);
    if (!f.codeFrom.isEmpty())
        both(QStringLiteral("v.cVouchID >= ?"), f.codeFrom);
    if (!f.codeTo.isEmpty())
        both(QStringLiteral("v.cVouchID <= ?"), f.codeTo);
    // Dates and amounts filter only when their text is not blank. An unreadable date is bound as
    // an invalid QDate, and an unreadable amount as 0.
    if (!f.dateFrom.trimmed().isEmpty())
        both(QStringLiteral("v.dVouchDate >= ?"), FilterDate(f.dateFrom));
    if (!f.dateTo.trimmed().isEmpty())
        both(QStringLiteral("v.dVouchDate <= ?"), FilterDate(f.dateTo));
    if (!f.amountFrom.trimmed().isEmpty())
        both(QStringLiteral("v.iAmount_f >= ?"), FilterAmount(f.amountFrom).toVariant());
    if (!f.amountTo.trimmed().isEmpty())
        both(QStringLiteral("v.iAmount_f <= ?"), FilterAmount(f.amountTo).toVariant());
    if (!f.balanceFrom.trimmed().isEmpty())
        both(QStringLiteral("v.iRAmount_f >= ?"), FilterAmount(f.balanceFrom).toVariant());
    if (!f.balanceTo.trimmed().isEmpty())
        both(QStringLiteral("v.iRAmount_f <= ?"), FilterAmount(f.balanceTo).toVariant());
    return out;
}

ViewCondition BuildLocaFilter(const EngineContext &ctx, const LocaFields &f)
{
    ViewCondition c;
    // A piece is added only for non-empty text. The date and amount are tested after trimming, so
    // blank input adds nothing.
    const auto take = [&](const QString &text, const QString &piece, const QVariant &value) {
        if (!text.isEmpty())
            c.add(piece, {value});
    };
    take(f.jsdCode, QStringLiteral("cVouchID = ?"), f.jsdCode);
    take(f.date.trimmed(), QStringLiteral("dVouchDate = ?"), FilterDate(f.date));
    if (!f.sStyle.isEmpty())
        c.add(QStringLiteral("cSSCode = ?"), {GetSSName(ctx, f.sStyle, 1)});
    take(f.code, QStringLiteral("cCode = ?"), f.code);
    take(f.exchName, QStringLiteral("cexch_name = ?"), f.exchName);
    take(f.deptCode, QStringLiteral("cDeptCode LIKE ? ESCAPE '!'"), KdLikePrefix(f.deptCode));
    take(f.personCode, QStringLiteral("cPerson = ?"), f.personCode);
    take(f.noteNo, QStringLiteral("cNoteNo = ?"), f.noteNo);
    take(f.bankCode, QStringLiteral("cBankAccount = ?"), f.bankCode);
    take(f.amount.trimmed(), QStringLiteral("iAmount_f = ?"), FilterAmount(f.amount).toVariant());
    // A ticked pay-for box keeps only rows with iPayForOther = 1.
    if (f.payFor)
        c.add(QStringLiteral("iPayForOther = 1"));
    return c;
}

qint64 FirstJsdMatch(EngineContext &ctx, const ViewCondition &condition, const QList<qint64> &ids)
{
    // An empty list returns -1 without a query.
    if (ids.isEmpty())
        return -1;
    QSet<qint64> matching;
    // In chunks: the list may be long, and engines cap the bound values.
    constexpr int chunk = 500;
    // Example: 1200 ids run three queries, of 500, 500 and 200. Each query binds the condition's
    // own values first and then the ids, matching the order of its pieces.
    for (int i = 0; i < ids.size(); i += chunk) {
        const QList<qint64> part = ids.mid(i, chunk);
        QStringList marks;
        QVariantList params = condition.params;
        for (qint64 id : part) {
            marks << QStringLiteral("?");
            params << id;
        }
        QStringList where = condition.pieces;
        where << QStringLiteral("Auto_ID IN (%1)").arg(marks.join(QLatin1Char(',')));
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE ")
                                           + where.join(QLatin1String(" AND ")),
                                       params);
             r.Next();)
            matching.insert(r.Value(0).toLongLong());
    }
    // The matches are collected into a set and then checked in the list's order, so the first id
    // in the list wins whatever order the rows came back in.
    for (qint64 id : ids) {
        if (matching.contains(id))
            return id;
    }
    return -1;
}
