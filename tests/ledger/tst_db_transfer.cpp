/*
 * Posts transfers (codes 9L, 9K, 9J, 9I) and merges (BZ) through PostTransfer and PostMerge on one
 * shared account. It then checks the ledger rows, remainder documents and open amounts they leave,
 * checks that UndoProcess restores the balance tables, and checks that failed or refused
 * operations change nothing. Three sessions share the store: 张三 on AP, 张三 on AR, and 李四, who is
 * used only to hold or probe the posting lock. init clears the tables and books the same invoices,
 * other payable and advances before every case; cleanup then checks the ledger balances and a free
 * lock.
 */
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "ledger/posting.h"
#include "ledger/transferposting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// Posting date of every transfer and merge item, set by post and mergeItem.
const QDate kDate(2026, 3, 25);

// The documents every case starts from: type, side and counterparty.
struct Doc
{
    // These are C strings so kDocs can be written as brace lists; readers wrap them in
    // QLatin1String.
    const char *type, *flag, *dw;
};
// Keyed by document id. init never books P9 or K9: P9 serves as the missing document, and K9 is
// inserted only by the "split" failure case. rows prints any co-document id not found here as
// "new".
const QHash<QString, Doc> kDocs{{QStringLiteral("P1"), {"01", "AP", "V01"}}, {QStringLiteral("P2"), {"01", "AP", "V01"}},
                                {QStringLiteral("Y1"), {"P0", "AP", "V01"}}, {QStringLiteral("F0"), {"49", "AP", "V01"}},
                                {QStringLiteral("S1"), {"26", "AR", "C01"}}, {QStringLiteral("S2"), {"26", "AR", "C01"}},
                                {QStringLiteral("K0"), {"48", "AR", "C01"}}, {QStringLiteral("K9"), {"48", "AR", "C01"}},
                                {QStringLiteral("P9"), {"01", "AP", "V01"}}};

// Cleared in init, and snapshotted before and after each posting, undo or failure to prove that
// nothing else changed.
const QStringList kBalanceTables{QStringLiteral("Ap_Detail"),      QStringLiteral("PurBillVouch"),
                                 QStringLiteral("PurBillVouchs"),  QStringLiteral("SaleBillVouch"),
                                 QStringLiteral("SaleBillVouchs"), QStringLiteral("Ap_Vouch"),
                                 QStringLiteral("Ap_Vouchs"),      QStringLiteral("Ap_CloseBill")};
// Added to the snapshot only in failureLeavesNothing, where a refused posting must not use up a
// number; after a successful post and undo, only the balance tables are compared.
const QStringList kNumberTables{QStringLiteral("Ap_CancelNo"), QStringLiteral("NumberUsed"),
                                QStringLiteral("NumberSerial")};

} // namespace

// Transfers, offsets and merges on both engines: the rows and remainder
// documents each books, the undo that gives back exactly what it took, and
// all or nothing when it fails part-way.
class TestTransfer : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // AP session of 张三; db() runs all of the test's own SQL on its connection.
    std::unique_ptr<EngineSession> m_ap;
    // The same user's AR session on the same account, which ctxOf picks for receivables postings.
    std::unique_ptr<EngineSession> m_ar;
    // A second user, 李四, used to hold the posting lock and to probe whether it is free.
    std::unique_ptr<EngineSession> m_other;
    // Running ids for invoice heads and lines across all cases; never reset.
    int m_nextId = 1;

    KdDatabase &db() { return m_ap->account; }
    // Any side other than "AR", including "AP", gets the AP context.
    EngineContext &ctxOf(const QString &side) { return side == QLatin1String("AR") ? m_ar->ctx : m_ap->ctx; }

    // Books a purchase invoice with one line per amount, quantity 2 each, and posts it;
    // PostInvoice must return "JZ01" plus the code.
    void addPurInvoice(const QString &code, const QList<const char *> &lines)
    {
        // The head takes its id before its lines, so a document's lines have rising ids; item's
        // MIN and mergeByProduct's MAX therefore pick the first and the last line.
        const int head = m_nextId++;
        insertPurInvoice(db(), head, code, QDate(2026, 3, 5), 0);
        for (const char *l : lines)
            insertPurLine(db(), m_nextId++, head, {.quantity = 2, .amount_f = m(l), .amount = m(l)});
        QCOMPARE(PostInvoice(m_ap->ctx, QStringLiteral("01"), code, true), QStringLiteral("JZ01") + code);
    }

    // One-line sales invoice for customer C01 with item code "S1", which is why rows prints S1's
    // rows as "26:S1/S1" (document, then item). Posting must return "JZ26" plus the code.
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

    void addApVouch(const QString &id, const char *amount)
    {
        // Other payable of type P0 whose open amount, iRAmount, starts equal to its full amount.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag, cDigest) VALUES (?, 'P0', ?, ?, 'V01', '人民币', 1, 0, ?, ?, 0, ?, ?, 0,"
                                    " 'AP', '其他应付')"),
                     {QStringLiteral("P0") + id, id, QDate(2026, 3, 7), mv(amount), mv(amount), mv(amount), mv(amount)});
        QString err;
        // An empty number means the posting was refused; err then carries the reason into the
        // failure text.
        QVERIFY2(!PostApVouch(m_ap->ctx, QStringLiteral("P0"), id, false, &err).isEmpty(), qPrintable(err));
    }

    // A receipt or payment booked as an advance by a write-off of nothing.
    void addAdvance(const QString &id, const char *amount, int payFor = 0)
    {
        // Inserts the Ap_CloseBill row fully open, with type, side and counterparty from kDocs,
        // and settle style '1', which initTestCase adds.
        const Doc &d = kDocs.value(id);
        const QString flag = QLatin1String(d.flag);
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode) VALUES (?, ?, ?, ?, 3, ?, '预付', '人民币', 1,"
                                    " ?, ?, ?, ?, 0, 0, ?, '1')"),
                     {QLatin1String(d.type), id, flag, QDate(2026, 3, 8), QLatin1String(d.dw), mv(amount), mv(amount),
                      mv(amount), mv(amount), payFor});
        // With a pay-for value the row stays unbooked, leaving the ledger nothing to cut; the
        // "split" failure case relies on this for K9.
        if (payFor)
            return;
        cLsCancel o;
        o.cRPFlag = QLatin1String(d.type);
        o.cJSDNum = id;
        o.dJSDDate = QDate(2026, 3, 8);
        o.cDwCode = QLatin1String(d.dw);
        o.cExchname = QStringLiteral("人民币");
        o.iexchrate = 1;
        // The write-off runs under the document's own side, so K0 books through the AR context.
        QVERIFY(!PostCancel(ctxOf(flag), o, false).isEmpty());
    }

    // "P1:60" a whole document, "P1:60:#1" its first line.
    clsDJ item(const QString &entry)
    {
        // entry is "doc:amount" or "doc:amount:line"; both currencies get the same amount, since
        // every case runs in 人民币 at rate 1.
        const QStringList p = entry.split(QLatin1Char(':'));
        const Doc &d = kDocs.value(p.at(0));
        clsDJ dj(QLatin1String(d.flag), QLatin1String(d.type), p.at(0));
        dj.cDwCode = QLatin1String(d.dw);
        dj.iAmount = dj.iAmount_f = m(p.at(1));
        dj.cexch_name = QStringLiteral("人民币");
        // Any third part selects the document's lowest purchase line id; "#1" is only a label, and
        // the item code is fixed to I1.
        if (p.size() > 2) {
            dj.iInvID = long(db().Scalar(QStringLiteral("SELECT MIN(l.ID) FROM PurBillVouchs l INNER JOIN PurBillVouch h"
                                                        " ON h.PBVID = l.PBVID WHERE h.cPBVCode = ?"),
                                         {p.at(0)})
                                 .toLongLong());
            dj.cInvCode = QStringLiteral("I1");
        }
        return dj;
    }

    ClsNewDJ mergeItem(const QString &entry)
    {
        // The line id and item code are not copied, so a merge item names a whole document unless
        // the caller sets iBVid, as mergeByProduct does.
        const clsDJ dj = item(entry);
        ClsNewDJ n;
        n.cVouchType = dj.cVouchType;
        n.cVouchID = dj.cVouchID;
        n.cDwCode = dj.cDwCode;
        n.cexch_name = dj.cexch_name;
        n.iAmount = dj.iAmount;
        n.iAmount_f = dj.iAmount_f;
        n.dRegDate = n.dVouchDate = kDate;
        return n;
    }

    QString post(const QString &side, const QString &code, const QStringList &jsd, const QStringList &list1,
                 const QStringList &list2, bool pre)
    {
        EngineContext &ctx = ctxOf(side);
        // Merges move balances to vendor V02. A merge that leaves its flag false yields a marker
        // text instead of the number; that text matches neither the empty result the failure cases
        // expect nor the rows of a posted number.
        if (code == QLatin1String("BZ")) {
            clsNewDJList items;
            for (const QString &s : list1)
                items.Add(mergeItem(s));
            bool flag = false;
            const QString no = PostMerge(ctx, items, QStringLiteral("V02"), &flag);
            return flag ? no : QStringLiteral("flag not set");
        }
        clsZZ zz;
        // jsd becomes the list of receipts and payments; list1 and list2 are the two sides offset
        // against each other.
        for (const QString &s : jsd)
            zz.CJSDList.Add(item(s));
        for (const QString &s : list1)
            zz.CDJlist1.Add(item(s));
        for (const QString &s : list2)
            zz.CDJlist2.Add(item(s));
        // Only the prepayment-against-advance-receipt case sets pre.
        zz.bPre = pre;
        // The module's own counterparty, then the other side's.
        zz.cCustCode = side == QLatin1String("AR") ? QStringLiteral("C01") : QStringLiteral("V01");
        zz.cVendCode = side == QLatin1String("AR") ? QStringLiteral("V01") : QStringLiteral("C01");
        zz.cexch_name = QStringLiteral("人民币");
        zz.iexchrate = 1;
        zz.dDate = kDate;
        // An empty number means the transfer was refused; the reason is left in the context's
        // messages.
        return PostTransfer(ctx, code, zz, false);
    }

    // The operation's rows: type:source[/line] D|C amount [fN] [P] [counterparty], a new document as "new".
    QStringList rows(const QString &cancelNo)
    {
        // Reads the operation's Ap_Detail rows in booking order, with nulls read as zero. For
        // example, a new advance receipt credited 200 as a prepayment prints as "48:new C200.00
        // P".
        QStringList out;
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cCoVouchID, cInvCode, iFlag, bPrepay, cDwCode,"
                                                    " COALESCE(iDAmount, 0) AS iDAmount, COALESCE(iCAmount, 0) AS iCAmount,"
                                                    " COALESCE(iDAmount_f, 0) AS iDAmount_f,"
                                                    " COALESCE(iCAmount_f, 0) AS iCAmount_f"
                                                    " FROM Ap_Detail WHERE cCancelNo = ? ORDER BY Auto_ID"),
                                     {cancelNo});
             r.Next();) {
            // A row counts as a debit only when its local debit is non-zero, so a row with no
            // amount prints as a credit.
            const bool debit = !r.Amount(QStringLiteral("iDAmount")).isZero();
            const QString id = r.Text(QStringLiteral("cCoVouchID"));
            const QString amount = r.Amount(debit ? QStringLiteral("iDAmount") : QStringLiteral("iCAmount")).toString(2);
            // Every case runs at rate 1, so local and document amounts must match; otherwise the
            // whole list is replaced by one line that fails the comparison.
            if (amount != r.Amount(debit ? QStringLiteral("iDAmount_f") : QStringLiteral("iCAmount_f")).toString(2))
                return {QStringLiteral("foreign amount differs")};
            // The type is the row's own, but the id is the co-document's; ids outside kDocs print
            // as "new".
            QString s = r.Text(QStringLiteral("cVouchType")) + QLatin1Char(':')
                        + (kDocs.contains(id) ? id : QStringLiteral("new"));
            if (!r.Text(QStringLiteral("cInvCode")).isEmpty())
                s += QLatin1Char('/') + r.Text(QStringLiteral("cInvCode"));
            s += (debit ? QStringLiteral(" D") : QStringLiteral(" C")) + amount;
            if (r.Int(QStringLiteral("iFlag")))
                s += QStringLiteral(" f%1").arg(r.Int(QStringLiteral("iFlag")));
            if (r.Bool(QStringLiteral("bPrepay")))
                s += QStringLiteral(" P");
            // The counterparty is printed only when it is neither of the two starting ones, so a
            // merge's V02 rows show it.
            const QString dw = r.Text(QStringLiteral("cDwCode"));
            if (dw != QLatin1String("V01") && dw != QLatin1String("C01"))
                s += QLatin1Char(' ') + dw;
            out << s;
        }
        return out;
    }

    // Documents the module made itself: type flag counterparty amount digest.
    QStringList made()
    {
        // Setup documents are left out, because addAdvance leaves cSrcFlag null and addApVouch
        // leaves cCoVouchType null. The amount shown is the open one, iRAmount. No order is given;
        // every case expects at most one such document.
        QStringList out;
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cFlag, cDwCode, iRAmount AS iAmount, cDigest"
                                                    " FROM Ap_CloseBill WHERE cSrcFlag = 'A' UNION ALL"
                                                    " SELECT cVouchType, cFlag, cDwCode, iRAmount AS iAmount, cDigest"
                                                    " FROM Ap_Vouch WHERE cCoVouchType IS NOT NULL"));
             r.Next();)
            out << QStringList{r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cFlag")),
                               r.Text(QStringLiteral("cDwCode")), r.Amount(QStringLiteral("iAmount")).toString(2),
                               r.Text(QStringLiteral("cDigest"))}
                       .join(QLatin1Char(' '));
        return out;
    }

    // Open amounts of the receipts and payments: "F0 0.00".
    QStringList settlements()
    {
        QStringList out;
        // Lists only the receipts and payments booked by setup (cSrcFlag null), sorted by id, with
        // their open amounts.
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchID, iRAmount FROM Ap_CloseBill WHERE cSrcFlag IS NULL"
                                                    " ORDER BY cVouchID"));
             r.Next();)
            out << r.Text(QStringLiteral("cVouchID")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iRAmount")).toString(2);
        return out;
    }

    QStringList snapshot(const QStringList &tables) { return tableSnapshot(db(), tables); }

    // init calls it only to drop the messages its setup postings left, so that each case sees only
    // its own.
    QStringList texts(const QString &side) { return takeMessageTexts(ctxOf(side)); }

    // A later booking naming the document (outside the open items).
    void addLaterRow(const QString &procStyle, const QString &type, const QString &id, const QString &flag)
    {
        // Books debit 1 in both currencies under cancel number LATER1 with iFlag 4. procStyle is
        // the operation code the later booking claims, and the counterparty follows flag.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cCoVouchType, cCoVouchID, iDAmount, iDAmount_f)"
                                    " VALUES (3, ?, ?, ?, ?, ?, 'LATER1', 4, ?, ?, ?, ?)"),
                     {type, id, flag == QLatin1String("AR") ? QStringLiteral("C01") : QStringLiteral("V01"), flag,
                      procStyle, type, id, mv("1"), mv("1")});
    }

    // Probed through 李四's context; cleanup requires true after every case.
    bool postingLockFree() { return canTakePostingLock(m_other->ctx); }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("transfer"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"),
                                               QStringLiteral("AR"));
        m_other = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        // Year 2026 matches kDate and the documents' dates.
        for (EngineSession *s : {m_ap.get(), m_ar.get(), m_other.get()})
            s->values.iYear = 2026;
        // Settle style '1' is the one that addAdvance's rows name.
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金')"));
        // the vendor merges move balances to
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName) VALUES ('V02', '二号')"));
    }

    void init()
    {
        // NumberRule and GL_mend are cleared too, since the "numbering" failure case and the
        // "close" refusal case insert into them.
        clearTables(db(), kBalanceTables + kNumberTables
                              + QStringList{QStringLiteral("NumberRule"), QStringLiteral("GL_mend")});
        for (EngineSession *s : {m_ap.get(), m_ar.get()}) {
            // Cases change these settings (mergeByProduct sets iVertStyle to 3), so each case
            // starts again from 0.
            s->values.iLastClosedPeriod = 0;
            s->options.iVertStyle = 0;
            s->ctx.messages.takeAll();
        }
        addPurInvoice(QStringLiteral("P1"), {"60", "40"});
        addPurInvoice(QStringLiteral("P2"), {"200", "100"});
        addApVouch(QStringLiteral("Y1"), "100");
        addAdvance(QStringLiteral("F0"), "100");
        addSaleInvoice(QStringLiteral("S1"), "100");
        addSaleInvoice(QStringLiteral("S2"), "300");
        addAdvance(QStringLiteral("K0"), "100");
        // Drops the messages that these setup postings left.
        texts(QStringLiteral("AP"));
        texts(QStringLiteral("AR"));
    }

    void cleanup()
    {
        // Runs after every case, failing ones included, so no case may leave the ledger unbalanced
        // or the posting lock held.
        checkLedgerBalances(db());
        QVERIFY(postingLockFree());
    }

    // Each kind posted, then undone: the rows and documents it books, the
    // balances it cuts, and afterwards every table exactly as before.
    void postThenUndo_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("jsd");
        QTest::addColumn<QStringList>("list1");
        QTest::addColumn<QStringList>("list2");
        QTest::addColumn<bool>("pre");
        // expected holds rows() strings, newDocs holds made() strings, and open holds
        // settlements() strings.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("newDocs");
        QTest::addColumn<QStringList>("open");     // receipts and payments afterwards

        // F0's 100 is applied to P1 line by line, 60 and then 40, which uses F0 up completely.
        QTest::newRow("prepayment against an invoice")
            << "AP" << "9L" << QStringList{"F0:100"} << QStringList{"P1:100"} << QStringList{} << false
            << QStringList{"49:F0 D-100.00 P", "01:P1/I1 D60.00", "01:P1/I1 D40.00"} << QStringList{}
            << QStringList{"F0 0.00", "K0 100.00"};
        // 50 goes against P1's first line only: that 60 line is cut by 50, and F0 keeps 50 open.
        QTest::newRow("prepayment against a line, partly")
            << "AP" << "9L" << QStringList{"F0:50"} << QStringList{"P1:50:#1"} << QStringList{} << false
            << QStringList{"49:F0 D-50.00 P", "01:P1/I1 D50.00"} << QStringList{}
            << QStringList{"F0 50.00", "K0 100.00"};
        QTest::newRow("prepayment against an other payable")
            << "AP" << "9L" << QStringList{"F0:70"} << QStringList{"Y1:70"} << QStringList{} << false
            << QStringList{"49:F0 D-70.00 P", "P0:Y1 D70.00"} << QStringList{} << QStringList{"F0 30.00", "K0 100.00"};
        QTest::newRow("advance receipt against a sales invoice")
            << "AR" << "9K" << QStringList{"K0:100"} << QStringList{"S1:100"} << QStringList{} << false
            << QStringList{"48:K0 C-100.00 P", "26:S1/S1 C100.00"} << QStringList{}
            << QStringList{"F0 100.00", "K0 0.00"};
        // 300 of payables against 100 of receivables: the 200 difference becomes a new advance
        // receipt (type 48) for C01, booked as a prepayment credit plus a debit carrying flag 6.
        QTest::newRow("payables over receivables leave an advance receipt")
            << "AP" << "9J" << QStringList{} << QStringList{"P2:300"} << QStringList{"S1:100"} << false
            << QStringList{"01:P2/I1 D200.00", "01:P2/I1 D100.00", "26:S1/S1 C100.00", "48:new C200.00 P",
                           "48:new D200.00 f6"}
            << QStringList{"48 AR C01 200.00 应付冲应收形成预收款"} << QStringList{"F0 100.00", "K0 100.00"};
        // 100 against 100 leaves no remainder, and P2's entry of 0 books no row.
        QTest::newRow("equal sides leave nothing")
            << "AP" << "9J" << QStringList{} << QStringList{"P1:100", "P2:0"} << QStringList{"S1:100"} << false
            << QStringList{"01:P1/I1 D60.00", "01:P1/I1 D40.00", "26:S1/S1 C100.00"} << QStringList{}
            << QStringList{"F0 100.00", "K0 100.00"};
        // The mirror of the case above: 300 of S2 against 100 of P1 leaves a new prepayment (type
        // 49) of 200 for V01.
        QTest::newRow("receivables over payables leave a prepayment")
            << "AR" << "9I" << QStringList{} << QStringList{"S2:300"} << QStringList{"P1:100"} << false
            << QStringList{"26:S2/S1 C300.00", "01:P1/I1 D60.00", "01:P1/I1 D40.00", "49:new D200.00 P",
                           "49:new C200.00 f6"}
            << QStringList{"49 AP V01 200.00 应收冲应付形成预付款"} << QStringList{"F0 100.00", "K0 100.00"};
        // With pre set, F0's 100 against 30 of K0 leaves 70 as a new receivable of type R0, and K0
        // keeps 70 open.
        QTest::newRow("prepayment against advance receipt leaves a receivable")
            << "AP" << "9J" << QStringList{} << QStringList{"F0:100"} << QStringList{"K0:30"} << true
            << QStringList{"49:F0 C100.00 P", "48:K0 D30.00 P", "R0:new D70.00"}
            << QStringList{"R0 AR C01 70.00 预付冲预收形成应收款"} << QStringList{"F0 0.00", "K0 70.00"};
        // P2's 250 moves to V02 line by line: the whole 200 line and 50 of the 100 line, each as a
        // negative credit under V01 and a positive credit under V02.
        QTest::newRow("merge of an invoice by line")
            << "AP" << "BZ" << QStringList{} << QStringList{"P2:250"} << QStringList{} << false
            << QStringList{"01:P2/I1 C-200.00", "01:P2/I1 C200.00 V02", "01:P2/I1 C-50.00", "01:P2/I1 C50.00 V02"}
            << QStringList{} << QStringList{"F0 100.00", "K0 100.00"};
        // F0 still shows 100 open afterwards, because settlements lists it by id whatever its
        // counterparty.
        QTest::newRow("merge of a prepayment")
            << "AP" << "BZ" << QStringList{} << QStringList{"F0:100"} << QStringList{} << false
            << QStringList{"49:F0 D-100.00 P", "49:F0 D100.00 P V02"} << QStringList{}
            << QStringList{"F0 100.00", "K0 100.00"};
    }
    void postThenUndo()
    {
        QFETCH(QString, side);
        QFETCH(QString, code);
        QFETCH(QStringList, jsd);
        QFETCH(QStringList, list1);
        QFETCH(QStringList, list2);
        QFETCH(bool, pre);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, newDocs);
        QFETCH(QStringList, open);
        // Taken before posting, so the undo must restore exactly this.
        const QStringList before = snapshot(kBalanceTables);
        const QString no = post(side, code, jsd, list1, list2, pre);
        // On refusal, the context's messages become the failure text.
        QVERIFY2(!no.isEmpty(), qPrintable(texts(side).join(QLatin1Char('|'))));
        QCOMPARE(rows(no), expected);
        QCOMPARE(made(), newDocs);
        QCOMPARE(settlements(), open);
        // Balances are checked right after the post, as well as in cleanup after the undo.
        checkLedgerBalances(db());
        QVERIFY2(UndoProcess(ctxOf(side), code, no), qPrintable(texts(side).join(QLatin1Char('|'))));
        QCOMPARE(snapshot(kBalanceTables), before);
    }

    // Posting by product: one line's open balance moves with its share of
    // the quantity, which the item keeps as well.
    void mergeByProduct()
    {
        // iVertStyle 3 selects posting by product, here with two quantity decimals.
        m_ap->options.iVertStyle = 3;
        m_ap->values.iQuanDecDgt = 2;
        const QStringList before = snapshot(kBalanceTables);
        clsNewDJList items;
        ClsNewDJ &n = items.Add(mergeItem(QStringLiteral("P2:40")));
        // The highest line id is P2's last line, with amount 100 and quantity 2.
        n.iBVid = long(db().Scalar(QStringLiteral("SELECT MAX(l.ID) FROM PurBillVouchs l INNER JOIN PurBillVouch h"
                                                  " ON h.PBVID = l.PBVID WHERE h.cPBVCode = 'P2'"))
                           .toLongLong());
        const QString no = PostMerge(m_ap->ctx, items, QStringLiteral("V02"));
        QVERIFY(!no.isEmpty());
        // 40 of that line's 100 moves, so its quantity share is 40 / 100 × 2 = 0.8.
        QCOMPARE(rows(no), (QStringList{"01:P2/I1 C-40.00", "01:P2/I1 C40.00 V02"}));
        QStringList quantities;
        for (KdReader r = db().Query(QStringLiteral("SELECT iCAmount_s FROM Ap_Detail WHERE cCancelNo = ? ORDER BY Auto_ID"),
                                     {no});
             r.Next();)
            quantities << QString::number(r.Double(QStringLiteral("iCAmount_s")));
        QCOMPARE(quantities, (QStringList{"-0.8", "0.8"}));
        // PostMerge writes the negative share back into the item itself; items are indexed from 1.
        QCOMPARE(items.item(1).iAmount_s, -0.8);
        QVERIFY(UndoProcess(m_ap->ctx, QStringLiteral("BZ"), no));
        QCOMPARE(snapshot(kBalanceTables), before);
    }

    // Posting by product, documents without lines: a payment's and an other
    // document's rows carry no line id, and the item line 0.
    void mergeByProductWithoutLines_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("expected");
        // No iBVid is set here, unlike in mergeByProduct.
        QTest::newRow("payable document") << "Y1:30" << QStringList{"P0:Y1 C-30.00", "P0:Y1 C30.00 V02"};
        QTest::newRow("prepayment") << "F0:100" << QStringList{"49:F0 D-100.00 P", "49:F0 D100.00 P V02"};
    }
    void mergeByProductWithoutLines()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, expected);
        m_ap->options.iVertStyle = 3;
        const QStringList before = snapshot(kBalanceTables);
        clsNewDJList items;
        items.Add(mergeItem(entry));
        const QString no = PostMerge(m_ap->ctx, items, QStringLiteral("V02"));
        QVERIFY2(!no.isEmpty(), qPrintable(texts(QStringLiteral("AP")).join(QLatin1Char('|'))));
        QCOMPARE(rows(no), expected);
        QVERIFY(UndoProcess(m_ap->ctx, QStringLiteral("BZ"), no));
        QCOMPARE(snapshot(kBalanceTables), before);
    }

    // The document query lists a merged document under whoever the ledger
    // says holds it, with that holder's part: both holders while a part is
    // left, the new one alone once all of it moved; the same figures as the
    // ledger's open items, and back under its own vendor after the undo.
    void documentQueryFollowsAMerge()
    {
        // Y1 as the document query's Ap_APVch rows list it, one line per counterparty.
        const auto query = [this] {
            QStringList out;
            for (KdReader r = db().Query(QStringLiteral("SELECT cDwCode, iAmount, iAmount_f, iRAmount, iRAmount_f FROM Ap_APVch"
                                                        " WHERE cVouchID = 'Y1' ORDER BY cDwCode"));
                 r.Next();)
                out << QStringList{r.Text(QStringLiteral("cDwCode")), r.Amount(QStringLiteral("iAmount")).toString(2),
                                   r.Amount(QStringLiteral("iAmount_f")).toString(2),
                                   r.Amount(QStringLiteral("iRAmount")).toString(2),
                                   r.Amount(QStringLiteral("iRAmount_f")).toString(2)}
                           .join(QLatin1Char(' '));
            return out;
        };
        // Y1's open amounts per counterparty from AP_Cancel1, leaving out holders with nothing
        // open.
        const auto ledger = [this] {
            QStringList out;
            for (KdReader r = db().Query(QStringLiteral("SELECT cDwCode, iRAmount_f FROM AP_Cancel1"
                                                        " WHERE cVouchID = 'Y1' ORDER BY cDwCode"));
                 r.Next();) {
                if (!r.Amount(QStringLiteral("iRAmount_f")).isZero())
                    out << r.Text(QStringLiteral("cDwCode")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iRAmount_f")).toString(2);
            }
            return out;
        };
        QCOMPARE(query(), QStringList{"V01 100.00 100.00 100.00 100.00"});
        // Merges part of Y1 to V02 and returns the merge number.
        const auto merge = [this](const char *entry) {
            clsNewDJList items;
            items.Add(mergeItem(QLatin1String(entry)));
            const QString no = PostMerge(m_ap->ctx, items, QStringLiteral("V02"));
            // QVERIFY returns from its enclosing function, which must return void; the inner
            // lambda hosts it, so on failure merge still returns the empty number and the later
            // checks fail as well.
            [&] { QVERIFY2(!no.isEmpty(), qPrintable(texts(QStringLiteral("AP")).join(QLatin1Char('|')))); }();
            return no;
        };
        // 30 of Y1's 100 moves to V02.
        const QString first = merge("Y1:30");
        QCOMPARE(query(), (QStringList{"V01 70.00 70.00 70.00 70.00", "V02 30.00 30.00 30.00 30.00"}));
        QCOMPARE(ledger(), (QStringList{"V01 70.00", "V02 30.00"}));
        // each row its own id (the list pages by it), the vendor's own the document's
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT iID) FROM Ap_APVch WHERE cVouchID = 'Y1'")).toInt(), 2);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iID FROM Ap_APVch WHERE cVouchID = 'Y1' AND cDwCode = 'V01'")).toLongLong(),
                 db().Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_Vouch WHERE cVouchID = 'Y1'")).toLongLong());
        // The other 70 moves, so V01 holds nothing and drops out of both lists.
        const QString second = merge("Y1:70");
        QCOMPARE(query(), QStringList{"V02 100.00 100.00 100.00 100.00"});
        QCOMPARE(ledger(), QStringList{"V02 100.00"});
        // The merges are undone in reverse order of posting.
        QVERIFY(UndoProcess(m_ap->ctx, QStringLiteral("BZ"), second));
        QVERIFY(UndoProcess(m_ap->ctx, QStringLiteral("BZ"), first));
        QCOMPARE(query(), QStringList{"V01 100.00 100.00 100.00 100.00"});
    }

    // A failure part-way through a posting leaves nothing: rows, balances,
    // documents, numbers and counters as before, the lock free.
    void failureLeavesNothing_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("jsd");
        QTest::addColumn<QStringList>("list1");
        QTest::addColumn<QStringList>("list2");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        // P9 is in kDocs but is never booked, so the second item is not found after the first one
        // was read.
        QTest::newRow("missing document") << "AP" << "9L" << QStringList{"F0:100"} << QStringList{"P1:50", "P9:50"}
                                          << QStringList{} << "" << PostText::NotFound;
        // K9 exists only as an unbooked pay-for row.
        QTest::newRow("cut finds no receipt")
            << "AR" << "9K" << QStringList{"K9:100"} << QStringList{"S1:100"} << QStringList{} << "split"
            << PostText::NotFound;
        // The rule set up in failureLeavesNothing has a one-digit serial that is already at 9, so
        // the remainder document gets no number.
        QTest::newRow("no number for the remainder")
            << "AP" << "9J" << QStringList{} << QStringList{"P2:300"} << QStringList{"S1:100"} << "numbering"
            << QStringLiteral("生成收款单失败，编号“”的流水号已用完。");
        // 150 is asked of P1, which has only 100 open.
        QTest::newRow("more than the invoice")
            << "AR" << "9I" << QStringList{} << QStringList{"S2:300"} << QStringList{"P1:150"} << ""
            << PostText::MoreThanOpen;
        // Another transfer took Y1's balance since the window read it.
        QTest::newRow("more than the document holds")
            << "AP" << "9L" << QStringList{"F0:100"} << QStringList{"Y1:100"} << QStringList{} << "taken"
            << PostText::MoreThanOpen;
        // Y1 was merged whole to V02 beforehand; P2's part of this merge must be rolled back along
        // with it.
        QTest::newRow("merge item with nothing open")
            << "AP" << "BZ" << QStringList{} << QStringList{"P2:250", "Y1:10"} << QStringList{} << "merged"
            << TransferText::NothingToMerge.arg(QStringLiteral("P0"), QStringLiteral("Y1"));
        // 350 is asked of P2, which has only 300 open.
        QTest::newRow("merge more than open")
            << "AP" << "BZ" << QStringList{} << QStringList{"P2:350"} << QStringList{} << ""
            << TransferText::MergeTooMuch.arg(QStringLiteral("01"), QStringLiteral("P2"));
        // No message is checked; the refusal comes from the lock alone.
        QTest::newRow("lock held elsewhere")
            << "AP" << "9L" << QStringList{"F0:100"} << QStringList{"P1:100"} << QStringList{} << "lock" << QString();
    }
    void failureLeavesNothing()
    {
        QFETCH(QString, side);
        QFETCH(QString, code);
        QFETCH(QStringList, jsd);
        QFETCH(QStringList, list1);
        QFETCH(QStringList, list2);
        QFETCH(QString, what);
        QFETCH(QString, message);
        if (what == QLatin1String("split"))
            addAdvance(QStringLiteral("K9"), "100", 2);   // only a pay-for split row: nothing to cut
        if (what == QLatin1String("numbering")) {
            db().Execute(QStringLiteral("INSERT INTO NumberRule (cCardNum, iNumMode, iSerialLen) VALUES ('RR', 2, 1)"));
            db().Execute(QStringLiteral("INSERT INTO NumberSerial (cCardNum, cSeed, iLastNo) VALUES ('RR', '', 9)"));
        }
        if (what == QLatin1String("taken"))   // half of Y1 used by another transfer
            db().Execute(QStringLiteral("UPDATE Ap_Vouch SET iRAmount = ?, iRAmount_f = ? WHERE cVouchID = 'Y1'"),
                         {mv("50"), mv("50")});
        if (what == QLatin1String("merged"))   // Y1 merged away to V02 already
            QVERIFY(!post(side, code, {}, {QStringLiteral("Y1:100")}, {}, false).isEmpty());
        // Taken after each case's own setup, so the earlier merge in the "merged" case counts as
        // part of the before state.
        const QStringList before = snapshot(kBalanceTables + kNumberTables);
        bool granted = false;
        if (what == QLatin1String("lock"))
            QVERIFY(m_other->ctx.tasks->TaskExec(TaskLock::Posting, -1, 0, granted) && granted);
        QCOMPARE(post(side, code, jsd, list1, list2, false), QString());
        if (what == QLatin1String("lock"))
            QVERIFY(m_other->ctx.tasks->TaskExec(TaskLock::Posting, 0, 0, granted));
        else
            QVERIFY2(texts(side).contains(message), qPrintable(message));
        // The number tables are included, because a failure may not consume a number.
        QCOMPARE(snapshot(kBalanceTables + kNumberTables), before);
        // cleanup's checkLedgerBalances runs before the next init rebuilds Y1, so the open amount
        // is put back here.
        if (what == QLatin1String("taken"))   // as the ledger holds it again
            db().Execute(QStringLiteral("UPDATE Ap_Vouch SET iRAmount = ?, iRAmount_f = ? WHERE cVouchID = 'Y1'"),
                         {mv("100"), mv("100")});
    }

    // Undo refused while something rests on the operation: the operation
    // stays booked as it was.
    void undoRefused_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("jsd");
        QTest::addColumn<QStringList>("list1");
        QTest::addColumn<QStringList>("list2");
        // later takes one of three forms: "procStyle:type:id:flag" for a booking naming an
        // existing document, "procStyle:new:flag" for one naming the operation's remainder
        // document, or "close:AP" to close payables.
        QTest::addColumn<QString>("later");
        QTest::addColumn<QString>("message");
        // A 9M booking on P1 made after the transfer.
        QTest::newRow("exchange gain booked later")
            << "AP" << "9L" << QStringList{"F0:100"} << QStringList{"P1:100"} << QStringList{} << "9M:01:P1:AP"
            << UndoText::RevaluedSince;
        // A receivables transfer that touched P1, after which payables is closed for period 3.
        QTest::newRow("payables closed the month")
            << "AR" << "9I" << QStringList{} << QStringList{"S2:300"} << QStringList{"P1:100"} << "close:AP"
            << UndoText::ApClosed;
        // A 9P booking on the advance receipt that this transfer created.
        QTest::newRow("advance receipt left over used")
            << "AP" << "9J" << QStringList{} << QStringList{"P2:300"} << QStringList{"S1:100"} << "9P:new:AR"
            << UndoText::AdvanceUsedAr;
        QTest::newRow("prepayment left over used")
            << "AR" << "9I" << QStringList{} << QStringList{"S2:300"} << QStringList{"P1:100"} << "9P:new:AP"
            << UndoText::AdvanceUsedAp;
        // P2 is booked again (9P) after it was merged.
        QTest::newRow("merged document booked again")
            << "AP" << "BZ" << QStringList{} << QStringList{"P2:250"} << QStringList{} << "9P:01:P2:AP"
            << TransferText::MergedLater;
    }
    void undoRefused()
    {
        QFETCH(QString, side);
        QFETCH(QString, code);
        QFETCH(QStringList, jsd);
        QFETCH(QStringList, list1);
        QFETCH(QStringList, list2);
        QFETCH(QString, later);
        QFETCH(QString, message);
        const QString no = post(side, code, jsd, list1, list2, false);
        QVERIFY(!no.isEmpty());
        const QStringList p = later.split(QLatin1Char(':'));
        if (p.at(0) == QLatin1String("close")) {
            // A GL_mend row for period 3 with only the payables flag set.
            db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag, bFlag_AP, bFlag_AR, bFlag_PU, bFlag_SA,"
                                        " bflag_IA) VALUES (3, 0, 1, 0, 0, 0, 0)"));
        } else if (p.at(1) == QLatin1String("new")) {
            const QString flag = p.at(2);
            // The remainder document is found through the operation's flag-6 row, whose cVouchID
            // is the new document's own id.
            KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cVouchID FROM Ap_Detail WHERE cCancelNo = ?"
                                                   " AND iFlag = 6"),
                                    {no});
            QVERIFY(r.Next());
            const QString type = r.Text(QStringLiteral("cVouchType")), id = r.Text(QStringLiteral("cVouchID"));
            addLaterRow(p.at(0), type, id, flag);
        } else {
            addLaterRow(p.at(0), p.at(1), p.at(2), p.at(3));
        }
        // The snapshot is taken after the later booking, so a refused undo must leave even that
        // booking as it is.
        const QStringList before = snapshot(kBalanceTables);
        QVERIFY(!UndoProcess(ctxOf(side), code, no));
        // Exactly one message, the expected refusal.
        QCOMPARE(texts(side), QStringList{message});
        QCOMPARE(snapshot(kBalanceTables), before);
    }
};

QELMAR_TEST_MAIN(TestTransfer)
#include "tst_db_transfer.moc"
