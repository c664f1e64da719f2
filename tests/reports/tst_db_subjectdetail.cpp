#include "subjectledgerfixture.h"

#include "reports/multicolumn.h"
#include "reports/subjectdetail.h"

// Subject detail ledgers from vouchers: the opening brought into the
// months, a line per voucher, month and year lines, group and grand
// totals, the voucher number and key.
namespace {

SubjQuery byVendor()
{
    SubjQuery q;
    q.icx = 2;
    q.FLTable = q.MXTable = QStringLiteral("Vendor");
    q.FLCode = q.MXCode = QStringLiteral("cVenCode");
    q.FLName = q.MXName = QStringLiteral("cVenAbbName");
    q.StrFLXM = q.StrCXXM = q.StrMXXM = QStringLiteral("cDwCode");
    q.IntMonth1 = 2;
    q.IntMonth2 = 12;
    return q;
}

SubjQuery bySubject()
{
    SubjQuery q = byVendor();
    q.icx = 0;
    q.FLTable = QStringLiteral("Code");
    q.FLCode = q.StrFLXM = q.StrCXXM = QStringLiteral("cCode");
    q.FLName = QStringLiteral("ccode_name");
    return q;
}

} // namespace

class TestSubjectDetail : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KeptRows single(const SubjQuery &q, const QString &vendor)
    {
        KeptRows kept;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        ctx.messages.takeAll();
        if (!SubjectDetail::FillKmMxGrid(ctx, q, vendor, u"220201"_qs, kept))
            qWarning() << messageTexts(ctx);
        return kept;
    }

    // Cell 8 of each line, and a figure cell beside it.
    static QStringList digests(const KeptRows &kept, int cell = -1)
    {
        QStringList out;
        for (const QStringList &row : kept.rows)
            out << (cell < 0 ? row.value(SubjectDetailCol::Digest)
                             : row.value(SubjectDetailCol::Digest) + QLatin1Char(' ') + row.value(cell));
        return out;
    }
    static QString balance(const QStringList &row)
    {
        return row.value(SubjectDetailCol::Direction) + QLatin1Char(' ') + row.value(SubjectDetailCol::Balance);
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("subjdetail"));
        KdDatabase &db = m_sides.db();
        insertReportArchives(db);
        insertSubjects(db);
        insertVoucherHead(db, "AP1", 1, 5, "2026-01-20");
        insertVoucherHead(db, "AP2", 2, 12, "2026-02-10");
        insertVoucherHead(db, "AP3", 2, 13, "2026-02-25", false);
        insertVoucherHead(db, "AP4", 3, 20, "2026-03-05");
        insertVoucherHead(db, "AP5", 2, 14, "2026-02-26");
        insertVoucherHead(db, "AP6", 2, 15, "2026-02-27");
        const SubjRow rows[] = {
            {"V01", "220201", 0, "0", "500"},
            {"V01", "220201", 1, "0", "100", "人民币", "0", 0, "AP1"},
            {"V01", "220201", 2, "200", "0", "人民币", "0", 0, "AP2"},
            {"V01", "220201", 2, "0", "50", "人民币", "0", 0, "AP3"},
            {"V01", "220201", 3, "0", "28", "美元", "4", 0, "AP4", 7},
            {"V02", "220202", 2, "0", "80", "人民币", "0", 0, "AP5"},
            // V03: level before February, but moved in January.
            {"V03", "220201", 1, "40", "0", "人民币", "0", 0, "AP1"},
            {"V03", "220201", 1, "0", "40", "人民币", "0", 0, "AP1"},
            {"V03", "220201", 2, "10", "0", "人民币", "0", 0, "AP6"},
            // Not posted: no voucher line.
            {"V01", "220201", 2, "0", "999", "人民币", "0", 0, "NOVOUCHER"},
        };
        for (const SubjRow &row : rows)
            insertSubjRow(db, row);
    }

    // One vendor on one subject: opening, a line per voucher, a month and
    // a year line per month; the year counts the months before the range.
    void singleLedger()
    {
        const KeptRows kept = single(byVendor(), u"V01"_qs);
        QCOMPARE(digests(kept), (QStringList{u"期初余额"_qs, QString(), QString(), u"当前合计"_qs, u"当前累计"_qs,
                                             QString(), u"当前合计"_qs, u"当前累计"_qs}));
        const QStringList opening = kept.rows.at(0);
        QCOMPARE(opening.size(), 21);
        QCOMPARE(opening.mid(SubjectDetailCol::Code2, 2), (QStringList{u"V01"_qs, u"甲"_qs}));
        QCOMPARE(balance(opening), u"贷 600.00"_qs);
        QCOMPARE(opening.value(SubjectDetailCol::Credit), QString());
        const QStringList voucher = kept.rows.at(1);
        QCOMPARE(voucher.mid(0, 2), (QStringList{u"02"_qs, u"10"_qs}));
        QCOMPARE(voucher.value(SubjectDetailCol::VoucherNo), u"记-0012"_qs);
        QCOMPARE(voucher.value(SubjectDetailCol::VoucherKey), u"AP,2,AP,AP2"_qs);
        QCOMPARE(voucher.value(SubjectDetailCol::Debit), u"200.00"_qs);
        QCOMPARE(voucher.value(SubjectDetailCol::Rate), QString());     // home currency: no rate
        QCOMPARE(balance(voucher), u"贷 400.00"_qs);
        const QStringList february = kept.rows.at(3);
        QCOMPARE(february.value(SubjectDetailCol::Month), u"02"_qs);
        QCOMPARE(february.value(SubjectDetailCol::Debit) + u"/"_qs + february.value(SubjectDetailCol::Credit),
                 u"200.00/50.00"_qs);
        QCOMPARE(balance(february), u"贷 450.00"_qs);
        const QStringList year = kept.rows.at(4);
        QCOMPARE(year.value(SubjectDetailCol::Credit), u"150.00"_qs);
        const QStringList march = kept.rows.at(5);
        QCOMPARE(march.value(SubjectDetailCol::Rate), u"7.00"_qs);
        QCOMPARE(march.value(SubjectDetailCol::CreditFor), u"4.00"_qs);
        QCOMPARE(balance(march), u"贷 478.00"_qs);
        QCOMPARE(kept.rows.at(7).value(SubjectDetailCol::Credit), u"178.00"_qs);
        QCOMPARE(SubjectDetail::ParseVoucherKey(voucher.value(SubjectDetailCol::VoucherKey)).outNoId, u"AP2"_qs);
    }

    // A vendor level before the range still brings the earlier months'
    // debit and credit to its year line.
    void levelOpeningKeepsTheYear()
    {
        const KeptRows kept = single(byVendor(), u"V03"_qs);
        QCOMPARE(digests(kept, SubjectDetailCol::Debit),
                 (QStringList{u" 10.00"_qs, u"当前合计 10.00"_qs, u"当前累计 50.00"_qs}));
        QCOMPARE(kept.rows.at(2).value(SubjectDetailCol::Credit), u"40.00"_qs);
        QCOMPARE(balance(kept.rows.at(2)), u"借 10.00"_qs);
    }

    // The opening line's label, and the month labels by the last closed
    // month (a closed year counts as none closed, as in the other ledgers).
    void labels_data()
    {
        QTest::addColumn<int>("firstMonth");
        QTest::addColumn<int>("startYear");
        QTest::addColumn<int>("closed");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("later month") << 2 << 2025 << 0
                                     << QStringList{u"期初余额"_qs, u"当前合计"_qs, u"当前累计"_qs};
        QTest::newRow("carried") << 1 << 2025 << 0 << QStringList{u"上年结转"_qs, u"当前合计"_qs, u"当前累计"_qs};
        QTest::newRow("first year") << 1 << 2026 << 0 << QStringList{u"期初余额"_qs, u"当前合计"_qs, u"当前累计"_qs};
        QTest::newRow("closed") << 2 << 2025 << 2 << QStringList{u"期初余额"_qs, u"本月合计"_qs, u"本年累计"_qs};
        QTest::newRow("year closed") << 2 << 2025 << 13 << QStringList{u"期初余额"_qs, u"当前合计"_qs, u"当前累计"_qs};
    }
    void labels()
    {
        QFETCH(int, firstMonth);
        QFETCH(int, startYear);
        QFETCH(int, closed);
        QFETCH(QStringList, labels);
        SessionContext &values = m_sides.ap->values;
        values.iAccStartYear = startYear;
        values.iLastClosedPeriod = closed;
        SubjQuery q = byVendor();
        q.IntMonth1 = firstMonth;
        q.IntMonth2 = 2;
        QStringList shown = digests(single(q, u"V01"_qs));
        shown.removeAll(QString());
        QCOMPARE(shown.mid(0, 3), labels);
        values.iAccStartYear = 0;
        values.iLastClosedPeriod = 0;
    }

    // Grouped by subject: a voucher's debit and credit rows, a pair of
    // totals per subject and for the ledger.
    void groupedLedger()
    {
        KeptRows kept;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        QVERIFY(SubjectDetail::FillKmMxGridByDw(ctx, bySubject(), {}, {}, kept));
        const QList<QStringList> totals = kept.where(SubjectDetailCol::Digest, u"合    计"_qs);
        QCOMPARE(totals.size(), 3);
        QCOMPARE(totals.at(0).value(SubjectDetailCol::Code1), u"220201"_qs);
        QCOMPARE(totals.at(0).value(SubjectDetailCol::Debit) + u"/"_qs + totals.at(0).value(SubjectDetailCol::Credit),
                 u"210.00/78.00"_qs);
        QCOMPARE(balance(totals.at(0)), u"贷 468.00"_qs);
        QCOMPARE(balance(totals.at(1)), u"贷 80.00"_qs);
        QCOMPARE(totals.at(2).value(SubjectDetailCol::Code1), QString());
        QCOMPARE(balance(totals.at(2)), u"贷 548.00"_qs);
        const QList<QStringList> cumulative = kept.where(SubjectDetailCol::Digest, u"累    计"_qs);
        QCOMPARE(cumulative.at(0).value(SubjectDetailCol::Debit), u"250.00"_qs);
        QCOMPARE(cumulative.at(0).value(SubjectDetailCol::Credit), u"218.00"_qs);
        // The grouped names are the full names.
        QCOMPARE(kept.rows.at(0).value(SubjectDetailCol::Name2), u"甲公司"_qs);

        // A single line (an opening and nothing after it): no totals.
        SubjQuery april = bySubject();
        april.IntMonth1 = 4;
        KeptRows one;
        QVERIFY(SubjectDetail::FillKmMxGridByDw(ctx, april, {}, u"220202"_qs, one));
        QCOMPARE(digests(one), QStringList{u"期初余额"_qs});
        QCOMPARE(balance(one.rows.at(0)), u"贷 80.00"_qs);
    }

    // Ledger rows whose vendor and voucher are written in another case
    // join the archive's vendor and the voucher's line, in the archive's
    // order of vendors.
    void codesInAnotherCase()
    {
        KdDatabase &db = m_sides.db();
        KdTransaction undone(db);
        insertSubjRow(db, {"v03", "220201", 2, "5", "0", "人民币", "0", 0, "ap6"});
        insertSubjRow(db, {"v02", "220201", 2, "0", "7", "人民币", "0", 0, "AP5"});
        KeptRows kept;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        QVERIFY(SubjectDetail::FillKmMxGridByDw(ctx, bySubject(), {}, u"220201"_qs, kept));
        QStringList vendors;
        for (const QStringList &row : kept.rows)
            if (!row.value(SubjectDetailCol::Code2).isEmpty() && !vendors.contains(row.value(SubjectDetailCol::Code2)))
                vendors << row.value(SubjectDetailCol::Code2);
        QCOMPARE(vendors, (QStringList{u"V01"_qs, u"V02"_qs, u"V03"_qs}));
        QStringList ap6;
        for (const QStringList &row : kept.rows)
            if (row.value(SubjectDetailCol::VoucherKey).compare(u"AP,2,AP,AP6"_qs, Qt::CaseInsensitive) == 0)
                ap6 << row.value(SubjectDetailCol::Code2) + u" "_qs + row.value(SubjectDetailCol::Debit);
        QCOMPARE(ap6, QStringList{u"V03 15.00"_qs});
    }

    // A voucher id with two first lines (spelt in two cases) still makes one
    // line: each ledger row counts once per first line, and the line shows
    // the largest of each first-line column.
    void voucherWithTwoFirstLines()
    {
        KdDatabase &db = m_sides.db();
        KdTransaction undone(db);
        insertVoucherHead(db, "AP7", 2, 31, "2026-02-11");
        db.Execute(QStringLiteral("INSERT INTO GL_accvouch (coutno_id, coutsysname, coutsign, iperiod, csign, ino_id, inid,"
                                  " dbill_date, ccode, ibook) VALUES ('ap7', 'AR', 'AQ', 2, '转', 30, 1, ?, '220201', 1)"),
                   {QDate(2026, 2, 12)});
        insertSubjRow(db, {"V03", "220201", 2, "5", "0", "人民币", "0", 0, "AP7"});
        insertSubjRow(db, {"V03", "220201", 2, "3", "0", "人民币", "0", 0, "ap7"});
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        for (const bool grouped : {false, true}) {
            KeptRows kept;
            QVERIFY(grouped ? SubjectDetail::FillKmMxGridByDw(ctx, bySubject(), {}, u"220201"_qs, kept)
                            : SubjectDetail::FillKmMxGrid(ctx, byVendor(), u"V03"_qs, u"220201"_qs, kept));
            QStringList ap7;
            for (const QStringList &row : kept.rows)
                if (row.value(SubjectDetailCol::VoucherKey).startsWith(u"AR,2,AQ,"_qs))
                    ap7 << QStringList{row.value(SubjectDetailCol::Month), row.value(SubjectDetailCol::Day),
                                       row.value(SubjectDetailCol::Code2), row.value(SubjectDetailCol::VoucherNo),
                                       row.value(SubjectDetailCol::VoucherKey).toUpper(),
                                       row.value(SubjectDetailCol::Debit)}
                               .join(u' ');
            QCOMPARE(ap7, QStringList{u"02 12 V03 转-0031 AR,2,AQ,AP7 16.00"_qs});
        }
    }

    // The multi-column ledger of a vendor under 2202: a column per child
    // subject, the opening brought in, a row per voucher line, a month
    // and a cumulative row.
    void multiColumn_data()
    {
        QTest::addColumn<bool>("amounts");
        QTest::addColumn<bool>("debitSubject");
        QTest::addColumn<QStringList>("column");     // the 220201 cells, row by row
        QTest::newRow("balance, credit subject")
            << false << false
            << QStringList{u"600.00"_qs, u"-200.00"_qs, u"50.00"_qs, u"-150.00"_qs, u"450.00"_qs, u"28.00"_qs,
                           u"28.00"_qs, u"478.00"_qs};
        // The same credit opening on a debit column reads negative.
        QTest::newRow("balance, debit subject")
            << false << true
            << QStringList{u"-600.00"_qs, u"200.00"_qs, u"-50.00"_qs, u"150.00"_qs, u"-450.00"_qs, u"-28.00"_qs,
                           u"-28.00"_qs, u"-478.00"_qs};
        // Amount analysis: no opening cells, a debit line on a credit
        // column leaves it empty; the year before February counts.
        QTest::newRow("amounts, credit subject")
            << true << false
            << QStringList{QString(), QString(), u"50.00"_qs, u"50.00"_qs, u"150.00"_qs, u"28.00"_qs, u"28.00"_qs,
                           u"178.00"_qs};
    }
    void multiColumn()
    {
        QFETCH(bool, amounts);
        QFETCH(bool, debitSubject);
        QFETCH(QStringList, column);
        KdDatabase &db = m_sides.db();
        db.Execute(QStringLiteral("UPDATE code SET bproperty = ? WHERE ccode = '2202'"), {debitSubject});
        MultiColumnLedger ledger(m_sides.of(QStringLiteral("AP")));
        QVERIFY(ledger.GetDlzColumns(2, u"2202"_qs, amounts));
        QCOMPARE(ledger.columnCaptions(), (QStringList{u"应付货款(220201)"_qs, u"应付劳务(220202)"_qs}));
        KeptRows kept;
        QList<bool> green;
        ledger.FillDlzGrid(2, true, 2, 3, u"V01"_qs, kept, green);
        db.Execute(QStringLiteral("UPDATE code SET bproperty = 0 WHERE ccode = '2202'"));
        QCOMPARE(kept.column(DlzCol::First), column);
        const QStringList digests = kept.column(DlzCol::Digest);
        QCOMPARE(digests.first(), u"期初余额"_qs);
        QCOMPARE(kept.rows.first().value(DlzCol::Balance), u"600.00"_qs);
        QCOMPARE(kept.rows.first().value(DlzCol::Direction), u"贷"_qs);
        // The unposted voucher's line: a starred digest, light green.
        const int starred = int(digests.indexOf(QRegularExpression(u"\\*.*"_qs)));
        QVERIFY2(starred > 0, qPrintable(digests.join(u'|')));
        QCOMPARE(green, [&] {
            QList<bool> expected(kept.rows.size(), false);
            expected[starred] = true;
            return expected;
        }());
        const QStringList february = kept.rows.at(3);
        QCOMPARE(february.value(DlzCol::Date), u"2026.02"_qs);
        QCOMPARE(february.value(DlzCol::Debit) + u"/"_qs + february.value(DlzCol::Credit), u"200.00/50.00"_qs);
        QCOMPARE(february.value(DlzCol::Direction) + february.value(DlzCol::Balance), u"贷450.00"_qs);
        QCOMPARE(kept.rows.at(4).value(DlzCol::Credit), u"150.00"_qs);
    }

    // The multi-column ledger stops at a month's end, its months so far kept.
    void multiColumnStops()
    {
        MultiColumnLedger ledger(m_sides.of(QStringLiteral("AP")));
        QVERIFY(ledger.GetDlzColumns(2, u"2202"_qs, true));
        const auto months = [&](int stopAfter) {
            KeptRows kept;
            kept.stopAfter = stopAfter;
            QList<bool> green;
            ledger.FillDlzGrid(2, true, 2, 3, u"V01"_qs, kept, green);
            QStringList seen;
            // Month rows read "2026.02", dates "2026-02-05".
            for (const QString &date : kept.column(DlzCol::Date))
                if (const QString month = date.left(7).replace(u'-', u'.'); month.size() == 7 && !seen.contains(month))
                    seen << month;
            return seen;
        };
        QCOMPARE(months(-1), (QStringList{u"2026.02"_qs, u"2026.03"_qs}));
        QCOMPARE(months(0), QStringList{u"2026.02"_qs});
    }

    // A stop at a group break keeps the lines written so far.
    void stopKeepsLines()
    {
        KeptRows kept;
        kept.stopAfter = 0;
        QVERIFY(SubjectDetail::FillKmMxGridByDw(m_sides.of(QStringLiteral("AP")), bySubject(), {}, {}, kept));
        QVERIFY(!kept.rows.isEmpty());
        QVERIFY(kept.where(SubjectDetailCol::Digest, u"合    计"_qs).isEmpty());
    }
};

QELMAR_TEST_MAIN(TestSubjectDetail)
#include "tst_db_subjectdetail.moc"
