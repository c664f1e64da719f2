#pragma once

#include <QString>
#include <QStringList>

class VoucherModel;

// What the opening card prints and how: the print-template key of the
// shown document, the family that decides who prints it, and the texts of
// the classic print of settlements and other documents.
namespace OpeningPrint {

enum class Family {
    Settlement,     // 预收款, 收款单, 预付款, 付款单: the classic print
    OtherDocument,  // titles with "其他应": the classic print
    Control,        // invoices and notes: the document control prints itself
};

Family FamilyOf(const QString &title);

struct Key
{
    QString key;        // "" when the document has no print template
    QString idColumn;   // column of the document's record that names it to the service
};

// The key by the card's template, its title and the document type. A red
// other document ("其他应付单(负)") takes its kind's key.
Key KeyOf(const QString &templateName, const QString &title, const QString &typeCode);

// The nineteen texts of the classic print (zd1..zd19) of a settlement or
// an other document, from the header fields of the shown document.
QStringList Record(Family family, const QString &title, const VoucherModel &document, int quantityDecimals);

} // namespace OpeningPrint
