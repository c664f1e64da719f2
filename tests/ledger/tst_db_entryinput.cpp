/*
 * Checks that the posting entries refuse a malformed list with a set message and write nothing,
 * then that the same lists built well do book. Before each test, `init` clears the ledger tables
 * and posts the payables D1 (500) and R1 (-100), the payment F1 (100) and the advance A1 (400).
 * The helpers each build one kind of request around those documents and return what the entry
 * returns, an empty string meaning refused. `refused` takes one data row per case, routes its key
 * to a helper and compares the result, the last message and a snapshot of every ledger table with
 * what held before.
 */
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/transferposting.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

#include <limits>
#include <tuple>

namespace {

// Cleared by `init` and snapshotted around each refused entry; a row written to any of these
// tables by a refused entry shows up as a snapshot difference.
const QStringList kTables{QStringLiteral("Ap_Detail"),    QStringLiteral("Ap_Vouch"), QStringLiteral("Ap_Vouchs"),
                          QStringLiteral("Ap_CloseBill"), QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs")};

// The single posting day for every entry and payment; the documents named in write-offs carry an
// earlier date in the same month, the 12th.
const QDate kDay(2026, 3, 20);
// Rates that are no number and that are infinite; `0.0 * kInf` below also yields NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

// The posting entries take a list from whoever calls them, not only from
// their windows: a document named twice, the two sides of an offset apart,
// a rate that is no rate, an amount below a cent or a merge to no one is
// refused with its reason, and nothing is written.
class TestEntryInput : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }
    // The payables-side context: the entries post through it and the tests read its `messages`.
    EngineContext &ap() { return m_sides.ap->ctx; }

    // The same amount goes into the original-currency and local fields, so at the rate of 1 used
    // here both sides of a list agree.
    static clsDJ item(const QString &type, const QString &id, const char *amount)
    {
        clsDJ dj(QStringLiteral("AP"), type, id);
        dj.cDwCode = QStringLiteral("V01");
        dj.cexch_name = QStringLiteral("人民币");
        dj.iAmount = dj.iAmount_f = m(amount);
        return dj;
    }

    // The payment F1 of 100 writing off `payables` (document, amount) with
    // the advance A1 used at `advances`; keys kept apart, as a caller may.
    QString writeOff(const QList<std::pair<QString, const char *>> &payables, const QList<const char *> &advances)
    {
        cLsCancel o = paymentWriteOff(QStringLiteral("F1"), kDay);
        // Keys are counted across payables and advances alike, so D1 named twice gets the keys "1"
        // and "2" and A1 the key "3". A duplicate therefore shows only in the document id, never
        // in the key.
        int key = 0;
        for (const auto &[id, amount] : payables) {
            Vouch &v = o.Vouchs.Add(QString::number(++key));
            v.cVouchType = QStringLiteral("P0");
            v.cVouchCode = id;
            v.dVouchDate = QDate(2026, 3, 12);
            v.iCancelAmount = v.iCancelAmount_f = m(amount);
        }
        for (const char *amount : advances) {
            PreBill &p = o.PreBills.Add(QString::number(++key));
            p.cJSDNum = QStringLiteral("A1");
            p.iUsedAmount = p.iUsedAmount_f = m(amount);
        }
        // An empty result means the write-off was refused; the reason is then in `ap().messages`.
        return PostCancel(ap(), o, false);
    }

    // A prepayment offset of the advance A1 against D1, amounts per side.
    QString offset(const QList<const char *> &advances, const QList<const char *> &payables, double rate = 1)
    {
        clsZZ zz;
        // Advances are listed as type 49 and payables as P0, both for vendor V01, so each list
        // names one document however many amounts it holds.
        for (const char *amount : advances)
            zz.CJSDList.Add(item(QStringLiteral("49"), QStringLiteral("A1"), amount));
        for (const char *amount : payables)
            zz.CDJlist1.Add(item(QStringLiteral("P0"), QStringLiteral("D1"), amount));
        zz.cCustCode = QStringLiteral("V01");
        zz.cexch_name = QStringLiteral("人民币");
        zz.iexchrate = rate;
        zz.dDate = kDay;
        return PostTransfer(ap(), QStringLiteral("9L"), zz, false);
    }

    // A merge of D1 from V01 to `target`, one item per amount.
    QString merge(const QList<const char *> &amounts, const QString &target = QStringLiteral("V02"), double rate = 1)
    {
        // Each amount becomes its own item for D1, so two amounts name D1 twice.
        clsNewDJList items;
        for (const char *amount : amounts) {
            ClsNewDJ &n = items.Add(ClsNewDJ());
            n.cVouchType = QStringLiteral("P0");
            n.cVouchID = QStringLiteral("D1");
            n.cDwCode = QStringLiteral("V01");
            n.cexch_name = QStringLiteral("人民币");
            n.iexchrate = rate;
            n.iAmount = n.iAmount_f = m(amount);
            n.dRegDate = n.dVouchDate = kDay;
        }
        return PostMerge(ap(), items, target);
    }

    // The red document R1 against D1 at `rate`, each at `amount`.
    QString redBlue(double rate, const char *amount = "0")
    {
        clsHpdc request;
        // Red and blue sides carry the same amount; the default of "0" lets the rate cases fail on
        // the rate alone.
        request.CRedVouch.Add(item(QStringLiteral("P0"), QStringLiteral("R1"), amount));
        request.CBlueVouchs.Add(item(QStringLiteral("P0"), QStringLiteral("D1"), amount));
        request.dDate = kDay;
        request.iexchrate = rate;
        return PostRedBlue(ap(), request);
    }

    // D1 (or the invoice U1) revalued in dollars at the month's `rate`.
    QString revalue(const QString &type, double rate)
    {
        clsHdsyList request;
        clsHdsy &h = request.Add(clsHdsy());
        h.cVouchType = type;
        // Type "01" picks the invoice U1; any other type picks D1.
        h.cVouchID = type == QLatin1String("01") ? QStringLiteral("U1") : QStringLiteral("D1");
        h.cDwCode = QStringLiteral("V01");
        h.cexch_name = QStringLiteral("美元");
        h.dDate = kDay;
        h.iexchrate = rate;
        return PostExchGainLoss(ap(), request, false);
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("entryinput"));
        // V02 is the valid merge target; V99 is left out of the archive for the unknown-target
        // case.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName) VALUES ('V01', '一号'), ('V02', '二号')"));
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金')"));
        // The dollar currency that `revalue` uses; without it the exchange cases would have no
        // currency to revalue in.
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec, iotherused) VALUES ('美元', 1, 2, 0)"));
    }

    void init()
    {
        clearTables(db(), kTables);
        m_sides.clearMessages();
        // Set on the context before each test's documents are posted, so every entry runs under
        // the same option.
        m_sides.ap->options.iExchgeStyle = 2;
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("D1"), false, "500");
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("R1"), false, "-100");
        for (const QString id : {QStringLiteral("D1"), QStringLiteral("R1")}) {
            QString err;
            // A failed posting here stops the test with the reason the entry gave through `err`.
            QVERIFY2(!PostApVouch(ap(), QStringLiteral("P0"), id, false, &err).isEmpty(), qPrintable(err));
        }
        insertPayment(db(), QStringLiteral("F1"), "100", kDay);
        insertPayment(db(), QStringLiteral("A1"), "400", kDay);
        // A1's write-off is posted with nothing against it, leaving its 400 open to be used as an
        // advance by the cases.
        cLsCancel advance = paymentWriteOff(QStringLiteral("A1"), kDay);
        QVERIFY(!PostCancel(ap(), advance, false).isEmpty());
        // Cleared again so that `lastText` in a test can only come from that test's own entry.
        m_sides.clearMessages();
    }

    void refused_data()
    {
        // The duplicate message is formatted with the document's type and id, so one text serves
        // all three entries.
        const QString twiceD1 = PostText::Repeated.arg(QStringLiteral("P0"), QStringLiteral("D1"));
        const QString twiceA1 = PostText::Repeated.arg(QStringLiteral("49"), QStringLiteral("A1"));
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message");
        QTest::newRow("write-off: payable named twice") << "9P payable twice" << twiceD1;
        QTest::newRow("write-off: advance named twice") << "9P advance twice" << twiceA1;
        QTest::newRow("offset: payable named twice") << "9L payable twice" << twiceD1;
        QTest::newRow("offset: advance named twice") << "9L advance twice" << twiceA1;
        // An advance of 100 against a payable of 0 leaves the two sides unequal, the same refusal
        // as 100 against 300.
        QTest::newRow("offset: payable left whole") << "9L payable whole" << TransferText::UnequalAp;
        QTest::newRow("offset: sides apart") << "9L sides apart" << TransferText::UnequalAp;
        QTest::newRow("offset: below a cent") << "9L below a cent" << PostText::BelowCent;
        QTest::newRow("offset: rate not a number") << "9L nan rate" << QStringLiteral("汇率应大于0");
        QTest::newRow("offset: rate 0") << "9L zero rate" << QStringLiteral("汇率不能为0!");
        QTest::newRow("merge: document named twice") << "BZ twice" << twiceD1;
        QTest::newRow("merge: target not in the archive") << "BZ unknown" << TransferText::UnknownTarget;
        // The target is written "v01" in lower case and is still expected to be refused as the
        // owner V01.
        QTest::newRow("merge: target the owner") << "BZ own" << TransferText::SameTarget;
        QTest::newRow("merge: below a cent") << "BZ below a cent" << PostText::BelowCent;
        QTest::newRow("merge: rate not a number") << "BZ nan rate" << QStringLiteral("汇率应大于0");
        QTest::newRow("red-blue: rate -1") << "9N negative rate" << QStringLiteral("汇率应大于0");
        QTest::newRow("red-blue: rate not a number") << "9N nan rate" << QStringLiteral("汇率应大于0");
        QTest::newRow("red-blue: below a cent") << "9N below a cent" << PostText::BelowCent;
        QTest::newRow("exchange: rate not a number") << "9M nan rate" << QStringLiteral("汇率应大于0");
        QTest::newRow("exchange: infinite rate") << "9M inf rate" << QStringLiteral("汇率应大于0");
        QTest::newRow("exchange: rate -1") << "9M negative rate" << QStringLiteral("汇率应大于0");
        QTest::newRow("exchange: invoice at no number") << "9M invoice nan rate" << QStringLiteral("汇率应大于0");
    }
    void refused()
    {
        QFETCH(QString, entry);
        // Taken before the entry so the last check proves that a refusal leaves every ledger table
        // as it was.
        const QStringList before = tableSnapshot(db(), kTables);
        QString no;
        if (entry == QLatin1String("9P payable twice"))
            no = writeOff({{QStringLiteral("D1"), "250"}, {QStringLiteral("D1"), "250"}}, {"400"});
        else if (entry == QLatin1String("9P advance twice"))
            no = writeOff({{QStringLiteral("D1"), "500"}}, {"200", "200"});
        else if (entry == QLatin1String("9L payable twice"))
            no = offset({"400"}, {"200", "200"});
        else if (entry == QLatin1String("9L advance twice"))
            no = offset({"200", "200"}, {"400"});
        else if (entry == QLatin1String("9L payable whole"))
            no = offset({"100"}, {"0"});
        else if (entry == QLatin1String("9L sides apart"))
            no = offset({"100"}, {"300"});
        else if (entry == QLatin1String("9L below a cent"))
            no = offset({"0.004"}, {"0.004"});
        else if (entry == QLatin1String("9L nan rate"))
            no = offset({"100"}, {"100"}, kNaN);
        else if (entry == QLatin1String("9L zero rate"))
            no = offset({"100"}, {"100"}, 0);
        else if (entry == QLatin1String("BZ twice"))
            no = merge({"200", "200"});
        else if (entry == QLatin1String("BZ unknown"))
            no = merge({"200"}, QStringLiteral("V99"));
        else if (entry == QLatin1String("BZ own"))
            no = merge({"200"}, QStringLiteral("v01"));
        else if (entry == QLatin1String("BZ below a cent"))
            no = merge({"0.004"});
        else if (entry == QLatin1String("BZ nan rate"))
            no = merge({"200"}, QStringLiteral("V02"), kNaN);
        else if (entry == QLatin1String("9N negative rate"))
            no = redBlue(-1);
        else if (entry == QLatin1String("9N nan rate"))
            no = redBlue(kNaN);
        else if (entry == QLatin1String("9N below a cent"))
            no = redBlue(1, "0.004");
        else if (entry == QLatin1String("9M nan rate"))
            no = revalue(QStringLiteral("P0"), kNaN);
        else if (entry == QLatin1String("9M inf rate"))
            no = revalue(QStringLiteral("P0"), kInf);
        else if (entry == QLatin1String("9M negative rate"))
            no = revalue(QStringLiteral("P0"), -1);
        else if (entry == QLatin1String("9M invoice nan rate"))
            no = revalue(QStringLiteral("01"), kNaN);
        // All three checks must hold: nothing returned, the expected reason last, and no table
        // changed.
        QCOMPARE(no, QString());
        QTEST(ap().messages.lastText(), "message");
        QCOMPARE(tableSnapshot(db(), kTables), before);
    }

    // The same lists, each document named once and both sides equal, book.
    void namedOnceBooks()
    {
        // D1 stands at 500 after `init`; the offset of 200, the merge of 200 and the write-off of
        // 100 run one after another against it, 500 in all, so none of them goes past what is
        // open.
        QVERIFY2(!offset({"200"}, {"200"}).isEmpty(), qPrintable(ap().messages.lastText()));
        QVERIFY2(!merge({"200"}).isEmpty(), qPrintable(ap().messages.lastText()));
        QVERIFY2(!writeOff({{QStringLiteral("D1"), "100"}}, {}).isEmpty(), qPrintable(ap().messages.lastText()));
    }

    // A payment of 1,000 made for V01 (600) and V02 (400) is an advance of
    // each only up to its own share: V02 cannot spend 900 of it, in a
    // write-off or in an offset; its 400 it can.
    void payForShare()
    {
        // Three rows share the payment F9: one for V01 at 1000 with `iPayForOther` 1, then V02 at
        // 400 and V01 at 600 with 2.
        for (const auto &[dw, amount, payFor] : {std::tuple{"V01", "1000", 1}, std::tuple{"V02", "400", 2},
                                                 std::tuple{"V01", "600", 2}})
            db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod,"
                                        " cDwCode, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f,"
                                        " bPrepay, bStartFlag, iPayForOther, cSSCode) VALUES ('49', 'F9', 'AP', ?, 3, ?,"
                                        " '人民币', 1, ?, ?, ?, ?, 0, 0, ?, '1')"),
                         {kDay, QLatin1String(dw), mv(amount), mv(amount), mv(amount), mv(amount), payFor});
        cLsCancel shares = paymentWriteOff(QStringLiteral("F9"), kDay);
        // The owner is cleared and the shares are listed by customer instead, 600 for V01 and 400
        // for V02, together the whole 1000.
        shares.cDwCode.clear();
        shares.bPayFor = true;
        shares.Customers.Add(QStringLiteral("V01")).iAmountFor = m("600");
        shares.Customers.Add(QStringLiteral("V02")).iAmountFor = m("400");
        QVERIFY2(!PostCancel(ap(), shares, false).isEmpty(), qPrintable(ap().messages.lastText()));

        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q2"), false, "1000");
        insertPayment(db(), QStringLiteral("F2"), "100", kDay);
        // Q2 and F2 are moved to V02 after insertion, so V02 has a payable of 1000 and a payment
        // of 100 of its own.
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET cDwCode = 'V02' WHERE cVouchID = 'Q2'"));
        db().Execute(QStringLiteral("UPDATE Ap_CloseBill SET cDwCode = 'V02' WHERE cVouchID = 'F2'"));
        QString err;
        QVERIFY2(!PostApVouch(ap(), QStringLiteral("P0"), QStringLiteral("Q2"), false, &err).isEmpty(), qPrintable(err));
        m_sides.clearMessages();
        const auto writeOff = [&](const char *advance) {
            cLsCancel o = paymentWriteOff(QStringLiteral("F2"), kDay);
            o.cDwCode = QStringLiteral("V02");
            Vouch &v = o.Vouchs.Add(QStringLiteral("Q2"));
            v.cVouchType = QStringLiteral("P0");
            v.cVouchCode = QStringLiteral("Q2");
            v.dVouchDate = QDate(2026, 3, 12);
            // The payment's 100 plus the advance used: for 900 this is 1000, the whole of Q2; for
            // 400 it is 500.
            v.iCancelAmount = v.iCancelAmount_f = m("100") + m(advance);
            PreBill &p = o.PreBills.Add(QStringLiteral("F9"));
            p.cJSDNum = QStringLiteral("F9");
            p.iUsedAmount = p.iUsedAmount_f = m(advance);
            return PostCancel(ap(), o, false);
        };
        const QStringList before = tableSnapshot(db(), kTables);
        // 900 is more than V02's 400 share of F9, so the write-off is refused.
        QCOMPARE(writeOff("900"), QString());
        QCOMPARE(ap().messages.lastText(), WriteOffText::TooMuch);
        clsZZ zz;
        zz.CJSDList.Add(item(QStringLiteral("49"), QStringLiteral("F9"), "900")).cDwCode = QStringLiteral("V02");
        // The offset of 900 is refused with a different message from the write-off's; both
        // refusals are held to the one snapshot taken before them.
        zz.CDJlist1.Add(item(QStringLiteral("P0"), QStringLiteral("Q2"), "900")).cDwCode = QStringLiteral("V02");
        zz.cCustCode = QStringLiteral("V02");
        zz.cexch_name = QStringLiteral("人民币");
        zz.iexchrate = 1;
        zz.dDate = kDay;
        QCOMPARE(PostTransfer(ap(), QStringLiteral("9L"), zz, false), QString());
        QCOMPARE(ap().messages.lastText(), PostText::MoreThanOpen);
        QCOMPARE(tableSnapshot(db(), kTables), before);
        // The same write-off at V02's own 400 books.
        QVERIFY2(!writeOff("400").isEmpty(), qPrintable(ap().messages.lastText()));
    }

    // A product that is no number is no amount: it is refused, never booked as 0.
    void productNotFinite()
    {
        // A NaN factor throws instead of giving an amount.
        QVERIFY_THROWS_EXCEPTION(KdError, m("700").multipliedBy(kNaN));
        // `0.0 * kInf` is NaN, so this divisor throws just as the NaN factor does.
        QVERIFY_THROWS_EXCEPTION(KdError, m("700").dividedBy(0.0 * kInf));
        // Division by a plain zero does not throw; it gives a default `Money`.
        QCOMPARE(m("700").dividedBy(0), Money());
    }
};

QELMAR_TEST_MAIN(TestEntryInput)
#include "tst_db_entryinput.moc"
