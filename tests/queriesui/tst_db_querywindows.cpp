/*
 * Drives the query windows offscreen against a host account that holds one database for the whole
 * run. initTestCase logs the facade in and seeds a vendor, three purchase invoices, three
 * settlements F1 to F3 and F1's write-off rows. Each test calls a dialog's handlers directly, then
 * reads its grids and labels and the dialogs and messages ModalSeam recorded; init resets
 * ModalSeam before every test. Some tests change the seed and leave it changed, so they rely on Qt
 * Test running slots in their declared order.
 */
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/kdrefwindow.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"
#include "queriesui/documentviewer.h"
#include "queriesui/frmcancelman.h"
#include "queriesui/frmfinddj.h"
#include "queriesui/frmfindfp.h"
#include "queriesui/frmfindjsd.h"
#include "queriesui/frmfindlist.h"
#include "queriesui/frmvouchch.h"
#include "queriesui/frmxjlist.h"
#include "reportsui/detailledgerwindow.h"
#include "commonui/sessionengine.h"
#include "settlementui/frmfinddjjs.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The query windows offscreen in a logged-in session: a settlement query
// into the result list and its drills, a refused amount, the read-only
// view of a red invoice and the write-off person repair.
class TestQueryWindows : public QObject
{
    Q_OBJECT

private:
    // Holds the test database; db() returns its KdDatabase to every helper and test.
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }

    // Writes one invoice header of type 01, dated 2026-03-01, for vendor V01, plus one detail line
    // for item I1. The quantity is -10 for a red invoice and 10 otherwise. The amount fills four
    // money columns and the settled value fills iOriTotal and iTotal. For example, R1 gets -100
    // and -40, which redInvoiceView later shows as 100.00 and 60.00.
    void invoice(int id, const char *code, const char *amount, bool red, const char *settled = "0")
    {
        db().Execute(u"INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cexch_name,"
                     " cExchRate, bNegative, bFirst) VALUES (?, '01', ?, ?, 'V01', '人民币', 1, ?, 0)"_s,
                     {id, QLatin1String(code), QDate(2026, 3, 1), red ? 1 : 0});
        db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriMoney, iOriSum,"
                     " iMoney, iSum, iOriTotal, iTotal) VALUES (?, ?, 'I1', ?, 10, ?, ?, ?, ?, ?, ?)"_s,
                     {id, id, red ? -10 : 10, mv(amount), mv(amount), mv(amount), mv(amount), mv(settled), mv(settled)});
    }

    // A row of payment F1's write-off HX1: against an invoice, or (flag 6)
    // the payment's own.
    void writeOff(const char *coType, const char *coId, const char *amount, int flag)
    {
        // Each row is a debit of the amount in both currency columns under payment type 49 and
        // cancel number HX1; the credits are zero. flag and the co-document pair say what the row
        // settled.
        const QDate date(2026, 3, 10);
        db().Execute(u"INSERT INTO Ap_Detail (cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode, cexch_name,"
                     " iExchRate, iDAmount, iDAmount_f, iCAmount, iCAmount_f, cFlag, cProcStyle, cCancelNo, bPrepay,"
                     " iFlag, cCoVouchType, cCoVouchID) VALUES ('49', 'F1', ?, ?, 'V01', '人民币', 1, ?, ?, 0, 0, 'AP',"
                     " '9P', 'HX1', 0, ?, ?, ?)"_s,
                     {date, date, mv(amount), mv(amount), flag, QLatin1String(coType), QLatin1String(coId)});
    }

    // Bounds the settlement query to F1 through F1 by number and runs its query handler without
    // the dialog being shown. Returns null if the handler refuses, otherwise the result list it
    // opened.
    FrmFindList *settlementList()
    {
        FrmFindJSD dialog;
        dialog.findChild<QLineEdit *>(u"EdtDj1"_s)->setText(u"F1"_s);
        dialog.findChild<QLineEdit *>(u"EdtDj2"_s)->setText(u"F1"_s);
        if (!dialog.CmdQR_Click())
            return nullptr;
        return FrmFindList::instance(false);
    }

private slots:
    void initTestCase()
    {
        // The facade must log in with the account's login line before any window is built; a
        // failed login stops every test.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        // P1 and P2 are fully settled, 300 and 500. R1 is red, -100 with -40 settled.
        invoice(1, "P1", "300", false, "300");
        invoice(2, "P2", "500", false, "500");
        invoice(3, "R1", "-100", true, "-40");
        // F1 is 1000 with 200 remaining, dated 03-10, and already has 张三 as its write-off person.
        // F2 is 50, dated 03-11, and F3 is 70, dated 03-12 and marked prepay; both have no person.
        // The date and repair tests rely on these dates and persons.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode, cexch_name,"
                     " iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, cCancelMan, bPrepay, iPayForOther)"
                     " VALUES ('49', 'F1', 'AP', ?, 'V01', '人民币', 1, ?, ?, ?, ?, '张三', 0, 0),"
                     " ('49', 'F2', 'AP', ?, 'V01', '人民币', 1, ?, ?, ?, ?, NULL, 0, 0),"
                     " ('49', 'F3', 'AP', ?, 'V01', '人民币', 1, ?, ?, ?, ?, NULL, 1, 0)"_s,
                     {QDate(2026, 3, 10), mv("1000"), mv("1000"), mv("200"), mv("200"), QDate(2026, 3, 11), mv("50"),
                      mv("50"), mv("0"), mv("0"), QDate(2026, 3, 12), mv("70"), mv("70"), mv("70"), mv("70")});
        // F1's write-off: its own row for 800 (flag 6) against invoice rows for 300 and 500.
        writeOff("49", "F1", "800", 6);
        writeOff("01", "P1", "300", 0);
        writeOff("01", "P2", "500", 0);
    }

    void init() { ModalSeam::reset(); }

    // Closes any result list a test left open.
    void cleanup()
    {
        if (FrmFindList *list = FrmFindList::instance(false))
            list->close();
    }

    // The list's rows, total row and count; the title and the task.
    void settlementQuery()
    {
        FrmFindList *list = settlementList();
        QVERIFY(list);
        KdGrid *g = list->grid();
        // Three rows: the heading, F1 and the total row at index 2.
        QCOMPARE(g->Rows(), 3);
        QCOMPARE(list->getColValue(u"cVouchID"_s), u"F1"_s);
        QCOMPARE(g->TextMatrix(2, 0), u"合计"_s);
        // The amount column is found by its field name, not by a fixed index.
        const int amount = list->columnSet().Column(u"iAmount"_s)->Index;
        QCOMPARE(g->TextMatrix(1, amount), u"1,000.00"_s);
        // With one document, the total row equals F1's 1,000.00.
        QCOMPARE(g->TextMatrix(2, amount), u"1,000.00"_s);
        QCOMPARE(list->countText(), u"单据张数:1"_s);
        QCOMPARE(list->title(), u"结算单查询"_s);
        QVERIFY(list->button(u"find"_s)->isEnabled());
    }

    // Dates typed as input methods type them bound the settlement query
    // (F1, F2 and F3 are dated 2026-03-10, -11 and -12) and are shown back
    // as every date shows.
    void settlementQueryByTypedDates_data()
    {
        // from and to name the same day, so exactly one settlement lies in the range. shown is how
        // the first field reads once the query has normalized it.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("number");
        // Full-width digits with dots and slashes both read as 2026-03-10, which only F1 bears.
        QTest::newRow("dots and slashes, full-width") << u"２０２６．３．１０"_s << u"２０２６／３／１０"_s << u"2026-03-10"_s << u"F1"_s;
        // Full-width dashes and half-width dots both read as 2026-03-11, which only F2 bears.
        QTest::newRow("dashes, full-width, and dots") << u"２０２６－０３－１１"_s << u"2026.3.11"_s << u"2026-03-11"_s << u"F2"_s;
    }

    void settlementQueryByTypedDates()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, shown);
        QFETCH(QString, number);
        FrmFindJSD dialog;
        dialog.findChild<QLineEdit *>(u"EdtDate1"_s)->setText(from);
        dialog.findChild<QLineEdit *>(u"EdtDate2"_s)->setText(to);
        QVERIFY(dialog.CmdQR_Click());
        // No message means both typed dates were accepted.
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QCOMPARE(dialog.findChild<QLineEdit *>(u"EdtDate1"_s)->text(), shown);
        FrmFindList *list = FrmFindList::instance(false);
        QVERIFY(list);
        QCOMPARE(list->countText(), u"单据张数:1"_s);
        QCOMPARE(list->getColValue(u"cVouchID"_s), number);
    }

    // The person reference fills the maker's or auditor's list with the code
    // chosen; a cancelled reference leaves the list as it was.
    void documentQueryPersonPickers()
    {
        // The person exists only for this test and is deleted at its end.
        db().Execute(u"INSERT INTO Person (cPersonCode, cPersonName) VALUES ('张三', '张三')"_s);
        FrmFindDJ dialog;
        // When the reference window opens, the queued callback selects the first row below its
        // fixed rows and accepts.
        ModalSeam::queueDialog([](QDialog &ref) {
            KdGrid *grid = qobject_cast<KdRefWindow *>(&ref)->grid();
            grid->SetRow(grid->FixedRows());
            return int(QDialog::Accepted);
        });
        dialog.PickOperator();
        // The checker reference is rejected, so its condition must stay empty.
        ModalSeam::queueDialog([](QDialog &) { return int(QDialog::Rejected); });
        dialog.PickCheckMan();
        // Both references were really shown, the rejected one included.
        QCOMPARE(ModalSeam::shownDialogs().size(), 2);
        QCOMPARE(dialog.conditions().cOperator, u"张三"_s);
        QCOMPARE(dialog.conditions().cCheckMan, QString());
        db().Execute(u"DELETE FROM Person"_s);
    }

    // The list's 帮助 button opens the help as F1 pressed in the list does.
    void helpButtonPressesF1()
    {
        FrmFindList *list = settlementList();
        QVERIFY(list);
        // Installed on the application, the filter counts F1 key presses delivered to the list
        // itself. It returns false, so the press still reaches the list and opens the help.
        struct F1Counter : QObject
        {
            QObject *target = nullptr;
            int presses = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (watched == target && event->type() == QEvent::KeyPress
                    && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1)
                    ++presses;
                return false;
            }
        } counter;
        counter.target = list;
        qApp->installEventFilter(&counter);
        list->button(u"Help"_s)->trigger();
        qApp->removeEventFilter(&counter);
        QCOMPARE(counter.presses, 1);
        // Closes the help window that the F1 press opened.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmHelp"))
                w->close();
        }
    }

    // The history of the payment: each invoice it settled with the balance
    // left after it.
    void historyOfRow()
    {
        FrmFindList *list = settlementList();
        QVERIFY(list);
        QStringList balances;
        // The history dialog runs the queued callback instead of showing. It collects columns 3
        // and 6 of each body row as invoice/balance, and returning 0 closes it.
        ModalSeam::queueDialog([&balances](QDialog &dialog) {
            auto *grid = dialog.findChild<FlexGrid *>(u"MGrid1"_s);
            for (int r = 1; r < grid->Rows(); ++r)
                balances << grid->TextMatrix(r, 3) + u'/' + grid->TextMatrix(r, 6);
            return 0;
        });
        list->button(u"TB_XX"_s)->trigger();
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"FrmFindDjJS"_s});
        // Worked balance: 1000 - 300 leaves 700.00 after P1, and 700 - 500 leaves 200.00 after P2.
        QCOMPARE(balances, (QStringList{u"P1/700.00"_s, u"P2/200.00"_s}));
    }

    // A voucher number the ledger no longer has is said; the total row has
    // no voucher and no document.
    void voucherDrill()
    {
        // The voucher's sign and number give the list's 记-12. Its out number PZ12 is what the
        // settlement's detail rows point at.
        db().Execute(u"INSERT INTO GL_accvouch (csign, ino_id, doutbilldate, coutno_id, iperiod) VALUES ('记', 12, ?, 'PZ12', 3)"_s,
                     {QDate(2026, 3, 10)});
        db().Execute(u"UPDATE Ap_Detail SET cPZID = 'PZ12' WHERE cVouchID = 'F1'"_s);
        FrmFindList *list = settlementList();
        QVERIFY(list);
        QCOMPARE(list->getColValue(u"cPZNum"_s), u"记-12"_s);
        // The voucher is deleted after the list has loaded, so the list still shows its number but
        // the drill finds nothing.
        db().Execute(u"DELETE FROM GL_accvouch WHERE coutno_id = 'PZ12'"_s);
        list->button(u"TB_PZ"_s)->trigger();
        QCOMPARE(ModalSeam::shownMessages().value(0).text, u"数据库中已查不到此凭证,联查失败"_s);
        // Clears that message so the total row's drills are checked on their own.
        ModalSeam::reset();
        // Row 2 is the total row: neither drill may show a message or a dialog.
        list->grid()->SetRow(2);
        list->button(u"TB_PZ"_s)->trigger();
        list->button(u"TB_DanJu"_s)->trigger();
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QVERIFY(ModalSeam::shownDialogs().isEmpty());
    }

    // More invoices than a fetch: the list opens on its first rows with the
    // count and totals of all, fetches more as the user moves down, and
    // export takes every row, each once.
    void longListFetchesAsScrolled()
    {
        // The recursive count runs 100 to 1299, adding 1200 invoices G100 to G1299 dated
        // 2026-03-02, each with one detail line of amount 1.
        db().Execute(u"WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1299)"
                     " INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cexch_name,"
                     " cExchRate, bNegative, bFirst) SELECT i, '01', 'G' || CAST(i AS VARCHAR(10)), ?, 'V01', '人民币',"
                     " 1, 0, 0 FROM n"_s,
                     {QDate(2026, 3, 2)});
        db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriMoney, iOriSum,"
                     " iMoney, iSum, iOriTotal, iTotal) SELECT PBVID, PBVID, 'I1', 1, 10, ?, ?, ?, ?, 0, 0"
                     " FROM PurBillVouch WHERE PBVID >= 100"_s,
                     {mv("1"), mv("1"), mv("1"), mv("1")});
        FrmFindFP dialog;
        // The invoice query with its default conditions finds every invoice: 1200 + P1, P2 and R1
        // make 1203.
        QVERIFY(dialog.ComdOK_Click());
        FrmFindList *list = FrmFindList::instance(false);
        KdGrid *g = list->grid();
        QCOMPARE(list->countText(), u"单据张数:1203"_s);
        // The first fetch holds 500 body rows between the heading and the total row.
        QCOMPARE(g->Rows(), 1 + 500 + 1);
        const int amount = list->columnSet().Column(u"iAmount"_s)->Index;
        // The total covers all rows, not just the fetched ones: 1200 + 300 + 500 - 100 = 1,900.00.
        QCOMPARE(g->TextMatrix(g->Rows() - 1, amount), u"1,900.00"_s);

        // Moving onto the last fetched row loads more, and the total row stays last.
        g->SetRow(g->Rows() - 2);
        QVERIFY(g->Rows() > 502);
        QCOMPARE(g->TextMatrix(g->Rows() - 1, 0), u"合计"_s);

        QTemporaryDir dir;
        const QString file = dir.filePath(u"list.txt"_s);
        // Points the list's printer at a file, so the export writes there.
        RTPrn::of(list)->strrtpOutputFile = file;
        list->button(u"Output"_s)->trigger();
        // The export first loads every remaining row into the grid.
        QCOMPARE(g->Rows(), 1 + 1203 + 1);
        QCOMPARE(g->TextMatrix(g->Rows() - 1, amount), u"1,900.00"_s);
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(exported.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        // Heading, 1203 invoice rows and the total row, split on CRLF.
        QCOMPARE(lines.size(), 1 + 1203 + 1);
        // Every invoice has its own code, so a duplicate line would mean a row fetched twice.
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());

        // Removes the bulk invoices so that later tests see only the seed.
        db().Execute(u"DELETE FROM PurBillVouchs WHERE PBVID >= 100"_s);
        db().Execute(u"DELETE FROM PurBillVouch WHERE PBVID >= 100"_s);
    }

    // Tab goes through a condition dialog's fields row by row, left to
    // right, as they stand; the invoice dialog's also with its auxiliary
    // conditions shown.
    void conditionDialogsTabRowByRow()
    {
        // Four fresh dialogs. The last clicks ComdDef first, so that its auxiliary conditions are
        // shown during the tab walk.
        const std::function<QDialog *()> dialogs[] = {[] { return new FrmFindDJ; }, [] { return new FrmFindJSD; },
                                                      [] { return new FrmFindFP; }, [] {
                                                          auto *fp = new FrmFindFP;
                                                          fp->findChild<QPushButton *>(u"ComdDef"_s)->click();
                                                          return fp;
                                                      }};
        for (const auto &make : dialogs) {
            std::unique_ptr<QDialog> dialog(make());
            dialog->show();
            // Lets the dialog lay itself out before widget positions are read.
            QCoreApplication::processEvents();
            const auto stops = [&](QWidget *w) {
                // A tab stop is a visible, enabled widget that takes Tab focus.
                return w->isVisibleTo(dialog.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
            };
            const auto centre = [&](QWidget *w) { return w->mapTo(dialog.get(), w->rect().center()); };
            QList<QWidget *> shown;
            for (QWidget *w : dialog->findChildren<QWidget *>())
                if (stops(w))
                    shown << w;
            // Rows first (a list box and a field of one row differ by a few
            // pixels in height), then left to right.
            std::sort(shown.begin(), shown.end(), [&](QWidget *a, QWidget *b) {
                const QPoint p = centre(a), q = centre(b);
                // Centres more than 6 pixels apart vertically are ordered top to bottom; closer
                // ones count as one row and go left to right. For example, centres at y 40 and 44
                // share a row.
                return std::abs(p.y() - q.y()) > 6 ? p.y() < q.y() : p.x() < q.x();
            });
            const auto names = [](const QList<QWidget *> &widgets) {
                QStringList list;
                for (QWidget *w : widgets)
                    list << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
                return list;
            };
            QList<QWidget *> tabbed{shown.first()};
            // Follows the focus chain from the first stop until it returns to the start. The size
            // bound ends the walk on a chain that never closes, with one entry too many, so the
            // comparison fails instead of looping.
            for (QWidget *w = shown.first()->nextInFocusChain(); w != shown.first() && tabbed.size() <= shown.size();
                 w = w->nextInFocusChain())
                if (stops(w))
                    tabbed << w;
            QCOMPARE(names(tabbed), names(shown));
        }
    }

    // "1,000.00" is an amount; text is not.
    void amountFields()
    {
        FrmFindFP dialog;
        dialog.findChild<QLineEdit *>(u"EdtJE1"_s)->setText(u"abc"_s);
        // Text in an amount field is refused with a message, and OK stays enabled so the clerk can
        // correct it.
        QVERIFY(!dialog.ComdOK_Click());
        QCOMPARE(ModalSeam::shownMessages().value(0).text, u"金额非法！"_s);
        QVERIFY(dialog.findChild<QPushButton *>(u"ComdOK"_s)->isEnabled());
        dialog.findChild<QLineEdit *>(u"EdtJE1"_s)->setText(u"1,000.00"_s);
        // A grouped amount is accepted. No seeded invoice matches it, so the list is empty.
        QVERIFY(dialog.ComdOK_Click());
        QCOMPARE(FrmFindList::instance(false)->countText(), u"单据张数:0"_s);
    }

    // A red purchase invoice: red title with "(负)", amounts shown positive,
    // its balance S − T.
    void redInvoiceView()
    {
        frmVouchch view;
        // The type, number and direction must be set before Form_Load, which reads them.
        view.cTypeName = u"01"_s;
        view.cVouchNo = u"R1"_s;
        view.cVouchDir = u"贷"_s;
        QVERIFY(view.Form_Load());
        Voucher *v = view.voucher();
        QVERIFY(v->TitleText().endsWith(u"(负)"_s));
        QCOMPARE(v->TitleColor(), 255L);
        // R1 was seeded with -100 and -40 settled. The view shows 100.00 and a balance of 60.00,
        // which is -100 - (-40) shown positive.
        QCOMPARE(v->ItemValue(u"iOriSumB"_s, 1), u"100.00"_s);
        QCOMPARE(v->ItemValue(u"iOriTotalB"_s, 1), u"60.00"_s);
        QCOMPARE(v->ItemValue(u"iPBVQuantityB"_s, 1).toDouble(), 10.0);
        QVERIFY(!view.button(u"Next"_s)->isEnabled());

        EngineContext ctx = SessionEngineContext();
        // An unknown number returns false and opens no view.
        QVERIFY(!ShowVouchDocument(nullptr, ctx, u"AP"_s, u"01"_s, u"NONE"_s, {}));
        QVERIFY(ModalSeam::shownDialogs().isEmpty());

        // opened from a list, a red purchase invoice is a debit, a blue one a credit
        QStringList directions;
        for (const QString &number : {u"R1"_s, u"P1"_s}) {
            // Records the direction each opened view was given, then rejects it.
            ModalSeam::queueDialog([&directions](QDialog &dialog) {
                directions << static_cast<frmVouchch &>(dialog).cVouchDir;
                return int(QDialog::Rejected);
            });
            QVERIFY(ShowVouchDocument(nullptr, ctx, u"AP"_s, u"01"_s, number, {}));
        }
        QCOMPARE(directions, (QStringList{u"借"_s, u"贷"_s}));
    }

    // A ledger row's document opens in the read-only view; the cash
    // settlement's list opens a payment in the settlement view.
    void drillsOpenTheViewer()
    {
        KdGrid grid;
        grid.SetCols(2);
        grid.SetRows(2);
        grid.SetFixedRows(1);
        grid.SetTextMatrix(1, 0, u"专用发票"_s);
        grid.SetTextMatrix(1, 1, u"P1"_s);
        // Row 1 names a special invoice P1, which opens the read-only view. The second call, with
        // NONE, finds nothing and says so.
        OpenSourceDocument(&grid, 1, 0, 1, {}, nullptr);
        grid.SetTextMatrix(1, 1, u"NONE"_s);
        OpenSourceDocument(&grid, 1, 0, 1, {}, nullptr);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"frmVouchch"_s});
        QCOMPARE(ModalSeam::shownMessages().value(0).text, u"未找到符合条件的原始单据！"_s);

        ModalSeam::reset();
        // A cash settlement XJ9 that links payment F1 to invoice P1.
        db().Execute(u"INSERT INTO Ap_Detail (cVouchType, cVouchID, cCoVouchType, cCoVouchID, cFlag, cDwCode,"
                     " cCancelNo, cProcStyle, iFlag) VALUES ('49', 'F1', '01', 'P1', 'AP', 'V01', 'XJ9', 'XJ', 0)"_s);
        FrmXjList list;
        list.cCancelNo = u"XJ9"_s;
        list.LoadXjList();
        // The heading plus two rows, with 供应商 over the third column.
        QCOMPARE(list.grid()->Rows(), 3);
        QCOMPARE(list.grid()->TextMatrix(0, 2), u"供应商"_s);
        // Opens the document of the row whose second column holds F1.
        for (int r = 1; r < 3; ++r)
            if (list.grid()->TextMatrix(r, 1) == u"F1"_s)
                list.ShowRowDocument(r);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"frmJSDcx"_s});
    }

    // Closing the repair writes the row whose person changed, only.
    void repairWritesChangedRows()
    {
        FrmCanCelMan repair;
        QVERIFY(repair.Form_Load());
        FlexGrid *g = repair.grid();
        // F1 already has a person, so only F2 and F3 are listed, below the heading.
        QCOMPARE(g->Rows(), 3);
        QCOMPARE(g->TextMatrix(1, 1), u"F2"_s);
        // Editing row 1 shows the person combo over the grid.
        repair.EditPerson(1);
        QVERIFY(!repair.combo()->isHidden());
        repair.combo()->setEditText(u"王五"_s);
        // Closing writes the edited row: F2 gets 王五 and F3, never edited, stays null.
        repair.close();
        QCOMPARE(db().Scalar(u"SELECT cCancelMan FROM Ap_CloseBill WHERE cVouchID = 'F2'"_s).toString(), u"王五"_s);
        QVERIFY(db().Scalar(u"SELECT cCancelMan FROM Ap_CloseBill WHERE cVouchID = 'F3'"_s).isNull());
    }

    // A row another user gave a person while the repair was open keeps his
    // person, and the clerk is told which rows were not saved and why.
    void repairTellsRowsFilledMeanwhile()
    {
        FrmCanCelMan repair;
        QVERIFY(repair.Form_Load());
        FlexGrid *g = repair.grid();
        // The previous test gave F2 a person, so F3 is now the first row.
        QCOMPARE(g->TextMatrix(1, 1), u"F3"_s);
        repair.EditPerson(1);
        repair.combo()->setEditText(u"王五"_s);
        // Another user fills F3 between the edit and the close.
        db().Execute(u"UPDATE Ap_CloseBill SET cCancelMan = '赵六' WHERE cVouchID = 'F3'"_s);
        repair.close();
        // The close keeps the other user's 赵六 and shows a single message.
        QCOMPARE(db().Scalar(u"SELECT cCancelMan FROM Ap_CloseBill WHERE cVouchID = 'F3'"_s).toString(), u"赵六"_s);
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        const QStringList told = ModalSeam::shownMessages().first().text.split(u'\n');
        QCOMPARE(told.first(), u"以下单据的核销人已被其他人填写或单据已被删除，未保存："_s);
        // The message's first line explains the refusal and each following line names a document
        // and its person, here ending " F3：赵六".
        QVERIFY2(told.value(1).endsWith(u" F3：赵六"_s), qPrintable(told.value(1)));
    }
};

QTEST_MAIN(TestQueryWindows)
#include "tst_db_querywindows.moc"
