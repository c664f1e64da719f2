#pragma once

#include "kit/money.h"
#include "reports/reportservices.h"

#include <QList>
#include <QString>
#include <QVector>

struct EngineContext;

// One analysis column of the multi-column ledger: a subject one level
// below the chosen one.
struct DlzColumn
{
    QString cCode;
    QString cName;
    int iGridCol = 0;
    bool bDebit = true;     // balance direction of the chosen subject
    bool bJeYe = true;      // amount analysis (金额分析), else balance analysis
};

// Grid positions of the fixed columns; the subject columns follow.
namespace DlzCol {
enum { Blank = 0, Date = 1, VoucherNo = 2, Digest = 3, Debit = 4, Credit = 5, Direction = 6, Balance = 7, First = 8 };
}

class MultiColumnLedger
{
public:
    explicit MultiColumnLedger(EngineContext &ctx) : m_ctx(ctx) {}

    // The columns under `subject` for side 1 (customers, "AR") or 2
    // (vendors, "AP"); true when there is at least one.
    bool GetDlzColumns(int side, const QString &subject, bool bJeYe);
    const QVector<DlzColumn> &columns() const { return m_columns; }
    // The leaf subjects under every column, in column order.
    QStringList GetDlzLeafCodes() const;
    // The column of a voucher line's subject: in amount analysis only a
    // line on the column's side.
    bool FindDlzColumn(const QString &code, bool debit, int &index, int &gridCol) const;
    // A column subject's balance for a counterparty before `fromMonth`.
    ZzBalance GetDlzBeginBalance(const QString &code, int fromMonth, const QString &counterparty, bool yearSums) const;

    // Appends the ledger's rows (8 cells and one per column): opening,
    // a row per voucher line with its running balance, a month-total and a
    // cumulative row after each month. `unposted` gets one flag per row:
    // a line of a voucher not yet posted, shown light green.
    void FillDlzGrid(int side, bool includeUnposted, int fromMonth, int toMonth, const QString &counterparty,
                     ReportSink &sink, QList<bool> &unposted) const;

    // Captions of the subject columns: name + "(" + code + ")".
    QStringList columnCaptions() const;

private:
    EngineContext &m_ctx;
    QVector<DlzColumn> m_columns;
};

// Code lengths of the chart of subjects by level (level 0 first), as the
// codes in the chart show them.
QVector<int> SubjLevelLens(const EngineContext &ctx);
