// The documents' main road as a user walks it, by keys only on whatever
// has the focus: from the shell's tree to the list, a new document typed
// into the card, saved, audited and un-audited; what reaches the ledger and
// the list is worked out here from what was typed.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "documentsui/frmvouch.h"
#include "documentsui/frmvouchlr.h"
#include "host/clsproductfacade.h"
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
#include <QPointer>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

const QString kVoucherOffer = QStringLiteral("是否生成凭证？");

// Messages shown other than the offer to make a voucher, which an audit may
// ask and which is answered no.
QStringList shown()
{
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages()) {
        if (m.text != kVoucherOffer)
            texts << m.text;
    }
    return texts;
}

} // namespace

class TestDocumentRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s); }

    // 单据处理 from the tree; in its filter the document type is chosen by
    // Down, Enter takes it: the list.
    frmVouch *openList(const QString &type)
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        if (!downToItem(tree, u"单据处理"_s))
            return nullptr;
        filterByType(type);
        press(Qt::Key_Return);
        frmVouch *list = shownWindow<frmVouch>("frmVouch");
        if (list) {
            activate(list);
        }
        return list;
    }

    // F5 on the list; in the type selection the kind and type are chosen by
    // Down from the first entries, Enter confirms: the new card.
    frmVouchLr *newCard(int kindDowns, int typeDowns)
    {
        answerByKeys([=](QDialog &dialog) {
            for (int i = 0; i < kindDowns; ++i)
                press(Qt::Key_Down);
            press(Qt::Key_Tab);
            for (int i = 0; i < typeDowns; ++i)
                press(Qt::Key_Down);
            QVERIFY(dialog.isVisible());
            press(Qt::Key_Return);
        });
        press(Qt::Key_F5);
        frmVouchLr *card = shownWindow<frmVouchLr>("frmVouchLr");
        if (card) {
            activate(card);
        }
        return card;
    }

    static bool atField(frmVouchLr *card, const char *key)
    {
        return QApplication::focusWidget() == card->control().Field(QLatin1String(key));
    }

    static bool atCell(frmVouchLr *card, int row, const char *key)
    {
        SuperGrid *grid = card->control().Lines();
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == grid || grid->isAncestorOf(focus)) && grid->Row() == row
                   && grid->Col() == card->voucher().ItemDefs(QLatin1String(key)).v_col;
    }

    // Audit and un-audit run from the card's keys; an offer to make a
    // voucher is answered no.
    void runAudit(frmVouchLr *card, bool audit)
    {
        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::No);
        press(Qt::Key_F8, audit ? Qt::NoModifier : Qt::ShiftModifier);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        ModalSeam::reset();
        QCOMPARE(card->EditState(), 0);
    }

    // The list's row of a document, its cells by heading.
    QHash<QString, QString> listRow(frmVouch *list, const QString &number)
    {
        FlexGrid *grid = list->grid();
        QHash<QString, QString> cells;
        for (int row = grid->FixedRows(); row < grid->Rows(); ++row) {
            bool found = false;
            for (int col = 0; col < grid->Cols(); ++col)
                found = found || grid->TextMatrix(row, col) == number;
            if (!found)
                continue;
            for (int col = 0; col < grid->Cols(); ++col)
                cells.insert(grid->TextMatrix(0, col), grid->TextMatrix(row, col));
        }
        return cells;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVenDepart)"
                                    " VALUES ('V01', '甲公司', '甲', 'D1')"));
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName, iTaxRate) VALUES ('I1', '钢材', 17),"
                                    " ('I2', '铜材', 17)"));
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES"
                                    " ('美元', 'USD', 1, 4)"));
        db().Execute(QStringLiteral("INSERT INTO exch (cexch_name, itype, iperiod, nflat, cDate) VALUES"
                                    " ('美元', 1, 3, 6.83, NULL), ('美元', 2, 3, 6.83, ?)"),
                     {QDate(2026, 3, 15)});
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bdept, bend) VALUES"
                                    " ('2202', '应付账款', 0, 1), ('1405', '库存商品', 0, 1)"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, cexch_name, bdept, bend) VALUES"
                                    " ('2203', '应付美元', '美元', 0, 1)"));
        db().Execute(QStringLiteral("UPDATE Code SET cother = 'AP' WHERE ccode IN ('2202', '2203')"));
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void init() { ModalSeam::reset(); }

    void cleanup()
    {
        for (const char *name : {"frmVouchLr", "frmVouch"}) {
            if (QWidget *w = shownWindow<QWidget>(name))
                w->close();
        }
    }

    // A special purchase invoice: the number, the vendor's code and two
    // lines by inventory code, quantity and price, the rest computed.
    void purchaseInvoice()
    {
        frmVouch *list = openList(u"01 "_s);
        QVERIFY(list);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        frmVouchLr *card = newCard(0, 0);
        QVERIFY(card);
        QCOMPARE(card->cTypeCode, QStringLiteral("01"));

        QVERIFY(enterUntil([&] { return atField(card, "cPBVCodeT"); }));
        type(QStringLiteral("F2026"));
        QVERIFY(enterUntil([&] { return atField(card, "cVenAbbName_1T"); }));
        type(QStringLiteral("V01"));
        press(Qt::Key_Return);
        QCOMPARE(card->ItemValue(QStringLiteral("cUnitCodeT")), QStringLiteral("V01"));
        QCOMPARE(card->ItemValue(QStringLiteral("cDepNameT")), QStringLiteral("采购部"));
        const char *const lines[2][3] = {{"I1", "12", "333.33"}, {"I2", "3", "1250.5"}};
        for (int row = 1; row <= 2; ++row) {
            QVERIFY(enterUntil([&] { return atCell(card, row, "cInvCodeB"); }));
            for (const char *text : lines[row - 1]) {
                type(QLatin1String(text));
                press(Qt::Key_Return);
            }
        }
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        const auto &v = card->voucher();
        const QStringList keys{u"iOriMoneyB"_s, u"iOriTaxPriceB"_s, u"iOriSumB"_s, u"iMoneyB"_s, u"iTaxPriceB"_s,
                               u"iSumB"_s};
        auto line = [&](int row) {
            QStringList cells;
            for (const QString &key : keys)
                cells << v.ItemValue(key, row).remove(u',');   // local figures are kept ungrouped
            return cells.join(u'|');
        };
        QCOMPARE(line(1), QStringLiteral("3999.96|679.99|4679.95|3999.96|679.99|4679.95"));
        QCOMPARE(line(2), QStringLiteral("3751.50|637.76|4389.26|3751.50|637.76|4389.26"));

        press(Qt::Key_F6);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QCOMPARE(card->EditState(), 0);
        QCOMPARE(rows(u"SELECT cPBVCode, cUnitCode, iPBVTaxRate FROM PurBillVouch"_s), u"F2026|V01|17"_s);
        QCOMPARE(rows(u"SELECT cInvCode, iPBVQuantity, iOriMoney, iOriTaxPrice, iOriSum, iMoney, iTaxPrice, iSum"
                      " FROM PurBillVouchs ORDER BY ID"_s),
                 u"I1|12|3999.9600|679.9900|4679.9500|3999.9600|679.9900|4679.9500\n"
                 "I2|3|3751.5000|637.7600|4389.2600|3751.5000|637.7600|4389.2600"_s);

        QHash<QString, QString> row = listRow(list, u"F2026"_s);
        QVERIFY2(!row.isEmpty(), "the saved invoice is in the list");
        QCOMPARE(row.value(u"原币金额"_s), u"9,069.21"_s);
        QCOMPARE(row.value(u"本币金额"_s), u"9,069.21"_s);
        QCOMPARE(row.value(u"原币余额"_s), u"9,069.21"_s);
        // Space marks the current row of the list and unmarks it.
        activate(list);
        press(Qt::Key_Space);
        QCOMPARE(listRow(list, u"F2026"_s).value(u"选择标志"_s), u"Y"_s);
        press(Qt::Key_Space);
        QCOMPARE(listRow(list, u"F2026"_s).value(u"选择标志"_s), QString());
        activate(card);

        runAudit(card, true);
        // Credited to the vendor line by line, in yuan at rate 1.
        QCOMPARE(rows(u"SELECT cDwCode, cexch_name, iExchRate, iCAmount_f, iCAmount, iDAmount_f, iDAmount"
                      " FROM Ap_Detail WHERE cCoVouchType = '01' AND cCoVouchID = 'F2026' ORDER BY iCAmount"_s),
                 u"V01|人民币|1|4389.2600|4389.2600|0.0000|0.0000\nV01|人民币|1|4679.9500|4679.9500|0.0000|0.0000"_s);
        // The list shows documents not yet audited: the invoice leaves it.
        QVERIFY(listRow(list, u"F2026"_s).isEmpty());
        runAudit(card, false);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_Detail"_s), u"0"_s);
        QCOMPARE(listRow(list, u"F2026"_s).value(u"原币金额"_s), u"9,069.21"_s);
    }

    // An other payable document kept in dollars: its local amounts are the
    // dollar amounts at the day's rate in the card, the document and the
    // ledger.
    void payableDocumentInDollars()
    {
        frmVouch *list = openList(u"P0 "_s);
        QVERIFY(list);
        frmVouchLr *card = newCard(1, 0);
        QVERIFY(card);
        QCOMPARE(card->cTypeCode, QStringLiteral("P0"));

        QVERIFY(enterUntil([&] { return atField(card, "cCusAbbNameT"); }));
        type(u"V01"_s);
        QVERIFY(enterUntil([&] { return atField(card, "cCodeT"); }));
        type(u"2203"_s);
        press(Qt::Key_Return);
        QCOMPARE(card->ItemValue(u"cExch_NameT"_s), u"美元"_s);
        QCOMPARE(card->ItemValue(u"iExchRateT"_s), u"6.83"_s);
        QVERIFY(enterUntil([&] { return atField(card, "iAmount_fT"); }));
        type(u"1234.56"_s);
        press(Qt::Key_Return);
        // 1,234.56 x 6.83 = 8,432.0448
        QCOMPARE(card->ItemValue(u"iAmountT"_s), u"8,432.04"_s);
        QVERIFY(enterUntil([&] { return atCell(card, 1, "cCodeB"); }));
        type(u"1405"_s);
        press(Qt::Key_Return);
        // The line takes what is open against the header, in yuan.
        QCOMPARE(card->voucher().ItemValue(u"cExch_NameB"_s, 1), u"人民币"_s);
        QCOMPARE(card->voucher().ItemValue(u"iAmount_fB"_s, 1), u"8,432.04"_s);
        QCOMPARE(card->voucher().ItemValue(u"iAmountB"_s, 1), u"8,432.04"_s);

        press(Qt::Key_F6);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QCOMPARE(card->EditState(), 0);
        const QString number = card->GetCardCode();
        QCOMPARE(rows(u"SELECT cexch_name, iExchRate, iAmount_f, iAmount, iRAmount_f, iRAmount FROM Ap_Vouch"_s),
                 u"美元|6.83|1234.5600|8432.0400|1234.5600|8432.0400"_s);
        QCOMPARE(rows(u"SELECT cCode, cexch_name, iAmount_f, iAmount FROM Ap_Vouchs"_s),
                 u"1405|人民币|8432.0400|8432.0400"_s);

        QHash<QString, QString> row = listRow(list, number);
        QVERIFY2(!row.isEmpty(), "the saved document is in the list");
        QCOMPARE(row.value(u"币种"_s), u"美元"_s);
        QCOMPARE(row.value(u"原币金额"_s), u"1,234.56"_s);
        QCOMPARE(row.value(u"本币金额"_s), u"8,432.04"_s);

        runAudit(card, true);
        QCOMPARE(rows(u"SELECT cDwCode, cexch_name, iExchRate, iCAmount_f, iCAmount FROM Ap_Detail"
                      " WHERE cCoVouchType = 'P0' AND cCoVouchID = '"_s
                      + number + u"'"_s),
                 u"V01|美元|6.83|1234.5600|8432.0400"_s);
        QVERIFY(listRow(list, number).isEmpty());
        runAudit(card, false);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_Detail"_s), u"0"_s);
        QCOMPARE(listRow(list, number).value(u"本币金额"_s), u"8,432.04"_s);
    }

    // The filter's type list starts blank, for every type, and offers the
    // invoices beside the other documents: the list then holds both kinds
    // the walks above left unaudited, the invoice's total beside the dollars.
    void blankTypeListsInvoicesAndDocuments()
    {
        QStringList offered;
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"单据处理"_s));
        answerByKeys([&](QDialog &) {
            press(Qt::Key_Tab);
            auto *types = qobject_cast<QComboBox *>(QApplication::focusWidget());
            QVERIFY(types);
            for (int i = 0; i < types->count(); ++i)
                offered << types->itemText(i);
            QCOMPARE(types->currentIndex(), 0);
            press(Qt::Key_Return);
        });
        press(Qt::Key_Return);
        QCOMPARE(offered.value(0), QString());
        QVERIFY2(offered.filter(QRegularExpression(u"^01 "_s)).size() == 1, qPrintable(offered.join(u'|')));
        QVERIFY2(offered.filter(QRegularExpression(u"^P0 "_s)).size() == 1, qPrintable(offered.join(u'|')));

        frmVouch *list = shownWindow<frmVouch>("frmVouch");
        QVERIFY(list);
        QCOMPARE(listRow(list, u"F2026"_s).value(u"原币金额"_s), u"9,069.21"_s);
        const QString number = rows(u"SELECT cVouchID FROM Ap_Vouch"_s);
        QCOMPARE(listRow(list, number).value(u"币种"_s), u"美元"_s);
    }
};

QELMAR_TEST_MAIN(TestDocumentRoad)
#include "tst_db_documentroad.moc"
