#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

const QStringList kTables{QStringLiteral("Ap_Detail"),      QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs"),  QStringLiteral("SaleBillVouch"),
                          QStringLiteral("SaleBillVouchs"), QStringLiteral("Ap_Vouch")};

} // namespace

// A document is posted once: the posting itself refuses a document that is
// audited or booked already, whoever calls it (a card, a batch inside its
// own transaction, another session), on both engines.
class TestPostOnce : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ap() { return m_sides.ap->ctx; }
    EngineContext &ar() { return m_sides.ar->ctx; }

    void addDocuments()
    {
        insertPurInvoice(db(), 1, QStringLiteral("P001"), QDate(2026, 3, 10), 13);
        insertPurLine(db(), 11, 1, {.amount_f = m("100"), .amount = m("100")});
        insertPurLine(db(), 12, 1, {.invCode = QStringLiteral("I2"), .amount_f = m("50"), .amount = m("50")});
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode,"
                                    " cexch_name, iExchRate, bReturnFlag, cChecker) VALUES (2, '26', 'S001', ?, 'C01',"
                                    " '人民币', 1, 0, '王五')"),
                     {QDate(2026, 3, 10)});
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iTaxUnitPrice,"
                                    " iSum, iNatSum, iExchSum, iMoneySum) VALUES (21, 2, 'S1', 1, 80, ?, ?, 0, 0)"),
                     {mv("80"), mv("80")});
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "70");
    }

    // One posting of the document of a case, as the audit calls it.
    QString post(const QString &type, const QString &id, QString *err, bool stamp = true)
    {
        if (type == QLatin1String("P0"))
            return PostApVouch(ap(), type, id, false, err);
        return PostInvoice(type == QLatin1String("26") ? ar() : ap(), type, id, stamp, err);
    }

    void setStamp(const QString &type, const QString &verifier)
    {
        if (type == QLatin1String("01"))
            db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = ?"), {verifier});
        else if (type == QLatin1String("26"))
            db().Execute(QStringLiteral("UPDATE SaleBillVouch SET cVerifier = ?"), {verifier});
        else
            db().Execute(QStringLiteral("UPDATE Ap_Vouch SET cCheckMan = ?"), {verifier});
    }

    int rowsOf(const QString &type, const QString &id)
    {
        return db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"),
                           {type, id})
            .toInt();
    }

private slots:
    void initTestCase() { m_sides.open(m_store, QStringLiteral("postonce")); }

    void init()
    {
        clearTables(db(), kTables);
        addDocuments();
        m_sides.clearMessages();
    }

    void cleanup()
    {
        checkLedgerBalances(db());
        QVERIFY(canTakePostingLock(ap()));
    }

    // The second call is refused with the audit's text and books nothing;
    // so is a document whose stamp was cleared while its rows stayed.
    void secondPostingRefused_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("rows");
        QTest::newRow("purchase invoice") << "01" << "P001" << 2;
        QTest::newRow("sales invoice") << "26" << "S001" << 1;
        QTest::newRow("payable document") << "P0" << "Q1" << 1;
    }
    void secondPostingRefused()
    {
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(int, rows);
        QString err;
        QCOMPARE(post(type, id, &err), QStringLiteral("JZ") + type + id);
        QCOMPARE(rowsOf(type, id), rows);

        const QStringList once = tableSnapshot(db(), kTables);
        err.clear();
        QCOMPARE(post(type, id, &err), QString());
        QCOMPARE(err, PostText::Audited);
        QCOMPARE(tableSnapshot(db(), kTables), once);

        // The rows alone keep it booked; a stamp of "" is none.
        setStamp(type, QString());
        QCOMPARE(post(type, id, &err, false), QString());
        QCOMPARE(rowsOf(type, id), rows);
        setStamp(type, QStringLiteral("张三"));

        // Once unposted, it may be posted again.
        QVERIFY(UndoProcess(type == QLatin1String("26") ? ar() : ap(), type, QStringLiteral("JZ") + type + id));
        QCOMPARE(post(type, id, &err), QStringLiteral("JZ") + type + id);
        QCOMPARE(rowsOf(type, id), rows);
    }

    // A batch posts each document inside its own transaction: the check
    // sees what the batch booked before it.
    void refusedInsideAnOuterTransaction()
    {
        QString err;
        {
            KdTransaction batch(db());
            QCOMPARE(post(QStringLiteral("01"), QStringLiteral("P001"), &err), QStringLiteral("JZ01P001"));
            QCOMPARE(post(QStringLiteral("P0"), QStringLiteral("Q1"), &err), QStringLiteral("JZP0Q1"));
            QCOMPARE(post(QStringLiteral("01"), QStringLiteral("P001"), &err), QString());
            QCOMPARE(err, PostText::Audited);
            QCOMPARE(post(QStringLiteral("P0"), QStringLiteral("Q1"), &err), QString());
            batch.commit();
        }
        QCOMPARE(rowsOf(QStringLiteral("01"), QStringLiteral("P001")), 2);
        QCOMPARE(rowsOf(QStringLiteral("P0"), QStringLiteral("Q1")), 1);
    }

    // Another session that read the document before it was posted is
    // refused too; without an error text its refusal is in the messages.
    void otherSessionRefused()
    {
        EngineSession other(m_store.systemConnectString(), m_store.accountConnectString(QStringLiteral("postonce")),
                            QStringLiteral("李四"));
        other.values.iYear = 2026;
        QCOMPARE(post(QStringLiteral("P0"), QStringLiteral("Q1"), nullptr), QStringLiteral("JZP0Q1"));
        QCOMPARE(PostApVouch(other.ctx, QStringLiteral("P0"), QStringLiteral("Q1"), false), QString());
        QCOMPARE(messageTexts(other.ctx), QStringList{PostText::Audited});
        QCOMPARE(PostInvoice(other.ctx, QStringLiteral("01"), QStringLiteral("P001"), true), QStringLiteral("JZ01P001"));
        QCOMPARE(PostInvoice(ap(), QStringLiteral("01"), QStringLiteral("P001"), true), QString());
        QCOMPARE(rowsOf(QStringLiteral("P0"), QStringLiteral("Q1")), 1);
        QCOMPARE(rowsOf(QStringLiteral("01"), QStringLiteral("P001")), 2);
    }
};

QELMAR_TEST_MAIN(TestPostOnce)
#include "tst_db_postonce.moc"
