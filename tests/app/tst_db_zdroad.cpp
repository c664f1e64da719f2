// Voucher making and the voucher query as a user reaches them: by keys
// only, from the shell's tree through 制单's conditions to the workbench,
// whose marked rows become vouchers, then through 凭证查询 to the list,
// where one of them is deleted and one reversed in red.
#include "../host/hostaccount.h"
#include "../workbenchui/zdaccount.h"

#include "host/clsproductfacade.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"
#include "workbenchui/frmpzcx1.h"
#include "workbenchui/frmzd1.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

class TestZdRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }
    QString scalar(const QString &sql) { return db().Scalar(sql).toString(); }

    // In a condition dialog: Enter until it confirms, on the voucher-making
    // kinds at once (its OK is the default), through the fields to 确定 and
    // on it in the voucher query's.
    static void confirmByKeys()
    {
        answerByKeys([](QDialog &dialog) { QVERIFY(enterUntil([&dialog] { return dialog.result() == QDialog::Accepted; })); });
    }

    // From the tree's top, by keys: the function `item`, its conditions
    // taken, the window `name` it opens, active.
    template <class Window>
    Window *openFromTree(const QString &item, const char *name)
    {
        ModalSeam::reset();
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        if (!tree || !activate(m_shell))
            return nullptr;
        tree->setFocus();
        press(Qt::Key_Home);
        if (!downToItem(tree, item))
            return nullptr;
        confirmByKeys();
        press(Qt::Key_Return);
        auto *window = shownWindow<Window>(name);
        return window && activate(window) ? window : nullptr;
    }
    frmZD1 *openWorkbench() { return openFromTree<frmZD1>(u"制单"_s, "frmZD1"); }
    frmPZCX1 *openVoucherList() { return openFromTree<frmPZCX1>(u"凭证查询"_s, "frmPZCX1"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine(HostAccount::password(), u"2026-03-27"_s)));
        ModalSeam::setTestMode(true);
        seedZdAccount(db());
        addPostedInvoice(db(), 1, u"P001"_s, "100", QDate(2026, 3, 10));
        addPostedInvoice(db(), 2, u"P002"_s, "250", QDate(2026, 3, 10));
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void makeThenDelete()
    {
        auto *bench = openWorkbench();
        QVERIFY(bench);
        QCOMPARE(bench->Label1->text(), u"共 2 条"_s);

        // Marks typed into the first column: 1 and 2, two vouchers.
        bench->Grid->setFocus();
        QCOMPARE(bench->Grid->Row(), 1);
        type(u"1"_s);
        press(Qt::Key_Return);
        press(Qt::Key_Down);
        type(u"2"_s);
        press(Qt::Key_Return);
        QCOMPARE(bench->Grid->TextMatrix(2, frmZD1::ColMark), u"2"_s);
        answerByKeys([](QDialog &window) {
            QCOMPARE(window.findChild<QLabel *>(u"lblPage"_s)->text(), u"第 1/2 张"_s);
            press(Qt::Key_F6);
            press(Qt::Key_PageDown);
            QCOMPARE(window.findChild<QLabel *>(u"lblPage"_s)->text(), u"第 2/2 张"_s);
            press(Qt::Key_F6);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_F6);
        QCOMPARE(ModalSeam::shownDialogs(), (QStringList{u"frmZdCX"_s, u"ZzPzVoucher"_s}));
        QCOMPARE(bench->Label1->text(), u"共 0 条"_s);
        QCOMPARE(scalar(u"SELECT COUNT(DISTINCT coutno_id) FROM GL_accvouch"_s), u"2"_s);
        QVERIFY(activate(bench));
        press(Qt::Key_Escape);
        QVERIFY(!shownWindow<frmZD1>("frmZD1"));

        // 凭证查询: the list of both; Delete removes the current one.
        auto *list = openVoucherList();
        QVERIFY(list);
        QCOMPARE(list->lblNum->text(), u"凭证总数：2 张"_s);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        press(Qt::Key_Delete);
        QCOMPARE(shownTexts(), QStringList{u"确定要删除此凭证吗"_s});
        QCOMPARE(list->lblNum->text(), u"1 张"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cPZID IS NULL"_s), u"1"_s);
        list->close();
    }

    // The deleted voucher's invoice made again, both vouchers posted; in
    // 凭证查询 Ctrl+H reverses the current one into a red voucher, and a
    // voucher another user reversed after the list was read is refused.
    void reverseThenRefused()
    {
        auto *bench = openWorkbench();
        QVERIFY(bench);
        QCOMPARE(bench->Label1->text(), u"共 1 条"_s);
        bench->Grid->setFocus();
        type(u"1"_s);
        press(Qt::Key_Return);
        answerByKeys([](QDialog &) {
            press(Qt::Key_F6);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_F6);
        QVERIFY(activate(bench));
        press(Qt::Key_Escape);
        // The deleted voucher stays, voided.
        QCOMPARE(scalar(u"SELECT COUNT(DISTINCT coutno_id) FROM GL_accvouch WHERE COALESCE(iflag, 0) <> 1"_s), u"2"_s);
        db().Execute(u"UPDATE GL_accvouch SET ibook = 1, cbook = 'demo' WHERE COALESCE(iflag, 0) <> 1"_s);

        auto *list = openVoucherList();
        QVERIFY(list);
        QCOMPARE(list->lblNum->text(), u"凭证总数：2 张"_s);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        answerByKeys([](QDialog &window) {
            QCOMPARE(window.findChild<QLabel *>(u"lblPage"_s)->text(), u"第 1/1 张"_s);
            press(Qt::Key_F6);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_H, Qt::ControlModifier);
        QVERIFY(shownTexts().value(0).startsWith(u"确定要冲销凭证"_s));
        QCOMPARE(list->lblNum->text(), u"1 张"_s);
        // One red voucher, every line the negative of the reversed one's.
        QCOMPARE(scalar(u"SELECT COUNT(DISTINCT coutno_id) FROM GL_accvouch WHERE cRedOutNo_id IS NOT NULL"_s), u"1"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM GL_accvouch r INNER JOIN GL_accvouch b ON b.coutno_id = r.cRedOutNo_id"
                        " AND b.inid = r.inid AND b.md = -r.md AND b.mc = -r.mc"_s),
                 scalar(u"SELECT COUNT(*) FROM GL_accvouch WHERE cRedOutNo_id IS NULL AND COALESCE(iflag, 0) <> 1"
                        " AND coutno_id NOT IN (SELECT MAX(cPZID) FROM Ap_Detail)"_s));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cPZID IS NULL"_s), u"1"_s);

        // Another user's red voucher of the one left, saved meanwhile.
        const QString left = scalar(u"SELECT MAX(cPZID) FROM Ap_Detail"_s);
        db().Execute(u"INSERT INTO GL_accvouch (coutno_id, csign, ino_id, inid, iperiod, ccode, md, mc, cRedOutNo_id)"
                     " SELECT 'APHCOTHER', csign, 99, inid, iperiod, ccode, -md, -mc, coutno_id FROM GL_accvouch"
                     " WHERE coutno_id = ?"_s,
                     {left});
        const QString lines = scalar(u"SELECT COUNT(*) FROM GL_accvouch"_s);
        ModalSeam::reset();
        QVERIFY(activate(list));
        press(Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(shownTexts(), QStringList{u"此凭证已冲销,不能再次冲销！"_s});
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{});
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM GL_accvouch"_s), lines);
        list->close();
    }
};

QELMAR_TEST_MAIN(TestZdRoad)
#include "tst_db_zdroad.moc"
