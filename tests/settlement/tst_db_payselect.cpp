/*
 * Tests payment selection against a real account store, on SQLite or PostgreSQL. It checks which
 * open payables a set of conditions lists, that each listed row shows what the open items' view
 * shows, and how GeneratePayments turns a filled SelectPayList into one payment per vendor and
 * writes off its documents. A typical test seeds documents with addDocument, fills a list with
 * FillVouch under conditions from cond or heldCond, and sets what to pay with SelectAll or
 * ValidateCell. It then passes bills(list) and the same list to GeneratePayments and checks the
 * outcomes, the open balances and the rows written. Sessions A and B share one account as two
 * clerks; further short-lived sessions stand in for others. init empties the ledger, lock and
 * close tables before each test, and cleanup checks the ledger balances after it.
 */
#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "../common/helperprocesses.h"
#include "../common/sessionclearing.h"
#include "smalldisk.h"
#include "../common/testmoney.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "kit/kdbillno.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "settlement/jsdstore.h"
#include "settlement/openitemviews.h"
#include "settlement/payselect.h"
#include "testdb.h"

#include <QThread>
#include <thread>

// Payment selection on both engines: the open documents offered for the
// conditions, and one payment per vendor written and written off together.
class TestPaySelect : public QObject
{
    Q_OBJECT

private:
    // Supplies the system and account connect strings; every session in these tests opens the same
    // account through it.
    TestStore m_store;
    QString m_account;
    // Session A is the clerk doing the selection; ctx() and db() below both go through it.
    std::unique_ptr<EngineSession> m_a;
    // Session B is a second clerk on the same account. It holds vendor or posting locks against A,
    // and the refusal texts name its user.
    std::unique_ptr<EngineSession> m_b;

    EngineContext &ctx() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    // A payable document of `vendor` (a red one is booked with sign F).
    void addDocument(const QString &vendor, const QString &id, const char *amount, const QDate &date,
                     const QString &payCode = {})
    {
        // Writes a P0 document at rate 1 in the local currency with every amount equal, so its
        // open amount starts at the full amount. cLink is "P0" plus the id, and cPayCode stays
        // NULL when no terms are given, so the document gets no due-date or discount terms.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag, cDigest, cPayCode) VALUES (?, 'P0', ?, ?, ?, '人民币', 1, 0, ?, ?, 0, ?, ?, 0,"
                                    " 'AP', '货款', ?)"),
                     {QStringLiteral("P0") + id, id, date, vendor, mv(amount), mv(amount), mv(amount), mv(amount),
                      payCode.isEmpty() ? QVariant() : QVariant(payCode)});
        // The document is only offered once posted. The tests later edit the posted Ap_Detail rows
        // by cCoVouchID, not the Ap_Vouch row. A failing QVERIFY here returns from this helper
        // only; the test records the failure and goes on running.
        QVERIFY(!PostApVouch(ctx(), QStringLiteral("P0"), id, false).isEmpty());
    }

    clsSelectPay cond(const QStringList &vendors)
    {
        clsSelectPay c;
        // 27 March is both the pay date and the document date. Documents dated after it are not
        // listed, and discounts are judged against it: D1 of 20 March under T30 is inside its 10
        // days, D2 of 1 March is not.
        c.dPayDate = QDate(2026, 3, 27);
        c.dVouchDate = QDate(2026, 3, 27);
        c.cExchname = QStringLiteral("人民币");
        // The vendors are added in the order given, and the list keeps that order, so tests can
        // pass them in any order and in any case.
        for (const QString &v : vendors)
            c.AddVendor(v);
        return c;
    }

    // A payment of 100.00 to V01 as the settlement card saves it.
    static JsdSaveRequest payment()
    {
        JsdSaveRequest request;
        // Type 49 is the payment type that initTestCase registers. Settle style "1" below is the
        // only settle style in the account.
        request.rpType = QStringLiteral("49");
        request.cCurCust = QStringLiteral("V01");
        request.head.txtDate = QStringLiteral("2026-03-27");
        request.head.txtSStyle = QStringLiteral("1");
        request.head.txtExchName = QStringLiteral("人民币");
        request.head.txtAmount = QStringLiteral("100");
        return request;
    }

    // The conditions of a list that holds its vendors' locks, as the
    // conditions window takes them.
    clsSelectPay heldCond(const QStringList &vendors)
    {
        // Takes each vendor's lock for session A in the way the conditions window does. The locks
        // outlive this JsdLocks object: the tests pay with these conditions and the vendor is
        // found held, while plain cond() is refused. init clears them between tests by emptying
        // LockVouch.
        JsdLocks locks(QStringLiteral("AP"));
        // A refused lock ends the whole test run with qFatal, because every later check in that
        // test would be meaningless.
        for (const QString &v : vendors)
            if (!locks.LockCust(ctx(), v, false))
                qFatal("vendor lock refused");
        return cond(vendors);
    }

    static QStringList listed(const SelectPayList &list)
    {
        QStringList out;
        // Gives one line per row: vendor, number, balance and, only when the row has a discount
        // available, that discount. For example, "V01 D1 100.00 2.00" is D1 with 2 % of 100
        // available.
        for (const PayRow &r : list.rows)
            out << r.dwCode + QLatin1Char(' ') + r.vouchId + QLatin1Char(' ') + r.balance.toString(2)
                       + (r.discAvail ? QLatin1Char(' ') + r.discAvail->toString(2) : QString());
        return out;
    }

    // The '|' separator lets a whole row of texts compare as one string in a single QCOMPARE.
    static QString joined(const QStringList &fields) { return fields.join(QLatin1Char('|')); }

    // What the open items' view shows of the vendors' items, a vendor's
    // oldest first.
    QStringList viewRows(const QStringList &vendors)
    {
        QStringList out;
        for (const QString &vendor : vendors) {
            // Asks the view one vendor at a time, in the order given, so the output lines up with
            // the list's vendor order.
            CancelViewFilter filter;
            filter.dwCode = vendor;
            // Only items with sign Z are taken, so the view's output can be compared with what the
            // list offers.
            filter.extra.add(QStringLiteral("v.cSign = 'Z'"));
            const OpenItems::Query q = GetCancelViewSql(ctx(), filter, QStringLiteral("AP"), 0);
            // Sorts a vendor's items by date, then type, then number. That gives the list's order,
            // except where numbers differ only in letter case.
            for (KdReader r = db().Query(q.sql + QStringLiteral(" ORDER BY dVouchDate, cVouchType, cVouchID"), q.params);
                 r.Next();) {
                const auto field = [&](const char *column) { return r.Text(QLatin1String(column)); };
                const auto date = [&](const char *column) { return r.Date(QLatin1String(column)).toString(Qt::ISODate); };
                // These fourteen fields, in this order, must match shownRows field by field.
                out << joined({field("cDwCode"), field("cDwName"), field("cVouchType"), field("cTypeName"),
                               field("cVouchID"), date("dVouchDate"), date("dExpireDate"), field("cDeptCode"),
                               field("cDepName"), field("cPerson"), field("cPersonName"), field("cDigest"),
                               r.Amount(QStringLiteral("iAmount_f")).toString(2),
                               r.Amount(QStringLiteral("iRAmount_f")).toString(2)});
            }
        }
        return out;
    }

    // The same of the list's rows.
    static QStringList shownRows(const SelectPayList &list)
    {
        QStringList out;
        // Builds the same fourteen fields, in the same order, from the row's own accessors, so a
        // mismatch points at the field that differs.
        for (const PayRow &r : list.rows)
            out << joined({r.dwCode, r.dwName(), r.type, r.typeName(), r.vouchId, r.date.toString(Qt::ISODate),
                           r.due.toString(Qt::ISODate), r.deptCode(), r.deptName(), r.person(), r.personName(),
                           r.digest(), r.amount.toString(2), r.balance.toString(2)});
        return out;
    }

    Money openOf(const QString &id)
    {
        // Reads the open (remaining) foreign amount of a document by number. A fully paid document
        // compares equal to Money().
        return db().Scalar(QStringLiteral("SELECT iRAmount_f FROM Ap_Vouch WHERE cVouchID = ?"), {id}).value<Money>();
    }

    QVector<PayBillRow> bills(const SelectPayList &list)
    {
        QVector<PayBillRow> out;
        // Turns each vendor payment the list works out into a bill with settle style "1" and the
        // other two fields left empty. A vendor whose rows sum to zero yields no bill, as
        // refusedVendor shows.
        for (const VendorPayment &v : list.VendorPayments())
            out.append({v, QStringLiteral("1"), {}, {}});
        return out;
    }

private slots:
    void initTestCase()
    {
        // Creates one account store shared by every test in this class.
        m_account = m_store.accountConnectString(QStringLiteral("payselect"));
        createEngineStore(m_store.systemConnectString(), m_account);
        // The two user names are what refusal texts show, for example "李四：结算" when session B holds
        // a vendor.
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("李四"));
        // The year is set on each session, because the payment date checks compare against it
        // (2025-12-31 is refused as outside the year).
        for (EngineSession *s : {m_a.get(), m_b.get()})
            s->values.iYear = 2026;
        // P0 is the payable document type and 49 the payment type, which are the types the tests
        // use.
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES"
                                    " ('P0', '其他应付单', 'QT'), ('49', '付款单', 'FK')"));
        // dwName() gives the short name, so V02's rows show "二号".
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                    " ('V01', '一号供应商', '一号'), ('V02', '二号供应商', '二号'), ('V03', '三号供应商', '三号')"));
        // The single settle style "1". An unknown style such as "9" is refused in engineRefusals.
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName, bSSFlag, iSSGrade, bSSEnd)"
                                    " VALUES ('1', '现金', 0, 1, 1)"));
        // one currency multiplies its rate, one divides by it
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 2),"
                                    " ('日元', 0, 2)"));
        // 30 days' credit, 2 % within 10 days.
        db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays, iPayFaDays1, iPayFaRate1)"
                                    " VALUES ('T30', '月结', 30, 10, 2)"));
    }

    void init()
    {
        // Empties the ledger, write-off, vendor lock and period close tables. No test then sees
        // another's documents, payments, held vendors or closed months.
        for (const char *table : {"Ap_Detail", "Ap_Vouch", "Ap_CloseBill", "LockVouch", "GL_mend"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Drops any messages left over from the previous test, so lastText() reports only this
        // test's failure.
        ctx().messages.takeAll();
        // Set again on session A before each test, so every test starts with this option on,
        // whatever a test before it did. Session B and the extra sessions keep their own options.
        m_a->options.bDispCurAgio = true;
    }

    // Runs after every test, including the failing ones, so any test that leaves the ledger out of
    // balance is caught.
    void cleanup() { checkLedgerBalances(db()); }

    // The documents offered: only the held vendors', vendor by vendor in
    // the order they were chosen (codes in any case), dated up to the
    // document date, due no later than the limit, with their discount.
    void listConditions_data()
    {
        QTest::addColumn<QStringList>("vendors");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("discounted");
        QTest::addColumn<QStringList>("expected");
        const QStringList both{QStringLiteral("V01"), QStringLiteral("V02")};
        // D2 of 1 March comes before D1 of 20 March: a vendor's documents are listed oldest first.
        // V03's D4 is dropped because V03 was not chosen, and D5 because it is dated after 27
        // March.
        QTest::newRow("all") << both << "" << false
                             << QStringList{"V01 D2 300.00", "V01 D1 100.00 2.00", "V02 D3 50.00"};
        // The codes are typed in lower case and in reverse order, yet V02 comes first and both
        // vendors are found.
        QTest::newRow("in the vendors' order") << QStringList{QStringLiteral("v02"), QStringLiteral("v01")} << "" << false
                                               << QStringList{"V02 D3 50.00", "V01 D2 300.00", "V01 D1 100.00 2.00"};
        // D1 is due on 19 April: 20 March plus T30's 30 days. A limit equal to the due date keeps
        // it.
        QTest::newRow("due on the limit kept") << both << "2026-04-19" << false
                                               << QStringList{"V01 D2 300.00", "V01 D1 100.00 2.00", "V02 D3 50.00"};
        // The limit is typed with slashes, so that form of the date is accepted too. At 18 April,
        // D1 (due 19 April) drops out, while D2 (due 31 March) and D3 stay.
        QTest::newRow("due a day later dropped") << both << "2026/04/18" << false
                                                 << QStringList{"V01 D2 300.00", "V02 D3 50.00"};
        // Only D1 has a discount: 27 March falls within 10 days of 20 March. D2 is past its 10
        // days and D3 has no terms.
        QTest::newRow("discounted only") << both << "" << true << QStringList{"V01 D1 100.00 2.00"};
    }
    void listConditions()
    {
        QFETCH(QStringList, vendors);
        QFETCH(QString, limit);
        QFETCH(bool, discounted);
        QFETCH(QStringList, expected);
        // D1 and D2 carry the T30 terms, D3 and D4 have none, and D5 lies after the document date.
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20), QStringLiteral("T30"));
        addDocument(QStringLiteral("V01"), QStringLiteral("D2"), "300", QDate(2026, 3, 1), QStringLiteral("T30"));
        addDocument(QStringLiteral("V02"), QStringLiteral("D3"), "50", QDate(2026, 3, 5));
        addDocument(QStringLiteral("V03"), QStringLiteral("D4"), "70", QDate(2026, 3, 5));
        addDocument(QStringLiteral("V01"), QStringLiteral("D5"), "80", QDate(2026, 3, 28));   // after the document date
        clsSelectPay c = cond(vendors);
        // An empty limit means no due-date limit, as the "all" row shows.
        c.cArriveDate = limit;
        c.bDisCount = discounted;
        SelectPayList list;
        // FillVouch replaces the list's rows each time it is called, so every row of the data
        // table starts from an empty list.
        list.FillVouch(ctx(), c);
        QCOMPARE(listed(list), expected);
    }

    // Each row shows what the open items' view shows for it (names, due
    // date, digest, amounts), a vendor's rows oldest first and numbers
    // sorted without regard to case.
    void listShowsTheViewsItems()
    {
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('D1', '采购部')"));
        db().Execute(QStringLiteral("INSERT INTO Person (cPersonCode, cPersonName) VALUES ('P1', '王明')"));
        addDocument(QStringLiteral("V01"), QStringLiteral("a2"), "100", QDate(2026, 3, 20), QStringLiteral("T30"));
        addDocument(QStringLiteral("V01"), QStringLiteral("B1"), "200", QDate(2026, 3, 20));
        addDocument(QStringLiteral("V01"), QStringLiteral("C0"), "300", QDate(2026, 3, 1));
        addDocument(QStringLiteral("V02"), QStringLiteral("D3"), "50", QDate(2026, 3, 5), QStringLiteral("T30"));
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cDeptCode = 'D1', cPerson = 'P1' WHERE cCoVouchID IN ('B1', 'D3')"));
        const QStringList vendors{QStringLiteral("V02"), QStringLiteral("V01")};
        // The view's output is the expected result. Four rows: D3 for V02, then C0, a2 and B1 for
        // V01.
        const QStringList expected = viewRows(vendors);
        QCOMPARE(expected.size(), 4);

        SelectPayList list;
        list.FillVouch(ctx(), cond(vendors));
        // The rows match the view's field by field. V02 comes first because it was chosen first.
        QCOMPARE(shownRows(list), expected);
        // a2 and B1 share a date, and a2 sorts before B1 because case is ignored; a case-sensitive
        // sort would put "B1" first.
        QCOMPARE(list.rows[2].vouchId, QStringLiteral("a2"));
        // a2's due date is 20 March plus 30 days, which is 19 April.
        QCOMPARE(list.rows[2].due, QDate(2026, 4, 19));

        // Codes in another case than their archive's find their names and
        // terms, as every code compares.
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPerson = 'p1', cPayCode = 't30' WHERE cCoVouchID = 'D3'"));
        list.FillVouch(ctx(), cond({QStringLiteral("V02")}));
        QCOMPARE(list.rows.size(), 1);
        QCOMPARE(list.rows[0].personName(), QStringLiteral("王明"));
        // The lower-case 't30' still finds its terms: D3 of 5 March plus 30 days is 4 April.
        QCOMPARE(list.rows[0].due, QDate(2026, 4, 4));
    }

    // A department condition takes the code and its sub-codes, its "_" and
    // "%" as themselves: "0_" leaves 01 out.
    void departmentCodeTakenAsTyped()
    {
        // Three documents of V01 on the same day, each of which gets a department code below.
        for (const char *id : {"K1", "K2", "K3"})
            addDocument(QStringLiteral("V01"), QLatin1String(id), "100", QDate(2026, 3, 20));
        // K1 gets '01', K2 gets '0_' and K3 gets '0_01'. If '_' matched any one character, '0_'
        // would also match '01'.
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cDeptCode = CASE cCoVouchID WHEN 'K1' THEN '01'"
                                    " WHEN 'K2' THEN '0_' ELSE '0_01' END"));
        clsSelectPay c = cond({QStringLiteral("V01")});
        c.cDeptCode = QStringLiteral("0_");
        SelectPayList list;
        list.FillVouch(ctx(), c);
        QStringList ids;
        for (const auto &row : list.rows)
            ids << row.vouchId;
        // All three documents share a date, so the ids are sorted before comparing and the check
        // does not depend on their order.
        ids.sort();
        QCOMPARE(ids, (QStringList{QStringLiteral("K2"), QStringLiteral("K3")}));
    }

    // Rows that have their texts alike but one (a person, a digest, a
    // code's spelling, the vendor) each show their own, and a document
    // edited shows its new text on the next list, the others' unchanged.
    void rowsAlikeButOneText()
    {
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('E1', '财务部')"));
        db().Execute(QStringLiteral("INSERT INTO Person (cPersonCode, cPersonName) VALUES ('Q1', '赵强'), ('Q2', '李华')"));
        // Six documents, one per day so their order is fixed. Each differs from A1 in a single
        // text: A2 in the person, A3 in the digest, A5 in the case of its department code, and B1
        // in the vendor. A4 is the same as A1 until its digest is edited below.
        const struct { const char *vendor, *id, *dept, *person, *digest; int day; } documents[] = {
            {"V01", "A1", "E1", "Q1", "货款", 1},  {"V01", "A2", "E1", "Q2", "货款", 2},
            {"V01", "A3", "E1", "Q1", "运费", 3},  {"V01", "A4", "E1", "Q1", "货款", 4},
            {"V01", "A5", "e1", "Q1", "货款", 5},  {"V02", "B1", "E1", "Q1", "货款", 6},
        };
        for (const auto &d : documents) {
            addDocument(QLatin1String(d.vendor), QLatin1String(d.id), "10", QDate(2026, 3, d.day));
            // The department, person and digest are set on the posted Ap_Detail rows, which is
            // where the list reads them from.
            db().Execute(QStringLiteral("UPDATE Ap_Detail SET cDeptCode = ?, cPerson = ?, cDigest = ? WHERE cCoVouchID = ?"),
                         {QString::fromLatin1(d.dept), QString::fromLatin1(d.person), QString::fromUtf8(d.digest),
                          QString::fromLatin1(d.id)});
        }
        const QStringList vendors{QStringLiteral("V01"), QStringLiteral("V02")};
        // The SQLite view joins a department's name in the code's case
        // only; the list finds it in any case, as every code compares.
        const auto butA5 = [](QStringList rows) {
            // Index 4 is A5, the document whose department is 'e1'.
            rows.removeAt(4);
            return rows;
        };
        SelectPayList list;
        list.FillVouch(ctx(), cond(vendors));
        // Every other row matches the view field by field.
        QCOMPARE(butA5(shownRows(list)), butA5(viewRows(vendors)));
        QCOMPARE(list.rows[1].personName(), QStringLiteral("李华"));
        QCOMPARE(list.rows[2].digest(), QStringLiteral("运费"));
        // A5 keeps its own spelling 'e1' and still finds 财务部.
        QCOMPARE(list.rows[4].vouchId, QStringLiteral("A5"));
        QCOMPARE(list.rows[4].deptCode(), QStringLiteral("e1"));
        QCOMPARE(list.rows[4].deptName(), QStringLiteral("财务部"));
        QCOMPARE(list.rows[5].dwName(), QStringLiteral("二号"));

        // Only A4's digest changes. The refill must show the new text for A4 and leave A1's
        // unchanged.
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cDigest = '改' WHERE cCoVouchID = 'A4'"));
        list.FillVouch(ctx(), cond(vendors));
        QCOMPARE(butA5(shownRows(list)), butA5(viewRows(vendors)));
        // A4 shows its new digest on the next list, and A1 keeps its old one.
        QCOMPARE(list.rows[3].digest(), QStringLiteral("改"));
        QCOMPARE(list.rows[0].digest(), QStringLiteral("货款"));
    }

    // No vendor held: nothing is offered.
    void noVendorNoList()
    {
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20));
        SelectPayList list;
        // An empty vendor list offers nothing at all; it is not taken as every vendor, even though
        // V01 has an open document.
        list.FillVouch(ctx(), cond({}));
        QVERIFY(list.rows.isEmpty());
    }

    // A list filled again that fails shows nothing, not the last list's
    // rows; filled again it is the new list alone.
    void failedRefillLeavesNoRows()
    {
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20));
        addDocument(QStringLiteral("V02"), QStringLiteral("D3"), "50", QDate(2026, 3, 5));
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01"), QStringLiteral("V02")}));
        QCOMPARE(list.rows.size(), 2);
        // Renaming PayCondition makes the next fill throw KdError, as the next line expects.
        db().Execute(QStringLiteral("ALTER TABLE PayCondition RENAME TO PayCondition_gone"));
        QVERIFY_THROWS_EXCEPTION(KdError, list.FillVouch(ctx(), cond({QStringLiteral("V01")})));
        // The table is renamed back before any check that could fail and return, so later tests
        // always find it.
        db().Execute(QStringLiteral("ALTER TABLE PayCondition_gone RENAME TO PayCondition"));
        // After the failed fill the list is empty; it does not keep the two rows of the earlier
        // fill.
        QVERIFY(list.rows.isEmpty());
        list.FillVouch(ctx(), cond({QStringLiteral("V02")}));
        // The new fill holds only V02's D3 and none of V01's earlier rows.
        QCOMPARE(listed(list), QStringList{"V02 D3 50.00"});
    }

    // Two vendors: two payments with their own numbers, each writing off
    // its own documents only; the discount taken is booked with them.
    void twoVendors()
    {
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20), QStringLiteral("T30"));
        addDocument(QStringLiteral("V01"), QStringLiteral("D2"), "300", QDate(2026, 3, 1));
        addDocument(QStringLiteral("V02"), QStringLiteral("D3"), "50", QDate(2026, 3, 5));
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01"), QStringLiteral("V02")}));
        // SelectAll pays each row its balance less any discount available: D1 pays 98, D2 300 and
        // D3 50.
        list.SelectAll(true);
        // Row 0 is D2 (the older of V01's documents), and its payment is lowered to 120. An empty
        // return means the value was accepted.
        QVERIFY(list.ValidateCell(0, false, QStringLiteral("120")).isEmpty());
        // 98 + 120 + 50 = 268.
        QCOMPARE(list.SumPayments(), m("268"));     // 98 + 120 + 50
        KdBillNo billNo(db());
        const QVector<PayBillOutcome> out =
            GeneratePayments(ctx(), billNo, heldCond({QStringLiteral("V01"), QStringLiteral("V02")}), bills(list), list);
        QCOMPARE(out.size(), 2);
        for (const PayBillOutcome &o : out)
            QVERIFY2(!o.number.isEmpty(), qPrintable(o.message));
        // Each vendor gets its own payment number, and the outcomes come in the order of the
        // vendors.
        QVERIFY(out[0].number != out[1].number);
        // D1 is closed by the 98 paid plus the 2 discount. D2 keeps 300 - 120 = 180 open, and D3
        // is paid in full.
        QCOMPARE(openOf(QStringLiteral("D1")), Money());
        QCOMPARE(openOf(QStringLiteral("D2")), m("180"));
        QCOMPARE(openOf(QStringLiteral("D3")), Money());
        KdReader r = db().Query(QStringLiteral("SELECT cDwCode, cVouchID, iAmount_f, iRAmount_f, cSSCode FROM Ap_CloseBill"
                                               " WHERE cVouchType = '49' ORDER BY Auto_ID"));
        QStringList payments;
        while (r.Next())
            payments << r.Text(QStringLiteral("cDwCode")) + QLatin1Char(' ') + r.Text(QStringLiteral("cVouchID")) + QLatin1Char(' ')
                            + r.Amount(QStringLiteral("iAmount_f")).toString(2) + QLatin1Char(' ')
                            + r.Amount(QStringLiteral("iRAmount_f")).toString(2) + QLatin1Char(' ')
                            + r.Text(QStringLiteral("cSSCode"));
        // V01's payment is 98 + 120 = 218 and nothing of it is left open. V02's payment is 50.
        // Both carry settle style 1.
        QCOMPARE(payments, (QStringList{"V01 " + out[0].number + " 218.00 0.00 1", "V02 " + out[1].number + " 50.00 0.00 1"}));
        // The discount of D1 is a row of its own.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cProcStyle = '9P' AND iFlag = 7")).toInt(), 1);
        // The list offers what is left.
        list.FillVouch(ctx(), cond({QStringLiteral("V01"), QStringLiteral("V02")}));
        // D1 and D3 are gone from the list, and D2 is offered with what is left of it.
        QCOMPARE(listed(list), QStringList{"V01 D2 180.00"});
    }

    // The list worked D1's discount of 2.00 out on its balance of 100.00;
    // another clerk, holding the vendor in between, pays 50.00 of it. 40.00
    // with that discount would still fit, but the discount stands on a
    // balance that moved: no payment, nothing booked. Listed again, D1 is
    // paid with the discount of its balance now.
    void discountOnAMovedBalance()
    {
        // A third clerk, so that the lock and payment in between come from a session other than A
        // or B.
        EngineSession other(m_store.systemConnectString(), m_account, QStringLiteral("钱七"));
        other.values.iYear = 2026;
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20), QStringLiteral("T30"));
        // Fills, selects all and sets the first row to pay 40. A failing QVERIFY inside returns
        // from the lambda only.
        const auto take = [&](SelectPayList &list) {
            list.FillVouch(ctx(), cond({QStringLiteral("V01")}));
            list.SelectAll(true);
            QVERIFY(list.ValidateCell(0, false, QStringLiteral("40")).isEmpty());
        };
        SelectPayList mine;
        take(mine);
        QCOMPARE(listed(mine), QStringList{"V01 D1 100.00 2.00"});

        JsdLocks theirs(QStringLiteral("AP"));
        // The other clerk holds V01 while it pays, then lets go so that session A can take V01
        // again below.
        QVERIFY(theirs.LockCust(other.ctx, QStringLiteral("V01"), false));
        SelectPayList part;
        part.FillVouch(other.ctx, cond({QStringLiteral("V01")}));
        // The other clerk uses no SelectAll: only this row's 50 is paid, with no discount.
        QVERIFY(part.ValidateCell(0, false, QStringLiteral("50")).isEmpty());
        KdBillNo otherNo(other.account);
        // Plain cond() is enough here, because `theirs` already holds V01 for the other session.
        const PayBillOutcome paid = GeneratePayments(other.ctx, otherNo, cond({QStringLiteral("V01")}), bills(part), part).value(0);
        QVERIFY2(!paid.number.isEmpty(), qPrintable(paid.message));
        theirs.ReleaseAll(other.ctx);
        QCOMPARE(openOf(QStringLiteral("D1")), m("50"));

        KdBillNo billNo(db());
        const clsSelectPay held = heldCond({QStringLiteral("V01")});
        // Session A's old list still carries a discount of 2.00 worked out on a balance of 100,
        // but D1's balance is now 50. 40 + 2 would still fit into 50, yet the payment is refused.
        const PayBillOutcome refused = GeneratePayments(ctx(), billNo, held, bills(mine), mine).value(0);
        QVERIFY(refused.number.isEmpty());
        QCOMPARE(refused.message, QStringLiteral("单据D1余额已发生变化，请重新计算"));
        QCOMPARE(openOf(QStringLiteral("D1")), m("50"));
        // The single payment is the other clerk's; the refused one wrote nothing.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 1);

        SelectPayList again;
        take(again);
        // Listed again, the discount is 2 % of the 50 now open, which is 1.00.
        QCOMPARE(listed(again), QStringList{"V01 D1 50.00 1.00"});
        const PayBillOutcome booked = GeneratePayments(ctx(), billNo, held, bills(again), again).value(0);
        QVERIFY2(!booked.number.isEmpty(), qPrintable(booked.message));
        // 50 - 40 paid - 1 discount leaves 9.
        QCOMPARE(openOf(QStringLiteral("D1")), m("9"));
    }

    // A refused write-off of the first vendor is reported and leaves no
    // payment; the second vendor is paid. A vendor whose rows add up to 0
    // gets no payment at all.
    void refusedVendor()
    {
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20));
        addDocument(QStringLiteral("V02"), QStringLiteral("D3"), "50", QDate(2026, 3, 5));
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01"), QStringLiteral("V02")}));
        list.SelectAll(true);
        // Someone settled D1 meanwhile.
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET iRAmount_f = ?, iRAmount = ? WHERE cVouchID = 'D1'"),
                     {mv("10"), mv("10")});
        // A made-up row for V03. It is added once with +30 and once with -30, so V03's rows add up
        // to zero.
        PayRow zero;
        zero.dwCode = QStringLiteral("V03");
        zero.type = QStringLiteral("P0");
        zero.vouchId = QStringLiteral("X");
        zero.pay = m("30");
        list.rows << zero;
        zero.pay = m("-30");
        list.rows << zero;
        const QVector<PayBillRow> rows = bills(list);
        // Only V01 and V02 get bills: V03's rows sum to zero, so its made-up document X never
        // reaches a write-off.
        QCOMPARE(rows.size(), 2);
        KdBillNo billNo(db());
        const QVector<PayBillOutcome> out = GeneratePayments(
            ctx(), billNo, heldCond({QStringLiteral("V01"), QStringLiteral("V02"), QStringLiteral("V03")}), rows, list);
        QCOMPARE(out[0].dwCode, QStringLiteral("V01"));
        QVERIFY(out[0].number.isEmpty());
        // Writing off 100 against an open amount of 10 is refused. V01's outcome has no number,
        // and no payment row is written for it.
        QCOMPARE(out[0].message, QStringLiteral("核销金额超过单据余额，不能记账。"));
        // V02's payment still goes through, even though V01's was refused before it.
        QVERIFY(!out[1].number.isEmpty());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE cDwCode = 'V01'")).toInt(), 0);
        QCOMPARE(openOf(QStringLiteral("D3")), Money());
        // Puts D1's open amount back to its full amount before cleanup runs checkLedgerBalances.
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET iRAmount_f = iAmount_f, iRAmount = iAmount WHERE cVouchID = 'D1'"));
    }

    // An opening invoice of 1,000 kept apart as 830 and a tax item of 170:
    // paying the tax item closes it, by document in a write-off as by
    // payment selection, and leaves the amount item whole; the undo gives
    // everything back.
    void taxItemPaid_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("written off by document") << false;
        QTest::newRow("payment selection") << true;
    }
    void taxItemPaid()
    {
        QFETCH(bool, selected);
        // Starts from empty purchase invoice tables, so the snapshot below holds only this
        // invoice.
        db().Execute(QStringLiteral("DELETE FROM PurBillVouchs"));
        db().Execute(QStringLiteral("DELETE FROM PurBillVouch"));
        insertPurInvoice(db(), 1, QStringLiteral("E1"), QDate(2026, 1, 1), 17);
        // The invoice has one line, id 2, for 1,000. The ledger rows below point to it through
        // iBVid 2.
        insertPurLine(db(), 2, 1, {.amount_f = m("1000"), .amount = m("1000")});
        // Two opening rows for E1 in period 0: the amount item (iFlag 0) of 830 and the tax item
        // (iFlag 1) of 170. 830 + 170 = 1,000.
        for (const auto &[flag, amount] : {std::pair{0, "830"}, std::pair{1, "170"}})
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate,"
                                        " cDwCode, cInvCode, iBVid, cexch_name, iExchRate, iCAmount, iCAmount_f, cFlag,"
                                        " cProcStyle, cCancelNo, iFlag, cCoVouchType, cCoVouchID, cSign)"
                                        " VALUES (0, '01', 'E1', ?, ?, 'V01', 'I1', 2, '人民币', 1, ?, ?, 'AP', '01',"
                                        " 'JZ01E1', ?, '01', 'E1', 'Z')"),
                         {QDate(2026, 1, 1), QDate(2026, 1, 1), mv(amount), mv(amount), flag});
        const QStringList tables{QStringLiteral("Ap_Detail"), QStringLiteral("PurBillVouchs")};
        // The state before the payment. The undo at the end must bring both tables back to exactly
        // this.
        const QStringList before = tableSnapshot(db(), tables);
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01")}));
        QCOMPARE(list.rows.size(), 2);
        // Both rows share date, type and number, so the tax row is picked by its iFlag rather than
        // by its position.
        const int tax = list.rows[0].iFlag == 1 ? 0 : 1;
        QCOMPARE(list.rows[tax].balance, m("170"));
        if (selected) {
            // Only the tax row gets a payment, 170. The amount row's payment is left untouched.
            QVERIFY(list.ValidateCell(tax, false, QStringLiteral("170")).isEmpty());
            KdBillNo billNo(db());
            const QVector<PayBillOutcome> out = GeneratePayments(ctx(), billNo, heldCond({QStringLiteral("V01")}), bills(list), list);
            QCOMPARE(out.size(), 1);
            QVERIFY2(!out[0].number.isEmpty(), qPrintable(out[0].message));
        } else {
            insertPayment(db(), QStringLiteral("F1"), "170", QDate(2026, 3, 27));
            // The same payment made by hand: a write-off of payment F1 against E1's tax item
            // (iFlag 1) for 170.
            cLsCancel o = paymentWriteOff(QStringLiteral("F1"), QDate(2026, 3, 27));
            Vouch &v = o.Vouchs.Add(QStringLiteral("E1"));
            v.cVouchType = QStringLiteral("01");
            v.cVouchCode = QStringLiteral("E1");
            v.dVouchDate = QDate(2026, 1, 1);
            v.iFlag = 1;
            v.iCancelAmount = v.iCancelAmount_f = m("170");
            QVERIFY2(!PostCancel(ctx(), o, false).isEmpty(), qPrintable(ctx().messages.lastText()));
        }
        list.FillVouch(ctx(), cond({QStringLiteral("V01")}));
        // Either way the tax item is closed and the amount item is still offered at its full 830.
        QCOMPARE(listed(list), QStringList{"V01 E1 830.00"});
        QCOMPARE(list.rows[0].iFlag, 0);
        checkLedgerBalances(db());
        // Takes the highest 9P write-off number, which is the write-off just made on either path,
        // and undoes it.
        const QString cancelNo = db().Scalar(QStringLiteral("SELECT MAX(cCancelNo) FROM Ap_Detail"
                                                            " WHERE cProcStyle = '9P'"))
                                     .toString();
        QVERIFY2(UndoProcess(ctx(), QStringLiteral("9P"), cancelNo), qPrintable(ctx().messages.lastText()));
        QCOMPARE(tableSnapshot(db(), tables), before);
    }

    // Invoices paid by selection, the first in part: its lines are settled
    // in order, each cut books a ledger row of its own in that order before
    // the payment's row, a line cut takes the payment date as its in-stock
    // date, and the line left alone keeps its balance and none.
    void invoiceLinesPaid()
    {
        db().Execute(QStringLiteral("DELETE FROM PurBillVouchs"));
        db().Execute(QStringLiteral("DELETE FROM PurBillVouch"));
        insertPurInvoice(db(), 1, QStringLiteral("E1"), QDate(2026, 3, 1), 0);
        insertPurLine(db(), 11, 1, {.amount_f = m("100"), .amount = m("100")});
        insertPurLine(db(), 12, 1, {.invCode = QStringLiteral("I2"), .amount_f = m("50"), .amount = m("50")});
        insertPurLine(db(), 13, 1, {.amount_f = m("30"), .amount = m("30")});
        insertPurInvoice(db(), 2, QStringLiteral("E2"), QDate(2026, 3, 2), 0);
        insertPurLine(db(), 21, 2, {.amount_f = m("40"), .amount = m("40")});
        for (const QString &code : {QStringLiteral("E1"), QStringLiteral("E2")})
            QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), code, true), QStringLiteral("JZ01") + code);
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01")}));
        QCOMPARE(listed(list), (QStringList{"V01 E1 180.00", "V01 E2 40.00"}));
        // 120 of E1's 180 is paid, and all of E2's 40.
        QVERIFY(list.ValidateCell(0, false, QStringLiteral("120")).isEmpty());
        QVERIFY(list.ValidateCell(1, false, QStringLiteral("40")).isEmpty());
        KdBillNo billNo(db());
        const QVector<PayBillOutcome> out = GeneratePayments(ctx(), billNo, heldCond({QStringLiteral("V01")}), bills(list), list);
        QCOMPARE(out.size(), 1);
        QVERIFY2(!out[0].number.isEmpty(), qPrintable(out[0].message));

        QStringList lines;
        for (KdReader r = db().Query(QStringLiteral("SELECT ID, iOriTotal, iTotal, dInDate FROM PurBillVouchs ORDER BY ID"));
             r.Next();)
            lines << r.Text(QStringLiteral("ID")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iOriTotal")).toString(2)
                         + QLatin1Char(' ') + r.Amount(QStringLiteral("iTotal")).toString(2) + QLatin1Char(' ')
                         + r.Date(QStringLiteral("dInDate")).toString(Qt::ISODate);
        QCOMPARE(lines, (QStringList{"11 100.00 100.00 2026-03-27", "12 20.00 20.00 2026-03-27", "13 0.00 0.00 ",
                                     "21 40.00 40.00 2026-03-27"}));
        QStringList rows;
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cVouchID, cCoVouchID, cInvCode, iBVid, iDAmount_f,"
                                                    " iCAmount_f, iFlag FROM Ap_Detail WHERE cProcStyle = '9P'"
                                                    " ORDER BY Auto_ID"));
             r.Next();)
            rows << QStringList{r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cVouchID")),
                                r.Text(QStringLiteral("cCoVouchID")), r.Text(QStringLiteral("cInvCode")),
                                r.Text(QStringLiteral("iBVid")), r.Amount(QStringLiteral("iDAmount_f")).toString(2),
                                r.Amount(QStringLiteral("iCAmount_f")).toString(2), r.Text(QStringLiteral("iFlag"))}
                        .join(QLatin1Char(' '));
        const QString paid = out[0].number;
        // One debit row per line cut, in the order of the cuts: 100, 20, 40. After them comes the
        // payment's own row, with credit 120 + 40 = 160, iFlag 6, and no inventory code or line.
        QCOMPARE(rows, (QStringList{"49 " + paid + " E1 I1 11 100.00 0.00 0", "49 " + paid + " E1 I2 12 20.00 0.00 0",
                                    "49 " + paid + " E2 I1 21 40.00 0.00 0", "49 " + paid + ' ' + paid + "   0.00 160.00 6"}));
        checkLedgerBalances(db());
        // The purchase tables are emptied again; init does not clear them.
        db().Execute(QStringLiteral("DELETE FROM PurBillVouchs"));
        db().Execute(QStringLiteral("DELETE FROM PurBillVouch"));
    }

    // Another session posting, or saving a settlement, for a moment:
    // payment selection and the settlement save wait for it, then book.
    void waitsForBusyLock_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("selection");
        QTest::newRow("selection beside a posting") << TaskLock::Posting << true;
        QTest::newRow("selection beside a settlement save") << TaskLock::SettleSaving << true;
        QTest::newRow("two settlement saves") << TaskLock::SettleSaving << false;
    }
    void waitsForBusyLock()
    {
        QFETCH(QString, lock);
        QFETCH(bool, selection);
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20));
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01")}));
        list.SelectAll(true);
        const clsSelectPay held = heldCond({QStringLiteral("V01")});
        HelperProcesses other;
        // Starts one helper process that takes the named lock in its own session and holds it for
        // a moment.
        QVERIFY(other.start(1, {m_store.systemConnectString(), m_account, QStringLiteral("hold"), lock,
                                QStringLiteral("1500")}));
        other.go();
        // Waits for "holding", so the lock is surely taken before the save starts.
        QCOMPARE(HelperProcesses::readLine(other.at(0)), QStringLiteral("holding"));
        // A wait long enough to outlast the helper's hold, so that the save waits instead of being
        // refused.
        ctx().postingLockWaitMs = 60000;
        KdBillNo billNo(db());
        QString number, message;
        if (selection) {
            const QVector<PayBillOutcome> out = GeneratePayments(ctx(), billNo, held, bills(list), list);
            number = out.value(0).number;
            message = out.value(0).message;
        } else {
            const JsdSaveResult saved = SaveJsd(ctx(), billNo, payment());
            number = saved.number;
            message = saved.message;
        }
        // Reset so that no later test waits on a busy lock.
        ctx().postingLockWaitMs = 0;
        QVERIFY2(!number.isEmpty(), qPrintable(message));
        // Only the selection writes off D1. The settlement save books a payment of 100 without
        // touching D1.
        QCOMPARE(openOf(QStringLiteral("D1")), selection ? Money() : m("100"));
        // The helper has nothing left to report.
        QCOMPARE(other.collectAll(), QStringList());
    }

    // The posting lock taken again inside its holder (the write-off inside
    // payment selection's transaction) stays held until the holder lets go.
    void innerTakerKeepsLock()
    {
        NamedTaskLock outer(ctx(), TaskLock::Posting);
        QVERIFY(outer.granted());
        {
            // Taken again by the same session inside the outer lock. It is granted, and it
            // releases on leaving the block.
            NamedTaskLock inner(ctx(), TaskLock::Posting);
            QVERIFY(inner.granted());
        }
        // The inner lock's release did not free the lock: session B is still refused. The
        // temporary lock is released at the end of the statement.
        QVERIFY(!NamedTaskLock(m_b->ctx, TaskLock::Posting).granted());
        outer.release();
        // Once the outer holder lets go, session B gets the lock.
        QVERIFY(NamedTaskLock(m_b->ctx, TaskLock::Posting).granted());
    }

    // A vendor whose lock the selection does not hold (freed, or another
    // session's) gets no payment.
    void vendorNotHeld()
    {
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20));
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01")}));
        list.SelectAll(true);
        KdBillNo billNo(db());
        const QString refusal = PaySelText::VendorNotHeld.arg(QStringLiteral("V01"));
        // No lock was taken (plain cond()), so the payment is refused with VendorNotHeld naming
        // V01.
        QCOMPARE(GeneratePayments(ctx(), billNo, cond({QStringLiteral("V01")}), bills(list), list).value(0).message,
                 refusal);
        JsdLocks others(QStringLiteral("AP"));
        QVERIFY(others.LockCust(m_b->ctx, QStringLiteral("V01"), false));
        // With B holding V01, the refusal instead names B's user and task.
        QCOMPARE(GeneratePayments(ctx(), billNo, cond({QStringLiteral("V01")}), bills(list), list).value(0).message,
                 BusyRefusal(JsdCustBusyText(false), QStringLiteral("李四：结算")));
        others.ReleaseAll(m_b->ctx);
        // Neither refusal wrote a payment or touched D1.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 0);
        QCOMPARE(openOf(QStringLiteral("D1")), m("100"));
    }

    // The list was read under the vendor's lock; the session was cleared
    // as dead since: another clerk holds the vendor now, or held it and let
    // go, or nobody took it before the session came back. No payment.
    void vendorLockLostWhileListed_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("held by another") << "hold" << BusyRefusal(JsdCustBusyText(false), QStringLiteral("钱七：结算"));
        QTest::newRow("let go again") << "let go" << PaySelText::VendorNotHeld.arg(QStringLiteral("V01"));
        QTest::newRow("back untouched") << "" << PaySelText::VendorNotHeld.arg(QStringLiteral("V01"));
    }
    void vendorLockLostWhileListed()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, refusal);
        EngineSession silent(m_store.systemConnectString(), m_account, QStringLiteral("赵六"));
        EngineSession other(m_store.systemConnectString(), m_account, QStringLiteral("钱七"));
        silent.values.iYear = other.values.iYear = 2026;
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20));
        JsdLocks selection(QStringLiteral("AP")), others(QStringLiteral("AP"));
        // The silent session holds V01 through `selection` and reads the list under that lock.
        QVERIFY(selection.LockCust(silent.ctx, QStringLiteral("V01"), false));
        SelectPayList list;
        list.FillVouch(silent.ctx, cond({QStringLiteral("V01")}));
        list.SelectAll(true);
        if (meanwhile.isEmpty()) {
            // The session is cleared as dead and comes back before anyone takes V01.
            clearAsDeadAndReturn(silent, other);
        } else {
            // The session is cleared as dead. The other clerk takes V01, perhaps lets go of it,
            // and then the silent session beats again.
            clearAsDead(silent, other);
            QVERIFY(others.LockCust(other.ctx, QStringLiteral("V01"), false));
            if (meanwhile == QLatin1String("let go"))
                others.ReleaseAll(other.ctx);
            beatAgain(silent);
        }
        KdBillNo billNo(silent.account);
        // Paying with plain cond() checks the vendor lock itself: the silent session's lock row
        // went with the clearing.
        QCOMPARE(GeneratePayments(silent.ctx, billNo, cond({QStringLiteral("V01")}), bills(list), list).value(0).message,
                 refusal);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 0);
        QCOMPARE(openOf(QStringLiteral("D1")), m("100"));
        // Frees the other clerk's lock in the "hold" case. The release must use the session that
        // took the lock.
        others.ReleaseAll(other.ctx);
    }

    // The vendor's lock is asked for under the posting lock, inside the
    // payment's transaction: one lost while the payment waited for the
    // posting lock (its row cleared with the session, and taken by
    // another clerk) is found lost.
    void vendorLockLostWhileWaiting()
    {
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20));
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01")}));
        list.SelectAll(true);
        const clsSelectPay held = heldCond({QStringLiteral("V01")});
        KdBillNo billNo(db());
        QString message;
        // Lets the payment wait on the posting lock that session B holds below.
        ctx().postingLockWaitMs = 10000;
        {
            NamedTaskLock posting(m_b->ctx, TaskLock::Posting);
            QVERIFY(posting.granted());
            // The payment runs on its own thread and blocks on the posting lock. `message` is read
            // only after join().
            std::thread paying([&] { message = GeneratePayments(ctx(), billNo, held, bills(list), list).value(0).message; });
            // Gives the thread time to reach the wait. The result does not depend on this: the
            // vendor lock is only checked under the posting lock, which is still held.
            QThread::msleep(600);
            // Deletes session A's vendor lock row, as clearing a dead session would.
            m_b->account.Execute(QStringLiteral("DELETE FROM LockVouch WHERE cVouchType = '91' AND ID = 'V01'"));
            JsdLocks others(QStringLiteral("AP"));
            QVERIFY(others.LockCust(m_b->ctx, QStringLiteral("V01"), false));
            // The payment now gets the posting lock and finds V01 held by B.
            posting.release();
            paying.join();
            others.ReleaseAll(m_b->ctx);
        }
        ctx().postingLockWaitMs = 0;
        // The refusal names B, which took V01 while the payment waited.
        QCOMPARE(message, BusyRefusal(JsdCustBusyText(false), QStringLiteral("李四：结算")));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 0);
        QCOMPARE(openOf(QStringLiteral("D1")), m("100"));
    }

    // What the conditions, the list and the payment dialog refuse, the
    // engine refuses too, with the same words, and writes nothing.
    void engineRefusals_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("payment of -100") << "amount" << "-100" << PaySelText::NothingToPay;
        QTest::newRow("payment unlike its rows") << "amount" << "90" << PaySelText::NothingToPay;
        QTest::newRow("date before the year") << "date" << "2025-12-31" << "付款日期应在本会计年度[2026]内！";
        QTest::newRow("date after the business date") << "date" << "2026-03-28"
                                                      << "付款日期不能大于当前业务日期[2026-03-27]！";
        QTest::newRow("date in a month closed since the session began") << "closed" << "2026-02-10"
                                                                        << "付款日期应大于最大结账月[期间2]！";
        QTest::newRow("rate -1") << "usd" << "-1" << kJsdRateRefused;
        QTest::newRow("rate nan") << "usd" << "nan" << kJsdRateRefused;
        QTest::newRow("rate inf") << "usd" << "inf" << kJsdRateRefused;
        QTest::newRow("rate 1e300 multiplied") << "usd" << "1e300" << kJsdAmountOutOfRange;
        QTest::newRow("rate of 20 digits divided") << "jpy" << "12345678901234567890" << kJsdAmountOutOfRange;
        QTest::newRow("unknown currency") << "currency" << "火星币" << "此币种不合法，请重新输入。";
        QTest::newRow("another vendor's document") << "document" << "D3" << PaySelText::NotVendorsDocument.arg(QStringLiteral("D3"), QStringLiteral("V01"));
        QTest::newRow("negative payment of a row") << "row" << "-10" << PaySelText::PayNegative;
        QTest::newRow("unknown settle style") << "style" << "9" << "此结算方式不合法，请重新输入。";
        QTest::newRow("unknown subject") << "subject" << "9999" << "科目非法！";
    }
    void engineRefusals()
    {
        QFETCH(QString, what);
        QFETCH(QString, value);
        QFETCH(QString, message);
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 3, 20));
        addDocument(QStringLiteral("V02"), QStringLiteral("D3"), "50", QDate(2026, 3, 5));
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01"), QStringLiteral("V02")}));
        list.SelectAll(true);
        // Only V01 is held, and only V01's bill is passed to GeneratePayments below.
        clsSelectPay c = heldCond({QStringLiteral("V01")});
        for (PayRow &r : list.rows) {
            // The "document" case moves D3's row over to V01, so V01's payment includes a document
            // of another vendor.
            if (what == QLatin1String("document") && r.vouchId == value)
                r.dwCode = QStringLiteral("V01");
            if (what == QLatin1String("row") && r.vouchId == QLatin1String("D1"))
                r.pay = Money::fromString(value);
        }
        QVector<PayBillRow> rows;
        for (const PayBillRow &b : bills(list))
            if (b.payment.dwCode == QLatin1String("V01"))
                rows << b;
        QCOMPARE(rows.size(), 1);
        if (what == QLatin1String("amount"))
            rows[0].payment.amount = Money::fromString(value);
        else if (what == QLatin1String("date"))
            c.dPayDate = QDate::fromString(value, Qt::ISODate);
        else if (what == QLatin1String("closed")) {
            // another user's close: this session's own values still say open
            db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (1, 1), (2, 1)"));
            c.dPayDate = QDate::fromString(value, Qt::ISODate);
        }
        else if (what == QLatin1String("usd") || what == QLatin1String("jpy") || what == QLatin1String("currency")) {
            // 美元 multiplies by its rate, and 日元 divides by it. An unknown currency is given rate
            // 1, so only its name can be refused.
            c.cExchname = what == QLatin1String("usd") ? QStringLiteral("美元")
                        : what == QLatin1String("jpy") ? QStringLiteral("日元") : value;
            c.iexchrate = what == QLatin1String("currency") ? 1 : value.toDouble();
        } else if (what == QLatin1String("style"))
            rows[0].ssCode = value;
        else if (what == QLatin1String("subject"))
            rows[0].code = value;
        KdBillNo billNo(db());
        // Each case gets its own message, and nothing may be written: no payment row, and D1 and
        // D3 still fully open.
        QCOMPARE(GeneratePayments(ctx(), billNo, c, rows, list).value(0).message, message);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 0);
        QCOMPARE(openOf(QStringLiteral("D1")), m("100"));
        QCOMPARE(openOf(QStringLiteral("D3")), m("50"));
    }

    // Another user closes February while this user's payment of February
    // waits for the locks: refused under them, nothing written.
    void closedWhilePaying()
    {
        addDocument(QStringLiteral("V01"), QStringLiteral("D1"), "100", QDate(2026, 2, 5));
        SelectPayList list;
        list.FillVouch(ctx(), cond({QStringLiteral("V01")}));
        list.SelectAll(true);
        clsSelectPay c = heldCond({QStringLiteral("V01")});
        // A payment dated February, against a document of 5 February.
        c.dPayDate = c.dVouchDate = QDate(2026, 2, 10);
        // January and February start open.
        db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (1, 0), (2, 0)"));
        KdBillNo billNo(db());
        QString message;
        // Session B closes period 2 of AP while the payment runs under its locks. The payment is
        // refused with PeriodClosed.
        closeWhileSaving(m_b->ctx, ctx(), QStringLiteral("AP"), 2,
                         [&] { message = GeneratePayments(ctx(), billNo, c, bills(list), list).value(0).message; });
        QCOMPARE(message, PostText::PeriodClosed);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 0);
        QCOMPARE(openOf(QStringLiteral("D1")), m("100"));
    }

    // A full disk under the settlement save is told as such, not as "try
    // later"; with room again the same save goes through.
    void fullDiskSave()
    {
        // The disk is filled under an SQLite account file, which cannot be done to a PostgreSQL
        // server's files.
        if (TestStore::engine() == SqlEngine::PostgreSQL)
            QSKIP("the disk is filled under an SQLite account file; a PostgreSQL server's files are out of a test's reach");
        SmallDisk disk(96);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        // The account database file is placed on the small disk, so filling the disk blocks its
        // writes.
        const QString account = m_store.systemConnectString() + QStringLiteral(";Database=%1/full.db").arg(disk.path());
        createEngineStore(m_store.systemConnectString(), account);
        EngineSession full(m_store.systemConnectString(), account, QStringLiteral("王五"));
        full.values.iYear = 2026;
        // The local currency and the login date are set to match payment(), which this fresh
        // session would not otherwise match.
        full.values.cLocalExchName = QStringLiteral("人民币");
        full.values.dLoginDate = QDate(2026, 3, 27);
        // what the payment names, so that only the disk can refuse it
        full.account.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName) VALUES ('V01', '甲公司')"));
        full.account.Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"));
        KdBillNo billNo(full.account);
        // Fills the disk only after the vendor and settle style are written, so only the payment's
        // own writes meet the full disk.
        QVERIFY(disk.fill());
        JsdSaveResult saved = SaveJsd(full.ctx, billNo, payment());
        QVERIFY(!saved.ok);
        // The message starts with the disk-full text rather than a "try later" text.
        QVERIFY2(saved.message.startsWith(QStringLiteral("磁盘已满")), qPrintable(saved.message));
        disk.unfill();
        // The same request, with the same bill number source, goes through once there is room
        // again, and one payment row is written.
        saved = SaveJsd(full.ctx, billNo, payment());
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QCOMPARE(full.account.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 1);
    }

    void settleStyles()
    {
        int row = -1;
        // The first row has style "1" and the second only a blank. The blank is refused as empty.
        QCOMPARE(CheckSettleStyles({{{}, QStringLiteral("1"), {}, {}}, {{}, QStringLiteral(" "), {}, {}}}, &row),
                 QStringLiteral("结算方式不能为空！"));
        // The failing row is reported by its index: 1 is the second row.
        QCOMPARE(row, 1);
    }
};

QTEST_GUILESS_MAIN(TestPaySelect)
#include "tst_db_payselect.moc"
