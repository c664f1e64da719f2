/*
 * Classifies document type codes into kinds and voucher-making categories, and reads and writes
 * voucher sign words in Ap_VouchType. It also answers questions about vouchers from Ap_Vouch and
 * Ap_Detail, deletes vouchers, and converts amounts between a currency and the local one. Every
 * function works through the context's database. Missing rows mostly yield "" or false, and some
 * lookups also add a Stop message to ctx.messages. GetPzSign and SetPzSign select rows by the
 * category codes that codesOfCategory and categoryCondition expand, and the three conversions
 * share the bcal flag read by currencyBCal.
 */
#include "common/vouchkinds.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <optional>

namespace {

// These step codes count as the Note kind in GetVouchKind, together with "50" and "51".
const QStringList kNoteSteps{QStringLiteral("9A"), QStringLiteral("9B"), QStringLiteral("9C"),
                             QStringLiteral("9D"), QStringLiteral("9E"), QStringLiteral("TP")};

// The type codes a voucher-making category stands for; empty for a value
// that is a single code.
QStringList codesOfCategory(const QString &value)
{
    if (value == QLatin1String("SA"))
        return {"26", "27", "28", "29"};
    if (value == QLatin1String("PU"))
        return {"01", "02", "03", "04", "05", "06"};
    if (value == QLatin1String("HZ"))
        return {"9G", "9H", "9F"};
    if (value == QLatin1String("ZZ"))
        return {"9I", "9J", "9K", "9L", "9N"};
    if (value == QLatin1String("HP"))
        return {"9N"};
    if (value == QLatin1String("SY"))
        return {"9M"};
    if (value == QLatin1String("HX"))
        return {"9P"};
    if (value == QLatin1String("PJ"))
        return {"9A", "9B", "9C", "9D", "9E"};
    return {};
}

// The document-type rows a voucher-making category selects, as a condition
// on cTypeCode with its values; "" for a value that is a single code.
QString categoryCondition(const QString &value, QVariantList &params)
{
    if (value == QLatin1String("AR") || value == QLatin1String("AP")) {
        // AR and AP select by prefix, matching the R and P prefixes that GetVouchKind reads as
        // receivable and payable.
        params << value.right(1) + QStringLiteral("%");   // "R%" or "P%"
        return QStringLiteral("cTypeCode LIKE ?");
    }
    const QStringList codes = codesOfCategory(value);
    if (codes.isEmpty())
        return {};
    for (const QString &code : codes)
        params << code;
    return QStringLiteral("cTypeCode IN (%1)").arg(KdPlaceholders(codes.size()));
}

bool hasProcRow(const EngineContext &ctx, const QString &type, const QString &id, const QStringList &procStyles)
{
    const QString sql = QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cVouchType = ? AND cVouchID = ?"
                                       " AND cProcStyle IN (%1) LIMIT 1")
                            .arg(KdPlaceholders(procStyles.size()));
    QVariantList params{type, id};
    for (const QString &code : procStyles)
        params << code;
    // A found row yields a valid value, so an invalid one means no matching process row.
    return ctx.db.Scalar(sql, params).isValid();
}

bool isLocal(const EngineContext &ctx, const QString &currency)
{
    // An empty currency counts as local.
    return currency.isEmpty() || currency == ctx.values().cLocalExchName;
}

// The conversion flag of a kept currency; none for a currency the account
// does not keep, said as "非法的币名！" unless the caller asks through `ok`.
std::optional<bool> currencyBCal(EngineContext &ctx, const QString &currency, bool *ok)
{
    const QVariant bCal =
        ctx.db.Scalar(QStringLiteral("SELECT bcal FROM foreigncurrency WHERE cexch_name = ?"), {currency});
    if (ok)
        *ok = bCal.isValid();
    if (!bCal.isValid()) {
        if (!ok)
            ctx.messages.add(QStringLiteral("非法的币名！"), MsgStyle::Stop);
        return std::nullopt;
    }
    // The flag goes through ReadsTrue, so a stored 1 or "True" is true, and a null flag becomes ""
    // and is false.
    return ReadsTrue(NullToEmpty(bCal));
}

} // namespace

int GetVouchKind(const QString &code)
{
    // The R and P prefixes are tested before the numeric ranges.
    if (code.startsWith(QLatin1Char('R')))
        return VouchKind::Receivable;
    if (code.startsWith(QLatin1Char('P')))
        return VouchKind::Payable;
    // String comparison plus the length check admit only "26" to "29": "2A" sorts after "29", and
    // "260" fails the length test.
    if (code >= QLatin1String("26") && code <= QLatin1String("29") && code.size() == 2)
        return VouchKind::SaleInvoice;
    if (code >= QLatin1String("01") && code <= QLatin1String("06") && code.size() == 2)
        return VouchKind::PurInvoice;
    if (code == QLatin1String("48"))
        return VouchKind::Receipt;
    if (code == QLatin1String("49"))
        return VouchKind::Payment;
    if (code == QLatin1String("50") || code == QLatin1String("51") || kNoteSteps.contains(code))
        return VouchKind::Note;
    return VouchKind::Other;
}

QString GetZDType(const QString &code)
{
    // Sale invoices and both prefixed kinds give "AR", purchase invoices "AP", notes "PJ", and
    // receipts and payments "". Other codes fall through to the fixed mapping below, and a code it
    // does not know is returned unchanged.
    switch (GetVouchKind(code)) {
    case VouchKind::SaleInvoice:
    case VouchKind::Receivable:
    case VouchKind::Payable:
        return QStringLiteral("AR");
    case VouchKind::PurInvoice:
        return QStringLiteral("AP");
    case VouchKind::Note:
        return QStringLiteral("PJ");
    case VouchKind::Receipt:
    case VouchKind::Payment:
        return {};
    default:
        break;
    }
    if (code == QLatin1String("9P"))
        return QStringLiteral("HX");
    if (code == QLatin1String("9G") || code == QLatin1String("9H"))
        return QStringLiteral("HZ");
    if (code == QLatin1String("9F"))
        return QStringLiteral("JT");
    if (QStringList{"9I", "9J", "9K", "9L", "BZ", "9N"}.contains(code))
        return QStringLiteral("ZZ");
    if (code == QLatin1String("9M"))
        return QStringLiteral("SY");
    return code;
}

QString GetPzSign(const EngineContext &ctx, const QString &value)
{
    QVariantList params;
    // A category selects several rows, and anything else is treated as one type code.
    QString condition = categoryCondition(value, params);
    if (condition.isEmpty()) {
        condition = QStringLiteral("cTypeCode = ?");
        params << value;
    }
    const QString sign = NullToEmpty(ctx.db.Scalar(
        QStringLiteral("SELECT cSign FROM Ap_VouchType WHERE %1 ORDER BY cTypeCode LIMIT 1").arg(condition), params));
    if (!sign.isEmpty())
        return sign;
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cSign FROM dsign ORDER BY i_id LIMIT 1")));
}

bool SetPzSign(EngineContext &ctx, const QString &category, const QString &word)
{
    QVariantList params;
    const QString condition = categoryCondition(category, params);
    // Only a category can be set, so a single type code returns false and nothing is written.
    if (condition.isEmpty())
        return false;
    // The word goes first because it binds the SET placeholder, which comes before the condition's
    // placeholders. An empty word is stored as NULL.
    params.prepend(word.isEmpty() ? QVariant() : QVariant(word));
    ctx.db.Execute(QStringLiteral("UPDATE Ap_VouchType SET cSign = ? WHERE %1").arg(condition), params);
    return true;
}

QString GetSignText(const EngineContext &ctx, const QString &word)
{
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT ctext FROM dsign WHERE cSign = ?"), {word}));
}

QString GetAccInfoValue(EngineContext &ctx, const QString &sysId, const QString &id)
{
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cID = ?"), {sysId, id});
    if (rs->IsEOF()) {
        ctx.messages.add(QStringLiteral("参数调用错！"), MsgStyle::Stop);
        return {};
    }
    return NullToEmpty(rs->Value(QStringLiteral("cValue")));
}

QString GetZZTypeCode(const EngineContext &ctx)
{
    // The class of the 'ZZ' row is returned only if that class also exists as a type code.
    const QString typeClass =
        NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cTypeClass FROM Ap_VouchType WHERE cTypeCode = 'ZZ'")));
    if (typeClass.isEmpty())
        return {};
    return NullToEmpty(
        ctx.db.Scalar(QStringLiteral("SELECT cTypeCode FROM Ap_VouchType WHERE cTypeCode = ?"), {typeClass}));
}

QVector<ZDTypeRow> InitZDTypeList(const QString &sideFlag)
{
    const bool receivables = sideFlag == QLatin1String("AR");
    // Payables get an empty seventh row instead of bad-debt processing. Any flag other than "AR"
    // builds the payables list.
    QVector<ZDTypeRow> rows{
        {QStringLiteral("发票制单"), receivables ? QStringLiteral("SA") : QStringLiteral("PU")},
        {receivables ? QStringLiteral("应收单制单") : QStringLiteral("应付单制单"),
         receivables ? QStringLiteral("AR") : QStringLiteral("AP")},
        {QStringLiteral("核销制单"), QStringLiteral("HX")},
        {QStringLiteral("票据处理制单"), QStringLiteral("PJ")},
        {QStringLiteral("汇兑损益制单"), QStringLiteral("SY")},
        {QStringLiteral("转账制单"), QStringLiteral("ZZ")},
        receivables ? ZDTypeRow{QStringLiteral("坏账处理制单"), QStringLiteral("HZ")} : ZDTypeRow{},
    };
    // The list always has ten rows, and the extra rows are empty.
    rows.resize(10);
    return rows;
}

QString GetZDTypeOfCaption(const QString &sideFlag, const QString &caption)
{
    for (const ZDTypeRow &row : InitZDTypeList(sideFlag)) {
        if (row.caption == caption)
            return row.category;
    }
    return {};
}

QString GetTypeClass(const EngineContext &ctx, const QString &type)
{
    return NullToEmpty(
        ctx.db.Scalar(QStringLiteral("SELECT cTypeClass FROM Ap_VouchType WHERE cTypeCode = ?"), {type}));
}

bool HasBZProc(const EngineContext &ctx, const QString &type, const QString &id)
{
    return hasProcRow(ctx, type, id, {QStringLiteral("BZ")});
}

bool HasTransferProc(const EngineContext &ctx, const QString &type, const QString &id)
{
    return hasProcRow(ctx, type, id, {"9I", "9J", "9K", "9L", "9N"});
}

bool HasVouchSettled(const EngineContext &ctx, const QString &type, const QString &id)
{
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT iAmount, iRAmount FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"), {type, id});
    if (rs->IsEOF())
        return false;
    // True when the two amounts differ. A voucher that is not found gives false.
    return rs->Amount(QStringLiteral("iAmount")) != rs->Amount(QStringLiteral("iRAmount"));
}

QString GetProcVouchID(const EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    // With several matching rows, the earliest by Auto_ID wins.
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cVouchID FROM Ap_Detail WHERE cProcStyle = ?"
                                                    " AND cCancelNo = ? ORDER BY Auto_ID LIMIT 1"),
                                     {procStyle, cancelNo}));
}

QString GetVouchKmCode(const EngineContext &ctx, const QString &type, const QString &id)
{
    return NullToEmpty(ctx.db.Scalar(
        QStringLiteral("SELECT cCode FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"), {type, id}));
}

bool DeleteVouch(EngineContext &ctx, const QString &type, const QString &id)
{
    const int kind = GetVouchKind(type);
    if (kind == VouchKind::Receivable || kind == VouchKind::Payable) {
        // looked up before the transaction: a refusal must not doom the caller's
        const KdRecordsetPtr head = ctx.db.OpenRecordset(
            QStringLiteral("SELECT cLink FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"), {type, id});
        if (head->IsEOF())
            return false;
        KdTransaction transaction(ctx.db);
        // The lines, linked by cLink, are deleted before the head within one transaction.
        ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Vouchs WHERE cLink = ?"), {head->Value(QStringLiteral("cLink"))});
        ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"), {type, id});
        transaction.commit();
        return true;
    }
    if (kind == VouchKind::Receipt || kind == VouchKind::Payment) {
        KdTransaction transaction(ctx.db);
        // Only the Ap_CloseBill rows are removed, and true is returned even when none matched.
        ctx.db.Execute(QStringLiteral("DELETE FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"), {type, id});
        transaction.commit();
        return true;
    }
    return false;
}

bool AddSOPrepay(EngineContext &ctx, const QString &type, const QString &id, const QString &customer,
                 const QString &order)
{
    Q_UNUSED(type)
    // SUM: a pay-for-others receipt may hold several rows of one number.
    const QString sql = QStringLiteral(
        "UPDATE SO_SOMain SET iMoney = COALESCE(iMoney, 0) + COALESCE(("
        "SELECT SUM(COALESCE(iRAmount, 0)) FROM Ap_CloseBill WHERE OrderNo = ? AND cFlag = ?"
        " AND cDwCode IN (SELECT cCusCode FROM SO_SOMain WHERE cSOCode = ?)"
        " AND cVouchID = ? AND bPrepay = 1 AND cVouchType = '48'"
        " AND (iPayForOther = 0 OR iPayForOther = 2)), 0)"
        " WHERE cSOCode = ? AND cCusCode = ?");
    try {
        const QString flag = ctx.values().cFlag;
        KdTransaction transaction(ctx.db);
        // Placeholders in order: OrderNo, cFlag, the inner cSOCode, cVouchID, the outer cSOCode,
        // cCusCode.
        ctx.db.Execute(sql, {order, flag, order, id, order, customer});
        transaction.commit();
        return true;
    } catch (const KdError &) {
        return false;
    }
}

Money CalcNatMoney(EngineContext &ctx, Money amount, const QString &currency, double rate, bool *ok)
{
    // the dialogs convert the local currency too and expect it back unchanged
    if (isLocal(ctx, currency)) {
        if (ok)
            *ok = true;
        return amount.rounded(2);
    }
    const std::optional<bool> bCal = currencyBCal(ctx, currency, ok);
    // A zero rate or an unknown currency gives an empty Money. For a known currency, ok stays true
    // even when the rate is zero.
    if (!bCal || rate == 0.0)
        return {};
    // bcal true multiplies, false divides: 100 at rate 6.5 with bcal true gives 650.00.
    const Money exact = *bCal ? amount.multipliedBy(rate) : amount.dividedBy(rate);
    return exact.rounded(2);
}

Money CalcOrigMoney(EngineContext &ctx, Money amount, const QString &currency, double rate, bool *ok)
{
    if (isLocal(ctx, currency)) {
        if (ok)
            *ok = true;
        // Unlike CalcNatMoney, the local amount is returned unrounded. Foreign results are not
        // rounded either.
        return amount;
    }
    const std::optional<bool> bCal = currencyBCal(ctx, currency, ok);
    if (!bCal || rate == 0.0)
        return {};
    return *bCal ? amount.dividedBy(rate) : amount.multipliedBy(rate);
}

double CalcExchRate(EngineContext &ctx, Money amount1, Money amount2, const QString &currency, bool *ok)
{
    // The local currency is not special-cased here, so it too must have a foreigncurrency row.
    const std::optional<bool> bCal = currencyBCal(ctx, currency, ok);
    if (!bCal || amount1.isZero() || amount2.isZero())
        return 0.0;
    const double local = double(amount1.units());
    const double original = double(amount2.units());
    // Both amounts are in Money units, so their scale cancels out. Local 650 and original 100 give
    // 6.5 with bcal true, otherwise 100/650.
    return *bCal ? local / original : original / local;
}
