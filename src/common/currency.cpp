#include "common/currency.h"

#include "common/combos.h"
#include "common/msgbox.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "platform/zzpubfun.h"

#include <QComboBox>
#include <cmath>

namespace {

// The first row of a currency's column; an invalid QVariant when the
// currency is not kept.
QVariant currencyColumn(const QString &sql, const QString &currency)
{
    return gSession.oDB->Scalar(sql, {currency});
}

QVariant accountOption(const QString &system, const QString &name)
{
    return gSession.oDB->Scalar(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cName = ?"),
        {system, name});
}

bool isLocalCurrency(const QString &currency)
{
    return currency.isEmpty() || currency == gSession.cLocalExchName;
}

} // namespace

bool GetExchBCal(const QString &currency)
{
    const QVariant bCal = currencyColumn(
        QStringLiteral("SELECT bCal FROM foreigncurrency WHERE cexch_name = ?"), currency);
    return ReadsTrue(NullToEmpty(bCal));
}

int GetExchDec(const QString &currency)
{
    const int iDec = NullToZero(currencyColumn(
        QStringLiteral("SELECT iDec FROM foreigncurrency WHERE cexch_name = ?"), currency)).toInt();
    return iDec == 0 ? 1 : iDec;
}

int GetExchPrecision(const QString &currency)
{
    const QVariant iDec = currencyColumn(
        QStringLiteral("SELECT iDec FROM foreigncurrency WHERE cexch_name = ?"), currency);
    return iDec.isNull() ? 2 : iDec.toInt();
}

Money CalcNatAmount(Money amount, const QString &currency, double rate, int decimals, bool *ok)
{
    if (ok)
        *ok = true;
    if (isLocalCurrency(currency))
        return amount;
    if (rate == 0.0) {
        if (ok)
            *ok = false;
        else
            ShowMsg(QStringLiteral("汇率不能为0!"), MsgStyle::Stop);
        return {};
    }
    const double value = GetExchBCal(currency) ? amount.toDouble() * rate : amount.toDouble() / rate;
    return RoundedMoney(value, decimals);
}

double GetExchRate(const QString &currency, const QDate &date)
{
    if (!goPubFun)
        return 0.0;
    return goPubFun->GetExchRate(currency, gSession.iXchgRateStl, date);
}

bool IsOpFlow(const QString &sideFlag)
{
    const QString side = sideFlag.toUpper();
    if (side == QLatin1String("AP")) {
        const QVariant value = accountOption(QStringLiteral("PU"), QStringLiteral("iOpFlow"));
        return !value.isNull() && std::trunc(value.toString().trimmed().toDouble()) == 2.0;
    }
    if (side == QLatin1String("AR")) {
        const QVariant value = accountOption(QStringLiteral("SA"), QStringLiteral("bOptimized"));
        return !value.isNull() && ReadsTrue(value.toString());
    }
    return false;
}

QString GetOtherUsedFilter()
{
    return IsOpFlow(gSession.cFlag) ? QStringLiteral(" iOtherused=-1 ") : QString();
}

void FillExchCombo(QComboBox *combo, int firstEntry)
{
    QStringList names;
    if (firstEntry == 1)
        names << QStringLiteral("所有币种");
    names << gSession.cLocalExchName;
    if (!IsOpFlow(gSession.cFlag)) {
        const KdRecordsetPtr rs = gSession.oDB->OpenRecordset(
            QStringLiteral("SELECT cexch_name FROM foreigncurrency WHERE iotherused <> -1"));
        for (; !rs->IsEOF(); rs->MoveNext())
            names << rs->Text(QStringLiteral("cexch_name"));
    }
    AddComboEntries(combo, names);
}
