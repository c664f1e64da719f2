/*
 * Checks that ReconcileOpening sets the payables side's opening rows from Ap_Detail against the
 * start month's GL_accsum balances, giving one row per code plus a total. initTestCase sets the
 * start month and the codes once. The test then inserts detail rows that must count and rows that
 * must not, compares every row as flattened by texts, and runs the receivables side last.
 */
#include "../ledger/ledgerfixture.h"
#include "opening/openingreconcile.h"
#include "testdb.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace {

// Joins each row's columns with '|', so one QCOMPARE checks every value and the row order; the
// last column comes from difference(), not from a field.
QStringList texts(const QVector<ReconcileRow> &rows)
{
    QStringList all;
    for (const ReconcileRow &r : rows)
        all << QStringList{r.code, r.name, r.ledger_f.toString(), r.ledger.toString(), r.gl_f.toString(),
                           r.gl.toString(), r.difference().toString()}
                   .join(u'|');
    return all;
}

} // namespace

// The opening balances against the general ledger's: the side's opening
// rows only, in the side's direction, a total of the local columns.
class TestOpeningReconcile : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }

    void detail(const char *side, int period, int signSeq, const char *code, const char *credit, const char *creditF,
                const char *debit = "0", int flag = 0)
    {
        db().Execute(u"INSERT INTO Ap_Detail (cFlag, iPeriod, iSignSeq, cCode, iCAmount, iCAmount_f, iDAmount,"
                     " iDAmount_f, iFlag, cVouchType, cVouchID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'P0', 'X')"_s,
                     {QString::fromLatin1(side), period, signSeq, QString::fromLatin1(code), mv(credit), mv(creditF),
                      mv(debit), mv(debit), flag});
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, u"acc"_s);
        // Start month 3 picks the GL_accsum period that is read, so 220202's period 1 row of 5 is
        // left out.
        m_sides.ap->values.iStartMonth = 3;
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, cexch_name, bend, cother) VALUES"
                     " ('2202', '应付账款', NULL, 0, 'AP'), ('220201', '应付人民币', NULL, 1, 'AP'),"
                     " ('220202', '应付美元', '美元', 1, 'AP'), ('220203', '应付其他', NULL, 1, 'AP'),"
                     " ('1122', '应收账款', NULL, 1, 'AR')"_s);
    }

    void sideOpeningAgainstGeneralLedger()
    {
        // An invoice and an estimated payable of the side's opening count.
        detail("AP", 0, 0, "220201", "1000", "1000");
        // Flag 4 still counts: 220201's side total is 1000 + 500 = 1500.
        detail("AP", 0, 0, "220201", "500", "500", "0", 4);
        detail("AP", 0, 0, "220202", "700", "100");
        // A debit subtracts on the payables side: 220202 gives 700 - 70 = 630 local and 100 - 70 =
        // 30 foreign.
        detail("AP", 0, 0, "220202", "0", "0", "70");
        // Neither a month's row, nor the other side's, nor a row outside the opening.
        detail("AP", 3, 0, "220201", "999", "999");
        // An AR row on a payables code, which neither side counts.
        detail("AR", 0, 0, "220201", "888", "888");
        detail("AP", 0, 1, "220201", "777", "777");
        // 贷 counts positive and 借 negative here, so 220203 shows -40; a code without currency
        // repeats its local balance in the foreign column.
        db().Execute(u"INSERT INTO GL_accsum (cCode, iPeriod, cbegind_c, mb, mb_f, cExch_Name) VALUES"
                     " ('220201', 3, '贷', ?, ?, NULL), ('220202', 3, '贷', ?, ?, '美元'),"
                     " ('220202', 1, '贷', ?, ?, '美元'), ('220203', 3, '借', ?, ?, NULL)"_s,
                     {mv("1200"), mv("0"), mv("630"), mv("90"), mv("5"), mv("5"), mv("40"), mv("0")});

        const QVector<ReconcileRow> rows = ReconcileOpening(m_sides.ap->ctx);
        // Difference is side minus GL: 300, 0 and 0 - (-40) = 40; the total adds the local columns
        // only, 2130 against 1790.
        QCOMPARE(texts(rows), (QStringList{u"220201|应付人民币|1500.00|1500.00|1200.00|1200.00|300.00"_s,
                                           u"220202|应付美元|30.00|630.00|90.00|630.00|0.00"_s,
                                           u"220203|应付其他|0.00|0.00|-40.00|-40.00|40.00"_s,
                                           u"|合计|0.00|2130.00|0.00|1790.00|340.00"_s}));
        QVERIFY(rows.constLast().total);

        // The receivables side counts its own rows, debit-positive.
        m_sides.ar->values.iStartMonth = 3;
        // 1122 has neither detail nor GL rows, so its line and the total are all zeros.
        const QVector<ReconcileRow> ar = ReconcileOpening(m_sides.ar->ctx);
        QCOMPARE(texts(ar), (QStringList{u"1122|应收账款|0.00|0.00|0.00|0.00|0.00"_s, u"|合计|0.00|0.00|0.00|0.00|0.00"_s}));
    }
};

QELMAR_TEST_MAIN(TestOpeningReconcile)
#include "tst_db_openingreconcile.moc"
