#pragma once

// The rows of the document list: the side's invoices and other documents
// that pass the list's filter, one row per document.

#include "common/helddocument.h"
#include "documents/keysetpages.h"
#include "kit/kddatabase.h"
#include "kit/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

struct EngineContext;


// The list's filter as the filter dialog hands it over. Empty texts and
// dates not given leave a condition out; a date given but invalid is refused.
struct VouchListFilter
{
    QString cVouchClass;            // unused: the dialog offers one kind
    QString cVouchType;             // type code; "" every type of the side
    QString cDwCode1, cDwCode2;     // a lower code alone picks that one counterparty
    QString cVouchID1, cVouchID2;
    std::optional<QDate> dVouchDate1, dVouchDate2;
    QString cExchName;
    QVariant bDir;                  // null both, 1 blue only, 0 red only
    QString iAmount_f1, iAmount_f2; // as typed, separators allowed
    QString iAmount1, iAmount2;
    QString cDepCode, cPersonCode;
    int iCheck = 3;                 // 1 audited, 2 unaudited, 3 both
    int iSettle = 3;                // purchase invoices: 1 reimbursed, 2 not, 3 both
    QVariant bPayment;              // null: with invoices settled in cash; else without them
    QString cDigest;                // part of the digest or memo
};

struct VouchListRow
{
    QString cVouchType, cTypeName, cVouchID;
    QDate dVouchDate;
    QString cDwCode, cDwName, cexch_name;
    Money iAmount_f, iAmount, iRAmount_f, iRAmount;
    QString cDepName, cPersonName;
    QVariant cCheckMan;             // null until audited
    QDate dSDate;                   // reimbursement date of a purchase invoice
    bool bRed = false;
    QByteArray shown;               // the row as the list read it (HeldDocument::Stamp)
};

// The documents of the context's side that pass the filter, by date, type
// and number. A typed amount that is not a number throws KdError.
QList<VouchListRow> Ap_Proc_Vouch(const EngineContext &ctx, const VouchListFilter &filter);

// Where the list stands: the order's key of the last row read.
struct VouchListKey
{
    QDate dVouchDate;
    QString cVouchType, cVouchID;
};

// The same rows as they come from the database, a page at a time, for a
// list that fetches as it is scrolled: memory stays flat and the first
// page comes as fast however many there are. `after` starts after that
// row (a list that resumes reading); no statement stays open between
// pages.
class VouchListReader
{
public:
    VouchListReader(const EngineContext &ctx, const VouchListFilter &filter,
                    std::optional<VouchListKey> after = std::nullopt);
    ~VouchListReader();
    VouchListReader(const VouchListReader &) = delete;
    VouchListReader &operator=(const VouchListReader &) = delete;
    bool next(VouchListRow &row);
    // The key of the last row read; nothing before the first.
    const std::optional<VouchListKey> &lastKey() const { return m_after; }

private:
    std::optional<VouchListKey> m_after;
    std::unique_ptr<KeysetPages> m_pages;
    bool m_resolved = false;
    int m_columns[16] = {};
};

// How many documents pass the filter and what their amounts add up to,
// summed apart from the rows (no document's own sum is formed).
struct VouchListTotals
{
    qint64 count = 0;
    Money iAmount_f, iAmount, iRAmount_f, iRAmount;
    QStringList currencies;     // the currencies listed; more than one: no 原币 total
};
VouchListTotals Ap_Proc_VouchTotals(const EngineContext &ctx, const VouchListFilter &filter);

// Whether the side holds a document of this type and number (an invoice or
// another document).
bool ListedVouchExists(const EngineContext &ctx, const QString &type, const QString &number);

// The list row of one document, whatever its audit state; nothing when
// the side has no such document.
std::optional<VouchListRow> ListedVouchRow(const EngineContext &ctx, const QString &type, const QString &number);

// The document of a list row as the list showed it (`shown`, the row's
// VouchListRow::shown), held under the lock id `id`: a delete, an audit or
// its cancel compares it (HeldDocument::sinceShown, refusal) with the row
// the list's statement reads now.
HeldDocument WatchListedVouch(const EngineContext &ctx, const QString &type, const QVariant &id, const QString &number,
                              const QByteArray &shown);

// The types the filter dialog offers, as "code name": those whose code
// starts with the last letter of the side flag, then the side's invoices.
QStringList FilterVouchTypes(const EngineContext &ctx);

// An amount of the list: "#,##0.00".
QString ListAmountText(Money amount);
// An amount text of the list back to its value; separators allowed, "" is 0.
Money ListAmountValue(const QString &text, bool *ok = nullptr);
