#include "reportwindowfixture.h"

#include "reportsui/balancetablewindow.h"
#include "reportsui/detailledgerwindow.h"
#include "reportsui/queryitemsui.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

// The detail ledger window: its grid, the drill-down from the balance
// table and back, and a row's voucher and source document.
class TestDetailLedgerWindow : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }

    FrmYSMXCX *detailOf(const QString &vendor)
    {
        auto *w = qobject_cast<FrmYSMXCX *>(ReportFrame::open(QStringLiteral("FrmYSMXCX"), nullptr));
        w->query = febToMarch();
        w->setOutputFormats({u"金额式"_qs, u"外币金额式"_qs});
        FillItemCombo(QStringLiteral("cDwCode"), w->CombItem, vendor);
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        insertReportArchives(db());
        insertPayablesLedger(db());
    }

    void init() { ModalSeam::reset(); }

    // Choosing a vendor builds its ledger; one dimension hides the detail
    // columns, and the voucher column never shows.
    void ledgerShown()
    {
        FrmYSMXCX *w = detailOf(QStringLiteral("V01"));
        const KdGrid *grid = w->kdGrid1;
        QCOMPARE(gridColumn(grid, DetailCol::VID), (QStringList{{}, u"P002"_qs, u"F001"_qs, u"P003"_qs, {}, {}}));
        QCOMPARE(gridColumn(grid, DetailCol::Balance).last(), u"1,240.00"_qs);
        QCOMPARE(grid->ColWidth(4), 0);
        QVERIFY(!w->kdGrid1->IsColVisible(DetailCol::PZID));
        QVERIFY(!w->kdGrid1->IsColVisible(DetailCol::IncFor));   // 金额式: local amounts only
        QVERIFY(w->cmdStop->isHidden());
        QVERIFY(w->CombItem->isEnabled());
        w->close();
    }

    // 凭证: nothing on an opening row, a message for a document without a
    // voucher and for a voucher no longer there, else the voucher window.
    // 单据: nothing on a total row, a message for a document not found.
    void voucherAndDocument()
    {
        FrmYSMXCX *w = detailOf(QStringLiteral("V01"));
        KdGrid *grid = w->kdGrid1;
        const auto at = [&](const QString &vid) { grid->SetRow(vid.isEmpty() ? 2 : gridRow(grid, DetailCol::VID, vid)); };
        at({});
        trigger(w, "TB_PZ");
        QVERIFY(shownTexts().isEmpty());
        at(u"F001"_qs);
        trigger(w, "TB_PZ");
        QCOMPARE(shownTexts(), QStringList{u"凭证尚未生成，暂时不能联查凭证。"_qs});
        ModalSeam::reset();
        at(u"P002"_qs);
        trigger(w, "TB_PZ");
        QCOMPARE(shownTexts(), QStringList{u"数据库中已查不到此凭证,联查失败"_qs});
        ModalSeam::reset();
        db().Execute(QStringLiteral("INSERT INTO GL_accvouch (coutno_id, coutsysname, iperiod, csign, ino_id, inid,"
                                    " ccode, cdigest, md, mc, dbill_date) VALUES ('AP2-1', 'AP', 2, '记', 7, 1, '2202',"
                                    " '货款', 0, ?, ?)"),
                     {mv("500"), QDate(2026, 2, 5)});
        trigger(w, "TB_PZ");
        QVERIFY(shownTexts().isEmpty());
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"ZzPzVoucher"_qs});

        ModalSeam::reset();
        grid->SetRow(gridRow(grid, DetailCol::Digest, u"合计"_qs));
        trigger(w, "TB_DJ");
        QVERIFY(shownTexts().isEmpty());
        at(u"P002"_qs);
        trigger(w, "TB_DJ");
        QCOMPARE(shownTexts(), QStringList{u"未找到符合条件的原始单据！"_qs});
        w->close();
    }

    // From a balance-table row's vendor to its detail ledger, and back.
    void drillDownAndBack()
    {
        auto *b = qobject_cast<FrmYSZZCX *>(ReportFrame::open(QStringLiteral("FrmYSZZCX"), nullptr));
        b->query = febToMarch();
        b->query.bMX = true;
        b->setOutputFormats({u"金额式"_qs});
        b->LabItem->setText(u"供应商"_qs);
        FillItemCombo(QStringLiteral("cDwCode"), b->CombItem, QStringLiteral("V02"));
        QVERIFY2(b->kdGrid1->Rows() > 2, qPrintable(shownTexts().join(u'|')));
        trigger(b, "TB_Detail");

        auto *d = qobject_cast<FrmYSMXCX *>(ReportFrame::open(QStringLiteral("FrmYSMXCX"), nullptr));
        QVERIFY(d->isVisible());
        QCOMPARE(gridColumn(d->kdGrid1, DetailCol::FL), (QStringList{u"V02"_qs, u"V02"_qs, {}}));
        QCOMPARE(gridColumn(d->kdGrid1, DetailCol::VID).first(), u"P010"_qs);
        QCOMPARE(gridColumn(d->kdGrid1, DetailCol::Balance).last(), u"250.00"_qs);
        QCOMPARE(d->LabSum->text(), u"供应商业务明细账"_qs);

        b->kdGrid1->SetRows(2);
        trigger(d, "TB_Sum");
        QVERIFY(b->kdGrid1->Rows() > 2);
        QCOMPARE(b->kdGrid1->TextMatrix(2, 0), u"V02"_qs);
        QCOMPARE(b->LabSum->text(), u"供应商业务余额表"_qs);
        d->close();
        b->close();
    }
};

QELMAR_TEST_MAIN(TestDetailLedgerWindow)
#include "tst_db_detailledgerwindow.moc"
