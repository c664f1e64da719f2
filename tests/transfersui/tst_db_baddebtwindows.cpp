/*
 * Drives the bad-debt windows of a host session through the facade's menu ids, scripting each
 * modal dialog with ModalSeam queues and reading back the messages it recorded. initTestCase seeds
 * two customers, a provision record of method 1 with 1000.00 opening and remaining, and two posted
 * receivables of C01, RA 300.00 and RB 200.00. Qt Test runs the slots in declaration order on this
 * one database, so figures carry over: the query expects the 120.00 recovery, and the provision
 * slots rewrite Ar_BadPara before they start. init clears the seam's queues and messages, and
 * cleanup closes any list window a slot left open.
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "commonui/pickers.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/undo.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "transfersui/frmbback.h"
#include "transfersui/frmboccur.h"
#include "transfersui/frmbpre.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Gathers the text of every message ModalSeam recorded since the last reset, in the order shown,
// so a slot can compare the whole list or only its last entry.
QStringList texts()
{
    QStringList shown;
    for (const ModalSeam::ShownMessage &message : ModalSeam::shownMessages())
        shown << message.text;
    return shown;
}

// Finds a named descendant, a line edit unless T says otherwise; qFatal ends the whole run when it
// is missing, so a renamed control fails at once instead of as a null pointer.
template <typename T = QLineEdit>
T *child(QWidget &w, const QString &name)
{
    T *found = w.findChild<T *>(name);
    if (!found)
        qFatal("no %s", qPrintable(name));
    return found;
}

// Only visible top-level windows count, so once a list has been closed this returns nullptr even
// if the widget still exists.
QWidget *window(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// Runs the toolbar action named `key` as a click on it would, so the window's own handler does the
// work.
void press(QWidget &w, const QString &key)
{
    child<QToolBar>(w, u"Toolbar1"_s)->findChild<QAction *>(key)->trigger();
}

} // namespace

// The bad-debt windows from their menu ids in a payables session (login
// 2026-03-15): customers' receivables written off, a receipt taken back,
// the provision and the query, each moving the provision record.
class TestBadDebtWindows : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    // The account database that the facade's windows also use, so rows inserted here are what they
    // read.
    KdDatabase &db() { return m_account.account(); }

    // A receivable document of C01 booked on the receivables side.
    void addReceivable(const QString &id, const char *amount)
    {
        // The document goes in fully open, with its remaining amount equal to its amount, on the
        // debit side of the receivables flag.
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag)"
                     " VALUES (?, 'R0', ?, ?, 'C01', '人民币', 1, 1, ?, ?, 0, ?, ?, 0, 'AR')"_s,
                     {u"R0"_s + id, id, QDate(2026, 3, 2), mv(amount), mv(amount), mv(amount), mv(amount)});
        // The posting runs on the side held in gSession.cFlag, so it is switched to AR here; it is
        // restored before the QCOMPARE, because a failing compare returns from this method and
        // would otherwise leave the session on AR.
        const QString side = std::exchange(gSession.cFlag, u"AR"_s);
        EngineContext ctx = SessionEngineContext();
        const QString posted = PostApVouch(ctx, u"R0"_s, id, false);
        gSession.cFlag = side;
        // The posting number is JZ followed by type and id, for example JZR0RA.
        QCOMPARE(posted, u"JZR0"_s + id);
    }

    // The provision balance from the single Ar_BadPara row; every bad-debt step in these slots
    // moves it.
    Money remain() { return db().Scalar(u"SELECT iRemainAmount FROM Ar_BadPara"_s).value<Money>(); }
    Money open(const QString &id)
    {
        return db().Scalar(u"SELECT iRAmount FROM Ap_Vouch WHERE cVouchID = ?"_s, {id}).value<Money>();
    }
    // The locks of type '90' that a write-off run holds on its customer.
    int locks() { return db().Scalar(u"SELECT COUNT(*) FROM LockVouch WHERE cVouchType = '90'"_s).toInt(); }

    // The conditions from the menu, handled by `steps`.
    void occurrence(const std::function<void(QDialog &)> &steps)
    {
        // Queued before CallFunction, so `steps` runs on the conditions dialog it opens; its
        // result becomes the dialog's answer.
        ModalSeam::queueDialog([&](QDialog &dialog) {
            steps(dialog);
            return dialog.result();
        });
        m_facade.CallFunction(u"AP040502"_s, {}, {}, {});
    }

private slots:
    void initTestCase()
    {
        // The option is stored before SetCommandLine so the session logs in with it.
        m_account.addOption(u"AR"_s, u"99"_s, u"dARStartDate"_s, u"2026-01-01"_s);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '甲公司', '甲客'),"
                     " ('C02', '乙公司', '乙客')"_s);
        // Method 1 at a rate of 0.005, with 1000.00 both as opening and as remaining balance.
        db().Execute(u"INSERT INTO Ar_BadPara (iJtStyle, nJtRate, nQcYe, iRemainAmount, cCancelNo, cProcStyle)"
                     " VALUES (1, 0.005, ?, ?, 'HZ0000000001', '9F')"_s,
                     {mv("1000"), mv("1000")});
        // Together 500.00, the total the write-off list shows for C01.
        addReceivable(u"RA"_s, "300");
        addReceivable(u"RB"_s, "200");
    }

    void init() { ModalSeam::reset(); }

    void cleanup()
    {
        // A slot that fails midway can leave its window open; closing it here keeps window() in
        // the next slot from finding a stale one.
        for (const char *name : {"frmBlost", "frmBfind", "frmBdetail", "frmBpre", "frmAge"})
            if (QWidget *w = window(QLatin1String(name)))
                w->close();
        // Lets the close handlers run, among them the write-off list releasing its customer lock.
        QApplication::processEvents();
    }

    // The date is checked before anything is read; an empty balance bound
    // stays open; the run holds the customer until the list closes. A full
    // row goes, a part stays; the provision falls by what was written off
    // and an undo gives everything back.
    void occurrenceWritesOff()
    {
        const Money before = remain();
        occurrence([](QDialog &d) {
            auto &f = static_cast<frmBoccur &>(d);
            // 03-16 is after the login date 03-15, so the first OK is refused with the date
            // message before the customer is looked at.
            child(d, u"Edit1(1)"_s)->setText(u"2026-03-16"_s);
            child(d, u"Edit1(0)"_s)->setText(u"C01"_s);
            f.cmdOk_Click();
            child(d, u"Edit1(1)"_s)->setText(u"2026-03-10"_s);
            child(d, u"txtye2"_s)->setFocus();
            // An empty balance bound is left empty after editing, so the search has no upper
            // limit.
            emit child(d, u"txtye2"_s)->editingFinished();
            QCOMPARE(child(d, u"txtye2"_s)->text(), QString());
            f.cmdOk_Click();
        });
        QCOMPARE(texts(), QStringList{u"发生日期大于本会计日"_s});
        auto *list = static_cast<frmBlost *>(window(u"frmBlost"_s));
        QVERIFY(list);
        QCOMPARE(locks(), 1);
        auto *grid = child<SuperGrid>(*list, u"SuperGrid1"_s);
        // A header, RA, RB and the total row at index 3.
        QCOMPARE(grid->Rows(), 4);
        QCOMPARE(grid->TextMatrix(3, 0), u"合  计"_s);

        // Nothing chosen; then RA whole and 50.00 of RB.
        press(*list, u"ok"_s);
        QCOMPARE(texts().last(), u"请您先选择坏账发生的单据"_s);
        press(*list, u"all"_s);
        // "all" fills column 10 with each full balance: 300.00 + 200.00 = 500.00.
        QCOMPARE(grid->TextMatrix(3, 10), u"500.00"_s);
        QString typed = u"200.01"_s;
        int cancel = 0;
        // Row 2 is RB with 200.00 open, so 200.01 is refused through `cancel`.
        emit grid->CellCheck(typed, cancel, 2, 10);
        QCOMPARE(cancel, 1);
        QCOMPARE(texts().last(), u"本次发生坏账金额应小于等于余额"_s);
        typed = u"50"_s;
        cancel = 0;
        emit grid->CellCheck(typed, cancel, 2, 10);
        QCOMPARE(cancel, 0);
        // 300.00 for RA plus 50.00 typed for RB gives a total of 350.00.
        QCOMPARE(grid->TextMatrix(3, 10), u"350.00"_s);
        // The answer No to the voucher prompt books the write-off without making a voucher.
        ModalSeam::queueAnswer(ModalSeam::No);
        press(*list, u"ok"_s);
        QCOMPARE(texts().last(), u"是否立即制单"_s);
        // RA, written off whole, leaves the list; RB moves up to row 1 with 200.00 − 50.00 =
        // 150.00 left.
        QCOMPARE(grid->Rows(), 3);
        QCOMPARE(grid->TextMatrix(1, 4) + u" "_s + grid->TextMatrix(1, 7), u"RB 150.00"_s);
        QCOMPARE(open(u"RA"_s), Money());
        QCOMPARE(open(u"RB"_s), m("150"));
        // The provision falls from 1000.00 to 650.00.
        QCOMPARE(remain(), before - m("350"));

        list->close();
        QApplication::processEvents();
        QCOMPARE(locks(), 0);
        EngineContext ctx = SessionEngineContext();
        // Undoes the latest process of style 9G, which restores both the provision and RA's open
        // amount.
        const QString no = db().Scalar(u"SELECT MAX(cCancelNo) FROM Ap_Detail WHERE cProcStyle = '9G'"_s).toString();
        QVERIFY(UndoProcess(ctx, u"9G"_s, no));
        QCOMPARE(remain(), before);
        QCOMPARE(open(u"RA"_s), m("300"));
    }

    // The same customer typed another way keeps the run's lock; another
    // user's lock refuses the search and puts the held text back.
    void lockFollowsTheCustomer()
    {
        occurrence([](QDialog &d) {
            child(d, u"Edit1(0)"_s)->setText(u"C01"_s);
            static_cast<frmBoccur &>(d).cmdOk_Click();
        });
        auto *list = window(u"frmBlost"_s);
        QVERIFY(list);
        // Another user holds C02, the lock a later search must run into.
        db().Execute(u"INSERT INTO LockVouch (cVouchType, ID, cauth, cUser, cWorkStation) VALUES ('90', 'C02', 'AR坏账',"
                     " '李四', 'PC2')"_s);
        QString kept;
        ModalSeam::queueDialog([&](QDialog &d) {
            // 甲公司 is C01's name, so this search keeps the run's own lock and shows no message.
            child(d, u"Edit1(0)"_s)->setText(u"甲公司"_s);
            static_cast<frmBoccur &>(d).cmdOk_Click();
            return d.result();
        });
        press(*list, u"find"_s);
        ModalSeam::queueDialog([&](QDialog &d) {
            child(d, u"Edit1(0)"_s)->setText(u"C02"_s);
            static_cast<frmBoccur &>(d).cmdOk_Click();
            // After the refusal the customer field is read back; it holds the earlier text again,
            // not C02.
            kept = child(d, u"Edit1(0)"_s)->text();
            return d.result();
        });
        press(*list, u"find"_s);
        QCOMPARE(texts(), QStringList{u"C02被其他用户锁定（李四：坏账）"_s});
        QCOMPARE(kept, u"甲公司"_s);
        db().Execute(u"DELETE FROM LockVouch WHERE ID = 'C02'"_s);
        list->close();
        QApplication::processEvents();
        QCOMPARE(locks(), 0);
    }

    // The picker offers the customer's receipts and fills number and
    // amount; the recovery raises the provision by the receipt.
    void recoveryTakesAReceipt()
    {
        // An open receipt of 120.00 for C01, the one the picker must offer.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cexch_name,"
                     " iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag, iPayForOther)"
                     " VALUES ('48', 'SK1', 'AR', ?, 3, 'C01', '人民币', 1, ?, ?, ?, ?, 0, 0, 0)"_s,
                     {QDate(2026, 3, 5), mv("120"), mv("120"), mv("120"), mv("120")});
        const Money before = remain();
        QStringList picked;
        ModalSeam::queueDialog([&](QDialog &d) {
            auto &f = static_cast<frmBback &>(d);
            child(d, u"Edit1(0)"_s)->setText(u"C01"_s);
            // Queued inside the recovery dialog's steps because the picker opens only when
            // cmdJsd_Click runs.
            ModalSeam::queueDialog([&](QDialog &picker) {
                picked << picker.windowTitle() << static_cast<frmKmRef &>(picker).Grid()->TextMatrix(1, 0);
                static_cast<frmKmRef &>(picker).Command1_Click();
                return picker.result();
            });
            f.cmdJsd_Click();
            picked << child(d, u"Edit1(5)"_s)->text() << child(d, u"Edit1(2)"_s)->text()
                   << QString::number(child(d, u"Edit1(0)"_s)->isEnabled());
            // Three tries: 03-16 lies after the business date; 119.99 differs from the 120.00
            // receipt; 120.00 on 03-15 is booked.
            child(d, u"Edit1(1)"_s)->setText(u"2026-03-16"_s);
            f.cmdOk_Click();
            child(d, u"Edit1(2)"_s)->setText(u"119.99"_s);
            child(d, u"Edit1(1)"_s)->setText(u"2026-03-15"_s);
            f.cmdOk_Click();
            child(d, u"Edit1(2)"_s)->setText(u"120.00"_s);
            ModalSeam::queueAnswer(ModalSeam::No);
            f.cmdOk_Click();
            return d.result();
        });
        m_facade.CallFunction(u"AP040503"_s, {}, {}, {});
        QCOMPARE(picked, (QStringList{u"收款单参照"_s, u"SK1"_s, u"SK1"_s, u"120.00"_s, u"0"_s}));
        QCOMPARE(texts(), (QStringList{u"收回日期应小于当前业务日期"_s, u"结算单金额不等于收回金额"_s, u"是否立即制单"_s}));
        QCOMPARE(remain(), before + m("120"));
        // The recovery uses up the receipt, whose remaining amount becomes zero.
        QCOMPARE(db().Scalar(u"SELECT iRAmount FROM Ap_CloseBill WHERE cVouchID = 'SK1'"_s).value<Money>(), Money());
    }

    // The summary and the detail list what was written off and recovered.
    void queryShowsTheProvision()
    {
        // A provision amount of 80.00 for the summary's second column.
        db().Execute(u"UPDATE Ar_BadPara SET iJtAmount = ?"_s, {mv("80")});
        m_facade.CallFunction(u"AP040504"_s, {}, {}, {});
        QWidget *find = window(u"frmBfind"_s);
        QVERIFY(find);
        auto *grid = child<SuperGrid>(*find, u"SuperGrid1"_s);
        QStringList row;
        for (int c = 0; c < 5; ++c)
            row << grid->TextMatrix(1, c);
        // Write-offs show 0.00 because the earlier write-off was undone; 120.00 is the recovery of
        // the previous slot.
        QCOMPARE(row, (QStringList{u"1,000.00"_s, u"80.00"_s, u"0.00"_s, u"120.00"_s, remain().toGroupedString(2)}));
        press(*find, u"detail"_s);
        QWidget *detail = window(u"frmBdetail"_s);
        QVERIFY(detail);
        auto *lines = child<SuperGrid>(*detail, u"SuperGrid1"_s);
        QCOMPARE(lines->TextMatrix(1, 1) + u" "_s + lines->TextMatrix(1, 2) + u" "_s + lines->TextMatrix(1, 4),
                 u"甲公司 坏账收回 120.00"_s);
    }

    // Method 1: 0.5 % of the receivables against the balance; a change
    // below the balance is booked too and lowers it.
    void provisionByBalance()
    {
        // A balance of 1200.00 and no provision date, so the window opens ready to provide.
        db().Execute(u"UPDATE Ar_BadPara SET iRemainAmount = ?, dJtDate = NULL"_s, {mv("1200")});
        m_facade.CallFunction(u"AP040501"_s, {}, {}, {});
        QWidget *form = window(u"frmBpre"_s);
        QVERIFY(form);
        auto *grid = child<SuperGrid>(*form, u"SuperGrid1"_s);
        QString base = u"200000"_s;
        int cancel = 0;
        // 0.5 % of 200,000.00 is 1,000.00; against a balance of 1,200.00 the change is −200.00.
        emit grid->CellCheck(base, cancel, 1, 0);
        QStringList row;
        for (int c = 0; c < 5; ++c)
            row << (c == 0 ? base : grid->TextMatrix(1, c));
        QCOMPARE(row, (QStringList{u"200,000.00"_s, u"0.500%"_s, u"1,000.00"_s, u"1,200.00"_s, u"-200.00"_s}));
        // The checked and formatted base is written back into the cell before booking.
        grid->SetTextMatrix(1, 0, base);
        ModalSeam::queueAnswer(ModalSeam::No);
        press(*form, u"jz"_s);
        QCOMPARE(texts(), QStringList{u"是否立即制单"_s});
        // A negative change is booked as well, lowering the balance to the 1000.00 computed.
        QCOMPARE(remain(), m("1000"));
        QVERIFY(db().Scalar(u"SELECT dJtDate FROM Ar_BadPara"_s).isValid());
    }

    // Method 3: each interval's overdue receivables; the open last one takes
    // everything older than the one before it.
    void provisionByAging()
    {
        // Method 3 is selected through this option and put back to 1 at the end of the slot.
        m_account.setOption(u"AP"_s, u"iBadAccDeal"_s, u"3"_s);
        db().Execute(u"UPDATE Ar_BadPara SET iJtStyle = 3, iRemainAmount = 0, dJtDate = NULL"_s);
        // An interval of up to 10 days at 1 % and an open last interval above that at 10 %.
        db().Execute(u"INSERT INTO Ar_BadAge (cNum, iCount, cDays, iRate) VALUES ('01', 10, '0-10', 1),"
                     " ('02', 0, '11以上', 10)"_s);
        m_facade.CallFunction(u"AP040501"_s, {}, {}, {});
        QWidget *form = window(u"frmAge"_s);
        QVERIFY(form);
        auto *grid = child<SuperGrid>(*form, u"SuperGrid1"_s);
        // RA and RB, booked on 03-02, are 13 days old at the login date.
        QCOMPARE(grid->TextMatrix(1, 3) + u"|"_s + grid->TextMatrix(2, 3) + u"|"_s + grid->TextMatrix(2, 4),
                 u"0.00|500.00|50.00"_s);
        // 500.00 at 10 % gives the provision of 50.00.
        QCOMPARE(child(*form, u"Edit2"_s)->text(), u"50.00"_s);
        m_account.setOption(u"AP"_s, u"iBadAccDeal"_s, u"1"_s);
    }

    // Another clerk books a bad debt while the provision window shows the
    // balance: 确认 is refused naming the balance, nothing is booked, and
    // the window shows the figures as stored now; confirmed then, the
    // provision is made on them.
    void provisionOnAMovedBalance()
    {
        db().Execute(u"UPDATE Ar_BadPara SET iJtStyle = 1, iRemainAmount = ?, dJtDate = NULL"_s, {mv("1200")});
        // RC adds 400.00 to the receivables the provision is computed on.
        addReceivable(u"RC"_s, "400");
        m_facade.CallFunction(u"AP040501"_s, {}, {}, {});
        QWidget *form = window(u"frmBpre"_s);
        QVERIFY(form);
        auto *grid = child<SuperGrid>(*form, u"SuperGrid1"_s);
        QCOMPARE(grid->TextMatrix(1, 3), u"1,200.00"_s);
        // The base shown is grouped with commas, removed before parsing.
        const Money base = Money::fromString(grid->TextMatrix(1, 0).remove(u','));

        // A second session as another user on the receivables side writes off 300.00 of RC,
        // lowering the stored balance from 1200.00 to 900.00.
        EngineSession other(m_account.systemConnectString(), m_account.accountConnectString(), u"李四"_s, u"AR"_s);
        other.values.iYear = HostAccount::Year;
        other.values.dLoginDate = QDate(2026, 3, 15);
        clsHzfs debt;
        debt.cCustCode = u"C01"_s;
        debt.dDate = other.values.dLoginDate;
        clsDJ dj(u"AR"_s, u"R0"_s, u"RC"_s);
        dj.cDwCode = u"C01"_s;
        dj.iAmount = dj.iAmount_f = m("300");
        debt.CDJs.Add(dj);
        QVERIFY2(!PostBadDebtOccur(other.ctx, debt).isEmpty(), qPrintable(other.ctx.messages.lastText()));
        QCOMPARE(remain(), m("900"));

        press(*form, u"jz"_s);
        // The window compares its balance with the stored one, refuses and books nothing.
        QCOMPARE(texts(), QStringList{u"坏账准备余额已发生变化，请重新计算"_s});
        QCOMPARE(remain(), m("900"));
        QVERIFY(db().Scalar(u"SELECT dJtDate FROM Ar_BadPara"_s).isNull());
        QCOMPARE(window(u"frmBpre"_s), form);
        const Money now = base - m("300");
        // The refreshed base is 300.00 lower; the provision is 0.5 % of it, rounded to cents.
        const Money provision = Money::fromDouble(now.toDouble() * 0.005).rounded(2);
        QCOMPARE(grid->TextMatrix(1, 0), now.toGroupedString());
        QCOMPARE(grid->TextMatrix(1, 3), u"900.00"_s);
        QCOMPARE(grid->TextMatrix(1, 4), (provision - m("900")).toGroupedString());

        // Clears the refusal message so the next check sees only the voucher prompt.
        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::No);
        press(*form, u"jz"_s);
        QCOMPARE(texts(), QStringList{u"是否立即制单"_s});
        // Once confirmed, the balance equals the recomputed provision.
        QCOMPARE(remain(), provision);
    }
};

QELMAR_TEST_MAIN(TestBadDebtWindows)
#include "tst_db_baddebtwindows.moc"
