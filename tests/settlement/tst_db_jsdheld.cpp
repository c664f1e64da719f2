/*
 * Opens two clerk sessions on one account, seeds a settlement of 1,000.00 and an open document of
 * the side's counterparty, and runs the settlement form's writes under the settlement's lock after
 * the first clerk's session is cleared as dead and the second clerk has acted. A refused write is
 * checked by its message and by a snapshot of the settlement, detail, document and lock tables
 * taken before and after it. heldThroughout runs the same writes with the lock never lost, and
 * checks that rows changed directly under the lock are refused with the matching message. Every
 * data row runs for AP and for AR, and init empties the touched tables before each.
 */
#include "../common/enginefixture.h"
#include "../common/sessionclearing.h"
#include "../common/testmoney.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "common/helddocument.h"
#include "common/vouchlocks.h"
#include "kit/kdbillno.h"
#include "kit/zzpubfun.h"
#include "ledger/posting.h"
#include "settlement/jsdbooking.h"
#include "settlement/jsdstore.h"
#include "settlement/payforsplit.h"
#include "settlement/writeoffgrid.h"
#include "testdb.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// What the settlement form writes under the settlement's lock (a change,
// a delete, a split for others, a write-off) when its session was cleared
// as dead meanwhile and another clerk took the settlement: refused inside
// the write's transaction, nothing of it written, the other's work intact.
// Payables and receivables alike.
class TestJsdHeld : public QObject
{
    Q_OBJECT

private:
    // One clerk's session with its calendar.
    struct Clerk
    {
        std::unique_ptr<EngineSession> session;
        // The context is pointed at this pubFun in open, so the Clerk must stay alive while its
        // session is used.
        ZzPubFun pubFun;
        EngineContext &ctx() { return session->ctx; }
    };

    TestStore m_store;
    QString m_account;
    Clerk m_a;   // the clerk whose session is cleared
    Clerk m_b;   // the one who takes the settlement meanwhile
    // AP or AR for the current row; it selects the settlement type, the counterparty and the side
    // both sessions open on.
    QString m_side;
    // Auto_ID of the seeded settlement, set by fill.
    qint64 m_id = 0;

    // Direct reads and writes go through the first clerk's connection, also after his session was
    // cleared.
    KdDatabase &db() { return m_a.session->account; }
    bool ar() const { return m_side == "AR"_L1; }
    QString type() const { return ar() ? u"48"_s : u"49"_s; }
    QString dw() const { return ar() ? u"C01"_s : u"V01"_s; }

    void open(Clerk &clerk, const QString &user)
    {
        // The old session is dropped before the new one is made.
        clerk.session.reset();
        clerk.session = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, user, m_side);
        SessionContext &v = clerk.session->values;
        v.iYear = 2026;
        v.cLocalExchName = u"人民币"_s;
        v.dStartMonthBegin = QDate(2026, 1, 1);
        v.iLastClosedPeriod = 0;
        clerk.session->options.dStartDate = QDate(2026, 1, 1);
        // Account 001 and year 2026 match the periods initTestCase inserts into Zy_Period.
        clerk.pubFun.Init(m_side, &clerk.session->account, &clerk.session->account, u"001"_s, 2026, user,
                          QDate(2026, 3, 27));
        clerk.ctx().pubFun = &clerk.pubFun;
    }

    // Settlement 0000000001 of 1,000.00 and an open document of 1,000.00
    // of the side's counterparty.
    void fill()
    {
        // iRAmount starts equal to iAmount; the tests read it as what remains after a change or a
        // write-off.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cSSCode,"
                     " cCode, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag,"
                     " iPayForOther, cSrcFlag) VALUES (?, '0000000001', ?, ?, 3, ?, '1', '1001', '人民币', 1, ?, ?, ?, ?,"
                     " 0, 0, 0, 'A')"_s,
                     {type(), m_side, QDate(2026, 3, 20), dw(), mv("1000"), mv("1000"), mv("1000"), mv("1000")});
        m_id = db().Scalar(u"SELECT Auto_ID FROM Ap_CloseBill"_s).toLongLong();
        const QString docType = ar() ? u"R0"_s : u"P0"_s;
        // bD_C is 1 for the receivable document and 0 for the payable one.
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag, cDigest)"
                     " VALUES (?, ?, 'D1', ?, ?, '人民币', 1, ?, ?, ?, 0, ?, ?, 0, ?, '往来')"_s,
                     {docType + u"D1"_s, docType, QDate(2026, 3, 2), dw(), ar() ? 1 : 0, mv("1000"), mv("1000"),
                      mv("1000"), mv("1000"), m_side});
        // Posting goes through the second clerk and must return a non-empty result.
        QVERIFY(!PostApVouch(m_b.ctx(), docType, u"D1"_s, false).isEmpty());
    }

    // Both clerks on the side, the settlement and the document there.
    void start(const QString &side)
    {
        m_side = side;
        open(m_a, u"张三"_s);
        open(m_b, u"李四"_s);
        fill();
    }

    // The settlement changed to `amount` as the card saves it.
    JsdSaveResult change(Clerk &clerk, const JsdLocks &locks, const char *amount)
    {
        JsdSaveRequest request;
        request.head.txtJSDCode = u"0000000001"_s;
        request.head.txtDate = u"2026-03-20"_s;
        request.head.txtSStyle = u"1"_s;
        request.head.txtCode = u"1001"_s;
        request.head.txtExchName = u"人民币"_s;
        request.head.txtRate = u"1"_s;
        request.head.txtAmount = QLatin1String(amount);
        request.rpType = type();
        request.cCurCust = dw();
        request.adding = false;
        request.autoId = m_id;
        // The held state comes from the locks passed in, so a save shows whether those locks still
        // count.
        request.held = locks.held(type(), m_id);
        KdBillNo billNo(clerk.session->account);
        return SaveJsd(clerk.ctx(), billNo, request);
    }

    // The settlement taken for a write-off, its grid loaded with the open
    // document, `amount` of it given.
    bool takeForWriteOff(Clerk &clerk, JsdLocks &locks, WriteOffGrid &grid, const QString &amount)
    {
        // Any non-empty message from taking the settlement or its counterparty counts as a
        // refusal, reported as false.
        if (!TakeSettlementForWriteOff(clerk.ctx(), locks, type(), m_id).isEmpty()
            || !TakeCounterparties(clerk.ctx(), locks, {dw()}, false).isEmpty())
            return false;
        grid.head.side = m_side;
        grid.head.cRPType = type();
        grid.head.cDwCode = dw();
        grid.head.cJSDNum = u"0000000001"_s;
        grid.head.dDate = QDate(2026, 3, 20);
        grid.head.cExchName = u"人民币"_s;
        grid.head.rate = 1;
        grid.head.amount = m("1000");
        grid.LoadVouch(clerk.ctx(), dw());
        // Exactly one open document must load and the amount must pass the grid's own cell check;
        // 500 leaves part of the 1,000.00 open, 1000 settles it whole.
        return grid.count() == 1 && grid.ValidateCell(0, HxCol::Settle, amount).ok;
    }

    JsdOutcome book(Clerk &clerk, JsdLocks &locks, WriteOffGrid &grid)
    {
        cLsCancel o;
        FillCancelHead(o, grid.head);
        PreBills preList;
        return BookWriteOff(clerk.ctx(), grid, o, preList, {}, {}, &locks);
    }

    // What the other clerk does while the first one's session is gone.
    void othersWork(const QString &what, JsdLocks &locks)
    {
        EngineContext &b = m_b.ctx();
        // change saves 800 and releases the lock; write-off settles the full 1,000.00 and
        // releases; hold takes the lock and keeps it, so the first clerk is then told it is busy;
        // return reaches none of these.
        if (what == "change"_L1) {
            QCOMPARE(GuardModify(b, locks, type(), m_id, false), QString());
            QVERIFY(change(m_b, locks, "800").ok);
            locks.UnlockJsd(b, type(), m_id);
        } else if (what == "write-off"_L1) {
            WriteOffGrid grid;
            QVERIFY(takeForWriteOff(m_b, locks, grid, u"1000"_s));
            const JsdOutcome out = book(m_b, locks, grid);
            QVERIFY2(out.ok(), qPrintable(out.message));
            locks.ReleaseJsdLocks(b);
        } else if (what == "hold"_L1) {
            QCOMPARE(GuardModify(b, locks, type(), m_id, false), QString());
        }
    }

    QStringList account()
    {
        // LockVouch is part of the snapshot, so a refused write that left a lock row behind would
        // show as a difference.
        return tableSnapshot(db(), {u"Ap_CloseBill"_s, u"Ap_Detail"_s, u"Ap_Vouch"_s, u"LockVouch"_s});
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(u"jsdheld"_s);
        createEngineStore(m_store.systemConnectString(), m_account);
        KdDatabase system, account;
        system.Open(m_store.systemConnectString());
        account.Open(m_account);
        // ON CONFLICT DO NOTHING leaves periods already in the system store as they are.
        for (int month = 1; month <= 12; ++month)
            system.Execute(u"INSERT INTO kdsystem.Zy_Period (cAcc_ID, iYear, iID, dBegin, dEnd)"
                            " VALUES ('001', 2026, ?, ?, ?) ON CONFLICT DO NOTHING"_s,
                            {month, QDate(2026, month, 1), QDate(2026, month, 1).addMonths(1).addDays(-1)});
        account.Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲'),"
                        " ('V02', '乙公司', '乙')"_s);
        account.Execute(u"INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '丙公司', '丙'),"
                        " ('C02', '丁公司', '丁')"_s);
        account.Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSFlag, iSSGrade, bSSEnd)"
                        " VALUES ('1', '现金结算', 0, 1, 1)"_s);
        account.Execute(u"INSERT INTO Code (ccode, ccode_name, bend) VALUES ('1001', '库存现金', 1)"_s);
        // Style 1 maps to subject 1001 on both sides, the subject the change saves.
        account.Execute(u"INSERT INTO Ap_SStyleCode (cSettleStyle, cexch_name, cFlag, cCode)"
                        " VALUES ('1', '人民币', 'AP', '1001'), ('1', '人民币', 'AR', '1001')"_s);
        account.Execute(u"INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES ('人民币', 'RMB', 1, 2)"_s);
        account.Execute(u"INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES ('P0', '其他应付单', 'QT'),"
                        " ('R0', '其他应收单', 'QT'), ('49', '付款单', 'FK'), ('48', '收款单', 'SK')"_s);
    }

    void init()
    {
        KdDatabase account;
        account.Open(m_account);
        // Every table a row may write to is emptied, so each row starts from fill alone.
        for (const char *table : {"Ap_CloseBill", "Ap_Detail", "Ap_Vouch", "Ap_CancelNo", "LockVouch", "NumberUsed",
                                  "NumberSerial", "GL_mend"})
            account.Execute(u"DELETE FROM %1"_s.arg(QLatin1String(table)));
    }

    void cleanup()
    {
        // Balances are checked only when the first session exists.
        if (m_a.session)
            checkLedgerBalances(db());
        // a cleared session is not used again
        m_a.session.reset();
        m_b.session.reset();
    }

    // The first clerk holds the settlement for a write (`road`); his
    // session is cleared by the second clerk's beat; the second clerk
    // changes it, writes it off, keeps holding it, or nothing happens
    // before the first clerk's session is back (`meanwhile`). The first
    // clerk's write is refused with `refusal` and the account stands as
    // the second clerk left it.
    void writeAfterSessionCleared_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("refusal");
        // The busy refusal names the second clerk and his action, expected when he still holds the
        // lock.
        const QString held = BusyRefusal(kJsdBusy, u"李四：修改"_s);
        // Ten rows per side, twenty in all.
        for (const char *side : {"AP", "AR"}) {
            const auto row = [&](const char *road, const char *meanwhile, const QString &refusal) {
                QTest::addRow("%s %s, other's %s", side, road, meanwhile)
                    << QString::fromLatin1(side) << QString::fromLatin1(road) << QString::fromLatin1(meanwhile)
                    << refusal;
            };
            row("save", "change", kLockLostText);
            row("save", "write-off", kLockLostText);
            row("save", "hold", held);
            // Coming back with nobody else acting still loses the lock.
            row("save", "return", kLockLostText);
            row("delete", "write-off", kLockLostText);
            row("delete", "hold", held);
            row("split", "change", kLockLostText);
            row("write-off", "change", kLockLostText);
            row("write-off", "write-off", kLockLostText);
            row("write-off", "hold", held);
        }
    }
    void writeAfterSessionCleared()
    {
        QFETCH(QString, side);
        QFETCH(QString, road);
        QFETCH(QString, meanwhile);
        QFETCH(QString, refusal);
        start(side);
        EngineContext &a = m_a.ctx();

        // mine is the first clerk's lock set, theirs the second's, both on the same side.
        JsdLocks mine(side), theirs(side);
        WriteOffGrid grid;
        // The first clerk's write-off gives only 500, a different amount from the 1,000.00 the
        // second clerk books.
        if (road == "write-off"_L1)
            QVERIFY(takeForWriteOff(m_a, mine, grid, u"500"_s));
        else
            QCOMPARE(GuardModify(a, mine, type(), m_id, road == "split"_L1), QString());

        // clearAsDeadAndReturn covers the session coming back with nothing done meanwhile;
        // otherwise the session is cleared, the second clerk works, and the first beats again
        // before writing.
        if (meanwhile == "return"_L1) {
            clearAsDeadAndReturn(*m_a.session, *m_b.session);
        } else {
            clearAsDead(*m_a.session, *m_b.session);
            othersWork(meanwhile, theirs);
            beatAgain(*m_a.session);
        }
        // Taken after the other clerk's work, so comparing it below shows the refused write left
        // nothing.
        const QStringList before = account();

        QString refused;
        if (road == "save"_L1) {
            const JsdSaveResult saved = change(m_a, mine, "500");
            QVERIFY(!saved.ok);
            refused = saved.message;
        } else if (road == "delete"_L1) {
            refused = DeleteJsd(a, mine.held(type(), m_id));
        } else if (road == "split"_L1) {
            // Splits 300 off to the side's second counterparty.
            refused = SavePayForSplit(a, mine.held(type(), m_id), {{ar() ? u"C02"_s : u"V02"_s, u"300"_s}}, nullptr);
        } else {
            const JsdOutcome out = book(m_a, mine, grid);
            QVERIFY(!out.ok());
            refused = out.message;
        }
        QCOMPARE(refused, refusal);
        QCOMPARE(account(), before);
        // The second clerk's result must survive: his 800 change, or his name as the one who wrote
        // it off.
        if (meanwhile == "change"_L1)
            QCOMPARE(db().Scalar(u"SELECT iRAmount FROM Ap_CloseBill"_s).value<Money>(), m("800"));
        if (meanwhile == "write-off"_L1)
            QCOMPARE(db().Scalar(u"SELECT cCancelMan FROM Ap_CloseBill"_s).toString(), u"李四"_s);
        // Releases whatever the second clerk still holds, such as the lock kept in hold rows.
        theirs.ReleaseAll(m_b.ctx());
    }

    // Held all along, a change, a split and a write-off go through; the
    // settlement read as when its lock was taken is the condition, so a
    // row changed under a live lock (by a writer that takes none) is
    // refused with the words of what happened to it.
    void heldThroughout_data()
    {
        QTest::addColumn<QString>("side");
        QTest::newRow("AP") << "AP";
        QTest::newRow("AR") << "AR";
    }
    void heldThroughout()
    {
        QFETCH(QString, side);
        start(side);
        EngineContext &a = m_a.ctx();
        JsdLocks locks(side);

        QCOMPARE(GuardModify(a, locks, type(), m_id, false), QString());
        // A writer that takes no lock changes the row after it was read under the lock, so the
        // save is refused as changed.
        db().Execute(u"UPDATE Ap_CloseBill SET cDigest = '改'"_s);
        QCOMPARE(change(m_a, locks, "500").message, kJsdChanged);
        // Marking it written off the same way makes the delete refuse with the written-off
        // message.
        db().Execute(u"UPDATE Ap_CloseBill SET cCancelMan = '王五'"_s);
        QCOMPARE(DeleteJsd(a, locks.held(type(), m_id)), kJsdWrittenOff);
        locks.UnlockJsd(a, type(), m_id);
        // Both columns restored and the lock released, so the next guard reads the row afresh.
        db().Execute(u"UPDATE Ap_CloseBill SET cDigest = NULL, cCancelMan = NULL"_s);

        QCOMPARE(GuardModify(a, locks, type(), m_id, false), QString());
        QVERIFY(change(m_a, locks, "900").ok);
        locks.UnlockJsd(a, type(), m_id);
        QCOMPARE(GuardModify(a, locks, type(), m_id, true), QString());
        QCOMPARE(SavePayForSplit(a, locks.held(type(), m_id), {{ar() ? u"C02"_s : u"V02"_s, u"300"_s}}, nullptr),
                 QString());
        locks.UnlockJsd(a, type(), m_id);
        // The split leaves two rows marked iPayForOther = 2.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_CloseBill WHERE iPayForOther = 2"_s).toInt(), 2);
        QCOMPARE(GuardModify(a, locks, type(), m_id, true), QString());
        // An empty split list is accepted as well.
        QCOMPARE(SavePayForSplit(a, locks.held(type(), m_id), {}, nullptr), QString());
        locks.UnlockJsd(a, type(), m_id);

        WriteOffGrid grid;
        QVERIFY(takeForWriteOff(m_a, locks, grid, u"500"_s));
        const JsdOutcome out = book(m_a, locks, grid);
        QVERIFY2(out.ok(), qPrintable(out.message));
        locks.ReleaseJsdLocks(a);
        // The 400 left is the 900 saved by the change less the 500 written off.
        QCOMPARE(db().Scalar(u"SELECT iRAmount FROM Ap_CloseBill"_s).value<Money>(), m("400"));
    }
};

QTEST_GUILESS_MAIN(TestJsdHeld)
#include "tst_db_jsdheld.moc"
