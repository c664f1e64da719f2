#include "subjectledgerfixture.h"

#include "kit/kderror.h"
#include "reports/balancetable.h"
#include "reports/detailledger.h"
#include "reports/glchecks.h"
#include "reports/plainbuilders.h"
#include "reports/salesrefs.h"

using namespace Qt::StringLiterals;

// The receivables side's detail sources: the sales references of each row
// from the run tables, unsettled dispatch notes and unaudited invoices as
// extra rows and openings; the older builders beside them; the general
// ledger's two tests for a subject and counterparty.
class TestSalesLedger : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ar() { return m_sides.of(QStringLiteral("AR")); }

    static LedgerQuery customers()
    {
        LedgerQuery q = febToMarch();
        q.FLName = q.MXName = QStringLiteral("cDwName");
        return q;
    }

    KeptRows detail(const LedgerQuery &q, const DetailLedger::Sources &sources = {})
    {
        KeptRows kept;
        ar().messages.takeAll();
        if (!DetailLedger::Build(ar(), q, kept, sources))
            qWarning() << messageTexts(ar());
        return kept;
    }

    static QStringList labels(const KeptRows &kept) { return detailLabels(kept); }

    static QStringList rowOf(const KeptRows &kept, const QString &vid)
    {
        const auto found = kept.where(DetailCol::VID, vid);
        return found.isEmpty() ? QStringList() : found.first();
    }

    void salesInvoice(int id, const char *number, const QDate &date, const char *customer, const char *amount,
                      const char *verifier, const char *order = "", const char *dispatch = "")
    {
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode, cexch_name,"
                                    " iExchRate, cVerifier, cSOCode, cDlcode, cMemo) VALUES (?, '26', ?, ?, ?, '人民币', 1, ?, ?, ?, '销售')"),
                     {id, QLatin1String(number), date, QLatin1String(customer),
                      *verifier ? QVariant(QString::fromUtf8(verifier)) : QVariant(), QLatin1String(order),
                      QLatin1String(dispatch)});
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iNatSum, iSum)"
                                    " VALUES (?, ?, 'I1', 1, ?, ?)"),
                     {id, id, mv(amount), mv(amount)});
    }

    void dispatchNote(int id, const char *number, const QDate &date, const char *verifier, int tb, double tbQuantity,
                      double quantity, double settled, const char *amount, bool settledAll = false)
    {
        db().Execute(QStringLiteral("INSERT INTO DispatchList (DLID, cDLCode, dDate, cCusCode, cVerifier, cexch_name, iExchRate)"
                                    " VALUES (?, ?, ?, 'C01', ?, '人民币', 1)"),
                     {id, QLatin1String(number), date, *verifier ? QVariant(QString::fromUtf8(verifier)) : QVariant()});
        db().Execute(QStringLiteral("INSERT INTO DispatchLists (DLID, cInvCode, iTB, TBQuantity, iQuantity, iSettleQuantity,"
                                    " iNatSum, iSum, bSettleAll, iTaxUnitPrice) VALUES (?, 'I1', ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {id, tb, tbQuantity, quantity, settled, mv(amount), mv(amount), settledAll ? 1 : 0, mv("113")});
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("salesledger"));
        m_sides.ar->values.iQuanDecDgt = 2;
        insertReportArchives(db());
        insertSubjects(db());
        db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C02', '丑公司', '丑')"));
        // An audited invoice with its order and dispatch note, a receipt
        // settling it; unaudited invoices in March and, of C02, in January.
        salesInvoice(1, "S01", QDate(2026, 2, 5), "C01", "500", "审核人", "SO1", "DL1");
        salesInvoice(2, "S02", QDate(2026, 3, 8), "C01", "300", "");
        salesInvoice(3, "S00", QDate(2026, 1, 20), "C02", "70", "");
        const LedgerRow rows[] = {
            {"C01", 2, "2026-02-05", "26", "S01", "500", "0", "销售"},
            {"C01", 3, "2026-03-02", "48", "R01", "0", "200", "收款", "D1", "", "人民币", "0", 1, "26", "S01"},
        };
        for (const LedgerRow &row : rows)
            insertLedgerRow(db(), QStringLiteral("AR"), row);
        // Dispatch notes: 10 by the reference quantity of which 4 settled
        // (60 % open, 6 pieces); one before February; one settled in full;
        // one without an auditor.
        dispatchNote(7, "DL7", QDate(2026, 3, 10), "审核人", 1, 10, 99, 4, "1000");
        dispatchNote(6, "DL6", QDate(2026, 1, 15), "审核人", 0, 0, 2, 0, "100");
        dispatchNote(8, "DL8", QDate(2026, 3, 11), "审核人", 0, 0, 5, 0, "800", true);
        dispatchNote(9, "DL9", QDate(2026, 3, 12), "", 0, 0, 5, 0, "900");
    }

    // Without the options: the ledger alone, each document row ending with
    // its order, dispatch note and, for a receipt, the invoice it settled.
    void referencesFromTheRunTables()
    {
        const KeptRows kept = detail(customers());
        QCOMPARE(labels(kept), (QStringList{u"C01 S01"_s, u"C01 02月小计"_s, u"C01 R01"_s, u"C01 03月小计"_s,
                                            u"C01 合计"_s, u" 总计"_s}));
        const QStringList s01 = rowOf(kept, u"S01"_s);
        QCOMPARE(s01.mid(DetailCol::SOCode), (QStringList{u"SO1"_s, u"DL1"_s, QString()}));
        QCOMPARE(rowOf(kept, u"R01"_s).mid(DetailCol::SOCode), (QStringList{QString(), QString(), u"S01"_s}));
    }

    // 包含发货单 and 包含未审核发票: the open share of audited dispatch
    // notes and the unaudited invoices are debits of their months, and
    // their business before February opens the pair (C02 has no other);
    // a digest filter leaves both out.
    void outsideBusinessIncluded()
    {
        DetailLedger::Sources both;
        both.includeDispatch = both.includeUnaudited = true;
        const KeptRows kept = detail(customers(), both);
        QCOMPARE(labels(kept),
                 (QStringList{u"C01 期初余额"_s, u"C01 S01"_s, u"C01 02月小计"_s, u"C01 R01"_s, u"C01 S02"_s,
                              u"C01 DL7"_s, u"C01 03月小计"_s, u"C01 合计"_s, u"C02 期初余额"_s, u"C02 合计"_s,
                              u" 总计"_s}));
        QCOMPARE(kept.rows.at(0).value(DetailCol::Balance), u"100.00"_s);
        const QStringList dl7 = rowOf(kept, u"DL7"_s);
        QCOMPARE(dl7.value(DetailCol::VType), u"发货单"_s);
        QCOMPARE(dl7.value(DetailCol::IncAmount), u"600.00"_s);
        QCOMPARE(dl7.value(DetailCol::IncQty), u"6.00"_s);
        QCOMPARE(dl7.value(DetailCol::DlCode), u"DL7"_s);
        QCOMPARE(dl7.value(DetailCol::Balance), u"1,300.00"_s);    // 100 + 500 - 200 + 300 + 600
        QCOMPARE(rowOf(kept, u"S02"_s).value(DetailCol::IncAmount), u"300.00"_s);
        QCOMPARE(kept.where(DetailCol::FL, u"C02"_s).first().value(DetailCol::Balance), u"70.00"_s);

        LedgerQuery digest = customers();
        digest.cDigest = u"收"_s;
        QCOMPARE(labels(detail(digest, both)),
                 (QStringList{u"C01 R01"_s, u"C01 03月小计"_s, u"C01 合计"_s, u" 总计"_s}));
    }

    // The run tables live on this connection for the run only; the days of
    // a run are those of its months.
    void runTablesAndDays()
    {
        QString orders;
        {
            SalesRunTables tables(ar(), QDate(2026, 2, 1), QDate(2026, 3, 31));
            orders = tables.saleOrders();
            QVERIFY(tables.runNumber().toLongLong() > 0);
            QCOMPARE(ar().db.Scalar(QStringLiteral("SELECT cSOCode FROM %1 WHERE cVouchID = 'S01'").arg(orders)).toString(),
                     u"SO1"_s);
            // Connection-local: another session does not see them.
            QVERIFY_THROWS_EXCEPTION(KdError, db().Scalar(QStringLiteral("SELECT 1 FROM %1").arg(orders)));
        }
        QVERIFY_THROWS_EXCEPTION(KdError, ar().db.Scalar(QStringLiteral("SELECT 1 FROM %1").arg(orders)));
        QVERIFY_THROWS_EXCEPTION(KdError, SA_Proc_FpDlCode(ar(), QDate(2026, 1, 1), QDate(2026, 1, 31), u"1;DROP"_s));

        QCOMPARE(SalesRunDays(ar(), 1, 12), qMakePair(QDate(2026, 1, 1), QDate(2026, 12, 31)));
        QCOMPARE(SalesRunDays(ar(), 3, 5), qMakePair(QDate(2026, 3, 1), QDate(2026, 5, 31)));
    }

    // The older detail ledger: no month subtotals, no outside business, the
    // digest filter not read, the dispatch note of an invoice in cell 21.
    void olderDetailWithDispatchColumn()
    {
        LedgerQuery q = customers();
        q.cDigest = u"收"_s;
        KeptRows kept;
        QVERIFY(DetailLedger::BuildDetailWithDispatch(ar(), q, kept));
        QCOMPARE(labels(kept), (QStringList{u"C01 S01"_s, u"C01 R01"_s, u"C01 合计"_s, u" 总计"_s}));
        QCOMPARE(kept.rows.at(0).size(), 22);
        QCOMPARE(kept.rows.at(0).value(DetailCol::DispatchNo), u"DL1"_s);
        QCOMPARE(kept.rows.at(1).value(DetailCol::DispatchNo), QString());
    }

    // The plain balance table reads the ledger alone, whatever the options.
    void plainBalanceTableLeavesOutsideBusiness()
    {
        const auto rows = [&](bool plain, bool include) {
            RowsSink sink;
            BalanceOptions options;
            options.includeDispatch = options.includeUnaudited = include;
            const bool ok = plain ? FillBalanceTablePlain(ar(), customers(), sink)
                                  : BuildBalanceTable(ar(), customers(), sink, options);
            return ok ? sink.rows : QStringList{u"failed"_s};
        };
        QCOMPARE(rows(true, false), rows(false, false));
        QVERIFY(rows(true, false) != rows(false, true));
        QCOMPARE(rows(true, false).size(), 2);     // C01 and the total
    }

    // The invoice statement copies the invoices up to the month's last day
    // into a table in the detail ledger's row layout, each on its side.
    void invoiceInsertHead()
    {
        db().Execute(QStringLiteral(
            "CREATE TEMP TABLE tempDetail (Auto_ID INTEGER, cPZID VARCHAR(30), FL VARCHAR(30), FL1 VARCHAR(60),"
            " MX VARCHAR(30), MX1 VARCHAR(60), RgDt DATE, Dgst VARCHAR(60), VType VARCHAR(60), VID VARCHAR(30),"
            " DA_f BIGINT, DA BIGINT, DA_s DOUBLE PRECISION, CA_f BIGINT, CA BIGINT, CA_s DOUBLE PRECISION,"
            " ExchName VARCHAR(20), Price BIGINT, rate DOUBLE PRECISION)"));
        const BalanceStatement st = BuildInvoiceInsertHead(ar(), customers(), 2, u"tempDetail"_s);
        QCOMPARE(db().Execute(st.sql, st.values), 2);     // S00 and S01; S02 is of March
        QCOMPARE(db().Scalar(QStringLiteral("SELECT FL || '/' || FL1 || '/' || VType || '/' || CAST(DA AS VARCHAR(20))"
                                            " || '/' || CAST(CA AS VARCHAR(20)) FROM tempDetail WHERE VID = 'S01'"))
                     .toString(),
                 u"C01/子/销售专用发票/5000000/0"_s);
        db().Execute(QStringLiteral("DROP TABLE tempDetail"));
        QVERIFY_THROWS_EXCEPTION(KdError, BuildInvoiceInsertHead(ar(), customers(), 2, u"t; DROP TABLE x"_s));
    }

    // A subject and counterparty in the general ledger: non-zero auxiliary
    // balances of the period; posted, not voided voucher lines from the
    // period on. A parent subject takes its children.
    void generalLedgerTests()
    {
        db().Execute(QStringLiteral("INSERT INTO GL_accass (ccode, csup_id, ccus_id, iperiod, mb, mb_f, nb_s) VALUES"
                                    " ('220201', 'V01', NULL, 2, ?, 0, 0), ('220202', 'V02', NULL, 2, 0, 0, 3),"
                                    " ('1122', NULL, 'C01', 3, ?, 0, 0), ('1122', NULL, 'C02', 3, 0, 0, 0)"),
                     {mv("50"), mv("100")});
        db().Execute(QStringLiteral("INSERT INTO GL_accvouch (coutno_id, iperiod, inid, ccode, csup_id, ibook, cbook, iflag)"
                                    " VALUES ('G1', 3, 1, '220201', 'V01', 1, NULL, NULL),"
                                    " ('G2', 3, 1, '220202', 'V02', 0, NULL, NULL),"
                                    " ('G3', 3, 1, '220201', 'V03', 1, NULL, 1),"
                                    " ('G4', 3, 1, '220202', 'V04', 0, '王五', 2)"));
        const struct
        {
            const char *side, *subject, *counterparty;
            int period;
            bool balance, lines;
        } cases[] = {
            {"AP", "2202", "V01", 2, true, true},       // parent: its children
            {"AP", "220201", "V01", 2, true, true},
            {"AP", "220201", "V01", 3, false, true},
            {"AP", "220201", "V01", 4, false, false},   // lines before the period
            {"AP", "220201", "V0", 2, false, false},    // a counterparty is matched whole
            {"AP", "220202", "V02", 2, true, false},    // a quantity only; the line is not posted
            {"AP", "220201", "V03", 1, false, false},   // voided line
            {"AP", "220202", "V04", 1, false, true},    // posted by its mark, marked erroneous
            {"AR", "1122", "C01", 3, true, false},
            {"AR", "1122", "C02", 3, false, false},
        };
        for (const auto &c : cases) {
            EngineContext &ctx = m_sides.of(QLatin1String(c.side));
            const QString what = QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(c.side), QLatin1String(c.subject),
                                                                   QLatin1String(c.counterparty)).arg(c.period);
            QVERIFY2(HasAccassBalance(ctx, QLatin1String(c.subject), QLatin1String(c.counterparty), c.period) == c.balance,
                     qPrintable(what));
            QVERIFY2(HasGLVouchLines(ctx, QLatin1String(c.subject), QLatin1String(c.counterparty), c.period) == c.lines,
                     qPrintable(what));
        }
    }
};

QELMAR_TEST_MAIN(TestSalesLedger)
#include "tst_db_salesledger.moc"
