// The opening document card by keys on whatever has the focus: a new
// opening invoice typed, saved with its opening rows, its refusals shown,
// changed, copied and deleted.
#include "../app/roadkeys.h"
#include "../host/hostaccount.h"
#include "openingclerk.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "openingui/frmbeginlr.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"
#include "kit/vouchermodel.h"
#include "opening/openinglist.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace RoadKeys;


class TestFrmBeginLr : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s); }

    frmBeginLr *openCard(const QString &type, bool direction = true)
    {
        auto *card = new frmBeginLr;
        card->cTypeCode = type;
        card->bDirection = direction;
        card->cVouchDir = u"贷"_s;
        card->VouchStatus = 2;
        card->show();
        activate(card);
        return card;
    }

    static bool atField(frmBeginLr *card, const char *key) { return RoadKeys::atField(card->control(), key); }
    static bool atCell(frmBeginLr *card, int row, const char *key)
    {
        return RoadKeys::atCell(card->control(), row, key);
    }

    void typeAt(frmBeginLr *card, const char *key, const QString &text)
    {
        QVERIFY2(enterUntil([&] { return atField(card, key); }), qPrintable(QLatin1String(key) + shownTexts().join(u" / "_s)));
        type(text);
        press(Qt::Key_Return);
    }

    void typeAtCell(frmBeginLr *card, int row, const char *key, const QString &text)
    {
        QVERIFY2(enterUntil([&] { return atCell(card, row, key); }), key);
        type(text);
        press(Qt::Key_Return);
    }

    // A new ordinary opening invoice with its vendor typed, the focus in its lines.
    SuperGrid *linesOfNewInvoice(QPointer<frmBeginLr> &card)
    {
        card = openCard(u"02"_s);
        if (!card)
            return nullptr;
        typeAt(card, "cVenAbbName_1T", u"V01"_s);
        SuperGrid *grid = card->control().Lines();
        grid->setFocus();
        return grid;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"));
        db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '乙公司', '甲客')"));
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName, cInvStd, cInvM_Unit, iTaxRate)"
                                    " VALUES ('I1', '钢材', 'Q235', '吨', 17)"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bdept, bend, cother) VALUES"
                                    " ('2202', '应付账款', 0, 1, 'AP'), ('1122', '应收账款', 0, 1, 'AR')"));
    }

    void init() { ModalSeam::reset(); }

    void cleanup()
    {
        if (QWidget *w = shownWindow<QWidget>("frmBeginLr")) {
            ModalSeam::queueAnswer(ModalSeam::No);
            w->close();
        }
    }

    // An ordinary opening invoice by keys: its number, vendor, subject,
    // department and one line; F6 saves it with its opening row; the list
    // hears of the new row.
    void newInvoiceByKeys()
    {
        QPointer<frmBeginLr> card = openCard(u"02"_s);
        QVERIFY(card);
        QCOMPARE(card->voucher().EditState(), 2);
        QCOMPARE(card->control().TitleText(), u"采购普通发票"_s);
        // the day before the start month
        QCOMPARE(card->voucher().ItemValue(u"dPBVDateT"_s), u"2025-12-31"_s);
        OpeningSavedRow saved;
        connect(card, &frmBeginLr::listRowSaved, this, [&](const OpeningSavedRow &row) { saved = row; });

        // the invoice card's numbering proposes the number
        QCOMPARE(card->voucher().ItemValue(u"cPBVCodeT"_s), u"0000000001"_s);
        typeAt(card, "cVenAbbName_1T", u"V01"_s);
        QCOMPARE(card->voucher().ItemValue(u"cUnitCodeT"_s), u"V01"_s);
        // the subject from its list: the payables' leaf subjects as code and name
        QVERIFY(enterUntil([&] { return atField(card, "cHeadCodeT"); }));
        answerByKeys([](QDialog &) { press(Qt::Key_Return); });
        press(Qt::Key_F2);
        activate(card);
        press(Qt::Key_Return);
        QCOMPARE(card->voucher().ItemValue(u"cHeadCodeT"_s), u"2202"_s);
        typeAt(card, "cDepNameT", u"D1"_s);
        QCOMPARE(card->voucher().ItemValue(u"cDepCodeT"_s), u"D1"_s);
        typeAt(card, "iPBVTaxRateT", u"17"_s);
        QCOMPARE(card->voucher().ItemValue(u"iPBVTaxRateT"_s), u"17.00"_s);
        press(Qt::Key_I, Qt::ControlModifier);
        typeAtCell(card, 1, "cInvNameB", u"I1"_s);
        typeAtCell(card, 1, "iPBVQuantityB", u"10"_s);
        typeAtCell(card, 1, "iOriCostB", u"11.70"_s);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(card->voucher().ItemValue(u"iOriSumB"_s, 1), u"117.00"_s);
        QCOMPARE(card->voucher().ItemValue(u"iOriMoneyB"_s, 1), u"97.11"_s);
        QCOMPARE(card->voucher().ItemValue(u"iOriTaxPriceB"_s, 1), u"19.89"_s);

        press(Qt::Key_F6);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(card->voucher().EditState(), 0);
        QCOMPARE(rows(u"SELECT cPBVCode, cUnitCode, bFirst, cPBVVerifier FROM PurBillVouch"_s), u"0000000001|V01|1|张三"_s);
        // price and tax kept apart: the line's row and its tax row
        QCOMPARE(rows(u"SELECT iPeriod, cVouchType, cVouchID, cDwCode, iFlag, iCAmount FROM Ap_Detail ORDER BY iFlag"_s),
                 u"0|02|0000000001|V01|0|97.1100\n0|02|0000000001|V01|1|19.8900"_s);
        QVERIFY(saved.newDocument);
        QCOMPARE(saved.row.number, u"0000000001"_s);
        QCOMPARE(saved.row.direction, u"贷"_s);
        QCOMPARE(saved.row.amount_f, Money::fromString(u"117"_s));

        // Delete with Yes: the opening row goes with the invoice.
        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::Yes);
        card->ButtonClick(u"Delete"_s);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_Detail"_s), u"0"_s);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM PurBillVouch"_s), u"0"_s);
    }

    // Esc on a card with typed work asks first: Cancel keeps it, No leaves
    // it unsaved; Esc in an open cell only drops that cell's edit.
    void escapeAsksBeforeLeaving()
    {
        QPointer<frmBeginLr> card;
        SuperGrid *grid = linesOfNewInvoice(card);
        QVERIFY(grid);
        type(u"I1"_s);
        QCOMPARE(grid->EditState(), 1);
        press(Qt::Key_Escape);
        QCOMPARE(grid->EditState(), 0);
        QVERIFY(shownTexts().isEmpty());
        ModalSeam::queueAnswer(ModalSeam::Cancel);
        press(Qt::Key_Escape);
        QCOMPARE(shownTexts(), QStringList{u"保存单据修改吗？"_s});
        QVERIFY(card && card->isVisible());
        ModalSeam::queueAnswer(ModalSeam::No);
        press(Qt::Key_Escape);
        QVERIFY(!card || !card->isVisible());
        QCOMPARE(rows(u"SELECT COUNT(*) FROM PurBillVouch"_s), u"0"_s);
    }

    // An inventory code typed into the 存货名称 cell of the entry row, the
    // line not added first, begins the line with its name, 规格型号
    // and unit at once.
    void inventoryCodeBeginsALine()
    {
        QPointer<frmBeginLr> card;
        SuperGrid *grid = linesOfNewInvoice(card);
        QVERIFY(grid);
        grid->SetRow(1);
        grid->SetCol(card->voucher().ItemDefs(u"cInvNameB"_s).v_col);
        type(u"I1"_s);
        press(Qt::Key_Return);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        const VoucherModel &m = card->voucher();
        QCOMPARE(m.RowCount(), 1);
        QCOMPARE((QStringList{m.ItemValue(u"cInvCodeB"_s, 1), m.ItemValue(u"cInvNameB"_s, 1),
                              m.ItemValue(u"cInvStdB"_s, 1), m.ItemValue(u"cInvM_UnitB"_s, 1)}),
                 (QStringList{u"I1"_s, u"钢材"_s, u"Q235"_s, u"吨"_s}));
        const int stdColumn = m.ItemDefs(u"cInvStdB"_s).v_col;
        QCOMPARE(grid->TextMatrix(1, stdColumn), u"Q235"_s);
    }

    // Navigation steps through the kind's opening documents in the order
    // they were posted; past either end nothing moves; a card opened on a
    // listed document shows it.
    void navigation()
    {
        for (const char *number : {"N1", "N2"}) {
            QPointer<frmBeginLr> card = openCard(u"P0"_s);
            QVERIFY(card);
            VoucherModel &m = card->voucher();
            for (const auto &[key, text] : {std::pair{"cVouchIDT", number}, {"cDwCodeT", "V01"}, {"cCusAbbNameT", "甲"},
                                           {"cCodeT", "2202"}, {"iAmount_fT", "10.00"}, {"iAmountT", "10.00"},
                                           {"iAmount_sT", "1000"}})
                m.SetItemValue(QLatin1String(key), QString::fromUtf8(text));
            card->ButtonClick(u"Save"_s);
            QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
            card->close();
        }
        const QStringList numbers = rows(u"SELECT cVouchID FROM Ap_Vouch ORDER BY Auto_ID"_s).split(u'\n');
        QCOMPARE(numbers.size(), 2);
        auto *card = new frmBeginLr;
        card->cTypeCode = u"P0"_s;
        card->VouchStatus = 0;
        card->cVouchNo = numbers[0];
        card->show();
        QCOMPARE(card->GetShownCode(), numbers[0]);
        // The quantity grouped as the amounts beside it.
        QCOMPARE(card->control().Field(u"iAmount_sT"_s)->text(), u"1,000.00"_s);
        card->ButtonClick(u"Previous"_s);
        QCOMPARE(card->GetShownCode(), numbers[0]);
        card->ButtonClick(u"Next"_s);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(card->GetShownCode(), numbers[1]);
        card->ButtonClick(u"Next"_s);
        QCOMPARE(card->GetShownCode(), numbers[1]);
        card->ButtonClick(u"First"_s);
        QCOMPARE(card->GetShownCode(), numbers[0]);
        card->close();
    }

    // F6 on an invoice without lines: the whole-document check's message,
    // nothing written, still adding.
    void refusedByKeys()
    {
        QPointer<frmBeginLr> card = openCard(u"01"_s);
        QVERIFY(card);
        typeAt(card, "cVenAbbName_1T", u"V01"_s);
        typeAt(card, "cDepNameT", u"D1"_s);
        press(Qt::Key_F6);
        QCOMPARE(shownTexts(), QStringList{u"请输入表体数据！"_s});
        QCOMPARE(card->voucher().EditState(), 2);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM PurBillVouch"_s), u"0"_s);

        // Closing while adding asks; Cancel keeps the card and stops the log-off.
        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::Cancel);
        gbExitOK = true;
        QVERIFY(!card->close());
        QCOMPARE(shownTexts(), QStringList{u"保存单据修改吗？"_s});
        QVERIFY(card->isVisible());
        QVERIFY(!gbExitOK);
        gbExitOK = true;
    }

    // On the receivables side: a red ordinary sales invoice typed and saved
    // with its opening row, its customer picked from the customers' archive;
    // the opening list reads the customers' rows; a previous-year invoice
    // is refused in the receivables' words; a new note proposes only its
    // receipt date.
    void receivablesSide()
    {
        const QString side = std::exchange(gSession.cFlag, u"AR"_s);
        const auto restore = qScopeGuard([side] { gSession.cFlag = side; });
        QPointer<frmBeginLr> card = openCard(u"27"_s, false);
        QVERIFY(card);
        QCOMPARE(card->control().TitleText(), u"销售普通负发票"_s);
        QVERIFY(enterUntil([&] { return atField(card, "cCusAbbNameT"); }));
        answerByKeys([](QDialog &) { press(Qt::Key_Return); });
        press(Qt::Key_F2);
        activate(card);
        press(Qt::Key_Return);
        QCOMPARE(card->voucher().ItemValue(u"cCusCodeT"_s), u"C01"_s);
        QVERIFY(enterUntil([&] { return atField(card, "cHeadCodeT"); }));
        type(u"1122"_s);
        press(Qt::Key_Return);
        typeAt(card, "cDepNameT", u"D1"_s);
        press(Qt::Key_I, Qt::ControlModifier);
        typeAtCell(card, 1, "cInvNameB", u"I1"_s);
        typeAtCell(card, 1, "iQuantityB", u"-2"_s);
        typeAtCell(card, 1, "iTaxUnitPriceB", u"50"_s);
        press(Qt::Key_F6);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(card->voucher().EditState(), 0);
        const QString number = card->GetShownCode();
        QCOMPARE(rows(u"SELECT cSBVCode, cCusCode, bReturnFlag, bFirst FROM SaleBillVouch"_s), number + u"|C01|1|1"_s);
        // a debit of the customer, negative, its tax apart
        QCOMPARE(rows(u"SELECT iPeriod, cFlag, cDwCode, iFlag, iDAmount FROM Ap_Detail WHERE cVouchType = '27'"
                      " ORDER BY iFlag"_s),
                 u"0|AR|C01|0|-85.4700\n0|AR|C01|1|-14.5300"_s);

        EngineContext ctx = SessionEngineContext();
        QStringList listed;
        for (const OpeningListRow &row : LoadOpeningList(ctx))
            listed << row.typeCode + u' ' + row.number + u' ' + row.dwName + u' ' + row.amount.toString(2);
        QCOMPARE(listed, QStringList{u"27 "_s + number + u" 甲客 -100.00"_s});

        db().Execute(u"UPDATE SaleBillVouch SET cSTCode = '01'"_s);
        ModalSeam::reset();
        card->ButtonClick(u"Modify"_s);
        QCOMPARE(shownTexts(), QStringList{u"本发票为上年审核但未出库的单据,不能修改只能查看!"_s});
        QCOMPARE(card->voucher().EditState(), 0);
        card->close();

        card = openCard(u"51"_s);
        QVERIFY(card);
        QCOMPARE(card->voucher().ItemValue(u"dReceiptDateT"_s), u"2025-12-31"_s);
        QCOMPARE(card->voucher().ItemValue(u"dSignDateT"_s), QString());
    }

    // The proposal passes over a number a document of the type already
    // holds (a demo invoice, one entered elsewhere).
    // An other payable whose proposed number another clerk saves first is
    // saved under the next one, and the clerk is told.
    void proposalTakenMeanwhileIsTold()
    {
        QPointer<frmBeginLr> card = openCard(u"P0"_s);
        QVERIFY(card);
        VoucherModel &m = card->voucher();
        const QString proposed = m.ItemValue(u"cVouchIDT"_s);
        QVERIFY(!proposed.isEmpty());
        for (const auto &[key, value] : {std::pair{"dVouchDateT", "2025-12-20"}, {"cDwCodeT", "V01"},
                                         {"cCusAbbNameT", "甲"}, {"cCodeT", "2202"}, {"cExch_NameT", "人民币"},
                                         {"iAmount_fT", "300.00"}, {"iAmountT", "300.00"}})
            m.SetItemValue(QString::fromUtf8(key), QString::fromUtf8(value));
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cFlag, bStartFlag)"
                     " VALUES (?, 'P0', ?, ?, 'V01', 'AP', 1)"_s,
                     {u"P0"_s + proposed, proposed, QDate(2025, 12, 10)});
        OpeningSavedRow saved;
        connect(card, &frmBeginLr::listRowSaved, this, [&](const OpeningSavedRow &row) { saved = row; });
        press(Qt::Key_F6);
        QCOMPARE(m.EditState(), 0);
        QVERIFY(saved.newDocument && saved.row.number != proposed);
        QCOMPARE(shownTexts(), QStringList{u"单据号“%1”已被他人使用，本单据已保存为“%2”。"_s.arg(proposed, saved.row.number)});
        db().Execute(u"DELETE FROM Ap_Detail"_s);
        db().Execute(u"DELETE FROM Ap_Vouch"_s);
    }

    // An other payable processed (a payment settled against it) while this
    // card changes it: F6 is refused in the system's words, nothing is
    // written, and the card goes on changing with what was typed.
    void changeRefusedOnceProcessedMeanwhile()
    {
        QPointer<frmBeginLr> card = openCard(u"P0"_s);
        QVERIFY(card);
        VoucherModel &m = card->voucher();
        for (const auto &[key, value] : {std::pair{"dVouchDateT", "2025-12-20"}, {"cDwCodeT", "V01"},
                                         {"cCusAbbNameT", "甲"}, {"cCodeT", "2202"}, {"cExch_NameT", "人民币"},
                                         {"iAmount_fT", "300.00"}, {"iAmountT", "300.00"}, {"cDigestT", "原摘要"}})
            m.SetItemValue(QString::fromUtf8(key), QString::fromUtf8(value));
        press(Qt::Key_F6);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        const QString number = card->GetShownCode();
        card->ButtonClick(u"Modify"_s);
        QCOMPARE(m.EditState(), int(VoucherModel::Change));
        m.SetItemValue(u"cDigestT"_s, u"改后摘要"_s);
        db().Execute(u"INSERT INTO Ap_Detail (cFlag, cVouchType, cVouchID, cCoVouchType, cCoVouchID, cProcStyle, iPeriod,"
                     " iSignSeq) VALUES ('AP', '49', 'X1', 'P0', ?, 'HX', 1, 1)"_s,
                     {number});
        ModalSeam::reset();
        press(Qt::Key_F6);
        QCOMPARE(shownTexts(), QStringList{OpeningSaveText::Processed});
        QVERIFY(card->isVisible());
        QCOMPARE(m.EditState(), int(VoucherModel::Change));
        QCOMPARE(m.ItemValue(u"cDigestT"_s), u"改后摘要"_s);
        QCOMPARE(db().Scalar(u"SELECT cDigest FROM Ap_Vouch WHERE cVouchType = 'P0' AND cVouchID = ?"_s, {number})
                     .toString(),
                 u"原摘要"_s);
        db().Execute(u"DELETE FROM Ap_Detail"_s);
        db().Execute(u"DELETE FROM Ap_Vouch"_s);
    }

    // The card keeps a saved other payable (receivable) of 300.00; another
    // clerk changes it to 200.00. 修改 shows it as it now stands and says so
    // once, and the digest typed then is saved with his 200.00; 删除 shows
    // it again instead of asking, and deletes nothing. 删除's question
    // waits with no lock held: his change saved while it waits is shown
    // and told after the yes, and nothing is deleted.
    void changedByAnotherSinceShown_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("road");
        for (const char *side : {"AP", "AR"})
            for (const char *road : {"Modify", "Delete", "Delete while asked"})
                QTest::newRow(QByteArray(side) + ' ' + road) << QString::fromLatin1(side) << QString::fromLatin1(road);
    }
    void changedByAnotherSinceShown()
    {
        QFETCH(QString, side);
        QFETCH(QString, road);
        const bool ar = side == u"AR"_s;
        const QString type = ar ? u"R0"_s : u"P0"_s;
        const QString was = std::exchange(gSession.cFlag, side);
        OtherClerk other(m_account);
        other.session.values.cFlag = side;
        const auto restore = qScopeGuard([&] {
            gSession.cFlag = was;
            db().Execute(u"DELETE FROM Ap_Detail"_s);
            db().Execute(u"DELETE FROM Ap_Vouch"_s);
            db().Execute(u"DELETE FROM Ap_Vouchs"_s);
        });
        QPointer<frmBeginLr> card = openCard(type);
        QVERIFY(card);
        VoucherModel &m = card->voucher();
        for (const auto &[key, value] :
             {std::pair{u"dVouchDateT"_s, u"2025-12-20"_s}, {u"cDwCodeT"_s, ar ? u"C01"_s : u"V01"_s},
              {u"cCusAbbNameT"_s, ar ? u"甲客"_s : u"甲"_s}, {u"cCodeT"_s, ar ? u"1122"_s : u"2202"_s},
              {u"cExch_NameT"_s, u"人民币"_s}, {u"iAmount_fT"_s, u"300.00"_s}, {u"iAmountT"_s, u"300.00"_s},
              {u"cDigestT"_s, u"原摘要"_s}})
            m.SetItemValue(key, value);
        press(Qt::Key_F6);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        const QString number = card->GetShownCode();
        const QString stored = u"SELECT iAmount, cDigest FROM Ap_Vouch WHERE cVouchType = '%1' AND cVouchID = '%2'"_s.arg(type, number);
        const bool whileAsked = road == u"Delete while asked"_s;
        const auto theirChange = [&] {
            otherClerkChangesOpening(other, type, number, otherDocumentAmount(u"200.00"_s));
            QCOMPARE(rows(stored), u"200.0000|原摘要"_s);
            QCOMPARE(m.ItemValue(u"iAmount_fT"_s), u"300.00"_s);
        };
        ModalSeam::reset();
        if (whileAsked)
            ModalSeam::queueAnswer(ModalSeam::Yes, theirChange);
        else
            theirChange();

        card->ButtonClick(whileAsked ? u"Delete"_s : road);
        QStringList told{HeldDocument::changedSinceShownText()};
        if (whileAsked)
            told.prepend(OpeningSaveText::DeleteQuestion);
        QCOMPARE(shownTexts(), told);
        QCOMPARE(m.ItemValue(u"iAmount_fT"_s), u"200.00"_s);
        if (road != u"Modify"_s) {
            QCOMPARE(m.EditState(), int(VoucherModel::Browse));
            QCOMPARE(rows(stored), u"200.0000|原摘要"_s);
            QCOMPARE(rows(u"SELECT COUNT(*) FROM LockVouch"_s), u"0"_s);
            return;
        }
        QCOMPARE(m.EditState(), int(VoucherModel::Change));
        m.SetItemValue(u"cDigestT"_s, u"改后摘要"_s);
        ModalSeam::reset();
        press(Qt::Key_F6);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(rows(stored), u"200.0000|改后摘要"_s);
        // its opening row with it
        const auto ledger = [&](const char *column) {
            return Money::fromVariant(db().Scalar(u"SELECT %1 FROM Ap_Detail WHERE cVouchID = ?"_s.arg(QLatin1String(column)),
                                                  {number}));
        };
        QCOMPARE(ledger(ar ? "iDAmount" : "iCAmount"), Money::fromString(u"200"_s));
        // its own save is what the card shows now: a second change goes through untold
        card->ButtonClick(u"Modify"_s);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        card->ButtonClick(u"Cancel"_s);
    }

    void proposedNumberPassesOverATakenOne()
    {
        QPointer<frmBeginLr> card = openCard(u"02"_s);
        QVERIFY(card);
        const QString first = card->voucher().ItemValue(u"cPBVCodeT"_s);
        QVERIFY(!first.isEmpty());
        ModalSeam::queueAnswer(ModalSeam::No);
        card->close();
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cVenCode,"
                                    " cexch_name, cExchRate, bFirst) VALUES (900, '02', ?, ?, 'V01', '人民币', 1, 0)"),
                     {first, QDate(2026, 1, 8)});
        card = openCard(u"02"_s);
        QVERIFY(card);
        const QString next = card->voucher().ItemValue(u"cPBVCodeT"_s);
        QVERIFY2(!next.isEmpty() && next != first, qPrintable(next));
        db().Execute(QStringLiteral("DELETE FROM PurBillVouch WHERE PBVID = 900"));
    }
};

QELMAR_TEST_MAIN(TestFrmBeginLr)
#include "tst_db_frmbeginlr.moc"
