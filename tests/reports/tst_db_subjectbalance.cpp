#include "subjectledgerfixture.h"

#include "reports/queryitems.h"
#include "reports/subjectbalance.h"
#include "reports/threecolumn.h"

// The subject balance table on a small ledger of two vendor subjects:
// directions of opening and closing balances, groups and totals, the
// closing range and direction, the subject, query-object and same-archive
// kinds.
namespace {

// Subjects in rows, vendors in columns, February to March.
SubjQuery bySubject()
{
    SubjQuery q;
    q.icx = 0;
    q.FLTable = QStringLiteral("Code");
    q.FLCode = q.StrFLXM = q.StrCXXM = QStringLiteral("cCode");
    q.FLName = QStringLiteral("ccode_name");
    q.MXTable = QStringLiteral("Vendor");
    q.MXCode = QStringLiteral("cVenCode");
    q.MXName = QStringLiteral("cVenAbbName");
    q.StrMXXM = QStringLiteral("cDwCode");
    q.IntMonth1 = 2;
    q.IntMonth2 = 3;
    return q;
}

} // namespace

class TestSubjectBalance : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KeptRows fill(const SubjQuery &q, bool bMX = true, const QString &queryCode = {}, const QString &subject = {})
    {
        KeptRows kept;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        ctx.messages.takeAll();
        if (!SubjBalance::FillSubjBalance(ctx, q, queryCode, subject, bMX, kept))
            qWarning() << messageTexts(ctx);
        return kept;
    }

    KeptRows threeColumn(const SubjQuery &q, const QString &vendor, const QString &subject)
    {
        KeptRows kept;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        ctx.messages.takeAll();
        if (!ThreeColumn::BuildThreeColLedger(ctx, q, vendor, subject, kept))
            qWarning() << messageTexts(ctx);
        return kept;
    }

    QString qty(double v) { return FormatNumber(v, GetNumFormat(m_sides.ap->values.iQuanDecDgt, true)); }

    static QStringList heads(const KeptRows &kept)
    {
        QStringList out;
        for (const QStringList &row : kept.rows)
            out << (row.value(0) + QLatin1Char(' ') + row.value(2)).trimmed();
        return out;
    }
    // Closing direction and local amount of a row.
    static QString closing(const QStringList &row)
    {
        return row.value(SubjBalanceCol::CloseDir) + QLatin1Char(' ') + row.value(SubjBalanceCol::CloseLocal);
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("subjbalance"));
        KdDatabase &db = m_sides.db();
        insertReportArchives(db);
        insertSubjects(db);
        const SubjRow rows[] = {
            // V01: an opening credit of 500.00, 50 dollars and 10 pieces; a debit of 200 in February.
            {"V01", "220201", 0, "0", "500", "美元", "50", 10},
            {"V01", "220201", 2, "200", "0"},
            // V04: a debit in January, before the range: its opening.
            {"V04", "220201", 1, "1000", "0"},
            // V02: a credit on a subject without a measure unit: its pieces do not count.
            {"V02", "220202", 3, "0", "150", "人民币", "0", 5},
            // Not counted: after the range, not posted, another side's subject.
            {"V05", "220202", 4, "0", "999"},
            {"V01", "220201", QVariant(), "0", "777"},
            {"V01", "1122", 2, "300", "0"},
        };
        for (const SubjRow &row : rows)
            insertSubjRow(db, row);
    }

    // Detail rows by subject and vendor, a 小计 after each subject, the
    // total last; an opening credit reads "贷" with its foreign amount and
    // quantity made positive beside it.
    void balancesByGroup()
    {
        const KeptRows kept = fill(bySubject());
        QCOMPARE(heads(kept), (QStringList{u"220201 V01"_qs, u"220201 V04"_qs, u"小计："_qs, u"220202 V02"_qs,
                                           u"小计："_qs, u"合计："_qs}));
        const QStringList v01 = kept.rows.at(0);
        QCOMPARE(v01.value(SubjBalanceCol::Name1), u"应付货款"_qs);
        QCOMPARE(v01.value(SubjBalanceCol::Name2), u"甲公司"_qs);
        QCOMPARE(v01.mid(SubjBalanceCol::OpenDir, 4), (QStringList{u"贷"_qs, qty(10), u"50.00"_qs, u"500.00"_qs}));
        QCOMPARE(v01.value(SubjBalanceCol::Debit), u"200.00"_qs);
        QCOMPARE(v01.mid(SubjBalanceCol::CloseDir, 4), (QStringList{u"贷"_qs, qty(10), u"50.00"_qs, u"300.00"_qs}));
        QCOMPARE(v01.size(), 25);
        QCOMPARE(closing(kept.rows.at(1)), u"借 1,000.00"_qs);
        QCOMPARE(kept.rows.at(1).value(SubjBalanceCol::OpenLocal), u"1,000.00"_qs);
        // The group nets its rows: 1,000 debit less 300 credit.
        QCOMPARE(closing(kept.rows.at(2)), u"借 700.00"_qs);
        QCOMPARE(kept.rows.at(2).value(SubjBalanceCol::OpenLocal), u"500.00"_qs);
        const QStringList v02 = kept.rows.at(3);
        QCOMPARE(v02.value(SubjBalanceCol::OpenDir), u"平"_qs);
        QCOMPARE(v02.value(SubjBalanceCol::Credit), u"150.00"_qs);
        QCOMPARE(v02.value(SubjBalanceCol::Credit - 2), QString());    // no measure unit: no pieces
        QCOMPARE(closing(v02), u"贷 150.00"_qs);
        const QStringList total = kept.rows.last();
        QCOMPARE(total.value(SubjBalanceCol::OpenDir) + total.value(SubjBalanceCol::OpenLocal), u"借500.00"_qs);
        QCOMPARE(total.value(SubjBalanceCol::Debit), u"200.00"_qs);
        QCOMPARE(total.value(SubjBalanceCol::Credit), u"150.00"_qs);
        QCOMPARE(closing(total), u"借 550.00"_qs);
        // The year's debits count January too.
        QCOMPARE(total.value(SubjBalanceCol::Debit + 6), u"1,200.00"_qs);
    }

    // Without detail rows a row per subject and the total; a parent code
    // takes its sub-subjects, a leaf only itself.
    void groupsAndSubjects()
    {
        KeptRows kept = fill(bySubject(), false);
        QCOMPARE(heads(kept), (QStringList{u"220201"_qs, u"220202"_qs, u"合计："_qs}));
        QCOMPARE(kept.rows.at(0).value(SubjBalanceCol::Name1), u"应付货款"_qs);
        QCOMPARE(closing(kept.rows.at(0)), u"借 700.00"_qs);
        QCOMPARE(heads(fill(bySubject(), false, {}, u"2202"_qs)), (QStringList{u"220201"_qs, u"220202"_qs, u"合计："_qs}));
        QCOMPARE(heads(fill(bySubject(), false, {}, u"220202"_qs)), (QStringList{u"220202"_qs, u"合计："_qs}));
        QVERIFY(fill(bySubject(), false, {}, u"1122"_qs).rows.isEmpty());
    }

    // The closing range applies to the local balance without sign; the
    // direction narrows it; the total is that of the rows kept.
    void closingRange_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("total");
        QTest::newRow("100 to 200") << u"100"_qs << u"200"_qs << 0
                                   << QStringList{u"220202 V02"_qs, u"小计："_qs, u"合计："_qs} << u"贷 150.00"_qs;
        QTest::newRow("credit balances") << u"100"_qs << u"2000"_qs << 2
                                        << QStringList{u"220201 V01"_qs, u"小计："_qs, u"220202 V02"_qs, u"小计："_qs,
                                                       u"合计："_qs}
                                        << u"贷 450.00"_qs;
        QTest::newRow("debit balances") << QString() << QString() << 1
                                       << QStringList{u"220201 V04"_qs, u"小计："_qs, u"合计："_qs} << u"借 1,000.00"_qs;
        QTest::newRow("none within") << u"5000"_qs << QString() << 0 << QStringList() << QString();
    }
    void closingRange()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, direction);
        QFETCH(QStringList, kept);
        QFETCH(QString, total);
        SubjQuery q = bySubject();
        q.StrYE1 = from;
        q.StrYE2 = to;
        q.IntDir = direction;
        const KeptRows rows = fill(q);
        QCOMPARE(heads(rows), kept);
        if (!kept.isEmpty())
            QCOMPARE(closing(rows.rows.last()), total);
    }

    // A class takes its sub-classes by prefix; the class kind reads the
    // ledger through the vendors' view.
    void classQueryObject()
    {
        SubjQuery q = bySubject();
        q.icx = 6;
        q.FLTable = QStringLiteral("VendorClass");
        q.FLCode = QStringLiteral("cVCCode");
        q.FLName = QStringLiteral("cVCName");
        q.StrFLXM = q.StrCXXM = QStringLiteral("cDwCCode");
        const KeptRows kept = fill(q, true, u"01"_qs);
        QCOMPARE(heads(kept), (QStringList{u"01 V01"_qs, u"小计："_qs, u"0102 V02"_qs, u"小计："_qs, u"合计："_qs}));
        QCOMPARE(kept.rows.at(0).value(SubjBalanceCol::Name1), u"华东"_qs);
    }

    // The department kind with departments as the detail object too joins
    // the department archive once.
    void sameArchiveBothWays()
    {
        SubjQuery q = bySubject();
        q.icx = 3;
        q.FLTable = q.MXTable = QStringLiteral("Department");
        q.FLCode = q.MXCode = QStringLiteral("cDepCode");
        q.FLName = q.MXName = QStringLiteral("cDepName");
        q.StrFLXM = q.StrCXXM = q.StrMXXM = QStringLiteral("cDeptCode");
        q.strcode = kSubjDeptCondition;
        const KeptRows kept = fill(q);
        QCOMPARE(heads(kept), (QStringList{u"D1 D1"_qs, u"小计："_qs, u"合计："_qs}));
        QCOMPARE(kept.rows.at(0).value(SubjBalanceCol::Name2), u"采购部"_qs);
        QCOMPARE(closing(kept.rows.at(0)), u"借 700.00"_qs);
    }

    // A subject range and a query object are values, not SQL text.
    void rangesAreBound()
    {
        SubjQuery q = bySubject();
        q.StrIn = {QString(), QStringLiteral("code"), QStringLiteral("cCode"), {u"220202"_qs, u"x') OR 1=1 --"_qs}};
        QCOMPARE(heads(fill(q, false)), (QStringList{u"220202"_qs, u"合计："_qs}));
        QVERIFY(fill(bySubject(), false, u"V01' OR '1'='1"_qs).rows.isEmpty());
        // A table name that is not a name is refused with a message.
        SubjQuery bad = bySubject();
        bad.MXTable = QStringLiteral("Vendor; DROP TABLE Code");
        KeptRows kept;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        ctx.messages.takeAll();
        QVERIFY(!SubjBalance::FillSubjBalance(ctx, bad, {}, {}, true, kept));
        QVERIFY(!messageTexts(ctx).isEmpty());
    }

    // Ledger rows group as their codes match the archive's, whatever the
    // case they were written in, and stand under the archive's code; a
    // range of vendors keeps theirs.
    void codesInAnotherCase()
    {
        KdDatabase &db = m_sides.db();
        KdTransaction undone(db);
        insertSubjRow(db, {"v04", "220201", 2, "100", "0"});
        SubjQuery q = bySubject();
        const KeptRows kept = fill(q);
        QCOMPARE(heads(kept), (QStringList{u"220201 V01"_qs, u"220201 V04"_qs, u"小计："_qs, u"220202 V02"_qs,
                                           u"小计："_qs, u"合计："_qs}));
        QCOMPARE(closing(kept.rows.at(1)), u"借 1,100.00"_qs);
        q.StrIn = {QString(), QStringLiteral("Vendor"), QStringLiteral("cVenCode"), {u"V04"_qs}};
        QCOMPARE(heads(fill(q)), (QStringList{u"220201 V04"_qs, u"小计："_qs, u"合计："_qs}));
    }

    // The three-column table of one vendor on one subject: the opening,
    // then a period line and a cumulative line for each period that moved.
    void threeColumnLines()
    {
        SubjQuery q = bySubject();
        q.StrCXXM = QStringLiteral("cDwCode");
        q.IntMonth1 = 1;
        q.IntMonth2 = 12;
        KeptRows kept = threeColumn(q, u"V01"_qs, u"220201"_qs);
        QCOMPARE(kept.column(ThreeColumnCol::Digest), (QStringList{u"期初余额"_qs, u"当前合计"_qs, u"当前累计"_qs}));
        const QStringList opening = kept.rows.at(0);
        QCOMPARE(opening.size(), 15);
        QCOMPARE(opening.mid(ThreeColumnCol::Direction, 4), (QStringList{u"贷"_qs, qty(10), u"50.00"_qs, u"500.00"_qs}));
        const QStringList february = kept.rows.at(1);
        QCOMPARE(february.value(ThreeColumnCol::Period), u"02"_qs);
        QCOMPARE(february.value(ThreeColumnCol::Debit), u"200.00"_qs);
        QCOMPARE(february.mid(ThreeColumnCol::Direction, 4), (QStringList{u"贷"_qs, qty(10), u"50.00"_qs, u"300.00"_qs}));
        QCOMPARE(february.value(ThreeColumnCol::PeriodNo), u"2"_qs);
        QCOMPARE(kept.rows.at(2).value(ThreeColumnCol::Debit), u"200.00"_qs);
        QCOMPARE(kept.rows.at(2).value(ThreeColumnCol::Direction), QString());

        // An opening spread over several periods before the first month
        // counts whole: 500 credit in the opening less 200 in February.
        q.IntMonth1 = 3;
        kept = threeColumn(q, u"V01"_qs, u"220201"_qs);
        QCOMPARE(kept.rows.size(), 1);
        QCOMPARE(kept.rows.at(0).mid(ThreeColumnCol::Direction, 4),
                 (QStringList{u"贷"_qs, qty(10), u"50.00"_qs, u"300.00"_qs}));

        // Nothing on the subject for the vendor: the opening line alone, level.
        kept = threeColumn(q, u"V02"_qs, u"220201"_qs);
        QCOMPARE(kept.rows.size(), 1);
        QCOMPARE(kept.rows.at(0).mid(ThreeColumnCol::Direction, 4), (QStringList{u"平"_qs, QString(), QString(), QString()}));
    }

    // Closed periods read 本月合计 and 累计 (本年累计 on the year's last
    // line), open ones 当前合计 and 当前累计; a closed year (13) counts as
    // nothing closed.
    void threeColumnCaptions_data()
    {
        QTest::addColumn<int>("closed");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("leaf");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::newRow("closed 1") << 3 << 1 << true << u"本月合计"_qs << u"累    计"_qs;
        QTest::newRow("closed 3 leaf") << 3 << 3 << true << u"本月合计"_qs << u"累    计"_qs;
        QTest::newRow("closed 3 parent") << 3 << 3 << false << u"本月合计"_qs << u"本年累计"_qs;
        QTest::newRow("open 4") << 3 << 4 << true << u"当前合计"_qs << u"当前累计"_qs;
        QTest::newRow("open 12") << 3 << 12 << true << u"当前合计"_qs << u"当前累计"_qs;
        QTest::newRow("closed 12 leaf") << 12 << 12 << true << u"本月合计"_qs << u"本年累计"_qs;
        QTest::newRow("year closed") << 13 << 5 << true << u"当前合计"_qs << u"当前累计"_qs;
    }
    void threeColumnCaptions()
    {
        QFETCH(int, closed);
        QFETCH(int, period);
        QFETCH(bool, leaf);
        QFETCH(QString, month);
        QFETCH(QString, year);
        m_sides.ap->values.iLastClosedPeriod = closed;
        const EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        QCOMPARE(ThreeColumn::GetMonthSumCaption(ctx, period), month);
        QCOMPARE(ThreeColumn::GetYearSumCaption(ctx, period, 12, leaf), year);
        m_sides.ap->values.iLastClosedPeriod = 0;
    }

    void directions_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("sided");
        QTest::newRow("debit") << u"5"_qs << u"AR"_qs << u"借"_qs << u"借"_qs;
        QTest::newRow("credit") << u"-5"_qs << u"AR"_qs << u"贷"_qs << u"贷"_qs;
        QTest::newRow("payables") << u"5"_qs << u"AP"_qs << u"借"_qs << u"贷"_qs;
        QTest::newRow("no side") << u"-5"_qs << QString() << u"贷"_qs << u"贷"_qs;
        QTest::newRow("zero") << u"0"_qs << u"AP"_qs << u"平"_qs << u"平"_qs;
    }
    void directions()
    {
        QFETCH(QString, amount);
        QFETCH(QString, side);
        QFETCH(QString, balance);
        QFETCH(QString, sided);
        Money value = m(amount);
        bool negated = false;
        QCOMPARE(BalanceDirection(value, negated), balance);
        QCOMPARE(value, m(amount).abs());
        QCOMPARE(negated, m(amount) < Money());
        QCOMPARE(SideDirection(m(amount), side), sided);
    }
};

QELMAR_TEST_MAIN(TestSubjectBalance)
#include "tst_db_subjectbalance.moc"
