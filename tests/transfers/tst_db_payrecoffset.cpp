#include "../common/enginefixture.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "transfers/payrecoffset.h"
#include "testdb.h"

#include <QApplication>

using namespace PayRecOffset;

namespace {

const QStringList kTables{QStringLiteral("Ap_Detail"),      QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs"),  QStringLiteral("SaleBillVouch"),
                          QStringLiteral("SaleBillVouchs"), QStringLiteral("Ap_Vouch"),
                          QStringLiteral("Ap_Vouchs"),      QStringLiteral("Ap_CloseBill"),
                          QStringLiteral("Ap_CancelNo"),    QStringLiteral("GL_mend")};
const QDate kDate(2026, 3, 25);

} // namespace

// A vendor's payables against a customer's receivables: the lists, the
// request with its signs and rounding, the checks of OK, the remainder
// document of unequal sides and the automatic taking.
class TestPayRecOffset : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap, m_ar;
    int m_nextId = 1;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    void addPurInvoice(const QString &code, const char *amount, const QDate &date = QDate(2026, 3, 5))
    {
        const int head = m_nextId++;
        insertPurInvoice(db(), head, code, date, 0);
        insertPurLine(db(), m_nextId++, head, {.quantity = 1, .amount_f = m(amount), .amount = m(amount)});
        QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), code, true), QStringLiteral("JZ01") + code);
    }

    void addSaleInvoice(const QString &code, const char *amount)
    {
        const int head = m_nextId++;
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode,"
                                    " cexch_name, iExchRate, bReturnFlag, cChecker, cMemo)"
                                    " VALUES (?, '26', ?, ?, 'C01', '人民币', 1, 0, '王五', '销售')"),
                     {head, code, QDate(2026, 3, 6)});
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iTaxUnitPrice,"
                                    " iSum, iNatSum, iExchSum, iMoneySum) VALUES (?, ?, 'S1', 1, ?, ?, ?, 0, 0)"),
                     {m_nextId++, head, mv(amount), mv(amount), mv(amount)});
        QCOMPARE(PostInvoice(m_ar->ctx, QStringLiteral("26"), code, true), QStringLiteral("JZ26") + code);
    }

    // A payment (vendor V01) or receipt (customer C01) booked as an advance.
    void addAdvance(const QString &type, const QString &id, const char *amount)
    {
        const bool payment = type == QLatin1String("49");
        const QString flag = payment ? QStringLiteral("AP") : QStringLiteral("AR");
        const QString dw = payment ? QStringLiteral("V01") : QStringLiteral("C01");
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode) VALUES (?, ?, ?, ?, 3, ?, '预付', '人民币', 1,"
                                    " ?, ?, ?, ?, 0, 0, 0, '1')"),
                     {type, id, flag, QDate(2026, 3, 8), dw, mv(amount), mv(amount), mv(amount), mv(amount)});
        cLsCancel o;
        o.cRPFlag = type;
        o.cJSDNum = id;
        o.dJSDDate = QDate(2026, 3, 8);
        o.cDwCode = dw;
        o.cExchname = QStringLiteral("人民币");
        o.iexchrate = 1;
        QVERIFY(!PostCancel(payment ? ctx() : m_ar->ctx, o, false).isEmpty());
    }

    Search search(bool own, Kind kind = {})
    {
        Search s;
        s.own = own;
        s.dwCode = own ? QStringLiteral("V01") : QStringLiteral("C01");
        s.currency = QStringLiteral("人民币");
        s.date = kDate;
        s.kind = kind;
        return s;
    }

    // "P1 600.00, P2 700.00"
    QString listed(bool own, Kind kind = {})
    {
        QStringList out;
        for (const OpenDoc &d : Items(ctx(), search(own, kind)))
            out << d.id + QLatin1Char(' ') + d.balance_f.toString(2);
        return out.join(QLatin1String(", "));
    }

    // Both lists read, amounts by document number.
    Offset offset(const QHash<QString, QString> &amounts, Kind kind = {})
    {
        Offset o;
        o.ownCode = QStringLiteral("V01");
        o.otherCode = QStringLiteral("C01");
        o.ownCurrency = o.otherCurrency = QStringLiteral("人民币");
        o.date = kDate;
        o.kind = kind;
        o.amountTyped = !amounts.isEmpty();
        for (const OpenDoc &d : Items(ctx(), search(true, kind)))
            o.own.append({d, m(amounts.value(d.id, QStringLiteral("0")))});
        for (const OpenDoc &d : Items(ctx(), search(false, kind)))
            o.other.append({d, m(amounts.value(d.id, QStringLiteral("0")))});
        return o;
    }

    // Documents the posting made for a remainder: type side counterparty amount.
    QStringList made()
    {
        QStringList out;
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cFlag, cDwCode, iRAmount FROM Ap_CloseBill"
                                                    " WHERE cSrcFlag = 'A' UNION ALL SELECT cVouchType, cFlag,"
                                                    " cDwCode, iRAmount FROM Ap_Vouch WHERE cCoVouchType IS NOT NULL"));
             r.Next();)
            out << QStringList{r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cFlag")),
                               r.Text(QStringLiteral("cDwCode")), r.Amount(QStringLiteral("iRAmount")).toString(2)}
                       .join(QLatin1Char(' '));
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("payrecoffset"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"),
                                               QStringLiteral("AR"));
        for (EngineSession *s : {m_ap.get(), m_ar.get()})
            s->values.iYear = 2026;
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金')"));
    }

    void init()
    {
        clearTables(db(), kTables);
        for (EngineSession *s : {m_ap.get(), m_ar.get()}) {
            s->values.iLastClosedPeriod = 0;
            s->values.dLoginDate = QDate(2026, 3, 27);
            s->options.dStartDate = QDate(2026, 1, 1);
            s->ctx.messages.takeAll();
        }
        addPurInvoice(QStringLiteral("P1"), "600");
        addPurInvoice(QStringLiteral("P2"), "700");
        addSaleInvoice(QStringLiteral("S1"), "100");
        addSaleInvoice(QStringLiteral("S2"), "300");
        addAdvance(QStringLiteral("49"), QStringLiteral("F0"), "100");
        addAdvance(QStringLiteral("48"), QStringLiteral("K0"), "100");
    }

    void cleanup() { checkLedgerBalances(db()); }

    // Each list reads its own side; prepayments and advance receipts are
    // listed as positive amounts to offset.
    void lists()
    {
        QCOMPARE(listed(true), QStringLiteral("P1 600.00, P2 700.00"));
        QCOMPARE(listed(false), QStringLiteral("S1 100.00, S2 300.00"));
        QCOMPARE(listed(true, {.prepayments = true}), QStringLiteral("F0 100.00"));
        QCOMPARE(listed(false, {.prepayments = true}), QStringLiteral("K0 100.00"));
        QCOMPARE(listed(true, {.red = true}), QString());
    }

    // Unequal sides leave a document for |P − R| of the tabled type;
    // equal ones none. The undo gives everything back.
    void remainder_data()
    {
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<bool>("prepayments");
        QTest::addColumn<QStringList>("made");
        QTest::newRow("equal") << QStringList{"P1:400", "S1:100", "S2:300"} << false << QStringList{};
        QTest::newRow("receivables smaller") << QStringList{"P1:600", "S1:100", "S2:300"} << false
                                             << QStringList{"48 AR C01 200.00"};
        QTest::newRow("payables smaller") << QStringList{"P1:100", "S2:300"} << false
                                          << QStringList{"49 AP V01 200.00"};
        QTest::newRow("advance receipt smaller") << QStringList{"F0:100", "K0:30"} << true
                                                 << QStringList{"R0 AR C01 70.00"};
        QTest::newRow("prepayment smaller") << QStringList{"F0:40", "K0:100"} << true
                                            << QStringList{"P0 AP V01 60.00"};
    }
    void remainder()
    {
        QFETCH(QStringList, picks);
        QFETCH(bool, prepayments);
        QFETCH(QStringList, made);
        QHash<QString, QString> amounts;
        for (const QString &p : picks)
            amounts.insert(p.section(QLatin1Char(':'), 0, 0), p.section(QLatin1Char(':'), 1));
        const Offset o = offset(amounts, {.prepayments = prepayments});
        QCOMPARE(RemainderQuestion(ctx(), o).isEmpty(), made.isEmpty());
        const QStringList before = tableSnapshot(db(), {QStringLiteral("Ap_Detail"), QStringLiteral("Ap_CloseBill")});
        const Result r = Post(ctx(), o);
        QVERIFY2(!r.cancelNo.isEmpty(), qPrintable(r.error + takeMessageTexts(ctx()).join(QLatin1Char('|'))));
        QCOMPARE(this->made(), made);
        QVERIFY(UndoProcess(ctx(), ProcStyle(ctx()), r.cancelNo));
        QCOMPARE(tableSnapshot(db(), {QStringLiteral("Ap_Detail"), QStringLiteral("Ap_CloseBill")}), before);
    }

    // The refusals of OK in their order, the date checked again at OK.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("over balance") << QStringList{"P1:600.01"} << "" << "应付转账金额大于余额";
        QTest::newRow("other over balance") << QStringList{"S1:100.01"} << "" << "应收转账金额大于余额";
        QTest::newRow("nothing") << QStringList{} << "" << "请您选择输入转账金额";
        QTest::newRow("zero typed") << QStringList{"P1:0"} << "" << "请您选择要转账的单据";
        QTest::newRow("currencies") << QStringList{"P1:100", "S1:100"} << "currency" << "应付(人民币)与应收(美元)的币种不同";
        QTest::newRow("closed month at OK") << QStringList{"P1:100", "S1:100"} << "closed"
                                            << "转账日期所在月已结账，请重新输入日期";
        QTest::newRow("outside year at OK") << QStringList{"P1:100", "S1:100"} << "year" << "转账日期应在本会计年内";
        QTest::newRow("receivables closed") << QStringList{"P1:100", "S1:100"} << "arClosed"
                                            << "应收系统3月已结账,不能执行此功能";
        QTest::newRow("document after date") << QStringList{"P1:100", "S1:100"} << "early"
                                             << "应付款日期应小于等于转账日期";
        QTest::newRow("unknown customer") << QStringList{"P1:100", "S1:100"} << "noCustomer" << "请输入合法客户！";
    }
    void refusals()
    {
        QFETCH(QStringList, picks);
        QFETCH(QString, change);
        QFETCH(QString, message);
        QHash<QString, QString> amounts;
        for (const QString &p : picks)
            amounts.insert(p.section(QLatin1Char(':'), 0, 0), p.section(QLatin1Char(':'), 1));
        Offset o = offset(amounts);
        if (change == QLatin1String("currency"))
            o.otherCurrency = QStringLiteral("美元");
        else if (change == QLatin1String("closed"))
            m_ap->values.iLastClosedPeriod = 3;
        else if (change == QLatin1String("year"))
            o.date = QDate(2025, 12, 31);
        else if (change == QLatin1String("arClosed"))
            db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AR) VALUES (3, 1)"));
        else if (change == QLatin1String("early"))
            o.date = QDate(2026, 3, 4);
        else if (change == QLatin1String("noCustomer"))
            o.otherCode.clear();
        const QStringList before = tableSnapshot(db(), {QStringLiteral("Ap_Detail")});
        const Result r = Post(ctx(), o);
        QVERIFY(r.cancelNo.isEmpty());
        QCOMPARE(r.error, message);
        QCOMPARE(tableSnapshot(db(), {QStringLiteral("Ap_Detail")}), before);
    }

    // The request's items: red ones carried negative; in dollars at 1.25
    // three items of 10.01 give 12.51 each, the first 12.52 to make the
    // total's 37.54.
    void request()
    {
        Offset o;
        o.ownCode = QStringLiteral("V01");
        o.otherCode = QStringLiteral("C01");
        o.ownCurrency = o.otherCurrency = QStringLiteral("美元");
        o.rateGiven = true;
        o.rate = 1.25;
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec, iotherused) VALUES ('美元', 1, 2, 0)"));
        for (const char *id : {"A", "B", "C"})
            o.own.append({OpenDoc{.type = QStringLiteral("01"), .id = QLatin1String(id)}, m("10.01")});
        const auto locals = [&] {
            QStringList out;
            const clsZZ zz = Request(ctx(), o);
            for (int i = 1; i <= zz.CDJlist1.Count(); ++i)
                out << zz.CDJlist1.item(i).iAmount_f.toString(2) + QLatin1Char('/') + zz.CDJlist1.item(i).iAmount.toString(2);
            return out.join(QLatin1String(", "));
        };
        QCOMPARE(locals(), QStringLiteral("10.01/12.52, 10.01/12.51, 10.01/12.51"));
        o.kind.red = true;
        QCOMPARE(locals(), QStringLiteral("-10.01/-12.52, -10.01/-12.51, -10.01/-12.51"));
        db().Execute(QStringLiteral("DELETE FROM foreigncurrency WHERE cexch_name = '美元'"));
    }

    // The automatic offset takes each side in order up to the total; a
    // negative balance is taken whole and leaves more for the next items.
    void take_data()
    {
        QTest::addColumn<QStringList>("balances");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("taken");
        QTest::newRow("second partly") << QStringList{"600", "700"} << "1000" << QStringList{"600.00", "400.00"};
        QTest::newRow("all short") << QStringList{"100", "300"} << "1000" << QStringList{"100.00", "300.00"};
        QTest::newRow("negative line") << QStringList{"600", "-50", "700"} << "1000"
                                       << QStringList{"600.00", "-50.00", "450.00"};
        QTest::newRow("first covers") << QStringList{"600", "700"} << "200" << QStringList{"200.00"};
    }
    void take()
    {
        QFETCH(QStringList, balances);
        QFETCH(QString, total);
        QFETCH(QStringList, taken);
        QVector<OpenDoc> items;
        for (const QString &b : balances)
            items.append(OpenDoc{.balance_f = m(b)});
        QStringList out;
        for (const Pick &p : Take(items, m(total)))
            out << p.amount.toString(2);
        QCOMPARE(out, taken);
    }

    // A total neither side covers asks with the larger sum; the posting
    // then books both sides whole with the difference as a new document.
    void automatic()
    {
        AutoPlan plan = Plan(ctx(), search(true), search(false), m("2000"));
        QCOMPARE(ShortfallQuestion(plan), QStringLiteral("本次可以用来转账的单据总余额小于您所输的转账总金额，"
                                                         "若继续将根据转账总金额1,300.00进行转账"));
        plan = Plan(ctx(), search(true), search(false), m("1000"));
        QVERIFY(ShortfallQuestion(plan).isEmpty());
        QCOMPARE(OwnSum(plan.offset).toString(2), QStringLiteral("1000.00"));
        QCOMPARE(OtherSum(plan.offset).toString(2), QStringLiteral("400.00"));
        const Result r = Post(ctx(), plan.offset);
        QVERIFY2(!r.cancelNo.isEmpty(), qPrintable(r.error));
        QCOMPARE(made(), QStringList{QStringLiteral("48 AR C01 600.00")});
        QCOMPARE(listed(true), QStringLiteral("P2 300.00"));
        QCOMPARE(listed(false), QString());
    }
};

QELMAR_TEST_MAIN(TestPayRecOffset)
#include "tst_db_payrecoffset.moc"
