/*
 * Supports the opening-balance cards: totals, whole-document validation, line recalculation, and
 * navigation and numbering. CheckOpeningVouch selects the card's kind and checks its number,
 * header and lines through a Check object that records the first refusal and where the cursor
 * goes. OpeningCardTotal gives the signed or line-summed amount that the validation and the total
 * text both use. RecalcLineAmounts, ConvertRowToLocal and RecalcFromLocal keep a line's foreign
 * and local cells consistent according to the card type. OpeningNavigationRows lists existing
 * documents from the ledger view. ProposeOpeningNumber skips counter numbers that are already
 * used.
 */
#include "opening/openingcard.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/currency.h"
#include "common/values.h"
#include "documents/documentlookups.h"
#include "documents/invoicelines.h"
#include "kit/kdtextwidths.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "kit/vouchermodel.h"
#include "kit/zzpubfun.h"
#include "opening/openingkinds.h"

#include <QDate>

QString OpeningCard::cardKey() const
{
    return OpeningCardNumber(cTypeCode, title);
}

namespace {

// Lines are 1-based and run through RowCount inclusive.
Money lineSum(const VouchDocument &doc, const QString &key)
{
    Money sum;
    for (int i = 1; i <= doc.RowCount(); ++i)
        sum += OpeningAmount(doc.LineText(key, i));
    return sum;
}



// One run of the whole-document check: the first refusal keeps its
// message and cursor.
class Check
{
public:
    Check(EngineContext &ctx, VouchDocument &doc, VouchFocus *focus) : ctx(ctx), doc(doc), focus(focus) {}

    bool refuse(const QString &text, const QString &key = {}, int line = 0)
    {
        ctx.messages.add(text, MsgStyle::Warning);
        if (focus)
            *focus = VouchFocus{!key.isEmpty(), key, line};
        return false;
    }
    bool empty(const QString &key) const { return doc.ItemText(key).trimmed().isEmpty(); }
    bool emptyCell(const QString &key, int line) const { return doc.LineText(key, line).trimmed().isEmpty(); }
    QString ask(const QString &key) const
    {
        return QStringLiteral("请输入") + PlainCaption(doc.ItemCaption(key)) + QStringLiteral("！");
    }
    // A required field: "请输入" + its caption + "！" when empty.
    bool need(const QString &key) { return !empty(key) || refuse(ask(key), key); }
    // Same as the one-argument form, but with a fixed message in place of the caption-based one.
    bool need(const QString &key, const QString &message) { return !empty(key) || refuse(message, key); }

    // The currency follows a subject; without one it must be typed.
    bool currency(const ZzSubject &subject)
    {
        // Without a subject, the currency must be typed; with one, the subject's currency
        // overwrites whatever was typed, if the template has that field.
        if (subject.cCode.isEmpty()) {
            return need(QStringLiteral("cExch_NameT"), QStringLiteral("请输入币种！"));
        }
        if (doc.HasItem(QStringLiteral("cExch_NameT")))
            doc.SetItemText(QStringLiteral("cExch_NameT"), subject.cExchName);
        return true;
    }
    bool department(const SubjectFacts &facts)
    {
        return !facts.deptSubj || need(QStringLiteral("cDepNameT"), QStringLiteral("部门核算科目要求部门必输！"));
    }
    bool item(const SubjectFacts &facts)
    {
        // The requirement is tested on cItemCodeT, but the cursor is sent to cItemT.
        if (facts.itemClass.isEmpty() || !empty(QStringLiteral("cItemCodeT")))
            return true;
        return refuse(QStringLiteral("项目核算科目要求项目必输！"), QStringLiteral("cItemT"));
    }

    EngineContext &ctx;
    VouchDocument &doc;
    VouchFocus *focus;
};

bool checkNumber(Check &c, const OpeningCard &card, const OpeningKind &kind, KdBillNo &billNo)
{
    const QString type = card.cTypeCode.toUpper();
    const QString number = c.doc.ItemText(kind.numberKey).trimmed();
    // An empty number is refused at once. For types 01 and 02, the message gains the numbering
    // error text (unless that text contains "（）") and the purchase-type hint when the message
    // mentions it.
    if (number.isEmpty()) {
        QString message = c.ask(kind.numberKey);
        if (type == QLatin1String("01") || type == QLatin1String("02")) {
            const QString why = billNo.ErrText();
            if (!why.isEmpty() && !why.contains(QStringLiteral("（）")))
                message += u'\n' + why;
            if (message.contains(QStringLiteral("采购类型")))
                message += u'\n' + OpeningText::PurchaseTypeHint;
        }
        return c.refuse(message, kind.numberKey);
    }
    // Notes and invoices keep the number on the card whatever the
    // numbering mode: a taken one is named here, not retried on saving.
    const int state = c.doc.EditState();
    // State 2 always looks up the number; state 1 looks only when it differs from cOldCode, so a
    // stored card keeping its own number is not reported as taken.
    const bool look = state == 2 || (state == 1 && number != card.cOldCode);
    if (look && IsVouchCodeExist(c.ctx, number, type))
        return c.refuse(OpeningNumberTaken(c.doc.ItemCaption(kind.numberKey)), kind.numberKey);
    return true;
}

struct RequiredCell
{
    const char *key;
    const char *message;
    // When true, the cell is required only on a special invoice.
    bool specialOnly = false;
};

// Each line fills every required cell, and the total has the card's sign.
bool checkLinesAndTotal(Check &c, const OpeningCard &card, std::initializer_list<RequiredCell> cells, bool special)
{
    VouchDocument &doc = c.doc;
    if (doc.RowCount() == 0)
        return c.refuse(QStringLiteral("请输入表体数据！"));
    // Lines are scanned top to bottom and cells in list order, so the cursor lands on the first
    // empty required cell.
    for (int line = 1; line <= doc.RowCount(); ++line) {
        for (const RequiredCell &cell : cells) {
            if (cell.specialOnly && !special)
                continue;
            const QString key = QLatin1String(cell.key);
            if (c.emptyCell(key, line))
                return c.refuse(QString::fromUtf8(cell.message), key, line);
        }
    }
    // The total is in the foreign amount. Zero is refused in both directions: a credit card needs
    // more than 0 and a debit card needs less than 0.
    const Money total = OpeningCardTotal(card, doc, false);
    if (card.bDirection && total <= Money())
        return c.refuse(OpeningText::PositiveTotal);
    if (!card.bDirection && total >= Money())
        return c.refuse(OpeningText::NegativeTotal);
    return true;
}

bool checkInvoice(Check &c, const OpeningCard &card, const ZzSubject &subject, const SubjectFacts &facts)
{
    if (!c.need(QStringLiteral("dPBVDateT"), QStringLiteral("请输入日期！"))
        || !c.need(QStringLiteral("cVenAbbName_1T"), QStringLiteral("请输入供货单位！")) || !c.currency(subject)
        || !c.need(QStringLiteral("cDepNameT"), QStringLiteral("请输入部门！")) || !c.item(facts))
        return false;
    // Only type 01 requires the excluding-tax amount cells marked specialOnly.
    const bool special = card.cTypeCode == QLatin1String("01");
    return checkLinesAndTotal(c, card,
                              {{"cInvNameB", "请输入存货名称！"},
                               {"iPBVQuantityB", "请输入数量！"},
                               {"iOriCostB", "请输入单价！"},
                               {"iOriMoneyB", "请输入金额！", true},
                               {"iMoneyB", "请输入本币金额！", true},
                               {"iOriSumB", "请输入金额！"},
                               {"iSumB", "请输入本币金额！"}},
                              special);
}

// A sales invoice is checked as a purchase invoice is, on its own keys.
bool checkSaleInvoice(Check &c, const OpeningCard &card, const ZzSubject &subject, const SubjectFacts &facts)
{
    if (!c.need(QStringLiteral("dDateT"), QStringLiteral("请输入日期！"))
        || !c.need(QStringLiteral("cCusAbbNameT"), QStringLiteral("请输入客户！")) || !c.currency(subject)
        || !c.need(QStringLiteral("cDepNameT"), QStringLiteral("请输入部门！")) || !c.item(facts))
        return false;
    return checkLinesAndTotal(c, card,
                              {{"cInvNameB", "请输入存货名称！"},
                               {"iQuantityB", "请输入数量！"},
                               {"iSumB", "请输入金额！"},
                               {"iNatSumB", "请输入本币金额！"}},
                              false);
}

bool checkNote(Check &c, const SubjectFacts &facts)
{
    // Customer and amount use the caption-based message.
    if (!c.need(QStringLiteral("cCusAbbName_1T")) || !c.need(QStringLiteral("iAmountT")))
        return false;
    double rate = 0;
    const NoteRateFault fault = ReadNoteRate(c.doc.ItemText(QStringLiteral("iRateT")), &rate);
    // A negative rate has its own message; every other read fault takes NoteRateRefusal's text.
    if (fault == NoteRateFault::Negative)
        return c.refuse(QStringLiteral("票据利率不能为负数！"), QStringLiteral("iRateT"));
    if (fault != NoteRateFault::None)
        return c.refuse(NoteRateRefusal(fault), QStringLiteral("iRateT"));
    if (!c.need(QStringLiteral("iRAmountT")) || !c.need(QStringLiteral("dSignDateT"))
        || !c.need(QStringLiteral("dExpireDateT")))
        return false;
    const QDate sign = TypedDate(c.doc.ItemText(QStringLiteral("dSignDateT")));
    const QDate expire = TypedDate(c.doc.ItemText(QStringLiteral("dExpireDateT")));
    // Only two valid dates are compared; an equal pair passes, and unreadable dates skip the order
    // check.
    if (sign.isValid() && expire.isValid() && expire < sign)
        return c.refuse(QStringLiteral("到期日不能小于签发日期！"), QStringLiteral("dExpireDateT"));
    return c.department(facts) && c.item(facts);
}

} // namespace

Money OpeningCardTotal(const OpeningCard &card, const VouchDocument &doc, bool local)
{
    switch (OpeningFamilyOf(card.cTypeCode)) {
    case OpeningFamily::Note:
        // A note's amount is taken as typed, without applying the card's direction.
        return OpeningAmount(doc.ItemText(QStringLiteral("iRAmountT")));
    case OpeningFamily::Other:
    case OpeningFamily::Prepay: {
        // local selects the local amount field instead of the foreign one. A debit card negates
        // it; for example, 100 on a debit card gives -100.
        const Money amount = OpeningAmount(doc.ItemText(local ? QStringLiteral("iAmountT") : QStringLiteral("iAmount_fT")));
        return card.bDirection ? amount : -amount;
    }
    case OpeningFamily::Invoice:
        return lineSum(doc, local ? QStringLiteral("iSumB") : QStringLiteral("iOriSumB"));
    case OpeningFamily::SaleInvoice:
        // On sale invoices iSumB is the foreign sum and iNatSumB the local one, unlike purchase
        // invoices.
        return lineSum(doc, local ? QStringLiteral("iNatSumB") : QStringLiteral("iSumB"));
    }
    // Reached for any family not handled above, returning a zero Money.
    return {};
}

QString OpeningCardTotalText(const OpeningCard &card, const VouchDocument &doc, bool local)
{
    const int family = OpeningFamilyOf(card.cTypeCode);
    if (family == OpeningFamily::None)
        return {};
    // A note shows its amount field's text untouched; other families show the computed total with
    // two decimals.
    if (family == OpeningFamily::Note)
        return doc.ItemText(QStringLiteral("iRAmountT"));
    return OpeningCardTotal(card, doc, local).toString(2);
}

void DropBlankRows(VoucherModel &model)
{
    if (!model.HasItem(QStringLiteral("cInvCodeB")))
        return;
    for (int line = model.RowCount(); line >= 1; --line) {
        if (model.ItemValue(QStringLiteral("cInvCodeB"), line).trimmed().isEmpty())
            model.DeleteLine(line);
    }
}

bool CheckOpeningVouch(EngineContext &ctx, const OpeningCard &card, VouchDocument &doc, KdBillNo &billNo,
                       VouchFocus *focus)
{
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    Check c(ctx, doc, focus);
    const QString subjectCode = doc.ItemText(kind.subjectKey).trimmed();
    const ZzSubject subject = GetKmObj(ctx, subjectCode);
    const SubjectFacts facts = SubjectFactsOf(ctx, subjectCode);
    // Only notes and kinds with lines carry a number to check.
    if ((kind.family == OpeningFamily::Note || kind.hasLines()) && !checkNumber(c, card, kind, billNo))
        return false;
    const QString date = QStringLiteral("dVouchDateT");
    const QString dw = QStringLiteral("cCusAbbNameT");
    const QString amount_f = QStringLiteral("iAmount_fT");
    const QString amount = QStringLiteral("iAmountT");
    switch (kind.family) {
    case OpeningFamily::Other:
        // Other and Prepay require the same fields in a different order, which decides which
        // refusal appears first.
        return c.need(date) && c.need(dw) && c.currency(subject) && c.department(facts) && c.item(facts)
               && c.need(amount_f, QStringLiteral("请输入金额！")) && c.need(amount, QStringLiteral("请输入本币金额！"));
    case OpeningFamily::Prepay:
        return c.need(date) && c.need(dw) && c.currency(subject) && c.need(amount_f, QStringLiteral("请输入金额！"))
               && c.need(amount, QStringLiteral("请输入本币金额！")) && c.department(facts) && c.item(facts);
    case OpeningFamily::Note:
        return checkNote(c, facts);
    case OpeningFamily::Invoice:
        return checkInvoice(c, card, subject, facts);
    case OpeningFamily::SaleInvoice:
        return checkSaleInvoice(c, card, subject, facts);
    }
    // Any family without checks passes.
    return true;
}

QString FormatPriceB(const QString &text)
{
    double v = 0;
    // Blank or unreadable text gives an empty cell rather than 0.00. For example, "3.456" becomes
    // "3.46".
    if (text.trimmed().isEmpty() || !ReadNumber(text, &v))
        return {};
    return RoundedMoney(v, 2).toString(2);
}

namespace {

// Special and ordinary invoices (01, 02, 26, 27) convert their lines at the
// header rate; the other invoice types keep their local cells as typed.
bool convertsLines(const QString &type)
{
    return type == QLatin1String("01") || type == QLatin1String("02") || type == QLatin1String("26")
           || type == QLatin1String("27");
}

} // namespace

bool RecalcLineAmounts(EngineContext &ctx, const OpeningCard &card, VouchDocument &doc, const QString &field,
                       double value, int line)
{
    const QString type = card.cTypeCode.toUpper();
    // These four types recalculate the line by their own rules and return CalcInvLine's result.
    if (convertsLines(type))
        return CalcInvLine(ctx, type, doc, field, value, line);
    if (!OpeningKindOf(type).hasLines())
        return true;
    // The other invoice types take the ordinary invoice's rules; a foreign
    // currency document of theirs keeps its local figures as typed.
    const QString ordinary = OpeningKindOf(type).isSaleInvoice() ? QStringLiteral("27") : QStringLiteral("02");
    const InvLineKeys k = InvLineKeys::of(ordinary);
    // Compares the untrimmed currency text with the local name; an empty currency field also
    // counts as differing unless the local name is empty.
    const bool foreign = doc.ItemText(QStringLiteral("cExch_NameT")) != ctx.values().cLocalExchName;
    QStringList kept;
    // The local cells are saved before the recalculation so they can be put back afterwards for a
    // foreign document.
    for (const QString &key : {k.natPrice, k.natMoney, k.natTax, k.natSum})
        kept << doc.LineText(key, line);
    if (!CalcInvLine(ctx, ordinary, doc, field, value, line))
        return false;
    if (foreign) {
        int i = 0;
        for (const QString &key : {k.natPrice, k.natMoney, k.natTax, k.natSum})
            doc.SetLineText(key, line, kept[i++]);
    }
    return true;
}

void ConvertRowToLocal(EngineContext &ctx, const OpeningCard &card, VouchDocument &doc, int line,
                       const QString &currencyName)
{
    const QString type = card.cTypeCode.toUpper();
    if (line <= 0 || !convertsLines(type))
        return;
    const InvLineKeys k = InvLineKeys::of(type);
    // An explicit currency name overrides the header's, but conversion still requires the header
    // currency field to be non-empty.
    const QString currency = currencyName.isEmpty() ? doc.ItemText(QStringLiteral("cExch_NameT")) : currencyName;
    const QString rateText = doc.ItemText(k.headRate).trimmed();
    const bool convert = !doc.ItemText(QStringLiteral("cExch_NameT")).isEmpty() && !rateText.isEmpty();
    const QString pairs[][2] = {{k.price, k.natPrice}, {k.money, k.natMoney}, {k.tax, k.natTax}, {k.sum, k.natSum}};
    for (const auto &pair : pairs) {
        const QString original = doc.LineText(pair[0], line);
        QString local;
        // With a currency and a rate, each foreign cell is converted and shown with two decimals.
        // Without them, the price is copied verbatim and the other amounts are copied as grouped
        // text, or left empty when blank.
        if (convert) {
            bool ok = false;
            const Money m = LocalAmountOf(ctx, Money::fromDouble(NumberOf(original)), currency, NumberOf(rateText), &ok);
            local = FormatPriceB(m.toString(2));
        } else if (pair[0] == k.price) {
            local = original;
        } else {
            local = original.trimmed().isEmpty() ? QString() : GroupedAmountText(OpeningAmount(original));
        }
        doc.SetLineText(pair[1], line, local);
    }
}

void RecalcFromLocal(EngineContext &ctx, const OpeningCard &card, VouchDocument &doc, int line)
{
    // Only the sales templates hold these keys.
    if (line <= 0 || !doc.HasItem(QStringLiteral("iNatSumB")))
        return;
    const auto amount = [&](const char *key) { return OpeningAmount(doc.LineText(QLatin1String(key), line)); };
    const auto set = [&](const char *key, const QString &text) { doc.SetLineText(QLatin1String(key), line, text); };
    const auto priceB = [](Money m) { return FormatPriceB(m.toString(4)); };
    const int priceDec = ctx.values().iPriceDecDgt;
    set("iNatSumB", priceB(amount("iNatTaxB") + amount("iNatMoneyB")));
    const QString currency = doc.ItemText(QStringLiteral("cExch_NameT")).trimmed();
    const double natPrice = NumberOf(doc.LineText(QStringLiteral("iNatUnitPriceB"), line));
    // With no currency, the local cells are copied straight into the foreign ones.
    if (currency.isEmpty()) {
        set("iUnitPriceB", FormatDec(natPrice, priceDec, true));
        set("iMoneyB", priceB(amount("iNatMoneyB")));
        set("iTaxB", priceB(amount("iNatTaxB")));
        set("iSumB", priceB(amount("iNatSumB")));
    } else {
        const double rate = NumberOf(doc.ItemText(QStringLiteral("iExchRateT")));
        const bool multiplied = GetExchBCal(ctx, currency);
        // Back from local: divided where the local amount was multiplied.
        if (!multiplied || rate != 0) {
            const auto back = [&](double local) { return multiplied ? local / rate : local * rate; };
            set("iUnitPriceB", multiplied ? FormatPriceB(QString::number(back(natPrice), 'f', 6))
                                          : FormatDec(back(natPrice), priceDec, true));
            set("iMoneyB", priceB(Money::fromDouble(back(amount("iNatMoneyB").toDouble()))));
            set("iTaxB", priceB(Money::fromDouble(back(amount("iNatTaxB").toDouble()))));
        }
        set("iSumB", priceB(amount("iMoneyB") + amount("iTaxB")));
    }
    const double quantity = NumberOf(doc.LineText(QStringLiteral("iQuantityB"), line));
    // Sale invoices with a quantity derive the tax-inclusive unit price from the new foreign sum.
    // For example, 113 over 10 gives 11.3.
    if (OpeningKindOf(card.cTypeCode).isSaleInvoice() && quantity != 0)
        set("iTaxUnitPriceB", FormatDec(amount("iSumB").toDouble() / quantity, priceDec, true));
}

QVector<OpeningNavRow> OpeningNavigationRows(const EngineContext &ctx, const QString &type, bool direction,
                                             const OpeningListFilter &filter)
{
    const QString view = OpeningLedgerView(ctx);
    // Ledger rows are collapsed to one per voucher. The amount is the debit sum when it is
    // non-zero and the credit sum otherwise, and the foreign amount's sign selects the direction.
    QString sql = QStringLiteral(
        "SELECT * FROM (SELECT cVouchType, cVouchID, MAX(dVouchDate) AS dVouchDate, MAX(cDwCode) AS cDwCode,"
        " MAX(cDwName) AS cDwName, MAX(cCode) AS cCode, MAX(cExch_Name) AS cExch_Name, MAX(cDigest) AS cDigest,"
        " CASE WHEN SUM(iDAmount_f) <> 0 OR SUM(iDAmount) <> 0 THEN 1 ELSE 0 END AS bD_c,"
        " CASE WHEN SUM(iDAmount_f) <> 0 THEN SUM(iDAmount_f) ELSE SUM(iCAmount_f) END AS iAmount_f,"
        " CASE WHEN SUM(iDAmount) <> 0 THEN SUM(iDAmount) ELSE SUM(iCAmount) END AS iAmount,"
        " MAX(cDeptCode) AS cDeptCode, MAX(cDepName) AS cDepName, MAX(cItem_Class) AS cItem_Class,"
        " MAX(cItemCode) AS cItemCode, MAX(cPerson) AS cPerson, MAX(cPersonName) AS cPersonName,"
        " MAX(Auto_ID) AS iLast FROM %1 WHERE iPeriod = 0 AND cFlag = ? GROUP BY cVouchType, cVouchID, cFlag) q"
        " WHERE cVouchType = ? AND iAmount_f %2 0")
                      .arg(view, direction ? QStringLiteral(">") : QStringLiteral("<"));
    // Parameter order matches the placeholders: flag, then the trimmed upper-case type, then any
    // filter parameters.
    QVariantList params{ctx.values().cFlag, type.trimmed().toUpper()};
    if (!filter.isEmpty()) {
        // The filter is wrapped in parentheses so an OR inside it cannot escape the preceding
        // conditions.
        sql += QStringLiteral(" AND (") + filter.where + u')';
        params << filter.params;
    }
    QVector<OpeningNavRow> rows;
    // Ordered by each voucher's latest Auto_ID, so documents appear in the order they were last
    // written.
    for (KdReader r = ctx.db.Query(sql + QStringLiteral(" ORDER BY iLast"), params); r.Next();)
        rows.append({r.Text(QStringLiteral("cVouchID")), r.Text(QStringLiteral("cDwCode"))});
    return rows;
}

QString ProposeOpeningNumber(EngineContext &ctx, const OpeningCard &card, KdBillNo &billNo, VouchNumberControl &doc,
                             bool preview)
{
    const QString cardKey = card.cardKey();
    const QString type = card.cTypeCode.toUpper();
    // A preview passes 1 to SetVouchNumber; a real proposal passes 0.
    QString number = SetVouchNumber(ctx, billNo, cardKey, doc, preview ? 1 : 0);
    // A document entered another way (the demo, a transfer) may hold the
    // counter's next number: record it as used and take the one after.
    for (int tries = 0; tries < 100 && doc.EditState() == 2 && !number.isEmpty() && IsVouchCodeExist(ctx, number, type);
         ++tries) {
        // Stops when the counter refuses the number without giving an error text. Otherwise the
        // number is recorded and the next one is drawn.
        if (!billNo.CheckNumber(cardKey, number, true, &ctx.db) && billNo.ErrText().isEmpty())
            break;
        const QString next = SetVouchNumber(ctx, billNo, cardKey, doc, 0);
        // Stops if the counter returns the same number again; after 100 tries the last number is
        // returned as it stands.
        if (next == number)
            break;
        number = next;
    }
    return number;
}

QString OpeningNumberTaken(const QString &caption)
{
    // For example, a caption produces the caption's plain text followed by "重复，请重新输入。".
    return PlainCaption(caption) + QStringLiteral("重复，请重新输入。");
}
