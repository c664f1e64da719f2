#include "../host/hostaccount.h"
#include "../common/testmoney.h"

#include "analysisui/frmyszlfx1.h"
#include "analysisui/frmysskfx1.h"
#include "analysisui/frmysskfx2.h"
#include "analysisui/frmyszlfx2.h"
#include "platform/controls/flexgrid.h"
#include "common/sessioncontext.h"
#include "host/clsproductfacade.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

QStringList texts()
{
    QStringList shown;
    for (const ModalSeam::ShownMessage &message : ModalSeam::shownMessages())
        shown << message.text;
    return shown;
}

template <typename T>
T *child(QWidget &w, const char *name)
{
    T *found = w.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

void click(QWidget &w, const char *name) { child<QPushButton>(w, name)->click(); }

} // namespace

// The aging condition dialog from its menu entry and the result window it
// fills, in a logged-in payables session (login 2026-03-15).
class TestAgingWindows : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }

    // The dialog from the menu, handled by `steps`; the result window after.
    FrmYSZLFX2 *open(const std::function<void(QDialog &)> &steps)
    {
        ModalSeam::queueDialog([&](QDialog &dialog) {
            steps(dialog);
            return dialog.result();
        });
        m_facade.CallFunction(QStringLiteral("AP050401"), {}, {}, {});
        return FrmYSZLFX2::openWindow();
    }

    void intervals(bool any)
    {
        db().Execute(QStringLiteral("DELETE FROM Ap_BillAge"));
        if (any)
            db().Execute(QStringLiteral("INSERT INTO Ap_BillAge (cNum, iCount, cDays, cFlag) VALUES ('01', 30, '1-30', 'AP'),"
                                        " ('02', 0, '31以上', 'AP')"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲'),"
                                    " ('V02', '乙公司', '乙')"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('D1', '采购部')"));
    }

    void init()
    {
        intervals(true);
        ModalSeam::reset();
    }

    void cleanup()
    {
        if (FrmYSZLFX2 *window = FrmYSZLFX2::openWindow())
            window->close();
        QApplication::processEvents();
    }

    // The first open month's first day is refused, the year's last day is
    // taken, the day after it refused; the task is begun only then.
    void cutOffDate()
    {
        QStringList seen;
        bool stayed = false;
        FrmYSZLFX2 *window = open([&](QDialog &dialog) {
            auto *date = child<KdEdit>(dialog, "TxtJZRQ");
            QCOMPARE(date->Text(), QStringLiteral("2026-03-15"));
            for (const char *text : {"2026-01-01", "2027-01-01", ""}) {
                date->SetText(QLatin1String(text));
                click(dialog, "ComdQR");
            }
            stayed = !FrmYSZLFX2::openWindow() && child<QPushButton>(dialog, "ComdQR")->isEnabled();
            seen = texts();
            date->SetText(QStringLiteral("２０２６－１２－３１"));   // as input methods type it
            click(dialog, "ComdQR");
        });
        QCOMPARE(seen, (QStringList{QStringLiteral("分析的截止日期必须大于本账套的启动日期！"),
                                    QStringLiteral("分析的截止日期必须在本年度范围内！"),
                                    QStringLiteral("日期不能为空!")}));
        QVERIFY(stayed);
        QVERIFY(window);
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("LblPeriod"))->text(), QStringLiteral("2026-12-31"));
        QCOMPARE(window->grid()->CellText(0, 3), QStringLiteral("账期内"));
        QCOMPARE(window->grid()->CellText(0, 5), QStringLiteral("1-30"));
    }

    // The payment aging reads its dates typed as input methods type them.
    void paymentAgingTypedDates()
    {
        ModalSeam::queueDialog([](QDialog &dialog) {
            child<KdEdit>(dialog, "Txtstart")->SetText(QStringLiteral("２０２６．１．１"));
            child<KdEdit>(dialog, "TxtEnd")->SetText(QStringLiteral("２０２６／３／１"));
            click(dialog, "ComdQR");
            return dialog.result();
        });
        FrmYSSKFX1::open(nullptr);
        QCOMPARE(texts(), QStringList());
        FrmYSSKFX2 *window = FrmYSSKFX2::openWindow();
        QVERIFY(window);
        QCOMPARE(window->conditions.dateFrom, QDate(2026, 1, 1));
        QCOMPARE(window->conditions.dateTo, QDate(2026, 3, 1));
        window->close();
        QApplication::processEvents();
    }

    // An unknown code stops at its field; a name typed for a code with an
    // empty upper code hands over the code and a blank, until 全部 is chosen;
    // months 6 make seven month columns and the not-yet-due one.
    void objectsAndMonths()
    {
        bool unknownStays = false;
        FrmYSZLFX2 *window = open([&](QDialog &dialog) {
            child<KdEdit>(dialog, "TxtItem")->SetText(QStringLiteral("无此"));
            click(dialog, "ComdQR");
            unknownStays = !FrmYSZLFX2::openWindow();
            child<KdEdit>(dialog, "TxtItem")->SetText(QStringLiteral("甲公司"));
            child<QCheckBox>(dialog, "chkRange1")->setChecked(true);
            child<QRadioButton>(dialog, "OptQJ2")->setChecked(true);
            QCOMPARE(child<QSpinBox>(dialog, "UpDown1")->value(), 6);
            click(dialog, "ComdQR");
        });
        QCOMPARE(texts(), QStringList{QStringLiteral("未找到名称为'无此'的'供应商'，请输入其它条件查询！")});
        QVERIFY(unknownStays);
        QVERIFY(window);
        QCOMPARE(window->iCols, 7);
        QCOMPARE(window->columns().size(), 8);
        QCOMPARE(window->outputCombo()->currentText(), QStringLiteral("月份"));
        QCOMPARE(window->itemCombo()->currentText(), QStringLiteral("V01  甲公司"));
        QCOMPARE(window->strCX, QStringLiteral("V01 "));   // the first computation keeps the dialog's range
        window->itemCombo()->setCurrentIndex(0);
        window->CombItem_Click();
        QCOMPARE(window->strCX, QString());
    }

    // 单据 puts both object lists back on the counterparty and locks them.
    void documentsOutput()
    {
        FrmYSZLFX2 *window = open([&](QDialog &dialog) {
            auto *object = child<QComboBox>(dialog, "CombItem");
            object->setCurrentIndex(object->findText(QStringLiteral("部门")));
            child<QRadioButton>(dialog, "OptQJ3")->setChecked(true);
            QCOMPARE(object->currentText(), QStringLiteral("供应商"));
            QVERIFY(!object->isEnabled());
            QVERIFY(!child<QCheckBox>(dialog, "ChkXY")->isEnabled());
            click(dialog, "ComdQR");
        });
        QVERIFY(window);
        QCOMPARE(window->grid()->Cols(), 6);
        QCOMPARE(window->grid()->CellText(1, 3), QStringLiteral("编号"));
    }

    // The ratio button twice: amounts and ratios 1000 wide each.
    void ratioToggle()
    {
        FrmYSZLFX2 *window = open([&](QDialog &dialog) { click(dialog, "ComdQR"); });
        QVERIFY(window);
        window->press(QStringLiteral("TB_BL"));
        QCOMPARE(window->grid()->ColWidth(4), 0);
        QCOMPARE(window->grid()->ColWidth(3), 2000);
        window->press(QStringLiteral("TB_BL"));
        QCOMPARE(window->grid()->ColWidth(3), 1000);
        QCOMPARE(window->grid()->ColWidth(4), 1000);
    }

    // No interval: the reader says so as the dialog loads, confirm sends the
    // user to the settings and nothing is computed.
    void monthIntervalGrid()
    {
        FlexGrid grid;
        FillMonthIntervalGrid(&grid);
        QCOMPARE(grid.Rows(), 13);
        QCOMPARE(grid.ColWidth(1), 0);
        QStringList rows;
        for (int row : {0, 1, 2, 12})
            rows << QStringList{grid.TextMatrix(row, 0), grid.TextMatrix(row, 1), grid.TextMatrix(row, 2),
                                grid.TextMatrix(row, 3)}.join(QLatin1Char('|'));
        QCOMPARE(rows, (QStringList{QStringLiteral("序号|月份|月份区间|显示"), QStringLiteral("1|202612|2026年12月|Y"),
                                    QStringLiteral("2|202611|2026年11月|Y"), QStringLiteral("12|202601|2026年1月以前|Y")}));
    }

    void noIntervals()
    {
        intervals(false);
        FrmYSZLFX2 *window = open([&](QDialog &dialog) { click(dialog, "ComdQR"); });
        QVERIFY(!window);
        QCOMPARE(texts(), (QStringList{QStringLiteral("账龄区间尚未设置(或设置有误)，请先输入账龄区间！"),
                                       QStringLiteral("请先输入账龄区间！")}));
    }

    // Without the right the dialog stays as it was and no window opens.
    void noRight()
    {
        m_account.setRight(QStringLiteral("AP060301"), false);
        bool stayed = false;
        FrmYSZLFX2 *window = open([&](QDialog &dialog) {
            click(dialog, "ComdQR");
            stayed = !FrmYSZLFX2::openWindow() && child<QPushButton>(dialog, "ComdQR")->isEnabled();
            click(dialog, "ComdQX");
        });
        m_account.setRight(QStringLiteral("AP060301"), true);
        QVERIFY(stayed);
        QVERIFY(!window);
        QCOMPARE(texts().size(), 1);
        QVERIFY(texts().first().startsWith(QStringLiteral("您没有执行[")));
    }
};

QELMAR_TEST_MAIN(TestAgingWindows)
#include "tst_db_agingwindows.moc"
