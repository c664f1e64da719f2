// The document card's answers to its control: field checks, reference
// lookups, drop-down lists, new-line defaults, line colours and line ids.

#include "documentsui/frmvouchlr.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/launchchecks.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "commonui/msgbox.h"
#include "commonui/pickers.h"
#include "commonui/selectref.h"
#include "documentsui/cardpickers.h"
#include "commonui/sessionengine.h"
#include "documents/documentchecks.h"
#include "documents/documentkinds.h"
#include "documents/documentlookups.h"
#include "documents/invoicelines.h"
#include "documents/vouchermodeldocument.h"
#include "kit/kderror.h"
#include "kit/kdidgen.h"
#include "kit/vouchermodel.h"
#include "kit/zzpubfun.h"
#include "platform/controls/subjectref.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QTimer>
#include <cmath>

namespace {

// Reference kinds of the archive window.
namespace RefKind {
// The kind codes that onRefClick passes to SelectRefEx as its first argument, one for each archive
// field it opens a reference list for.
constexpr int Customer = 0, Vendor = 1, Inventory = 2, Department = 9, Person = 10, PayCondition = 13, Digest = 15,
              Currency = 18;
}

// The refusal text for a document date that TypedDate cannot read. The self-defined date fields
// show the same wording from their own literal.
const QString kBadDate = QStringLiteral("该日期不合法，请重新输入日期。");

// Every information message in this file goes through here. The one warning, for an unknown
// inventory, calls ShowMsg directly with MsgStyle::Warning.
void info(const QString &text)
{
    ShowMsg(text, MsgStyle::Information);
}

// Type codes 01 and 02 are purchase invoices. Together with isSaleInvoice this decides whether
// invoiceCellCheck runs, whether a new line gets an id from PurBills, and whether the header
// currency is locked once lines are entered.
bool isPurchaseInvoice(const QString &type)
{
    return type == QLatin1String("01") || type == QLatin1String("02");
}

// Type codes 26 and 27 are sales invoices. In invoiceCellCheck, type 26 takes a new inventory's
// reference price into iUnitPriceB and type 27 into iTaxUnitPriceB.
bool isSaleInvoice(const QString &type)
{
    return type == QLatin1String("26") || type == QLatin1String("27");
}

} // namespace

QString frmVouchLr::lineValue(const QString &key, int line) const
{
    return m_voucher->HasItem(key) && line >= 1 && line <= m_voucher->RowCount() ? m_voucher->ItemValue(key, line)
                                                                                : QString();
}

// Writes nothing for an unknown key or an out-of-range line. This lets the same code run for types
// whose template lacks a column, such as a rate or department column on a line.
void frmVouchLr::setLine(const QString &key, int line, const QString &text)
{
    if (m_voucher->HasItem(key) && line >= 1 && line <= m_voucher->RowCount())
        m_voucher->SetItemValue(key, line, text);
}

// The type's header key for the document date. The currency rate lookup and the
// sealed-counterparty and sealed-inventory checks read the date through it.
QString frmVouchLr::dateKey() const
{
    return kind().dateKey();
}

// Purchase invoices keep the header rate under cExchRateT and every other family under iExchRateT.
// SetCurrencyAndRate and onHeadToBody go through this key, while the amount checks read iExchRateT
// directly.
QString frmVouchLr::headRateKey() const
{
    return family() == DocFamily::PurInvoice ? QStringLiteral("cExchRateT") : QStringLiteral("iExchRateT");
}

// Created on first use against the session database and kept for the card's lifetime. The two or
// three calls in one numberRefresh all reach the same object.
KdBillNo &frmVouchLr::billNo()
{
    if (!m_oBillNo)
        m_oBillNo = std::make_unique<KdBillNo>(*gSession.oDB);
    return *m_oBillNo;
}

// A numbered document keeps the service's number as its header fields change.
void frmVouchLr::numberRefresh(int index, QString &text)
{
    // Only header fields can renumber: a line cell's index is above HeaderCount. Nothing happens
    // while EditState() returns 0.
    if (index < 1 || index > m_voucher->HeaderCount() || EditState() == 0)
        return;
    EngineContext ctx = SessionEngineContext();
    // Wraps the model as a document so the numbering service can read the header values its rule
    // depends on.
    VoucherModelDocument doc(*m_voucher);
    // The numbering card key comes from the session flag, so every document type in this session
    // uses the same key here.
    const QString card = GetNumberCardKey(gSession.cFlag);
    QString number;
    try {
        // a number typed where the rule lets the user type stands
        if (m_voucher->ItemDefs(index).V_Name.compare(billNo().NumberField(card), Qt::CaseInsensitive) == 0
            && !text.trimmed().isEmpty())
            return;
        number = SetVouchNumber(ctx, billNo(), card, doc, 0);
    } catch (const KdError &) {
        return;     // the number is drawn again when the document is saved
    }
    const QString field = billNo().NumberField(card);
    // Only the number field's own cell receives the drawn number. Any other checked cell keeps its
    // text, and the number is compared only to decide whether to overwrite.
    if (m_voucher->ItemDefs(index).V_Name.compare(field, Qt::CaseInsensitive) == 0 && number != text)
        text = number;
}

// A rate that is missing, unreadable, zero or negative is treated as 1. For example, amount
// "1,000.00" with rate "6.5" hands 1000 and 6.5 to LocalAmountOf. If the conversion fails, a
// default Money comes back, which callers test with isZero or format as it is.
Money frmVouchLr::localOf(const QString &amountText, const QString &currency, const QString &rateText) const
{
    EngineContext ctx = SessionEngineContext();
    double rate = 0;
    ReadNumber(rateText, &rate);
    bool ok = false;
    const Money m = LocalAmountOf(ctx, Money::fromString(amountText), currency, rate > 0 ? rate : 1.0, &ok);
    return ok ? m : Money();
}

void frmVouchLr::SetCurrencyAndRate(QString &currency, int section, int line)
{
    EngineContext ctx = SessionEngineContext();
    const QString local = gSession.cLocalExchName;
    // The local currency is written back into the caller's variable. This is why applyHeadSubject
    // and the currency check convert with the currency as it stands after this call.
    if (currency.isEmpty())
        currency = local;
    // Section 0 means a line. Any other value means the header.
    const bool header = section != 0;
    const QString rateKey = header ? headRateKey() : QStringLiteral("iExchRateB");
    if (header) {
        setItem(QStringLiteral("cExch_NameT"), currency);
        // The header rate may be typed only for a foreign currency. For the local currency the
        // rate is fixed at 1, and no lookup or range check follows.
        setItemEnabled(rateKey, currency != local);
        if (currency == local) {
            setItem(rateKey, QStringLiteral("1"));
            return;
        }
    } else {
        // On a line with the local currency, only the rate (1) and the fixed colour are set. The
        // currency cell is not written on this path, which is why cellCheck writes cExch_NameB
        // itself afterwards.
        if (currency == local) {
            setLine(rateKey, line, QStringLiteral("1"));
            colourCell(line, rateKey, true);
            return;
        }
        colourCell(line, rateKey, false);
        setLine(QStringLiteral("cExch_NameB"), line, currency);
    }
    // The rate cell takes the currency's decimal count before the rate is formatted with the same
    // count.
    const int decimals = GetExchDec(ctx, currency);
    if (m_voucher->HasItem(rateKey))
        m_voucher->SetItemDecimals(rateKey, decimals);
    const QDate typed = TypedDate(ItemValue(dateKey()));
    // Looks up the rate for the document's typed date. An empty or unreadable date falls back to
    // the login date.
    const double rate = GetExchRate(ctx, currency, typed.isValid() ? typed : gSession.dLoginDate);
    // A rate that would put the amount out of range is not taken.
    if (family() == DocFamily::Other && (rate != 0 || cTypeCode.startsWith(u'R'))) {
        const QString amount = header ? ItemValue(QStringLiteral("iAmount_fT"))
                                      : lineValue(QStringLiteral("iAmount_fB"), line);
        const double local = Money::fromString(amount).toDouble() * (rate > 0 ? rate : 1.0);
        if (std::fabs(local) > 922337203685477.0)
            return;
    }
    // When no positive rate is found, the rate cell is emptied rather than set to 0.
    const QString text = rate > 0 ? FormatDec(rate, decimals, false) : QString();
    if (header)
        setItem(rateKey, text);
    else
        setLine(rateKey, line, text);
}

void frmVouchLr::FillDefaultDeptPerson(const QString &code)
{
    // Returns at once when both names are present. Otherwise it fills only empty fields, and a
    // name is looked up from whatever code stands in its code field, typed or just filled.
    if (!ItemValue(QStringLiteral("cDepNameT")).isEmpty() && !ItemValue(QStringLiteral("cPersonNameT")).isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    QString dept, person;
    // A counterparty without defaults leaves every field as it was.
    if (!GetDwDeptPerson(ctx, code, dept, person))
        return;
    // Other documents keep department and person codes under cDeptCodeT and cPersonT. Invoices use
    // cDepCodeT and cPersonCodeT.
    const bool other = family() == DocFamily::Other;
    const QString deptKey = other ? QStringLiteral("cDeptCodeT") : QStringLiteral("cDepCodeT");
    const QString personKey = other ? QStringLiteral("cPersonT") : QStringLiteral("cPersonCodeT");
    if (ItemValue(deptKey).isEmpty())
        setItem(deptKey, dept);
    if (ItemValue(personKey).isEmpty())
        setItem(personKey, person);
    if (ItemValue(QStringLiteral("cDepNameT")).isEmpty())
        setItem(QStringLiteral("cDepNameT"), GetDepName(ctx, ItemValue(deptKey), 0));
    if (ItemValue(QStringLiteral("cPersonNameT")).isEmpty())
        setItem(QStringLiteral("cPersonNameT"), GetPersonName(ctx, ItemValue(personKey), 0));
}

void frmVouchLr::FillCustomerDetails(const QString &code)
{
    EngineContext ctx = SessionEngineContext();
    // Overwrites six header fields (column name plus T) from the customer row, including fields
    // the user typed. An unknown code clears all six.
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(QStringLiteral("SELECT * FROM Customer WHERE cCusCode = ?"), {code});
    for (const char *column : {"cCusAddress", "cCusFax", "cCusPhone", "cCusBank", "cCusAccount", "cCusRegCode"}) {
        const QString name = QLatin1String(column);
        setItem(name + u'T', rs->IsEmpty() ? QString() : NullToEmpty(rs->Value(name)));
    }
}

// Scans lines from 1 and accepts a subject controlled by either AR or AP, whatever side the card
// is on. It returns 0 when there are no lines.
int frmVouchLr::FindCtrlSubjLine() const
{
    EngineContext ctx = SessionEngineContext();
    for (int line = 1; line <= m_voucher->RowCount(); ++line) {
        const ZzSubject subject = GetKmObj(ctx, lineValue(QStringLiteral("cCodeB"), line));
        if (subject.cCtrlSys == QLatin1String("AR") || subject.cCtrlSys == QLatin1String("AP"))
            return line;
    }
    return 0;
}

// The header's subject taken: its currency and rate, the local amount and
// balance at that rate, and its item class.
void frmVouchLr::applyHeadSubject(const QString &subject, QString currency)
{
    // SetCurrencyAndRate writes the header currency and rate first, so the local amount below is
    // computed at the rate just set. iAmountT and the balance iRAmountT start equal.
    SetCurrencyAndRate(currency, 1);
    const QString amount = GroupedAmountText(
        localOf(ItemValue(QStringLiteral("iAmount_fT")), currency, ItemValue(QStringLiteral("iExchRateT"))));
    setItem(QStringLiteral("iAmountT"), amount);
    setItem(QStringLiteral("iRAmountT"), amount);
    // The header's item class follows the subject; the body flag is false and the line is 0.
    applySubjectItem(subject, false, 0);
}

// The item class of a subject goes into the header or a line; the item
// name may be typed only under a class.
void frmVouchLr::applySubjectItem(const QString &subject, bool body, int line)
{
    EngineContext ctx = SessionEngineContext();
    // The class comes from the subject. An empty class means the subject carries no items.
    const QString itemClass = SubjectItemClass(ctx, subject);
    const QString classKey = body ? QStringLiteral("cItem_ClassB") : QStringLiteral("cItem_ClassT");
    const QString nameKey = body ? QStringLiteral("cItemNameB") : QStringLiteral("cItemNameT");
    const QString codeKey = body ? QStringLiteral("cItemCodeB") : QStringLiteral("cItemCodeT");
    // Routes a write to the header field or to the given line, according to body.
    auto set = [&](const QString &key, const QString &text) { body ? setLine(key, line, text) : setItem(key, text); };
    // A subject with a class opens the item name for typing. Without a class, class, name and code
    // are all emptied, so no item stays behind from an earlier subject, and the name is locked.
    if (!itemClass.isEmpty()) {
        set(classKey, itemClass);
        setItemEnabled(nameKey, true);
    } else {
        set(classKey, QString());
        set(nameKey, QString());
        set(codeKey, QString());
        setItemEnabled(nameKey, false);
    }
}

// The line arithmetic after a line cell took `value`; on failure the cell
// is emptied and the line computed without it.
bool frmVouchLr::handOver(const QString &field, double value, int line, bool reset, QString *text)
{
    EngineContext ctx = SessionEngineContext();
    VoucherModelDocument doc(*m_voucher);
    // CalcInvLine recomputes the line from the changed field and value and collects its messages
    // in ctx, which are shown right after.
    bool done = CalcInvLine(ctx, cTypeCode, doc, field, value, line);
    ShowMessages(ctx.messages);
    // When reset is asked, a refused value empties the caller's text and the line is computed
    // again with 0 in a fresh context, so the second run's messages are separate. For example, a
    // refused quantity of 5 leaves the cell empty and the line figured at quantity 0.
    if (!done && reset) {
        if (text)
            text->clear();
        EngineContext again = SessionEngineContext();
        CalcInvLine(again, cTypeCode, doc, field, 0, line);
        ShowMessages(again.messages);
    }
    // Totals are recalculated whether or not the arithmetic succeeded. The return value reports
    // only the first attempt.
    Voucher1->RecalcTotals();
    return done;
}

void frmVouchLr::onCellCheck(int index, QString &text, int &result, int line, int bodyFlag)
{
    // Indexes outside 1..ItemCount are ignored and result is left unchanged.
    if (index < 1 || index > m_voucher->ItemCount())
        return;
    // Marks the card touched only when the checked text differs from the stored header or line
    // value. Confirming an unchanged cell does not count.
    if (text != (bodyFlag != 0 ? m_voucher->ItemValue(index, line) : m_voucher->ItemValue(index)))
        m_touched = true;
    try {
        cellCheck(index, text, result, line, bodyFlag != 0);
    } catch (const KdError &error) {
        info(error.description());
        result = 0;
    }
}

void frmVouchLr::cellCheck(int index, QString &text, int &result, int line, bool body)
{
    const VoucherItemDef &def = m_voucher->ItemDefs(index);
    // Fields are told apart by lower-cased column name. The same name serves header and line
    // cells, and body says which one is being checked.
    const QString name = def.V_Name.toLower();
    const QString type = cTypeCode.toUpper();
    const bool other = family() == DocFamily::Other;
    const bool side = receivables();
    const QString local = gSession.cLocalExchName;
    EngineContext ctx = SessionEngineContext();
    // Text made only of blanks becomes empty before any check, so " " is treated as a cleared
    // field.
    text = text.trimmed().isEmpty() ? QString() : text;
    // Accepts the cell with a substitute text: the message, if any, is shown, the fallback
    // replaces what was typed, and result becomes 1.
    auto replace = [&](const QString &message, const QString &fallback) {
        if (!message.isEmpty())
            info(message);
        text = fallback;
        result = 1;
    };
    // Sets result to 0 and leaves the typed text in place. As the date comment says, the user then
    // types it again.
    auto refuse = [&](const QString &message) {
        if (!message.isEmpty())
            info(message);
        result = 0;
    };
    // Builds the header (T) or line (B) key from a column name.
    auto keyOf = [&](const QString &column) { return column + (body ? u'B' : u'T'); };
    auto value = [&](const QString &key) { return body ? lineValue(key, line) : ItemValue(key); };
    auto set = [&](const QString &key, const QString &t) { body ? setLine(key, line, t) : setItem(key, t); };

    // 1. Document date. A refused date stays in the field, selected, to be
    // typed again as the message asks.
    if (name == QLatin1String("dvouchdate") || name == QLatin1String("dpbvdate") || name == QLatin1String("ddate")) {
        // An emptied date passes with no check and no renumbering.
        if (text.isEmpty())
            return;
        const QDate date = TypedDate(text);
        if (!date.isValid())
            return refuse(kBadDate);
        // Without the public-function object, the calendar month stands in for the accounting
        // period.
        const int period = ctx.pubFun ? ctx.pubFun->GetPeriod(date) : date.month();
        // Only registration style 0 checks the year, the start date and closed months. Every style
        // checks against the login date.
        if (gAccPara.iRegDateStyle == 0) {
            if (period == 0)
                return refuse(QStringLiteral("单据日期应在本会计年度内，请重新输入日期。"));
            // The start-date limit applies only when the system started in the session year. It
            // compares the date to the first day of the start month's period.
            if (gAccPara.dStartDate.isValid() && gAccPara.dStartDate.year() == gSession.iYear) {
                const QDate first = GetPeriodDate(ctx, gAccPara.dStartDate.month(), true);
                if (first.isValid() && date < first)
                    return refuse(QStringLiteral("单据日期应大于等于系统启用日期，请重新输入日期。"));
            }
            // as the close wrote it: another user may have closed a month since
            // the window opened. A database out of reach leaves the session's
            // copy, and the typed date with it: the save asks again under its lock.
            int lastClosed = gSession.iLastClosedPeriod;
            try {
                lastClosed = SessionLastClosedPeriod(ctx);
            } catch (const KdError &) {
            }
            // For example, with period 3 closed, a date in period 3 is refused and a date in
            // period 4 passes.
            if (lastClosed >= period)
                return refuse(kDateInClosedMonthText);
        }
        // A date after the login date is refused in every style.
        if (date > gSession.dLoginDate)
            return refuse(QStringLiteral("单据日期不能大于当前业务日期，请重新输入日期。"));
        // The accepted date is stored as yyyy-MM-dd before the number is drawn again.
        text = date.toString(QStringLiteral("yyyy-MM-dd"));
        return numberRefresh(index, text);
    }

    // 2. Subject.
    if (name == QLatin1String("ccode")) {
        // A receivables card works with AR-controlled subjects and a payables card with
        // AP-controlled ones.
        const QString ctrl = side ? QStringLiteral("AR") : QStringLiteral("AP");
        // Clearing the subject reopens the currency choice: the line's currency cell is coloured
        // as free, or the header currency is enabled.
        if (text.isEmpty()) {
            if (body)
                colourCell(line, QStringLiteral("cExch_NameB"), false);
            else
                setItemEnabled(QStringLiteral("cExch_NameT"), true);
            return;
        }
        // Only the code part of the text is looked up, so an entry from the drop-down list, built
        // by CodeNameText, is accepted as well as a bare code.
        const QString code = SubjectCodeOf(ctx, GetCodePart(text));
        const ZzSubject subject = GetKmObj(ctx, code);
        QString failure;
        // The first rule that fails wins. A line must not use this side's control subject, the
        // header must use one, and under the optimised flow the header subject must be in local
        // currency.
        if (subject.cCode.isEmpty())
            failure = QStringLiteral("该科目不合法，请重新输入。");
        else if (!subject.bEnd)
            failure = QStringLiteral("该科目非末级，请重新输入。");
        else if (body && subject.cCtrlSys == ctrl)
            failure = side ? QStringLiteral("此处不能输入应收控制科目，请重新输入。")
                           : QStringLiteral("此处不能输入应付控制科目，请重新输入。");
        else if (!body && subject.cCtrlSys != ctrl)
            failure = side ? QStringLiteral("此处应为应收受控科目，请重新输入。")
                           : QStringLiteral("此处应为应付受控科目，请重新输入。");
        else if (!body && IsOpFlow(ctx, gSession.cFlag) && subject.cExchName != local)
            failure = QStringLiteral("优化流程不能选择外币核算科目！");
        if (!failure.isEmpty()) {
            // A line keeps the refused text for retyping, except that an unknown subject is
            // emptied. A header subject is replaced by empty and accepted, with its currency
            // enabled again.
            if (body) {
                if (subject.cCode.isEmpty())
                    text.clear();
                return refuse(failure);
            }
            setItemEnabled(QStringLiteral("cExch_NameT"), true);
            return replace(failure, {});
        }
        // The cell shows the subject's own code, and the currency follows the subject.
        text = subject.cCode;
        QString currency = subject.cExchName;
        // On a line, the currency cell is fixed once a subject stands. The local amount is
        // recomputed at the new rate, and a zero amount shows empty.
        if (body) {
            SetCurrencyAndRate(currency, 0, line);
            colourCell(line, QStringLiteral("cExch_NameB"), true);
            const Money amount = localOf(lineValue(QStringLiteral("iAmount_fB"), line), currency,
                                         lineValue(QStringLiteral("iExchRateB"), line));
            setLine(QStringLiteral("iAmountB"), line, amount.isZero() ? QString() : GroupedAmountText(amount));
            // Written here because SetCurrencyAndRate leaves a line's currency cell unwritten when
            // the currency is local.
            setLine(QStringLiteral("cExch_NameB"), line, currency);
            applySubjectItem(subject.cCode, true, line);
            return;
        }
        // The header subject decides the currency, so the currency field is locked.
        setItemEnabled(QStringLiteral("cExch_NameT"), false);
        applyHeadSubject(subject.cCode, currency);
        return numberRefresh(index, text);
    }

    // 3. Amount in document currency of an other document.
    if (name == QLatin1String("iamount_f")) {
        double v = 0;
        // Unreadable text is refused on both header and line.
        if (!ReadNumber(text, &v))
            return refuse(QStringLiteral("该金额不合法，请重新输入。"));
        if (body) {
            // A line amount may not be left empty.
            if (text.isEmpty())
                return refuse(QStringLiteral("请输入原币金额！"));
            text = v == 0 ? QString() : GroupedAmountText(Money::fromDouble(v));
            const QString rate = lineValue(QStringLiteral("iExchRateB"), line);
            if (!rate.isEmpty()) {
                // The range test multiplies the amount by the larger of 1 and the absolute rate
                // and asks IsNumText to accept it with two decimals. For example, 100 at rate 0.5
                // is tested as 100.00.
                if (!IsNumText(QString::number(v * std::max(1.0, std::fabs(rate.toDouble())), 'f', 2)))
                    return refuse(QStringLiteral("该金额已超出允许范围，请重新输入。"));
                // The local amount is recomputed only when the line already has a rate.
                const Money amount = localOf(text, lineValue(QStringLiteral("cExch_NameB"), line), rate);
                setLine(QStringLiteral("iAmountB"), line, GroupedAmountText(amount));
            }
            return;
        }
        // A zero or negative header amount is replaced by empty and accepted, with a message,
        // instead of being refused.
        if (!text.isEmpty() && v <= 0) {
            info(QStringLiteral("金额必须大于零，请重新输入。"));
            text.clear();
            v = 0;
            result = 1;
        }
        text = v == 0 ? QString() : GroupedAmountText(Money::fromDouble(v));
        // The header balance in document currency always mirrors the amount just typed.
        setItem(QStringLiteral("iRAmount_fT"), text);
        const QString currency = ItemValue(QStringLiteral("cExch_NameT"));
        const double rate = ItemValue(QStringLiteral("iExchRateT")).toDouble();
        // A header amount whose local value would pass the fixed limit is emptied together with
        // its balance, and the empty text is accepted.
        if (std::fabs(v * (rate > 0 ? rate : 1.0)) > 922337203685477.0) {
            info(QStringLiteral("该金额已超出允许范围，请重新输入。"));
            text.clear();
            result = 1;
            setItem(QStringLiteral("iRAmount_fT"), QString());
        }
        // Local amount and local balance are set from the text as it ends up, so they are emptied
        // along with a cleared amount.
        const QString amount = GroupedAmountText(localOf(text, currency, ItemValue(QStringLiteral("iExchRateT"))));
        setItem(QStringLiteral("iAmountT"), amount);
        setItem(QStringLiteral("iRAmountT"), amount);
        return numberRefresh(index, text);
    }

    // 4. Exchange rate.
    if (name == QLatin1String("iexchrate") || name == QLatin1String("cexchrate")) {
        double v = 0;
        // Unreadable text refuses a line rate. On the header it is replaced by 1 and accepted.
        if (!ReadNumber(text, &v))
            return body ? refuse(QStringLiteral("汇率必须大于零，请重新输入。"))
                        : replace(QStringLiteral("汇率必须大于零，请重新输入。"), QStringLiteral("1"));
        // A zero or negative rate refuses a line without a second message. On the header it
        // becomes 1 and is accepted.
        if (!text.isEmpty() && v <= 0) {
            info(QStringLiteral("汇率必须大于零，请重新输入。"));
            if (body)
                return refuse({});
            result = 1;
            v = 1;
        }
        // An emptied rate becomes 1, on a line as well as on the header.
        if (v <= 0)
            v = 1;
        const QString currency = body ? lineValue(QStringLiteral("cExch_NameB"), line)
                                      : ItemValue(QStringLiteral("cExch_NameT"));
        const int decimals = GetExchDec(ctx, currency);
        // The rate column takes the decimal count of the currency in force, and the text is
        // formatted with it.
        m_voucher->SetItemDecimals(def.key, decimals);
        text = FormatDec(v, decimals, false);
        // Invoices stop after formatting, because their amounts come from the invoice line
        // arithmetic.
        if (!other)
            return;
        if (!body) {
            const QString amount = GroupedAmountText(localOf(ItemValue(QStringLiteral("iAmount_fT")), currency, text));
            setItem(QStringLiteral("iAmountT"), amount);
            setItem(QStringLiteral("iRAmountT"), amount);
        } else if (!lineValue(QStringLiteral("iAmount_fB"), line).isEmpty()) {
            setLine(QStringLiteral("iAmountB"), line,
                    GroupedAmountText(localOf(lineValue(QStringLiteral("iAmount_fB"), line), currency, text)));
        }
        return;
    }

    // 5. Counterparty.
    // A code typed into an other document's 编号 field is taken as its name field takes it.
    const bool byCode = other && name == QLatin1String("cdwcode");
    // A name field of either side is checked here, and so is the code field of an other document.
    if (name == QLatin1String("ccusabbname") || name == QLatin1String("cvenabbname_1") || byCode) {
        // Other documents keep the counterparty code in cDwCodeT. Invoices use the key their type
        // defines.
        const QString codeKey = other ? QStringLiteral("cDwCodeT") : kind().counterpartyKey();
        const QString current = ItemValue(codeKey);
        // GetDwNameEx with mode 1 finds a code from text, and with mode 2 gives the abbreviation
        // shown.
        const QString currentAbb = current.isEmpty() ? QString() : GetDwNameEx(ctx, current, 2);
        QString code = current;
        bool changed = false;
        // Retyping the current code or abbreviation keeps the counterparty. changed stays false,
        // so no defaults or terms are refilled.
        if (!text.isEmpty() && (text == current || text == currentAbb)) {
            text = byCode ? current : currentAbb;
        } else {
            code = text.isEmpty() ? QString() : GetDwNameEx(ctx, text, 1);
            // An unknown counterparty is refused by putting back the previous code or
            // abbreviation, whichever the field shows.
            if (!text.isEmpty() && code.isEmpty())
                return replace(side ? QStringLiteral("该客户不合法，请重新输入。")
                                    : QStringLiteral("该供应商不合法，请重新输入。"),
                               byCode ? current : currentAbb);
            const QDate date = TypedDate(ItemValue(dateKey()));
            if (!code.isEmpty() && date.isValid()) {
                // A counterparty is sealed when it has no end date, or when its end date is on or
                // before the document date. For example, an end date equal to the document date
                // already refuses it.
                const QDate end = GetDwEndDate(ctx, code);
                if (!end.isValid() || end <= date)
                    return replace(side ? QStringLiteral("该客户已封存，不能使用。")
                                        : QStringLiteral("该供应商已封存，不能使用。"),
                                   byCode ? current : currentAbb);
            }
            text = code.isEmpty() ? QString() : GetDwNameEx(ctx, code, 2);
            // The customer's credit, when entering invoices should show it.
            if (side && family() == DocFamily::SaleInvoice && gAccPara.bFitSettleSht && !code.isEmpty()) {
                frmKh credit(this);
                credit.cCusCode = code;
                credit.setWindowTitle(text);
                credit.Show();
            }
            // For the code field, the abbreviation goes to cCusAbbNameT and the cell itself keeps
            // the code.
            if (byCode) {
                setItem(QStringLiteral("cCusAbbNameT"), text);
                text = code;
            }
            changed = true;
            if (!code.isEmpty())
                FillDefaultDeptPerson(code);
            // For other documents, the counterparty's control subject becomes the header subject.
            // The currency can be chosen only when there is none, and applyHeadSubject then sets
            // currency, rate, amounts and item class.
            if (other) {
                setItem(QStringLiteral("cDwCodeT"), code);
                const QString ctrl = code.isEmpty() ? QString() : GetVouchCtrlCode(ctx, code);
                setItem(QStringLiteral("cCodeT"), ctrl);
                setItemEnabled(QStringLiteral("cExch_NameT"), ctrl.isEmpty());
                applyHeadSubject(ctrl, GetKmObj(ctx, ctrl).cExchName);
            } else if (family() == DocFamily::PurInvoice) {
                setItem(QStringLiteral("cVenCodeT"), code);
                setItem(QStringLiteral("cUnitCodeT"), code);
            } else {
                setItem(QStringLiteral("cCusCodeT"), code);
                FillCustomerDetails(code);
            }
        }
        // Payment terms follow the counterparty only for P0, R0 and invoice types. They are filled
        // only on a blue document after a real change, but cleared with the counterparty whatever
        // the direction.
        const bool termsType = type == QLatin1String("P0") || type == QLatin1String("R0")
                               || family() == DocFamily::PurInvoice || family() == DocFamily::SaleInvoice;
        if (termsType && changed && bDirection && !code.isEmpty()) {
            DwInfo dw;
            if (side ? GetCusInfo(ctx, code, dw) : GetVenInfo(ctx, code, dw)) {
                setItem(QStringLiteral("cPayCodeT"), dw.cDwPayCond);
                setItem(QStringLiteral("cPayNameT"), dw.cDwPayCond.isEmpty() ? QString() : GetPayName(ctx, dw.cDwPayCond, 0));
            }
        } else if (termsType && code.isEmpty()) {
            setItem(QStringLiteral("cPayCodeT"), QString());
            setItem(QStringLiteral("cPayNameT"), QString());
        }
        return numberRefresh(index, text);
    }

    // 6, 7. Department and person.
    const bool department = name == QLatin1String("cdepname");
    if (department || name == QLatin1String("cpersonname")) {
        QString codeKey;
        // Lines use cDeptCodeB and cPersonB. Header keys differ between other documents and
        // invoices.
        if (department)
            codeKey = body ? QStringLiteral("cDeptCodeB") : other ? QStringLiteral("cDeptCodeT") : QStringLiteral("cDepCodeT");
        else
            codeKey = body ? QStringLiteral("cPersonB") : other ? QStringLiteral("cPersonT") : QStringLiteral("cPersonCodeT");
        // Emptying the name also empties the code.
        if (text.isEmpty()) {
            set(codeKey, QString());
            return;
        }
        auto lookup = [&](const QString &t, int mode) {
            return department ? GetDepName(ctx, t, mode) : GetPersonName(ctx, t, mode);
        };
        const QString current = value(codeKey);
        const QString currentName = current.isEmpty() ? QString() : lookup(current, 0);
        QString code;
        // Typing the current code or current name keeps the code. Anything else is looked up with
        // mode 1.
        if (!current.isEmpty() && (text == current || text == currentName))
            code = current;
        else
            code = lookup(text, 1);
        QString failure;
        if (code.isEmpty())
            failure = department ? QStringLiteral("该部门不合法，请重新输入。") : QStringLiteral("该业务员不合法，请重新输入。");
        else if (department && !IsDepEnd(ctx, code))
            failure = QStringLiteral("该部门非末级，请重新输入。");
        // A line keeps the refused text. The header puts back the current name and accepts it,
        // which is empty when no code stood.
        if (!failure.isEmpty())
            return body ? refuse(failure) : replace(failure, currentName);
        // The cell shows the canonical name for the code, even if a code was typed.
        text = lookup(code, 0);
        set(codeKey, code);
        return numberRefresh(index, text);
    }

    // 8. Digest.
    if (name == QLatin1String("cdigest") || name == QLatin1String("cmemo") || name == QLatin1String("cpbvmemo")) {
        // Typed text is replaced by the digest text the lookup gives for it.
        if (!text.isEmpty())
            text = GetDigestText(ctx, text);
        return numberRefresh(index, text);
    }

    // 9. Currency.
    if (name == QLatin1String("cexch_name")) {
        // An unknown currency is replaced by the local one and accepted. The local name itself is
        // never looked up.
        if (!text.isEmpty() && text != local) {
            const QString found = GetExchName(ctx, text, 0);
            if (found.isEmpty()) {
                info(QStringLiteral("该币种不合法，请重新输入。"));
                text = local;
                result = 1;
            } else {
                text = found;
            }
        }
        // Runs for an empty or local currency too, which sets the rate to 1.
        SetCurrencyAndRate(text, body ? 0 : 1, line);
        if (other) {
            if (body) {
                const Money amount = localOf(lineValue(QStringLiteral("iAmount_fB"), line), text,
                                             lineValue(QStringLiteral("iExchRateB"), line));
                setLine(QStringLiteral("iAmountB"), line, amount.isZero() ? QString() : GroupedAmountText(amount));
            } else {
                const QString amount = GroupedAmountText(
                    localOf(ItemValue(QStringLiteral("iAmount_fT")), text, ItemValue(QStringLiteral("iExchRateT"))));
                setItem(QStringLiteral("iAmountT"), amount);
                setItem(QStringLiteral("iRAmountT"), amount);
            }
        }
        return numberRefresh(index, text);
    }

    // Invoice lines and the tax rate.
    if (name == QLatin1String("ipbvtaxrate") || name == QLatin1String("itaxrate") || name == QLatin1String("cinvname")
        || name == QLatin1String("cinvcode") || name == QLatin1String("iquantity")
        || name == QLatin1String("ipbvquantity") || name == QLatin1String("iunitprice")
        || name == QLatin1String("ioricost") || name == QLatin1String("itaxunitprice") || name == QLatin1String("imoney")
        || name == QLatin1String("iorimoney") || name == QLatin1String("ioritaxprice") || name == QLatin1String("itax")
        || name == QLatin1String("isum") || name == QLatin1String("iorisum")) {
        // For types other than invoices these fields pass unchecked and do not renumber.
        if (!isPurchaseInvoice(type) && !isSaleInvoice(type))
            return;
        return invoiceCellCheck(def, text, result, line, body);
    }

    // 10. Payment terms.
    if (name == QLatin1String("cpayname") && !body) {
        const QString current = ItemValue(QStringLiteral("cPayCodeT"));
        const QString currentName = current.isEmpty() ? QString() : GetPayName(ctx, current, 0);
        // An unknown payment term restores the current name. Emptying the field clears the code.
        if (!text.isEmpty() && (text == current || text == currentName)) {
            text = currentName;
        } else {
            const QString code = text.isEmpty() ? QString() : GetPayName(ctx, text, 1);
            if (!text.isEmpty() && code.isEmpty())
                return replace(QStringLiteral("该付款条件不合法，请重新输入。"), currentName);
            text = code.isEmpty() ? QString() : GetPayName(ctx, code, 0);
            setItem(QStringLiteral("cPayCodeT"), code);
        }
        return numberRefresh(index, text);
    }

    // 11. Self-defined fields.
    if (name == QLatin1String("cdefine4") || name == QLatin1String("cdefine6")) {
        // cDefine4 and cDefine6 hold dates. An empty value passes, and an unreadable one is
        // replaced by empty.
        if (text.isEmpty())
            return;
        const QString date = NormalizedDateText(text);
        if (date.isEmpty())
            return replace(QStringLiteral("该日期不合法，请重新输入。"), {});
        text = YmdToDate(date).toString(QStringLiteral("yyyy-MM-dd"));
        return numberRefresh(index, text);
    }
    // cDefine5 only renumbers, even when empty.
    if (name == QLatin1String("cdefine5"))
        return numberRefresh(index, text);

    // 12. Document quantity.
    if (name == QLatin1String("iamount_s") && !body) {
        double v = 0;
        // An unreadable or negative quantity is replaced by empty through replace. The balance
        // below then takes the same text.
        if (!ReadNumber(text, &v) || (!text.isEmpty() && v < 0))
            replace(QStringLiteral("数量必须大于等于零，请重新输入。"), {});
        // The quantity balance iRAmount_sT always mirrors the quantity.
        setItem(QStringLiteral("iRAmount_sT"), text);
        return numberRefresh(index, text);
    }

    // 13. Item.
    if (name == QLatin1String("citemname")) {
        if (text.isEmpty())
            return;
        const QString itemClass = value(keyOf(QStringLiteral("cItem_Class")));
        const QString codeKey = keyOf(QStringLiteral("cItemCode"));
        const QString currentCode = value(codeKey);
        // Under class ch, when the field already holds an item code and name, the item is searched
        // by name against the current code. Every other case goes through ItemCodeName.
        const bool byInventory = itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0
                                 && !currentCode.isEmpty() && !value(keyOf(QStringLiteral("cItemName"))).isEmpty();
        const QString found = byInventory ? GetItemByName(ctx, itemClass, text, 1, false, currentCode)
                                          : ItemCodeName(ctx, itemClass, text, 1);
        // An unknown item is refused on a line. On the header it is emptied and accepted.
        if (found.isEmpty())
            return body ? refuse(QStringLiteral("项目输入不合法！")) : replace(QStringLiteral("项目输入不合法！"), {});
        text = found;
        set(codeKey, byInventory ? GetItemByName(ctx, itemClass, found, 0, false, currentCode)
                                 : ItemCodeName(ctx, itemClass, found, 0));
        return numberRefresh(index, text);
    }

    // 14. Any other field.
    if (!text.isEmpty())
        numberRefresh(index, text);
}

void frmVouchLr::invoiceCellCheck(const VoucherItemDef &def, QString &text, int &result, int line, bool body)
{
    const QString name = def.V_Name.toLower();
    const QString type = cTypeCode.toUpper();
    const bool sales = isSaleInvoice(type);
    // The type decides the line's quantity and price keys.
    const InvLineKeys keys = InvLineKeys::of(type);
    EngineContext ctx = SessionEngineContext();
    auto refuse = [&](const QString &message) {
        if (!message.isEmpty())
            info(message);
        result = 0;
    };
    // A sales line takes figures only after its inventory.
    auto gate = [&](bool always) {
        if ((sales || always) && lineValue(QStringLiteral("cInvCodeB"), line).isEmpty()) {
            info(QStringLiteral("请先输入存货名称！"));
            Voucher1->SetCurrentCol(m_voucher->ItemDefs(QStringLiteral("cInvNameB")).v_col);
            Voucher1->ShowCursor();
            result = 0;
            return false;
        }
        return true;
    };
    double v = 0;
    // The number is read once here. The inventory fields further down ignore it.
    const bool number = ReadNumber(text, &v);

    // 1. Tax rate.
    if (name == QLatin1String("ipbvtaxrate") || name == QLatin1String("itaxrate")) {
        if (!number)
            return refuse(QStringLiteral("税率不合法，请重新输入。"));
        // For example, 12.5 becomes 12, 13.5 becomes 14, and 12.4 becomes 12.
        const double whole = std::nearbyint(v);   // halves to the even number
        if (whole < 0)
            return refuse(InvLineText::NegativeRate);
        text = QString::number(whole, 'f', 0);
        // A header tax rate is only normalised. Lines take it when their inventory is chosen.
        if (!body)
            return;
        // The arithmetic reads the line's new rate.
        setLine(QStringLiteral("iTaxRateB"), line, text);
        // The field name for the arithmetic is the quantity key without its trailing section
        // letter. The line is recomputed at its current quantity, and a refusal clears the
        // quantity and figures it at 0.
        const QString quantityName = keys.quantity.chopped(1);
        double q = 0;
        ReadNumber(lineValue(keys.quantity, line), &q);
        if (!handOver(quantityName, q, line, false, nullptr)) {
            setLine(keys.quantity, line, QString());
            handOver(quantityName, 0, line, false, nullptr);
        }
        return;
    }

    // 2. Inventory, by its name or its code.
    if (name == QLatin1String("cinvname") || name == QLatin1String("cinvcode")) {
        const bool byCode = name == QLatin1String("cinvcode");
        const QString current = lineValue(QStringLiteral("cInvCodeB"), line);
        const QString currentName = current.isEmpty() ? QString() : GetInvName(ctx, current, 0);
        // Retyping the current code or name changes nothing, so prices are not reset.
        if (!text.isEmpty() && (text == current || text == currentName)) {
            text = byCode ? current : currentName;
            return;
        }
        if (text.isEmpty())
            return refuse(QStringLiteral("请输入存货名称！"));
        const QString code = GetInvName(ctx, text, 1);
        if (code.isEmpty()) {
            ShowMsg(InvLineText::BadInventory, MsgStyle::Warning);
            return refuse({});
        }
        const QDate date = TypedDate(ItemValue(dateKey()));
        if (date.isValid()) {
            const QDate end = GetInvEndDate(ctx, code);
            // A sealed inventory puts back the previous code or name and is accepted.
            if (!end.isValid() || end <= date) {
                info(QStringLiteral("该存货已封存，不能使用。"));
                text = byCode ? current : currentName;
                result = 1;
                return;
            }
        }
        InvInfo inv;
        GetInvInfo(ctx, code, inv);
        const QString headRate = sales ? QStringLiteral("iTaxRateT") : QStringLiteral("iPBVTaxRateT");
        // The first line fills an empty header rate from the inventory. Every line then copies the
        // header rate, so the header governs all lines.
        if (line == 1 && ItemValue(headRate).isEmpty())
            setItem(headRate, QString::number(inv.iTaxRate));
        setLine(QStringLiteral("iTaxRateB"), line, ItemValue(headRate));
        text = byCode ? code : inv.cInvName;
        setLine(QStringLiteral("cInvCodeB"), line, code);
        setLine(QStringLiteral("cInvNameB"), line, inv.cInvName);
        setLine(QStringLiteral("cInvStdB"), line, inv.cInvStd);
        setLine(QStringLiteral("cInvM_UnitB"), line, inv.cInvM_Unit);
        const Money price = GetInvRefPrice(ctx, code);
        // Purchase invoices take the reference price as the original cost. Type 26 takes it as the
        // untaxed unit price and type 27 as the taxed unit price.
        const QString priceKey = !sales ? QStringLiteral("iOriCostB")
                                 : type == QLatin1String("26") ? QStringLiteral("iUnitPriceB")
                                                               : QStringLiteral("iTaxUnitPriceB");
        // A line that has its price keeps it: the inventory was changed, not the figures.
        if (!lineValue(priceKey, line).isEmpty() && price.isZero())
            return;
        setLine(priceKey, line, price.isZero() ? QString() : FormatDec(price.toDouble(), gSession.iPriceDecDgt, true));
        // The price is run through the arithmetic. A refusal clears the price and figures the line
        // at 0.
        if (!handOver(priceKey.chopped(1), price.toDouble(), line, false, nullptr)) {
            setLine(priceKey, line, QString());
            handOver(priceKey.chopped(1), 0, line, false, nullptr);
        }
        return;
    }

    // From here on, every field must hold a number.
    if (!number)
        return refuse(QStringLiteral("请输入数字！"));

    // 3. Quantity.
    if (name == QLatin1String("iquantity") || name == QLatin1String("ipbvquantity")) {
        if (!gate(false))
            return;
        // Zero shows as empty. handOver with reset empties the text when the arithmetic refuses
        // the quantity.
        text = v == 0 ? QString() : FormatDec(v, gSession.iQuanDecDgt, true);
        handOver(def.V_Name, v, line, true, &text);
        return;
    }
    // 4, 5. Prices.
    if (name == QLatin1String("ioricost") || name == QLatin1String("iunitprice")
        || name == QLatin1String("itaxunitprice")) {
        if (!gate(name == QLatin1String("itaxunitprice")))
            return;
        // A negative price is refused. Zero shows empty.
        if (v < 0)
            return refuse(QStringLiteral("该单价不合法，请重新输入。"));
        text = v == 0 ? QString() : FormatDec(v, gSession.iPriceDecDgt, true);
        handOver(def.V_Name, v, line, true, &text);
        return;
    }
    // 6, 8. Amounts.
    if (name == QLatin1String("iorimoney") || name == QLatin1String("imoney") || name == QLatin1String("iorisum")
        || name == QLatin1String("isum")) {
        if (!gate(false))
            return;
        text = v == 0 ? QString() : GroupedAmountText(Money::fromDouble(v));
        handOver(def.V_Name, v, line, true, &text);
        return;
    }
    // 7. Tax: a refused tax stays for correction.
    text = v == 0 ? QString() : GroupedAmountText(Money::fromDouble(v));
    if (!handOver(def.V_Name, v, line, false, nullptr))
        result = 0;
}

void frmVouchLr::onRefClick(int index, QString &text, int &line, int &bodyFlag)
{
    if (index < 1 || index > m_voucher->ItemCount())
        return;
    const VoucherItemDef &def = m_voucher->ItemDefs(index);
    const QString name = def.V_Name.toLower();
    const bool body = bodyFlag != 0;
    const bool side = receivables();
    EngineContext ctx = SessionEngineContext();
    // The chosen code replaces the text only when something is picked, so a cancelled list leaves
    // the cell as typed.
    auto pick = [&](int kind, const QString &search, const QString &condition = {}, const QVariantList &params = {},
                    bool last = true) {
        const QString code = SelectRefEx(kind, search, condition, params, 0, nullptr, last);
        if (!code.isEmpty())
            text = code;
    };
    try {
        // The side of the card decides between the customer and vendor archive.
        if (name == QLatin1String("ccusabbname") || name == QLatin1String("cvenabbname_1")
            || name == QLatin1String("cdwcode"))
            return pick(side ? RefKind::Customer : RefKind::Vendor, text);
        if (name == QLatin1String("cdepname"))
            return pick(RefKind::Department, text);
        if (name == QLatin1String("cpersonname")) {
            // Persons of the department named on the same line or header.
            const QString deptName = body ? lineValue(QStringLiteral("cDepNameB"), line) : ItemValue(QStringLiteral("cDepNameT"));
            QString condition;
            QVariantList params;
            if (!deptName.isEmpty()) {
                condition = QStringLiteral("Person.cDepCode = ?");
                params << GetDepName(ctx, deptName, 1);
            }
            const QString headDept = family() == DocFamily::Other ? ItemValue(QStringLiteral("cDeptCodeT"))
                                                                  : ItemValue(QStringLiteral("cDepCodeT"));
            // The last argument is true only when the header has no department code.
            return pick(RefKind::Person, text, condition, params, headDept.trimmed().isEmpty());
        }
        // These lists open with no search text.
        if (name == QLatin1String("cdigest") || name == QLatin1String("cmemo") || name == QLatin1String("cpbvmemo"))
            return pick(RefKind::Digest, QString());
        if (name == QLatin1String("cpayname"))
            return pick(RefKind::PayCondition, QString());
        if (name == QLatin1String("cexch_name"))
            return pick(RefKind::Currency, QString());
        if (name == QLatin1String("ccode"))
            return subjectRef(text, body, line);
        if (name == QLatin1String("cinvname") || name == QLatin1String("cinvcode"))
            return inventoryRef(index, text, line);
        if (name == QLatin1String("citemname"))
            return itemRef(text, body, line);
        if (name.startsWith(QLatin1String("cdefine")) || name == QLatin1String("cfree1") || name == QLatin1String("cfree2"))
            return userDefineRef(def, text);
    } catch (const KdError &error) {
        info(error.description());
    }
}

void frmVouchLr::subjectRef(QString &text, bool body, int line)
{
    KdSubjRef dialog(this);
    ZzRefResult result;
    dialog.SetPubFun(goPubFun);
    dialog.SetLogin(gSession.oDB.get());
    dialog.Prepare();
    // The subject dialog opens at the code part of the cell's text.
    result.vStartValue = GetCodePart(text);
    dialog.PutResult(result);
    dialog.Show();
    dialog.GetResult(result);
    if (!result.bChosen)
        return;
    EngineContext ctx = SessionEngineContext();
    const ZzSubject subject = GetKmObj(ctx, result.cSubjCode);
    const QString ctrl = receivables() ? QStringLiteral("AR") : QStringLiteral("AP");
    bool ok = true;
    if (subject.cCode.isEmpty()) {
        info(QStringLiteral("该科目不合法，请重新输入。"));
        ok = false;
    }
    if (!subject.cCode.isEmpty() && !subject.bEnd) {
        info(QStringLiteral("该科目非末级，请重新输入。"));
        ok = false;
    }
    // Here this side's control subject is refused on the header as well as on a line.
    if (subject.cCtrlSys == ctrl) {
        info(receivables() ? QStringLiteral("此处不能输入应收控制科目，请重新输入。")
                           : QStringLiteral("此处不能输入应付控制科目，请重新输入。"));
        ok = false;
    }
    if (!ok)
        return;
    text = subject.cCode;
    QString currency = subject.cExchName;
    // The currency and rate follow the chosen subject before the cell itself is checked.
    SetCurrencyAndRate(currency, body ? 0 : 1, line);
}

void frmVouchLr::itemRef(QString &text, bool body, int line)
{
    const QString itemClass = body ? lineValue(QStringLiteral("cItem_ClassB"), line) : ItemValue(QStringLiteral("cItem_ClassT"));
    KdItemRef dialog(this);
    ZzRefResult result;
    // The item dialog opens at the current item class of the header or line.
    result.vStartValue = itemClass;
    dialog.SetLogin(gSession.oDB.get());
    dialog.SetPubFun(goPubFun);
    dialog.PutResult(result);
    dialog.Show();
    dialog.GetResult(result);
    if (!result.bChosen || result.cItemCode.isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    const QString codeKey = body ? QStringLiteral("cItemCodeB") : QStringLiteral("cItemCodeT");
    const QString nameKey = body ? QStringLiteral("cItemNameB") : QStringLiteral("cItemNameT");
    const QString currentCode = body ? lineValue(codeKey, line) : ItemValue(codeKey);
    const QString currentName = body ? lineValue(nameKey, line) : ItemValue(nameKey);
    text = result.cItemCode;
    // The code is found by the same class-ch rule as the item name check. The code field is
    // written while text holds the chosen item code.
    const QString code = itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0 && !currentCode.isEmpty()
                                 && !currentName.isEmpty()
                             ? GetItemByName(ctx, itemClass, result.cItemCode, 0, false, currentCode)
                             : ItemCodeName(ctx, itemClass, result.cItemCode, 0);
    body ? setLine(codeKey, line, code) : setItem(codeKey, code);
}

void frmVouchLr::inventoryRef(int index, QString &text, int line)
{
    // Each code the picker hands back is checked through onCellCheck as a line cell of its target
    // line, so picked inventories pass the same checks as typed ones.
    PickInventories(*Voucher1, index, text, line, [this](int i, QString &code, int &result, int target) {
        onCellCheck(i, code, result, target, 1);
    });
}

void frmVouchLr::userDefineRef(const VoucherItemDef &def, QString &text)
{
    // The list id is the digits after cDefine, padded to two places. For example, cDefine3 gives
    // 03 and cDefine12 gives 12. cFree1 and cFree2 use ids 20 and 21.
    QString id = def.V_Name.mid(7);
    if (def.V_Name.compare(QLatin1String("cFree1"), Qt::CaseInsensitive) == 0)
        id = QStringLiteral("20");
    else if (def.V_Name.compare(QLatin1String("cFree2"), Qt::CaseInsensitive) == 0)
        id = QStringLiteral("21");
    else if (id.size() == 1)
        id.prepend(u'0');
    EngineContext ctx = SessionEngineContext();
    QStringList values;
    const KdRecordsetPtr rs =
        ctx.db.OpenRecordset(QStringLiteral("SELECT cValue FROM UserDefine WHERE cID = ? ORDER BY cValue"), {id});
    for (; !rs->IsEOF(); rs->MoveNext())
        values << rs->Text(QStringLiteral("cValue"));
    // No stored values means no picker opens.
    if (values.isEmpty())
        return;
    const QString chosen = frmUserRef::Pick(this, def.V_CName, values);
    if (!chosen.isEmpty())
        text = chosen;
}

void frmVouchLr::onFillComboList(int index, QStringList &list)
{
    if (index < 1 || index > m_voucher->ItemCount())
        return;
    const QString name = m_voucher->ItemDefs(index).V_Name;
    // The direction list gets its two entries appended without being cleared first. Every other
    // field starts from an empty list.
    if (name == QLatin1String("cDirection")) {
        list << QStringLiteral("借") << QStringLiteral("贷");
        return;
    }
    list.clear();
    // The tax rate list is a fixed set of whole rates.
    if (name == QLatin1String("iPBVTaxRate")) {
        list << QStringLiteral("0") << QStringLiteral("6") << QStringLiteral("10") << QStringLiteral("13")
             << QStringLiteral("17");
    } else if (name == QLatin1String("cCode")) {
        EngineContext ctx = SessionEngineContext();
        // End-level subjects controlled by this card's side, shown as code and name so the subject
        // check can take the code part back.
        const KdRecordsetPtr rs = ctx.db.OpenRecordset(
            QStringLiteral("SELECT cCode, cCode_Name FROM Code WHERE cOther = ? AND bEnd = 1 ORDER BY cCode"),
            {receivables() ? QStringLiteral("AR") : QStringLiteral("AP")});
        for (; !rs->IsEOF(); rs->MoveNext())
            list << CodeNameText(rs->Text(QStringLiteral("cCode")), rs->Text(QStringLiteral("cCode_Name")));
    }
}

void frmVouchLr::onHeadToBody()
{
    // Nothing is filled while EditState() returns 0.
    if (EditState() == 0)
        return;
    const QString local = gSession.cLocalExchName;
    // Moving into the lines fills an empty header currency with the local one and an empty rate
    // with 1.
    if (ItemValue(QStringLiteral("cExch_NameT")).isEmpty())
        setItem(QStringLiteral("cExch_NameT"), local);
    if (ItemValue(headRateKey()).isEmpty())
        setItem(headRateKey(), QStringLiteral("1"));
    const QString type = cTypeCode.toUpper();
    // The first line's inventory brings the rate of a new invoice; a rate
    // of 0 put here first would hide it.
    if (isPurchaseInvoice(type) && ItemValue(QStringLiteral("iPBVTaxRateT")).isEmpty() && m_voucher->RowCount() > 0)
        setItem(QStringLiteral("iPBVTaxRateT"), QStringLiteral("0"));
    if (isPurchaseInvoice(type) || isSaleInvoice(type)) {
        // An invoice's currency and rate are fixed once its lines are entered.
        for (const char *key : {"cExch_NameT", "iExchRateT", "cExchRateT"})
            setItemEnabled(QLatin1String(key), false);
        return;
    }
    if (family() != DocFamily::Other)
        return;
    // Other documents prefill the line the cursor is on.
    prefillOtherLine(Voucher1->CurrentIndex(0));
}

// A new line of an other document: direction, local currency and the
// amount still open against the header, with the header's department,
// person and digest. A line that has its direction is left alone.
void frmVouchLr::prefillOtherLine(int line)
{
    // Only other documents, while editing, on an existing line with no direction yet.
    if (family() != DocFamily::Other || EditState() == 0 || line < 1 || line > m_voucher->RowCount()
        || !lineValue(QStringLiteral("cDirectionB"), line).isEmpty())
        return;
    const QString local = gSession.cLocalExchName;
    colourCell(line, QStringLiteral("iExchRateB"), true);
    Money open = Money::fromString(ItemValue(QStringLiteral("iAmountT")));
    // A red document counts its header amount as negative.
    if (!bDirection)
        open = -open;
    const bool side = receivables();
    for (int other = 1; other <= m_voucher->RowCount(); ++other) {
        const Money amount = Money::fromString(lineValue(QStringLiteral("iAmountB"), other));
        const bool credit = lineValue(QStringLiteral("cDirectionB"), other) == QStringLiteral("贷");
        // Lines on the card's side add to the open amount and lines on the other side subtract
        // from it, rounding to cents at each step. For example, on a receivables card with header
        // 1,000 and one credit line of 400, 600 is left open.
        open = ((credit != side) ? open + amount : open - amount).rounded(2);
    }
    // A receivables card proposes credit and a payables card proposes debit.
    setLine(QStringLiteral("cDirectionB"), line, side ? QStringLiteral("贷") : QStringLiteral("借"));
    setLine(QStringLiteral("cExch_NameB"), line, local);
    setLine(QStringLiteral("iExchRateB"), line, QStringLiteral("1"));
    // When nothing is left open, the amounts stay empty.
    if (!open.isZero()) {
        setLine(QStringLiteral("iAmount_fB"), line, GroupedAmountText(open));
        setLine(QStringLiteral("iAmountB"), line, GroupedAmountText(open));
    }
    // Department, person and digest, codes and names, come from the header.
    for (const char *column : {"cDeptCode", "cDepName", "cPerson", "cPersonName", "cDigest"})
        setLine(QLatin1String(column) + u'B', line, ItemValue(QLatin1String(column) + u'T'));
}

void frmVouchLr::onRowChange(int line)
{
    if (family() != DocFamily::Other || line < 1 || line > m_voucher->RowCount())
        return;
    // The line rate is fixed for the local currency, and the currency is fixed once the line has a
    // subject.
    colourCell(line, QStringLiteral("iExchRateB"),
               lineValue(QStringLiteral("cExch_NameB"), line) == gSession.cLocalExchName);
    colourCell(line, QStringLiteral("cExch_NameB"), !lineValue(QStringLiteral("cCodeB"), line).isEmpty());
}

void frmVouchLr::onRowAdded(int, int line, int)
{
    const QString type = cTypeCode.toUpper();
    QString key, table;
    // Invoice lines get their id from the line table as soon as they are added. A line that
    // already has an id keeps it.
    if (isPurchaseInvoice(type)) {
        key = QStringLiteral("IDB");
        table = QStringLiteral("PurBills");
    } else if (isSaleInvoice(type)) {
        key = QStringLiteral("AutoIDB");
        table = QStringLiteral("BillVouchs");
    } else {
        // Other documents get their defaults instead of an id.
        prefillOtherLine(line);
        return;
    }
    if (!lineValue(key, line).isEmpty())
        return;
    try {
        qint64 id = 0;
        KdIdGen::GetId(*gSession.oDB, table, 0, id);
        setLine(key, line, QString::number(id));
    } catch (const KdError &) {
        // The save gives the line its id.
    }
}
