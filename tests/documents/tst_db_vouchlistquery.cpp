/*
 * Builds a small payables account once in initTestCase, with three purchase invoices and five
 * other documents, and checks the document list read through Ap_Proc_Vouch against it. The tests
 * cover which rows each filter field lets through, what a row carries, which conditions are
 * refused with an error, and that Ap_Proc_VouchTotals matches the rows it sums. The helper methods
 * write rows straight into the invoice and document tables with plain SQL. All slots share that
 * account through m_session. linesWrittenLaterShow removes what it adds, but pagesInOrder leaves
 * 700 documents dated 2027 behind, so it must follow every slot that counts rows.
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "db/accountsetup.h"
#include "documents/vouchlistquery.h"
#include "kit/kderror.h"
#include "testdb.h"

#include <QSet>
#include <tuple>

// The rows of the document list: which documents each part of the filter
// lets through, on a small account of invoices and other documents.
class TestVouchListQuery : public QObject
{
    Q_OBJECT

private:
    // Holds the connect strings for the system store and the account store that the session is
    // built on.
    TestStore m_store;
    // Created in initTestCase and kept for every slot; ctx() and db() dereference it, so they can
    // only be used after that slot has run.
    std::unique_ptr<EngineSession> m_session;

    EngineContext &ctx() { return m_session->ctx; }
    KdDatabase &db() { return m_session->account; }

    // Writes a type 01 invoice head and one line with ID id*10. reimbursed lands in dSDate and
    // verifier in cPBVVerifier, and either may be a null QVariant. amount_f and amount fill the
    // line's iOriSum and iSum, while settled_f fills both iOriTotal and iTotal, so the open
    // balance the list shows is the amount minus settled_f: for F001, 113 − 13 = 100.
    void addInvoice(int id, const char *code, const char *date, const char *vendor, const char *currency, double rate,
                    bool red, const QVariant &verifier, const QVariant &reimbursed, const char *amount_f,
                    const char *amount, const char *settled_f = "0")
    {
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, dSDate, cUnitCode,"
                                    " cDepCode, cPersonCode, cexch_name, cExchRate, bNegative, cPBVVerifier, bFirst)"
                                    " VALUES (?, '01', ?, ?, ?, ?, 'D1', 'P1', ?, ?, ?, ?, 0)"),
                     {id, QLatin1String(code), QDate::fromString(QLatin1String(date), Qt::ISODate), reimbursed,
                      QLatin1String(vendor), QString::fromUtf8(currency), rate, red ? 1 : 0, verifier});
        db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriSum, iSum,"
                                    " iOriTotal, iTotal) VALUES (?, ?, 'I1', 1, ?, ?, ?, ?)"),
                     {id * 10, id, mv(amount_f), mv(amount), mv(settled_f), mv(settled_f)});
    }

    // Writes one document into Ap_Vouch in local currency at rate 1. Flag AP gives type P0 and any
    // other flag R0, and the link is P0 plus the number. All four amount columns get the same
    // value, so such a document is wholly open. debit sets bD_C, which on the payable side marks
    // the document red.
    void addVouch(const char *flag, const char *number, const char *date, const char *vendor, bool debit,
                  const char *amount, const QVariant &checker, const char *dept, bool opening = false,
                  const char *digest = "")
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cDeptCode,"
                                    " cexch_name, iExchRate, bD_C, iAmount_f, iAmount, iRAmount_f, iRAmount, cCheckMan,"
                                    " cFlag, bStartFlag, cDigest) VALUES (?, ?, ?, ?, ?, ?, '人民币', 1, ?, ?, ?, ?, ?,"
                                    " ?, ?, ?, ?)"),
                     {QStringLiteral("P0") + QLatin1String(number),
                      QLatin1String(flag) == QLatin1String("AP") ? QStringLiteral("P0") : QStringLiteral("R0"),
                      QLatin1String(number), QDate::fromString(QLatin1String(date), Qt::ISODate), QLatin1String(vendor),
                      QLatin1String(dept), debit ? 1 : 0, mv(amount), mv(amount), mv(amount), mv(amount), checker,
                      QLatin1String(flag), opening ? 1 : 0, QString::fromUtf8(digest)});
    }

    // Returns the document numbers in the order the list yields them, so an expected list also
    // pins the sort.
    QStringList numbers(const VouchListFilter &filter)
    {
        QStringList found;
        for (const VouchListRow &row : Ap_Proc_Vouch(ctx(), filter))
            found << row.cVouchID;
        return found;
    }

    // The totals are summed apart from the rows: they must add up to them,
    // and name more than one currency exactly when the rows hold more than
    // one (no 原币 total then), each a currency of the rows.
    void totalsAddUp(const VouchListFilter &f)
    {
        qint64 count = 0;
        // Sums kept in the order of the totals fields: document amount, local amount, then their
        // open balances.
        Money sums[4];
        QSet<QString> currencies;
        for (const VouchListRow &row : Ap_Proc_Vouch(ctx(), f)) {
            ++count;
            sums[0] += row.iAmount_f;
            sums[1] += row.iAmount;
            sums[2] += row.iRAmount_f;
            sums[3] += row.iRAmount;
            currencies.insert(row.cexch_name);
        }
        const VouchListTotals totals = Ap_Proc_VouchTotals(ctx(), f);
        QCOMPARE(totals.count, count);
        QCOMPARE(totals.iAmount_f, sums[0]);
        QCOMPARE(totals.iAmount, sums[1]);
        QCOMPARE(totals.iRAmount_f, sums[2]);
        QCOMPARE(totals.iRAmount, sums[3]);
        // The account mixes local-currency and USD rows, so both sides must report several
        // currencies; only "more than one" is compared, not the exact count.
        QCOMPARE(totals.currencies.size() > 1, currencies.size() > 1);
        QCOMPARE(totals.currencies.isEmpty(), currencies.isEmpty());
        for (const QString &currency : totals.currencies)
            QVERIFY2(currencies.contains(currency), qPrintable(currency));
    }

private slots:
    void initTestCase()
    {
        // The account gets its own store named for this test, and a session is opened on it.
        const QString account = m_store.accountConnectString(QStringLiteral("vouchlist"));
        createEngineStore(m_store.systemConnectString(), account);
        m_session = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        // The session year is set before AP is enabled for 2026, starting on 1 January.
        m_session->values.iYear = 2026;
        AccountSetup::enable(db(), QStringLiteral("AP"), 2026, QDate(2026, 1, 1));
        // V03 has no short name, which rowContents uses to check the fallback to the full name.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                    " ('V01', '甲公司', '甲'), ('V02', '乙公司', '乙'), ('V03', '丙公司', NULL)"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('D1', '采购部'), ('D2', '财务部')"));
        db().Execute(QStringLiteral("INSERT INTO Person (cPersonCode, cPersonName) VALUES ('P1', '张伟')"));

        // none stands for an empty field, such as no auditor or no reimbursement date.
        const QVariant none;
        const QVariant checker(QStringLiteral("李四"));
        // F001 is audited, reimbursed and partly settled (13 of 113). F002 is in USD at rate 7, so
        // 10 becomes 70 locally. F003 is a red invoice with negative amounts.
        addInvoice(1, "F001", "2026-03-02", "V01", "人民币", 1, false, checker, QDate(2026, 3, 20), "113", "113", "13");
        addInvoice(2, "F002", "2026-03-05", "V02", "美元", 7, false, none, none, "10", "70");
        addInvoice(3, "F003", "2026-03-15", "V02", "人民币", 1, true, none, none, "-50", "-50");
        // Only 0001 has a digest, and only 0002 has an auditor and department D2. 0003 is a debit,
        // so it is a red payable.
        addVouch("AP", "0001", "2026-03-03", "V01", false, "1200", none, "D1", false, "材料运输费");
        addVouch("AP", "0002", "2026-03-10", "V03", false, "300", checker, "D2");
        addVouch("AP", "0003", "2026-03-12", "V02", true, "80", none, "D1");
        addVouch("AP", "0009", "2026-03-01", "V01", false, "99", none, "D1", true);   // an opening document
        addVouch("AR", "0008", "2026-03-01", "V01", false, "77", none, "D1");        // the other side's
        // A cash payment entered with F002.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID) VALUES ('49', 'X1', 'AP', ?, 'V02', '01', 'F002')"),
                     {QDate(2026, 3, 5)});
    }

    // Each row sets one filter field, or none, from value and value2 and lists the expected
    // numbers in list order. Dates order the six March documents; 0009 (opening) and 0008 (AR) are
    // in none of them.
    void filterCases_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("value2");
        QTest::addColumn<QStringList>("expected");
        const QVariant none;
        // Sorted by date, from F001 on 2 March to F003 on 15 March.
        const QStringList all{"F001", "0001", "F002", "0002", "0003", "F003"};
        QTest::newRow("nothing set: both sides' kinds, no opening, no other side") << "" << none << none << all;
        QTest::newRow("type") << "type" << QVariant("P0") << none << QStringList{"0001", "0002", "0003"};
        QTest::newRow("type in lower case") << "type" << QVariant("p0") << none << QStringList{"0001", "0002", "0003"};
        // check 2 keeps the documents without an auditor, and 1 keeps those with one.
        QTest::newRow("unaudited") << "check" << QVariant(2) << none << QStringList{"0001", "F002", "0003", "F003"};
        QTest::newRow("audited") << "check" << QVariant(1) << none << QStringList{"F001", "0002"};
        // With an empty upper code this is a single vendor, not an open range, so V02 and V03 stay
        // out.
        QTest::newRow("one vendor") << "dw" << QVariant("V01") << QVariant("") << QStringList{"F001", "0001"};
        // an invoice's counterparty is computed from two columns: case is still no matter
        QTest::newRow("one vendor in lower case") << "dw" << QVariant("v01") << QVariant("")
                                                  << QStringList{"F001", "0001"};
        QTest::newRow("vendor range in lower case") << "dw" << QVariant("v01") << QVariant("v01")
                                                    << QStringList{"F001", "0001"};
        QTest::newRow("vendor range") << "dw" << QVariant("V02") << QVariant("V03")
                                      << QStringList{"F002", "0002", "0003", "F003"};
        // The whole text is taken as one vendor code that no vendor has, so the list comes back
        // empty rather than widened.
        QTest::newRow("a quote in a code matches nothing") << "dw" << QVariant("V01' OR '1'='1") << QVariant("")
                                                           << QStringList{};
        // Only the other documents fall in 0001..0002, because the invoice numbers start with F.
        QTest::newRow("number range") << "id" << QVariant("0001") << QVariant("0002") << QStringList{"0001", "0002"};
        // 4 to 11 March keeps F002 (the 5th) and 0002 (the 10th).
        QTest::newRow("date range") << "date" << QVariant(QDate(2026, 3, 4)) << QVariant(QDate(2026, 3, 11))
                                    << QStringList{"F002", "0002"};
        QTest::newRow("currency") << "exch" << QVariant("美元") << none << QStringList{"F002"};
        // dir 1 keeps blue documents and 0 keeps red ones, here the debit 0003 and the red invoice
        // F003.
        QTest::newRow("blue") << "dir" << QVariant(1) << none << QStringList{"F001", "0001", "F002", "0002"};
        QTest::newRow("red") << "dir" << QVariant(0) << none << QStringList{"0003", "F003"};
        // The lower bound 1,000.00 is parsed with its separator, and the empty upper bound leaves
        // the range open, so only 0001 at 1200 reaches it.
        QTest::newRow("document amount with separators") << "amount_f" << QVariant("1,000.00") << QVariant("")
                                                         << QStringList{"0001"};
        // F001 at 113 and F002 at 70 (10 USD at 7) fall in 60..120, while 0003 shows as −80.
        QTest::newRow("local amount range") << "amount" << QVariant("60") << QVariant("120")
                                            << QStringList{"F001", "F002"};
        // −80 for 0003 and −50 for F003 both lie in −100..−40.
        QTest::newRow("red documents are negative, as red invoices") << "amount" << QVariant("-100") << QVariant("-40")
                                                                     << QStringList{"0003", "F003"};
        QTest::newRow("department") << "dep" << QVariant("D2") << none << QStringList{"0002"};
        // Only the invoices carry a person code, so no other document matches.
        QTest::newRow("person") << "person" << QVariant("P1") << none << QStringList{"F001", "F002", "F003"};
        // settle 1 keeps F001, the only invoice with a reimbursement date, plus every other
        // document. settle 2 drops F001 and keeps the rest.
        QTest::newRow("reimbursed: invoices only are tested") << "settle" << QVariant(1) << none
                                                              << QStringList{"F001", "0001", "0002", "0003"};
        QTest::newRow("not reimbursed") << "settle" << QVariant(2) << none
                                        << QStringList{"0001", "F002", "0002", "0003", "F003"};
        // F002 is dropped by the type 49 Ap_CloseBill row that names it as its 01 invoice.
        QTest::newRow("without invoices settled in cash") << "payment" << QVariant(0) << none
                                                          << QStringList{"F001", "0001", "0002", "0003", "F003"};
        QTest::newRow("digest, wildcards taken literally") << "digest" << QVariant("运输") << none
                                                           << QStringList{"0001"};
        // Taken as a wildcard, a lone % would match every digest; here it matches none.
        QTest::newRow("digest with a percent sign") << "digest" << QVariant("%") << none << QStringList{};
    }
    // Maps the field name onto the filter. bDir and bPayment take the QVariant as it is, not a
    // converted value.
    void filterCases()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QVariant, value2);
        QFETCH(QStringList, expected);
        VouchListFilter f;
        if (field == QLatin1String("type"))
            f.cVouchType = value.toString();
        else if (field == QLatin1String("check"))
            f.iCheck = value.toInt();
        else if (field == QLatin1String("dw"))
            f.cDwCode1 = value.toString(), f.cDwCode2 = value2.toString();
        else if (field == QLatin1String("id"))
            f.cVouchID1 = value.toString(), f.cVouchID2 = value2.toString();
        else if (field == QLatin1String("date"))
        {
            // Only valid dates are set, so an open end keeps the filter's default.
            if (value.isValid())
                f.dVouchDate1 = value.toDate();
            if (value2.isValid())
                f.dVouchDate2 = value2.toDate();
        }
        else if (field == QLatin1String("exch"))
            f.cExchName = value.toString();
        else if (field == QLatin1String("dir"))
            f.bDir = value;
        else if (field == QLatin1String("amount_f"))
            f.iAmount_f1 = value.toString(), f.iAmount_f2 = value2.toString();
        else if (field == QLatin1String("amount"))
            f.iAmount1 = value.toString(), f.iAmount2 = value2.toString();
        else if (field == QLatin1String("dep"))
            f.cDepCode = value.toString();
        else if (field == QLatin1String("person"))
            f.cPersonCode = value.toString();
        else if (field == QLatin1String("settle"))
            f.iSettle = value.toInt();
        else if (field == QLatin1String("payment"))
            f.bPayment = value;
        else if (field == QLatin1String("digest"))
            f.cDigest = value.toString();
        // Every case checks both the row list and its totals.
        QCOMPARE(numbers(f), expected);
        totalsAddUp(f);
    }

    // What a row carries: names for codes, amounts and open balances of
    // both kinds, the auditor.
    void rowContents()
    {
        // Only V01 is set, so the rows are F001 and then 0001, in date order.
        VouchListFilter f;
        f.cDwCode1 = QStringLiteral("V01");
        const QList<VouchListRow> rows = Ap_Proc_Vouch(ctx(), f);
        QCOMPARE(rows.size(), 2);
        const VouchListRow &invoice = rows.at(0);
        QCOMPARE(invoice.cTypeName, QStringLiteral("专用发票"));
        QCOMPARE(invoice.cDwName, QStringLiteral("甲"));
        QCOMPARE(invoice.cDepName, QStringLiteral("采购部"));
        QCOMPARE(invoice.cPersonName, QStringLiteral("张伟"));
        QCOMPARE(invoice.iAmount_f, Money::fromString(QStringLiteral("113")));
        // The open balance is 113 less the 13 settled, and it is the same in local money at rate
        // 1.
        QCOMPARE(invoice.iRAmount_f, Money::fromString(QStringLiteral("100")));
        QCOMPARE(invoice.iRAmount, Money::fromString(QStringLiteral("100")));
        QCOMPARE(invoice.cCheckMan.toString(), QStringLiteral("李四"));
        // The reimbursement date is read from dSDate.
        QCOMPARE(invoice.dSDate, QDate(2026, 3, 20));
        // 0001 has no auditor, so cCheckMan is a null value, not an empty string.
        QCOMPARE(rows.at(1).cTypeName, QStringLiteral("其他应付单"));
        QVERIFY(rows.at(1).cCheckMan.isNull());
        // A vendor without a short name shows its name.
        f.cDwCode1 = QStringLiteral("V03");
        QCOMPARE(Ap_Proc_Vouch(ctx(), f).value(0).cDwName, QStringLiteral("丙公司"));
    }

    // Conditions that cannot hold are refused, never left out of the list.
    void refusedConditions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("amount no number") << "amount" << "金额不合法！";
        QTest::newRow("amount with exponent") << "exponent" << "金额不合法！";
        QTest::newRow("day beyond the month") << "date" << "日期非法!";
        QTest::newRow("NUL in the digest") << "digest" << "文本中不能含有空字符（\\0）";
    }
    void refusedConditions()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        VouchListFilter f;
        // Each case sets one bad field: text that is not a number, an exponent form, 30 February
        // (an invalid QDate), or a NUL character.
        if (field == QLatin1String("amount"))
            f.iAmount2 = QStringLiteral("12a");
        else if (field == QLatin1String("exponent"))
            f.iAmount1 = QStringLiteral("1e5");
        else if (field == QLatin1String("date"))
            f.dVouchDate2 = QDate(2026, 2, 30);
        else
            f.cDigest = QString(QChar(0));
        // The call must throw before it returns any list; reaching QFAIL means the bad condition
        // was silently dropped.
        try {
            Ap_Proc_Vouch(ctx(), f);
            QFAIL("listed");
        } catch (const KdError &e) {
            QCOMPARE(e.description(), message);
        }
    }

    void existsAndTypes()
    {
        // F002 exists under its invoice type 01, but the same number under P0 does not.
        QVERIFY(ListedVouchExists(ctx(), QStringLiteral("01"), QStringLiteral("F002")));
        QVERIFY(ListedVouchExists(ctx(), QStringLiteral("P0"), QStringLiteral("0003")));
        QVERIFY(!ListedVouchExists(ctx(), QStringLiteral("P0"), QStringLiteral("F002")));
        QVERIFY(!ListedVouchExists(ctx(), QStringLiteral("R0"), QStringLiteral("0008")));   // the other side's
        // The type list puts P0 first, then invoice types 01 to 06 with their names, and has no R0
        // entry.
        const QStringList types = FilterVouchTypes(ctx());
        QCOMPARE(types.first(), QStringLiteral("P0 其他应付单"));
        QCOMPARE(types.mid(1), (QStringList{"01 专用发票", "02 普通发票", "03 运费发票", "04 废旧物资收购凭证",
                                            "05 农副产品收购凭证", "06 其他收据"}));
    }

    // The list reads an invoice's amounts from its head: a line added,
    // settled or removed after the invoice was written shows in its row and
    // in the totals at once.
    void linesWrittenLaterShow()
    {
        const QVariant none;
        addInvoice(120000, "K001", "2026-03-20", "V01", "人民币", 1, false, none, none, "7", "7", "2");
        // A second line of 3 is added with no settled amounts.
        db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iOriSum, iSum) VALUES (1200001, 120000, 'I2', ?, ?)"),
                     {mv("3"), mv("3")});
        // The first line is now fully settled at 7 of 7, so the head shows 7 + 3 = 10 with an open
        // balance of 10 − 7 = 3.
        db().Execute(QStringLiteral("UPDATE PurBillVouchs SET iOriTotal = iOriSum, iTotal = iSum WHERE ID = 1200000"));
        VouchListFilter f;
        f.cVouchID1 = f.cVouchID2 = QStringLiteral("K001");
        const QList<VouchListRow> rows = Ap_Proc_Vouch(ctx(), f);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().iAmount, m("10"));
        QCOMPARE(rows.first().iRAmount, m("3"));
        // Removing the unsettled line leaves 7 − 7, so the open total drops to zero.
        db().Execute(QStringLiteral("DELETE FROM PurBillVouchs WHERE ID = 1200001"));
        QCOMPARE(Ap_Proc_VouchTotals(ctx(), f).iRAmount, Money());
        // The totals must still match the rows, both over all documents and over type 01 alone.
        for (const char *type : {"", "01"}) {
            VouchListFilter all;
            all.cVouchType = QLatin1String(type);
            totalsAddUp(all);
        }
        // Removes the lines and the head so later slots count rows on the account as initTestCase
        // left it.
        db().Execute(QStringLiteral("DELETE FROM PurBillVouchs WHERE PBVID >= 120000"));
        db().Execute(QStringLiteral("DELETE FROM PurBillVouch WHERE PBVID >= 120000"));
    }

    // More documents than a page, invoices and others on the same days with
    // numbers in both cases: read in pages, each row comes once, in the
    // list's order, and a reader started after a row goes on from there.
    // Runs last: it adds to the account.
    void pagesInOrder()
    {
        // All 700 inserts run in one transaction, which is committed before the list is read.
        KdTransaction transaction(db());
        for (int i = 0; i < 700; ++i) {
            // The days cycle over 1 to 5 January 2027, after every March 2026 document.
            const QByteArray date = QDate(2027, 1, 1 + i % 5).toString(Qt::ISODate).toLatin1();
            // Consecutive pairs share a number: i = 0 gives the invoice F1000 and i = 1 the P0
            // document f1000. Two numbers in three use a lower-case f, so the sort has to ignore
            // case.
            const QByteArray number = (i % 3 ? "f" : "F") + QByteArray::number(1000 + i / 2);
            if (i % 2)
                addVouch("AP", number.constData(), date.constData(), "V01", false, "1", QVariant(), "D1");
            else
                addInvoice(100 + i, number.constData(), date.constData(), "V01", "人民币", 1, false, QVariant(),
                           QVariant(), "2", "2");
        }
        transaction.commit();
        VouchListFilter f;
        // The filter has only a lower date bound, so only the 2027 documents are listed.
        f.dVouchDate1 = QDate(2027, 1, 1);
        QList<VouchListRow> rows = Ap_Proc_Vouch(ctx(), f);
        QCOMPARE(rows.size(), 700);
        QSet<QString> seen;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const VouchListRow &row = rows.at(i);
            // Type plus upper-cased number identifies a row, so a row repeated across pages fails
            // here.
            QVERIFY(!seen.contains(row.cVouchType + row.cVouchID.toUpper()));
            seen.insert(row.cVouchType + row.cVouchID.toUpper());
            if (i > 0) {
                const VouchListRow &prev = rows.at(i - 1);
                const auto key = [](const VouchListRow &r) {
                    return std::tuple(r.dVouchDate, r.cVouchType.toUpper(), r.cVouchID.toUpper());
                };
                // The key must strictly increase by date, type and number, ignoring case, which
                // also rules out ties.
                QVERIFY2(key(prev) < key(row), qPrintable(row.cVouchID));
            }
        }
        // A reader started from the key of row 599 must yield exactly rows 600 to 699.
        VouchListReader resumed(ctx(), f, VouchListKey{rows.at(599).dVouchDate, rows.at(599).cVouchType, rows.at(599).cVouchID});
        QStringList rest;
        for (VouchListRow row; resumed.next(row);)
            rest << row.cVouchType + row.cVouchID;
        QCOMPARE(rest.size(), 100);
        QCOMPARE(rest.first(), rows.at(600).cVouchType + rows.at(600).cVouchID);
        // 350 invoices of 2 plus 350 documents of 1 give 1050.
        QCOMPARE(Ap_Proc_VouchTotals(ctx(), f).iAmount, Money::fromString(QStringLiteral("1050")));
    }

    void amountTexts_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "0" << "0.00";
        QTest::newRow("groups") << "1234567.891" << "1,234,567.89";
        // 999.995 rounds away from zero to 1000.00 and gains a group separator; likewise −0.005
        // becomes −0.01.
        QTest::newRow("rounds half away from zero") << "999.995" << "1,000.00";
        QTest::newRow("negative") << "-0.005" << "-0.01";
        QTest::newRow("below a thousand") << "-999.5" << "-999.50";
    }
    void amountTexts()
    {
        QFETCH(QString, amount);
        QFETCH(QString, text);
        QCOMPARE(ListAmountText(Money::fromString(amount)), text);
        // Reading the text back gives the amount rounded to two places, not the exact input.
        QCOMPARE(ListAmountValue(text), Money::fromString(amount).rounded(2));
    }
};

QELMAR_TEST_MAIN(TestVouchListQuery)
#include "tst_db_vouchlistquery.moc"
