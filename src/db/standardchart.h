#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class KdDatabase;

// What a new account starts with, so that it can keep its payables and
// make vouchers at once: the standard chart of accounts of enterprise
// accounting (the first-level subjects and the second-level ones the
// module's settings name), the common settlement styles and the voucher
// kind 记账凭证. The suite around the module would hold them; its
// stand-in seeds them here.
namespace StandardChart {

// Into an account that has no subject, no settlement style or no voucher
// kind yet (the styles' subjects in `localCurrency`); what an account has
// of each it keeps. One transaction.
void seed(KdDatabase &accountDb, const QString &localCurrency);

// What a file load did: rows written, and each refused row with its line
// number and reason. In either file a first line with no digit in it is
// its heading, and is skipped.
struct LoadOutcome
{
    int loaded = 0;
    QStringList refusals;
};

// Subjects from CSV text, one a line: code, name, kind (资产, 负债, 共同,
// 权益, 成本, 损益), direction (借/贷), currency (empty for the local one),
// leaf (1/0 or 是/否), and optionally the counterparty kept on it (供应商/客户) and
// the module that controls it (AP/AR). Each row is checked against the
// account's subject coding scheme: its grade follows from its code, its
// parent must exist (in the account or earlier in the file) and may not be
// a leaf already used by a document or voucher. The rows that pass are
// written in one transaction; a parent gains its first child as no longer
// a leaf.
LoadOutcome loadSubjects(KdDatabase &accountDb, const QString &csv);

// The module's settings (settlement-style, basic, control, product and
// bad-debt subjects of either side) that name a subject that is not a
// leaf, one line each: where the setting is and the subject. A voucher
// cannot stand on such a subject, so a chart load that gives a subject
// its first child says which settings must move to a child.
QStringList settingsOnNonLeaves(KdDatabase &accountDb);

// What a start of the general ledger did. When it refused (`refused` not
// empty) nothing was written.
struct LedgerStart
{
    QStringList refusals;   // each refused balance row, with its line number and reason
    QString refused;        // why the start was refused
    int loaded = 0;         // opening balances written
    int replaced = 0;       // opening balances there before, replaced by the file's
    int kept = 0;           // opening balances there before, kept (no file given)
};

// The general ledger's start date (within the account's year) and, when
// `balancesCsv` is given, its opening balances from CSV text: subject,
// direction (借/贷), amount and, on a foreign-currency subject, the foreign
// amount. Each subject must be a leaf of the chart, named once. A file is
// taken whole or not at all: any refused row, no row, or debits and credits
// (local amounts) that differ refuse it. Opening balances already there are
// replaced only with `replace`; without a file they are kept, in the new
// start month. One transaction.
LedgerStart startGeneralLedger(KdDatabase &accountDb, const QDate &start, const std::optional<QString> &balancesCsv,
                               bool replace);

// One CSV line split into its fields (quotes keep commas, "" is a quote).
QStringList csvFields(const QString &line);

} // namespace StandardChart
