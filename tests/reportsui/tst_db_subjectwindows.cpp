// The subject ledger condition dialog and its two windows in a logged-in
// session: what the dialog hands over and refuses, the balance table, the
// three-column table, the drill to the detail ledger and back, the
// multi-column ledger's unposted lines.
#include "reportwindowfixture.h"
#include "../reports/subjectledgerfixture.h"

#include "platform/controls/kdedit.h"
#include "reports/multicolumn.h"
#include "reports/subjectdetail.h"
#include "reportsui/subjectcond.h"
#include "reportsui/subjectledgerwindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

template <typename T>
T *child(QWidget &w, const char *name)
{
    T *found = w.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

} // namespace

class TestSubjectWindows : public QObject
{
    Q_OBJECT

    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }

    template <typename W>
    W *window(const char *form)
    {
        return qobject_cast<W *>(ReportFrame::open(QLatin1String(form), nullptr));
    }

    // The dialog on `w`, its fields set by `fill`, confirmed.
    void confirm(SubjLedgerFrame *w, const std::function<void(FrmYETJKH &)> &fill)
    {
        FrmYETJKH dialog(w);
        fill(dialog);
        dialog.Comdqr->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        insertReportArchives(db());
        insertSubjects(db());
        insertVoucherHead(db(), "AP2", 2, 12, "2026-02-10");
        insertVoucherHead(db(), "AP3", 2, 13, "2026-02-25", false);
        const SubjRow rows[] = {
            {"V01", "220201", 0, "0", "500"},
            {"V01", "220201", 2, "200", "0", "人民币", "0", 0, "AP2"},
            {"V01", "220201", 2, "0", "50", "人民币", "0", 0, "AP3"},
            {"V02", "220202", 2, "0", "80", "人民币", "0", 0, "AP3"},
        };
        for (const SubjRow &row : rows)
            insertSubjRow(db(), row);
    }

    void init() { ModalSeam::reset(); }

    void cleanupTestCase()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        m_facade.LogOff();
    }

    // The subject balance table by subject, January to March: a row per
    // subject and vendor, 小计 and 合计, the title of the kind.
    void balanceTable()
    {
        auto *w = window<FrmYEKMCX>("FrmYEKMCX");
        QVERIFY(w);
        confirm(w, [](FrmYETJKH &d) {
            d.Combyf1->setCurrentIndex(0);
            d.Combyf2->setCurrentIndex(2);
        });
        QCOMPARE(shownTexts(), QStringList());
        QVERIFY(w->isVisible());
        QCOMPARE(w->LabSum->text(), u"科目余额表"_s);
        QCOMPARE(w->LblPeriod->text(), u"2026.01-2026.03"_s);
        QVERIFY(!w->CombItem1->isVisible());
        QCOMPARE(w->CombItem->currentText(), u"全部"_s);
        QCOMPARE(gridColumn(w->kdGrid1, 0),
                 (QStringList{u"220201"_s, u"小计："_s, u"220202"_s, u"小计："_s, u"合计："_s}));
        QCOMPARE(gridColumn(w->kdGrid1, SubjBalanceCol::CloseLocal).last(), u"430.00"_s);
        QCOMPARE(w->kdGrid1->TextMatrix(0, 2), u"供应商"_s);
        QVERIFY(w->kdGrid1->isVisible());
        QVERIFY(!w->KdGrid2->isVisible());

        // 详细 off: a row per subject; on again: the detail rows.
        trigger(w, "TB_XX");
        QCOMPARE(gridColumn(w->kdGrid1, 0), (QStringList{u"220201"_s, u"220202"_s, u"合计："_s}));
        QCOMPARE(w->kdGrid1->ColWidth(2), 0);
        trigger(w, "TB_XX");
        QCOMPARE(w->kdGrid1->ColWidth(2), 1500);
        QCOMPARE(gridColumn(w->kdGrid1, 0).size(), 5);
    }

    // The closing range: "1,500" reads 1500; a lower bound alone is handed
    // over; a reversed range is refused.
    void closingRange_data()
    {
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("ye1");
        QTest::addColumn<QString>("ye2");
        QTest::addColumn<QString>("message");
        QTest::newRow("grouped") << u"1,500"_s << QString() << u"1500.00"_s << QString() << QString();
        QTest::newRow("lower alone") << u"100"_s << QString() << u"100.00"_s << QString() << QString();
        QTest::newRow("upper alone") << QString() << u"200"_s << QString() << u"200.00"_s << QString();
        QTest::newRow("reversed") << u"300"_s << u"200"_s << QString() << QString()
                                  << u"余额区间输入错误，后者必须大于前者！"_s;
    }
    void closingRange()
    {
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QString, ye1);
        QFETCH(QString, ye2);
        QFETCH(QString, message);
        auto *w = window<FrmYEKMCX>("FrmYEKMCX");
        w->sq.StrYE1 = u"stale"_s;
        FrmYETJKH dialog(w);
        dialog.Txtye1->SetText(low);
        dialog.Txtye2->SetText(high);
        dialog.Comdqr->click();
        QCOMPARE(shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (message.isEmpty()) {
            QCOMPARE(w->sq.StrYE1, ye1);
            QCOMPARE(w->sq.StrYE2, ye2);
        } else {
            QVERIFY(dialog.Comdqr->isEnabled());
        }
        QCOMPARE(BalanceBoundText(u"abc"_s), u"0"_s);
    }

    // A range's dash shows only with its fields: the detail ledger of
    // subjects has no balance range, so no dash stands alone under its rows.
    void rangeDashesGoWithTheirFields()
    {
        FrmYETJKH detail(window<FrmYEKMMXZ>("FrmYEKMMXZ"));
        detail.selectKind(0);
        QVERIFY(detail.Txtye1->isHidden());
        QVERIFY(detail.findChild<QLabel *>(u"LabYeTo"_s)->isHidden());
        QVERIFY(!detail.findChild<QLabel *>(u"LabYfTo"_s)->isHidden());
        FrmYETJKH balance(window<FrmYEKMCX>("FrmYEKMCX"));
        balance.selectKind(1);
        QVERIFY(!balance.findChild<QLabel *>(u"LabYeTo"_s)->isHidden());
    }

    // The three-column table needs a vendor; with one it shows the
    // balance by month in the second grid over the open year.
    void threeColumnTable()
    {
        auto *w = window<FrmYEKMCX>("FrmYEKMCX");
        {
            FrmYETJKH dialog(w);
            dialog.selectKind(2);
            QVERIFY(dialog.Combyf1->isHidden());
            dialog.Comdqr->click();
            QCOMPARE(shownTexts(), QStringList{u"必须输入供应商条件才能查询！"_s});
        }
        ModalSeam::reset();
        confirm(w, [](FrmYETJKH &d) {
            d.selectKind(2);
            d.Combkm->setCurrentIndex(d.Combkm->findText(u"220201 应付货款"_s));
            d.TxtItem->SetText(u"甲公司"_s);
        });
        QCOMPARE(shownTexts(), QStringList());
        QCOMPARE(w->sq.StrYyy, u"V01"_s);
        QCOMPARE(w->LblPeriod->text(), u"2026.01-2026.12"_s);
        QVERIFY(w->KdGrid2->isVisible());
        QVERIFY(!w->kdGrid1->isVisible());
        QCOMPARE(w->LabSum->text(), u"三栏余额表"_s);
        QCOMPARE(gridColumn(w->KdGrid2, 3), (QStringList{u"期初余额"_s, u"当前合计"_s, u"当前累计"_s}));
        QCOMPARE(w->KdGrid2->TextMatrix(3, 13), u"350.00"_s);
    }

    // 明细 opens the detail ledger with the same query; its 总账 comes back.
    void drillBothWays()
    {
        auto *w = window<FrmYEKMCX>("FrmYEKMCX");
        confirm(w, [](FrmYETJKH &d) {
            d.Combyf1->setCurrentIndex(1);
            d.Combyf2->setCurrentIndex(1);
        });
        trigger(w, "TB_Detail");
        auto *d = window<FrmYEKMMXZ>("FrmYEKMMXZ");
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->sq.icx, 0);
        QCOMPARE(d->LblPeriod->text(), w->LblPeriod->text());
        QCOMPARE(d->LabSum->text(), u"科目明细账"_s);
        const QStringList numbers = gridColumn(d->kdGrid1, SubjectDetailCol::VoucherNo);
        QVERIFY2(numbers.contains(u"记-0012"_s), qPrintable(numbers.join(u',')));
        w->close();
        trigger(d, "TB_Sum");
        auto *back = window<FrmYEKMCX>("FrmYEKMCX");
        QVERIFY(back && back->isVisible());
        QCOMPARE(gridColumn(back->kdGrid1, 0).last(), u"合计："_s);
        back->close();
    }

    // 凭证 shows the line's voucher to look at only, even one that may
    // still change: changing it is the voucher query's.
    void voucherIsOnlyShown()
    {
        auto *w = window<FrmYEKMCX>("FrmYEKMCX");
        confirm(w, [](FrmYETJKH &d) {
            d.Combyf1->setCurrentIndex(1);
            d.Combyf2->setCurrentIndex(1);
        });
        trigger(w, "TB_Detail");
        w->close();
        auto *d = window<FrmYEKMMXZ>("FrmYEKMMXZ");
        QVERIFY(d);
        const int row = gridRow(d->kdGrid1, SubjectDetailCol::VoucherNo, u"记-0012"_s);
        QVERIFY(row > 0);
        db().Execute(u"UPDATE GL_accvouch SET ibook = 0 WHERE coutno_id = 'AP2'"_s);
        d->kdGrid1->SetRow(row);
        QString title;
        bool saveEnabled = true;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            title = dialog.windowTitle();
            saveEnabled = dialog.findChild<QPushButton *>(u"btnSave"_s)->isEnabled();
            return int(QDialog::Rejected);
        });
        trigger(d, "TB_DJ");
        db().Execute(u"UPDATE GL_accvouch SET ibook = 1 WHERE coutno_id = 'AP2'"_s);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"ZzPzVoucher"_s});
        QCOMPARE(title, u"查询凭证"_s);
        QVERIFY(!saveEnabled);
        d->close();
    }

    // The multi-column ledger of a vendor under 2202: a column per child
    // subject; the unposted voucher's line is starred and light green.
    void multiColumnLedger()
    {
        auto *d = window<FrmYEKMMXZ>("FrmYEKMMXZ");
        confirm(d, [](FrmYETJKH &dialog) {
            dialog.selectKind(8);
            QCOMPARE(dialog.Combkm->currentText(), u"2202 应付账款"_s);
            QVERIFY(dialog.OptYe->isChecked());
            dialog.Combyf1->setCurrentIndex(1);
            dialog.Combyf2->setCurrentIndex(1);
            dialog.TxtItem->SetText(u"V01"_s);
        });
        QCOMPARE(shownTexts(), QStringList());
        QVERIFY(d->KdGrid2->isVisible());
        QCOMPARE(d->KdGrid2->TextMatrix(0, DlzCol::First), u"应付货款(220201)"_s);
        const QStringList digests = gridColumn(d->KdGrid2, DlzCol::Digest);
        const int starred = int(digests.indexOf(QRegularExpression(u"\\*.*"_s))) + 2;
        QVERIFY2(starred >= 2, qPrintable(digests.join(u',')));
        QColor color(Qt::white);
        emit d->KdGrid2->CellBackColor(starred, DlzCol::Digest, QString(), color);
        QCOMPARE(color, QColor(192, 255, 192));
        color = Qt::white;
        emit d->KdGrid2->CellBackColor(starred - 1, DlzCol::Digest, QString(), color);
        QCOMPARE(color, QColor(Qt::white));
        // No subject choice, format or balance window after the fill.
        QVERIFY(!d->CombItem->isEnabled());
        QVERIFY(!d->CombOut->isEnabled() && !d->CombOut->isVisible());
        QVERIFY(!d->findChild<QAction *>(u"TB_Sum"_s)->isEnabled());
        d->close();
    }
};

QELMAR_TEST_MAIN(TestSubjectWindows)
#include "tst_db_subjectwindows.moc"
