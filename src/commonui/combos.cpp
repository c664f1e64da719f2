/*
 * Fills combo boxes from the account database, the login object's operator list and fixed lists.
 * Most fillers read two-column results into "code  name" entries through codeNameRows and append
 * them with AddComboEntries, which restores the selection the combo had before. A few clear the
 * combo first and then select an entry themselves. Session state in gSession (side flag, year,
 * start month, local currency, linked-settlement flag) decides which rows and months appear.
 */
#include "commonui/combos.h"

#include "common/currency.h"
#include "commonui/sessionengine.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "common/vouchkinds.h"
#include "platform/kdlogin.h"

#include <QComboBox>

#include <algorithm>

namespace {

// "code  name" of each row of a two-column result.
QStringList codeNameRows(const QString &sql, const QVariantList &params = {})
{
    QStringList entries;
    // A null code or name becomes "" through NullToEmpty, so a row never breaks the "code  name"
    // form.
    const KdRecordsetPtr rs = gSession.oDB->OpenRecordset(sql, params);
    for (; !rs->IsEOF(); rs->MoveNext())
        entries << CodeNameText(NullToEmpty(rs->Value(0)), NullToEmpty(rs->Value(1)));
    return entries;
}

// Maps a document kind to the first character of its type codes for the LIKE filter; an unknown
// kind gives "", so the pattern "%" matches every type.
QString typeCodePrefix(const QString &kind)
{
    if (kind == QLatin1String("CGFP"))
        return QStringLiteral("0");
    if (kind == QLatin1String("XSFP"))
        return QStringLiteral("2");
    if (kind == QLatin1String("YSD"))
        return QStringLiteral("R");
    if (kind == QLatin1String("YFD"))
        return QStringLiteral("P");
    if (kind == QLatin1String("JSD"))
        return QStringLiteral("4");
    return {};
}

QString sideOfSession()
{
    // Any flag other than "AR" is taken as the payables side.
    return gSession.cFlag == QLatin1String("AR") ? QStringLiteral("AR") : QStringLiteral("AP");
}

} // namespace

void AddComboEntries(QComboBox *combo, const QStringList &entries)
{
    // Qt makes the first item current when items are added to an empty combo; restoring the saved
    // index keeps a combo that had none (-1) without a selection.
    const int current = combo->currentIndex();
    combo->addItems(entries);
    combo->setCurrentIndex(current);
}

void FillItemClassCombo(QComboBox *combo, const QString &itemClass)
{
    const QStringList classes = itemClass.isEmpty()
        ? codeNameRows(QStringLiteral("SELECT cItem_Class, cItem_Name FROM fitem ORDER BY cItem_Class"))
        : codeNameRows(QStringLiteral("SELECT cItem_Class, cItem_Name FROM fitem WHERE cItem_Class = ?"),
                       {itemClass});
    combo->clear();
    combo->addItems(classes);
    // Selects -1 when the query gave no rows, so an empty combo has no current entry.
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

void FillVouchTypeCombo(QComboBox *combo, const QString &kind)
{
    // Type "ZZ" is always left out; for example, kind "YSD" gives the pattern "R%", which lists
    // only codes starting with R.
    const QStringList types = codeNameRows(
        QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType "
                       "WHERE cTypeCode LIKE ? AND cTypeCode <> 'ZZ' ORDER BY cTypeCode"),
        {typeCodePrefix(kind) + QLatin1Char('%')});
    AddComboEntries(combo, QStringList{QStringLiteral("00  所有类型")} + types);
}

void FillUserList(QComboBox *combo)
{
    if (!goLogin)
        return;
    QVariant count = 0;
    // The first call is read back as the operator count; nothing is added when it fails or the
    // count is not positive.
    if (!goLogin->Operate(120, count) || count.toInt() <= 0)
        return;
    // The second call is given that many rows of four empty values and read back as the operator
    // rows; the name is taken from position 1 of each row.
    QVariant rows = QVariantList(count.toInt(), QVariant(QVariantList(4)));
    if (!goLogin->Operate(120, rows))
        return;
    QStringList names;
    const QVariantList operators = rows.toList();
    for (const QVariant &row : operators)
        names << row.toList().value(1).toString();
    AddComboEntries(combo, names);
}

void FillCtrlSubjCombo(QComboBox *combo)
{
    combo->addItems(codeNameRows(
        QStringLiteral("SELECT cCode, cCode_Name FROM code WHERE cOther = ? AND bEnd <> 0 ORDER BY cCode"),
        {sideOfSession()}));
    // Inserted after the subjects so that it sits at position 0, which is then selected.
    combo->insertItem(0, QStringLiteral("所有科目"));
    combo->setCurrentIndex(0);
}

void FillSettleStyleCombo(QComboBox *combo)
{
    QStringList names;
    const KdRecordsetPtr rs = gSession.oDB->OpenRecordset(
        QStringLiteral("SELECT cSSName FROM SettleStyle ORDER BY cSSCode"));
    // Only the style names are listed, without their codes.
    for (; !rs->IsEOF(); rs->MoveNext())
        names << NullToEmpty(rs->Value(0));
    AddComboEntries(combo, names);
}

namespace {

QString yearMonthText(int month)
{
    // Pads the month to two digits: year 2026 and month 3 give "2026-03".
    return QStringLiteral("%1-%2").arg(gSession.iYear).arg(month, 2, 10, QLatin1Char('0'));
}

void fillEndMonths(QComboBox *endMonths, const QComboBox *startMonths, int monthsBefore)
{
    // An opening month ending in "12" leaves December as the only closing month, whatever was
    // chosen before.
    if (startMonths->currentText().endsWith(QLatin1String("12"))) {
        endMonths->clear();
        endMonths->addItem(yearMonthText(12));
        endMonths->setCurrentIndex(0);
        return;
    }
    // The earlier choice is saved as text because clear() loses it.
    const QString chosen = endMonths->currentText();
    endMonths->clear();
    // The first month listed is the start month, plus one while opening entry 0 is chosen, minus
    // monthsBefore. For start month 1 with entry 0, the plain variant gives 2 and the prior
    // variant gives 1; a result below 1 is raised to 1.
    const int first = gSession.iAccStartMonth + (startMonths->currentIndex() == 0 ? 1 : 0) - monthsBefore;
    for (int month = std::max(first, 1); month <= 12; ++month)
        endMonths->addItem(yearMonthText(month));
    const int kept = endMonths->findText(chosen);
    // Falls back to the last entry when the lost choice was a December, and to the first entry
    // otherwise.
    endMonths->setCurrentIndex(kept >= 0 ? kept : (chosen.endsWith(QLatin1String("12")) ? endMonths->count() - 1 : 0));
}

} // namespace

void FillEndMonthCombo(QComboBox *endMonths, const QComboBox *startMonths)
{
    fillEndMonths(endMonths, startMonths, 0);
}

void FillEndMonthComboFromPrior(QComboBox *endMonths, const QComboBox *startMonths)
{
    fillEndMonths(endMonths, startMonths, 1);
}

void FillExchCombo(QComboBox *combo, int firstEntry)
{
    QStringList names;
    if (firstEntry == 1)
        names << QStringLiteral("所有币种");
    names << gSession.cLocalExchName;
    // Foreign currencies whose iotherused is not -1 are read only when IsOpFlow is false for the
    // session's flag.
    if (!IsOpFlow(SessionEngineContext(), gSession.cFlag)) {
        const KdRecordsetPtr rs = gSession.oDB->OpenRecordset(
            QStringLiteral("SELECT cexch_name FROM foreigncurrency WHERE iotherused <> -1"));
        for (; !rs->IsEOF(); rs->MoveNext())
            names << rs->Text(QStringLiteral("cexch_name"));
    }
    AddComboEntries(combo, names);
}

void FillZDTypeCombo(QComboBox *combo, bool withAll)
{
    const QVector<ZDTypeRow> rows = InitZDTypeList(gSession.cFlag);
    combo->clear();
    if (withAll)
        combo->addItem(QStringLiteral("全部"));
    // The kind count is 1 under bCtlStl, 7 on the "AR" side and 6 otherwise; rows must hold at
    // least that many, as at() is used.
    const int count = gSession.bCtlStl ? 1 : (gSession.cFlag == QLatin1String("AR") ? 7 : 6);
    for (int i = 0; i < count; ++i)
        combo->addItem(rows.at(i).caption);
    // Data follows list position, not kind: with "全部" and six kinds, positions 0 to 5 get 0 to 5
    // and the kind at position 6 gets none; without "全部", kind i carries i.
    for (int position = 0; position < count; ++position)
        combo->setItemData(position, position);
}

bool FillZDTypeComboFixed(QComboBox *combo, bool withAll)
{
    if (withAll)
        combo->addItem(QStringLiteral("全部"));
    // Captions are UTF-8 literals, converted for the combo; the function returns true in every
    // case.
    for (const char *caption : {"发票制单", "应收单制单", "结算单制单", "票据处理制单", "汇兑损益制单", "转账制单", "红票对冲制单"})
        combo->addItem(QString::fromUtf8(caption));
    return true;
}
