/*
 * Drives the payables cancel list and the month-end windows through their menu ids in a logged-in
 * session, then checks grid cells, the messages ModalSeam recorded, rows in the account database
 * and whether a rights task is still held. Each dialog a menu call opens is answered by a handler
 * queued on ModalSeam before the call. init resets the options, empties Ap_Detail, Ap_Vouch and
 * LockVouch, marks periods 1 and 2 closed and logs in. cleanup closes a leftover frmCancel window
 * and logs off. postDocument creates and posts a payable document through PostApVouch, so the
 * cancel list has rows to undo.
 */
#include "../host/hostaccount.h"
#include "../common/testmoney.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "common/vouchlocks.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "ledgerui/canceldialogs.h"
#include "ledgerui/monthenddialogs.h"
#include "platform/controls/supergrid.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"
#include "kit/taskregister.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Keeps the order in which ModalSeam recorded the messages. Tests compare the whole list, so an
// extra or a missing message box fails the comparison just as a wrong text does.
QStringList texts()
{
    QStringList shown;
    for (const ModalSeam::ShownMessage &message : ModalSeam::shownMessages())
        shown << message.text;
    return shown;
}

template <typename T>
T *child(QWidget &w, const char *name)
{
    // qFatal stops the whole run when no child has that object name. A renamed widget therefore
    // fails at once, instead of a null pointer being clicked later.
    T *found = w.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

SuperGrid *grid(QWidget &w, const char *name) { return child<SuperGrid>(w, name); }

void click(QWidget &w, const char *name) { child<QPushButton>(w, name)->click(); }

// Only visible top-level widgets count. A window that has been closed or hidden, even one still
// alive under that name, gives nullptr.
QWidget *openWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == name)
            return w;
    }
    return nullptr;
}

// Returns the flag TaskExec fills for the task. The tests expect it to be false once the window
// that used the task has closed.
bool held(const QString &task)
{
    bool ended = false;
    goLogin->TaskExec(task, 0, 0, ended);
    return ended;
}

// With QELMAR_GRAB_DIR set, the window is saved there as a picture to look at.
void grabTo(QWidget &w, const QString &name)
{
    // When the variable is empty nothing is shown or saved, so an ordinary run never puts a window
    // on screen.
    const QString dir = qEnvironmentVariable("QELMAR_GRAB_DIR");
    if (dir.isEmpty())
        return;
    // The widget is shown and events are processed so that it is laid out and painted before
    // grab() copies it.
    w.show();
    QApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// The cancel-operation windows and the month-end windows, driven through
// their menu entries in a logged-in session.
class TestLedgerUi : public QObject
{
    Q_OBJECT

private:
    // The test account the session logs into; db() returns its database.
    HostAccount m_account;
    // The entry point used for the login (SetCommandLine), for the menu calls (CallFunction) and
    // for LogOff.
    clsProductFacade m_facade;
    // The system database, opened in initTestCase from QELMAR_SYSTEM. recordedMonth reads it, and
    // busyPostingLock takes a lock in it for another user.
    KdDatabase m_system;

    KdDatabase &db() { return m_account.account(); }

    void login()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // Clears whatever login recorded, so texts() holds only the messages of the test itself.
        ModalSeam::reset();
    }

    void call(const char *menuId) { m_facade.CallFunction(QLatin1String(menuId), {}, {}, {}); }

    void closeMonths(int last, const char *column = "bFlag_AP")
    {
        // Updates every GL_mend row: periods up to last get 1 and all later ones get 0. For
        // example, closeMonths(2) marks 1 and 2 closed and reopens 3 to 12. The column name goes
        // in through arg() because only values can be bound.
        db().Execute(QStringLiteral("UPDATE GL_mend SET %1 = CASE WHEN iPeriod <= ? THEN 1 ELSE 0 END").arg(QLatin1String(column)),
                     {last});
    }

    int flagOf(int period)
    {
        // 1 means closed and 0 means open.
        return db().Scalar(QStringLiteral("SELECT bFlag_AP FROM GL_mend WHERE iPeriod = ?"), {period}).toInt();
    }

    int recordedMonth()
    {
        // The last closed AP month that the system database records for account 001 in 2026. The
        // close and its cancel must move it together with the flag.
        return m_system
            .Scalar(QStringLiteral("SELECT iEndMonth FROM kdsystem.Zy_SysEndMonth WHERE cAcc_Id = '001' AND iYear = 2026"
                                   " AND cSys_Id = 'AP'"))
            .toInt();
    }

    // An audited and posted payable document of vendor V01; its process number.
    QString postDocument(const QString &id, const char *amount)
    {
        // The document is dated 12 March 2026, which falls in period 3, the first month init
        // leaves open. The amount fills the original, local and remaining columns alike, so the
        // list shows it at its full value.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag, cDigest) VALUES (?, 'P0', ?, ?, 'V01', '人民币', 1, 0, ?, ?, 2, ?, ?, 2,"
                                    " 'AP', '其他应付')"),
                     {QStringLiteral("P0") + id, id, QDate(2026, 3, 12), mv(amount), mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        QString err;
        // The process number on success. When it is empty, the error and the context's last
        // message are logged, and callers check for an empty result.
        const QString number = PostApVouch(ctx, QStringLiteral("P0"), id, false, &err);
        if (number.isEmpty())
            qWarning() << err << ctx.messages.lastText();
        return number;
    }

    // Opens the cancel list for payable documents through the menu; the
    // list window, or nullptr.
    QWidget *listDocuments(const QHash<QString, QString> &fields = {})
    {
        // Picks the payable-posting entry of cmbType by its text, types each given field into the
        // line edit of that object name, and confirms. The handler's return value is the dialog's
        // result.
        ModalSeam::queueDialog([&](QDialog &dialog) {
            auto *type = child<QComboBox>(dialog, "cmbType");
            type->setCurrentIndex(type->findText(QStringLiteral("应付单记账")));
            for (auto field = fields.begin(); field != fields.end(); ++field)
                dialog.findChild<QLineEdit *>(field.key())->setText(field.value());
            grabTo(dialog, QStringLiteral("frmCancelTJ"));
            click(dialog, "cmdOk");
            return dialog.result();
        });
        call("AP0507");
        // nullptr when the conditions were refused and no list opened, which refusedConditions
        // relies on.
        return openWindow(QStringLiteral("frmCancel"));
    }

    // The list's actions are found by object name, such as "Ok" and "All".
    void trigger(QWidget &list, const char *key) { child<QAction>(list, key)->trigger(); }

    static QString summary(int selected, const QStringList &failures)
    {
        // Succeeded is selected less the failures. For example, summary(3, {one reason}) reads 3
        // selected, 2 succeeded and 1 failed, followed by a blank line, a heading and the reason.
        QStringList lines{QStringLiteral("本次取消操作选中[%1]笔").arg(selected),
                          QStringLiteral("本次取消操作成功[%1]笔").arg(selected - failures.size()),
                          QStringLiteral("本次取消操作未成功[%1]笔").arg(failures.size())};
        if (!failures.isEmpty())
            lines << QString() << QStringLiteral("未成功的操作及原因：") << failures;
        return lines.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase()
    {
        m_system.Open(QString::fromUtf8(qgetenv("QELMAR_SYSTEM")));
        // Vendor V01 is inserted once for all tests; init does not delete it.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '北方钢材', '北钢')"));
    }

    void init()
    {
        m_account.resetOptions();
        for (const char *table : {"Ap_Detail", "Ap_Vouch", "LockVouch"})
            db().Execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // Periods 1 and 2 closed, so March (period 3) is the month a close may mark next.
        closeMonths(2);
        login();
    }

    void cleanup()
    {
        // A list left open by a failed test is closed here, so the next test's openWindow cannot
        // find a stale one.
        for (const char *name : {"frmCancel"}) {
            if (QWidget *w = openWindow(QLatin1String(name)))
                w->close();
        }
        m_facade.LogOff();
    }

    // Only the month after the last closed one can be marked; the checks
    // pass on an empty month and the close moves the flag, the login
    // record and the session together.
    void closeMonthFromItsWindow()
    {
        // Period 2 comes from init's closeMonths(2), read by the login.
        QCOMPARE(gSession.iLastClosedPeriod, 2);
        ModalSeam::queueDialog([&](QDialog &dialog) {
            // QCOMPARE and QVERIFY return from the enclosing function when they fail. Wrapping the
            // checks in a lambda called at once means the handler still reaches its return of
            // dialog.result() after a failed check.
            [&] {
            SuperGrid *months = grid(dialog, "SuperGrid1");
            QCOMPARE(months->TextMatrix(2, 1), QStringLiteral("已结账"));
            // Row n is period n. April (row 4) skips March and February (row 2) is already closed,
            // so both double-clicks are refused with the first two messages checked after the
            // call, and Next stays disabled.
            emit months->DblClick(4, 1);
            emit months->DblClick(2, 1);
            QVERIFY(!child<QPushButton>(dialog, "cmdNextTip")->isEnabled());
            emit months->DblClick(3, 1);
            QCOMPARE(months->TextMatrix(3, 1), QStringLiteral("Y"));
            grabTo(dialog, QStringLiteral("frmEnd-months"));
            click(dialog, "cmdNextTip");
            SuperGrid *checks = grid(dialog, "SuperGrid2");
            QCOMPARE(checks->TextMatrix(1, 0), QStringLiteral("截止到本月单据全部记账"));
            // All six checks answer yes because nothing was posted for March.
            for (int row = 1; row <= 6; ++row)
                QCOMPARE(checks->TextMatrix(row, 1), QStringLiteral("是"));
            grabTo(dialog, QStringLiteral("frmEnd-checks"));
            click(dialog, "cmdOK");
            }();
            return dialog.result();
        });
        call("AP0408");
        // The two refusals from the double-clicks come first, in the order clicked, and the
        // success message comes last.
        QCOMPARE(texts(), (QStringList{QStringLiteral("三月未结账"), QStringLiteral("二月已结账"), QStringLiteral("结账成功")}));
        QCOMPARE(ModalSeam::shownMessages().constLast().style, int(MsgStyle::Information));
        // The session, the GL_mend flag and the system record all move from 2 to 3.
        QCOMPARE(gSession.iLastClosedPeriod, 3);
        QCOMPARE(flagOf(3), 1);
        QCOMPARE(recordedMonth(), 3);
        QVERIFY(!held(QStringLiteral("AP0509")));

        // The cancel reopens it again.
        ModalSeam::reset();
        ModalSeam::queueDialog([&](QDialog &dialog) {
            grabTo(dialog, QStringLiteral("frmQXJZ"));
            click(dialog, "cmdOK");
            return dialog.result();
        });
        call("AP0506");
        QCOMPARE(texts(), QStringList{QStringLiteral("取消结账成功")});
        QCOMPARE(ModalSeam::shownMessages().constLast().style, int(MsgStyle::Information));
        QCOMPARE(gSession.iLastClosedPeriod, 2);
        QCOMPARE(flagOf(3), 0);
        QCOMPARE(recordedMonth(), 2);
        QVERIFY(!held(QStringLiteral("AP0806")));
    }

    // Another user closes April while the cancel window shows March as the
    // last closed month: the confirm is refused naming April, the window
    // stays open with the months as they now stand, and its next confirm
    // reopens April.
    void cancelAfterAnotherUserClosedAMonth()
    {
        // The account and the session must agree on 3 closed months, so the login is repeated
        // after the change.
        closeMonths(3);
        m_facade.LogOff();
        login();
        QCOMPARE(gSession.iLastClosedPeriod, 3);
        ModalSeam::queueDialog([&](QDialog &dialog) {
            [&] {
            SuperGrid *months = grid(dialog, "SpGrid");
            // The grid opens on the last closed month, March.
            QCOMPARE(months->Row(), 3);
            // Closes April while the dialog is open, as another user would.
            closeMonths(4);
            click(dialog, "cmdOK");
            // The confirm compares against the months as they now stand and refuses, naming April.
            // The dialog stays unaccepted and its grid is refreshed: row 4 now shows closed and
            // becomes the current row.
            QCOMPARE(texts(), QStringList{QStringLiteral("四月已结账")});
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(months->TextMatrix(4, 1), QStringLiteral("已结账"));
            QCOMPARE(months->Row(), 4);
            QCOMPARE(flagOf(3), 1);
            QCOMPARE(flagOf(4), 1);
            // The second confirm acts on April, which is now the last closed month.
            click(dialog, "cmdOK");
            }();
            return dialog.result();
        });
        call("AP0506");
        QCOMPARE(texts(), (QStringList{QStringLiteral("四月已结账"), QStringLiteral("取消结账成功")}));
        QCOMPARE(flagOf(3), 1);
        QCOMPARE(flagOf(4), 0);
        // The session still holds the 3 it read at login. Reopening April leaves March as the last
        // closed month, which also matches the record.
        QCOMPARE(gSession.iLastClosedPeriod, 3);
        QCOMPARE(recordedMonth(), 3);
    }

    // A document without voucher holds the close when every voucher must
    // be made first; its detail lists it.
    void checkDetail()
    {
        // A posted document for which no voucher has been made.
        QVERIFY(!postDocument(QStringLiteral("Q1"), "250").isEmpty());
        // Deleting first leaves only the row addOption writes. That option makes the voucher check
        // count documents without a voucher.
        db().Execute(QStringLiteral("DELETE FROM AccInformation WHERE cSysID = 'AR' AND cName = 'bZDMonth'"));
        m_account.addOption(QStringLiteral("AR"), QStringLiteral("99"), QStringLiteral("bZDMonth"), QStringLiteral("True"));
        ModalSeam::queueDialog([&](QDialog &detail) {
            SuperGrid *rows = grid(detail, "SuperGrid1");
            [&] {
                // Row 0 is the header, so 2 rows mean exactly one listed document, Q1.
                QCOMPARE(rows->Rows(), 2);
                QCOMPARE(rows->TextMatrix(1, 1), QStringLiteral("Q1"));
                QCOMPARE(rows->TextMatrix(1, 3), QStringLiteral("V01 北方钢材"));
            }();
            grabTo(detail, QStringLiteral("frmEndMX"));
            return 0;
        });
        // The month-end window is built directly here, not through the menu. Double-clicking row 3
        // marks March, and next() moves on to the checks.
        frmEnd end;
        emit grid(end, "SuperGrid1")->DblClick(3, 1);
        end.next();
        // Check row 3 answers no, and a check that fails keeps OK disabled.
        QCOMPARE(grid(end, "SuperGrid2")->TextMatrix(3, 1), QStringLiteral("否"));
        QVERIFY(!child<QPushButton>(end, "cmdOK")->isEnabled());
        // Double-clicking the check's first column opens its detail dialog. The queued handler
        // inspects it and returns 0.
        emit grid(end, "SuperGrid2")->DblClick(3, 0);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("frmEndMX")});
    }

    // A document's posting undone from the list: the row goes, the
    // document is unaudited and its rows deleted; the list's close ends
    // the rights task.
    void undoFromTheList()
    {
        const QString number = postDocument(QStringLiteral("Q1"), "250");
        QVERIFY(!number.isEmpty());
        QWidget *list = listDocuments();
        QVERIFY(list);
        // The condition dialog has closed once the list is open.
        QVERIFY(!openWindow(QStringLiteral("frmCancelTJ")));
        SuperGrid *rows = grid(*list, "SuperGrid1");
        QCOMPARE(rows->Rows(), 2);
        // Column 0 holds the process number PostApVouch returned, column 3 the document id, column
        // 5 the vendor name and column 6 the amount with two decimals.
        QCOMPARE(rows->TextMatrix(1, 0), number);
        QCOMPARE(rows->TextMatrix(1, 3), QStringLiteral("Q1"));
        QCOMPARE(rows->TextMatrix(1, 5), QStringLiteral("北方钢材"));
        QCOMPARE(rows->TextMatrix(1, 6), QStringLiteral("250.00"));
        // With no vendor condition, the label shows the entry for all vendors.
        QCOMPARE(child<QLabel>(*list, "lblDw")->text(), QStringLiteral("全部"));
        grabTo(*list, QStringLiteral("frmCancel"));

        // texts() at the end holds only the summary, so this Ok shows no message either.
        trigger(*list, "Ok");   // nothing selected: nothing happens
        QCOMPARE(rows->Rows(), 2);
        // A double-click on column 2 marks the row with Y in column 1.
        emit rows->DblClick(1, 2);
        QCOMPARE(rows->TextMatrix(1, 1), QStringLiteral("Y"));
        trigger(*list, "Ok");
        QCOMPARE(rows->Rows(), 1);
        QCOMPARE(texts(), QStringList{summary(1, {})});
        // Undoing the posting deletes the document's Ap_Detail rows and clears cCheckMan, which
        // leaves the document unaudited.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cCheckMan FROM Ap_Vouch WHERE cVouchID = 'Q1'")).isNull());
        // processEvents lets the close run its handling before the task is checked.
        list->close();
        QApplication::processEvents();
        QVERIFY(!held(QStringLiteral("AP0807")));
    }

    // By keys alone: Space marks the current row, F6 undoes, Esc closes.
    void undoByKeys()
    {
        QVERIFY(!postDocument(QStringLiteral("Q1"), "250").isEmpty());
        QWidget *list = listDocuments();
        QVERIFY(list);
        // Key clicks go to the focused widget of the active window, so the list is activated and
        // awaited first.
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list));
        SuperGrid *rows = grid(*list, "SuperGrid1");
        rows->setFocus();
        QTest::keyClick(rows, Qt::Key_Space);
        QCOMPARE(rows->TextMatrix(1, 1), QStringLiteral("Y"));
        QTest::keyClick(rows, Qt::Key_Space);
        QCOMPARE(rows->TextMatrix(1, 1), QString());
        // Space was pressed twice, so the row is unmarked here. F6 then undoes one row, which
        // shows that Alt+A marked it again.
        QTest::keyClick(rows, Qt::Key_A, Qt::AltModifier);
        QTest::keyClick(rows, Qt::Key_F6);
        QCOMPARE(rows->Rows(), 1);
        QCOMPARE(texts(), QStringList{summary(1, {})});
        QTest::keyClick(rows, Qt::Key_Escape);
        // QTRY_VERIFY keeps polling, because the close may only happen once events are processed.
        QTRY_VERIFY(!list->isVisible());
    }

    // Three selected, the middle one refused by the undo: the others go,
    // it stays unselected.
    void refusedRowStays()
    {
        for (const char *id : {"Q1", "Q2", "Q3"})
            QVERIFY(!postDocument(QLatin1String(id), "100").isEmpty());
        // An Ap_Detail row of another document that refers to Q2 through cCoVouchType/cCoVouchID.
        // It stands as Q2's write-off, so undoing Q2 is refused.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cCoVouchType, cCoVouchID, iDAmount, iDAmount_f, dRegDate)"
                                    " VALUES (3, '49', 'F9', 'V01', 'AP', '9P', 'HX9', 6, 'P0', 'Q2', ?, ?, ?)"),
                     {mv("10"), mv("10"), QDate(2026, 3, 20)});
        QWidget *list = listDocuments();
        QVERIFY(list);
        SuperGrid *rows = grid(*list, "SuperGrid1");
        // Header plus the three documents.
        QCOMPARE(rows->Rows(), 4);
        trigger(*list, "All");
        trigger(*list, "Ok");
        // One box at the end: the counts, and the refused row with its reason.
        QCOMPARE(texts(), QStringList{summary(3, {QStringLiteral("其他应付单 Q2 北方钢材 100.00：已核销,不能恢复")})});
        QCOMPARE(ModalSeam::shownMessages().constLast().style, int(MsgStyle::Information));
        // Q1 and Q3 are gone. Q2 is left in row 1 with its mark cleared, ready to be selected
        // again.
        QCOMPARE(rows->Rows(), 2);
        QCOMPARE(rows->TextMatrix(1, 3), QStringLiteral("Q2"));
        QCOMPARE(rows->TextMatrix(1, 1), QString());
    }

    // Another user posting: the row is refused because the posting lock is
    // busy, and the summary says so; it stays selectable for a second try.
    void busyPostingLock()
    {
        QVERIFY(!postDocument(QStringLiteral("Q1"), "100").isEmpty());
        QWidget *list = listDocuments();
        QVERIFY(list);
        // Another owner in the same account and year takes SYSLOCK2, which is the lock the undo's
        // posting needs.
        TaskRegister other(m_system, TaskRegister::Owner{QStringLiteral("001"), 2026, QStringLiteral("李四")});
        QVERIFY(other.takeLock(QStringLiteral("SYSLOCK2")));
        trigger(*list, "All");
        trigger(*list, "Ok");
        // The refusal text comes from BusyRefusal with the holder's name, after the document's
        // description.
        QCOMPARE(texts(), QStringList{summary(1, {QStringLiteral("其他应付单 Q1 北方钢材 100.00：") + BusyRefusal(PostText::LockBusy, QStringLiteral("李四"))})});
        SuperGrid *rows = grid(*list, "SuperGrid1");
        QCOMPARE(rows->Rows(), 2);
        QCOMPARE(rows->TextMatrix(1, 1), QString());
        QVERIFY(other.freeLock(QStringLiteral("SYSLOCK2")));
        // Clears the first summary so the retry's summary is compared alone.
        ModalSeam::reset();
        trigger(*list, "All");
        trigger(*list, "Ok");
        QCOMPARE(rows->Rows(), 1);
        QCOMPARE(texts(), QStringList{summary(1, {})});
    }

    // A counterparty locked elsewhere stops the pass with the lock message.
    void lockedCounterparty()
    {
        QVERIFY(!postDocument(QStringLiteral("Q1"), "100").isEmpty());
        QWidget *list = listDocuments();
        QVERIFY(list);
        EngineContext other = SessionEngineContext();
        // A lock of type 91 on vendor V01, taken through a second context under another user's
        // name.
        QVERIFY(LockVouchID(other, QStringLiteral("91"), QStringLiteral("结算"), QStringLiteral("李四"),
                            QStringLiteral("other"), QStringLiteral("V01")));
        trigger(*list, "All");
        trigger(*list, "Ok");
        // A single lock message and no summary: the whole pass stops before any row is undone.
        QCOMPARE(texts(), QStringList{QStringLiteral("供应商'北方钢材'已被锁定！（李四：结算）")});
        SuperGrid *rows = grid(*list, "SuperGrid1");
        // The row keeps its mark, and the document's posting row is still in Ap_Detail.
        QCOMPARE(rows->TextMatrix(1, 1), QStringLiteral("Y"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 1);
    }

    void refusedConditions_data()
    {
        QTest::addColumn<QString>("field1");
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("field2");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<QString>("message");
        // Each row sets two line edits. When only one is needed, the second pair sets edtDate1 to
        // empty text so that every row has the same shape.
        QTest::newRow("dates inverted") << "edtDate1" << "2026-03-20" << "edtDate2" << "2026-03-01" << "操作日期范围输入错误";
        // Full-width digits and a dotted date are still read as dates, so the inverted range is
        // caught.
        QTest::newRow("dates inverted, typed forms")
            << "edtDate1" << "２０２６－０３－２０" << "edtDate2" << "2026.3.1" << "操作日期范围输入错误";
        QTest::newRow("amounts inverted") << "edtAmount1" << "100" << "edtAmount2" << "50" << "金额范围输入错误";
        // "1e5" is not taken as an amount.
        QTest::newRow("amount with exponent") << "edtAmount1" << "1e5" << "edtDate1" << "" << "金额范围输入错误";
        QTest::newRow("unknown vendor") << "edtDw" << "无此单位" << "edtDate1" << "" << "单位非法";
        QTest::newRow("unknown department") << "edtDept" << "X'9" << "edtDate1" << "" << "部门非法";
        QTest::newRow("no date") << "edtDate2" << "2026-13-45" << "edtDate1" << "" << "日期非法";
    }

    // Conditions that make no sense are refused before anything is listed,
    // and the dialog's close ends the task it held.
    void refusedConditions()
    {
        QFETCH(QString, field1);
        QFETCH(QString, text1);
        QFETCH(QString, field2);
        QFETCH(QString, text2);
        QFETCH(QString, message);
        // nullptr means the conditions were refused and no list opened. The only message is the
        // refusal.
        QVERIFY(!listDocuments({{field1, text1}, {field2, text2}}));
        QCOMPARE(texts(), QStringList{message});
        QVERIFY(!held(QStringLiteral("AP0807")));
    }
};

QELMAR_TEST_MAIN(TestLedgerUi)
#include "tst_db_ledgerui.moc"
