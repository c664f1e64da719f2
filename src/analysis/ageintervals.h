#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QVector>

struct EngineContext;

// One entry of an interval table: its number, its upper bound in days and
// its caption.
struct AgeInterval
{
    QString num;
    int days = 0;
    QString caption;
};

// The intervals of a side as the analyses read them. upper() is the count
// of usable entries; the entry at upper() itself is always a spare empty
// one. Aging tables start with (0, 0, "账期内"); the last usable entry is
// open-ended.
struct IntervalTable
{
    QVector<AgeInterval> entries{AgeInterval{}};
    int upper() const { return int(entries.size()) - 1; }
    const AgeInterval &at(int i) const { return entries.at(i); }
};

namespace Analysis {

// Ap_BillAge of the side behind the fixed "账期内" entry. No rows: the
// table keeps its single empty entry (upper() 0) and the log gets the
// message.
void GetAgeIntervals(EngineContext &ctx, IntervalTable &table);
// Ap_AlarmSet of the side from entry 0, without "账期内".
void GetAlarmIntervals(EngineContext &ctx, IntervalTable &table);

// Debit minus credit of the side's open rows (iFlag below 3), of one
// counterparty or of all: negative for a vendor that is owed money.
Money GetDwBalance(EngineContext &ctx, const QString &dwCode = {});
// The last receipt ("48", not a parent paid for others) of a counterparty;
// an invalid date when none.
QDate GetLastRecvDate(EngineContext &ctx, const QString &dwCode);
// The receipts of that date, counted only from the first open month on.
Money GetLastRecvAmount(EngineContext &ctx, const QString &dwCode);
// The last write-off of a counterparty: its latest write-off ledger row.
QDate GetLastCancelDate(EngineContext &ctx, const QString &dwCode);
// The latest settlement of any type since the first open month.
QDate GetLastCloseBillDate(EngineContext &ctx, const QString &dwCode);
// The bad-debt provision method, 0 when unset.
int GetBadDebtStyle(EngineContext &ctx);

} // namespace Analysis
