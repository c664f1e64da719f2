#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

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
};

struct Query
{
    QString sql;                // the view's columns, in its order
    QVariantList params;
};

// SELECT for the filter, one text for both engines. The caller may append
// " ORDER BY" with the output columns (e.g. dVouchDate).
Query select(const Filter &filter);

// The body of the view for the side and grain: select() without a filter.
QString viewBody(const QString &side, Grain grain);

// AP_Cancel1, AP_Cancel3, AR_Cancel1 or AR_Cancel3.
QString viewName(const QString &side, Grain grain);

} // namespace OpenItems
