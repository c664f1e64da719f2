/*
 * Exercises the general-ledger public object on one account database read through two calendars.
 * Account 001 is added by the system admin for 2026 starting at month 1. Account 002 gets twelve
 * period rows inserted by hand that run from the 26th to the 25th. initTestCase builds the store,
 * the system tables, the account schema, rates and subjects, then initialises both objects once.
 * The slots then query those objects for periods, period dates, exchange rates and subject
 * attributes. cleanupTestCase terminates both objects before closing the connections they were
 * given.
 */
#include "testdb.h"

#include "db/accountschema.h"
#include "db/systemadmin.h"
#include "kit/kddatabase.h"
#include "kit/zzpubfun.h"

#include <QApplication>

// The general-ledger public object over an account whose 2026 months are the
// natural ones, and a second account whose months run from the 26th to the
// 25th, as some companies close their books.
class TestZzPubFun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void periodOfADate_data();
    void periodOfADate();
    void periodDates_data();
    void periodDates();
    void yearWithoutCalendarHasNoPeriods();
    void exchangeRates_data();
    void exchangeRates();
    void subjects();
    void subjectAttributes_data();
    void subjectAttributes();

private:
    void addShiftedCalendar(const QString &accId, int year);
    void addRatesAndSubjects();

    // Owns the temporary store; it is reset last in cleanupTestCase, after both connections into
    // it are closed.
    std::unique_ptr<TestStore> m_store;
    KdDatabase m_system;
    KdDatabase m_account;
    // Both objects are initialised with the same account connection and differ in the account id
    // whose calendar they read.
    ZzPubFun m_natural;
    ZzPubFun m_shifted;
};

void TestZzPubFun::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    m_system.Open(m_store->systemConnectString());
    SystemAdmin admin(m_system);
    admin.createSystem();
    const QString database = TestStore::engine() == SqlEngine::PostgreSQL ? QStringLiteral("acc") : QStringLiteral("acc.db");
    admin.addAccount(QStringLiteral("001"), QStringLiteral("测试账套"), database, QStringLiteral("测试单位"),
                     QStringLiteral("RMB"), QStringLiteral("人民币"), 2026, 1);
    // Account 002 gets only period rows in kdsystem.Zy_Period, with no addAccount call; both
    // objects use the same account database, so the shifted cases test the calendar alone.
    addShiftedCalendar(QStringLiteral("002"), 2026);

    m_account.Open(admin.accountConnectString(QStringLiteral("001"), 2026));
    // The schema must exist before addRatesAndSubjects, which inserts into its exch and code
    // tables.
    AccountSchema::create(m_account);
    addRatesAndSubjects();

    // The login's own connection reads the calendar through kdsystem.
    m_natural.Init(QStringLiteral("AP"), &m_account, &m_account, QStringLiteral("001"), 2026,
                   QStringLiteral("demo"), QDate(2026, 3, 15));
    m_shifted.Init(QStringLiteral("AP"), &m_account, &m_account, QStringLiteral("002"), 2026,
                   QStringLiteral("demo"), QDate(2026, 3, 15));
}

void TestZzPubFun::cleanupTestCase()
{
    // Both objects were handed pointers to m_account in Init, so they are terminated before that
    // connection is closed.
    m_natural.Terminate();
    m_shifted.Terminate();
    m_account.Close();
    m_system.Close();
    m_store.reset();
}

void TestZzPubFun::addShiftedCalendar(const QString &accId, int year)
{
    for (int month = 1; month <= 12; ++month) {
        // Period 1 begins on 2025-12-26; for month 3, begin is 2026-02-26 and the end is begin
        // plus one month less a day, 2026-03-25.
        const QDate begin = QDate(year - 1, 12, 26).addMonths(month - 1);
        m_system.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Period (cAcc_ID, iYear, iID, dBegin, dEnd)"
                                        " VALUES (?, ?, ?, ?, ?)"),
                         {accId, year, month, begin, begin.addMonths(1).addDays(-1)});
    }
}

void TestZzPubFun::addRatesAndSubjects()
{
    const QString usd = QStringLiteral("美元");
    const QString insertRate = QStringLiteral("INSERT INTO exch (cexch_name, iPeriod, itype, nflat, cDate) VALUES (?, ?, ?, ?, ?)");
    // Period 3 of the dollar holds one rate of each of three types, so the rate cases can show
    // which type a lookup picks; only the day rate carries a date.
    m_account.Execute(insertRate, {usd, 3, int(ZzPubFun::PeriodRate), 7.14, QVariant()});
    m_account.Execute(insertRate, {usd, 3, int(ZzPubFun::DayRate), 7.1563, QDate(2026, 3, 16)});
    m_account.Execute(insertRate, {usd, 3, int(ZzPubFun::MonthEndRate), 7.2, QVariant()});
    m_account.Execute(insertRate, {QStringLiteral("欧元"), 4, int(ZzPubFun::PeriodRate), 7.8, QVariant()});

    const QString insertSubject = QStringLiteral(
        "INSERT INTO code (ccode, ccode_name, igrade, bproperty, bend, bsup, bcus, cexch_name, cass_item, cother)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Columns after the name are igrade, bproperty, bend, bsup, bcus, then currency, item class
    // and cother; 2202 is the non-leaf parent of 220201 and 220202.
    m_account.Execute(insertSubject, {"2202", "应付账款", 1, 0, 0, 0, 0, QVariant(), QVariant(), QVariant()});
    m_account.Execute(insertSubject, {"220201", "人民币户", 2, 0, 1, 1, 0, QVariant(), QVariant(), "AP"});
    m_account.Execute(insertSubject, {"220202", "美元户", 2, 0, 1, 1, 0, usd, "01", "AP"});
    m_account.Execute(insertSubject, {"1122", "应收账款", 1, 1, 1, 0, 1, QVariant(), QVariant(), "AR"});
}

void TestZzPubFun::periodOfADate_data()
{
    QTest::addColumn<bool>("shifted");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("period");
    QTest::newRow("first day of the year") << false << QDate(2026, 1, 1) << 1;
    QTest::newRow("last day of January") << false << QDate(2026, 1, 31) << 1;
    QTest::newRow("first day of February") << false << QDate(2026, 2, 1) << 2;
    QTest::newRow("last day of February") << false << QDate(2026, 2, 28) << 2;
    QTest::newRow("last day of the year") << false << QDate(2026, 12, 31) << 12;
    // A date on either side of the year, or an invalid date, maps to period 0.
    QTest::newRow("day before the year") << false << QDate(2025, 12, 31) << 0;
    QTest::newRow("day after the year") << false << QDate(2027, 1, 1) << 0;
    QTest::newRow("no date") << false << QDate() << 0;
    // The shifted year begins in the previous calendar year, so 2025-12-26 is already period 1.
    QTest::newRow("shifted: first day, in the year before") << true << QDate(2025, 12, 26) << 1;
    QTest::newRow("shifted: day before it") << true << QDate(2025, 12, 25) << 0;
    QTest::newRow("shifted: 25 January") << true << QDate(2026, 1, 25) << 1;
    QTest::newRow("shifted: 26 January") << true << QDate(2026, 1, 26) << 2;
    QTest::newRow("shifted: 25 December") << true << QDate(2026, 12, 25) << 12;
    // Period 12 of the shifted calendar ends on 25 December, which leaves 26–31 December 2026 in
    // no period.
    QTest::newRow("shifted: 31 December") << true << QDate(2026, 12, 31) << 0;
}

void TestZzPubFun::periodOfADate()
{
    QFETCH(bool, shifted);
    QFETCH(QDate, date);
    QFETCH(int, period);
    QCOMPARE((shifted ? m_shifted : m_natural).GetPeriod(date), period);
}

void TestZzPubFun::periodDates_data()
{
    QTest::addColumn<bool>("shifted");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("which");
    QTest::addColumn<QDate>("date");
    // index is zero-based; which 0 asks for a period's first day and 1 for its last.
    QTest::newRow("January first") << false << 0 << 0 << QDate(2026, 1, 1);
    QTest::newRow("February last") << false << 1 << 1 << QDate(2026, 2, 28);
    QTest::newRow("December last") << false << 11 << 1 << QDate(2026, 12, 31);
    QTest::newRow("shifted March first") << true << 2 << 0 << QDate(2026, 2, 26);
    QTest::newRow("shifted March last") << true << 2 << 1 << QDate(2026, 3, 25);
    // An index outside 0–11 yields a null date instead of failing.
    QTest::newRow("index past December") << false << 12 << 0 << QDate();
    QTest::newRow("negative index") << false << -1 << 1 << QDate();
}

void TestZzPubFun::periodDates()
{
    QFETCH(bool, shifted);
    QFETCH(int, index);
    QFETCH(int, which);
    QFETCH(QDate, date);
    const ZzPubFun &pubFun = shifted ? m_shifted : m_natural;
    // Both calendars hold twelve periods, which is what makes the index bounds in the data rows
    // meaningful.
    QCOMPARE(pubFun.Periods().Count(), 12);
    QCOMPARE(pubFun.Periods().PeriodDate(index, which), date);
}

void TestZzPubFun::yearWithoutCalendarHasNoPeriods()
{
    ZzPubFun pubFun;
    // No 2027 period rows exist in this store, so the object has no periods: Count is 0, every
    // date maps to 0 and every period date is null.
    pubFun.Init(QStringLiteral("AP"), &m_account, &m_account, QStringLiteral("001"), 2027, QStringLiteral("demo"),
                QDate(2027, 1, 5));
    QCOMPARE(pubFun.Periods().Count(), 0);
    QCOMPARE(pubFun.GetPeriod(QDate(2027, 1, 5)), 0);
    QCOMPARE(pubFun.Periods().PeriodDate(0, 0), QDate());
}

void TestZzPubFun::exchangeRates_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<double>("rate");
    const QString usd = QStringLiteral("美元");
    // Mode 1 needs a day-rate row on that exact date: the 16th finds 7.1563, the 17th finds
    // nothing and returns 0.
    QTest::newRow("day rate") << usd << 1 << QDate(2026, 3, 16) << 7.1563;
    QTest::newRow("no rate that day") << usd << 1 << QDate(2026, 3, 17) << 0.0;
    // Mode 2 takes the period-type rate of the date's period, so 7.14 is returned even though a
    // month-end rate of 7.2 sits in the same period.
    QTest::newRow("rate of the period, not month-end") << usd << 2 << QDate(2026, 3, 1) << 7.14;
    QTest::newRow("last day of the period") << usd << 2 << QDate(2026, 3, 31) << 7.14;
    QTest::newRow("period without a rate") << usd << 2 << QDate(2026, 4, 1) << 0.0;
    // A date outside 2026 has no period, so no period rate can match and the result is 0.
    QTest::newRow("date outside the year") << usd << 2 << QDate(2027, 3, 1) << 0.0;
    QTest::newRow("other currency's period") << QStringLiteral("欧元") << 2 << QDate(2026, 4, 30) << 7.8;
    QTest::newRow("unknown currency") << QStringLiteral("日元") << 2 << QDate(2026, 3, 1) << 0.0;
}

void TestZzPubFun::exchangeRates()
{
    QFETCH(QString, currency);
    QFETCH(int, mode);
    QFETCH(QDate, date);
    QFETCH(double, rate);
    QCOMPARE(m_natural.GetExchRate(currency, mode, date), rate);
}

void TestZzPubFun::subjects()
{
    const auto parent = m_natural.GetSubject(QStringLiteral("2202"));
    QVERIFY(parent);
    QCOMPARE(parent->cCode, QStringLiteral("2202"));
    QCOMPARE(parent->cName, QStringLiteral("应付账款"));
    QVERIFY(!parent->bEnd);
    QCOMPARE(parent->cExchName, QString());

    // 220202 was inserted with bend 1, bsup 1, bcus 0, currency 美元 and cother AP; the checks map
    // those columns to bEnd, bVenSubj, bCusSubj, cExchName and cCtrlSys.
    const auto dollars = m_natural.GetSubject(QStringLiteral("220202"));
    QVERIFY(dollars);
    QVERIFY(dollars->bEnd);
    QVERIFY(dollars->bVenSubj);
    QVERIFY(!dollars->bCusSubj);
    QCOMPARE(dollars->cExchName, QStringLiteral("美元"));
    QCOMPARE(dollars->cCtrlSys, QStringLiteral("AP"));

    // An unknown code and an empty code both give a null subject.
    QVERIFY(!m_natural.GetSubject(QStringLiteral("9999")));
    QVERIFY(!m_natural.GetSubject(QString()));
}

void TestZzPubFun::subjectAttributes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("attribute");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("flag");
    // value is the stored column as text, or invalid when nothing should be found; in these rows
    // flag is true for the numbers 1 and 2 and false for 0, text values and missing subjects or
    // attributes.
    QTest::newRow("parent is no leaf") << "2202" << 29 << QVariant(0) << false;
    QTest::newRow("leaf") << "220201" << 29 << QVariant(1) << true;
    QTest::newRow("unknown subject") << "9999" << 29 << QVariant() << false;
    QTest::newRow("kept per vendor") << "220201" << 16 << QVariant(1) << true;
    QTest::newRow("debit balance") << "1122" << 7 << QVariant(1) << true;
    QTest::newRow("credit balance") << "2202" << 7 << QVariant(0) << false;
    QTest::newRow("grade") << "220202" << 6 << QVariant(2) << true;
    QTest::newRow("currency") << "220202" << 10 << QVariant(QStringLiteral("美元")) << false;
    QTest::newRow("item class") << "220202" << 18 << QVariant(QStringLiteral("01")) << false;
    QTest::newRow("unknown attribute") << "220202" << 99 << QVariant() << false;
}

void TestZzPubFun::subjectAttributes()
{
    QFETCH(QString, code);
    QFETCH(int, attribute);
    QFETCH(QVariant, value);
    QFETCH(bool, flag);
    const QVariant stored = m_natural.GetSubjAttrValue(code, attribute);
    // Comparing as text lets a column match whether the driver hands it back as an integer, a long
    // or a string.
    if (value.isValid())
        QCOMPARE(stored.toString(), value.toString());
    else
        QVERIFY(!stored.isValid());
    QCOMPARE(m_natural.GetSubjAttr(code, attribute), flag);
}

QELMAR_TEST_MAIN(TestZzPubFun)
#include "tst_db_zzpubfun.moc"
