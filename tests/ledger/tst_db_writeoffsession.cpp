/*
 * Tests the write-off session classes against a test account database. They cover the keyed
 * Vouchs, PreBills and Customers lists, the rounded totals iJsSum and iJsSum_f, and RemoveRest and
 * Balance, which rewrite row local amounts so that they add up to the converted original total.
 * initTestCase builds the schema, inserts two currencies that convert in opposite directions and
 * links the database and session into m_ctx, which every RemoveRest and Balance call receives.
 * init empties the context's messages before each test, so a test can require that none were
 * raised or read the last one.
 */
#include "../common/testmoney.h"
#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/accountschema.h"
#include "ledger/writeoffsession.h"
#include "kit/kderror.h"
#include "testdb.h"

#include <QApplication>

// The write-off session: its keyed lists, its totals and the rounding
// balance that makes the local amounts add up to the converted original
// total. The database only supplies the currencies' conversion direction.
class TestWriteOffSession : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    KdDatabase m_db;
    // Session values that m_ctx.session points to; being a member, they live as long as the
    // context that refers to them.
    SessionContext m_values;
    EngineContext m_ctx;

    // Rows as "original/local" or "original/local/discount"; prepayments as
    // "original/local".
    static void fill(Vouchs &rows, PreBills &pres, const QStringList &rowEntries, const QStringList &preEntries)
    {
        // Each entry needs at least two slash-separated parts; a third part sets both discount
        // fields to the same value.
        for (const QString &entry : rowEntries) {
            const QStringList p = entry.split(QLatin1Char('/'));
            Vouch &row = rows.Add();
            row.iCancelAmount_f = m(p.at(0));
            row.iCancelAmount = m(p.at(1));
            if (p.size() > 2)
                row.iDisAmount_f = row.iDisAmount = m(p.at(2));
        }
        for (const QString &entry : preEntries) {
            const QStringList p = entry.split(QLatin1Char('/'));
            PreBill &pre = pres.Add();
            pre.iUsedAmount_f = m(p.at(0));
            pre.iUsedAmount = m(p.at(1));
        }
    }
    // Keeps list order, so comparisons show which row received the adjustment.
    static QStringList locals(const Vouchs &rows)
    {
        QStringList out;
        for (const Vouch &row : rows)
            out << row.iCancelAmount.toString(2);
        return out;
    }

private slots:
    void initTestCase()
    {
        m_db.Open(m_store.accountConnectString(QStringLiteral("writeoff")));
        AccountSchema::create(m_db);
        // 美元 converts by multiplying with the rate, 日元 by dividing
        m_db.Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES"
                                    " ('美元', 1, 2), ('日元', 0, 2)"));
        // The flag and local currency name are set once here and shared by every test through
        // m_ctx.
        m_values.cFlag = QStringLiteral("AP");
        m_values.cLocalExchName = QStringLiteral("人民币");
        m_ctx.db = m_db;
        m_ctx.session = &m_values;
    }

    // Without this, a message raised in one test would make a later test's isEmpty or lastText
    // check fail.
    void init() { m_ctx.messages.takeAll(); }

    void keyedLists()
    {
        Vouchs rows;
        rows.Add(QStringLiteral("A1")).cVouchCode = QStringLiteral("first");
        rows.Add().cVouchCode = QStringLiteral("no key");
        rows.Add().cVouchCode = QStringLiteral("no key either");
        rows.Add(QStringLiteral("b2")).cVouchCode = QStringLiteral("last");
        QCOMPARE(rows.Count(), 4);
        // Indexes are 1-based, so 1 is the first row added and 4 the last.
        QCOMPARE(rows.item(1)->cVouchCode, QStringLiteral("first"));
        QCOMPARE(rows.item(4)->cVouchCode, QStringLiteral("last"));
        // For Vouchs an index out of range, an unknown key or an empty key gives a null pointer
        // rather than an error.
        QVERIFY(!rows.item(0) && !rows.item(5) && !rows.item(QStringLiteral("zz")) && !rows.item(QString()));

        // keys compare without case; KeyValid gives the key as stored
        QCOMPARE(rows.item(QStringLiteral("a1"))->cVouchCode, QStringLiteral("first"));
        QCOMPARE(rows.KeyValid(QStringLiteral("B2")), QStringLiteral("b2"));
        QCOMPARE(rows.KeyValid(QStringLiteral("c3")), QString());

        // a duplicate key stores nothing
        QVERIFY_THROWS_EXCEPTION(KdError, rows.Add(QStringLiteral("a1")));
        // The failed Add leaves the count at 4, so nothing half-added remains.
        QCOMPARE(rows.Count(), 4);

        QVERIFY(rows.Remove(QStringLiteral("A1")));
        // After A1 is removed the positions shift, and index 2 now names "no key either".
        QVERIFY(rows.Remove(2));                     // "no key either"
        // Only two rows are left, so index 3 is out of range, and A1 is already gone.
        QVERIFY(!rows.Remove(3) && !rows.Remove(QStringLiteral("A1")));
        QStringList order;
        for (const Vouch &row : rows)
            order << row.cVouchCode;
        QCOMPARE(order, (QStringList{QStringLiteral("no key"), QStringLiteral("last")}));
        rows.Add(QStringLiteral("A1"));              // free again after its removal
        QCOMPARE(rows.Count(), 3);

        // Clearing also frees the keys, so b2 can be added again.
        rows.clear();
        QCOMPARE(rows.Count(), 0);
        rows.Add(QStringLiteral("b2"));
        QCOMPARE(rows.Count(), 1);

        // a bucket that is not there is an error, not a missing item
        Customers buckets;
        buckets.Add(QStringLiteral("V01"));
        QCOMPARE(buckets.item(QStringLiteral("v01")).Key, QStringLiteral("V01"));
        // Unlike Vouchs, Customers throws both for an unknown key and for index 2 when it holds
        // only one bucket.
        QVERIFY_THROWS_EXCEPTION(KdError, buckets.item(QStringLiteral("V02")));
        QVERIFY_THROWS_EXCEPTION(KdError, buckets.item(2));
    }

    void totals()
    {
        cLsCancel s;
        // Prepayments are subtracted: 100.004 - 20 + 0.001 - 30 = 50.005 original, 70.0025 - 14 +
        // 0.001 - 21 = 35.0035 local.
        fill(s.Vouchs, s.PreBills,
             {QStringLiteral("100.004/70.0025/5"), QStringLiteral("-20/-14"), QStringLiteral("0.0010/0.0010")},
             {QStringLiteral("30/21")});
        // discounts stay out; the totals are rounded to 2 decimals, halves away from zero
        QCOMPARE(s.iJsSum_f(), m("50.01"));          // 50.005
        QCOMPARE(s.iJsSum(), m("35.00"));            // 35.0035

        s.PreBills.item(1)->iUsedAmount = m("-35.0035");
        // With the prepayment at -35.0035: 70.0025 - 14 + 0.001 + 35.0035 = 91.007, rounded to
        // 91.01.
        QCOMPARE(s.iJsSum(), m("91.01"));            // 91.0070
        s.Vouchs.clear();
        s.PreBills.clear();
        // Empty lists give a default Money, not an error.
        QCOMPARE(s.iJsSum(), Money());
        QCOMPARE(s.iJsSum_f(), Money());

        // pay-for: the buckets' own sums, unrounded, added and then rounded;
        // the session's own lists do not count
        cLsCancel p;
        p.bPayFor = true;
        fill(p.Vouchs, p.PreBills, {QStringLiteral("999/999")}, {});
        Customer &a = p.Customers.Add(QStringLiteral("V01"));
        fill(a.Vouchs, a.PreBills, {QStringLiteral("10.0025/3.3325"), QStringLiteral("5/1.66")},
             {QStringLiteral("2/0.67")});
        Customer &b = p.Customers.Add(QStringLiteral("V02"));
        fill(b.Vouchs, b.PreBills, {QStringLiteral("0.0025/0.0025")}, {});
        QCOMPARE(a.iJsSum_f(), m("13.0025"));
        QCOMPARE(a.iJsSum(), m("4.3225"));
        // Rounding each bucket first would give 13.00 + 0.00 = 13.00; only adding the unrounded
        // 13.0025 and 0.0025 reaches 13.01.
        QCOMPARE(p.iJsSum_f(), m("13.01"));          // 13.0050
        QCOMPARE(p.iJsSum(), m("4.33"));             // 4.3250

        // each prepayment is already taken to 4 decimals before it is added
        PreBills pres;
        pres.Add().iUsedAmount_f = Money::fromDouble(0.00004);
        pres.Add().iUsedAmount_f = Money::fromDouble(0.00004);
        // Each 0.00004 is 0 at 4 decimals; adding them unrounded would give 0.00008, which is
        // 0.0001 at 4 decimals.
        QCOMPARE(pres.Total(), Money());
    }

    void removeRest_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("prepayments");
        QTest::addColumn<QStringList>("expected");     // local amounts of the rows left, in order

        // 3.00 × 0.3333 = 0.9999, rounded 1.00, while the rows sum to 0.99, so the first row takes
        // the missing cent.
        const QStringList thirds{QStringLiteral("1.00/0.33"), QStringLiteral("1.00/0.33"), QStringLiteral("1.00/0.33")};
        QTest::newRow("three thirds: first row takes the cent") << "美元" << 0.3333 << thirds << QStringList()
            << QStringList{"0.34", "0.33", "0.33"};
        // Dividing: 3.00 / 3 = 1.00, the same target as the multiplying case.
        QTest::newRow("dividing currency") << "日元" << 3.0 << thirds << QStringList()
            << QStringList{"0.34", "0.33", "0.33"};
        // -0.9999 rounds to -1.00, so the first red row goes to -0.34.
        QTest::newRow("red rows") << "美元" << 0.3333
            << QStringList{"-1.00/-0.33", "-1.00/-0.33", "-1.00/-0.33"} << QStringList()
            << QStringList{"-0.34", "-0.33", "-0.33"};
        // The zero-original row is dropped despite its 5.00 local, and its discount plays no part.
        QTest::newRow("zero first row gone, next row takes it") << "美元" << 0.3333
            << QStringList{"0/5.00/1.00", "1.00/0.33", "1.00/0.33", "1.00/0.33"} << QStringList()
            << QStringList{"0.34", "0.33", "0.33"};
        // The zero prepayment is dropped; the other lowers the target to 2.00 × 0.3333 = 0.6666,
        // rounded 0.67, against 0.99 - 0.33 = 0.66.
        QTest::newRow("prepayment counts, is not adjusted") << "美元" << 0.3333 << thirds
            << QStringList{"1.00/0.33", "0/9.00"}
            << QStringList{"0.34", "0.33", "0.33"};      // 2.00 -> 0.67, rows 0.99 - 0.33
        QTest::newRow("discount is neither summed nor adjusted") << "美元" << 0.3333
            << QStringList{"1.00/0.33/50", "1.00/0.33"} << QStringList()
            << QStringList{"0.34", "0.33"};              // 2.00 -> 0.67
        // Here the target is the original total 15.00; the rows give 14.99, so the first row goes
        // to 10.00.
        QTest::newRow("local currency: local total becomes the original") << "人民币" << 1.0
            << QStringList{"10.00/9.99", "5.00/5.00"} << QStringList()
            << QStringList{"10.00", "5.00"};
        QTest::newRow("empty currency is local") << "" << 0.0
            << QStringList{"10.00/12.00", "5.00/5.00"} << QStringList()
            << QStringList{"10.00", "5.00"};
        QTest::newRow("no rows, no prepayments") << "美元" << 0.3333 << QStringList() << QStringList()
            << QStringList();
        QTest::newRow("only zero rows") << "美元" << 0.3333 << QStringList{"0/3.00"} << QStringList{"0/1.00"}
            << QStringList();
        // A zero rate is accepted when only zero rows remain, unlike removeRestWithoutRate.
        QTest::newRow("no rate but nothing to convert") << "美元" << 0.0 << QStringList{"0/3.00"} << QStringList()
            << QStringList();
    }

    void removeRest()
    {
        QFETCH(QString, currency);
        QFETCH(double, rate);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, prepayments);
        QFETCH(QStringList, expected);

        cLsCancel s;
        s.cExchname = currency;
        s.iexchrate = rate;
        fill(s.Vouchs, s.PreBills, rows, prepayments);

        QVERIFY(s.RemoveRest(m_ctx));
        QCOMPARE(locals(s.Vouchs), expected);
        // prepayments lose their zero entries and keep their amounts
        QStringList prepaid;
        // Expected prepayments are those with a nonzero original amount, each keeping its local
        // amount unchanged.
        for (const QString &entry : prepayments)
            if (!m(entry.section(QLatin1Char('/'), 0, 0)).isZero())
                prepaid << entry.section(QLatin1Char('/'), 1, 1);
        QStringList prepaidAfter;
        for (const PreBill &pre : s.PreBills)
            prepaidAfter << pre.iUsedAmount.toString(2);
        QCOMPARE(prepaidAfter, prepaid);
        // With rows left, the local total must equal CalcNatAmount's conversion of the original
        // total at 2 decimals.
        if (s.Vouchs.Count())
            QCOMPARE(s.iJsSum(), CalcNatAmount(m_ctx, s.iJsSum_f(), currency, rate, 2));
        // A successful run raises no message.
        QVERIFY(m_ctx.messages.isEmpty());
    }

    void removeRestPayFor()
    {
        cLsCancel s;
        s.bPayFor = true;
        s.cExchname = QStringLiteral("美元");
        s.iexchrate = 0.3333;
        Customer &a = s.Customers.Add(QStringLiteral("V01"));
        // The zero row and the zero prepayment go, and the three thirds balance as in the
        // single-list case.
        fill(a.Vouchs, a.PreBills, {"0/7.00", "1.00/0.33", "1.00/0.33", "1.00/0.33"}, {"0/2.00"});
        // 3.015 converts to 1.0049 -> 1.00 as it stands; rounded first to
        // 3.02 it would give 1.01
        Customer &b = s.Customers.Add(QStringLiteral("V02"));
        fill(b.Vouchs, b.PreBills, {"1.005/0.33", "1.005/0.33", "1.005/0.33"}, {});
        // A bucket with no rows is passed over without failing.
        Customer &empty = s.Customers.Add(QStringLiteral("V03"));

        QVERIFY(s.RemoveRest(m_ctx));
        QCOMPARE(locals(a.Vouchs), (QStringList{"0.34", "0.33", "0.33"}));
        QCOMPARE(a.PreBills.Count(), 0);
        QCOMPARE(locals(b.Vouchs), (QStringList{"0.34", "0.33", "0.33"}));
        QCOMPARE(empty.Vouchs.Count(), 0);

        // a bucket balances alone with the currency and rate it is given
        Customer lone;
        fill(lone.Vouchs, lone.PreBills, {"3.00/2.00"}, {});
        // Dividing 3.00 by 2.0 gives 1.50, which replaces the local 2.00.
        QVERIFY(lone.Balance(m_ctx, QStringLiteral("日元"), 2.0));
        QCOMPARE(lone.Vouchs.item(1)->iCancelAmount, m("1.50"));
    }

    // A foreign currency without a rate is refused rather than taken as 1:
    // the local amounts stay as they were.
    void removeRestWithoutRate()
    {
        cLsCancel s;
        s.cExchname = QStringLiteral("美元");
        fill(s.Vouchs, s.PreBills, {"0/1.00", "1.00/0.33", "1.00/0.33"}, {});
        // The zero row is still dropped, since two rows remain, so removal happens before the rate
        // is refused.
        QVERIFY(!s.RemoveRest(m_ctx));
        QCOMPARE(locals(s.Vouchs), (QStringList{"0.33", "0.33"}));
        QCOMPARE(m_ctx.messages.lastText(), QStringLiteral("汇率不能为0!"));

        cLsCancel p;
        p.bPayFor = true;
        p.cExchname = QStringLiteral("美元");
        // V01 holds only a zero row, so nothing in it needs converting; the empty prepayment list
        // goes to the session's own PreBills.
        fill(p.Customers.Add(QStringLiteral("V01")).Vouchs, p.PreBills, {"0/1.00"}, {});
        Customer &b = p.Customers.Add(QStringLiteral("V02"));
        fill(b.Vouchs, b.PreBills, {"1.00/0.33", "1.00/0.33"}, {});
        // The missing rate in pay-for mode also fails the whole call, and V02 keeps its unadjusted
        // amounts.
        QVERIFY(!p.RemoveRest(m_ctx));
        QCOMPARE(locals(b.Vouchs), (QStringList{"0.33", "0.33"}));
    }
};

QELMAR_TEST_MAIN(TestWriteOffSession)
#include "tst_db_writeoffsession.moc"
