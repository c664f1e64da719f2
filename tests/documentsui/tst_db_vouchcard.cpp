/*
 * Drives the document card and the type selection dialog on a logged-in test account by keys,
 * toolbar actions and queued dialog answers, and checks what the card shows, what the tables hold
 * and which messages appear. Helpers in the anonymous namespace find toolbar actions by object
 * name, type into header fields and grid cells, and read the messages ModalSeam records in test
 * mode. initTestCase logs in and seeds the archives; init empties the document, ledger and lock
 * tables before each test; cleanup cancels and deletes the open cards, then requires balanced
 * ledgers and no lock rows. Tests that need a second user act through OtherClerk or a second
 * engine context, often from inside a queued answer so the other change lands while the card
 * waits.
 */
#include "../app/roadkeys.h"
#include "../host/hostaccount.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "../common/testmoney.h"
#include "../documents/storeddocument.h"
#include "gridtext.h"
#include "otherclerk.h"

#include "common/archivelookups.h"
#include "common/helddocument.h"
#include "common/sessioncontext.h"
#include "commonui/pickers.h"
#include "commonui/sessionengine.h"
#include "common/vouchlocks.h"
#include "documents/documentchecks.h"
#include "documents/documentkinds.h"
#include "documents/documentsave.h"
#include "documents/vouchlistquery.h"
#include "documentsui/frmtypesel.h"
#include "documentsui/frmvouchlr.h"
#include "documentsui/makevouchernow.h"
#include "ledger/posting.h"
#include "host/clsproductfacade.h"
#include "host/windowregistry.h"
#include "platform/modalseam.h"
#include "kit/money.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/subjectref.h"
#include "platform/controls/supergrid.h"
#include "platform/controls/voucher.h"
#include "kit/vouchermodel.h"
#include "kit/kdfailingstatements.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Refusal expected when the row the card shows has gone; the "deleted" row of auditRefusals pairs
// it with a DELETE of the purchase invoices.
const QString kVanished = QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。");
// Start of the refusal for a document another session holds locked; auditRefusals appends the
// holder and the locked action in brackets.
const QString kBusy = QStringLiteral("该单据正在被其他人操作，请稍候再试。");

// Messages shown, each with its style.
QStringList shown()
{
    // Each recorded message becomes "text (style)", which is why every expectation below ends in a
    // space and a bracketed style number; tests call ModalSeam::reset to start a fresh list.
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << QStringLiteral("%1 (%2)").arg(m.text).arg(m.style);
    return texts;
}

// Declared ahead so enabledButtons can call it before its definition.
QStringList enabledKeys(frmVouchLr *card);

QString enabledButtons(frmVouchLr *card)
{
    // Joins the keys with single spaces, so comparing against one string also checks the order of
    // the toolbar's actions.
    return enabledKeys(card).join(QLatin1Char(' '));
}

QStringList enabledKeys(frmVouchLr *card)
{
    QStringList keys;
    // The toolbar is looked up on every call, so the list reflects the card's state right after
    // the previous action refreshed it.
    for (QAction *action : card->findChild<QToolBar *>(QStringLiteral("Toolbar1"))->actions()) {
        // Separators, hidden and disabled actions are left out: the result is what a user could
        // press now, named by object name.
        if (!action->isSeparator() && action->isVisible() && action->isEnabled())
            keys << action->objectName();
    }
    return keys;
}

void click(frmVouchLr *card, const char *key)
{
    // Triggers the action as a toolbar press would, without the button having to be on screen or
    // focused; only direct children of the toolbar are searched.
    card->findChild<QToolBar *>(QStringLiteral("Toolbar1"))
        ->findChild<QAction *>(QLatin1String(key), Qt::FindDirectChildrenOnly)
        ->trigger();
}

// Types into a header field by keys and leaves it with Enter; `accepted`
// false for a text the field check replaces or refuses.
void keys(frmVouchLr *card, const char *key, const QString &text, bool accepted = true)
{
    // Field maps a template key such as "cPBVCodeT" to its edit; a missing or locked field fails
    // the test with the key as its message.
    KdEdit *field = card->control().Field(QLatin1String(key));
    QVERIFY2(field && !field->Locked(), key);
    // Activating the card and focusing the field make the simulated keys land where a user's
    // would, and let the focus change after Enter run the field's check.
    QApplication::setActiveWindow(card);
    field->setFocus();
    // Selecting first makes the typed text replace what the field held, such as a default date.
    field->selectAll();
    // Chinese comes as the input method's committed text, which keys cannot type
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; }))
        QTest::keyClicks(field, text);
    else
        field->insert(text);
    // Enter leaves the field: for an accepted text the focus moves on, for a refused one the field
    // keeps it, which the check below tells apart.
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();   // the field is checked once the focus has moved
    // With accepted false the focus is not asserted, since a refused text keeps the cursor in the
    // field.
    if (accepted)
        QVERIFY2(!field->hasFocus(), key);
}

// Types into a cell of the lines by keys on the focused editor and takes it
// with Enter.
void keyCell(frmVouchLr *card, int line, const char *key, const QString &text)
{
    // Row 1 of the grid is the first document line; ItemDefs(key).v_col gives the grid column a
    // template key is shown in.
    SuperGrid *grid = card->control().Lines();
    QApplication::setActiveWindow(card);
    grid->setFocus();
    grid->SetRow(line);
    grid->SetCol(card->voucher().ItemDefs(QLatin1String(key)).v_col);
    // Typing on the grid opens the cell's editor, which then holds the focus, so Enter goes to
    // focusWidget rather than to the grid.
    QTest::keyClicks(grid, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Esc on an open cell drops its edit; on the card it would leave the card.
void dropOpenCell(frmVouchLr *card)
{
    // Sends Esc only when a cell editor is open; with none open nothing happens, so a second call
    // is harmless.
    if (QWidget *editor = card->control().Lines()->Editor())
        QTest::keyClick(editor, Qt::Key_Escape);
}

frmVouchLr *openCard()
{
    // Looks for a visible top-level whose object name is "frmVouchLr"; the static_cast rests on
    // that name, and the first match wins when several are open.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmVouchLr") && w->isVisible())
            return static_cast<frmVouchLr *>(w);
    }
    // Null when no card is showing, which tests use to prove that a dialog opened nothing or that
    // a refused card closed itself.
    return nullptr;
}

} // namespace

// The document card and the type selection on a logged-in session: what
// they show, and audit and un-audit through the posting engine.
class TestVouchCard : public QObject
{
    Q_OBJECT

private:
    // The logged-in test account; db() and the rights switched by setRight go through it.
    HostAccount m_account;
    // Holds the session from the login in initTestCase until cleanupTestCase logs off.
    clsProductFacade m_facade;

    // Direct SQL in the tests goes through this connection of the account the card works on, so
    // rows inserted here are what the card reads.
    KdDatabase &db() { return m_account.account(); }

    // Inserts a purchase invoice head with two equal lines; red sets bNegative to 1. The head
    // carries vendor V01, rate 1 and tax rate 13.
    void addPurInvoice(const QString &code, int id, bool red = false)
    {
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                    " cexch_name, cExchRate, bNegative, iPBVTaxRate, cPBVMaker)"
                                    " VALUES (?, '01', ?, ?, 'V01', '人民币', 1, ?, 13, '张三')"),
                     {id, code, QDate(2026, 3, 10), red ? 1 : 0});
        for (int line = 1; line <= 2; ++line)
            db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost,"
                                        " iOriMoney, iOriTaxPrice, iOriSum, iCost, iMoney, iTaxPrice, iSum)"
                                        " VALUES (?, ?, 'I1', 2, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {id * 10 + line, id, mv("50"), mv("100"), mv("13"), mv("113"), mv("50"), mv("100"),
                          mv("13"), mv("113")});
    }

    // Inserts an other-document head and one line keyed by cLink = type + id; for P0 and
    // "0000000001" that is "P00000000001", the value the card shows in cLinkT. source goes into
    // cCoVouchType, the column the generated-document tests set.
    void addApVouch(const QString &id, const char *amount, const QString &source = {}, const QString &type = u"P0"_s)
    {
        // Amount, local amount and both open balances start equal to amount; the head's bD_C is 0,
        // the line's 1, on subject 5501.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag, cDigest, cOperator, bStartFlag, cCoVouchType)"
                                    " VALUES (?, ?, ?, ?, 'V01', '人民币', 1, 0, ?, ?, 0, ?, ?, 0, 'AP', '运费',"
                                    " '张三', 0, ?)"),
                     {type + id, type, id, QDate(2026, 3, 12), mv(amount), mv(amount), mv(amount), mv(amount), source});
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount_f,"
                                    " iAmount, cDwCode) VALUES (?, 1, '5501', '人民币', 1, ?, ?, 'V01')"),
                     {type + id, mv(amount), mv(amount)});
    }

    // Counts the ledger rows written for a document: the count the audit tests expect to rise on
    // Sign and fall back to zero on CancelSign.
    int ledgerRows(const QString &type, const QString &id)
    {
        return db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"), {type, id})
            .toInt();
    }

    // Counts rows of the lock table; cleanup requires zero, so a change left open has to be
    // released through the card's Cancel.
    int lockRows() { return db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(); }

    // Document "D1" of `type` on `side`, for the windows and another clerk;
    // the side, the counterparty and the sales tables are put back when
    // the returned guard goes.
    auto sharedDocumentOf(const QString &side, const QString &type)
    {
        // The session side is swapped for the test's side; the returned guard puts the previous
        // one back.
        const QString wasSide = gSession.cFlag;
        gSession.cFlag = side;
        // Counterparty C01 goes into both the vendor and the customer archive so either side's
        // card finds it by the same code.
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('C01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '甲公司', '甲')"_s);
        // The document is written under kStoredNumber; the tests that use it expect an amount of
        // 1,000.00 before another clerk retypes it.
        addStoredDocument(db(), type);
        // as the card saves an invoice: with its department
        db().Execute(u"UPDATE PurBillVouch SET cDepCode = 'D1'"_s);
        // Both invoice heads are updated whichever type was added; an UPDATE on an empty table
        // changes nothing.
        db().Execute(u"UPDATE SaleBillVouch SET cDepCode = 'D1'"_s);
        // The guard captures the previous side by value; purchase and other-document rows are left
        // to init's deletes before the next test, while the sales rows and the C01 archives are
        // removed here.
        return qScopeGuard([this, wasSide] {
            gSession.cFlag = wasSide;
            // Only vendor C01 goes, keeping V01 and V02 from initTestCase; the Customer table is
            // emptied whole.
            for (const char *sql : {"DELETE FROM Vendor WHERE cVenCode = 'C01'", "DELETE FROM Customer",
                                    "DELETE FROM SaleBillVouch", "DELETE FROM SaleBillVouchs"})
                db().Execute(QLatin1String(sql));
        });
    }

private slots:
    void initTestCase()
    {
        // Logs in with the line the account supplies; the session opened here is shared by every
        // test, and a failed login stops the case.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // In test mode message boxes and dialogs go through ModalSeam, which records them and
        // answers from its queue instead of waiting for a user.
        ModalSeam::setTestMode(true);
        // V01 carries department D1 and payment terms 01, which the invoice card copies when the
        // vendor is typed; V02 has dEndDate 2026-03-10 and is refused as sealed on that invoice
        // date in fieldRefusals.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVenDepart, cVenPayCond, dEndDate)"
                                    " VALUES ('V01', '甲公司', '甲', 'D1', '01', NULL), ('V02', '乙公司', '乙', NULL, NULL, ?)"),
                     {QDate(2026, 3, 10)});
        db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName) VALUES ('01', '月结30天')"));
        // I1 and I2 both carry tax rate 13, which typing an inventory into a line brings into the
        // header and the line.
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName, iTaxRate) VALUES ('I1', '钢材', 13),"
                                    " ('I2', '铜材', 13)"));
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES"
                                    " ('美元', 'USD', 1, 4)"));
        // Two rate rows for 美元 at 6.5; the second is dated 2026-03-15, the business date new cards
        // show, and gives the day's rate of the dollar subject.
        db().Execute(QStringLiteral("INSERT INTO exch (cexch_name, itype, iperiod, nflat, cDate) VALUES"
                                    " ('美元', 1, 3, 6.5, NULL), ('美元', 2, 3, 6.5, ?)"),
                     {QDate(2026, 3, 15)});
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"));
        // 2202 and 2203 become payable control subjects through cother below, 2203 kept in 美元;
        // 5601 has item class ch, which its lines show in cItem_ClassB.
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bdept, bend) VALUES"
                                    " ('2202', '应付账款', 0, 1), ('1405', '库存商品', 0, 1)"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, cexch_name, bdept, bend, cass_item) VALUES"
                                    " ('2203', '应付美元', '美元', 0, 1, NULL), ('5601', '材料费', NULL, 0, 1, 'ch')"));
        // Marks the control subjects; the subject dialog on a line refuses 2202 in
        // referencesFillTheirFields because of this.
        db().Execute(QStringLiteral("UPDATE Code SET cother = 'AP' WHERE ccode IN ('2202', '2203')"));
    }

    void init()
    {
        // Emptied before each test so counts and sums start from zero; the archives from
        // initTestCase stay.
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "Ap_Vouch", "Ap_Vouchs", "LockVouch"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Purchasing starts off; tests that switch it on rely on this reset rather than restoring
        // it themselves.
        gSession.bPUStarted = false;
        // Clears recorded messages and queued answers so shown() sees only this test's messages.
        ModalSeam::reset();
        // The card's own behaviour, without the voucher offer the start-up registers.
        VoucherMaking::setMaker({});
    }

    void cleanup()
    {
        // Collects the cards first; QPointer lets the second loop skip a card that was destroyed
        // while an earlier one was cancelled or deleted.
        QList<QPointer<frmVouchLr>> cards;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *card = qobject_cast<frmVouchLr *>(w))
                cards << card;
        }
        for (const QPointer<frmVouchLr> &card : cards) {
            if (card) {
                // Cancel ends an open change or new document, which releases its lock row before
                // the count is checked below.
                card->ButtonClick(QStringLiteral("Cancel"));
                delete card.data();
            }
        }
        // Each test has to leave the ledger balanced and no lock held, whatever its own checks
        // covered.
        checkLedgerBalances(db());
        QCOMPARE(lockRows(), 0);
    }

    void cleanupTestCase() { m_facade.LogOff(); }

    void storedDocumentsShowTheirFieldsAndTheirButtons()
    {
        addPurInvoice(QStringLiteral("F001"), 1);
        addApVouch(QStringLiteral("0000000001"), "1234.5");
        // OpenVouchCard takes the type code, the direction (true for blue) and the number; 01
        // opens the purchase invoice F001.
        frmVouchLr *invoice = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QStringLiteral("F001"));
        QCOMPARE(invoice->templateName(), QStringLiteral("ApPurZ"));
        QCOMPARE(invoice->findChild<QLabel *>(QStringLiteral("TitleText"))->text(), QStringLiteral("专用发票"));
        // The card id is the invoice's PBVID, 1, while GetCardCode gives its number.
        QCOMPARE(invoice->GetCardId(), QStringLiteral("1"));
        QCOMPARE(invoice->ItemValue(QStringLiteral("cExchRateT")), QStringLiteral("1"));
        // The local currency's rate is 1 and locked.
        QVERIFY(!invoice->ItemEnabled(QStringLiteral("cExchRateT")));
        // Before purchasing starts the card offers the full set of maintenance actions on an
        // invoice.
        QCOMPARE(enabledButtons(invoice), QStringLiteral("Print Add Modify Delete Sign First Previous Next Last Copy "
                                                         "Update Help Quit"));
        // Once purchasing is started the card only shows and audits its invoices.
        gSession.bPUStarted = true;
        // Update re-reads the state, so the flag set above takes effect on the buttons only after
        // it.
        click(invoice, "Update");
        QCOMPARE(enabledButtons(invoice), QStringLiteral("Print Sign First Previous Next Last Update Help Quit"));

        frmVouchLr *vouch = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000001"));
        QCOMPARE(vouch->templateName(), QStringLiteral("ApVouch"));
        // The stored 1234.5 shows grouped with two decimals.
        QCOMPARE(vouch->ItemValue(QStringLiteral("iAmountT")), QStringLiteral("1,234.50"));
        QCOMPARE(vouch->ItemValue(QStringLiteral("cLinkT")), QStringLiteral("P00000000001"));
        // A blue card does not find the document as red.
        frmVouchLr *red = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), false, QStringLiteral("0000000001"));
        // The red card opens but finds nothing, keeping its red title and the buttons of an empty
        // card.
        QVERIFY(!red->hasDocuments());
        QCOMPARE(red->findChild<QLabel *>(QStringLiteral("TitleText"))->text(), QStringLiteral("其他应付单(负)"));
        QCOMPARE(enabledButtons(red), QStringLiteral("Add First Previous Next Last Update Help Quit"));
        // Opening these documents must raise no message.
        QVERIFY(shown().isEmpty());
    }

    // The document list knows the card and the type selection only by name.
    void openedByNameAsTheListDoes()
    {
        addApVouch(QStringLiteral("0000000009"), "20");
        // The registry gives an unshown widget; the properties set before show() carry what
        // OpenVouchCard otherwise gets as arguments.
        QWidget *card = WindowRegistry::create(QStringLiteral("frmVouchLr"), nullptr);
        card->setProperty("cTypeCode", QStringLiteral("P0"));
        card->setProperty("cVouchNo", QStringLiteral("0000000009"));
        card->setProperty("bDirection", true);
        card->show();
        QCOMPARE(static_cast<frmVouchLr *>(card)->GetCardCode(), QStringLiteral("0000000009"));
        QVERIFY(enabledKeys(static_cast<frmVouchLr *>(card)).contains(QStringLiteral("Sign")));

        // unique_ptr frees the dialog at the end, since cleanup looks only for cards.
        std::unique_ptr<QWidget> form(WindowRegistry::create(QStringLiteral("frmTypeSel"), nullptr));
        auto *dialog = qobject_cast<frmTypeSel *>(form.get());
        QVERIFY(dialog);
        // With purchasing not started the dialog offers two kinds, the first being the purchase
        // invoice 01.
        QCOMPARE(dialog->CboVouchName->count(), 2);
        QCOMPARE(dialog->typeCode(), QStringLiteral("01"));
        QVERIFY(shown().isEmpty());
    }

    void unknownTypeRefusesToLoad()
    {
        // Type 49 opens no card type here: the card reports its initialisation error and closes
        // itself, which QTRY_VERIFY waits for.
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("49"), true, QStringLiteral("X"));
        QVERIFY(!card->loadOK());
        QCOMPARE(shown(), QStringList{QStringLiteral("数据初始化有错误，暂时不能不能执行该项功能。 (64)")});
        QTRY_VERIFY(!openCard());
    }

    // Each row names the verifier column of its table and the ledger rows one audit writes: 2 for
    // the two-line invoice, 1 for the one-line document.
    void auditPostsAndUnauditRemoves_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("verifierSql");
        QTest::addColumn<int>("rows");
        QTest::newRow("purchase invoice") << "01" << "F001"
                                          << "SELECT cPBVVerifier FROM PurBillVouch WHERE cPBVCode = 'F001'" << 2;
        QTest::newRow("payable document") << "P0" << "0000000001"
                                          << "SELECT cCheckMan FROM Ap_Vouch WHERE cVouchID = '0000000001'" << 1;
    }
    void auditPostsAndUnauditRemoves()
    {
        QFETCH(QString, type);
        QFETCH(QString, number);
        QFETCH(QString, verifierSql);
        QFETCH(int, rows);
        // Both documents exist in each row, so the card opens the one the row names while the
        // other stays unaudited.
        addPurInvoice(QStringLiteral("F001"), 1);
        addApVouch(QStringLiteral("0000000001"), "300");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(type, true, number);

        click(card, "Sign");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(ledgerRows(type, number), rows);
        // The audit writes the session user as verifier into the document's own table.
        QCOMPARE(db().Scalar(verifierSql).toString(), gSession.cUserName);
        QVERIFY(!card->ItemValue(DocumentKindOf(type).verifierKey()).isEmpty());
        // After the audit only the take-back is offered; Sign and Modify go.
        QVERIFY(enabledKeys(card).contains(QStringLiteral("CancelSign")));
        QVERIFY(!enabledKeys(card).contains(QStringLiteral("Sign")));
        QVERIFY(!enabledKeys(card).contains(QStringLiteral("Modify")));
        checkLedgerBalances(db());

        click(card, "CancelSign");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(ledgerRows(type, number), 0);
        // Taking back the audit sets the verifier to NULL, not to an empty string.
        QVERIFY(db().Scalar(verifierSql).isNull());
        QVERIFY(enabledKeys(card).contains(QStringLiteral("Sign")));
    }

    // What another user did meanwhile is read again under the row lock.
    void auditRefusals_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        QTest::newRow("deleted") << "DELETE FROM PurBillVouch" << kVanished;
        QTest::newRow("audited") << "UPDATE PurBillVouch SET cPBVVerifier = '李四'"
                                 << QStringLiteral("该单据已经被其他人审核，不能再次审核。");
        // An empty statement means lock instead of change; the expected text names the holder and
        // the locked action.
        QTest::newRow("locked") << "" << kBusy + QStringLiteral("（李四：修改）");
    }
    void auditRefusals()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        addPurInvoice(QStringLiteral("F001"), 1);
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QStringLiteral("F001"));
        // A second engine context acts as another session on the same database.
        EngineContext other = SessionEngineContext();
        // Locks invoice 1 for change under another user's name, so the card's own lock attempt
        // finds it held.
        if (meanwhile.isEmpty())
            QVERIFY(LockVouchID(other, QStringLiteral("01"), QStringLiteral("修改"), QStringLiteral("李四"),
                                GetStationName(), QStringLiteral("1")));
        else
            db().Execute(meanwhile);

        click(card, "Sign");
        QCOMPARE(shown(), QStringList{message + QStringLiteral(" (64)")});
        QCOMPARE(ledgerRows(QStringLiteral("01"), QStringLiteral("F001")), 0);
        // The foreign lock survives the refusal and is released here so cleanup finds no lock
        // rows.
        if (meanwhile.isEmpty()) {
            QCOMPARE(lockRows(), 1);
            UnLockVouchID(other, QStringLiteral("01"), QStringLiteral("1"));
        } else {
            // The refusal shows the document as it is now.
            QVERIFY(!enabledKeys(card).contains(QStringLiteral("Sign")));
            db().Execute(QStringLiteral("DELETE FROM PurBillVouch"));
        }
    }

    // A document whose lines cannot be read is not called unbalanced: the
    // audit says the database failed, and leaves the document free.
    void auditOfUnreadableLinesSaysWhy()
    {
        // A receivable document R0 with no source; its line table is renamed away after the card
        // has loaded it.
        addApVouch(QStringLiteral("0001"), "100", {}, QStringLiteral("R0"));
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("R0"), true, QStringLiteral("0001"));
        QVERIFY(card && card->GetCardCode() == QStringLiteral("0001"));
        // With the line table renamed, reading the lines fails while the head has already been
        // shown.
        db().Execute(QStringLiteral("ALTER TABLE Ap_Vouchs RENAME TO Ap_Vouchs_away"));
        {
            // The guard renames the table back at the end of the inner block, before the checks
            // below and cleanup's balance check.
            const auto back = qScopeGuard([&] { db().Execute(QStringLiteral("ALTER TABLE Ap_Vouchs_away RENAME TO Ap_Vouchs")); });
            click(card, "Sign");
        }
        // Exactly one message, the database-failure text; the joined messages are the failure
        // output when it is not.
        QVERIFY2(shown().size() == 1 && shown().constFirst().startsWith(QStringLiteral("数据库操作失败")),
                 qPrintable(shown().join(u'|')));
        // The failed audit released its lock and wrote no ledger row.
        QCOMPARE(lockRows(), 0);
        QCOMPARE(ledgerRows(QStringLiteral("R0"), QStringLiteral("0001")), 0);
    }

    void unauditOfADocumentWithAVoucherIsRefused()
    {
        addApVouch(QStringLiteral("0000000002"), "80");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000002"));
        click(card, "Sign");
        // A voucher id on the ledger row marks the posting as taken into a voucher, which blocks
        // the take-back.
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'PZ1'"));
        click(card, "CancelSign");
        QCOMPARE(shown(), QStringList{QStringLiteral("该单据已经制凭证，不能弃审。 (64)")});
        QCOMPARE(ledgerRows(QStringLiteral("P0"), QStringLiteral("0000000002")), 1);
        // Cleared so the take-back can remove the posting and cleanup sees a balanced ledger.
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = NULL"));
        click(card, "CancelSign");
        QCOMPARE(ledgerRows(QStringLiteral("P0"), QStringLiteral("0000000002")), 0);
    }

    // Without the right to take back an audit the card names the right, as
    // every other refused function does.
    void unauditWithoutTheRightNamesIt()
    {
        addApVouch(QStringLiteral("0000000003"), "90");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000003"));
        click(card, "Sign");
        // AP0807 is the right the take-back checks; it is granted again right after the click,
        // before any comparison can fail, so later tests keep it.
        m_account.setRight(QStringLiteral("AP0807"), false);
        click(card, "CancelSign");
        m_account.setRight(QStringLiteral("AP0807"), true);
        QCOMPARE(shown(), QStringList{QStringLiteral("您没有执行[取消操作]的权利！ (48)")});
        QCOMPARE(ledgerRows(QStringLiteral("P0"), QStringLiteral("0000000003")), 1);
        click(card, "CancelSign");
        QCOMPARE(ledgerRows(QStringLiteral("P0"), QStringLiteral("0000000003")), 0);
    }

    void generatedDocumentsAreNotChangedOrDeleted_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("modify");
        QTest::addColumn<QString>("remove");
        // Each row gives the source written to cCoVouchType and the refusals expected; an empty
        // modify text means the change is allowed.
        QTest::newRow("note transfer") << "50" << "票据转出生成的应付单不能修改！" << "票据转出生成的应付单不能删除！";
        QTest::newRow("expenses") << "ZZ" << "" << "代垫费用生成的应付单不能删除！";
    }
    void generatedDocumentsAreNotChangedOrDeleted()
    {
        QFETCH(QString, source);
        QFETCH(QString, modify);
        QFETCH(QString, remove);
        addApVouch(QStringLiteral("0000000003"), "50", source);
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000003"));
        // The delete is refused before any lock is taken.
        click(card, "Delete");
        QCOMPARE(shown(), QStringList{remove + QStringLiteral(" (64)")});
        QCOMPARE(lockRows(), 0);
        // Clears the delete refusal so the next comparison sees only what Modify says.
        ModalSeam::reset();
        click(card, "Modify");
        if (modify.isEmpty()) {
            // EditState 1 is a change of a stored document, 2 a new one, 0 showing; this allowed
            // change keeps its lock until cleanup cancels it.
            QCOMPARE(card->EditState(), 1);
            QCOMPARE(lockRows(), 1);
            // Expenses paid on behalf: only the subject may change.
            QVERIFY(card->ItemEnabled(QStringLiteral("cCodeT")));
            QVERIFY(!card->ItemEnabled(QStringLiteral("cDigestT")));
            QVERIFY(!card->ItemEnabled(QStringLiteral("dVouchDateT")));
        } else {
            QCOMPARE(shown(), QStringList{modify + QStringLiteral(" (64)")});
            QCOMPARE(card->EditState(), 0);
            QCOMPARE(lockRows(), 0);
        }
    }

    void deleteAsksAndTakesLinesWithTheHead()
    {
        addApVouch(QStringLiteral("0000000004"), "60");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000004"));
        // No to the delete question leaves head and line in place.
        ModalSeam::queueAnswer(ModalSeam::No);
        click(card, "Delete");
        QCOMPARE(shown(), QStringList{QStringLiteral("单据删除后不能恢复，是否继续？ (36)")});
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs")).toInt(), 1);

        ModalSeam::queueAnswer(ModalSeam::Yes);
        click(card, "Delete");
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs")).toInt(), 0);
        QVERIFY(!card->hasDocuments());
        // After the delete the card holds no document and shows the buttons of an empty card.
        QVERIFY(card->GetCardCode().isEmpty());
        QCOMPARE(enabledButtons(card), QStringLiteral("Add First Previous Next Last Update Help Quit"));
    }

    // The card's session is cleared by another clerk's beat while it holds a
    // document for a change; the other clerk takes the lock and audits the
    // document; the card's session beats again. Its save of 500.00 is
    // refused and the card keeps what was typed.
    void lockLostWhileTheCardHeldTheDocument_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::newRow("document change") << "P0" << "0000000011";
        QTest::newRow("invoice change") << "01" << "F011";
    }
    void lockLostWhileTheCardHeldTheDocument()
    {
        QFETCH(QString, type);
        QFETCH(QString, number);
        // Both a document and an invoice exist in each row; the row chooses which one the card
        // holds.
        addApVouch(u"0000000011"_s, "1000");
        db().Execute(u"UPDATE Ap_Vouch SET cCode = '2202'"_s);
        addPurInvoice(u"F011"_s, 11);
        // as a saved invoice has it
        db().Execute(u"UPDATE PurBillVouchs SET iTaxRate = 13"_s);
        db().Execute(u"UPDATE PurBillVouch SET cDepCode = 'D1'"_s);
        OtherClerk other(m_account);
        // Another clerk clears the card's windows session, locks the document, posts it and
        // unlocks it, then the card's session beats again; by then the card no longer holds the
        // lock it took on Modify.
        const auto overtake = [&] {
            other.clearWindowsSession();
            EngineContext &b = other.ctx();
            const QVariant id = GetVouchAutoID(b, type, number);
            QVERIFY(LockVouchID(b, type, u"审核"_s, u"李四"_s, u"other"_s, id));
            // The posting must return a non-empty result for the overtake to have happened.
            QVERIFY(!(type == u"P0"_s ? PostApVouch(b, type, number, false) : PostInvoice(b, type, number, true)).isEmpty());
            UnLockVouchID(b, type, id);
            other.windowsBeatAgain();
        };
        frmVouchLr *card = frmVouchLr::OpenVouchCard(type, true, number);
        // Ledger rows before the other clerk's audit, to show later that it added some.
        const int ledger = ledgerRows(type, number);
        click(card, "Modify");
        QCOMPARE(card->EditState(), 1);
        if (type == u"P0"_s) {
            keys(card, "iAmount_fT", u"500"_s);
            // The line gets the same 500 as the head; the invoice row changes only the memo.
            keyCell(card, 1, "iAmount_fB", u"500"_s);
        } else {
            keys(card, "cPBVMemoT", u"改价"_s);
        }
        // Closes any open cell so its text is in the document before the value is read.
        dropOpenCell(card);
        const QString typedKey = type == u"P0"_s ? u"iAmount_fT"_s : u"cPBVMemoT"_s;
        const QString typed = card->ItemValue(typedKey);
        overtake();
        const QStringList tables{u"Ap_Vouch"_s, u"Ap_Vouchs"_s, u"PurBillVouch"_s, u"PurBillVouchs"_s, u"Ap_Detail"_s};
        // Snapshot of the tables a save could touch, taken after the overtake, so the refused save
        // can be shown to have written nothing.
        const QStringList before = tableSnapshot(db(), tables);
        // F6 saves.
        QTest::keyClick(card, Qt::Key_F6);
        QCOMPARE(shown(), QStringList{kLockLostText + u" (64)"_s});
        QCOMPARE(card->EditState(), 1);
        QCOMPARE(card->ItemValue(typedKey), typed);
        QCOMPARE(tableSnapshot(db(), tables), before);
        QVERIFY(ledgerRows(type, number) > ledger);
        // The document still exists for the card's session, so the refusal is about the lost lock,
        // not a vanished row.
        QVERIFY(ListedVouchExists(SessionEngineContext(), type, number));
    }

    // Two healthy clerks on one document of each kind, both sides: the card
    // shows it (1,000.00) with its counterparty; the other clerk changes it
    // to 800.00 and saves. 修改 shows the document as it now stands and
    // says so once; the card's save, of a typed memo, keeps 800.00.
    void changeStartsFromTheDocumentAsStored_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("amountKey");   // the shown amount: a header field, or the first line's cell
        QTest::addColumn<QString>("memoKey");
        QTest::addColumn<QString>("storedSql");   // the stored amount and memo
        QTest::newRow("AP P0") << "AP" << "P0" << "iAmount_fT" << "cDigestT"
                               << "SELECT iAmount_f, cDigest FROM Ap_Vouch";
        QTest::newRow("AP 01") << "AP" << "01" << "iOriSumB" << "cPBVMemoT"
                               << "SELECT l.iOriSum, h.cPBVMemo FROM PurBillVouch h JOIN PurBillVouchs l ON l.PBVID = h.PBVID";
        QTest::newRow("AR R0") << "AR" << "R0" << "iAmount_fT" << "cDigestT"
                               << "SELECT iAmount_f, cDigest FROM Ap_Vouch";
        QTest::newRow("AR 26") << "AR" << "26" << "iSumB" << "cMemoT"
                               << "SELECT l.iSum, h.cMemo FROM SaleBillVouch h JOIN SaleBillVouchs l ON l.SBVID = h.SBVID";
    }
    void changeStartsFromTheDocumentAsStored()
    {
        QFETCH(QString, side);
        QFETCH(QString, type);
        QFETCH(QString, amountKey);
        QFETCH(QString, memoKey);
        QFETCH(QString, storedSql);
        const auto restore = sharedDocumentOf(side, type);
        const auto shownAmount = [&](frmVouchLr *card) {
            return m(amountKey.endsWith(u'B') ? card->voucher().ItemValue(amountKey, 1) : card->ItemValue(amountKey));
        };
        frmVouchLr *card = frmVouchLr::OpenVouchCard(type, true, kStoredNumber);
        QCOMPARE(shownAmount(card), m("1000"));
        const QString counterparty = type == u"01"_s ? u"cVenAbbName_1T"_s : u"cCusAbbNameT"_s;
        QCOMPARE(card->ItemValue(counterparty), u"甲"_s);
        {
            // The other clerk's scope ends before Modify, so its lock is gone and only its saved
            // change remains.
            OtherClerk other(m_account, side);
            StoredDocumentCard b(other.ctx(), type);
            QVERIFY(b.hold());
            // The amount becomes 800 under the other clerk's hold; a failed save reports the other
            // context's messages.
            b.retype("800");
            QVERIFY2(b.save(), qPrintable(takeMessageTexts(other.ctx()).join(u'|')));
            b.letGo();
        }

        click(card, "Modify");
        // The changed-since text appears on Modify; the same list after the save proves the save
        // added no second message.
        const QStringList told{HeldDocument::changedSinceShownText() + u" (64)"_s};
        QCOMPARE(shown(), told);
        QCOMPARE(card->EditState(), 1);
        QCOMPARE(shownAmount(card), m("800"));
        QCOMPARE(card->ItemValue(counterparty), u"甲"_s);
        keys(card, qPrintable(memoKey), u"改摘要"_s);
        QTest::keyClick(card, Qt::Key_F6);
        QCOMPARE(shown(), told);
        QCOMPARE(card->EditState(), 0);
        // The stored figure stays the other clerk's 800 with the memo the card typed; figures come
        // back with four decimals.
        QCOMPARE(db().OpenRecordset(storedSql)->GetString(u"|"_s), u"800.0000|改摘要"_s);
    }

    // An audit approves the document as the clerk saw it: one another
    // clerk changed since is refused and shown as it now stands; audited
    // then, its ledger takes the other clerk's 800.00.
    void auditOfADocumentChangedSinceShown()
    {
        const auto restore = sharedDocumentOf(u"AP"_s, u"P0"_s);
        frmVouchLr *card = frmVouchLr::OpenVouchCard(u"P0"_s, true, kStoredNumber);
        {
            OtherClerk other(m_account);
            StoredDocumentCard b(other.ctx(), u"P0"_s);
            QVERIFY(b.hold());
            b.retype("800");
            QVERIFY2(b.save(), qPrintable(takeMessageTexts(other.ctx()).join(u'|')));
            b.letGo();
        }
        QString shownWhileTold;
        // The callback runs while the message is up and records what the card shows then: already
        // the reloaded 800.00.
        ModalSeam::queueAnswer(ModalSeam::Ok, [&] { shownWhileTold = card->ItemValue(u"iAmount_fT"_s); });
        click(card, "Sign");
        // changedSinceShownText takes the action's name to word the refusal.
        QCOMPARE(shown(), QStringList{HeldDocument::changedSinceShownText(u"审核"_s) + u" (64)"_s});
        QCOMPARE(shownWhileTold, u"800.00"_s);
        QCOMPARE(ledgerRows(u"P0"_s, kStoredNumber), 0);
        QCOMPARE(lockRows(), 0);
        // Cleared so the second audit's empty list is checked alone.
        ModalSeam::reset();
        click(card, "Sign");
        QCOMPARE(shown(), QStringList());
        // The posting carries the other clerk's 800 in local currency.
        QCOMPARE(db().OpenRecordset(u"SELECT iCAmount FROM Ap_Detail WHERE cCoVouchID = ?"_s, {kStoredNumber})
                     ->GetString(u"|"_s),
                 u"800.0000"_s);
    }

    // The delete question waits with no lock held: another clerk changes
    // and saves, or audits, the shown document meanwhile. The answer is
    // refused, in the words of what happened, and the card shows the
    // document as it now stands.
    void deleteQuestionHoldsNoLock_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("refusal");
        // The changed refusal comes from the card's held-document texts; the audited one is a
        // fixed text.
        const QString changed = CardHeldTexts().changed;
        const QString audited = u"该单据已经审核，不能删除！"_s;
        QTest::newRow("AP P0 changed") << "AP" << "P0" << "changed" << changed;
        QTest::newRow("AP 01 changed") << "AP" << "01" << "changed" << changed;
        QTest::newRow("AR 26 changed") << "AR" << "26" << "changed" << changed;
        // Only this row audits meanwhile, through PostApVouch.
        QTest::newRow("AP P0 audited") << "AP" << "P0" << "audited" << audited;
    }
    void deleteQuestionHoldsNoLock()
    {
        QFETCH(QString, side);
        QFETCH(QString, type);
        QFETCH(QString, meanwhile);
        QFETCH(QString, refusal);
        const auto restore = sharedDocumentOf(side, type);
        frmVouchLr *card = frmVouchLr::OpenVouchCard(type, true, kStoredNumber);
        OtherClerk other(m_account, side);
        const QStringList tables{u"Ap_Vouch"_s, u"Ap_Vouchs"_s, u"PurBillVouch"_s, u"PurBillVouchs"_s,
                                 u"SaleBillVouch"_s, u"SaleBillVouchs"_s, u"Ap_Detail"_s};
        QStringList afterOther;
        // The Yes answer's callback runs while the delete question is shown and the card holds no
        // lock, so the other clerk can hold, change or audit, and let go before the card sees the
        // answer.
        ModalSeam::queueAnswer(ModalSeam::Yes, [&] {
            StoredDocumentCard b(other.ctx(), type);
            QVERIFY(b.hold(meanwhile == u"audited"_s ? u"审核"_s : u"修改"_s));
            if (meanwhile == u"audited"_s) {
                QVERIFY(!PostApVouch(other.ctx(), type, kStoredNumber, false).isEmpty());
            } else {
                b.retype("800");
                QVERIFY2(b.save(), qPrintable(takeMessageTexts(other.ctx()).join(u'|')));
            }
            b.letGo();
            // Taken after the other clerk let go: the refused delete has to leave the tables
            // exactly like this.
            afterOther = tableSnapshot(db(), tables);
        });
        click(card, "Delete");
        QCOMPARE(shown(), (QStringList{u"单据删除后不能恢复，是否继续？ (36)"_s, refusal + u" (64)"_s}));
        // Non-empty proves the callback ran.
        QVERIFY(!afterOther.isEmpty());
        QCOMPARE(tableSnapshot(db(), tables), afterOther);
        QCOMPARE(lockRows(), 0);
        // shown as it now stands
        QCOMPARE(card->GetCardCode(), kStoredNumber);
        // The verifier field is filled only in the audited row, showing the card reloaded the
        // document.
        QCOMPARE(card->ItemValue(DocumentKindOf(type).verifierKey()).isEmpty(), meanwhile != u"audited"_s);
    }

    // An invoice typed into a month that another clerk closes before the
    // save: the save is refused in the card's words for a date in a closed
    // month, the card keeps everything typed, nothing is written; the date
    // typed again is refused at once.
    void invoiceIntoAMonthClosedMeanwhile()
    {
        // An empty number opens a new invoice, EditState 2.
        frmVouchLr *card = frmVouchLr::OpenVouchCard(u"01"_s, true, QString());
        keys(card, "cPBVCodeT", u"F012"_s);
        keys(card, "dPBVDateT", u"2026-02-10"_s);
        keys(card, "cVenAbbName_1T", u"V01"_s);
        keyCell(card, 1, "cInvCodeB", u"I1"_s);
        keyCell(card, 1, "iPBVQuantityB", u"2"_s);
        keyCell(card, 1, "iOriCostB", u"50"_s);
        dropOpenCell(card);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        // Closes the payables months up to period 2, so 2026-02-10 falls into a closed month; the
        // guard reopens them when the test leaves, also after a failed check.
        db().Execute(u"UPDATE GL_mend SET bFlag_AP = 1 WHERE iPeriod <= 2"_s);
        const auto reopen = qScopeGuard([&] { db().Execute(u"UPDATE GL_mend SET bFlag_AP = 0 WHERE iPeriod <= 2"_s); });
        QTest::keyClick(card, Qt::Key_F6);
        QCOMPARE(shown(), QStringList{kDateInClosedMonthText + u" (64)"_s});
        QCOMPARE(card->EditState(), 2);
        QCOMPARE(card->ItemValue(u"dPBVDateT"_s), u"2026-02-10"_s);
        QCOMPARE(card->ItemValue(u"cPBVCodeT"_s), u"F012"_s);
        // 2 at 50 is 100 plus 13 percent tax, 113.00, still on the card.
        QCOMPARE(card->voucher().ItemValue(u"iOriSumB"_s, 1), u"113.00"_s);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM PurBillVouch"_s).toInt(), 0);
        ModalSeam::reset();
        // The same closed month typed again is refused by the field check at once, without a save.
        keys(card, "dPBVDateT", u"2026-02-11"_s, false);
        QCOMPARE(shown(), QStringList{kDateInClosedMonthText + u" (64)"_s});
    }

    void closingDuringAChangeAsks()
    {
        addApVouch(QStringLiteral("0000000005"), "70");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000005"));
        click(card, "Modify");
        QCOMPARE(lockRows(), 1);
        // gbExitOK is set true before each close attempt; a close the user stops sets it false.
        gbExitOK = true;
        // Cancel to the save question keeps the card open and its lock held.
        ModalSeam::queueAnswer(ModalSeam::Cancel);
        QVERIFY(!card->close());
        QVERIFY(!gbExitOK);
        QCOMPARE(lockRows(), 1);
        QCOMPARE(shown(), QStringList{QStringLiteral("保存单据修改吗？ (35)")});
        gbExitOK = true;
        // No closes the card without saving and releases the lock.
        ModalSeam::queueAnswer(ModalSeam::No);
        QVERIFY(card->close());
        QCOMPARE(lockRows(), 0);
    }

    // The type selection opens a blank card of the chosen type and direction.
    void typeSelectionOpensANewCard_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("dir");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        // kind and dir are combo indexes; direction index 0 is blue, so dir 0 expects bDirection
        // true.
        QTest::newRow("purchase invoice") << 0 << 0 << "01" << "专用发票";
        QTest::newRow("red payable") << 1 << 1 << "P0" << "其他应付单(负)";
    }
    void typeSelectionOpensANewCard()
    {
        QFETCH(int, kind);
        QFETCH(int, dir);
        QFETCH(QString, type);
        QFETCH(QString, title);
        frmTypeSel dialog;
        // Fills the kinds the document list offers: two with purchasing not started.
        dialog.fillForVouchList();
        QCOMPARE(dialog.CboVouchName->count(), 2);
        dialog.CboVouchName->setCurrentIndex(kind);
        dialog.CboDir->setCurrentIndex(dir);
        // Confirming opens a new card as a top-level window, found through openCard.
        dialog.cmdSure->click();
        frmVouchLr *card = openCard();
        QVERIFY(card);
        QCOMPARE(card->cTypeCode, type);
        QCOMPARE(card->bDirection, dir == 0);
        QCOMPARE(card->EditState(), 2);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("TitleText"))->text(), title);
        // New cards take the business date, 2026-03-15 in this account.
        QCOMPARE(card->ItemValue(DocumentKindOf(type).dateKey()), QStringLiteral("2026-03-15"));
        QCOMPARE(card->ItemValue(QStringLiteral("cExch_NameT")), QStringLiteral("人民币"));
        // The rate field has a different key on the invoice and on the other documents.
        QCOMPARE(card->ItemValue(type == QLatin1String("01") ? QStringLiteral("cExchRateT") : QStringLiteral("iExchRateT")),
                 QStringLiteral("1"));
        QCOMPARE(enabledButtons(card), QStringLiteral("Save Cancel AddLine DelLine Help Quit"));
        // F5 acts only through an enabled Add.
        QTest::keyClick(card, Qt::Key_F5);
        // Add is disabled on a new card, so F5 leaves it as it is.
        QCOMPARE(card->EditState(), 2);
        click(card, "Cancel");
        QCOMPARE(card->EditState(), 0);
        // After Cancel the empty card offers Add first, and F5 now starts a new document.
        QVERIFY(enabledButtons(card).startsWith(QStringLiteral("Add ")));
        QTest::keyClick(card, Qt::Key_F5);
        QCOMPARE(card->EditState(), 2);
    }

    // A new purchase invoice typed into the card by keys: the vendor by its
    // code, two lines by quantity and price; saved with F6, then audited.
    void enterSaveAndAuditAPurchaseInvoice()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QString());
        // The maker defaults to the session user.
        QCOMPARE(card->ItemValue(QStringLiteral("cPBVMakerT")), gSession.cUserName);
        keys(card, "cPBVCodeT", QStringLiteral("F100"));
        keys(card, "cVenAbbName_1T", QStringLiteral("V01"));
        // The vendor's abbreviation, code, default department and payment terms.
        QCOMPARE(card->control().Field(QStringLiteral("cVenAbbName_1T"))->text(), QStringLiteral("甲"));
        QCOMPARE(card->ItemValue(QStringLiteral("cUnitCodeT")), QStringLiteral("V01"));
        QCOMPARE(card->ItemValue(QStringLiteral("cDepNameT")), QStringLiteral("采购部"));
        QCOMPARE(card->ItemValue(QStringLiteral("cPayNameT")), QStringLiteral("月结30天"));
        keyCell(card, 1, "cInvCodeB", QStringLiteral("I1"));
        // The inventory's tax rate comes into the header and the line.
        QCOMPARE(card->ItemValue(QStringLiteral("iPBVTaxRateT")), QStringLiteral("13"));
        keyCell(card, 1, "iPBVQuantityB", QStringLiteral("10"));
        keyCell(card, 1, "iOriCostB", QStringLiteral("4500"));
        keyCell(card, 2, "cInvCodeB", QStringLiteral("I1"));
        keyCell(card, 2, "iPBVQuantityB", QStringLiteral("2"));
        keyCell(card, 2, "iOriCostB", QStringLiteral("100"));
        QCOMPARE(shown(), QStringList());
        SuperGrid *grid = card->control().Lines();
        auto cell = [&](int row, const char *key) {
            return grid->TextMatrix(row, card->voucher().ItemDefs(QLatin1String(key)).v_col);
        };
        QCOMPARE(cell(1, "iOriMoneyB"), QStringLiteral("45,000.00"));
        QCOMPARE(cell(1, "iOriTaxPriceB"), QStringLiteral("5,850.00"));
        QCOMPARE(cell(1, "iOriSumB"), QStringLiteral("50,850.00"));
        QCOMPARE(cell(2, "iOriSumB"), QStringLiteral("226.00"));
        // The last grid row holds the totals: 50,850 + 226 = 51,076.00 and tax 5,850 + 26 =
        // 5,876.00.
        const int totals = grid->Rows() - 1;
        QCOMPARE(cell(totals, "iOriSumB"), QStringLiteral("51,076.00"));
        QCOMPARE(cell(totals, "iOriTaxPriceB"), QStringLiteral("5,876.00"));
        QCOMPARE(cell(totals, "iTaxPriceB"), QStringLiteral("5,876.00"));
        // With QELMAR_GRAB_DIR set a picture of the typed card is saved there.
        if (!qEnvironmentVariableIsEmpty("QELMAR_GRAB_DIR"))
            card->grab().save(qEnvironmentVariable("QELMAR_GRAB_DIR") + QStringLiteral("/purchase-typed.png"));
        // F6 sent to whatever has the focus, cell editor or grid, saves from where the cursor
        // stands.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QCOMPARE(shown(), QStringList());
        QCOMPARE(card->EditState(), 0);
        // Local figures equal the original ones at rate 1.
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT iPBVQuantity, iOriMoney, iOriTaxPrice, iOriSum, iMoney,"
                                                   " iTaxPrice, iSum FROM PurBillVouchs ORDER BY ID"))
                     ->GetString(u"|"_s),
                 QStringLiteral("10|45000.0000|5850.0000|50850.0000|45000.0000|5850.0000|50850.0000\n"
                                "2|200.0000|26.0000|226.0000|200.0000|26.0000|226.0000"));
        QCOMPARE(card->GetCardCode(), QStringLiteral("F100"));

        click(card, "Sign");
        QCOMPARE(shown(), QStringList());
        // The audit posts the total, 51,076, in both currencies, summed over the invoice's ledger
        // rows.
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT SUM(iCAmount_f) AS iCAmount_f, SUM(iCAmount) AS iCAmount"
                                                   " FROM Ap_Detail WHERE cCoVouchType = '01' AND cCoVouchID = 'F100'"))
                     ->GetString(u"|"_s),
                 QStringLiteral("51076.0000|51076.0000"));
    }

    // Typed figures that contradict each other are refused with their cell;
    // a field check refuses letters in an amount and an impossible date.
    void fieldChecksOfAnInvoice_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("shownRate");
        QTest::addColumn<QString>("message");
        // Typed rates show rounded to whole numbers, 16.5 to 16 and 17.5 to 18; a negative rate is
        // refused with its message.
        QTest::newRow("16.5") << "16.5" << "16" << "";
        QTest::newRow("17.5") << "17.5" << "18" << "";
        QTest::newRow("-3") << "-3" << "" << "税率不能为负数，请重新输入。 (64)";
    }
    void fieldChecksOfAnInvoice()
    {
        QFETCH(QString, rate);
        QFETCH(QString, shownRate);
        QFETCH(QString, message);
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QString());
        keyCell(card, 1, "cInvCodeB", QStringLiteral("I1"));
        keyCell(card, 1, "iPBVQuantityB", QStringLiteral("10"));
        keyCell(card, 1, "iOriCostB", QStringLiteral("100"));
        keyCell(card, 1, "iTaxRateB", rate);
        QCOMPARE(shown().join(u'|'), message);
        if (message.isEmpty()) {
            QCOMPARE(card->voucher().ItemValue(QStringLiteral("iTaxRateB"), 1), shownRate);
            // Expected tax: money 10 × 100 = 1000 times the shown rate over 100, to two decimals;
            // for 16 that is 160.
            const Money tax = Money::fromString(QStringLiteral("1000")).multipliedBy(shownRate.toDouble() / 100, 2);
            QCOMPARE(Money::fromString(card->voucher().ItemValue(QStringLiteral("iOriTaxPriceB"), 1)), tax);
        } else {
            // The refused cell keeps its editor open; Esc drops the typed rate.
            QCOMPARE(card->control().Lines()->EditState(), 1);   // the cell stays open
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
    }

    // A refused date stays in its field as typed, selected, the cursor
    // there, to be typed again as the message asks; the document keeps its
    // date.
    void refusedDateStaysTyped_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("invalid") << "01" << "2026-13-45" << "该日期不合法，请重新输入日期。";
        QTest::newRow("closed month") << "P0" << "2026-02-11" << kDateInClosedMonthText;
        QTest::newRow("after the business date") << "01" << "2026-03-20" << "单据日期不能大于当前业务日期，请重新输入日期。";
    }
    void refusedDateStaysTyped()
    {
        QFETCH(QString, type);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // The closed months are set for every row; only the closed-month row types a date in one.
        db().Execute(u"UPDATE GL_mend SET bFlag_AP = 1 WHERE iPeriod <= 2"_s);
        const auto reopen = qScopeGuard([&] { db().Execute(u"UPDATE GL_mend SET bFlag_AP = 0 WHERE iPeriod <= 2"_s); });
        frmVouchLr *card = frmVouchLr::OpenVouchCard(type, true, QString());
        const QString key = DocumentKindOf(type).dateKey();
        // accepted false: a refused date keeps the focus, so leaving is not asserted.
        keys(card, qPrintable(key), typed, false);
        QCOMPARE(shown(), QStringList{message + u" (64)"_s});
        KdEdit *field = card->control().Field(key);
        QCOMPARE(field->text(), typed);
        QCOMPARE(field->selectedText(), typed);
        QCOMPARE(QApplication::focusWidget(), field);
        // The document keeps the business date while the field shows the refused text.
        QCOMPARE(card->ItemValue(key), u"2026-03-15"_s);
        // Cancel asks about the typed card; Yes lets it drop the new document.
        ModalSeam::queueAnswer(ModalSeam::Yes);
        click(card, "Cancel");
    }

    void fieldRefusals()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QString());
        // The date goes first, since the vendor's seal date is compared with the invoice date.
        keys(card, "dPBVDateT", QStringLiteral("2026-03-10"));
        // A vendor sealed on the invoice's date keeps the field as it was.
        keys(card, "cVenAbbName_1T", QStringLiteral("V02"), false);
        QCOMPARE(shown(), QStringList{QStringLiteral("该供应商已封存，不能使用。 (64)")});
        // The refused vendor leaves the vendor code empty.
        QCOMPARE(card->ItemValue(QStringLiteral("cUnitCodeT")), QString());
        ModalSeam::reset();
        // An inventory the archive lacks, in the invoice card's own words.
        keyCell(card, 1, "cInvCodeB", QStringLiteral("X9"));
        QCOMPARE(shown(), QStringList{QStringLiteral("该存货不合法，请重新输入。 (48)")});
        // Esc drops the refused cell so the next typing starts afresh.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ModalSeam::reset();
        keyCell(card, 1, "cInvCodeB", QStringLiteral("I1"));
        keyCell(card, 1, "iPBVQuantityB", QStringLiteral("4"));
        keyCell(card, 1, "iOriCostB", QStringLiteral("3650"));
        // Letters in an amount are refused; after Esc the line keeps 4 × 3,650 = 14,600.00.
        keyCell(card, 1, "iOriMoneyB", QStringLiteral("45a0.x"));
        QCOMPARE(shown(), QStringList{QStringLiteral("请输入数字！ (64)")});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("iOriMoneyB"), 1), QStringLiteral("14,600.00"));
        // A changed quantity recomputes the amount from the price.
        keyCell(card, 1, "iPBVQuantityB", QStringLiteral("5"));
        // 5 × 3,650 = 18,250.00.
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("iOriMoneyB"), 1), QStringLiteral("18,250.00"));
    }

    // An other payable document in dollars: its local amounts are its
    // amounts at the rate in the card, the document and the ledger.
    void enterAndSaveAPayableDocument()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QString());
        // The vendor is typed by its code into the counterparty field; cDwCodeT shows the code
        // taken.
        keys(card, "cCusAbbNameT", QStringLiteral("V01"));
        QCOMPARE(card->ItemValue(QStringLiteral("cDwCodeT")), QStringLiteral("V01"));
        // A control subject kept in dollars brings its currency and the day's rate.
        keys(card, "cCodeT", QStringLiteral("2203"));
        QCOMPARE(card->ItemValue(QStringLiteral("cExch_NameT")), QStringLiteral("美元"));
        // The currency comes from the subject and is then locked.
        QVERIFY(!card->ItemEnabled(QStringLiteral("cExch_NameT")));
        QCOMPARE(card->ItemValue(QStringLiteral("iExchRateT")), QStringLiteral("6.5"));
        keys(card, "iAmount_fT", QStringLiteral("1000"));
        // 1,000 dollars at 6.5 give 6,500.00 local.
        QCOMPARE(card->ItemValue(QStringLiteral("iAmountT")), QStringLiteral("6,500.00"));
        // A new line is prefilled with what is still open against the header.
        keyCell(card, 1, "cCodeB", QStringLiteral("1405"));
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("cDirectionB"), 1), QStringLiteral("借"));
        // The open remainder of the head, 6,500, prefills the new line on the debit side.
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("iAmountB"), 1), QStringLiteral("6,500.00"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QCOMPARE(shown(), QStringList());
        QCOMPARE(card->EditState(), 0);
        const QString number = card->GetCardCode();
        QVERIFY(!number.isEmpty());
        KdRecordsetPtr rs = db().OpenRecordset(QStringLiteral("SELECT * FROM Ap_Vouch"));
        QCOMPARE(rs->RecordCount(), 1);
        // cLink is P0 followed by the saved number, as addApVouch builds it.
        QCOMPARE(rs->Text("cLink"), QStringLiteral("P0") + number);
        QCOMPARE(rs->Amount("iAmount_f"), Money::fromString(QStringLiteral("1000")));
        QCOMPARE(rs->Amount("iAmount"), Money::fromString(QStringLiteral("6500")));
        // The open balance starts at the local amount.
        QCOMPARE(rs->Amount("iRAmount"), Money::fromString(QStringLiteral("6500")));
        if (!qEnvironmentVariableIsEmpty("QELMAR_GRAB_DIR"))
            card->grab().save(qEnvironmentVariable("QELMAR_GRAB_DIR") + QStringLiteral("/payable.png"));

        // Changed before the audit, its local amount and open balance follow.
        click(card, "Modify");
        QCOMPARE(lockRows(), 1);
        // A grouped 1,100 is taken; at 6.5 it gives the 7,150 local the stored head shows below.
        keys(card, "iAmount_fT", QStringLiteral("1,100"));
        keyCell(card, 1, "iAmount_fB", QStringLiteral("7150"));
        click(card, "Save");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(lockRows(), 0);
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT iAmount_f, iAmount, iRAmount_f, iRAmount FROM Ap_Vouch"))
                     ->GetString(u"|"_s),
                 QStringLiteral("1100.0000|7150.0000|1100.0000|7150.0000"));
        click(card, "Sign");
        QCOMPARE(shown(), QStringList());
        // The audit posts the changed figures, not those of the first save.
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT iCAmount_f, iCAmount FROM Ap_Detail WHERE cCoVouchType = 'P0'"))
                     ->GetString(u"|"_s),
                 QStringLiteral("1100.0000|7150.0000"));
    }

    // The number the card proposed is taken by another clerk before the
    // save: the document is saved under the next one, and the clerk, who may
    // have noted the first, is told.
    void proposalTakenMeanwhileIsTold()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QString());
        keys(card, "cCusAbbNameT", QStringLiteral("V01"));
        keys(card, "cCodeT", QStringLiteral("2202"));
        keys(card, "iAmount_fT", QStringLiteral("100"));
        keyCell(card, 1, "cCodeB", QStringLiteral("1405"));
        // The number the card proposes before saving.
        const QString proposed = card->ItemValue(QStringLiteral("cVouchIDT"));
        QVERIFY(!proposed.isEmpty());
        // A document saved under the proposed number takes it before the card's save.
        addApVouch(proposed, "50");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QCOMPARE(card->EditState(), 0);
        const QString saved = card->GetCardCode();
        // The save moves to another number and tells both in one message.
        QVERIFY(saved != proposed);
        QCOMPARE(shown(), QStringList{QStringLiteral("单据号“%1”已被他人使用，本单据已保存为“%2”。 (64)").arg(proposed, saved)});
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cVouchID = ?"), {saved}).toInt(), 1);
    }

    // A vendor code typed into 供应商编号 and saved from the field at once
    // is taken with its name: the save never asks for the vendor it has.
    void typedVendorCodeTakenBySave()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QString());
        keys(card, "iAmount_fT", QStringLiteral("100"));
        KdEdit *field = card->control().Field(QStringLiteral("cDwCodeT"));
        QVERIFY(field && !field->Locked());
        QApplication::setActiveWindow(card);
        field->setFocus();
        // The code is typed without leaving the field, so its check has not run when F6 arrives.
        QTest::keyClicks(field, QStringLiteral("V01"));
        QTest::keyClick(field, Qt::Key_F6);
        // The save takes the typed code and fills the name instead of asking for a vendor.
        QVERIFY2(!shown().contains(QStringLiteral("请输入供应商！ (48)")), qPrintable(shown().join(u'|')));
        QCOMPARE(card->ItemValue(QStringLiteral("cDwCodeT")), QStringLiteral("V01"));
        QCOMPARE(card->control().Field(QStringLiteral("cCusAbbNameT"))->text(), QStringLiteral("甲"));
        ModalSeam::reset();
        // No to the save question lets the close drop the typed document.
        ModalSeam::queueAnswer(ModalSeam::No);
        card->close();
    }

    // A new card nobody typed into closes without asking; one typed into asks.
    void leavingAnUntouchedNewCard()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QString());
        QCOMPARE(card->EditState(), 2);
        // An untouched new card closes at once.
        QVERIFY(card->close());
        QCOMPARE(shown(), QStringList());

        card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QString());
        // One typed field is enough for the close to ask.
        keys(card, "iAmount_fT", QStringLiteral("100"));
        ModalSeam::queueAnswer(ModalSeam::No);
        QVERIFY(card->close());
        QCOMPARE(shown(), QStringList{QStringLiteral("保存单据修改吗？ (35)")});
    }

    // A changed document takes a typed number where its numbering rule lets
    // the user type, lines and all; one another document holds is refused and
    // the change stays open; under the automatic rule the number stays locked.
    void numberOnModify()
    {
        addApVouch(QStringLiteral("0000000007"), "90");
        addApVouch(QStringLiteral("0000000009"), "40");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000007"));
        click(card, "Modify");
        // 0000000009 belongs to another document, so the save is refused and the change stays
        // open.
        keys(card, "cVouchIDT", QStringLiteral("0000000009"));
        click(card, "Save");
        QCOMPARE(shown(), QStringList{QStringLiteral("单据号“0000000009”已经使用。 (48)")});
        QCOMPARE(card->EditState(), 1);
        ModalSeam::reset();
        // A free number of any form is taken; the join shows the line followed its head to QT-07,
        // each head with its one line.
        keys(card, "cVouchIDT", QStringLiteral("QT-07"));
        click(card, "Save");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(card->GetCardCode(), QStringLiteral("QT-07"));
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT h.cVouchID, COUNT(l.cLink) FROM Ap_Vouch h"
                                                   " LEFT JOIN Ap_Vouchs l ON l.cLink = h.cLink"
                                                   " GROUP BY h.cVouchID ORDER BY h.cVouchID"))
                     ->GetString(u"|"_s),
                 QStringLiteral("0000000009|1\nQT-07|1"));

        // A numbering rule for P0 locks the number field on the next change; the rule is deleted
        // after Cancel.
        db().Execute(QStringLiteral("INSERT INTO NumberRule (cCardNum, iNumMode) VALUES ('P0', 3)"));
        click(card, "Modify");
        QVERIFY(card->control().Field(QStringLiteral("cVouchIDT"))->Locked());
        QCOMPARE(card->GetCardCode(), QStringLiteral("QT-07"));
        click(card, "Cancel");
        db().Execute(QStringLiteral("DELETE FROM NumberRule"));
    }

    // An audited document copied is a new, unaudited one with its own number.
    void copyOfAnAuditedDocument()
    {
        addApVouch(QStringLiteral("0000000007"), "90");
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET cCode = '2202'"));
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000007"));
        click(card, "Sign");
        QVERIFY(enabledKeys(card).contains(QStringLiteral("Copy")));
        click(card, "Copy");
        QCOMPARE(card->EditState(), 2);
        // The copy drops the verifier and the number; its open balance equals its amount.
        QVERIFY(card->ItemValue(QStringLiteral("cCheckManT")).isEmpty());
        QVERIFY(card->ItemValue(QStringLiteral("cVouchIDT")).isEmpty());
        QCOMPARE(card->ItemValue(QStringLiteral("iRAmountT")), card->ItemValue(QStringLiteral("iAmountT")));
        // The line direction is set directly, past the field checks, so the copy can be saved.
        card->voucher().SetItemValue(QStringLiteral("cDirectionB"), 1, QStringLiteral("借"));
        click(card, "Save");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cCheckMan IS NULL")).toInt(), 1);
        QVERIFY(card->GetCardCode() != QLatin1String("0000000007"));
        QVERIFY(enabledKeys(card).contains(QStringLiteral("Sign")));
        QVERIFY(!enabledKeys(card).contains(QStringLiteral("CancelSign")));
        // Reopens the original and takes back its audit, removing its ledger row before the test
        // ends.
        frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000007"))->ButtonClick(QStringLiteral("CancelSign"));
    }

    // Once voucher making is there, an audit offers the voucher of its posting.
    void auditOffersTheVoucher()
    {
        QStringList made;
        // The maker records each call's two arguments; while it is set the audit asks whether to
        // make a voucher.
        VoucherMaking::setMaker([&](const QString &procStyle, const QString &cancelNo) { made << procStyle + u' ' + cancelNo; });
        addApVouch(QStringLiteral("0000000008"), "40");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000008"));
        ModalSeam::queueAnswer(ModalSeam::Yes);
        click(card, "Sign");
        // Removed right after the audit so later clicks, the take-back included, see no maker.
        VoucherMaking::setMaker({});
        QCOMPARE(shown(), QStringList{QStringLiteral("是否生成凭证？ (36)")});
        // The maker gets the type and JZ followed by the document's cLink: JZ + P0 + 0000000008.
        QCOMPARE(made, QStringList{QStringLiteral("P0 JZP00000000008")});
        click(card, "CancelSign");
    }

    // A refusal of the checks shows its text, saves nothing and keeps the edit.
    // A field whose check reads the database, typed while the database
    // fails: the user is told the database failed, never that the field is
    // wrong; and the save of a card typed in full says the same.
    void aFailingDatabaseIsNoRefusal_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("line");   // 0 for a header field
        QTest::addColumn<QString>("text");
        QTest::newRow("invoice date") << "01" << "dPBVDateT" << 0 << "2026-03-10";
        QTest::newRow("invoice vendor") << "01" << "cVenAbbName_1T" << 0 << "V01";
        QTest::newRow("invoice department") << "01" << "cDepNameT" << 0 << "D1";
        QTest::newRow("invoice currency") << "01" << "cExch_NameT" << 0 << "美元";
        QTest::newRow("invoice payment terms") << "01" << "cPayNameT" << 0 << "01";
        QTest::newRow("invoice inventory") << "01" << "cInvCodeB" << 1 << "I1";
        QTest::newRow("document vendor") << "P0" << "cCusAbbNameT" << 0 << "V01";
        QTest::newRow("document subject") << "P0" << "cCodeT" << 0 << "2203";
        QTest::newRow("document line subject") << "P0" << "cCodeB" << 1 << "5601";
        QTest::newRow("document item") << "P0" << "cItemNameB" << 1 << "I2";
        // Rows with an empty key save the typed card instead of typing one field.
        QTest::newRow("invoice saved") << "01" << "" << 0 << "";
        QTest::newRow("document saved") << "P0" << "" << 0 << "";
    }
    void aFailingDatabaseIsNoRefusal()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(int, line);
        QFETCH(QString, text);
        frmVouchLr *card = frmVouchLr::OpenVouchCard(type, true, QString());
        // Each card is first filled with a working database, so only the later step meets the
        // failures.
        if (type == u"01"_s) {
            keys(card, "cPBVCodeT", u"F1"_s);
            keys(card, "cVenAbbName_1T", u"V01"_s);
            keyCell(card, 1, "cInvCodeB", u"I1"_s);
            keyCell(card, 1, "iPBVQuantityB", u"2"_s);
            keyCell(card, 1, "iOriCostB", u"50"_s);
        } else {
            keys(card, "cCusAbbNameT", u"V01"_s);
            keys(card, "cCodeT", u"2202"_s);
            keys(card, "iAmount_fT", u"100"_s);
            keyCell(card, 1, "cCodeB", u"5601"_s);
            keyCell(card, 1, "cItemNameB", u"I1"_s);
        }
        QCOMPARE(shown(), QStringList());
        // Closes any open cell before the failures start.
        dropOpenCell(card);
        {
            // Statements fail while this object lives; processEvents inside its scope lets checks
            // that run once the focus moves meet the failure too.
            KdFailingStatements failing;
            if (key.isEmpty())
                click(card, "Save");
            else if (line == 0)
                keys(card, qPrintable(key), text, false);
            else
                keyCell(card, line, qPrintable(key), text);
            QCoreApplication::processEvents();
        }
        // a field whose check reads only the number's preview is taken without a word
        const QStringList told = shown();
        // A save has to say something; a field may stay silent.
        QVERIFY2(!key.isEmpty() || !told.isEmpty(), "the failure went untold");
        for (const QString &message : told)
            QVERIFY2(message.startsWith(u"数据库连接已断开"_s), qPrintable(told.join(u'|')));
        // Neither a failed check nor a failed save ends the new document.
        QCOMPARE(card->EditState(), 2);
        dropOpenCell(card);
    }

    void refusedSaveKeepsTheEdit()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QString());
        // A save without an invoice number is refused before anything is written.
        click(card, "Save");
        QCOMPARE(shown(), QStringList{QStringLiteral("请输入发票号！ (64)")});
        QCOMPARE(card->EditState(), 2);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch")).toInt(), 0);
    }

    // Into the lines by keys alone: one Enter takes a cell and goes on to
    // the next one that may be typed, passing locked and computed cells.
    void linesByKeysOnly()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QString());
        SuperGrid *grid = card->control().Lines();
        QApplication::setActiveWindow(card);
        // Enter passes over the locked rate of the local currency, and from
        // the header's last open field into the lines.
        card->control().Field(QStringLiteral("cExch_NameT"))->setFocus();
        // Enter from the currency passes the locked rate and lands on the tax rate.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), card->control().Field(QStringLiteral("iPBVTaxRateT")));
        card->control().Field(QStringLiteral("cPBVMemoT"))->setFocus();
        // Enter from the memo, the header's last open field, goes into the grid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), grid);
        auto type = [](const QString &text) {
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        // Inventory, quantity and price, each taken by Enter: 10 at 100 gives 1,130.00 with 13
        // percent tax.
        type(QStringLiteral("I1"));
        type(QStringLiteral("10"));
        type(QStringLiteral("100"));
        QCOMPARE(shown(), QStringList());
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("iOriSumB"), 1), QStringLiteral("1,130.00"));
        // After the price the cursor stands on the computed amount.
        QCOMPARE(grid->Col(), card->voucher().ItemDefs(QStringLiteral("iOriMoneyB")).v_col);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // the amount as computed
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // the tax as computed
        // The amount with tax is computed on a special invoice: next is the rate.
        QCOMPARE(grid->Col(), card->voucher().ItemDefs(QStringLiteral("iTaxRateB")).v_col);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The line's last typed cell leads to the next line's first.
        QCOMPARE(grid->Row(), 2);
        QCOMPARE(grid->Col(), card->voucher().ItemDefs(QStringLiteral("cInvCodeB")).v_col);

        // Dropping what was typed asks first.
        ModalSeam::queueAnswer(ModalSeam::No);
        click(card, "Cancel");
        QCOMPARE(card->EditState(), 2);
        // No keeps the new document and its one line.
        QCOMPARE(card->voucher().RowCount(), 1);
    }

    // A purchase invoice by keys alone. Tab reaches every cell of a line the
    // clerk types, the rate last, and goes on to the next line, also when a
    // check's message box took the window's activation meanwhile. A refused
    // tax stays open on what was typed, the line unchanged; Esc drops it and
    // leaves the card open. Ctrl+I puts the focus into the new line. Esc on
    // the card asks before the invoice is dropped.
    void invoiceByKeysAlone()
    {
        using namespace RoadKeys;
        QPointer<frmVouchLr> card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QString());
        // activate makes the card the active window so press and type reach its focused widget.
        QVERIFY(activate(card));
        const Voucher &control = card->control();
        SuperGrid *grid = control.Lines();
        control.Field(QStringLiteral("cPBVMemoT"))->setFocus();
        press(Qt::Key_Tab);
        QVERIFY(atCell(control, 1, "cInvCodeB"));
        type(QStringLiteral("I1"));
        press(Qt::Key_Tab);
        QVERIFY(atCell(control, 1, "iPBVQuantityB"));
        // A message box takes the activation while the quantity is checked;
        // the card has it back before the cell's editor is gone.
        QWidget box;
        const int quantity = card->voucher().ItemIndex(QStringLiteral("iPBVQuantityB"));
        // The plain QWidget box plays a message box; both lambdas use it as context, so they are
        // disconnected when it is destroyed at the end of the function. When the quantity cell is
        // checked, the activation moves to the box.
        connect(&card->control(), &Voucher::CellCheck, &box, [&](int index) {
            if (index == quantity)
                QApplication::setActiveWindow(&box);
        });
        // When the editor closes while the box is active, the card is made active again.
        connect(grid, &SuperGrid::EditStateChange, &box, [&](bool editing) {
            if (!editing && QApplication::activeWindow() == &box)
                QApplication::setActiveWindow(card);
        });
        type(QStringLiteral("10"));
        press(Qt::Key_Tab);
        QVERIFY(atCell(control, 1, "iOriCostB"));
        type(QStringLiteral("5000"));
        press(Qt::Key_Tab);
        QVERIFY(atCell(control, 1, "iOriMoneyB"));
        press(Qt::Key_Tab);
        QVERIFY(atCell(control, 1, "iOriTaxPriceB"));
        type(QStringLiteral("6000"));
        press(Qt::Key_Tab);
        // Tax of 6,000 on 10 × 5,000 = 50,000 is refused; the line keeps 6,500 and 56,500.
        QCOMPARE(shown(), QStringList{QStringLiteral("税额调整幅度太大，请重新输入。 (64)")});
        auto *editor = qobject_cast<QLineEdit *>(grid->Editor());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("6000"));
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("iOriTaxPriceB"), 1), QStringLiteral("6,500.00"));
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("iOriSumB"), 1), QStringLiteral("56,500.00"));
        // Esc drops only the open cell; the card stays visible.
        press(Qt::Key_Escape);
        QVERIFY(card && card->isVisible());
        QCOMPARE(grid->EditState(), 0);
        QCOMPARE(grid->TextMatrix(1, grid->Col()), QStringLiteral("6,500.00"));
        press(Qt::Key_Tab);
        QVERIFY(atCell(control, 1, "iTaxRateB"));
        press(Qt::Key_Tab);
        QVERIFY(atCell(control, 2, "cInvCodeB"));

        // Ctrl+I from line 1: what is typed next is the new line's.
        press(Qt::Key_Up);
        QVERIFY(atCell(control, 1, "cInvCodeB"));
        press(Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(card->voucher().RowCount(), 2);
        QVERIFY(atCell(control, 2, "cInvCodeB"));
        type(QStringLiteral("I2"));
        press(Qt::Key_Return);
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("cInvCodeB"), 1), QStringLiteral("I1"));
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("cInvCodeB"), 2), QStringLiteral("I2"));

        ModalSeam::reset();
        // Cancel to the question on Esc keeps the card; No then closes it unsaved.
        ModalSeam::queueAnswer(ModalSeam::Cancel);
        press(Qt::Key_Escape);
        QCOMPARE(shown(), QStringList{QStringLiteral("保存单据修改吗？ (35)")});
        QVERIFY(card && card->isVisible());
        ModalSeam::queueAnswer(ModalSeam::No);
        press(Qt::Key_Escape);
        QVERIFY(!card || !card->isVisible());
        // Nothing was saved.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch")).toInt(), 0);
    }

    // On a 1,280-pixel screen an invoice of large figures shows every line
    // column whole, the quantity grouped as the amounts beside it, also
    // while it is changed and after an edit. The quantity is edited without
    // its separators, and a grouped one pasted is taken as its number.
    void linesShowWholeWithGroupedQuantities()
    {
        // A long specification and a unit widen the line columns; they are cleared at the end.
        db().Execute(QStringLiteral("UPDATE Inventory SET cInvStd = 'Y2-132M-4 7.5kW', cInvM_Unit = '台'"
                                    " WHERE cInvCode = 'I1'"));
        addPurInvoice(QStringLiteral("F007"), 7);
        // Both lines of F007 become 1,000 at 2,600: 2,600,000 money, 338,000 tax, 2,938,000 total.
        db().Execute(QStringLiteral("UPDATE PurBillVouchs SET iPBVQuantity = 1000, iOriCost = ?, iOriMoney = ?,"
                                    " iOriTaxPrice = ?, iOriSum = ?, iCost = ?, iMoney = ?, iTaxPrice = ?, iSum = ?"),
                     {mv("2600"), mv("2600000"), mv("338000"), mv("2938000"), mv("2600"), mv("2600000"),
                      mv("338000"), mv("2938000")});
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QStringLiteral("F007"));
        SuperGrid *grid = card->control().Lines();
        const int quantity = card->voucher().ItemDefs(QStringLiteral("iPBVQuantityB")).v_col;
        QCOMPARE(grid->TextMatrix(1, quantity), QStringLiteral("1,000.00"));
        // The totals row adds both quantities, 2,000.00, grouped like the amounts.
        QCOMPARE(grid->TextMatrix(grid->Rows() - 1, quantity), QStringLiteral("2,000.00"));
        QList<int> columns;
        // Columns of width zero are hidden and left out of the check.
        for (int col = 1; col < grid->Cols(); ++col) {
            if (grid->ColWidth(col) > 0)
                columns << col;
        }
        // QTRY_COMPARE waits for the layout to settle; no column may lie beyond the view, no cell
        // text be cut, and the card has to fit the screen's available width.
        const auto showsWhole = [&] {
            QTRY_COMPARE(columnsBeyondView(*grid, columns), QList<int>());
            QCOMPARE(cutCells(*grid), QStringList());
            QVERIFY(card->frameGeometry().right() <= card->screen()->availableGeometry().right());
        };
        showsWhole();
        click(card, "Modify");
        showsWhole();

        // The edit's wider figures come into view.
        card->resize(800, card->height());
        // The card was narrowed to 800 just above, so the edit's figures have to be scrolled into
        // view.
        QApplication::setActiveWindow(card);
        grid->setFocus();
        grid->SetRow(1);
        grid->SetCol(quantity);
        // F2 opens the cell; the editor shows the quantity without separators, selected.
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(grid->Editor());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("1000.00"));
        QCOMPARE(editor->selectedText(), editor->text());
        // A grouped paste replaces the selection and is taken as 1500.
        QApplication::clipboard()->setText(QStringLiteral("1,500.00"));   // pasted as copied from elsewhere
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("1,500.00"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(shown(), QStringList());
        QCOMPARE(grid->TextMatrix(1, quantity), QStringLiteral("1,500.00"));
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("iPBVQuantityB"), 1), QStringLiteral("1500.00"));
        // 1,500 at 2,600 gives 3,900,000.00.
        QCOMPARE(grid->TextMatrix(1, card->voucher().ItemDefs(QStringLiteral("iOriMoneyB")).v_col),
                 QStringLiteral("3,900,000.00"));
        showsWhole();
        db().Execute(QStringLiteral("UPDATE Inventory SET cInvStd = NULL, cInvM_Unit = NULL WHERE cInvCode = 'I1'"));
    }

    // A stored document and its copy: the copy's local amount and open
    // balance follow its own figures when it is saved.
    void copiedDocumentAgrees()
    {
        addApVouch(QStringLiteral("0000000008"), "90");
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET cCode = '2202'"));
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000008"));
        click(card, "Copy");
        // Values set directly skip the field checks; head and line both become 120 on the debit
        // side.
        card->voucher().SetItemValue(QStringLiteral("iAmount_fT"), QStringLiteral("120"));
        card->voucher().SetItemValue(QStringLiteral("iAmount_fB"), 1, QStringLiteral("120"));
        card->voucher().SetItemValue(QStringLiteral("cDirectionB"), 1, QStringLiteral("借"));
        click(card, "Save");
        QCOMPARE(shown(), QStringList());
        // The copy's local amount and open balances follow its 120 at rate 1.
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT iAmount, iRAmount_f, iRAmount FROM Ap_Vouch"
                                                   " WHERE cVouchID <> '0000000008'"))
                     ->GetString(u"|"_s),
                 QStringLiteral("120.0000|120.0000|120.0000"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT SUM(iAmount) AS iAmount FROM Ap_Vouchs WHERE cLink <> 'P00000000008'"))
                     .value<Money>(),
                 Money::fromString(QStringLiteral("120")));
    }

    // A rate of 0 on the header becomes 1 with the message.
    void headerRateZero()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QString());
        keys(card, "cCodeT", QStringLiteral("2203"));
        keys(card, "iAmount_fT", QStringLiteral("100"));
        // The rate field is enabled by hand so a rate can be typed.
        card->voucher().SetItemEnabled(QStringLiteral("iExchRateT"), true);
        keys(card, "iExchRateT", QStringLiteral("0"));
        QCOMPARE(shown(), QStringList{QStringLiteral("汇率必须大于零，请重新输入。 (64)")});
        // Zero becomes 1, so the head's 100 gives 100.00 local.
        QCOMPARE(card->ItemValue(QStringLiteral("iExchRateT")), QStringLiteral("1"));
        QCOMPARE(card->ItemValue(QStringLiteral("iAmountT")), QStringLiteral("100.00"));
    }

    // A stored document shows the item class and the item's name that its
    // line subjects give; the first line on a controlled subject is found.
    void refreshShowsItemsOfSubjects()
    {
        addApVouch(QStringLiteral("0000000009"), "90");
        db().Execute(QStringLiteral("UPDATE Ap_Vouchs SET cCode = '5601', cItemCode = 'I1'"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount_f, iAmount)"
                                    " VALUES ('P00000000009', 0, '2202', '美元', 6.5, 0, 0)"));
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000009"));
        // The item class comes from subject 5601's cass_item, the name from inventory I1.
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("cItem_ClassB"), 1), QStringLiteral("ch"));
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("cItemNameB"), 1), QStringLiteral("钢材"));
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("iExchRateB"), 2), QStringLiteral("6.5"));
        QCOMPARE(card->FindCtrlSubjLine(), 2);
    }

    // F2 opens a field's reference: the choice is checked as if typed.
    // Several inventories chosen on the last line spread over new lines;
    // the subject dialog refuses a payable control subject on a line.
    // On the receivables side a sales invoice's customer shows the customer's
    // credit when the option asks for it, and only then.
    void salesInvoiceShowsTheCustomersCredit()
    {
        // Restores the side and the option when the function is left, also after a check returned
        // early.
        struct Restore
        {
            QString side = gSession.cFlag;
            bool fit = gAccPara.bFitSettleSht;
            ~Restore()
            {
                gSession.cFlag = side;
                gAccPara.bFitSettleSht = fit;
            }
        } restore;
        db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName, iCusCreLine) VALUES"
                                    " ('C01', '丙公司', '丙', 5000)"));
        gSession.cFlag = QStringLiteral("AR");
        // Once with the option set, once without; only the first expects the customer dialog.
        for (bool fit : {true, false}) {
            gAccPara.bFitSettleSht = fit;
            ModalSeam::reset();
            frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("26"), true, QString());
            QVERIFY(card);
            QString title, customer, creditLine;
            // The handler reads the customer dialog's title, code and credit line, then accepts
            // it.
            if (fit)
                ModalSeam::queueDialog([&](QDialog &dialog) {
                title = dialog.windowTitle();
                customer = qobject_cast<frmKh *>(&dialog)->cCusCode;
                creditLine = qobject_cast<frmKh *>(&dialog)->txtCreLine->Text();
                return int(QDialog::Accepted);
            });
            keys(card, "cCusAbbNameT", QStringLiteral("C01"));
            QCOMPARE(card->ItemValue(QStringLiteral("cCusCodeT")), QStringLiteral("C01"));
            QCOMPARE(ModalSeam::shownDialogs().size(), fit ? 1 : 0);
            if (fit)
                QCOMPARE(QStringList({title, customer, creditLine}),
                         (QStringList{QStringLiteral("丙"), QStringLiteral("C01"), QStringLiteral("5,000.00")}));
            ModalSeam::queueAnswer(ModalSeam::No);
            click(card, "Cancel");
            // Deleted here since the loop opens a new card each time.
            delete card;
        }
        db().Execute(QStringLiteral("DELETE FROM Customer"));
    }

    void referencesFillTheirFields()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QString());
        KdEdit *vendor = card->control().Field(QStringLiteral("cVenAbbName_1T"));
        QApplication::setActiveWindow(card);
        vendor->setFocus();
        // The vendor reference is answered with OK on its first row, V01.
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
            return dialog.result();
        });
        QTest::keyClick(vendor, Qt::Key_F2);
        QCOMPARE(card->ItemValue(QStringLiteral("cUnitCodeT")), QStringLiteral("V01"));
        QCOMPARE(vendor->text(), QStringLiteral("甲"));

        SuperGrid *grid = card->control().Lines();
        grid->setFocus();
        grid->SetRow(1);
        grid->SetCol(card->voucher().ItemDefs(QStringLiteral("cInvCodeB")).v_col);
        QTest::keyClick(grid, Qt::Key_F2);   // opens the cell
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QPushButton *>(QStringLiteral("cmdAll"))->click();
            dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
            return dialog.result();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(shown(), QStringList());
        QCOMPARE(card->voucher().RowCount(), 2);
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("cInvCodeB"), 1), QStringLiteral("I1"));
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("cInvCodeB"), 2), QStringLiteral("I2"));
        QCOMPARE(card->voucher().ItemValue(QStringLiteral("cInvNameB"), 2), QStringLiteral("铜材"));
        ModalSeam::queueAnswer(ModalSeam::Yes);
        click(card, "Cancel");
        ModalSeam::reset();

        frmVouchLr *other = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QString());
        grid = other->control().Lines();
        QApplication::setActiveWindow(other);
        grid->setFocus();
        grid->SetRow(1);
        grid->SetCol(other->voucher().ItemDefs(QStringLiteral("cCodeB")).v_col);
        QTest::keyClick(grid, Qt::Key_F2);
        // pick queues a handler that searches for the code and takes it with Return, then presses
        // F2 in the focused cell.
        auto pick = [](const char *code) {
            ModalSeam::queueDialog([code](QDialog &dialog) {
                auto *ref = static_cast<KdSubjRef *>(&dialog);
                QTest::keyClicks(ref->Search(), QLatin1String(code));
                QTest::keyClick(ref->Search(), Qt::Key_Return);
                return dialog.result();
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        };
        // 2202 is a payable control subject and refused on a line; 1405 is then taken.
        pick("2202");
        QCOMPARE(shown(), QStringList{QStringLiteral("此处不能输入应付控制科目，请重新输入。 (64)")});
        pick("1405");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(other->voucher().ItemValue(QStringLiteral("cCodeB"), 1), QStringLiteral("1405"));
    }

    // A self-defined field offers the values kept for it under
    // "<caption>参照"; Enter takes the current one.
    void selfDefinedFieldPicksFromItsValues()
    {
        // Adds a self-defined field cDefine1T captioned 产地 to the ApVouch template.
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchTemplateItem (cTemplate, iSection, cKey, cField, cCaption, iType,"
                                    " iWidth, iOrder, bCanModify, bVisible, bMustInput, iStyle)"
                                    " VALUES ('ApVouch', 0, 'cDefine1T', 'cDefine1', '产地', 0, 20, 999, 1, 1, 0, 1)"));
        // Two values kept for the field.
        db().Execute(QStringLiteral("INSERT INTO UserDefine (cID, cValue) VALUES ('01', '北京'), ('01', '上海')"));
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QString());
        KdEdit *field = card->control().Field(QStringLiteral("cDefine1T"));
        QVERIFY(field);
        QApplication::setActiveWindow(card);
        field->setFocus();
        QString title;
        ModalSeam::queueDialog([&title](QDialog &dialog) {
            title = dialog.windowTitle();
            auto *list = dialog.findChild<QListWidget *>(QStringLiteral("List1"));
            const QList<QListWidgetItem *> shanghai = list->findItems(QStringLiteral("上海"), Qt::MatchExactly);
            // 上海 is made current only when exactly the two values are listed, so a wrong list
            // fails the comparison below.
            if (list->count() == 2 && shanghai.size() == 1)
                list->setCurrentItem(shanghai.first());
            QTest::keyClick(list, Qt::Key_Return);
            return dialog.result();
        });
        QTest::keyClick(field, Qt::Key_F2);
        // Template row and values are removed before the comparisons so a failed check leaves no
        // rows behind.
        db().Execute(QStringLiteral("DELETE FROM Ap_VouchTemplateItem WHERE cKey = 'cDefine1T'"));
        db().Execute(QStringLiteral("DELETE FROM UserDefine"));
        QCOMPARE(title, QStringLiteral("产地参照"));
        QCOMPARE(field->text(), QStringLiteral("上海"));
    }

    // The settlement form's call of the subject dialog: start text in,
    // the chosen code out through the same component.
    void subjectDialogSecondProtocol()
    {
        KdSubjRef dialog;
        dialog.SetLogin(&db());
        // Viewpara1 is the start text put into the search; Return takes the first match.
        ZzRefResult result;
        result.Viewpara1 = QStringLiteral("14");
        dialog.PutResult(result);
        ModalSeam::queueDialog([&](QDialog &) {
            QTest::keyClick(dialog.Search(), Qt::Key_Return);
            return dialog.result();
        });
        dialog.Show();
        dialog.GetResult(result);
        QVERIFY(result.Isreturn);
        // Of the subjects initTestCase inserts, only 1405 begins with 14.
        QCOMPARE(result.Viewreturn1, QStringLiteral("1405"));

        // Cancelled, nothing is chosen.
        ModalSeam::queueDialog([](QDialog &) { return int(QDialog::Rejected); });
        dialog.Show();
        dialog.GetResult(result);
        QVERIFY(!result.Isreturn && !result.bChosen);
    }

    void typeSelectionKinds()
    {
        frmTypeSel dialog;
        // With purchasing started only the other payable document remains, type P0, blue.
        gSession.bPUStarted = true;
        dialog.fillForVouchList();
        QCOMPARE(dialog.CboVouchName->count(), 1);
        QCOMPARE(dialog.CboVouchName->currentText(), QStringLiteral("应付单"));
        QCOMPARE(dialog.typeCode(), QStringLiteral("P0"));
        QVERIFY(dialog.direction());

        // The prepayment kind of the opening list: its type sets the direction.
        frmTypeSel::OpeningChoice chosen;
        // fillForBeginList takes a callback that receives the choice; no card is opened.
        dialog.fillForBeginList([&](const frmTypeSel::OpeningChoice &c) { chosen = c; });
        // Index 2 is the prepayment kind; its type 49 fixes the direction and disables the
        // direction box.
        dialog.CboVouchName->setCurrentIndex(2);
        QCOMPARE(dialog.CboVouchName->currentText(), QStringLiteral("预付款"));
        QCOMPARE(dialog.typeCode(), QStringLiteral("49"));
        QCOMPARE(dialog.CboDir->currentText(), QStringLiteral("正向"));
        QVERIFY(!dialog.CboDir->isEnabled());
        dialog.CboVouchType->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's
        // choice would.
        emit dialog.CboVouchType->activated(0);
        QCOMPARE(dialog.typeCode(), QStringLiteral("48"));
        QCOMPARE(dialog.CboDir->currentText(), QStringLiteral("负向"));
        dialog.cmdSure->click();
        // Type 48 comes out red, with direction 借 and bDirection false.
        QCOMPARE(chosen.cTypeCode, QStringLiteral("48"));
        QCOMPARE(chosen.cVouchDir, QStringLiteral("借"));
        QCOMPARE(chosen.CVouch, QStringLiteral("预付款"));
        QVERIFY(!chosen.bDirection);
        QVERIFY(!openCard());
    }

    void typeSelectionWithoutTypesRefuses()
    {
        // Removing P0 leaves the list empty with purchasing started; the row is put back at the
        // end.
        db().Execute(QStringLiteral("DELETE FROM Ap_VouchType WHERE cTypeCode = 'P0'"));
        gSession.bPUStarted = true;
        frmTypeSel dialog;
        dialog.fillForVouchList();
        dialog.cmdSure->click();
        QCOMPARE(shown(), QStringList{QStringLiteral("单据类型未设置！ (16)")});
        QVERIFY(!openCard());
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag)"
                                    " VALUES ('P0', '其他应付单', '2', 'P')"));
    }
};

// Runs the tests on a 1280 by 1024 screen, the width linesShowWholeWithGroupedQuantities counts
// on.
QELMAR_TEST_MAIN_ON_SCREEN(TestVouchCard, 1280, 1024)
#include "tst_db_vouchcard.moc"
