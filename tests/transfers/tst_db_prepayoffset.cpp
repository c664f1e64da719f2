#include "../common/enginefixture.h"
#include "../common/sessionclearing.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "ledger/monthclose.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "common/vouchlocks.h"
#include "transfers/prepayoffset.h"
#include "testdb.h"

#include <QApplication>

using namespace PrepayOffset;

namespace {

const QStringList kTables{QStringLiteral("Ap_Detail"),     QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs"), QStringLiteral("Ap_CloseBill"),
                          QStringLiteral("Ap_CancelNo"),   QStringLiteral("GL_mend")};

} // namespace

// The prepayment offset of one vendor: what the searches list, the checks
// of OK with their messages, the offset booked and undone.
class TestPrepayOffset : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    std::unique_ptr<EngineSession> m_ap;
    int m_nextId = 1;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    void addInvoice(const QString &code, const char *amount, const QDate &date)
    {
        const int head = m_nextId++;
        insertPurInvoice(db(), head, code, date, 0);
        insertPurLine(db(), m_nextId++, head, {.quantity = 1, .amount_f = m(amount), .amount = m(amount)});
        QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), code, true), QStringLiteral("JZ01") + code);
    }

    // A payment booked as a prepayment by a write-off of nothing.
    void addPrepayment(const QString &id, const char *amount, const QDate &date)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode) VALUES ('49', ?, 'AP', ?, 3, 'V01', '预付',"
                                    " '人民币', 1, ?, ?, ?, ?, 0, 0, 0, '1')"),
                     {id, date, mv(amount), mv(amount), mv(amount), mv(amount)});
        cLsCancel o;
        o.cRPFlag = QStringLiteral("49");
        o.cJSDNum = id;
        o.dJSDDate = date;
        o.cDwCode = QStringLiteral("V01");
        o.cExchname = QStringLiteral("人民币");
        o.iexchrate = 1;
        QVERIFY(!PostCancel(ctx(), o, false).isEmpty());
    }

    Search search() const
    {
        Search s;
        s.dwCode = QStringLiteral("V01");
        s.currency = QStringLiteral("人民币");
        s.date = QDate(2026, 3, 25);
        return s;
    }

    // The offset of the listed documents as the window builds it after
    // both searches, amounts by document number.
    Offset offset(const QHash<QString, const char *> &amounts) { return offset(ctx(), amounts); }
    Offset offset(EngineContext &ctx, const QHash<QString, const char *> &amounts)
    {
        Offset o;
        o.dwCode = QStringLiteral("V01");
        o.prepayDwText = o.payDwText = QStringLiteral("一号供应商");
        o.prepayCurrency = o.payCurrency = QStringLiteral("人民币");
        o.date = QDate(2026, 3, 25);
        for (const OpenDoc &d : Prepayments(ctx, search()))
            o.prepayments.append({d, amounts.contains(d.id) ? m(amounts.value(d.id)) : Money()});
        for (const OpenDoc &d : Payables(ctx, search()))
            o.payables.append({d, amounts.contains(d.id) ? m(amounts.value(d.id)) : Money()});
        return o;
    }

    QString balances()
    {
        QStringList out;
        const Search s = search();
        for (const OpenDoc &d : Prepayments(ctx(), s) + Payables(ctx(), s))
            out << d.id + QLatin1Char(' ') + d.balance_f.toString(2);
        return out.join(QLatin1String(", "));
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("prepayoffset"));
        createEngineStore(m_store.systemConnectString(), m_account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        m_ap->values.iYear = 2026;
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金')"));
    }

    void init()
    {
        clearTables(db(), kTables);
        m_ap->values.iLastClosedPeriod = 0;
        m_ap->values.dLoginDate = QDate(2026, 3, 27);
        m_ap->options.dStartDate = QDate(2026, 1, 1);
        ctx().messages.takeAll();
        addPrepayment(QStringLiteral("F1"), "1000", QDate(2026, 3, 2));
        addInvoice(QStringLiteral("P1"), "600", QDate(2026, 3, 3));
        addInvoice(QStringLiteral("P2"), "700", QDate(2026, 3, 4));
    }

    void cleanup()
    {
        checkLedgerBalances(db());
    }

    // The searches list the vendor's prepayment and open invoices; a date
    // before a document leaves it out.
    void searches()
    {
        QCOMPARE(balances(), QStringLiteral("F1 1000.00, P1 600.00, P2 700.00"));
        Search early = search();
        early.date = QDate(2026, 3, 3);
        QCOMPARE(Payables(ctx(), early).size(), 1);
        early.normalDir = false;
        QVERIFY(Prepayments(ctx(), early).isEmpty());
        QVERIFY(Payables(ctx(), early).isEmpty());
    }

    // 1,000 of prepayment against 600 and 700: the first invoice is
    // settled, the second keeps 300; the undo gives everything back.
    void offsetThenUndo()
    {
        const QStringList before = tableSnapshot(db(), {QStringLiteral("Ap_Detail"), QStringLiteral("PurBillVouchs"),
                                                        QStringLiteral("Ap_CloseBill")});
        const Result r = Post(ctx(), offset({{"F1", "1000"}, {"P1", "600"}, {"P2", "400"}}));
        QVERIFY2(!r.cancelNo.isEmpty(), qPrintable(r.error));
        QCOMPARE(balances(), QStringLiteral("P2 300.00"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cProcStyle = '9L' AND cCancelNo = ?"),
                             {r.cancelNo})
                     .toInt(),
                 3);
        QCOMPARE(r.voucherNeeded, IsPzNeeded(ctx(), QStringLiteral("9L"), r.cancelNo));
        QVERIFY(UndoProcess(ctx(), QStringLiteral("9L"), r.cancelNo));
        QCOMPARE(balances(), QStringLiteral("F1 1000.00, P1 600.00, P2 700.00"));
        QCOMPARE(tableSnapshot(db(), {QStringLiteral("Ap_Detail"), QStringLiteral("PurBillVouchs"),
                                      QStringLiteral("Ap_CloseBill")}),
                 before);
    }

    // The window holds its vendor ("91") while its lists are open, and
    // the offset reads every pick again under the posting lock: one made
    // from lists read before the session was cleared as dead, after
    // another clerk offset the same invoice, is refused as beyond its
    // balance, and the other's offset stands.
    void staleOffsetAfterSessionCleared_data()
    {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("left");
        QTest::newRow("invoice settled") << "600" << Text::NotOpen(ctx()).arg(QStringLiteral("01"), QStringLiteral("P1"))
                                         << "F1 400.00, P2 700.00";
        QTest::newRow("invoice partly settled") << "300" << QStringLiteral("应付转账金额大于余额")
                                                << "F1 700.00, P1 300.00, P2 700.00";
    }
    void staleOffsetAfterSessionCleared()
    {
        QFETCH(QString, theirs);
        QFETCH(QString, refusal);
        QFETCH(QString, left);
        EngineSession silent(m_store.systemConnectString(), m_account, QStringLiteral("赵六"));
        EngineSession other(m_store.systemConnectString(), m_account, QStringLiteral("钱七"));
        for (EngineSession *s : {&silent, &other}) {
            s->values.iYear = 2026;
            s->values.iLastClosedPeriod = 0;
            s->values.dLoginDate = QDate(2026, 3, 27);
            s->options.dStartDate = QDate(2026, 1, 1);
        }
        const auto takeVendor = [](EngineSession &s) {
            return LockVouchID(s.ctx, QStringLiteral("91"), QStringLiteral("转账"), s.values.cUserName,
                               GetStationName(), QStringLiteral("V01"));
        };
        QVERIFY(takeVendor(silent));
        const Offset mine = offset(silent.ctx, {{"F1", "600"}, {"P1", "600"}});
        clearAsDead(silent, other);
        QVERIFY(takeVendor(other));
        const QByteArray amount = theirs.toLatin1();
        const Result booked = Post(other.ctx, offset(other.ctx, {{"F1", amount.constData()}, {"P1", amount.constData()}}));
        QVERIFY2(!booked.cancelNo.isEmpty(), qPrintable(booked.error));
        UnLockVouchID(other.ctx, QStringLiteral("91"), QStringLiteral("V01"));
        beatAgain(silent);
        const Result stale = Post(silent.ctx, mine);
        QVERIFY(stale.cancelNo.isEmpty());
        QCOMPARE(stale.error, refusal);
        QCOMPARE(balances(), left);
        db().Execute(QStringLiteral("DELETE FROM LockVouch"));
    }

    // A prepayment's amount is what was paid, in the column against the
    // side; part of it offset leaves the amount and lowers the balance.
    void amountIsWhatWasPaid()
    {
        const Result r = Post(ctx(), offset({{"F1", "600"}, {"P1", "600"}}));
        QVERIFY2(!r.cancelNo.isEmpty(), qPrintable(r.error));
        const QVector<OpenDoc> prepayments = Prepayments(ctx(), search());
        QCOMPARE(prepayments.size(), 1);
        QCOMPARE(prepayments.first().amount_f.toString(2), QStringLiteral("1000.00"));
        QCOMPARE(prepayments.first().balance_f.toString(2), QStringLiteral("400.00"));
        const QVector<OpenDoc> payables = Payables(ctx(), search());
        QCOMPARE(payables.size(), 1);
        QCOMPARE(payables.first().amount_f.toString(2), QStringLiteral("700.00"));
    }

    // In dollars at 6.3, three prepayments of 1.01 convert to 6.36 each,
    // one cent short of their total's 19.09: the first carries 6.37.
    void foreignRounding()
    {
        clearTables(db(), kTables);
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec, iotherused) VALUES ('美元', 1, 2, 0)"));
        for (const char *id : {"F1", "F2", "F3"}) {
            db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                        " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                        " bStartFlag, iPayForOther, cSSCode) VALUES ('49', ?, 'AP', ?, 3, 'V01', '美元',"
                                        " 6.3, ?, ?, ?, ?, 0, 0, 0, '1')"),
                         {QLatin1String(id), QDate(2026, 3, 2), mv("6.36"), mv("1.01"), mv("6.36"), mv("1.01")});
            cLsCancel o;
            o.cRPFlag = QStringLiteral("49");
            o.cJSDNum = QLatin1String(id);
            o.dJSDDate = QDate(2026, 3, 2);
            o.cDwCode = QStringLiteral("V01");
            o.cExchname = QStringLiteral("美元");
            o.iexchrate = 6.3;
            QVERIFY(!PostCancel(ctx(), o, false).isEmpty());
        }
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                    " cexch_name, cExchRate, bNegative, iPBVTaxRate) VALUES (90, '01', 'U1', ?, 'V01',"
                                    " '美元', 6.3, 0, 0)"),
                     {QDate(2026, 3, 3)});
        insertPurLine(db(), 901, 90, {.quantity = 1, .amount_f = m("3.03"), .amount = m("19.09")});
        QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), QStringLiteral("U1"), true), QStringLiteral("JZ01U1"));

        Search s = search();
        s.currency = QStringLiteral("美元");
        Offset o;
        o.dwCode = QStringLiteral("V01");
        o.prepayDwText = o.payDwText = QStringLiteral("一号");
        o.prepayCurrency = o.payCurrency = s.currency;
        o.rateGiven = true;
        o.rate = 6.3;
        o.date = s.date;
        for (const OpenDoc &d : Prepayments(ctx(), s))
            o.prepayments.append({d, m("1.01")});
        for (const OpenDoc &d : Payables(ctx(), s))
            o.payables.append({d, m("3.03")});
        QCOMPARE(o.prepayments.size(), 3);
        const Result r = Post(ctx(), o);
        QVERIFY2(!r.cancelNo.isEmpty(), qPrintable(r.error));
        QStringList locals;
        for (KdReader q = db().Query(QStringLiteral("SELECT COALESCE(iDAmount, 0) + COALESCE(iCAmount, 0) AS iAmount"
                                                    " FROM Ap_Detail WHERE cCancelNo = ? AND cCoVouchType = '49'"
                                                    " ORDER BY Auto_ID"),
                                     {r.cancelNo});
             q.Next();)
            locals << q.Amount(QStringLiteral("iAmount")).abs().toString(2);
        QCOMPARE(locals, (QStringList{"6.37", "6.36", "6.36"}));
        db().Execute(QStringLiteral("DELETE FROM foreigncurrency"));
        clearTables(db(), kTables);
    }

    // The second type: a receipt against a red invoice; the items go to
    // the posting negative and both are settled.
    void reverseDirection()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode) VALUES ('48', 'K1', 'AP', ?, 3, 'V01', '退款',"
                                    " '人民币', 1, ?, ?, ?, ?, 0, 0, 0, '1')"),
                     {QDate(2026, 3, 2), mv("200"), mv("200"), mv("200"), mv("200")});
        cLsCancel c;
        c.cRPFlag = QStringLiteral("48");
        c.cJSDNum = QStringLiteral("K1");
        c.dJSDDate = QDate(2026, 3, 2);
        c.cDwCode = QStringLiteral("V01");
        c.cExchname = QStringLiteral("人民币");
        c.iexchrate = 1;
        QVERIFY(!PostCancel(ctx(), c, false).isEmpty());
        insertPurInvoice(db(), m_nextId, QStringLiteral("R1"), QDate(2026, 3, 5), 0, true);
        insertPurLine(db(), m_nextId + 1, m_nextId, {.quantity = -1, .amount_f = m("-200"), .amount = m("-200")});
        m_nextId += 2;
        QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), QStringLiteral("R1"), true), QStringLiteral("JZ01R1"));

        Search s = search();
        s.normalDir = false;
        const QVector<OpenDoc> receipts = Prepayments(ctx(), s);
        const QVector<OpenDoc> red = Payables(ctx(), s);
        QCOMPARE(receipts.size(), 1);
        QCOMPARE(receipts.first().balance_f, m("200"));
        QCOMPARE(red.size(), 1);
        QCOMPARE(red.first().id, QStringLiteral("R1"));
        Offset o = offset({});
        o.prepayNormalDir = o.payNormalDir = false;
        o.prepayments = {{receipts.first(), m("200")}};
        o.payables = {{red.first(), m("200")}};
        const Result r = Post(ctx(), o);
        QVERIFY2(!r.cancelNo.isEmpty(), qPrintable(r.error));
        QVERIFY(Prepayments(ctx(), s).isEmpty());
        QVERIFY(Payables(ctx(), s).isEmpty());
        QCOMPARE(balances(), QStringLiteral("F1 1000.00, P1 600.00, P2 700.00"));
    }

    // By product: the red line of a document is netted by what its blue
    // lines take.
    void redLines_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("red");
        QTest::newRow("more than the red line") << "100" << "-30.00";
        QTest::newRow("less than the red line") << "20" << "-20.00";
        QTest::newRow("nothing") << "0" << "0.00";
    }
    void redLines()
    {
        QFETCH(QString, typed);
        QVector<Money> amounts{m(typed), m("-99")};
        NetRedLines({m("100"), m("-30")}, amounts);
        QTEST(amounts.at(1).toString(2), "red");
    }

    // The prepayment's subject against the invoices': the same subject asks
    // no voucher, another one does.
    void voucherNeed_data()
    {
        QTest::addColumn<QVariant>("preCode");
        QTest::addColumn<bool>("needed");
        QTest::newRow("payables' subject") << QVariant("2202") << false;
        QTest::newRow("prepayment subject") << QVariant("1123") << true;
    }
    void voucherNeed()
    {
        QFETCH(QVariant, preCode);
        db().Execute(QStringLiteral("UPDATE Ap_CloseBill SET cPreCode = ?, cSrcFlag = 'A'"), {preCode});
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cHeadCode = '2202'"));
        const Result r = Post(ctx(), offset({{"F1", "600"}, {"P1", "600"}}));
        QVERIFY(!r.cancelNo.isEmpty());
        QTEST(r.voucherNeeded, "needed");
    }

    // Each refusal of OK with its message; nothing is booked.
    void refusals_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("date moved into a closed month") << "closed" << "转账日期所在月已结账，请重新输入日期";
        QTest::newRow("date outside the year") << "year" << "转账日期应在本会计年内";
        QTest::newRow("date before the start month") << "start" << "转账日期应大于等于系统启用日期2026-02-01";
        QTest::newRow("date after the login date") << "future" << "转账日期大于本会计日";
        QTest::newRow("other vendor") << "vendor" << "预付款(一号供应商)与应付款(二号)的供应商不同";
        QTest::newRow("other currency") << "currency" << "预付款(人民币)与应付款(美元)的币种不同";
        QTest::newRow("other direction") << "direction" << "方向不同";
        QTest::newRow("foreign without rate") << "norate" << "请您输入汇率";
        QTest::newRow("prepayment over its balance") << "overpre" << "预付转账金额大于余额";
        QTest::newRow("no prepayment amount") << "nopre" << "请您选择输入预付转账金额";
        QTest::newRow("invoice over its balance") << "overpay" << "应付转账金额大于余额";
        QTest::newRow("sums differ") << "differ" << "预付转账金额不等于应付转账金额";
        QTest::newRow("prepayment after the date") << "late" << "预付款日期应小于等于转账日期";
        // What no window sends: each pick is read again as the vendor's
        // open document, whatever the caller says of it.
        QTest::newRow("balance made up") << "forged" << "应付转账金额大于余额";
        QTest::newRow("negative pick") << "negative" << "转账金额应大于0";
        QTest::newRow("another vendor's invoice") << "othervendor" << "单据01Q9不是该供应商的未结单据，不能转账。";
        QTest::newRow("document named twice") << "twice" << "单据01P1在本次处理中重复出现，不能记账。";
        QTest::newRow("line below a cent") << "subcent" << "金额不足0.01，不能记账。";
        QTest::newRow("rate not a number") << "nanrate" << "汇率应大于0";
        QTest::newRow("infinite rate") << "infrate" << "汇率应大于0";
    }
    void refusals()
    {
        QFETCH(QString, change);
        Offset o = offset({{"F1", "600"}, {"P1", "600"}});
        if (change == QLatin1String("closed"))
            m_ap->values.iLastClosedPeriod = 3;
        else if (change == QLatin1String("year"))
            o.date = QDate(2025, 12, 31);
        else if (change == QLatin1String("start"))
            m_ap->options.dStartDate = QDate(2026, 2, 10), o.date = QDate(2026, 1, 20);
        else if (change == QLatin1String("future"))
            o.date = QDate(2026, 3, 28);
        else if (change == QLatin1String("vendor"))
            o.payDwText = QStringLiteral("二号");
        else if (change == QLatin1String("currency"))
            o.payCurrency = QStringLiteral("美元");
        else if (change == QLatin1String("direction"))
            o.payNormalDir = false;
        else if (change == QLatin1String("norate"))
            o.prepayCurrency = o.payCurrency = QStringLiteral("美元");
        else if (change == QLatin1String("overpre"))
            o.prepayments[0].amount = m("1000.01");
        else if (change == QLatin1String("nopre"))
            o.prepayments[0].amount = Money();
        else if (change == QLatin1String("overpay"))
            o.payables[0].amount = m("600.01");
        else if (change == QLatin1String("differ"))
            o.payables[0].amount = m("500");
        else if (change == QLatin1String("late"))
            o.date = QDate(2026, 3, 1);
        else if (change == QLatin1String("forged"))
            o.payables[0].doc.balance_f = o.payables[0].amount = o.prepayments[0].amount = m("800");
        else if (change == QLatin1String("negative"))
            o.payables[1].amount = m("-100"), o.prepayments[0].amount = m("500");
        else if (change == QLatin1String("othervendor"))
            o.payables[0].doc.id = QStringLiteral("Q9");
        else if (change == QLatin1String("twice"))
            o.payables.append(o.payables[0]), o.prepayments[0].amount = m("1200");
        else if (change == QLatin1String("subcent"))
            o.payables[1].amount = m("0.004");
        else if (change == QLatin1String("nanrate") || change == QLatin1String("infrate")) {
            o.prepayCurrency = o.payCurrency = QStringLiteral("美元");
            o.rateGiven = true;
            o.rate = change == QLatin1String("nanrate") ? qQNaN() : qInf();
        }
        if (change == QLatin1String("othervendor")) {
            insertPurInvoice(db(), m_nextId, QStringLiteral("Q9"), QDate(2026, 3, 3), 0, false, QStringLiteral("V02"));
            insertPurLine(db(), m_nextId + 1, m_nextId, {.quantity = 1, .amount_f = m("600"), .amount = m("600")});
            m_nextId += 2;
            QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), QStringLiteral("Q9"), true), QStringLiteral("JZ01Q9"));
        }
        QTEST(Check(ctx(), o), "message");
        const Result r = Post(ctx(), o);
        QVERIFY(r.cancelNo.isEmpty());
        // the reason travels with the result, for any caller to show
        QTEST(r.error, "message");
        QCOMPARE(balances(), QStringLiteral("F1 1000.00, P1 600.00, P2 700.00"));
    }
};

QELMAR_TEST_MAIN(TestPrepayOffset)
#include "tst_db_prepayoffset.moc"
