/*
 * Fills a payables account for the arrears, forecast and alert tests. The helpers add ledger rows,
 * one-line purchase invoices and payments still open in Ap_CloseBill. open creates the engine
 * store, starts a session on it and runs base. base writes the fixed archives, and the tests then
 * add their own rows through the helpers.
 */
#pragma once

// A small payables account for the arrears, the forecast and the alert:
// vendors with known credit lines, two alarm levels (below 50 % and from
// 50 % up), and ledger rows of known components and due dates.

#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "testdb.h"

#include <QDate>

struct AnalysesAccount
{
    // db() and ctx() dereference ap, so they are valid only after open.
    std::unique_ptr<EngineSession> ap;

    KdDatabase &db() { return ap->account; }
    EngineContext &ctx() { return ap->ctx; }

    // The store is created before the session opens on it, and the start month is set before base
    // writes anything.
    void open(TestStore &store, const QString &account)
    {
        const QString connect = store.accountConnectString(account);
        createEngineStore(store.systemConnectString(), connect);
        ap = std::make_unique<EngineSession>(store.systemConnectString(), connect, QStringLiteral("张三"));
        ap->values.dStartMonthBegin = QDate(2026, 1, 1);
        base();
    }

    // One ledger row, local currency: `coType` is the type of the document
    // whose balance the row changes.
    void row(const char *dw, const char *type, const char *id, const char *coType, const char *debit, const char *credit,
             const QDate &date, const char *dept = "01", const char *payCode = nullptr)
    {
        // The row's own ID doubles as its co-ID, so each row is its own document. The type also
        // fills cProcStyle, iPeriod is the date's month, the department defaults to 01, and a null
        // payCode is stored as NULL.
        const QString t = QString::fromUtf8(type);
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iDAmount_f, iCAmount_f, iDAmount, iCAmount, iFlag, cSign,"
                                    " cFlag, cexch_name, cPayCode, cProcStyle, cDeptCode, cPerson, cInvCode)"
                                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 'Z', 'AP', '人民币', ?, ?, ?, 'P1', 'I1')"),
                     {date.month(), t, QString::fromUtf8(id), date, date, QString::fromUtf8(dw), QString::fromUtf8(coType),
                      QString::fromUtf8(id), mv(debit), mv(credit), mv(debit), mv(credit),
                      payCode ? QVariant(QString::fromUtf8(payCode)) : QVariant(), t, QString::fromUtf8(dept)});
    }

    // A purchase invoice of one line; audited when `checker` is given.
    void invoice(int id, const char *dw, const char *number, const QDate &date, const char *amount, const char *payCode,
                 const char *checker)
    {
        // The vendor goes to both cUnitCode and cVenCode, and with no checker the verifier stays
        // NULL.
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cVenCode,"
                                    " cDepCode, cexch_name, cExchRate, bNegative, cPayCode, cPBVVerifier)"
                                    " VALUES (?, '01', ?, ?, ?, ?, '01', '人民币', 1, 0, ?, ?)"),
                     {id, QString::fromUtf8(number), date, QString::fromUtf8(dw), QString::fromUtf8(dw),
                      QString::fromUtf8(payCode), checker ? QVariant(QString::fromUtf8(checker)) : QVariant()});
        // The line reuses the invoice ID as its own ID and holds quantity 1 at the full amount.
        db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriSum, iSum)"
                                    " VALUES (?, ?, 'I1', 1, ?, ?)"),
                     {id, id, mv(amount), mv(amount)});
    }

    // A payment not yet written off.
    void payment(const char *dw, const char *number, const QDate &date, const char *amount)
    {
        // The remaining amount equals the full amount, so none of the payment is used yet.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode, cDeptCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, iPayForOther)"
                                    " VALUES ('49', ?, 'AP', ?, ?, '01', '人民币', 1, ?, ?, ?, ?, 0)"),
                     {QString::fromUtf8(number), date, QString::fromUtf8(dw), mv(amount), mv(amount), mv(amount), mv(amount)});
    }

    void base()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cFlag) VALUES ('01', '专用发票', 'P'),"
                                    " ('49', '付款单', 'P'), ('P1', '应付单', 'P')"));
        db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays, iPayFaDays1) VALUES"
                                    " ('P30', '30天', 30, 10)"));
        db().Execute(QStringLiteral("INSERT INTO VendorClass (cVCCode, cVCName, iVCGrade, bVCEnd) VALUES ('01', '国内', 1, 1)"));
        // The credit lines cover three cases: 1000, zero, and NULL.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVCCode, cVenPayCond, iVenCreLine)"
                                    " VALUES ('V01', '北方钢铁有限公司', '北方钢铁', '01', 'P30', 1000),"
                                    " ('V02', '南方化工有限公司', '南方化工', '01', NULL, 0),"
                                    " ('V03', '东方机电有限公司', '东方机电', '01', NULL, NULL)"));
        // Department 01 is a non-end parent with two grade-2 children, and 02 is a leaf. Ledger
        // rows default to department 01.
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, iDepGrade, bDepEnd) VALUES"
                                    " ('01', '采购部', 1, 0), ('0101', '采购一组', 2, 1), ('0102', '采购二组', 2, 1),"
                                    " ('02', '仓储部', 1, 1)"));
        db().Execute(QStringLiteral("INSERT INTO Person (cPersonCode, cPersonName) VALUES ('P1', '王明')"));
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName) VALUES ('I1', '钢板')"));
        // Both alarm levels carry the AP flag and are numbered 01 and 02 in level order.
        db().Execute(QStringLiteral("INSERT INTO Ap_AlarmSet (cNum, cClassName, iRate, iRate1, iRate2, cFlag) VALUES"
                                    " ('01', '一级', 0, 50, '0-50', 'AP'), ('02', '二级', 50, 0, '50以上', 'AP')"));
    }
};
