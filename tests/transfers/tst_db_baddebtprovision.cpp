#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "../ledger/ledgerfixture.h"
#include "ledger/cancelops.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/undo.h"
#include "transfers/baddebtprovision.h"
#include "testdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <thread>

using namespace BadDebtProvision;

// The bad-debt provision: its figures, the aging intervals and their
// overdue sums, and its record in the parameter row.
class TestBadDebtProvision : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;
    std::unique_ptr<EngineSession> m_other;
    std::unique_ptr<EngineSession> m_ar;   // closes receivables months

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    // A receivable row of customer C01 registered `daysAgo` before the
    // login date, with payment terms of `credit` days.
    void addReceivable(const QString &id, int daysAgo, int credit, const char *amount)
    {
        const QString terms = credit ? QStringLiteral("T%1").arg(credit) : QString();
        if (credit && !db().Scalar(QStringLiteral("SELECT 1 FROM PayCondition WHERE cPayCode = ?"), {terms}).isValid())
            db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, iPayCreDays) VALUES (?, ?)"), {terms, credit});
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cPayCode, dRegDate, dVouchDate, iDAmount, iDAmount_f)"
                                    " VALUES (3, '26', ?, 'C01', 'AR', '26', ?, 0, ?, ?, ?, ?, ?)"),
                     {id, id, terms.isEmpty() ? QVariant() : QVariant(terms),
                      ctx().values().dLoginDate.addDays(-daysAgo), ctx().values().dLoginDate.addDays(-daysAgo),
                      mv(amount), mv(amount)});
    }

    // The balance as stored now: what a window filled now would show.
    Basis asRead() { return {ReadParameters(ctx()).remain, {}}; }

    // A receivable document of customer C01, posted by `by`.
    void postReceivable(EngineContext &by, const QString &id, const char *amount)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag) VALUES (?, 'R0', ?, ?, 'C01', '人民币', 1, 1, ?, ?, 0, ?, ?, 0, 'AR')"),
                     {QStringLiteral("R0") + id, id, ctx().values().dLoginDate, mv(amount), mv(amount), mv(amount),
                      mv(amount)});
        QVERIFY2(!PostApVouch(by, QStringLiteral("R0"), id, false).isEmpty(), qPrintable(by.messages.lastText()));
    }

    // Another user's bad debt on that document: the provision balance falls by it.
    void badDebt(EngineContext &by, const QString &id, const char *amount)
    {
        clsHzfs r;
        r.cCustCode = QStringLiteral("C01");
        r.dDate = by.values().dLoginDate;
        clsDJ dj(QStringLiteral("AR"), QStringLiteral("R0"), id);
        dj.cDwCode = QStringLiteral("C01");
        dj.iAmount = dj.iAmount_f = m(amount);
        r.CDJs.Add(dj);
        QVERIFY2(!PostBadDebtOccur(by, r).isEmpty(), qPrintable(by.messages.lastText()));
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("baddebtprovision"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_other = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("王五"),
                                               QStringLiteral("AR"));
        for (EngineSession *s : {m_ap.get(), m_other.get(), m_ar.get()}) {
            s->values.iYear = 2026;
            s->values.dLoginDate = QDate(2026, 6, 30);
        }
    }

    void init()
    {
        clearTables(db(), {QStringLiteral("Ap_Detail"), QStringLiteral("Ap_Vouch"), QStringLiteral("Ar_BadPara"), QStringLiteral("Ar_BadAge"),
                           QStringLiteral("PayCondition")});
        closeMonthsThrough(db(), 0);
        ctx().messages.takeAll();
    }

    // 0.5% of 200,000.00 is 1,000.00; no rate takes the base whole.
    void figures()
    {
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nJtRate, iRemainAmount, cCancelNo)"
                                    " VALUES (1, 0.005, ?, 'HZ0001')"),
                     {mv("1200")});
        addReceivable(QStringLiteral("S1"), 10, 0, "200000");
        Parameters p = ReadParameters(ctx());
        QVERIFY(p.exists && p.rateGiven && !p.provided);
        const Money base = Base(ctx(), ReceivablesPercent);
        QCOMPARE(base.toString(2), QStringLiteral("200000.00"));
        QCOMPARE(Provision(base, p).toString(2), QStringLiteral("1000.00"));
        QCOMPARE((Provision(base, p) - p.remain).toString(2), QStringLiteral("-200.00"));
        p.rateGiven = false;
        QCOMPARE(Provision(base, p).toString(2), QStringLiteral("200000.00"));
    }

    // A negative provision lowers the balance; the date set, a second one
    // in the year is refused, and so is a record without parameters or of
    // less than a cent.
    void record()
    {
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nJtRate, iRemainAmount, cCancelNo)"
                                    " VALUES (1, 0.005, ?, 'HZ0001')"),
                     {mv("1200")});
        // nothing, or less than a cent, is no provision
        for (const Money amount : {Money(), m("0.0001"), m("-0.0049")}) {
            QVERIFY(Record(ctx(), amount, asRead()).isEmpty());
            QCOMPARE(takeMessageTexts(ctx()), QStringList{Text::NoAmount});
        }
        // beyond a money column, alone or with the balance
        for (const Money amount : {Money::fromUnits(1'000'000'000'000'000), m("99999999999.9999")}) {
            QVERIFY(Record(ctx(), amount, asRead()).isEmpty());
            QCOMPARE(takeMessageTexts(ctx()), QStringList{Text::OutOfRange});
        }
        QVERIFY(!ReadParameters(ctx()).provided);
        QCOMPARE(Record(ctx(), m("-200"), asRead()), QStringLiteral("HZ0001"));
        const Parameters p = ReadParameters(ctx());
        QVERIFY(p.provided);
        QCOMPARE(p.remain.toString(2), QStringLiteral("1000.00"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iJtAmount FROM Ar_BadPara")).value<Money>().toString(2),
                 QStringLiteral("-200.00"));
        QVERIFY(Record(ctx(), m("50"), asRead()).isEmpty());
        QCOMPARE(takeMessageTexts(ctx()), QStringList{Text::AlreadyDone});
        QCOMPARE(ReadParameters(ctx()).remain.toString(2), QStringLiteral("1000.00"));
        db().Execute(QStringLiteral("DELETE FROM Ar_BadPara"));
        QVERIFY(Record(ctx(), m("50"), asRead()).isEmpty());
        QCOMPARE(takeMessageTexts(ctx()), QStringList{Text::NoParameters});
    }

    // Another user closes the receivables' June, the login month, while
    // this user confirms a provision: refused under the posting lock, the
    // balance unchanged. A provision made before the close is not taken
    // back afterwards, whatever this session read when its window opened.
    void closedByAnotherUser()
    {
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nJtRate, iRemainAmount, cCancelNo)"
                                    " VALUES (1, 0.005, ?, 'HZ0001')"),
                     {mv("1200")});
        QString made = QStringLiteral("?");
        closeWhileSaving(m_ar->ctx, ctx(), QStringLiteral("AR"), 6, [&] { made = Record(ctx(), m("500"), asRead()); });
        QCOMPARE(made, QString());
        QCOMPARE(takeMessageTexts(ctx()), QStringList{PostText::PeriodClosed});
        QVERIFY(!ReadParameters(ctx()).provided);
        QCOMPARE(ReadParameters(ctx()).remain.toString(2), QStringLiteral("1200.00"));

        db().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AR = 0"));
        QCOMPARE(Record(ctx(), m("500"), asRead()), QStringLiteral("HZ0001"));
        db().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AR = 1 WHERE iPeriod <= 6"));
        // from a receivables window opened before the close
        QCOMPARE(m_ar->values.iLastClosedPeriod, 0);
        QVERIFY(!UndoProcess(m_ar->ctx, QStringLiteral("9F"), QStringLiteral("HZ0001")));
        QCOMPARE(takeMessageTexts(m_ar->ctx), QStringList{UndoText::ArClosed});
        QCOMPARE(ReadParameters(ctx()).remain.toString(2), QStringLiteral("1700.00"));
    }

    // The provision made, taken back from the cancel list and made again:
    // the balance loses what it gained, and only while no voucher stands.
    void cancelledAndMadeAgain()
    {
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nJtRate, iRemainAmount, cCancelNo, cProcStyle)"
                                    " VALUES (1, 0.005, ?, 'HZ0001', '9F')"),
                     {mv("1000")});
        QVERIFY(ListCancelOps(ctx(), CancelOpType::Provision, {}).isEmpty());
        QCOMPARE(Record(ctx(), m("200"), asRead()), QStringLiteral("HZ0001"));
        const auto listed = [&](const CancelOpFilter &filter = {}) {
            QStringList rows;
            for (const CancelOpRow &row : ListCancelOps(ctx(), CancelOpType::Provision, filter))
                rows << row.procStyle + u' ' + row.cancelNo + u' ' + row.date.toString(Qt::ISODate) + u' '
                            + row.amount.toString(2);
            return rows;
        };
        QCOMPARE(listed(), QStringList{"9F HZ0001 2026-06-30 200.00"});
        CancelOpFilter customer;
        customer.dwCode = QStringLiteral("C01");
        CancelOpFilter above;
        above.amountFrom = m("200.01");
        QVERIFY(listed(customer).isEmpty());
        QVERIFY(listed(above).isEmpty());

        db().Execute(QStringLiteral("UPDATE Ar_BadPara SET cPZID = 'PZ1'"));
        QVERIFY(listed().isEmpty());
        QVERIFY(!UndoProcess(ctx(), QStringLiteral("9F"), QStringLiteral("HZ0001")));
        QCOMPARE(takeMessageTexts(ctx()), QStringList{UndoText::Transferred});
        QVERIFY(ReadParameters(ctx()).provided);

        db().Execute(QStringLiteral("UPDATE Ar_BadPara SET cPZID = NULL"));   // its voucher deleted
        QVERIFY(UndoProcess(ctx(), QStringLiteral("9F"), QStringLiteral("HZ0001")));
        Parameters p = ReadParameters(ctx());
        QVERIFY(!p.provided);
        QCOMPARE(p.remain.toString(2), QStringLiteral("1000.00"));
        QVERIFY(db().Scalar(QStringLiteral("SELECT iJtAmount FROM Ar_BadPara")).isNull());
        QVERIFY(listed().isEmpty());
        QVERIFY(!UndoProcess(ctx(), QStringLiteral("9F"), QStringLiteral("HZ0001")));
        QCOMPARE(takeMessageTexts(ctx()), QStringList());

        QCOMPARE(Record(ctx(), m("-300"), asRead()), QStringLiteral("HZ0001"));
        QCOMPARE(ReadParameters(ctx()).remain.toString(2), QStringLiteral("700.00"));
    }

    // The cancel list offers the provision on the receivables side only.
    void offeredOnTheReceivablesSide()
    {
        QVERIFY(!CancelOpTypes(ctx().values()).contains(CancelOpType::Provision));
        const QString side = std::exchange(m_ap->values.cFlag, QStringLiteral("AR"));
        const bool offered = CancelOpTypes(ctx().values()).constLast() == CancelOpType::Provision;
        m_ap->values.cFlag = side;
        QVERIFY(offered);
    }

    // Two users confirm at once: the second waits for the first one's
    // commit and is refused; the balance moves once.
    void twoAtOnce()
    {
        if (TestStore::engine() != SqlEngine::PostgreSQL)
            QSKIP("PostgreSQL only: SQLite lets one writer begin at a time");
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nJtRate, iRemainAmount, cCancelNo)"
                                    " VALUES (1, 0.005, ?, 'HZ0001')"),
                     {mv("1000")});
        KdDatabase &first = m_other->account;
        KdTransaction open(first);
        QCOMPARE(Record(m_other->ctx, m("200"), asRead()), QStringLiteral("HZ0001"));
        // The second confirms while the first has not committed yet.
        QString second;
        std::thread other([&] { second = Record(ctx(), m("200"), asRead()); });
        QElapsedTimer waited;
        waited.start();
        const QString waiting = QStringLiteral("SELECT COUNT(*) FROM pg_locks w INNER JOIN pg_locks h"
                                               " ON h.transactionid = w.transactionid AND h.granted"
                                               " AND h.pid = pg_backend_pid() WHERE NOT w.granted");
        while (first.Scalar(waiting).toInt() == 0
               && waited.elapsed() < 5000)
            QThread::msleep(20);
        const bool blocked = waited.elapsed() < 5000;
        open.commit();
        other.join();
        QVERIFY2(blocked, "the second never waited for the first");
        QCOMPARE(second, QString());
        QCOMPARE(takeMessageTexts(ctx()), QStringList{Text::AlreadyDone});
        QCOMPARE(ReadParameters(ctx()).remain.toString(2), QStringLiteral("1200.00"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iJtAmount FROM Ar_BadPara")).value<Money>().toString(2),
                 QStringLiteral("200.00"));
    }

    // The window worked its amount out on figures another user has moved
    // since: a bad debt lowered the balance, or a new receivable raised the
    // base or an aging interval's sum. Refused with the figure named,
    // nothing booked; worked out again on the figures now, it is booked.
    void movedSinceShown_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("byBadDebt");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("balance") << int(ReceivablesPercent) << true << Text::RemainMoved;
        QTest::newRow("base") << int(ReceivablesPercent) << false << QStringLiteral("应收账款总额已发生变化，请重新计算");
        QTest::newRow("aging balance") << int(Aging) << true << Text::RemainMoved;
        QTest::newRow("aging interval") << int(Aging) << false << QStringLiteral("0-30余额已发生变化，请重新计算");
    }
    void movedSinceShown()
    {
        QFETCH(int, method);
        QFETCH(bool, byBadDebt);
        QFETCH(QString, refusal);
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nJtRate, iRemainAmount, cCancelNo)"
                                    " VALUES (?, 0.005, ?, 'HZ0001')"),
                     {method, mv("1200")});
        db().Execute(QStringLiteral("INSERT INTO Ar_BadAge (cNum, iCount, cDays, iRate) VALUES ('1', 30, '0-30', 5)"));
        addReceivable(QStringLiteral("S1"), 10, 0, "200000");
        postReceivable(m_ar->ctx, QStringLiteral("RA"), "1000");
        // What the window read and worked out: -195.00 by percent, 10,050.00
        // less 1,200.00 by age.
        const auto worked = [&](Basis *basis) {
            const Parameters p = ReadParameters(ctx());
            *basis = {p.remain, {}};
            if (method == Aging) {
                const Interval in = Intervals(ctx()).constFirst();
                const Money sum = GetOverdueSum(ctx(), in.from, in.to);
                basis->bases.append({Aging, in, sum});
                return Money::fromDouble(sum.toDouble() * in.ratePercent / 100).rounded(2) - p.remain;
            }
            const Money base = Base(ctx(), method);
            basis->bases.append({method, {}, base});
            return Provision(base, p) - p.remain;
        };
        Basis shown;
        const Money amount = worked(&shown);
        QCOMPARE(amount.toString(2), method == Aging ? QStringLiteral("8850.00") : QStringLiteral("-195.00"));

        if (byBadDebt)
            badDebt(m_other->ctx, QStringLiteral("RA"), "300");
        else
            postReceivable(m_ar->ctx, QStringLiteral("RB"), "500");
        const Money remain = ReadParameters(ctx()).remain;
        QCOMPARE(remain.toString(2), byBadDebt ? QStringLiteral("900.00") : QStringLiteral("1200.00"));

        bool moved = false;
        QCOMPARE(Record(ctx(), amount, shown, &moved), QString());
        QVERIFY(moved);
        QCOMPARE(takeMessageTexts(ctx()), QStringList{refusal});
        QVERIFY(!ReadParameters(ctx()).provided);
        QCOMPARE(ReadParameters(ctx()).remain, remain);
        QVERIFY(!db().Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cProcStyle = '9F'")).isValid());

        const Money again = worked(&shown);
        QCOMPARE(Record(ctx(), again, shown, &moved), QStringLiteral("HZ0001"));
        QVERIFY(!moved);
        QCOMPARE(ReadParameters(ctx()).remain, remain + again);
    }

    // By sales the provision is the amount itself, worked out on the sales
    // alone: a sales invoice audited meanwhile moves it and is refused; a
    // bad debt that moves the balance leaves it standing.
    void bySalesOnTheBaseAlone()
    {
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nJtRate, iRemainAmount, cCancelNo)"
                                    " VALUES (2, 0.005, ?, 'HZ0001')"),
                     {mv("1200")});
        clearTables(db(), {QStringLiteral("SaleBillVouch"), QStringLiteral("SaleBillVouchs")});
        const auto audited = [&](int id, const char *amount) {
            db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode, cexch_name,"
                                        " iExchRate, bReturnFlag, bFirst, cVerifier) VALUES (?, '26', ?, ?, 'C01', '人民币',"
                                        " 1, 0, 0, '王五')"),
                         {id, QStringLiteral("S%1").arg(id), ctx().values().dLoginDate});
            db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iNatMoney, iNatSum, iSum)"
                                        " VALUES (?, ?, 'I1', 1, ?, ?, ?)"),
                         {id * 10, id, mv(amount), mv(amount), mv(amount)});
        };
        const auto shown = [&] {
            const Money base = Base(ctx(), SalesPercent);
            return std::pair{Basis{{}, {{SalesPercent, {}, base}}}, Provision(base, ReadParameters(ctx()))};
        };
        audited(1, "100000");
        postReceivable(m_ar->ctx, QStringLiteral("RA"), "1000");
        auto [basis, amount] = shown();
        QCOMPARE(amount.toString(2), QStringLiteral("500.00"));

        audited(2, "20000");
        bool moved = false;
        QCOMPARE(Record(ctx(), amount, basis, &moved), QString());
        QVERIFY(moved);
        QCOMPARE(takeMessageTexts(ctx()), QStringList{QStringLiteral("销售总额已发生变化，请重新计算")});

        std::tie(basis, amount) = shown();
        badDebt(m_other->ctx, QStringLiteral("RA"), "300");
        QCOMPARE(Record(ctx(), amount, basis, &moved), QStringLiteral("HZ0001"));
        QCOMPARE(ReadParameters(ctx()).remain.toString(2), QStringLiteral("1500.00"));
    }

    // Intervals 30, 90 and an open one cover (0, 30), (31, 90), (91, open);
    // each sums what is overdue in it by the due date, and the open
    // interval "0以上" alone takes every open item.
    void overdue()
    {
        for (const auto &[num, count, days] : {std::tuple{"1", 30, "0-30"}, {"2", 90, "31-90"}, {"3", 0, "91以上"}})
            db().Execute(QStringLiteral("INSERT INTO Ar_BadAge (cNum, iCount, cDays, iRate) VALUES (?, ?, ?, 5)"),
                         {QLatin1String(num), count, QLatin1String(days)});
        QStringList ranges;
        for (const Interval &i : Intervals(ctx()))
            ranges << QStringLiteral("%1-%2").arg(i.from).arg(i.to);
        QCOMPARE(ranges, (QStringList{"0-30", "31-90", "91-0"}));

        addReceivable(QStringLiteral("S1"), 0, 30, "1");       // not yet due
        addReceivable(QStringLiteral("S2"), 30, 0, "10");      // 30 days overdue
        addReceivable(QStringLiteral("S3"), 61, 30, "100");    // 31 days
        addReceivable(QStringLiteral("S4"), 90, 0, "1000");    // 90 days
        addReceivable(QStringLiteral("S5"), 91, 0, "10000");   // 91 days
        const auto sum = [&](int from, int to) { return GetOverdueSum(ctx(), from, to).toString(2); };
        QCOMPARE(sum(0, 30), QStringLiteral("11.00"));
        QCOMPARE(sum(31, 90), QStringLiteral("1100.00"));
        QCOMPARE(sum(91, 0), QStringLiteral("10000.00"));
        QCOMPARE(sum(0, 0), QStringLiteral("11111.00"));
    }
};

QELMAR_TEST_MAIN(TestBadDebtProvision)
#include "tst_db_baddebtprovision.moc"
