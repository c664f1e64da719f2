/*
 * Runs one data-driven test against a payables ledger and checks that an offset against a split
 * invoice cuts each part separately and can be undone. Before each row, init clears the four
 * tables and writes three documents: B0, whose open amount is split over two Ap_Detail rows by
 * iFlag; R1, posted through the engine; and F1, left open. Each row posts one offset of B0 through
 * post() and reads B0's open balance per iFlag through openOfB0(). It then checks the ledger
 * invariant, undoes the offset by the returned cancel number, and requires the four tables to
 * match the snapshot taken before posting.
 */
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/transferposting.h"
#include "ledger/undo.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// These tables are cleared before each row and compared by snapshot around the post and undo.
// Anything the post writes to another table is outside the before/after comparison.
const QStringList kTables{QStringLiteral("Ap_Detail"), QStringLiteral("PurBillVouch"), QStringLiteral("PurBillVouchs"),
                          QStringLiteral("Ap_CloseBill")};

// Every offset is posted on this date, which is later than B0 (February 20), F1 (March 5) and R1
// (March 10).
const QDate kDay(2026, 3, 20);

} // namespace

// An opening invoice whose price and tax are kept apart holds two open
// items, the amount (row kind 0) and the tax (kind 1): a red-blue offset or
// a prepayment offset of it cuts each item in its own kind, so that neither
// is left open beside the other's overdraft, and the undo gives the account
// back as it was, on both engines.
class TestItemKinds : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Opened once in initTestCase and shared by all rows. db() and ap() dereference it, so neither
    // may be called before initTestCase has run.
    std::unique_ptr<EngineSession> m_ap;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ap() { return m_ap->ctx; }

    // Opening invoice B0 of 1,170.00: 1,000.00 and 170.00 tax, one line.
    void openingInvoice()
    {
        // Header id 1 and line id 11 tie to iBVid 11 in the two detail rows written below.
        insertPurInvoice(db(), 1, QStringLiteral("B0"), QDate(2026, 2, 20), 17);
        insertPurLine(db(), 11, 1, {QStringLiteral("I1"), 1, m("1000"), m("1170"), m("1170")});
        for (const auto &[kind, amount] : {std::pair{0, "1000"}, std::pair{1, "170"}})
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                        " cexch_name, iExchRate, iCAmount, iCAmount_f, cFlag, cProcStyle, cCancelNo, iFlag,"
                                        " cCoVouchType, cCoVouchID, cInvCode, iBVid, cSign) VALUES (0, '01', 'B0', ?, ?,"
                                        " 'V01', '人民币', 1, ?, ?, 'AP', '01', 'JZ01B0', ?, '01', 'B0', 'I1', 11, 'Z')"),
                         {QDate(2026, 2, 20), QDate(2026, 2, 20), mv(amount), mv(amount), kind});
    }

    // Red invoice R1 of -1,170.00, posted.
    void redInvoice()
    {
        insertPurInvoice(db(), 2, QStringLiteral("R1"), QDate(2026, 3, 10), 17, true);
        // R1's single line has quantity -1 and sums of -1,170.00, the mirror of B0's line, so a
        // red-blue offset can clear B0 in full.
        insertPurLine(db(), 21, 2, {QStringLiteral("I1"), -1, m("1000"), m("-1170"), m("-1170")});
        QString err;
        // PostInvoice returns an empty value on failure. Because this runs from init, a failure
        // here stops the row before anything is posted, and the engine's error text becomes the
        // failure message.
        QVERIFY2(!PostInvoice(ap(), QStringLiteral("01"), QStringLiteral("R1"), true, &err).isEmpty(), qPrintable(err));
    }

    // Payment F1 of 1,170.00 left open as a prepayment.
    void prepayment()
    {
        // The payment keeps its whole 1,170.00 as the remaining amount iRAmount with bPrepay set,
        // so all of it is available to a prepayment offset.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag,"
                                    " iPayForOther, cCancelMan) VALUES ('49', 'F1', 'AP', ?, 3, 'V01', '人民币', 1, ?, ?, ?,"
                                    " ?, 1, 0, 0, '张三')"),
                     {QDate(2026, 3, 5), mv("1170"), mv("1170"), mv("1170"), mv("1170")});
        // A matching debit row in period 3 puts F1 in the ledger. Its co-document is F1 itself, so
        // openOfB0 never counts it.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cexch_name, iExchRate, iDAmount, iDAmount_f, cFlag, cProcStyle, cCancelNo, bPrepay,"
                                    " iFlag, cCoVouchType, cCoVouchID) VALUES (3, '49', 'F1', ?, ?, 'V01', '人民币', 1, ?, ?,"
                                    " 'AP', '9P', 'HX1', 1, 0, '49', 'F1')"),
                     {QDate(2026, 3, 5), QDate(2026, 3, 5), mv("1170"), mv("1170")});
    }

    // Builds one offset of `amount` against B0 and posts it. "9N" gives a red-blue record pairing
    // R1 with B0; any other code gives a transfer of that kind from F1 to B0 for vendor V01. The
    // return value is the engine's cancel number, which the caller passes to UndoProcess, and an
    // empty value means the post failed.
    QString post(const QString &how, const char *amount)
    {
        if (how == QLatin1String("9N")) {
            clsHpdc r;
            r.dDate = kDay;
            r.CRedVouch.Add(localItem(QStringLiteral("AP"), QStringLiteral("01"), QStringLiteral("R1"), amount));
            r.CBlueVouchs.Add(localItem(QStringLiteral("AP"), QStringLiteral("01"), QStringLiteral("B0"), amount));
            return PostRedBlue(ap(), r);
        }
        clsZZ zz = localTransfer(kDay, QStringLiteral("V01"));
        zz.CJSDList.Add(localItem(QStringLiteral("AP"), QStringLiteral("49"), QStringLiteral("F1"), amount));
        zz.CDJlist1.Add(localItem(QStringLiteral("AP"), QStringLiteral("01"), QStringLiteral("B0"), amount));
        return PostTransfer(ap(), how, zz, false);
    }

    // B0's open items by kind, as the grids read them: "kind balance".
    QStringList openOfB0()
    {
        QStringList out;
        // Sums credit minus debit per iFlag over every row whose co-document is B0, so a posting
        // that cuts an item shows as a debit against it. Rows with iFlag 3 and above are left out.
        // In the partial row, 1,100.00 is expected to leave kind 0 at 1000 - 1000 = 0.00 and kind
        // 1 at 170 - 100 = 70.00.
        for (KdReader r = db().Query(QStringLiteral("SELECT iFlag, SUM(COALESCE(iCAmount, 0) - COALESCE(iDAmount, 0)) AS iAmount"
                                                    " FROM Ap_Detail WHERE cCoVouchID = 'B0' AND iFlag < 3"
                                                    " GROUP BY iFlag ORDER BY iFlag"));
             r.Next();)
            out << QStringLiteral("%1 %2").arg(r.Int(QStringLiteral("iFlag"))).arg(r.Amount(QStringLiteral("iAmount")).toString(2));
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("itemkinds"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        // Set to 2026, the year of every fixture date.
        m_ap->values.iYear = 2026;
    }

    void init()
    {
        // Each row starts from empty tables and an empty message list, so messages read after a
        // failure belong to that row alone.
        clearTables(db(), kTables);
        ap().messages.takeAll();
        openingInvoice();
        redInvoice();
        prepayment();
    }

    // QTest calls cleanup after every row, including a row that failed partway, so a half-applied
    // post still meets the ledger invariant.
    void cleanup() { checkLedgerBalances(db()); }

    void eachItemInItsKind_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("open");
        // Offsetting the whole 1,170.00 leaves both kinds at zero whichever way it is done.
        QTest::newRow("red-blue offset of the whole invoice") << "9N" << "1170" << QStringList{"0 0.00", "1 0.00"};
        QTest::newRow("prepayment offset of the whole invoice") << "9L" << "1170" << QStringList{"0 0.00", "1 0.00"};
        // Part of it: the amount item is used first.
        QTest::newRow("prepayment offset of a part") << "9L" << "1100" << QStringList{"0 0.00", "1 70.00"};
    }
    void eachItemInItsKind()
    {
        QFETCH(QString, how);
        QFETCH(QString, amount);
        QFETCH(QStringList, open);
        // Taken before posting and after the fixture is written; the undo must restore exactly
        // this state, fixture rows included.
        const QStringList before = tableSnapshot(db(), kTables);
        // post takes a char pointer. The temporary byte array lives until the end of the full
        // expression, which covers the call.
        const QString cancelNo = post(how, amount.toLatin1().constData());
        // On failure the engine's messages are drained and joined into the failure text.
        QVERIFY2(!cancelNo.isEmpty(), qPrintable(takeMessageTexts(ap()).join(u'|')));
        QCOMPARE(openOfB0(), open);
        checkLedgerBalances(db());
        // UndoProcess receives the same kind code that was used for the post, together with that
        // post's cancel number.
        QVERIFY2(UndoProcess(ap(), how, cancelNo), qPrintable(takeMessageTexts(ap()).join(u'|')));
        QCOMPARE(tableSnapshot(db(), kTables), before);
    }
};

QELMAR_TEST_MAIN(TestItemKinds)
#include "tst_db_itemkinds.moc"
