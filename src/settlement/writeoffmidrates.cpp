/*
 * Reads, completes, checks and stores the rates of an intermediate currency, kept in Ap_MidExch as
 * one row per currency under a cMidExch key. LoadMidRates gives a write-off its rates, with the
 * settlement's own currency at the settlement's rate. The settings window uses three functions in
 * order. LoadMidExchRows fills the grid and takes a ShownRows snapshot, ValidateMidRateCell runs
 * as each cell is typed, and SaveMidExch compares against that snapshot before it replaces the
 * key's rows. Rates travel as grid text and are parsed by rateValue.
 */
#include "settlement/writeoffmidrates.h"

#include "common/shownrows.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

const MidRate *MidRates::find(const QString &currency) const
{
    for (const MidRate &r : rates) {
        if (r.cExchName == currency)
            return &r;
    }
    return nullptr;
}

QStringList MidRates::names() const
{
    QStringList out;
    for (const MidRate &r : rates)
        out << r.cExchName;
    return out;
}

MidRatesLoad LoadMidRates(EngineContext &ctx, const QString &cMidExch, const QString &settleExch, double settleRate,
                          MidRates &out)
{
    out = MidRates();
    out.cMidExch = cMidExch;
    out.cLocalExch = ctx.values().cLocalExchName;
    bool any = false, settleFound = false;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cExchName, iMidExchRate, iExchRate, iError FROM Ap_MidExch"
                                                  " WHERE cMidExch = ? ORDER BY cExchName"),
                                   {cMidExch});
         r.Next();) {
        any = true;
        MidRate rate;
        rate.cExchName = r.Text(QStringLiteral("cExchName"));
        // The settlement's currency takes the caller's settlement rate instead of the stored one,
        // and the flag records that this currency was among the rows.
        if (rate.cExchName == settleExch) {
            rate.iExchRate = settleRate;
            settleFound = true;
        } else {
            rate.iExchRate = r.Value(QStringLiteral("iExchRate")).toDouble();
        }
        // With the local currency as the intermediate currency, the rate to the intermediate
        // currency is the rate to local, so the stored iMidExchRate is ignored.
        rate.iMidExchRate = out.midIsLocal() ? rate.iExchRate : r.Value(QStringLiteral("iMidExchRate")).toDouble();
        rate.bCal = rate.cExchName == out.cLocalExch ? true : GetExchBCal(ctx, rate.cExchName);
        // Each row overwrites the error, so the last row in name order supplies it.
        out.iError = r.Amount(QStringLiteral("iError"));
        out.rates << rate;
    }
    if (!any)
        return MidRatesLoad::NoRows;
    return settleFound ? MidRatesLoad::Loaded : MidRatesLoad::SettlementMissing;
}

QStringList MidExchCurrencies(EngineContext &ctx)
{
    // The local currency is kept in the session, not among the foreign ones.
    const QString local = ctx.values().cLocalExchName;
    QStringList names{local};
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cexch_name FROM foreigncurrency GROUP BY cexch_name"
                                                  " ORDER BY cexch_name"));
         r.Next();) {
        const QString name = r.Text(QStringLiteral("cexch_name"));
        if (name != local)
            names << name;
    }
    return names;
}

namespace {

QString storedRowsSql()
{
    return QStringLiteral("SELECT cExchName, iMidExchRate, iExchRate, iError FROM Ap_MidExch WHERE cMidExch = ?");
}

// Thousands separators are stripped before parsing, so "1,234.5" gives 1234.5. Text that does not
// parse gives 0, which the callers treat as no rate.
double rateValue(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    return t.trimmed().toDouble();
}

} // namespace

QVector<MidExchRow> LoadMidExchRows(EngineContext &ctx, const QString &cMidExch, const QString &settleExch,
                                    double settleRate, QString &errorText, ShownRows &shown)
{
    // The snapshot comes from the same query and is taken before the grid is filled, so
    // SaveMidExch can tell whether the rows changed after this read.
    shown.read(ctx.db, storedRowsSql(), {cMidExch});
    QVector<MidExchRow> rows;
    for (const QString &name : MidExchCurrencies(ctx))
        rows.append({name, {}, {}});
    // A stored name that is not among the account's currencies finds no row and is dropped.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cExchName, iMidExchRate, iExchRate, iError FROM Ap_MidExch"
                                                  " WHERE cMidExch = ?"),
                                   {cMidExch});
         r.Next();) {
        const QString name = r.Text(QStringLiteral("cExchName"));
        for (MidExchRow &row : rows) {
            if (row.cExchName == name) {
                row.midRate = RateText(r.Value(QStringLiteral("iMidExchRate")).toDouble());
                row.exchRate = RateText(r.Value(QStringLiteral("iExchRate")).toDouble());
                break;
            }
        }
        // Only the first non-null iError fills errorText, and only when the caller passed it
        // empty.
        if (errorText.isEmpty() && !r.Value(QStringLiteral("iError")).isNull())
            errorText = r.Amount(QStringLiteral("iError")).toGroupedString(2);
    }
    const QString local = ctx.values().cLocalExchName;
    // The completion steps run in order. The settlement override comes first. An empty rate then
    // falls back to 1 for the local currency or to the login date's rate. A rate parsing to 0 is
    // emptied. Last, with a local intermediate currency, the mid rate copies the finished exchange
    // rate.
    for (MidExchRow &row : rows) {
        if (row.cExchName == settleExch)
            row.exchRate = RateText(settleRate);
        if (row.exchRate.isEmpty())
            row.exchRate = RateText(row.cExchName == local ? 1.0
                                                            : GetExchRate(ctx, row.cExchName, ctx.values().dLoginDate));
        if (rateValue(row.exchRate) == 0)
            row.exchRate.clear();
        if (cMidExch == local)
            row.midRate = row.exchRate;
    }
    return rows;
}

void ValidateMidRateCell(const QString &cMidExch, const QString &localExch, const QString &settleExch,
                         double settleRate, MidExchRow &row, int column, const QString &typed)
{
    // Column 1 is the rate to the intermediate currency and column 2 the rate to local. The typed
    // text goes in first and is overwritten below when the row's rate is fixed.
    const bool midIsLocal = cMidExch == localExch;
    QString &cell = column == 1 ? row.midRate : row.exchRate;
    cell = typed;
    // The settlement currency's rate to local is pinned to settleRate. With a local intermediate
    // currency both columns are that one rate, so editing either resets both.
    if (row.cExchName == settleExch && (column == 2 || midIsLocal)) {
        cell = RateText(settleRate);
        if (midIsLocal)
            row.midRate = row.exchRate = cell;
        return;
    }
    // A currency's rate to itself is "1". That covers column 1 on the intermediate currency's row
    // and column 2 on the local currency's row.
    if ((column == 1 && row.cExchName == cMidExch) || (column == 2 && row.cExchName == localExch)) {
        cell = QStringLiteral("1");
        if (midIsLocal)
            row.midRate = row.exchRate = cell;
        return;
    }
    if (midIsLocal)
        (column == 1 ? row.exchRate : row.midRate) = cell;
}

QString SaveMidExch(EngineContext &ctx, const QString &cMidExch, const QVector<MidExchRow> &rows,
                    const QString &errorText, const ShownRows &shown)
{
    // All rows are checked before anything is written: both rates set or neither, and neither
    // parsing to 0. The first failing row's message is returned.
    for (const MidExchRow &row : rows) {
        const bool hasMid = !row.midRate.trimmed().isEmpty(), hasExch = !row.exchRate.trimmed().isEmpty();
        if (hasMid && !hasExch)
            return QStringLiteral("对应本位币汇率没有设置!");
        if (!hasMid && hasExch)
            return QStringLiteral("对应中间币种汇率没有设置!");
        if (hasMid && (rateValue(row.midRate) == 0 || rateValue(row.exchRate) == 0))
            return QStringLiteral("汇率不能为0!");
    }
    bool ok = true;
    // An empty error is saved as an empty Money, while text that Money::fromString rejects refuses
    // the save.
    const Money error = errorText.trimmed().isEmpty() ? Money() : Money::fromString(errorText.trimmed(), &ok);
    if (!ok)
        return QStringLiteral("允许误差不是数字。");
    const QString local = ctx.values().cLocalExchName;
    // Each rate keeps as many decimals as its currency's rate has.
    const auto formatRate = [&](const QString &text, const QString &currency) {
        // The local currency's rates are rounded to the intermediate currency's decimals and any
        // other currency's to its own. FormatDec's grouping commas are removed before converting
        // back to double.
        const int dec = GetExchDec(ctx, currency == local ? cMidExch : currency);
        return FormatDec(rateValue(text), dec, false).remove(QLatin1Char(',')).toDouble();
    };
    KdTransaction tx(ctx.db);
    // Taken before they are compared, so that two saves compare one after the other.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_MidExch SET cMidExch = cMidExch WHERE cMidExch = ?"), {cMidExch});
    // Any difference from the rows ShownRows read at load refuses the save before the delete, with
    // a message naming this key's rates.
    if (!shown.changedSince(ctx.db).isEmpty())
        return ShownRows::changedText(QStringLiteral("中间币种%1的汇率").arg(cMidExch));
    // The key's rows are replaced as a whole. Only rows with a mid rate are inserted, and the
    // checks above guarantee those also have an exchange rate.
    ctx.db.Execute(QStringLiteral("DELETE FROM Ap_MidExch WHERE cMidExch = ?"), {cMidExch});
    for (const MidExchRow &row : rows) {
        if (row.midRate.trimmed().isEmpty())
            continue;
        ctx.db.Execute(QStringLiteral("INSERT INTO Ap_MidExch (cMidExch, cExchName, iMidExchRate, iExchRate, iError)"
                                      " VALUES (?, ?, ?, ?, ?)"),
                       {cMidExch, row.cExchName, formatRate(row.midRate, row.cExchName),
                        formatRate(row.exchRate, row.cExchName), error.toVariant()});
    }
    // Every refusal inside the transaction returns before this commit.
    tx.commit();
    return {};
}
