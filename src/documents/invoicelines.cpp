/*
 * Derives an invoice line's figures from one edited cell and makes a whole document's amounts
 * agree before it is checked and saved. InvLineKeys::of maps a type to its line columns.
 * CalcInvLine builds a LineCalc, which reads the line's tax rate and then derives quantity,
 * prices, amount, tax, amount with tax and the local columns. It buffers every write and applies
 * them only in commit, so a refusal leaves the line as it was. AgreeDocumentAmounts walks every
 * line through an Agreement, writing straight into the document and stopping at the first refusal.
 * Both paths convert to local currency through LocalAmountOf.
 */
#include "documents/invoicelines.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "documents/documentkinds.h"
#include "documents/documentlookups.h"

#include <QVector>
#include <cmath>
#include <utility>

// A type starting with '2' gets the sales columns and purchase false; every other type gets the
// purchase columns, whose price and taxPrice name the same column. The header rate is iExchRateT
// on sales lines and cExchRateT on purchase lines.
InvLineKeys InvLineKeys::of(const QString &type)
{
    InvLineKeys k;
    if (type.startsWith(QLatin1Char('2'))) {
        k.purchase = false;
        k.quantity = QStringLiteral("iQuantityB");
        k.price = QStringLiteral("iUnitPriceB");
        k.taxPrice = QStringLiteral("iTaxUnitPriceB");
        k.money = QStringLiteral("iMoneyB");
        k.tax = QStringLiteral("iTaxB");
        k.sum = QStringLiteral("iSumB");
        k.natPrice = QStringLiteral("iNatUnitPriceB");
        k.natMoney = QStringLiteral("iNatMoneyB");
        k.natTax = QStringLiteral("iNatTaxB");
        k.natSum = QStringLiteral("iNatSumB");
        k.headRate = QStringLiteral("iExchRateT");
        return k;
    }
    // A purchase line has one price column: without tax on 01, with tax on 02.
    k.quantity = QStringLiteral("iPBVQuantityB");
    k.price = QStringLiteral("iOriCostB");
    k.taxPrice = QStringLiteral("iOriCostB");
    k.money = QStringLiteral("iOriMoneyB");
    k.tax = QStringLiteral("iOriTaxPriceB");
    k.sum = QStringLiteral("iOriSumB");
    k.natPrice = QStringLiteral("iCostB");
    k.natMoney = QStringLiteral("iMoneyB");
    k.natTax = QStringLiteral("iTaxPriceB");
    k.natSum = QStringLiteral("iSumB");
    k.headRate = QStringLiteral("cExchRateT");
    return k;
}

namespace {

// Money holds about 9.2e14; anything near it overflows.
constexpr double kMaxAmount = 922337203685477.0;

Money r2(double value)
{
    return RoundedMoney(value, 2);
}

// Rejects NaN and infinities as well as magnitudes above kMaxAmount, so products and quotients are
// checked before they become Money.
bool inRange(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxAmount;
}

// A zero amount empties its cell instead of showing "0.00", so a line computed to nothing shows
// blanks.
QString moneyOrEmpty(Money m)
{
    return m.isZero() ? QString() : GroupedAmountText(m);
}

// Two decimals without grouping; the local amount columns take this form.
QString plainMoney(Money m)
{
    return m.toString(2);
}

bool isSpecial(const QString &type)
{
    return type == QLatin1String("01") || type == QLatin1String("26");
}

bool isOrdinary(const QString &type)
{
    return type == QLatin1String("02") || type == QLatin1String("27");
}

// One line's computation: its writes are kept until the whole line is known.
class LineCalc
{
public:
    LineCalc(EngineContext &ctx, const QString &type, VouchDocument &doc, int line)
        : ctx(ctx), type(type), doc(doc), line(line), keys(InvLineKeys::of(type))
    {
        // Decimals, currency and rate are read once, so every figure of the line uses the same
        // ones.
        const SessionContext &s = ctx.values();
        priceDec = s.iPriceDecDgt;
        quanDec = s.iQuanDecDgt;
        currency = doc.ItemText(QStringLiteral("cExch_NameT"));
        rate = NumberOf(doc.ItemText(keys.headRate));
    }

    // Searches pending writes from the newest back, so a step that reads a cell an earlier step
    // wrote sees the new text; otherwise the document's text.
    QString cell(const QString &key) const
    {
        for (auto it = writes.crbegin(); it != writes.crend(); ++it) {
            if (it->first == key)
                return it->second;
        }
        return doc.LineText(key, line);
    }
    // Writes are appended, not merged: a key written twice keeps both entries, and commit applies
    // them in order, so the last wins, as cell() assumes.
    void write(const QString &key, const QString &text) { writes.append({key, text}); }
    void writePrice(const QString &key, double v)
    {
        write(key, v == 0.0 ? QString() : FormatDec(v, priceDec, true));
    }
    void writeQuantity(double v) { write(keys.quantity, v == 0.0 ? QString() : FormatDec(v, quanDec, true)); }
    // Keys the document has no column for are skipped, so one key set serves cards that lack some
    // columns.
    void commit()
    {
        for (const auto &[key, text] : std::as_const(writes)) {
            if (doc.HasItem(key))
                doc.SetLineText(key, line, text);
        }
    }

    // A failed conversion, such as a foreign currency without a rate, yields zero.
    Money local(Money amount) const
    {
        bool ok = false;
        const Money m = LocalAmountOf(ctx, amount, currency, rate, &ok);
        return ok ? m : Money();
    }

    // The line's tax rate as a fraction; false with the message shown.
    bool readRate()
    {
        int percent = 0;
        const QString text = doc.LineText(QStringLiteral("iTaxRateB"), line);
        if (!InvTaxPercent(text, &percent)) {
            double value = 0;
            const bool number = ReadNumber(text, &value);
            ctx.messages.add(number ? InvLineText::Overflow : NotANumberRefusal(QStringLiteral("税率")),
                             MsgStyle::Information);
            return false;
        }
        r = percent / 100.0;
        return true;
    }

    // Returns false so a caller can simply return c.overflow().
    bool overflow()
    {
        ctx.messages.add(InvLineText::Overflow, MsgStyle::Information);
        return false;
    }

    EngineContext &ctx;
    QString type;
    VouchDocument &doc;
    int line;
    InvLineKeys keys;
    int priceDec = 2, quanDec = 2;
    QString currency;
    double rate = 0;
    // The tax rate as a fraction, set by readRate; `rate` above is the header's exchange rate.
    double r = 0;
    QVector<std::pair<QString, QString>> writes;
};

} // namespace

bool InvTaxPercent(const QString &text, int *percent)
{
    double v = 0;
    if (!ReadNumber(text, &v))
        return false;
    const double whole = std::nearbyint(v);   // halves to the even number
    // -0.4 rounds to -0, which is not below 0 and gives 0; -0.6 rounds to -1 and fails; 255.4
    // passes as 255.
    if (whole < 0 || whole > 255)
        return false;
    *percent = int(whole);
    return true;
}

Money LocalAmountOf(EngineContext &ctx, Money amount, const QString &currency, double rate, bool *ok)
{
    bool converted = true;
    // A negative rate is passed as 0; the result has 2 decimals and `ok` may be null.
    const Money m = CalcNatAmount(ctx, amount, currency, rate < 0 ? 0.0 : rate, 2, &converted);
    if (ok)
        *ok = converted;
    return m;
}

bool CalcInvLine(EngineContext &ctx, const QString &type, VouchDocument &doc, const QString &field, double value,
                 int line)
{
    LineCalc c(ctx, type, doc, line);
    // The rate is read first, so a bad rate refuses before the typed value is looked at.
    if (!c.readRate())
        return false;
    if (!inRange(value))
        return c.overflow();
    const InvLineKeys &k = c.keys;
    const double r = c.r;
    // Fields are compared in lower case, so "iPBVQuantity" matches "ipbvquantity".
    const QString f = field.toLower();
    const bool purchase = k.purchase;
    // Gives q the sign of v: quantity 4 with amount -200 becomes -4, keeping the derived price
    // positive; a v of 0 makes it negative.
    auto signedBy = [](double q, double v) { return v > 0 ? std::fabs(q) : -std::fabs(q); };

    double Q = 0, P = 0, T = 0;
    Money M, X, S;
    bool typedSum = false;      // an amount with tax typed where nothing derives it

    if (f == QLatin1String("iquantity") || f == QLatin1String("ipbvquantity")) {
        Q = value;
        // The single purchase price column counts as the price with tax on 02 and without tax on
        // every other purchase type.
        if (purchase) {
            (type == QLatin1String("02") ? T : P) = NumberOf(c.cell(k.price));
        } else {
            P = NumberOf(c.cell(k.price));
            T = NumberOf(c.cell(k.taxPrice));
        }
    } else if (f == QLatin1String("iunitprice")) {
        // Typing the price without tax rederives the price with tax: 100 at 0.13 gives 113; with
        // no quantity, the amount divided by the price gives one.
        P = value;
        T = P * (1 + r);
        c.writePrice(k.taxPrice, T);
        Q = NumberOf(c.cell(k.quantity));
        if (Q == 0 && P != 0) {
            Q = Money::fromString(c.cell(k.money)).toDouble() / P;
            c.writeQuantity(Q);
        }
    } else if (f == QLatin1String("itaxunitprice")) {
        T = value;
        // The reverse of the price branch: 113 at 0.13 gives 100.
        P = T / (1 + r);
        c.writePrice(k.price, P);
        Q = NumberOf(c.cell(k.quantity));
        if (Q == 0 && T != 0) {
            Q = Money::fromString(c.cell(k.sum)).toDouble() / T;
            c.writeQuantity(Q);
        }
    } else if (f == QLatin1String("ioricost")) {
        // Every purchase type but 02 treats the column as the price without tax.
        const bool special = type != QLatin1String("02");
        (special ? P : T) = value;
        Q = NumberOf(c.cell(k.quantity));
        // A needed price of 0 leaves the quantity 0, and writeQuantity then empties its cell.
        if (Q == 0) {
            if (special && P != 0)
                Q = Money::fromString(c.cell(k.money)).toDouble() / P;
            else if (!special && T != 0)
                Q = Money::fromString(c.cell(k.sum)).toDouble() / T;
            c.writeQuantity(Q);
        }
    } else if (f == QLatin1String("imoney") || f == QLatin1String("iorimoney")) {
        M = Money::fromDouble(value);
        Q = NumberOf(c.cell(k.quantity));
        // `base` aliases the price the amount is divided by: the price with tax on a purchase 02
        // line, the price without tax otherwise.
        double &base = purchase && type == QLatin1String("02") ? T : P;
        base = NumberOf(c.cell(k.price));
        // With a quantity, the price follows the amount: quantity 4 and amount -200 give quantity
        // -4 and price 50. Without one, a nonzero price gives the quantity instead.
        if (Q != 0) {
            Q = signedBy(Q, value);
            c.writeQuantity(Q);
            base = M.toDouble() / Q;
            c.writePrice(k.price, base);
            if (!purchase) {
                T = P * (1 + r);
                c.writePrice(k.taxPrice, T);
            }
        } else if (base != 0) {
            Q = M.toDouble() / base;
            c.writeQuantity(Q);
        }
    } else if (f == QLatin1String("isum") || f == QLatin1String("iorisum")) {
        S = Money::fromDouble(value);
        Q = NumberOf(c.cell(k.quantity));
        // On purchase lines taxPrice reads the same column as price, so only the alias chooses
        // which variable holds it.
        double &base = purchase && type != QLatin1String("02") ? P : T;
        base = NumberOf(c.cell(k.taxPrice));
        if (Q != 0) {
            Q = signedBy(Q, value);
            c.writeQuantity(Q);
            base = S.toDouble() / Q;
            c.writePrice(k.taxPrice, base);
            if (!purchase) {
                P = T / (1 + r);
                c.writePrice(k.price, P);
            }
        } else if (base != 0) {
            Q = S.toDouble() / base;
            c.writeQuantity(Q);
        } else if (isOrdinary(type)) {
            // typedSum makes qt below take the typed S, since Q x T would be 0 here.
            typedSum = true;
        }
    } else if (f == QLatin1String("itax") || f == QLatin1String("ioritaxprice")) {
        X = Money::fromDouble(value);
        M = Money::fromString(c.cell(k.money));
        // Amount 100 at 0.13 with a typed tax of 13.5 is 0.5 away and accepted, giving 113.50 with
        // tax; 14 would be refused.
        if ((M.multipliedBy(r) - X).abs() >= Money::fromUnits(Money::Scale)) {
            ctx.messages.add(InvLineText::TaxTooFar, MsgStyle::Information);
            return false;
        }
        // Only the tax's dependants change; the local tax is the difference of the two rounded
        // local amounts, so the local cells add up.
        const Money NM = c.local(M), NS = c.local(M + X);
        c.write(k.natTax, plainMoney(NS - NM));
        c.write(k.sum, GroupedAmountText(M + X));
        c.write(k.natSum, plainMoney(NS));
        c.commit();
        return true;
    } else {
        return true;
    }

    // Other types commit only what their branch wrote.
    if (type != QLatin1String("01") && type != QLatin1String("02") && type != QLatin1String("26")
        && type != QLatin1String("27")) {
        c.commit();
        return true;
    }
    // Checked after the branch because derived quantities and prices can leave the range even when
    // the typed value did not.
    if (!inRange(Q * P) || !inRange(Q * T) || !inRange(P) || !inRange(T))
        return c.overflow();

    const bool moneyTyped = f == QLatin1String("imoney") || f == QLatin1String("iorimoney");
    const bool sumTyped = f == QLatin1String("isum") || f == QLatin1String("iorisum");
    // Q x T, or the typed amount with tax where no quantity and price give it.
    const double qt = typedSum ? S.toDouble() : Q * T;
    // A, B: the amount without tax.
    if (!moneyTyped) {
        // At 0.13 with qt 113: type 02 gives 113 x 0.87 = 98.31, type 27 gives 113 / 1.13 = 100.
        if (type == QLatin1String("01") || type == QLatin1String("26"))
            M = r2(Q * P);
        else if (type == QLatin1String("02"))
            M = r2(qt * (1 - r));
        else
            M = r2(qt / (1 + r));
        c.write(k.money, moneyOrEmpty(M));
    }
    // C, D: the tax.
    X = isSpecial(type) ? r2(M.toDouble() * r) : r2((Money::fromDouble(qt) - M).toDouble());
    c.write(k.tax, moneyOrEmpty(X));
    // E, F: the amount with tax.
    if (isOrdinary(type))
        S = r2(qt);
    else if (!sumTyped)
        S = r2((M + X).toDouble());
    c.write(k.sum, moneyOrEmpty(S));
    // G to J: the local columns, each from the line's own rounded value.
    if (P != 0 || T != 0) {
        // Only type 02 converts the price with tax; 01, 26 and 27 convert P.
        const double base = type == QLatin1String("02") ? T : P;
        c.writePrice(k.natPrice, c.local(Money::fromDouble(base)).toDouble());
    }
    // An amount that became 0 empties its local cell too, so the line never
    // keeps a local figure of an amount it no longer has.
    const Money NM = M.isZero() ? Money() : c.local(M);
    const Money NS = S.isZero() ? Money() : c.local(S);
    c.write(k.natMoney, NM.isZero() ? QString() : plainMoney(NM));
    c.write(k.natSum, NS.isZero() ? QString() : plainMoney(NS));
    // Written as two-decimal text even when zero, so that the three local cells add up.
    c.write(k.natTax, plainMoney(NS - NM));
    c.commit();
    return true;
}

namespace {

// Refuse records the message and, when the caller passed a focus, the cell to put the cursor on.
class Agreement
{
public:
    Agreement(EngineContext &ctx, const VouchCard &card, VouchDocument &doc, VouchFocus *focus)
        : ctx(ctx), card(card), doc(doc), focus(focus)
    {
    }

    bool refuse(const QString &text, const QString &key, int line)
    {
        ctx.messages.add(text, MsgStyle::Information);
        if (focus)
            *focus = VouchFocus{true, key, line};
        return false;
    }

    // Writes only an existing column whose text differs, so a document that already agrees is left
    // unchanged.
    void setHead(const QString &key, const QString &text)
    {
        if (doc.HasItem(key) && doc.ItemText(key) != text)
            doc.SetItemText(key, text);
    }
    // An amount in the card's form; a cell that held something keeps "0.00".
    void setAmount(const QString &key, int line, Money m)
    {
        const bool empty = doc.LineText(key, line).trimmed().isEmpty();
        setLine(key, line, m.isZero() && empty ? QString() : GroupedAmountText(m));
    }
    void setLine(const QString &key, int line, const QString &text)
    {
        if (doc.HasItem(key) && doc.LineText(key, line) != text)
            doc.SetLineText(key, line, text);
    }

    bool other();
    bool invoice();

    EngineContext &ctx;
    const VouchCard &card;
    VouchDocument &doc;
    VouchFocus *focus;
};

bool Agreement::other()
{
    // The header converts at its own currency and iExchRateT, each line at its own; a failed
    // conversion leaves the local cells as they were.
    const QString currency = doc.ItemText(QStringLiteral("cExch_NameT"));
    const Money amount_f = Money::fromString(doc.ItemText(QStringLiteral("iAmount_fT")));
    bool ok = false;
    const Money amount = LocalAmountOf(ctx, amount_f, currency, NumberOf(doc.ItemText(QStringLiteral("iExchRateT"))), &ok);
    if (ok) {
        setHead(QStringLiteral("iAmountT"), GroupedAmountText(amount));
        // Nothing is written off before the audit: the open balance is the amount.
        setHead(QStringLiteral("iRAmount_fT"), doc.ItemText(QStringLiteral("iAmount_fT")));
        setHead(QStringLiteral("iRAmountT"), GroupedAmountText(amount));
        setHead(QStringLiteral("iRAmount_sT"), doc.ItemText(QStringLiteral("iAmount_sT")));
    }
    for (int line = 1; line <= doc.RowCount(); ++line) {
        const QString text = doc.LineText(QStringLiteral("iAmount_fB"), line);
        // An empty line amount leaves its local cell untouched.
        if (text.trimmed().isEmpty())
            continue;
        bool lineOk = false;
        const Money local = LocalAmountOf(ctx, Money::fromString(text), doc.LineText(QStringLiteral("cExch_NameB"), line),
                                          NumberOf(doc.LineText(QStringLiteral("iExchRateB"), line)), &lineOk);
        if (lineOk)
            setLine(QStringLiteral("iAmountB"), line, GroupedAmountText(local));
    }
    return true;
}

bool Agreement::invoice()
{
    const QString type = card.cTypeCode.toUpper();
    const InvLineKeys k = InvLineKeys::of(type);
    const int priceDec = ctx.values().iPriceDecDgt;
    const QString currency = doc.ItemText(QStringLiteral("cExch_NameT"));
    const double rate = NumberOf(doc.ItemText(k.headRate));
    const Money cent = Money::fromString(QStringLiteral("0.01"));
    for (int line = 1; line <= doc.RowCount(); ++line) {
        const double Q = NumberOf(doc.LineText(k.quantity, line));
        const double P = NumberOf(doc.LineText(k.price, line));
        const double T = NumberOf(doc.LineText(k.taxPrice, line));
        Money M = Money::fromString(doc.LineText(k.money, line));
        Money X = Money::fromString(doc.LineText(k.tax, line));
        Money S = Money::fromString(doc.LineText(k.sum, line));
        int percent = 0;
        if (!InvTaxPercent(doc.LineText(QStringLiteral("iTaxRateB"), line), &percent))
            return refuse(InvLineText::Overflow, QStringLiteral("iTaxRateB"), line);
        const double r = percent / 100.0;
        // The shown price is rounded: quantity x price may miss the amount by
        // half a unit of its last decimal per piece.
        const double slack = std::fabs(Q) * 0.5 * std::pow(10.0, -priceDec) + 0.005;
        const QString mismatch = QStringLiteral("第%1行金额与数量、单价不符，请重新输入。").arg(line);
        const bool ordinary = isOrdinary(type);
        // On purchase lines P and T come from the same column, so either choice reads the same
        // price.
        const double base = ordinary ? T : P;
        // An empty amount is the required-field check's to report.
        const QString given = doc.LineText(ordinary ? k.sum : k.money, line).trimmed();
        if (Q != 0 && base != 0 && !given.isEmpty()) {
            const Money byPrice = Money::fromDouble(Q * base);
            if (std::fabs((byPrice - (ordinary ? S : M)).toDouble()) > slack)
                return refuse(mismatch, ordinary ? k.sum : k.money, line);
        }
        if (ordinary) {
            // Amount with tax 113 at 0.13 splits into 98.31 and 14.69 on 02, and into 100 and 13
            // on 27.
            M = type == QLatin1String("02") ? r2(S.toDouble() * (1 - r)) : r2(S.toDouble() / (1 + r));
            X = S - M;
            setAmount(k.money, line, M);
            setAmount(k.tax, line, X);
        } else {
            if ((M.multipliedBy(r) - X).abs() >= Money::fromUnits(Money::Scale))
                return refuse(InvLineText::TaxTooFar, k.tax, line);
            // A typed amount with tax of a sales invoice may keep its last cent.
            if (type == QLatin1String("01") || (S - (M + X)).abs() > cent)
                S = M + X;
            setAmount(k.sum, line, S);
        }
        bool ok = false;
        const Money NM = LocalAmountOf(ctx, M, currency, rate, &ok);
        if (!ok)
            continue;   // no rate yet: the checks ask for it
        // `ok` is overwritten, and only M's conversion decides whether the local cells are
        // touched.
        const Money NS = LocalAmountOf(ctx, S, currency, rate, &ok);
        if (base != 0) {
            const Money natPrice = LocalAmountOf(ctx, Money::fromDouble(base), currency, rate, &ok);
            // The local price uses the price decimals, the local amounts two.
            setLine(k.natPrice, line, FormatDec(natPrice.toDouble(), priceDec, true));
        }
        setLine(k.natMoney, line, NM.isZero() ? QString() : plainMoney(NM));
        setLine(k.natSum, line, NS.isZero() ? QString() : plainMoney(NS));
        setLine(k.natTax, line, plainMoney(NS - NM));
    }
    return true;
}

} // namespace

// Types that are neither the other family nor one of the four invoice types are left as they are
// and pass.
bool AgreeDocumentAmounts(EngineContext &ctx, const VouchCard &card, VouchDocument &doc, VouchFocus *focus)
{
    Agreement a(ctx, card, doc, focus);
    const QString type = card.cTypeCode.toUpper();
    if (DocumentFamily(type) == DocFamily::Other)
        return a.other();
    if (type == QLatin1String("01") || type == QLatin1String("02") || type == QLatin1String("26")
        || type == QLatin1String("27"))
        return a.invoice();
    return true;
}
