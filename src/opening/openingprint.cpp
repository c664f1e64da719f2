/*
 * Decides, for the document shown on the opening card, which of three families prints it, which
 * print-template key and id column name it, and the nineteen texts of its classic print. FamilyOf
 * and KeyOf work only from the card's title, template name and type code. Record reads header
 * fields of the document through VoucherModel::ItemValue and formats amounts through Money. None
 * of the routines keeps state between calls.
 */
#include "opening/openingprint.h"

#include "common/values.h"
#include "kit/money.h"
#include "kit/vouchermodel.h"

namespace OpeningPrint {

namespace {

// FamilyOf matches these titles whole, not as substrings, so a title that merely contains one of
// the four is not a settlement.
const QString kSettlementTitles[] = {QStringLiteral("预收款"), QStringLiteral("收款单"), QStringLiteral("预付款"),
                                     QStringLiteral("付款单")};

// An amount as the card shows it ("1,000.00") with two decimals and no
// grouping; "" for a field left empty.
QString fixed(const QString &text)
{
    // Blank or spaces-only input stays blank. Text that Money cannot read also gives an empty
    // string rather than a zero, so the card shows nothing for a value it cannot parse.
    if (text.trimmed().isEmpty())
        return {};
    bool ok = false;
    const Money m = Money::fromString(text, &ok);
    return ok ? m.toString(2) : QString();
}

// Unlike fixed, a blank field counts as "0" and prints as a grouped zero with two decimals. Only
// text that Money cannot parse gives an empty string.
QString grouped(const QString &text)
{
    bool ok = false;
    const Money m = Money::fromString(text.trimmed().isEmpty() ? QStringLiteral("0") : text, &ok);
    return ok ? m.toGroupedString(2) : QString();
}

} // namespace

Family FamilyOf(const QString &title)
{
    for (const QString &t : kSettlementTitles) {
        if (title == t)
            return Family::Settlement;
    }
    // A title outside the four settlement titles is OtherDocument when it contains "其他应" anywhere,
    // and Control otherwise.
    return title.contains(QStringLiteral("其他应")) ? Family::OtherDocument : Family::Control;
}

Key KeyOf(const QString &templateName, const QString &title, const QString &typeCode)
{
    const auto is = [&templateName](const char *name) {
        // Template names compare case-insensitively, so "startarvouch" takes the same branch as
        // "StartArVouch".
        return templateName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    QString base = title;
    // The stripped title is used only by the StartArVouch branch. The StartPreMoney branch looks
    // up the title unchanged.
    base.remove(QStringLiteral("(负)"));
    if (is("StartArVouch")) {
        if (base == QStringLiteral("其他应收单"))
            return {QStringLiteral("A0101"), QStringLiteral("cLink")};
        if (base == QStringLiteral("其他应付单"))
            return {QStringLiteral("A01"), QStringLiteral("cLink")};
        // A StartArVouch title other than the two other-document titles gets an empty Key, which
        // means no print template.
        return {};
    }
    if (is("StartPreMoney")) {
        static const QHash<QString, QString> keys{{QStringLiteral("预付款"), QStringLiteral("A0201")},
                                                  {QStringLiteral("收款单"), QStringLiteral("A0202")},
                                                  {QStringLiteral("预收款"), QStringLiteral("A0203")},
                                                  {QStringLiteral("付款单"), QStringLiteral("A02")}};
        const QString key = keys.value(title);
        return key.isEmpty() ? Key{} : Key{key, QStringLiteral("Auto_ID")};
    }
    // Notes get no key here, whatever their type code.
    if (is("StartNote"))
        return {};
    static const QHash<QString, Key> invoices{{QStringLiteral("01"), {QStringLiteral("BP02"), QStringLiteral("PBVID")}},
                                              {QStringLiteral("02"), {QStringLiteral("BP01"), QStringLiteral("PBVID")}},
                                              {QStringLiteral("26"), {QStringLiteral("BS02"), QStringLiteral("SBVID")}},
                                              {QStringLiteral("27"), {QStringLiteral("BS01"), QStringLiteral("SBVID")}}};
    // Outside the named templates the type code decides. Only 01, 02, 26 and 27 have keys; any
    // other code gets the empty Key that QHash::value returns for a missing entry.
    return invoices.value(typeCode);
}

QStringList Record(Family family, const QString &title, const VoucherModel &d, int quantityDecimals)
{
    const auto v = [&d](const char *key) { return d.ItemValue(QLatin1String(key)); };
    if (family == Family::Settlement) {
        // Settled is amount less remaining: an amount of 1000 and a remaining 300 give "700.00".
        // Settled stays empty only when both fields are blank.
        const QString amount = v("iAmount_fT"), remaining = v("iRAmount_fT");
        const QString settled = amount.trimmed().isEmpty() && remaining.trimmed().isEmpty()
                                    ? QString()
                                    : (Money::fromString(amount) - Money::fromString(remaining)).toString(2);
        // The list's order is the order of zd1..zd19. The exchange-rate and 核销人 labels are printed
        // without a value.
        return {title,
                QStringLiteral(" "),
                QStringLiteral("结算单号：") + v("cVouchIDT"),
                QStringLiteral("结算日期：") + v("dVouchDateT"),
                QStringLiteral("结算方式：") + v("cSSNameT"),
                QStringLiteral("科目：") + v("cPreCodeT"),
                QStringLiteral("币种：") + v("cexch_nameT"),
                QStringLiteral("汇率："),
                QStringLiteral("金额：") + fixed(amount),
                QStringLiteral("票据号：") + v("cNoteNoT"),
                QStringLiteral("银行账号：") + v("cBankAccountT"),
                QStringLiteral("余额：") + fixed(remaining),
                QStringLiteral("部门：") + v("cDepNameT"),
                QStringLiteral("制单人：") + v("cOperatorT"),
                QStringLiteral("结算金额：") + settled,
                QStringLiteral("业务员：") + v("cPersonNameT"),
                QStringLiteral("核销人："),
                QStringLiteral("项目：") + v("cItemT"),
                QStringLiteral("摘要：") + v("cDigestT")};
    }
    // The other-document print fills fifteen texts and pads them with four empty strings to keep
    // nineteen slots. Its amounts are grouped, and its quantity takes the caller's number of
    // decimals.
    return {title,
            QStringLiteral(" "),
            QStringLiteral("单据编号：") + v("cVouchIDT"),
            QStringLiteral("单据日期：") + v("dVouchDateT"),
            QStringLiteral("科目编码：") + v("cCodeT"),
            QStringLiteral("币种：") + v("cexch_nameT"),
            QStringLiteral("供应商:") + v("cCusAbbNameT"),
            QStringLiteral("部门:") + v("cDepNameT"),
            QStringLiteral("项目：") + v("cItemT"),
            QStringLiteral("业务员：") + v("cPersonNameT"),
            QStringLiteral("付款条件:") + v("cPayCodeT"),
            QStringLiteral("金额：") + grouped(v("iAmount_fT")),
            QStringLiteral("本币金额：") + grouped(v("iAmountT")),
            QStringLiteral("摘要：") + v("cDigestT"),
            QStringLiteral("数量：") + FormatDec(NumberOf(v("iAmount_sT")), quantityDecimals, true),
            QString(),
            QString(),
            QString(),
            QString()};
}

} // namespace OpeningPrint
