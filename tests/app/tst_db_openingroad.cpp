// The opening balances' road as a user walks it, by keys only on whatever
// has the focus: from the shell's tree through the filter to the
// opening-balance list, Add, the kind chosen, an opening invoice typed into
// the card and saved; its opening rows in the ledger and its row in the list.
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "kit/kddatabase.h"
#include "openingui/frmbegin.h"
#include "openingui/frmbeginlr.h"
#include "openingui/frmzgyf.h"
#include "common/sessioncontext.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;


class TestOpeningRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s); }

    static bool atField(frmBeginLr *card, const char *key) { return RoadKeys::atField(card->control(), key); }
    static bool atCell(frmBeginLr *card, int row, const char *key)
    {
        return RoadKeys::atCell(card->control(), row, key);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVenDepart)"
                                    " VALUES ('V01', '甲公司', '甲', 'D1')"));
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName, iTaxRate) VALUES ('I1', '钢材', 17)"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bdept, bend, cother) VALUES"
                                    " ('2202', '应付账款', 0, 1, 'AP')"));
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    // 设置 → 期初余额; the filter is taken as it is; F5 on the list, the
    // kind 发票 and the type 02 by keys; the card proposes the number and the
    // date; vendor, subject, tax rate and one line are typed; F6 saves.
    void openingInvoice()
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        tree->setFocus();
        press(Qt::Key_Home);
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmbFilter"_s);
            press(Qt::Key_Return);   // Enter on the kinds, where it opens, confirms
        });
        QVERIFY(downToItem(tree, u"期初余额"_s));
        press(Qt::Key_Return);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        auto *list = shownWindow<frmBegin>("frmBegin");
        QVERIFY(list);
        activate(list);
        FlexGrid *grid = list->grid();
        const int before = grid->Rows();
        auto *total = list->findChild<QLineEdit *>(u"txtNatSum"_s);
        const QString totalBefore = total->text();

        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.findChild<QComboBox *>(u"CboVouchName"_s)->currentText(), u"采购发票"_s);
            press(Qt::Key_Tab);
            press(Qt::Key_Down);
            QVERIFY(dialog.isVisible());
            press(Qt::Key_Return);
        });
        press(Qt::Key_F5);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QPointer<frmBeginLr> card = shownWindow<frmBeginLr>("frmBeginLr");
        QVERIFY(card);
        activate(card);
        QCOMPARE(card->cTypeCode, u"02"_s);
        QCOMPARE(card->control().TitleText(), u"采购普通发票"_s);
        QCOMPARE(card->voucher().ItemValue(u"cPBVCodeT"_s), u"0000000001"_s);
        QCOMPARE(card->voucher().ItemValue(u"dPBVDateT"_s), u"2025-12-31"_s);

        auto typeAt = [&](const char *key, const QString &text) {
            QVERIFY2(enterUntil([&] { return atField(card, key); }), key);
            type(text);
            press(Qt::Key_Return);
        };
        typeAt("cVenAbbName_1T", u"V01"_s);
        // the vendor's department fills the empty one
        QCOMPARE(card->voucher().ItemValue(u"cDepNameT"_s), u"采购部"_s);
        typeAt("cHeadCodeT", u"2202"_s);
        typeAt("iPBVTaxRateT", u"17"_s);
        press(Qt::Key_I, Qt::ControlModifier);
        QVERIFY(enterUntil([&] { return atCell(card, 1, "cInvNameB"); }));
        for (const char *text : {"I1"}) {
            type(QLatin1String(text));
            press(Qt::Key_Return);
        }
        QVERIFY(enterUntil([&] { return atCell(card, 1, "iPBVQuantityB"); }));
        type(u"10"_s);
        press(Qt::Key_Return);
        QVERIFY(enterUntil([&] { return atCell(card, 1, "iOriCostB"); }));
        type(u"11.70"_s);
        press(Qt::Key_Return);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));

        press(Qt::Key_F6);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(card->voucher().EditState(), 0);
        QCOMPARE(rows(u"SELECT cPBVBillType, cPBVCode, cUnitCode, cHeadCode, bFirst FROM PurBillVouch"_s),
                 u"02|0000000001|V01|2202|1"_s);
        // 117.00 with tax at 17 %: 97.11 and its tax row of 19.89, at period 0
        QCOMPARE(rows(u"SELECT iPeriod, cDwCode, cCode, iFlag, iCAmount, cCancelNo FROM Ap_Detail"
                      " WHERE cVouchType = '02' ORDER BY iFlag"_s),
                 u"0|V01|2202|0|97.1100|JZ020000000001\n0|V01|2202|1|19.8900|JZ020000000001"_s);
        QCOMPARE(grid->Rows(), before + 1);
        const int row = grid->Rows() - 1;
        QCOMPARE(grid->TextMatrix(row, frmBegin::ColNumber), u"0000000001"_s);
        QCOMPARE(grid->TextMatrix(row, frmBegin::ColDirection), u"贷"_s);
        QCOMPARE(grid->TextMatrix(row, frmBegin::ColAmount), u"117.00"_s);
        card->close();

        // Delete on the list's row: No keeps everything, Yes removes the
        // invoice, its opening rows and its row, and the total follows.
        activate(list);
        QCOMPARE(grid->Row(), row);
        QVERIFY(total->text() != totalBefore);
        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::No);
        press(Qt::Key_Delete);
        QCOMPARE(shownTexts(), QStringList{u"单据删除后不能恢复，是否继续？"_s});
        QCOMPARE(grid->Rows(), before + 1);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_Detail WHERE cVouchType = '02'"_s), u"2"_s);
        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::Yes);
        press(Qt::Key_Delete);
        QCOMPARE(shownTexts(), QStringList{u"单据删除后不能恢复，是否继续？"_s});
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_Detail WHERE cVouchType = '02'"_s), u"0"_s);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM PurBillVouch"_s), u"0"_s);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM LockVouch"_s), u"0"_s);
        QCOMPARE(grid->Rows(), before);
        QCOMPARE(total->text(), totalBefore);
        list->close();
    }

    // 期初余额 again: F5 and the kind 暂估 open the estimated-payable card;
    // vendor, subject and amount typed, F6 saves the entry as one opening
    // row and the list shows it; the Order panel sorts the list by number.
    void estimatedPayable()
    {
        ModalSeam::reset();
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        tree->setFocus();
        press(Qt::Key_Home);
        answerByKeys([](QDialog &) {
            press(Qt::Key_Return);   // Enter on the kinds, where it opens, confirms
        });
        QVERIFY(downToItem(tree, u"期初余额"_s));
        press(Qt::Key_Return);
        auto *list = shownWindow<frmBegin>("frmBegin");
        QVERIFY(list);
        activate(list);
        const int before = list->grid()->Rows();
        // Inventory accounting is started: the kinds offer 暂估. The
        // estimate's subject is kept per vendor.
        gSession.bIAStarted = true;
        db().Execute(QStringLiteral("UPDATE Code SET bsup = 1 WHERE ccode = '2202'"));

        answerByKeys([](QDialog &dialog) {
            auto *kinds = dialog.findChild<QComboBox *>(u"CboVouchName"_s);
            QCOMPARE(QApplication::focusWidget(), kinds);
            for (int i = 0; i < 5 && kinds->currentText() != u"暂估"_s; ++i)
                press(Qt::Key_Down);
            QCOMPARE(kinds->currentText(), u"暂估"_s);
            press(Qt::Key_Return);
        });
        QString number;
        answerByKeys([&number](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmZGYF"_s);
            auto &card = static_cast<frmZGYF &>(dialog);
            QCOMPARE(QApplication::focusWidget(), card.field(u"txtDate"_s));
            press(Qt::Key_Return);
            type(u"V01"_s);
            press(Qt::Key_Return);
            type(u"2202"_s);
            press(Qt::Key_Return);
            type(u"500"_s);
            press(Qt::Key_Return);
            QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
            press(Qt::Key_F6);
            QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
            number = card.cZG_Code;
            press(Qt::Key_Escape);
        });
        press(Qt::Key_F5);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QVERIFY(!number.isEmpty());
        QCOMPARE(rows(u"SELECT cVouchID, cDwCode, cCode, iCAmount, cSign, iFlag, cCancelNo FROM Ap_Detail"
                      " WHERE cVouchType = '80'"_s),
                 number + u"|V01|2202|500.0000|Z|4|JZ80"_s + number);
        QCOMPARE(list->grid()->Rows(), before + 1);
        QCOMPARE(list->grid()->TextMatrix(before, frmBegin::ColNumber), number);
        list->close();
    }
};

QELMAR_TEST_MAIN(TestOpeningRoad)
#include "tst_db_openingroad.moc"
