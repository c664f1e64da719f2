/*
 * Tests the payables options against a real account store: the first-start save, the checks made
 * before saving, and the start month that gets proposed. Each test builds its own account through
 * unstarted(), which enables the AP side for 2026 and then makes it read as not started. Saves get
 * their shown snapshot from shownNow(), which is the view read at call time, so they compare with
 * what is stored now. Results are read straight back from AccInformation and GL_mend through
 * option() and closedMonths().
 */
#include "../common/enginefixture.h"
#include "../ledger/ledgerfixture.h"
#include "common/launchchecks.h"
#include "db/accountsetup.h"
#include "kit/zzpubfun.h"
#include "settings/accoptions.h"
#include "testdb.h"

#include <QApplication>

namespace {

// Reads the stored text of one option, keyed by system id and name, with both values bound as
// query parameters.
QString option(KdDatabase &db, const QString &sysId, const QString &name)
{
    return db.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cName = ?"), {sysId, name})
        .toString();
}

// The months of the year the side counts as closed.
QList<int> closedMonths(KdDatabase &db)
{
    // A month counts as closed for payables when its bFlag_AP is nonzero; ordering by iPeriod lets
    // tests compare with an ascending list such as {1, 2}.
    QList<int> months;
    for (KdReader r = db.Query(QStringLiteral("SELECT iPeriod FROM GL_mend WHERE bFlag_AP <> 0 ORDER BY iPeriod"));
         r.Next();)
        months << r.Int(QStringLiteral("iPeriod"));
    return months;
}

} // namespace

// The options of the payables side and its first start: the month offered,
// the refusals before saving, and the save of everything in one transaction.
class TestAccOptions : public QObject
{
    Q_OBJECT

private:
    // Gives each test account its own connect string by name, so rows written by one test do not
    // reach another.
    TestStore m_store;
    // A member because withCalendar keeps only its address in the session context, so it must live
    // as long as the session in refusals() uses it.
    ZzPubFun m_calendar;

    // The calendar months of 2026 as the account's periods.
    static void withCalendar(EngineSession &session, ZzPubFun &calendar)
    {
        // The login date 2026-03-27 falls in March, so a side started in March accepts the login
        // and one started in April does not.
        calendar.Init(QStringLiteral("AP"), &session.account, &session.account, QStringLiteral("001"), 2026,
                      QStringLiteral("张三"), QDate(2026, 3, 27));
        // Only the pointer is stored; PassesStartTest and PassesClosedTest read the calendar
        // through it.
        session.ctx.pubFun = &calendar;
    }

    // A payables side set up in 2026 but not started: its start-date row
    // holds no date, no month is closed.
    std::unique_ptr<EngineSession> unstarted(const QString &account)
    {
        const QString connect = m_store.accountConnectString(account);
        // Builds the tables of a fresh account under the given name; every caller passes a
        // distinct name.
        createEngineStore(m_store.systemConnectString(), connect);
        KdDatabase db;
        db.Open(connect);
        // After enable, the two updates below replace the start date with a non-date text and
        // clear every closed flag, whatever enable wrote there.
        AccountSetup::enable(db, QStringLiteral("AP"), 2026, QDate(2026, 1, 1));
        db.Execute(QStringLiteral("UPDATE AccInformation SET cValue = '未启用' WHERE cName = 'dAPStartDate'"));
        // Clears the payables, ledger and purchasing closed flags of every month, so startMonth
        // sets only the ones each data row asks for.
        db.Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0, bFlag = 0, bFlag_PU = 0"));
        auto session = std::make_unique<EngineSession>(m_store.systemConnectString(), connect, QStringLiteral("张三"));
        // The session's year matches the year of the setup above and of the periods inserted in
        // initTestCase.
        session->values.iYear = 2026;
        return session;
    }

    // The options as a dialog opened now shows them, `as` being what it shows.
    static AccOptionsShown shownNow(EngineContext &ctx, const AccOptionsInput &as = {})
    {
        // The first member is what the dialog is taken to have shown. The rows are read now, so
        // the save meets no change made by anyone since.
        return {as, ReadAccOptionsView(ctx).rows};
    }

    static AccOptionsInput input(int month)
    {
        // setBasis 3 and alertDays "5" are read back after a save as iSetDealBasis and iAlertDays;
        // a startMonth of 0 means no month was chosen.
        AccOptionsInput in;
        in.setBasis = 3;
        in.alertStyle = 0;
        in.alertDays = QStringLiteral("5");
        in.startMonth = month;
        return in;
    }

private slots:
    void initTestCase()
    {
        // Builds the system database before any test, together with a throwaway account, so the
        // Zy_Period rows below have a table to go into.
        createEngineStore(m_store.systemConnectString(), m_store.accountConnectString(QStringLiteral("calendar")));
        KdDatabase system;
        system.Open(m_store.systemConnectString());
        for (int month = 1; month <= 12; ++month) {
            const QDate first(2026, month, 1);
            // Each period runs from the first day of its month to the day before the next month's
            // first day, e.g. February 2026 is 2026-02-01 to 2026-02-28.
            system.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Period (cAcc_ID, iYear, iID, dBegin, dEnd)"
                                          " VALUES ('001', 2026, ?, ?, ?)"),
                           {month, first, first.addMonths(1).addDays(-1)});
        }
    }

    // The month chosen at the first start becomes the side's start month:
    // the months before it are closed, the launchers take a login in it and
    // refuse one before it.
    void firstStart_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("loginAccepted");
        QTest::newRow("March") << 3 << true;
        QTest::newRow("April") << 4 << false;
    }

    void firstStart()
    {
        QFETCH(int, month);
        QFETCH(bool, loginAccepted);
        auto ap = unstarted(QStringLiteral("first%1").arg(month));
        // The save's last argument, true, takes the first-start path, which this check shows
        // applies to a fresh side.
        QVERIFY(ReadAccOptionsView(ap->ctx).firstStart);
        QCOMPARE(SaveAccOptions(ap->ctx, input(month), shownNow(ap->ctx), true), AccOptionsSaved::Saved);
        QCOMPARE(option(ap->account, QStringLiteral("AP"), QStringLiteral("dAPStartDate")),
                 QDate(2026, month, 1).toString(Qt::ISODate));
        QList<int> before;
        for (int m = 1; m < month; ++m)
            before << m;
        // For month 3 the expected closed list is {1, 2}; for month 4 it is {1, 2, 3}.
        QCOMPARE(closedMonths(ap->account), before);
        QCOMPARE(option(ap->account, QStringLiteral("AP"), QStringLiteral("iSetDealBasis")), QStringLiteral("3"));
        QCOMPARE(option(ap->account, QStringLiteral("AP"), QStringLiteral("iAlertDays")), QStringLiteral("5"));

        // A session opened now works from that month on.
        EngineSession next(m_store.systemConnectString(), ap->account.ConnectString(), QStringLiteral("张三"));
        QVERIFY(!ReadAccOptionsView(next.ctx).firstStart);
        QCOMPARE(next.values.iStartMonth, month);
        // With an April start, iStartMonth is 4 and the last closed period is 3.
        QCOMPARE(next.values.iLastClosedPeriod, month - 1);
        QCOMPARE(next.options.iSetBasis, 3);
        ZzPubFun calendar;
        withCalendar(next, calendar);
        // An April start puts the March login date before the start month, so both launch checks
        // refuse it.
        QCOMPARE(PassesStartTest(next.ctx), loginAccepted);
        QCOMPARE(PassesClosedTest(next.ctx), loginAccepted);
    }

    // Another station started the side meanwhile, or no month could be
    // offered: nothing is written.
    void firstStartRefusals()
    {
        auto ap = unstarted(QStringLiteral("refused"));
        // Month 0 is refused before anything is written.
        QCOMPARE(SaveAccOptions(ap->ctx, input(0), shownNow(ap->ctx), true), AccOptionsSaved::NoMonth);
        QCOMPARE(ap->ctx.messages.lastText(), AccOptionText::NewYear);
        // A real start date written directly into the store. Even though shownNow reads after this
        // write, the first-start save refuses because the side is now started.
        ap->account.Execute(QStringLiteral("UPDATE AccInformation SET cValue = '2026-02-01' WHERE cName = 'dAPStartDate'"));
        QCOMPARE(SaveAccOptions(ap->ctx, input(5), shownNow(ap->ctx), true), AccOptionsSaved::OtherStation);
        QCOMPARE(ap->ctx.messages.lastText(), AccOptionText::OtherStation);
        QCOMPARE(option(ap->account, QStringLiteral("AP"), QStringLiteral("dAPStartDate")), QStringLiteral("2026-02-01"));
        QCOMPARE(closedMonths(ap->account), QList<int>());
        // iSetDealBasis keeps its stored 2, not the 3 from input(), so nothing of this attempt was
        // written.
        QCOMPARE(option(ap->account, QStringLiteral("AP"), QStringLiteral("iSetDealBasis")), QStringLiteral("2"));
    }

    // A statement that fails after the start date and the closed months
    // were written takes them back with it.
    void failureKeepsNothing()
    {
        auto ap = unstarted(QStringLiteral("broken"));
        // The last option written refuses its new value.
        if (TestStore::engine() == SqlEngine::SQLite) {
            // IS NOT here, and IS DISTINCT FROM on PostgreSQL, treat NULL as a value, so the
            // trigger fires only on a real change of iAlertDays.
            ap->account.Execute(QStringLiteral("CREATE TRIGGER refuse_option BEFORE UPDATE ON AccInformation"
                                               " WHEN NEW.cName = 'iAlertDays' AND NEW.cValue IS NOT OLD.cValue"
                                               " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        } else {
            // PostgreSQL needs a trigger function before the trigger, while SQLite takes the body
            // inline.
            ap->account.Execute(QStringLiteral("CREATE FUNCTION refuse_option() RETURNS trigger AS $$"
                                               " BEGIN RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
            ap->account.Execute(QStringLiteral("CREATE TRIGGER refuse_option BEFORE UPDATE ON AccInformation FOR EACH ROW"
                                               " WHEN (NEW.cName = 'iAlertDays' AND NEW.cValue IS DISTINCT FROM OLD.cValue)"
                                               " EXECUTE FUNCTION refuse_option()"));
        }
        QCOMPARE(SaveAccOptions(ap->ctx, input(3), shownNow(ap->ctx), true), AccOptionsSaved::Failed);
        QVERIFY(ap->ctx.messages.lastText().startsWith(AccOptionText::SaveFailed));
        // The start-date text is unchanged, no month is closed and the basis is still 2, so the
        // writes made before the failing one were rolled back with it.
        QCOMPARE(option(ap->account, QStringLiteral("AP"), QStringLiteral("dAPStartDate")), QStringLiteral("未启用"));
        QCOMPARE(closedMonths(ap->account), QList<int>());
        QCOMPARE(option(ap->account, QStringLiteral("AP"), QStringLiteral("iSetDealBasis")), QStringLiteral("2"));
    }

    // With purchasing started the first start drops the ledger rows of its
    // unaudited invoices and marks those from inventory as audited; an
    // invoice someone audited keeps its auditor.
    void firstStartWithPurchasing()
    {
        auto ap = unstarted(QStringLiteral("purchasing"));
        // Only the session flag is set, so the save treats purchasing as started without a stored
        // purchasing start date.
        ap->values.bPUStarted = true;
        KdDatabase &db = ap->account;
        for (int id : {1, 2, 3}) {
            // Invoices F1 and F3 carry IA clues and F2 a PU1 clue; only F3 has an auditor. Each
            // gets a payables ledger row in period 1.
            db.Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, cPBVVerifier) VALUES (?, '01', ?, ?)"),
                       {id, QStringLiteral("F%1").arg(id), id == 3 ? QVariant(QStringLiteral("李四")) : QVariant()});
            db.Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cClue) VALUES (?, ?, ?)"),
                       {id * 10, id, id == 2 ? QStringLiteral("PU1") : QStringLiteral("IA%1").arg(id)});
            db.Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cCoVouchType, cCoVouchID, cFlag)"
                                      " VALUES (1, '01', ?, '01', ?, 'AP')"),
                       {QStringLiteral("F%1").arg(id), QStringLiteral("F%1").arg(id)});
        }
        QCOMPARE(SaveAccOptions(ap->ctx, input(2), shownNow(ap->ctx), true), AccOptionsSaved::Saved);
        // Only the ledger row of F3, the audited invoice, is expected to remain.
        QCOMPARE(db.Scalar(QStringLiteral("SELECT cCoVouchID FROM Ap_Detail")).toString(), QStringLiteral("F3"));
        QStringList verifiers;
        for (KdReader r = db.Query(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch ORDER BY PBVID")); r.Next();)
            verifiers << r.Text(QStringLiteral("cPBVVerifier"));
        // F1 gets the saving user as auditor, F2 with its PU clue stays without one, and F3 keeps
        // the auditor it had.
        QCOMPARE(verifiers, (QStringList{QStringLiteral("张三"), QString(), QStringLiteral("李四")}));
    }

    // The month the first start offers, by what is started and closed.
    void startMonth_data()
    {
        QTest::addColumn<int>("glStart");     // 0: not started
        QTest::addColumn<int>("glClosed");
        QTest::addColumn<int>("puStart");
        QTest::addColumn<int>("puClosed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("firstOffered");
        QTest::addColumn<int>("proposed");    // -1: every month closed
        QTest::newRow("nothing started") << 0 << 0 << 0 << 0 << true << 1 << 1;
        QTest::newRow("ledger closed to April") << 3 << 4 << 0 << 0 << false << 1 << 5;
        QTest::newRow("ledger open") << 3 << 0 << 0 << 0 << false << 1 << 3;
        QTest::newRow("purchasing later") << 3 << 4 << 6 << 0 << false << 1 << 6;
        QTest::newRow("purchasing closed") << 0 << 0 << 2 << 7 << false << 1 << 8;
        QTest::newRow("every month closed") << 1 << 12 << 0 << 0 << false << 1 << -1;
    }

    void startMonth()
    {
        QFETCH(int, glStart);
        QFETCH(int, glClosed);
        QFETCH(int, puStart);
        QFETCH(int, puClosed);
        QFETCH(bool, enabled);
        QFETCH(int, firstOffered);
        QFETCH(int, proposed);
        // A static counter gives each data row its own account name (months1, months2, …), because
        // the store is separate per name.
        static int n = 0;
        auto ap = unstarted(QStringLiteral("months%1").arg(++n));
        KdDatabase &db = ap->account;
        // Replaces a side's start-date option with the first day of the given month, stored under
        // system AA.
        const auto started = [&db](const QString &name, int month) {
            db.Execute(QStringLiteral("DELETE FROM AccInformation WHERE cName = ?"), {name});
            db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue) VALUES ('AA', '99', ?, ?)"),
                       {name, QDate(2026, month, 1).toString(Qt::ISODate)});
        };
        // A side counts as started when its start month is above 0; the session flag and the
        // stored date are set together.
        ap->values.bGLStarted = glStart > 0;
        ap->values.bPUStarted = puStart > 0;
        if (glStart)
            started(QStringLiteral("dGLStartDate"), glStart);
        if (puStart)
            started(QStringLiteral("dPUStartDate"), puStart);
        // With glClosed 0 the condition iPeriod <= 0 matches no period, so nothing is closed.
        db.Execute(QStringLiteral("UPDATE GL_mend SET bFlag = 1 WHERE iPeriod <= ?"), {glClosed});
        db.Execute(QStringLiteral("UPDATE GL_mend SET bFlag_PU = 1 WHERE iPeriod <= ?"), {puClosed});
        const StartMonthChoice choice = ProposeStartMonth(ap->ctx);
        QCOMPARE(choice.enabled, enabled);
        QCOMPARE(choice.monthNumbers.value(0), firstOffered);
        // Each offered month's text is the year, a dash and a two-digit month, e.g. 2026-01 for
        // month 1.
        QCOMPARE(choice.months.value(0), QStringLiteral("2026-%1").arg(firstOffered, 2, 10, QLatin1Char('0')));
        QCOMPARE(choice.allClosed, proposed < 0);
        // A negative selection is compared as -1. For example, a ledger started in March and
        // closed to April proposes 5, the month after the last closed one.
        QCOMPARE(choice.selected < 0 ? -1 : choice.monthNumbers.value(choice.selected), proposed);
    }

    // The refusals before saving, each with its message, nothing written.
    void refusals()
    {
        auto ap = unstarted(QStringLiteral("checks"));
        withCalendar(*ap, m_calendar);
        KdDatabase &db = ap->account;
        // A one-character id is padded to two characters with a leading zero; a two-character id
        // comes back as it was, even with a quote in it.
        QCOMPARE(FormatRemoteId(QStringLiteral("7")), QStringLiteral("07"));
        QCOMPARE(FormatRemoteId(QStringLiteral("a'")), QStringLiteral("a'"));
        AccOptionsInput in = input(0);
        in.remote = true;
        QCOMPARE(CheckAccOptions(ap->ctx, in, 0), AccOptionsRefusal::RemoteEmpty);
        QCOMPARE(ap->ctx.messages.lastText(), AccOptionText::RemoteEmpty);
        // A received close bill whose id begins with 07 makes remote id 07 count as taken.
        db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, bReceived) VALUES ('49', '070001', 'AP', 1)"));
        in.remoteId = QStringLiteral("07");
        QCOMPARE(CheckAccOptions(ap->ctx, in, 0), AccOptionsRefusal::RemoteTaken);
        QCOMPARE(ap->ctx.messages.lastText(), AccOptionText::RemoteTaken);
        in.remoteId = QStringLiteral("0'");
        // The quoted id is accepted: no stored bill begins with it.
        QCOMPARE(CheckAccOptions(ap->ctx, in, 0), AccOptionsRefusal::None);

        // Back to the document date while a closed month holds an unaudited document.
        in.remote = false;
        ap->values.iLastClosedPeriod = 2;
        insertApVouch(db, QStringLiteral("P0"), QStringLiteral("U1"), false, "10", QDate(2026, 2, 27));
        // With the third argument 1, the check refuses while closed period 2 holds the unaudited
        // document dated 2026-02-27; with 0 it passes.
        QCOMPARE(CheckAccOptions(ap->ctx, in, 1), AccOptionsRefusal::RegDate);
        QCOMPARE(ap->ctx.messages.lastText(), AccOptionText::RegDateClosed);
        QCOMPARE(CheckAccOptions(ap->ctx, in, 0), AccOptionsRefusal::None);
        ap->values.iLastClosedPeriod = 1;
        // Once only period 1 is closed, the February document no longer blocks.
        QCOMPARE(CheckAccOptions(ap->ctx, in, 1), AccOptionsRefusal::None);
    }

    // Saving outside the first start: the remote id is kept when the box is
    // unchecked, the start date is not touched.
    void optionsOnly()
    {
        auto ap = unstarted(QStringLiteral("options"));
        KdDatabase &db = ap->account;
        AccOptionsInput in = input(0);
        in.remote = true;
        in.remoteId = QStringLiteral("07");
        in.zdMonth = true;
        // The last argument, false, takes the options-only path, so no start date or closed month
        // is written.
        QCOMPARE(SaveAccOptions(ap->ctx, in, shownNow(ap->ctx), false), AccOptionsSaved::Saved);
        QCOMPARE(option(db, QStringLiteral("AA"), QStringLiteral("cID")), QStringLiteral("07"));
        QCOMPARE(option(db, QStringLiteral("AA"), QStringLiteral("bRemote")), QStringLiteral("True"));
        // bZDMonth is stored under AR, while the remote options are stored under AA.
        QCOMPARE(option(db, QStringLiteral("AR"), QStringLiteral("bZDMonth")), QStringLiteral("True"));
        const AccOptionsInput stored = in;
        in.remote = false;
        in.remoteId.clear();
        // The snapshot says the dialog showed the first input, so unchecking remote counts as this
        // dialog's own change; cID stays 07 although remoteId was cleared.
        QCOMPARE(SaveAccOptions(ap->ctx, in, shownNow(ap->ctx, stored), false), AccOptionsSaved::Saved);
        QCOMPARE(option(db, QStringLiteral("AA"), QStringLiteral("cID")), QStringLiteral("07"));
        QCOMPARE(option(db, QStringLiteral("AA"), QStringLiteral("bRemote")), QStringLiteral("False"));
        QCOMPARE(option(db, QStringLiteral("AP"), QStringLiteral("dAPStartDate")), QStringLiteral("未启用"));
    }
};

QELMAR_TEST_MAIN(TestAccOptions)
#include "tst_db_accoptions.moc"
