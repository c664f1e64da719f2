// The voucher of an audited invoice as a user reaches it: by keys only on
// whatever has the focus, from the shell's tree through the document list
// and the card's audit to the voucher window, whose saved voucher reaches
// the general ledger and the invoice's ledger rows.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "documentsui/frmvouch.h"
#include "documentsui/frmvouchlr.h"
#include "host/clsproductfacade.h"
#include "platform/controls/flexgrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

class TestVoucherRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }
    QString rows(const QString &sql, const QVariantList &args = {})
    {
        return db().OpenRecordset(sql, args)->GetString(u"|"_s);
    }

    void addInvoice(int id, const QString &number, const char *qty, const char *price, const char *money,
                    const char *tax, const char *sum)
    {
        db().Execute(u"INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cexch_name,"
                     " cExchRate, bNegative, iPBVTaxRate, cPBVMaker) VALUES (?, '01', ?, ?, 'V01', '人民币', 1, 0, 13,"
                     " '张三')"_s,
                     {id, number, QDate(2026, 3, 10)});
        db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriMoney, iOriTaxPrice,"
                     " iOriSum, iCost, iMoney, iTaxPrice, iSum) VALUES (?, ?, 'I1', ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                     {id * 10 + 1, id, QString::fromLatin1(qty), mv(price), mv(money), mv(tax), mv(sum), mv(price),
                      mv(money), mv(tax), mv(sum)});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO Inventory (cInvCode, cInvName, iTaxRate) VALUES ('I1', '钢材', 13)"_s);
        db().Execute(u"DELETE FROM Code WHERE ccode IN ('2202', '1401', '22210101')"_s);
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bend, bsup, cother) VALUES ('2202', '应付账款', 1, 1, 'AP'),"
                     " ('1401', '材料采购', 1, 0, ''), ('22210101', '进项税额', 1, 0, '')"_s);
        // Goods, tax and payable subjects of the purchase invoice.
        db().Execute(u"DELETE FROM Ap_InputCode WHERE cNum IN ('21', '22', '31')"_s);
        db().Execute(u"INSERT INTO Ap_InputCode (cNum, cApCode, cApCodeName, cFlag) VALUES ('21', '1401', NULL, 'AP'),"
                     " ('22', '22210101', NULL, 'AP'), ('31', '2202', '人民币', 'AP')"_s);
        db().Execute(u"DELETE FROM dsign"_s);
        db().Execute(u"INSERT INTO dsign (cSign, ctext, i_id) VALUES ('记', '记账凭证', 1)"_s);
        // Two unaudited invoices; the road takes the second: 12 x 333.33.
        addInvoice(901, u"F901"_s, "2", "50", "100", "13", "113");
        addInvoice(902, u"F902"_s, "12", "333.33", "3999.96", "519.99", "4519.95");

        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void auditedInvoiceBecomesVoucher()
    {
        ModalSeam::reset();
        // 单据处理 from the tree; its filter taken as it comes, with Enter.
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(tree);
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree, u"单据处理"_s));
        // In the filter the type is chosen by Down: the special invoices.
        filterByType(u"01 "_s);
        press(Qt::Key_Return);
        auto *list = shownWindow<frmVouch>("frmVouch");
        QVERIFY(list);
        QVERIFY(activate(list));

        // Down to the invoice's row, Enter opens its card.
        FlexGrid *grid = list->grid();
        QVERIFY(grid);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
        for (int i = 0; i < 10 && grid->TextMatrix(grid->Row(), frmVouch::ColVouchID) != "F902"_L1; ++i)
            press(Qt::Key_Down);
        QCOMPARE(grid->TextMatrix(grid->Row(), frmVouch::ColVouchID), u"F902"_s);
        press(Qt::Key_Return);
        auto *card = shownWindow<frmVouchLr>("frmVouchLr");
        QVERIFY(card);
        QVERIFY(activate(card));
        QCOMPARE(card->GetCardCode(), u"F902"_s);

        // F8 audits; yes to the offer; the voucher window shows the voucher
        // and F6 saves it.
        QStringList codes, debits, credits;
        QString debitTotal, creditTotal, number, numberAfterSave;
        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::Yes);
        answerByKeys([&](QDialog &dialog) {
            auto *lines = dialog.findChild<QTableWidget *>(u"grdLines"_s);
            QVERIFY(lines);
            for (int row = 0; row < lines->rowCount(); ++row) {
                codes << lines->item(row, 1)->text();
                debits << lines->item(row, 2)->text();
                credits << lines->item(row, 3)->text();
            }
            debitTotal = dialog.findChild<QLabel *>(u"lblDebit"_s)->text();
            creditTotal = dialog.findChild<QLabel *>(u"lblCredit"_s)->text();
            number = dialog.findChild<QLabel *>(u"lblNo"_s)->text();
            press(Qt::Key_F6);
            numberAfterSave = dialog.findChild<QLabel *>(u"lblNo"_s)->text();
            press(Qt::Key_Escape);
        });
        press(Qt::Key_F8);

        QStringList texts;
        for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
            texts << m.text;
        QCOMPARE(texts, QStringList{u"是否生成凭证？"_s});
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"ZzPzVoucher"_s});
        // Goods and tax on the debit side, the payable on the credit side.
        QCOMPARE(codes, (QStringList{u"1401"_s, u"22210101"_s, u"2202"_s}));
        QCOMPARE(debits, (QStringList{u"3,999.96"_s, u"519.99"_s, QString()}));
        QCOMPARE(credits, (QStringList{QString(), QString(), u"4,519.95"_s}));
        QCOMPARE(debitTotal, u"4,519.95"_s);
        QCOMPARE(creditTotal, debitTotal);
        QCOMPARE(number, u"待定"_s);
        QCOMPARE(numberAfterSave, u"0001"_s);

        // The voucher in the ledger and its id on the invoice's ledger rows;
        // the other invoice is untouched.
        QCOMPARE(rows(u"SELECT csign, ino_id, ccode, md, mc FROM GL_accvouch ORDER BY inid"_s),
                 u"记|1|1401|3999.9600|0.0000\n记|1|22210101|519.9900|0.0000\n记|1|2202|0.0000|4519.9500"_s);
        const QString voucher = db().Scalar(u"SELECT MAX(coutno_id) FROM GL_accvouch"_s).toString();
        QVERIFY(!voucher.isEmpty());
        QCOMPARE(rows(u"SELECT COUNT(*), MIN(cPZID), MAX(cPZID) FROM Ap_Detail WHERE cVouchID = 'F902'"_s),
                 u"1|"_s + voucher + u'|' + voucher);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cVouchID = 'F901'"_s).toInt(), 0);
        card->close();
        list->close();
    }
};

QELMAR_TEST_MAIN(TestVoucherRoad)
#include "tst_db_voucherroad.moc"
