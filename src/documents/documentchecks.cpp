/*
 * Validates a document before it is saved. CheckVouch first aligns the amounts, then picks one of
 * two check routines by the document's type: checkOther for documents using the ApVouch template,
 * and checkInvoice for purchase and sales invoices. Each routine works through the header fields
 * and then each line, in a fixed order. It stops at the first failure through a shared Checker,
 * which posts the message and points the focus at the field at fault. The two month-refusal
 * functions decide whether a closed accounting month blocks writing a document with a given date.
 */
#include "documents/documentchecks.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "documents/documentkinds.h"
#include "documents/documentlookups.h"
#include "documents/documentsave.h"
#include "documents/invoicelines.h"
#include "ledger/posting.h"
#include "kit/kdtextwidths.h"
#include "kit/kddatabase.h"

#include <QRegularExpression>

namespace {

// One run of the checks: the first refusal keeps its message and focus.
class Checker
{
public:
    // Holds references to the caller's context, card and document for one check run. It also holds
    // the optional focus pointer, which may be null; every refusal goes through it.
    Checker(EngineContext &ctx, const VouchCard &card, VouchDocument &doc, VouchFocus *focus)
        : ctx(ctx), card(card), doc(doc), m_focus(focus)
    {
    }

    // Always returns false, so a check can end with `return c.refuse(...)`. The focus only counts
    // as placed when a field key or a line number above zero is given; a bare message still
    // overwrites the focus with an unplaced value.
    bool refuse(const QString &text, const QString &key = {}, int line = 0)
    {
        ctx.messages.add(text, MsgStyle::Information);
        if (m_focus)
            *m_focus = VouchFocus{!key.isEmpty() || line > 0, key, line};
        return false;
    }
    // The cursor shown where it is.
    bool refuseAtCursor(const QString &text)
    {
        ctx.messages.add(text, MsgStyle::Information);
        if (m_focus)
            *m_focus = VouchFocus{true, {}, 0};
        return false;
    }

    // head reads a header field and cell reads a body field, where line numbers count from 1 as in
    // the loops below.
    QString head(const char *key) const { return doc.ItemText(QLatin1String(key)); }
    QString cell(const char *key, int line) const { return doc.LineText(QLatin1String(key), line); }

    bool receivables() const { return ctx.isReceivables(); }
    // Exact, case-sensitive match against the session's local currency name; surrounding spaces
    // are trimmed by the callers, not here.
    bool isLocal(const QString &currency) const { return currency == ctx.values().cLocalExchName; }

    bool sealed(const QDate &endDate, const QDate &date) const { return !endDate.isValid() || endDate <= date; }

    EngineContext &ctx;
    const VouchCard &card;
    VouchDocument &doc;

private:
    VouchFocus *m_focus;
};


// For a body line, or for item class "ch" (any case), when both a code and a name are given, the
// item must match by name and code together. Otherwise only the class and the name are looked up.
// An item is accepted when the lookup returns a non-empty result.
bool itemResolves(EngineContext &ctx, const QString &itemClass, const QString &code, const QString &name, bool line)
{
    const bool byInventory = line || itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0;
    if (byInventory && !code.isEmpty() && !name.isEmpty())
        return !GetItemByName(ctx, itemClass, name, 0, false, code).isEmpty();
    return !ItemCodeName(ctx, itemClass, name, 0).isEmpty();
}

// The local currency passes without a query; any other currency needs a row in foreigncurrency
// with that exact name.
bool currencyExists(const EngineContext &ctx, const QString &currency)
{
    return currency == ctx.values().cLocalExchName
           || ctx.db.Scalar(QStringLiteral("SELECT 1 FROM foreigncurrency WHERE cexch_name = ? LIMIT 1"), {currency})
                  .isValid();
}

// The credit line of a receivables customer. True to go on.
bool creditLine(Checker &c, bool otherDocument)
{
    // The check only runs on the receivables side, for a card whose bDirection is set and whose
    // checkCredit flag is on; every other card passes.
    if (!c.receivables() || !c.card.bDirection || !c.card.checkCredit)
        return true;
    const Money amount = CardTotal(c.card, c.doc, true).rounded(2);
    // An other document finds its customer through the counterparty code in cDwCodeT; an invoice
    // reads the customer code directly from cCusCodeT.
    const QString customer = otherDocument ? GetDwNameEx(c.ctx, c.head("cDwCodeT"), 1) : c.head("cCusCodeT");
    const Money line = GetCusCreLine(c.ctx, customer);
    // For other documents, a credit line of zero or less means no limit is enforced. For invoices,
    // a zero line still refuses any positive balance plus amount.
    if (otherDocument && line <= Money())
        return true;
    const Money used = GetCusCreUsed(c.ctx, customer, {}, c.card.cAutoID).rounded(2);
    if (!(line < used + amount))
        return true;
    if (otherDocument) {
        const QString question = QStringLiteral("该客户的应收款余额") + GroupedAmountText(used)
                                 + QStringLiteral("加本单的金额") + GroupedAmountText(amount)
                                 + QStringLiteral("大于其信用额度") + GroupedAmountText(line)
                                 + QStringLiteral(",是否继续?");
        // When the card has an ask callback, the user's answer decides. Without one, the question
        // is only posted and the save is refused. Neither path moves the focus.
        if (c.card.ask)
            return c.card.ask(question);
        c.ctx.messages.add(question, MsgStyle::Question);
        return false;
    }
    c.ctx.messages.add(QStringLiteral("该客户的应收款余额") + GroupedAmountText(used) + QStringLiteral("加该发票的金额")
                           + GroupedAmountText(amount) + QStringLiteral("大于其信用额度") + GroupedAmountText(line),
                       MsgStyle::Information);
    return false;
}

// Checks an other document in this order: date and audit month, counterparty, currency and rate,
// payment condition and amount, department, item, salesperson, credit line. It then adds a default
// line when the document has none, and finally checks each line and the debit/credit balance.
bool checkOther(Checker &c)
{
    EngineContext &ctx = c.ctx;
    const bool ar = c.receivables();

    // Date and the month of the later audit
    const QString dateText = c.head("dVouchDateT");
    if (dateText.isEmpty())
        return c.refuse(QStringLiteral("请输入单据日期！"), QStringLiteral("dVouchDateT"));
    const QDate date = TypedDate(dateText);
    if (!date.isValid())
        return c.refuse(QStringLiteral("该日期不合法，请重新输入。"), QStringLiteral("dVouchDateT"));
    // The date is checked against the audit month as AuditMonthRefusal defines it, so with posting
    // by business date the login date is what gets checked.
    if (const QString refusal = AuditMonthRefusal(ctx, date); !refusal.isEmpty())
        return c.refuse(refusal, QStringLiteral("dVouchDateT"));

    if (c.head("cCusAbbNameT").isEmpty())
        return c.refuse(QStringLiteral("请输入") + PlainCaption(c.doc.ItemCaption(QStringLiteral("cCusAbbNameT"))) + QStringLiteral("！"),
                        QStringLiteral("cCusAbbNameT"));
    const QString dw = c.head("cDwCodeT");
    if (dw.isEmpty())
        return c.refuse(ar ? QStringLiteral("该客户不合法，请重新输入。") : QStringLiteral("该供应商不合法，请重新输入。"),
                        QStringLiteral("cCusAbbNameT"));
    // A counterparty is refused when its end date, as GetDwEndDate reports it, is on or before the
    // document date.
    if (c.sealed(GetDwEndDate(ctx, dw), date))
        return c.refuse(ar ? QStringLiteral("该客户已封存，不能使用。") : QStringLiteral("该供应商已封存，不能使用。"),
                        QStringLiteral("cCusAbbNameT"));

    // The accounting subject in cCodeT decides below whether a department and an item are
    // required.
    const SubjectFacts subject = SubjectFactsOf(ctx, c.head("cCodeT"));

    // Currency and rate
    const QString currency = c.head("cExch_NameT").trimmed();
    if (currency.isEmpty())
        return c.refuse(QStringLiteral("请输入币种！"), QStringLiteral("cExch_NameT"));
    // The local currency needs no rate. Any other currency needs a rate text whose number is above
    // zero.
    if (!c.isLocal(currency)) {
        const QString rate = c.head("iExchRateT");
        if (rate.isEmpty())
            return c.refuse(QStringLiteral("请输入汇率！"), QStringLiteral("iExchRateT"));
        if (NumberOf(rate) <= 0)
            return c.refuse(QStringLiteral("该汇率不合法，请重新输入。"), QStringLiteral("iExchRateT"));
    }

    // Payment condition, amount
    if (!c.head("cPayNameT").isEmpty() && c.head("cPayCodeT").isEmpty())
        return c.refuse(QStringLiteral("该付款条件不合法，请重新输入。"), QStringLiteral("cPayNameT"));
    const QString amountText = c.head("iAmount_fT");
    if (amountText.isEmpty())
        return c.refuse(QStringLiteral("请输入金额！"), QStringLiteral("iAmount_fT"));
    // Any amount text that IsNumText rejects is reported with the out-of-range message.
    if (!IsNumText(amountText))
        return c.refuse(QStringLiteral("该金额已超出允许范围，请重新输入。"), QStringLiteral("iAmount_fT"));

    const QString depName = c.head("cDepNameT");
    if (subject.deptSubj && depName.isEmpty())
        return c.refuse(QStringLiteral("部门核算科目要求部门必输！"), QStringLiteral("cDepNameT"));
    if (!depName.isEmpty() && c.head("cDeptCodeT").isEmpty())
        return c.refuse(QStringLiteral("该部门不合法，请重新输入。"), QStringLiteral("cDepNameT"));
    // A department must resolve to a code and be a leaf department, as IsDepEnd decides.
    if (!depName.isEmpty() && !IsDepEnd(ctx, c.head("cDeptCodeT")))
        return c.refuse(QStringLiteral("该部门非末级，请重新输入。"), QStringLiteral("cDepNameT"));

    const QString itemName = c.head("cItemNameT");
    if (!subject.itemClass.isEmpty() && itemName.isEmpty())
        return c.refuse(QStringLiteral("项目核算科目要求项目必输！"), QStringLiteral("cItemNameT"));
    if (!itemName.isEmpty()) {
        // An item class left empty on the header falls back to the class required by the subject.
        QString itemClass = c.head("cItem_classT");
        if (itemClass.isEmpty())
            itemClass = subject.itemClass;
        if (!itemResolves(ctx, itemClass, c.head("cItemCodeT"), itemName, false))
            return c.refuse(QStringLiteral("项目输入不合法！"), QStringLiteral("cItemNameT"));
    }

    if (!c.head("cPersonNameT").trimmed().isEmpty() && c.head("cPersonT").isEmpty())
        return c.refuse(QStringLiteral("该业务员不合法，请重新输入。"), QStringLiteral("cPersonNameT"));

    // Credit line (receivables side)
    if (!creditLine(c, true))
        return false;

    // A document without lines gets one in local currency
    const Money a = Money::fromString(c.head("iAmountT"));
    // The added line is credit on the receivables side and debit otherwise, in local currency at
    // rate 1. It carries the header amount, negated when bDirection is false, which the balance
    // loop below then offsets.
    if (c.doc.RowCount() == 0) {
        const int line = c.doc.AddLine();
        c.doc.SetLineText(QStringLiteral("cDirectionB"), line, ar ? QStringLiteral("贷") : QStringLiteral("借"));
        c.doc.SetLineText(QStringLiteral("cExch_NameB"), line, ctx.values().cLocalExchName);
        c.doc.SetLineText(QStringLiteral("iExchRateB"), line, QStringLiteral("1"));
        const QString amount = GroupedAmountText(c.card.bDirection ? a : -a);
        c.doc.SetLineText(QStringLiteral("iAmount_fB"), line, amount);
        c.doc.SetLineText(QStringLiteral("iAmountB"), line, amount);
        c.doc.SetLineText(QStringLiteral("cDeptCodeB"), line, c.head("cDeptCodeT"));
        c.doc.SetLineText(QStringLiteral("cPersonB"), line, c.head("cPersonT"));
        c.doc.SetLineText(QStringLiteral("cDigestB"), line, c.head("cDigestT"));
    }

    // Lines and the balance of debit and credit in local currency
    const bool negate = ar ? !c.card.bDirection : c.card.bDirection;
    Money d = negate ? -a : a;
    for (int i = 1; i <= c.doc.RowCount(); ++i) {
        const QString t = c.cell("cDirectionB", i);
        const bool credit = t == QStringLiteral("贷");
        // Writes bD_CB as "1" only for the debit text, as the save expects it; this happens before
        // the empty-direction refusal on the same line.
        c.doc.SetLineText(QStringLiteral("bD_CB"), i, t == QStringLiteral("借") ? QStringLiteral("1") : QStringLiteral("0"));
        const Money x = Money::fromString(c.cell("iAmountB", i));
        // The total is rounded to cents after each line, so sub-cent drift cannot pile up across
        // lines.
        d = (credit ? d - x : d + x).rounded(2);
        if (t.isEmpty())
            return c.refuse(QStringLiteral("请输入方向！"), QStringLiteral("cDirectionB"), i);
        if (c.cell("cExch_NameB", i).isEmpty())
            return c.refuse(QStringLiteral("请输入币种！"), QStringLiteral("cExch_NameB"), i);
        if (c.cell("iAmount_fB", i).isEmpty())
            return c.refuse(QStringLiteral("请输入原币金额！"), QStringLiteral("iAmount_fB"), i);
        if (c.cell("iExchRateB", i).isEmpty())
            return c.refuse(QStringLiteral("请输入汇率！"), QStringLiteral("iExchRateB"), i);
        // Each line's own subject decides whether that line needs an item; the header's subject
        // plays no part here.
        const SubjectFacts lineSubject = SubjectFactsOf(ctx, c.cell("cCodeB", i));
        const QString lineItem = c.cell("cItemNameB", i);
        if (!lineSubject.itemClass.isEmpty() && lineItem.isEmpty())
            return c.refuse(QStringLiteral("项目核算科目要求项目必输！"), QStringLiteral("cItemNameB"), i);
        if (!lineItem.isEmpty()) {
            QString itemClass = c.cell("cItem_classB", i);
            if (itemClass.isEmpty())
                itemClass = lineSubject.itemClass;
            if (!itemResolves(ctx, itemClass, c.cell("cItemCodeB", i), lineItem, true))
                return c.refuse(QStringLiteral("项目输入不合法！"), QStringLiteral("cItemNameB"), i);
        }
    }
    // An unbalanced document posts its message without moving the focus.
    if (!d.rounded(2).isZero()) {
        ctx.messages.add(QStringLiteral("借贷方不平，不能保存！"), MsgStyle::Information);
        return false;
    }
    return true;
}

// Purchase invoices (sales = false) and sales invoices of the receivables side.
bool checkInvoice(Checker &c, bool sales)
{
    EngineContext &ctx = c.ctx;
    const QString type = c.card.cTypeCode;
    const DocumentKind &kind = DocumentKindOf(type);

    // Number, unique for its type; a changed invoice keeps its own
    const QString numberKey = kind.numberKey();
    const QString number = c.doc.ItemText(numberKey);
    if (number.isEmpty())
        return c.refuse(QStringLiteral("请输入发票号！"), numberKey);
    // Edit state 2 always checks the number. State 1 checks it only when it differs from the
    // card's cVouchNo, so an edited invoice that keeps its number does not collide with itself.
    const bool duplicate = (c.doc.EditState() == 2 || (c.doc.EditState() == 1 && number != c.card.cVouchNo))
                           && IsVouchCodeExist(ctx, number, type);
    if (duplicate)
        return c.refuse(SaveText::InvoiceNumberTaken, numberKey);

    const QString dateKey = kind.dateKey();
    const QString dateText = c.doc.ItemText(dateKey);
    if (dateText.isEmpty())
        return c.refuse(QStringLiteral("请输入开票日期！"), dateKey);
    const QDate date = TypedDate(dateText);
    if (!date.isValid())
        return c.refuse(QStringLiteral("该日期不合法，请重新输入。"), dateKey);

    const QString shownKey = sales ? QStringLiteral("cCusAbbNameT") : QStringLiteral("cVenAbbName_1T");
    if (c.doc.ItemText(shownKey).isEmpty())
        return c.refuse(sales ? QStringLiteral("请输入") + PlainCaption(c.doc.ItemCaption(shownKey)) + QStringLiteral("！")
                              : QStringLiteral("请输入供货单位！"),
                        shownKey);
    // The counterparty code is read from the field this kind names, while refusals point at the
    // visible name field.
    const QString dw = c.doc.ItemText(kind.counterpartyKey());
    if (dw.isEmpty())
        return c.refuse(sales ? QStringLiteral("该客户不合法，请重新输入。") : QStringLiteral("该供应商不合法，请重新输入。"),
                        shownKey);
    if (c.sealed(GetDwEndDate(ctx, dw), date))
        return c.refuse(sales ? QStringLiteral("该客户已封存，不能使用。") : QStringLiteral("该供应商已封存，不能使用。"),
                        shownKey);

    // Department (required) and person
    if (c.head("cDepNameT").isEmpty())
        return c.refuse(QStringLiteral("请输入部门！"), QStringLiteral("cDepNameT"));
    const QString dep = c.head("cDepCodeT");
    if (dep.isEmpty())
        return c.refuse(QStringLiteral("该部门不合法，请重新输入。"), QStringLiteral("cDepNameT"));
    if (!IsDepEnd(ctx, dep))
        return c.refuse(QStringLiteral("该部门非末级，请重新输入。"), QStringLiteral("cDepNameT"));
    if (!c.head("cPersonNameT").trimmed().isEmpty() && c.head("cPersonCodeT").isEmpty())
        return c.refuse(QStringLiteral("该业务员不合法，请重新输入。"), QStringLiteral("cPersonNameT"));

    // Currency and rate (a rate typed for the local currency must be positive too)
    const QString currency = c.head("cExch_NameT").trimmed();
    if (currency.isEmpty())
        return c.refuse(QStringLiteral("请输入币种！"), QStringLiteral("cExch_NameT"));
    if (!currencyExists(ctx, currency))
        return c.refuse(QStringLiteral("该币种不合法，请重新输入。"), QStringLiteral("cExch_NameT"));
    // Sales invoices keep the rate in iExchRateT and purchase invoices in cExchRateT.
    const QString rateKey = sales ? QStringLiteral("iExchRateT") : QStringLiteral("cExchRateT");
    const QString rate = c.doc.ItemText(rateKey).trimmed();
    // The local currency may leave the rate empty, but a rate that is typed must still be above
    // zero.
    if (!c.isLocal(currency) && rate.isEmpty())
        return c.refuse(QStringLiteral("请输入汇率！"), rateKey);
    if (!rate.isEmpty() && NumberOf(rate) <= 0)
        return c.refuse(QStringLiteral("汇率必须大于零，请重新输入。"), rateKey);

    // Payment condition; then the credit line of a sales invoice
    if (!c.head("cPayNameT").isEmpty() && c.head("cPayCodeT").isEmpty())
        return c.refuse(QStringLiteral("该付款条件不合法，请重新输入。"), QStringLiteral("cPayNameT"));
    if (sales && !creditLine(c, false))
        return false;

    if (c.doc.RowCount() == 0)
        return c.refuseAtCursor(QStringLiteral("请输入表体数据！"));
    // Types 26 and 01 use the Z templates. Those lines must carry a money amount, and sales type
    // 26 takes its price from iUnitPriceB instead of the tax-inclusive price.
    const bool special = type == QLatin1String(sales ? "26" : "01");
    const QString quantityKey = sales ? QStringLiteral("iQuantityB") : QStringLiteral("iPBVQuantityB");
    const QString priceKey = sales ? (special ? QStringLiteral("iUnitPriceB") : QStringLiteral("iTaxUnitPriceB"))
                                   : QStringLiteral("iOriCostB");
    const QString moneyKey = sales ? QStringLiteral("iMoneyB") : QStringLiteral("iOriMoneyB");
    const QString sumKey = sales ? QStringLiteral("iSumB") : QStringLiteral("iOriSumB");
    for (int i = 1; i <= c.doc.RowCount(); ++i) {
        const QString n = QString::number(i);
        const QString invName = QStringLiteral("cInvNameB");
        if (c.cell("cInvNameB", i).isEmpty())
            return c.refuse(QStringLiteral("请输入第") + n + (sales ? QStringLiteral("行存货！") : QStringLiteral("行存货。")),
                            invName, i);
        const QString inv = c.cell("cInvCodeB", i);
        if (inv.isEmpty())
            return c.refuse(QStringLiteral("第") + n + QStringLiteral("行存货不合法，请重新输入。"), invName, i);
        // An inventory item is refused when its end date, as GetInvEndDate reports it, is on or
        // before the invoice date.
        if (c.sealed(GetInvEndDate(ctx, inv), date))
            return c.refuse(QStringLiteral("第") + n + QStringLiteral("行存货已封存，不能使用。"), invName, i);
        if (c.doc.LineText(quantityKey, i).isEmpty())
            return c.refuse(QStringLiteral("请输入数量！"), quantityKey, i);
        if (c.doc.LineText(priceKey, i).isEmpty())
            return c.refuse(QStringLiteral("请输入单价！"), priceKey, i);
        if (special && c.doc.LineText(moneyKey, i).isEmpty())
            return c.refuse(QStringLiteral("请输入金额！"), moneyKey, i);
        if (c.doc.LineText(sumKey, i).isEmpty())
            return c.refuse(QStringLiteral("请输入金额！"), sumKey, i);
    }

    // The sign of the total
    const Money total = CardTotal(c.card, c.doc, false);
    // A zero total fails both sign checks: positive invoices must sum above zero and negative ones
    // below zero.
    if (c.card.bDirection && total <= Money()) {
        ctx.messages.add(QStringLiteral("正发票金额总计必须大于零。"), MsgStyle::Information);
        return false;
    }
    if (!c.card.bDirection && total >= Money()) {
        ctx.messages.add(QStringLiteral("负发票金额总计必须小于零。"), MsgStyle::Information);
        return false;
    }
    return true;
}

} // namespace

QString AuditMonthRefusal(EngineContext &ctx, const QDate &date)
{
    // With iRegDateStyle 0 the document's own date is checked; any other style checks the
    // session's login date.
    const QDate auditDate = ctx.options().iRegDateStyle == 0 ? date : ctx.values().dLoginDate;
    const int p = PeriodOf(ctx, auditDate);
    // read as the close writes it: another user may have closed the month since this session began
    if (p > LastClosedPeriod(ctx, ctx.values().cFlag))
        return {};
    // Period 0 gets the next-year text; a closed period gets its number followed by the
    // month-closed text, for example period 3 gives "3" plus PostText::MonthClosed.
    return p == 0 ? PostText::NextYear : QString::number(p) + PostText::MonthClosed;
}

QString VouchMonthRefusal(EngineContext &ctx, const QString &type, const QDate &date)
{
    // Other documents use the audit rule. Invoices compare against the session's last closed
    // period instead.
    if (DocumentFamily(type) == DocFamily::Other)
        return AuditMonthRefusal(ctx, date);
    const int lastClosed = SessionLastClosedPeriod(ctx);
    if (ctx.options().iRegDateStyle != 0)
        return PeriodOf(ctx, ctx.values().dLoginDate) <= lastClosed ? kLoginMonthClosedText : QString();
    // a date outside the year is the card's own refusal, whatever the close did
    const int period = PeriodOf(ctx, date);
    // Period 0 never refuses here; only periods 1 to lastClosed do.
    return period > 0 && period <= lastClosed ? kDateInClosedMonthText : QString();
}

bool CheckVouch(EngineContext &ctx, const VouchCard &card, VouchDocument &doc, VouchFocus *focus)
{
    // The focus is cleared up front, so a run that passes leaves no stale focus from an earlier
    // run.
    if (focus)
        *focus = {};
    // The checks read the figures as they will be written.
    if (!AgreeDocumentAmounts(ctx, card, doc, focus))
        return false;
    Checker c(ctx, card, doc, focus);
    const QString type = card.cTypeCode.toUpper();
    // The check routine is chosen by template name first, so any type that maps to ApVouch goes to
    // checkOther. Type codes are upper-cased before they are compared.
    if (GetTemplateName(type).compare(QLatin1String("ApVouch"), Qt::CaseInsensitive) == 0)
        return checkOther(c);
    if (type == QLatin1String("26") || type == QLatin1String("27"))
        return checkInvoice(c, true);
    if (type == QLatin1String("01") || type == QLatin1String("02"))
        return checkInvoice(c, false);
    return true;
}
