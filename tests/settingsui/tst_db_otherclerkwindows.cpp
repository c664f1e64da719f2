// The settings windows with another clerk (B) on the account, both
// sessions healthy: a window shows what is stored when it reads, and its
// save writes only what its user changed; a row or option B changed since
// the window read it is refused, named, and the window stays open with
// what was typed.
#include "../app/roadkeys.h"
#include "kmsetkeys.h"
#include "../common/enginefixture.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "kit/shownrows.h"
#include "host/clsproductfacade.h"
#include "kit/zzpubfun.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "settings/accoptions.h"
#include "settings/baddebtparams.h"
#include "settings/intervalsettings.h"
#include "settings/subjectsettings.h"
#include "settingsui/baddebtpage.h"
#include "settingsui/frmaccparaset.h"
#include "settingsui/frmkmset.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;
using KmsetKeys::typeCell;

class TestOtherClerkWindows : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    std::unique_ptr<EngineSession> m_other;
    ZzPubFun m_otherSubjects;
    QPointer<frmKmset> m_window;

    KdDatabase &db() { return m_account.account(); }
    EngineContext &b() { return m_other->ctx; }
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s, u";"_s); }

    frmKmset *open(bool aging = false) { return KmsetKeys::open(m_window, aging); }

    void toPage(const QString &title) { KmsetKeys::toPage(m_window, title); }


    QString option(const QString &name)
    {
        return rows(u"SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cName = '%1'"_s.arg(name));
    }

    // B's 选项 dialog, opened now, sets 非受控科目制单方式 to 1.
    void otherSetsMakeStyle()
    {
        AccOptionsInput changed;
        changed.makeShtStyle = 1;
        QCOMPARE(SaveAccOptions(b(), changed, {AccOptionsInput{}, ReadAccOptionsView(b()).rows}, false),
                 AccOptionsSaved::Saved);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        m_other = std::make_unique<EngineSession>(m_account.systemConnectString(), m_account.accountConnectString(),
                                                  u"李四"_s);
        m_other->values.iYear = HostAccount::Year;
        m_otherSubjects.Init(u"AP"_s, &m_other->account, &m_other->account, u"001"_s, HostAccount::Year, u"李四"_s,
                             QDate(2026, 3, 15));
        m_other->ctx.pubFun = &m_otherSubjects;
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bend, bsup, cother) VALUES ('2202', '应付账款', 1, 1, 'AP'),"
                     " ('2201', '应付票据', 1, 1, 'AP'), ('1123', '预付账款', 1, 1, 'AP'),"
                     " ('112301', '预付甲', 1, 1, 'AP'), ('1231', '坏账准备', 1, 0, ''),"
                     " ('6701', '资产减值损失', 1, 0, ''), ('6603', '财务费用', 1, 0, '')"_s);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '华东机械厂', '华东'),"
                     " ('V02', '华北机械厂', '华北')"_s);
    }

    void init()
    {
        ModalSeam::reset();
        m_account.setOption(u"AP"_s, u"iMakShtStyle"_s, u"2"_s);
        m_account.setOption(u"AP"_s, u"iExchgeStyle"_s, u"2"_s);
        // This session's copy as its login read it.
        gAccPara.iMakeShtStyle = 2;
        gAccPara.iExchgeStyle = 2;
    }

    void cleanup()
    {
        if (m_window) {
            m_window->findChild<QAction *>(u"exit"_s)->trigger();
            delete m_window.data();
        }
    }

    // 选项 opened after B set 非受控科目制单方式 to 1 shows 1, not the login
    // copy's 2; A changes only 汇兑损益方式: B's 1 stays, and the session's
    // copy is read again.
    void optionsShowWhatIsStored()
    {
        otherSetsMakeStyle();
        frmAccParaSet dialog;
        dialog.show();
        QCOMPARE(dialog.findChild<QComboBox *>(u"Combo10"_s)->currentText(), u"明细到供应商"_s);
        dialog.findChild<QComboBox *>(u"Combo6"_s)->setCurrentIndex(0);   // 外币余额结清时处理
        dialog.findChild<QPushButton *>(u"cmdOK"_s)->click();
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(option(u"iMakShtStyle"_s), u"1"_s);
        QCOMPARE(option(u"iExchgeStyle"_s), u"1"_s);
        QCOMPARE(gAccPara.iMakeShtStyle, 1);
        QCOMPARE(gAccPara.iExchgeStyle, 1);
    }

    // A's dialog was open when B set 1; A chooses 汇总 and 确认: refused,
    // named, the dialog open with A's choice, nothing written.
    void optionsRefuseAnOptionChangedSince()
    {
        frmAccParaSet dialog;
        dialog.show();
        auto *make = dialog.findChild<QComboBox *>(u"Combo10"_s);
        QCOMPARE(make->currentText(), u"明细到单据"_s);
        otherSetsMakeStyle();
        make->setCurrentIndex(2);   // 汇总
        dialog.findChild<QComboBox *>(u"Combo6"_s)->setCurrentIndex(0);
        dialog.findChild<QPushButton *>(u"cmdOK"_s)->click();
        QCOMPARE(shownTexts(), QStringList{ShownRows::changedText(u"非受控科目制单方式"_s)});
        QVERIFY(dialog.isVisible());
        QCOMPARE(make->currentText(), u"汇总"_s);
        QCOMPARE(option(u"iMakShtStyle"_s), u"1"_s);
        QCOMPARE(option(u"iExchgeStyle"_s), u"2"_s);
        dialog.reject();
    }

    // 控制科目设置 by vendor: B sets V01's prepayment subject 1123 -> 112301;
    // A, whose grid shows 1123, types a payable subject into that row.
    void controlRowOfAVendor()
    {
        gAccPara.iSetBasis = 2;
        db().Execute(u"DELETE FROM Ap_CtrlCode"_s);
        db().Execute(u"INSERT INTO Ap_CtrlCode (iTag, cKeyCode, cFlag, cCtrlCode, cCtrlCode_f, cPreCode, cPreCode_f)"
                     " VALUES (2, 'V01', 'AP', '2202', '人民币', '1123', '人民币')"_s);
        open();
        toPage(u"控制科目设置"_s);
        SuperGrid *grid = m_window->controlGrid();
        QCOMPARE(grid->TextMatrix(1, 4), u"1123"_s);

        SubjectPage page = LoadControlSubjects(b());
        SubjectRow row = page.rows.at(0);
        row.codes[1] = u"112301"_s;
        QCOMPARE(WriteControlRow(b(), page, row), QString());

        typeCell(grid, 1, 2, u"2201"_s, Qt::Key_Down);
        QCOMPARE(shownTexts(), QStringList{ShownRows::changedText(u"V01 华东的科目"_s)});
        QCOMPARE(rows(u"SELECT cCtrlCode, cPreCode FROM Ap_CtrlCode"_s), u"2202|112301"_s);
        QCOMPARE(grid->TextMatrix(1, 2), u"2201"_s);
        QVERIFY(m_window->isVisible());
    }

    // 基本科目设置: B sets the local prepayment subject to 112301; A's field,
    // showing 1123, is left untouched (nothing written), then changed
    // (refused, the typed subject kept).
    void basicSubjectField()
    {
        db().Execute(u"UPDATE Ap_InputCode SET cApCode = '1123', cApCodeName = '人民币' WHERE cNum = '41'"_s);
        open();
        KdEdit *field = m_window->basicField(10);
        QCOMPARE(field->text(), u"1123"_s);
        QHash<int, QString> codes;
        ShownRows shown;
        LoadBasicSubjects(b(), codes, shown);
        QCOMPARE(WriteBasicSubject(b(), 10, u"112301"_s, shown, u"预付科目(本币)"_s), QString());

        field->setFocus();
        press(Qt::Key_Tab);
        QCoreApplication::processEvents();
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(rows(u"SELECT cApCode FROM Ap_InputCode WHERE cNum = '41'"_s), u"112301"_s);

        field->setFocus();
        field->selectAll();
        type(u"2202"_s);
        press(Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(shownTexts(), QStringList{ShownRows::changedText(u"预付科目(本币)"_s)});
        QCOMPARE(rows(u"SELECT cApCode FROM Ap_InputCode WHERE cNum = '41'"_s), u"112301"_s);
        QCOMPARE(field->text(), u"2202"_s);
    }

    // 账龄区间设置: B sets band 02 from 60 to 90; A, whose grid shows 60,
    // types 20 into band 01: refused, B's bands stand, the window closes.
    void agingIntervals()
    {
        ShownRows setup;
        IntervalSettings::Load(b(), IntervalKind::Aging, setup);
        QCOMPARE(IntervalSettings::FillAlarmGrid(b(), IntervalKind::Aging,
                                                 {{u"01"_s, u"1-30"_s, u"30"_s, {}},
                                                  {u"02"_s, u"31-60"_s, u"60"_s, {}},
                                                  {u"03"_s, u"61以上"_s, {}, {}}},
                                                 setup),
                 QString());
        open(true);
        SuperGrid *grid = m_window->pageGrid(4);
        QCOMPARE(grid->TextMatrix(2, 2), u"60"_s);

        QVector<IntervalRow> bands = IntervalSettings::Load(b(), IntervalKind::Aging, setup);
        bands[1].bound = u"90"_s;
        bands[1].text = u"31-90"_s;
        bands[2].text = u"91以上"_s;
        QCOMPARE(IntervalSettings::FillAlarmGrid(b(), IntervalKind::Aging, bands, setup), QString());

        typeCell(grid, 1, 2, u"20"_s);
        QCOMPARE(shownTexts(), QStringList{ShownRows::changedText(u"账龄区间"_s)});
        QCOMPARE(rows(u"SELECT iCount FROM Ap_BillAge WHERE cFlag = 'AP' ORDER BY cNum"_s), u"30;90;0"_s);
        QCOMPARE(grid->TextMatrix(1, 2), u"20"_s);
        QVERIFY(m_window->close());
    }

    // 坏账准备设置: B sets the counter subject 6701 -> 6603; A, whose page
    // shows 6701, types another opening balance and confirms.
    void badDebtParameters()
    {
        gAccPara.iBadAccDeal = m_other->options.iBadAccDeal = 1;
        db().Execute(u"DELETE FROM Ar_BadPara"_s);
        BadDebtParams first = BadDebt::Load(b());
        QVERIFY(BadDebt::Confirm(b(), {u"5"_s, u"1000.00"_s, u"1231"_s, u"6701"_s, 0}, first).saved);
        open();
        toPage(u"坏账准备设置"_s);
        BadDebtPage *page = m_window->badDebtPage();
        auto *counter = page->findChild<KdEdit *>(u"Edit2(3)"_s);
        QCOMPARE(counter->text(), u"6701"_s);

        BadDebtParams other = BadDebt::Load(b());
        QVERIFY(BadDebt::Confirm(b(), {other.rate, other.opening, other.provisionCode, u"6603"_s, 0}, other).saved);

        auto *opening = page->findChild<KdEdit *>(u"Edit2(1)"_s);
        opening->setFocus();
        opening->selectAll();
        type(u"2000"_s);
        page->findChild<QPushButton *>(u"Command3"_s)->click();
        QCOMPARE(shownTexts(), QStringList{ShownRows::changedText(u"坏账准备参数"_s)});
        QCOMPARE(rows(u"SELECT nQcYe, cDyCode FROM Ar_BadPara"_s), u"1000.0000|6603"_s);
        QCOMPARE(counter->text(), u"6701"_s);
        QCOMPARE(opening->text(), u"2000"_s);
        gAccPara.iBadAccDeal = 0;
    }
};

QELMAR_TEST_MAIN(TestOtherClerkWindows)
#include "tst_db_otherclerkwindows.moc"
