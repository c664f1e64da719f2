#pragma once

#include "kit/zzledger.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

struct EngineContext;

// What the business ledger reports share without a window: the query a
// condition dialog hands to a result window, the sink a builder streams its
// grid rows into, and the general ledger's report services (period texts,
// subjects, book formats, stored column widths).

// The query of a business ledger report, as its condition dialog writes it
// and its builder reads it. Dimensions are ledger-view columns ("cDwCode",
// "cDeptCode", ...); codes are archive codes.
struct LedgerQuery
{
    QString StrCXXM;        // query object: the view's column
    QString strCX;          // range: from + " " + to; otherwise the code ("" all)
    bool bCXFW = false;     // range mode of the query object
    QString StrMXXM;        // detail object: the view's column
    QString strMX;
    bool bMXFW = false;
    QString FLTable, FLCode, FLName;    // archive, its code column, the view's name column
    QString MXTable, MXCode, MXName;
    QString strExch;        // currency name, "所有币种" for all
    int IntMonth1 = 1;      // first and last period
    int IntMonth2 = 1;
    QString StrYE1, StrYE2; // closing-balance range as typed ("" no bound)
    bool bMX = true;        // detail rows shown (balance table)
    QString cDigest;        // digest filter (detail ledger)
    // The code of the entry chosen in the window's query-item combo, "" for
    // "全部" or none: in range mode it narrows the range to that object.
    QString chosenItem;
};

inline const QString kAllCurrencies = QStringLiteral("所有币种");

// Where a builder puts its grid rows: one row a call, cells separated by
// tabs. A window's sink appends to its grid, shows the progress text and
// lets window events run; a test's sink keeps the rows.
class ReportSink
{
public:
    virtual ~ReportSink() = default;
    virtual void addRow(const QString &tabText) = 0;
    virtual void progress(const QString &text) { (void)text; }
    // Asked at group breaks by the builders that can stop.
    virtual bool stopRequested() { return false; }
    // A build that failed takes back every row it gave: a report shows all
    // of its rows or none.
    virtual void discard() = 0;
};

class RowsSink : public ReportSink
{
public:
    void addRow(const QString &tabText) override { rows.append(tabText); }
    void discard() override { rows.clear(); }
    QStringList rows;
};

// The ledger view of the side: Ap_DetailVend on "AP", Ap_DetailCust on "AR".
QString LedgerView(const EngineContext &ctx);
// The counterparty word of the side: 供应商 / 客户.
QString CounterpartyWord(const EngineContext &ctx);

// A dimension or name column of the ledger views that a query may name; the
// name is checked against the view's columns before it goes into SQL text
// (KdError otherwise).
QString CheckedDimension(const QString &column);
QString CheckedNameColumn(const QString &column);

// ---- the general ledger's report services ---------------------------------

// Text of period `monthIndex` (0-based) for ledger headings and the month
// lists: "yyyy.MM" of the account year.
QString PeriodText(const EngineContext &ctx, int monthIndex);

// A ledger row's month or day, as every ledger shows it: two digits ("01").
QString LedgerDayText(int n);
// The texts of every period of the account year, in period order.
QStringList PeriodTexts(const EngineContext &ctx);

// A subject's name; "" for an unknown code.
QString SubjName(const EngineContext &ctx, const QString &code);
// The subjects controlled by customers (kind 15) or vendors (16): "code name".
QStringList SubjListEntries(const EngineContext &ctx, int kind);
// The book formats a subject allows (all four without a code): "金额式",
// "外币金额式" for a foreign-currency subject, the two quantity formats for a
// subject kept in quantities.
QStringList BookFormats(const EngineContext &ctx, const QString &subject = {});

// Stored column widths of a report grid by key (side flag + "_KdGrid_mx")
// and output-format index 0..3: column -> width in twips.
QMap<int, int> ReadColWidths(const EngineContext &ctx, const QString &key, int formatIndex);
// Replaces the stored widths of the key and format, in one transaction.
void SaveColWidths(const EngineContext &ctx, const QString &key, int formatIndex, const QVector<int> &widths);

ZzLedgerStyle LedgerStyle(const EngineContext &ctx);
ZzBookOptions BookOptions(const EngineContext &ctx);
