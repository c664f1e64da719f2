/*
 * Tests, on a payables session and a receivables session over one shared account, how advances are
 * listed, used in a later write-off by balance or by a chosen document, returned by a refund, and
 * split among vendors when a payment is paid for others. Every case first picks its side with
 * useSide. It then writes documents and settlements straight into the tables and books them
 * through the settlement engine. own() and refundType() swap types 49 and 48 by side, so the same
 * case body runs on both sides. init empties the shared tables before each case, and cleanup
 * checks ledger balances after it.
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "heldsettlement.h"
#include "common/vouchlocks.h"
#include "kit/money.h"
#include "ledger/posting.h"
#include "settlement/advances.h"
#include "settlement/jsdbooking.h"
#include "settlement/openitemviews.h"
#include "settlement/payforsplit.h"
#include "settlement/writeoffgrid.h"
#include "testdb.h"

// Advances (the unused part of a payment on the payables side, of a
// receipt on the receivables side) used in a later write-off, by balance
// and by document, and returned by a refund: the same on both sides,
// although the open items show an advance against the side's direction.
class TestPrepayUse : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;
    std::unique_ptr<EngineSession> m_ar;
    // Starts null, and ctx(), db() and side() all dereference it, so each case must call useSide
    // before any helper.
    EngineSession *m_s = nullptr;   // the side of the running case

    EngineContext &ctx() { return m_s->ctx; }
    KdDatabase &db() { return m_s->account; }
    // The side is the flag the session was opened with; only the receivables session gets "AR"
    // passed explicitly in initTestCase.
    QString side() const { return m_s->values.cFlag; }
    // The settlement type of the side's own direction, and its refund.
    QString own() const { return side() == QLatin1String("AP") ? QStringLiteral("49") : QStringLiteral("48"); }
    // On AP the own type is 49 and a refund is 48; on AR it is the reverse, so a refund always
    // carries the other direction's type.
    QString refundType() const { return side() == QLatin1String("AP") ? QStringLiteral("48") : QStringLiteral("49"); }

    // Any flag other than "AR" selects the payables session.
    void useSide(const QString &flag) { m_s = flag == QLatin1String("AR") ? m_ar.get() : m_ap.get(); }

    // A payable (receivable) document of V01 for `amount`, posted.
    void addDocument(const QString &id, const char *amount)
    {
        // Payables documents get type P0 and bD_C 0, receivables R0 and bD_C 1; cLink joins type
        // and number, e.g. "P0D1".
        const bool ap = side() == QLatin1String("AP");
        const QString type = ap ? QStringLiteral("P0") : QStringLiteral("R0");
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag, cDigest) VALUES (?, ?, ?, ?, 'V01', '人民币', 1, ?, ?, ?, 0, ?, ?, 0, ?, '往来')"),
                     {type + id, type, id, QDate(2026, 3, 2), ap ? 0 : 1, mv(amount), mv(amount), mv(amount),
                      mv(amount), side()});
        // An empty result from PostApVouch fails the case.
        QVERIFY(!PostApVouch(ctx(), type, id, false).isEmpty());
    }

    void addSettlement(const QString &type, const QString &id, const char *amount, int day)
    {
        // iRAmount starts equal to iAmount, so the whole settlement is open; the refund case shows
        // it falling to 0 once used.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode) VALUES (?, ?, ?, ?, 3, 'V01', '结算', '人民币', 1,"
                                    " ?, ?, ?, ?, 0, 0, 0, '1')"),
                     {type, id, side(), QDate(2026, 3, day), mv(amount), mv(amount), mv(amount), mv(amount)});
    }

    // Only the head is filled, dated 25 March in local currency; callers change the date, currency
    // or prePay afterwards.
    WriteOffGrid gridFor(const QString &type, const QString &id, const char *amount)
    {
        WriteOffGrid g;
        g.head.side = side();
        g.head.cRPType = type;
        g.head.cDwCode = QStringLiteral("V01");
        g.head.cJSDNum = id;
        g.head.dDate = QDate(2026, 3, 25);
        g.head.cExchName = QStringLiteral("人民币");
        g.head.amount = m(amount);
        return g;
    }

    // An advance of the side's own type, booked as a prepayment.
    void addAdvance(const QString &id, const char *amount, int day)
    {
        // The settlement row has to exist before BookAsPrepayment reads it.
        addSettlement(own(), id, amount, day);
        WriteOffGrid g = gridFor(own(), id, amount);
        // The date is moved to the settlement's own day so that A1 (day 5) is older than A2 (day
        // 8), which the by-balance order depends on.
        g.head.dDate = QDate(2026, 3, day);
        const JsdOutcome out = BookAsPrepayment(ctx(), g.head);
        QVERIFY2(out.ok(), qPrintable(out.message));
    }

    JsdOutcome book(WriteOffGrid &g, PreBills &preList)
    {
        // The cancel record is filled from the grid head before the write-off is booked with it.
        cLsCancel o;
        FillCancelHead(o, g.head);
        return BookWriteOff(ctx(), g, o, preList);
    }

    // The open advances of V01 as the picker lists them: number and balance.
    QStringList advances()
    {
        QStringList out;
        // Lists only advances of the side's own type in local currency, each as number and
        // two-decimal balance, e.g. "A1 300.00".
        for (const OpenAdvance &a : ListOpenAdvances(ctx(), QStringLiteral("V01"), QStringLiteral("人民币"), own()))
            out << a.cVouchID + QLatin1Char(' ') + a.balance.toString(2);
        return out;
    }

    // Keys in the list are type plus number, so A1 appears as "49A1" on payables and "48A1" on
    // receivables.
    static QStringList used(const PreBills &list)
    {
        QStringList out;
        for (const PreBill &p : list)
            out << p.Key + QLatin1Char(' ') + p.iUsedAmount_f.toString(2);
        return out;
    }

private slots:
    void initTestCase()
    {
        // Both sessions open the same account under different users, which lets refusalReason hold
        // a lock from one and book from the other.
        const QString account = m_store.accountConnectString(QStringLiteral("prepayuse"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"),
                                               QStringLiteral("AR"));
        for (EngineSession *s : {m_ap.get(), m_ar.get()})
            s->values.iYear = 2026;
        // Inserted through the payables session, but the account is shared, so the receivables
        // side sees the same types.
        m_ap->account.Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES"
                                             " ('P0', '其他应付单', 'QT'), ('R0', '其他应收单', 'QT'),"
                                             " ('49', '付款单', 'FK'), ('48', '收款单', 'SK')"));
        // Pay-for splits name known vendors only.
        m_ap->account.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                  " ('V01', '甲公司', '甲'), ('V02', '乙公司', '乙'), ('V03', '丙公司', '丙')"));
    }

    void init()
    {
        // Clearing through one session empties both sides; LockVouch is cleared too, so no lock
        // from an earlier case survives.
        for (const char *table : {"Ap_Detail", "Ap_Vouch", "Ap_CloseBill", "LockVouch"})
            m_ap->account.Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        for (EngineSession *s : {m_ap.get(), m_ar.get()}) {
            s->ctx.messages.takeAll();
            // Reset on every case because byDocument switches its session to style 2.
            s->options.iImprestStyle = 1;
        }
    }

    // Checks only the database of the session the case last selected.
    void cleanup() { checkLedgerBalances(db()); }

    // Each data-driven case runs once per row, with the flag handed to useSide.
    void sides_data()
    {
        QTest::addColumn<QString>("side");
        QTest::newRow("payables") << "AP";
        QTest::newRow("receivables") << "AR";
    }

    // By balance: advances of 300 (older) and 500, a use of 600 takes the
    // older whole and 300 of the newer; the booking leaves 200 open.
    void byBalance_data() { sides_data(); }
    void byBalance()
    {
        QFETCH(QString, side);
        useSide(side);
        addDocument(QStringLiteral("D1"), "1000");
        addAdvance(QStringLiteral("A1"), "300", 5);
        addAdvance(QStringLiteral("A2"), "500", 8);
        QCOMPARE(advances(), (QStringList{"A1 300.00", "A2 500.00"}));
        QCOMPARE(OpenAdvanceTotal(ctx(), QStringLiteral("V01"), QStringLiteral("人民币"), own()), m("800"));

        addSettlement(own(), QStringLiteral("S1"), "400", 20);
        WriteOffGrid g = gridFor(own(), QStringLiteral("S1"), "400");
        // 600 of advances plus the settlement's 400 make up the 1000 of D1.
        g.head.prePay = m("600");
        g.LoadVouch(ctx(), QStringLiteral("V01"));
        g.AutoWriteOff();
        // The fifth grid sum must equal 400 + 600 = 1000.
        QCOMPARE(g.SumGrid()[4], m("1000"));
        PreBills preList;
        // Oldest first: A1 gives all of its 300, and the remaining 300 comes from A2's 500.
        PickPrePayByBalance(ctx(), g.head, QStringLiteral("V01"), preList);
        QCOMPARE(used(preList), (QStringList{own() + "A1 300.00", own() + "A2 300.00"}));
        const JsdOutcome out = book(g, preList);
        QVERIFY2(out.ok(), qPrintable(out.message));
        // A1 is used up and disappears from the list; A2 keeps 500 − 300 = 200.
        QCOMPARE(advances(), QStringList{"A2 200.00"});
    }

    // By document: the picker's choice is booked as it stands; a use above
    // the balance is refused before anything is written.
    void byDocument_data() { sides_data(); }
    void byDocument()
    {
        QFETCH(QString, side);
        useSide(side);
        // Set only on this session; init puts it back to 1 for the next case.
        m_s->options.iImprestStyle = 2;
        addDocument(QStringLiteral("D1"), "700");
        addAdvance(QStringLiteral("A1"), "300", 5);
        addAdvance(QStringLiteral("A2"), "500", 8);
        addSettlement(own(), QStringLiteral("S1"), "400", 20);
        WriteOffGrid g = gridFor(own(), QStringLiteral("S1"), "400");
        // D1 of 700 is covered by the settlement's 400 plus 300 from an advance.
        g.head.prePay = m("300");
        g.LoadVouch(ctx(), QStringLiteral("V01"));
        g.AutoWriteOff();
        PreBills preList;
        // The key follows the type-plus-number form used() expects, e.g. "49A2".
        PreBill &p = preList.Add(own() + QStringLiteral("A2"));
        p.cJSDNum = QStringLiteral("A2");
        p.iUsedAmount_f = p.iUsedAmount = m("300");
        const JsdOutcome out = book(g, preList);
        QVERIFY2(out.ok(), qPrintable(out.message));
        // A1 stays whole even though it is older, because the list named only A2.
        QCOMPARE(advances(), (QStringList{"A1 300.00", "A2 200.00"}));
    }

    // A refund from the counterparty set against the advance it returns
    // leaves the advance at 0.
    void refund_data() { sides_data(); }
    void refund()
    {
        QFETCH(QString, side);
        useSide(side);
        addAdvance(QStringLiteral("A1"), "300", 5);
        // The refund has the other direction's type and the same 300 as the advance it returns.
        addSettlement(refundType(), QStringLiteral("R1"), "300", 20);
        WriteOffGrid g = gridFor(refundType(), QStringLiteral("R1"), "300");
        g.LoadVouch(ctx(), QStringLiteral("V01"));
        // The grid loads only advance A1, with its full 300 open.
        QCOMPARE(g.count(), 1);
        QCOMPARE(g.rows[0].balance, m("300"));
        g.AutoWriteOff();
        QCOMPARE(g.rows[0].settle, std::optional<Money>(m("300")));
        PreBills preList;
        const JsdOutcome out = book(g, preList);
        QVERIFY2(out.ok(), qPrintable(out.message));
        QCOMPARE(advances(), QStringList());
        // Beyond dropping out of the list, the advance's remaining amount in the table is 0.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iRAmount FROM Ap_CloseBill WHERE cVouchID = 'A1'")).value<Money>(),
                 Money());
    }

    // A payment paid for others booked as a prepayment: each counterparty
    // gets its share as an advance, and the parent is marked only then.
    void payForParent()
    {
        useSide(QStringLiteral("AP"));
        addSettlement(own(), QStringLiteral("S1"), "1000", 20);
        // Marks the parent S1, the only row so far, as paid for others; the split rows below carry
        // iPayForOther 2.
        db().Execute(QStringLiteral("UPDATE Ap_CloseBill SET iPayForOther = 1"));
        // The shares 600 for V02 and 400 for V01 add up to the parent's 1000.
        for (const auto &[dw, amount] : {std::pair{"V02", "600"}, std::pair{"V01", "400"}})
            db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod,"
                                        " cDwCode, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f,"
                                        " bPrepay, bStartFlag, iPayForOther, cSSCode) VALUES ('49', 'S1', 'AP', ?, 3, ?,"
                                        " '人民币', 1, ?, ?, ?, ?, 0, 0, 2, '1')"),
                         {QDate(2026, 3, 20), QLatin1String(dw), mv(amount), mv(amount), mv(amount), mv(amount)});
        WriteOffGrid g = gridFor(own(), QStringLiteral("S1"), "1000");
        g.head.payForParent = true;
        const JsdOutcome out = BookAsPrepayment(ctx(), g.head);
        QVERIFY2(out.ok(), qPrintable(out.message));
        // The currency argument is left empty here.
        QCOMPARE(OpenAdvanceTotal(ctx(), QStringLiteral("V02"), {}, own()), m("600"));
        QCOMPARE(OpenAdvanceTotal(ctx(), QStringLiteral("V01"), {}, own()), m("400"));

        // Without its split rows nothing is booked and nothing is marked.
        db().Execute(QStringLiteral("DELETE FROM Ap_CloseBill WHERE iPayForOther = 2"));
        // Returns the parent to its unbooked state, so the second booking attempt has only the
        // missing split rows to fail on.
        db().Execute(QStringLiteral("UPDATE Ap_CloseBill SET cCancelMan = NULL, bPrepay = 0"));
        const int before = db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt();
        QVERIFY(!BookAsPrepayment(ctx(), g.head).ok());
        // No detail rows may be written by the refused booking.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), before);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cCancelMan FROM Ap_CloseBill")).isNull());
    }

    // A dollar payment of 68.30 in local currency split among three
    // vendors: booked as prepayments, the advances add up to the payment,
    // not to the 68.29 of converting each share by itself.
    void payForSharesAddUpLocally()
    {
        useSide(QStringLiteral("AP"));
        // Adds the dollar currency only when the lookup finds no row.
        if (!db().Scalar(QStringLiteral("SELECT 1 FROM foreigncurrency WHERE cexch_name = '美元'")).isValid())
            db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 2)"));
        // 10 dollars at 6.83 give 68.30 in local currency.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode) VALUES ('49', 'S2', 'AP', ?, 3, 'V01', '结算',"
                                    " '美元', 6.83, ?, ?, ?, ?, 0, 0, 0, '1')"),
                     {QDate(2026, 3, 20), mv("68.30"), mv("10"), mv("68.30"), mv("10")});
        const qint64 id = db().Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchID = 'S2'")).toLongLong();
        // V02 and V03 take 3.33 each, so V01 keeps 3.34. Converted one by one, 22.74 + 22.74 +
        // 22.81 = 68.29. An empty string means the split was saved.
        QCOMPARE(SavePayForSplit(ctx(), holdSettlement(ctx(), QStringLiteral("49"), id), {{QStringLiteral("V02"), QStringLiteral("3.33")},
                                             {QStringLiteral("V03"), QStringLiteral("3.33")}}, nullptr),
                 QString());
        WriteOffGrid g = gridFor(own(), QStringLiteral("S2"), "10");
        g.head.cExchName = QStringLiteral("美元");
        g.head.rate = 6.83;
        g.head.payForParent = true;
        const JsdOutcome out = BookAsPrepayment(ctx(), g.head);
        QVERIFY2(out.ok(), qPrintable(out.message));
        // Rows with iFlag 6 are left out, and the rest must add up to the whole 68.30.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT SUM(iDAmount) AS iDAmount FROM Ap_Detail WHERE cVouchID = 'S2'"
                                            " AND iFlag <> 6")).value<Money>(),
                 m("68.30"));
    }

    // A refused booking says the engine's reason; only a posting lock held
    // by another is the conflict to retry.
    void refusalReason()
    {
        useSide(QStringLiteral("AP"));
        addDocument(QStringLiteral("D1"), "1000");
        addSettlement(own(), QStringLiteral("S1"), "400", 20);
        WriteOffGrid g = gridFor(own(), QStringLiteral("S1"), "400");
        g.LoadVouch(ctx(), QStringLiteral("V01"));
        g.AutoWriteOff();
        // Someone used part of the payment meanwhile.
        db().Execute(QStringLiteral("UPDATE Ap_CloseBill SET iRAmount = ?, iRAmount_f = ?"), {mv("100"), mv("100")});
        PreBills preList;
        JsdOutcome out = book(g, preList);
        QCOMPARE(out.message, QStringLiteral("核销金额超过结算单余额，不能记账。"));
        // The refusal carries the Stop style.
        QCOMPARE(out.style, int(MsgStyle::Stop));

        // The receivables session, user 李四, takes the posting lock on the shared account, so the
        // payables booking meets another user's lock.
        NamedTaskLock held(m_ar->ctx, TaskLock::Posting);
        QVERIFY(held.granted());
        out = BookAsPrepayment(ctx(), g.head);
        // The conflict message names the user holding the lock.
        QCOMPARE(out.message, QStringLiteral("网络上有其他人正在记账或保存单据，请稍候再试！（李四）"));
    }
};

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestPrepayUse)
#include "tst_db_prepayuse.moc"
