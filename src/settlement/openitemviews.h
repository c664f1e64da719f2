#pragma once

#include "kit/money.h"
#include "ledger/openitems.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct EngineContext;

// The open items of a counterparty by kind, as the settlement forms, the
// payment selection and the transfer forms read them, and the single
// questions they ask about settlements, payment terms and list locks.
//
// Every condition travels as a text over the view's columns with its values
// bound; the counterparty, the currency and the kind go into the grouping
// (OpenItems::select), the rest is tested on the grouped rows.

// Extra conditions over the view's columns (cVouchType, cVouchID,
// dVouchDate, cDeptCode, cPerson, cSign, cexch_name, ...), ANDed.
struct ViewCondition
{
    QStringList pieces;         // each with "?" for its values
    QVariantList params;

    void add(const QString &piece, const QVariantList &values = {})
    {
        pieces << piece;
        params << values;
    }
    void append(const ViewCondition &other)
    {
        pieces << other.pieces;
        params << other.params;
    }
    bool isEmpty() const { return pieces.isEmpty(); }
};

struct CancelViewFilter
{
    QString dwCode;             // required by every caller but those that give dwCodes
    QStringList dwCodes;        // several counterparties, when dwCode is empty
    QString exchName;           // one currency; empty: any
    QStringList exchNames;      // or one of these (empty list: any)
    QString sign;               // "Z" or "F"; empty: both
    QDate datedBy;              // items dated by this day; invalid: any
    ViewCondition extra;
    bool withNames = true;      // cDepName, cPersonName, cSSName; Null without
    bool withLookups = true;    // cDwName, dExpireDate; Null without
    bool withTypeName = true;   // cTypeName; Null without
    bool withDueFrom = false;   // adds dDueFrom (OpenItems::Lookups)
};

// Kinds 0 to 6 of the open items; any other kind throws KdError.
OpenItems::Kind CancelViewKind(int kind);

// True when the side reads its open items per document line: the session's
// own side by its write-off style, another side by its option '01'.
bool CancelViewByLine(EngineContext &ctx, const QString &side);

// The side flag given when it is "AP" or "AR", else the session's.
QString CancelViewSide(const EngineContext &ctx, const QString &side);

// The open items' filter of a kind for the side, without the conditions
// over the view's columns (exchNames, extra).
OpenItems::Filter CancelViewItemFilter(EngineContext &ctx, const CancelViewFilter &filter, const QString &side, int kind);

// The query of a kind for the side (the view's columns, every open item of
// the filter); the caller may append " ORDER BY" on output columns.
OpenItems::Query GetCancelViewSql(EngineContext &ctx, const CancelViewFilter &filter, const QString &side, int kind);

// Open settlements of a counterparty of one type ("48"/"49") in a currency
// (empty: the local one), summed in that currency.
Money GetOpenRPAmount(EngineContext &ctx, const QString &dwCode, const QString &exchName, const QString &rpType);

// The share of counterparty dwCode in a settlement split for several; 0
// when it has none.
Money GetPayForOtherAmount(EngineContext &ctx, const QString &rpType, const QString &jsdNum, const QString &dwCode);

// Cash-discount terms of one payment-terms code.
struct PayTerms
{
    bool found = false;
    int creditDays = 0;         // the due date's days after the document date
    QVariant days[4];           // a Null limit never matches
    double rates[4] = {};
};
PayTerms ReadPayTerms(EngineContext &ctx, const QString &payCode);
// Every payment terms of the account read at once, each found as
// ReadPayTerms finds it: for a reader that may not run a statement while
// its own is open.
class PayTermsBook
{
public:
    explicit PayTermsBook(EngineContext &ctx);
    PayTerms of(const QString &payCode) const;

private:
    QHash<QString, PayTerms> m_terms;
};
// The rate in whole per cent for `days` after the document date; 0 when
// the account shows no cash discount, the terms are unknown or no limit fits.
int CashDiscRateOf(const PayTerms &terms, int days, bool dispCurAgio);
int GetCashDiscRate(EngineContext &ctx, const QString &payCode, int days);

// Row locks of a list of ids, all or nothing: on the first id held by
// another nothing of the list stays locked. Empty ids count as locked; an
// empty list gives false. The task text gets the side flag in front.
bool LockVouchList(EngineContext &ctx, const QString &type, const QString &task, const QString &user,
                   const QString &station, const QVariantList &ids);
bool UnLockVouchList(EngineContext &ctx, const QString &type, const QVariantList &ids);
