#pragma once

#include "reports/reportservices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// The printed three-column ledger book: its column widths from the book
// options, its layout by output format, the stationery and template
// set-up names, and the pages a ledger prints.
namespace LedgerBook {

// Widths (twips) of the variable columns: 90 a digit, 180 a digest character.
struct ColWidths
{
    int amount = 0, digest = 0, rate = 0, foreign = 0, qty = 0, price = 0;
};
ColWidths InitLedgerColWidths(const ZzBookOptions &options);

// The 21 columns of the printed ledger and its 12 bands over them.
struct Band
{
    int first, last;
    QString caption;
};
struct Layout
{
    QVector<int> widths;        // twips, 0 hidden
    QVector<int> alignments;    // 1 left-centred, 4 centred, 7 right-centred
    QStringList captions;       // column captions
    QVector<Band> bands;
};
// `customers` for the customers' ledgers, else the vendors'.
Layout InitZbPrnGrid(const ZzBookOptions &options, bool customers, int year, const QString &format);

// The older layout of the same columns with fixed widths; its bands name
// the side's counterparties (`customers`).
Layout InitZbPrnGrid2(bool customers, int year, const QString &format);
// The printed multi-column ledger: 8 fixed columns and one per subject
// column (`captions`), every band over its own column; the header adds
// two hidden columns under one last band.
Layout InitDlzPrnGrid(const QStringList &captions);

// Splits `text` at the first `separator`: false, and both parts left as
// they were, when it holds none.
bool SplitAtFirst(const QString &text, const QString &separator, QString &left, QString &right);

// Stationery format number (GL_mybooktype.itable_id) of a book kind and
// output format; 0 for none.
int BookFormatNumber(const QString &kind, const QString &format);
// Name of a book kind's stored print settings.
QString BookTemplateName(const QString &kind, const QString &format);
// `n` whole numbers of a comma-separated text, 0 where missing.
QList<long> SplitNumList(int n, const QString &text);
// The stationery kind of the general ledger's option text (5 for any other).
int GetStationeryKind(const QString &optionText);
// Rows per page of a format.
int PageRows(const ZzBookOptions &options, const QString &format);

// What of a laid-out ledger prints: pages of `pageRows` rows; with
// continuous books the pages before the one holding the first voucher of
// `firstMonth` are held back (their numbers still count); without
// `printLastPage` an incomplete last page is held back.
struct PagePlan
{
    int startPage = 1;      // number of the first page printed
    int firstRow = 0;       // rows printed: [firstRow, endRow)
    int endRow = 0;
    bool lastPageCut = false;
    bool empty() const { return endRow <= firstRow; }
};
// `voucherKeys` holds cell 7 of each row (system,period,sign,id; "" for
// the other lines).
PagePlan PlanPages(const QStringList &voucherKeys, int pageRows, int firstMonth, bool continuous,
                   bool printLastPage);

} // namespace LedgerBook
