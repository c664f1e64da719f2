#pragma once

#include "reports/ledgerbook.h"
#include "reports/subjectbalance.h"

#include <QList>
#include <QString>
#include <QStringList>

struct EngineContext;

// The batch printing of three-column ledgers as books: which ledgers a run
// prints (one per subject and counterparty), each ledger's lines and how
// they fall into pages. The window prints what this hands it.
namespace BookPrint {

// Counterparties with ledger rows on vouchers of `subject` (a parent: its
// branch) up to `lastMonth`, from `from` to `to` ("" leaves a bound open),
// in code order.
QStringList Counterparties(EngineContext &ctx, bool customers, const QString &subject, const QString &from,
                           const QString &to, int lastMonth);
// True when the counterparty has a ledger row on a voucher of the subject
// (or its branch) from `firstMonth` on.
bool HasPostedRows(EngineContext &ctx, bool customers, const QString &subject, const QString &counterparty,
                   int firstMonth);

// The three-column query of one counterparty's ledger.
SubjQuery LedgerQuery(bool customers, int firstMonth, int lastMonth);

// One printed ledger: its lines laid out in pages of `pageRows` and what
// of them prints.
struct Ledger
{
    QList<QStringList> rows;    // 21 cells each
    LedgerBook::PagePlan plan;
};
// Builds the ledger of `counterparty` under `subject` from `startMonth`
// (1 for continuous books) to `lastMonth`; no rows when it has no line.
Ledger BuildLedger(EngineContext &ctx, bool customers, const QString &subject, const QString &counterparty,
                   int startMonth, int lastMonth, int firstMonth, int pageRows, bool continuous, bool printLastPage);

} // namespace BookPrint
