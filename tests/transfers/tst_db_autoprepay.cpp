/*
 * Tests the automatic run that offsets each vendor's prepayment against its posted purchase
 * invoice, up to an optional total. Before each test, init rebuilds four vendors, each with one
 * prepayment and one posted invoice, and locks V01 under another user. run gathers the
 * counterparties for a request and runs it. lines flattens the outcome into "code text" strings.
 * open sums a document's remaining foreign balance across all vendors through the
 * prepayment-offset queries. cleanup checks the ledger balances after every test.
 */
#include "../common/enginefixture.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "ledger/posting.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "transfers/autoprepay.h"
#include "transfers/prepayoffset.h"
#include "testdb.h"

#include <QApplication>

using namespace AutoPrepay;

namespace {

// Emptied before each test; LockVouch is included so the only lock is the one init takes.
const QStringList kTables{QStringLiteral("Ap_Detail"),    QStringLiteral("PurBillVouch"), QStringLiteral("PurBillVouchs"),
                          QStringLiteral("Ap_CloseBill"), QStringLiteral("Ap_CancelNo"),  QStringLiteral("LockVouch")};

} // namespace

// The automatic prepayment offset over vendors V01..V04: what each gets of
// the total, and what a vendor held by another user or refused by the
// posting leaves behind.
class TestAutoPrepay : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;
    // Shared by invoice heads and lines, so each insert gets a new id.
    int m_nextId = 1;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    // Adds an invoice head with one line of quantity 1, the same amount in both currencies, and
    // posts it. Success returns "JZ01" followed by the code.
    void addInvoice(const QString &vendor, const QString &code, const char *amount, const QDate &date)
    {
        const int head = m_nextId++;
        insertPurInvoice(db(), head, code, date, 0, false, vendor);
        insertPurLine(db(), m_nextId++, head, {.quantity = 1, .amount_f = m(amount), .amount = m(amount)});
        QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), code, true), QStringLiteral("JZ01") + code);
    }

    // A payment kept whole as a prepayment.
    void addPrepayment(const QString &vendor, const QString &id, const char *amount, const QDate &date)
    {
        // Stores the payment in period 3 with all four amounts equal at rate 1. PostCancel, given
        // matching vendor, number, date and currency, then posts it, and a non-empty result means
        // it was posted.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode) VALUES ('49', ?, 'AP', ?, 3, ?, '预付',"
                                    " '人民币', 1, ?, ?, ?, ?, 0, 0, 0, '1')"),
                     {id, date, vendor, mv(amount), mv(amount), mv(amount), mv(amount)});
        cLsCancel o;
        o.cRPFlag = QStringLiteral("49");
        o.cJSDNum = id;
        o.dJSDDate = date;
        o.cDwCode = vendor;
        o.cExchname = QStringLiteral("人民币");
        o.iexchrate = 1;
        QVERIFY(!PostCancel(ctx(), o, false).isEmpty());
    }

    // No total means an unlimited run; otherwise the run is limited to m(total). Both use the date
    // 2026-03-25.
    Request request(const char *total = nullptr)
    {
        Request r;
        r.currency = QStringLiteral("人民币");
        r.date = QDate(2026, 3, 25);
        r.limited = total != nullptr;
        r.total = total ? m(total) : Money();
        return r;
    }

    // The counterparties come from the same request that is run.
    Outcome run(const Request &r) { return Run(ctx(), r, Counterparties(ctx(), r)); }

    static QStringList lines(const Outcome &o)
    {
        QStringList out;
        for (const Line &l : o.lines)
            out << l.code + QLatin1Char(' ') + l.text;
        return out;
    }

    // Searches each vendor's prepayments and payables as of 03-25 for the id. A document in
    // neither list adds nothing, so a fully offset one reads as Money().
    Money open(const QString &id)
    {
        PrepayOffset::Search s;
        s.currency = QStringLiteral("人民币");
        s.date = QDate(2026, 3, 25);
        Money sum;
        for (const char *vendor : {"V01", "V02", "V03", "V04"}) {
            s.dwCode = QLatin1String(vendor);
            for (const auto &d : PrepayOffset::Prepayments(ctx(), s) + PrepayOffset::Payables(ctx(), s))
                if (d.id == id)
                    sum += d.balance_f;
        }
        return sum;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("autoprepay"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_ap->values.iYear = 2026;
        // Login on the 27th, after the request date of the 25th.
        m_ap->values.dLoginDate = QDate(2026, 3, 27);
        m_ap->options.dStartDate = QDate(2026, 1, 1);
        // Settle style '1' is the one the prepayments' cSSCode refers to.
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金')"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '一号', '一'),"
                                    " ('V02', '二号', '二'), ('V03', '三号', '三'), ('V04', '四号', '四')"));
    }

    // V01 is held by another user; V02 offers 600, V03 700, V04 500.
    void init()
    {
        clearTables(db(), kTables);
        ctx().messages.takeAll();
        const QDate day(2026, 3, 2);
        addPrepayment(QStringLiteral("V01"), QStringLiteral("F1"), "500", day);
        addInvoice(QStringLiteral("V01"), QStringLiteral("P1"), "500", day.addDays(1));
        addPrepayment(QStringLiteral("V02"), QStringLiteral("F2"), "600", day);
        addInvoice(QStringLiteral("V02"), QStringLiteral("P2"), "900", day.addDays(1));
        addPrepayment(QStringLiteral("V03"), QStringLiteral("F3"), "800", day);
        addInvoice(QStringLiteral("V03"), QStringLiteral("P3"), "700", day.addDays(1));
        addPrepayment(QStringLiteral("V04"), QStringLiteral("F4"), "500", day);
        addInvoice(QStringLiteral("V04"), QStringLiteral("P4"), "500", day.addDays(1));
        // A lock held by 李四 on pc2 for V01. The run reports it as a line and leaves it in place.
        QVERIFY(LockVouchID(ctx(), QStringLiteral("91"), QStringLiteral("转账"), QStringLiteral("李四"),
                            QStringLiteral("pc2"), QStringLiteral("V01")));
    }

    // Runs after every test, including a failed one.
    void cleanup() { checkLedgerBalances(db()); }

    // A total of 1,000.00 over vendors offering 600 and 700 gives 600.00
    // and 400.00; the held vendor gets its line and the run goes on. Only
    // the other user's lock is left.
    void totalOverVendors()
    {
        // V02 takes min(600, 900) = 600, leaving 400. V03 could take min(800, 700) = 700 but gets
        // the remaining 400. V04 gets nothing.
        const Outcome o = run(request("1000"));
        QCOMPARE(lines(o), (QStringList{QStringLiteral("V01 'V01一号'被其他用户锁定（李四：转账）"), QStringLiteral("V02 600.00"),
                                        QStringLiteral("V03 400.00")}));
        QCOMPARE(o.booked, m("1000"));
        QCOMPARE(open(QStringLiteral("F2")), Money());
        QCOMPARE(open(QStringLiteral("P2")), m("300"));
        QCOMPARE(open(QStringLiteral("F3")), m("400"));
        QCOMPARE(open(QStringLiteral("P4")), m("500"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 1);
        // Two distinct cancel numbers mean one offset each for V02 and V03.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT cCancelNo) FROM Ap_Detail WHERE cProcStyle = '9L'"))
                     .toInt(),
                 2);
    }

    // Without a total every vendor takes the smaller side; a total of 0.00
    // takes nothing.
    void withoutAndZeroTotal()
    {
        // mid(1) drops V01's lock line. Each vendor takes the smaller side: 600, 700 and 500.
        QCOMPARE(lines(run(request())).mid(1), (QStringList{QStringLiteral("V02 600.00"), QStringLiteral("V03 700.00"),
                                                          QStringLiteral("V04 500.00")}));
        // The first run used up the balances, so the fixture is rebuilt, and the V01 lock with it.
        init();
        // A zero total produces no lines at all, not even V01's lock line.
        QVERIFY(run(request("0")).lines.isEmpty());
    }

    // A posting refused for V02 says why and takes nothing from the total:
    // V03 still gets its whole 700.00, and V02's lock does not outlive it.
    void refusedPostingKeepsTheTotal()
    {
        // The invoice line says less is open than the ledger does.
        db().Execute(QStringLiteral("UPDATE PurBillVouchs SET iOriTotal = ?, iTotal = ? WHERE PBVID ="
                                    " (SELECT PBVID FROM PurBillVouch WHERE cPBVCode = 'P2')"),
                     {mv("800"), mv("800")});
        // V02's refusal leaves 1,000.00 for the rest: V03 takes 700.00 and V04 the remaining
        // 300.00.
        const Outcome o = run(request("1000"));
        QCOMPARE(o.lines.size(), 4);
        QCOMPARE(o.lines.at(1).code, QStringLiteral("V02"));
        QVERIFY(!o.lines.at(1).booked);
        QVERIFY(!o.lines.at(1).text.isEmpty());
        QCOMPARE(lines(o).mid(2), (QStringList{QStringLiteral("V03 700.00"), QStringLiteral("V04 300.00")}));
        QCOMPARE(open(QStringLiteral("F2")), m("600"));
        // The one lock left is V01's; V02's was released with the refusal.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 1);
        // Zeroes the invoice line totals before cleanup's ledger check.
        db().Execute(QStringLiteral("UPDATE PurBillVouchs SET iOriTotal = 0, iTotal = 0 WHERE PBVID ="
                                    " (SELECT PBVID FROM PurBillVouch WHERE cPBVCode = 'P2')"));
    }

    // By product, V04's invoice of 100.00 and −300.00 on two lines nets to
    // −200.00: the vendor is left alone, not offset into a larger balance.
    void negativePayablesLeftAlone()
    {
        // Restored at once after the run, before any compare can return early and leave it set.
        m_ap->options.iVertStyle = 3;
        const int head = m_nextId++;
        insertPurInvoice(db(), head, QStringLiteral("N4"), QDate(2026, 3, 4), 0, false, QStringLiteral("V04"));
        insertPurLine(db(), m_nextId++, head, {.quantity = 1, .amount_f = m("100"), .amount = m("100")});
        // 100.00 less 300.00 nets the invoice to −200.00.
        insertPurLine(db(), m_nextId++, head, {.quantity = -3, .amount_f = m("-300"), .amount = m("-300")});
        QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), QStringLiteral("N4"), true), QStringLiteral("JZ01N4"));
        // Removes P4 from the ledger and the invoice tables, so N4 is V04's only payable.
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCoVouchID = 'P4'"));
        db().Execute(QStringLiteral("DELETE FROM PurBillVouchs WHERE PBVID = (SELECT PBVID FROM PurBillVouch WHERE cPBVCode = 'P4')"));
        db().Execute(QStringLiteral("DELETE FROM PurBillVouch WHERE cPBVCode = 'P4'"));
        const Outcome o = run(request());
        m_ap->options.iVertStyle = 0;
        // V04 gets no line, so the last line is V03's.
        QCOMPARE(lines(o).last(), QStringLiteral("V03 700.00"));
        QCOMPARE(open(QStringLiteral("F4")), m("500"));
        QCOMPARE(open(QStringLiteral("N4")), m("-200"));
    }
};

QELMAR_TEST_MAIN(TestAutoPrepay)
#include "tst_db_autoprepay.moc"
