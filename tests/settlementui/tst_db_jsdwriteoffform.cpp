/*
 * Drives the write-off actions of frmJSD against a seeded account: a write-off in the same
 * currency, one through the intermediate currency, booking a settlement as a prepayment, and
 * Cancel. It checks the grid, the recorded messages and the rows left in Ap_Detail, Ap_CloseBill
 * and LockVouch. Documents D1 (400) and D2 (300) are posted once; settlement 0000000001 is 100
 * dollars at rate 7, that is 700 local, and 0000000002 is 300 local. The form is shared, so
 * showPayment steps it to a settlement, cleanup cancels a write-off a slot leaves open, and
 * midRates rewrites the intermediate-rate table a slot needs.
 */
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "gridtext.h"

#include "common/enginecontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "settlementui/frmhlset.h"
#include "settlement/writeoffgrid.h"
#include "settlementui/frmjsd.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns only the text of each recorded message, in order.
QStringList shown()
{
    QStringList out;
    for (const ModalSeam::ShownMessage &message : ModalSeam::shownMessages())
        out << message.text;
    return out;
}

} // namespace

// The settlement form's write-off actions in a logged-in session: the
// write-off through the intermediate currency (and what stops it before it
// begins), the prepayment booking, a refused booking and Cancel.
class TestJsdWriteOffForm : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    // QPointer lets cleanup and cleanupTestCase skip a form that no longer exists.
    QPointer<frmJSD> m_form;

    KdDatabase &db() { return m_account.account(); }
    // Joins each column with '|' and ends each row with a newline, matching the expected strings
    // below.
    QString rows(const QString &sql) { return db().OpenRecordset(sql, {})->GetString(u"|"_s); }

    void postDocument(const QString &id, const char *amount, int day)
    {
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag, cDigest)"
                     " VALUES (?, 'P0', ?, ?, 'V01', '人民币', 1, 0, ?, ?, 2, ?, ?, 2, 'AP', '其他应付')"_s,
                     {u"P0"_s + id, id, QDate(2026, 3, day), mv(amount), mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        QString err;
        QVERIFY2(!PostApVouch(ctx, u"P0"_s, id, false, &err).isEmpty(), qPrintable(err));
    }

    // The foreign and local amounts are passed separately, for example 100 and 700 at rate 7 for
    // the dollar settlement.
    void addPayment(const QString &id, const char *amount_f, const char *amount, const QString &currency, double rate)
    {
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cDigest,"
                     " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag,"
                     " iPayForOther, cOperator) VALUES ('49', ?, 'AP', ?, 3, 'V01', '付款', ?, ?, ?, ?, ?, ?, 0, 0, 0,"
                     " '张三')"_s,
                     {id, QDate(2026, 3, 10), currency, rate, mv(amount), mv(amount_f), mv(amount), mv(amount_f)});
    }

    // The form on vendor V01, showing the settlement `id`.
    void showPayment(const QString &id)
    {
        m_form->OpenCustList(QString(), u"V01"_s);
        m_form->txtCust->setText(u"V01  甲"_s);
        // At most ten Next presses, so a missing settlement fails the compare instead of looping
        // forever.
        for (int i = 0; i < 10 && m_form->txtJSDCode->text() != id; ++i)
            m_form->ButtonClick(u"Next"_s);
        QCOMPARE(m_form->txtJSDCode->text(), id);
    }

    void midRates(bool withDollar)
    {
        // The table is emptied first, so each call leaves exactly the local row at rate 1, plus
        // the dollar row at 7 when asked.
        db().Execute(u"DELETE FROM Ap_MidExch"_s);
        db().Execute(u"INSERT INTO Ap_MidExch (cMidExch, cExchName, iMidExchRate, iExchRate, iError)"
                     " VALUES ('人民币', '人民币', 1, 1, 0)"_s);
        if (withDollar)
            db().Execute(u"INSERT INTO Ap_MidExch (cMidExch, cExchName, iMidExchRate, iExchRate, iError)"
                         " VALUES ('人民币', '美元', 7, 7, 0)"_s);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        // Dollar amounts keep four decimals.
        db().Execute(u"INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 4)"_s);
        postDocument(u"D1"_s, "400", 2);
        postDocument(u"D2"_s, "300", 5);
        addPayment(u"0000000001"_s, "100", "700", u"美元"_s, 7);
        addPayment(u"0000000002"_s, "300", "300", u"人民币"_s, 1);
        m_form = new frmJSD;
        m_form->show();
    }

    void cleanupTestCase()
    {
        if (m_form)
            m_form->close();
        m_facade.LogOff();
    }

    void init() { ModalSeam::reset(); }

    // On a 1,280-pixel screen the write-off grid shows every text whole, and
    // a narrowed window grows to show the columns the clerk types into
    // beside a long digest.
    void writeOffGridShowsItsColumns()
    {
        const QString digest = u"华东区第四季度机电设备及配件采购合同第二批到货结算"_s;
        // The long digest is written to both tables for D1 so the write-off grid row shows it in
        // full.
        for (const QString &table : {u"Ap_Vouch"_s, u"Ap_Detail"_s})
            db().Execute(u"UPDATE %1 SET cDigest = ? WHERE cVouchID = 'D1'"_s.arg(table), {digest});
        // The window is narrowed first, so the grid has to widen it to fit its columns.
        m_form->resize(700, m_form->height());
        showPayment(u"0000000002"_s);
        m_form->ButtonClick(u"SameHX"_s);
        QCOMPARE(m_form->state(), int(frmJSD::WritingOff));
        QCOMPARE(m_form->sGrid->TextMatrix(1, HxCol::Digest), digest);
        // QTRY_VERIFY waits because the widening may happen only after further events.
        QTRY_VERIFY(m_form->width() > 700);
        // The widened window must still end inside the screen's available area.
        QVERIFY(m_form->frameGeometry().right() <= m_form->screen()->availableGeometry().right());
        // No cell is cut off, and the Disc and Settle columns the clerk types into are inside the
        // view.
        QCOMPARE(cutCells(*m_form->sGrid), QStringList());
        QCOMPARE(columnsBeyondView(*m_form->sGrid, {HxCol::Disc, HxCol::Settle}), QList<int>());
        // The totals line keeps the grid's widths.
        for (int col = 0; col < HxCol::Count; ++col)
            QCOMPARE(m_form->Grid->ColWidth(col), m_form->sGrid->ColWidth(col));
    }

    void cleanup()
    {
        // Runs after each slot so the next one starts in Browse with no write-off locks held.
        if (m_form && m_form->state() == frmJSD::WritingOff)
            m_form->ButtonClick(u"Cancel"_s);
    }

    // No rates for the intermediate currency: the settings open instead;
    // rates without the settlement's currency: refused.
    void differentCurrencyRefused()
    {
        showPayment(u"0000000001"_s);
        // With no intermediate rates at all, DiffHX opens the rate settings dialog and the form
        // stays in Browse.
        db().Execute(u"DELETE FROM Ap_MidExch"_s);
        m_form->ButtonClick(u"DiffHX"_s);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"FrmHlset"_s});
        QCOMPARE(m_form->state(), int(frmJSD::Browse));
        // With only the local row, the dollar settlement has no intermediate currency, so DiffHX
        // is refused and leaves no locks behind.
        midRates(false);
        m_form->ButtonClick(u"DiffHX"_s);
        QCOMPARE(shown(), QStringList{u"结算单币种的中间币种没有设置或没有保存。"_s});
        QCOMPARE(m_form->state(), int(frmJSD::Browse));
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }

    // 100 dollars at 7 through the local currency: the amount to settle and
    // its intermediate value shown, Auto spreads 700 over the documents,
    // Save books them.
    void differentCurrency()
    {
        midRates(true);
        showPayment(u"0000000001"_s);
        m_form->ButtonClick(u"DiffHX"_s);
        QCOMPARE(m_form->state(), int(frmJSD::WritingOff));
        // The amount to settle is the settlement's 100, and the intermediate value is 100 × 7 =
        // 700.00.
        QCOMPARE(m_form->txtHxAmount->text(), u"100.00"_s);
        QCOMPARE(m_form->LblMidAmount->text(), u"700.00"_s);
        QVERIFY(!m_form->txtHxAmount->isHidden());
        // The amount to settle is checked as it is left.
        m_form->txtHxAmount->setText(u"0"_s);
        bool cancel = false;
        // Emitting Validate stands for leaving the field; a zero amount sets cancel to keep focus
        // there and shows the message.
        emit m_form->txtHxAmount->Validate(cancel);
        QVERIFY(cancel);
        QCOMPARE(shown(), QStringList{u"本次结算金额不能小于0，请重新输入。"_s});
        ModalSeam::reset();
        m_form->txtHxAmount->setText(u"100"_s);
        cancel = false;
        emit m_form->txtHxAmount->Validate(cancel);
        QVERIFY(!cancel);
        // 100 is accepted and shown with two decimals.
        QCOMPARE(m_form->txtHxAmount->text(), u"100.00"_s);
        // Save with nothing written off is refused and the write-off stays.
        m_form->ButtonClick(u"Save"_s);
        QCOMPARE(shown(), QStringList{u"尚未核销任何单据,不能保存！"_s});
        QCOMPARE(m_form->state(), int(frmJSD::WritingOff));
        ModalSeam::reset();
        m_form->ButtonClick(u"Auto"_s);
        // Auto spreads the 700 in document order: 400 to D1, 300 to D2, and the totals line shows
        // 700.00.
        QCOMPARE(m_form->sGrid->TextMatrix(1, 17), u"400.00"_s);
        QCOMPARE(m_form->sGrid->TextMatrix(2, 17), u"300.00"_s);
        QCOMPARE(m_form->Grid->TextMatrix(0, 17), u"700.00"_s);
        // The answer has to be queued before Save, which asks whether to generate a voucher.
        ModalSeam::queueAnswer(ModalSeam::No);
        m_form->ButtonClick(u"Save"_s);
        QCOMPARE(shown(), QStringList{u"是否生成凭证？"_s});
        QCOMPARE(m_form->state(), int(frmJSD::Browse));
        // D1 and D2 are each debited for their share, and the settlement is credited 700 local and
        // 100 foreign with flag 6; no lock remains after saving.
        QCOMPARE(rows(u"SELECT cCoVouchID, iFlag, iDAmount, iCAmount, iCAmount_f FROM Ap_Detail"
                      " WHERE cProcStyle = '9P' ORDER BY Auto_ID"_s),
                 u"D1|0|400.0000|0.0000|0.0000\nD2|0|300.0000|0.0000|0.0000\n0000000001|6|0.0000|700.0000|100.0000"_s);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
        // the rows written off stay in the grid until the next action
        QCOMPARE(m_form->sGrid->TextMatrix(1, 1), u"D1"_s);
    }

    // ToPre books the whole payment as a prepayment; Cancel of a write-off
    // gives its locks back.
    void prepaymentAndCancel()
    {
        showPayment(u"0000000002"_s);
        m_form->ButtonClick(u"SameHX"_s);
        QCOMPARE(m_form->state(), int(frmJSD::WritingOff));
        // Entering the write-off locks two rows, and Cancel releases both.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 2);
        m_form->ButtonClick(u"Cancel"_s);
        QCOMPARE(m_form->state(), int(frmJSD::Browse));
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);

        ModalSeam::queueAnswer(ModalSeam::No);
        // No write-off is open, so ToPre books the whole 300 of 0000000002 as a prepayment: one
        // debit and one credit row, both marked prepaid, and the settlement itself marked prepaid.
        m_form->ButtonClick(u"ToPre"_s);
        QCOMPARE(shown(), QStringList{u"是否生成凭证？"_s});
        QCOMPARE(rows(u"SELECT cVouchID, bPrepay, iDAmount, iCAmount FROM Ap_Detail WHERE cVouchID = '0000000002'"
                      " ORDER BY Auto_ID"_s),
                 u"0000000002|1|300.0000|0.0000\n0000000002|1|0.0000|300.0000"_s);
        QCOMPARE(rows(u"SELECT bPrepay, cCancelMan FROM Ap_CloseBill WHERE cVouchID = '0000000002'"_s), u"1|张三"_s);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }
};

// The 1,280-by-1,024 screen is the available area the grid-width test measures the window against.
QELMAR_TEST_MAIN_ON_SCREEN(TestJsdWriteOffForm, 1280, 1024)
#include "tst_db_jsdwriteoffform.moc"
