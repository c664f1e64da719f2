#include "subjectledgerfixture.h"

#include "kit/zzledger.h"
#include "reports/bookprint.h"
#include "reports/ledgerbook.h"
#include "reports/subjectdetail.h"

// Three-column ledgers as books on the account: which ledgers a run finds,
// the book options behind the printed widths, a ledger's pages, and the
// general ledger's own balances and print settings.
class TestBookPrint : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    EngineContext &ctx() { return m_sides.of(QStringLiteral("AP")); }

    void insertGlLine(int period, const char *vendor, const char *debit, const char *credit, bool posted,
                      int number)
    {
        m_sides.db().Execute(
            QStringLiteral("INSERT INTO GL_accvouch (iperiod, csign, ino_id, inid, ccode, csup_id, md, mc, ibook)"
                           " VALUES (?, '记', ?, 2, '220201', ?, ?, ?, ?)"),
            {period, number, QLatin1String(vendor), mv(debit), mv(credit), posted});
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("bookprint"));
        KdDatabase &db = m_sides.db();
        insertReportArchives(db);
        insertSubjects(db);
        insertVoucherHead(db, "AP1", 1, 5, "2026-01-20");
        insertVoucherHead(db, "AP2", 2, 12, "2026-02-10");
        insertVoucherHead(db, "AP3", 3, 20, "2026-03-05");
        const SubjRow rows[] = {
            {"V01", "220201", 0, "0", "500"},
            {"V01", "220201", 1, "0", "300", "人民币", "0", 0, "AP1"},
            {"V01", "220201", 2, "200", "0", "人民币", "0", 0, "AP2"},
            {"V02", "220201", 1, "0", "70", "人民币", "0", 0, "AP1"},
            {"V03", "220202", 3, "0", "90", "人民币", "0", 0, "AP3"},
        };
        for (const SubjRow &row : rows)
            insertSubjRow(db, row);
    }

    // A parent subject finds the counterparties of its branch; the bounds
    // and the last month narrow them.
    void counterparties_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("lastMonth");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("leaf") << u"220201"_qs << QString() << QString() << 12 << QStringList{u"V01"_qs, u"V02"_qs};
        QTest::newRow("parent") << u"2202"_qs << QString() << QString() << 12
                                << QStringList{u"V01"_qs, u"V02"_qs, u"V03"_qs};
        QTest::newRow("bounds") << u"2202"_qs << u"V02"_qs << u"V03"_qs << 12 << QStringList{u"V02"_qs, u"V03"_qs};
        QTest::newRow("to month 2") << u"2202"_qs << QString() << QString() << 2 << QStringList{u"V01"_qs, u"V02"_qs};
    }
    void counterparties()
    {
        QFETCH(QString, subject);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, lastMonth);
        QFETCH(QStringList, found);
        QCOMPARE(BookPrint::Counterparties(ctx(), false, subject, from, to, lastMonth), found);
    }

    // Rows on vouchers from the first month on, by the voucher's period: every
    // fixture row is of business period 1, V01's second voucher of month 2.
    void hasPostedRows()
    {
        QVERIFY(BookPrint::HasPostedRows(ctx(), false, u"220201"_qs, u"V01"_qs, 1));
        QVERIFY(BookPrint::HasPostedRows(ctx(), false, u"220201"_qs, u"V01"_qs, 2));
        QVERIFY(!BookPrint::HasPostedRows(ctx(), false, u"220201"_qs, u"V01"_qs, 3));
        QVERIFY(BookPrint::HasPostedRows(ctx(), false, u"2202"_qs, u"V03"_qs, 1));
        QVERIFY(!BookPrint::HasPostedRows(ctx(), false, u"220202"_qs, u"V01"_qs, 1));
        QVERIFY(!BookPrint::HasPostedRows(ctx(), true, u"220201"_qs, u"V01"_qs, 1));
    }

    // The account's book options set the printed widths: 12 amount digits
    // give amount columns of 1080.
    void bookOptionsSetWidths()
    {
        ZzBookOptions options;
        options.iAmountDigits = 12;
        options.iDigestChars = 10;
        options.iQtyDigits = 8;
        options.iPageRowsAmount = 5;
        ZzLedger::SaveBookOptions(ctx().db, options);
        const ZzBookOptions read = BookOptions(ctx());
        QCOMPARE(read.iPageRowsAmount, 5);
        const LedgerBook::Layout l = LedgerBook::InitZbPrnGrid(read, false, 2026, u"金额式"_qs);
        QCOMPARE(l.widths[SubjectDetailCol::Debit], 1080);
        QCOMPARE(l.widths[SubjectDetailCol::Digest], 1800);
        QCOMPARE(l.bands[2].caption, u"供应商"_qs);
        options.iPageRowsAmount = 30;
        ZzLedger::SaveBookOptions(ctx().db, options);
    }

    // A ledger shorter than a page prints only when the last page is asked
    // for; a longer one fills whole pages and carries its sums over.
    void ledgerPages()
    {
        const BookPrint::Ledger cut =
            BookPrint::BuildLedger(ctx(), false, u"220201"_qs, u"V01"_qs, 1, 12, 1, 30, false, false);
        QVERIFY(!cut.rows.isEmpty());
        QVERIFY(cut.plan.empty());
        QVERIFY(cut.plan.lastPageCut);
        const BookPrint::Ledger whole =
            BookPrint::BuildLedger(ctx(), false, u"220201"_qs, u"V01"_qs, 1, 12, 1, 30, false, true);
        QCOMPARE(whole.plan.endRow, int(whole.rows.size()));
        QCOMPARE(whole.plan.startPage, 1);

        const BookPrint::Ledger paged =
            BookPrint::BuildLedger(ctx(), false, u"220201"_qs, u"V01"_qs, 1, 12, 1, 3, false, true);
        QCOMPARE(paged.rows.at(2).value(SubjectDetailCol::Digest), u"过次页"_qs);
        QCOMPARE(paged.rows.at(3).value(SubjectDetailCol::Digest), u"承前页"_qs);
        // Continuous books start at the page of the first voucher of month 2.
        const BookPrint::Ledger continuous =
            BookPrint::BuildLedger(ctx(), false, u"220201"_qs, u"V01"_qs, 1, 12, 2, 3, true, true);
        QVERIFY(continuous.plan.startPage > 1);
        QCOMPARE(continuous.plan.firstRow, (continuous.plan.startPage - 1) * 3);
    }

    // The general ledger's balance of a subject and vendor: the year's
    // opening, earlier months, the month itself; unposted lines on request.
    void subjectBalance()
    {
        KdDatabase &db = m_sides.db();
        db.Execute(QStringLiteral("INSERT INTO GL_accass (ccode, csup_id, iperiod, mb, mb_f, nb_s) VALUES"
                                  " ('220201', 'V05', 1, ?, ?, 0)"),
                   {mv("-100"), mv("0")});
        insertGlLine(1, "V05", "0", "40", true, 31);
        insertGlLine(2, "V05", "30", "0", true, 32);
        insertGlLine(2, "V05", "0", "5", false, 33);
        const ZzBalance posted = ZzLedger::SubjBalance(db, false, u"2202"_qs, 2, u"V05"_qs, true, false);
        QCOMPARE(posted.cBeginDir, u"贷"_qs);
        QCOMPARE(posted.mBegin, m("140"));
        QCOMPARE(posted.mDebit, m("30"));
        QCOMPARE(posted.mEnd, m("-110"));
        QCOMPARE(posted.mYearCredit, m("40"));
        QCOMPARE(posted.signedOpening(1), m("-140"));
        const ZzBalance all = ZzLedger::SubjBalance(db, false, u"220201"_qs, 2, u"V05"_qs, false, true);
        QCOMPARE(all.mCredit, m("5"));
        QCOMPARE(all.mEnd, m("-115"));
        QCOMPARE(all.mYearCredit, Money());
    }

    // A template's print setting reads back as stored; none reads as six
    // empty texts.
    void printSettings()
    {
        KdDatabase &db = m_sides.db();
        QCOMPARE(ZzLedger::GetPrnSet(db, u"GLVeMxzJe"_qs), QStringList(6, QString()));
        const QStringList setting{u"9"_qs, u"True"_qs, u"20"_qs, u"15"_qs, u"20"_qs, u"15"_qs};
        ZzLedger::SavePrnSet(db, u"GLVeMxzJe"_qs, setting);
        ZzLedger::SavePrnSet(db, u"GLVeMxzJe"_qs, setting);
        QCOMPARE(ZzLedger::GetPrnSet(db, u"GLVeMxzJe"_qs), setting);
    }
};

QELMAR_TEST_MAIN(TestBookPrint)
#include "tst_db_bookprint.moc"
