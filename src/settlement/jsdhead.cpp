/*
 * Checks and normalizes the settlement head's text fields one control at a time. Each accepted
 * field is rewritten into its shown form, such as "code name", a formatted date or a grouped
 * amount. A refused field is cleared, reset to a fallback, or left as typed. CheckJsdHead handles
 * one field. CheckHeadFields runs it over the fields in a fixed order and stops at the first
 * failure, with a currency-against-subject check in between. CheckHeadBeforeSave adds the note and
 * bank account check that a settle style can require. Later checks read fields that earlier ones
 * rewrote, so the order of calls matters.
 */
#include "settlement/jsdhead.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "documents/documentlookups.h"
#include "settlement/jsdorders.h"
#include "kit/kderror.h"
#include "kit/kdrecordset.h"
#include "kit/money.h"

#include <cmath>
#include "kit/zzpubfun.h"

namespace {

QString codeName(const QString &code, const QString &name)
{
    // The result is trimmed, so an empty name leaves just the code and an empty code and name give
    // "".
    return (code + kCodeNameGap + name).trimmed();
}

QString subjectText(const EngineContext &ctx, const QString &code)
{
    if (code.isEmpty())
        return {};
    return codeName(code, GetSubjName(ctx, code));
}

// The control names that stand for a field: the field and its button.
QString fieldOf(const QString &control)
{
    // Names are compared in lower case. Each button name maps to its field and every other name
    // passes through unchanged, so "cmdDate", "txtDate" and "TXTDATE" all reach the date field.
    const QString c = control.toLower();
    static const QHash<QString, QString> buttons = {
        {QStringLiteral("cmddate"), QStringLiteral("txtdate")},
        {QStringLiteral("cmdsstyle"), QStringLiteral("txtsstyle")},
        {QStringLiteral("cmdcode"), QStringLiteral("txtcode")},
        {QStringLiteral("cmdexchname"), QStringLiteral("txtexchname")},
        {QStringLiteral("cmddept"), QStringLiteral("txtdept")},
        {QStringLiteral("cmdpsn"), QStringLiteral("txtpsn")},
        {QStringLiteral("cmditem"), QStringLiteral("txtitem")},
        {QStringLiteral("cmdcust"), QStringLiteral("txtcust")},
        {QStringLiteral("cmddigest"), QStringLiteral("txtdigest")},
        {QStringLiteral("cmdorderno"), QStringLiteral("txtorderno")},
    };
    // Unlisted names come back lower-cased, as they are.
    return buttons.value(c, c);
}

} // namespace

// The member the control edits, or null for a name that is not a head field.
QString *JsdHead::field(const QString &control)
{
    const QString c = fieldOf(control);
    if (c == QLatin1String("txtcust")) return &txtCust;
    if (c == QLatin1String("txtjsdcode")) return &txtJSDCode;
    if (c == QLatin1String("txtdate")) return &txtDate;
    if (c == QLatin1String("txtsstyle")) return &txtSStyle;
    if (c == QLatin1String("txtcode")) return &txtCode;
    if (c == QLatin1String("txtexchname")) return &txtExchName;
    if (c == QLatin1String("txtrate")) return &txtRate;
    if (c == QLatin1String("txtamount")) return &txtAmount;
    if (c == QLatin1String("txtnote")) return &txtNote;
    if (c == QLatin1String("txtbankcode")) return &txtBankCode;
    if (c == QLatin1String("txtdept")) return &txtDept;
    if (c == QLatin1String("txtpsn")) return &txtPsn;
    if (c == QLatin1String("txtitem")) return &TxtItem;
    if (c == QLatin1String("txtdigest")) return &txtDigest;
    if (c == QLatin1String("txtorderno")) return &txtOrderNO;
    return nullptr;
}

int JsdPeriod(const EngineContext &ctx, const QDate &date)
{
    // Without a pubFun the period is the month of a date in the session's year and 0 for any other
    // year. Callers read 0 as outside the year.
    if (ctx.pubFun)
        return ctx.pubFun->GetPeriod(date);
    return date.year() == ctx.values().iYear ? date.month() : 0;
}

QDate JsdDate(const QString &text)
{
    return TypedDate(text);
}

QString JsdRateRefusal(const QString &text)
{
    double rate = 0;
    // The text must read as a number above 0, so "0" and "-1" are both refused.
    return ReadNumber(text, &rate) && rate > 0 ? QString() : kJsdRateRefused;
}

QString JsdLocalAmountRefusal(EngineContext &ctx, const QString &currency, double value, double rate)
{
    double localValue = value;
    if (!currency.isEmpty() && currency != ctx.values().cLocalExchName)
        localValue = GetExchBCal(ctx, currency) ? value * rate : (rate != 0 ? value / rate : 0);
    // The amount is also refused when a value of at least 0.005 becomes less than 0.005 in local
    // terms. Example: 0.01 divided by a rate of 10 gives 0.001, which is refused.
    const bool vanished = std::abs(value) >= 0.005 && std::abs(localValue) < 0.005;
    return std::isfinite(localValue) && std::abs(localValue) <= kMaxJsdAmount && !vanished ? QString()
                                                                                           : kJsdAmountOutOfRange;
}

QString JsdCounterpartyRefusal(const EngineContext &ctx)
{
    return ctx.isReceivables() ? QStringLiteral("此客户不合法，请重新输入。") : QStringLiteral("此供应商不合法，请重新输入。");
}

JsdFieldCheck CheckJsdHead(EngineContext &ctx, JsdHead &head, const QString &control, bool allowEmpty)
{
    const SessionContext &s = ctx.values();
    const QString name = fieldOf(control);
    const QString local = s.cLocalExchName;
    JsdFieldCheck passed;

    if (name == QLatin1String("txtdate")) {
        const QString field = QStringLiteral("txtDate");
        // The date is rewritten to its shown form before the range checks, so a date refused later
        // stays formatted. The order of checks is: within the year, not before the start period
        // when the system started this year, after the last closed period, and not after the login
        // date.
        head.txtDate = GetCodePart(head.txtDate);
        if (allowEmpty && head.txtDate.isEmpty())
            return passed;
        if (head.txtDate.isEmpty())
            return JsdFieldCheck::fail(field, QStringLiteral("请输入结算日期！"), true);
        const QString normal = NormalizedDateText(head.txtDate);
        if (normal.isEmpty())
            return JsdFieldCheck::fail(field, QStringLiteral("此日期不合法，请重新输入。"), true);
        const QDate date = YmdToDate(normal);
        head.txtDate = ShownDateText(date);
        const int period = JsdPeriod(ctx, date);
        if (period == 0)
            return JsdFieldCheck::fail(field, QStringLiteral("结算日期应在本会计年度内，请重新输入结算日期。"), true);
        const AccPara &para = ctx.options();
        if (para.dStartDate.isValid() && para.dStartDate.year() == s.iYear && period < JsdPeriod(ctx, para.dStartDate))
            return JsdFieldCheck::fail(field, QStringLiteral("结算日期应大于等于系统启用日期，请重新输入结算日期。"),
                                       true);
        // read as the close writes it: another user may have closed the month since this session began
        if (period <= LastClosedPeriod(ctx, s.cFlag))
            return JsdFieldCheck::fail(field, kJsdMonthClosed, true);
        if (date > s.dLoginDate)
            return JsdFieldCheck::fail(field, QStringLiteral("结算日期不能大于当前业务日期，请重新输入结算日期。"), true);
        passed.refreshNumber = true;
        return passed;
    }

    if (name == QLatin1String("txtsstyle")) {
        const QString field = QStringLiteral("txtSStyle");
        // Any style failure clears the field. A valid end-level style is rewritten as "code name".
        const QString code = GetCodePart(head.txtSStyle);
        if (allowEmpty && code.isEmpty())
            return passed;
        head.txtSStyle = head.txtSStyle.trimmed();
        JsdFieldCheck failure;
        if (head.txtSStyle.isEmpty())
            failure = JsdFieldCheck::fail(field, QStringLiteral("请输入结算方式！"), true);
        else {
            const QString found = GetSSName(ctx, code, 1);
            if (found.isEmpty())
                failure = JsdFieldCheck::fail(field, QStringLiteral("此结算方式不合法，请重新输入。"), true);
            else if (!IsSSEnd(ctx, found))
                failure = JsdFieldCheck::fail(field, QStringLiteral("此结算方式非末级，请重新输入。"), true);
            else {
                head.txtSStyle = codeName(found, GetSSName(ctx, found, 0));
                passed.refreshNumber = true;
                return passed;
            }
        }
        head.txtSStyle.clear();
        return failure;
    }

    if (name == QLatin1String("txtcode")) {
        const QString field = QStringLiteral("txtCode");
        const QString code = GetCodePart(head.txtCode);
        if (allowEmpty && code.isEmpty())
            return passed;
        head.txtCode = head.txtCode.trimmed();
        QString failure;
        // The subject must exist, be end-level and not be AR or AP controlled. When IsOpFlow holds
        // for the flag, a subject kept in a foreign currency is also refused.
        const QString found = code.isEmpty() ? QString() : SubjectCodeOf(ctx, code);
        if (head.txtCode.isEmpty())
            failure = QStringLiteral("请输入结算科目！");
        else if (found.isEmpty())
            failure = QStringLiteral("此科目不合法，请重新输入。");
        else {
            const ZzSubject subject = GetKmObj(ctx, found);
            if (!subject.bEnd)
                failure = QStringLiteral("此科目非末级，请重新输入。");
            else if (subject.cCtrlSys == QLatin1String("AR") || subject.cCtrlSys == QLatin1String("AP"))
                failure = QStringLiteral("结算科目不能是应收或应付受控科目，请重新输入。");
            else if (IsOpFlow(ctx, s.cFlag) && !subject.cExchName.isEmpty() && subject.cExchName != local)
                failure = QStringLiteral("优化流程不能选择外币核算科目！");
        }
        if (failure.isEmpty()) {
            head.txtCode = subjectText(ctx, found);
            return passed;
        }
        // A refused subject is replaced by the settle style's subject for the current currency
        // instead of being cleared.
        head.txtCode = subjectText(ctx, GetSettleSubjCode(ctx, GetCodePart(head.txtSStyle), head.txtExchName.trimmed()));
        return JsdFieldCheck::fail(field, failure, true);
    }

    if (name == QLatin1String("txtexchname")) {
        const QString field = QStringLiteral("txtExchName");
        head.txtExchName = GetCodePart(head.txtExchName);
        if (allowEmpty && head.txtExchName.isEmpty())
            return passed;
        const ZzSubject subject = GetKmObj(ctx, GetCodePart(head.txtCode));
        // An empty or unknown currency is reset to the subject's currency, or to the home currency
        // when the subject has none, and is then refused.
        const QString fallback = subject.cExchName.isEmpty() ? local : subject.cExchName;
        if (head.txtExchName.isEmpty()) {
            head.txtExchName = fallback;
            return JsdFieldCheck::fail(field, QStringLiteral("请输入币种！"), true);
        }
        // the home currency need not be listed among the foreign ones
        const QString found = head.txtExchName == local ? local : GetExchName(ctx, head.txtExchName, 0);
        if (found.isEmpty()) {
            head.txtExchName = fallback;
            return JsdFieldCheck::fail(field, QStringLiteral("此币种不合法，请重新输入。"), true);
        }
        head.txtExchName = found;
        return passed;
    }

    if (name == QLatin1String("txtrate")) {
        const QString field = QStringLiteral("txtRate");
        head.txtRate = head.txtRate.trimmed();
        if (allowEmpty && head.txtRate.isEmpty())
            return passed;
        double rate = 0;
        const bool readable = ReadNumber(head.txtRate, &rate);
        // A readable rate is reformatted to rateDecimals places. A rate is required and must be
        // positive only when the currency is not the home currency.
        if (!head.txtRate.isEmpty() && readable)
            head.txtRate = FormatDec(rate, head.rateDecimals, false);
        if (head.txtExchName.trimmed() != local) {
            if (head.txtRate.isEmpty())
                return JsdFieldCheck::fail(field, QStringLiteral("请输入汇率！"), false);
            if (const QString refusal = JsdRateRefusal(head.txtRate); !refusal.isEmpty())
                return JsdFieldCheck::fail(field, refusal, false);
        }
        return passed;
    }

    if (name == QLatin1String("txtamount")) {
        const QString field = QStringLiteral("txtAmount");
        head.txtAmount = head.txtAmount.trimmed();
        if (allowEmpty && head.txtAmount.isEmpty())
            return passed;
        if (head.txtAmount.isEmpty())
            return JsdFieldCheck::fail(field, QStringLiteral("请输入金额！"), false);
        double value = 0;
        // The amount is parsed twice: as a double for its sign and local range, and as Money to
        // learn whether it fits. When it fits, the text is regrouped to 2 places before any
        // refusal.
        const bool readable = ReadNumber(head.txtAmount, &value);
        bool fits = false;
        const Money amount = Money::fromString(head.txtAmount, &fits);
        if (fits)
            head.txtAmount = amount.rounded(2).toGroupedString(2);
        if (!readable)
            return JsdFieldCheck::fail(field, NotANumberRefusal(QStringLiteral("金额")), false);
        // an amount that rounds to nothing would be saved as a payment of 0.00
        if (value <= 0 || (fits && amount.rounded(2) <= Money()))
            return JsdFieldCheck::fail(field, QStringLiteral("金额必须大于零，请重新输入。"), false);
        if (!fits)
            return JsdFieldCheck::fail(field, kJsdAmountOutOfRange, false);
        // the local amount must still fit a money column
        const QString currency = head.txtExchName.trimmed();
        const bool foreign = !currency.isEmpty() && currency != local;
        // The rate is 1 for the home currency or a blank rate.
        const double rate = !foreign || head.txtRate.trimmed().isEmpty() ? 1 : NumberOf(head.txtRate);
        if (const QString refusal = JsdLocalAmountRefusal(ctx, foreign ? currency : QString(), value, rate);
            !refusal.isEmpty())
            return JsdFieldCheck::fail(field, refusal, false);
        return passed;
    }

    if (name == QLatin1String("txtdept")) {
        const QString field = QStringLiteral("txtDept");
        head.txtDept = head.txtDept.trimmed();
        const QString code = GetCodePart(head.txtDept);
        if (allowEmpty && code.isEmpty())
            return passed;
        // The department must exist and be end-level. Either failure clears the field.
        const QString found = code.isEmpty() ? QString() : GetDepName(ctx, code, 1);
        QString failure;
        if (found.isEmpty())
            failure = QStringLiteral("此部门不合法，请重新输入。");
        else if (!IsDepEnd(ctx, found))
            failure = QStringLiteral("此部门非末级，请重新输入。");
        if (!failure.isEmpty()) {
            head.txtDept.clear();
            return JsdFieldCheck::fail(field, failure, true);
        }
        head.txtDept = codeName(found, GetDepName(ctx, found, 0));
        passed.refreshNumber = true;
        return passed;
    }

    if (name == QLatin1String("txtpsn")) {
        const QString field = QStringLiteral("txtPsn");
        head.txtPsn = head.txtPsn.trimmed();
        const QString code = GetCodePart(head.txtPsn);
        if (allowEmpty && code.isEmpty())
            return passed;
        const QString found = code.isEmpty() ? QString() : GetPersonName(ctx, code, 1);
        if (found.isEmpty()) {
            head.txtPsn.clear();
            return JsdFieldCheck::fail(field, QStringLiteral("此业务员不合法，请重新输入。"), true);
        }
        // Like the department, the salesperson is rewritten as "code name" and cleared when
        // unknown.
        head.txtPsn = codeName(found, GetPersonName(ctx, found, 0));
        passed.refreshNumber = true;
        return passed;
    }

    if (name == QLatin1String("txtitem")) {
        const QString field = QStringLiteral("TxtItem");
        // A locked item is accepted as it is. Otherwise the item class comes from the current
        // subject, an item is required whenever that class exists, and an unknown item is cleared.
        if (head.itemLocked)
            return passed;
        head.cXmclass = SubjectItemClass(ctx, GetCodePart(head.txtCode));
        if (!head.cXmclass.isEmpty() && head.TxtItem.trimmed().isEmpty())
            return JsdFieldCheck::fail(field, QStringLiteral("项目核算科目项目必输。"), false);
        if (!head.TxtItem.trimmed().isEmpty() && ItemCodeName(ctx, head.cXmclass, head.TxtItem.trimmed(), 1).isEmpty()) {
            head.TxtItem.clear();
            return JsdFieldCheck::fail(field, QStringLiteral("此项目不合法，请重新输入。"), true);
        }
        return passed;
    }

    if (name == QLatin1String("txtorderno")) {
        // The order number is checked only when it is shown and not locked. It must be open for
        // the counterparty's code under overOrder, and an unknown order is cleared.
        if (head.orderLocked || !head.orderShown)
            return passed;
        const QString order = head.txtOrderNO.trimmed();
        if (!order.isEmpty() && !IsOrderOpen(ctx, order, GetCodePart(head.txtCust), head.overOrder)) {
            head.txtOrderNO.clear();
            return JsdFieldCheck::fail(QStringLiteral("txtOrderNO"), QStringLiteral("此订单号不合法，请重新输入。"), true);
        }
        head.txtOrderNO = GetCodePart(head.txtOrderNO);
        return passed;
    }

    // The settlement code itself gets no check here.
    if (name == QLatin1String("txtjsdcode"))
        passed.refreshNumber = true;
    return passed;
}

QString GetSStyleValue(const EngineContext &ctx, const QString &c, const QString &column)
{
    // A style matches by code or by a non-empty name. The code match sorts first, then by code, so
    // a code wins over a name and only the first row is read.
    KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT cSSName, cSSCode, bSSFlag FROM SettleStyle"
                       " WHERE cSSCode = ? OR (cSSName = ? AND cSSName <> '')"
                       " ORDER BY CASE WHEN cSSCode = ? THEN 0 ELSE 1 END, cSSCode"),
        {c, c, c});
    if (rs->IsEOF())
        return {};
    // The column text is parsed as a number: 0 reads the name, 1 the code, and any other value the
    // flag.
    const int which = int(NumberOf(column));
    const QVariant value = rs->Value(which == 0 ? QStringLiteral("cSSName")
                                     : which == 1 ? QStringLiteral("cSSCode") : QStringLiteral("bSSFlag"));
    return NullToEmpty(value);
}

bool StyleNeedsNote(const EngineContext &ctx, const QString &styleText)
{
    const QString flag = GetSStyleValue(ctx, GetCodePart(styleText), QStringLiteral("9")).trimmed();
    // The flag counts when it reads "1" or "true" in any case.
    return flag == QLatin1String("1") || flag.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

bool HasItemAcc(const EngineContext &ctx, const QString &subjectText)
{
    return !SubjectItemClass(ctx, GetCodePart(subjectText).trimmed()).isEmpty();
}

JsdFieldCheck CheckNoteAndBank(EngineContext &ctx, JsdHead &head)
{
    // The note is required before the bank account, so a missing note is reported first.
    if (!StyleNeedsNote(ctx, head.txtSStyle))
        return JsdFieldCheck::pass();
    head.txtNote = head.txtNote.trimmed();
    if (head.txtNote.isEmpty())
        return JsdFieldCheck::fail(QStringLiteral("txtNote"), QStringLiteral("请输入票据号！"), false);
    head.txtBankCode = head.txtBankCode.trimmed();
    if (head.txtBankCode.isEmpty())
        return JsdFieldCheck::fail(QStringLiteral("txtBankCode"), QStringLiteral("请输入银行账号！"), false);
    return JsdFieldCheck::pass();
}

JsdFieldCheck CheckHeadBeforeSave(EngineContext &ctx, JsdHead &head, const QString &focusControl,
                                  const QString &cCurCust)
{
    const JsdFieldCheck c = CheckHeadFields(ctx, head, focusControl, cCurCust);
    // The note and bank account are checked only after every field check passes.
    return c.ok ? CheckNoteAndBank(ctx, head) : c;
}

JsdFieldCheck CheckHeadFields(EngineContext &ctx, JsdHead &head, const QString &focusControl,
                              const QString &cCurCust)
{
    JsdFieldCheck c;
    // The control being edited is checked first, with empty allowed, so a fault in the field just
    // typed is the one reported.
    if (!focusControl.isEmpty() && !(c = CheckJsdHead(ctx, head, focusControl, true)).ok)
        return c;
    if (!(c = CheckJsdHead(ctx, head, QStringLiteral("txtDate"), false)).ok)
        return c;
    // Only the payables side checks the counterparty's stop date against the settlement date.
    if (!ctx.isReceivables()) {
        const QDate stop = GetDwEndDate(ctx, cCurCust);
        if (!stop.isValid() || stop <= JsdDate(head.txtDate))
            return JsdFieldCheck::fail(QStringLiteral("txtDate"), QStringLiteral("供应商已封存。"), false,
                                       MsgStyle::Information);
    }
    // The subject may stay empty here, while the style and currency are required.
    for (const auto &[control, allowEmpty] : {std::pair{"txtSStyle", false}, std::pair{"txtCode", true},
                                              std::pair{"txtExchName", false}}) {
        if (!(c = CheckJsdHead(ctx, head, QLatin1String(control), allowEmpty)).ok)
            return c;
    }
    const ZzSubject subject = GetKmObj(ctx, GetCodePart(head.txtCode));
    // The check applies only when a subject is set. The two currencies are compared as trimmed
    // texts.
    if (!subject.cCode.isEmpty() && subject.cExchName != head.txtExchName.trimmed())
        return JsdFieldCheck::fail(QStringLiteral("txtExchName"), QStringLiteral("币种与结算科目不一致，请重新输入。"),
                                   true);
    // The rate and amount are required. The department, salesperson, item and order pass when
    // empty.
    for (const auto &[control, allowEmpty] : {std::pair{"txtRate", false}, std::pair{"txtAmount", false},
                                              std::pair{"txtDept", true}, std::pair{"txtPsn", true},
                                              std::pair{"TxtItem", true}, std::pair{"txtOrderNO", true}}) {
        if (!(c = CheckJsdHead(ctx, head, QLatin1String(control), allowEmpty)).ok)
            return c;
    }
    return JsdFieldCheck::pass();
}
