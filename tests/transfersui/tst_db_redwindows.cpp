#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "platform/controls/supergrid.h"
#include "common/msgstyle.h"
#include "platform/modalseam.h"
#include "transfersui/frmhand.h"
#include "transfersui/frmred.h"
#include "transfersui/frmyscys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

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
    T *found = w.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

void click(QWidget &w, const char *name) { child<QPushButton>(w, name)->click(); }

QStringList column(const SuperGrid *grid, int col, int from = 1, int to = -1)
{
    QStringList cells;
    for (int r = from; r < (to < 0 ? grid->Rows() : to); ++r)
        cells << grid->TextMatrix(r, col);
    return cells;
}

} // namespace

// 红票对冲 in a logged-in payables session (login 2026-03-15): the
// automatic pairing through its result dialog, and the offset by hand with
// the netting of a blue document's negative line and the spread over the
// red document's lines.
class TestRedWindows : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    int m_nextId = 1;

    KdDatabase &db() { return m_account.account(); }

    // An other payable of V01, audited; a red one (`reverses` its blue)
    // is a debit.
    void addVouch(const QString &id, const char *amount, const QString &reverses = {}, bool red = false,
                  const QString &currency = u"人民币"_s)
    {
        red = red || !reverses.isEmpty();
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iRAmount_f, iRAmount, cFlag, cVouchID1, cCode, bStartFlag)"
                     " VALUES (?, 'P0', ?, ?, 'V01', ?, 1, ?, ?, ?, ?, ?, 'AP', ?, '2202', 0)"_s,
                     {u"P0"_s + id, id, QDate(2026, 3, 5), currency, red ? 1 : 0, mv(amount), mv(amount), mv(amount),
                      mv(amount), reverses.isEmpty() ? QVariant() : QVariant(reverses)});
        db().Execute(u"INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount_f, iAmount, cDwCode)"
                     " VALUES (?, ?, '1402', ?, 1, ?, ?, 'V01')"_s,
                     {u"P0"_s + id, red ? 0 : 1, currency, mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        QCOMPARE(PostApVouch(ctx, u"P0"_s, id, false), u"JZP0"_s + id);
    }

    // A purchase invoice of V01 with one line per amount; a red one has
    // its lines negated.
    void addInvoice(const QString &code, const QStringList &amounts, bool red = false)
    {
        const int head = m_nextId++;
        db().Execute(u"INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cexch_name,"
                     " cExchRate, bNegative, iPBVTaxRate) VALUES (?, '01', ?, ?, 'V01', '人民币', 1, ?, 0)"_s,
                     {head, code, QDate(2026, 3, 4), red ? 1 : 0});
        int n = 0;
        for (const QString &a : amounts) {
            const Money amount = red ? -m(a) : m(a);
            db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriSum, iSum,"
                         " iOriTotal, iTotal) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)"_s,
                         {head * 100 + ++n, head, u"I%1"_s.arg(n), amount < Money() ? -1 : 1, QVariant::fromValue(m(a).abs()),
                          QVariant::fromValue(amount), QVariant::fromValue(amount)});
        }
        EngineContext ctx = SessionEngineContext();
        QCOMPARE(PostInvoice(ctx, u"01"_s, code, true), u"JZ01"_s + code);
    }

    Money open(const QString &id)
    {
        KdReader r = db().Query(u"SELECT SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)) AS iAmount"
                                " FROM Ap_Detail WHERE cCoVouchID = ? AND iFlag < 3"_s,
                                {id});
        return r.Next() ? r.Amount(u"iAmount"_s) : Money();
    }

    // frmRed from its menu entry, listed for V01, then `steps`.
    void withRedWindow(const std::function<void(frmRed &)> &steps)
    {
        ModalSeam::queueDialog([&](QDialog &dialog) {
            auto &red = static_cast<frmRed &>(dialog);
            child<QLineEdit>(red, "Edit2")->setText(u"V01"_s);
            red.find();
            steps(red);
            return dialog.result();
        });
        m_facade.CallFunction(u"AP040404"_s, {}, {}, {});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec, iotherused) VALUES"
                     " ('美元', 'USD', 1, 2, 0)"_s);
    }

    void init()
    {
        for (const char *table : {"Ap_Detail", "Ap_Vouch", "Ap_Vouchs", "PurBillVouch", "PurBillVouchs", "LockVouch"})
            db().Execute(u"DELETE FROM "_s + QLatin1String(table));
        ModalSeam::reset();
    }

    // Red 500.00 against blue balances 300.00 and 800.00 pairs 300.00 and
    // 500.00; OK books both and the window closes with its success. An
    // invoice line is never paired.
    void automaticPairs()
    {
        addVouch(u"B1"_s, "300");
        addVouch(u"B2"_s, "800");
        addVouch(u"R1"_s, "500", u"B1"_s);
        addVouch(u"R2"_s, "500", u"B2"_s);
        addInvoice(u"RI"_s, {u"100"_s}, true);
        QStringList listed, paired;
        bool closed = false;
        withRedWindow([&](frmRed &red) {
            listed = column(red.list(), frmRed::ColId);
            ModalSeam::queueDialog([&](QDialog &result) {
                auto *grid = child<SuperGrid>(result, "SuperGrid1");
                for (int r = 1; r < grid->Rows(); ++r)
                    paired << (grid->TextMatrix(r, 0) + grid->TextMatrix(r, 2) + u" "_s + grid->TextMatrix(r, 4)).trimmed();
                click(result, "cmdOk");
                return result.result();
            });
            red.list()->SetRow(1);
            red.automatic();
            closed = red.result() == QDialog::Accepted;
        });
        QCOMPARE(listed, (QStringList{u"RI"_s, u"R1"_s, u"R2"_s}));
        QCOMPARE(paired, (QStringList{u"红票R1 300.00"_s, u"正票B1 300.00"_s, u""_s, u"红票R2 500.00"_s,
                                      u"正票B2 500.00"_s}));
        QCOMPARE(texts().last(), u"自动红冲成功！"_s);
        QVERIFY(closed);
        QCOMPARE(open(u"B1"_s), Money());
        QCOMPARE(open(u"B2"_s), m("300"));
        QCOMPARE(open(u"R1"_s), m("-200"));
        QCOMPARE(open(u"R2"_s), Money());
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }

    // Cancelling the result books nothing and claims nothing; the list
    // stays. A red row dated after the offset date stops the run.
    void automaticCancelledOrTooEarly()
    {
        addVouch(u"B1"_s, "300");
        addVouch(u"R1"_s, "500", u"B1"_s);
        int rows = 0;
        QStringList tooEarly;
        withRedWindow([&](frmRed &red) {
            ModalSeam::queueDialog([](QDialog &result) {
                click(result, "cmdCancel");
                return result.result();
            });
            red.automatic();
            rows = red.list()->Rows();
            ModalSeam::reset();
            child<QLineEdit>(red, "Edit1")->setText(u"2026-03-04"_s);
            red.automatic();
            tooEarly = texts();
        });
        QVERIFY(!texts().contains(u"自动红冲成功！"_s));
        QCOMPARE(rows, 2);
        QCOMPARE(tooEarly, QStringList{u"对冲日期应大于等于红票日期"_s});
        QCOMPARE(open(u"B1"_s), m("300"));
    }

    // Red lines 300, 200 and −50 against a blue invoice of 450 and −50:
    // one cent over the balance is refused, 450.00 typed fills −50.00 on the blue document's negative line, so
    // the total is 400.00, spread from the current red line as 300.00,
    // 150.00 and −50.00. What is offset leaves frmRed's list.
    void byHand()
    {
        addInvoice(u"RI"_s, {u"300"_s, u"200"_s, u"-50"_s}, true);
        addInvoice(u"BI"_s, {u"450"_s, u"-50"_s});
        QStringList redBalances, blueRows, refusals, after;
        QString total;
        withRedWindow([&](frmRed &red) {
            SuperGrid *list = red.list();
            redBalances = column(list, frmRed::ColBalance);
            list->SetRow(int(redBalances.indexOf(u"300.00"_s)) + 1);
            ModalSeam::queueDialog([&](QDialog &dialog) {
                auto &hand = static_cast<frmHand &>(dialog);
                auto *grid = child<SuperGrid>(hand, "SuperGrid1");
                hand.show();
                QApplication::setActiveWindow(&hand);
                if (!QTest::qWaitForWindowActive(&hand))
                    return int(QDialog::Rejected);
                blueRows = column(grid, frmHand::ColBalance, 1, grid->Rows() - 1);
                const int positive = int(blueRows.indexOf(u"450.00"_s)) + 1;
                grid->setFocus();
                grid->SetRow(positive);
                grid->SetCol(frmHand::ColAmount);
                QTest::keyClicks(grid, u"450.01"_s);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                hand.ok();
                refusals = texts();
                grid->SetRow(positive);
                grid->SetCol(frmHand::ColAmount);
                QTest::keyClicks(grid, u"450"_s);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QTest::qWait(20);       // the netting follows the edit's end
                total = grid->TextMatrix(grid->Rows() - 1, frmHand::ColAmount);
                ModalSeam::queueAnswer(ModalSeam::No);
                hand.ok();
                hand.hide();
                return dialog.result();
            });
            red.hand();
            after = column(list, frmRed::ColBalance);
        });
        QCOMPARE(redBalances.size(), 3);
        QVERIFY(redBalances.contains(u"-50.00"_s));
        QCOMPARE(blueRows.size(), 2);
        // OK stays shut after the refusal until an amount is taken.
        QCOMPARE(refusals, QStringList{u"转账金额应小于余额"_s});
        QCOMPARE(total, u"400.00"_s);
        QCOMPARE(texts().last(), u"红票对冲操作完成"_s);
        QCOMPARE(ModalSeam::shownMessages().last().style, int(MsgStyle::Information));   // a success
        // Only the 200 line keeps 50.00.
        QCOMPARE(after, QStringList{u"50.00"_s});
        QCOMPARE(open(u"BI"_s), Money());
        QCOMPARE(open(u"RI"_s), m("-50"));
    }

    // In dollars an empty, zero or negative rate is refused; at 1.25 three
    // blue documents of 10.01 take 12.52, 12.51 and 12.51 in local
    // currency, 37.54 as the red's 30.03 does.
    void foreignRateByHand()
    {
        addVouch(u"R9"_s, "30.03", {}, true, u"美元"_s);
        for (const char *id : {"U1", "U2", "U3"})
            addVouch(QLatin1String(id), "10.01", {}, false, u"美元"_s);
        QStringList refusals;
        withRedWindow([&](frmRed &red) {
            auto *currency = child<QComboBox>(red, "Combo1");
            currency->setCurrentIndex(currency->findText(u"美元"_s));
            red.find();
            ModalSeam::reset();     // what the first search in yuan said
            auto *rate = child<QLineEdit>(red, "edtRate");
            rate->setEnabled(true);
            for (const char *text : {"", "0", "-1.25"}) {
                rate->setText(QLatin1String(text));
                red.hand();
            }
            refusals = texts();
            rate->setText(u"1.25"_s);
            ModalSeam::queueDialog([&](QDialog &dialog) {
                auto &hand = static_cast<frmHand &>(dialog);
                for (int row = 1; row <= 3; ++row)
                    hand.toggleRow(row);
                ModalSeam::queueAnswer(ModalSeam::No);
                hand.ok();
                return dialog.result();
            });
            red.hand();
        });
        QCOMPARE(refusals, (QStringList{u"请您输入汇率"_s, u"汇率应大于0"_s, u"汇率应大于0"_s}));
        QStringList local;
        for (KdReader r = db().Query(u"SELECT COALESCE(iDAmount, 0) - COALESCE(iCAmount, 0) AS iAmount FROM Ap_Detail"
                                     " WHERE cProcStyle = '9N' AND cCoVouchID LIKE 'U%'"
                                     " ORDER BY cCoVouchID"_s);
             r.Next();)
            local << r.Amount(u"iAmount"_s).abs().toString(2);
        QCOMPARE(local, (QStringList{u"12.52"_s, u"12.51"_s, u"12.51"_s}));
        QCOMPARE(open(u"R9"_s), Money());
    }

    // The menu key (or a right click) on the prepayment grid of the offset
    // window pops the main window's first sort menu up, on the payable
    // grid the second.
    void offsetGridsOfferTheSortMenus()
    {
        frmYscys window;
        window.show();
        for (const auto &[grid, menuName] : {std::pair{"SuperGrid1", "mnuSort1"}, std::pair{"SuperGrid2", "mnuSort2"}}) {
            QMenu *menu = gfrmMain->findChild<QMenu *>(QLatin1String(menuName));
            QVERIFY(menu && !menu->isVisible());
            auto *target = window.findChild<SuperGrid *>(QLatin1String(grid));
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5));
            QApplication::sendEvent(target, &key);
            QVERIFY2(menu->isVisible(), menuName);
            menu->hide();
        }
    }
};

QELMAR_TEST_MAIN(TestRedWindows)
#include "tst_db_redwindows.moc"
