#include "detailledgerfixture.h"

#include "reports/detailledger.h"

// The business detail ledger on a fixture ledger: opening rows, running
// balances, subtotals and totals, the filters of codes and digest.
class TestDetailLedger : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    EngineContext &ap() { return m_sides.of(QStringLiteral("AP")); }

    KeptRows build(const LedgerQuery &query, const QString &side = QStringLiteral("AP"))
    {
        KeptRows kept;
        EngineContext &ctx = m_sides.of(side);
        ctx.messages.takeAll();
        const bool ok = DetailLedger::Build(ctx, query, kept);
        if (!ok)
            qWarning() << messageTexts(ctx);
        return kept;
    }

    static QStringList labels(const KeptRows &kept) { return detailLabels(kept); }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("detail"));
        insertReportArchives(m_sides.db());
        insertPayablesLedger(m_sides.db());
    }

    // One row per document with the balance after it, the opening row
    // with its balance only, 合计 per vendor and 总计; a pair netting to
    // nothing before the first month has no opening row; a prepayment set
    // against payables moves nothing between vendors and is left out.
    void runningBalanceAndTotals()
    {
        const KeptRows kept = build(febToMarch());
        QCOMPARE(labels(kept), (QStringList{
            u"V01 期初余额"_qs, u"V01 P002"_qs, u"V01 F001"_qs, u"V01 P003"_qs, u"V01 合计"_qs,
            u"V010 P020"_qs, u"V010 合计"_qs,
            u"V02 P010"_qs, u"V02 合计"_qs,
            u"V04 P100"_qs, u"V04 P100"_qs, u"V04 合计"_qs,
            u"V05 F200"_qs, u"V05 F200"_qs, u"V05 合计"_qs, u" 总计"_qs}));
        QCOMPARE(kept.column(DetailCol::Balance).mid(0, 5),
                 (QStringList{u"1,000.00"_qs, u"1,500.00"_qs, u"1,100.00"_qs, u"1,240.00"_qs, u"1,240.00"_qs}));

        const QStringList opening = kept.rows.at(0);
        for (int col : {DetailCol::Month, DetailCol::Day, DetailCol::VType, DetailCol::VID, DetailCol::Rate,
                        DetailCol::IncAmount, DetailCol::DecAmount})
            QCOMPARE(opening.value(col), QString());
        QCOMPARE(opening.value(DetailCol::FL1), u"甲"_qs);

        const QStringList p002 = kept.rows.at(1);
        QCOMPARE(p002.mid(0, 2), (QStringList{u"02"_qs, u"05"_qs}));
        QCOMPARE(p002.value(DetailCol::VType), u"专用发票"_qs);
        QCOMPARE(p002.value(DetailCol::IncAmount), u"500.00"_qs);     // its two lines as one
        QCOMPARE(p002.value(DetailCol::Rate), QString());             // home currency: no rate
        QCOMPARE(p002.value(DetailCol::PZID), u"AP2-1"_qs);
        QCOMPARE(kept.rows.at(2).value(DetailCol::DecAmount), u"400.00"_qs);

        const QStringList p003 = kept.rows.at(3);
        QCOMPARE(p003.value(DetailCol::Rate), u"7.00"_qs);
        QCOMPARE(p003.value(DetailCol::IncFor), u"20.00"_qs);
        QCOMPARE(p003.value(DetailCol::BalFor), u"20.00"_qs);

        const QStringList total = kept.where(DetailCol::Digest, u"合计"_qs).first();
        QCOMPARE(total.value(DetailCol::IncAmount), u"640.00"_qs);
        QCOMPARE(total.value(DetailCol::DecAmount), u"400.00"_qs);
        QCOMPARE(total.value(DetailCol::Rate), QString());
        QCOMPARE(total.size(), 20);

        const QStringList grand = kept.rows.last();
        QCOMPARE(grand.value(DetailCol::IncAmount), u"2,950.00"_qs);
        QCOMPARE(grand.value(DetailCol::DecAmount), u"1,200.00"_qs);
        QCOMPARE(grand.value(DetailCol::Balance), u"2,750.00"_qs);
        QVERIFY(kept.states.last().isEmpty());
    }

    // Another detail object: a 小计 per pair, its running balance starting
    // afresh; 合计 sums the pairs' closing balances; the prepayment row is
    // listed, as only two counterparty dimensions leave it out.
    void subtotalsPerDetailObject()
    {
        LedgerQuery q = febToMarch();
        q.StrMXXM = q.MXCode = QStringLiteral("cDeptCode");
        q.strCX = QStringLiteral("V01");
        const KeptRows v01 = build(q);
        QCOMPARE(labels(v01), (QStringList{u"V01 期初余额"_qs, u"V01 P002"_qs, u"V01 F001"_qs, u"V01 小计"_qs,
                                           u"V01 P003"_qs, u"V01 小计"_qs, u"V01 合计"_qs, u" 总计"_qs}));
        QCOMPARE(v01.column(DetailCol::Balance),
                 (QStringList{u"1,000.00"_qs, u"1,500.00"_qs, u"1,100.00"_qs, u"1,100.00"_qs, u"140.00"_qs,
                              u"140.00"_qs, u"1,240.00"_qs, u"1,240.00"_qs}));
        QCOMPARE(v01.rows.at(3).value(DetailCol::MX1), u"采购部"_qs);

        q.strCX = QStringLiteral("V02");
        QCOMPARE(labels(build(q)), (QStringList{u"V02 P010"_qs, u"V02 F009"_qs, u"V02 小计"_qs, u"V02 合计"_qs,
                                                u" 总计"_qs}));
        // A pair with only an opening row has no 小计 but counts in 合计.
        q.strCX = QStringLiteral("V01");
        q.IntMonth1 = q.IntMonth2 = 4;
        const KeptRows openingOnly = build(q);
        QCOMPARE(labels(openingOnly), (QStringList{u"V01 期初余额"_qs, u"V01 期初余额"_qs, u"V01 合计"_qs, u" 总计"_qs}));
        QCOMPARE(openingOnly.rows.at(2).value(DetailCol::Balance), u"1,240.00"_qs);
    }

    // Code bounds: a single class code takes in the codes below it; a
    // vendor picked from the combo in range mode is that vendor only, not
    // the longer codes beginning with it; a range compares as text.
    void codeBounds_data()
    {
        QTest::addColumn<QString>("dimension");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("range");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QStringList>("objects");
        QTest::newRow("class prefix") << u"cDwCCode"_qs << u"01"_qs << false << QString() << QStringList{u"01"_qs, u"0102"_qs};
        QTest::newRow("vendor exact") << u"cDwCode"_qs << u"V01"_qs << false << QString() << QStringList{u"V01"_qs};
        QTest::newRow("range picked") << u"cDwCode"_qs << u"V01 V05"_qs << true << u"V01"_qs << QStringList{u"V01"_qs};
        QTest::newRow("range") << u"cDwCode"_qs << u"V01 V02"_qs << true << QString()
                               << QStringList{u"V01"_qs, u"V010"_qs, u"V02"_qs};
        QTest::newRow("class range") << u"cDwCCode"_qs << u"01 0101"_qs << true << QString() << QStringList{u"01"_qs};
    }
    void codeBounds()
    {
        QFETCH(QString, dimension);
        QFETCH(QString, filter);
        QFETCH(bool, range);
        QFETCH(QString, picked);
        QFETCH(QStringList, objects);
        LedgerQuery q = febToMarch();
        q.StrCXXM = dimension;
        q.strCX = filter;
        q.bCXFW = range;
        q.chosenItem = picked;
        QStringList listed;
        for (const QStringList &row : build(q).where(DetailCol::Digest, u"合计"_qs))
            listed << row.value(DetailCol::FL);
        QCOMPARE(listed, objects);
    }

    // The digest filter finds the typed text anywhere, its % and _ as
    // typed; an apostrophe is only a character.
    void digestTakenLiterally_data()
    {
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QStringList>("documents");
        QTest::newRow("percent") << u"50%"_qs << QStringList{u"P002"_qs};
        QTest::newRow("underscore") << u"%_"_qs << QStringList{u"P002"_qs};
        QTest::newRow("plain") << u"货款"_qs << QStringList{u"P002"_qs, u"P003"_qs, u"P020"_qs, u"P010"_qs};
        QTest::newRow("apostrophe") << u"x' OR '1'='1"_qs << QStringList{};
    }
    void digestTakenLiterally()
    {
        QFETCH(QString, digest);
        QFETCH(QStringList, documents);
        LedgerQuery q = febToMarch();
        q.cDigest = digest;
        QStringList listed;
        for (const QStringList &row : build(q).rows)
            if (!row.value(DetailCol::VID).isEmpty())
                listed << row.value(DetailCol::VID);
        QCOMPARE(listed, documents);
    }

    // One currency: only its rows, with its rate.
    void oneCurrency()
    {
        LedgerQuery q = febToMarch();
        q.strExch = u"美元"_qs;
        QCOMPARE(labels(build(q)), (QStringList{u"V01 P003"_qs, u"V01 合计"_qs, u" 总计"_qs}));
    }

    // Nothing in the months: nothing at all, no totals.
    void emptyRange()
    {
        LedgerQuery q = febToMarch();
        q.strCX = QStringLiteral("V99");
        QVERIFY(build(q).rows.isEmpty());
    }

    // A stop request is honoured after the 合计 row of the vendor just
    // finished; the rows so far stay and no 总计 follows.
    void stopAfterObject()
    {
        KeptRows kept;
        kept.stopAfter = 0;
        QVERIFY(DetailLedger::Build(ap(), febToMarch(), kept));
        QCOMPARE(labels(kept).last(), u"V01 合计"_qs);
        QCOMPARE(kept.rows.size(), 5);
    }

    // A query the ledger cannot answer ends with the system's message.
    void failureSaid()
    {
        LedgerQuery q = febToMarch();
        q.StrCXXM = QStringLiteral("cDwCode; DROP TABLE Ap_Detail");
        KeptRows kept;
        ap().messages.takeAll();
        QVERIFY(!DetailLedger::Build(ap(), q, kept));
        QCOMPARE(messageTexts(ap()), QStringList{DetailLedger::QueryFailed});
        QVERIFY(m_sides.db().TableExists(QStringLiteral("Ap_Detail")));
    }

    // The receivables side: the debit raises the balance, and a change of
    // month inside a customer gives a month subtotal whose last cell is empty.
    void receivablesMonthSubtotals()
    {
        const LedgerRow rows[] = {
            {"C01", 2, "2026-02-03", "26", "S001", "100", "0", "销售"},
            {"C01", 3, "2026-03-04", "26", "S002", "50", "0", "销售"},
            {"C01", 3, "2026-03-09", "48", "R001", "0", "30", "收款"},
        };
        for (const LedgerRow &row : rows)
            insertLedgerRow(m_sides.db(), QStringLiteral("AR"), row);
        const KeptRows kept = build(febToMarch(), QStringLiteral("AR"));
        QCOMPARE(labels(kept), (QStringList{u"C01 S001"_qs, u"C01 02月小计"_qs, u"C01 S002"_qs, u"C01 R001"_qs,
                                            u"C01 03月小计"_qs, u"C01 合计"_qs, u" 总计"_qs}));
        QCOMPARE(kept.rows.at(0).value(DetailCol::IncAmount), u"100.00"_qs);
        QCOMPARE(kept.rows.at(3).value(DetailCol::Balance), u"120.00"_qs);
        QCOMPARE(kept.rows.at(4).value(DetailCol::IncAmount), u"50.00"_qs);
        QCOMPARE(kept.rows.at(4).value(DetailCol::Balance), QString());
        QCOMPARE(kept.rows.at(5).value(DetailCol::Balance), u"120.00"_qs);
    }
};

QELMAR_TEST_MAIN(TestDetailLedger)
#include "tst_db_detailledger.moc"
