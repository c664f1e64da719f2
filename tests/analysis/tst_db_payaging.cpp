#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "analysis/payaging.h"
#include "testdb.h"

#include <QApplication>

using namespace PayAging;

// The payment aging on a small payables account whose settlements were made
// on known days against invoices of known terms: registered from March to
// May 2026, with intervals 账期内, 1-30, 31-60 and above 60 days.
class TestPayAging : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    // One settlement row: payment `id` of `dw` settling `coId` (dated `vouch`)
    // on `reg`; a prepayment refers to the payment itself.
    void pay(const char *dw, const char *id, const char *coId, const char *amount, const QDate &vouch, const QDate &reg,
             const char *payCode = nullptr, bool prepay = false, const char *exch = "人民币", const char *amount_f = nullptr,
             const char *dept = "D1")
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iDAmount_f, iDAmount, iCAmount_f, iCAmount, iFlag, cSign,"
                                    " cFlag, cexch_name, cPayCode, cProcStyle, cDeptCode, cPerson, bPrePay)"
                                    " VALUES (?, '49', ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 'Z', 'AP', ?, ?, '9P', ?, 'P1', ?)"),
                     {reg.month(), QString::fromUtf8(id), vouch, reg, QString::fromUtf8(dw),
                      prepay ? QStringLiteral("49") : QStringLiteral("01"), QString::fromUtf8(coId),
                      mv(amount_f ? amount_f : amount), mv(amount), QString::fromUtf8(exch),
                      payCode ? QVariant(QString::fromUtf8(payCode)) : QVariant(), QString::fromUtf8(dept), prepay ? 1 : 0});
    }

    static Conditions base()
    {
        Conditions c;
        c.dateFrom = QDate(2026, 3, 1);
        c.dateTo = QDate(2026, 5, 31);
        c.cutOff = QDate(2026, 4, 30);
        return c;
    }

    QVector<QStringList> run(const Conditions &c) { return compute(ctx(), c, buildColumns(ctx(), c)).rows; }

    static QStringList rowOf(const QVector<QStringList> &rows, const QString &code, const QString &name = {})
    {
        for (const QStringList &row : rows) {
            if (row.at(0) == code && (name.isEmpty() || row.at(1) == name))
                return row;
        }
        return {};
    }

    void intervals(const QList<std::tuple<const char *, int, const char *>> &rows)
    {
        db().Execute(QStringLiteral("DELETE FROM Ap_BillAge"));
        for (const auto &[num, days, caption] : rows)
            db().Execute(QStringLiteral("INSERT INTO Ap_BillAge (cNum, iCount, cDays, cFlag) VALUES (?, ?, ?, 'AP')"),
                         {QString::fromUtf8(num), days, QString::fromUtf8(caption)});
    }

private slots:
    void initTestCase()
    {
        const QString connect = m_store.accountConnectString(QStringLiteral("payaging"));
        createEngineStore(m_store.systemConnectString(), connect);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), connect, QStringLiteral("张三"));
        m_ap->values.dStartMonthBegin = QDate(2026, 1, 1);
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cFlag) VALUES ('01', '专用发票', 'P'),"
                                    " ('49', '付款单', 'P')"));
        db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays) VALUES"
                                    " ('P10', '10天', 10), ('P30', '30天', 30)"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVenPayCond) VALUES"
                                    " ('V01', '北方钢铁有限公司', '北方钢铁', 'P10'), ('V02', '欧洲化工有限公司', '欧洲化工', NULL)"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('D1', '采购部'), ('D2', '财务部')"));
        // Invoice of 1 March on 30 days: paid on day 30 and on day 31.
        pay("V01", "K1", "I1", "100", QDate(2026, 3, 1), QDate(2026, 3, 31), "P30");
        pay("V01", "K2", "I2", "200", QDate(2026, 3, 1), QDate(2026, 4, 1), "P30");
        // No terms: 119 days late, beyond the last bound.
        pay("V02", "K3", "I3", "300", QDate(2026, 1, 1), QDate(2026, 4, 30), nullptr, false, "人民币", nullptr, "D2");
        // A payment not yet applied, on two dates.
        pay("V02", "K4", "K4", "30", QDate(2026, 4, 10), QDate(2026, 4, 10), nullptr, true, "人民币", nullptr, "D2");
        pay("V02", "K4", "K4", "20", QDate(2026, 4, 10), QDate(2026, 4, 11), nullptr, true, "人民币", nullptr, "D2");
        // In dollars, early.
        pay("V02", "K5", "I4", "70", QDate(2026, 4, 1), QDate(2026, 4, 5), "P30", false, "美元", "10", "D2");
        // Registered after the range.
        pay("V01", "K6", "I5", "999", QDate(2026, 3, 1), QDate(2026, 6, 1), "P30");
    }

    void init()
    {
        intervals({{"01", 30, "1-30"}, {"02", 60, "31-60"}, {"03", 90, "61以上"}});
        ctx().messages.takeAll();
    }

    // Day 30 after a 30-day invoice is on time, day 31 is in the first
    // interval; a bound itself belongs to its interval and the last one is open.
    void daysFallInTheirInterval()
    {
        const Conditions c = base();
        const QVector<Column> columns = buildColumns(ctx(), c);
        QCOMPARE(columns.size(), 4);
        const struct { int days; int entry; } cases[] = {{-26, 0}, {0, 0}, {1, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3},
                                                          {90, 3}, {5000, 3}};
        for (const auto &k : cases)
            QVERIFY2(intervalOf(columns, k.days) == k.entry, qPrintable(QString::number(k.days)));

        QMap<QString, int> late;
        for (const SettlementRow &r : settlementRows(ctx(), c)) {
            if (r.prepay.toInt() == 0)
                late.insert(r.vID, lateDays(ctx(), c, r));
        }
        QCOMPARE(late, (QMap<QString, int>{{"I1", 0}, {"I2", 1}, {"I3", 119}, {"I4", -26}}));

        // The counterparty's terms (10 days) and the cut-off as end date.
        Conditions party = c;
        party.ownTerms = false;
        party.toSettlement = false;
        for (const SettlementRow &r : settlementRows(ctx(), party)) {
            if (r.vID == QLatin1String("I1"))
                QCOMPARE(lateDays(ctx(), party, r), 50);
            if (r.vID == QLatin1String("I3"))
                QCOMPARE(lateDays(ctx(), party, r), 119);
        }
    }

    void intervalGrid()
    {
        const QVector<QStringList> rows = run(base());
        QCOMPARE(rows.size(), 4);    // a line per vendor, no subtotals, the two total rows
        QCOMPARE(rows.at(0).mid(2), (QStringList{"300.00", "", "", "100.00", "33.33", "200.00", "66.67", "", "", "", ""}));
        QCOMPARE(rows.at(1).mid(0, 1), QStringList{"V02"});
        QCOMPARE(rows.at(1).mid(2), (QStringList{"420.00", "50.00", "11.90", "70.00", "16.67", "", "", "", "", "300.00",
                                                 "71.43"}));
        QCOMPARE(rows.at(2), (QStringList{"合计： ", "数量", "4", "", "", "2", "50.00", "1", "25.00", "", "", "1", "25.00"}));
        QCOMPARE(rows.at(3).mid(2), (QStringList{"720.00", "50.00", "6.94", "170.00", "23.61", "200.00", "27.78", "", "",
                                                 "300.00", "41.67"}));
    }

    // By department with the vendor as detail and no detail lines: one
    // subtotal row per department; a foreign currency sums original amounts.
    void subtotalsAndCurrency()
    {
        Conditions c = base();
        c.strCXXM = QStringLiteral("cDeptCode");
        c.bMX = false;
        QVector<QStringList> rows = run(c);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).mid(0, 3), (QStringList{"D1", "采购部", "300.00"}));
        QCOMPARE(rows.at(1).mid(0, 3), (QStringList{"D2", "财务部", "420.00"}));

        c.bMX = true;
        QCOMPARE(rowOf(run(c), "小计： D2").value(2), QStringLiteral("420.00"));

        c = base();
        c.currency = QStringLiteral("美元");
        rows = run(c);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).mid(0, 6), (QStringList{"V02", rows.at(0).at(1), "10.00", "", "", "10.00"}));
    }

    // Codes and ranges reach the statement bound: a quote is only a code.
    void objectFilters()
    {
        Conditions c = base();
        c.strCX = QStringLiteral(" V01");
        c.range = true;
        QVector<QStringList> rows = run(c);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).at(0), QStringLiteral("V01"));

        c.strCX = QStringLiteral("V02");
        c.range = false;
        QCOMPARE(run(c).at(0).at(0), QStringLiteral("V02"));

        c.strCX = QStringLiteral("V' OR '1'='1");
        QVERIFY(run(c).isEmpty());
    }

    void months()
    {
        Conditions c = base();
        c.output = Output::Months;
        c.iCols = 3;
        const QVector<Column> columns = buildColumns(ctx(), c);
        QCOMPARE(columns.size(), 3);
        QCOMPARE(columns.at(0).caption, QStringLiteral("2026年4月"));
        QCOMPARE(columns.at(2).caption, QStringLiteral("2026年2月以前"));
        QCOMPARE(monthOf(columns, QDate(2026, 3, 1)), 1);
        QCOMPARE(monthOf(columns, QDate(2026, 1, 9)), 2);
        QCOMPARE(monthOf(columns, QDate(2026, 7, 1)), -1);   // after the cut-off month: not under 以前
        const QVector<QStringList> rows = compute(ctx(), c, columns).rows;
        QCOMPARE(rows.at(0).mid(5), (QStringList{"", "", "300.00", "100.00", "", ""}));
        QCOMPARE(rows.at(1).mid(5), (QStringList{"70.00", "16.67", "", "", "300.00", "71.43"}));
    }

    // Prepaid rows of one payment make one line; documents go under their
    // intervals with their day counts.
    void documents()
    {
        Conditions c = base();
        c.output = Output::Documents;
        QVector<QStringList> rows = run(c);
        QStringList compact;
        for (const QStringList &r : rows)
            compact << (r.at(0) + QLatin1Char('|') + r.at(3) + QLatin1Char('|') + r.at(4) + QLatin1Char('|') + r.at(5));
        QCOMPARE(compact, (QStringList{"区间0|||", "V02|K4|50.00|0", "本区间合计:||50.00|", "区间0|||",
                                       "V01|I1|100.00|0", "V02|I4|70.00|-26", "本区间合计:||170.00|", "区间1|||",
                                       "V01|I2|200.00|1", "本区间合计:||200.00|", "区间2|||", "本区间合计:|||", "区间3|||",
                                       "V02|I3|300.00|119", "本区间合计:||300.00|"}));
        QCOMPARE(rows.at(0).at(1), QStringLiteral("预付款"));
        QCOMPARE(rows.at(1).at(2), QStringLiteral("付款单"));
    }

    // No interval: no column, the reader's message, no rows.
    void noIntervals()
    {
        intervals({});
        const Conditions c = base();
        QVERIFY(buildColumns(ctx(), c).isEmpty());
        QCOMPARE(ctx().messages.lastText(), QStringLiteral("账龄区间尚未设置(或设置有误)，请先输入账龄区间！"));
        QVERIFY(compute(ctx(), c, {}).rows.isEmpty());
    }
};

QELMAR_TEST_MAIN(TestPayAging)
#include "tst_db_payaging.moc"
