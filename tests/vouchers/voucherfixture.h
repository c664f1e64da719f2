#pragma once

// An account with the subjects, basic settings and document types voucher
// making reads, and helpers to book the documents it makes vouchers of.

#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "kit/kddatabase.h"
#include "kit/zzpubfun.h"
#include "vouchers/voucherrun.h"
#include "testdb.h"

#include <QDate>
#include <QStringList>

// Subjects: 2202 payables (controlled by AP, kept per vendor), 1123
// prepayments (AP), 1122 receivables (AR), 1401 purchases, 22210101 input
// tax, 6603 cash discount, 6061 currency difference, 1002 bank, 2201
// notes payable, 1231 bad-debt provision, 6701 impairment losses.
inline void seedVoucherAccount(KdDatabase &db)
{
    db.Execute(QStringLiteral(
        "INSERT INTO Code (ccode, ccode_name, bend, bcus, bsup, bdept, bperson, cass_item, cother) VALUES"
        " ('2202', '应付账款', 1, 0, 1, 0, 0, NULL, 'AP'),"
        " ('1123', '预付账款', 1, 0, 1, 0, 0, NULL, 'AP'),"
        " ('1122', '应收账款', 1, 1, 0, 0, 0, NULL, 'AR'),"
        " ('1401', '材料采购', 1, 0, 0, 1, 0, NULL, ''),"
        " ('22210101', '进项税额', 1, 0, 0, 0, 0, NULL, ''),"
        " ('6603', '财务费用', 1, 0, 0, 0, 0, NULL, ''),"
        " ('6061', '汇兑损益', 1, 0, 0, 0, 0, NULL, ''),"
        " ('1002', '银行存款', 1, 0, 0, 0, 0, NULL, ''),"
        " ('2201', '应付票据', 1, 0, 1, 0, 0, NULL, 'AP'),"
        " ('1231', '坏账准备', 1, 0, 0, 0, 0, NULL, ''),"
        " ('6701', '资产减值损失', 1, 0, 0, 0, 0, NULL, '')"));
    db.Execute(QStringLiteral(
        "INSERT INTO Ap_InputCode (cNum, cApCode, cApCodeName, cFlag) VALUES ('21', '1401', NULL, 'AP'),"
        " ('22', '22210101', NULL, 'AP'), ('01', '6603', NULL, 'AP'), ('49', '6061', NULL, 'AP'),"
        " ('31', '2202', '人民币', 'AP'), ('41', '1123', '人民币', 'AP')"));
    db.Execute(QStringLiteral(
        "INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES ('01', '专用发票', 'FP', 'P'),"
        " ('P0', '其他应付单', 'QT', 'P'), ('49', '付款单', 'FK', 'P'), ('9P', '核销', '', 'PR')"));
    db.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '华东机械厂', '华东')"));
}

// A purchase invoice with its lines (amount, tax) in local currency and
// its ledger row as the invoice's posting writes it.
struct PurInvoiceLine
{
    const char *money;
    const char *tax;
    double quantity;
};

inline void addPurchaseInvoice(KdDatabase &db, int head, const QString &number, const QList<PurInvoiceLine> &lines,
                               const QString &cancelNo, const QVariant &headCode = {})
{
    db.Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cVenCode,"
                              " cDepCode, cexch_name, cExchRate, cPBVMemo, cHeadCode) VALUES (?, '01', ?, ?, 'V01',"
                              " 'V01', 'D1', '人民币', 1, '采购材料', ?)"),
               {head, number, QDate(2026, 3, 10), headCode});
    Money total;
    int id = head * 100;
    for (const PurInvoiceLine &l : lines) {
        db.Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriMoney, iMoney,"
                                  " iOriTaxPrice, iTaxPrice, iOriSum, iSum) VALUES (?, ?, 'I1', ?, ?, ?, ?, ?, ?, ?)"),
                   {++id, head, l.quantity, mv(l.money), mv(l.money), mv(l.tax), mv(l.tax),
                    QVariant::fromValue(m(l.money) + m(l.tax)), QVariant::fromValue(m(l.money) + m(l.tax))});
        total += m(l.money) + m(l.tax);
    }
    db.Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                              " cDeptCode, cexch_name, iExchRate, iCAmount, iCAmount_f, cFlag, cProcStyle, cCancelNo,"
                              " iFlag, cCoVouchType, cCoVouchID, cSign, cDigest) VALUES (3, '01', ?, ?, ?, 'V01', 'D1',"
                              " '人民币', 1, ?, ?, 'AP', '01', ?, 0, '01', ?, 'Z', '采购材料')"),
               {number, QDate(2026, 3, 10), QDate(2026, 3, 10), QVariant::fromValue(total),
                QVariant::fromValue(total), cancelNo, number});
}

// The staged lines of the session as "voucher|inid|code|debit|credit|digest".
inline QStringList stagedLines(KdDatabase &db, qint64 session, const QString &table = QStringLiteral("VouchTmpTable"))
{
    QStringList rows;
    for (KdReader r = db.Query(QStringLiteral("SELECT * FROM %1 WHERE iSessionId = ? ORDER BY coutno_id, inid").arg(table),
                               {session});
         r.Next();)
        rows << QStringList{r.Text(QStringLiteral("coutno_id")), r.Text(QStringLiteral("inid")),
                            r.Text(QStringLiteral("ccode")), r.Amount(QStringLiteral("md")).toString(),
                            r.Amount(QStringLiteral("mc")).toString(), r.Text(QStringLiteral("cDigest"))}
                    .join(QLatin1Char('|'));
    return rows;
}

// The general ledger's public object over the account, for the subjects.
inline void attachPubFun(EngineSession &session, ZzPubFun &pubFun)
{
    pubFun.Init(session.values.cFlag, &session.account, &session.account, QStringLiteral("001"), 2026,
                session.values.cUserName, session.values.dLoginDate);
    session.ctx.pubFun = &pubFun;
}

// The texts of the messages the context gathered; the log is left empty.
inline QStringList takeMessages(EngineContext &ctx)
{
    QStringList all;
    for (const EngineMessage &msg : ctx.messages.takeAll())
        all << msg.text;
    return all;
}

// A new account of the store with the voucher subjects and settings and
// the voucher word 记; its connect string.
inline QString createVoucherAccount(const TestStore &store, const QString &name)
{
    const QString account = store.accountConnectString(name);
    createEngineStore(store.systemConnectString(), account);
    KdDatabase db;
    db.Open(account);
    seedVoucherAccount(db);
    db.Execute(QStringLiteral("INSERT INTO dsign (cSign, ctext, i_id) VALUES ('记', '记账凭证', 1)"));
    return account;
}

// A session of `user` on the account, logged in on 2026-03-27.
inline std::unique_ptr<EngineSession> openVoucherSession(const TestStore &store, const QString &account,
                                                         const QString &user)
{
    auto session = std::make_unique<EngineSession>(store.systemConnectString(), account, user);
    session->values.iYear = 2026;
    session->values.cAccId = QStringLiteral("001");
    session->values.iLoginMonth = 3;
    return session;
}

// The voucher window as a test drives it: every voucher it is shown is
// changed by `edit` (when set) and saved, or none when `save` is off.
class ScriptWindow : public VoucherWindow
{
public:
    std::function<void(EngineContext &, GlVoucher &)> edit;
    bool save = true;
    int opened = 0;
    QList<bool> results;
    QStringList numbers;

    void ShowVoucher(VoucherHost &host, int mode, const QString &coutno_id) override
    {
        ++opened;
        QVector<GlVoucher> vouchers = mode == Modify ? QVector<GlVoucher>{LoadGlVoucherToChange(host.context(), coutno_id)}
                                                     : LoadStagedVouchers(host.context());
        if (!save)
            return;
        for (GlVoucher &v : vouchers) {
            if (edit)
                edit(host.context(), v);
            results << host.SaveVoucher(v);
            numbers << v.coutno_id;
        }
    }
};

