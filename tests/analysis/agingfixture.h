/*
 * Fills a payables account with document types, payment conditions, vendors, four aging intervals
 * and ledger rows dated around a month-end cut-off, so aging results can be checked against known
 * day counts. open creates the engine store, starts a session on it and then runs fill. The ledger
 * rows cover open, settled, part-paid, prepaid, late-registered and future cases. The unaudited
 * purchase invoice and payable document are written to their own tables, not to the ledger.
 */
#pragma once

// A small payables account of known due dates, for the aging tests: the
// sessions open on it as any program opens one.

#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "testdb.h"

#include <QDate>

// db() and ctx() go through ap, so they are usable only after open.
struct AgingAccount
{
    std::unique_ptr<EngineSession> ap;

    KdDatabase &db() { return ap->account; }
    EngineContext &ctx() { return ap->ctx; }

    // The store must exist before the session opens on it, and the start month is set before fill
    // writes rows.
    void open(TestStore &store, const QString &account)
    {
        const QString connect = store.accountConnectString(account);
        createEngineStore(store.systemConnectString(), connect);
        ap = std::make_unique<EngineSession>(store.systemConnectString(), connect, QStringLiteral("张三"));
        ap->values.dStartMonthBegin = QDate(2026, 1, 1);
        fill();
    }

    // One ledger row of a payables document, local currency.
    void row(const QString &dw, const QString &type, const QString &id, const QString &coType, const QString &coId,
             const char *debit, const char *credit, const QDate &date, const QString &payCode = {},
             const QString &procStyle = {}, const QDate &regDate = {}, const QString &inv = QStringLiteral("I1"))
    {
        // Amounts fill both the foreign and local columns because every row is in local currency.
        // iPeriod is the date's month, dRegDate defaults to the voucher date, an empty payCode is
        // stored as NULL, and cProcStyle defaults to the type. The co-type and co-ID name the
        // document whose balance the row changes.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iDAmount_f, iCAmount_f, iDAmount, iCAmount, iFlag, cSign,"
                                    " cFlag, cexch_name, cPayCode, cProcStyle, cDeptCode, cPerson, cInvCode, iBVid)"
                                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 'Z', 'AP', '人民币', ?, ?, 'D1', 'P1', ?, 1)"),
                     {date.month(), type, id, date, regDate.isValid() ? regDate : date, dw, coType, coId, mv(debit),
                      mv(credit), mv(debit), mv(credit), payCode.isEmpty() ? QVariant() : QVariant(payCode),
                      procStyle.isEmpty() ? type : procStyle, inv});
    }

    // Replaces every aging interval; each tuple is the interval number, its day count and its
    // caption.
    void intervals(const QList<std::tuple<const char *, int, const char *>> &rows)
    {
        db().Execute(QStringLiteral("DELETE FROM Ap_BillAge"));
        for (const auto &[num, days, caption] : rows)
            db().Execute(QStringLiteral("INSERT INTO Ap_BillAge (cNum, iCount, cDays, cFlag) VALUES (?, ?, ?, 'AP')"),
                         {QString::fromUtf8(num), days, QString::fromUtf8(caption)});
    }

    void fill()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cFlag) VALUES ('01', '专用发票', 'P'),"
                                    " ('49', '付款单', 'P'), ('48', '收款单', 'P'), ('P1', '应付单', 'P')"));
        // P10 allows 10 days of credit and P30 allows 30.
        db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays) VALUES"
                                    " ('P10', '10天', 10), ('P30', '30天', 30)"));
        db().Execute(QStringLiteral("INSERT INTO VendorClass (cVCCode, cVCName) VALUES ('01', '国内'), ('02', '国外'),"
                                    " ('0201', '欧洲')"));
        // V01 has a payment condition and a credit line; V02 has neither and sits in class 0201,
        // whose code extends class 02.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVCCode, cVenPayCond, iVenCreLine)"
                                    " VALUES ('V01', '北方钢铁有限公司', '北方钢铁', '01', 'P30', 50000),"
                                    " ('V02', '欧洲化工有限公司', '欧洲化工', '0201', NULL, NULL)"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('D1', '采购部')"));
        db().Execute(QStringLiteral("INSERT INTO Person (cPersonCode, cPersonName) VALUES ('P1', '王明')"));
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName) VALUES ('I1', '钢板')"));
        // The day counts 30, 60, 90 and 120 put the open invoices on edges: 30 days old sits on
        // the first interval's count, 31 just past it, and 120 on the last.
        intervals({{"01", 30, "1-30"}, {"02", 60, "31-60"}, {"03", 90, "61-90"}, {"04", 120, "91以上"}});

        const QString inv = QStringLiteral("01"), pay = QStringLiteral("49");
        // Open invoices; cut-off 2026-03-31.
        row("V01", inv, "I1", inv, "I1", nullptr, "100", QDate(2026, 3, 1), "P10");   // 30 days old
        row("V01", inv, "I2", inv, "I2", nullptr, "200", QDate(2026, 2, 28));        // 31 days old
        row("V02", inv, "I3", inv, "I3", nullptr, "300", QDate(2025, 12, 1), "P10"); // 120 days old
        row("V01", inv, "I4", inv, "I4", nullptr, "50", QDate(2026, 3, 31));         // the cut-off day
        // Settled in full: no item.
        row("V01", inv, "S1", inv, "S1", nullptr, "80", QDate(2026, 1, 10));
        row("V01", pay, "K1", inv, "S1", "80", nullptr, QDate(2026, 1, 20), {}, QStringLiteral("9P"));
        // Paid in part later: its latest row dates it (11 days).
        row("V02", inv, "I5", inv, "I5", nullptr, "500", QDate(2026, 2, 1));
        row("V02", pay, "K2", inv, "I5", "200", nullptr, QDate(2026, 3, 20), {}, QStringLiteral("9P"));
        // A payment not yet used: a prepayment of 70.
        row("V01", pay, "K9", pay, "K9", "70", nullptr, QDate(2026, 3, 15));
        // Dated before the cut-off, registered after it.
        row("V01", inv, "L1", inv, "L1", nullptr, "40", QDate(2026, 3, 30), {}, {}, QDate(2026, 4, 2));
        // Dated after the cut-off: never.
        row("V01", inv, "F1", inv, "F1", nullptr, "1000", QDate(2026, 4, 5));

        // Not audited: a purchase invoice of 60 and a payable document of 25.
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                    " cDepCode, cexch_name, cExchRate, bNegative) VALUES (1, '01', 'U1', ?, 'V01', 'D1',"
                                    " '人民币', 1, 0)"),
                     {QDate(2026, 3, 10)});
        db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriSum, iSum)"
                                    " VALUES (1, 1, 'I1', 1, ?, ?)"),
                     {mv("60"), mv("60")});
        // cLink joins the type and the ID, giving "P1" and "D1".
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, cFlag) VALUES ('P1D1', 'P1', 'D1', ?, 'V02',"
                                    " '人民币', 1, 0, ?, ?, 'AP')"),
                     {QDate(2026, 3, 5), mv("25"), mv("25")});
    }

    // Rows written with literal text pick this overload, which converts from UTF-8. An empty
    // payCode still ends up as NULL, and the inventory falls back to I1.
    void row(const char *dw, const QString &type, const char *id, const QString &coType, const char *coId,
             const char *debit, const char *credit, const QDate &date, const char *payCode = "",
             const QString &procStyle = {}, const QDate &regDate = {})
    {
        row(QString::fromUtf8(dw), type, QString::fromUtf8(id), coType, QString::fromUtf8(coId), debit, credit, date,
            QString::fromUtf8(payCode), procStyle, regDate);
    }
};
