#include "../host/hostaccount.h"
#include "../ledger/ledgerinvariant.h"
#include "../common/testmoney.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "common/vouchlocks.h"
#include "documents/documentkinds.h"
#include "documentsui/frmtypesel.h"
#include "documentsui/frmvouchlr.h"
#include "documentsui/makevouchernow.h"
#include "host/clsproductfacade.h"
#include "host/windowregistry.h"
#include "platform/modalseam.h"
#include "kit/money.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/controls/voucher.h"
#include "kit/vouchermodel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>

namespace {

const QString kVanished = QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。");
const QString kBusy = QStringLiteral("该单据正在被其他人操作，请稍候再试。");

// Messages shown, each with its style.
QStringList shown()
{
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << QStringLiteral("%1 (%2)").arg(m.text).arg(m.style);
    return texts;
}

QStringList enabledKeys(frmVouchLr *card);

QString enabledButtons(frmVouchLr *card)
{
    return enabledKeys(card).join(QLatin1Char(' '));
}

QStringList enabledKeys(frmVouchLr *card)
{
    QStringList keys;
    for (QAction *action : card->findChild<QToolBar *>(QStringLiteral("Toolbar1"))->actions()) {
        if (!action->isSeparator() && action->isVisible() && action->isEnabled())
            keys << action->objectName();
    }
    return keys;
}

void click(frmVouchLr *card, const char *key)
{
    card->findChild<QToolBar *>(QStringLiteral("Toolbar1"))
        ->findChild<QAction *>(QLatin1String(key), Qt::FindDirectChildrenOnly)
        ->trigger();
}

// Types into a header field of the card and leaves it (Chinese text comes
// as an input method sends it, without key events).
void type(frmVouchLr *card, const char *key, const QString &text)
{
    KdEdit *field = card->control().Field(QLatin1String(key));
    QVERIFY2(field && !field->Locked(), key);
    QApplication::setActiveWindow(card);
    field->setFocus();
    field->selectAll();
    field->insert(text);
    QCOMPARE(card->control().EndCellEdit(), 2);
}

// Types into a cell of the card's lines and takes it with Enter.
void typeCell(frmVouchLr *card, int line, const char *key, const QString &text)
{
    SuperGrid *grid = card->control().Lines();
    QApplication::setActiveWindow(card);
    grid->setFocus();
    grid->SetRow(line);
    grid->SetCol(card->voucher().ItemDefs(QLatin1String(key)).v_col);
    QTest::keyClicks(grid, text);
    QTest::keyClick(grid, Qt::Key_Return);
}

frmVouchLr *openCard()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmVouchLr") && w->isVisible())
            return static_cast<frmVouchLr *>(w);
    }
    return nullptr;
}

} // namespace

// The document card and the type selection on a logged-in session: what
// they show, and audit and un-audit through the posting engine.
class TestVouchCard : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }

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

    void addApVouch(const QString &id, const char *amount, const QString &source = {})
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag, cDigest, cOperator, bStartFlag, cCoVouchType)"
                                    " VALUES (?, 'P0', ?, ?, 'V01', '人民币', 1, 0, ?, ?, 0, ?, ?, 0, 'AP', '运费',"
                                    " '张三', 0, ?)"),
                     {QStringLiteral("P0") + id, id, QDate(2026, 3, 12), mv(amount), mv(amount), mv(amount),
                      mv(amount), source});
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount_f,"
                                    " iAmount, cDwCode) VALUES (?, 1, '5501', '人民币', 1, ?, ?, 'V01')"),
                     {QStringLiteral("P0") + id, mv(amount), mv(amount)});
    }

    int ledgerRows(const QString &type, const QString &id)
    {
        return db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"), {type, id})
            .toInt();
    }

    int lockRows() { return db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"));
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName) VALUES ('I1', '钢材')"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bdept, bend) VALUES"
                                    " ('2202', '应付账款', 0, 1), ('1405', '库存商品', 0, 1)"));
    }

    void init()
    {
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "Ap_Vouch", "Ap_Vouchs", "LockVouch"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        gSession.bPUStarted = false;
        ModalSeam::reset();
        // The card's own behaviour, without the voucher offer the start-up registers.
        VoucherMaking::setMaker({});
    }

    void cleanup()
    {
        QList<QPointer<frmVouchLr>> cards;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *card = qobject_cast<frmVouchLr *>(w))
                cards << card;
        }
        for (const QPointer<frmVouchLr> &card : cards) {
            if (card) {
                card->ButtonClick(QStringLiteral("Cancel"));
                delete card.data();
            }
        }
        checkLedgerBalances(db());
        QCOMPARE(lockRows(), 0);
    }

    void cleanupTestCase() { m_facade.LogOff(); }

    void storedDocumentsShowTheirFieldsAndTheirButtons()
    {
        addPurInvoice(QStringLiteral("F001"), 1);
        addApVouch(QStringLiteral("0000000001"), "1234.5");
        frmVouchLr *invoice = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QStringLiteral("F001"));
        QCOMPARE(invoice->templateName(), QStringLiteral("ApPurZ"));
        QCOMPARE(invoice->findChild<QLabel *>(QStringLiteral("TitleText"))->text(), QStringLiteral("专用发票"));
        QCOMPARE(invoice->GetCardId(), QStringLiteral("1"));
        QCOMPARE(invoice->ItemValue(QStringLiteral("cExchRateT")), QStringLiteral("1"));
        QVERIFY(!invoice->ItemEnabled(QStringLiteral("cExchRateT")));
        QCOMPARE(enabledButtons(invoice), QStringLiteral("Print Add Modify Delete Sign First Previous Next Last Copy "
                                                         "Update Help Quit"));
        // Once purchasing is started the card only shows and audits its invoices.
        gSession.bPUStarted = true;
        click(invoice, "Update");
        QCOMPARE(enabledButtons(invoice), QStringLiteral("Print Sign First Previous Next Last Update Help Quit"));

        frmVouchLr *vouch = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000001"));
        QCOMPARE(vouch->templateName(), QStringLiteral("ApVouch"));
        QCOMPARE(vouch->ItemValue(QStringLiteral("iAmountT")), QStringLiteral("1,234.50"));
        QCOMPARE(vouch->ItemValue(QStringLiteral("cLinkT")), QStringLiteral("P00000000001"));
        // A blue card does not find the document as red.
        frmVouchLr *red = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), false, QStringLiteral("0000000001"));
        QVERIFY(!red->hasDocuments());
        QCOMPARE(red->findChild<QLabel *>(QStringLiteral("TitleText"))->text(), QStringLiteral("其他应付单(负)"));
        QCOMPARE(enabledButtons(red), QStringLiteral("Add First Previous Next Last Update Help Quit"));
        QVERIFY(shown().isEmpty());
    }

    // The document list knows the card and the type selection only by name.
    void openedByNameAsTheListDoes()
    {
        addApVouch(QStringLiteral("0000000009"), "20");
        QWidget *card = WindowRegistry::create(QStringLiteral("frmVouchLr"), nullptr);
        card->setProperty("cTypeCode", QStringLiteral("P0"));
        card->setProperty("cVouchNo", QStringLiteral("0000000009"));
        card->setProperty("bDirection", true);
        card->show();
        QCOMPARE(static_cast<frmVouchLr *>(card)->GetCardCode(), QStringLiteral("0000000009"));
        QVERIFY(enabledKeys(static_cast<frmVouchLr *>(card)).contains(QStringLiteral("Sign")));

        std::unique_ptr<QWidget> form(WindowRegistry::create(QStringLiteral("frmTypeSel"), nullptr));
        auto *dialog = qobject_cast<frmTypeSel *>(form.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->CboVouchName->count(), 2);
        QCOMPARE(dialog->typeCode(), QStringLiteral("01"));
        QVERIFY(shown().isEmpty());
    }

    void unknownTypeRefusesToLoad()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("49"), true, QStringLiteral("X"));
        QVERIFY(!card->loadOK());
        QCOMPARE(shown(), QStringList{QStringLiteral("数据初始化有错误，暂时不能不能执行该项功能。 (64)")});
        QTRY_VERIFY(!openCard());
    }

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
        addPurInvoice(QStringLiteral("F001"), 1);
        addApVouch(QStringLiteral("0000000001"), "300");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(type, true, number);

        click(card, "Sign");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(ledgerRows(type, number), rows);
        QCOMPARE(db().Scalar(verifierSql).toString(), gSession.cUserName);
        QVERIFY(!card->ItemValue(DocumentKindOf(type).verifierKey()).isEmpty());
        QVERIFY(enabledKeys(card).contains(QStringLiteral("CancelSign")));
        QVERIFY(!enabledKeys(card).contains(QStringLiteral("Sign")));
        QVERIFY(!enabledKeys(card).contains(QStringLiteral("Modify")));
        checkLedgerBalances(db());

        click(card, "CancelSign");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(ledgerRows(type, number), 0);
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
        QTest::newRow("locked") << "" << kBusy;
    }
    void auditRefusals()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        addPurInvoice(QStringLiteral("F001"), 1);
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QStringLiteral("F001"));
        EngineContext other = SessionEngineContext();
        if (meanwhile.isEmpty())
            QVERIFY(LockVouchID(other, QStringLiteral("01"), QStringLiteral("修改"), QStringLiteral("李四"),
                                GetStationName(), QStringLiteral("1")));
        else
            db().Execute(meanwhile);

        click(card, "Sign");
        QCOMPARE(shown(), QStringList{message + QStringLiteral(" (64)")});
        QCOMPARE(ledgerRows(QStringLiteral("01"), QStringLiteral("F001")), 0);
        if (meanwhile.isEmpty()) {
            QCOMPARE(lockRows(), 1);
            UnLockVouchID(other, QStringLiteral("01"), QStringLiteral("1"));
        } else {
            // The refusal shows the document as it is now.
            QVERIFY(!enabledKeys(card).contains(QStringLiteral("Sign")));
            db().Execute(QStringLiteral("DELETE FROM PurBillVouch"));
        }
    }

    void unauditOfADocumentWithAVoucherIsRefused()
    {
        addApVouch(QStringLiteral("0000000002"), "80");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000002"));
        click(card, "Sign");
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'PZ1'"));
        click(card, "CancelSign");
        QCOMPARE(shown(), QStringList{QStringLiteral("该单据已经制凭证，不能弃审。 (64)")});
        QCOMPARE(ledgerRows(QStringLiteral("P0"), QStringLiteral("0000000002")), 1);
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = NULL"));
        click(card, "CancelSign");
        QCOMPARE(ledgerRows(QStringLiteral("P0"), QStringLiteral("0000000002")), 0);
    }

    void generatedDocumentsAreNotChangedOrDeleted_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("modify");
        QTest::addColumn<QString>("remove");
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
        click(card, "Delete");
        QCOMPARE(shown(), QStringList{remove + QStringLiteral(" (64)")});
        QCOMPARE(lockRows(), 0);
        ModalSeam::reset();
        click(card, "Modify");
        if (modify.isEmpty()) {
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
        ModalSeam::queueAnswer(ModalSeam::No);
        click(card, "Delete");
        QCOMPARE(shown(), QStringList{QStringLiteral("单据删除后不能恢复，是否继续？ (36)")});
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs")).toInt(), 1);

        ModalSeam::queueAnswer(ModalSeam::Yes);
        click(card, "Delete");
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs")).toInt(), 0);
        QVERIFY(!card->hasDocuments());
        QVERIFY(card->GetCardCode().isEmpty());
        QCOMPARE(enabledButtons(card), QStringLiteral("Add First Previous Next Last Update Help Quit"));
    }

    void closingDuringAChangeAsks()
    {
        addApVouch(QStringLiteral("0000000005"), "70");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000005"));
        click(card, "Modify");
        QCOMPARE(lockRows(), 1);
        gbExitOK = true;
        ModalSeam::queueAnswer(ModalSeam::Cancel);
        QVERIFY(!card->close());
        QVERIFY(!gbExitOK);
        QCOMPARE(lockRows(), 1);
        QCOMPARE(shown(), QStringList{QStringLiteral("保存单据修改吗？ (35)")});
        gbExitOK = true;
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
        dialog.fillForVouchList();
        QCOMPARE(dialog.CboVouchName->count(), 2);
        dialog.CboVouchName->setCurrentIndex(kind);
        dialog.CboDir->setCurrentIndex(dir);
        dialog.cmdSure->click();
        frmVouchLr *card = openCard();
        QVERIFY(card);
        QCOMPARE(card->cTypeCode, type);
        QCOMPARE(card->bDirection, dir == 0);
        QCOMPARE(card->EditState(), 2);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("TitleText"))->text(), title);
        QCOMPARE(card->ItemValue(DocumentKindOf(type).dateKey()), QStringLiteral("2026-03-15"));
        QCOMPARE(card->ItemValue(QStringLiteral("cExch_NameT")), QStringLiteral("人民币"));
        QCOMPARE(card->ItemValue(type == QLatin1String("01") ? QStringLiteral("cExchRateT") : QStringLiteral("iExchRateT")),
                 QStringLiteral("1"));
        QCOMPARE(enabledButtons(card), QStringLiteral("Save Cancel AddLine DelLine Help Quit"));
        // F5 acts only through an enabled Add.
        QTest::keyClick(card, Qt::Key_F5);
        QCOMPARE(card->EditState(), 2);
        click(card, "Cancel");
        QCOMPARE(card->EditState(), 0);
        QVERIFY(enabledButtons(card).startsWith(QStringLiteral("Add ")));
        QTest::keyClick(card, Qt::Key_F5);
        QCOMPARE(card->EditState(), 2);
    }

    // A new purchase invoice typed into the card, saved, then audited.
    void enterSaveAndAuditAPurchaseInvoice()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QString());
        type(card, "cPBVCodeT", QStringLiteral("F100"));
        type(card, "cVenAbbName_1T", QStringLiteral("甲"));
        // What the vendor's reference fills in.
        card->voucher().SetItemValue(QStringLiteral("cUnitCodeT"), QStringLiteral("V01"));
        type(card, "cDepNameT", QStringLiteral("采购部"));
        card->voucher().SetItemValue(QStringLiteral("cDepCodeT"), QStringLiteral("D1"));
        click(card, "AddLine");
        typeCell(card, 1, "cInvCodeB", QStringLiteral("I1"));
        card->voucher().SetItemValue(QStringLiteral("cInvNameB"), 1, QStringLiteral("钢材"));
        typeCell(card, 1, "iPBVQuantityB", QStringLiteral("10"));
        typeCell(card, 1, "iOriCostB", QStringLiteral("100"));
        typeCell(card, 1, "iOriMoneyB", QStringLiteral("1,000.00"));
        // What the line arithmetic computes: the amount with tax is read-only on a special invoice.
        QVERIFY(!card->voucher().ItemEnabled(QStringLiteral("iOriSumB")));
        card->voucher().SetItemValue(QStringLiteral("iOriSumB"), 1, QStringLiteral("1170"));
        card->voucher().SetItemValue(QStringLiteral("iSumB"), 1, QStringLiteral("1170"));
        QTest::keyClick(card, Qt::Key_F6);
        QCOMPARE(shown(), QStringList());
        QCOMPARE(card->EditState(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cPBVMaker FROM PurBillVouch WHERE cPBVCode = 'F100'"
                                            " AND cPBVBillType = '01' AND bNegative = 0")).toString(),
                 gSession.cUserName);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT SUM(iOriSum) AS iOriSum FROM PurBillVouchs")).value<Money>(),
                 Money::fromString(QStringLiteral("1170")));
        QVERIFY(card->hasDocuments());
        QCOMPARE(card->GetCardCode(), QStringLiteral("F100"));
        QVERIFY(enabledKeys(card).contains(QStringLiteral("Sign")));
        if (!qEnvironmentVariableIsEmpty("QELMAR_GRAB_DIR"))
            card->grab().save(qEnvironmentVariable("QELMAR_GRAB_DIR") + QStringLiteral("/purchase.png"));

        click(card, "Sign");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(ledgerRows(QStringLiteral("01"), QStringLiteral("F100")), 1);
    }

    void enterAndSaveAPayableDocument()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QString());
        type(card, "cCusAbbNameT", QStringLiteral("甲"));
        card->voucher().SetItemValue(QStringLiteral("cDwCodeT"), QStringLiteral("V01"));
        type(card, "cCodeT", QStringLiteral("2202"));
        type(card, "iAmount_fT", QStringLiteral("250.00"));
        card->voucher().SetItemValue(QStringLiteral("iAmountT"), QStringLiteral("250.00"));
        card->voucher().SetItemValue(QStringLiteral("iRAmount_fT"), QStringLiteral("250.00"));
        card->voucher().SetItemValue(QStringLiteral("iRAmountT"), QStringLiteral("250.00"));
        type(card, "cDigestT", QStringLiteral("运费"));
        click(card, "AddLine");
        // Chosen from drop-down and reference lists.
        card->voucher().SetItemValue(QStringLiteral("cDirectionB"), 1, QStringLiteral("借"));
        card->voucher().SetItemValue(QStringLiteral("cExch_NameB"), 1, QStringLiteral("人民币"));
        typeCell(card, 1, "cCodeB", QStringLiteral("1405"));
        typeCell(card, 1, "iExchRateB", QStringLiteral("1"));
        typeCell(card, 1, "iAmount_fB", QStringLiteral("250"));
        card->voucher().SetItemValue(QStringLiteral("iAmountB"), 1, QStringLiteral("250"));
        click(card, "Save");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(card->EditState(), 0);
        const QString number = card->GetCardCode();
        QVERIFY(!number.isEmpty());
        KdRecordsetPtr rs = db().OpenRecordset(QStringLiteral("SELECT * FROM Ap_Vouch"));
        QCOMPARE(rs->RecordCount(), 1);
        QCOMPARE(rs->Text("cLink"), QStringLiteral("P0") + number);
        QCOMPARE(rs->Text("cFlag"), QStringLiteral("AP"));
        QCOMPARE(rs->Int("bD_C"), 0);
        QCOMPARE(rs->Amount("iRAmount"), Money::fromString(QStringLiteral("250")));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = ?"), {rs->Text("cLink")}).toInt(),
                 1);
        QVERIFY(enabledKeys(card).contains(QStringLiteral("Modify")));
        if (!qEnvironmentVariableIsEmpty("QELMAR_GRAB_DIR"))
            card->grab().save(qEnvironmentVariable("QELMAR_GRAB_DIR") + QStringLiteral("/payable.png"));

        // A change holds the row lock until it is saved.
        click(card, "Modify");
        QCOMPARE(lockRows(), 1);
        type(card, "cDigestT", QStringLiteral("运费及装卸"));
        click(card, "Save");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(card->EditState(), 0);
        QCOMPARE(lockRows(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cDigest FROM Ap_Vouch")).toString(), QStringLiteral("运费及装卸"));
        QCOMPARE(card->GetCardCode(), number);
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
        QVERIFY(card->ItemValue(QStringLiteral("cCheckManT")).isEmpty());
        QVERIFY(card->ItemValue(QStringLiteral("cVouchIDT")).isEmpty());
        QCOMPARE(card->ItemValue(QStringLiteral("iRAmountT")), card->ItemValue(QStringLiteral("iAmountT")));
        card->voucher().SetItemValue(QStringLiteral("cDirectionB"), 1, QStringLiteral("借"));
        click(card, "Save");
        QCOMPARE(shown(), QStringList());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cCheckMan IS NULL")).toInt(), 1);
        QVERIFY(card->GetCardCode() != QLatin1String("0000000007"));
        QVERIFY(enabledKeys(card).contains(QStringLiteral("Sign")));
        QVERIFY(!enabledKeys(card).contains(QStringLiteral("CancelSign")));
        frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000007"))->ButtonClick(QStringLiteral("CancelSign"));
    }

    // Once voucher making is there, an audit offers the voucher of its posting.
    void auditOffersTheVoucher()
    {
        QStringList made;
        VoucherMaking::setMaker([&](const QString &procStyle, const QString &cancelNo) { made << procStyle + u' ' + cancelNo; });
        addApVouch(QStringLiteral("0000000008"), "40");
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0000000008"));
        ModalSeam::queueAnswer(ModalSeam::Yes);
        click(card, "Sign");
        VoucherMaking::setMaker({});
        QCOMPARE(shown(), QStringList{QStringLiteral("是否生成凭证？ (36)")});
        QCOMPARE(made, QStringList{QStringLiteral("P0 JZP00000000008")});
        click(card, "CancelSign");
    }

    // A refusal of the checks shows its text, saves nothing and keeps the edit.
    void refusedSaveKeepsTheEdit()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("01"), true, QString());
        click(card, "Save");
        QCOMPARE(shown(), QStringList{QStringLiteral("请输入发票号！ (64)")});
        QCOMPARE(card->EditState(), 2);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch")).toInt(), 0);
    }

    void typeSelectionKinds()
    {
        frmTypeSel dialog;
        gSession.bPUStarted = true;
        dialog.fillForVouchList();
        QCOMPARE(dialog.CboVouchName->count(), 1);
        QCOMPARE(dialog.CboVouchName->currentText(), QStringLiteral("应付单"));
        QCOMPARE(dialog.typeCode(), QStringLiteral("P0"));
        QVERIFY(dialog.direction());

        // The prepayment kind of the opening list: its type sets the direction.
        frmTypeSel::OpeningChoice chosen;
        dialog.fillForBeginList([&](const frmTypeSel::OpeningChoice &c) { chosen = c; });
        dialog.CboVouchName->setCurrentIndex(2);
        QCOMPARE(dialog.CboVouchName->currentText(), QStringLiteral("预付款"));
        QCOMPARE(dialog.typeCode(), QStringLiteral("49"));
        QCOMPARE(dialog.CboDir->currentText(), QStringLiteral("正向"));
        QVERIFY(!dialog.CboDir->isEnabled());
        dialog.CboVouchType->setCurrentIndex(0);
        emit dialog.CboVouchType->activated(0);
        QCOMPARE(dialog.typeCode(), QStringLiteral("48"));
        QCOMPARE(dialog.CboDir->currentText(), QStringLiteral("负向"));
        dialog.cmdSure->click();
        QCOMPARE(chosen.cTypeCode, QStringLiteral("48"));
        QCOMPARE(chosen.cVouchDir, QStringLiteral("借"));
        QCOMPARE(chosen.CVouch, QStringLiteral("预付款"));
        QVERIFY(!chosen.bDirection);
        QVERIFY(!openCard());
    }

    void typeSelectionWithoutTypesRefuses()
    {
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

QELMAR_TEST_MAIN(TestVouchCard)
#include "tst_db_vouchcard.moc"
