/*
 * Drives the payables arrears, due-date forecast and credit-alert windows through the product
 * facade's menu codes, with modal dialogs scripted through ModalSeam, and checks the messages
 * shown, the grid cells and whether the task stays registered in the system database while a
 * window is open. initTestCase logs in and seeds two vendors, one 30-day term, two alert levels
 * and matching ledger rows and invoices that every test reads. Each test resets ModalSeam in init,
 * then queues its dialog handlers and answers before the CallFunction that raises the dialog,
 * since the seam consumes them in order as dialogs appear. The global gSession and gAccPara values
 * changed by startupAlert are set again before it returns.
 */
#include "../host/hostaccount.h"
#include "../common/testmoney.h"
#include "gridtext.h"

#include "analysisui/analysisviews.h"
#include "analysisui/frmalert.h"
#include "analysisui/frmysqkfx2.h"
#include "analysisui/frmysskyc2.h"
#include "commonui/sessionengine.h"
#include "common/sessioncontext.h"
#include "host/clsproductfacade.h"
#include "kit/taskregister.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>

namespace {

// Collects the text of every message ModalSeam recorded since the last reset, in the order shown.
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
    // qFatal stops the whole run when the name is not found, so a renamed widget fails at once
    // instead of being dereferenced as null.
    T *found = w.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

void click(QWidget &w, const char *name) { child<QPushButton>(w, name)->click(); }

// Cells of column col from row from to the last row; callers pass 2 to skip the two heading rows
// of the analysis grids and 1 for the alert list.
QStringList column(KdGrid *grid, int col, int from)
{
    QStringList cells;
    for (int r = from; r < grid->Rows(); ++r)
        cells << grid->CellText(r, col);
    return cells;
}

} // namespace

// The arrears, the forecast and the alert list from their menu entries in a
// logged-in payables session (login 2026-03-15): 甲 owes 500 of goods on
// 30-day terms from 2026-02-01, 乙 300 on the login day.
class TestAnalysisWindows : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }

    // One ledger row of type 01 that settles itself (cCoVouchID equals cVouchID), dated date as
    // both document and registration date, with the amount on the credit side in both original and
    // local currency and iPeriod taken from the month.
    void ledgerRow(const char *dw, const char *id, const char *amount, const QDate &date)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iDAmount_f, iCAmount_f, iDAmount, iCAmount, iFlag, cSign,"
                                    " cFlag, cexch_name, cPayCode, cProcStyle) VALUES (?, '01', ?, ?, ?, ?, '01', ?, 0, ?, 0,"
                                    " ?, 0, 'Z', 'AP', '人民币', 'P30', '01')"),
                     {date.month(), QLatin1String(id), date, date, QLatin1String(dw), QLatin1String(id), mv(amount),
                      mv(amount)});
    }

    // The invoice header and its single line share id as PBVID, and dw fills both the unit and the
    // vendor code; the header carries a verifier, so the invoice counts as audited.
    void invoice(int id, const char *dw, const char *number, const QDate &date, const char *amount)
    {
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cVenCode,"
                                    " cexch_name, cExchRate, bNegative, cPayCode, cPBVVerifier) VALUES (?, '01', ?, ?, ?, ?,"
                                    " '人民币', 1, 0, 'P30', '李四')"),
                     {id, QLatin1String(number), date, QLatin1String(dw), QLatin1String(dw)});
        db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriSum, iSum)"
                                    " VALUES (?, ?, 'I1', 1, ?, ?)"),
                     {id, id, mv(amount), mv(amount)});
    }

    // Opens its own connection to the system database named by QELMAR_SYSTEM and reports whether
    // any registered session holds the task code prefixed by the session's cFlag.
    static bool taskHeld(const QString &task)
    {
        KdDatabase system;
        system.Open(QString::fromUtf8(qgetenv("QELMAR_SYSTEM")));
        for (const TaskRegister::SessionInfo &session : TaskRegister::sessions(system)) {
            if (session.tasks.contains(gSession.cFlag + task))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        // V01 has a credit line of 1000 and V02 one of 0.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, iVenCreLine) VALUES"
                                    " ('V01', '甲公司', '甲', 1000), ('V02', '乙公司', '乙', 0)"));
        db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays) VALUES ('P30', '30天', 30)"));
        // The captions 0-50 and 50以上 are the texts the arrears grid and the alert list show later.
        db().Execute(QStringLiteral("INSERT INTO Ap_AlarmSet (cNum, cClassName, iRate, iRate1, iRate2, cFlag) VALUES"
                                    " ('01', '一级', 0, 50, '0-50', 'AP'), ('02', '二级', 50, 0, '50以上', 'AP')"));
        // On 30-day terms A1 of 2026-02-01 falls due on 2026-03-03 and A2 of 2026-03-15 on
        // 2026-04-14: the two dates the forecast and the alerts work from.
        ledgerRow("V01", "A1", "500", QDate(2026, 2, 1));
        ledgerRow("V02", "A2", "300", QDate(2026, 3, 15));
        invoice(1, "V01", "A1", QDate(2026, 2, 1), "500");
        invoice(2, "V02", "A2", QDate(2026, 3, 15), "300");
    }

    void init()
    {
        ModalSeam::reset();
    }

    // A range upside down asks again, no component is refused, then the
    // arrears of both vendors and their total.
    void arrears()
    {
        // The answer to the reversed-range question; 6 is the Yes value, so the dialog stays open
        // for new input instead of closing.
        ModalSeam::queueAnswer(6);
        ModalSeam::queueDialog([](QDialog &dialog) {
            child<KdEdit>(dialog, "TxtJZRQ")->SetText(QStringLiteral("２０２６／３／１５"));
            child<KdEdit>(dialog, "txtye1")->SetText(QStringLiteral("100"));
            // A lower bound of 100 above an upper bound of 50 raises the first message.
            child<KdEdit>(dialog, "txtye2")->SetText(QStringLiteral("50"));
            click(dialog, "Commqr");
            child<KdEdit>(dialog, "txtye1")->SetText(QString());
            child<KdEdit>(dialog, "txtye2")->SetText(QString());
            // With all three components unchecked, confirming raises the second message and the
            // dialog stays.
            for (const char *box : {"chkHk", "chkYsk", "ChkSkd"})
                child<QCheckBox>(dialog, box)->setChecked(false);
            click(dialog, "Commqr");
            child<QCheckBox>(dialog, "chkHk")->setChecked(true);
            // click() rather than setChecked(), so the handlers connected to the clicked signal
            // run as they would for a user.
            child<QCheckBox>(dialog, "Chkxsbj")->click();
            click(dialog, "Commqr");
            return dialog.result();
        });
        m_facade.CallFunction(QStringLiteral("AP050403"), {}, {}, {});
        QCOMPARE(texts(), (QStringList{QStringLiteral("错误提示：前一余额必须小于等于后一余额！重新输入吗？"),
                                       QStringLiteral("欠款构成中至少应选择一项")}));
        Frmysqkfx2 *window = Frmysqkfx2::openWindow();
        QVERIFY(window);
        // The task is held from the moment the window opens and is checked again after close.
        QVERIFY(taskHeld(QStringLiteral("060303")));
        KdGrid *grid = window->grid();
        QCOMPARE(column(grid, 0, 2), (QStringList{QStringLiteral("V01"), QStringLiteral("V02"), QStringLiteral("总计")}));
        QCOMPARE(column(grid, 4, 2), (QStringList{QStringLiteral("500.00"), QStringLiteral("300.00"), QStringLiteral("800.00")}));
        QCOMPARE(grid->CellText(2, 13), QStringLiteral("50以上"));
        // The cut-off date, typed full-width with slashes, heads the list as every date shows.
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("TxtJZRQ"))->text(), QStringLiteral("2026-03-15"));
        // On row 1 Up and Right are taken as Left; elsewhere they stay.
        QList<int> keys;
        // The KeyDown handler can rewrite the key code it is passed; keys records each code after
        // handling, where 37, 38 and 39 are Left, Up and Right.
        for (int row : {1, 2}) {
            grid->SetRow(row);
            for (int key : {38, 39}) {
                emit grid->KeyDown(key, 0);
                keys << key;
            }
        }
        QCOMPARE(keys, (QList<int>{37, 37, 38, 39}));
        window->close();
        QApplication::processEvents();
        QVERIFY(!taskHeld(QStringLiteral("060303")));
    }

    // The forecast of March with the documents opened; the document row
    // drills to its invoice.
    void forecast()
    {
        ModalSeam::queueDialog([](QDialog &dialog) {
            child<KdEdit>(dialog, "txtDate1")->SetText(QStringLiteral("2026-03-01"));
            // An end date before the start date gives the message below; the full-width dotted
            // date that follows is accepted.
            child<KdEdit>(dialog, "txtDate2")->SetText(QStringLiteral("2026-02-01"));
            click(dialog, "ComdQR");
            child<KdEdit>(dialog, "txtDate2")->SetText(QStringLiteral("２０２６．４．３０"));
            click(dialog, "ComdQR");
            return dialog.result();
        });
        m_facade.CallFunction(QStringLiteral("AP050404"), {}, {}, {});
        QCOMPARE(texts(), QStringList{QStringLiteral("终止日期不应小于起始日期。")});
        FrmYsSkYc2 *window = FrmYsSkYc2::openWindow();
        QVERIFY(window);
        KdGrid *grid = window->grid();
        // Due 03-03 and 04-14.
        QCOMPARE(column(grid, 0, 2), (QStringList{QStringLiteral("V01"), QStringLiteral("V02"), QStringLiteral("合计")}));
        // 800.00 is the sum of A1's 500 and A2's 300.
        QCOMPARE(grid->CellText(4, 13), QStringLiteral("800.00"));
        // Opening the documents inserts a document row and a subtotal row under each vendor.
        window->press(QStringLiteral("TB_Open"));
        QCOMPARE(grid->CellText(2, 5), QStringLiteral("A1"));
        QCOMPARE(grid->CellText(3, 3), QStringLiteral("小计"));
        QVERIFY(window->button(QStringLiteral("TB_Vouch"))->isVisible());
        window->close();
        QApplication::processEvents();
        QVERIFY(!taskHeld(QStringLiteral("060305")));
    }

    // At start-up: nothing due shows nothing and ends the task; due
    // documents open the list with its total; a failing run says so.
    void startupAlert()
    {
        // With a login date of 2026-02-01 and 0 alert days, neither document is due, so no list
        // opens and the task is not held.
        gAccPara.iAlertStyle = 0;
        gAccPara.iAlertDays = 0;
        const QDate login = gSession.dLoginDate;
        gSession.dLoginDate = QDate(2026, 2, 1);
        ShowStartupAlert();
        QVERIFY(!frmAlert::instance(false));
        QVERIFY(!taskHeld(QStringLiteral("060105")));
        gSession.dLoginDate = login;
        // Back on the login day 2026-03-15 with 30 days, the window reaches 2026-04-14, so A2
        // falls inside it as well as A1.
        gAccPara.iAlertDays = 30;
        ShowStartupAlert();
        frmAlert *list = frmAlert::instance(false);
        QVERIFY(list);
        QCOMPARE(list->lblTitle->text(), QStringLiteral("信用期报警单"));
        QCOMPARE(column(list->kdGrid1, 1, 1), (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QString()}));
        QCOMPARE(list->kdGrid1->CellText(3, 0), QStringLiteral("合计"));
        QCOMPARE(list->kdGrid1->CellText(3, 12), QStringLiteral("800.00"));
        QCOMPARE(list->kdGrid1->CellText(1, 16), QStringLiteral("50以上"));
        QApplication::processEvents();
        QCOMPARE(cutCells(*list->kdGrid1), QStringList());
        QVERIFY(taskHeld(QStringLiteral("060105")));

        // A copy of the shown conditions with an impossible day makes the alert query fail, and
        // ShowMe appends the failure reason to the fixed text.
        const Alert::Conditions shown = list->oAlert->props;
        std::shared_ptr<clsAlert> broken = clsAlert::create();
        broken->props = shown;
        broken->props.dCurDate = QStringLiteral("2026-02-30");
        broken->ShowMe(true);
        // The reason follows the fixed text.
        QCOMPARE(texts(), QStringList{QStringLiteral("报警查询存储过程出现异常，请与当地代理商或开发商联系！\n日期非法！")});
        list = frmAlert::instance(false);
        if (list)
            list->close();
        QApplication::processEvents();
        // Style 2 and 0 days are written back for the tests that follow.
        gAccPara.iAlertStyle = 2;
        gAccPara.iAlertDays = 0;
    }

    // From the conditions: an empty result still shows the list; a
    // counterparty that does not exist is refused.
    void alertConditions()
    {
        ModalSeam::queueDialog([](QDialog &dialog) {
            // A code that names no vendor is refused with 供应商非法！ and the dialog stays; the
            // abbreviation 乙 as the lower bound with V02 as the upper one is then accepted.
            child<KdEdit>(dialog, "txtDwCode1")->SetText(QStringLiteral("无此供应商"));
            click(dialog, "cmdOK");
            child<KdEdit>(dialog, "txtDwCode1")->SetText(QStringLiteral("乙"));
            child<KdEdit>(dialog, "txtDwCode2")->SetText(QStringLiteral("V02"));
            click(dialog, "cmdOK");
            return dialog.result();
        });
        m_facade.CallFunction(QStringLiteral("AP050205"), {}, {}, {});
        QCOMPARE(texts(), QStringList{QStringLiteral("供应商非法！")});
        frmAlert *list = frmAlert::instance(false);
        QVERIFY(list);
        // Only the heading row: the list opens even though nothing qualifies.
        QCOMPARE(list->kdGrid1->Rows(), 1);
        QVERIFY(taskHeld(QStringLiteral("060105")));
        list->close();
        QApplication::processEvents();
        QVERIFY(!taskHeld(QStringLiteral("060105")));
    }

    // Dates typed into the dialog's own fields in any form a user types
    // are written back as every date shows and bound the documents listed
    // (A1 dated and audited 2026-02-01, A2 2026-03-15).
    void alertDateConditions_data()
    {
        // field is the shared prefix of a pair of edits; the test types into field1 and field2,
        // and an empty upper bound leaves the range open.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shownFrom");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("document date, dots and the shown form")
            << "txtVouchDate" << "2026.2.1" << "2026-02-28" << "2026-02-01" << QStringList{"A1"};
        QTest::newRow("document date, full-width")
            << "txtVouchDate" << "２０２６－０３－０１" << "" << "2026-03-01" << QStringList{"A2"};
        QTest::newRow("audit date, slashes")
            << "txtRegDate" << "2026/03/15" << "2026/3/15" << "2026-03-15" << QStringList{"A2"};
        // The upper bound 2026-03-14 stops one day before A2's audit date, so only A1 is listed.
        QTest::newRow("audit date, full-width stops")
            << "txtRegDate" << "２０２６。２。１" << "２０２６．３．１４" << "2026-02-01" << QStringList{"A1"};
    }

    void alertDateConditions()
    {
        QFETCH(QString, field);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, shownFrom);
        QFETCH(QStringList, listed);
        QString shown;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            // 60 alert days from the 2026-03-15 login cover both due dates, so only the typed date
            // bounds decide which documents are listed.
            dialog.findChild<QSpinBox *>(QStringLiteral("txtAlertDays"))->setValue(60);
            KdEdit *first = dialog.findChild<KdEdit *>(field + QLatin1Char('1'));
            first->SetText(from);
            dialog.findChild<KdEdit *>(field + QLatin1Char('2'))->SetText(to);
            click(dialog, "cmdOK");
            // Read after confirming, so shown holds the text as the dialog wrote it back, not as
            // it was typed.
            shown = first->Text();
            return dialog.result();
        });
        m_facade.CallFunction(QStringLiteral("AP050205"), {}, {}, {});
        QCOMPARE(texts(), QStringList());
        QCOMPARE(shown, shownFrom);
        frmAlert *list = frmAlert::instance(false);
        QVERIFY(list);
        // The list ends with the total row, whose column 1 is empty.
        listed << QString();   // the total row
        QCOMPARE(column(list->kdGrid1, 1, 1), listed);
        list->close();
        QApplication::processEvents();
    }

    void operatorsAndDocuments()
    {
        // Mode 0 maps an operator code to its name, mode 1 a name to its code, and mode 2 gives an
        // empty string.
        QCOMPARE(Analysis::GetOperatorText(QStringLiteral("u1"), 0), QStringLiteral("张三"));
        QCOMPARE(Analysis::GetOperatorText(QStringLiteral("张三"), 1), QStringLiteral("u1"));
        QCOMPARE(Analysis::GetOperatorText(QStringLiteral("u1"), 2), QString());
        EngineContext ctx = SessionEngineContext();
        // The other side's type and a type of no document open nothing.
        QVERIFY(Analysis::ShowDocumentView(nullptr, ctx, QStringLiteral("27"), QStringLiteral("A1")));
        QVERIFY(!Analysis::ShowDocumentView(nullptr, ctx, QStringLiteral("9P"), QStringLiteral("A1")));
        QVERIFY(Analysis::ShowDocumentView(nullptr, ctx, QStringLiteral("01"), QStringLiteral("NONE")));
        QString shown;
        // Rejecting the dialog ends the view; recording its object name proves a document dialog
        // was shown for A1.
        ModalSeam::queueDialog([&shown](QDialog &dialog) {
            shown = dialog.objectName();
            return int(QDialog::Rejected);
        });
        QVERIFY(!Analysis::ShowDocumentView(nullptr, ctx, QStringLiteral("01"), QStringLiteral("A1")));
        QVERIFY(!shown.isEmpty());
    }
};

// Creates the application and runs every private slot of the test class in order.
QELMAR_TEST_MAIN(TestAnalysisWindows)
#include "tst_db_analysiswindows.moc"
