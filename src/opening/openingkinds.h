#pragma once

#include "kit/money.h"

#include <QString>
#include <QVariantList>

// The kinds of opening documents the opening card shows, by type code:
// their template, the header fields of their number, id, type, subject,
// date and counterparty, the title and the numbering card. Reads nothing;
// a type name is handed in where a title needs it.
//
// Field keys follow the document control: column + "T" for a header field,
// + "B" for a body column.

namespace OpeningFamily {
enum : int {
    None = 0,
    Invoice,    // "01"-"06": PurBillVouch / PurBillVouchs
    Other,      // "P0"-"P9", "R0"-"R9": Ap_Vouch
    Prepay,     // "48" receipt, "49" payment: Ap_CloseBill
    Note,       // "50", "51": Ap_Note
    SaleInvoice // "26"-"29", receivables side: SaleBillVouch / SaleBillVouchs
};
}

struct OpeningKind
{
    int family = OpeningFamily::None;
    QString templateName;       // BApPurZ, BApPurP, BApSaleZ, BApSaleP, StartArVouch, StartPreMoney, StartNote
    QString numberKey;          // cPBVCodeT, cSBVCodeT, cVouchIDT
    QString idKey;              // PBVIDT, SBVIDT, Auto_IDT
    QString typeKey;            // cPBVBillTypeT, cVouchTypeT
    QString keyColumn;          // the control's KeyField: PBVID, SBVID, Auto_ID
    QString subjectKey;         // cHeadCodeT, cPreCodeT, cCodeT
    QString dateKey;            // dPBVDateT, dDateT, dVouchDateT, dReceiptDateT (the list's date)
    QString counterpartyKey;    // the code: cUnitCodeT, cCusCodeT, cDwCodeT
    QString counterpartyNameKey;// the shown name: cVenAbbName_1T, cCusAbbNameT, cCusAbbName_1T
    QString deptCodeKey;        // cDepCodeT, cDeptCodeT
    QString personCodeKey;      // cPersonCodeT, cPersonT
    QString digestKey;          // cPBVMemoT, cMemoT, cDigestT
    QString makerKey;           // cPBVMakerT, cMakerT, cOperatorT

    bool isValid() const { return family != OpeningFamily::None; }
    bool isInvoice() const { return family == OpeningFamily::Invoice; }
    bool isSaleInvoice() const { return family == OpeningFamily::SaleInvoice; }
    // Purchase or sales invoices: documents with lines.
    bool hasLines() const { return isInvoice() || isSaleInvoice(); }
    // The templates of the start kinds ("Start..."): other documents, prepayments, notes.
    bool isStartKind() const { return family != OpeningFamily::None && !hasLines(); }
};

// Upper-cased type code ranges: "01"-"06", "P0"-"P9", "R0"-"R9", "48", "49",
// "50", "51", "26"-"29".
int OpeningFamilyOf(const QString &type);
// A two-character type code between `low` and `high` ("01".."06").
bool OpeningTypeInRange(const QString &type, const char *low, const char *high);
// An amount typed into the card: blanks and group commas ignored.
Money OpeningAmount(const QString &text);
OpeningKind OpeningKindOf(const QString &type);

// "BApPurZ" for 01, "BApPurP" for 02-06, "BApSaleZ" for 26, "BApSaleP" for
// 27-29, "StartArVouch" for P0-P9 and R0-R9, "StartPreMoney" for 48 and 49,
// "StartNote" for 50 and 51; "" otherwise.
QString OpeningTemplateName(const QString &type);

// The card's title: "采购专用发票" / "采购专用负发票", "采购普通发票" /
// "采购普通负发票", "销售专用发票" / "销售专用负发票", "销售普通发票" /
// "销售普通负发票"; whatever the direction "预付款" (49) and "收款单" (48),
// on the receivables side "付款单" (49) and "预收款" (48); for the rest the
// type's name, with "(负)" for a negative document.
QString OpeningTitle(const QString &type, const QString &typeName, bool direction, const QString &side = QStringLiteral("AP"));

// The numbering card of the shown document: "25" and "2501" for invoices 01
// and 02, "07" and "13" for sales invoices 26 and 27, "P0" for the titles
// "其他应付单" and "其他应付单(负)", "R0" for "其他应收单" and "其他应收单(负)",
// "PP" for "预付款", "PR" for "收款单", "RR" for "预收款", "RP" for "付款单";
// "" for every other kind (types whose name differs, invoices 03-06, 28 and
// 29, notes).
QString OpeningCardNumber(const QString &type, const QString &title);

// The documents a card shows: opening documents of its type, direction and
// side, and for a document opened from the list the one of that number
// (and counterparty, for receipts and payments). The values are bound.
struct OpeningWhere
{
    QString where;
    QVariantList params;
};
OpeningWhere OpeningDocumentSet(const QString &type, bool direction, const QString &side,
                                const QString &number = {}, const QString &counterparty = {});

// The link key of an opening document: "P0" + number for other documents,
// side + type + number for notes; "" for the other kinds.
QString OpeningLink(const QString &type, const QString &side, const QString &number);

// The list's balance direction of a new document of the kind: on the
// payables side "贷" for all kinds but receipts and payments (48, 49),
// which are "借"; the reverse on the receivables side.
QString OpeningDirectionText(const QString &type, const QString &side = QStringLiteral("AP"));

// May documents of the type be added or copied (not invoices 03-06, 28, 29)?
bool OpeningMayAdd(const QString &type);
