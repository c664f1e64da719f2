/*
 * Drives estimated payables through EstimatedPayables on the payables side of a ledger fixture.
 * Each saved entry becomes one opening row in Ap_Detail: a positive entry keeps its amount, and a
 * negative one is stored negated under sign F. Ap_Detail is emptied before every test, so row
 * counts and sums start from nothing. A change must follow the order Watch, LockShownOpening, Save
 * with the resulting hold, then Unlock. A Save of a change without that hold is refused with
 * kLockLostText, and the closing of the first month in GL_mend is read from the database at the
 * time of the call.
 */
#include "../common/closerace.h"
#include "../ledger/ledgerfixture.h"
#include "opening/estimatedpayable.h"
#include "opening/openingsave.h"
#include "testdb.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// Estimated payables: the one opening row each entry is, its checks, and
// its change under the document lock.
class TestEstimatedPayable : public QObject
{
    Q_OBJECT

private:
    // Backing store that m_sides opens in initTestCase; it must outlive m_sides, which reaches the
    // database through it.
    TestStore m_store;
    // Holds both ledger sides on one database: ap is the side under test, and ar plays the other
    // station that takes locks and closes months.
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ap() { return m_sides.ap->ctx; }
    // Renders the whole result of a query as one string, fields joined by "|" and records by ";",
    // so a row can be checked in a single QCOMPARE.
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s, u";"_s); }

    // Builds an unsaved entry for vendor V01 on subject 220201 at 1000 in local currency, dated
    // before the start date set in initTestCase. Only the direction varies between callers.
    EstimatedPayable entry(bool positive)
    {
        EstimatedPayable e;
        e.date = QDate(2025, 12, 20);
        e.dwCode = u"V01"_s;
        e.code = u"220201"_s;
        e.currency = u"人民币"_s;
        e.amount_f = e.amount = Money::fromString(u"1000"_s);
        e.digest = u"钢材暂估"_s;
        e.positive = positive;
        return e;
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, u"acc"_s);
        // Sets the start date that entry dates must precede; ProposedDate and DateAccepted in
        // checks are measured against it.
        m_sides.ap->options.dStartDate = QDate(2026, 1, 1);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        // Each subject matches one CheckSubject case: 2202 is not an end subject (bend 0), 220201
        // is an end payables subject, 220202 adds a foreign currency, department accounting and
        // item class 00, and 6601 is not a payables subject.
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, cexch_name, bend, bsup, bdept, cass_item, cother) VALUES"
                     " ('2202', '应付账款', NULL, 0, 1, 0, NULL, 'AP'), ('220201', '暂估应付款', NULL, 1, 1, 0, NULL, 'AP'),"
                     " ('220202', '应付美元', '美元', 1, 1, 1, '00', 'AP'), ('6601', '费用', NULL, 1, 0, 0, NULL, '')"_s);
    }

    // Clears every opening row so numbers, counts and sums in each test come only from that test.
    void init() { db().Execute(u"DELETE FROM Ap_Detail"_s); }

    void newEntriesOfBothDirections()
    {
        EstimatedPayable blue = entry(true);
        // Saving a new entry (true) assigns its number into blue, and later lookups use that
        // number.
        QVERIFY(EstimatedPayables::Save(ap(), blue, true));
        QVERIFY(!blue.number.isEmpty());
        QCOMPARE(rows(u"SELECT iPeriod, iSignSeq, cVouchType, cVouchSType, cCode, cSign, iFlag, cProcStyle, cCancelNo,"
                      " cCoVouchType, cCoVouchID, iCAmount_f, iCAmount, cexch_name, dRegDate, cFlag FROM Ap_Detail"_s),
                 u"0|0|80|8|220201|Z|4|80|JZ80%1|80|%1|1000.0000|1000.0000|人民币|2026-03-27|AP"_s.arg(blue.number));

        EstimatedPayable red = entry(false);
        QVERIFY(EstimatedPayables::Save(ap(), red, true));
        QVERIFY(red.number != blue.number);
        // The negative entry is stored negated under sign F, and ListRow reports the stored -1000.
        // Load in the right direction gives back the typed 1000.
        QCOMPARE(rows(u"SELECT cSign, iCAmount_f, iCAmount FROM Ap_Detail WHERE cVouchID = '%1'"_s.arg(red.number)),
                 u"F|-1000.0000|-1000.0000"_s);
        QCOMPARE(EstimatedPayables::ListRow(ap(), red).amount.toString(), u"-1000.00"_s);

        // Each direction sees its own entries only.
        QCOMPARE(EstimatedPayables::Numbers(ap(), true), QStringList{blue.number});
        QCOMPARE(EstimatedPayables::Numbers(ap(), false), QStringList{red.number});
        // Loading with the wrong direction finds nothing, even though the number exists.
        QVERIFY(!EstimatedPayables::Load(ap(), red.number, true));
        const std::optional<EstimatedPayable> loaded = EstimatedPayables::Load(ap(), red.number, false);
        QVERIFY(loaded);
        QCOMPARE(loaded->amount.toString(), u"1000.00"_s);

        // A change rewrites the same row, under the lock 修改 took.
        EstimatedPayable changed = *loaded;
        changed.amount_f = changed.amount = Money::fromString(u"600"_s);
        // A change saved without any hold is refused, and the lost-lock text is the last message.
        QVERIFY(!EstimatedPayables::Save(ap(), changed, false));
        QCOMPARE(m_sides.ap->ctx.messages.takeAll().constLast().text, kLockLostText);
        HeldDocument held = EstimatedPayables::Watch(ap(), red.number);
        QCOMPARE(LockShownOpening(ap(), u"修改"_s, held), OpeningHold::Held);
        QVERIFY(EstimatedPayables::Save(ap(), changed, false, held));
        EstimatedPayables::Unlock(ap(), red.number);
        // Worked sum: blue 1000 plus red rewritten to -600 gives 400 over still two rows, so the
        // change replaced red's row rather than adding one.
        QCOMPARE(rows(u"SELECT COUNT(*), SUM(iCAmount) AS iCAmount FROM Ap_Detail"_s), u"2|400.0000"_s);
    }

    void checks()
    {
        // The proposed date is the day before the start date, and the start date itself is
        // refused.
        QCOMPARE(EstimatedPayables::ProposedDate(ap()), QDate(2025, 12, 31));
        QVERIFY(EstimatedPayables::DateAccepted(ap(), QDate(2025, 12, 31)));
        QVERIFY(!EstimatedPayables::DateAccepted(ap(), QDate(2026, 1, 1)));

        struct Case { QString typed, refusal, code; };
        const Case cases[] = {
            {u"暂估应付款"_s, {}, u"220201"_s},   // by name, kept as its code
            {u"2202"_s, u"必须输入末级科目，请重新输入。"_s, u"2202"_s},
            {u"6601"_s, u"必须输入供应商往来科目，请重新输入。"_s, u"6601"_s},
            {u"9999"_s, u"此科目不合法，请重新输入。"_s, {}},
        };
        // An accepted subject has an empty refusal; a name is kept as its code; a refused subject
        // keeps the typed code unless it is unknown, which leaves the code empty.
        for (const Case &c : cases) {
            const EstimateSubject s = EstimatedPayables::CheckSubject(ap(), c.typed);
            QCOMPARE(s.refusal, c.refusal);
            QCOMPARE(s.code, c.code);
        }
        // A foreign subject reports its currency and item class from the Code row, along with the
        // foreign and department flags.
        const EstimateSubject foreign = EstimatedPayables::CheckSubject(ap(), u"220202"_s);
        QVERIFY(foreign.foreign);
        QVERIFY(foreign.deptSubj);
        QCOMPARE(foreign.currency, u"美元"_s);
        QCOMPARE(foreign.itemClass, u"00"_s);
    }

    void changeRefusedOnceClosedOrLocked()
    {
        EstimatedPayable e = entry(true);
        QVERIFY(EstimatedPayables::Save(ap(), e, true));
        QVERIFY(EstimatedPayables::CanChange(ap(), e.number));

        // Another station holds the entry.
        QVERIFY(LockOpeningDocument(m_sides.ar->ctx, EstimatedPayables::Type, u"修改"_s, e.number));
        HeldDocument shown = EstimatedPayables::Watch(ap(), e.number);
        QCOMPARE(LockShownOpening(ap(), u"删除"_s, shown), OpeningHold::Refused);
        m_sides.clearMessages();
        EstimatedPayables::Unlock(m_sides.ar->ctx, e.number);
        QCOMPARE(LockShownOpening(ap(), u"删除"_s, shown), OpeningHold::Held);
        EstimatedPayables::Unlock(ap(), e.number);

        // The first month closed (by another user: the session's own values
        // still say open): no change, nothing written.
        db().Execute(u"INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (?, 1)"_s, {m_sides.ap->values.iStartMonth});
        QVERIFY(!EstimatedPayables::CanChange(ap(), e.number));
        EstimatedPayable other = entry(true);
        QVERIFY(!EstimatedPayables::Save(ap(), other, true));
        // The count stays at 1: the refused save wrote no row.
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_Detail"_s), u"1"_s);
        db().Execute(u"DELETE FROM GL_mend"_s);
        m_sides.clearMessages();
    }

    // Another user closes the first month while this user saves an entry:
    // the save, waiting for the close's lock, finds it closed.
    void firstMonthClosedWhileSaving()
    {
        db().Execute(u"INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (?, 0)"_s, {m_sides.ap->values.iStartMonth});
        EstimatedPayable e = entry(true);
        bool saved = true;
        // closeWhileSaving runs the save while the ar side closes the start month. The save must
        // see the close, return false and write nothing.
        closeWhileSaving(m_sides.ar->ctx, ap(), u"AP"_s, m_sides.ap->values.iStartMonth,
                         [&] { saved = EstimatedPayables::Save(ap(), e, true); });
        QVERIFY(!saved);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_Detail"_s), u"0"_s);
        // Removes the closing and clears messages so the following tests start with an open month.
        db().Execute(u"DELETE FROM GL_mend"_s);
        m_sides.clearMessages();
    }
};

QELMAR_TEST_MAIN(TestEstimatedPayable)
#include "tst_db_estimatedpayable.moc"
