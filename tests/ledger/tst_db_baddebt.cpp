#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/undo.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

const QStringList kTables{QStringLiteral("Ap_Detail"),      QStringLiteral("SaleBillVouch"),
                          QStringLiteral("SaleBillVouchs"), QStringLiteral("Ap_Vouch"),
                          QStringLiteral("Ar_BadPara")};

const QDate kDay(2026, 3, 20);

} // namespace

// Bad debts are a receivables feature: booked from either side's session
// they write receivables rows in the credit column, cut the documents by
// the same amounts and are undone from either session. The provision
// record is kept by its two routines.
class TestBadDebt : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ctxOf(const QString &side) { return m_sides.of(side); }
    EngineContext &ap() { return m_sides.ap->ctx; }
    EngineContext &ar() { return m_sides.ar->ctx; }

    // A sales invoice of 100 + 100 and a receivable document of 70, posted
    // on the receivables side.
    void addReceivables()
    {
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode,"
                                    " cexch_name, iExchRate, bReturnFlag, cChecker) VALUES (1, '26', 'S1', ?, 'C01',"
                                    " '人民币', 1, 0, '王五')"),
                     {QDate(2026, 3, 10)});
        for (int line : {11, 12})
            db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iTaxUnitPrice,"
                                        " iSum, iNatSum, iExchSum, iMoneySum) VALUES (?, 1, ?, 1, 100, ?, ?, 0, 0)"),
                         {line, QStringLiteral("S%1").arg(line), mv("100"), mv("100")});
        QCOMPARE(PostInvoice(ar(), QStringLiteral("26"), QStringLiteral("S1"), true), QStringLiteral("JZ26S1"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag) VALUES ('R0RA', 'R0', 'RA', ?, 'C01', '人民币', 1, 1, ?, ?, 0, ?, ?, 0, 'AR')"),
                     {QDate(2026, 3, 12), mv("70"), mv("70"), mv("70"), mv("70")});
        QCOMPARE(PostApVouch(ar(), QStringLiteral("R0"), QStringLiteral("RA"), false), QStringLiteral("JZR0RA"));
    }

    // The rows of one operation: side, document, column and amount.
    QStringList rowsOf(const QString &cancelNo)
    {
        QStringList rows;
        for (KdReader r = db().Query(QStringLiteral("SELECT cFlag, cVouchID, cInvCode, COALESCE(iDAmount, 0) AS iDAmount,"
                                                    " COALESCE(iCAmount, 0) AS iCAmount FROM Ap_Detail"
                                                    " WHERE cCancelNo = ? ORDER BY Auto_ID"),
                                     {cancelNo});
             r.Next();) {
            const bool debit = !r.Amount(QStringLiteral("iDAmount")).isZero();
            rows << r.Text(QStringLiteral("cFlag")) + QLatin1Char(' ') + r.Text(QStringLiteral("cVouchID"))
                        + r.Text(QStringLiteral("cInvCode")) + (debit ? QStringLiteral(" D") : QStringLiteral(" C"))
                        + r.Amount(debit ? QStringLiteral("iDAmount") : QStringLiteral("iCAmount")).toString(2);
        }
        return rows;
    }

    // What the documents hold open, and the provision balance.
    QStringList open()
    {
        QStringList all;
        for (KdReader r = db().Query(QStringLiteral("SELECT AutoID, iNatSum - COALESCE(iMoneySum, 0) AS iAmount"
                                                    " FROM SaleBillVouchs ORDER BY AutoID"));
             r.Next();)
            all << r.Text(QStringLiteral("AutoID")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iAmount")).toString(2);
        for (KdReader r = db().Query(QStringLiteral("SELECT 'RA' AS cName, iRAmount AS iAmount FROM Ap_Vouch UNION ALL"
                                                    " SELECT 'provision', iRemainAmount FROM Ar_BadPara"));
             r.Next();)
            all << r.Text(QStringLiteral("cName")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iAmount")).toString(2);
        return all;
    }

private slots:
    void initTestCase() { m_sides.open(m_store, QStringLiteral("baddebt")); }

    void init()
    {
        clearTables(db(), kTables);
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, iRemainAmount) VALUES (1, ?)"), {mv("1000")});
        m_sides.clearMessages();
    }

    void cleanup()
    {
        checkLedgerBalances(db());
        QVERIFY(canTakePostingLock(ap()));
    }

    // The same rows from either session: credit rows of side "AR" that
    // bring each document down by what was written off; the undo from the
    // same session gives everything back.
    void occurrenceFromEitherSide_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("open");
        const QStringList invoiceRows{"AR S1S11 C100.00", "AR S1S12 C50.00"};
        const QStringList invoiceOpen{"11 0.00", "12 50.00", "RA 70.00", "provision 850.00"};
        const QStringList documentRows{"AR RA C70.00"};
        const QStringList documentOpen{"11 100.00", "12 100.00", "RA 0.00", "provision 930.00"};
        QTest::newRow("invoice, receivables session") << "AR" << "26" << invoiceRows << invoiceOpen;
        QTest::newRow("invoice, payables session") << "AP" << "26" << invoiceRows << invoiceOpen;
        QTest::newRow("document, receivables session") << "AR" << "R0" << documentRows << documentOpen;
        QTest::newRow("document, payables session") << "AP" << "R0" << documentRows << documentOpen;
    }
    void occurrenceFromEitherSide()
    {
        QFETCH(QString, side);
        QFETCH(QString, type);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, open);
        addReceivables();
        const QStringList before = tableSnapshot(db(), kTables);
        clsHzfs r;
        r.cCustCode = QStringLiteral("C01");
        r.dDate = kDay;
        clsDJ dj(QStringLiteral("AR"), type, type == QLatin1String("26") ? QStringLiteral("S1") : QStringLiteral("RA"));
        dj.cDwCode = QStringLiteral("C01");
        if (type == QLatin1String("26"))
            dj.iAmount = dj.iAmount_f = m("150");
        r.CDJs.Add(dj);
        const QString no = PostBadDebtOccur(ctxOf(side), r);
        QVERIFY2(!no.isEmpty(), qPrintable(takeMessageTexts(ctxOf(side)).join(QLatin1Char('|'))));
        QCOMPARE(rowsOf(no), rows);
        QCOMPARE(this->open(), open);
        checkLedgerBalances(db());
        QVERIFY2(UndoProcess(ctxOf(side), QStringLiteral("9G"), no),
                 qPrintable(takeMessageTexts(ctxOf(side)).join(QLatin1Char('|'))));
        QCOMPARE(tableSnapshot(db(), kTables), before);
    }

    // A request read before another user wrote the document off in part
    // asks more than is open: refused, nothing booked; no amount takes
    // what is left.
    void staleRequestRefused()
    {
        addReceivables();
        auto occur = [&](const char *amount) {
            clsHzfs r;
            r.cCustCode = QStringLiteral("C01");
            r.dDate = kDay;
            clsDJ dj(QStringLiteral("AR"), QStringLiteral("R0"), QStringLiteral("RA"));
            dj.iAmount = dj.iAmount_f = m(amount);
            r.CDJs.Add(dj);
            return PostBadDebtOccur(ar(), r);
        };
        QVERIFY(!occur("50").isEmpty());
        const QStringList before = tableSnapshot(db(), kTables);
        QCOMPARE(occur("50"), QString());
        QCOMPARE(takeMessageTexts(ar()), QStringList{PostText::MoreThanOpen});
        QCOMPARE(tableSnapshot(db(), kTables), before);
        const QString rest = occur("0");
        QVERIFY(!rest.isEmpty());
        QCOMPARE(rowsOf(rest), QStringList{"AR RA C20.00"});
    }

    // A recovery from the payables session books the receipt on the
    // receivables side too and is undone from there.
    void recoveryFromPayablesSession()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther) VALUES ('48', 'SK1', 'AR', ?, 3, 'C01', '人民币', 1,"
                                    " ?, ?, ?, ?, 0, 0, 0)"),
                     {QDate(2026, 3, 15), mv("300"), mv("300"), mv("300"), mv("300")});
        const QStringList before = tableSnapshot(db(), kTables + QStringList{QStringLiteral("Ap_CloseBill")});
        clsHzsh r;
        r.CJsd = clsDJ(QString(), QStringLiteral("48"), QStringLiteral("SK1"));
        r.cCustCode = QStringLiteral("C01");
        r.cexch_name = QStringLiteral("人民币");
        r.iexchrate = 1;
        r.iAmount = r.iAmount_f = m("300");
        r.dDate = kDay;
        const QString no = PostBadDebtBack(ap(), r);
        QVERIFY2(!no.isEmpty(), qPrintable(takeMessageTexts(ap()).join(QLatin1Char('|'))));
        QCOMPARE(rowsOf(no), (QStringList{"AR SK1 C300.00", "AR SK1 D300.00"}));
        // The receipt is used up: a second recovery of it is refused.
        QCOMPARE(PostBadDebtBack(ap(), r), QString());
        QCOMPARE(takeMessageTexts(ap()), QStringList{PostText::MoreThanOpen});
        QVERIFY(UndoProcess(ap(), QStringLiteral("9H"), no));
        QCOMPARE(tableSnapshot(db(), kTables + QStringList{QStringLiteral("Ap_CloseBill")}), before);
        db().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
    }

    // A provision is undone from either side on its record, not on ledger
    // rows (it books none): the balance loses its amount and the date goes,
    // so that the year's provision can be made again; one with a voucher
    // stays, and so does one that is gone.
    void provisionUndone()
    {
        db().Execute(QStringLiteral("UPDATE Ar_BadPara SET cCancelNo = 'JT1', cProcStyle = '9F', dJtDate = ?,"
                                    " iJtAmount = ?, iRemainAmount = ?, cPZID = 'Z1'"),
                     {kDay, mv("200"), mv("1200")});
        QVERIFY(!UndoProcess(ap(), QStringLiteral("9F"), QStringLiteral("JT1")));
        QCOMPARE(takeMessageTexts(ap()), QStringList{QStringLiteral("已转账,不能恢复")});
        db().Execute(QStringLiteral("UPDATE Ar_BadPara SET cPZID = NULL"));
        QVERIFY(!UndoProcess(ap(), QStringLiteral("9F"), QStringLiteral("JT2")));
        QCOMPARE(takeMessageTexts(ap()), QStringList());
        QVERIFY2(UndoProcess(ap(), QStringLiteral("9F"), QStringLiteral("JT1")),
                 qPrintable(takeMessageTexts(ap()).join(QLatin1Char('|'))));
        KdReader r = db().Query(QStringLiteral("SELECT dJtDate, iJtAmount, cProcStyle, iRemainAmount FROM Ar_BadPara"));
        QVERIFY(r.Next());
        QVERIFY(r.Value(QStringLiteral("dJtDate")).isNull());
        QVERIFY(r.Value(QStringLiteral("iJtAmount")).isNull());
        QCOMPARE(r.Text(QStringLiteral("cProcStyle")), QStringLiteral("9F"));
        QCOMPARE(r.Amount(QStringLiteral("iRemainAmount")), m("1000"));
        QVERIFY(!UndoProcess(ap(), QStringLiteral("9F"), QStringLiteral("JT1")));
    }

    void provisionRecord_data()
    {
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("showMsg");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("recorded") << true << true << "1" << QStringList{PostText::Done};
        QTest::newRow("recorded quietly") << true << false << "1" << QStringList{};
        QTest::newRow("no record") << false << true << "" << QStringList{BalanceOpText::ProvisionMissing};
    }
    // The provision record: recorded with the login date, the amount and
    // "9F"; an account without a record is told so.
    void provisionRecord()
    {
        QFETCH(bool, record);
        QFETCH(bool, showMsg);
        QFETCH(QString, result);
        QFETCH(QStringList, messages);
        if (!record)
            db().Execute(QStringLiteral("DELETE FROM Ar_BadPara"));
        QCOMPARE(PostBadDebtProvision(ap(), m("1234.56"), showMsg), result);
        QCOMPARE(takeMessageTexts(ap()), messages);
        if (!record)
            return;
        // A second posting writes over the first.
        QCOMPARE(PostBadDebtProvision(ap(), m("10"), false), QStringLiteral("1"));
        KdReader r = db().Query(QStringLiteral("SELECT dJtDate, iJtAmount, cProcStyle, iRemainAmount FROM Ar_BadPara"));
        QVERIFY(r.Next());
        QCOMPARE(r.Date(QStringLiteral("dJtDate")), QDate(2026, 3, 27));
        QCOMPARE(r.Amount(QStringLiteral("iJtAmount")), m("10"));
        QCOMPARE(r.Text(QStringLiteral("cProcStyle")), QStringLiteral("9F"));
        QCOMPARE(r.Amount(QStringLiteral("iRemainAmount")), m("1000"));   // the balance is the dialogs'
    }
};

QELMAR_TEST_MAIN(TestBadDebt)
#include "tst_db_baddebt.moc"
