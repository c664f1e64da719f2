/*
 * Tests the settling history that LoadWriteOffHistory builds for an invoice and for a payment from
 * write-offs booked through the engine. It also checks how a pay-for payment reads in its
 * close-bill views, and how account options are looked up. Helpers insert and post invoices and
 * payments. payAndWriteOff then runs a payment through grid loading, automatic write-off and
 * booking. Rows stay in the one account between cases, so each case uses its own document numbers.
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "../ledger/ledgerfixture.h"
#include "heldsettlement.h"
#include "ledger/posting.h"
#include "settlement/closebillview.h"
#include "settlement/jsdbooking.h"
#include "settlement/payforsplit.h"
#include "settlement/writeoffgrid.h"
#include "settlement/writeoffhistory.h"
#include "testdb.h"

#include <QApplication>

// The settling history of a document on both engines, from write-offs
// booked by the engine itself.
class TestWriteOffHistory : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_a;
    // Hands out head and line ids in rising order, so invoices from different cases never collide.
    int m_nextId = 1;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    void addInvoice(const QString &code, const char *amount, const QString &vendor = QStringLiteral("V01"))
    {
        const int head = m_nextId++;
        insertPurInvoice(db(), head, code, QDate(2026, 3, 1), 0, false, vendor);
        insertPurLine(db(), m_nextId++, head, {.amount_f = m(amount), .amount = m(amount)});
        // Posts the invoice as type 01; an empty result fails the case.
        QVERIFY(!PostInvoice(a(), QStringLiteral("01"), code, true).isEmpty());
    }

    void addPayment(const QString &id, const char *amount, const QDate &date)
    {
        // A payment of type 49 for V01, with its whole amount open.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode, cNoteNo)"
                                    " VALUES ('49', ?, 'AP', ?, 3, 'V01', '付款', '人民币', 1, ?, ?, ?, ?, 0, 0, 0, '1', 'N1')"),
                     {id, date, mv(amount), mv(amount), mv(amount), mv(amount)});
    }

    // A payment written off in full against one invoice; with `prePay`
    // the advances of V01 used with it, oldest first.
    void payAndWriteOff(const QString &id, const char *amount, const QDate &date, const char *prePay = "0")
    {
        addPayment(id, amount, date);
        WriteOffGrid g;
        g.head.cRPType = QStringLiteral("49");
        g.head.cDwCode = QStringLiteral("V01");
        g.head.cJSDNum = id;
        g.head.dDate = date;
        g.head.cExchName = QStringLiteral("人民币");
        g.head.rate = 1;
        g.head.amount = m(amount);
        // With the default "0" no advances are used.
        g.head.prePay = m(prePay);
        g.LoadVouch(a(), QStringLiteral("V01"));
        g.AutoWriteOff();
        cLsCancel o;
        FillCancelHead(o, g.head);
        PreBills preList;
        const JsdOutcome out = BookWriteOff(a(), g, o, preList);
        // Appends the engine's last message so that a failure shows its reason.
        QVERIFY2(out.ok(), qPrintable(out.message + a().messages.lastText()));
    }

    // Drops the first `from` lead columns and prints the rest, followed by amount_f, balance_f,
    // amount and balance joined with '/'.
    static QStringList shown(const WriteOffHistory &h, int from)
    {
        QStringList out;
        for (const WriteOffHistoryRow &r : h.rows)
            out << QStringList(r.lead.mid(from)).join(QLatin1Char(' ')) + QLatin1Char(' ')
                       + QStringList{r.amount_f.toString(), r.balance_f.toString(), r.amount.toString(),
                                     r.balance.toString()}
                             .join(QLatin1Char('/'));
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("writeoffhistory"));
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_a->values.iYear = 2026;
        m_a->options.iImprestStyle = 1;
        // Write-off type 9P is registered along with invoice and payment types, all flagged PR.
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES"
                                    " ('01', '专用发票', 'FP', 'PR'), ('49', '付款单', 'FK', 'PR'), ('9P', '核销', 'HX', 'PR')"));
        // Pay-for splits name known vendors only.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                  " ('V01', '甲公司', '甲'), ('V02', '乙公司', '乙'), ('V03', '丙公司', '丙')"));
    }

    // An invoice of 500 settled by two payments: the invoice lists both
    // write-offs with the balance after each; each payment lists the
    // invoice with what it took.
    void invoiceWrittenOffTwice()
    {
        addInvoice(QStringLiteral("P1"), "500");
        // F1 takes 300 of the 500, leaving 200; F2 then takes the last 200, leaving 0.
        payAndWriteOff(QStringLiteral("F1"), "300", QDate(2026, 3, 20));
        payAndWriteOff(QStringLiteral("F2"), "200", QDate(2026, 3, 25));

        const WriteOffHistory inv = LoadWriteOffHistory(
            a(), {.indx = 1, .cVouchType = QStringLiteral("01"), .cVouchID = QStringLiteral("P1"),
                  .cDwCode = QStringLiteral("V01"), .iZJe = m("500"), .iZJe_f = m("500")});
        QCOMPARE(shown(inv, 1), (QStringList{"核销 F1 人民币 300.00/200.00/300.00/200.00",
                                             "核销 F2 人民币 200.00/0.00/200.00/0.00"}));
        // The first lead column, which shown() skips, is filled.
        QVERIFY(!inv.rows.first().lead.first().isEmpty());
        // The tab text has eight fields.
        QCOMPARE(inv.rows.first().tabText(false).split(QLatin1Char('\t')).size(), 8);

        const WriteOffHistory pay = LoadWriteOffHistory(
            a(), {.indx = 3, .cVouchType = QStringLiteral("49"), .cVouchID = QStringLiteral("F1"),
                  .cDwCode = QStringLiteral("V01"), .iZJe = m("300"), .iZJe_f = m("300")});
        // Seen from the payment, the invoice row shows what F1 took, 300, and a balance of 0.
        QCOMPARE(shown(pay, 1), QStringList{"核销 专用发票 P1 人民币 300.00/0.00/300.00/0.00"});
        QVERIFY(!pay.inventoryShown);

        // Kind 2 reads documents of its own kind only: an invoice's
        // own posting is never listed.
        const WriteOffHistory none = LoadWriteOffHistory(
            a(), {.indx = 2, .cVouchType = QStringLiteral("01"), .cVouchID = QStringLiteral("NONE"),
                  .cDwCode = QStringLiteral("V01"), .iZJe = m("1"), .iZJe_f = m("1")});
        // A number with no documents yields no rows.
        QVERIFY(none.rows.isEmpty());
    }

    // 1,000 paid for V02's two invoices (600) and V01's own 400, which
    // stays an advance and is used later: the payment's history lists each
    // write-off once and ends at 0.00; each share shows what is left of it.
    void payForPaymentUsedUp()
    {
        addInvoice(QStringLiteral("Q1"), "250", QStringLiteral("V02"));
        addInvoice(QStringLiteral("Q2"), "350", QStringLiteral("V02"));
        addPayment(QStringLiteral("F3"), "1000", QDate(2026, 3, 20));
        const qint64 id = db().Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchID = 'F3'")).toLongLong();
        QCOMPARE(SavePayForSplit(a(), holdSettlement(a(), QStringLiteral("49"), id), {{QStringLiteral("V02"), QStringLiteral("600")}}, nullptr), QString());
        WriteOffGrid g;
        g.head.cRPType = QStringLiteral("49");
        g.head.cDwCode = QStringLiteral("V01");
        g.head.cJSDNum = QStringLiteral("F3");
        g.head.dDate = QDate(2026, 3, 20);
        g.head.cExchName = QStringLiteral("人民币");
        g.head.rate = 1;
        g.head.amount = m("1000");
        // 600 of the 1000 is paid for V02, against V02's invoices Q1 250 and Q2 350.
        g.head.amountFor = m("600");
        g.head.payForParent = true;
        g.LoadVouch(a(), QStringLiteral("V02"));
        g.AutoWriteOff();
        cLsCancel o;
        // The cancel head also gets the payment's pay-for shares, and the booking is made for V02.
        FillCancelHead(o, g.head, PayForShares(a(), QStringLiteral("49"), QStringLiteral("F3")));
        PreBills preList;
        const JsdOutcome out = BookWriteOff(a(), g, o, preList, QStringLiteral("V02"));
        QVERIFY2(out.ok(), qPrintable(out.message));
        const CloseBillView own = ReadCloseBillView(a(), QStringLiteral("49"), QStringLiteral("F3"), QStringLiteral("V01"), true);
        // V01's own 400 is still fully open, with nothing settled yet.
        QCOMPARE((QStringList{own.txtAmount, own.txtye, own.txtjsje}), (QStringList{"400.00", "400.00", "0.00"}));

        addInvoice(QStringLiteral("Q3"), "500");
        // F4's 100 plus V01's 400 advance cover Q3's 500.
        payAndWriteOff(QStringLiteral("F4"), "100", QDate(2026, 3, 25), "400");

        const WriteOffHistory pay = LoadWriteOffHistory(
            a(), {.indx = 3, .cVouchType = QStringLiteral("49"), .cVouchID = QStringLiteral("F3"),
                  .cDwCode = QStringLiteral("V01"), .iZJe = m("1000"), .iZJe_f = m("1000")});
        // The running balance goes 1000 − 250 = 750, then − 350 = 400; using the advance enters
        // −400 and ends at 0.
        QCOMPARE(shown(pay, 1), (QStringList{"核销 专用发票 Q1 人民币 250.00/750.00/250.00/750.00",
                                             "核销 专用发票 Q2 人民币 350.00/400.00/350.00/400.00",
                                             "使用预付款 付款单 F3 人民币 -400.00/0.00/-400.00/0.00"}));
        // Both the V01 part and the V02 part end with nothing open and settled equal to amount.
        for (const char *dw : {"V01", "V02"}) {
            const CloseBillView v = ReadCloseBillView(a(), QStringLiteral("49"), QStringLiteral("F3"), QLatin1String(dw), true);
            QCOMPARE(v.txtye, QStringLiteral("0.00"));
            QCOMPARE(v.txtjsje, v.txtAmount);
        }
    }

    void accOption()
    {
        // An unknown option id gives an empty string.
        QCOMPARE(GetAccOption(db(), QStringLiteral("AP"), QStringLiteral("zz-none")), QString());
        db().Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue) VALUES ('AP', 'h01', 'hTest', '3')"));
        QCOMPARE(GetAccOption(db(), QStringLiteral("AP"), QStringLiteral("h01")), QStringLiteral("3"));
        // Options are looked up by system too, so AR does not see AP's h01.
        QCOMPARE(GetAccOption(db(), QStringLiteral("AR"), QStringLiteral("h01")), QString());
    }
};

// Uses a full application object, unlike the GUI-less prepayment suite.
QTEST_MAIN(TestWriteOffHistory)
#include "tst_db_writeoffhistory.moc"
