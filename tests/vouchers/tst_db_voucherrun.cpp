#include "voucherfixture.h"

#include "common/vouchlocks.h"
#include "kit/kderror.h"
#include "ledger/monthclose.h"
#include "ledger/undo.h"
#include "vouchers/keptsql.h"
#include "vouchers/linebuilders.h"
#include "vouchers/voucherrun.h"
#include "vouchers/zdcandidates.h"
#include "vouchers/zdstaging.h"

#include <QApplication>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

// Work done in a transaction on a thread of its own, left open a moment
// and then committed: another session's writer caught in between.
class HeldTransaction
{
public:
    HeldTransaction(KdDatabase db, std::function<bool()> work, int holdMs = 500)
        : m_thread([this, db, work, holdMs]() mutable {
              try {
                  KdTransaction transaction(db);
                  m_worked = work();
                  m_ready = true;
                  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                  m_committing = true;
                  transaction.commit();
              } catch (const KdError &) {
                  m_ready = true;
              }
          })
    {
        while (!m_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~HeldTransaction() { m_thread.join(); }
    HeldTransaction(const HeldTransaction &) = delete;
    HeldTransaction &operator=(const HeldTransaction &) = delete;

    bool worked() const { return m_worked; }
    bool committing() const { return m_committing; }

private:
    std::atomic<bool> m_ready{false}, m_worked{false}, m_committing{false};
    std::thread m_thread;
};

} // namespace

// A voucher-making run from the locks to the saved voucher, its write-back
// into the ledger and the documents, and its red reversal, on both engines.
class TestVoucherRun : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;
    ZzPubFun m_pubFun;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    QString scalar(const QString &sql, const QVariantList &params = {})
    {
        return db().Scalar(sql, params).toString();
    }

    bool makeNow(const QString &style, const QString &cancelNo, ScriptWindow &window)
    {
        clsZDList list;
        list.Add(MakeNowRequest(a(), style, cancelNo));
        return MakeVouchers(a(), list, window);
    }

    // `count` invoices P001.. of one line each, one voucher request each.
    clsZDList invoiceRequests(int count)
    {
        clsZDList list;
        for (int i = 1; i <= count; ++i) {
            const QString number = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            addPurchaseInvoice(db(), i, number, {{"100", "13", 1}}, QStringLiteral("JZ01") + number);
            clsZD request = MakeNowRequest(a(), QStringLiteral("01"), QStringLiteral("JZ01") + number);
            request.cPH = QString::number(i);
            list.Add(request);
        }
        return list;
    }

    // The lines of a saved voucher as "inid code debit credit digest".
    QStringList glLines(const QString &number)
    {
        QStringList rows;
        for (KdReader r = db().Query(QStringLiteral("SELECT * FROM GL_accvouch WHERE coutno_id = ? ORDER BY inid"), {number});
             r.Next();)
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(r.Text(QStringLiteral("inid")), r.Text(QStringLiteral("ccode")),
                             r.Amount(QStringLiteral("md")).toString(), r.Amount(QStringLiteral("mc")).toString(),
                             r.Text(QStringLiteral("cDigest")));
        return rows;
    }

private slots:
    void initTestCase()
    {
        const QString account = createVoucherAccount(m_store, QStringLiteral("voucherrun"));
        m_a = openVoucherSession(m_store, account, QStringLiteral("张三"));
        m_b = openVoucherSession(m_store, account, QStringLiteral("李四"));
        attachPubFun(*m_a, m_pubFun);
    }

    void init()
    {
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "Ap_Vouch", "Ap_Vouchs", "GL_accvouch",
                                  "VouchTmpTable", "Ap_ZDTmp1", "Ap_ZDTmp2", "LockVouch", "Ap_CloseBill",
                                  "Ap_SStyleCode", "Ar_BadPara", "Ap_Note", "Ap_Note_Sub"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        a().messages.takeAll();
    }

    // An operation undone or given a voucher while its voucher is being
    // made: another user's undo is refused while the run holds it, and a
    // save that finds the operation changed under it writes nothing. A
    // month closed meanwhile as well is told first.
    void operationChangedUnderTheRun_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("closeMonth");
        QTest::addColumn<QString>("text");
        const QString closed = VoucherText::DateInClosedMonth.arg(QStringLiteral("2026-03-27")).arg(3);
        QTest::newRow("undone") << "DELETE FROM Ap_Detail" << false << VoucherText::OperationGone.arg(QStringLiteral("JZ01P001"));
        QTest::newRow("vouchered elsewhere") << "UPDATE Ap_Detail SET cPZID = 'PZ9'" << false << VoucherText::AlreadyMade;
        QTest::newRow("undone, month closed") << "DELETE FROM Ap_Detail" << true << closed;
        QTest::newRow("vouchered elsewhere, month closed") << "UPDATE Ap_Detail SET cPZID = 'PZ9'" << true << closed;
    }
    void operationChangedUnderTheRun()
    {
        QFETCH(QString, change);
        QFETCH(bool, closeMonth);
        QFETCH(QString, text);
        const auto reopen = qScopeGuard([&] { db().Execute(QStringLiteral("DELETE FROM GL_mend WHERE iPeriod = 3")); });
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        ScriptWindow window;
        window.edit = [&](EngineContext &, GlVoucher &) {
            QVERIFY(!UndoProcess(m_b->ctx, QStringLiteral("01"), QStringLiteral("JZ01P001")));
            QCOMPARE(takeMessages(m_b->ctx), QStringList{UndoText::VoucherBeingMade});
            db().Execute(change);
            if (closeMonth) {
                db().Execute(QStringLiteral("DELETE FROM GL_mend WHERE iPeriod = 3"));
                db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag) VALUES (3, 1)"));
            }
        };
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), window));
        QCOMPARE(window.results, QList<bool>{false});
        QCOMPARE(takeMessages(a()), QStringList{text});
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt(), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cHeadCode FROM PurBillVouch")).isNull());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs WHERE cClue IS NOT NULL")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE COALESCE(cPZID, '') NOT IN ('', 'PZ9')"))
                     .toInt(),
                 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
    }

    // On PostgreSQL an undo and a voucher save of one operation meet before
    // either has committed. An undo still open holds the operation's voucher
    // lock: a run starting meanwhile waits for its commit and then makes
    // nothing. A save whose operation's rows another transaction is deleting
    // waits for that commit and refuses. No voucher either way.
    void uncommittedUndoAndSave_data()
    {
        QTest::addColumn<bool>("undoFirst");
        QTest::newRow("undo open as the run starts") << true;
        QTest::newRow("rows deleted under the open window") << false;
    }
    void uncommittedUndoAndSave()
    {
        if (db().Engine() != SqlEngine::PostgreSQL)
            QSKIP("a reader waits for an open writer on PostgreSQL only; SQLite has one writer at a time");
        QFETCH(bool, undoFirst);
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = '张三'"));
        std::optional<HeldTransaction> held;
        bool windowWhileHeld = false;
        ScriptWindow window;
        window.edit = [&](EngineContext &, GlVoucher &) {
            if (held) {
                windowWhileHeld = !held->committing();
                return;
            }
            held.emplace(m_b->account, [this] {
                return m_b->account.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = 'JZ01P001'")) > 0;
            });
        };
        if (undoFirst)
            held.emplace(m_b->account, [this] { return UndoProcess(m_b->ctx, QStringLiteral("01"), QStringLiteral("JZ01P001")); });
        makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), window);
        QVERIFY(held && held->worked());
        held.reset();
        QVERIFY(!windowWhileHeld);
        QCOMPARE(window.results.contains(true), false);
        QCOMPARE(takeMessages(a()), QStringList{VoucherText::OperationGone.arg(QStringLiteral("JZ01P001"))});
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
    }

    // A voucher dated outside the account year, or in a month the general
    // ledger has closed: refused before anything is staged, and at the save
    // when the month closed while the window was open.
    void voucherDateRefusals()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        clsZD request = MakeNowRequest(a(), QStringLiteral("01"), QStringLiteral("JZ01P001"));
        request.dBillDate = QDate(2027, 1, 5);
        clsZDList list;
        list.Add(request);
        ScriptWindow outside;
        QVERIFY(!MakeVouchers(a(), list, outside));
        QCOMPARE(outside.opened, 0);
        QCOMPARE(takeMessages(a()), QStringList{VoucherText::DateOutsideYear.arg(QStringLiteral("2027-01-05")).arg(2026)});

        const QString closedText = VoucherText::DateInClosedMonth.arg(QStringLiteral("2026-03-27")).arg(3);
        ScriptWindow closing;
        closing.edit = [&](EngineContext &, GlVoucher &) {
            db().Execute(QStringLiteral("DELETE FROM GL_mend WHERE iPeriod = 3"));
            db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag) VALUES (3, 1)"));
        };
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), closing));
        QCOMPARE(closing.results, QList<bool>{false});
        QCOMPARE(takeMessages(a()), QStringList{closedText});
        // The closed month is told before what is wrong with the lines.
        ScriptWindow unbalanced;
        unbalanced.edit = [&](EngineContext &ctx, GlVoucher &voucher) {
            closing.edit(ctx, voucher);
            SetLineAmount(voucher.lines[0], true, Money::fromString(QStringLiteral("1")));
        };
        db().Execute(QStringLiteral("DELETE FROM GL_mend WHERE iPeriod = 3"));
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), unbalanced));
        QCOMPARE(unbalanced.results, QList<bool>{false});
        QCOMPARE(takeMessages(a()), QStringList{closedText});
        ScriptWindow closed;
        QVERIFY(!makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), closed));
        QCOMPARE(closed.opened, 0);
        QCOMPARE(takeMessages(a()), QStringList{closedText});
        db().Execute(QStringLiteral("DELETE FROM GL_mend WHERE iPeriod = 3"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM VouchTmpTable")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_Detail")).isNull());
    }

    // One run may split an operation's lines over two vouchers: the second
    // save is no second voucher of it, one of another run is.
    void operationOverTwoVouchersOfOneRun()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        const QList<SavedOperation> operations{{QStringLiteral("01"), QStringLiteral("JZ01P001"), 3}};
        const RunVoucher ofThisRun = [](const QString &id) { return id == QLatin1String("PZA") || id == QLatin1String("PZB"); };
        // The engines compare voucher ids case aside.
        for (const char *id : {"PZA", "pza"}) {
            db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = ?"), {QString::fromLatin1(id)});
            QCOMPARE(RefusalOfOperations(a(), operations, ofThisRun), QString());
        }
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'PZX'"));
        QCOMPARE(RefusalOfOperations(a(), operations, ofThisRun), VoucherText::AlreadyMade);
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail"));
        QCOMPARE(RefusalOfOperations(a(), operations, ofThisRun), VoucherText::OperationGone.arg(QStringLiteral("JZ01P001")));
    }

    // A save's writes joined into one statement end as they would one by
    // one: a write to a table already written waits for that write, and a
    // read riding on them still finds its rows.
    void joinedWritesEndAsOneByOne()
    {
        db().Execute(QStringLiteral("CREATE TABLE jw_one (id INTEGER, a INTEGER, b INTEGER)"));
        db().Execute(QStringLiteral("CREATE TABLE jw_two (id INTEGER, c INTEGER)"));
        db().Execute(QStringLiteral("INSERT INTO jw_one VALUES (1, 0, 0)"));
        db().Execute(QStringLiteral("INSERT INTO jw_two VALUES (1, 5)"));
        {
            KdTransaction transaction(db());
            JoinedWrites writes(a());
            writes.execute(QStringLiteral("jw_one"), QStringLiteral("UPDATE jw_one SET a = ? WHERE id = ?"), {7, 1});
            writes.execute(QStringLiteral("jw_two"), QStringLiteral("INSERT INTO jw_two (id, c) VALUES (?, ?)"), {2, 6});
            writes.execute(QStringLiteral("jw_one"), QStringLiteral("UPDATE jw_one SET b = a + ? WHERE id = ?"), {1, 1});
            writes.execute(QStringLiteral("JW_TWO"), QStringLiteral("UPDATE jw_two SET c = c * ? WHERE id = ?"), {10, 2});
            writes.execute(QStringLiteral("jw_one"), QStringLiteral("INSERT INTO jw_one (id, a, b) VALUES (?, ?, ?)"), {3, 0, 0});
            KdReader r = writes.query(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cPZID = ?"), {QStringLiteral("PZ1")});
            QVERIFY(r.Next());
            QCOMPARE(r.Int(0), 0);
            r = KdReader();
            writes.run();
            transaction.commit();
        }
        QStringList rows;
        for (KdReader r = db().Query(QStringLiteral("SELECT id, a, b FROM jw_one ORDER BY id")); r.Next();)
            rows << QStringLiteral("%1 %2 %3").arg(r.Int(0)).arg(r.Int(1)).arg(r.Int(2));
        for (KdReader r = db().Query(QStringLiteral("SELECT id, c FROM jw_two ORDER BY id")); r.Next();)
            rows << QStringLiteral("%1 %2").arg(r.Int(0)).arg(r.Int(1));
        db().Execute(QStringLiteral("DROP TABLE jw_one"));
        db().Execute(QStringLiteral("DROP TABLE jw_two"));
        QCOMPARE(rows, (QStringList{"1 7 8", "3 0 0", "1 5", "2 60"}));
    }

    // An amount typed into a voucher line: the foreign amount follows at the
    // line's own ratio (by its rate when it had none) and moves side with
    // the quantity; clearing a side clears its foreign amount only.
    void lineAmountKeepsForeignAndQuantity_data()
    {
        QTest::addColumn<QString>("before");   // md mc md_f mc_f nfrat nd_s nc_s
        QTest::addColumn<bool>("debit");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("after");
        QTest::newRow("same side") << "700 0 100 0 7 2 0" << true << "350" << "350.00 0.00 50.00 0.00 2 0";
        QTest::newRow("other side") << "700 0 100 0 7 2 0" << false << "140" << "0.00 140.00 0.00 20.00 0 2";
        QTest::newRow("merged at two rates") << "1300 0 200 0 7 0 0" << true << "650" << "650.00 0.00 100.00 0.00 0 0";
        QTest::newRow("no foreign before") << "0 0 0 0 7 0 0" << true << "70" << "70.00 0.00 10.00 0.00 0 0";
        QTest::newRow("local line") << "100 0 0 0 0 3 0" << false << "80" << "0.00 80.00 0.00 0.00 0 3";
        QTest::newRow("cleared") << "700 0 100 0 7 2 0" << true << "0" << "0.00 0.00 0.00 0.00 2 0";
    }
    void lineAmountKeepsForeignAndQuantity()
    {
        QFETCH(QString, before);
        QFETCH(bool, debit);
        QFETCH(QString, amount);
        QFETCH(QString, after);
        const QStringList b = before.split(u' ');
        QVariantMap line{{"md", QVariant::fromValue(m(b[0]))}, {"mc", QVariant::fromValue(m(b[1]))},
                         {"md_f", QVariant::fromValue(m(b[2]))}, {"mc_f", QVariant::fromValue(m(b[3]))},
                         {"nfrat", b[4].toDouble()}, {"nd_s", b[5].toDouble()}, {"nc_s", b[6].toDouble()}};
        SetLineAmount(line, debit, m(amount));
        QStringList got;
        for (const char *key : {"md", "mc", "md_f", "mc_f"})
            got << Money::fromVariant(line.value(QLatin1String(key))).toString();
        got << QString::number(line.value(QStringLiteral("nd_s")).toDouble())
            << QString::number(line.value(QStringLiteral("nc_s")).toDouble());
        QCOMPARE(got.join(u' '), after);
    }

    // An audited purchase invoice made at once: one voucher, debit equal to
    // credit, its number on the invoice's ledger row and on the invoice.
    void invoiceVoucherEndToEnd()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 2}, {"200", "26", 1}},
                           QStringLiteral("JZ01P001"));
        ScriptWindow window;
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), window));
        QCOMPARE(window.results, QList<bool>{true});
        const QString n = window.numbers.first();
        QCOMPARE(glLines(n), (QStringList{"1 1401 300.00 0.00 专用发票", "2 22210101 39.00 0.00 专用发票",
                                          "3 2202 0.00 339.00 专用发票"}));
        QCOMPARE(scalar(QStringLiteral("SELECT MIN(csign) || MIN(ino_id) || MAX(ino_id) || MIN(iperiod) FROM GL_accvouch")),
                 QStringLiteral("记113"));
        // A department stays only on the subject kept by department.
        QStringList departments;
        for (KdReader r = db().Query(QStringLiteral("SELECT cdept_id FROM GL_accvouch ORDER BY inid")); r.Next();)
            departments << (r.IsNull(QStringLiteral("cdept_id")) ? QStringLiteral("-") : r.Text(QStringLiteral("cdept_id")));
        QCOMPARE(departments, (QStringList{"D1", "-", "-"}));
        // The merge number and padding are gone from the saved source id.
        QCOMPARE(scalar(QStringLiteral("SELECT MAX(coutid) FROM GL_accvouch")), QStringLiteral("P001"));

        KdReader r = db().Query(QStringLiteral("SELECT * FROM Ap_Detail"));
        QVERIFY(r.Next());
        QCOMPARE(r.Text(QStringLiteral("cPZID")), n);
        QCOMPARE(r.Text(QStringLiteral("cCode")), QStringLiteral("2202"));
        QCOMPARE(r.Int(QStringLiteral("ino_id")), 3);
        QCOMPARE(r.Int(QStringLiteral("iSignSeq")), 3);
        QVERIFY(!r.Next());
        QCOMPARE(scalar(QStringLiteral("SELECT cHeadCode FROM PurBillVouch")), QStringLiteral("2202"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs WHERE cClue = ? AND dSignDate = ?"),
                             {n, QDate(2026, 3, 27)}).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT cSign FROM Ap_VouchType WHERE cTypeCode = '01'")), QStringLiteral("记"));
        // Nothing of the run is left: staged lines, work rows, locks.
        for (const char *table : {"VouchTmpTable", "Ap_ZDTmp1", "Ap_ZDTmp2", "LockVouch", "Ap_CloseBill",
                                  "Ap_SStyleCode"})
            QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);
        QVERIFY(HasVoucher(a(), QStringLiteral("01"), QStringLiteral("JZ01P001")));
    }

    // Several invoices in one run, asked for out of their order: each
    // voucher takes its own invoice's lines, and each invoice and ledger
    // row the voucher made of it.
    void invoicesOfOneRun()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        addPurchaseInvoice(db(), 2, QStringLiteral("P002"), {{"200", "26", 1}, {"300", "39", 2}}, QStringLiteral("JZ01P002"));
        addPurchaseInvoice(db(), 3, QStringLiteral("P003"), {{"50", "0", 1}}, QStringLiteral("JZ01P003"));
        clsZDList list;
        for (const char *number : {"P003", "P001", "P002"}) {
            clsZD request = MakeNowRequest(a(), QStringLiteral("01"), QStringLiteral("JZ01") + QLatin1String(number));
            request.cPH = QString::number(list.Count() + 1);
            list.Add(request);
        }
        ScriptWindow window;
        QVERIFY(MakeVouchers(a(), list, window));
        QCOMPARE(window.results, (QList<bool>{true, true, true}));
        QStringList byInvoice;
        for (KdReader r = db().Query(QStringLiteral("SELECT g.ino_id, g.coutid, g.mc, d.cPZID, h.cClue FROM GL_accvouch g"
                                                    " INNER JOIN Ap_Detail d ON d.cVouchID = g.coutid"
                                                    " INNER JOIN PurBillVouch p ON p.cPBVCode = g.coutid"
                                                    " INNER JOIN PurBillVouchs h ON h.PBVID = p.PBVID"
                                                    " WHERE g.mc <> 0 AND d.cPZID = g.coutno_id AND h.cClue = g.coutno_id"
                                                    " ORDER BY g.ino_id, h.ID"));
             r.Next();)
            byInvoice << r.Text(QStringLiteral("ino_id")) + QLatin1Char(' ') + r.Text(QStringLiteral("coutid"))
                             + QLatin1Char(' ') + r.Amount(QStringLiteral("mc")).toString();
        QCOMPARE(byInvoice, (QStringList{"1 P003 50.00", "2 P001 113.00", "3 P002 565.00", "3 P002 565.00"}));
    }

    // One operation asked for twice in a run, its number once in other
    // case, gets one voucher of its own amount, not of twice it.
    void repeatedRequestOneVoucher()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        clsZDList list;
        clsZD request = MakeNowRequest(a(), QStringLiteral("01"), QStringLiteral("JZ01P001"));
        list.Add(request);
        request.cCancelNo = QStringLiteral("jz01p001");
        list.Add(request);
        ScriptWindow window;
        QVERIFY(MakeVouchers(a(), list, window));
        QCOMPARE(window.results, QList<bool>{true});
        QCOMPARE(glLines(window.numbers.first()), (QStringList{"1 1401 100.00 0.00 专用发票",
                                                               "2 22210101 13.00 0.00 专用发票",
                                                               "3 2202 0.00 113.00 专用发票"}));
    }

    // A run long enough that its work rows are many times one voucher's:
    // every invoice still gets its own voucher back, the last ones too.
    void longRunWritesBackEachInvoice()
    {
        constexpr int invoices = 60;
        clsZDList list = invoiceRequests(invoices);
        ScriptWindow window;
        QVERIFY(MakeVouchers(a(), list, window));
        QCOMPARE(window.results, QList<bool>(invoices, true));
        // Each invoice's ledger row and lines carry the voucher of its own lines.
        const QString own = QStringLiteral(
            "SELECT COUNT(DISTINCT p.cPBVCode) FROM PurBillVouch p INNER JOIN PurBillVouchs h ON h.PBVID = p.PBVID"
            " INNER JOIN Ap_Detail d ON d.cVouchID = p.cPBVCode"
            " WHERE h.cClue = d.cPZID AND EXISTS (SELECT 1 FROM GL_accvouch g WHERE g.coutno_id = d.cPZID AND g.coutid = p.cPBVCode)");
        QCOMPARE(scalar(own), QString::number(invoices));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT cPZID) FROM Ap_Detail")), QString::number(invoices));
    }

    // Two invoices of one vendor in one voucher, their payable lines merged
    // into one: the save writes the voucher back to each invoice of that
    // line and to each of their ledger rows, not to the first alone.
    void mergedLineWritesBackEachInvoice()
    {
        const int style = m_a->options.iCtlMakeShtStyle;
        const auto restore = qScopeGuard([&] { m_a->options.iCtlMakeShtStyle = style; });
        m_a->options.iCtlMakeShtStyle = 1;
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "0", 1}}, QStringLiteral("JZ01P001"));
        addPurchaseInvoice(db(), 2, QStringLiteral("P002"), {{"40", "0", 1}}, QStringLiteral("JZ01P002"));
        clsZDList list;
        for (const char *number : {"JZ01P001", "JZ01P002"})
            list.Add(MakeNowRequest(a(), QStringLiteral("01"), QString::fromLatin1(number)));
        ScriptWindow window;
        QVERIFY(MakeVouchers(a(), list, window));
        QCOMPARE(window.results, QList<bool>{true});
        const QString n = window.numbers.first();
        const QString payableLine = scalar(QStringLiteral("SELECT inid FROM GL_accvouch WHERE coutno_id = ? AND ccode = '2202'"), {n});
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE coutno_id = ? AND ccode = '2202'"), {n}),
                 QStringLiteral("1"));
        QStringList rows;
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchID, cPZID, cCode, ino_id FROM Ap_Detail ORDER BY cVouchID"));
             r.Next();)
            rows << QStringList{r.Text(0), r.Text(1), r.Text(2), r.Text(3)}.join(QLatin1Char(' '));
        QCOMPARE(rows, (QStringList{"P001 " + n + " 2202 " + payableLine, "P002 " + n + " 2202 " + payableLine}));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch WHERE cHeadCode = '2202'")), QStringLiteral("2"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs WHERE cClue = ?"), {n}), QStringLiteral("2"));
    }

    // A long run re-reads at each save the last number and the closed
    // month: a voucher another user saved in between moves the numbers on,
    // a month closed in between refuses the save, however many saves the
    // run made before.
    void eachSaveReadsTheLastNumberAndClosedMonth()
    {
        clsZDList list = invoiceRequests(16);
        ScriptWindow window;
        window.edit = [&](EngineContext &, GlVoucher &) {
            if (window.results.size() == 14)
                db().Execute(QStringLiteral("INSERT INTO GL_accvouch (coutno_id, csign, iperiod, ino_id, inid)"
                                            " VALUES ('OTHER', '记', 3, 40, 1)"));
            if (window.results.size() == 15) {
                db().Execute(QStringLiteral("DELETE FROM GL_mend WHERE iPeriod = 3"));
                db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag) VALUES (3, 1)"));
            }
        };
        QVERIFY(MakeVouchers(a(), list, window));
        QCOMPARE(window.results, QList<bool>(15, true) << false);
        QCOMPARE(takeMessages(a()), QStringList{VoucherText::DateInClosedMonth.arg(QStringLiteral("2026-03-27")).arg(3)});
        QStringList numbers;
        for (KdReader r = db().Query(QStringLiteral("SELECT DISTINCT ino_id FROM GL_accvouch WHERE coutno_id <> 'OTHER'"
                                                    " ORDER BY ino_id"));
             r.Next();)
            numbers << r.Text(QStringLiteral("ino_id"));
        QCOMPARE(numbers.join(u' '), QStringLiteral("1 2 3 4 5 6 7 8 9 10 11 12 13 14 41"));
        db().Execute(QStringLiteral("DELETE FROM GL_mend WHERE iPeriod = 3"));
    }

    // The user changes the summary and the department before saving: the
    // ledger row takes what was saved.
    void savedChangesReachTheLedger()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "0", 1}}, QStringLiteral("JZ01P001"));
        ScriptWindow window;
        window.edit = [](EngineContext &, GlVoucher &v) {
            for (QVariantMap &line : v.lines)
                line.insert(QStringLiteral("cdigest"), QStringLiteral("购入材料"));
        };
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), window));
        QCOMPARE(scalar(QStringLiteral("SELECT cDigest FROM Ap_Detail")), QStringLiteral("购入材料"));
        QCOMPARE(scalar(QStringLiteral("SELECT cDeptCode FROM Ap_Detail")), QStringLiteral("D1"));
    }

    // Debit unequal to credit or a line without subject is refused, and a
    // save that fails half-way keeps nothing: no general-ledger line, no
    // voucher id anywhere, the staged voucher still there to save.
    void failedSaveKeepsNothing()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "0", 1}}, QStringLiteral("JZ01P001"));
        ScriptWindow unbalanced;
        unbalanced.edit = [](EngineContext &, GlVoucher &v) { v.lines[0].insert(QStringLiteral("md"), QVariant::fromValue(m("99"))); };
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), unbalanced));
        QCOMPARE(unbalanced.results, QList<bool>{false});
        QCOMPARE(a().messages.takeAll().last().text, QStringLiteral("借贷不平衡，不能保存！"));

        ScriptWindow noSubject;
        noSubject.edit = [](EngineContext &, GlVoucher &v) { v.lines[1].insert(QStringLiteral("ccode"), QStringLiteral(" ")); };
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), noSubject));
        QCOMPARE(noSubject.results, QList<bool>{false});
        QCOMPARE(a().messages.takeAll().last().text, QStringLiteral("第2行科目不能为空！"));

        ScriptWindow broken;
        broken.edit = [](EngineContext &ctx, GlVoucher &) {
            // A write-back target naming a column no builder names.
            ctx.db.Execute(QStringLiteral("UPDATE Ap_ZDTmp1 SET cFieldname = 'cDigest' WHERE cTableName = 'PurBillVouch'"));
        };
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), broken));
        QCOMPARE(broken.results, QList<bool>{false});
        const QStringList texts = takeMessages(a());
        QVERIFY2(texts.size() == 1 && texts.first().startsWith(QStringLiteral("凭证保存失败")), qPrintable(texts.join(u';')));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt(), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_Detail")).isNull());
        QVERIFY(db().Scalar(QStringLiteral("SELECT cHeadCode FROM PurBillVouch")).isNull());
        QVERIFY(!HasVoucher(a(), QStringLiteral("01"), QStringLiteral("JZ01P001")));
    }

    // Closing the window without saving leaves the ledger as it was.
    void closeWithoutSaving()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "0", 1}}, QStringLiteral("JZ01P001"));
        ScriptWindow window;
        window.save = false;
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), window));
        QCOMPARE(window.opened, 1);
        for (const char *table : {"GL_accvouch", "VouchTmpTable", "Ap_ZDTmp1", "LockVouch"})
            QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_Detail")).isNull());
    }

    // The second of three operations is locked by another user: the first
    // lock is freed again, no window opens.
    void lockedOperation()
    {
        for (int i = 1; i <= 3; ++i)
            addPurchaseInvoice(db(), i, QStringLiteral("P00%1").arg(i), {{"10", "0", 1}}, QStringLiteral("JZ01P00%1").arg(i));
        QVERIFY(LockVouchID(m_b->ctx, QStringLiteral("ZD"), QStringLiteral("制单"), QStringLiteral("李四"),
                            GetStationName(), QStringLiteral("JZ01P002")));
        clsZDList list;
        for (int i = 1; i <= 3; ++i)
            list.Add(MakeNowRequest(a(), QStringLiteral("01"), QStringLiteral("JZ01P00%1").arg(i)));
        ScriptWindow window;
        QVERIFY(!MakeVouchers(a(), list, window));
        QCOMPARE(window.opened, 0);
        QCOMPARE(a().messages.takeAll().last().text, QStringLiteral("该供应商已被锁定！（李四：制单）"));
        QCOMPARE(scalar(QStringLiteral("SELECT ID FROM LockVouch")), QStringLiteral("JZ01P002"));
        QVERIFY(UnLockVouchID(m_b->ctx, QStringLiteral("ZD"), QStringLiteral("JZ01P002")));
    }

    // A posted voucher reversed in red: negated lines under a new voucher,
    // every link of the reversed one cleared; an unposted one is refused.
    void redReversal()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        ScriptWindow window;
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), window));
        const QString n = window.numbers.first();

        ScriptWindow refused;
        QVERIFY(!MakeRedPz(a(), n, refused));
        QCOMPARE(refused.opened, 0);
        QCOMPARE(a().messages.takeAll().last().text, QStringLiteral("未记账凭证不能执行冲销功能！"));

        db().Execute(QStringLiteral("UPDATE GL_accvouch SET ibook = 1, cbook = '王五'"));
        ScriptWindow red;
        bool saved = false;
        QVERIFY(MakeRedPz(a(), n, red, &saved));
        QVERIFY(saved);
        const QString redNumber = red.numbers.first();
        QVERIFY(redNumber.startsWith(QLatin1String("APHC")));
        QCOMPARE(glLines(redNumber), (QStringList{"1 1401 -100.00 0.00 冲销凭证(记-1)", "2 22210101 -13.00 0.00 冲销凭证(记-1)",
                                                  "3 2202 0.00 -113.00 冲销凭证(记-1)"}));
        QCOMPARE(scalar(QStringLiteral("SELECT ino_id FROM GL_accvouch WHERE coutno_id = ?"), {redNumber}), QStringLiteral("2"));
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_Detail")).isNull());
        QVERIFY(db().Scalar(QStringLiteral("SELECT cCode FROM Ap_Detail")).isNull());
        QVERIFY(db().Scalar(QStringLiteral("SELECT cHeadCode FROM PurBillVouch")).isNull());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs WHERE cClue IS NOT NULL")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM VouchTmpTable")).toInt(), 0);
        QVERIFY(!HasVoucher(a(), QStringLiteral("01"), QStringLiteral("JZ01P001")));
    }

    // A run whose operations cannot all be built stops with the reason
    // before any window: nothing staged, no lock left, no voucher id.
    void unbuildableRunStagesNothing_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("cancelNo");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("recovery without its receipt")
            << "9H" << "SH1"
            << "INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo, iFlag, cDwCode, cexch_name)"
               " VALUES ('R0', 'B1', 'AR', '9H', 'SH1', 0, 'C01', '人民币')"
            << "坏账收回 SH1 没有收款记录，不能制单。";
        QTest::newRow("no provision recorded")
            << "9F" << "JT1" << "INSERT INTO Ar_BadPara (cHzCode, cDyCode, cCancelNo) VALUES ('1231', '6701', 'JT1')"
            << "未执行坏账计提！";
        QTest::newRow("provision recorded since under another number")
            << "9F" << "JT1"
            << "INSERT INTO Ar_BadPara (iJtAmount, cHzCode, cDyCode, cCancelNo, dJtDate) VALUES (5, '1231', '6701', 'JT2',"
               " '2026-03-27')"
            << "坏账计提JT1已被以后的计提取代，不能制单。";
        QTest::newRow("provision with its voucher")
            << "9F" << "JT1"
            << "INSERT INTO Ar_BadPara (iJtAmount, cHzCode, cDyCode, cCancelNo, dJtDate, cPZID) VALUES (5, '1231', '6701',"
               " 'JT1', '2026-03-27', 'PZ9')"
            << "凭证已生成,不能重复制单。";
    }
    void unbuildableRunStagesNothing()
    {
        QFETCH(QString, style);
        QFETCH(QString, cancelNo);
        QFETCH(QString, setup);
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "0", 1}}, QStringLiteral("JZ01P001"));
        db().Execute(setup);
        clsZDList list;
        list.Add(MakeNowRequest(a(), QStringLiteral("01"), QStringLiteral("JZ01P001")));
        list.Add(MakeNowRequest(a(), style, cancelNo));
        ScriptWindow window;
        QVERIFY(!MakeVouchers(a(), list, window));
        QCOMPARE(window.opened, 0);
        QTEST(a().messages.takeAll().last().text, "message");
        for (const char *table : {"GL_accvouch", "VouchTmpTable", "Ap_ZDTmp1", "Ap_ZDTmp2", "LockVouch"})
            QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);
    }

    // A number booked, but never under the code asked for (a payment's
    // code on an invoice's posting), was not undone: no line, no window and
    // no word, as a run that builds no line; a number with no rows at all is.
    void codeNeverBookedSaysNothing()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        ScriptWindow window;
        QVERIFY(!makeNow(QStringLiteral("49"), QStringLiteral("JZ01P001"), window));
        QCOMPARE(window.opened, 0);
        QCOMPARE(takeMessages(a()), QStringList());
        QVERIFY(!makeNow(QStringLiteral("01"), QStringLiteral("JZ01P009"), window));
        QCOMPARE(takeMessages(a()), QStringList{VoucherText::OperationGone.arg(QStringLiteral("JZ01P009"))});
        for (const char *table : {"GL_accvouch", "VouchTmpTable", "LockVouch"})
            QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);
    }

    // The provision's voucher is tied to its parameter row: made once, the
    // provision refuses a second one.
    void provisionVoucherOnce()
    {
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtAmount, cHzCode, cDyCode, cCancelNo, dJtDate) VALUES"
                                    " (?, '1231', '6701', 'JT1', ?)"),
                     {mv("1200"), QDate(2026, 3, 27)});
        ScriptWindow window;
        QVERIFY(makeNow(QStringLiteral("9F"), QStringLiteral("JT1"), window));
        const QString n = window.numbers.first();
        QCOMPARE(glLines(n), (QStringList{"1 6701 1200.00 0.00 ", "2 1231 0.00 1200.00 "}));
        QCOMPARE(scalar(QStringLiteral("SELECT cPZID FROM Ar_BadPara")), n);
        QVERIFY(HasVoucher(a(), QStringLiteral("9F"), QStringLiteral("JT1")));
        ScriptWindow again;
        QVERIFY(!makeNow(QStringLiteral("9F"), QStringLiteral("JT1"), again));
        QCOMPARE(again.opened, 0);
        QCOMPARE(takeMessages(a()), QStringList{QStringLiteral("凭证已生成,不能重复制单。")});
    }

    // A note transferred out: the document the transfer made gets the
    // voucher and the subject of its line.
    void noteTransferOutWriteBack()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cFlag) VALUES ('06', '2201', 'AP')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, cFlag, dSignDate)"
                                    " VALUES ('50N1', '50', 'N1', 'V01', 'AP', ?)"),
                     {QDate(2026, 3, 2)});
        db().Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, cCancelNo, iAmount, iIntrest, iExpense,"
                                    " cCoVouchType, cCoVouchID, cFlag) VALUES ('50N1', '9C', 'PJ9C', ?, 0, 0, 'P0', 'Q9', 'AP')"),
                     {mv("1000")});
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cDwCode, cFlag) VALUES"
                                    " ('P0Q9', 'P0', 'Q9', 'V01', 'AP'), ('R0Q9', 'P0', 'Q9', 'V01', 'AR')"));
        ScriptWindow window;
        QVERIFY(makeNow(QStringLiteral("9C"), QStringLiteral("PJ9C"), window));
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum = '06'"));
        const QString n = window.numbers.first();
        QCOMPARE(glLines(n), (QStringList{"1 2201 1000.00 0.00 ", "2 2202 0.00 1000.00 "}));
        QCOMPARE(scalar(QStringLiteral("SELECT cPZID || cCode FROM Ap_Vouch WHERE cFlag = 'AP'")), n + QStringLiteral("2202"));
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_Vouch WHERE cFlag = 'AR'")).isNull());
    }

    // Note steps whose vouchers were not made at once wait in the
    // workbench, an interest step with its interest; a made one leaves it
    // and cannot be made again.
    void noteStepsInTheWorkbench()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cFlag) VALUES ('06', '2201', 'AP')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, cFlag, dSignDate)"
                                    " VALUES ('50N1', '50', 'N1', 'V01', 'AP', ?)"),
                     {QDate(2026, 3, 2)});
        db().Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, cCancelNo, dDate, iAmount, iIntrest,"
                                    " iExpense, cCoVouchType, cCoVouchID, cFlag) VALUES"
                                    " ('50N1', '9B', 'PJ9B', ?, 0, ?, 0, '49', NULL, 'AP'),"
                                    " ('50N1', '9C', 'PJ9C', ?, ?, 0, 0, 'P0', 'Q9', 'AP')"),
                     {QDate(2026, 3, 5), mv("10"), QDate(2026, 3, 6), mv("5010")});
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cDwCode, cFlag) VALUES"
                                    " ('P0Q9', 'P0', 'Q9', 'V01', 'AP')"));
        const auto candidates = [&] {
            QStringList rows;
            for (const ZdCandidate &c : LoadZdCandidates(a(), QStringLiteral("PJ"), {}))
                rows << QStringList{c.cProcStyle, c.cCancelNo, c.cVouchID, c.dVouchDate.toString(Qt::ISODate), c.cDwName,
                                    c.amount.toGroupedString()}
                            .join(u'|');
            return rows;
        };
        QCOMPARE(candidates(), (QStringList{"9B|PJ9B|N1|2026-03-05|华东|10.00", "9C|PJ9C|N1|2026-03-06|华东|5,010.00"}));
        ZdConditions later;
        later.date1 = QDate(2026, 3, 6);
        QCOMPARE(LoadZdCandidates(a(), QStringLiteral("PJ"), later).size(), 1);

        clsZD request;
        request.cPH = QStringLiteral("1");
        request.cPzlb = QStringLiteral("记");
        request.cProcSign = QStringLiteral("PJ");
        request.cProcStyle = QStringLiteral("9C");
        request.cCancelNo = QStringLiteral("PJ9C");
        request.dBillDate = QDate(2026, 3, 27);
        clsZDList list;
        list.Add(request);
        ScriptWindow window;
        QVERIFY(MakeVouchers(a(), list, window));
        QCOMPARE(window.results, QList<bool>{true});
        QCOMPARE(candidates(), (QStringList{"9B|PJ9B|N1|2026-03-05|华东|10.00"}));
        QVERIFY(HasVoucher(a(), QStringLiteral("9C"), QStringLiteral("PJ9C")));
        ScriptWindow again;
        QVERIFY(!MakeVouchers(a(), list, again));
        QCOMPARE(again.opened, 0);
        QCOMPARE(takeMessages(a()), QStringList{VoucherText::AlreadyMade});
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum = '06'"));
    }

    // A payable document made at once takes the voucher word of its own
    // type, whatever the category it is filed under.
    void payableDocumentWord()
    {
        db().Execute(QStringLiteral("UPDATE Ap_VouchType SET cSign = '转' WHERE cTypeCode = 'P0'"));
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cFlag, cSign) VALUES"
                                    " ('R0', '其他应收单', 'R', '收')"));
        const clsZD request = MakeNowRequest(a(), QStringLiteral("P0"), QStringLiteral("JZP0Q1"));
        db().Execute(QStringLiteral("DELETE FROM Ap_VouchType WHERE cTypeCode = 'R0'"));
        db().Execute(QStringLiteral("UPDATE Ap_VouchType SET cSign = NULL WHERE cTypeCode = 'P0'"));
        QCOMPARE(request.cProcSign, QStringLiteral("AR"));
        QCOMPARE(request.cPzlb, QStringLiteral("转"));
    }

    // A payable document's voucher: the header line's subject goes back to
    // the document with the voucher id.
    void payableDocumentWriteBack()
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, cFlag, cDigest) VALUES ('P0Q1', 'P0', 'Q1', ?,"
                                    " 'V01', '人民币', 1, 0, ?, ?, 'AP', '运费')"),
                     {QDate(2026, 3, 5), mv("500"), mv("500")});
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, iAmount_f, iAmount, cexch_name, iExchRate)"
                                    " VALUES ('P0Q1', 1, '1401', ?, ?, '人民币', 1)"),
                     {mv("500"), mv("500")});
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo, iFlag, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iCAmount) VALUES ('P0', 'Q1', 'AP', 'P0', 'JZP0Q1', 0, 'V01',"
                                    " 'P0', 'Q1', ?)"),
                     {mv("500")});
        ScriptWindow window;
        QVERIFY(makeNow(QStringLiteral("P0"), QStringLiteral("JZP0Q1"), window));
        const QString n = window.numbers.first();
        QCOMPARE(glLines(n), (QStringList{"1 1401 500.00 0.00 其他应付单", "2 2202 0.00 500.00 其他应付单"}));
        QCOMPARE(scalar(QStringLiteral("SELECT cPZID || cCode FROM Ap_Vouch")), n + QStringLiteral("2202"));
        QCOMPARE(scalar(QStringLiteral("SELECT cPZID || ino_id FROM Ap_Detail")), n + QStringLiteral("2"));
    }
    // A payment of 975 writes off invoice P001 of 1,000 with a cash
    // discount of 20 and a currency difference of 5: the discount line,
    // the settlement line on the payment's own subject, the difference
    // line, then the invoice on the vendor's control subject.
    void addWriteOff(const QVariant &settleCode)
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"1000", "0", 1}}, QStringLiteral("JZ01P001"));
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode, cSSCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iPayForOther, cSrcFlag, cCode)"
                                    " VALUES ('49', 'F001', 'AP', ?, 'V01', '1', '人民币', 1, ?, ?, 0, 'A', ?)"),
                     {QDate(2026, 3, 20), mv("975"), mv("975"), settleCode});
        struct R { int flag; const char *type, *id, *coType, *coId, *debit, *credit; };
        for (const R &r : {R{0, "49", "F001", "01", "P001", "1000", "0"}, R{6, "49", "F001", "49", "F001", "0", "975"},
                           R{7, "9O", "ZK01", "9O", "ZK01", "0", "20"}, R{4, "9Q", "CY01", "9Q", "CY01", "0", "5"}})
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                        " cexch_name, iExchRate, iDAmount, iDAmount_f, iCAmount, iCAmount_f, cFlag, cProcStyle,"
                                        " cCancelNo, iFlag, bPrepay, cCoVouchType, cCoVouchID, cSSCode, cOrderNo, cDigest)"
                                        " VALUES (3, ?, ?, ?, ?, 'V01', '人民币', 1, ?, ?, ?, ?, 'AP', '9P', 'HX01', ?, 0, ?, ?,"
                                        " '1', '123456789012', '核销')"),
                         {QLatin1String(r.type), QLatin1String(r.id), QDate(2026, 3, 20), QDate(2026, 3, 20), mv(r.debit),
                          mv(r.debit), mv(r.credit), mv(r.credit), r.flag, QLatin1String(r.coType), QLatin1String(r.coId)});
    }

    void writeOffLines()
    {
        addWriteOff(QStringLiteral("1002"));
        clsFLList lines;
        BuildVoucherLines(a(), MakeNowRequest(a(), QStringLiteral("9P"), QStringLiteral("HX01")), lines);
        QStringList got;
        for (long i = 1; i <= lines.Count(); ++i) {
            const clsFL &l = lines.item(i);
            got << QStringLiteral("%1 %2 %3/%4 %5 %6 %7.%8.%9")
                       .arg(l.inid)
                       .arg(l.cCode, l.md.toString(), l.mc.toString(), l.ccodecontrol, l.coutbillsign + l.coutid,
                            l.cTableName, l.cFieldName)
                       .arg(l.cTableName == QLatin1String("AP_Detail") ? QStringLiteral("#") : l.iBillno_id);
            QCOMPARE(l.cn_id, QStringLiteral("1234567890"));
        }
        QCOMPARE(got, (QStringList{"1 6603 0.00/20.00 ! AR AP # 9OZK01 AP_Detail.Auto_ID.#",
                                   "2 1002 0.00/975.00 ! AR AP # 49F001 AP_CloseBill.49.F001",
                                   "3 6061 0.00/5.00 ! AR AP # 9QCY01 AP_Detail.Auto_ID.#",
                                   "4 2202 1000.00/0.00 AP 01P001 AP_Detail.Auto_ID.#"}));
        // An invoice's residual row stands on the invoice's subject, not on a fixed account.
        QString payer, itemClass, itemCode;
        QCOMPARE(GetWriteOffRowCode(a(), QStringLiteral("01"), QStringLiteral("P001"), QStringLiteral("V01"),
                                    QStringLiteral("人民币"), false, QStringLiteral("F001"), QStringLiteral("49"), Money(),
                                    m("1000"), 1, QStringLiteral("AP"), payer, itemClass, itemCode),
                 QStringLiteral("2202"));
    }

    // Saved, the write-off's voucher id reaches every ledger row of the
    // write-off and the payment; a settlement on a control subject gets
    // the ledger's own copy of its line (iFlag 3).
    void writeOffWriteBack_data()
    {
        QTest::addColumn<QString>("settleCode");
        QTest::addColumn<int>("copies");
        QTest::newRow("own subject") << "1002" << 0;
        QTest::newRow("prepayment subject") << "1123" << 1;
    }
    void writeOffWriteBack()
    {
        QFETCH(QString, settleCode);
        addWriteOff(settleCode);
        ScriptWindow window;
        QVERIFY(makeNow(QStringLiteral("9P"), QStringLiteral("HX01"), window));
        QCOMPARE(window.results, QList<bool>{true});
        const QString n = window.numbers.first();
        QCOMPARE(db().Scalar(QStringLiteral("SELECT SUM(md) AS md FROM GL_accvouch")).value<Money>(), m("1000"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT SUM(mc) AS mc FROM GL_accvouch")).value<Money>(), m("1000"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cCancelNo = 'HX01' AND iFlag <> 3"
                                            " AND cPZID = ? AND iSignSeq = 3"), {n}).toInt(), 4);
        QCOMPARE(scalar(QStringLiteral("SELECT cPZID || cCode FROM Ap_CloseBill")), n + settleCode);
        QCOMPARE(scalar(QStringLiteral("SELECT cCode || ino_id FROM Ap_Detail WHERE cCancelNo = 'HX01' AND iFlag = 0")),
                 QStringLiteral("22021"));   // debit lines come first
        QTEST(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE iFlag = 3 AND cPZID = ? AND iCAmount = ?"
                                         " AND iCAmount_f = ? AND cCode = ?"),
                          {n, mv("975"), mv("975"), settleCode}).toInt(), "copies");
        // Reversed in red, the copies go and the write-off is free again.
        db().Execute(QStringLiteral("UPDATE GL_accvouch SET ibook = 1"));
        ScriptWindow red;
        QVERIFY(MakeRedPz(a(), n, red));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE iFlag = 3 OR cPZID IS NOT NULL")).toInt(), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_CloseBill")).isNull());
    }

    // A subject that has gained children since the setting that names it
    // was made (a chart loaded): the save names it and keeps nothing; put
    // on the child in the window, the voucher saves.
    void nonLeafSubjectRefused()
    {
        addWriteOff(QStringLiteral("1002"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bend, bcus, bsup, bdept, bperson, cother)"
                                    " VALUES ('100201', '工商银行', 1, 0, 0, 0, 0, '')"));
        db().Execute(QStringLiteral("UPDATE Code SET bend = 0 WHERE ccode = '1002'"));
        const auto restore = qScopeGuard([this] {
            db().Execute(QStringLiteral("DELETE FROM Code WHERE ccode = '100201'"));
            db().Execute(QStringLiteral("UPDATE Code SET bend = 1 WHERE ccode = '1002'"));
        });
        ScriptWindow refused;
        QVERIFY(makeNow(QStringLiteral("9P"), QStringLiteral("HX01"), refused));
        QCOMPARE(refused.results, QList<bool>{false});
        QCOMPARE(takeMessages(a()), QStringList{QStringLiteral("科目[1002]不是末级科目！")});
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt(), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_CloseBill")).isNull());
        ScriptWindow moved;
        moved.edit = [](EngineContext &, GlVoucher &voucher) {
            for (QVariantMap &line : voucher.lines) {
                if (line.value(QStringLiteral("ccode")).toString() == QLatin1String("1002"))
                    line.insert(QStringLiteral("ccode"), QStringLiteral("100201"));
            }
        };
        QVERIFY(makeNow(QStringLiteral("9P"), QStringLiteral("HX01"), moved));
        QCOMPARE(moved.results, QList<bool>{true});
        QCOMPARE(db().Scalar(QStringLiteral("SELECT SUM(mc) AS mc FROM GL_accvouch WHERE ccode = '100201'")).value<Money>(),
                 m("975"));
    }

    // The settlement document's subject and its fallbacks.
    void settlementSubjects_data()
    {
        QTest::addColumn<QString>("srcFlag");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QVariant>("preCode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("prepay");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("payer");
        QTest::newRow("own") << "A" << QVariant("1002") << QVariant() << "" << false << "A1002" << "";
        QTest::newRow("style") << "A" << QVariant() << QVariant() << "" << false << "A1001" << "";
        QTest::newRow("prepayment default") << "A" << QVariant() << QVariant() << "" << true << "A1123" << "";
        QTest::newRow("own prepayment") << "A" << QVariant() << QVariant("1124") << "" << true << "A1124" << "";
        QTest::newRow("bank note") << "C" << QVariant() << QVariant() << "50" << false << "C2201" << "V09";
        QTest::newRow("other note") << "C" << QVariant() << QVariant() << "52" << false << "C" << "V09";
        QTest::newRow("no origin") << "" << QVariant("1002") << QVariant() << "" << false << "1002" << "";
    }
    void settlementSubjects()
    {
        QFETCH(QString, srcFlag);
        QFETCH(QVariant, code);
        QFETCH(QVariant, preCode);
        QFETCH(QString, source);
        QFETCH(bool, prepay);
        db().Execute(QStringLiteral("INSERT INTO Ap_SStyleCode (cSettleStyle, cexch_name, cFlag, cCode) VALUES ('1', '人民币', 'AP', '1001')"));
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum = '06'"));
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cFlag) VALUES ('06', '2201', 'AP')"));
        // A pay-for-others parent of V01 and the split row of V02 before the asked one.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, cSSCode, cexch_name,"
                                    " iPayForOther, cSrcFlag, cCode, cPreCode, cCoVouchType, cRPMan) VALUES"
                                    " ('49', 'F1', 'AP', 'V01', '1', '人民币', 1, 'A', '9999', NULL, NULL, NULL),"
                                    " ('49', 'F1', 'AP', 'V02', '1', '人民币', 2, 'A', '8888', NULL, NULL, NULL),"
                                    " ('49', 'F1', 'AP', 'V01', '1', '人民币', 2, ?, ?, ?, ?, 'V09')"),
                     {srcFlag.isEmpty() ? QVariant() : QVariant(srcFlag), code, preCode, source});
        QString payer, itemClass, itemCode, side;
        QTEST(GetJsdCode(a(), QStringLiteral("V01"), QStringLiteral("49"), QStringLiteral("F1"), prepay, payer, itemClass,
                         itemCode, side),
              "expected");
        QTEST(payer, "payer");
        QCOMPARE(side, QStringLiteral("AP"));
        QCOMPARE(GetJsdCode(a(), QStringLiteral("V01"), QStringLiteral("49"), QStringLiteral("NONE"), prepay, payer,
                            itemClass, itemCode, side),
                 QString());
    }
    // A prepayment offset needs a voucher when the payment's prepayment
    // subject is not the subject of the payables it was offset against, or
    // one of them has none; an operation without rows needs none.
    void transferVoucherNeed_data()
    {
        QTest::addColumn<QVariant>("preCode");
        QTest::addColumn<bool>("needed");
        QTest::newRow("prepayment subject of the payables") << QVariant("2202") << false;
        QTest::newRow("another prepayment subject") << QVariant("1123") << true;
        QTest::newRow("own subject only: the prepayment default") << QVariant() << true;
    }
    void transferVoucherNeed()
    {
        QFETCH(QVariant, preCode);
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "0", 1}}, QStringLiteral("JZ01P001"));
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, cSSCode, cexch_name,"
                                    " iPayForOther, cSrcFlag, cCode, cPreCode) VALUES ('49', 'F001', 'AP', 'V01', '9',"
                                    " '人民币', 0, 'A', '2202', ?)"),
                     {preCode});
        for (const char *type : {"49", "01"})
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cCoVouchType, cCoVouchID, cDwCode,"
                                        " cexch_name, cFlag, cProcStyle, cCancelNo, iFlag) VALUES (?, ?, ?, ?, 'V01',"
                                        " '人民币', 'AP', '9L', 'ZZ01', 0)"),
                         {QLatin1String(type), QLatin1String(type) == QLatin1String("01") ? "P001" : "F001",
                          QLatin1String(type), QLatin1String(type) == QLatin1String("01") ? "P001" : "F001"});
        QTEST(IsPzNeeded(a(), QStringLiteral("9L"), QStringLiteral("ZZ01")), "needed");
        QVERIFY(!IsPzNeeded(a(), QStringLiteral("9L"), QStringLiteral("NONE")));
    }
    // A saved voucher changed with its lines in another order: the ledger
    // row follows its line to its new number and takes the new summary;
    // the source ids are clean afterwards, saved or not.
    void modifyVoucher()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        ScriptWindow window;
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), window));
        const QString n = window.numbers.first();
        QCOMPARE(scalar(QStringLiteral("SELECT ino_id FROM Ap_Detail")), QStringLiteral("3"));

        ScriptWindow unsaved;
        unsaved.save = false;
        QVERIFY(ModifyPz(a(), n, unsaved));
        QCOMPARE(scalar(QStringLiteral("SELECT MAX(coutid) FROM GL_accvouch")), QStringLiteral("P001"));

        ScriptWindow change;
        change.edit = [](EngineContext &, GlVoucher &v) {
            v.lines.move(2, 0);
            v.lines[0].insert(QStringLiteral("cdigest"), QStringLiteral("应付货款"));
        };
        QVERIFY(ModifyPz(a(), n, change));
        QCOMPARE(change.results, QList<bool>{true});
        QCOMPARE(glLines(n).first(), QStringLiteral("1 2202 0.00 113.00 应付货款"));
        QCOMPARE(scalar(QStringLiteral("SELECT ino_id || cDigest FROM Ap_Detail")), QStringLiteral("1应付货款"));
        QCOMPARE(scalar(QStringLiteral("SELECT MAX(coutid) FROM GL_accvouch")), QStringLiteral("P001"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT ino_id) FROM GL_accvouch")).toInt(), 1);

        ScriptWindow missing;
        QVERIFY(!ModifyPz(a(), QStringLiteral("NONE"), missing));
        QCOMPARE(takeMessages(a()), QStringList{QStringLiteral("凭证未发现！")});
    }

    // A change marks the lines' numbers in memory only: the general ledger
    // holds no mark while the window is open (a session dying then leaves
    // none), a source id holding a blank keeps it, and a line whose mark
    // cannot be read refuses the save instead of leaving its ledger row.
    void modifyMarksLinesInMemory()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        ScriptWindow window;
        QVERIFY(makeNow(QStringLiteral("01"), QStringLiteral("JZ01P001"), window));
        const QString n = window.numbers.first();
        db().Execute(QStringLiteral("UPDATE GL_accvouch SET coutid = 'P 001'"));

        ScriptWindow change;
        change.edit = [&](EngineContext &, GlVoucher &v) {
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE coutid <> 'P 001'")), QStringLiteral("0"));
            v.lines.move(2, 0);
        };
        QVERIFY(ModifyPz(a(), n, change));
        QCOMPARE(change.results, QList<bool>{true});
        QCOMPARE(scalar(QStringLiteral("SELECT ino_id FROM Ap_Detail")), QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE coutid = 'P 001'")), QStringLiteral("3"));

        ScriptWindow unreadable;
        unreadable.edit = [](EngineContext &, GlVoucher &v) {
            v.lines.move(0, 2);
            v.lines[1].insert(QStringLiteral("coutid"), QStringLiteral("P001"));
        };
        QVERIFY(ModifyPz(a(), n, unreadable));
        QCOMPARE(unreadable.results, QList<bool>{false});
        QCOMPARE(takeMessages(a()), QStringList{VoucherText::UnreadableLine.arg(2)});
        QCOMPARE(scalar(QStringLiteral("SELECT ino_id FROM Ap_Detail")), QStringLiteral("1"));
        QCOMPARE(glLines(n).first(), QStringLiteral("1 2202 0.00 113.00 专用发票"));
    }
};

QELMAR_TEST_MAIN(TestVoucherRun)
#include "tst_db_voucherrun.moc"
