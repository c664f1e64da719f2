#pragma once

#include "kit/money.h"

#include <QList>
#include <QString>
#include <QStringList>

class KdDatabase;

// Fonts and heights of the printed and shown ledgers.
struct ZzLedgerStyle
{
    QString cHeadFont = QStringLiteral("宋体");
    int iHeadFontSize = 9;
    int iHeadHeight = 600;
    QString cBodyFont = QStringLiteral("宋体");
    int iBodyFontSize = 9;
    int iRowHeight = 300;
};

// Print options of the ledger books: column widths in digits, rows a page
// by book format, continuous books, pre-printed stationery.
struct ZzBookOptions
{
    int iAmountDigits = 12;
    int iDigestChars = 10;
    int iRateDigits = 6;
    int iForeignDigits = 12;
    int iQtyDigits = 8;
    int iPriceDigits = 8;
    int iPageRowsAmount = 30;
    int iPageRowsForeign = 30;
    int iPageRowsQty = 30;
    int iPageRowsQtyForeign = 30;
    bool bContinuous = false;
    bool bStationery = false;
};

// One subject's balance for one counterparty, as the general ledger
// reports it: openings, period movements, closings and the year before
// the from-month, in amount, foreign amount and quantity.
struct ZzBalance
{
    QString cBeginDir = QStringLiteral("平");
    Money mBegin, mDebit, mCredit;
    QString cEndDir = QStringLiteral("平");
    Money mEnd;
    Money mBegin_f, mDebit_f, mCredit_f, mEnd_f;
    double nBegin_s = 0, nDebit_s = 0, nCredit_s = 0, nEnd_s = 0;
    Money mYearDebit, mYearCredit, mYearDebit_f, mYearCredit_f;
    double nYearDebit_s = 0, nYearCredit_s = 0;

    // The opening as the multi-column ledger reads it, debit positive.
    Money signedOpening(int fromMonth) const;
};

// The general ledger's ledger services over its own tables: options and
// stored print settings in AccInformation (system "GL"), subject balances
// from GL_accass and GL_accvouch. ZzPubFun offers them on its connection.
namespace ZzLedger {

// A general-ledger option's text; "" when it is not kept.
QString GetOption(KdDatabase &db, const QString &system, const QString &name);
void SetOption(KdDatabase &db, const QString &system, const QString &name, const QString &value);

// Options the account does not keep take their defaults.
ZzLedgerStyle ReadLedgerStyle(KdDatabase &db);
ZzBookOptions ReadBookOptions(KdDatabase &db);
void SaveBookOptions(KdDatabase &db, const ZzBookOptions &options);

// A template's stored print setting: paper, "True"/"False" landscape and
// the four margins; six empty texts when none is stored.
QStringList GetPrnSet(KdDatabase &db, const QString &templateName);
void SavePrnSet(KdDatabase &db, const QString &templateName, const QStringList &setting);

// Lays a ledger out in book pages of exactly `pageRows` rows: each page
// but the last ends with a "过次页" line and each page but the first opens
// with a "承前页" line, both carrying the month's sums of `sumCols` over
// the voucher lines so far (cell `keyCol` not blank) and the balance
// cells `balCols` of the last line above. Voucher keys stay in place.
void LayBookPages(QList<QStringList> &rows, int pageRows, const QList<int> &sumCols, const QList<int> &balCols,
                  int digestCol, int keyCol = 7);

// Captions of a period's total lines. `lastClosed` is the last closed
// period (13 reads as none closed); `lastMonth` the last month of the
// ledger, where a leaf subject's cumulative line is the year's.
QString MonthSumLabel(int period, int lastClosed);
QString CumSumLabel(int period, int lastClosed, int lastMonth, bool leaf);

// A subject's (or branch's) balance for a customer (`customers`) or vendor
// in month `month`: opening before it from the year's opening balance
// (GL_accass, period 1) and the voucher lines of the earlier months,
// movements of the month, closing, and the year's sums up to the month.
// Posted lines only unless `includeUnposted`; voided lines never.
ZzBalance SubjBalance(KdDatabase &db, bool customers, const QString &subject, int month,
                      const QString &counterparty, bool yearSums, bool includeUnposted);

} // namespace ZzLedger
