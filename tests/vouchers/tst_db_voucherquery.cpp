/*
 * Checks the voucher functions of the payables module against one account opened by two engine
 * sessions, so that the actions of two users can be interleaved or run at once. initTestCase
 * creates the account and both sessions once, and init empties the voucher, detail, lock and
 * closing tables before each test, so each test starts with no vouchers. Most tests make a
 * purchase invoice's voucher through invoiceVoucher, mark its ledger lines with SQL as posted,
 * audited or signed, and then compare the rows and messages the functions leave. ScriptWindow
 * stands in for the user at the voucher window: edit changes the voucher, save chooses saving or
 * abandoning, and opened, results and numbers record what the window saw.
 */
#include "voucherfixture.h"

#include "common/helddocument.h"
#include "kit/kderror.h"
#include "vouchers/digestsettings.h"
#include "vouchers/directwriteback.h"
#include "vouchers/voucherquery.h"
#include "vouchers/zdcandidates.h"
#include "vouchers/zdtypes.h"

#include <QApplication>
#include <thread>

// The vouchers the module made, after the run: numbering between sessions,
// change, deletion and red reversal with their refusals, the voucher list,
// the workbench's candidates and the digest settings, on both engines.
class TestVoucherQuery : public QObject
{
    Q_OBJECT

private:
    // Store shared by both sessions; both open the same account in it.
    TestStore m_store;
    // Session A, used by most tests through a(), db() and messages().
    std::unique_ptr<EngineSession> m_a;
    // Session B, used to act on the same account between A's steps or at the same time as A.
    std::unique_ptr<EngineSession> m_b;
    // Attached only to session A in initTestCase.
    ZzPubFun m_pubFun;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }
    // Returns the first column as text, so counts are compared as strings such as "3". A NULL
    // result becomes an empty string.
    QString scalar(const QString &sql, const QVariantList &params = {}) { return db().Scalar(sql, params).toString(); }

    // The voucher of a new purchase invoice (100 + 13 tax), saved; its id.
    QString invoiceVoucher(int head, const QString &number)
    {
        // The cancel number is "JZ01" followed by the invoice number, e.g. P001 gives JZ01P001.
        // The request below finds the invoice's operation by it.
        const QString cancelNo = QStringLiteral("JZ01") + number;
        addPurchaseInvoice(db(), head, number, {{"100", "13", 1}}, cancelNo);
        clsZDList list;
        // One request of processing style 01 for that cancel number, so the run makes at most one
        // voucher.
        list.Add(MakeNowRequest(a(), QStringLiteral("01"), cancelNo));
        ScriptWindow window;
        // An empty id means the run failed or returned no number. Callers that need the voucher
        // check isEmpty.
        if (!MakeVouchers(a(), list, window) || window.numbers.isEmpty())
            return {};
        return window.numbers.first();
    }

    // A balanced two-line voucher: debit 1 on 1401 and credit 1 on 2202. Only the id differs
    // between calls, so concurrent saves compete for numbers under one word and period.
    static GlVoucher handVoucher(const QString &id)
    {
        GlVoucher v;
        v.coutno_id = id;
        v.csign = QStringLiteral("记");
        // Period 3 is also the period the closing and refusal tests use.
        v.iperiod = 3;
        v.dbill_date = QDate(2026, 3, 27);
        v.lines = {QVariantMap{{"ccode", "1401"}, {"md", QVariant::fromValue(m("1"))}, {"mc", QVariant::fromValue(Money())}},
                   QVariantMap{{"ccode", "2202"}, {"md", QVariant::fromValue(Money())}, {"mc", QVariant::fromValue(m("1"))}}};
        return v;
    }

    // Drains A's message list, so last() is the newest message of the current call.
    QStringList messages() { return takeMessages(a()); }

private slots:
    void initTestCase()
    {
        // Created once for the class. Tables are emptied in init instead of recreating the
        // account.
        const QString account = createVoucherAccount(m_store, QStringLiteral("voucherquery"));
        // The two sessions carry different user names. B's lock refusal is expected to contain A's
        // user name.
        m_a = openVoucherSession(m_store, account, QStringLiteral("张三"));
        m_b = openVoucherSession(m_store, account, QStringLiteral("李四"));
        attachPubFun(*m_a, m_pubFun);
    }

    void init()
    {
        // Ap_DigSet, Vendor, Department and Person are not emptied here. The digest tests and
        // workbenchNamesAsTheView therefore reset or remove what they change themselves.
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "Ap_Vouch", "GL_accvouch", "VouchTmpTable",
                                  "Ap_ZDTmp1", "Ap_ZDTmp2", "LockVouch", "Ap_CloseBill", "Ap_Note_Sub", "GL_mend"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Clears messages left by the previous test, so messages().last() refers to this test
        // only.
        a().messages.takeAll();
    }

    // Two sessions save vouchers of one word and period at the same time:
    // every voucher gets a number of its own.
    void sessionsNumberDistinctly()
    {
        // A 30-second wait makes each session wait for the other's posting lock instead of being
        // refused at once. It is reset to 0 before the checks, so a failing check leaves later
        // tests with immediate refusals.
        m_a->ctx.postingLockWaitMs = m_b->ctx.postingLockWaitMs = 30000;
        QList<bool> savedA, savedB;
        // Each run saves eight hand vouchers with ids prefix plus 0 to 7. A0 to A7 and B0 to B7
        // never share an id, so only the numbers can collide.
        auto run = [](EngineContext &ctx, const QString &prefix, QList<bool> &saved) {
            VoucherHost host(ctx);
            for (int i = 0; i < 8; ++i) {
                GlVoucher v = handVoucher(prefix + QString::number(i));
                saved << host.SaveVoucher(v);
            }
        };
        // Each thread works only through its own session's context and connection.
        std::thread first([&] { run(m_a->ctx, QStringLiteral("A"), savedA); });
        std::thread second([&] { run(m_b->ctx, QStringLiteral("B"), savedB); });
        first.join();
        second.join();
        m_a->ctx.postingLockWaitMs = m_b->ctx.postingLockWaitMs = 0;
        QCOMPARE(savedA, QList<bool>(8, true));
        QCOMPARE(savedB, QList<bool>(8, true));
        // Each voucher has two lines under one ino_id. Sixteen distinct numbers with a maximum of
        // 16 means the numbers 1 to 16 were each given once, with no gap and no repeat, since init
        // emptied GL_accvouch.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT ino_id) || '/' || MAX(ino_id) FROM GL_accvouch")),
                 QStringLiteral("16/16"));
        // The index itself refuses a second voucher under a taken number.
        QVERIFY_THROWS_EXCEPTION(KdError, db().Execute(QStringLiteral(
            "INSERT INTO GL_accvouch (coutno_id, csign, iperiod, ino_id, inid) VALUES ('X', '记', 3, 1, 1)")));
    }

    // A change keeps the general ledger's sequence mark; a posted voucher
    // is not opened for a change and stays as it was, its lock not kept.
    void modifyKeepsMarksAndRefusesPosted()
    {
        // The invoice voucher has three lines; the direct write-back test shows accounts 1401,
        // 22210101 and 2202.
        const QString n = invoiceVoucher(1, QStringLiteral("P001"));
        QVERIFY(!n.isEmpty());
        // Sets the sequence mark on all three lines. The save must keep it on every line and leave
        // them unaudited.
        db().Execute(QStringLiteral("UPDATE GL_accvouch SET isignseq = 3"));
        ScriptWindow change;
        // Changes the first line's digest, which is read back under inid 1.
        change.edit = [](EngineContext &, GlVoucher &v) { v.lines[0][QStringLiteral("cdigest")] = QStringLiteral("改"); };
        QVERIFY(ModifyPz(a(), n, change));
        QCOMPARE(change.results, QList<bool>{true});
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE isignseq = 3 AND cCheck IS NULL")),
                 QStringLiteral("3"));
        QCOMPARE(scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE inid = 1")), QStringLiteral("改"));

        // Marks every line posted after the change has been saved.
        db().Execute(QStringLiteral("UPDATE GL_accvouch SET ibook = 1"));
        ScriptWindow posted;
        // The refusal comes before the window opens, so opened stays 0.
        QVERIFY(!ModifyPz(a(), n, posted));
        QCOMPARE(posted.opened, 0);
        QCOMPARE(messages().last(), QStringLiteral("此凭证已记账,不能修改"));
        // Digest and posting flag joined give "改1": the earlier change and the posted flag both
        // stand.
        QCOMPARE(scalar(QStringLiteral("SELECT cDigest || ibook FROM GL_accvouch WHERE inid = 1")), QStringLiteral("改1"));
        // The refused call leaves no lock row behind.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")), QStringLiteral("0"));
    }

    // A's change window is open: B's change of the same voucher is refused,
    // naming A, and B's line stays unwritten; A's change of line 3 is
    // saved beside the line 1 A read. The lock goes with A's window, saved
    // or abandoned, and B may change the voucher then.
    void changeHoldsTheVoucherWhileItsWindowIsOpen()
    {
        const QString n = invoiceVoucher(1, QStringLiteral("P001"));
        const QString first = scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE inid = 1"));
        ScriptWindow byB;
        byB.edit = [](EngineContext &, GlVoucher &v) { v.lines[0][QStringLiteral("cdigest")] = QStringLiteral("B改"); };
        ScriptWindow byA;
        QStringList refusedB;
        // This edit runs while A's window holds the voucher. B's attempt is made from inside it,
        // so B meets A's lock.
        byA.edit = [&](EngineContext &, GlVoucher &v) {
            QVERIFY(!ModifyPz(m_b->ctx, n, byB));
            // B's messages are taken at once, so the refusal can still be checked after A's save.
            refusedB = takeMessages(m_b->ctx);
            v.lines[2][QStringLiteral("cdigest")] = QStringLiteral("A改");
        };
        QVERIFY(ModifyPz(a(), n, byA));
        QCOMPARE(byA.results, QList<bool>{true});
        // B's window was never opened.
        QCOMPARE(byB.opened, 0);
        QCOMPARE(refusedB.size(), 1);
        // The message begins with the in-use text and names A's user.
        QVERIFY2(refusedB.first().startsWith(QStringLiteral("此凭证正被其他用户使用，请稍候再试！"))
                     && refusedB.first().contains(QStringLiteral("张三")),
                 qPrintable(refusedB.first()));
        QCOMPARE(scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE inid = 1")), first);
        QCOMPARE(scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE inid = 3")), QStringLiteral("A改"));
        // Saving releases A's lock row.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")), QStringLiteral("0"));

        // With save false the window is abandoned. ModifyPz still returns true, since its result
        // reports that the window opened, while results records the save outcome.
        ScriptWindow abandoned;
        abandoned.save = false;
        QVERIFY(ModifyPz(a(), n, abandoned));
        // The lock is also released when the window is abandoned.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")), QStringLiteral("0"));
        // With no lock left, B's change opens and saves. byB.results now holds only this save,
        // because B's earlier attempt never opened the window.
        QVERIFY(ModifyPz(m_b->ctx, n, byB));
        QCOMPARE(byB.results, QList<bool>{true});
        QCOMPARE(scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE inid = 1")), QStringLiteral("B改"));
        QCOMPARE(scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE inid = 3")), QStringLiteral("A改"));
    }

    // While A's change window is open, B posts, audits or signs the voucher
    // in the general ledger or changes a line there: A's save is refused
    // with the system's message and B's voucher stays as B left it, its mark
    // on every line and nothing of A's change written.
    void changeSaveRefusesWhatChangedMeanwhile_data()
    {
        // byB is the SET clause B applies while A's window is open; message is the refusal A's
        // save must report.
        QTest::addColumn<QString>("byB");
        QTest::addColumn<QString>("message");
        QTest::newRow("posted") << "ibook = 1, cbook = '李四'" << "此凭证已记账,不能修改";
        QTest::newRow("audited") << "cCheck = '李四'" << "此凭证已审核，不能修改";
        QTest::newRow("signed") << "ccashier = '李四'" << "此凭证已经出纳签字,不能修改";
        QTest::newRow("marked erroneous") << "iflag = 2" << "此凭证为标错凭证,请去掉标错后再修改";
        // A changed line gives the held-document changed text instead of one of the ledger
        // refusals.
        QTest::newRow("line 1 changed") << "cDigest = 'B改'" << HeldDocument::documentTexts().changed;
    }

    void changeSaveRefusesWhatChangedMeanwhile()
    {
        QFETCH(QString, byB);
        QFETCH(QString, message);
        const QString n = invoiceVoucher(1, QStringLiteral("P001"));
        const QString before = scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE inid = 3"));
        ScriptWindow byA;
        byA.edit = [&](EngineContext &, GlVoucher &v) {
            m_b->account.Execute(QStringLiteral("UPDATE GL_accvouch SET %1 WHERE coutno_id = ?%2")
                                     .arg(byB, byB.startsWith(QLatin1String("cDigest")) ? QStringLiteral(" AND inid = 1")
                                                                                         : QString()),
                                 {n});
            v.lines[2][QStringLiteral("cdigest")] = QStringLiteral("A改");
        };
        // ModifyPz is true because the window opened. results holds false because the save was
        // refused.
        QVERIFY(ModifyPz(a(), n, byA));
        QCOMPARE(byA.results, QList<bool>{false});
        QCOMPARE(messages().last(), message);
        QCOMPARE(scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE inid = 3")), before);
        const QString marked = byB.startsWith(QLatin1String("cDigest")) ? QStringLiteral("cDigest = 'B改'") : byB;
        // Commas become AND, so "ibook = 1, cbook = '李四'" counts lines with both marks. Three
        // lines carry B's marks, but only one line carries B's digest.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE coutno_id = ? AND %1")
                            .arg(QString(marked).replace(QStringLiteral(", "), QStringLiteral(" AND "))),
                        {n}),
                 byB.startsWith(QLatin1String("cDigest")) ? QStringLiteral("1") : QStringLiteral("3"));
        // The refused save also releases A's lock.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")), QStringLiteral("0"));
    }

    // Editing opens a voucher that may still change in the window's change
    // mode; a posted or audited one is not opened at all and says why.
    void editGlVoucherRefusesWhatMayNotChange()
    {
        const QString n = invoiceVoucher(1, QStringLiteral("P001"));
        ScriptWindow change;
        change.edit = [](EngineContext &, GlVoucher &v) { v.lines[0][QStringLiteral("cdigest")] = QStringLiteral("改"); };
        QVERIFY(EditGlVoucher(a(), n, change));
        QCOMPARE(change.results, QList<bool>{true});
        QCOMPARE(scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE inid = 1")), QStringLiteral("改"));
        // After the save, no line's coutid contains a space.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE coutid LIKE '% %'")), QStringLiteral("0"));

        // The poster's name alone and the posted flag alone both give the posted refusal; an
        // auditor's name gives the audited one.
        const struct
        {
            const char *marks;
            const char *refusal;
        } refused[] = {
            {"cbook = '王五'", "此凭证已记账,不能修改"},
            {"ibook = 1", "此凭证已记账,不能修改"},
            {"cCheck = '王五'", "此凭证已审核，不能修改"},
        };
        for (const auto &r : refused) {
            // Each case first clears all three marks, so only the mark under test applies.
            db().Execute(QStringLiteral("UPDATE GL_accvouch SET ibook = 0, cbook = NULL, cCheck = NULL"));
            db().Execute(QStringLiteral("UPDATE GL_accvouch SET %1").arg(QLatin1String(r.marks)));
            ScriptWindow window;
            QVERIFY(!EditGlVoucher(a(), n, window));
            QCOMPARE(window.opened, 0);
            QCOMPARE(messages().last(), QString::fromUtf8(r.refusal));
        }
    }

    // A reversed voucher refuses a second reversal; the ledger's totals do
    // not move again.
    void secondReversalRefused()
    {
        const QString n = invoiceVoucher(1, QStringLiteral("P001"));
        // The voucher is posted before reversal.
        db().Execute(QStringLiteral("UPDATE GL_accvouch SET ibook = 1, cbook = '王五'"));
        ScriptWindow red;
        bool saved = false;
        // saved reports whether the red voucher was stored. MakeRedPz's own result does not say
        // that.
        QVERIFY(MakeRedPz(a(), n, red, &saved));
        QVERIFY(saved);
        // The original lines total 113 debit and 113 credit. The red voucher takes off 113 on each
        // side, so both sums are 0.
        const QString totals = scalar(QStringLiteral("SELECT SUM(md) || '/' || SUM(mc) FROM GL_accvouch"));
        QCOMPARE(totals, QStringLiteral("0/0"));

        ScriptWindow again;
        // The second reversal is refused before any window opens.
        QVERIFY(!MakeRedPz(a(), n, again));
        QCOMPARE(again.opened, 0);
        QCOMPARE(messages().last(), QStringLiteral("此凭证已冲销,不能再次冲销！"));
        // The sums stay 0/0, so no further red lines were written.
        QCOMPARE(scalar(QStringLiteral("SELECT SUM(md) || '/' || SUM(mc) FROM GL_accvouch")), totals);
    }

    // The refusals of a change or deletion, the first that applies.
    void changeRefusals_data()
    {
        // marks is a SET clause for all lines, closed is the closing flag for period 3, and
        // message is the expected refusal. An empty message means the change or deletion is
        // allowed.
        QTest::addColumn<QString>("marks");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("message");
        QTest::newRow("open") << "" << false << "";
        // An empty poster name counts as not posted.
        QTest::newRow("poster's name empty") << "cbook = ''" << false << "";
        // Where several marks apply, posted outranks audited and audited outranks signed. Row
        // "closed and erroneous" shows a closed period outranking the erroneous mark.
        QTest::newRow("posted and audited") << "cbook = '王', cCheck = '李'" << false << "此凭证已记账,不能删除";
        QTest::newRow("audited and signed") << "cCheck = '李', ccashier = '赵'" << false << "此凭证已审核，不能删除";
        QTest::newRow("signed") << "ccashier = '赵'" << false << "此凭证已经出纳签字,不能删除";
        QTest::newRow("closed and erroneous") << "iflag = 2" << true << "此凭证所在期间已结账,不能删除";
        QTest::newRow("erroneous") << "iflag = 2" << false << "此凭证为标错凭证,请去掉标错后再删除";
    }

    void changeRefusals()
    {
        QFETCH(QString, marks);
        QFETCH(bool, closed);
        QFETCH(QString, message);
        const QString n = invoiceVoucher(1, QStringLiteral("P001"));
        if (!marks.isEmpty())
            db().Execute(QStringLiteral("UPDATE GL_accvouch SET ") + marks);
        // A closing row for period 3 in each case. init empties GL_mend between cases.
        db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bflag_IA) VALUES (3, ?)"), {closed});
        // The date takes part in finding the voucher: a date one day off reports it as not found,
        // whatever its marks.
        QCOMPARE(VoucherChangeRefusal(a(), n, QDate(2026, 3, 27), QStringLiteral("删除")), message);
        QCOMPARE(VoucherChangeRefusal(a(), n, QDate(2026, 3, 26), QStringLiteral("删除")),
                 QStringLiteral("数据库中已查不到此凭证,删除失败"));
    }

    // A deletion voids the lines and clears every link to the voucher, so
    // that the operation is listed for voucher making again.
    void deleteClearsEveryLink()
    {
        const QString n = invoiceVoucher(1, QStringLiteral("P001"));
        // Links from a payables document, a closing bill and a note line to the voucher, each of
        // which the deletion must clear.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cVouchType, cVouchID, cFlag, cPZID) VALUES ('P0', 'Q1', 'AP', ?)"),
                     {n});
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cPZID, cPreCode) VALUES"
                                    " ('49', 'F1', 'AP', ?, '1123')"), {n});
        db().Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cPZID, cCode) VALUES (?, '2202')"), {n});
        // A detail row tied to the voucher with iFlag 3. After deletion neither that flag nor the
        // voucher id may remain.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cFlag, cProcStyle, cCancelNo,"
                                    " iFlag, cPZID) VALUES (3, '01', 'P001', 'AP', '01', 'JZ01P001', 3, ?)"), {n});
        // Before deletion the list shows the voucher once.
        QCOMPARE(LoadVoucherList(a(), {}).size(), 1);

        QVERIFY(DeleteModuleVoucher(a(), n, QDate(2026, 3, 27)));
        // The three lines remain but all carry iflag 1: they are voided, not removed.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) || '/' || MIN(iflag) FROM GL_accvouch")), QStringLiteral("3/1"));
        for (const char *sql : {"SELECT COUNT(*) FROM Ap_Detail WHERE cPZID IS NOT NULL OR cCode IS NOT NULL OR iFlag = 3",
                                "SELECT COUNT(*) FROM PurBillVouch WHERE cHeadCode IS NOT NULL",
                                "SELECT COUNT(*) FROM PurBillVouchs WHERE cClue IS NOT NULL OR dSignDate IS NOT NULL",
                                "SELECT COUNT(*) FROM Ap_Vouch WHERE cPZID IS NOT NULL",
                                "SELECT COUNT(*) FROM Ap_CloseBill WHERE cPZID IS NOT NULL OR cPreCode IS NOT NULL",
                                "SELECT COUNT(*) FROM Ap_Note_Sub WHERE cPZID IS NOT NULL OR cCode IS NOT NULL"})
            QCOMPARE(scalar(QLatin1String(sql)), QStringLiteral("0"));
        // The voided voucher leaves the list.
        QVERIFY(LoadVoucherList(a(), {}).isEmpty());
        // The invoice's operation is offered again for voucher making.
        QCOMPARE(LoadZdCandidates(a(), QStringLiteral("PU"), {}).size(), 1);
    }

    // B audits or signs the voucher in the general ledger after A's list
    // checked it: A's deletion is refused with the system's message and
    // the voucher and its links stay.
    void deleteRefusesWhatChangedSinceTheCheck()
    {
        const QString n = invoiceVoucher(1, QStringLiteral("P001"));
        const struct
        {
            const char *marks;
            const char *refusal;
        } meanwhile[] = {{"cCheck = '李四'", "此凭证已审核，不能删除"}, {"ccashier = '李四'", "此凭证已经出纳签字,不能删除"}};
        for (const auto &m : meanwhile) {
            // The check passes first. B's mark comes after it, so the deletion itself must look at
            // the voucher again.
            QCOMPARE(VoucherChangeRefusal(a(), n, QDate(2026, 3, 27), QStringLiteral("删除")), QString());
            m_b->account.Execute(QStringLiteral("UPDATE GL_accvouch SET %1").arg(QLatin1String(m.marks)));
            QVERIFY(!DeleteModuleVoucher(a(), n, QDate(2026, 3, 27)));
            // Exactly one message, the refusal for B's mark.
            QCOMPARE(messages(), QStringList{QString::fromUtf8(m.refusal)});
            // All three lines remain unvoided, and the detail row keeps its link.
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE iflag IS NULL OR iflag <> 1")),
                     QStringLiteral("3"));
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cPZID = ?"), {n}), QStringLiteral("1"));
            // B clears both marks, so the next case starts from an unmarked voucher.
            m_b->account.Execute(QStringLiteral("UPDATE GL_accvouch SET cCheck = NULL, ccashier = NULL"));
        }
    }

    // The list: one line per voucher with its number and state, narrowed by
    // kind and number.
    void voucherList()
    {
        const QString first = invoiceVoucher(1, QStringLiteral("P001"));
        const QString second = invoiceVoucher(2, QStringLiteral("P002"));
        // The first voucher is posted and audited and is listed as posted. The second is only
        // audited.
        db().Execute(QStringLiteral("UPDATE GL_accvouch SET ibook = 1, cCheck = '李' WHERE coutno_id = ?"), {first});
        db().Execute(QStringLiteral("UPDATE GL_accvouch SET cCheck = '李' WHERE coutno_id = ?"), {second});
        QStringList lines;
        for (const VoucherListRow &row : LoadVoucherList(a(), {}))
            lines << QStringList{row.typeName, row.businessNo, row.voucherNo, row.state, row.voucherId()}.join(u'|');
        // Vouchers are numbered from 1 with four digits after the word, e.g. 记-0001.
        QCOMPARE(lines, (QStringList{"专用发票|P001|记-0001|已记账|" + first, "专用发票|P002|记-0002|已审核|" + second}));
        VoucherQueryConditions writeOffs;
        // No voucher of this kind exists, so the list is empty.
        writeOffs.kindEntry = 2;
        QVERIFY(LoadVoucherList(a(), writeOffs).isEmpty());
        VoucherQueryConditions numbered;
        // The voucher-number range 2 to 2 selects only the second voucher. The quote in the
        // business-number condition does not break the query.
        numbered.voucherNo1 = numbered.voucherNo2 = 2;
        numbered.number1 = QStringLiteral("P'0");
        QCOMPARE(LoadVoucherList(a(), numbered).size(), 1);
    }

    // A voucher merging operations of two kinds shows no type and number
    // pair that no operation has.
    void mergedVoucherInTheList()
    {
        const QString n = invoiceVoucher(1, QStringLiteral("P001"));
        // A second operation, a payable document P0/Q1, joined to the same voucher.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cCoVouchType, cCoVouchID, iCAmount, iCAmount_f, cPZID)"
                                    " VALUES (3, 'P0', 'Q1', 'V01', 'AP', 'P0', 'JZP0Q1', 0, 'P0', 'Q1', ?, ?, ?)"),
                     {mv("10"), mv("10"), n});
        QStringList lines;
        for (const VoucherListRow &row : LoadVoucherList(a(), {}))
            lines << row.typeName + u'|' + row.businessNo;
        // Two different types and two different numbers: both columns show 多张.
        QCOMPARE(lines, QStringList{QStringLiteral("多张|多张")});
        // Giving the second operation the invoice's processing style makes the type shared, so
        // only the number column stays 多张.
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cProcStyle = '01' WHERE cCancelNo = 'JZP0Q1'"));
        lines.clear();
        for (const VoucherListRow &row : LoadVoucherList(a(), {}))
            lines << row.typeName + u'|' + row.businessNo;
        QCOMPARE(lines, QStringList{QStringLiteral("专用发票|多张")});
    }

    // Candidates of the workbench: an invoice without voucher with its
    // names and amount; the amount range; a made voucher takes it away; the
    // purchase-invoice lines carry the payables category.
    void workbenchCandidates()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        // Amounts are 100+13 and 40+0, listed as 113.00 and 40.00.
        addPurchaseInvoice(db(), 2, QStringLiteral("P002"), {{"40", "0", 1}}, QStringLiteral("JZ01P002"));
        QStringList rows;
        for (const ZdCandidate &c : LoadZdCandidates(a(), QStringLiteral("PU"), {}))
            rows << QStringList{c.kind, c.cProcStyle, c.cProcStyle1, c.cCancelNo, c.cVouchID, c.cDwName,
                                c.amount.toGroupedString()}
                        .join(u'|');
        // The vendor name comes from the vendor archive row the fixture provides.
        QCOMPARE(rows, (QStringList{"PU|01|专用发票|JZ01P001|P001|华东|113.00", "PU|01|专用发票|JZ01P002|P002|华东|40.00"}));
        ZdConditions from100;
        // A lower amount bound of 100 keeps the 113.00 invoice and drops the 40.00 one.
        from100.amount1 = QStringLiteral("100");
        QCOMPARE(LoadZdCandidates(a(), QStringLiteral("PU"), from100).size(), 1);
        ZdConditions quoted;
        // The quoted text is compared as a number value and matches no invoice, so no rows come
        // back.
        quoted.number2 = QStringLiteral("P' OR '1'='1");
        QCOMPARE(LoadZdCandidates(a(), QStringLiteral("PU"), quoted).size(), 0);
        // There are no write-off operations, so the HX kind lists nothing.
        QVERIFY(LoadZdCandidates(a(), QStringLiteral("HX"), {}).isEmpty());

        // Making P003's voucher removes it from the candidates, leaving P001 and P002.
        const QString n = invoiceVoucher(3, QStringLiteral("P003"));
        QCOMPARE(LoadZdCandidates(a(), QStringLiteral("PU"), {}).size(), 2);
        // Every line of the made voucher carries the AP out-sign.
        QCOMPARE(scalar(QStringLiteral("SELECT MIN(coutsign) || MAX(coutsign) FROM GL_accvouch WHERE coutno_id = ?"), {n}),
                 QStringLiteral("APAP"));
    }

    // The workbench names an operation as the ledger view does: one code of
    // each kind gives its archive's name whatever its case, a code with no
    // archive row no name, and rows naming two codes the largest name, which
    // need not be the name of the largest code.
    void workbenchNamesAsTheView()
    {
        // V02 adds a second vendor name. D2's name 'A部' sorts below '采购部', so the larger code D2
        // does not give the larger name.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V02', '华南公司', 'A华南')"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1), ('D2', 'A部', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Person (cPersonCode, cPersonName) VALUES ('P1', '王五'), ('P2', '李四')"));
        struct Row
        {
            const char *procStyle, *cancelNo, *type, *dw, *dept, *person;
            int iFlag;
        };
        // JZ01A has two identical rows. JZ01B uses lower-case codes. JZ01C names two codes of each
        // kind. JZ01D uses a vendor without an archive row and no department or person. JZ01E
        // leaves department and person empty on one row each. HX01 and HX02 are write-offs with
        // iFlag 6.
        const Row rows[] = {
            {"01", "JZ01A", "01", "V01", "D1", "P1", 0}, {"01", "JZ01A", "01", "V01", "D1", "P1", 0},
            {"01", "JZ01B", "01", "v01", "d1", "p2", 0},
            {"01", "JZ01C", "01", "V01", "D1", "P1", 0}, {"01", "JZ01C", "01", "V02", "D2", "P2", 0},
            {"01", "JZ01D", "01", "V09", nullptr, nullptr, 0},
            {"01", "JZ01E", "01", "V01", nullptr, "P1", 0}, {"01", "JZ01E", "01", "V01", "D2", nullptr, 0},
            {"9P", "HX01", "49", "V01", "D2", "P2", 6}, {"9P", "HX01", "01", "V01", "D1", "P1", 6},
            {"9P", "HX02", "49", "V02", "D2", "P2", 6},
        };
        for (const Row &r : rows)
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dRegDate, cDwCode, cDeptCode,"
                                        " cPerson, cFlag, cProcStyle, cCancelNo, iFlag, iDAmount, iCAmount)"
                                        " VALUES (3, ?, ?, '2026-03-01', ?, ?, ?, 'AP', ?, ?, ?, 0, ?)"),
                         {QLatin1String(r.type), QLatin1String(r.cancelNo), QLatin1String(r.dw),
                          r.dept ? QVariant(QLatin1String(r.dept)) : QVariant(), r.person ? QVariant(QLatin1String(r.person)) : QVariant(),
                          QLatin1String(r.procStyle), QLatin1String(r.cancelNo), r.iFlag, mv("10")});
        for (const char *kind : {"PU", "HX"}) {
            QStringList listed, viewed;
            for (const ZdCandidate &c : LoadZdCandidates(a(), QLatin1String(kind), {}))
                listed << QStringList{c.cCancelNo, c.cProcStyle1, c.cDwName, c.cDepName, c.cPersonName}.join(u'|');
            // The view's type name for PU operations, and the fixed write-off name for HX.
            const QString names = QLatin1String(kind) == QLatin1String("PU") ? QStringLiteral("MAX(cTypeName)")
                                                                             : QStringLiteral("'核销'");
            // Reference result from the Ap_DetailVend view: one row per cancel number with the
            // largest of each name, in order of each group's last Auto_ID. The workbench must list
            // exactly these rows.
            for (KdReader r = db().Query(QStringLiteral("SELECT cCancelNo, %1, MAX(cDwName), MAX(cDepName), MAX(cPersonName)"
                                                        " FROM Ap_DetailVend WHERE cProcStyle = ? GROUP BY cCancelNo"
                                                        " ORDER BY MAX(Auto_ID)").arg(names),
                                         {QLatin1String(kind) == QLatin1String("PU") ? "01" : "9P"});
                 r.Next();) {
                QStringList v;
                for (int i = 0; i < 5; ++i)
                    v << r.Text(i);
                viewed << v.join(u'|');
            }
            QCOMPARE(listed, viewed);
        }
        // Index 1 is JZ01B: the lower-case d1 still gives D1's name.
        QCOMPARE(LoadZdCandidates(a(), QStringLiteral("PU"), {}).at(1).cDepName, QStringLiteral("采购部"));
        // Index 3 is JZ01D: vendor V09 has no archive row, so no name.
        QCOMPARE(LoadZdCandidates(a(), QStringLiteral("PU"), {}).at(3).cDwName, QString());
        // Removes the archives added here; init does not empty these tables.
        db().Execute(QStringLiteral("DELETE FROM Vendor WHERE cVenCode = 'V02'"));
        db().Execute(QStringLiteral("DELETE FROM Department"));
        db().Execute(QStringLiteral("DELETE FROM Person"));
    }

    // A workbench list read before another session made the voucher cannot
    // make a second one.
    void staleListMakesNoSecondVoucher()
    {
        // The voucher for P001 already exists. A new request for the same cancel number stands for
        // a list read before it was made.
        invoiceVoucher(1, QStringLiteral("P001"));
        clsZDList list;
        list.Add(MakeNowRequest(a(), QStringLiteral("01"), QStringLiteral("JZ01P001")));
        ScriptWindow window;
        // The refusal comes before any window opens and leaves no lock row.
        QVERIFY(!MakeVouchers(a(), list, window));
        QCOMPARE(window.opened, 0);
        QCOMPARE(messages().last(), QStringLiteral("凭证已生成,不能重复制单。"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")), QStringLiteral("0"));
    }

    // Moving an item up and saving stores the new order, with the choice.
    void digestOrderSaved()
    {
        // Settings of digest kind 2. At least four items are needed for the swap and the later
        // checks.
        const DigestSettings read = LoadDigestSettings(a(), 2);
        QVector<DigestSetting> items = read.items;
        QVERIFY(items.size() > 3);
        // The second item moves to the top and is ticked.
        std::swap(items[0], items[1]);
        items[0].selected = true;
        // An empty result means the save succeeded.
        QCOMPARE(SaveDigestSettings(a(), read, items), QString());
        const QVector<DigestSetting> stored = LoadDigestSettings(a(), 2).items;
        QCOMPARE(stored.first().cItem, items.first().cItem);
        QVERIFY(stored.first().selected);
        // Id follows position from 1: the item swapped into second place now has Id 2.
        QCOMPARE(scalar(QStringLiteral("SELECT Id FROM Ap_DigSet WHERE cFlag = 'AP' AND iZdType = 2 AND cItem = ?"),
                        {items.at(1).cItem}),
                 QStringLiteral("2"));
        // Another kind and the other side keep theirs.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_DigSet WHERE bSelect = 1")), QStringLiteral("1"));
    }

    // A's window read the items; B ticks 单据日期 and saves; A only swaps the
    // first two and saves: B's tick stays beside A's order. Then B swaps
    // two items and A, reading before, ticks one of them and another: A is
    // refused by the item's name and writes nothing; B's order stands.
    void digestSaveKeepsAnotherUsersChange()
    {
        // Ap_DigSet is not emptied by init, so ticks left by earlier tests are cleared first.
        db().Execute(QStringLiteral("UPDATE Ap_DigSet SET bSelect = 0"));
        const auto stored = [](EngineContext &ctx) {
            QStringList items;
            for (const DigestSetting &item : LoadDigestSettings(ctx, 2).items)
                items << item.cItem + (item.selected ? QStringLiteral("*") : QString());
            return items;
        };
        const QStringList before = stored(a());
        // The date item lies beyond index 1, outside the pair A swaps.
        const qsizetype date = before.indexOf(QStringLiteral("单据日期"));
        QVERIFY(date > 1);

        // Both sessions read before either saves, so each save starts from a stale copy.
        DigestSettings readA = LoadDigestSettings(a(), 2);
        DigestSettings readB = LoadDigestSettings(m_b->ctx, 2);
        QVector<DigestSetting> byB = readB.items;
        byB[date].selected = true;
        QCOMPARE(SaveDigestSettings(m_b->ctx, readB, byB), QString());
        QVector<DigestSetting> byA = readA.items;
        std::swap(byA[0], byA[1]);
        // A's save merges with B's: the expected list is the original with items 0 and 1 swapped
        // and the date item ticked.
        QCOMPARE(SaveDigestSettings(a(), readA, byA), QString());
        QStringList expected = before;
        expected.swapItemsAt(0, 1);
        expected[date] += QLatin1Char('*');
        QCOMPARE(stored(a()), expected);

        // Both read again; then B saves a swap of items 3 and 4 first.
        readA = LoadDigestSettings(a(), 2);
        readB = LoadDigestSettings(m_b->ctx, 2);
        byB = readB.items;
        std::swap(byB[3], byB[4]);
        QCOMPARE(SaveDigestSettings(m_b->ctx, readB, byB), QString());
        byA = readA.items;
        byA[0].selected = true;
        byA[4].selected = true;
        // A's tick of item 4 meets the item B moved, and the refusal names the item A read at
        // index 4.
        QCOMPARE(SaveDigestSettings(a(), readA, byA), ShownRows::changedText(QStringLiteral("摘要项“%1”").arg(readA.items.at(4).cItem)));
        expected.swapItemsAt(3, 4);
        // Only B's swap is applied: A's tick of item 0 was not written either.
        QCOMPARE(stored(a()), expected);
    }

    // The direct write-back by merge number: the invoice's lines take the
    // voucher and their accounts (a tax line's in the tax column), its head
    // the payable account, its ledger row the voucher; a second voucher
    // overwrites no ledger row's voucher.
    void directWriteBack()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        struct DirectWindow : VoucherWindow
        {
            QStringList ids;
            // Called while the run's vouchers are staged. Each staged voucher is written back by
            // merge number, then written again under the id SECOND, which must not replace the
            // first id.
            void ShowVoucher(VoucherHost &host, int, const QString &) override
            {
                for (GlVoucher v : LoadStagedVouchers(host.context())) {
                    WritePzByMergeNo(host.context(), v);
                    QVERIFY(WritePzToDetailByMergeNo(host.context(), v));
                    v.coutno_id = QStringLiteral("SECOND");
                    WritePzToDetailByMergeNo(host.context(), v);
                    // Records the staged voucher's id as read afresh after the second write.
                    ids << LoadStagedVouchers(host.context()).first().coutno_id;
                }
                // An empty voucher writes back nothing, so the call reports failure.
                QVERIFY(!WritePzToDetailByMergeNo(host.context(), GlVoucher{}));
            }
        } window;
        clsZDList list;
        list.Add(MakeNowRequest(a(), QStringLiteral("01"), QStringLiteral("JZ01P001")));
        QVERIFY(MakeVouchers(a(), list, window));
        QCOMPARE(window.ids.size(), 1);
        const QString id = window.ids.first();
        // The invoice line takes the voucher id, debit account 1401 and tax account 22210101. The
        // head and the detail row take 2202, and the detail row keeps the first id, not SECOND.
        QCOMPARE(scalar(QStringLiteral("SELECT cClue || '|' || cDebitHead || '|' || cTaxHead FROM PurBillVouchs")),
                 id + QStringLiteral("|1401|22210101"));
        QCOMPARE(scalar(QStringLiteral("SELECT cHeadCode FROM PurBillVouch")), QStringLiteral("2202"));
        QCOMPARE(scalar(QStringLiteral("SELECT cPZID || '|' || cCode FROM Ap_Detail")), id + QStringLiteral("|2202"));

        // Clearing by document type 01 and number P001 empties the detail row's voucher id.
        QVERIFY(ClearPzLink(a(), QStringLiteral("01"), QStringLiteral("P001")));
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_Detail")).isNull());
        // Setting by cancel number writes the given id, here V9.
        SetDetailPzID(a(), QStringLiteral("01"), QStringLiteral("JZ01P001"), QStringLiteral("V9"));
        QCOMPARE(scalar(QStringLiteral("SELECT cPZID FROM Ap_Detail")), QStringLiteral("V9"));
    }

    void procStyleNames_data()
    {
        // Listed codes map to their names. Any other code comes back unchanged, including one
        // whose case or trailing space differs from a listed code.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("purchase invoice of the old kind") << "25" << "采购发票";
        QTest::newRow("write-off") << "9P" << "核销";
        QTest::newRow("payable document") << "P0" << "其他应付单";
        QTest::newRow("not listed") << "01" << "01";
        QTest::newRow("cash settlement") << "XJ" << "XJ";
        QTest::newRow("lower case") << "9a" << "9a";
        QTest::newRow("blank") << "9A " << "9A ";
    }

    void procStyleNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(GetProcStyleName(code), name);
    }
};

QELMAR_TEST_MAIN(TestVoucherQuery)
#include "tst_db_voucherquery.moc"
