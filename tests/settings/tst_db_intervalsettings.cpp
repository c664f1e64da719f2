/*
 * Exercises IntervalGrid, the in-memory editor for the aging, alarm and bad-debt tables, and
 * IntervalSettings, which loads and writes those tables through a ShownRows snapshot. Each row
 * holds a number, a range text, a bound and an extra column that carries an alarm name or a
 * bad-debt rate. A row's range follows from the previous bound and its own, and the last row stays
 * open. Tests type into rows through type(), read the verdict from checkRow, then write with
 * FillAlarmGrid and compare the stored rows as joined text.
 */
#include "../ledger/ledgerfixture.h"
#include "kit/shownrows.h"
#include "settings/intervalsettings.h"
#include "testdb.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace {

QStringList texts(const IntervalGrid &grid)
{
    QStringList all;
    for (const IntervalRow &r : grid.rows)
        all << r.num + u'|' + r.text + u'|' + r.bound + u'|' + r.extra;
    return all;
}

// Types a bound (and a name or rate) into row r and leaves it.
IntervalVerdict type(IntervalGrid &grid, int r, const QString &bound, const QString &extra = {})
{
    grid.rows[r].bound = bound;
    // A null extra leaves that column as it was, while an empty non-null one clears it.
    if (!extra.isNull())
        grid.rows[r].extra = extra;
    return grid.checkRow(r);
}

} // namespace

// The aging intervals, alarm levels and bad-debt bands: the range texts a
// typed bound gives, the order checks, deletions, and the tables written.
class TestIntervalSettings : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;
    ShownRows m_shown;   // the table as the grid read it

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ap() { return m_sides.ap->ctx; }
    // Returns a query's whole result as text, with fields joined by | and rows by ;.
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s, u";"_s); }

private slots:
    void initTestCase() { m_sides.open(m_store, u"acc"_s); }

    // Empties the three tables before each test, so every test starts from the empty-table state.
    void init() { clearTables(db(), {u"Ap_BillAge"_s, u"Ap_AlarmSet"_s, u"Ar_BadAge"_s}); }

    void agingFromEmptyTable()
    {
        IntervalGrid grid(IntervalKind::Aging);
        grid.rows = IntervalSettings::Load(ap(), IntervalKind::Aging, m_shown);
        // An empty table loads as one open row numbered 01 with bound 0.
        QCOMPARE(texts(grid), QStringList{u"01|0以上|0|"_s});

        // The typed 030 is stored as 30, and the verdict points to row 1, the new open row.
        IntervalVerdict v = type(grid, 0, u"030"_s);
        QCOMPARE(v.outcome, IntervalVerdict::Accepted);
        QCOMPARE(v.nextRow, 1);
        v = type(grid, 1, u"60"_s);
        QCOMPARE(v.outcome, IntervalVerdict::Accepted);
        // Bounds 30 and 60 give 1-30, 31-60 and an open 61 and up; each lower end is the previous
        // bound plus one.
        QCOMPARE(texts(grid), (QStringList{u"01|1-30|30|"_s, u"02|31-60|60|"_s, u"03|61以上||"_s}));

        QCOMPARE(IntervalSettings::FillAlarmGrid(ap(), IntervalKind::Aging, grid.rows, m_shown), QString());
        QCOMPARE(rows(u"SELECT cNum, iCount, cDays, cFlag FROM Ap_BillAge ORDER BY cNum"_s),
                 u"01|30|1-30|AP;02|60|31-60|AP;03|0|61以上|AP"_s);
        // Read back as stored: the open bound shows empty.
        QCOMPARE(IntervalSettings::Load(ap(), IntervalKind::Aging, m_shown), grid.rows);
        // The other side's intervals are its own.
        QCOMPARE(IntervalSettings::Load(m_sides.ar->ctx, IntervalKind::Aging, m_shown).size(), 1);
    }

    void orderChecks_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("message");
        // Against bounds 30 and 60: 20 in row 1 is not above 30, 70 in row 0 is not below 60, and
        // 0 in row 0 is not above 0.
        QTest::newRow("below the previous") << 1 << u"20"_s << u"总天数应大于30"_s;
        QTest::newRow("above the next") << 0 << u"70"_s << u"总天数应小于60"_s;
        QTest::newRow("zero first") << 0 << u"0"_s << u"总天数应大于0"_s;
    }

    void orderChecks()
    {
        QFETCH(int, row);
        QFETCH(QString, bound);
        QFETCH(QString, message);
        IntervalGrid grid(IntervalKind::Aging);
        grid.rows = {{u"01"_s, u"1-30"_s, u"30"_s, {}}, {u"02"_s, u"31-60"_s, u"60"_s, {}}, {u"03"_s, u"61以上"_s, {}, {}}};
        const IntervalVerdict v = type(grid, row, bound);
        QCOMPARE(v.outcome, IntervalVerdict::Refused);
        QCOMPARE(v.message, message);
    }

    void agingDeletionsAndInsert()
    {
        IntervalGrid grid(IntervalKind::Aging);
        grid.rows = {{u"01"_s, u"1-30"_s, u"30"_s, {}}, {u"02"_s, u"31-60"_s, u"60"_s, {}}, {u"03"_s, u"61以上"_s, {}, {}}};
        QString question;
        // The open last row cannot be deleted from the toolbar; another row gives an empty refusal
        // and fills in the confirmation question.
        QCOMPARE(grid.toolbarRefusal(2, &question), u"此行不能删除"_s);
        QVERIFY(grid.toolbarRefusal(0, &question).isEmpty());
        QCOMPARE(question, u"确实要删除序号01的区间吗？"_s);
        grid.removeByToolbar(0);
        // Removing row 0 renumbers the rest and widens the next row down to 1, so 31-60 becomes
        // 1-60.
        QCOMPARE(texts(grid), (QStringList{u"01|1-60|60|"_s, u"02|61 以上||"_s}));
        QVERIFY(grid.toolbarRefusal(0, &question).isEmpty());
        QCOMPARE(question, u"确实要删除序号 01 的区间吗？"_s);
        grid.removeByToolbar(0);
        QCOMPARE(texts(grid), QStringList{u"01|1以上|1|"_s});

        // An inserted row left empty is offered for deletion, and the rows close up.
        grid.rows = {{u"01"_s, u"1-30"_s, u"30"_s, {}}, {u"02"_s, u"31以上"_s, {}, {}}};
        // insertRow returns the new row's index and renumbers the rows after it, so the old 02
        // becomes 03.
        QCOMPARE(grid.insertRow(1), 1);
        QCOMPARE(grid.rows.at(2).num, u"03"_s);
        IntervalVerdict v = grid.checkRow(1);
        QCOMPARE(v.outcome, IntervalVerdict::AskDelete);
        QCOMPARE(v.message, u"删除序号为02的区间吗"_s);
        // Scanning from row 0 finds the same empty inserted row and asks the same question.
        QCOMPARE(grid.scanIncomplete(0).message, v.message);
        grid.deleteRow(1);
        QCOMPARE(texts(grid), (QStringList{u"01|1-30|30|"_s, u"02|31以上||"_s}));
    }

    void twelveIntervalsNumbered()
    {
        IntervalGrid grid(IntervalKind::Aging);
        grid.rows = {IntervalGrid::emptyTableRow(IntervalKind::Aging)};
        // Bounds 30, 60, …, 330 typed into rows 0 to 10 each add an open row, ending at twelve
        // two-digit numbers with the last starting at 331.
        for (int i = 0; i < 11; ++i)
            QCOMPARE(type(grid, i, QString::number(30 * (i + 1))).outcome, IntervalVerdict::Accepted);
        QCOMPARE(grid.rows.size(), 12);
        QCOMPARE(grid.rows.at(8).num, u"09"_s);
        QCOMPARE(grid.rows.at(11).num, u"12"_s);
        QCOMPARE(grid.rows.at(11).text, u"331以上"_s);
    }

    void alarmLevels()
    {
        IntervalGrid grid(IntervalKind::Alarm);
        grid.rows = IntervalSettings::Load(ap(), IntervalKind::Alarm, m_shown);
        // Alarm rows keep a level name in the extra column; the empty table's row has a blank
        // name.
        QCOMPARE(texts(grid), QStringList{u"01|0 以上|0| "_s});
        QCOMPARE(type(grid, 0, u"50"_s, u"一级"_s).outcome, IntervalVerdict::Accepted);
        QCOMPARE(type(grid, 1, u"80"_s, u"二级"_s).outcome, IntervalVerdict::Accepted);
        // The open last level needs a name, and names are unique after trimming.
        IntervalVerdict v = grid.checkRow(2);
        QCOMPARE(v.outcome, IntervalVerdict::Refused);
        // Column 3 is the name column, which is where the refusal points.
        QCOMPARE(v.col, 3);
        QCOMPARE(grid.leaveRefusal(), u"最后一级的级别名不能为空"_s);
        v = type(grid, 2, {}, u" 一级 "_s);
        QCOMPARE(v.outcome, IntervalVerdict::Accepted);  // the last row's name alone is not compared
        // Row 1's name equals row 0's after trimming, so it is refused as a duplicate.
        v = type(grid, 1, u"80"_s, u"一级 "_s);
        QCOMPARE(v.message, u"级别名称重复"_s);
        grid.rows[1].extra = u"二级"_s;
        grid.rows[2].extra = u"三级"_s;
        // Alarm ranges carry percent signs, and the first one starts at 0.
        QCOMPARE(texts(grid), (QStringList{u"01|0-50%|50|一级"_s, u"02|50%-80%|80|二级"_s, u"03|80%以上||三级"_s}));
        QVERIFY(grid.leaveRefusal().isEmpty());

        QCOMPARE(IntervalSettings::FillAlarmGrid(ap(), IntervalKind::Alarm, grid.rows, m_shown), QString());
        QCOMPARE(rows(u"SELECT cNum, cClassName, iRate, iRate1, iRate2 FROM Ap_AlarmSet WHERE cFlag = 'AP' ORDER BY cNum"_s),
                 u"01|一级|0|50|0-50%;02|二级|50|80|50%-80%;03|三级|80|0|80%以上"_s);
        QCOMPARE(IntervalSettings::Load(ap(), IntervalKind::Alarm, m_shown), grid.rows);

        // Writing fewer rows removes the stored ones beyond them.
        QString question;
        QVERIFY(grid.toolbarRefusal(1, &question).isEmpty());
        grid.removeByToolbar(1);
        QCOMPARE(IntervalSettings::FillAlarmGrid(ap(), IntervalKind::Alarm, grid.rows, m_shown), QString());
        // After level 02 is removed, only two rows stay stored; the old 03 is gone.
        QCOMPARE(rows(u"SELECT cNum, iRate2 FROM Ap_AlarmSet ORDER BY cNum"_s), u"01|0-50%;02|50%以上"_s);
    }

    void badDebtBands()
    {
        IntervalGrid grid(IntervalKind::BadDebt);
        grid.rows = IntervalSettings::Load(ap(), IntervalKind::BadDebt, m_shown);
        // Bad-debt rows keep a rate in the extra column, and their first range starts at 0.
        QCOMPARE(texts(grid), QStringList{u"01|0 以上|0|0"_s});
        QCOMPARE(type(grid, 0, u"30"_s, u"5"_s).outcome, IntervalVerdict::Accepted);
        QCOMPARE(type(grid, 1, u"90"_s, u"10"_s).outcome, IntervalVerdict::Accepted);
        QCOMPARE(texts(grid), (QStringList{u"01|0-30|30|5"_s, u"02|31-90|90|10"_s, u"03|91以上||"_s}));
        QCOMPARE(grid.checkRow(2).message, u"最后一级的计提比率不能为空"_s);
        // The open row's empty rate is reported by checkRow, while leaveRefusal asks for a rate
        // above 0.
        QCOMPARE(grid.leaveRefusal(), u"最后一级的计提比率应大于0"_s);

        // A rate of 0: warned once, then offered for deletion.
        grid.rows[1].extra = u"0"_s;
        QCOMPARE(grid.checkRow(1).message, u"计提比率应大于0"_s);
        // The same call on the same row now asks for deletion instead of warning, so the grid
        // keeps state between checks.
        IntervalVerdict v = grid.checkRow(1);
        QCOMPARE(v.outcome, IntervalVerdict::AskDelete);
        QCOMPARE(v.message, u"计提比率应大于0，删除序号为02的区间吗"_s);

        grid.rows[1].extra = u"10"_s;
        grid.rows[2].extra = u"20"_s;
        QCOMPARE(IntervalSettings::FillAlarmGrid(ap(), IntervalKind::BadDebt, grid.rows, m_shown), QString());
        // The open band is stored with iCount 0 and keeps its rate of 20.
        QCOMPARE(rows(u"SELECT cNum, iCount, cDays, iRate FROM Ar_BadAge ORDER BY cNum"_s),
                 u"01|30|0-30|5;02|90|31-90|10;03|0|91以上|20"_s);
    }
};

QELMAR_TEST_MAIN(TestIntervalSettings)
#include "tst_db_intervalsettings.moc"
