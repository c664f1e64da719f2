#include "agingfixture.h"
#include "analysis/ageintervals.h"
#include "analysis/aging.h"
#include "kit/kderror.h"

#include <QApplication>

using namespace Aging;

// The aging of open items on a small account of known due dates, cut off
// on 2026-03-31, read back as the result grid's rows.
class TestAging : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    AgingAccount m_acc;

    static Conditions base()
    {
        Conditions c;
        c.cutOff = QDate(2026, 3, 31);
        c.bFXRQ = true;
        c.workTable = QStringLiteral("TmpYsZlFx_AP_test100");
        return c;
    }

    QVector<QStringList> run(const Conditions &c)
    {
        const QVector<Column> columns = buildColumns(m_acc.ctx(), c);
        return compute(m_acc.ctx(), c, columns).rows;
    }

    // The document rows as "VID:ZL".
    QStringList documents(Conditions c)
    {
        c.output = Output::Documents;
        QStringList out;
        for (const QStringList &row : run(c)) {
            if (!row.at(3).isEmpty())
                out << row.at(3) + QLatin1Char(':') + row.at(5);
        }
        out.sort();
        return out;
    }

    // The first data row whose code column is `code`.
    static QStringList rowOf(const QVector<QStringList> &rows, const QString &code, const QString &name = {})
    {
        for (const QStringList &row : rows) {
            if (row.at(0) == code && (name.isEmpty() || row.at(1) == name))
                return row;
        }
        return {};
    }

private slots:
    void initTestCase() { m_acc.open(m_store, QStringLiteral("aging")); }
    void init()
    {
        m_acc.intervals({{"01", 30, "1-30"}, {"02", 60, "31-60"}, {"03", 90, "61-90"}, {"04", 120, "91以上"}});
        m_acc.ctx().messages.takeAll();
    }

    void intervalTables()
    {
        IntervalTable table;
        m_acc.intervals({{"2", 20, "b"}, {"10", 10, "a"}});
        Analysis::GetAgeIntervals(m_acc.ctx(), table);
        QCOMPARE(table.upper(), 3);
        QCOMPARE(table.at(0).caption, QStringLiteral("账期内"));
        QCOMPARE(table.at(1).num, QStringLiteral("10"));   // numbers sort as text
        QCOMPARE(table.at(2).num, QStringLiteral("2"));
        QVERIFY(table.at(3).num.isEmpty());
        QVERIFY(m_acc.ctx().messages.isEmpty());

        m_acc.intervals({});
        Analysis::GetAgeIntervals(m_acc.ctx(), table);
        QCOMPARE(table.upper(), 0);
        QCOMPARE(m_acc.ctx().messages.lastText(), QStringLiteral("账龄区间尚未设置(或设置有误)，请先输入账龄区间！"));
        QVERIFY(buildColumns(m_acc.ctx(), base()).isEmpty());
        QVERIFY(run(base()).isEmpty());

        m_acc.db().Execute(QStringLiteral("INSERT INTO Ap_AlarmSet (cNum, iCount, cDays, cFlag) VALUES ('01', 5, 'x', 'AP')"));
        Analysis::GetAlarmIntervals(m_acc.ctx(), table);
        QCOMPARE(table.upper(), 1);
        QCOMPARE(table.at(0).caption, QStringLiteral("x"));
        m_acc.db().Execute(QStringLiteral("DELETE FROM Ap_AlarmSet"));
    }

    void counterpartyFigures()
    {
        EngineContext &ctx = m_acc.ctx();
        // Debit minus credit: a vendor owed money is negative.
        QCOMPARE(Analysis::GetDwBalance(ctx, QStringLiteral("V02")), m("-600"));
        QCOMPARE(Analysis::GetDwBalance(ctx), m("-1920"));
        QCOMPARE(Analysis::GetDwBalance(ctx, QStringLiteral("none")), Money());
        QCOMPARE(Analysis::GetLastCancelDate(ctx, QStringLiteral("V02")), QDate(2026, 3, 20));
        QVERIFY(!Analysis::GetLastRecvDate(ctx, QStringLiteral("V01")).isValid());
        QCOMPARE(Analysis::GetLastRecvAmount(ctx, QStringLiteral("V01")), Money());
        // Two receipts on the last day add up; a parent paid for others does not count.
        m_acc.db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode,"
                                          " iAmount, iAmount_f, iPayForOther) VALUES"
                                          " ('48', 'R1', 'AP', ?, 'V01', ?, ?, 0), ('48', 'R2', 'AP', ?, 'V01', ?, ?, 2),"
                                          " ('48', 'R3', 'AP', ?, 'V01', ?, ?, 1)"),
                           {QDate(2026, 2, 3), mv("10"), mv("10"), QDate(2026, 2, 3), mv("5"), mv("5"),
                            QDate(2026, 3, 3), mv("99"), mv("99")});
        QCOMPARE(Analysis::GetLastRecvDate(ctx, QStringLiteral("V01")), QDate(2026, 2, 3));
        QCOMPARE(Analysis::GetLastRecvAmount(ctx, QStringLiteral("V01")), m("15"));
        QCOMPARE(Analysis::GetLastCloseBillDate(ctx, QStringLiteral("V01")), QDate(2026, 3, 3));
        QCOMPARE(Analysis::GetBadDebtStyle(ctx), 0);
        m_acc.db().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
    }

    // Each item's age on each date basis: the document date, the document's
    // own terms and the vendor's terms (V01 30 days, V02 none).
    void ageByBasis_data()
    {
        QTest::addColumn<bool>("docDate");
        QTest::addColumn<bool>("ownTerms");
        QTest::addColumn<QStringList>("ages");
        QTest::newRow("单据日期") << true << true
                              << QStringList{"I1:30", "I2:31", "I3:120", "I4:0", "I5:11"};
        QTest::newRow("到期日 单据") << false << true
                                << QStringList{"I1:20", "I2:31", "I3:110", "I4:0", "I5:11"};
        QTest::newRow("到期日 供应商") << false << false
                                 << QStringList{"I1:0", "I2:1", "I3:120", "I4:-30", "I5:11"};
    }
    void ageByBasis()
    {
        QFETCH(bool, docDate);
        QFETCH(bool, ownTerms);
        QFETCH(QStringList, ages);
        Conditions c = base();
        c.bFXRQ = docDate;
        c.ownTerms = ownTerms;
        QCOMPARE(documents(c), ages);
    }

    // By interval: day 30 in 1-30, day 31 in 31-60, the cut-off day in 账期内,
    // the bound 120 of the last interval unused; counts and percentages.
    void byInterval()
    {
        const QVector<QStringList> rows = run(base());
        QCOMPARE(rows.size(), 4);
        // 编号 名称 余额 | 账期内 | 1-30 | 31-60 | 61-90 | 91以上 | 信用额度
        QCOMPARE(rows.at(0), (QStringList{"V01", "北方钢铁", "350.00", "50.00", "14.29", "100.00", "28.57", "200.00",
                                          "57.14", "", "", "", "", "50,000.00"}));
        QCOMPARE(rows.at(1), (QStringList{"V02", "欧洲化工", "600.00", "", "", "300.00", "50.00", "", "", "", "",
                                          "300.00", "50.00", ""}));
        QCOMPARE(rows.at(2), (QStringList{"合计:", "数量", "", "1", "", "2", "", "1", "", "", "", "1", "", ""}));
        QCOMPARE(rows.at(3), (QStringList{"合计:", "金额", "950.00", "50.00", "5.26", "400.00", "42.11", "200.00",
                                          "21.05", "", "", "300.00", "31.58", ""}));
    }

    // A sole open interval "0以上" stored with 0 days takes every overdue item.
    void soleOpenInterval()
    {
        m_acc.intervals({{"01", 0, "0以上"}});
        const QVector<QStringList> rows = run(base());
        QCOMPARE(rowOf(rows, "V01").mid(2, 5), (QStringList{"350.00", "50.00", "14.29", "300.00", "85.71"}));
        QCOMPARE(rowOf(rows, "V02").mid(2, 5), (QStringList{"600.00", "", "", "600.00", "100.00"}));
    }

    // 点余额 counts rows registered by the cut-off, 最终余额 rows dated by it.
    void bookedByCutOff()
    {
        Conditions c = base();
        QCOMPARE(rowOf(run(c), "V01").at(2), QStringLiteral("350.00"));
        c.point = false;
        QCOMPARE(rowOf(run(c), "V01").at(2), QStringLiteral("390.00"));
    }

    // Documents not yet audited come in only when asked.
    void unaudited()
    {
        Conditions c = base();
        QVERIFY(!documents(c).join(',').contains("U1"));
        c.bSHDJ = true;
        const QStringList docs = documents(c);
        QVERIFY(docs.contains("U1:21"));
        QVERIFY(docs.contains("D1:26"));
        const QVector<QStringList> rows = run(c);
        QCOMPARE(rowOf(rows, "V01").at(2), QStringLiteral("410.00"));
        QCOMPARE(rowOf(rows, "V02").at(2), QStringLiteral("625.00"));
    }

    // Balance: the prepayment of 70 is set against V01's oldest item.
    // Prepayments: shown positive, under "当天" for today's.
    void balanceAndPrepayments()
    {
        Conditions c = base();
        c.kind = Balance;
        QCOMPARE(rowOf(run(c), "V01").mid(2, 7),
                 (QStringList{"280.00", "50.00", "17.86", "100.00", "35.71", "130.00", "46.43"}));
        c.kind = Prepayments;
        QCOMPARE(buildColumns(m_acc.ctx(), c).first().caption, QStringLiteral("当天"));
        const QVector<QStringList> rows = run(c);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).mid(0, 7), (QStringList{"V01", "北方钢铁", "70.00", "", "", "70.00", "100.00"}));
    }

    void offsetOldestFirst()
    {
        const QVector<Money> amounts{Money(), m("40"), Money(), m("100")};
        QCOMPARE(offsetPrepayments(amounts, m("-120")), (QVector<Money>{Money(), m("20"), Money(), Money()}));
        QCOMPARE(offsetPrepayments(amounts, m("-150")), (QVector<Money>{Money(), Money(), Money(), Money()}));
    }

    // By class with the vendors below: subtotal rows, and a class code takes
    // its children (02 finds 0201).
    void subtotalsByClass()
    {
        Conditions c = base();
        c.objectName = QStringLiteral("供应商分类");
        c.strCXXM = QStringLiteral("cDwCCode");
        QVector<QStringList> rows = run(c);
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(1).mid(0, 3), (QStringList{"小计:01", "国内", "350.00"}));
        QCOMPARE(rows.at(3).mid(0, 3), (QStringList{"小计:0201", "欧洲", "600.00"}));
        c.strCX = QStringLiteral("02");
        rows = run(c);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).at(0), QStringLiteral("V02"));
        // Without the detail: one row per class, no subtotal.
        c.strCX.clear();
        c.bMX = false;
        rows = run(c);
        QCOMPARE(rows.at(0).mid(0, 3), (QStringList{"01", "国内", "350.00"}));
        QCOMPARE(rows.size(), 4);
    }

    // One vendor, and a range of vendors.
    void objectFilter()
    {
        Conditions c = base();
        c.strCX = QStringLiteral("V02");
        QCOMPARE(run(c).size(), 3);
        c.range = true;
        c.strCX = QStringLiteral(" V01");
        QCOMPARE(run(c).at(0).at(0), QStringLiteral("V01"));
        QCOMPARE(run(c).size(), 3);
    }

    // Every currency in local amounts, the home one alone, or a foreign one
    // in its own amounts.
    void currency()
    {
        Conditions c = base();
        c.currency = QStringLiteral("所有币种");
        QCOMPARE(run(c).size(), 4);
        c.currency = QStringLiteral("人民币");
        QCOMPARE(rowOf(run(c), "V01").at(2), QStringLiteral("350.00"));
        QVERIFY(!foreignCurrency(m_acc.ctx(), c));
        c.currency = QStringLiteral("美元");
        QVERIFY(foreignCurrency(m_acc.ctx(), c));
        QVERIFY(run(c).isEmpty());
    }

    // By month: the cut-off month back, everything older in the last column,
    // and items due after the cut-off month in 未到期, so the columns add up.
    void byMonth()
    {
        Conditions c = base();
        c.output = Output::Months;
        c.iCols = 3;
        const QVector<Column> columns = buildColumns(m_acc.ctx(), c);
        QStringList captions;
        for (const Column &col : columns)
            captions << col.caption;
        QCOMPARE(captions, (QStringList{"未到期", "2026年3月", "2026年2月", "2026年1月以前"}));
        QCOMPARE(rowOf(run(c), "V02").mid(2, 9),
                 (QStringList{"600.00", "", "", "300.00", "50.00", "", "", "300.00", "50.00"}));
        c.bFXRQ = false;
        c.ownTerms = false;
        QCOMPARE(rowOf(run(c), "V01").mid(2, 9),
                 (QStringList{"350.00", "50.00", "14.29", "300.00", "85.71", "", "", "", ""}));
    }

    // By document: interval headings, subtotals per interval and the total.
    void byDocument()
    {
        Conditions c = base();
        c.output = Output::Documents;
        const QVector<QStringList> rows = run(c);
        QStringList firsts;
        for (const QStringList &row : rows)
            firsts << row.at(0) + QLatin1Char('|') + row.at(4);
        QCOMPARE(firsts, (QStringList{"区间0|", "V01|50.00", "本区间小计|50.00", "区间1|", "V02|300.00", "V01|100.00",
                                      "本区间小计|400.00", "区间2|", "V01|200.00", "本区间小计|200.00", "区间4|",
                                      "V02|300.00", "本区间小计|300.00", "合计|950.00"}));
        QCOMPARE(rows.at(3).at(1), QStringLiteral("天数范围：1-30"));
        QCOMPARE(rows.at(1).mid(2, 2), (QStringList{"专用发票", "I4"}));
    }

    // A failed statement leaves no work table behind and the next run works.
    void failureDropsWorkTable()
    {
        Conditions c = base();
        c.strCXXM = QStringLiteral("cInvCode");
        c.objectName = QStringLiteral("存货");
        c.bSHDJ = true;
        m_acc.db().Execute(QStringLiteral("DROP VIEW Ap_PurBillVend"));
        QVERIFY_THROWS_EXCEPTION(KdError, run(c));
        QVERIFY(!m_acc.db().TableExists(c.workTable));
        c.bSHDJ = false;
        QCOMPARE(run(c).at(0).at(0), QStringLiteral("V01"));
    }
};

QELMAR_TEST_MAIN(TestAging)
#include "tst_db_aging.moc"
