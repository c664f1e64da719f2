// Payment selection as a user does it, by keys from the shell's tree: the
// vendors ticked in the conditions, every document taken, a settlement
// style given per vendor, the payments generated; and a split payment made
// from the settlement form.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/enginecontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "settlementui/frmjsd.h"
#include "settlementui/frmfilter.h"
#include "settlementui/frmselectpay.h"
#include "shellwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

class TestPaySelectRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }
    QString rows(const QString &sql) { return db().OpenRecordset(sql, {})->GetString(u"|"_s); }

    void postDocument(const QString &vendor, const QString &id, const char *amount, int day)
    {
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag, cDigest)"
                     " VALUES (?, 'P0', ?, ?, ?, '人民币', 1, 0, ?, ?, 0, ?, ?, 0, 'AP', '其他应付')"_s,
                     {u"P0"_s + id, id, QDate(2026, 3, day), vendor, mv(amount), mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        QString err;
        QVERIFY2(!PostApVouch(ctx, u"P0"_s, id, false, &err).isEmpty(), qPrintable(err));
    }

    QWidget *run(const QString &item)
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        if (!tree || !downToItem(tree, item))
            return nullptr;
        press(Qt::Key_Return);
        return QApplication::focusWidget();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲'),"
                     " ('V02', '乙公司', '乙'), ('V03', '丙公司', '丙')"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"_s);
        postDocument(u"V01"_s, u"D1"_s, "400", 2);
        postDocument(u"V02"_s, u"D2"_s, "250", 3);
        postDocument(u"V03"_s, u"D3"_s, "90", 4);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    void init() { ModalSeam::reset(); }

    void payTwoVendors()
    {
        // The conditions: V01 and V02 ticked with Space, confirmed.
        answerByKeys([](QDialog &) {
            auto *vendors = qobject_cast<QListWidget *>(QApplication::focusWidget());
            QVERIFY(vendors);
            press(Qt::Key_Space);
            press(Qt::Key_Down);
            press(Qt::Key_Space);
            QVERIFY(tabUntil(u"cmdSure"_s));
            press(Qt::Key_Space);
        });
        run(u"选择付款"_s);
        auto *list = shownWindow<frmSelectPay>("frmSelectPay");
        QVERIFY(list);
        QVERIFY(activate(list));
        QCOMPARE(list->sGrid->Rows(), 3);
        QCOMPARE(list->sGrid->TextMatrix(1, 2), u"D1"_s);
        QCOMPARE(list->sGrid->TextMatrix(2, 2), u"D2"_s);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch WHERE cVouchType = '91'"_s).toInt(), 2);

        // Every document taken (Alt+A), then confirmed (Alt+S): a settlement
        // style chosen per vendor from its list, and generated; the clerk is
        // told how many payments were made, for how much.
        list->sGrid->setFocus();
        press(Qt::Key_A, Qt::AltModifier);
        QCOMPARE(list->txtSum->text(), u"650.00"_s);
        answerByKeys([](QDialog &) {
            for (int row = 0; row < 2; ++row) {
                press(Qt::Key_Space);           // the style's list opens
                press(Qt::Key_Down);
                press(Qt::Key_Return);
                if (row == 0)
                    press(Qt::Key_Down);
            }
            press(Qt::Key_S, Qt::AltModifier);
        });
        press(Qt::Key_S, Qt::AltModifier);
        QCOMPARE(shownTexts(), QStringList{u"已生成付款单2张，付款金额合计650.00。"_s});
        QCOMPARE(rows(u"SELECT cDwCode, iAmount_f, iRAmount_f, cSSCode FROM Ap_CloseBill ORDER BY cDwCode"_s),
                 u"V01|400.0000|0.0000|1\nV02|250.0000|0.0000|1"_s);
        QCOMPARE(rows(u"SELECT cVouchID, iRAmount FROM Ap_Vouch ORDER BY cVouchID"_s),
                 u"D1|0.0000\nD2|0.0000\nD3|90.0000"_s);
        QCOMPARE(list->sGrid->Rows(), 1);       // nothing of theirs is open now
        list->close();
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }

    // The conditions opened again and every vendor unticked: their locks
    // go, and so does the list, which could otherwise still be paid.
    void untickedVendorsLeaveNoList()
    {
        QVERIFY(activate(m_shell));
        answerByKeys([](QDialog &) {
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            press(Qt::Key_Space);       // V03
            QVERIFY(tabUntil(u"cmdSure"_s));
            press(Qt::Key_Space);
        });
        run(u"选择付款"_s);
        auto *list = shownWindow<frmSelectPay>("frmSelectPay");
        QVERIFY(list);
        QCOMPARE(list->sGrid->Rows(), 2);
        answerByKeys([](QDialog &) {
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            press(Qt::Key_Space);       // V03 unticked
            QVERIFY(tabUntil(u"cmdSure"_s));
            press(Qt::Key_Space);       // refused: no vendor
            QVERIFY(tabUntil(u"cmdCancel"_s));
            press(Qt::Key_Space);
        });
        list->ButtonClick(u"Filter"_s);
        QCOMPARE(shownTexts(), QStringList{u"至少应选择一个供应商！"_s});
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
        QCOMPARE(list->sGrid->Rows(), 1);
        QVERIFY(list->list.rows.isEmpty());
        list->close();
    }

    // A due-date limit typed as input methods type it bounds the list: D3,
    // due on 2026-03-04, stays out of a limit of the day before.
    void typedDueDateLimit()
    {
        QVERIFY(activate(m_shell));
        const auto limited = [](const QString &limit) {
            return [limit](QDialog &dialog) {
                press(Qt::Key_Down);
                press(Qt::Key_Down);
                press(Qt::Key_Space);       // V03
                static_cast<frmFilter &>(dialog).txtArriveDate->setText(limit);
                QVERIFY(tabUntil(u"cmdSure"_s));
                press(Qt::Key_Space);
            };
        };
        answerByKeys(limited(u"２０２６．３．３"_s));
        run(u"选择付款"_s);
        auto *list = shownWindow<frmSelectPay>("frmSelectPay");
        QVERIFY(list);
        QCOMPARE(list->sGrid->Rows(), 1);
        list->close();
        QVERIFY(activate(m_shell));
        answerByKeys(limited(u"２０２６／３／４"_s));
        run(u"选择付款"_s);
        list = shownWindow<frmSelectPay>("frmSelectPay");
        QVERIFY(list);
        QCOMPARE(list->sGrid->Rows(), 2);
        QCOMPARE(list->sGrid->TextMatrix(1, 2), u"D3"_s);
        list->close();
    }
};

QELMAR_TEST_MAIN(TestPaySelectRoad)
#include "tst_db_payselectroad.moc"
