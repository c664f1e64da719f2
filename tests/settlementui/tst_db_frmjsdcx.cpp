/*
 * Tests the read-only settlement form frmJSDcx against a database account that HostAccount
 * provides and clsProductFacade logs into. initTestCase seeds two vendors, one foreign currency
 * and four Ap_CloseBill rows once for all tests. Each test sets cRPFlag and cCurCustFor before
 * Form_Load, and that call decides whether a settlement is shown. The helpers field and enabled
 * read widgets by object name so the tests compare plain strings. ModalSeam is reset before each
 * test, so message checks see only that test's dialogs.
 */
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "../print/printfixture.h"

#include "host/clsproductfacade.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "settlementui/frmjsdcx.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// The read-only settlement view offscreen in a logged-in session: the
// fields of a settlement, the steps through a browse set, the captions by
// side and type, printing without a printer.
class TestFrmJSDcx : public QObject
{
    Q_OBJECT

private:
    // m_account owns the database and its folder, and m_facade logs into it in initTestCase, so
    // both must live for the whole run.
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }
    QString file(const QString &name) const { return m_account.folder() + QLatin1Char('/') + name; }

    // Inserts one Ap_CloseBill row with fixed flag, period, digest and note. amount_f goes to
    // iAmount_f and amount to iAmount, so S1 passes 100 and 680 at rate 6.8 (100 × 6.8 = 680).
    // payFor is stored as iPayForOther.
    void addSettlement(const QString &type, const QString &id, const QString &dw, const char *amount_f,
                       const char *amount, const char *left_f, const char *left, int payFor = 0,
                       const QString &currency = QStringLiteral("人民币"), double rate = 1)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cNoteNo, cOperator)"
                                    " VALUES (?, ?, 'AP', ?, 3, ?, '货款', ?, ?, ?, ?, ?, ?, 0, 0, ?, 'N1', '张三')"),
                     {type, id, QDate(2026, 3, 10), dw, currency, rate, mv(amount), mv(amount_f), mv(left), mv(left_f),
                      payFor});
    }

    // A QLineEdit whose parent is a QComboBox is skipped, so for a combo's name the combo's
    // currentText is read instead of its inner editor.
    QString field(frmJSDcx &w, const char *name)
    {
        if (auto *e = w.findChild<QLineEdit *>(QLatin1String(name)); e && !qobject_cast<QComboBox *>(e->parent()))
            return e->text();
        return w.findChild<QComboBox *>(QLatin1String(name))->currentText();
    }

    // Builds a four-character mask in First, Previous, Next, Last order, with '1' for enabled; for
    // example "1100" means the last row of the browse set is shown.
    static QString enabled(frmJSDcx &w)
    {
        QString out;
        for (const char *key : {"First", "Previous", "Next", "Last"})
            out += w.button(QLatin1String(key))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    }

private slots:
    void initTestCase()
    {
        // Every later db() write and Form_Load depends on this login succeeding.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                    " ('V01', '甲公司', '甲'), ('V02', '乙公司', '乙')"));
        // idec 4 gives S1's rate four decimals in browses ("6.8000").
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 4)"));
        addSettlement(QStringLiteral("49"), QStringLiteral("F1"), QStringLiteral("V01"), "1000", "1000", "400", "400");
        // A pay-for-others payment: the parent row is never shown.
        addSettlement(QStringLiteral("49"), QStringLiteral("F2"), QStringLiteral("V01"), "900", "900", "900", "900", 1);
        // The V02 part of F2 is 300 with 100 still open, so 200 is settled.
        addSettlement(QStringLiteral("49"), QStringLiteral("F2"), QStringLiteral("V02"), "300", "300", "100", "100", 2);
        addSettlement(QStringLiteral("48"), QStringLiteral("S1"), QStringLiteral("V02"), "100", "680", "0", "0", 0,
                      QStringLiteral("美元"), 6.8);
    }

    void init() { ModalSeam::reset(); }

    // One settlement: its fields, the captions of a payment on the
    // payables side, no step possible; an unknown one shows nothing.
    void showsOneSettlement()
    {
        frmJSDcx w;
        w.cRPFlag = QStringLiteral("49");
        w.cCurCustFor = QStringLiteral("F1");
        QVERIFY(w.Form_Load());
        QCOMPARE(w.windowTitle(), QStringLiteral("查看结算单"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblTopic"))->text(), QStringLiteral("付款单"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblCust"))->text(), QStringLiteral("供应商名称"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblSumPrePay"))->text(), QStringLiteral("预付款"));
        QStringList shown;
        for (const char *name : {"txtCust", "txtJSDCode", "txtDate", "txtAmount", "txtye", "txtjsje", "txtSumPrePay",
                                 "txtlrr", "CboCurClass"})
            shown << field(w, name);
        // txtjsje is 600.00 because it is iAmount 1000 less the 400 still open.
        QCOMPARE(shown.join(QLatin1Char(' ')),
                 QStringLiteral("甲公司 F1 2026-03-10 1,000.00 400.00 600.00 否 张三 人民币"));
        // No browseRows are set, so every step is disabled.
        QCOMPARE(enabled(w), QStringLiteral("0000"));

        frmJSDcx none;
        none.cRPFlag = QStringLiteral("49");
        none.cCurCustFor = QStringLiteral("F9");
        // No row has the code F9, so Form_Load returns false.
        QVERIFY(!none.Form_Load());
    }

    // Steps through a browse set: the pay-for parent row is left out, a
    // receipt on the payables side shows in red, a step shows local amounts
    // and the currency's decimals in the rate.
    void browses()
    {
        frmJSDcx w;
        w.cRPFlag = QStringLiteral("49");
        w.cCurCustFor = QStringLiteral("F2");
        // Each browse entry is code, vendor and type. Starting at F2 puts the form on the middle
        // row, so every step is enabled, and F2 shows V02 because its V01 parent row is left out.
        w.browseRows = {{QStringLiteral("F1"), QStringLiteral("V01"), QStringLiteral("49")},
                        {QStringLiteral("F2"), QStringLiteral("V02"), QStringLiteral("49")},
                        {QStringLiteral("S1"), QStringLiteral("V02"), QStringLiteral("48")}};
        QVERIFY(w.Form_Load());
        QCOMPARE(field(w, "txtCust"), QStringLiteral("乙公司"));
        QCOMPARE(field(w, "txtAmount"), QStringLiteral("300.00"));
        QCOMPARE(enabled(w), QStringLiteral("1111"));

        w.button(QStringLiteral("Next"))->trigger();
        // Next reaches S1, the last row, so only First and Previous remain enabled.
        QCOMPARE(enabled(w), QStringLiteral("1100"));
        auto *topic = w.findChild<QLabel *>(QStringLiteral("lblTopic"));
        QCOMPARE(topic->text(), QStringLiteral("收款单"));
        QCOMPARE(topic->palette().color(QPalette::WindowText), QColor(Qt::red));
        // The amount is local: S1's 100 in the foreign currency times 6.8.
        QCOMPARE(field(w, "txtAmount"), QStringLiteral("680.00"));
        QCOMPARE(field(w, "txtjsje"), QStringLiteral("680.00"));
        QCOMPARE(field(w, "txtRate"), QStringLiteral("6.8000"));

        w.button(QStringLiteral("First"))->trigger();
        QCOMPARE(enabled(w), QStringLiteral("0011"));
        QCOMPARE(field(w, "txtJSDCode"), QStringLiteral("F1"));
        // Back on a payment of the payables side, the topic colour returns from red to blue.
        QCOMPARE(topic->palette().color(QPalette::WindowText), QColor(Qt::blue));
    }

    // Printing without a printer writes a PDF and says nothing.
    void prints()
    {
        frmJSDcx w;
        w.cRPFlag = QStringLiteral("49");
        w.cCurCustFor = QStringLiteral("F1");
        QVERIFY(w.Form_Load());
        RTPrn *prn = RTPrn::of(&w);
        // Setting the output file before Print sends the print into the account folder instead of
        // to a printer.
        prn->strrtpOutputFile = file(QStringLiteral("jsdcx.pdf"));
        w.button(QStringLiteral("Print"))->trigger();
        QVERIFY(QFileInfo(prn->strrtpOutputFile).size() > 0);
        // On failure the first shown message's text is reported.
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
        // The form is shown first so that the isVisible check proves Quit hid it.
        w.show();
        w.button(QStringLiteral("Quit"))->trigger();
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestFrmJSDcx)
#include "tst_db_frmjsdcx.moc"
