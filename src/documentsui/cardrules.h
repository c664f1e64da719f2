#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// What the document card decides from a document's type, direction and
// state alone: its template, the field keys of its family, its numbering
// card, which toolbar buttons it offers, and the texts of its refusals.
// Reads nothing.
namespace CardRules {

enum class Family { None, PurInvoice, SaleInvoice, Other };

Family familyOf(const QString &type);

// "ApPurZ", "ApPurP", "ApSaleZ", "ApSaleP", "ApVouch", or "".
QString GetTemplateName(const QString &type);

// The side's numbering card: every document of the card numbers on it.
QString GetNumberCardKey(const QString &sideFlag);

// Header field keys of a family.
struct Keys
{
    QString id, number, date, counterparty, red, maker, verifier, rate;
};
Keys keysOf(Family family);

// Title of the card: the type's name, with "(负)" for a red document.
QString titleText(const QString &typeName, bool direction);

// The head's bD_C of an other document: set for a red payable and a blue
// receivable document.
bool headDebit(bool receivables, bool direction);

// May documents of this type be entered (added, changed, deleted, copied)
// in the card?
bool mayEnter(const QString &type, bool puStarted, bool saStarted);

struct ToolbarInput
{
    int editState = 0;        // 0 browsing, 1 changing, 2 new
    bool hasDocuments = false;
    bool audited = false;
    bool mayEnter = false;
    bool simpleMode = false;
    bool lineButtonsVisible = true;
};

struct ToolbarState
{
    QHash<QString, bool> enabled;   // by button key
    QSet<QString> hidden;           // keys of buttons (and separators) not shown
    bool clearView = false;         // blank the card: browsing an empty set
};
ToolbarState toolbarState(const ToolbarInput &in);

// The refusal of Modify or Delete for a document generated elsewhere; ""
// when the command may go on. `sourceType` is the document's cCoVouchType.
QString modifyRefusal(const QString &sourceType, bool receivables);
QString deleteRefusal(const QString &sourceType, bool receivables);

// The processing code under which a posting's voucher is made.
QString voucherProcStyle(const QString &type, const QString &cancelNo);

} // namespace CardRules
