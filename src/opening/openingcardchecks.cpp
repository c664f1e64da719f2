/*
 * Checks each field an opening card's user types, completes the fields that depend on it, and sets
 * which fields are shown or editable. OpeningCellCheck picks a handler by the field's lower-cased
 * V_Name; the handler rewrites `text` in place to what the field shows and reports acceptance.
 * Body cells write their value and then rerun the line arithmetic (RecalcLineAmounts,
 * RecalcFromLocal). A subject or currency change runs rateRule, localRule and convertRows in that
 * order, so the lines convert at the new header rate. ApplyOpeningFieldState sets defaults and
 * locks from the edit state, and an accepted header change reproposes the document number.
 */
#include "opening/openingcardchecks.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "documents/documentlookups.h"
#include "documents/invoicelines.h"
#include "documents/vouchermodeldocument.h"
#include "kit/kdbillno.h"
#include "kit/vouchermodel.h"
#include "kit/zzpubfun.h"
#include "opening/openingkinds.h"

#include <cmath>

namespace {

// Writes only when the template has the item, so kinds that lack a field skip it without error;
// enable and show below follow the same rule.
void set(VoucherModel &m, const QString &key, const QString &text)
{
    if (m.HasItem(key))
        m.SetItemValue(key, text);
}

void enable(VoucherModel &m, const QString &key, bool on)
{
    if (m.HasItem(key))
        m.SetItemEnabled(key, on);
}

void show(VoucherModel &m, const QString &key, bool on)
{
    if (m.HasItem(key))
        m.SetItemVisible(key, on);
}

// Unlike set, reads without checking that the item exists.
QString head(const VoucherModel &m, const QString &key)
{
    return m.ItemValue(key);
}

// Adds the message and gives false, so callers can write `return refuse(...)` or `accepted =
// refuse(...)`.
bool refuse(EngineContext &ctx, const QString &message, int style = MsgStyle::Warning)
{
    ctx.messages.add(message, style);
    return false;
}

// A plain text comparison: a currency counts as local only when its name equals the session's
// cLocalExchName.
bool isLocal(const EngineContext &ctx, const QString &currency)
{
    return currency == ctx.values().cLocalExchName;
}

// A sales invoice shows its local columns only in a foreign currency: all
// of them on a special invoice (26), the local sum on the others.
void showSaleLocalColumns(const OpeningCard &card, VoucherModel &m, bool foreign)
{
    // Example: a type 27 invoice in a foreign currency shows only iNatSumB, while a type 26
    // invoice shows all three local columns.
    const bool special = card.cTypeCode == QLatin1String("26");
    show(m, QStringLiteral("iNatMoneyB"), foreign && special);
    show(m, QStringLiteral("iNatTaxB"), foreign && special);
    show(m, QStringLiteral("iNatSumB"), foreign);
}

// The fields that hold the local side of an amount follow the currency:
// shown (lines) or editable (header) for a foreign one, filled from their
// partners for the local one.
void localRule(EngineContext &ctx, const OpeningCard &card, VoucherModel &m, const QString &currency)
{
    const bool foreign = !isLocal(ctx, currency);
    switch (OpeningFamilyOf(card.cTypeCode)) {
    case OpeningFamily::Invoice: {
        // Among purchase invoices, only 01 shows the local money and price with tax, and only in a
        // foreign currency; iSumB appears for any foreign currency.
        const bool special = card.cTypeCode == QLatin1String("01");
        for (const char *key : {"iMoneyB", "iTaxPriceB"})
            show(m, QLatin1String(key), foreign && special);
        show(m, QStringLiteral("iSumB"), foreign);
        // In a foreign currency the local cells are left for convertRows to compute at the header
        // rate.
        if (foreign)
            return;
        // Lines are numbered from 1 to RowCount inclusive. The local price is copied as text
        // unchanged, while amounts are reformatted; an empty original stays empty rather than
        // becoming zero.
        for (int line = 1; line <= m.RowCount(); ++line) {
            m.SetItemValue(QStringLiteral("iCostB"), line, m.ItemValue(QStringLiteral("iOriCostB"), line));
            for (const auto &[from, to] : {std::pair{"iOriMoneyB", "iMoneyB"}, std::pair{"iOriTaxPriceB", "iTaxPriceB"},
                                          std::pair{"iOriSumB", "iSumB"}}) {
                const QString text = m.ItemValue(QLatin1String(from), line);
                m.SetItemValue(QLatin1String(to), line,
                               text.trimmed().isEmpty() ? QString() : GroupedAmountText(OpeningAmount(text)));
            }
        }
        return;
    }
    case OpeningFamily::SaleInvoice: {
        showSaleLocalColumns(card, m, foreign);
        if (foreign)
            return;
        // InvLineKeys gives the cell names this sales invoice type uses, so the copy pairs work
        // for both 26 and 27.
        const InvLineKeys k = InvLineKeys::of(card.cTypeCode);
        for (int line = 1; line <= m.RowCount(); ++line) {
            m.SetItemValue(k.natPrice, line, m.ItemValue(k.price, line));
            for (const auto &[from, to] : {std::pair{k.money, k.natMoney}, std::pair{k.tax, k.natTax},
                                          std::pair{k.sum, k.natSum}}) {
                const QString text = m.ItemValue(from, line);
                m.SetItemValue(to, line, text.trimmed().isEmpty() ? QString() : GroupedAmountText(OpeningAmount(text)));
            }
        }
        return;
    }
    case OpeningFamily::Other:
    case OpeningFamily::Prepay: {
        // The local amount can be typed only in a foreign currency. In the local currency it
        // mirrors iAmount_fT, the two remaining-amount fields take the raw text, and iAmountT
        // takes it reformatted. Notes have no case in this switch and are left unchanged.
        enable(m, QStringLiteral("iAmountT"), foreign);
        if (foreign)
            return;
        const QString amount = head(m, QStringLiteral("iAmount_fT"));
        set(m, QStringLiteral("iAmountT"), amount.trimmed().isEmpty() ? QString() : GroupedAmountText(OpeningAmount(amount)));
        set(m, QStringLiteral("iRAmount_fT"), amount);
        set(m, QStringLiteral("iRAmountT"), amount);
        return;
    }
    }
}

// The header rate of invoices that convert their lines at it (01, 02, 26,
// 27); "" for the other kinds.
QString lineRateKey(const QString &type)
{
    // Purchase invoices (01, 02) keep the rate in cExchRateT and sales invoices (26, 27) in
    // iExchRateT.
    if (type == QLatin1String("01") || type == QLatin1String("02"))
        return QStringLiteral("cExchRateT");
    if (type == QLatin1String("26") || type == QLatin1String("27"))
        return QStringLiteral("iExchRateT");
    return {};
}

double voucherRate(EngineContext &ctx, VoucherModel &m, const QString &currency)
{
    // Uses the document date when the template has dDateT, otherwise the invoice date; an empty or
    // unreadable date falls back to the login date.
    QDate date = TypedDate(head(m, m.HasItem(QStringLiteral("dDateT")) ? QStringLiteral("dDateT")
                                                                      : QStringLiteral("dPBVDateT")));
    if (!date.isValid())
        date = ctx.values().dLoginDate;
    const double rate = GetExchRate(ctx, currency, date);
    // A rate lookup that yields 0 becomes 1, so the lines convert one to one instead of to zero.
    return rate == 0 ? 1 : rate;
}

// Invoices 01, 02, 26 and 27 keep their rate in the header: 1 and locked
// for the local currency.
void rateRule(EngineContext &ctx, const OpeningCard &card, VoucherModel &m, const QString &currency)
{
    // Kinds without a header line rate have nothing to set.
    const QString rateKey = lineRateKey(card.cTypeCode);
    if (rateKey.isEmpty())
        return;
    if (isLocal(ctx, currency)) {
        set(m, rateKey, QStringLiteral("1"));
        enable(m, rateKey, false);
        return;
    }
    enable(m, rateKey, true);
    m.SetItemDecimals(rateKey, GetRateDecimals(ctx, currency));
    set(m, rateKey, QString::number(voucherRate(ctx, m, currency)));
}

// Runs ConvertRowToLocal over every line through a document view of the model; the currency
// defaults to empty when a caller gives none.
void convertRows(EngineContext &ctx, const OpeningCard &card, VoucherModel &m, const QString &currency = {})
{
    VoucherModelDocument doc(m);
    for (int line = 1; line <= m.RowCount(); ++line)
        ConvertRowToLocal(ctx, card, doc, line, currency);
}

// A name field with a hidden code: a text equal to the stored code or its
// name keeps them; another is looked up; an empty one clears the code.
struct Coded
{
    // The header item that holds the hidden code; codedField clears, keeps or replaces it.
    QString codeKey;
    std::function<QString(const QString &)> nameOf;      // the shown name of a code
    std::function<QString(const QString &)> codeOf;      // the code of a typed text, "" when none
    // The refusal shown when codeOf finds nothing for a non-empty text.
    QString notFound;
    std::function<QString(const QString &)> refusal;     // a further refusal of a found code, "" none
    // When false, an empty text still falls through codedField: it keeps the code only if the
    // stored code's name is empty (so it equals the empty text), and otherwise reaches the branch
    // that clears the code.
    bool emptyClears = true;
};

// Returns with `text` set to what the field should show: the canonical name on success, or the
// previous name after a refusal, so the field never keeps an unresolved text.
bool codedField(EngineContext &ctx, VoucherModel &m, const Coded &c, QString &text)
{
    const QString stored = head(m, c.codeKey).trimmed();
    const QString storedName = stored.isEmpty() ? QString() : c.nameOf(stored);
    const QString typed = text.trimmed();
    if (typed.isEmpty() && c.emptyClears) {
        set(m, c.codeKey, {});
        return true;
    }
    // Typing either the current code or its name keeps the code and shows the name. Example:
    // typing the code of the current department shows that department's name.
    if (!stored.isEmpty() && (typed == stored || typed == storedName)) {
        text = storedName;
        return true;
    }
    const QString code = typed.isEmpty() ? QString() : c.codeOf(typed);
    if (code.isEmpty()) {
        if (typed.isEmpty()) {
            set(m, c.codeKey, {});
            return true;
        }
        // An unknown text restores the earlier name and leaves the stored code as it was.
        text = storedName;
        return refuse(ctx, c.notFound);
    }
    // An extra check on a found code, such as the last-level rule for departments and settlement
    // methods; a refusal leaves the code unchanged.
    if (c.refusal) {
        if (const QString why = c.refusal(code); !why.isEmpty()) {
            text = storedName;
            return refuse(ctx, why);
        }
    }
    set(m, c.codeKey, code);
    text = c.nameOf(code);
    return true;
}

// Validates the account subject. For non-notes, the subject fixes the currency and then the rate,
// local columns and line conversion; for every kind it sets the item class.
bool subjectField(EngineContext &ctx, OpeningCard &card, VoucherModel &m, QString &text)
{
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    const bool note = kind.family == OpeningFamily::Note;
    // The field is judged by the code part GetCodePart takes from the typed text.
    text = GetCodePart(text);
    // Notes are local only, so their currency field is never unlocked here.
    auto unlockCurrency = [&] {
        if (!note)
            enable(m, QStringLiteral("cExch_NameT"), true);
    };
    // Clearing the subject frees the currency and drops the item class, item code and item, since
    // these all derive from the subject.
    if (text.isEmpty()) {
        unlockCurrency();
        for (const char *key : {"cItem_ClassT", "cItemCodeT", "cItemT"})
            set(m, QLatin1String(key), {});
        enable(m, QStringLiteral("cItemT"), false);
        return true;
    }
    const QString code = SubjectCodeOf(ctx, text);
    const ZzSubject subject = GetKmObj(ctx, code);
    QString why;
    int style = MsgStyle::Warning;
    // The checks run in a fixed order, and the first that fails gives the message. A subject must
    // exist, be a last-level subject, be controlled by this system's flag, and be in the local
    // currency under the optimized flow (an Information message) or on a note.
    if (subject.cCode.isEmpty())
        why = QStringLiteral("此科目不合法，请重新输入。");
    else if (!subject.bEnd)
        why = QStringLiteral("此科目非末级，请重新输入。");
    else if (subject.cCtrlSys != ctx.values().cFlag)
        why = QStringLiteral("此处应为应付受控科目，请重新输入。");
    else if (IsOpFlow(ctx, ctx.values().cFlag) && !isLocal(ctx, subject.cExchName)) {
        why = QStringLiteral("优化流程不能选择外币核算科目！");
        style = MsgStyle::Information;
    } else if (note && !isLocal(ctx, subject.cExchName))
        why = QStringLiteral("此处应为本币科目，请重新输入。");
    // A refused subject empties the field and unlocks the currency, as if no subject were set.
    if (!why.isEmpty()) {
        text.clear();
        unlockCurrency();
        return refuse(ctx, why, style);
    }
    text = subject.cCode;
    // The currency is written before rateRule and localRule read it, and is then locked, because
    // the subject decides it.
    if (!note) {
        set(m, QStringLiteral("cExch_NameT"), subject.cExchName);
        rateRule(ctx, card, m, subject.cExchName);
        localRule(ctx, card, m, subject.cExchName);
        enable(m, QStringLiteral("cExch_NameT"), false);
    }
    // The item fields restart under the new subject's class, and an item can be typed only when
    // that class exists.
    const QString itemClass = SubjectItemClass(ctx, subject.cCode);
    set(m, QStringLiteral("cItem_ClassT"), itemClass);
    set(m, QStringLiteral("cItemCodeT"), {});
    set(m, QStringLiteral("cItemT"), {});
    enable(m, QStringLiteral("cItemT"), !itemClass.isEmpty());
    // Notes convert with an empty currency; other kinds convert with the subject's currency.
    convertRows(ctx, card, m, note ? QString() : subject.cExchName);
    return true;
}

bool currencyField(EngineContext &ctx, OpeningCard &card, VoucherModel &m, QString &text)
{
    const QString local = ctx.values().cLocalExchName;
    QString typed = text.trimmed();
    // An empty entry means the local currency, which needs no lookup.
    if (typed.isEmpty())
        typed = local;
    QString name = typed == local ? local : GetExchName(ctx, typed, 0);
    // An unknown currency makes the field show the local name but leaves the stored header
    // currency unchanged.
    if (name.isEmpty()) {
        text = local;
        return refuse(ctx, QStringLiteral("此币种不合法，请重新输入。"));
    }
    text = name;
    set(m, QStringLiteral("cExch_NameT"), name);
    // The rate must be set before convertRows so the lines convert at the new currency's rate.
    rateRule(ctx, card, m, name);
    localRule(ctx, card, m, name);
    convertRows(ctx, card, m, name);
    return true;
}

bool dateField(EngineContext &ctx, VoucherModel &m, const QString &vName, QString &text)
{
    // An empty date is accepted as it is.
    if (text.trimmed().isEmpty())
        return true;
    const QString normal = NormalizedDateText(text.trimmed());
    if (normal.isEmpty()) {
        text.clear();
        return refuse(ctx, QStringLiteral("此日期不合法，请重新输入。"));
    }
    const QDate date = YmdToDate(normal);
    // An accepted date is shown in ISO form (yyyy-MM-dd) whatever form it was typed in.
    text = date.toString(Qt::ISODate);
    // The expiry date may lie after the opening bound, so it skips the check below.
    if (vName == QLatin1String("dexpiredate"))
        return true;
    bool thisYear = false;
    // Opening dates must fall before the first day of the opening period. Example: a system that
    // starts in month 4 of the login year refuses any date on or after the first day of period 4;
    // otherwise the bound is the first day of the year's first period.
    const QDate bound = OpeningDateBound(ctx, &thisYear);
    if (bound.isValid() && date >= bound) {
        text.clear();
        if (thisYear)
            return refuse(ctx, QStringLiteral("日期应小于系统启用日期，请重新输入。"));
        return refuse(ctx, vName == QLatin1String("dsigndate") ? QStringLiteral("日期应小于本会计年度的期初！")
                                                               : QStringLiteral("日期应小于本会计年度的期初，请重新输入。"));
    }
    // The signing date also fills the receipt date.
    if (vName == QLatin1String("dsigndate"))
        set(m, QStringLiteral("dReceiptDateT"), text);
    return true;
}

// Fills in the counterparty's default department and salesperson, but only codes and names that
// are still empty; it does nothing when both names are already shown or when GetDwDeptPerson
// fails.
void fillDwDeptPerson(EngineContext &ctx, const OpeningKind &kind, VoucherModel &m, const QString &code)
{
    if (!head(m, QStringLiteral("cDepNameT")).isEmpty() && !head(m, QStringLiteral("cPersonNameT")).isEmpty())
        return;
    QString dept, person;
    if (!GetDwDeptPerson(ctx, code, dept, person))
        return;
    if (head(m, kind.deptCodeKey).isEmpty())
        set(m, kind.deptCodeKey, dept);
    if (head(m, kind.personCodeKey).isEmpty())
        set(m, kind.personCodeKey, person);
    if (head(m, QStringLiteral("cDepNameT")).isEmpty())
        set(m, QStringLiteral("cDepNameT"), GetDepName(ctx, head(m, kind.deptCodeKey), 0));
    if (head(m, QStringLiteral("cPersonNameT")).isEmpty())
        set(m, QStringLiteral("cPersonNameT"), GetPersonName(ctx, head(m, kind.personCodeKey), 0));
}

} // namespace

// Copies six customer columns into the header fields named column + "T". An empty customer or a
// missing row clears all six, so a removed customer leaves no stale details.
void FillCusDetails(EngineContext &ctx, VoucherModel &m, const QString &customer)
{
    static const char *const columns[] = {"cCusAddress", "cCusFax", "cCusPhone", "cCusBank", "cCusAccount",
                                          "cCusRegCode"};
    KdReader r = ctx.db.Query(QStringLiteral("SELECT cCusAddress, cCusFax, cCusPhone, cCusBank, cCusAccount, cCusRegCode"
                                             " FROM Customer WHERE cCusCode = ?"),
                              {customer});
    const bool found = !customer.isEmpty() && r.Next();
    for (const char *column : columns)
        set(m, QLatin1String(column) + u'T', found ? r.Text(QLatin1String(column)) : QString());
}

namespace {

// Resolves a counterparty name to its code. GetDwNameEx with 1 turns a typed text into a code and
// with 2 turns a code into the shown name. `endorser` tells the caller whether the note's endorser
// was edited instead of the counterparty.
bool counterpartyField(EngineContext &ctx, OpeningCard &card, VoucherModel &m, const QString &vName, QString &text,
                       bool *endorser)
{
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    *endorser = kind.family == OpeningFamily::Note && vName == QLatin1String("ccusabbname");
    const QString codeKey = *endorser ? QStringLiteral("cEndorserT") : kind.counterpartyKey;
    const QString stored = head(m, codeKey).trimmed();
    const QString before = stored.isEmpty() ? QString() : GetDwNameEx(ctx, stored, 2);
    const QString typed = text.trimmed();
    // Retyping the current code or name changes nothing, so no details or terms are refetched.
    if (!stored.isEmpty() && (typed == stored || typed == before)) {
        text = before;
        return true;
    }
    const QString code = typed.isEmpty() ? QString() : GetDwNameEx(ctx, typed, 1);
    if (!typed.isEmpty() && code.isEmpty()) {
        text = before;
        return refuse(ctx, ctx.isReceivables() ? QStringLiteral("此客户不合法，请重新输入。")
                                               : QStringLiteral("此供应商不合法，请重新输入。"));
    }
    // An empty entry gets this far with an empty code, which clears the counterparty.
    text = code.isEmpty() ? QString() : GetDwNameEx(ctx, code, 2);
    set(m, codeKey, code);
    // Invoices also keep the code in cVenCodeT, and sales invoices refetch the customer's address
    // and bank details, or clear them when the code is empty.
    if (kind.isInvoice())
        set(m, QStringLiteral("cVenCodeT"), code);
    if (kind.isSaleInvoice())
        FillCusDetails(ctx, m, code);
    if (*endorser)
        return true;
    if (!code.isEmpty())
        fillDwDeptPerson(ctx, kind, m, code);
    // Payment terms apply only to invoices and P0 documents.
    const bool terms = kind.isInvoice() || card.cTypeCode == QLatin1String("P0");
    if (!terms)
        return true;
    // Terms are refetched only for a newly chosen counterparty whose name differs from its code,
    // and only on a positive card; negative cards keep the terms they have, and an emptied
    // counterparty clears them.
    if (!code.isEmpty() && text != before && text != code && card.bDirection) {
        DwInfo info;
        GetVenInfo(ctx, code, info);
        set(m, QStringLiteral("cPayCodeT"), info.cDwPayCond);
        set(m, QStringLiteral("cPayNameT"), info.cDwPayCond.isEmpty() ? QString() : GetPayName(ctx, info.cDwPayCond, 0));
    } else if (code.isEmpty()) {
        set(m, QStringLiteral("cPayCodeT"), {});
        set(m, QStringLiteral("cPayNameT"), {});
    }
    return true;
}

// Checks a header amount or quantity and mirrors it into its remaining-amount partner, so that a
// new opening document starts with its remaining amount equal to its amount.
bool headerAmount(EngineContext &ctx, const OpeningCard &card, VoucherModel &m, const QString &vName, QString &text)
{
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    bool accepted = true;
    // A quantity below zero is refused. A refused or zero quantity becomes "0.0", and iRAmount_sT
    // takes the same text. A text ReadNumber cannot read is not refused here.
    if (vName == QLatin1String("iamount_s")) {
        double v = 0;
        if (!text.trimmed().isEmpty() && ReadNumber(text, &v) && v < 0)
            accepted = refuse(ctx, QStringLiteral("数量必须大于零，请重新输入。"));
        if (!accepted || NumberOf(text) == 0)
            text = QStringLiteral("0.0");
        set(m, QStringLiteral("iRAmount_sT"), text);
        return accepted;
    }
    // An amount must be numeric once commas are removed, and greater than zero. An empty amount is
    // accepted as empty, and a refused one is cleared before the mirrors below copy it.
    if (!text.trimmed().isEmpty()) {
        if (!IsNumText(text.trimmed().remove(u','))) {
            text.clear();
            accepted = refuse(ctx, QStringLiteral("此金额已超出允许范围，请重新输入。"));
        } else if (OpeningAmount(text) <= Money()) {
            text.clear();
            accepted = refuse(ctx, QStringLiteral("金额必须大于零，请重新输入。"));
        } else {
            text = GroupedAmountText(OpeningAmount(text));
        }
    }
    if (vName == QLatin1String("iamount_f")) {
        set(m, QStringLiteral("iRAmount_fT"), text);
        // Notes, and documents in the local currency, have no separate local amount, so the typed
        // amount also fills the local amount and the local remaining amount.
        const bool local = kind.family == OpeningFamily::Note || isLocal(ctx, head(m, QStringLiteral("cExch_NameT")));
        if (local) {
            set(m, QStringLiteral("iAmountT"), text);
            set(m, QStringLiteral("iRAmountT"), text);
        }
    } else if (vName == QLatin1String("iamount")) {
        set(m, QStringLiteral("iRAmountT"), text);
    }
    return accepted;
}

// A body cell of the line arithmetic: written, then the line computed from
// it; a refused entry empties the cell and computes the line from 0.
bool numericCell(EngineContext &ctx, const OpeningCard &card, VoucherModel &m, const QString &key,
                 const QString &vName, QString &text, int line)
{
    const int priceDec = ctx.values().iPriceDecDgt;
    const int quanDec = ctx.values().iQuanDecDgt;
    double value = 0;
    // An empty cell counts as 0 and is not refused.
    if (!text.trimmed().isEmpty() && !ReadNumber(text, &value)) {
        text.clear();
        return refuse(ctx, NotANumberRefusal(m.ItemCaption(key)));
    }
    const bool price = vName == QLatin1String("ioricost") || vName == QLatin1String("iunitprice")
                       || vName == QLatin1String("itaxunitprice");
    const bool tax = vName == QLatin1String("ioritaxprice") || vName == QLatin1String("itaxprice")
                     || vName == QLatin1String("itax");
    const bool quantity = vName == QLatin1String("ipbvquantity") || vName == QLatin1String("iquantity");
    const bool sum = vName == QLatin1String("iorisum") || vName == QLatin1String("isum") || vName == QLatin1String("inatsum");
    const bool sale = OpeningKindOf(card.cTypeCode).isSaleInvoice();
    // The tax-inclusive unit price always needs an inventory on the line. On a sales invoice,
    // prices, quantities, sums and money also need one. Without it, focus moves to the inventory
    // name column.
    const bool needsInventory = vName == QLatin1String("itaxunitprice")
                                || (sale && (price || quantity || sum || vName == QLatin1String("imoney")));
    if (needsInventory && m.ItemValue(QStringLiteral("cInvCodeB"), line).trimmed().isEmpty()) {
        text.clear();
        if (m.HasItem(QStringLiteral("cInvNameB")))
            m.SetCurrentCol(m.ItemDefs(QStringLiteral("cInvNameB")).v_col);
        return refuse(ctx, QStringLiteral("请先输入存货！"));
    }
    // Only prices must not be negative; negative quantities and amounts pass to the line
    // arithmetic.
    if (price && value < 0) {
        text.clear();
        return refuse(ctx, QStringLiteral("此单价不合法，请重新输入。"));
    }
    // Zero shows as an empty cell. Prices and quantities use the session's price and quantity
    // decimals, and other amounts are rounded to two places.
    if (value == 0)
        text.clear();
    else if (price)
        text = FormatDec(value, priceDec, true);
    else if (quantity)
        text = FormatDec(value, quanDec, true);
    else
        text = GroupedAmountText(RoundedMoney(value, 2));
    // The cell is written before the line is computed, so the line arithmetic sees the new value.
    m.SetItemValue(key, line, text);
    VoucherModelDocument doc(m);
    const bool accepted = RecalcLineAmounts(ctx, card, doc, m.ItemDefs(key).V_Name, value, line);
    // A refused entry other than tax is emptied and the line is recomputed from 0; a refused tax
    // cell keeps its text and the line as computed.
    if (!accepted && !tax) {
        text.clear();
        m.SetItemValue(key, line, {});
        RecalcLineAmounts(ctx, card, doc, m.ItemDefs(key).V_Name, 0, line);
    }
    // A changed sum also rebuilds the document-currency cells from the local cells; on purchase
    // lines there are none to rebuild.
    if (sum)
        RecalcFromLocal(ctx, card, doc, line);
    return accepted;
}

// Resolves a line's inventory, then sets the line's tax rate, name, specification, unit and
// reference price, and recomputes the line from that price.
bool inventoryCell(EngineContext &ctx, const OpeningCard &card, VoucherModel &m, QString &text, int line)
{
    const QString stored = m.ItemValue(QStringLiteral("cInvCodeB"), line).trimmed();
    const QString storedName = stored.isEmpty() ? QString() : GetInvName(ctx, stored, 0);
    const QString typed = text.trimmed();
    if (!stored.isEmpty() && (typed == stored || typed == storedName)) {
        text = storedName;
        return true;
    }
    // Unlike header fields, a line's inventory cannot be cleared by typing nothing.
    if (typed.isEmpty())
        return refuse(ctx, QStringLiteral("存货不能为空！"));
    const QString code = GetInvName(ctx, typed, 1);
    if (code.isEmpty())
        return refuse(ctx, QStringLiteral("此存货不合法，请重新输入。"));   // the opening card's own wording
    InvInfo info;
    GetInvInfo(ctx, code, info);
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    const QString headRateKey = kind.isSaleInvoice() ? QStringLiteral("iTaxRateT") : QStringLiteral("iPBVTaxRateT");
    const QString headRate = head(m, headRateKey).trimmed();
    const QString rate = GroupedAmountText(Money::fromDouble(headRate.isEmpty() ? info.iTaxRate : NumberOf(headRate)));
    m.SetItemValue(QStringLiteral("iTaxRateB"), line, rate);
    if (line == 1)
        set(m, headRateKey, rate);
    text = info.cInvName;
    m.SetItemValue(QStringLiteral("cInvCodeB"), line, code);
    m.SetItemValue(QStringLiteral("cInvNameB"), line, info.cInvName);
    if (m.HasItem(QStringLiteral("cInvStdB")))
        m.SetItemValue(QStringLiteral("cInvStdB"), line, info.cInvStd);
    if (m.HasItem(QStringLiteral("cInvM_UnitB")))
        m.SetItemValue(QStringLiteral("cInvM_UnitB"), line, info.cInvM_Unit);
    // The reference price goes where the kind builds its line from: the price
    // without tax of a special invoice, with tax of an ordinary one.
    const InvLineKeys k = InvLineKeys::of(card.cTypeCode);
    const bool special = card.cTypeCode == QLatin1String("01") || card.cTypeCode == QLatin1String("26");
    const QString priceKey = special ? k.price : k.taxPrice;
    // chopped(1) drops the key's last character, the line-cell suffix, to give the bare column
    // name that RecalcLineAmounts takes.
    const QString priceName = priceKey.chopped(1);
    // A reference price of 0 leaves the price cell empty.
    const double price = GetInvRefPrice(ctx, code).toDouble();
    m.SetItemValue(priceKey, line, price == 0 ? QString() : FormatDec(price, ctx.values().iPriceDecDgt, true));
    VoucherModelDocument doc(m);
    // If the line arithmetic rejects the reference price, the price is cleared and the line is
    // recomputed from 0; the inventory itself stays accepted.
    if (!RecalcLineAmounts(ctx, card, doc, priceName, price, line)) {
        m.SetItemValue(priceKey, line, {});
        RecalcLineAmounts(ctx, card, doc, priceName, 0, line);
    }
    return true;
}

} // namespace

// Gives the first date an opening document may no longer use: the first day of the system's start
// period when it starts in the login year, otherwise the first day of period 1. startsThisYear may
// be null.
QDate OpeningDateBound(const EngineContext &ctx, bool *startsThisYear)
{
    const QDate start = ctx.options().dStartDate;
    const bool thisYear = start.isValid() && start.year() == ctx.values().iYear;
    if (startsThisYear)
        *startsThisYear = thisYear;
    const int month = thisYear ? start.month() : 1;
    const QDate first = GetPeriodDate(ctx, month, true);
    // without the general ledger's calendar the periods are the calendar months
    return first.isValid() ? first : QDate(ctx.values().iYear, month, 1);
}

// Rounds to a whole rate with nearbyint, which under the default rounding mode sends halves to
// even (2.5 gives 2, 16.6 gives 17). Anything below 1 shows "0.00". The function gives false only
// for a negative rate; "-3" also shows "0.00".
bool OpeningTaxRateText(const QString &typed, QString *shown)
{
    const double whole = std::nearbyint(NumberOf(typed));
    *shown = whole < 1 ? QStringLiteral("0.00") : GroupedAmountText(Money::fromDouble(whole));
    return whole >= 0;
}

// Gives the refusal text, which is empty when the rate is accepted. On success the shown text
// keeps a typed "%" as typed, and otherwise becomes the rate rounded to two places with "%"
// appended; a refusal clears it.
QString OpeningNoteRateText(const QString &typed, QString *shown, double *rate)
{
    const QString t = typed.trimmed();
    const QString refusal = NoteRateRefusal(ReadNoteRate(t, rate));
    if (!refusal.isEmpty())
        shown->clear();
    else
        *shown = t.contains(u'%') ? t : RoundedNumberText(*rate, 2) + u'%';
    return refusal;
}

// Sets defaults, locks and column visibility for the card's current edit state: defaults only for
// a new card, locks only outside browsing, and decimals and visibility in every state.
void ApplyOpeningFieldState(EngineContext &ctx, const OpeningCard &card, VoucherModel &m)
{
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    const int state = m.EditState();
    if (state == VoucherModel::New) {
        // A new card's empty dates default to the day before the opening bound, the last day an
        // opening document may carry.
        const QDate day = OpeningDateBound(ctx).addDays(-1);
        const QString text = day.isValid() ? day.toString(Qt::ISODate) : QString();
        // Only date fields the template has and that are still empty are filled; a receivable's
        // signing date is skipped.
        for (const char *key : {"dPBVDateT", "dDateT", "dReceiptDateT", "dSignDateT", "dVouchDateT"}) {
            // a receivable note's signing date is the customer's, left to be typed
            if (ctx.isReceivables() && QLatin1String(key) == QLatin1String("dSignDateT"))
                continue;
            if (m.HasItem(QLatin1String(key)) && head(m, QLatin1String(key)).isEmpty())
                m.SetItemValue(QLatin1String(key), text);
        }
        if (kind.family != OpeningFamily::Note && head(m, QStringLiteral("cExch_NameT")).isEmpty())
            set(m, QStringLiteral("cExch_NameT"), ctx.values().cLocalExchName);
        enable(m, QStringLiteral("cItemT"), !head(m, QStringLiteral("cItem_ClassT")).isEmpty());
    }
    // Notes always count as the local currency.
    const QString currency = kind.family == OpeningFamily::Note ? ctx.values().cLocalExchName
                                                                : head(m, QStringLiteral("cExch_NameT"));
    // Rate decimals follow a foreign currency even while browsing, so a stored rate shows with its
    // currency's decimals.
    if (const QString rateKey = lineRateKey(card.cTypeCode); !rateKey.isEmpty() && !isLocal(ctx, currency))
        m.SetItemDecimals(rateKey, GetRateDecimals(ctx, currency));
    if (state != VoucherModel::Browse) {
        const QString rateKey = lineRateKey(card.cTypeCode);
        if (!rateKey.isEmpty()) {
            const bool local = isLocal(ctx, currency);
            if (local)
                set(m, rateKey, QStringLiteral("1"));
            enable(m, rateKey, !local);
        }
        if (kind.family == OpeningFamily::Other || kind.family == OpeningFamily::Prepay)
            enable(m, QStringLiteral("iAmountT"), !isLocal(ctx, currency));
        // The currency can be typed only while the subject is empty, because a subject fixes its
        // own currency.
        if (kind.family != OpeningFamily::Note)
            enable(m, QStringLiteral("cExch_NameT"), head(m, kind.subjectKey).trimmed().isEmpty());
        if (state == VoucherModel::Change)
            enable(m, QStringLiteral("cItemT"), !head(m, QStringLiteral("cItem_ClassT")).isEmpty());
    }
    // The same line-column visibility that localRule sets when the currency changes, applied here
    // to a card that is loaded or reset.
    if (kind.isInvoice()) {
        const bool foreign = !isLocal(ctx, currency);
        const bool special = card.cTypeCode == QLatin1String("01");
        show(m, QStringLiteral("iMoneyB"), foreign && special);
        show(m, QStringLiteral("iTaxPriceB"), foreign && special);
        show(m, QStringLiteral("iSumB"), foreign);
    }
    if (kind.isSaleInvoice())
        showSaleLocalColumns(card, m, !isLocal(ctx, currency));
    // The start templates look their counterparty up among vendors: a
    // receivables document shows its customer's name instead.
    if (ctx.isReceivables() && kind.isStartKind() && kind.family != OpeningFamily::Note && state != VoucherModel::New) {
        const QString code = head(m, kind.counterpartyKey).trimmed();
        set(m, kind.counterpartyNameKey, code.isEmpty() ? QString() : GetDwNameEx(ctx, code, 2));
    }
}

// Dispatches one typed cell by its lower-cased V_Name and returns whether it was accepted; `text`
// comes back as the cell should show. Body cells return from their own branch; header fields may
// go on to repropose the document number.
bool OpeningCellCheck(EngineContext &ctx, OpeningCard &card, VoucherModel &m, KdBillNo &billNo, const QString &key,
                      QString &text, int line)
{
    const VoucherItemDef &def = m.ItemDefs(key);
    const QString vName = def.V_Name.toLower();
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    bool accepted = true;
    // Header fields repropose the number by default, and branches turn this off when their field
    // cannot affect it.
    bool refresh = !def.body;

    if (def.body) {
        if (vName == QLatin1String("cinvname"))
            return inventoryCell(ctx, card, m, text, line);
        // A line tax rate is reformatted, a negative one is refused with an Information message,
        // and the line is recomputed from its quantity. A quantity the arithmetic rejects is
        // cleared and the line is recomputed from 0.
        if (vName == QLatin1String("itaxrate")) {
            const bool ok = OpeningTaxRateText(text, &text);
            if (!ok) {
                ctx.messages.add(QStringLiteral("税率不能为负数，请重新输入。"), MsgStyle::Information);
                return false;
            }
            m.SetItemValue(key, line, text);
            VoucherModelDocument doc(m);
            const QString quantityKey = InvLineKeys::of(card.cTypeCode).quantity;
            const QString quantityName = quantityKey.chopped(1);
            const double q = NumberOf(m.ItemValue(quantityKey, line));
            if (!RecalcLineAmounts(ctx, card, doc, quantityName, q, line)) {
                m.SetItemValue(quantityKey, line, {});
                RecalcLineAmounts(ctx, card, doc, quantityName, 0, line);
            }
            return true;
        }
        static const QStringList numeric{"ioricost",     "ipbvquantity", "iorimoney", "imoney",   "ioritaxprice",
                                         "itaxprice",    "iorisum",      "isum",      "iunitprice", "itaxunitprice",
                                         "iquantity",    "itax",         "inatsum"};
        if (numeric.contains(vName))
            return numericCell(ctx, card, m, key, vName, text, line);
        // Local money and tax on a sales line are taken as typed, and only the document-currency
        // cells are recomputed from them.
        if (vName == QLatin1String("inatmoney") || vName == QLatin1String("inattax")) {
            m.SetItemValue(key, line, text);
            VoucherModelDocument doc(m);
            RecalcFromLocal(ctx, card, doc, line);
        }
        return true;
    }

    // A subject refreshes the number only when one remains after the check.
    if (vName == QLatin1String("ccode") || vName == QLatin1String("cprecode") || vName == QLatin1String("cheadcode")) {
        accepted = subjectField(ctx, card, m, text);
        refresh = !text.isEmpty();
    } else if (vName == QLatin1String("cexch_name")) {
        accepted = currencyField(ctx, card, m, text);
    } else if (vName.startsWith(u'd') && vName.endsWith(QLatin1String("date"))) {
        accepted = dateField(ctx, m, vName, text);
        refresh = !text.isEmpty() && vName != QLatin1String("dexpiredate");
    } else if (vName == QLatin1String("ccusabbname") || vName == QLatin1String("ccusabbname_1")
               || vName == QLatin1String("cvenabbname_1")) {
        bool endorser = false;
        accepted = counterpartyField(ctx, card, m, vName, text, &endorser);
        // Editing a note's endorser leaves the number alone.
        refresh = !endorser;
    } else if (vName == QLatin1String("cdepname")) {
        Coded c{kind.deptCodeKey, [&](const QString &code) { return GetDepName(ctx, code, 0); },
                [&](const QString &t) { return GetDepName(ctx, t, 1); }, QStringLiteral("此部门不合法，请重新输入。"),
                [&](const QString &code) {
                    return IsDepEnd(ctx, code) ? QString() : QStringLiteral("此部门非末级，请重新输入。");
                }};
        accepted = codedField(ctx, m, c, text);
        refresh = !text.isEmpty();
    } else if (vName == QLatin1String("cpersonname")) {
        Coded c{kind.personCodeKey, [&](const QString &code) { return GetPersonName(ctx, code, 0); },
                [&](const QString &t) { return GetPersonName(ctx, t, 1); },
                QStringLiteral("此业务员不合法，请重新输入。"), {}};
        accepted = codedField(ctx, m, c, text);
        refresh = !text.isEmpty();
    } else if (vName == QLatin1String("citem")) {
        const QString itemClass = head(m, QStringLiteral("cItem_ClassT"));
        Coded c{QStringLiteral("cItemCodeT"), [&](const QString &code) { return ItemCodeName(ctx, itemClass, code, 1); },
                [&](const QString &t) { return ItemCodeName(ctx, itemClass, t, 0); },
                QStringLiteral("此项目不合法，请重新输入。"), {}};
        accepted = codedField(ctx, m, c, text);
        refresh = !text.isEmpty();
    } else if (vName == QLatin1String("cpayname")) {
        // The payment terms pass emptyClears as false and leave refresh as it was set above.
        Coded c{QStringLiteral("cPayCodeT"), [&](const QString &code) { return GetPayName(ctx, code, 0); },
                [&](const QString &t) { return GetPayName(ctx, t, 1); },
                QStringLiteral("此付款条件不合法，请重新输入。"), {}, false};
        accepted = codedField(ctx, m, c, text);
    } else if (vName == QLatin1String("cssname")) {
        Coded c{QStringLiteral("cSSCodeT"), [&](const QString &code) { return GetSSName(ctx, code, 0); },
                [&](const QString &t) { return GetSSName(ctx, t, 1); }, QStringLiteral("此结算方式不合法，请重新输入。"),
                [&](const QString &code) {
                    return IsSSEnd(ctx, code) ? QString() : QStringLiteral("此结算方式非末级，请重新输入。");
                }};
        accepted = codedField(ctx, m, c, text);
        refresh = !text.isEmpty();
    } else if (vName == QLatin1String("cdigest") || vName == QLatin1String("cmemo")
               || vName == QLatin1String("cpbvmemo")) {
        text = GetDigestText(ctx, text);
    } else if (vName == QLatin1String("iamount_f") || vName == QLatin1String("iamount")
               || vName == QLatin1String("iramount") || vName == QLatin1String("iamount_s")) {
        accepted = headerAmount(ctx, card, m, vName, text);
        // the number follows even a refused amount
        refresh = accepted || vName != QLatin1String("iramount");
    } else if (vName == QLatin1String("irate")) {
        // The accepted note rate is kept in the card for later use.
        double rate = 0;
        const QString refusal = OpeningNoteRateText(text, &text, &rate);
        if (!refusal.isEmpty())
            return refuse(ctx, refusal);
        card.dNoteRate = rate;
    } else if (vName == QLatin1String("ipbvtaxrate")) {
        if (!OpeningTaxRateText(text, &text)) {
            ctx.messages.add(QStringLiteral("税率不能为负数，请重新输入。"), MsgStyle::Information);
            return false;
        }
        return true;
    } else if (vName == QLatin1String("cexchrate") || (vName == QLatin1String("iexchrate") && kind.isSaleInvoice())) {
        set(m, key, text);
        convertRows(ctx, card, m);
    }
    // Only accepted header fields that ask for a refresh and whose index lies inside the header
    // count go on to the number.
    if (!accepted || !refresh || def.v_index >= m.HeaderCount())
        return accepted;
    // the number may follow the header (a numbering rule built on its fields)
    const QString cardKey = card.cardKey();
    // Nothing is proposed without a numbering card, or when the template lacks the card's number
    // field.
    if (cardKey.isEmpty() || !m.HasItem(billNo.NumberField(cardKey) + u'T'))
        return accepted;
    set(m, key, text);
    VoucherModelDocument doc(m);
    const QString number = SetVouchNumber(ctx, billNo, cardKey, doc, 0);
    // When the edited field is the number field itself, the shown text takes the number
    // SetVouchNumber returned if that number differs.
    if (billNo.NumberField(cardKey).compare(def.V_Name, Qt::CaseInsensitive) == 0 && number != text)
        text = number;
    return accepted;
}
