#pragma once

#include "kit/money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

class KdDatabase;
class KdReader;

// Open items of the subsidiary ledger: one row per counterparty, document,
// row kind and sign (per document line too when asked), with the amount and
// the open balance in the document's currency, in the side's direction.
//
// The views AP_Cancel1/3 and AR_Cancel1/3 have this body without a filter.
// A reader asks here instead of filtering the view: SQLite does not take an
// outer filter into a grouped view and groups the whole ledger first. Here
// the counterparty, the document and the kind stand inside the grouping, so
// a vendor's items come from its own rows through the ledger's index.
namespace OpenItems {

// Document and Line: one row per kind (iFlag) and sign of a document's rows,
// a red item's amounts negated. Balance: one row per document, its rows of
// every kind and sign summed in the side's direction, the largest sign.
enum class Grain { Document, Line, Balance };

// Which documents are listed, by the type of the document an item belongs
// to; every kind but All keeps only items whose balance is not 0.
enum class Kind {
    All = -1,               // every item, settled ones too (the views' rows)
    InvoicesAndDocuments = 0,
    Invoices = 1,
    Documents = 2,          // payable (receivable) documents of the module
    Settlements = 3,        // payments and receipts
    Open = 4,               // every open item
    InvoicesAndSettlements = 5,
    DocumentsAndSettlements = 6,
    NotSettlements = 7,     // every document but payments and receipts
};

struct Filter
{
    QString side = QStringLiteral("AP");   // "AP" or "AR"; anything else throws
    Grain grain = Grain::Document;
    Kind kind = Kind::All;
    QString dwCode;             // one counterparty; empty: every one
    QStringList dwCodes;        // or any of these (dwCode empty)
    QString vouchType;          // one document, type and number; empty: every one
    QString vouchId;
    QString exchName;           // one currency; empty: every one
    // One sign ("Z" or "F"); empty: both. A key of the Document and Line
    // items, so it stands before the grouping; a Balance item's is its
    // largest.
    QString sign;
    // Only the items dated (by their latest row) on or before this day;
    // invalid: every one.
    QDate datedBy;
    // Amounts in the local currency instead of the document's (the columns
    // keep their names).
    bool local = false;
    // Only the rows booked by this date: by dRegDate, or by dVouchDate
    // when byVouchDate is set. Invalid: every row.
    QDate bookedBy;
    bool byVouchDate = false;
    bool withoutRecoveries = false;     // leaves out bad-debt recovery rows (9H)
    // The department's, person's and settlement style's names; a reader
    // that looks them up itself per item leaves them Null.
    bool withNames = true;
    // The counterparty's name (cDwName) and the due date (dExpireDate),
    // looked up per item; Null without.
    bool withLookups = true;
    // The type's name (cTypeName); Null without.
    bool withTypeName = true;
    // Adds the column dDueFrom, the date the due date runs from, for a
    // reader that looks the terms up itself (Lookups::due).
    bool withDueFrom = false;
};

struct Query
{
    QString sql;                // the view's columns, in its order
    QVariantList params;
};

// What the statement's joins look up per item, read once for a reader
// that leaves them out (withTypeName, withLookups): the same archives and
// the same rules. Codes match without regard to case, as in the database.
class Lookups
{
public:
    // Type names and payment terms of the whole archives; the names of the
    // given counterparties of the side.
    Lookups(KdDatabase &db, const QString &side, const QStringList &dwCodes);

    QString typeName(const QString &type) const { return find(m_typeNames, type); }
    QString dwName(const QString &dwCode) const { return find(m_dwNames, dwCode); }
    // The due date: dDueFrom plus the credit days of the payment terms,
    // none when the terms are unknown.
    QDate due(const QDate &dueFrom, const QString &payCode) const { return dueFrom.addDays(find(m_creditDays, payCode)); }

private:
    // Each code is kept as the archive spells it and case-folded: a code
    // spelt as in its archive is found without folding it.
    template<typename T>
    static void keep(QHash<QString, T> &codes, const QString &code, const T &value)
    {
        codes.insert(code, value);
        codes.insert(code.toCaseFolded(), value);
    }
    template<typename T>
    static T find(const QHash<QString, T> &codes, const QString &code)
    {
        const auto it = codes.constFind(code);
        return it != codes.cend() ? it.value() : codes.value(code.toCaseFolded());
    }

    QHash<QString, QString> m_typeNames, m_dwNames;
    QHash<QString, int> m_creditDays;
};

// SELECT for the filter, one text for both engines. The caller may append
// " ORDER BY" with the output columns (e.g. dVouchDate).
Query select(const Filter &filter);

// One item as select() gives it (withDueFrom), without the looked-up
// columns and the currency; an item of the Document grain has no line.
struct Item
{
    QString dwCode, type, vouchId, sign;
    QString invCode, invName, invId;
    int iFlag = 0;
    QDate date, dueFrom;
    QString deptCode, person, digest, payCode;
    Money amount, balance;
};

// The columns of a reader of select(), found once.
class ItemColumns
{
public:
    ItemColumns(const KdReader &r, Grain grain);
    Item item(const KdReader &r) const;

private:
    int m_dwCode, m_type, m_vouchId, m_sign, m_iFlag, m_date, m_dueFrom, m_dept, m_person, m_digest, m_payCode,
        m_amount, m_balance;
    int m_invCode = -1, m_invName = -1, m_invId = -1;
};

// The items of select(filter), each handed to `sink` as it is complete, in
// no particular order; withNames, withLookups and withTypeName are ignored
// (nothing is looked up). The engine's grouping copies every text it takes
// the largest of on every row; here the ledger rows stream past in the
// order of the item's keys and are added up one item at a time. Where an
// item's rows differ in such a text, or spell a key in two ways, the
// engine's collation decides: the items of those counterparties are read
// grouped (their spellings in `groupedByEngine`; "*" when all were).
// Balance items are read grouped. The sink runs no statement.
void readItems(KdDatabase &db, const Filter &filter, const std::function<void(Item &&)> &sink,
               QStringList *groupedByEngine = nullptr);

// The body of the view for the side and grain: select() without a filter.
QString viewBody(const QString &side, Grain grain);

// AP_Cancel1, AP_Cancel3, AR_Cancel1 or AR_Cancel3.
QString viewName(const QString &side, Grain grain);
// One name per document type however often the type table repeats its
// code: the rows cTypeCode, cTypeName.
QString typeNamesSql();

} // namespace OpenItems
