/*
 * Checks that an advance left over by a note endorsement ("9E") or by a
 * receivables-against-payables transfer ("9I") is used only once, whether by a payment write-off
 * ("9P"), a prepayment offset ("9L") or a merge ("BZ"). Two sessions share one account, and init
 * reseeds the same note, payables, sales invoice and payments for every data row. Each row makes
 * the advance, uses it, and tries a second use that must be refused without changing anything. It
 * then undoes the use and the making in reverse order, comparing table snapshots at each step, and
 * cleanup checks the ledger invariant.
 */
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "ledger/noteposting.h"
#include "ledger/openitems.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/transferposting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// The tables init clears and snapshot compares; a table an operation writes but that is not listed
// here escapes both.
const QStringList kTables{QStringLiteral("Ap_Detail"),      QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs"),  QStringLiteral("SaleBillVouch"),
                          QStringLiteral("SaleBillVouchs"), QStringLiteral("Ap_Vouch"),
                          QStringLiteral("Ap_Vouchs"),      QStringLiteral("Ap_CloseBill"),
                          QStringLiteral("Ap_Note"),        QStringLiteral("Ap_Note_Sub")};

// Date of the making and of each use; the payables and invoice are dated earlier.
const QDate kDay(2026, 3, 20);

} // namespace

// An advance a note endorsement or a payables-against-receivables transfer
// leaves over is one open item of its vendor, used up once by whichever
// operation takes it: a second use is refused, and each undo gives back
// exactly what was taken.
class TestAdvanceOnce : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Both sessions connect to the same account, so rows written from either side are seen through
    // db().
    std::unique_ptr<EngineSession> m_ap;
    std::unique_ptr<EngineSession> m_ar;
    // Shared source of sales invoice head and line ids; it is never reset, so ids keep growing
    // across data rows.
    int m_nextId = 1;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ap() { return m_ap->ctx; }
    EngineContext &ar() { return m_ar->ctx; }

    void addPayable(const QString &id, const char *amount)
    {
        // The "_s" columns are zeroed before posting so that the document is booked with amounts
        // only.
        insertApVouch(db(), QStringLiteral("P0"), id, false, amount);
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET iAmount_s = 0, iRAmount_s = 0 WHERE cVouchID = ?"), {id});
        QString err;
        QVERIFY2(!PostApVouch(ap(), QStringLiteral("P0"), id, false, &err).isEmpty(), qPrintable(err));
    }

    void addSaleInvoice(const QString &code, const char *amount)
    {
        const int head = m_nextId++;
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode,"
                                    " cexch_name, iExchRate, bReturnFlag, cChecker) VALUES (?, '26', ?, ?, 'C01',"
                                    " '人民币', 1, 0, '王五')"),
                     {head, code, QDate(2026, 3, 6)});
        // iExchSum and iMoneySum are 0, so the whole amount stays open, which is what
        // bookedDocuments counts for a sales invoice.
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iTaxUnitPrice,"
                                    " iSum, iNatSum, iExchSum, iMoneySum) VALUES (?, ?, 'S1', 1, ?, ?, ?, 0, 0)"),
                     {m_nextId++, head, mv(amount), mv(amount), mv(amount)});
        // Posting returns the process number "JZ26" plus the invoice code.
        QCOMPARE(PostInvoice(ar(), QStringLiteral("26"), code, true), QStringLiteral("JZ26") + code);
    }

    // The advance of 400 left by a note of 1,000 endorsed against Q1 of
    // 600, or by a receivable of 1,000 offset against Q1: its process
    // number.
    QString makeAdvance(const QString &how)
    {
        if (how == QLatin1String("9E")) {
            clsNoteCL r;
            r.cNote = clsDJ(QString(), QStringLiteral("50"), QStringLiteral("N1"));
            r.dDate = kDay;
            // The balance is read from the only note row, the 1,000 seeded in init; 1,000 less 600
            // against Q1 leaves the advance of 400.
            r.iBalance = Money::fromVariant(db().Scalar(QStringLiteral("SELECT iRAmount FROM Ap_Note")));
            r.CApVouchs.Add(localItem(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q1"), "600"));
            return PostNoteProc(ar(), how, r, false);
        }
        // Otherwise the transfer path: 1,000 of S1 from customer C01 against 600 of Q1 from vendor
        // V01.
        clsZZ zz = localTransfer(kDay, QStringLiteral("C01"), QStringLiteral("V01"));
        zz.CDJlist1.Add(localItem(QStringLiteral("AR"), QStringLiteral("26"), QStringLiteral("S1"), "1000",
                                  QStringLiteral("C01")));
        zz.CDJlist2.Add(localItem(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q1"), "600"));
        return PostTransfer(ar(), how, zz, false);
    }

    QString advanceId()
    {
        // Relies on exactly one closing document with source flag A or C, the advance, as init
        // clears Ap_CloseBill for each row.
        return db().Scalar(QStringLiteral("SELECT cVouchID FROM Ap_CloseBill WHERE cSrcFlag IN ('A', 'C')")).toString();
    }

    // One use of the whole advance: a payment of 100 with it against a
    // payable of 500, a prepayment offset of 400, or a merge to V02.
    QString use(const QString &how, const QString &payable, const QString &payment)
    {
        const QString advance = advanceId();
        // The 500 of the payable is covered by the 100 payment plus the whole 400 of the advance.
        if (how == QLatin1String("9P")) {
            cLsCancel o = paymentWriteOff(payment, kDay);
            Vouch &v = o.Vouchs.Add(payable);
            v.cVouchType = QStringLiteral("P0");
            v.cVouchCode = payable;
            v.dVouchDate = QDate(2026, 3, 12);
            v.iCancelAmount = v.iCancelAmount_f = m("500");
            PreBill &p = o.PreBills.Add(advance);
            p.cJSDNum = advance;
            p.iUsedAmount = p.iUsedAmount_f = m("400");
            return PostCancel(ap(), o, false);
        }
        if (how == QLatin1String("9L")) {
            clsZZ zz = localTransfer(kDay, QStringLiteral("V01"));
            // The advance's full 400 offsets 400 of the payable's 500.
            zz.CJSDList.Add(localItem(QStringLiteral("AP"), QStringLiteral("49"), advance, "400"));
            zz.CDJlist1.Add(localItem(QStringLiteral("AP"), QStringLiteral("P0"), payable, "400"));
            return PostTransfer(ap(), how, zz, false);
        }
        // The remaining case, "BZ": the 400 advance moves from V01 to V02.
        clsNewDJList items;
        ClsNewDJ &n = items.Add(ClsNewDJ());
        n.cVouchType = QStringLiteral("49");
        n.cVouchID = advance;
        n.cDwCode = QStringLiteral("V01");
        n.cexch_name = QStringLiteral("人民币");
        n.iAmount = n.iAmount_f = m("400");
        n.dRegDate = n.dVouchDate = kDay;
        return PostMerge(ap(), items, QStringLiteral("V02"));
    }

    // The advance's open items: "counterparty balance".
    QStringList openAdvance()
    {
        OpenItems::Filter filter;
        filter.kind = OpenItems::Kind::Open;
        filter.vouchType = QStringLiteral("49");
        filter.vouchId = advanceId();
        // The filter selects open items of type "49" with the advance's id, so the result reads,
        // for example, "V01 -400.00", negative because it is an advance.
        const OpenItems::Query q = OpenItems::select(filter);
        QStringList out;
        for (KdReader r = db().Query(q.sql, q.params); r.Next();)
            out << r.Text(QStringLiteral("cDwCode")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iRAmount_f")).toString(2);
        return out;
    }

    QStringList snapshot() { return tableSnapshot(db(), kTables); }

private slots:
    void initTestCase()
    {
        // One user on both sides: a prepayment used and given back keeps
        // the name of whoever used it last.
        const QString account = m_store.accountConnectString(QStringLiteral("advanceonce"));
        // The store and account are created once; init clears only kTables, so the settle style
        // and vendor rows below stay for all rows.
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"),
                                               QStringLiteral("AR"));
        m_ap->values.iYear = m_ar->values.iYear = 2026;
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金')"));
        // V02 is the merge target of the "BZ" use.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName) VALUES ('V02', '二号')"));
    }

    void init()
    {
        // Messages left by an earlier row are taken so that refusal checks see only this row's
        // texts.
        clearTables(db(), kTables);
        ap().messages.takeAll();
        ar().messages.takeAll();
        db().Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, iAmount, iRAmount,"
                                    " dSignDate, cFlag) VALUES ('N1L', '50', 'N1', 'C01', ?, ?, ?, 'AR')"),
                     {mv("1000"), mv("1000"), QDate(2026, 3, 1)});
        addPayable(QStringLiteral("Q1"), "600");
        addPayable(QStringLiteral("D1"), "500");
        addPayable(QStringLiteral("D2"), "500");
        addSaleInvoice(QStringLiteral("S1"), "1000");
        insertPayment(db(), QStringLiteral("F1"), "100", kDay);
        insertPayment(db(), QStringLiteral("F2"), "100", kDay);
    }

    // Runs after each row, after both undos, so the invariant must hold on the restored tables as
    // well.
    void cleanup() { checkLedgerBalances(db()); }

    void usedOnce_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("left");      // the advance's open items after the use
        QTest::addColumn<QString>("refusal");
        // Every use is paired with both ways of making the advance, giving six rows.
        for (const char *made : {"9E", "9I"}) {
            QTest::addRow("%s, written off", made) << made << "9P" << QStringList{} << WriteOffText::TooMuch;
            QTest::addRow("%s, offset", made) << made << "9L" << QStringList{} << PostText::MoreThanOpen;
            // After a merge the advance stays open, now under V02, so a second merge finds nothing
            // of V01 to move.
            QTest::addRow("%s, merged", made) << made << "BZ" << QStringList{"V02 -400.00"}
                                              << TransferText::NothingToMerge;
        }
    }
    void usedOnce()
    {
        QFETCH(QString, made);
        QFETCH(QString, how);
        QFETCH(QStringList, left);
        QFETCH(QString, refusal);
        const QStringList before = snapshot();
        const QString madeNo = makeAdvance(made);
        QVERIFY2(!madeNo.isEmpty(), qPrintable(takeMessageTexts(ar()).join(u'|')));
        // Before any use, the whole 400 is open under V01.
        QCOMPARE(openAdvance(), QStringList{"V01 -400.00"});
        const QStringList afterMade = snapshot();

        const QString usedNo = use(how, QStringLiteral("D1"), QStringLiteral("F1"));
        QVERIFY2(!usedNo.isEmpty(), qPrintable(takeMessageTexts(ap()).join(u'|')));
        QCOMPARE(openAdvance(), left);
        checkLedgerBalances(db());

        const QStringList afterUse = snapshot();
        // The second use targets the fresh payable D2 and payment F2, so only the spent advance
        // can cause the refusal.
        QCOMPARE(use(how, QStringLiteral("D2"), QStringLiteral("F2")), QString());
        // For a merge, the refusal text is a template filled with the advance's type "49" and its
        // id.
        const QString text = how == QLatin1String("BZ") ? refusal.arg(QStringLiteral("49"), advanceId()) : refusal;
        QCOMPARE(takeMessageTexts(ap()), QStringList{text});
        // A refused use must leave every listed table exactly as the first use left it.
        QCOMPARE(snapshot(), afterUse);

        // Undo runs in reverse order, the use before the making, each compared with the snapshot
        // taken before that step.
        QVERIFY2(UndoProcess(ap(), how, usedNo), qPrintable(takeMessageTexts(ap()).join(u'|')));
        QCOMPARE(snapshot(), afterMade);
        QVERIFY2(UndoProcess(ar(), made, madeNo), qPrintable(takeMessageTexts(ar()).join(u'|')));
        QCOMPARE(snapshot(), before);
    }
};

QELMAR_TEST_MAIN(TestAdvanceOnce)
#include "tst_db_advanceonce.moc"
