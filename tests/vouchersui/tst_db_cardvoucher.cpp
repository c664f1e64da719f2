// The road of the voucher at audit: the card audits a purchase invoice, the
// user answers yes, saves the voucher in the voucher window by keys, and
// the invoice's ledger row carries the voucher.
#include "../host/hostaccount.h"
#include "../common/testmoney.h"

#include "documentsui/frmvouchlr.h"
#include "host/clsproductfacade.h"
#include "platform/modalseam.h"
#include "vouchersui/frmzzpzvoucher.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QToolBar>

// Drives one audit from card to ledger: initTestCase seeds subjects, payables input codes, a
// single voucher category and invoice F901, then the test audits the invoice and checks the
// question, the dialog, the voucher number and the rows written.
class TestCardVoucher : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }

private slots:
    void initTestCase()
    {
        // Every later step uses the logged-in session, so a failed login aborts the whole case
        // here.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // Deleting the three codes first keeps the inserts below from meeting rows already in the
        // account.
        db().Execute(QStringLiteral("DELETE FROM Code WHERE ccode IN ('2202', '1401', '22210101')"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bend, bsup, cother) VALUES"
                                    " ('2202', '应付账款', 1, 1, 'AP'), ('1401', '材料采购', 1, 0, ''),"
                                    " ('22210101', '进项税额', 1, 0, '')"));
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum IN ('21', '22', '31')"));
        // Codes 21 and 22 point at goods subject 1401 and input tax 22210101, and 31 at payable
        // 2202; the test later expects 2202 as the invoice's head code.
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cApCodeName, cFlag) VALUES"
                                    " ('21', '1401', NULL, 'AP'), ('22', '22210101', NULL, 'AP'), ('31', '2202', '人民币', 'AP')"));
        // Emptying dsign leaves '记' as the only voucher category.
        db().Execute(QStringLiteral("DELETE FROM dsign"));
        db().Execute(QStringLiteral("INSERT INTO dsign (cSign, ctext, i_id) VALUES ('记', '记账凭证', 1)"));
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                    " cexch_name, cExchRate, bNegative, iPBVTaxRate, cPBVMaker)"
                                    " VALUES (901, '01', 'F901', ?, 'V01', '人民币', 1, 0, 13, '张三')"),
                     {QDate(2026, 3, 10)});
        // Quantity 2 at cost 50 gives 100, plus 13 tax gives 113, the same in original and local
        // columns because the head's rate is 1 and its tax rate 13.
        db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriMoney,"
                                    " iOriTaxPrice, iOriSum, iCost, iMoney, iTaxPrice, iSum)"
                                    " VALUES (9011, 901, 'I1', 2, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {mv("50"), mv("100"), mv("13"), mv("113"), mv("50"), mv("100"), mv("13"), mv("113")});
    }
    void cleanupTestCase() { m_facade.LogOff(); }

    void auditOffersTheVoucher()
    {
        ModalSeam::reset();
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QStringLiteral("F901"));
        QVERIFY(card);
        // Both answers are queued before Sign is triggered, because the question and the voucher
        // window both come up inside trigger().
        ModalSeam::queueAnswer(ModalSeam::Yes);   // 是否生成凭证？
        QString number;
        // Plays the user in the voucher window: F6 saves, the number label is read after saving,
        // Escape closes, and the dialog's result is handed back as its exec value.
        ModalSeam::queueDialog([&number](QDialog &d) {
            d.show();
            QTest::keyClick(&d, Qt::Key_F6);
            number = d.findChild<QLabel *>(QStringLiteral("lblNo"))->text();
            QTest::keyClick(&d, Qt::Key_Escape);
            return int(d.result());
        });
        card->findChild<QToolBar *>(QStringLiteral("Toolbar1"))
            ->findChild<QAction *>(QStringLiteral("Sign"), Qt::FindDirectChildrenOnly)
            ->trigger();
        QStringList texts;
        for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
            texts << m.text;
        QCOMPARE(texts, QStringList{QStringLiteral("是否生成凭证？")});
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("ZzPzVoucher")});
        QCOMPARE(number, QStringLiteral("0001"));
        // The three rows are the goods, input tax and payable lines built from the input codes.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt(), 3);
        const QString voucher = db().Scalar(QStringLiteral("SELECT MAX(coutno_id) FROM GL_accvouch")).toString();
        // With only this voucher in GL_accvouch, MAX picks its id, which the invoice's payables
        // row must now carry.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_Detail WHERE cVouchID = 'F901'")).toString(), voucher);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cHeadCode FROM PurBillVouch WHERE PBVID = 901")).toString(),
                 QStringLiteral("2202"));
        card->close();
    }
};

QELMAR_TEST_MAIN(TestCardVoucher)
#include "tst_db_cardvoucher.moc"
