#include "../common/enginefixture.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "transfers/exchange.h"
#include "testdb.h"

#include <QApplication>

using namespace ExchangeGainLoss;

namespace {

const QStringList kTables{QStringLiteral("Ap_Detail"), QStringLiteral("Ap_Vouch"), QStringLiteral("PurBillVouch"), QStringLiteral("PurBillVouchs"),
                          QStringLiteral("Ap_CloseBill"), QStringLiteral("exch"), QStringLiteral("Ap_CancelNo")};
const QDate kDate(2026, 3, 27);

} // namespace

// The exchange gain or loss of a vendor's USD items: the calculation date's
// checks, the items revalued at the month-end rate, posted and undone.
class TestExchange : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;
    std::unique_ptr<EngineSession> m_other;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    // A USD purchase invoice of `amount` at rate 7, posted.
    void addUsdInvoice(const QString &code, const char *amount)
    {
        const int head = db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch")).toInt() + 1;
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                    " cexch_name, cExchRate, bNegative, iPBVTaxRate) VALUES (?, '01', ?, ?, 'V01',"
                                    " '美元', 7, 0, 0)"),
                     {head, code, QDate(2026, 3, 5)});
        const Money f = m(amount);
        insertPurLine(db(), head * 10, head,
                      {.quantity = 1, .cost = f, .amount_f = f, .amount = f.multipliedBy(7, 2)});
        QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), code, true), QStringLiteral("JZ01") + code);
    }

    QString localBalance()
    {
        KdReader r = db().Query(QStringLiteral("SELECT SUM(COALESCE(iCAmount, 0) - COALESCE(iDAmount, 0)) AS iAmount"
                                               " FROM Ap_Detail WHERE cFlag = 'AP' AND iFlag < 3"));
        return r.Next() ? r.Amount(QStringLiteral("iAmount")).toString(2) : QString();
    }

    // In place of the invoice: a USD other payable Q1 of 100 at 7.
    void otherPayableOnly()
    {
        clearTables(db(), kTables);
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode,"
                                    " cexch_name, iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f,"
                                    " iRAmount, iRAmount_s, cFlag, cDigest) VALUES ('P0Q1', 'P0', 'Q1', ?, 'V01',"
                                    " '美元', 7, 0, ?, ?, 0, ?, ?, 0, 'AP', '其他应付')"),
                     {QDate(2026, 3, 5), mv("100"), mv("700"), mv("100"), mv("700")});
        QVERIFY2(!PostApVouch(ctx(), QStringLiteral("P0"), QStringLiteral("Q1"), false).isEmpty(),
                 qPrintable(ctx().messages.lastText()));
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("exchange"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_other = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        for (EngineSession *s : {m_ap.get(), m_other.get()}) {
            s->values.iYear = 2026;
            s->values.iLastClosedPeriod = 2;
            s->values.dLoginDate = kDate;
            s->options.dStartDate = QDate(2026, 1, 1);
            s->options.iExchgeStyle = 2;
        }
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec, iotherused) VALUES ('美元', 1, 2, 0)"));
    }

    void init()
    {
        clearTables(db(), kTables);
        m_ap->values.iLastClosedPeriod = 2;
        m_ap->values.dLoginDate = kDate;
        m_ap->options.dStartDate = QDate(2026, 1, 1);
        m_ap->options.iExchgeStyle = 2;
        ctx().messages.takeAll();
        addUsdInvoice(QStringLiteral("U1"), "100");
    }

    void cleanup()
    {
        checkLedgerBalances(db());
    }

    void dateChecks_data()
    {
        QTest::addColumn<int>("lastClosed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("first open month") << 2 << "2026-03-20" << "";
        QTest::newRow("empty: the login date") << 2 << "" << "";
        QTest::newRow("not a date") << 2 << "2026-13-45x" << "计算日期非法！";
        QTest::newRow("outside the year") << 2 << "2025-12-31" << "计算日期应在本会计年度内！";
        QTest::newRow("closed month") << 2 << "2026-02-20" << "计算日期所在月已结账，请重新输入日期！";
        QTest::newRow("two months on") << 1 << "2026-03-20" << "2月未结账,计算日期非法！";
        QTest::newRow("after the login date") << 2 << "2026-03-28" << "计算日期应小于等于当前业务日期！";
    }
    void dateChecks()
    {
        QFETCH(int, lastClosed);
        QFETCH(QString, text);
        m_ap->values.iLastClosedPeriod = lastClosed;
        QDate date;
        QTEST(CheckDate(ctx(), text, &date), "message");
        QCOMPARE(DefaultDate(ctx()), lastClosed == 2 ? kDate : QDate(2026, 2, 28));
    }

    // The invoice of 100.00 USD booked at 7 (700.00) revalued at 7.2:
    // 720.00, a difference of 20.00 that raises the payable; the undo takes
    // it back.
    void monthEndPostThenUndo()
    {
        // No rate kept: none is proposed (revaluing at 1 would book the
        // whole balance away).
        QCOMPARE(MonthEndRate(ctx(), QStringLiteral("美元")), 0.0);
        db().Execute(QStringLiteral("INSERT INTO exch (cexch_name, iPeriod, itype, nflat) VALUES ('美元', 3, 3, 7.2)"));
        const double rate = MonthEndRate(ctx(), QStringLiteral("美元"));
        QCOMPARE(rate, 7.2);
        QVector<Item> items = MonthEndItems(ctx(), QStringLiteral("美元"), kDate, rate);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().foreign, m("100"));
        QCOMPARE(items.first().local, m("700"));
        QCOMPARE(items.first().adjusted, m("720"));
        QCOMPARE(items.first().diff, m("20"));
        const Totals t = TotalsOf(items, QStringLiteral("美元"));
        QCOMPARE(t.diff, m("20"));
        QCOMPARE(localBalance(), QStringLiteral("700.00"));

        const QString no = Post(ctx(), items, kDate, true);
        QVERIFY2(!no.isEmpty(), qPrintable(ctx().messages.lastText()));
        QCOMPARE(localBalance(), QStringLiteral("720.00"));
        QCOMPARE(Currencies(ctx()).first().lastRun, QStringLiteral("2026-03-27"));
        // Revalued again at the same rate nothing is left.
        items = MonthEndItems(ctx(), QStringLiteral("美元"), kDate, rate);
        QCOMPARE(TotalsOf(items, QStringLiteral("美元")).diff, Money());
        QVERIFY(Post(ctx(), items, kDate, true).isEmpty());

        QVERIFY(UndoProcess(ctx(), QStringLiteral("9M"), no));
        QCOMPARE(localBalance(), QStringLiteral("700.00"));
        QVERIFY(Currencies(ctx()).first().lastRun.isEmpty());
    }

    // The same trial booked twice: the second finds the balance revalued
    // already and is refused, for an invoice and for an other payable (a
    // USD document of 100 at 7 ends at 720, not 740).
    void revaluedOnlyOnce_data()
    {
        QTest::addColumn<bool>("invoice");
        QTest::newRow("invoice") << true;
        QTest::newRow("other payable") << false;
    }
    void revaluedOnlyOnce()
    {
        QFETCH(bool, invoice);
        if (!invoice)
            otherPayableOnly();
        QCOMPARE(localBalance(), QStringLiteral("700.00"));
        const QVector<Item> items = MonthEndItems(ctx(), QStringLiteral("美元"), kDate, 7.2);
        QCOMPARE(TotalsOf(items, QStringLiteral("美元")).diff, m("20"));
        QVERIFY2(!Post(ctx(), items, kDate, true).isEmpty(), qPrintable(ctx().messages.lastText()));
        QCOMPARE(localBalance(), QStringLiteral("720.00"));
        ctx().messages.takeAll();
        QVERIFY(Post(ctx(), items, kDate, true).isEmpty());
        QVERIFY(ctx().messages.lastText().contains(QStringLiteral("没有需要处理的汇兑损益")));
        QCOMPARE(localBalance(), QStringLiteral("720.00"));
        if (!invoice) {
            KdReader r = db().Query(QStringLiteral("SELECT iRAmount FROM Ap_Vouch WHERE cVouchID = 'Q1'"));
            QVERIFY(r.Next());
            QCOMPARE(r.Amount(QStringLiteral("iRAmount")), m("720"));
        }
    }

    // This trial at 7.2 shows a difference of 20.00; another clerk then
    // revalues at 7.1, so 10.00 would be left: the balance is not the one
    // the difference was worked out on, and the posting is refused with
    // nothing booked. A new trial books what is left.
    void movedSinceTheTrial_data() { revaluedOnlyOnce_data(); }
    void movedSinceTheTrial()
    {
        QFETCH(bool, invoice);
        if (!invoice)
            otherPayableOnly();
        const QString id = invoice ? QStringLiteral("U1") : QStringLiteral("Q1");
        const QVector<Item> shown = MonthEndItems(ctx(), QStringLiteral("美元"), kDate, 7.2);
        QCOMPARE(TotalsOf(shown, QStringLiteral("美元")).diff, m("20"));

        const QVector<Item> theirs = MonthEndItems(m_other->ctx, QStringLiteral("美元"), kDate, 7.1);
        QVERIFY2(!Post(m_other->ctx, theirs, kDate, true).isEmpty(), qPrintable(m_other->ctx.messages.lastText()));
        QCOMPARE(localBalance(), QStringLiteral("710.00"));
        const QString rows = db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toString();

        ctx().messages.takeAll();
        QVERIFY(Post(ctx(), shown, kDate, true).isEmpty());
        QCOMPARE(ctx().messages.lastText(), QStringLiteral("单据%1余额已发生变化，请重新计算").arg(id));
        QCOMPARE(localBalance(), QStringLiteral("710.00"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toString(), rows);

        const QVector<Item> again = MonthEndItems(ctx(), QStringLiteral("美元"), kDate, 7.2);
        QCOMPARE(TotalsOf(again, QStringLiteral("美元")).diff, m("10"));
        QVERIFY2(!Post(ctx(), again, kDate, true).isEmpty(), qPrintable(ctx().messages.lastText()));
        QCOMPARE(localBalance(), QStringLiteral("720.00"));
    }

    // A rate that cannot revalue (0, below, not a number, infinite)
    // changes nothing; items handed over with such a rate and a difference
    // are refused by the posting, which books nothing.
    void zeroRate()
    {
        QVector<Item> items = MonthEndItems(ctx(), QStringLiteral("美元"), kDate, 0);
        QCOMPARE(items.first().diff, Money());
        for (const double rate : {-1.0, qQNaN(), qInf()})
            QVERIFY(!Revalue(ctx(), items.first(), rate));
        QVERIFY(Post(ctx(), items, kDate, true).isEmpty());
        const QString before = db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toString();
        for (const double rate : {-1.0, qQNaN(), qInf()}) {
            QVector<Item> forged = items;
            for (Item &it : forged) {
                it.rate = rate;
                it.diff = -it.local;
            }
            ctx().messages.takeAll();
            QVERIFY(Post(ctx(), forged, kDate, true).isEmpty());
            QCOMPARE(ctx().messages.lastText(), QStringLiteral("汇率应大于0"));
            QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toString(), before);
        }
    }

    // Cleared-balance mode lists only documents whose foreign balance is 0
    // while a local one is left; month end lists them as well.
    void clearedBalance()
    {
        QVERIFY(ClearedItems(ctx(), QStringLiteral("美元"), kDate).isEmpty());
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET iCAmount_f = 0 WHERE cCoVouchID = 'U1'"));
        const QVector<Item> items = ClearedItems(ctx(), QStringLiteral("美元"), kDate);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().local, m("700"));
        QCOMPARE(items.first().foreign, Money());
        // Month end lists it too: revalued to 0, its whole local balance is
        // the difference.
        const QVector<Item> monthEnd = MonthEndItems(ctx(), QStringLiteral("美元"), kDate, 7.2);
        QCOMPARE(monthEnd.size(), 1);
        QCOMPARE(monthEnd.first().adjusted, Money());
        QCOMPARE(monthEnd.first().diff, m("-700"));
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET iCAmount_f = ? WHERE cCoVouchID = 'U1'"), {mv("100")});
    }
};

QELMAR_TEST_MAIN(TestExchange)
#include "tst_db_exchange.moc"
