#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "ledger/noteposting.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

const QStringList kTables{QStringLiteral("Ap_Detail"),   QStringLiteral("Ap_Vouch"), QStringLiteral("Ap_Vouchs"),
                          QStringLiteral("Ap_CloseBill"), QStringLiteral("Ap_Note"),  QStringLiteral("Ap_Note_Sub")};

} // namespace

// Undo on both engines where it used to go wrong or say nothing: an
// endorsement of a payable booked in the debit column, the prepayment the
// endorsement made, a busy posting lock, a later operation that has no
// refusal text of its own.
class TestUndoWords : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;
    std::unique_ptr<EngineSession> m_other;

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ap() { return m_sides.ap->ctx; }
    EngineContext &ar() { return m_sides.ar->ctx; }

    // Endorses the note N1 of 1,000 against 300 of Q1 (500): the rest, 700,
    // becomes a payment of V01.
    QString endorse()
    {
        clsNoteCL r;
        r.cNote = clsDJ(QString(), QStringLiteral("50"), QStringLiteral("N1"));
        r.dDate = QDate(2026, 3, 20);
        r.iBalance = Money::fromVariant(db().Scalar(QStringLiteral("SELECT iRAmount FROM Ap_Note")));
        clsDJ item(QString(), QStringLiteral("P0"), QStringLiteral("Q1"));
        item.cDwCode = QStringLiteral("V01");
        item.iAmount = item.iAmount_f = m("300");
        r.CApVouchs.Add(item);
        return PostNoteProc(ar(), QStringLiteral("9E"), r, false);
    }

    Money remainOf(const QString &id)
    {
        KdReader r = db().Query(QStringLiteral("SELECT iRAmount FROM Ap_Vouch WHERE cVouchID = ?"), {id});
        return r.Next() ? r.Amount(QStringLiteral("iRAmount")) : Money();
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("undowords"));
        m_other = std::make_unique<EngineSession>(m_store.systemConnectString(),
                                                  m_store.accountConnectString(QStringLiteral("undowords")),
                                                  QStringLiteral("李四"));
        m_other->values.iYear = 2026;
        // The payable's quantity moves with its cuts.
        m_sides.ap->values.iQuanDecDgt = m_sides.ar->values.iQuanDecDgt = 2;
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag)"
                                    " VALUES ('XJ', '现结', '', 'RP')"));
    }

    void init()
    {
        clearTables(db(), kTables);
        db().Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, iAmount, iRAmount,"
                                    " dSignDate, cFlag) VALUES ('N1L', '50', 'N1', 'C01', ?, ?, ?, 'AR')"),
                     {mv("1000"), mv("1000"), QDate(2026, 3, 1)});
        m_sides.clearMessages();
    }

    void cleanup()
    {
        checkLedgerBalances(db());
        QVERIFY(canTakePostingLock(m_other->ctx));
    }

    // The undo gives back exactly what the endorsement cut, in whichever
    // column the payable was booked.
    void endorsementUndoGivesBackTheCut_data()
    {
        QTest::addColumn<bool>("debit");
        QTest::newRow("credit column") << false;
        QTest::newRow("debit column") << true;
    }
    void endorsementUndoGivesBackTheCut()
    {
        QFETCH(bool, debit);
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), debit, "500");
        QCOMPARE(PostApVouch(ap(), QStringLiteral("P0"), QStringLiteral("Q1"), false), QStringLiteral("JZP0Q1"));
        const QStringList before = tableSnapshot(db(), kTables);
        const QString no = endorse();
        QVERIFY2(!no.isEmpty(), qPrintable(takeMessageTexts(ar()).join(QLatin1Char('|'))));
        QCOMPARE(remainOf(QStringLiteral("Q1")), m("200"));
        QVERIFY2(UndoProcess(ar(), QStringLiteral("9E"), no),
                 qPrintable(takeMessageTexts(ar()).join(QLatin1Char('|'))));
        QCOMPARE(remainOf(QStringLiteral("Q1")), m("500"));
        QCOMPARE(tableSnapshot(db(), kTables), before);
    }

    // The prepayment is deleted as the vendor's payables payment: a
    // document of the same type and number on the other side, or of another
    // counterparty, stays.
    void endorsementUndoDeletesOnlyItsPrepayment()
    {
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "500");
        QCOMPARE(PostApVouch(ap(), QStringLiteral("P0"), QStringLiteral("Q1"), false), QStringLiteral("JZP0Q1"));
        const QString no = endorse();
        QVERIFY(!no.isEmpty());
        const QString number = db().Scalar(QStringLiteral("SELECT cVouchID FROM Ap_CloseBill")).toString();
        for (const auto &[flag, dw] : {std::pair{"AR", "C01"}, std::pair{"AP", "V09"}})
            db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod,"
                                        " cDwCode, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f,"
                                        " bPrepay, bStartFlag, iPayForOther) VALUES ('49', ?, ?, ?, 3, ?, '人民币', 1,"
                                        " ?, ?, ?, ?, 0, 0, 0)"),
                         {number, QLatin1String(flag), QDate(2026, 3, 5), QLatin1String(dw), mv("5"), mv("5"), mv("5"),
                          mv("5")});
        QVERIFY(UndoProcess(ar(), QStringLiteral("9E"), no));
        QStringList left;
        for (KdReader r = db().Query(QStringLiteral("SELECT cFlag, cDwCode FROM Ap_CloseBill ORDER BY cFlag"));
             r.Next();)
            left << r.Text(QStringLiteral("cFlag")) + QLatin1Char(' ') + r.Text(QStringLiteral("cDwCode"));
        QCOMPARE(left, (QStringList{"AP V09", "AR C01"}));
        db().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
    }

    // Another user posting: the undo says the lock is busy and changes
    // nothing; once it is free the same undo goes through.
    void busyPostingLockIsTold()
    {
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "300");
        QCOMPARE(PostApVouch(ap(), QStringLiteral("P0"), QStringLiteral("Q1"), false), QStringLiteral("JZP0Q1"));
        const QStringList before = tableSnapshot(db(), kTables);
        {
            NamedTaskLock held(m_other->ctx, TaskLock::Posting);
            QVERIFY(held.granted());
            QVERIFY(!UndoProcess(ap(), QStringLiteral("P0"), QStringLiteral("JZP0Q1")));
            QCOMPARE(takeMessageTexts(ap()), QStringList{BusyRefusal(PostText::LockBusy, QStringLiteral("李四"))});
            QCOMPARE(tableSnapshot(db(), kTables), before);
        }
        QVERIFY(UndoProcess(ap(), QStringLiteral("P0"), QStringLiteral("JZP0Q1")));
        QVERIFY(ap().messages.isEmpty());
    }

    // A later operation with no refusal of its own still keeps the posting,
    // and the message names it: by its type name, or by its code.
    void laterOperationIsNamed_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("cash settlement") << "XJ" << "已做过现结处理,不能恢复";
        QTest::newRow("unknown code") << "Q7" << "已做过其他（Q7）处理,不能恢复";
    }
    void laterOperationIsNamed()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "300");
        QCOMPARE(PostApVouch(ap(), QStringLiteral("P0"), QStringLiteral("Q1"), false), QStringLiteral("JZP0Q1"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cCoVouchType, cCoVouchID, iDAmount, iDAmount_f, iCAmount,"
                                    " iCAmount_f) VALUES (3, '49', 'F9', 'V01', 'AP', ?, 'HX9', 0, 'P0', 'Q1', ?, ?,"
                                    " 0, 0)"),
                     {code, mv("10"), mv("10")});
        const QStringList before = tableSnapshot(db(), kTables);
        QVERIFY(!UndoProcess(ap(), QStringLiteral("P0"), QStringLiteral("JZP0Q1")));
        QCOMPARE(takeMessageTexts(ap()), QStringList{text});
        QCOMPARE(tableSnapshot(db(), kTables), before);
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = 'HX9'"));
    }
};

QELMAR_TEST_MAIN(TestUndoWords)
#include "tst_db_undowords.moc"
