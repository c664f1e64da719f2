#pragma once

#include <QString>

// The kinds of documents the document card shows: for each type code the
// template, the head and line tables and the header fields that carry the
// document's id, number, date, counterparty, red flag, maker and verifier.
// One table for the card, its checks, its saving and the lookups.
//
// Field keys of the document control: a header field is its column name
// followed by "T", a body column its column name followed by "B".

namespace DocFamily {
enum : int {
    None = 0,
    PurInvoice,     // "01"-"06": PurBillVouch / PurBillVouchs
    SaleInvoice,    // "26"-"29": SaleBillVouch / SaleBillVouchs
    Other           // "P0"-"P9", "R0"-"R9": Ap_Vouch / Ap_Vouchs
};
}

struct DocumentKind
{
    int family = DocFamily::None;
    QString templateName;       // ApPurZ, ApPurP, ApSaleZ, ApSaleP, ApVouch; "" for no kind

    QString headTable;          // PurBillVouch, SaleBillVouch, Ap_Vouch
    QString lineTable;          // PurBillVouchs, SaleBillVouchs, Ap_Vouchs
    QString joinColumn;         // the column of a line naming its head: PBVID, SBVID, cLink
    QString lineIdColumn;       // ID, AutoID, Auto_id

    // Columns of the head.
    QString idColumn;           // PBVID, SBVID, Auto_ID
    QString typeColumn;         // cPBVBillType, cVouchType
    QString numberColumn;       // cPBVCode, cSBVCode, cVouchID
    QString dateColumn;         // dPBVDate, dDate, dVouchDate
    QString counterpartyColumn; // cUnitCode, cCusCode, cDwCode
    QString redFlagColumn;      // bNegative, bReturnFlag, bD_C
    QString makerColumn;        // cPBVMaker, cMaker, cOperator
    QString verifierColumn;     // cPBVVerifier, cVerifier, cCheckMan

    // The control's KeyField: "PurBillVouch.PBVID", "SaleBillVouch.SBVID", "Auto_ID".
    QString keyField;
    // Id generator keys of heads and lines; "" where the database numbers
    // the rows itself (Ap_Vouch, Ap_Vouchs).
    QString headIdKey;          // "PurBill", "BillVouch"
    QString lineIdKey;          // "PurBills", "BillVouchs"

    bool isValid() const { return family != DocFamily::None; }

    // Header field keys of the roles above.
    QString idKey() const { return HeaderKey(idColumn); }
    QString typeKey() const { return HeaderKey(typeColumn); }
    QString numberKey() const { return HeaderKey(numberColumn); }
    QString dateKey() const { return HeaderKey(dateColumn); }
    QString counterpartyKey() const { return HeaderKey(counterpartyColumn); }
    QString redFlagKey() const { return HeaderKey(redFlagColumn); }
    QString makerKey() const { return HeaderKey(makerColumn); }
    QString verifierKey() const { return HeaderKey(verifierColumn); }
    QString lineIdKeyB() const { return BodyKey(lineIdColumn); }

    static QString HeaderKey(const QString &column) { return column.isEmpty() ? QString() : column + u'T'; }
    static QString BodyKey(const QString &column) { return column.isEmpty() ? QString() : column + u'B'; }
};

// The family of a type code, compared in upper case as text ranges: "01"
// to "06", "26" to "29", "P0" to "P9" and "R0" to "R9".
int DocumentFamily(const QString &type);

// The kind of a type code; an invalid kind (empty template) for any other.
const DocumentKind &DocumentKindOf(const QString &type);

// The template of a type: "01" ApPurZ, "02"-"06" ApPurP, "26" ApSaleZ,
// "27"-"29" ApSaleP, "P0"-"P9" and "R0"-"R9" ApVouch, anything else "".
QString GetTemplateName(const QString &type);

// The numbering card of the side's documents: "R0" on the receivables
// side, "P0" on every other; whatever the document type.
QString GetNumberCardKey(const QString &sideFlag);

// The stored red flag of a document: invoices keep True for a red
// (bDirection false) one; other documents keep the head's debit flag,
// True for a red payable and for a blue receivable document.
bool StoredRedFlag(int family, bool bDirection, bool receivables);
// The direction (true blue) of a stored red flag; the inverse of StoredRedFlag.
bool DirectionOfRedFlag(int family, bool storedFlag, bool receivables);
