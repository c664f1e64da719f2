// The opening-balance list's sort panel, locate dialog and reconciliation,
// and the estimated-payable card, by keys.
#include "../app/roadkeys.h"
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "openingclerk.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "kit/kddatabase.h"
#include "opening/openingposting.h"
#include "openingui/frmbegin.h"
#include "openingui/frmqcdz.h"
#include "openingui/frmzgyf.h"
#include "openingui/sortpanel.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// Drives one frmBegin list, kept in m_list from initTestCase to cleanupTestCase, through its sort
// panel, locate and filter dialogs, reconciliation, estimates and deletes. QtTest runs the slots
// in the order declared, and later slots read the list as earlier ones leave it, e.g. sorted by
// number descending after sortPanel.
class TestFrmBeginExtras : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    // Guarded pointer: it reads null once the list is deleted, so deleting data() in
    // cleanupTestCase does nothing if the list is already gone.
    QPointer<frmBegin> m_list;

    KdDatabase &db() { return m_account.account(); }
    // Returns the whole result of sql as one string, fields joined by | and rows by ;, the form
    // the expected strings below are written in, e.g. 800.0000|改后摘要.
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s, u";"_s); }

    // Texts of one grid column from row 1 to Rows() - 1, leaving out row 0; an empty list when the
    // grid has only row 0.
    QStringList column(int col)
    {
        QStringList texts;
        for (int r = 1; r < m_list->grid()->Rows(); ++r)
            texts << m_list->grid()->TextMatrix(r, col);
        return texts;
    }

    // An other payable (receivable on that side) of vendor V01 (customer C01).
    void otherDocument(const QString &number, const char *amount, const QDate &date, const QString &side = u"AP"_s)
    {
        // AR gives a receivable R0 of customer C01 on 1122; any other side gives a payable P0 of
        // vendor V01 on 2202.
        const bool ar = side == u"AR"_s;
        const QString type = ar ? u"R0"_s : u"P0"_s;
        // cLink is the type followed by the number, e.g. P0Q1; bD_C is 1 on AR and 0 otherwise,
        // and both amount pairs carry the same value because the rate is 1.
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iRAmount_f, iRAmount, cFlag, bStartFlag, cCode)"
                     " VALUES (?, ?, ?, ?, ?, '人民币', 1, ?, ?, ?, ?, ?, ?, 1, ?)"_s,
                     {type + number, type, number, date, ar ? u"C01"_s : u"V01"_s, ar ? 1 : 0, mv(amount), mv(amount),
                      mv(amount), mv(amount), side, ar ? u"1122"_s : u"2202"_s});
        EngineContext ctx = SessionEngineContext();
        // PostBeginVouch runs with the session side switched to the document's side; the earlier
        // side comes back only after the commit.
        const QString was = std::exchange(gSession.cFlag, side);
        KdTransaction transaction(ctx.db);
        QVERIFY(PostBeginVouch(ctx, type, number, false));
        transaction.commit();
        gSession.cFlag = was;
    }

private slots:
    void initTestCase()
    {
        // Logs the facade into the test account; every later slot needs this session.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // Puts ModalSeam in test mode, where the queued dialog handlers and answers below stand in
        // for a user and what was shown can be read back.
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bend, bsup, cother) VALUES ('2202', '应付账款', 1, 1, 'AP'),"
                     " ('1122', '应收账款', 1, 0, 'AR')"_s);
        db().Execute(u"INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '乙公司', '乙')"_s);
        // Three documents whose amounts add to 100 + 1,234.50 + 300 = 1,634.50, the total
        // reconciliation expects; their dates of 1, 2 and 3 December are what the date filter
        // picks from.
        otherDocument(u"Q1"_s, "100", QDate(2025, 12, 1));
        otherDocument(u"Q2"_s, "1234.50", QDate(2025, 12, 2));
        otherDocument(u"Q3"_s, "300", QDate(2025, 12, 3));
        m_list = new frmBegin;
        m_list->show();
        m_list->LoadVData();
        // Gives the list the focus, so the key presses of the next slots reach it.
        activate(m_list);
    }

    void cleanupTestCase() { delete m_list.data(); }

    // Cleared before each slot, so each reads only its own messages and queued answers.
    void init() { ModalSeam::reset(); }

    // Number descending by a mark stepped twice; the order is kept for the
    // next opening of the list.
    void sortPanel()
    {
        // Before any sort the list holds the documents in the order they were posted.
        QCOMPARE(column(frmBegin::ColNumber), (QStringList{u"Q1"_s, u"Q2"_s, u"Q3"_s}));
        m_list->findChild<QAction *>(u"Order"_s)->trigger();
        SortPanel *panel = m_list->sortPanel();
        QVERIFY(panel->isVisible());
        FlexGrid *grid = panel->grid();
        QCOMPARE(QApplication::focusWidget(), grid);
        // One row down is the 单据编号 mark.
        press(Qt::Key_Down);             // 单据编号
        // Two steps of the mark, read back as 降序 below.
        press(Qt::Key_Space);
        press(Qt::Key_Space);
        QCOMPARE(grid->TextMatrix(1, 2), u"降序"_s);
        // Command2 confirms the panel, which hides it and reorders the list.
        panel->findChild<QPushButton *>(u"Command2"_s)->click();
        QVERIFY(!panel->isVisible());
        QCOMPARE(column(frmBegin::ColNumber), (QStringList{u"Q3"_s, u"Q2"_s, u"Q1"_s}));
        // The marks kept for the next opening: 13 characters, 0 everywhere but the second place.
        QCOMPARE(SortPanel::storedMarks(), u"01"_s + QString(11, u'0'));

        // A new list shows the kept marks, and orders by them once confirmed.
        frmBegin other;
        QCOMPARE(other.sortPanel()->grid()->TextMatrix(1, 2), u"降序"_s);
        // The kept marks show in the new panel, but its order clause stays empty until the panel
        // is confirmed.
        QVERIFY(other.orderClause().isEmpty());
    }

    // Locate by the amount typed with separators; a match the list does not
    // show does not hide a later one it does.
    void locate()
    {
        // The search starts from the first row.
        m_list->grid()->SetRow(1);
        ModalSeam::queueDialog([](QDialog &dialog) {
            auto *amount = dialog.findChild<QLineEdit *>(u"txtWbAmount"_s);
            // Typed with a thousands separator, it must still match Q2's stored 1234.50.
            amount->setText(u"1,234.50"_s);
            dialog.findChild<QPushButton *>(u"cmdSure"_s)->click();
            return int(dialog.result());
        });
        m_list->findChild<QAction *>(u"Locate"_s)->trigger();
        // No message means a match was found.
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QCOMPARE(m_list->grid()->TextMatrix(m_list->grid()->Row(), frmBegin::ColNumber), u"Q2"_s);

        // Q1 matches first in ledger order but is gone from the grid.
        m_list->RemoveListRow(u"其他应付单"_s, u"Q1"_s);
        OpeningListFilter byVendor;
        byVendor.where = u"cDwCode = ?"_s;
        byVendor.params = {u"V01"_s};
        QVERIFY(m_list->LocateRow(byVendor));
        // The first ledger match Q1 has no row, so the search must go on to a later document that
        // does.
        QVERIFY(m_list->grid()->TextMatrix(m_list->grid()->Row(), frmBegin::ColNumber) != u"Q1"_s);
        byVendor.params = {u"V99"_s};
        // No document belongs to V99, so nothing is located.
        QVERIFY(!m_list->LocateRow(byVendor));
        // Reloads the list so Q1 is back for the slots after this one.
        m_list->LoadVData();
    }

    // Dates typed in the filter as input methods type them bound the list.
    void filterByTypedDates()
    {
        // The handler is queued before the action fires, since the filter dialog is modal and
        // reads its queued handler when shown.
        const auto filter = [this](const QString &from, const QString &to) {
            ModalSeam::queueDialog([from, to](QDialog &dialog) {
                dialog.findChild<QLineEdit *>(u"txtVouchDate"_s)->setText(from);
                dialog.findChild<QLineEdit *>(u"txtVouchDate1"_s)->setText(to);
                dialog.findChild<QPushButton *>(u"cmdSure"_s)->click();
                return int(dialog.result());
            });
            m_list->findChild<QAction *>(u"Filter"_s)->trigger();
        };
        // Full-width digits with a full-width stop, and a slash form: both bounds are 2 December
        // 2025, so only Q2 is left.
        filter(u"２０２５．１２．２"_s, u"2025/12/2"_s);
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QVERIFY(column(frmBegin::ColNumber).contains(u"Q2"_s));
        QVERIFY(!column(frmBegin::ColNumber).contains(u"Q1"_s));
        QVERIFY(!column(frmBegin::ColNumber).contains(u"Q3"_s));
        // Empty dates clear both bounds and bring every document back.
        filter(QString(), QString());
        QVERIFY(column(frmBegin::ColNumber).contains(u"Q3"_s));
    }

    // Esc on the list leaves it, as 退出 does.
    void escapeLeavesTheList()
    {
        QPointer<frmBegin> list = new frmBegin;
        // Deleted on close, so the guarded pointer reads null once Esc closes the list.
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->show();
        list->LoadVData();
        QVERIFY(activate(list));
        QCOMPARE(QApplication::focusWidget(), list->grid());
        // In the sort panel Esc only puts the panel away.
        list->findChild<QAction *>(u"Order"_s)->trigger();
        QCOMPARE(QApplication::focusWidget(), list->sortPanel()->grid());
        press(Qt::Key_Escape);
        QVERIFY(list && list->isVisible());
        QVERIFY(!list->sortPanel()->isVisible());
        list->grid()->setFocus();
        press(Qt::Key_Escape);
        // Passes whether the closed list is already deleted or only hidden.
        QVERIFY(!list || !list->isVisible());
        // The shared list gets the focus back for the slots after this one.
        activate(m_list);
    }

    // 对账: one row per leaf subject of the side and the total.
    void reconciliation()
    {
        // Reconciliation is enabled only once the ledger counts as started and the toolbar is
        // refreshed.
        gSession.bGLStarted = true;
        m_list->RefreshToolbar();
        QVERIFY(m_list->findChild<QAction *>(u"Compare"_s)->isEnabled());
        QString total;
        ModalSeam::queueDialog([&total](QDialog &dialog) {
            // The handler reads the last row, the total, before the dialog returns; columns 1, 3
            // and 7 hold its label and the two amounts.
            KdGrid *grid = static_cast<frmQCDZ &>(dialog).grid();
            total = QStringList{grid->TextMatrix(grid->Rows() - 1, 1), grid->TextMatrix(grid->Rows() - 1, 3),
                                grid->TextMatrix(grid->Rows() - 1, 7)}
                        .join(u'|');
            return 0;
        });
        m_list->findChild<QAction *>(u"Compare"_s)->trigger();
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"frmQCDZ"_s});
        // 1,634.50 on both sides, the sum of the three documents posted in initTestCase.
        QCOMPARE(total, u"合计|1,634.50|1,634.50"_s);
    }

    // 暂估: a new entry typed, saved under the number the save draws, shown
    // beside 编号 from then on, and listed; a date from the start on is
    // refused.
    void estimatedPayable()
    {
        // Set before the card is built, this opens it adding: iState 1 with no number yet.
        m_list->VouchStatus = 2;
        frmZGYF card(m_list, {}, true);
        card.show();
        activate(&card);
        // The proposed date is the day before the start date.
        QCOMPARE(card.field(u"txtDate"_s)->text(), u"2025-12-31"_s);
        QCOMPARE(card.iState, 1);
        auto *number = card.findChild<QLabel *>(u"txtID"_s);
        QCOMPARE(number->text(), QString());
        card.field(u"txtDate"_s)->setFocus();
        card.field(u"txtDate"_s)->selectAll();
        // The start date itself is refused.
        type(u"2026-01-01"_s);
        press(Qt::Key_Return);
        QCOMPARE(shownTexts(), QStringList{u"日期应小于系统启用日期，请重新输入。"_s});
        // Clears the refusal so the save's check below reads only new messages.
        ModalSeam::reset();
        card.field(u"txtDate"_s)->selectAll();
        type(u"2025-12-20"_s);
        press(Qt::Key_Return);
        // Each Return moves on in turn: vendor, then subject, then amount.
        type(u"V01"_s);
        press(Qt::Key_Return);
        type(u"2202"_s);
        press(Qt::Key_Return);
        QCOMPARE(card.field(u"txtKm"_s)->text(), u"2202"_s);
        type(u"1000"_s);
        press(Qt::Key_Return);
        QCOMPARE(card.field(u"txtBaseAmount"_s)->text(), u"1,000.00"_s);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        press(Qt::Key_F6);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(card.iState, 0);
        // One '80' row carrying the 1000 as iCAmount on 2202.
        QCOMPARE(rows(u"SELECT cCode, iCAmount, cSign, iFlag, cProcStyle FROM Ap_Detail WHERE cVouchType = '80'"_s),
                 u"2202|1000.0000|Z|4|80"_s);
        QVERIFY(!card.cZG_Code.isEmpty());
        // The number drawn at save is both shown in the label and stored.
        QCOMPARE(number->text(), card.cZG_Code);
        QCOMPARE(rows(u"SELECT cVouchID FROM Ap_Detail WHERE cVouchType = '80'"_s), card.cZG_Code);
        // The new entry is appended as the last row of the shared list.
        const int row = m_list->grid()->Rows() - 1;
        QCOMPARE(m_list->grid()->TextMatrix(row, frmBegin::ColNumber), card.cZG_Code);
        QCOMPARE(m_list->grid()->TextMatrix(row, frmBegin::ColAmount), u"1,000.00"_s);
        card.close();
    }

    // 暂估 shown at 1,000.00 while another clerk changes it to 800.00: 修改
    // shows 800.00 and says so once, and the digest typed then is saved
    // with 800.00; 删除 shows it again instead of asking, and deletes nothing.
    void estimateChangedByAnother_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("Modify") << u"Modify"_s;
        QTest::newRow("Delete") << u"Delete"_s;
    }
    void estimateChangedByAnother()
    {
        QFETCH(QString, road);
        EngineContext ctx = SessionEngineContext();
        EstimatedPayable entry;
        entry.date = QDate(2025, 12, 20);
        entry.dwCode = u"V01"_s;
        entry.code = u"2202"_s;
        entry.currency = u"人民币"_s;
        entry.amount_f = entry.amount = m("1000");
        // Saved as new, which fills entry.number for the card and the query below.
        QVERIFY(EstimatedPayables::Save(ctx, entry, true));
        const QString stored = u"SELECT iCAmount, cDigest FROM Ap_Detail WHERE cVouchType = '80' AND cVouchID = '%1'"_s
                                   .arg(entry.number);
        // Runs on any exit, the Delete road's early return included, and removes every '80' row,
        // also the one estimatedPayable left.
        const auto tidy = qScopeGuard([&] {
            m_list->VouchStatus = 0;
            db().Execute(u"DELETE FROM Ap_Detail WHERE cVouchType = '80'"_s);
        });
        m_list->VouchStatus = 0;
        // With VouchStatus 0 the card opens the stored entry for viewing.
        frmZGYF card(m_list, entry.number, true);
        card.show();
        activate(&card);
        QCOMPARE(card.field(u"txtWbAmount"_s)->text(), u"1,000.00"_s);

        OtherClerk other(m_account);
        // The other clerk watches, locks, saves 800 under his hold and unlocks, so no lock blocks
        // this card, but what is stored now differs from what it shows.
        HeldDocument theirs = EstimatedPayables::Watch(other.ctx(), entry.number);
        QCOMPARE(LockShownOpening(other.ctx(), u"修改"_s, theirs), OpeningHold::Held);
        EstimatedPayable changed = entry;
        changed.amount_f = changed.amount = m("800");
        QVERIFY2(EstimatedPayables::Save(other.ctx(), changed, false, theirs), qPrintable(other.ctx().messages.lastText()));
        EstimatedPayables::Unlock(other.ctx(), entry.number);

        ModalSeam::reset();
        card.Toolbar1_ButtonClick(road);
        // The change is told exactly once, and the card refreshes to 800.00.
        QCOMPARE(shownTexts(), QStringList{HeldDocument::changedSinceShownText()});
        QCOMPARE(card.field(u"txtWbAmount"_s)->text(), u"800.00"_s);
        if (road == u"Delete"_s) {
            QCOMPARE(card.iState, 0);
            // Nothing deleted: the row still has 800 and its empty digest.
            QCOMPARE(rows(stored), u"800.0000|"_s);
            return;
        }
        // Modify goes on into changing, iState 2, on top of the refreshed values.
        QCOMPARE(card.iState, 2);
        card.field(u"txtDigest"_s)->setText(u"改后摘要"_s);
        ModalSeam::reset();
        card.Toolbar1_ButtonClick(u"Save"_s);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        // The typed digest is saved together with the other clerk's 800.
        QCOMPARE(rows(stored), u"800.0000|改后摘要"_s);
        card.close();
    }

    // The list shows an other payable (receivable) at 300.00; another clerk
    // changes it to 200.00. Delete shows the row as it now stands and says
    // so once, deleting nothing. The question waits with no lock held: he
    // changes it to 100.00 while it waits, and the yes deletes nothing,
    // shows 100.00 and says so once; Delete again, answered Yes, deletes it.
    void listDeleteAfterAnotherChanged_data()
    {
        QTest::addColumn<QString>("side");
        QTest::newRow("AP") << u"AP"_s;
        QTest::newRow("AR") << u"AR"_s;
    }
    void listDeleteAfterAnotherChanged()
    {
        QFETCH(QString, side);
        const QString type = side == u"AR"_s ? u"R0"_s : u"P0"_s;
        // Q9 at 300 on the side under test; the list reads the session side set next.
        otherDocument(u"Q9"_s, "300", QDate(2025, 12, 9), side);
        const QString was = std::exchange(gSession.cFlag, side);
        const auto tidy = qScopeGuard([&] {
            gSession.cFlag = was;
            db().Execute(u"DELETE FROM Ap_Detail WHERE cVouchID = 'Q9'"_s);
            db().Execute(u"DELETE FROM Ap_Vouch WHERE cVouchID = 'Q9'"_s);
        });
        frmBegin list;
        list.show();
        list.LoadVData();
        QVERIFY(activate(&list));
        // Searched afresh each time, as a reload can move rows; -1 once Q9 is gone.
        const auto rowOfQ9 = [&] {
            for (int r = 1; r < list.grid()->Rows(); ++r)
                if (list.grid()->TextMatrix(r, frmBegin::ColNumber) == u"Q9"_s)
                    return r;
            return -1;
        };
        QVERIFY(rowOfQ9() > 0);
        list.grid()->SetRow(rowOfQ9());
        QCOMPARE(list.grid()->TextMatrix(rowOfQ9(), frmBegin::ColAmount), u"300.00"_s);

        OtherClerk other(m_account);
        other.session.values.cFlag = side;
        // The other clerk, on the same side, changes Q9 to 200.
        otherClerkChangesOpening(other, type, u"Q9"_s, otherDocumentAmount(u"200.00"_s));

        ModalSeam::reset();
        // The first Delete shows the row as it now stands instead of asking, and deletes nothing.
        list.findChild<QAction *>(u"Delete"_s)->trigger();
        QCOMPARE(shownTexts(), QStringList{HeldDocument::changedSinceShownText()});
        QCOMPARE(rows(u"SELECT iAmount FROM Ap_Vouch WHERE cVouchID = 'Q9'"_s), u"200.0000"_s);
        QVERIFY(rowOfQ9() > 0);
        QCOMPARE(list.grid()->TextMatrix(rowOfQ9(), frmBegin::ColAmount), u"200.00"_s);

        ModalSeam::reset();
        // The callback runs while the question is shown, so the change to 100 lands before the Yes
        // is acted on.
        ModalSeam::queueAnswer(ModalSeam::Yes, [&] {
            otherClerkChangesOpening(other, type, u"Q9"_s, otherDocumentAmount(u"100.00"_s));
        });
        list.grid()->SetRow(rowOfQ9());
        list.findChild<QAction *>(u"Delete"_s)->trigger();
        // The question first, then the change told once.
        QCOMPARE(shownTexts(), (QStringList{OpeningSaveText::DeleteQuestion, HeldDocument::changedSinceShownText()}));
        QCOMPARE(rows(u"SELECT iAmount FROM Ap_Vouch WHERE cVouchID = 'Q9'"_s), u"100.0000"_s);
        QVERIFY(rowOfQ9() > 0);
        QCOMPARE(list.grid()->TextMatrix(rowOfQ9(), frmBegin::ColAmount), u"100.00"_s);

        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::Yes);
        list.grid()->SetRow(rowOfQ9());
        list.findChild<QAction *>(u"Delete"_s)->trigger();
        // With nothing changed since shown, only the question appears and Q9 is deleted from both
        // ledger and grid.
        QCOMPARE(shownTexts(), QStringList{OpeningSaveText::DeleteQuestion});
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_Vouch WHERE cVouchID = 'Q9'"_s), u"0"_s);
        QCOMPARE(rowOfQ9(), -1);
    }
};

QELMAR_TEST_MAIN(TestFrmBeginExtras)
#include "tst_db_frmbeginextras.moc"
