#include "../common/closerace.h"
#include "../common/sessionclearing.h"
#include "../ledger/ledgerfixture.h"
#include "common/launchchecks.h"
#include "documents/documentchecks.h"
#include "documents/documentkinds.h"
#include "documents/documentsave.h"
#include "documents/vouchermodeldocument.h"
#include "fakedocument.h"
#include "storeddocument.h"
#include "kit/kdbillno.h"
#include "kit/vouchermodel.h"
#include "ledger/posting.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// Writes of a document that another clerk may overtake between the card's
// checks and its save: a session cleared as dead meanwhile, its row lock
// taken and the document changed, audited or deleted; a month closed
// meanwhile. Payables and receivables, other documents and invoices.
class TestDocumentWrites : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    // the side's two clerks, fresh for each case: a cleared session is not reused
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;

    EngineContext &a() { return m_a->ctx; }
    EngineContext &b() { return m_b->ctx; }
    KdDatabase &db() { return m_a->account; }

    static const QStringList &documentTables()
    {
        static const QStringList tables{u"Ap_Vouch"_s, u"Ap_Vouchs"_s, u"PurBillVouch"_s, u"PurBillVouchs"_s,
                                        u"SaleBillVouch"_s, u"SaleBillVouchs"_s, u"Ap_Detail"_s};
        return tables;
    }

    void openSessions(const QString &side)
    {
        m_a.reset();
        m_b.reset();
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, u"张三"_s, side);
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, u"李四"_s, side);
        m_a->values.iYear = m_b->values.iYear = 2026;
    }

    void addDocument(const QString &type, const QDate &date = QDate(2026, 3, 5)) { addStoredDocument(db(), type, date); }

    // What the other clerk does with the document under its own row lock.
    void actAsOther(const QString &type, const QString &act, bool keepLock)
    {
        StoredDocumentCard other(b(), type);
        QVERIFY(other.hold(act == u"audited"_s ? u"审核"_s : u"修改"_s));
        if (act == u"changed"_s) {
            other.retype("800");
            QVERIFY2(other.save(), qPrintable(takeMessageTexts(b()).join(u'|')));
        } else if (act == u"audited"_s) {
            QVERIFY(!(DocumentFamily(type) == DocFamily::Other ? PostApVouch(b(), type, kStoredNumber, false)
                                                                : PostInvoice(b(), type, kStoredNumber, true))
                         .isEmpty());
        } else if (act == u"deleted"_s) {
            QCOMPARE(other.remove(), QString());
        }
        if (!keepLock)
            other.letGo();
        b().messages.takeAll();
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(u"docwrites"_s);
        createEngineStore(m_store.systemConnectString(), m_account);
        KdDatabase account;
        account.Open(m_account);
        account.Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('C01', '甲公司', '甲')"_s);
        account.Execute(u"INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '甲公司', '甲')"_s);
        account.Execute(u"INSERT INTO Inventory (cInvCode, cInvName) VALUES ('I1', '钢材')"_s);
        account.Execute(u"INSERT INTO Code (ccode, ccode_name, bend, cother) VALUES ('2202', '应付账款', 1, 'AP'),"
                        " ('1405', '库存商品', 1, NULL)"_s);
        closeMonthsThrough(account, 0);
    }

    void init()
    {
        KdDatabase account;
        account.Open(m_account);
        clearTables(account, documentTables() + QStringList{u"LockVouch"_s, u"KdIdGen"_s});
        closeMonthsThrough(account, 0);
    }

    // The first clerk's session is cleared by the second's beat while its
    // card holds the document for a change or a delete; the second takes
    // the lock and changes, audits or deletes the document; the first beats
    // again and saves 500.00 or deletes: refused, nothing of it written, the
    // second's work intact. Left alone, the same change or delete goes
    // through.
    void lockLostMeanwhile_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("road");       // "change" or "delete"
        QTest::addColumn<QString>("meanwhile");  // "" untouched
        QTest::addColumn<bool>("stillHeld");     // the other clerk keeps the lock
        for (const auto &[side, types] : {std::pair{u"AP"_s, QStringList{u"P0"_s, u"01"_s}},
                                          std::pair{u"AR"_s, QStringList{u"R0"_s, u"26"_s}}}) {
            for (const QString &type : types) {
                const auto row = [&](const QString &road, const QString &meanwhile, bool stillHeld = false) {
                    QTest::addRow("%s %s %s %s%s", qPrintable(side), qPrintable(type), qPrintable(road),
                                  meanwhile.isEmpty() ? "untouched" : qPrintable(meanwhile),
                                  stillHeld ? " still held" : "")
                        << side << type << road << meanwhile << stillHeld;
                };
                row(u"change"_s, {});
                row(u"change"_s, u"changed"_s);
                row(u"change"_s, u"audited"_s);
                row(u"change"_s, u"deleted"_s);
                row(u"delete"_s, {});
                row(u"delete"_s, u"audited"_s);
                row(u"delete"_s, u"changed"_s, true);
            }
        }
    }
    void lockLostMeanwhile()
    {
        QFETCH(QString, side);
        QFETCH(QString, type);
        QFETCH(QString, road);
        QFETCH(QString, meanwhile);
        QFETCH(bool, stillHeld);
        openSessions(side);
        addDocument(type);
        StoredDocumentCard card(a(), type);
        QVERIFY(card.hold(road == u"change"_s ? u"修改"_s : u"删除"_s));
        if (road == u"change"_s)
            card.retype("500");
        const QString id = card.card.cAutoID;
        if (!meanwhile.isEmpty()) {
            clearAsDead(*m_a, *m_b);
            actAsOther(type, meanwhile, stillHeld);
            beatAgain(*m_a);
        }
        const QStringList before = tableSnapshot(db(), documentTables());

        QString refusal;
        if (road == u"change"_s)
            refusal = card.save() ? QString() : takeMessageTexts(a()).join(u'|');
        else
            refusal = card.remove();
        if (meanwhile.isEmpty()) {
            QCOMPARE(refusal, QString());
            QVERIFY(tableSnapshot(db(), documentTables()) != before);
            card.letGo();
            return;
        }
        QCOMPARE(refusal, stillHeld ? VouchLockRefusal(a(), CardHeldTexts().busy, type, id) : kLockLostText);
        QCOMPARE(tableSnapshot(db(), documentTables()), before);
        if (meanwhile == u"audited"_s)
            QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cCoVouchID = ?"_s, {kStoredNumber}).toInt(), 1);
    }

    // A change reaches the save only with the hold of the very document it
    // writes. Without one, or with another document's (held under its own
    // lock, unchanged), a change of 500.00 to a document another clerk
    // audited meanwhile is refused and writes nothing; both sessions healthy.
    void changeWithoutItsHoldIsRefused_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("otherHold");
        for (const auto &[side, types] : {std::pair{u"AP"_s, QStringList{u"P0"_s, u"01"_s}},
                                          std::pair{u"AR"_s, QStringList{u"R0"_s, u"26"_s}}}) {
            for (const QString &type : types)
                QTest::addRow("%s %s no hold", qPrintable(side), qPrintable(type)) << side << type << false;
        }
        QTest::newRow("AP P0 another document's hold") << u"AP"_s << u"P0"_s << true;
    }
    void changeWithoutItsHoldIsRefused()
    {
        QFETCH(QString, side);
        QFETCH(QString, type);
        QFETCH(bool, otherHold);
        openSessions(side);
        addDocument(type);
        StoredDocumentCard card(a(), type);
        card.card.held = {};
        if (otherHold) {
            QVERIFY(LockVouchID(a(), type, u"修改"_s, a().values().cUserName, GetStationName(), u"999"_s));
            card.card.held = HoldVouch(a(), type, 999);
        }
        actAsOther(type, u"audited"_s, false);
        card.retype("500");
        const QStringList before = tableSnapshot(db(), documentTables());
        QVERIFY(!card.save());
        QCOMPARE(takeMessageTexts(a()), QStringList{kLockLostText});
        QCOMPARE(tableSnapshot(db(), documentTables()), before);
        if (otherHold)
            UnLockVouchID(a(), type, u"999"_s);
    }

    // Another clerk closes the month between the card's checks and its
    // save (the close holds the posting lock the save waits for), or before
    // the save began but after the card was opened: a new invoice, a
    // changed one, one moved into the closed month and a deleted one are
    // refused with the card's words for a date in a closed month and write
    // nothing; other documents with their audit's words.
    void monthClosedMeanwhile_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("road");   // "new", "change", "move" (into February), "delete"
        QTest::addColumn<bool>("raced");
        for (const auto &[side, types] : {std::pair{u"AP"_s, QStringList{u"01"_s, u"P0"_s}},
                                          std::pair{u"AR"_s, QStringList{u"26"_s, u"R0"_s}}}) {
            for (const QString &type : types) {
                for (const QString &road : {u"new"_s, u"change"_s, u"move"_s, u"delete"_s}) {
                    // the same check in the same place for every type: the race once, with the invoices
                    const bool invoice = DocumentFamily(type) != DocFamily::Other;
                    for (const bool raced : invoice ? QList<bool>{true, false} : QList<bool>{false})
                        QTest::addRow("%s %s %s %s", qPrintable(side), qPrintable(type), qPrintable(road),
                                      raced ? "while saving" : "before saving")
                            << side << type << road << raced;
                }
            }
        }
    }
    void monthClosedMeanwhile()
    {
        QFETCH(QString, side);
        QFETCH(QString, type);
        QFETCH(QString, road);
        QFETCH(bool, raced);
        openSessions(side);
        addDocument(type);
        StoredDocumentCard card(a(), type);
        if (road == u"new"_s)
            card.copyAsNew();
        else
            QVERIFY(card.hold(road == u"delete"_s ? u"删除"_s : u"修改"_s));
        if (road == u"change"_s)
            card.retype("500");
        else if (road == u"move"_s)
            card.redate(u"2026-02-10"_s);
        const int month = road == u"move"_s ? 2 : 3;
        const QStringList before = tableSnapshot(db(), documentTables());

        QString refusal;
        const auto write = [&] {
            if (road == u"delete"_s)
                refusal = card.remove();
            else
                refusal = card.save() ? QString() : takeMessageTexts(a()).join(u'|');
        };
        if (raced) {
            closeWhileSaving(b(), a(), side, month, write);
        } else {
            closeMonthsThrough(db(), month);
            write();
        }
        const bool invoice = DocumentFamily(type) != DocFamily::Other;
        QCOMPARE(refusal, invoice ? kDateInClosedMonthText : QString::number(month) + PostText::MonthClosed);
        QCOMPARE(tableSnapshot(db(), documentTables()), before);
        if (road != u"new"_s)
            card.letGo();
    }

    // Posting by business date: an invoice dated in a closed month is
    // written while the login month is open, and refused once another
    // clerk has closed the login month, in the words the windows use.
    void businessDateBasis()
    {
        for (const auto &[side, type] : {std::pair{u"AP"_s, u"01"_s}, std::pair{u"AR"_s, u"26"_s}}) {
            init();
            openSessions(side);
            m_a->options.iRegDateStyle = 1;
            addDocument(type);
            closeMonthsThrough(db(), 2);
            StoredDocumentCard card(a(), type);
            card.copyAsNew();
            card.redate(u"2026-02-10"_s);
            QVERIFY2(card.save(), qPrintable(takeMessageTexts(a()).join(u'|')));

            closeMonthsThrough(db(), 3);
            StoredDocumentCard stored(a(), type);
            QVERIFY(stored.hold());
            stored.retype("500");
            QVERIFY(!stored.save());
            QCOMPARE(takeMessageTexts(a()), QStringList{kLoginMonthClosedText});
            QCOMPARE(stored.remove(), kLoginMonthClosedText);
            stored.letGo();
        }
    }
};

QELMAR_TEST_MAIN(TestDocumentWrites)
#include "tst_db_documentwrites.moc"
