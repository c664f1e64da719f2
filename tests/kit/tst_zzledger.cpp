/*
 * Checks static ZzLedger helpers on hand-built rows. LayBookPages cuts a ledger into fixed-size
 * pages by inserting carry-forward and brought-forward lines. MonthSumLabel and CumSumLabel
 * caption a month's total and cumulative lines from the period, the last closed period and, for
 * the cumulative caption, the last month and whether the subject is a leaf.
 */
#include "kit/zzledger.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The general ledger's book layout and total-line captions.
class TestZzLedger : public QObject
{
    Q_OBJECT

private:
    // A ledger line: voucher key (cell 1), digest (2), debit (3), credit
    // (4), direction (5), balance (6).
    static QStringList line(const QString &key, const QString &digest, const QString &debit, const QString &credit,
                            const QString &balance)
    {
        // The direction is fixed at 贷 and cell 0 is left empty, since the helpers under test do
        // not depend on them here.
        return {QString(), key, digest, debit, credit, u"贷"_s, balance};
    }

private slots:
    // Pages of exactly four rows: each but the last ends with 过次页, each
    // but the first opens with 承前页; the month's sums restart after its
    // total line, and voucher keys stay on their lines.
    void layBookPages()
    {
        QList<QStringList> rows{
            line(u"AP,1,AP,1"_s, u"购货"_s, {}, u"100.00"_s, u"100.00"_s),
            line(u"AP,1,AP,2"_s, u"购货"_s, {}, u"1,000.00"_s, u"1,100.00"_s),
            line({}, u"本月合计"_s, {}, u"1,100.00"_s, u"1,100.00"_s),
            line(u"AP,2,AP,3"_s, u"付款"_s, u"50.00"_s, {}, u"1,050.00"_s),
            line(u"AP,2,AP,4"_s, u"付款"_s, u"20.00"_s, {}, u"1,030.00"_s),
            line(u"AP,2,AP,5"_s, u"购货"_s, {}, u"5.00"_s, u"1,035.00"_s),
            line({}, u"本月合计"_s, u"70.00"_s, u"5.00"_s, u"1,035.00"_s),
        };
        // With four rows a page the checks show columns 3 and 4 summed onto the page-end line, 5
        // and 6 carried, the caption written to column 2 and column 1 cleared. The seven rows
        // become eleven: three plus 过次页, 承前页 plus two plus 过次页, then 承前页 plus two.
        ZzLedger::LayBookPages(rows, 4, {3, 4}, {5, 6}, 2, 1);
        QStringList digests, keys;
        for (const QStringList &r : rows) {
            digests << r.value(2);
            keys << r.value(1);
        }
        QCOMPARE(digests, (QStringList{u"购货"_s, u"购货"_s, u"本月合计"_s, u"过次页"_s, u"承前页"_s, u"付款"_s,
                                       u"付款"_s, u"过次页"_s, u"承前页"_s, u"购货"_s, u"本月合计"_s}));
        QCOMPARE(keys.mid(4, 3), (QStringList{QString(), u"AP,2,AP,3"_s, u"AP,2,AP,4"_s}));
        // After a month's total nothing is carried.
        QCOMPARE(rows.at(3).mid(3), (QStringList{QString(), QString(), u"贷"_s, u"1,100.00"_s}));
        // 70.00 is 50.00 + 20.00, summed since the month's total line; the balance is that of the
        // row above the page break.
        QCOMPARE(rows.at(7).mid(3), (QStringList{u"70.00"_s, QString(), u"贷"_s, u"1,030.00"_s}));
        // The brought-forward line repeats the carry-forward line in every cell but the caption.
        QCOMPARE(rows.at(8), rows.at(7).mid(0, 2) + QStringList{u"承前页"_s} + rows.at(7).mid(3));
    }

    void shortLedgerStaysAsItIs()
    {
        QList<QStringList> rows{line(u"AP,1,AP,1"_s, u"购货"_s, {}, u"100.00"_s, u"100.00"_s)};
        const QList<QStringList> before = rows;
        ZzLedger::LayBookPages(rows, 4, {3, 4}, {5, 6}, 2, 1);
        // A single row fits on one page, so no lines are added.
        QCOMPARE(rows, before);
    }

    void sumLabels_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("lastClosed");
        QTest::addColumn<bool>("leaf");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("cumulative");
        QTest::newRow("closed") << 2 << 3 << true << u"本月合计"_s << u"累    计"_s;
        QTest::newRow("last closed") << 3 << 3 << true << u"本月合计"_s << u"累    计"_s;
        // Once the period is past the last closed one, both captions switch to their current
        // wording.
        QTest::newRow("open") << 4 << 3 << true << u"当前合计"_s << u"当前累计"_s;
        // A non-leaf subject, like any subject in the last month (12 here), gets 本年累计 instead of 累
        // 计.
        QTest::newRow("parent at last closed") << 3 << 3 << false << u"本月合计"_s << u"本年累计"_s;
        QTest::newRow("leaf at last month") << 12 << 12 << true << u"本月合计"_s << u"本年累计"_s;
        // A last closed period of 13 is handled as though no month were closed.
        QTest::newRow("closed year reads as none") << 5 << 13 << true << u"当前合计"_s << u"当前累计"_s;
    }
    void sumLabels()
    {
        QFETCH(int, period);
        QFETCH(int, lastClosed);
        QFETCH(bool, leaf);
        QFETCH(QString, month);
        QFETCH(QString, cumulative);
        QCOMPARE(ZzLedger::MonthSumLabel(period, lastClosed), month);
        QCOMPARE(ZzLedger::CumSumLabel(period, lastClosed, 12, leaf), cumulative);
    }
};

QTEST_APPLESS_MAIN(TestZzLedger)
#include "tst_zzledger.moc"
