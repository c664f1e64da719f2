/*
 * Checks that once another payables session closes March, every March posting or undo from a
 * session whose cached last-closed period still says February is refused, on both engines. init
 * books a payable D1, a debit document A1, a receivables document S1 and a write-off of D1 as
 * session A, then session B closes March through CloseMonth. Each data-driven case names a booking
 * kind, and book() routes it to its posting call and collects the messages the deciding session
 * raised. The checks then count Ap_Detail rows to confirm that nothing beyond the setup's P0, R0
 * and 9P bookings was written. closedWhileBooking reopens March so that closeWhileSaving can close
 * it again while the booking is under way.
 */
#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "ledger/monthclose.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/transferposting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// Cleared before every case. GL_mend is included because the tests reset and set its per-period
// bFlag_AP and bFlag_AR close flags.
const QStringList kTables{QStringLiteral("Ap_Detail"),      QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs"),  QStringLiteral("SaleBillVouch"),
                          QStringLiteral("SaleBillVouchs"), QStringLiteral("Ap_Vouch"),
                          QStringLiteral("Ap_Vouchs"),      QStringLiteral("Ap_CloseBill"),
                          QStringLiteral("GL_mend")};

// Date of every booking in book() that the close should refuse; it falls in period 3, which init
// closes.
const QDate kMarch(2026, 3, 25);

// Month-end record handed to CloseMonth in init; it reports success for the last-closed step and
// no carried-forward year.
class Record : public MonthEndRecord
{
public:
    // Returns true for any period, so this step never stops the close.
    bool recordLastClosed(int) override { return true; }
    // Returns false for every system code and year.
    bool yearCarriedForward(const QString &, int) override { return false; }
};

} // namespace

// A month another user closes while this user's windows are open: every
// posting and undo of the month is refused from then on, whatever the
// session read when its window opened, on both engines.
class TestClosedMonth : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_a;    // payables, 张三: opened the windows before the close
    std::unique_ptr<EngineSession> m_b;    // payables, 李四: closes March
    std::unique_ptr<EngineSession> m_ar;   // receivables, 王五
    QString m_writeOff;                    // A's write-off of March, booked before the close

    KdDatabase &db() { return m_a->account; }
    EngineContext &a() { return m_a->ctx; }

    // Zeroes iAmount_s and iRAmount_s before posting, then posts as A. A failed QVERIFY2 returns
    // only from this helper, but the test is still marked failed with the posting's error text.
    void addPayable(const QString &id, const char *amount, bool debit = false)
    {
        insertApVouch(db(), QStringLiteral("P0"), id, debit, amount);
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET iAmount_s = 0, iRAmount_s = 0 WHERE cVouchID = ?"), {id});
        QString err;
        QVERIFY2(!PostApVouch(a(), QStringLiteral("P0"), id, false, &err).isEmpty(), qPrintable(err));
    }

    // Writes off one item D1 of type P0, dated 12 March whatever `date` is, for `amount` in both
    // currencies against `payment`. Returns PostCancel's result, which is empty when refused.
    QString writeOff(EngineContext &ctx, const QString &payment, const QDate &date, const char *amount)
    {
        cLsCancel o = paymentWriteOff(payment, date);
        Vouch &v = o.Vouchs.Add(QStringLiteral("D1"));
        v.cVouchType = QStringLiteral("P0");
        v.cVouchCode = QStringLiteral("D1");
        v.dVouchDate = QDate(2026, 3, 12);
        v.iCancelAmount = v.iCancelAmount_f = m(amount);
        return PostCancel(ctx, o, false);
    }

    // One of A's bookings dated in March; its result and A's messages.
    QString book(const QString &how, QStringList &said)
    {
        // Stays empty for an unknown `how`, so a misspelt row name reads as a refusal with no
        // message.
        QString result;
        if (how == QLatin1String("undo")) {
            // Undoes init's write-off, whose number m_writeOff holds. On refusal the result is
            // empty, because only success maps to "undone".
            result = UndoProcess(a(), QStringLiteral("9P"), m_writeOff) ? QStringLiteral("undone") : QString();
        } else if (how == QLatin1String("write-off")) {
            insertPayment(db(), QStringLiteral("F2"), "300", kMarch);
            result = writeOff(a(), QStringLiteral("F2"), kMarch, "300");
        } else if (how == QLatin1String("write-off by the closer")) {
            insertPayment(db(), QStringLiteral("F2"), "300", kMarch);
            // B is the closer, and its cached last-closed period is already 3 (set in init), so
            // this checks the refusal for a session with an up-to-date reading too.
            result = writeOff(m_b->ctx, QStringLiteral("F2"), kMarch, "300");
            said = takeMessageTexts(m_b->ctx);
            return result;
        } else if (how == QLatin1String("payable")) {
            insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q9"), false, "700", QDate(2026, 3, 26));
            QString err;
            result = PostApVouch(a(), QStringLiteral("P0"), QStringLiteral("Q9"), false, &err);
            // The payable's refusal arrives through `err` rather than A's messages; it is
            // appended, so `said` becomes the month-closed text for period 3.
            said << err;
        } else if (how == QLatin1String("prepayment offset")) {
            // Offsets the debit document A1 against payable D1, both booked in init.
            clsZZ zz = localTransfer(kMarch, QStringLiteral("V01"));
            zz.CJSDList.Add(localItem(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("A1"), "100"));
            zz.CDJlist1.Add(localItem(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("D1"), "100"));
            result = PostTransfer(a(), QStringLiteral("9L"), zz, false);
        } else if (how == QLatin1String("receivables against payables")) {
            // The receivables side has not closed March; the payables side has.
            clsZZ zz = localTransfer(kMarch, QStringLiteral("C01"), QStringLiteral("V01"));
            zz.CDJlist1.Add(localItem(QStringLiteral("AR"), QStringLiteral("R0"), QStringLiteral("S1"), "100",
                                      QStringLiteral("C01")));
            zz.CDJlist2.Add(localItem(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("D1"), "100"));
            // Runs in the receivables session, so its messages are taken from m_ar and returned
            // early, before A's are read.
            result = PostTransfer(m_ar->ctx, QStringLiteral("9I"), zz, false);
            said = takeMessageTexts(m_ar->ctx);
            return result;
        } else if (how == QLatin1String("merge")) {
            clsNewDJList items;
            ClsNewDJ &n = items.Add(ClsNewDJ());
            n.cVouchType = QStringLiteral("P0");
            n.cVouchID = QStringLiteral("D1");
            n.cDwCode = QStringLiteral("V01");
            n.cexch_name = QStringLiteral("人民币");
            n.iAmount = n.iAmount_f = m("100");
            n.dRegDate = n.dVouchDate = kMarch;
            // Moves D1's 100 from vendor V01 to V02.
            result = PostMerge(a(), items, QStringLiteral("V02"));
        } else if (how == QLatin1String("bad-debt occurrence")) {
            // the receivables side's March closed too, after 王五's window opened
            db().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AR = 1 WHERE iPeriod <= 3"));
            clsHzfs r;
            r.cCustCode = QStringLiteral("C01");
            r.dDate = kMarch;
            r.CDJs.Add(localItem(QStringLiteral("AR"), QStringLiteral("R0"), QStringLiteral("S1"), "100",
                                 QStringLiteral("C01")));
            result = PostBadDebtOccur(m_ar->ctx, r);
            said = takeMessageTexts(m_ar->ctx);
            return result;
        } else if (how == QLatin1String("exchange gain/loss")) {
            clsHdsyList request;
            clsHdsy &h = request.Add(clsHdsy());
            h.cVouchType = QStringLiteral("P0");
            h.cVouchID = QStringLiteral("D1");
            h.cDwCode = QStringLiteral("V01");
            h.cexch_name = QStringLiteral("人民币");
            h.dDate = kMarch;
            h.iexchrate = 1;
            // Exchange gain/loss on D1 at rate 1, dated in March.
            result = PostExchGainLoss(a(), request, false);
        } else if (how == QLatin1String("red-blue offset")) {
            clsHpdc r;
            r.dDate = kMarch;
            r.CRedVouch.Add(localItem(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("A1"), "100"));
            r.CBlueVouchs.Add(localItem(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("D1"), "100"));
            result = PostRedBlue(a(), r);
        }
        // Uses `+=` so A's messages follow any error text collected above.
        said += takeMessageTexts(a());
        return result;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("closedmonth"));
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("王五"),
                                               QStringLiteral("AR"));
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金')"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName) VALUES ('V01', '一号'), ('V02', '二号')"));
        // The close does not wait for the vouchers.
        db().Execute(QStringLiteral("DELETE FROM AccInformation WHERE cName = 'bZDMonth'"));
        db().Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cName, cValue) VALUES ('AR', 'bZDMonth', 'False')"));
    }

    // Both sides started in March with nothing closed; A books a payable
    // D1 of 500, a debit document A1 of 100 and writes 100 of D1 off, the
    // receivables side a document S1 of 100; then B closes March.
    void init()
    {
        clearTables(db(), kTables);
        // Reopens every month so that each case starts with nothing closed.
        closeMonthsThrough(db(), 0);
        for (EngineSession *s : {m_a.get(), m_b.get(), m_ar.get()}) {
            s->values.iYear = 2026;
            s->values.iStartMonth = 3;
            // Every session caches February as the last closed month. A keeps this stale reading,
            // and the refusals must come from data read at posting time.
            s->values.iLastClosedPeriod = 2;
            // Purchasing, sales and general ledger are marked not started.
            s->values.bPUStarted = s->values.bSAStarted = s->values.bGLStarted = false;
            s->options.iRegDateStyle = 0;
            s->ctx.messages.takeAll();
        }
        addPayable(QStringLiteral("D1"), "500");
        addPayable(QStringLiteral("A1"), "100", true);
        insertApVouch(db(), QStringLiteral("R0"), QStringLiteral("S1"), true, "100");
        // Turns S1 into a receivables document of customer C01 so the AR session can post it.
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET cFlag = 'AR', cDwCode = 'C01', iAmount_s = 0, iRAmount_s = 0"
                                    " WHERE cVouchID = 'S1'"));
        QVERIFY(!PostApVouch(m_ar->ctx, QStringLiteral("R0"), QStringLiteral("S1"), false).isEmpty());
        insertPayment(db(), QStringLiteral("F1"), "100", QDate(2026, 3, 20));
        // Kept for the undo case; the undo must find exactly this write-off.
        m_writeOff = writeOff(a(), QStringLiteral("F1"), QDate(2026, 3, 20), "100");
        QVERIFY2(!m_writeOff.isEmpty(), qPrintable(takeMessageTexts(a()).join(u'|')));

        Record record;
        int last = 2;
        // `last` comes back as the period B closed; the failure message joins B's messages with
        // '|'.
        QVERIFY2(CloseMonth(m_b->ctx, 3, record, last), qPrintable(takeMessageTexts(m_b->ctx).join(u'|')));
        QCOMPARE(last, 3);
        m_b->values.iLastClosedPeriod = last;   // as B's window records it
        // Drops B's close messages so that later cases see only their own.
        m_b->ctx.messages.takeAll();
    }

    void cleanup() { checkLedgerBalances(db()); }

    // A still holds February as the last closed month; each booking and the
    // undo are refused with the system's message and write nothing.
    void bookingsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("undo") << "undo" << QStringList{UndoText::ApClosed};
        QTest::newRow("write-off") << "write-off" << QStringList{PostText::PeriodClosed};
        QTest::newRow("write-off by the closer") << "write-off by the closer" << QStringList{PostText::PeriodClosed};
        QTest::newRow("payable") << "payable" << QStringList{QStringLiteral("3") + PostText::MonthClosed};
        QTest::newRow("prepayment offset") << "prepayment offset" << QStringList{PostText::PeriodClosed};
        QTest::newRow("receivables against payables")
            << "receivables against payables" << QStringList{PostText::PeriodClosed};
        QTest::newRow("merge") << "merge" << QStringList{PostText::PeriodClosed};
        QTest::newRow("red-blue offset") << "red-blue offset" << QStringList{PostText::PeriodClosed};
        QTest::newRow("exchange gain/loss") << "exchange gain/loss" << QStringList{PostText::PeriodClosed};
        QTest::newRow("bad-debt occurrence") << "bad-debt occurrence" << QStringList{PostText::PeriodClosed};
    }
    void bookingsRefused()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, said);
        // Confirms that A's cached reading survived init, so any refusal cannot come from the
        // cache.
        QCOMPARE(m_a->values.iLastClosedPeriod, 2);
        QStringList got;
        // An empty result means the booking was refused.
        QCOMPARE(book(how, got), QString());
        QCOMPARE(got, said);
        // Nothing booked: A's write-off stands, no other operation wrote rows.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cProcStyle NOT IN ('P0', 'R0', '9P')"))
                     .toInt(),
                 0);
        // Counts distinct cancel numbers, so init's write-off must still be the only 9P booking; a
        // refused undo removes nothing.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT cCancelNo) FROM Ap_Detail WHERE cProcStyle = '9P'"))
                     .toInt(),
                 1);
    }

    // B closes March again while A's booking waits for the posting lock:
    // the booking's month check runs under that lock and refuses.
    void closedWhileBooking_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("undo") << "undo" << QStringList{UndoText::ApClosed};
        QTest::newRow("write-off") << "write-off" << QStringList{PostText::PeriodClosed};
        QTest::newRow("payable") << "payable" << QStringList{QStringLiteral("3") + PostText::MonthClosed};
        QTest::newRow("prepayment offset") << "prepayment offset" << QStringList{PostText::PeriodClosed};
    }
    void closedWhileBooking()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, said);
        // Reopens March for payables so the booking starts against an open month; closeWhileSaving
        // then closes it again while the booking runs.
        db().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0 WHERE iPeriod = 3"));
        // Starts as "?" so that a booking which never ran cannot pass as an empty, refused result.
        QString result = QStringLiteral("?");
        QStringList got;
        closeWhileSaving(m_b->ctx, a(), QStringLiteral("AP"), 3, [&] { result = book(how, got); });
        QCOMPARE(result, QString());
        QCOMPARE(got, said);
        // Any booking other than the setup's P0, R0 and 9P rows would add a cancel number here.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT cCancelNo) FROM Ap_Detail WHERE cProcStyle <> '9P'"
                                            " AND cProcStyle NOT IN ('P0', 'R0')"))
                     .toInt(),
                 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT cCancelNo) FROM Ap_Detail WHERE cProcStyle = '9P'"))
                     .toInt(),
                 1);
    }

    // April is still open: the same write-off dated there books.
    void nextMonthOpen()
    {
        // The payment is dated 1 April, an open month; with the same one-item write-off, the
        // booking succeeds.
        insertPayment(db(), QStringLiteral("F2"), "300", QDate(2026, 4, 1));
        QVERIFY2(!writeOff(a(), QStringLiteral("F2"), QDate(2026, 4, 1), "300").isEmpty(),
                 qPrintable(takeMessageTexts(a()).join(u'|')));
    }
};

QELMAR_TEST_MAIN(TestClosedMonth)
#include "tst_db_closedmonth.moc"
