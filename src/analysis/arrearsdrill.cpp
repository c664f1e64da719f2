/*
 * Breaks each row of an arrears list into rows per counterparty or per inventory, and copies such
 * a work grid into display rows. SetArrearsConditions or SetArrearsMonthConditions first builds
 * the DrillConditions for a kind. FillArrearsFlexGrid and FillInvGoodsFlexGrid then share
 * breakDown, which runs Arrears::computeRows once per list row and emits one row per object with
 * nonzero arrears, then a subtotal per group. The zero texts written here (" 0", "0.00%") are
 * exactly the forms that CopyArrearsFlexGrid shows as " - ". Its totals skip any row whose name
 * contains "小计".
 */
#include "analysis/arrearsdrill.h"

#include "analysis/aging.h"
#include "analysis/alert.h"
#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"

#include <algorithm>

namespace ArrearsDrill {

namespace {

// The arrears dimension that lists the objects of a kind.
int dimensionOf(int kind)
{
    // Indexed by kind: counterparty 0, its class 1, district 3, department 4, person 6, inventory
    // 8, inventory class 9. For example, kind 3 gives dimension 4, and any other kind gives -1.
    static const int dims[] = {0, 1, 3, 4, 6, 8, 9};
    return kind >= 0 && kind <= 6 ? dims[kind] : -1;
}

QString number(Money value)
{
    // Default number text: a blank before a number that is not negative.
    const QString text = QString::number(value.toDouble(), 'g', 15);
    // Zero counts as not negative, so it prints as " 0", the form the display copy turns into a
    // dash. For example, 12.5 becomes " 12.5" and -3 stays "-3".
    return value < Money() ? text : QLatin1Char(' ') + text;
}

QString share(Money part, Money whole)
{
    // A percentage with two decimals: 25 of 200 gives "12.50%". The text is empty when the whole
    // is zero, so no division by zero is attempted.
    return whole.isZero() ? QString() : QString::number(100.0 * part.toDouble() / whole.toDouble(), 'f', 2) + QLatin1Char('%');
}

QString subtotalName(EngineContext &ctx, int kind, const ListRow &row)
{
    // Prefers the archive name of the row's code for this kind, and falls back to the list row's
    // own name when the lookup returns empty.
    const QString name = GetNameByKind(ctx, row.code, kind);
    return (name.isEmpty() ? row.name : name) + QStringLiteral("  小计:");
}

QVector<QStringList> breakDown(EngineContext &ctx, Arrears::Conditions c, const DrillConditions &drill,
                               const QVector<ListRow> &list, bool byInventory)
{
    QVector<QStringList> out;
    // A kind outside 0 to 6, such as the -1 left in conditions built for an invalid kind, maps to
    // -1 and yields no rows.
    c.dimension = dimensionOf(drill.kind);
    if (c.dimension < 0)
        return out;
    // Each computeRows call splits the selected object by counterparty, or by inventory with qh. A
    // count of 0 keeps every object, so nothing is cut off before the subtotal.
    c.mx = true;
    c.qh = byInventory;
    c.count = 0;
    // The inventory breakdown covers goods only, so other documents and prepayments are switched
    // off.
    if (byInventory)
        c.ysk = c.skd = false;
    for (const ListRow &row : list) {
        // Subtotal rows of the incoming list are skipped so that their objects are not broken down
        // a second time.
        if (row.name.contains(QStringLiteral("小计")))
            continue;
        // A fixed drill code restricts every list row's breakdown to that one object; without one,
        // each row breaks down its own code.
        c.selCode = drill.code.isEmpty() ? row.code : drill.code;
        const QVector<Arrears::Row> rows = Arrears::computeRows(ctx, c);
        Money qk, hk;
        for (const Arrears::Row &r : rows) {
            // Objects with zero arrears add neither a row nor anything to the group's subtotal.
            if (r.qk.isZero())
                continue;
            // With the credit line switched off, the cell still holds " 0", which the display copy
            // shows as a dash.
            QStringList cells{r.mx, r.mx1, number(r.qk), c.credit ? number(r.creLine) : number({})};
            if (byInventory) {
                // The goods share taken against itself is "100.00%" whenever goods are nonzero and
                // empty otherwise. Eleven blanks pad the row to seventeen cells, the width of a
                // row that carries last-business fields.
                cells << number(r.hk) << share(r.hk, r.hk) << QStringList(11);
            } else {
                cells << number(r.hk) << share(r.hk, r.qk) << number(r.ysk) << share(r.ysk, r.qk) << number(r.skd)
                      << share(r.skd, r.qk);
                // The alarm level is taken from arrears divided by the credit line, so 1500
                // against 1000 passes 1.5. It stays empty when alarms are off or the line is zero.
                cells << (c.alarm && !r.creLine.isZero()
                              ? Alert::GetAlarmLevel(ctx, r.qk.toDouble() / r.creLine.toDouble())
                              : QString());
                // The six tab-separated fields of GetLastBizDate become six separate cells.
                if (c.lastBusiness)
                    cells += GetLastBizDate(ctx, r.mx, r.qk, c.currency).split(QLatin1Char('\t'));
            }
            out.append(cells);
            qk += r.qk;
            hk += r.hk;
        }
        // The subtotal is left out when the group's arrears add up to zero, even if rows of mixed
        // sign were written.
        if (!qk.isZero()) {
            // For the inventory-class kind, the goods share is written as a bare number rather
            // than a percent text; for example, hk 30 of qk 120 gives 25.
            QStringList subtotal{c.selCode, subtotalName(ctx, drill.kind, row), number(qk), QString(), number(hk),
                                 drill.kind == InventoryClass ? number(Money::fromDouble(100.0 * hk.toDouble() / qk.toDouble()))
                                                              : share(hk, qk)};
            out.append(subtotal + QStringList(11));
        }
    }
    return out;
}

} // namespace

DrillConditions SetArrearsConditions(EngineContext &ctx, int kind, const QString &code)
{
    DrillConditions d;
    // A kind outside 0 to 6 returns default conditions whose kind stays -1.
    if (kind < 0 || kind > 6)
        return d;
    // Receivables read customer columns and tables, payables the vendor ones.
    const bool ar = ctx.isReceivables();
    d.kind = kind;
    d.code = code.trimmed();
    const QString party = ar ? QStringLiteral("ccuscode") : QStringLiteral("cvencode");
    switch (kind) {
    case Counterparty:
    case CounterpartyClass:
    case District:
        d.strcode = party;
        d.strclassF = kind == District ? QStringLiteral("cDCCode") : ar ? QStringLiteral("cCCCode") : QStringLiteral("cVCCode");
        d.strclassT = kind == District ? QStringLiteral("DistrictClass") : ar ? QStringLiteral("CustomerClass") : QStringLiteral("VendorClass");
        d.strcodeF = ar ? QStringLiteral("cCusCode") : QStringLiteral("cVenCode");
        d.strcodeT = ar ? QStringLiteral("Customer") : QStringLiteral("Vendor");
        // A single counterparty is named by its short name; the class and district kinds read the
        // full name column.
        d.strcodeN = kind == Counterparty ? (ar ? QStringLiteral("cCusAbbName") : QStringLiteral("cVenAbbName"))
                                          : (ar ? QStringLiteral("cCusName") : QStringLiteral("cVenName"));
        break;
    case Department:
    case Person:
        d.strcode = kind == Department ? QStringLiteral("cDepCode") : QStringLiteral("cPersonCode");
        d.strclassF = QStringLiteral("cDepCode");
        d.strclassT = QStringLiteral("Department");
        d.strcodeF = kind == Department ? QStringLiteral("cDepCode") : QStringLiteral("cPersonCode");
        d.strcodeT = kind == Department ? QStringLiteral("Department") : QStringLiteral("Person");
        d.strcodeN = kind == Department ? QStringLiteral("cDepName") : QStringLiteral("cPersonName");
        break;
    // For kinds 5 and 6, strcode stays empty and cunh names the inventory column of invoice lines.
    default:
        d.strclassF = QStringLiteral("cInvCCode");
        d.strclassT = QStringLiteral("InventoryClass");
        d.strcodeF = QStringLiteral("cInvCode");
        d.strcodeT = QStringLiteral("Inventory");
        d.strcodeN = QStringLiteral("cInvName");
        d.cunh = QStringLiteral("cInvCode");
    }
    return d;
}

DrillConditions SetArrearsMonthConditions(EngineContext &ctx, int kind, const QString &code, int month)
{
    // The side's own archives, also for the counterparty kinds.
    DrillConditions d = SetArrearsConditions(ctx, kind, code);
    // Months out of range are pulled to the nearest end: 0 becomes 1 and 15 becomes 12.
    d.month = std::clamp(month, 1, 12);
    return d;
}

QVector<QStringList> FillArrearsFlexGrid(EngineContext &ctx, const Arrears::Conditions &conditions,
                                         const DrillConditions &drill, const QVector<ListRow> &list)
{
    Arrears::Conditions c = conditions;
    // The cut-off moves to the last day of the month, in the cut-off's year, or in the login year
    // when no cut-off is set. For example, month 4 gives the 1st of April plus one month, which is
    // the 1st of May, less one day, which is the 30th of April.
    if (drill.month > 0)
        c.cutOff = QDate(c.cutOff.isValid() ? c.cutOff.year() : ctx.values().dLoginDate.year(), drill.month, 1)
                       .addMonths(1)
                       .addDays(-1);
    return breakDown(ctx, c, drill, list, false);
}

QVector<QStringList> FillInvGoodsFlexGrid(EngineContext &ctx, const Arrears::Conditions &conditions,
                                          const DrillConditions &drill, const QVector<ListRow> &list)
{
    // The goods breakdown keeps the caller's cut-off; no month is applied.
    return breakDown(ctx, conditions, drill, list, true);
}

QString GetLastBizDate(EngineContext &ctx, const QString &dwCode, Money arrears, const QString &currency)
{
    // Unaudited documents are not read here, because false is always passed.
    const Arrears::LastBusiness last = Arrears::GetLastBusiness(ctx, dwCode, currency, false);
    const auto money = [](Money m) { return m.toString(2); };
    QStringList fields;
    // Each half yields either three fields or three blanks, so the joined text always splits into
    // six cells. Shares are taken against the arrears passed in, and are empty when the arrears
    // are zero.
    if (last.invoiceDate.isValid())
        fields << ShownDateText(last.invoiceDate) << money(last.invoiceAmount) << share(last.invoiceAmount, arrears);
    else
        fields << QString() << QString() << QString();
    if (last.settleDate.isValid())
        fields << ShownDateText(last.settleDate) << money(last.settleAmount) << share(last.settleAmount, arrears);
    else
        fields << QString() << QString() << QString();
    return fields.join(QLatin1Char('\t'));
}

Money SumSqlAmount(EngineContext &ctx, const QString &dwCode, const QDate &cutOff, const QString &currency,
                   const QString &invCode)
{
    const bool ar = ctx.isReceivables();
    const bool foreign = !currency.isEmpty();
    // The open part of a line is its amount less what has been settled, with a null settled amount
    // read as 0. Receivables use iNatSum/iMoneySum for local amounts and iSum/iExchSum for foreign
    // ones; payables use iSum/iTotal and iOriSum/iOriTotal.
    const QString open = ar ? (foreign ? QStringLiteral("l.iSum - COALESCE(l.iExchSum, 0)") : QStringLiteral("l.iNatSum - COALESCE(l.iMoneySum, 0)"))
                            : (foreign ? QStringLiteral("l.iOriSum - COALESCE(l.iOriTotal, 0)") : QStringLiteral("l.iSum - COALESCE(l.iTotal, 0)"));
    const QString sql =
        ar ? QStringLiteral("SELECT SUM(%1) AS iAmount FROM SaleBillVouch h JOIN SaleBillVouchs l ON l.SBVID = h.SBVID"
                            " WHERE h.cCusCode = ? AND h.dDate <= ? AND (h.dDate >= ? OR h.bFirst <> 0)")
           : QStringLiteral("SELECT SUM(%1) AS iAmount FROM PurBillVouch h JOIN PurBillVouchs l ON l.PBVID = h.PBVID"
                            " WHERE h.cVenCode = ? AND h.dPBVDate <= ? AND (h.dPBVDate >= ? OR h.bFirst <> 0)");
    QString text = sql.arg(open);
    // Parameters must follow the placeholder order: counterparty, cut-off, start of the first open
    // month, then currency and inventory in the order their clauses are appended.
    QVariantList params{dwCode, cutOff, ctx.values().dStartMonthBegin};
    if (foreign) {
        text += QStringLiteral(" AND h.cexch_name = ?");
        params << currency;
    }
    if (!invCode.isEmpty()) {
        text += QStringLiteral(" AND l.cInvCode = ?");
        params << invCode;
    }
    return Money::fromVariant(ctx.db.Scalar(text, params));
}

QVector<QStringList> CopyArrearsFlexGrid(int count, bool fromTop, const QVector<QStringList> &source)
{
    QVector<QStringList> rows;
    // A count of 0, or a count at least the number of rows, copies every row. When the count is
    // nonzero and rows are taken from the bottom, the copy is reversed.
    if (count == 0 || count >= source.size()) {
        rows = source;
        if (count != 0 && !fromTop)
            std::reverse(rows.begin(), rows.end());
    } else if (fromTop) {
        rows = source.mid(0, count);
    } else {
        // Copies from the bottom up: with 5 rows and count 2, i runs 4 then 3, so the last row
        // comes first.
        for (qsizetype i = source.size() - 1; i >= source.size() - count; --i)
            rows.append(source.at(i));
    }
    // Source columns kept as text even when their content parses as a number: codes, names, shares
    // and the last-business dates.
    static const QList<int> textColumns{0, 1, 5, 7, 9, 11, 13, 14, 16};
    const QString dash = QStringLiteral(" - ");
    const auto amount = [](const QString &text, bool *ok) { return Money::fromString(text.trimmed(), ok); };
    QVector<QStringList> out;
    Money qk, hk, ysk, skd;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (int col = 0; col < row.size(); ++col) {
            const QString cell = row.at(col);
            // These are the zero forms written by number() and share(), plus empty cells; each of
            // them is shown as " - ".
            const bool zero = cell.trimmed().isEmpty() || cell == QLatin1String(" 0") || cell == QLatin1String("0.00%")
                              || cell == QLatin1String("0.00");
            bool ok = false;
            const Money value = amount(cell, &ok);
            if (zero)
                cells << dash;
            else if (textColumns.contains(col) || !ok)
                cells << cell;
            else
                cells << Aging::amountText(value, true);
            // After the credit line in source column 3, a credit-left cell is inserted, so every
            // later display column sits one to the right of its source column. For example, a line
            // of 1000 with arrears of 300 leaves 700, while arrears of -50 count as 0 and leave
            // 1000.
            if (col == 3) {
                bool lineOk = false;
                const Money line = amount(cell, &lineOk);
                bool qkOk = false;
                const Money arrears = amount(row.value(2), &qkOk);
                cells << (zero || !lineOk ? dash : Aging::amountText(line - (arrears > Money() ? arrears : Money()), true));
            }
        }
        // Subtotal names contain "小计", so only object rows feed the total. The sums cover only the
        // copied rows, not the whole source.
        if (!cells.value(1).contains(QStringLiteral("小计"))) {
            bool ok = false;
            qk += amount(row.value(2), &ok);
            hk += amount(row.value(4), &ok);
            ysk += amount(row.value(6), &ok);
            skd += amount(row.value(8), &ok);
        }
        out.append(cells);
    }
    // The total row puts blanks under the credit line and the credit left, then each kind's amount
    // and its share of the arrears; for example, goods of 300 out of 1200 give "25.00%".
    if (!qk.isZero() && !out.isEmpty()) {
        QStringList total{QString(), QStringLiteral("总  计："), Aging::amountText(qk, true), dash, dash};
        for (Money part : {hk, ysk, skd}) {
            total << (part.isZero() ? dash : Aging::amountText(part, true))
                  << (part.isZero() ? dash : QString::number(100.0 * part.toDouble() / qk.toDouble(), 'f', 2) + QLatin1Char('%'));
        }
        out.append(total);
    }
    return out;
}

} // namespace ArrearsDrill
