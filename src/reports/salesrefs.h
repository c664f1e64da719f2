#pragma once

#include <QDate>
#include <QString>

struct EngineContext;

// The sales references of the receivables ledgers: per document its sales
// order, per sales invoice its dispatch note, per receipt (or payment) the
// invoice it settled. They are gathered for one ledger run into three
// connection-local tables whose names end in the run's number, and dropped
// when the run ends.
class SalesRunTables
{
public:
    // Creates and fills the tables for documents dated first..last
    // (both counted). KdError when that fails; nothing stays then.
    SalesRunTables(EngineContext &ctx, const QDate &first, const QDate &last);
    ~SalesRunTables();
    SalesRunTables(const SalesRunTables &) = delete;
    SalesRunTables &operator=(const SalesRunTables &) = delete;

    // (cVouchID, cTypeName, cSOCode)
    QString saleOrders() const { return QStringLiteral("T_SA_SaleOrder") + m_run; }
    // (cSBVCode, cTypeName, cDlcode)
    QString dispatchCodes() const { return QStringLiteral("T_SA_FPDLCODE") + m_run; }
    // (cVouchID, cTypeName, cSBVCode)
    QString settledInvoices() const { return QStringLiteral("T_SA_SKDFP") + m_run; }
    const QString &runNumber() const { return m_run; }

private:
    void drop();

    EngineContext &m_ctx;
    QString m_run;
};

// Builds the three tables of run `run` (digits only) for documents dated
// first..last. The tables are temporary: only this connection sees them.
void SA_Proc_FpDlCode(EngineContext &ctx, const QDate &first, const QDate &last, const QString &run);

// The dates of a receivables ledger run over months m1..m2 of the year:
// the first day of m1 and the last day of m2, by the account's calendar.
QPair<QDate, QDate> SalesRunDays(const EngineContext &ctx, int m1, int m2);
