/*
 * Tests the receivables-only options on an account that has both a receivables side and a payables
 * side. It reads the options view, saves a bad-debt method and an expense type through the AR
 * context, and then checks the stored rows directly with SQL. A save of the same options through
 * the AP context must leave both values as they were. Last, one AR detail row must make the view
 * report the method as locked.
 */
#include "../ledger/ledgerfixture.h"
#include "settings/accoptions.h"
#include "testdb.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// The options only the receivables side keeps: the bad-debt method, fixed
// once bad debts exist, and the document type that carries advanced
// expenses, kept in the marker type's class.
class TestReceivablesOptions : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ar() { return m_sides.ar->ctx; }
    // Joins every field of every row into a single string ("a|b;c|d"), so one comparison checks a
    // whole query result.
    QString value(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s, u";"_s); }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, u"acc"_s);
        // Both sides start at method 1, so the query after the save shows which side's row
        // changed.
        for (const char *side : {"AR", "AP"})
            db().Execute(u"INSERT INTO AccInformation (cSysID, cID, cName, cValue, cDefault) VALUES (?, '99', 'iBadAccDeal', '1', '')"_s,
                         {QString::fromLatin1(side)});
        // R0 and R1 are the AR class-2 types the view offers. P1 belongs to the payables side. ZZ,
        // class '0', is the marker row whose class holds the position of the chosen expense type.
        db().Execute(u"INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES"
                     " ('R0', '其他应收单', '2', 'R'), ('R1', '代垫运费单', '2', 'R'), ('P1', '押金单', '2', 'P'),"
                     " ('ZZ', '费用单据', '0', 'R')"_s);
    }

    void methodAndExpenseType()
    {
        AccOptionsView view = ReadAccOptionsView(ar());
        // Only R0 and R1 are listed. P1 is excluded by its side and ZZ by its class.
        QCOMPARE(view.expenseTypes.size(), 2);
        QCOMPARE(view.expenseTypes.at(1).first, u"R1"_s);
        // ZZ's class '0' selects the first listed type, R0.
        QCOMPARE(view.expenseType, u"R0"_s);
        QVERIFY(!view.badDebtLocked);

        AccOptionsInput input;
        input.badAccDeal = 3;
        input.expenseType = u"R1"_s;
        QCOMPARE(SaveAccOptions(ar(), input, {AccOptionsInput{}, view.rows}, false), AccOptionsSaved::Saved);
        QCOMPARE(value(u"SELECT cSysID, cValue FROM AccInformation WHERE cName = 'iBadAccDeal' ORDER BY cSysID"_s),
                 u"AP|1;AR|3"_s);
        // R1 is at index 1 of the expense list, so saving it writes '1' into ZZ's class.
        QCOMPARE(value(u"SELECT cTypeClass FROM Ap_VouchType WHERE cTypeCode = 'ZZ'"_s), u"1"_s);
        QCOMPARE(ReadAccOptionsView(ar()).expenseType, u"R1"_s);

        // The payables side stores neither.
        input.badAccDeal = 4;
        input.expenseType = u"R0"_s;
        QCOMPARE(SaveAccOptions(m_sides.ap->ctx, input, {AccOptionsInput{}, ReadAccOptionsView(m_sides.ap->ctx).rows}, false),
                 AccOptionsSaved::Saved);
        // The AR method is still 3 and ZZ's class is still 1 after the AP save.
        QCOMPARE(value(u"SELECT cValue FROM AccInformation WHERE cName = 'iBadAccDeal' AND cSysID = 'AR'"_s), u"3"_s);
        QCOMPARE(value(u"SELECT cTypeClass FROM Ap_VouchType WHERE cTypeCode = 'ZZ'"_s), u"1"_s);

        // A bad debt recorded fixes the method.
        db().Execute(u"INSERT INTO Ap_Detail (cFlag, cProcStyle, iPeriod) VALUES ('AR', '9G', 3)"_s);
        QVERIFY(ReadAccOptionsView(ar()).badDebtLocked);
    }
};

QELMAR_TEST_MAIN(TestReceivablesOptions)
#include "tst_db_receivablesoptions.moc"
