#include "../common/enginefixture.h"
#include "../host/hostaccount.h"
#include "zdaccount.h"

#include "host/clsproductfacade.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "vouchers/digestsettings.h"
#include "vouchers/voucherrun.h"
#include "vouchers/writeback.h"
#include "workbenchui/frmdigset.h"
#include "workbenchui/frmpz.h"
#include "workbenchui/frmpzcx1.h"
#include "workbenchui/frmzd1.h"
#include "workbenchui/frmzdcx.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

// The voucher workbench, its condition dialog, the digest settings and the
// voucher list offscreen in a logged-in session, over two posted invoices.
class TestWorkbench : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }
    QString scalar(const QString &sql) { return db().Scalar(sql).toString(); }

    static QStringList shownTexts()
    {
        QStringList texts;
        for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
            texts << m.text;
        return texts;
    }

    // The voucher window of a run: every voucher saved, one after another.
    static void saveEveryVoucher()
    {
        ModalSeam::queueDialog([](QDialog &dialog) {
            for (int i = 0; i < 10; ++i) {
                QTest::keyClick(&dialog, Qt::Key_F6);
                QTest::keyClick(&dialog, Qt::Key_PageDown);
            }
            return int(QDialog::Accepted);
        });
    }

    frmZD1 *openWorkbench()
    {
        frmZdCX dialog;
        if (!dialog.cmdOk_Click())
            return nullptr;
        return frmZD1::instance(false);
    }

    // Both invoices' vouchers made, voucher number `posted` posted, and the
    // voucher list opened on them; null when a step failed.
    frmPZCX1 *voucherListWithPosted(int posted)
    {
        frmZD1 *bench = openWorkbench();
        if (!bench)
            return nullptr;
        bench->ButtonClick(u"All"_s);
        saveEveryVoucher();
        bench->ButtonClick(u"ZD"_s);
        delete bench;
        db().Execute(u"UPDATE GL_accvouch SET ibook = 1, cbook = '王五' WHERE ino_id = ?"_s, {posted});
        frmPZ conditions;
        return conditions.cmdOK_Click() ? frmPZCX1::instance(false) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine(HostAccount::password(), u"2026-03-27"_s)));
        ModalSeam::setTestMode(true);
        seedZdAccount(db());
    }

    void init()
    {
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "GL_accvouch", "LockVouch"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        addPostedInvoice(db(), 1, u"P001"_s, "100", QDate(2026, 3, 10));
        addPostedInvoice(db(), 2, u"P002"_s, "250", QDate(2026, 3, 12));
        ModalSeam::reset();
    }

    void cleanup()
    {
        if (frmZD1 *bench = frmZD1::instance(false))
            delete bench;
        if (frmPZCX1 *list = frmPZCX1::instance(false))
            delete list;
    }

    // The kinds: invoices with documents may go together, any other kind
    // alone; the exchange kind takes the local currency; one is always on.
    void kindChoice()
    {
        frmZdCX dialog;
        QListWidget *kinds = dialog.List1;
        QCOMPARE(dialog.checkedEntries(), QList<int>{0});
        kinds->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(dialog.checkedEntries(), (QList<int>{0, 1}));
        kinds->item(3)->setCheckState(Qt::Checked);
        QCOMPARE(dialog.checkedEntries(), QList<int>{3});
        QCOMPARE(dialog.cmbBZ->currentIndex(), 1);
        QVERIFY(!dialog.cmbBZ->isEnabled());
        kinds->item(3)->setCheckState(Qt::Unchecked);
        QCOMPARE(dialog.checkedEntries(), QList<int>{3});
        kinds->item(2)->setCheckState(Qt::Checked);
        QCOMPARE(dialog.cmbBZ->currentIndex(), 0);
        QVERIFY(dialog.cmbBZ->isEnabled());
    }

    // The amount's length and the ranges are refused before anything is listed.
    void conditionRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("15 digits") << "edtAmount1" << "123456789012345" << "输入的数据超过限制，请重新输入";
        QTest::newRow("14 digits and decimals") << "edtAmount2" << "12345678901234.5" << "输入的数据超过限制，请重新输入";
        QTest::newRow("dates inverted") << "edtDate1" << "2026-03-28" << "日期范围输入错误！";
        QTest::newRow("dates inverted, full-width") << "edtDate1" << "２０２６．３．２８" << "日期范围输入错误！";
        QTest::newRow("unknown vendor") << "edtDw" << "无此人" << "供应商非法";
    }

    void conditionRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        frmZdCX dialog;
        dialog.findChild<QLineEdit *>(field)->setText(value);
        QVERIFY(!dialog.cmdOk_Click());
        QCOMPARE(shownTexts(), QStringList{message});
        QVERIFY(!frmZD1::instance(false));
    }

    // The rows, their marks and the checks of making; two marks make two
    // vouchers and their rows leave the list.
    void workbenchMakesVouchers()
    {
        frmZD1 *bench = openWorkbench();
        QVERIFY(bench);
        QCOMPARE(bench->lblTitle->text(), u"采购发票制单"_s);
        QCOMPARE(bench->Label1->text(), u"共 2 条"_s);
        SuperGrid *grid = bench->Grid;
        QCOMPARE(grid->TextMatrix(2, frmZD1::ColNumber), u"P002"_s);
        QCOMPARE(grid->TextMatrix(2, frmZD1::ColAmount), u"250.00"_s);
        QCOMPARE(grid->TextMatrix(1, frmZD1::ColCategory), u"记账凭证"_s);

        bench->ButtonClick(u"ZD"_s);
        QCOMPARE(shownTexts(), QStringList{u"请选择要制单的单据！"_s});

        bench->ButtonClick(u"Add"_s);
        QCOMPARE(grid->TextMatrix(2, frmZD1::ColMark), u"1"_s);
        bench->ButtonClick(u"All"_s);
        QCOMPARE(grid->TextMatrix(1, frmZD1::ColMark) + grid->TextMatrix(2, frmZD1::ColMark), u"12"_s);
        ModalSeam::reset();
        bench->txtDate->setText(u"2026-03-11"_s);
        bench->ButtonClick(u"ZD"_s);
        QCOMPARE(shownTexts(), QStringList{u"制单日期不能小于单据日期！"_s});
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM GL_accvouch"_s), u"0"_s);

        // No voucher outside the account year or in a month the general
        // ledger has closed.
        ModalSeam::reset();
        bench->txtDate->setText(u"2027-01-05"_s);
        bench->ButtonClick(u"ZD"_s);
        if (db().Execute(u"UPDATE GL_mend SET bFlag = 1 WHERE iPeriod = 3"_s) == 0)
            db().Execute(u"INSERT INTO GL_mend (iPeriod, bFlag) VALUES (3, 1)"_s);
        bench->txtDate->setText(u"2026-03-12"_s);
        bench->ButtonClick(u"ZD"_s);
        db().Execute(u"UPDATE GL_mend SET bFlag = 0 WHERE iPeriod = 3"_s);
        QCOMPARE(shownTexts(), (QStringList{VoucherText::DateOutsideYear.arg(u"2027-01-05"_s).arg(2026),
                                            VoucherText::DateInClosedMonth.arg(u"2026-03-12"_s).arg(3)}));
        QCOMPARE(ModalSeam::shownDialogs(), QStringList());
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM GL_accvouch"_s), u"0"_s);

        ModalSeam::reset();
        bench->txtDate->setText(u"2026-03-12"_s);
        saveEveryVoucher();
        bench->ButtonClick(u"ZD"_s);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"ZzPzVoucher"_s});
        QCOMPARE(bench->dataRows(), 0);
        QCOMPARE(bench->Label1->text(), u"共 0 条"_s);
        QCOMPARE(scalar(u"SELECT COUNT(DISTINCT coutno_id) || '/' || COUNT(DISTINCT ino_id) FROM GL_accvouch"_s), u"2/2"_s);
        for (KdReader r = db().Query(u"SELECT SUM(md) AS md, SUM(mc) AS mc FROM GL_accvouch GROUP BY coutno_id"_s); r.Next();)
            QCOMPARE(r.Amount(u"md"_s), r.Amount(u"mc"_s));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cPZID IS NULL"_s), u"0"_s);
        // Listed as invoices ("PU"), the lines are payables lines.
        QCOMPARE(scalar(u"SELECT MIN(coutsign) || MAX(coutsign) FROM GL_accvouch"_s), u"APAP"_s);
    }

    // A double-click gives a row a group of its own past the largest mark;
    // another category rewrites every row's category.
    void marksAndCategory()
    {
        frmZD1 *bench = openWorkbench();
        QVERIFY(bench);
        bench->Grid->SetTextMatrix(1, frmZD1::ColMark, u"7"_s);
        emit bench->Grid->DblClick(2, 3);
        QCOMPARE(bench->Grid->TextMatrix(2, frmZD1::ColMark), u"8"_s);
        emit bench->Grid->DblClick(1, 3);
        QCOMPARE(bench->Grid->TextMatrix(1, frmZD1::ColMark), QString());
        bench->cboSign->setCurrentIndex(1);
        emit bench->cboSign->activated(1);
        QCOMPARE(bench->Grid->TextMatrix(2, frmZD1::ColCategory), u"付款凭证"_s);
    }

    // The digest settings open at the workbench's kind; Up and Save store
    // the new order.
    void digestUpAndSave()
    {
        frmDigset dialog(u"HX"_s);
        QCOMPARE(dialog.TreeView1->currentItem()->text(0), u"核销制单"_s);
        QCOMPARE(dialog.kind(), 2);
        const QString first = dialog.Grid->TextMatrix(1, 0);
        const QString second = dialog.Grid->TextMatrix(2, 0);
        dialog.Grid->SetRow(2);
        dialog.ButtonClick(u"Up"_s);
        dialog.ButtonClick(u"Save"_s);
        QCOMPARE(db().Scalar(u"SELECT cItem FROM Ap_DigSet WHERE cFlag = 'AP' AND iZdType = 2 AND Id = 1"_s).toString(), second);
        QCOMPARE(db().Scalar(u"SELECT cItem FROM Ap_DigSet WHERE cFlag = 'AP' AND iZdType = 2 AND Id = 2"_s).toString(), first);
        dialog.Grid->SetRow(2);
        dialog.ButtonClick(u"Up"_s);
        dialog.ButtonClick(u"Save"_s);
        QCOMPARE(db().Scalar(u"SELECT cItem FROM Ap_DigSet WHERE cFlag = 'AP' AND iZdType = 2 AND Id = 1"_s).toString(), first);
    }

    // A's window is open when B ticks 单据日期 and saves: A only moves the
    // second item up and saves, and B's tick stays, shown in A's list
    // again. B then moves the items A moves next: A's save is refused by
    // the item's name and A's list stays as A arranged it.
    void digestSaveKeepsAnotherClerksChange()
    {
        db().Execute(u"UPDATE Ap_DigSet SET bSelect = 0 WHERE cFlag = 'AP' AND iZdType = 2"_s);
        frmDigset dialog(u"HX"_s);
        const auto column = [&](int col) {
            QStringList texts;
            for (int row = 1; row < dialog.Grid->Rows(); ++row)
                texts << dialog.Grid->TextMatrix(row, col);
            return texts;
        };
        const QStringList items = column(0);
        const qsizetype date = items.indexOf(u"单据日期"_s);
        QVERIFY(date > 1);
        EngineSession clerkB(m_account.systemConnectString(), m_account.accountConnectString(), u"李四"_s);
        DigestSettings readB = LoadDigestSettings(clerkB.ctx, 2);
        QVector<DigestSetting> byB = readB.items;
        byB[date].selected = true;
        QCOMPARE(SaveDigestSettings(clerkB.ctx, readB, byB), QString());

        ModalSeam::reset();
        dialog.Grid->SetRow(2);
        dialog.ButtonClick(u"Up"_s);
        dialog.ButtonClick(u"Save"_s);
        QCOMPARE(shownTexts(), QStringList());
        QStringList expected = items;
        expected.swapItemsAt(0, 1);
        QCOMPARE(column(0), expected);
        QCOMPARE(column(1).at(date), u"Y"_s);
        QCOMPARE(db().Scalar(u"SELECT bSelect FROM Ap_DigSet WHERE cFlag = 'AP' AND iZdType = 2 AND cItem = ?"_s,
                             {items.at(date)}).toInt(), 1);

        readB = LoadDigestSettings(clerkB.ctx, 2);
        byB = readB.items;
        std::swap(byB[2], byB[3]);
        QCOMPARE(SaveDigestSettings(clerkB.ctx, readB, byB), QString());
        dialog.Grid->SetRow(4);
        dialog.ButtonClick(u"Up"_s);
        const QStringList arranged = column(0);
        dialog.ButtonClick(u"Save"_s);
        QCOMPARE(shownTexts(), QStringList{ShownRows::changedText(u"摘要项“%1”"_s.arg(arranged.at(2)))});
        QCOMPARE(column(0), arranged);
        QCOMPARE(LoadDigestSettings(clerkB.ctx, 2).items.at(2).cItem, byB.at(2).cItem);
        QCOMPARE(LoadDigestSettings(clerkB.ctx, 2).items.at(3).cItem, byB.at(3).cItem);
    }

    // The voucher list: a posted voucher refuses deletion, an unposted one
    // reversal; the unposted one is deleted, the posted one reversed.
    void voucherListActions()
    {
        frmPZCX1 *list = voucherListWithPosted(1);
        QVERIFY(list);
        QCOMPARE(list->lblNum->text(), u"凭证总数：2 张"_s);
        QCOMPARE(list->SpGrid->TextMatrix(1, frmPZCX1::ColState), u"已记账"_s);

        ModalSeam::reset();
        list->SpGrid->SetRow(1);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        list->ButtonClick(u"delete"_s);
        list->SpGrid->SetRow(2);
        list->ButtonClick(u"hc"_s);
        QCOMPARE(shownTexts(), (QStringList{u"确定要删除此凭证吗"_s, u"此凭证已记账,不能删除"_s,
                                            u"未记账凭证不能执行冲销功能！"_s}));
        QCOMPARE(ModalSeam::shownMessages().at(1).style & 0x70, 64);

        ModalSeam::queueAnswer(ModalSeam::Yes);
        list->ButtonClick(u"delete"_s);
        QCOMPARE(list->lblNum->text(), u"1 张"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cPZID IS NOT NULL"_s), u"1"_s);

        ModalSeam::reset();
        list->SpGrid->SetRow(1);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        saveEveryVoucher();
        list->ButtonClick(u"hc"_s);
        QCOMPARE(shownTexts(), QStringList{u"确定要冲销凭证[记-0001]吗"_s});
        QCOMPARE(list->lblNum->text(), u"0 张"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cPZID IS NOT NULL"_s), u"0"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM LockVouch"_s), u"0"_s);
    }

    // A's change window is open on the list's unposted voucher. B's change
    // of it is refused naming A, and B then audits it in the general
    // ledger: A's save is refused with the system's message, A's typed
    // summary is not written, B's audit stays, and the lock goes with A's
    // window.
    void voucherChangeAgainstAnotherClerk()
    {
        frmPZCX1 *list = voucherListWithPosted(2);
        QVERIFY(list);
        const QString clue = list->SpGrid->TextMatrix(1, frmPZCX1::ColClue);
        const QString id = clue.mid(clue.lastIndexOf(u',') + 1);
        const auto digest = [&](int line) {
            return db().Scalar(u"SELECT cDigest FROM GL_accvouch WHERE coutno_id = ? AND inid = ?"_s, {id, line}).toString();
        };
        const QString first = digest(1), second = digest(2);
        EngineSession clerkB(m_account.systemConnectString(), m_account.accountConnectString(), u"李四"_s);
        struct ClerkWindow : VoucherWindow
        {
            int opened = 0;
            void ShowVoucher(VoucherHost &host, int, const QString &voucher) override
            {
                ++opened;
                GlVoucher v = LoadGlVoucherToChange(host.context(), voucher);
                v.lines[0].insert(u"cdigest"_s, u"B改"_s);
                host.SaveVoucher(v);
            }
        } windowB;
        bool grantedB = true;
        QStringList toldB;
        ModalSeam::reset();
        ModalSeam::queueDialog([&](QDialog &dialog) {
            grantedB = ModifyPz(clerkB.ctx, id, windowB);
            for (const EngineMessage &m : clerkB.ctx.messages.takeAll())
                toldB << m.text;
            clerkB.account.Execute(u"UPDATE GL_accvouch SET cCheck = '李四' WHERE coutno_id = ?"_s, {id});
            dialog.findChild<QTableWidget *>(u"grdLines"_s)->item(1, 0)->setText(u"A改"_s);
            QTest::keyClick(&dialog, Qt::Key_F6);
            return int(QDialog::Rejected);
        });
        list->SpGrid->SetRow(1);
        list->ButtonClick(u"update"_s);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"ZzPzVoucher"_s});
        QVERIFY(!grantedB);
        QCOMPARE(windowB.opened, 0);
        QCOMPARE(toldB.size(), 1);
        QVERIFY2(toldB.first().startsWith(u"此凭证正被其他用户使用，请稍候再试！"_s), qPrintable(toldB.first()));
        QCOMPARE(shownTexts(), QStringList{u"此凭证已审核，不能修改"_s});
        QCOMPARE(digest(1), first);
        QCOMPARE(digest(2), second);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM GL_accvouch WHERE coutno_id = ? AND cCheck IS NULL"_s, {id}).toInt(), 0);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM LockVouch"_s), u"0"_s);
    }

    // The questions of deletion and reversal wait with no lock held:
    // another clerk may use the voucher meanwhile. Declined, nothing changes.
    void questionsWaitWithoutTheVouchersLock()
    {
        frmPZCX1 *list = voucherListWithPosted(1);
        QVERIFY(list);
        ModalSeam::reset();
        QStringList locksWhileAsked;
        const auto countLocks = [&] { locksWhileAsked << scalar(u"SELECT COUNT(*) FROM LockVouch"_s); };
        ModalSeam::queueAnswer(ModalSeam::No, countLocks);
        list->SpGrid->SetRow(2);
        list->ButtonClick(u"delete"_s);
        ModalSeam::queueAnswer(ModalSeam::No, countLocks);
        list->SpGrid->SetRow(1);
        list->ButtonClick(u"hc"_s);
        QCOMPARE(shownTexts(), (QStringList{u"确定要删除此凭证吗"_s, u"确定要冲销凭证[记-0001]吗"_s}));
        QCOMPARE(locksWhileAsked, (QStringList{u"0"_s, u"0"_s}));
        QCOMPARE(list->lblNum->text(), u"凭证总数：2 张"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM LockVouch"_s), u"0"_s);
    }

    // Who may not make vouchers is told so before any question, and the
    // voucher stays.
    void deleteAndReverseCheckTheRightFirst()
    {
        frmPZCX1 *list = voucherListWithPosted(2);
        QVERIFY(list);
        ModalSeam::reset();
        m_account.setRight(u"AP0402"_s, false);
        list->SpGrid->SetRow(1);
        list->ButtonClick(u"delete"_s);
        list->SpGrid->SetRow(2);
        list->ButtonClick(u"hc"_s);
        m_account.setRight(u"AP0402"_s, true);
        QCOMPARE(ModalSeam::shownMessages().size(), 2);
        QVERIFY(ModalSeam::shownMessages().at(0).text.startsWith(u"您没有执行["_s));
        QCOMPARE(ModalSeam::shownMessages().at(1).text, ModalSeam::shownMessages().at(0).text);
        QCOMPARE(scalar(u"SELECT COUNT(DISTINCT coutno_id) FROM GL_accvouch"_s), u"2"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM LockVouch"_s), u"0"_s);
    }

    // An operation another user undid after the list was read: making its
    // voucher says so, makes nothing and reads the list again.
    void undoneOperationIsNamedAndLeavesTheList()
    {
        frmZD1 *bench = openWorkbench();
        QVERIFY(bench);
        QCOMPARE(bench->dataRows(), 2);
        const QString gone = bench->Grid->TextMatrix(2, frmZD1::ColCancelNo);
        db().Execute(u"DELETE FROM Ap_Detail WHERE cCancelNo = ?"_s, {gone});
        bench->ButtonClick(u"All"_s);
        bench->txtDate->setText(u"2026-03-27"_s);
        bench->ButtonClick(u"ZD"_s);
        QCOMPARE(shownTexts(), QStringList{VoucherText::OperationGone.arg(gone)});
        QCOMPARE(ModalSeam::shownDialogs(), QStringList());
        QCOMPARE(bench->dataRows(), 1);
        QCOMPARE(bench->Label1->text(), u"共 1 条"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM GL_accvouch"_s), u"0"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM LockVouch"_s), u"0"_s);
    }

    // A kind is ticked by a click on its box or on its text; the rule that
    // makes the kinds exclude each other is shown beside them.
    void kindsTickByMouse()
    {
        frmZdCX dialog;
        dialog.show();
        QListWidget *kinds = dialog.List1;
        const QRect text = kinds->visualItemRect(kinds->item(2));
        QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, text.center());
        QCOMPARE(dialog.checkedEntries(), QList<int>{2});
        QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(kinds->item(0)).center());
        QCOMPARE(dialog.checkedEntries(), QList<int>{0});
        QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(kinds->item(1)).center());
        QCOMPARE(dialog.checkedEntries(), (QList<int>{0, 1}));
        QVERIFY(dialog.findChild<QLabel *>(u"lblKindRule"_s)->isVisible());
    }
};

QELMAR_TEST_MAIN(TestWorkbench)
#include "tst_db_workbench.moc"
