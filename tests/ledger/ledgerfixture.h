#pragma once

// Helpers the ledger tests share: amounts, a whole-table snapshot and the
// messages an engine call left.

#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "common/enginecontext.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "ledger/ledgertypes.h"
#include "ledger/writeoffsession.h"
#include "testdb.h"

#include <QDate>
#include <QStringList>

// The payables session of 张三 and the receivables session of 王五 on a new
// account of the store, in 2026: the sessions most ledger tests run.
struct LedgerSides
{
    std::unique_ptr<EngineSession> ap;
    std::unique_ptr<EngineSession> ar;

    void open(TestStore &store, const QString &account)
    {
        const QString connect = store.accountConnectString(account);
        createEngineStore(store.systemConnectString(), connect);
        ap = std::make_unique<EngineSession>(store.systemConnectString(), connect, QStringLiteral("张三"));
        ar = std::make_unique<EngineSession>(store.systemConnectString(), connect, QStringLiteral("王五"),
                                             QStringLiteral("AR"));
        ap->values.iYear = ar->values.iYear = 2026;
    }
    KdDatabase &db() { return ap->account; }
    EngineContext &of(const QString &side) { return side == QLatin1String("AR") ? ar->ctx : ap->ctx; }
    void clearMessages()
    {
        ap->ctx.messages.takeAll();
        ar->ctx.messages.takeAll();
    }
};

// Every row of the tables as sorted text: an account compared before a
// posting and after its undo must match to the last field. Fields named in
// `skipped` (row ids an engine numbers on) are left out.
inline QStringList tableSnapshot(KdDatabase &db, const QStringList &tables, const QStringList &skipped = {})
{
    QStringList all;
    for (const QString &table : tables) {
        for (KdReader r = db.Query(QStringLiteral("SELECT * FROM %1").arg(table)); r.Next();) {
            QStringList fields;
            for (int i = 0; i < r.FieldCount(); ++i)
                if (!skipped.contains(r.FieldName(i), Qt::CaseInsensitive))
                    fields << r.FieldName(i) + QLatin1Char('=') + r.Text(r.FieldName(i));
            all << table + QLatin1Char(':') + fields.join(QLatin1Char(' '));
        }
    }
    all.sort();
    return all;
}

// The texts of the messages the context gathered so far.
inline QStringList messageTexts(const EngineContext &ctx)
{
    QStringList all;
    for (const EngineMessage &msg : ctx.messages.all())
        all << msg.text;
    return all;
}

// The same, and the log is left empty.
inline QStringList takeMessageTexts(EngineContext &ctx)
{
    QStringList all;
    for (const EngineMessage &msg : ctx.messages.takeAll())
        all << msg.text;
    return all;
}

// Empties the tables a case fills, so that each case starts from the same
// account.
inline void clearTables(KdDatabase &db, const QStringList &tables)
{
    for (const QString &table : tables)
        db.Execute(QStringLiteral("DELETE FROM %1").arg(table));
}

// An item of a transfer, offset or note step: a document of side `flag`
// and counterparty `dw` in local currency, `amount` of it.
inline clsDJ localItem(const QString &flag, const QString &type, const QString &id, const char *amount,
                       const QString &dw = QStringLiteral("V01"))
{
    clsDJ dj(flag, type, id);
    dj.cDwCode = dw;
    dj.cexch_name = QStringLiteral("人民币");
    dj.iAmount = dj.iAmount_f = m(amount);
    return dj;
}

// A transfer in local currency dated `date`, its lists still empty.
inline clsZZ localTransfer(const QDate &date, const QString &customer, const QString &vendor = {})
{
    clsZZ zz;
    zz.cCustCode = customer;
    zz.cVendCode = vendor;
    zz.cexch_name = QStringLiteral("人民币");
    zz.iexchrate = 1;
    zz.dDate = date;
    return zz;
}

// Records the months through `last` as closed on both sides in GL_mend, as
// the close writes them (0: every month open); missing rows are made.
// Postings read the closed months there, not from the session's values.
inline void closeMonthsThrough(KdDatabase &db, int last)
{
    for (int period = 1; period <= 12; ++period)
        if (!db.Scalar(QStringLiteral("SELECT 1 FROM GL_mend WHERE iPeriod = ?"), {period}).isValid())
            db.Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag, bFlag_AP, bFlag_AR, bFlag_PU, bFlag_SA, bflag_IA)"
                                      " VALUES (?, 0, 0, 0, 0, 0, 0)"),
                       {period});
    db.Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = CASE WHEN iPeriod <= ? THEN 1 ELSE 0 END,"
                              " bFlag_AR = CASE WHEN iPeriod <= ? THEN 1 ELSE 0 END"),
               {last, last});
}

// True when the session can take the posting lock at this moment; the probe
// lets it go again at once.
inline bool canTakePostingLock(EngineContext &ctx)
{
    NamedTaskLock probe(ctx, TaskLock::Posting);
    return probe.granted();
}

// An other payable document of vendor V01 in local currency, open in full;
// `debit` books it in the debit column.
inline void insertApVouch(KdDatabase &db, const QString &type, const QString &id, bool debit, const char *amount,
                          const QDate &date = QDate(2026, 3, 12))
{
    db.Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                              " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                              " cFlag, cDigest) VALUES (?, ?, ?, ?, 'V01', '人民币', 1, ?, ?, ?, 2, ?, ?, 2, 'AP',"
                              " '其他应付')"),
               {type + id, type, id, date, debit ? 1 : 0, mv(amount), mv(amount), mv(amount), mv(amount)});
}

// A settlement document of vendor V01 in local currency, open in full,
// that names the purchase invoice it pays.
inline void insertSettlement(KdDatabase &db, const QString &type, const QString &id, const char *amount,
                             const QString &invoice)
{
    db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                              " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                              " bStartFlag, iPayForOther, cCoVouchType, cCoVouchID, cSSCode, cNoteNo)"
                              " VALUES (?, ?, 'AP', ?, 3, 'V01', '人民币', 1, ?, ?, ?, ?, 0, 0, 0, '01', ?, '1', 'N1')"),
               {type, id, QDate(2026, 3, 10), mv(amount), mv(amount), mv(amount), mv(amount), invoice});
}

// The head of a purchase invoice in local currency, department D1.
inline void insertPurInvoice(KdDatabase &db, int head, const QString &code, const QDate &date, int taxRate,
                             bool red = false, const QString &vendor = QStringLiteral("V01"))
{
    db.Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                              " cDepCode, cexch_name, cExchRate, bNegative, iPBVTaxRate, cPBVMemo)"
                              " VALUES (?, '01', ?, ?, ?, 'D1', '人民币', 1, ?, ?, '采购发票')"),
               {head, code, date, vendor, red ? 1 : 0, taxRate});
}

// One line of a purchase invoice: what it is worth in document and local
// currency and how much of that is settled already.
struct PurLine
{
    QString invCode = QStringLiteral("I1");
    double quantity = 1;
    Money cost{}, amount_f{}, amount{}, settled_f{}, settled{};
};

inline void insertPurLine(KdDatabase &db, int id, int head, const PurLine &l)
{
    db.Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriSum,"
                              " iSum, iOriTotal, iTotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {id, head, l.invCode, l.quantity, QVariant::fromValue(l.cost), QVariant::fromValue(l.amount_f),
                QVariant::fromValue(l.amount), QVariant::fromValue(l.settled_f), QVariant::fromValue(l.settled)});
}

// A payment of vendor V01 in local currency, saved and not yet written off.
inline void insertPayment(KdDatabase &db, const QString &id, const char *amount, const QDate &date)
{
    db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                              " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                              " bStartFlag, iPayForOther, cSSCode) VALUES ('49', ?, 'AP', ?, 3, 'V01', '人民币', 1,"
                              " ?, ?, ?, ?, 0, 0, 0, '1')"),
               {id, date, mv(amount), mv(amount), mv(amount), mv(amount)});
}

// The write-off session of such a payment, nothing in it yet.
inline cLsCancel paymentWriteOff(const QString &id, const QDate &date)
{
    cLsCancel o;
    o.cRPFlag = QStringLiteral("49");
    o.cJSDNum = id;
    o.dJSDDate = date;
    o.cDwCode = QStringLiteral("V01");
    o.cExchname = QStringLiteral("人民币");
    o.iexchrate = 1;
    return o;
}
