/*
 * Drives SaveVouch against an account store shared by two sessions. m_a saves documents, while m_b
 * acts as the other user: it holds the posting lock, closes a month, races for the same number, or
 * probes the lock. FakeDocument counts writes and refreshes and can be made to fail writes or
 * refuse to prepare. VoucherModel with VoucherModelDocument runs the same save through a
 * template-based model. init empties every table the save touches and resets closed months, and
 * cleanup requires the posting lock to be free, so each slot starts empty with the lock available.
 */
#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "../ledger/ledgerfixture.h"
#include "common/processnumbers.h"
#include "common/vouchlocks.h"
#include "documents/documentchecks.h"
#include "documents/documentlookups.h"
#include "documents/documentsave.h"
#include "documents/vouchermodeldocument.h"
#include "fakedocument.h"
#include "kit/kdbillno.h"
#include "kit/kdidgen.h"
#include "kit/vouchermodel.h"
#include "ledger/posting.h"
#include "testdb.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// Saving a document under the posting lock: numbers, ids, lines and the
// list row of a saved document; a failed save leaves neither the document
// nor its number or ids behind.
class TestDocumentSave : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // The saving user; ctx() and db() both refer to this session.
    std::unique_ptr<EngineSession> m_a;
    // The second user on the same account, used for contention and for checking the lock from
    // outside m_a.
    std::unique_ptr<EngineSession> m_b;

    EngineContext &ctx() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    // The head of 1500 and its single side-1 line of 1500 already agree. The document is built on
    // the given session's connection, or on m_a's when none is given.
    FakeDocument payable(EngineSession *session = nullptr)
    {
        FakeDocument doc(session ? session->account : db(), QStringLiteral("P0"));
        doc.set({"dVouchDateT=2026-03-05", "cDwCodeT=V01", "cExch_NameT=人民币", "iExchRateT=1", "iAmount_fT=1,500.00",
                 "iAmountT=1,500.00", "cDepNameT=采购部"});
        doc.addLine({"bD_CB=1", "cExch_NameB=人民币", "iExchRateB=1", "iAmount_fB=1500", "iAmountB=1500"});
        return doc;
    }

    // The number F100 is set in the document itself, and the lines total 117 + 234 = 351, the
    // total newInvoice expects.
    FakeDocument invoice()
    {
        FakeDocument doc(db(), QStringLiteral("01"));
        doc.set({"cPBVCodeT=F100", "dPBVDateT=2026-03-05", "cUnitCodeT=V01", "cExch_NameT=人民币", "cExchRateT=1"});
        doc.addLine({"cInvCodeB=I1", "iPBVQuantityB=1", "iOriMoneyB=117", "iOriSumB=117", "iSumB=117"});
        doc.addLine({"cInvCodeB=I1", "iPBVQuantityB=2", "iOriMoneyB=234", "iOriSumB=234", "iSumB=234"});
        return doc;
    }

    // blue becomes bDirection, and false makes a red document. A fresh KdBillNo on m_a's
    // connection is used for every call.
    bool save(FakeDocument &doc, const QString &type, bool blue = true, SavedListRow *row = nullptr)
    {
        VouchCard card;
        card.cTypeCode = type;
        card.bDirection = blue;
        KdBillNo billNo(db());
        return SaveVouch(ctx(), card, doc, billNo, row);
    }

    // Returns the first column of the first row as an int.
    int count(const char *sql) { return db().Scalar(QLatin1String(sql)).toInt(); }

    // Nothing of a failed save is left: no document, no number taken, no
    // counter raised, no id used, and the posting lock is free again.
    void verifyNothingLeft()
    {
        for (const char *table : {"Ap_Vouch", "Ap_Vouchs", "PurBillVouch", "PurBillVouchs", "NumberUsed", "NumberSerial",
                                  "Ap_CancelNo"})
            QCOMPARE(count(qPrintable(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))), 0);
        // Asking the generator for a PurBill id must give 1, which shows no id stayed consumed.
        // The generator row is then deleted so this probe leaves nothing behind itself.
        qint64 id = 0;
        KdIdGen::GetId(db(), QStringLiteral("PurBill"), 0, id);
        QCOMPARE(id, 1);
        db().Execute(QStringLiteral("DELETE FROM KdIdGen"));
        // The lock is tried from m_b's session, so success means m_a no longer holds it.
        QVERIFY(lockFree());
    }

    bool lockFree() { return canTakePostingLock(m_b->ctx); }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("docsave"));
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        // Both sessions need the same working year so their numbers, counters and month closes
        // meet.
        m_a->values.iYear = 2026;
        m_b->values.iYear = 2026;
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"));
        // These names feed row.typeName; both types carry flag P.
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cFlag) VALUES"
                                    " ('P0', '其他应付单', 'P'), ('01', '专用发票', 'P')"));
    }

    void init()
    {
        for (const char *table : {"Ap_Vouch", "Ap_Vouchs", "PurBillVouch", "PurBillVouchs", "NumberUsed", "NumberSerial",
                                  "Ap_CancelNo", "KdIdGen", "NumberRule"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Closing through month 0 is the reset that leaves no month closed before each slot.
        closeMonthsThrough(db(), 0);
        // Only m_a's messages are cleared here, so slots that make m_b report must clear m_b's
        // messages themselves.
        ctx().messages.takeAll();
    }

    void cleanup() { QVERIFY(lockFree()); }

    // Another user closes March after the card's checks passed: the save,
    // waiting for the close's lock, finds the month closed and writes
    // nothing; April's document is saved.
    void closedWhileSaving()
    {
        FakeDocument doc = payable();
        VouchCard card;
        card.cTypeCode = QStringLiteral("P0");
        card.bDirection = true;
        KdBillNo billNo(db());
        bool saved = true;
        // m_b closes month 3 on the AP side while the lambda's save is running. The save has to
        // wait for the close and then sees the month closed.
        closeWhileSaving(m_b->ctx, ctx(), u"AP"_s, 3, [&] { saved = SaveVouch(ctx(), card, doc, billNo); });
        QVERIFY(!saved);
        // The refusal names the month number first, then the month-closed text.
        QCOMPARE(takeMessageTexts(ctx()), QStringList{QStringLiteral("3") + PostText::MonthClosed});
        verifyNothingLeft();
        // The same document object saves once its date moves into a month still open, so the
        // failed attempt left it reusable.
        doc.set({"dVouchDateT=2026-04-01"});
        // On failure, the collected messages are joined with | into the test report.
        QVERIFY2(save(doc, QStringLiteral("P0")), qPrintable(takeMessageTexts(ctx()).join(u'|')));
    }

    // A new payable document: the side's next number, join key, direction,
    // side, maker and balance written with its lines; the number taken and
    // the type's counter raised; the list row signed by direction.
    void newPayable_data()
    {
        QTest::addColumn<bool>("blue");
        QTest::addColumn<int>("bD_C");
        QTest::addColumn<QString>("total");
        QTest::newRow("blue") << true << 0 << "1,500.00";
        // A red document is stored with bD_C 1, and its list totals carry a minus sign.
        QTest::newRow("red") << false << 1 << "-1,500.00";
    }
    void newPayable()
    {
        QFETCH(bool, blue);
        QFETCH(int, bD_C);
        QFETCH(QString, total);
        FakeDocument doc = payable();
        SavedListRow row;
        QVERIFY(save(doc, QStringLiteral("P0"), blue, &row));
        QVERIFY(ctx().messages.isEmpty());
        // A successful first attempt writes the document exactly once and refreshes it once.
        QCOMPARE(doc.writes, 1);
        QCOMPARE(doc.refreshes, 1);

        const KdRecordsetPtr head = db().OpenRecordset(QStringLiteral("SELECT * FROM Ap_Vouch"));
        QCOMPARE(head->RecordCount(), 1);
        // The number is zero-padded to ten digits, and cLink is the type followed by it: P0 +
        // 0000000001.
        QCOMPARE(head->Text(QStringLiteral("cVouchID")), QStringLiteral("0000000001"));
        QCOMPARE(head->Text(QStringLiteral("cLink")), QStringLiteral("P00000000001"));
        QCOMPARE(head->Text(QStringLiteral("cVouchType")), QStringLiteral("P0"));
        QCOMPARE(head->Int(QStringLiteral("bD_C")), bD_C);
        QCOMPARE(head->Text(QStringLiteral("cFlag")), QStringLiteral("AP"));
        QCOMPARE(head->Text(QStringLiteral("cOperator")), QStringLiteral("张三"));
        QCOMPARE(head->Amount(QStringLiteral("iRAmount")), Money::fromString(QStringLiteral("1500")));
        QCOMPARE(count("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = 'P00000000001'"), 1);
        // The number is recorded as used under card P0, and the AP counter for P0 stands at 1.
        QCOMPARE(count("SELECT COUNT(*) FROM NumberUsed WHERE cCardNum = 'P0' AND cNumber = '0000000001'"), 1);
        QCOMPARE(count("SELECT iCancelNo FROM Ap_CancelNo WHERE cType = 'P0' AND cFlag = 'AP'"), 1);

        QVERIFY(row.newDocument);
        QCOMPARE(row.typeName, QStringLiteral("其他应付单"));
        QCOMPARE(row.number, QStringLiteral("0000000001"));
        // The list row shows the date with slashes instead of dashes.
        QCOMPARE(row.date, QStringLiteral("2026/03/05"));
        // The list shows the vendor's full name, not the abbreviation the head also could hold.
        QCOMPARE(row.counterparty, QStringLiteral("甲公司"));
        QCOMPARE(row.amount_f, total);
        QCOMPARE(row.amount, total);
        QCOMPARE(row.department, QStringLiteral("采购部"));

        // the next document gets the next number
        FakeDocument next = payable();
        QVERIFY(save(next, QStringLiteral("P0")));
        QCOMPARE(next.ItemText(QStringLiteral("cVouchIDT")), QStringLiteral("0000000002"));
    }

    // A purchase invoice: head and line ids from the generator, red flag, type and maker.
    void newInvoice()
    {
        FakeDocument doc = invoice();
        doc.SetLineText(QStringLiteral("IDB"), 2, QStringLiteral("77"));   // given when the line was added
        QVERIFY(save(doc, QStringLiteral("01"), false));
        const KdRecordsetPtr head = db().OpenRecordset(QStringLiteral("SELECT * FROM PurBillVouch"));
        QCOMPARE(head->RecordCount(), 1);
        // Init cleared KdIdGen, so the first generated head id is 1.
        QCOMPARE(head->Long(QStringLiteral("PBVID")), 1);
        QCOMPARE(head->Int(QStringLiteral("bNegative")), 1);
        QCOMPARE(head->Text(QStringLiteral("cPBVBillType")), QStringLiteral("01"));
        QCOMPARE(head->Text(QStringLiteral("cPBVMaker")), QStringLiteral("张三"));
        // a new invoice's lines all get new ids, whatever they held
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT ID FROM PurBillVouchs WHERE PBVID = 1 ORDER BY ID"))
                     ->GetString(),
                 QStringLiteral("1\n2"));
        VouchCard card;
        card.cTypeCode = QStringLiteral("01");
        card.bDirection = false;
        // The card total sums both lines, 117 + 234, as grouped text.
        QCOMPARE(GetCardTotal(card, doc, false), QStringLiteral("351.00"));
        // The invoice keeps its own number F100, so nothing is recorded in NumberUsed.
        QCOMPARE(count("SELECT COUNT(*) FROM NumberUsed"), 0);
    }

    // Every attempt fails after writing its head: eleven attempts, one
    // message, and nothing kept.
    void failedSave_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("payable") << "P0";
        QTest::newRow("invoice") << "01";
    }
    void failedSave()
    {
        QFETCH(QString, type);
        FakeDocument doc = type == QLatin1String("P0") ? payable() : invoice();
        // failWrites is far above the number of attempts, so every attempt fails.
        doc.failWrites = 100;
        QVERIFY(!save(doc, type));
        // Eleven writes with 100 failures pending show the save itself stops retrying; the fake's
        // count does not stop it.
        QCOMPARE(doc.writes, 11);
        QCOMPARE(doc.refreshes, 0);
        QCOMPARE(ctx().messages.all().size(), 1);
        // However many attempts fail, only one conflict message reaches the user.
        QCOMPARE(ctx().messages.lastText(), SaveText::Conflict);
        verifyNothingLeft();
    }

    void failsTwiceThenSaves()
    {
        FakeDocument doc = payable();
        doc.failWrites = 2;
        // Two failed attempts are followed by a successful third, so writes reaches 3.
        QVERIFY(save(doc, QStringLiteral("P0")));
        QCOMPARE(doc.writes, 3);
        QCOMPARE(count("SELECT COUNT(*) FROM Ap_Vouch"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Ap_Vouchs"), 1);
        // The failed attempts consumed no number, so the first number is still the one saved.
        QCOMPARE(doc.ItemText(QStringLiteral("cVouchIDT")), QStringLiteral("0000000001"));
    }

    // A number some stored document holds already is never written twice:
    // the attempt fails and the next one draws the number after it.
    void numberAlreadyStored()
    {
        // This row holds the first number, but NumberUsed has no record of it.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cFlag) VALUES"
                                    " ('P00000000001', 'P0', '0000000001', 'AP')"));
        FakeDocument doc = payable();
        QVERIFY(save(doc, QStringLiteral("P0")));
        // Only one write happens, so the clash is caught before the document is written and the
        // next number is drawn in its place.
        QCOMPARE(doc.writes, 1);
        QCOMPARE(doc.ItemText(QStringLiteral("cVouchIDT")), QStringLiteral("0000000002"));
        QCOMPARE(count("SELECT COUNT(*) FROM Ap_Vouch WHERE cVouchID = '0000000001'"), 1);
    }

    // Two clerks add a payable at once and both cards propose one number:
    // the first saves it, the second's proposal is drawn again and its card
    // shows the number saved. A number typed over the proposal that another
    // document holds is refused by name, at once.
    void twoClerksOneProposal()
    {
        // Both cards ask for the AP card key's next number before either saves, so both propose
        // the same one.
        const QString cardKey = GetNumberCardKey(u"AP"_s);
        KdBillNo cardA(db()), cardB(m_b->account);
        FakeDocument a = payable(), b = payable(m_b.get());
        SetVouchNumber(ctx(), cardA, cardKey, a, 1);
        SetVouchNumber(m_b->ctx, cardB, cardKey, b, 1);
        QCOMPARE(a.ItemText(u"cVouchIDT"_s), u"0000000001"_s);
        QCOMPARE(b.ItemText(u"cVouchIDT"_s), u"0000000001"_s);
        VouchCard card;
        card.cTypeCode = u"P0"_s;
        card.bDirection = true;
        QVERIFY(SaveVouch(ctx(), card, a, cardA));
        QVERIFY(SaveVouch(m_b->ctx, card, b, cardB));
        // The loser's card is updated with the number actually stored.
        QCOMPARE(b.ItemText(u"cVouchIDT"_s), u"0000000002"_s);

        FakeDocument typed = payable(m_b.get());
        // The typed document first gets a proposal, and a number already stored is then typed over
        // it.
        SetVouchNumber(m_b->ctx, cardB, cardKey, typed, 1);
        typed.SetItemText(u"cVouchIDT"_s, u"0000000001"_s);
        QVERIFY(!SaveVouch(m_b->ctx, card, typed, cardB));
        // A typed number held by another document is refused before any write, with no retry or
        // redraw.
        QCOMPARE(typed.writes, 0);
        QCOMPARE(m_b->ctx.messages.lastText(), UsedNumberText(u"0000000001"_s));
        QCOMPARE(count("SELECT COUNT(*) FROM Ap_Vouch"), 2);
        // Init clears only m_a's messages, so m_b's are cleared here.
        m_b->ctx.messages.takeAll();
    }

    // The document control's model end to end: a payable document without
    // lines is completed by the checks and saved balanced.
    void payableThroughTheModel()
    {
        VoucherModel model;
        model.SetDbConnection(db());
        model.SetTemplateName(QStringLiteral("ApVouch"));
        // OpenTemplate returns 0 when the template opens.
        QCOMPARE(model.OpenTemplate(), 0);
        model.SetWhereClause(QStringLiteral("cVouchType = ?"), {QStringLiteral("P0")});
        model.SetKeyField(QStringLiteral("Auto_ID"));
        model.AddNewVouch(0);
        for (const auto &[key, value] : {std::pair{"dVouchDateT", "2026-03-05"}, {"cDwCodeT", "V01"},
                                         {"cCusAbbNameT", "甲"}, {"cExch_NameT", "人民币"}, {"iExchRateT", "1"},
                                         {"iAmount_fT", "800.00"}, {"iAmountT", "800.00"}, {"cDigestT", "运费"}})
            model.SetItemValue(QString::fromUtf8(key), QString::fromUtf8(value));
        VoucherModelDocument doc(model);
        VouchCard card;
        card.cTypeCode = QStringLiteral("P0");
        // The model holds a head but no line; CheckVouch adds the one line counted below.
        QVERIFY(CheckVouch(ctx(), card, doc));
        QCOMPARE(model.RowCount(), 1);
        KdBillNo billNo(db());
        QVERIFY(SaveVouch(ctx(), card, doc, billNo));
        // EditState is 0 after a successful save, while refusedBeforeWriting's refused save leaves
        // it at 2.
        QCOMPARE(model.EditState(), 0);

        // The document had no number set, so the save drew the first one.
        const qint64 id = GetDjAutoID(ctx(), QStringLiteral("P0"), QStringLiteral("0000000001"));
        QVERIFY(id > 0);
        QVERIFY(IsVouchBalanced(ctx(), id));
        // The head is stored on side 0 with iRAmount 800, and the line CheckVouch added sits on
        // side 1 with the amount and the head's digest.
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT cLink, bD_C, cFlag, cOperator, iRAmount FROM Ap_Vouch"))
                     ->GetString(u"|"_s),
                 QStringLiteral("P00000000001|0|AP|张三|800.0000"));
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT cLink, bD_C, iAmount, cDigest FROM Ap_Vouchs"))->GetString(u"|"_s),
                 QStringLiteral("P00000000001|1|800.0000|运费"));
    }

    // An invoice through the model: its empty line is dropped before ids are drawn.
    void invoiceThroughTheModel()
    {
        VoucherModel model;
        model.SetDbConnection(db());
        model.SetTemplateName(QStringLiteral("ApPurZ"));
        QCOMPARE(model.OpenTemplate(), 0);
        model.SetKeyField(QStringLiteral("PurBillVouch.PBVID"));
        model.AddNewVouch(0);
        for (const auto &[key, value] : {std::pair{"cPBVCodeT", "F200"}, {"dPBVDateT", "2026-03-05"},
                                         {"cUnitCodeT", "V01"}, {"cExch_NameT", "人民币"}, {"cExchRateT", "1"}})
            model.SetItemValue(QString::fromUtf8(key), QString::fromUtf8(value));
        // One filled line is followed by a blank line from the second AddLine. Only the filled
        // line gets id 1, so the blank one was dropped before ids were drawn.
        const int line = model.AddLine();
        model.SetItemValue(QStringLiteral("cInvCodeB"), line, QStringLiteral("I1"));
        model.SetItemValue(QStringLiteral("iOriMoneyB"), line, QStringLiteral("234.00"));
        model.SetItemValue(QStringLiteral("iOriSumB"), line, QStringLiteral("234.00"));
        model.SetItemValue(QStringLiteral("iSumB"), line, QStringLiteral("234.00"));
        model.AddLine();
        VoucherModelDocument doc(model);
        VouchCard card;
        card.cTypeCode = QStringLiteral("01");
        KdBillNo billNo(db());
        QVERIFY(SaveVouch(ctx(), card, doc, billNo));
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT PBVID, cPBVCode, bNegative, cPBVMaker FROM PurBillVouch"))
                     ->GetString(u"|"_s),
                 QStringLiteral("1|F200|0|张三"));
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT ID, PBVID, iSum FROM PurBillVouchs"))->GetString(u"|"_s),
                 QStringLiteral("1|1|234.0000"));
    }

    void refusedBeforeWriting()
    {
        // another user saves or posts
        {
            // m_b holds the posting lock, so m_a's save is refused with a message naming m_b's
            // user, and nothing is written.
            NamedTaskLock other(m_b->ctx, TaskLock::Posting);
            QVERIFY(other.granted());
            FakeDocument doc = payable();
            QVERIFY(!save(doc, QStringLiteral("P0")));
            QCOMPARE(ctx().messages.takeAll().constFirst().text, BusyRefusal(SaveText::Busy, QStringLiteral("李四")));
            QCOMPARE(doc.writes, 0);
        }
        // the control refuses to prepare the write
        FakeDocument refused = invoice();
        // This value makes the fake's prepare step report failure, so the save stops before the
        // first write.
        refused.prepareResult = 3;
        QVERIFY(!save(refused, QStringLiteral("01")));
        QCOMPARE(ctx().messages.takeAll().constFirst().text, SaveText::PrepareFailed);
        QCOMPARE(refused.writes, 0);
        // numbers typed by hand, and none typed
        db().Execute(QStringLiteral("INSERT INTO NumberRule (cCardNum, iNumMode) VALUES ('P0', 1)"));
        FakeDocument manual = payable();
        QVERIFY(!save(manual, QStringLiteral("P0")));
        QCOMPARE(ctx().messages.takeAll().constFirst().text, SaveText::NoNumber);
        // The refused document stays in edit state 2.
        QCOMPARE(manual.EditState(), 2);
        verifyNothingLeft();
    }
};

QELMAR_TEST_MAIN(TestDocumentSave)
#include "tst_db_documentsave.moc"
