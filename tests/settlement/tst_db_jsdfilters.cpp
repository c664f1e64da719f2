/*
 * Loads vendor V01's open items through a write-off grid under filters built from form fields, and
 * looks up settlements by locate conditions, checking which rows each condition keeps. The open
 * items are seeded once in initTestCase and shared by every vouchFilter row. The settlements are
 * deleted and reinserted for each locaFilter row, so their Auto_IDs differ between rows and the
 * test maps them back to document numbers. Each data row sets only the fields its lambda names and
 * leaves the rest empty.
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "settlement/jsdfilters.h"
#include "settlement/writeoffgrid.h"
#include "testdb.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Both field structs travel as QTest data columns, which requires them to be registered metatypes.
Q_DECLARE_METATYPE(VouchFilterFields)
Q_DECLARE_METATYPE(LocaFields)

// The settlement form's search conditions run on both engines: the
// corresponding-document filter over a vendor's open items, the locate
// over its settlements. Typed quotes and wildcards are taken literally.
class TestJsdFilters : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // The one engine session the whole test case runs on; ctx() and db() dereference it, so they
    // are usable only after initTestCase has made it.
    std::unique_ptr<EngineSession> m_a;

    EngineContext &ctx() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    // One open item of vendor V01, partly settled.
    void item(const QString &type, const QString &id, const QDate &date, const QString &dept, const QString &person,
              const char *amount, const char *settled)
    {
        // iDAmount gets the settled part and iCAmount the full amount, so the open balance is
        // amount less settled: for F002, 1234.5 less 234.5 gives the 1,000.00 the balances row
        // expects. Each row is its own corresponding document through cCoVouchType and cCoVouchID.
        db().Execute(u"INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, cDwCode, cDeptCode, cPerson,"
                     " cexch_name, iExchRate, iDAmount_f, iDAmount, iCAmount_f, iCAmount, cFlag, iFlag, cCoVouchType,"
                     " cCoVouchID, cSign, bPrepay) VALUES (3, ?, ?, ?, 'V01', ?, ?, '人民币', 1, ?, ?, ?, ?, 'AP', 0,"
                     " ?, ?, 'Z', 0)"_s,
                     {type, id, date, dept, person, mv(settled), mv(settled), mv(amount), mv(amount), type, id});
    }

    // Runs the grid's own load for V01 as a payment (type 49) on the last day of March, with only
    // the two filter strings built from the fields set, and returns the document numbers in the
    // order the grid lists them, which the data rows compare exactly.
    QStringList load(const VouchFilterFields &f)
    {
        WriteOffGrid g;
        g.head.cRPType = u"49"_s;
        g.head.cDwCode = u"V01"_s;
        g.head.dDate = QDate(2026, 3, 31);
        g.head.cExchName = u"人民币"_s;
        const VouchFilters filters = BuildVouchFilter(f);
        g.cVouchFilter = filters.cVouchFilter;
        g.cPreFilter = filters.cPreFilter;
        g.LoadVouch(ctx(), u"V01"_s);
        QStringList ids;
        for (const HxRow &r : g.rows)
            ids << r.vouchId;
        return ids;
    }

    qint64 settlement(const QString &id, const QDate &date, const QString &style, const QString &dept,
                      const QString &note, const char *amount, int payFor, const QString &currency = u"人民币"_s)
    {
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cSSCode, cCode,"
                     " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag, iPayForOther,"
                     " cDeptCode, cPerson, cNoteNo, cBankAccount) VALUES ('49', ?, 'AP', ?, 3, 'V01', ?, '1002', ?, 1, ?,"
                     " ?, ?, ?, 0, 0, ?, ?, 'P1', ?, '6222')"_s,
                     {id, date, style, currency, mv(amount), mv(amount), mv(amount), mv(amount), payFor, dept, note});
        // Auto_ID is read back by document number, which is unique because locaFilter empties the
        // table before inserting.
        return db().Scalar(u"SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchID = ?"_s, {id}).toLongLong();
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(u"jsdfilters"_s);
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, u"张三"_s);
        m_a->values.iYear = 2026;
        // Style 2 has a name distinct from its code, so the locate can be matched both ways.
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金'), ('2', '支票')"_s);
        // invoices 01/02, a payable document P0, and open receipts "48"
        item(u"01"_s, u"F001"_s, QDate(2026, 3, 1), u"01"_s, u"P1"_s, "100", "0");
        // F002 sits in department 0102, a child of 01, and is the only partly settled item.
        item(u"01"_s, u"F002"_s, QDate(2026, 3, 5), u"0102"_s, u"P2"_s, "1234.5", "234.5");
        // The quote in F'03 and P1' and the percent sign in Q%01 check that typed text reaches the
        // query literally.
        item(u"02"_s, u"F'03"_s, QDate(2026, 3, 9), u"02"_s, u"P1"_s, "50", "0");
        item(u"P0"_s, u"Q%01"_s, QDate(2026, 3, 7), u"01"_s, u"P1'"_s, "80", "0");
        item(u"48"_s, u"S001"_s, QDate(2026, 3, 6), u"01"_s, u"P1"_s, "30", "0");
        item(u"48"_s, u"S002"_s, QDate(2026, 3, 8), u"03"_s, u"P2"_s, "60", "0");
    }

    void vouchFilter_data()
    {
        QTest::addColumn<VouchFilterFields>("fields");
        QTest::addColumn<QStringList>("rows");
        // Builds a fresh field set and lets the row's lambda fill only what that row tests.
        const auto f = [](auto &&set) {
            VouchFilterFields x;
            set(x);
            return x;
        };
        // The order here is the order the grid lists the items with no condition; every expected
        // list keeps it.
        const QStringList all{u"F001"_s, u"F002"_s, u"Q%01"_s, u"F'03"_s, u"S001"_s, u"S002"_s};
        QTest::newRow("nothing") << f([](auto &) {}) << all;
        QTest::newRow("any kind and type")
            << f([](auto &x) { x.vouchName = u"所有种类"_s; x.vouchType = u"所有类型"_s; }) << all;
        QTest::newRow("invoices hide settlements")
            << f([](auto &x) { x.vouchName = u"采购发票"_s; }) << QStringList{u"F001"_s, u"F002"_s, u"F'03"_s};
        QTest::newRow("documents") << f([](auto &x) { x.vouchName = u"应付单"_s; }) << QStringList{u"Q%01"_s};
        QTest::newRow("prepayments show settlements alone")
            << f([](auto &x) { x.vouchName = u"预付款"_s; }) << QStringList{u"S001"_s, u"S002"_s};
        QTest::newRow("one type") << f([](auto &x) { x.vouchName = u"采购发票"_s; x.vouchType = u"02 普通发票"_s; })
                                  << QStringList{u"F'03"_s};
        QTest::newRow("department and its children")
            << f([](auto &x) { x.deptCode = u"01"_s; }) << QStringList{u"F001"_s, u"F002"_s, u"Q%01"_s, u"S001"_s};
        // Had the underscore acted as a single-character wildcard, the department 01 items would
        // match; none starts with the literal text.
        QTest::newRow("wildcard department literal") << f([](auto &x) { x.deptCode = u"_1"_s; }) << QStringList{};
        QTest::newRow("person") << f([](auto &x) { x.personCode = u"P2"_s; }) << QStringList{u"F002"_s, u"S002"_s};
        QTest::newRow("person with quote") << f([](auto &x) { x.personCode = u"P1'"_s; }) << QStringList{u"Q%01"_s};
        // Numbers compare as text: the digit 0 sorts after the quote, so F002 is above F'03 and
        // this range is empty.
        QTest::newRow("numbers") << f([](auto &x) { x.codeFrom = u"F002"_s; x.codeTo = u"F'03"_s; })
                                 << QStringList{};
        // Reversed, F'03 to F002 also covers F001, since the quote sorts below any digit, while Q
        // and S sort after F.
        QTest::newRow("numbers with quote") << f([](auto &x) { x.codeFrom = u"F'03"_s; x.codeTo = u"F002"_s; })
                                            << QStringList{u"F001"_s, u"F002"_s, u"F'03"_s};
        QTest::newRow("wildcard number literal") << f([](auto &x) { x.codeFrom = u"Q%01"_s; x.codeTo = u"Q%01"_s; })
                                                 << QStringList{u"Q%01"_s};
        // Both ends are inclusive: F002 on 03/05 and Q%01 on 03/07 are kept, with S001 on 03/06
        // between them.
        QTest::newRow("dates") << f([](auto &x) { x.dateFrom = u"2026/03/05"_s; x.dateTo = u"2026/03/07"_s; })
                               << QStringList{u"F002"_s, u"Q%01"_s, u"S001"_s};
        // The full amount is compared, grouping commas accepted; S002 at 60 and F002 at 1,234.50
        // are kept at the ends while 50 and 30 fall out.
        QTest::newRow("amounts") << f([](auto &x) { x.amountFrom = u"60.00"_s; x.amountTo = u"1,234.50"_s; })
                                 << QStringList{u"F001"_s, u"F002"_s, u"Q%01"_s, u"S002"_s};
        // F002 alone has 1,000.00 open; the others are unsettled, so their balance is their whole
        // amount, all below it.
        QTest::newRow("balances") << f([](auto &x) { x.balanceFrom = u"1,000.00"_s; })
                                  << QStringList{u"F002"_s};
        // Inclusive upper bound: F'03 at exactly 50 and S001 at 30 are kept.
        QTest::newRow("balance to") << f([](auto &x) { x.balanceTo = u"50.00"_s; })
                                    << QStringList{u"F'03"_s, u"S001"_s};
    }

    void vouchFilter()
    {
        QFETCH(VouchFilterFields, fields);
        QFETCH(QStringList, rows);
        QCOMPARE(load(fields), rows);
    }

    void locaFilter_data()
    {
        QTest::addColumn<LocaFields>("fields");
        QTest::addColumn<QString>("found");
        const auto f = [](auto &&set) {
            LocaFields x;
            set(x);
            return x;
        };
        QTest::newRow("number") << f([](auto &x) { x.jsdCode = u"J2"_s; }) << u"J2"_s;
        QTest::newRow("number with quote") << f([](auto &x) { x.jsdCode = u"J'3"_s; }) << u"J'3"_s;
        // The percent sign is matched literally, and no settlement is numbered J%.
        QTest::newRow("number as pattern") << f([](auto &x) { x.jsdCode = u"J%"_s; }) << QString();
        QTest::newRow("date") << f([](auto &x) { x.date = u"2026/03/12"_s; }) << u"J2"_s;
        QTest::newRow("style by name") << f([](auto &x) { x.sStyle = u"支票"_s; }) << u"J2"_s;
        // Code 2 and style 2's name find the same settlement.
        QTest::newRow("style by code") << f([](auto &x) { x.sStyle = u"2"_s; }) << u"J2"_s;
        // Prefix 02 matches J2's department 0201.
        QTest::newRow("department prefix") << f([](auto &x) { x.deptCode = u"02"_s; }) << u"J2"_s;
        QTest::newRow("note with quote") << f([](auto &x) { x.noteNo = u"N'1"_s; }) << u"J'3"_s;
        QTest::newRow("amount") << f([](auto &x) { x.amount = u"1,234.50"_s; }) << u"J'3"_s;
        // Every settlement carries subject 1002, so the currency alone picks J4.
        QTest::newRow("currency and subject")
            << f([](auto &x) { x.exchName = u"美元"_s; x.code = u"1002"_s; }) << u"J4"_s;
        QTest::newRow("pay-for only") << f([](auto &x) { x.payFor = true; }) << u"J4"_s;
        QTest::newRow("bank and person")
            << f([](auto &x) { x.bankCode = u"6222"_s; x.personCode = u"P1"_s; }) << u"J1"_s;
        // Conditions combine: J2's note is N2, so nothing matches and the id returned has no name,
        // giving an empty string.
        QTest::newRow("no match") << f([](auto &x) { x.jsdCode = u"J2"_s; x.noteNo = u"N1"_s; }) << QString();
    }

    void locaFilter()
    {
        QFETCH(LocaFields, fields);
        QFETCH(QString, found);
        // Emptied per row so each settlement number is inserted once and finds its own Auto_ID.
        db().Execute(u"DELETE FROM Ap_CloseBill"_s);
        QList<qint64> ids;
        QHash<qint64, QString> names;
        const auto add = [&](const QString &id, qint64 autoId) {
            ids << autoId;
            names.insert(autoId, id);
        };
        add(u"J1"_s, settlement(u"J1"_s, QDate(2026, 3, 10), u"1"_s, u"01"_s, u"N1"_s, "100", 0));
        add(u"J2"_s, settlement(u"J2"_s, QDate(2026, 3, 12), u"2"_s, u"0201"_s, u"N2"_s, "200", 0));
        add(u"J'3"_s, settlement(u"J'3"_s, QDate(2026, 3, 14), u"1"_s, u"03"_s, u"N'1"_s, "1234.5", 0));
        add(u"J4"_s, settlement(u"J4"_s, QDate(2026, 3, 16), u"1"_s, u"03"_s, u"N4"_s, "10", 1, u"美元"_s));
        const qint64 id = FirstJsdMatch(ctx(), BuildLocaFilter(ctx(), fields), ids);
        QCOMPARE(names.value(id), found);
    }

    void locaFilterEmpty()
    {
        // With no field set the built condition is empty, and with no candidates the match is -1,
        // an id that locaFilter's no-match rows map to no name.
        QVERIFY(BuildLocaFilter(ctx(), LocaFields()).isEmpty());
        QCOMPARE(FirstJsdMatch(ctx(), ViewCondition(), {}), -1);
    }
};

QTEST_GUILESS_MAIN(TestJsdFilters)
#include "tst_db_jsdfilters.moc"
