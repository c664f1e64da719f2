/*
 * Maps an opening document's type code to its family, and from the family to the card's field
 * keys, template, title, numbering card, row filter, link key, balance direction and whether it
 * may be added. Every public function trims and upper-cases the code first, except
 * OpeningTypeInRange and OpeningDirectionText, and classifies it through OpeningFamilyOf. The
 * other functions switch on that family. Codes outside the known ranges fall to
 * OpeningFamily::None, which yields empty strings, an invalid kind or a filter matching no rows.
 * Nothing here reads the database.
 */
#include "opening/openingkinds.h"

using namespace Qt::StringLiterals;

namespace {

// Compares strings character by character, so only exactly two-character codes can fall between
// the bounds. For example, "P5" lies within "P0".."P9", while "PA" does not because 'A' sorts
// after '9', and "1" fails the size test.
bool inRange(const QString &type, const char *low, const char *high)
{
    return type.size() == 2 && type >= QLatin1String(low) && type <= QLatin1String(high);
}

} // namespace

// The ranges do not overlap, so the order of the tests does not change the result. For example, "
// p3" becomes "P3" and maps to Other, "48" maps to Prepay, and "07" maps to None.
int OpeningFamilyOf(const QString &t)
{
    const QString type = t.trimmed().toUpper();
    if (inRange(type, "01", "06"))
        return OpeningFamily::Invoice;
    if (inRange(type, "P0", "P9") || inRange(type, "R0", "R9"))
        return OpeningFamily::Other;
    if (inRange(type, "26", "29"))
        return OpeningFamily::SaleInvoice;
    if (type == QLatin1String("48") || type == QLatin1String("49"))
        return OpeningFamily::Prepay;
    if (type == QLatin1String("50") || type == QLatin1String("51"))
        return OpeningFamily::Note;
    return OpeningFamily::None;
}

// The two invoice families return their own keys, None returns a kind with only its family and an
// empty template, and the default case continues below for the start kinds. The raw code may be
// passed because both callees trim and upper-case it.
OpeningKind OpeningKindOf(const QString &type)
{
    OpeningKind k;
    k.family = OpeningFamilyOf(type);
    k.templateName = OpeningTemplateName(type);
    switch (k.family) {
    case OpeningFamily::Invoice:
        k.numberKey = QStringLiteral("cPBVCodeT");
        k.idKey = QStringLiteral("PBVIDT");
        k.typeKey = QStringLiteral("cPBVBillTypeT");
        k.keyColumn = QStringLiteral("PBVID");
        k.subjectKey = QStringLiteral("cHeadCodeT");
        k.dateKey = QStringLiteral("dPBVDateT");
        k.counterpartyKey = QStringLiteral("cUnitCodeT");
        k.counterpartyNameKey = QStringLiteral("cVenAbbName_1T");
        k.deptCodeKey = QStringLiteral("cDepCodeT");
        k.personCodeKey = QStringLiteral("cPersonCodeT");
        k.digestKey = QStringLiteral("cPBVMemoT");
        k.makerKey = QStringLiteral("cPBVMakerT");
        return k;
    case OpeningFamily::SaleInvoice:
        k.numberKey = QStringLiteral("cSBVCodeT");
        k.idKey = QStringLiteral("SBVIDT");
        k.typeKey = QStringLiteral("cVouchTypeT");
        k.keyColumn = QStringLiteral("SBVID");
        k.subjectKey = QStringLiteral("cHeadCodeT");
        k.dateKey = QStringLiteral("dDateT");
        k.counterpartyKey = QStringLiteral("cCusCodeT");
        k.counterpartyNameKey = QStringLiteral("cCusAbbNameT");
        k.deptCodeKey = QStringLiteral("cDepCodeT");
        k.personCodeKey = QStringLiteral("cPersonCodeT");
        k.digestKey = QStringLiteral("cMemoT");
        k.makerKey = QStringLiteral("cMakerT");
        return k;
    case OpeningFamily::None:
        return k;
    default:
        break;
    }
    // This is shared by Other, Prepay and Note, which differ only in subject, date and name keys.
    // For example, "48" gets cPreCodeT, dVouchDateT and cCusAbbNameT, while "50" gets cCodeT,
    // dReceiptDateT and cCusAbbName_1T.
    k.numberKey = QStringLiteral("cVouchIDT");
    k.idKey = QStringLiteral("Auto_IDT");
    k.typeKey = QStringLiteral("cVouchTypeT");
    k.keyColumn = QStringLiteral("Auto_ID");
    k.subjectKey = k.family == OpeningFamily::Prepay ? QStringLiteral("cPreCodeT") : QStringLiteral("cCodeT");
    k.dateKey = k.family == OpeningFamily::Note ? QStringLiteral("dReceiptDateT") : QStringLiteral("dVouchDateT");
    k.counterpartyKey = QStringLiteral("cDwCodeT");
    k.counterpartyNameKey =
        k.family == OpeningFamily::Note ? QStringLiteral("cCusAbbName_1T") : QStringLiteral("cCusAbbNameT");
    k.deptCodeKey = QStringLiteral("cDeptCodeT");
    k.personCodeKey = QStringLiteral("cPersonT");
    k.digestKey = QStringLiteral("cDigestT");
    k.makerKey = QStringLiteral("cOperatorT");
    return k;
}

QString OpeningTemplateName(const QString &t)
{
    const QString type = t.trimmed().toUpper();
    // OpeningFamily::None has no case, so unknown codes reach the empty return after the switch.
    switch (OpeningFamilyOf(type)) {
    case OpeningFamily::Invoice:
        return type == QLatin1String("01") ? QStringLiteral("BApPurZ") : QStringLiteral("BApPurP");
    case OpeningFamily::SaleInvoice:
        return type == QLatin1String("26") ? QStringLiteral("BApSaleZ") : QStringLiteral("BApSaleP");
    case OpeningFamily::Other:
        return QStringLiteral("StartArVouch");
    case OpeningFamily::Prepay:
        return QStringLiteral("StartPreMoney");
    case OpeningFamily::Note:
        return QStringLiteral("StartNote");
    }
    return {};
}

// For the four invoice types the negative mark goes inside the title, so "01" with direction false
// gives "采购专用负发票". For 48 and 49 the side alone chooses the title. Every other type uses the
// typeName handed in, with "(负)" appended when direction is false.
QString OpeningTitle(const QString &t, const QString &typeName, bool direction, const QString &side)
{
    const QString type = t.trimmed().toUpper();
    const QString negative = direction ? QString() : QStringLiteral("负");
    const bool ar = side == QLatin1String("AR");
    if (type == QLatin1String("01"))
        return QStringLiteral("采购专用") + negative + QStringLiteral("发票");
    if (type == QLatin1String("02"))
        return QStringLiteral("采购普通") + negative + QStringLiteral("发票");
    if (type == QLatin1String("26"))
        return QStringLiteral("销售专用") + negative + QStringLiteral("发票");
    if (type == QLatin1String("27"))
        return QStringLiteral("销售普通") + negative + QStringLiteral("发票");
    if (type == QLatin1String("49"))
        return ar ? QStringLiteral("付款单") : QStringLiteral("预付款");
    if (type == QLatin1String("48"))
        return ar ? QStringLiteral("预收款") : QStringLiteral("收款单");
    return direction ? typeName : typeName + QStringLiteral("(负)");
}

// Other and Prepay documents are told apart by the title rather than the code, so this expects the
// string OpeningTitle produced. For example, "49" on the payables side is titled "预付款" and gets
// "PP". Notes have no case and get "".
QString OpeningCardNumber(const QString &t, const QString &title)
{
    const QString type = t.trimmed().toUpper();
    switch (OpeningFamilyOf(type)) {
    case OpeningFamily::Invoice:
        if (type == QLatin1String("01"))
            return QStringLiteral("25");
        if (type == QLatin1String("02"))
            return QStringLiteral("2501");
        return {};
    case OpeningFamily::SaleInvoice:
        if (type == QLatin1String("26"))
            return QStringLiteral("07");
        if (type == QLatin1String("27"))
            return QStringLiteral("13");
        return {};
    case OpeningFamily::Other:
        if (title == u"其他应付单"_s || title == u"其他应付单(负)"_s)
            return QStringLiteral("P0");
        if (title == u"其他应收单"_s || title == u"其他应收单(负)"_s)
            return QStringLiteral("R0");
        return {};
    case OpeningFamily::Prepay:
        if (title == u"预付款"_s)
            return QStringLiteral("PP");
        if (title == u"收款单"_s)
            return QStringLiteral("PR");
        if (title == u"预收款"_s)
            return QStringLiteral("RR");
        if (title == u"付款单"_s)
            return QStringLiteral("RP");
        return {};
    }
    return {};
}

// A non-empty number selects one stored document, and the direction test is then dropped for
// invoices and other documents. Prepayments and notes never filter by direction, only by side
// through cFlag. The bound type is the normalized code, so "p0 " binds "P0".
OpeningWhere OpeningDocumentSet(const QString &t, bool direction, const QString &side, const QString &number,
                                const QString &counterparty)
{
    const QString type = t.trimmed().toUpper();
    const bool existing = !number.isEmpty();
    OpeningWhere w;
    switch (OpeningFamilyOf(type)) {
    case OpeningFamily::Invoice:
        w.where = QStringLiteral("bFirst <> 0 AND cPBVBillType = ?");
        w.params << type;
        if (existing) {
            w.where += QStringLiteral(" AND cPBVCode = ?");
            w.params << number;
        } else {
            w.where += direction ? QStringLiteral(" AND bNegative = 0") : QStringLiteral(" AND bNegative <> 0");
        }
        break;
    case OpeningFamily::SaleInvoice:
        w.where = QStringLiteral("bFirst <> 0 AND cVouchType = ?");
        w.params << type;
        if (existing) {
            w.where += QStringLiteral(" AND cSBVCode = ?");
            w.params << number;
        } else {
            w.where += direction ? QStringLiteral(" AND bReturnFlag = 0") : QStringLiteral(" AND bReturnFlag <> 0");
        }
        break;
    case OpeningFamily::Other: {
        w.where = QStringLiteral("bStartFlag <> 0 AND cVouchType = ?");
        w.params << type;
        if (existing) {
            w.where += QStringLiteral(" AND cVouchID = ?");
            w.params << number;
        } else {
            // a payable document of credit is a positive one; on the receivables side the reverse
            const bool debit = (side == QLatin1String("AR")) == direction;
            w.where += debit ? QStringLiteral(" AND bD_C <> 0") : QStringLiteral(" AND bD_C = 0");
        }
        break;
    }
    case OpeningFamily::Prepay:
        w.where = QStringLiteral("bStartFlag <> 0 AND bPrePay <> 0 AND cVouchType = ? AND cFlag = ?"
                                 " AND iPayForOther = 0");
        w.params << type << side;
        if (existing) {
            w.where += QStringLiteral(" AND cDwCode = ? AND cVouchID = ?");
            w.params << counterparty << number;
        }
        break;
    case OpeningFamily::Note:
        w.where = QStringLiteral("bStartFlag <> 0 AND cVouchType = ? AND cFlag = ?");
        w.params << type << side;
        if (existing) {
            w.where += QStringLiteral(" AND cVouchID = ?");
            w.params << number;
        }
        break;
    default:
        // This filter matches no rows and binds no parameters, so a query built from it stays
        // valid for an unknown type.
        w.where = QStringLiteral("1 = 0");
        break;
    }
    return w;
}

// The link key joins the normalized code with the number. For example, "P0" with "0001" gives
// "P00001", and a note "50" on side "AR" gives "AR500001".
QString OpeningLink(const QString &t, const QString &side, const QString &number)
{
    const QString type = t.trimmed().toUpper();
    switch (OpeningFamilyOf(type)) {
    case OpeningFamily::Other:
        return type + number;
    case OpeningFamily::Note:
        return side + type + number;
    }
    return {};
}

QString OpeningDirectionText(const QString &type, const QString &side)
{
    const bool prepay = OpeningFamilyOf(type) == OpeningFamily::Prepay;
    // Prepay XOR receivables picks "借". For example, "49" on "AP" gives true == false, which is
    // false, so the result is "借", while "P0" on "AP" gives "贷". The code is not trimmed here.
    return prepay == (side == QLatin1String("AR")) ? QStringLiteral("贷") : QStringLiteral("借");
}

bool OpeningMayAdd(const QString &t)
{
    const QString type = t.trimmed().toUpper();
    // A code may be added when it belongs to a known family and is not one of the invoice types
    // 03-06 or 28-29, so "01", "02", "26", "27" and the start kinds pass.
    return OpeningFamilyOf(type) != OpeningFamily::None && !inRange(type, "03", "06") && !inRange(type, "28", "29");
}

bool OpeningTypeInRange(const QString &type, const char *low, const char *high)
{
    // Unlike the other functions, this one neither trims nor upper-cases its input, so callers
    // must pass a normalized code.
    return type.size() == 2 && type >= QLatin1String(low) && type <= QLatin1String(high);
}

Money OpeningAmount(const QString &text)
{
    // Only the outer blanks are trimmed, while every comma is removed. For example, " 1,234.50" is
    // read as "1234.50".
    return Money::fromString(text.trimmed().remove(u','));
}
