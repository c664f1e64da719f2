/*
 * Maps a document type code to its family and to a shared descriptor naming the head and line
 * tables, key, number, date, counterparty and flag columns, and card template. Purchase, sales and
 * other documents each get one set of names. Invoices additionally split by template between the
 * first type of the family and the rest. The red-flag helpers convert between a card's direction
 * and the flag stored in the database.
 */
#include "documents/documentkinds.h"

namespace {

// Compares the strings character by character, not as numbers, so a longer code such as "011" also
// falls inside "01".."06".
bool inRange(const QString &type, const char *low, const char *high)
{
    return type >= QLatin1String(low) && type <= QLatin1String(high);
}

DocumentKind purchaseKind()
{
    DocumentKind k;
    k.family = DocFamily::PurInvoice;
    k.headTable = QStringLiteral("PurBillVouch");
    k.lineTable = QStringLiteral("PurBillVouchs");
    k.joinColumn = QStringLiteral("PBVID");
    k.lineIdColumn = QStringLiteral("ID");
    k.idColumn = QStringLiteral("PBVID");
    k.typeColumn = QStringLiteral("cPBVBillType");
    k.numberColumn = QStringLiteral("cPBVCode");
    k.dateColumn = QStringLiteral("dPBVDate");
    k.counterpartyColumn = QStringLiteral("cUnitCode");
    k.redFlagColumn = QStringLiteral("bNegative");
    k.makerColumn = QStringLiteral("cPBVMaker");
    k.verifierColumn = QStringLiteral("cPBVVerifier");
    k.keyField = QStringLiteral("PurBillVouch.PBVID");
    k.headIdKey = QStringLiteral("PurBill");
    k.lineIdKey = QStringLiteral("PurBills");
    return k;
}

DocumentKind saleKind()
{
    DocumentKind k;
    k.family = DocFamily::SaleInvoice;
    k.headTable = QStringLiteral("SaleBillVouch");
    k.lineTable = QStringLiteral("SaleBillVouchs");
    k.joinColumn = QStringLiteral("SBVID");
    k.lineIdColumn = QStringLiteral("AutoID");
    k.idColumn = QStringLiteral("SBVID");
    k.typeColumn = QStringLiteral("cVouchType");
    k.numberColumn = QStringLiteral("cSBVCode");
    k.dateColumn = QStringLiteral("dDate");
    k.counterpartyColumn = QStringLiteral("cCusCode");
    k.redFlagColumn = QStringLiteral("bReturnFlag");
    k.makerColumn = QStringLiteral("cMaker");
    k.verifierColumn = QStringLiteral("cVerifier");
    k.keyField = QStringLiteral("SaleBillVouch.SBVID");
    k.headIdKey = QStringLiteral("BillVouch");
    k.lineIdKey = QStringLiteral("BillVouchs");
    return k;
}

DocumentKind otherKind()
{
    DocumentKind k;
    k.family = DocFamily::Other;
    k.templateName = QStringLiteral("ApVouch");
    k.headTable = QStringLiteral("Ap_Vouch");
    k.lineTable = QStringLiteral("Ap_Vouchs");
    k.joinColumn = QStringLiteral("cLink");
    k.lineIdColumn = QStringLiteral("Auto_id");
    k.idColumn = QStringLiteral("Auto_ID");
    k.typeColumn = QStringLiteral("cVouchType");
    k.numberColumn = QStringLiteral("cVouchID");
    k.dateColumn = QStringLiteral("dVouchDate");
    k.counterpartyColumn = QStringLiteral("cDwCode");
    k.redFlagColumn = QStringLiteral("bD_C");
    k.makerColumn = QStringLiteral("cOperator");
    k.verifierColumn = QStringLiteral("cCheckMan");
    k.keyField = QStringLiteral("Auto_ID");
    return k;
}

// Takes the kind by value and returns a copy with the template name set, so both invoice templates
// share the same column names.
DocumentKind withTemplate(DocumentKind kind, const char *name)
{
    kind.templateName = QLatin1String(name);
    return kind;
}

} // namespace

int DocumentFamily(const QString &type)
{
    const QString t = type.toUpper();
    if (inRange(t, "01", "06"))
        return DocFamily::PurInvoice;
    if (inRange(t, "26", "29"))
        return DocFamily::SaleInvoice;
    if (inRange(t, "R0", "R9") || inRange(t, "P0", "P9"))
        return DocFamily::Other;
    return DocFamily::None;
}

const DocumentKind &DocumentKindOf(const QString &type)
{
    // Each descriptor is built once, on first use, and lives for the whole program, so the
    // returned references stay valid. A type with no family gets the empty descriptor, whose
    // template name is empty.
    static const DocumentKind none;
    static const DocumentKind purZ = withTemplate(purchaseKind(), "ApPurZ");
    static const DocumentKind purP = withTemplate(purchaseKind(), "ApPurP");
    static const DocumentKind saleZ = withTemplate(saleKind(), "ApSaleZ");
    static const DocumentKind saleP = withTemplate(saleKind(), "ApSaleP");
    static const DocumentKind other = otherKind();

    const QString t = type.toUpper();
    switch (DocumentFamily(t)) {
    case DocFamily::PurInvoice:
        // Type 01 maps to ApPurZ and 02 to 06 to ApPurP. Likewise 26 maps to ApSaleZ and 27 to 29
        // to ApSaleP.
        return t == QLatin1String("01") ? purZ : purP;
    case DocFamily::SaleInvoice:
        return t == QLatin1String("26") ? saleZ : saleP;
    case DocFamily::Other:
        return other;
    default:
        return none;
    }
}

QString GetTemplateName(const QString &type)
{
    return DocumentKindOf(type).templateName;
}

QString GetNumberCardKey(const QString &sideFlag)
{
    // "AR" in any case gives R0; every other flag, including an empty one, gives P0.
    return sideFlag.compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0 ? QStringLiteral("R0")
                                                                            : QStringLiteral("P0");
}

bool StoredRedFlag(int family, bool bDirection, bool receivables)
{
    // Only other documents on the receivables side store bDirection unchanged; every other case
    // stores its inverse, so a purchase invoice with bDirection true stores false.
    if (family == DocFamily::Other && receivables)
        return bDirection;
    return !bDirection;
}

bool DirectionOfRedFlag(int family, bool storedFlag, bool receivables)
{
    // The exact inverse of StoredRedFlag: passing its result back with the same family and side
    // returns the original bDirection.
    if (family == DocFamily::Other && receivables)
        return storedFlag;
    return !storedFlag;
}
