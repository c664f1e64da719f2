#include "voucherfixture.h"

#include "common/bytestring.h"
#include "common/values.h"
#include "common/vouchkinds.h"
#include "kit/kderror.h"
#include "kit/taskregister.h"
#include "vouchers/detailrows.h"
#include "vouchers/linebuilders.h"
#include "vouchers/zdstaging.h"

#include <QApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

// Voucher lines of requests, and their merging, numbering and staging in
// the session's work rows, on both engines.
class TestVoucherLines : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;
    ZzPubFun m_pubFun;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }
    qint64 sid() { return m_a->values.iSessionId; }

    // The merge numbers a run wrote into its work rows are those the
    // engine's own sort of the same rows draws.
    void verifyMergesAsTheEngine()
    {
        const QHash<qlonglong, int> byEngine = EngineMergeNumbers(a());
        QVERIFY(!byEngine.isEmpty());
        for (KdReader r = db().Query(QStringLiteral("SELECT i_id, cmergeno FROM Ap_ZDTmp1 WHERE iSessionId = ?"), {sid()}); r.Next();)
            QCOMPARE(r.Text(QStringLiteral("cmergeno")), QString::number(byEngine.value(r.Value(QStringLiteral("i_id")).toLongLong())));
    }

    static clsZD request(const QString &style, const QString &cancelNo, const QString &group = QStringLiteral("1"),
                         const QString &category = QStringLiteral("AP"))
    {
        clsZD zd;
        zd.cPH = group;
        zd.cPzlb = QStringLiteral("记");
        zd.cProcSign = category;
        zd.cProcStyle = style;
        zd.cCancelNo = cancelNo;
        zd.dBillDate = QDate(2026, 3, 27);
        return zd;
    }

    // Every column of the session's merged lines by merge number, with its
    // type, each voucher number replaced by its place in the run's draw.
    QList<QStringList> mergedRows()
    {
        QList<QStringList> rows;
        QStringList numbers;
        int number = -1, id = -1;
        for (KdReader r = db().Query(QStringLiteral("SELECT * FROM Ap_ZDTmp2 WHERE iSessionId = ?"
                                                    " ORDER BY CAST(cmergeno AS INTEGER)"),
                                     {sid()});
             r.Next();) {
            if (number < 0) {
                number = r.FieldIndex(QStringLiteral("coutno_id"));
                id = r.FieldIndex(QStringLiteral("i_id"));
            }
            QStringList row;
            for (int i = 0; i < r.FieldCount(); ++i) {
                const QVariant v = r.Value(i);
                // Ids differ from run to run; writeOrder compares their order.
                const QString text = v.userType() == qMetaTypeId<Money>() ? v.value<Money>().toString(4) : v.toString();
                row << (i == id ? QString() : v.isNull() ? QStringLiteral("<null>") : text);
                if (i != number)
                    row.last() += QLatin1Char('/') + QLatin1String(v.typeName());
            }
            numbers << row.at(number);
            rows << row;
        }
        std::sort(numbers.begin(), numbers.end());
        for (QStringList &row : rows)
            row[number] = QString::number(numbers.indexOf(row.at(number)));
        return rows;
    }

    // The merge numbers of the merged lines in the order they were written.
    QStringList writeOrder()
    {
        QStringList merges;
        for (KdReader r = db().Query(QStringLiteral("SELECT cmergeno FROM Ap_ZDTmp2 WHERE iSessionId = ? ORDER BY i_id"), {sid()});
             r.Next();)
            merges << r.Text(QStringLiteral("cmergeno"));
        return merges;
    }

    // Operation OP1 (9J) offsets a payable document of V01 against a sales
    // invoice of C01, 500 each.
    void addOffsetAcrossSides()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cDwCode, cCode, cFlag) VALUES"
                                    " ('P0Q1', 'P0', 'Q1', 'V01', '2202', 'AP')"));
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, cCusCode, cHeadCode) VALUES"
                                    " (1, '26', 'S001', 'C01', '1122')"));
        addOperationRow(QStringLiteral("9J"), QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q1"), 0, "500", "0");
        addOperationRow(QStringLiteral("9J"), QStringLiteral("AR"), QStringLiteral("26"), QStringLiteral("S001"), 0, "0", "500",
                        QStringLiteral("C01"));
    }

private slots:
    void initTestCase()
    {
        const QString account = createVoucherAccount(m_store, QStringLiteral("vouchers"));
        m_a = openVoucherSession(m_store, account, QStringLiteral("张三"));
        m_b = openVoucherSession(m_store, account, QStringLiteral("李四"));
        attachPubFun(*m_a, m_pubFun);
    }

    void init()
    {
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "Ap_Vouch", "Ap_Vouchs",
                                  "VouchTmpTable", "Ap_ZDTmp1", "Ap_ZDTmp2", "Ap_DigSet", "Ar_BadPara", "Ap_CloseBill", "SaleBillVouch", "SaleBillVouchs",
                                  "Ap_SStyleCode", "Ap_Note", "Ap_Note_Sub"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        m_a->options.iMakeShtStyle = 0;
        m_a->options.iCtlMakeShtStyle = 0;
    }

    void editFlags_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("valueEdit");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("pcs");
        QTest::newRow("invoice, control") << "01" << "AP" << false << "AP" << false;
        QTest::newRow("invoice, other") << "26" << "" << true << "! AR AP #" << true;
        QTest::newRow("document, control") << "P0" << "AR" << false << "AP" << false;
        QTest::newRow("document, other") << "R0" << "KZ" << true << "! AP #" << false;
        QTest::newRow("payment, none") << "49" << "" << false << "AP" << false;
        QTest::newRow("receipt, AR tag") << "48" << "AR" << true << "! AR AP #" << true;
        QTest::newRow("operation, KZ") << "9P" << "KZ" << true << "! AR AP #" << true;
        QTest::newRow("operation, other") << "9P" << "AP" << false << "AP" << false;
    }
    void editFlags()
    {
        QFETCH(QString, code);
        QFETCH(QString, tag);
        FLEditFlags flags;
        GetFLEditFlags(a(), code, tag, flags);
        clsFL line;
        SetFLEditFlags(line, flags);
        QTEST(line.bvalueedit, "valueEdit");
        QTEST(line.ccodecontrol, "control");
        QTEST(line.bPCSedit, "pcs");
        QVERIFY(line.bvouchedit && line.bcodeedit && line.bDeptedit && !line.bvouchmoneyhold);
    }

    void validCtrlCode()
    {
        QCOMPARE(GetValidCtrlCode(a(), QStringLiteral("2202")), QStringLiteral("2202"));
        QCOMPARE(GetValidCtrlCode(a(), QStringLiteral("1122")), QString());
        QCOMPARE(GetValidCtrlCode(a(), QStringLiteral("9999")), QString());
        m_a->values.bCtlStl = true;
        QCOMPARE(GetValidCtrlCode(a(), QStringLiteral("1401")), QStringLiteral("1401"));
        m_a->values.bCtlStl = false;
    }

    // Every row of a reader gets the same map, whatever order its names
    // come in: a name read twice keeps its last column, also when that is null.
    void rowMapsKeyedByName()
    {
        RowMaps maps, skipping;
        KdReader r = db().Query(QStringLiteral("SELECT 1 AS Zeta, NULL AS b, 2 AS B, 3 AS zeta, NULL AS c, 'x' AS d,"
                                               " NULL AS D, 4 AS a UNION ALL SELECT 5, 6, NULL, NULL, 7, NULL, 'y', NULL"));
        const QList<QVariantMap> whole{{{"zeta", 3}, {"b", 2}, {"c", QVariant()}, {"d", QVariant()}, {"a", 4}},
                                       {{"zeta", QVariant()}, {"b", QVariant()}, {"c", 7}, {"d", "y"}, {"a", QVariant()}}};
        const QList<QVariantMap> present{{{"zeta", 3}, {"b", 2}, {"a", 4}}, {{"c", 7}, {"d", "y"}}};
        for (int row = 0; row < 2; ++row) {
            QVERIFY(r.Next());
            QVariantMap got = maps.of(r), gotPresent = skipping.of(r, true);
            QCOMPARE(got.keys(), whole.at(row).keys());
            for (auto it = whole.at(row).cbegin(); it != whole.at(row).cend(); ++it)
                QCOMPARE(got.value(it.key()).isNull() ? QVariant() : QVariant(got.value(it.key()).toString()),
                         it.value().isNull() ? QVariant() : QVariant(it.value().toString()));
            QCOMPARE(gotPresent.keys(), present.at(row).keys());
            for (auto it = present.at(row).cbegin(); it != present.at(row).cend(); ++it)
                QCOMPARE(gotPresent.value(it.key()).toString(), it.value().toString());
        }
    }

    // A ledger row finds its columns by name case aside, a name read twice
    // being its last column; the rows of one reader share their columns
    // and keep their own values.
    void rowColumnsByName()
    {
        DetailColumns::Shared columns;
        QList<DetailRow> rows;
        for (KdReader r = db().Query(QStringLiteral("SELECT 1 AS Zeta, 'x' AS cVouchType, 2 AS zeta, NULL AS cDefine2,"
                                                    " 'd10' AS CDEFINE10 UNION ALL SELECT 3, 'y', 4, 'd2', NULL"));
             r.Next();)
            rows << DetailRow::of(r, columns);
        QCOMPARE(rows.size(), 2);
        const DetailRow &first = rows.at(0), &second = rows.at(1);
        QCOMPARE(first.text("cvouchtype"), QStringLiteral("x"));
        QCOMPARE(second.Text(QStringLiteral("CVOUCHTYPE")), QStringLiteral("y"));
        QCOMPARE(first.Int(QStringLiteral("ZETA")), 2);
        QCOMPARE(second.Int(QStringLiteral("zeta")), 4);
        QVERIFY(first.Value(QStringLiteral("missing")).isNull());
        QVERIFY(DetailRow().Value(QStringLiteral("zeta")).isNull());

        QVERIFY(first.define(2).isNull());
        QCOMPARE(second.define(2).toString(), QStringLiteral("d2"));
        QCOMPARE(first.define(10).toString(), QStringLiteral("d10"));
        QVERIFY(first.define(1).isNull());
        clsFL line;
        SetLineDefines(line, second);
        QCOMPARE(line.cDefine[1].toString(), QStringLiteral("d2"));
        QVERIFY(line.cDefine[9].isNull());

        const QVariantMap map = first.map();
        QCOMPARE(map.keys(), (QStringList{"cdefine10", "cdefine2", "cvouchtype", "zeta"}));
        QCOMPARE(map.value(QStringLiteral("zeta")).toInt(), 2);
        QVERIFY(map.contains(QStringLiteral("cdefine2")) && map.value(QStringLiteral("cdefine2")).isNull());
    }

    // A read-ahead key folds its codes to upper case as the database
    // compares them, the kind as it is; a non-ASCII code too.
    void runKeysFoldCodes()
    {
        QCOMPARE(RunKey(QStringLiteral("purinvoice"), QStringLiteral("01"), QStringLiteral("jz01p001")),
                 QStringLiteral("purinvoice:01\tJZ01P001"));
        QCOMPARE(RunKey(QStringLiteral("k"), QString(), QStringLiteral("a-z{~")), QStringLiteral("k:\tA-Z{~"));
        QCOMPARE(RunKey(QStringLiteral("k"), QStringLiteral("straße"), QStringLiteral("äb")),
                 QStringLiteral("k:STRASSE\tÄB"));
    }

    // Goods and tax per invoice line (a line without local tax has no tax
    // line), then the payable line of the sums.
    void purchaseInvoiceLines()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 2}, {"200", "0", 1}, {"50", "6.5", 3}},
                           QStringLiteral("JZ01P001"));
        clsFLList lines;
        QVERIFY(BuildVoucherLines(a(), request(QStringLiteral("01"), QStringLiteral("JZ01P001")), lines));
        QStringList got;
        for (long i = 1; i <= lines.Count(); ++i) {
            const clsFL &l = lines.item(i);
            got << QStringLiteral("%1 %2 %3/%4 %5 %6.%7")
                       .arg(l.inid)
                       .arg(l.cCode, l.md.toString(), l.mc.toString())
                       .arg(l.nd_s + l.nc_s)
                       .arg(l.cTableName, l.cFieldName);
            QCOMPARE(l.coutbillsign + l.coutid, QStringLiteral("01P001"));
            QCOMPARE(l.csup_id, QStringLiteral("V01"));
            QCOMPARE(l.nfrat, 0.0);
        }
        QCOMPARE(got, (QStringList{"1 1401 100.00/0.00 2 PurBillVouchs.ID", "2 22210101 13.00/0.00 0 PurBillVouchs.ID",
                                   "3 1401 200.00/0.00 1 PurBillVouchs.ID", "4 1401 50.00/0.00 3 PurBillVouchs.ID",
                                   "5 22210101 6.50/0.00 0 PurBillVouchs.ID", "6 2202 0.00/369.50 6 PurBillVouch.PBVID"}));
        const clsFL &payable = lines.item(6);
        QCOMPARE(payable.ccodecontrol, QStringLiteral("AP"));
        QVERIFY(!payable.bvalueedit);
        QCOMPARE(payable.doutdate, QDate(2026, 3, 27));
        QVERIFY(lines.item(2).bTaxFlag && lines.item(1).bvalueedit);
    }

    // A head subject on the invoice wins over the vendor's control subject.
    void invoiceHeadSubject()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P002"), {{"10", "0", 1}}, QStringLiteral("JZ01P002"),
                           QStringLiteral("1123"));
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("01"), QStringLiteral("JZ01P002")), lines);
        QCOMPARE(lines.item(2).cCode, QStringLiteral("1123"));
    }

    void currentLine()
    {
        clsFLList lines;
        QVERIFY(!lines.CFL());
        clsFL first, second;
        first.cCode = QStringLiteral("1401");
        second.cCode = QStringLiteral("2202");
        lines.AddFL(first);
        lines.AddFL(second);
        lines.SetCFL(2);
        QCOMPARE(lines.CFL()->cCode, QStringLiteral("2202"));
        lines.CFL()->cCode = QStringLiteral("2203");   // the line itself, not a copy
        QCOMPARE(lines.item(2).cCode, QStringLiteral("2203"));
        lines.SetCFL(9);
        QVERIFY(!lines.CFL());
        lines.SetCFL(1);
        lines.Remove(1);
        QVERIFY(!lines.CFL());
    }

    void codesWithoutLines()
    {
        for (const char *code : {"48", "49", "80", "9O", "9Q", "ZZZ"}) {
            clsFLList lines;
            QVERIFY(BuildVoucherLines(a(), request(QLatin1String(code), QStringLiteral("X1")), lines));
            QCOMPARE(lines.Count(), 0L);
        }
    }

    // A payable document: the credit header on the vendor's control
    // subject, one debit line per document line; a debit header is a
    // negative credit on the payables side.
    void payableDocumentLines()
    {
        for (bool debitHead : {false, true}) {
            init();
            db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                        " iExchRate, bD_C, iAmount_f, iAmount, cFlag, cDigest) VALUES ('P0Q1', 'P0', 'Q1',"
                                        " ?, 'V01', '人民币', 1, ?, ?, ?, 'AP', '运费')"),
                         {QDate(2026, 3, 5), debitHead ? 1 : 0, mv("500"), mv("500")});
            db().Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, iAmount_f, iAmount, cexch_name, iExchRate)"
                                        " VALUES ('P0Q1', 1, '1401', ?, ?, '人民币', 1), ('P0Q1', 1, '6603', ?, ?, '美元', 7)"),
                         {mv("300"), mv("300"), mv("200"), mv("200")});
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo, iFlag)"
                                        " VALUES ('P0', 'Q1', 'AP', 'P0', 'JZP0Q1', 0)"));
            clsFLList lines;
            BuildVoucherLines(a(), request(QStringLiteral("P0"), QStringLiteral("JZP0Q1")), lines);
            QCOMPARE(lines.Count(), 3L);
            QCOMPARE(lines.item(1).cCode, QStringLiteral("2202"));
            QCOMPARE(lines.item(1).mc, debitHead ? m("-500") : m("500"));
            QCOMPARE(lines.item(1).cTableName, QStringLiteral("AP_Vouch"));
            QCOMPARE(lines.item(2).md, m("300"));
            QCOMPARE(lines.item(3).md, m("200"));
            QCOMPARE(lines.item(3).nfrat, 7.0);
            QCOMPARE(lines.item(3).ccodecontrol, QStringLiteral("! AR AP #"));
        }
    }

    static QStringList describe(const clsFLList &lines)
    {
        QStringList got;
        for (long i = 1; i <= lines.Count(); ++i) {
            const clsFL &l = lines.item(i);
            got << QStringLiteral("%1 %2/%3 %4").arg(l.cCode, l.md.toString(), l.mc.toString(), l.cDigest);
        }
        return got;
    }

    // The provision stands against its counter subject on the login date.
    void badDebtProvisionLines()
    {
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtAmount, cHzCode, cDyCode, cCancelNo, dJtDate)"
                                    " VALUES (?, '1231', '6701', 'JT1', ?)"),
                     {mv("-1200"), QDate(2026, 3, 27)});
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("9F"), QStringLiteral("JT1")), lines);
        QCOMPARE(describe(lines), (QStringList{"1231 0.00/-1200.00 计提坏账准备", "6701 -1200.00/0.00 计提坏账准备"}));
        QCOMPARE(lines.item(1).doutdate, a().values().dLoginDate);
        QCOMPARE(lines.item(2).ccodecontrol, CodeControl::Neither);
    }

    // Each written-off amount leaves its document's subject; the bad-debt
    // subject, or the basic subject when none is set, takes the total.
    void badDebtOccurrenceLines()
    {
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (cHzCode) VALUES (NULL)"));
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cFlag) VALUES ('05', '1231', 'AP')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cDwCode, cCode, cFlag) VALUES"
                                    " ('R0B1', 'R0', 'B1', 'C01', '1122', 'AR'), ('R0B2', 'R0', 'B2', 'C01', '1122', 'AR')"));
        for (const auto &[id, amount] : {std::pair{"B1", "300"}, std::pair{"B2", "200"}})
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo, iFlag,"
                                        " cDwCode, cexch_name, iCAmount, iCAmount_f, dVouchDate) VALUES ('R0', ?, 'AR',"
                                        " '9G', 'HZ1', 0, 'C01', '人民币', ?, ?, ?)"),
                         {QLatin1String(id), mv(amount), mv(amount), QDate(2026, 3, 20)});
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("9G"), QStringLiteral("HZ1")), lines);
        QCOMPARE(describe(lines), (QStringList{"1122 0.00/300.00 ", "1122 0.00/200.00 ", "1231 500.00/0.00 坏账发生"}));
        QCOMPARE(lines.item(1).ccus_id, QStringLiteral("C01"));
        QCOMPARE(lines.item(3).coutbillsign, QStringLiteral("9G"));
        QCOMPARE(lines.item(3).iLink, 0L);
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum = '05'"));
    }

    // A recovery: the receipt on its settlement subject (wherever the
    // operation lists it), the debt back and paid on the control subject,
    // the bad-debt subject credited; an operation without its receipt is
    // refused rather than leaving an unbalanced voucher.
    void badDebtRecoveryLines()
    {
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (cHzCode) VALUES ('1231')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, cCode, cSrcFlag)"
                                    " VALUES ('48', 'S1', 'AR', 'C01', '1002', 'A')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo, iFlag, cDwCode,"
                                    " cexch_name, iDAmount, iDAmount_f, cDigest, dVouchDate) VALUES ('R0', 'B1', 'AR', '9H',"
                                    " 'SH1', 0, 'C01', '人民币', ?, ?, '收回', ?), ('48', 'S1', 'AR', '9H', 'SH1', 0, 'C01',"
                                    " '人民币', 0, 0, '收款', ?)"),
                     {mv("500"), mv("500"), QDate(2026, 3, 21), QDate(2026, 3, 21)});
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET iCAmount = ?, iCAmount_f = ?, cOrderNo = '123456789012'"
                                    " WHERE cVouchType = '48'"),
                     {mv("500"), mv("500")});
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("9H"), QStringLiteral("SH1")), lines);
        QCOMPARE(describe(lines).mid(1), (QStringList{"%1 500.00/0.00 收回", "%1 0.00/500.00 收回", "1231 0.00/500.00 收回"})
                                             .replaceInStrings(QStringLiteral("%1"), lines.item(2).cCode));
        QCOMPARE(lines.item(1).cCode, QStringLiteral("1002"));
        QCOMPARE(lines.item(1).md, m("500"));
        QCOMPARE(lines.item(1).cDigest, QStringLiteral("收款(结算)"));
        QCOMPARE(lines.item(1).cn_id, QStringLiteral("1234567890"));
        QCOMPARE(lines.item(1).ccus_id, QStringLiteral("C01"));

        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cVouchType = '48'"));
        clsFLList broken;
        QVERIFY_THROWS_EXCEPTION(KdError, BuildVoucherLines(a(), request(QStringLiteral("9H"), QStringLiteral("SH1")), broken));
    }

    // A sales invoice on the receivables side: income (or, for a line of no
    // positive amount, return) and tax per line, then the receivable line
    // with the totals; an empty memo reads "应收账款" on the receivable line.
    void salesInvoiceLines()
    {
        m_a->values.cFlag = QStringLiteral("AR");
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cArCode, cFlag) VALUES ('11', '6001', 'AR'),"
                                    " ('12', '22210102', 'AR'), ('13', '6002', 'AR')"));
        db().Execute(QStringLiteral("UPDATE Ap_InputCode SET cArCode = '1122', cArCodeName = '人民币' WHERE cNum = '31'"));
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode, cDepCode,"
                                    " cexch_name, iExchRate, cMemo) VALUES (1, '26', 'S001', ?, 'C01', 'D1', '人民币', 1, NULL)"),
                     {QDate(2026, 3, 12)});
        const struct { int id; const char *money; const char *tax; double qty; } rows[] = {
            {1, "100", "13", 2}, {2, "50", "0", 1}, {3, "-30", "-3.9", -1}};
        for (const auto &r : rows)
            db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iMoney, iNatMoney,"
                                        " iTax, iNatTax) VALUES (?, 1, 'I1', ?, ?, ?, ?, ?)"),
                         {r.id, r.qty, mv(r.money), mv(r.money), mv(r.tax), mv(r.tax)});
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo, iFlag)"
                                    " VALUES ('26', 'S001', 'AR', '26', 'JZ26', 0)"));
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("26"), QStringLiteral("JZ26")), lines);
        m_a->values.cFlag = QStringLiteral("AP");
        QCOMPARE(describe(lines), (QStringList{"6001 0.00/100.00 ", "22210102 0.00/13.00 ", "6001 0.00/50.00 ",
                                               "6002 0.00/-30.00 ", "22210102 0.00/-3.90 ", "1122 129.10/0.00 应收账款"}));
        QCOMPARE(lines.item(6).nd_s, 2.0);
        QCOMPARE(lines.item(6).inid, 6L);
        QCOMPARE(lines.item(1).coutsign, QStringLiteral("AR"));
        QCOMPARE(lines.item(6).cTableName + lines.item(6).iBillno_id, QStringLiteral("SaleBillVouch1"));
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum IN ('11', '12', '13')"));
        db().Execute(QStringLiteral("UPDATE Ap_InputCode SET cArCode = NULL, cArCodeName = NULL WHERE cNum = '31'"));
    }

    // Cash settlement of a purchase invoice with one payment: the invoice's
    // row on the vendor's subject, the payment on its settle style's subject,
    // then goods and tax per invoice line, all on the voucher date; the note
    // number keeps 10 characters on the invoice's line, 10 bytes elsewhere.
    void cashSettlementLines()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 2}, {"200", "26", 1}}, QStringLiteral("XJ1"));
        const QString note = QStringLiteral("票据号码一二三四五六七八");
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cProcStyle = 'XJ', cOrderNo = ? WHERE cVouchID = 'P001'"), {note});
        db().Execute(QStringLiteral("INSERT INTO Ap_SStyleCode (cSettleStyle, cexch_name, cFlag, cCode) VALUES"
                                    " ('1', '人民币', 'AP', '1002')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo, iFlag, cDwCode,"
                                    " cexch_name, iExchRate, iDAmount, iDAmount_f, cCoVouchType, cCoVouchID, cSSCode, cOrderNo,"
                                    " cDigest) VALUES ('49', 'F1', 'AP', 'XJ', 'XJ1', 5, 'V01', '人民币', 1, ?, ?, '01', 'P001',"
                                    " '1', ?, '现付')"),
                     {mv("339"), mv("339"), note});
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("XJ"), QStringLiteral("XJ1")), lines);
        QCOMPARE(describe(lines), (QStringList{"2202 0.00/339.00 采购材料", "1002 0.00/339.00 现付", "1401 100.00/0.00 现付",
                                               "22210101 13.00/0.00 现付", "1401 200.00/0.00 现付",
                                               "22210101 26.00/0.00 现付"}));
        // Every line holds the note number's first 10 bytes, the invoice row's too.
        QCOMPARE(lines.item(1).cn_id, note.left(5));
        QCOMPARE(lines.item(2).cn_id, note.left(5));
        QCOMPARE(lines.item(4).nd_s, 2.0);
        QCOMPARE(lines.item(4).bTaxFlag, true);
        QCOMPARE(lines.item(2).cFieldName + lines.item(2).iBillno_id, QStringLiteral("V01F1"));
        for (long i = 1; i <= lines.Count(); ++i)
            QCOMPARE(lines.item(i).doutdate, QDate(2026, 3, 27));
    }

    void addNoteStep(const QString &side, const QString &code, const char *amount, const char *interest,
                     const char *expense, const QVariant &stepCode, const QVariant &voucher = {})
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, cFlag, dSignDate)"
                                    " VALUES ('50N1', '50', 'N1', 'C01', ?, ?)"),
                     {side, QDate(2026, 3, 2)});
        db().Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, cCancelNo, iAmount, iIntrest, iExpense,"
                                    " cCode, cFlag, cPZID) VALUES ('50N1', ?, 'PJ1', ?, ?, ?, ?, ?, ?)"),
                     {code, mv(amount), mv(interest), mv(expense), stepCode, side, voucher});
    }

    // The four slots of a note step: counter, note (the step amount less
    // interest plus expense), interest and expense, each on its side by the
    // step and the ledger side; zero slots leave their numbers unused.
    void noteStepLines_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("amounts");   // step amount, interest, expense
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("settle, payables") << "AP" << "9A" << "1025 20 -5"
            << QStringList{"1 1002 0.00/1025.00 票据结算", "2 2201 1000.00/0.00 票据结算", "3 6603 20.00/0.00 票据利息",
                           "4 6602 5.00/0.00 票据费用"};
        QTest::newRow("settle, receivables") << "AR" << "9A" << "1015 20 5"
            << QStringList{"1 1002 1015.00/0.00 票据结算", "2 2201 0.00/1000.00 票据结算", "3 6603 0.00/20.00 票据利息",
                           "4 6602 5.00/0.00 票据费用"};
        QTest::newRow("settle without interest") << "AP" << "9A" << "800 0 0"
            << QStringList{"1 1002 0.00/800.00 票据结算", "2 2201 800.00/0.00 票据结算"};
        QTest::newRow("interest, payables") << "AP" << "9B" << "0 50 0"
            << QStringList{"1 2201 0.00/50.00 付票据利息", "2 6603 50.00/0.00 付票据利息"};
        QTest::newRow("discount, payables") << "AP" << "9D" << "990 -10 0"
            << QStringList{"1 1002 990.00/0.00 票据贴现", "2 2201 0.00/1000.00 票据贴现", "3 6603 10.00/0.00 票据利息"};
    }

    void noteStepLines()
    {
        QFETCH(QString, side);
        QFETCH(QString, code);
        QFETCH(QString, amounts);
        QFETCH(QStringList, expected);
        m_a->values.cFlag = side;
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cArCode, cFlag) VALUES"
                                    " ('06', '2201', '2201', 'AP'), ('03', '6603', '6603', 'AP'), ('04', '6602', '6602', 'AP')"));
        const QList<QByteArray> step = amounts.toLatin1().split(' ');
        addNoteStep(side, code, step[0].constData(), step[1].constData(), step[2].constData(), QStringLiteral("1002"));
        clsFLList lines;
        BuildVoucherLines(a(), request(code, QStringLiteral("PJ1")), lines);
        m_a->values.cFlag = QStringLiteral("AP");
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum IN ('06', '03', '04')"));
        QStringList got;
        for (long i = 1; i <= lines.Count(); ++i)
            got << QStringLiteral("%1 ").arg(lines.item(i).inid) + describe(lines).at(int(i - 1));
        QCOMPARE(got, expected);
    }

    // An endorsement without a counter subject offsets the endorsee's
    // payables: one line per ledger row but the settlement's, then the note.
    // A note return credits the endorsee's document and debits the note
    // again, unless the step carries a voucher already.
    void endorsementAndReturnLines()
    {
        m_a->values.cFlag = QStringLiteral("AR");
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cArCode, cFlag) VALUES ('06', '2201', '1121', 'AR')"));
        addNoteStep(QStringLiteral("AR"), QStringLiteral("9E"), "1000", "0", "0", QVariant());
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cDwCode, cCode, cFlag) VALUES"
                                    " ('P0Q1', 'P0', 'Q1', 'V01', '2202', 'AP')"));
        const struct { const char *type; const char *id; int flag; int prepay; const char *amount; } rows[] = {
            {"P0", "Q1", 0, 0, "600"}, {"49", "F9", 1, 1, "400"}, {"49", "F9", 6, 0, "1000"}};
        for (const auto &r : rows)
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo, iFlag,"
                                        " bPrepay, cDwCode, cexch_name, iDAmount, iDAmount_f) VALUES (?, ?, 'AP', '9E', 'PJ1',"
                                        " ?, ?, 'V01', '人民币', ?, ?)"),
                         {QLatin1String(r.type), QLatin1String(r.id), r.flag, r.prepay, mv(r.amount), mv(r.amount)});
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("9E"), QStringLiteral("PJ1")), lines);
        QCOMPARE(describe(lines), (QStringList{"2202 600.00/0.00 票据背书", "1123 400.00/0.00 票据背书",
                                               "1121 0.00/1000.00 票据背书"}));
        QCOMPARE(lines.item(3).inid, 3L);
        QCOMPARE(lines.item(1).csup_id, QStringLiteral("V01"));
        QCOMPARE(lines.item(3).ccus_id, QStringLiteral("C01"));

        db().Execute(QStringLiteral("DELETE FROM Ap_Detail"));
        db().Execute(QStringLiteral("UPDATE Ap_Note_Sub SET cProcStyle = 'TP', iAmount = ?"), {mv("300")});
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo, iFlag, cDwCode,"
                                    " cexch_name, iCAmount, iCAmount_f) VALUES ('P0', 'Q1', 'AP', 'TP', 'PJ1', 0, 'V01',"
                                    " '人民币', ?, ?)"),
                     {mv("300"), mv("300")});
        clsFLList back;
        BuildVoucherLines(a(), request(QStringLiteral("TP"), QStringLiteral("PJ1")), back);
        QCOMPARE(describe(back), (QStringList{"2202 0.00/300.00 票据退票", "1121 300.00/0.00 退票 N1"}));
        QCOMPARE(back.item(1).iBillno_id, QStringLiteral("P0Q1"));
        db().Execute(QStringLiteral("UPDATE Ap_Note_Sub SET cPZID = 'Z1'"));
        clsFLList vouchered;
        BuildVoucherLines(a(), request(QStringLiteral("TP"), QStringLiteral("PJ1")), vouchered);
        QCOMPARE(vouchered.Count(), 0L);
        m_a->values.cFlag = QStringLiteral("AP");
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum = '06'"));
    }

    void addOperationRow(const QString &code, const QString &side, const QString &type, const QString &id, int flag,
                         const char *debit, const char *credit, const QString &dwCode = QStringLiteral("V01"))
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cCoVouchType, cCoVouchID, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cDwCode, cexch_name, iExchRate, iDAmount, iDAmount_f, iCAmount,"
                                    " iCAmount_f, dVouchDate, dRegDate) VALUES (?, ?, ?, ?, ?, ?, 'OP1', ?, ?, '人民币', 1,"
                                    " ?, ?, ?, ?, ?, ?)"),
                     {type, id, type, id, side, code, flag, dwCode, mv(debit), mv(debit), mv(credit), mv(credit),
                      QDate(2026, 3, 25), QDate(2026, 3, 26)});
    }

    // An offset across the sides: each line on its document's own subject,
    // amount fixed, with the counterparty of its row's side.
    void offsetLinesAcrossSides()
    {
        addOffsetAcrossSides();
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("9J"), QStringLiteral("OP1")), lines);
        QCOMPARE(describe(lines), (QStringList{"2202 500.00/0.00 ", "1122 0.00/500.00 "}));
        QCOMPARE(lines.item(1).ccodecontrol + lines.item(2).ccodecontrol, QStringLiteral("APAR"));
        QVERIFY(!lines.item(1).bvalueedit && !lines.item(2).bvalueedit);
        QCOMPARE(lines.item(1).csup_id + lines.item(2).ccus_id, QStringLiteral("V01C01"));
        QCOMPARE(lines.item(1).idoc, 0);
    }

    // A row of no document kind the transfer knows stands on its side's
    // control subject, not on the subject of the line before it.
    void transferRowOfUnknownKind()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, cSrcFlag, iPayForOther)"
                                    " VALUES ('49', 'F1', 'AP', 'V01', 'A', 0)"));
        addOperationRow(QStringLiteral("9L"), QStringLiteral("AP"), QStringLiteral("49"), QStringLiteral("F1"), 0, "0", "-70");
        addOperationRow(QStringLiteral("9L"), QStringLiteral("AP"), QStringLiteral("XX"), QStringLiteral("U1"), 0, "70", "0");
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("9L"), QStringLiteral("OP1")), lines);
        QCOMPARE(describe(lines), (QStringList{"1123 0.00/-70.00 ", "2202 70.00/0.00 "}));
    }

    // A prepayment against payables: the prepayment without a subject of its
    // own takes the vendor's; a residual kept as a new document writes back
    // to it, its settlement row gives no line.
    void prepaymentOffsetLines()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, cSrcFlag, iPayForOther)"
                                    " VALUES ('49', 'F1', 'AP', 'V01', 'A', 0)"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cDwCode, cCode, cFlag) VALUES"
                                    " ('P0Q1', 'P0', 'Q1', 'V01', '2202', 'AP'), ('P0Q2', 'P0', 'Q2', 'V01', NULL, 'AP')"));
        addOperationRow(QStringLiteral("9L"), QStringLiteral("AP"), QStringLiteral("49"), QStringLiteral("F1"), 0, "0", "-700");
        addOperationRow(QStringLiteral("9L"), QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q1"), 0, "700", "0");
        addOperationRow(QStringLiteral("9L"), QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q2"), 1, "0", "-100");
        addOperationRow(QStringLiteral("9L"), QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q2"), 6, "0", "100");
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("9L"), QStringLiteral("OP1")), lines);
        QCOMPARE(describe(lines), (QStringList{"1123 0.00/-700.00 ", "2202 700.00/0.00 ", "2202 0.00/-100.00 "}));
        QCOMPARE(lines.item(3).cTableName + lines.item(3).iBillno_id, QStringLiteral("AP_VouchP0Q2"));
        QCOMPARE(lines.item(2).cTableName, QStringLiteral("AP_Detail"));
    }

    // Exchange gain/loss: each revalued row as booked, then the gain/loss
    // subject takes the debit total on its credit side and the credit total
    // on its debit side; rows carrying a voucher are left out.
    void exchangeLines()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cFlag) VALUES ('02', '6061', 'AP')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cDwCode, cCode, cFlag) VALUES"
                                    " ('P0Q1', 'P0', 'Q1', 'V01', '2202', 'AP')"));
        addOperationRow(QStringLiteral("9M"), QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q1"), 0, "80", "0");
        addOperationRow(QStringLiteral("9M"), QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q1"), 0, "0", "30");
        addOperationRow(QStringLiteral("9M"), QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q1"), 0, "5", "0");
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'Z9' WHERE iDAmount = ?"), {mv("5")});
        clsFLList lines;
        BuildVoucherLines(a(), request(QStringLiteral("9M"), QStringLiteral("OP1")), lines);
        QCOMPARE(describe(lines), (QStringList{"2202 80.00/0.00 ", "2202 0.00/30.00 ", "6061 0.00/80.00 汇兑损益",
                                               "6061 30.00/0.00 汇兑损益"}));
        QCOMPARE(lines.item(1).nfrat, 1.0);
        QCOMPARE(lines.item(3).md_f + lines.item(3).mc_f, Money());
        QCOMPARE(lines.item(1).doutdate, QDate(2026, 3, 26));
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum = '02'"));
    }

    // One invoice becomes one voucher: equal goods lines merge, debit lines
    // first, the summary is the type name when no digest item is chosen.
    void stagedInvoiceVoucher()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 2}, {"200", "0", 1}},
                           QStringLiteral("JZ01P001"));
        clsZDList list;
        list.Add(request(QStringLiteral("01"), QStringLiteral("JZ01P001")));
        QVERIFY(BuildZDLines(a(), list));
        verifyMergesAsTheEngine();
        const QStringList staged = stagedLines(db(), sid());
        QCOMPARE(staged.size(), 3);
        const QString number = staged.first().section(QLatin1Char('|'), 0, 0);
        QVERIFY(number.startsWith(QLatin1String("PZ")));
        QCOMPARE(staged, (QStringList{number + "|1|1401|300.00|0.00|专用发票", number + "|2|22210101|13.00|0.00|专用发票",
                                      number + "|3|2202|0.00|313.00|专用发票"}));
        // The source id padded to 30 bytes, then the merge number.
        const QString coutid = db().Scalar(QStringLiteral("SELECT coutid FROM VouchTmpTable WHERE ccode = '2202'")).toString();
        QCOMPARE(coutid.left(30), QStringLiteral("P001").leftJustified(30));
        QVERIFY(!coutid.mid(30).isEmpty());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_ZDTmp1 WHERE cmergeno = ?"), {coutid.mid(30)}).toInt(), 1);
    }

    // Two invoices of one vendor in one group: the control lines merge per
    // counterparty (style 1) and stay apart per document (style 2).
    void controlStyleMerging_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("payableLines");
        QTest::newRow("per counterparty") << 1 << 1;
        QTest::newRow("per document") << 2 << 2;
    }
    void controlStyleMerging()
    {
        QFETCH(int, style);
        m_a->options.iCtlMakeShtStyle = style;
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "0", 1}}, QStringLiteral("JZ01P001"));
        addPurchaseInvoice(db(), 2, QStringLiteral("P002"), {{"40", "0", 1}}, QStringLiteral("JZ01P002"));
        clsZDList list;
        list.Add(request(QStringLiteral("01"), QStringLiteral("JZ01P001")));
        list.Add(request(QStringLiteral("01"), QStringLiteral("JZ01P002")));
        QVERIFY(BuildZDLines(a(), list));
        verifyMergesAsTheEngine();
        QTEST(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM VouchTmpTable WHERE ccode = '2202'")).toInt(), "payableLines");
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT coutno_id) FROM VouchTmpTable")).toInt(), 1);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT SUM(mc) AS mc FROM VouchTmpTable")).value<Money>(), m("140"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT SUM(md) AS md FROM VouchTmpTable")).value<Money>(), m("140"));
    }

    // Invoices and an offset in one group: one subject on both sides, lines
    // with and without a department, vendors and a customer, merged per
    // counterparty and per document.
    void runMergesAsTheEngine_data() { controlStyleMerging_data(); }
    void runMergesAsTheEngine()
    {
        QFETCH(int, style);
        m_a->options.iCtlMakeShtStyle = style;
        m_a->options.iMakeShtStyle = style;
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}, {"50", "0", 2}}, QStringLiteral("JZ01P001"));
        addPurchaseInvoice(db(), 2, QStringLiteral("P002"), {{"40", "5", 1}}, QStringLiteral("JZ01P002"));
        addOffsetAcrossSides();
        clsZDList list;
        list.Add(request(QStringLiteral("01"), QStringLiteral("JZ01P001")));
        list.Add(request(QStringLiteral("9J"), QStringLiteral("OP1")));
        list.Add(request(QStringLiteral("01"), QStringLiteral("JZ01P002")));
        QVERIFY(BuildZDLines(a(), list));
        verifyMergesAsTheEngine();
        QVERIFY(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_ZDTmp1 WHERE ccode = '2202' AND md <> 0")).toInt() > 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_ZDTmp1 WHERE ccode = '2202' AND mc <> 0")).toInt() > 0);
    }

    // Two groups make two vouchers; the digest items chosen for the kind
    // form the summary, cut to 60 bytes.
    void groupsAndDigest()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_DigSet (cFlag, iZdType, cItem, cId, bSelect, Id) VALUES"
                                    " ('AP', 1, '单据类型', 'coutbillsign', 1, 1), ('AP', 1, '单据号', 'coutid', 1, 2),"
                                    " ('AP', 1, '供应商', 'cVenAbbName', 1, 3), ('AP', 1, '部门', 'cdept_id', 0, 4)"));
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "0", 1}}, QStringLiteral("JZ01P001"));
        addPurchaseInvoice(db(), 2, QStringLiteral("P002"), {{"40", "0", 1}}, QStringLiteral("JZ01P002"));
        clsZDList list;
        list.Add(request(QStringLiteral("01"), QStringLiteral("JZ01P001"), QStringLiteral("1")));
        list.Add(request(QStringLiteral("01"), QStringLiteral("JZ01P002"), QStringLiteral("2")));
        QVERIFY(BuildZDLines(a(), list));
        verifyMergesAsTheEngine();
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT coutno_id) FROM VouchTmpTable")).toInt(), 2);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cDigest FROM VouchTmpTable WHERE ccode = '2202' AND md = 0"
                                            " AND mc = ?"), {mv("40")}).toString(),
                 QStringLiteral("专用发票_P002_华东"));

        clsFL line;
        line.cProcStyle = QStringLiteral("01");
        line.coutbillsign = QStringLiteral("01");
        line.coutid = QString(70, QLatin1Char('x'));
        QCOMPARE(ByteLen(GetLineDigest(a(), line, QStringLiteral("AP"))), 60);
        line.coutid = QString(51, QLatin1Char('x'));   // 专用发票_ is 9 bytes: 60 in all
        QCOMPARE(GetLineDigest(a(), line, QStringLiteral("AP")), QStringLiteral("专用发票_") + line.coutid);
        QCOMPARE(GetLineDigest(a(), line, QStringLiteral("HX")), QStringLiteral("专用发票"));
    }

    // The merge numbers a run draws in memory are those of the engine's own
    // sort of the same work rows: texts that differ in case only, in their
    // punctuation, beyond the basic plane, lines without a subject and
    // documents between two rates, in many combinations.
    void mergeNumbersAsTheEngineSorts_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("per counterparty") << 1;
        QTest::newRow("per document") << 2;
    }
    void mergeNumbersAsTheEngineSorts()
    {
        QFETCH(int, style);
        m_a->options.iMakeShtStyle = style;
        m_a->options.iCtlMakeShtStyle = style;
        const QStringList codes{"", "1401", "1401A", "1401a", "14 01", "14-01", "应付", QString::fromUtf8("\uff21"),
                                QString::fromUtf8("\U0001f600")};
        const QStringList dims{"", "V1", "v1", "V-1", "V 1", "v_1", "Ü", "ü"};
        const QStringList ids{"", "P1", "p1", "P-1", "é"};
        QRandomGenerator random(50);
        const auto pick = [&](const QStringList &from) { return from.at(random.bounded(int(from.size()))); };
        QList<MergeLine> lines;
        KdBulkInsert insert(db(), QStringLiteral("Ap_ZDTmp1"),
                            {"coutno_id", "bvalueedit", "ccode", "md", "ccus_id", "csup_id", "cdept_id", "cperson_id",
                             "citem_id", "cexch_name", "nfrat", "coutbillsign", "coutid", "iPos", "iSessionId"});
        for (int pos = 1; pos <= 600; ++pos) {
            MergeLine k;
            k.group = pick({"1", "2", "10"});   // 2 and 10 sort as numbers
            k.valueEdit = random.bounded(4) == 0;
            k.code = pick(codes);
            k.debit = random.bounded(4) == 0;
            for (QString &d : k.dims)
                d = random.bounded(8) == 0 ? pick(dims) : QString();
            k.rate = random.bounded(3) * 0.5;
            k.billSign = pick({"01", "01", "P0"});
            k.billId = pick(ids);
            k.pos = pos;
            lines << k;
            QVariantList row{k.group, k.valueEdit, EmptyToNull(k.code), mv(k.debit ? "1" : "0")};
            for (const QString &d : k.dims)
                row << EmptyToNull(d);
            row << k.rate << EmptyToNull(k.billSign) << EmptyToNull(k.billId) << pos << sid();
            insert.AddRow(row);
        }
        insert.Finish();

        const QHash<qlonglong, int> byEngine = EngineMergeNumbers(a());
        QList<int> expected(lines.size());
        for (KdReader r = db().Query(QStringLiteral("SELECT i_id, iPos FROM Ap_ZDTmp1 WHERE iSessionId = ?"), {sid()}); r.Next();)
            expected[r.Int(QStringLiteral("iPos")) - 1] = byEngine.value(r.Value(QStringLiteral("i_id")).toLongLong());
        const QList<int> inMemory = MergeNumbers(a(), lines);
        QCOMPARE(inMemory, expected);
        // Lines did merge, and not all into one.
        const int merges = *std::max_element(expected.cbegin(), expected.cend());
        QVERIFY2(merges > 50 && merges < lines.size(), qPrintable(QString::number(merges)));
    }

    // Vouchers numbered from the run's rows in memory, and on SQLite in one
    // write, against the engine's aggregate and sort of the same work rows:
    // merges of lines with case and punctuation variants of process numbers,
    // signs and documents, debit lines that add up to zero, and three groups.
    void vouchersNumberedAsTheEngine_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("one text per merge") << "" << true;
        // Only the engine's scan order would tell which of two spellings its largest is.
        QTest::newRow("document spelt two ways in a merge") << "document" << false;
        QTest::newRow("line without process number") << "process" << false;
    }
    void vouchersNumberedAsTheEngine()
    {
        QFETCH(QString, variant);
        QFETCH(bool, inMemory);
        // Spellings the engines may rank equal; a merge uses one of each.
        const QList<QStringList> procNos{{"P1", "p1"}, {"P-1"}, {"P 1"}, {"0001"}, {"é", "É"}, {"Ü", "ü"}, {"_1"}, {"Z_", "z_"}};
        const QStringList signs{"", "记", "记", "收", "A", "a", "_"};
        const QStringList ids{"", "P1", "p1", "P-1", "é", "JZ_1", "JZa1", QString(40, QLatin1Char('x'))};
        QRandomGenerator random(51);
        const auto pick = [&](const QStringList &from) { return from.at(random.bounded(int(from.size()))); };
        struct Merge { QString group, sign, outId; QStringList procNos; };
        QList<Merge> merges;
        for (int m = 0; m < 200; ++m) {
            QStringList spellings;
            for (const QStringList &family : procNos)
                spellings << pick(family);
            merges << Merge{pick({"1", "2", "10"}), pick(signs), pick(ids), spellings};
        }
        QList<NumberingLine> lines;
        const QStringList columns{"coutno_id", "cprocno", "coutsign", "coutid", "md", "mc", "ccode", "iPos", "cmergeno", "iSessionId",
                                  "inid", "cdept_id", "cDigest", "nd_s", "md_f", "dt_date", "bvalueedit", "cDefine3", "nc_s"};
        KdBulkInsert insert(db(), QStringLiteral("Ap_ZDTmp1"), columns);
        // The same rows held as a run holds them, to write the merged lines from.
        MergedWorkRows held(a(), columns);
        // The other columns merge alike on every path: a few of them varied,
        // with spellings that differ in case only on SQLite, where every path
        // reads a merge's rows in the same order (PostgreSQL's plan picks).
        QRandomGenerator other(52);
        const bool sqlite = db().Engine() == SqlEngine::SQLite;
        const auto vary = [&](const QStringList &from) {
            const QString t = from.at(other.bounded(int(from.size())));
            return EmptyToNull(sqlite ? t : t.toUpper());
        };
        for (int pos = 1; pos <= 600; ++pos) {
            const int merge = 1 + random.bounded(int(merges.size()));
            const Merge &owner = merges.at(merge - 1);
            NumberingLine l{merge, owner.group, pick(owner.procNos), owner.sign, owner.outId, m(pick({"0", "100", "-100", "7"})), pos};
            if (random.bounded(5) == 0)
                l.sign.clear();   // written as null: the merge's largest is still its one sign
            if (variant == QLatin1String("document") && l.outId == QLatin1String("P1") && random.bounded(2) == 0)
                l.outId = QStringLiteral("p1");
            if (variant == QLatin1String("process") && pos == 300)
                l.procNo.clear();
            lines << l;
            const QVariantList row{l.group, EmptyToNull(l.procNo), EmptyToNull(l.sign), EmptyToNull(l.outId), QVariant::fromValue(l.md),
                                   QVariant::fromValue(-l.md), QStringLiteral("2202"), pos, QString::number(merge), sid(),
                                   other.bounded(5), vary({"", "D1", "d1", "D-2"}), vary({"", "摘要", "a", "A"}), other.bounded(4) * 0.25,
                                   mv(std::array{"0", "1.5", "-2"}.at(size_t(other.bounded(3)))),
                                   other.bounded(3) == 0 ? QVariant() : QVariant(QDate(2026, 3, 1 + other.bounded(28))),
                                   other.bounded(2), vary({"", "x", "X", "y"}),
                                   // sums that depend on the order of adding, where every path adds alike
                                   sqlite ? std::array{0.1, 0.2, 0.7, 1e16}.at(size_t(other.bounded(4))) : 0.5};
            insert.AddRow(row);
            held.add(merge, row);
        }
        insert.Finish();

        QVERIFY(MergeNumberedByEngine(a()));
        const QList<QStringList> byEngine = mergedRows();
        const QStringList engineOrder = writeOrder();
        // Merges shared vouchers, and not all one.
        const int vouchers = db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT coutno_id) FROM Ap_ZDTmp2 WHERE iSessionId = ?"),
                                         {sid()}).toInt();
        QVERIFY2(vouchers > 10 && vouchers < byEngine.size(), qPrintable(QString::number(vouchers)));
        if (db().Engine() == SqlEngine::SQLite) {
            db().Execute(QStringLiteral("DELETE FROM Ap_ZDTmp2"));
            QVERIFY(MergeNumberedInOneWrite(a()));
            QCOMPARE(mergedRows(), byEngine);
            QCOMPARE(writeOrder(), engineOrder);
        }
        db().Execute(QStringLiteral("DELETE FROM Ap_ZDTmp2"));
        QCOMPARE(MergeNumberedInMemory(a(), lines), inMemory);
        if (!inMemory) {
            QCOMPARE(mergedRows(), QList<QStringList>());
            return;
        }
        QCOMPARE(mergedRows(), byEngine);
        if (db().Engine() == SqlEngine::SQLite) {
            QCOMPARE(writeOrder(), engineOrder);
            db().Execute(QStringLiteral("DELETE FROM Ap_ZDTmp2"));
            QVERIFY(held.usable());
            QVERIFY(MergeNumberedInMemory(a(), lines, &held));
            QCOMPARE(mergedRows(), byEngine);
            QCOMPARE(writeOrder(), engineOrder);
        }
    }

    // A session's clear empties its own work rows and keeps those of every
    // other live session (one below its id, one above) and a row of no
    // session. The rows of a session the task register no longer holds
    // (a run killed before its own clear) go too, so that SQLite can empty
    // the tables whole again.
    void clearKeepsOtherRows_data()
    {
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<int>("kept");
        QTest::newRow("own rows only") << QStringList{} << 0;
        QTest::newRow("no session") << QStringList{"none"} << 1;
        QTest::newRow("live sessions below and above") << QStringList{"below", "above"} << 2;
        QTest::newRow("dead sessions") << QStringList{"dead", "dead", "dead2"} << 0;
        QTest::newRow("live and dead sessions") << QStringList{"below", "dead", "above"} << 2;
    }
    void clearKeepsOtherRows()
    {
        QFETCH(QStringList, others);
        // The clearing session lies between two live ones: the first
        // session below, a third one above.
        TaskRegister above(m_b->system, m_b->tasks->owner());
        EngineContext &mid = m_b->ctx;
        KdDatabase &midDb = m_b->account;
        const qint64 own = m_b->values.iSessionId;
        QVERIFY(sid() < own && own < above.sessionId());
        const auto session = [&](const QString &who) -> QVariant {
            if (who == QLatin1String("below"))
                return sid();
            if (who == QLatin1String("above"))
                return above.sessionId();
            if (who.startsWith(QLatin1String("dead")))
                return above.sessionId() + (who == QLatin1String("dead") ? 1000 : 1);
            return QVariant(QMetaType::fromType<qint64>());
        };
        const QStringList tables{"Ap_ZDTmp1", "Ap_ZDTmp2", "VouchTmpTable"};
        for (const QString &table : tables) {
            db().Execute(QStringLiteral("DELETE FROM %1").arg(table));
            for (const QVariant &id : QVariantList{own, own})
                db().Execute(QStringLiteral("INSERT INTO %1 (coutno_id, iSessionId) VALUES ('1', ?)").arg(table), {id});
            for (const QString &who : others)
                db().Execute(QStringLiteral("INSERT INTO %1 (coutno_id, iSessionId) VALUES ('1', ?)").arg(table),
                             {session(who)});
        }
        // SQLite's secure delete is eased for the clear alone.
        const bool sqlite = midDb.Engine() == SqlEngine::SQLite;
        const QVariant secureDelete = sqlite ? midDb.Scalar(QStringLiteral("PRAGMA main.secure_delete")) : QVariant();
        ZDWork::clear(mid);
        if (sqlite)
            QCOMPARE(midDb.Scalar(QStringLiteral("PRAGMA main.secure_delete")), secureDelete);
        for (const QString &table : tables) {
            QTEST(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), "kept");
            QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE iSessionId = ?").arg(table), {own}).toInt(), 0);
            db().Execute(QStringLiteral("DELETE FROM %1").arg(table));
        }
    }

    // No line at all: nothing staged, false. Another session's staged rows
    // are never touched by this session's run.
    void emptyRunAndSessions()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "0", 1}}, QStringLiteral("JZ01P001"));
        clsZDList list;
        list.Add(request(QStringLiteral("01"), QStringLiteral("JZ01P001")));
        QVERIFY(BuildZDLines(m_b->ctx, list));
        clsZDList none;
        none.Add(request(QStringLiteral("49"), QStringLiteral("X1")));
        QVERIFY(!BuildZDLines(a(), none));
        QCOMPARE(stagedLines(db(), sid()), QStringList());
        QCOMPARE(stagedLines(db(), m_b->values.iSessionId).size(), 2);
        ZDWork::clear(a());
        QCOMPARE(stagedLines(db(), m_b->values.iSessionId).size(), 2);
    }
};

QELMAR_TEST_MAIN(TestVoucherLines)
#include "tst_db_voucherlines.moc"
