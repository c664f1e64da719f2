#include "reportwindowfixture.h"

#include "platform/controls/kdedit.h"
#include "platform/controls/rtprn.h"
#include "reports/statement.h"
#include "reportsui/statementwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>

// The statement's condition dialog and window: the statement of the
// vendor asked for, its preview as a PDF, one printout per vendor.
class TestStatementWindow : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }
    QString file(const QString &name) { return m_account.folder() + QLatin1Char('/') + name; }

    // Confirms the dialog for a vendor (or all) over February to March.
    FrmYSDZD2 *ask(const QString &vendor, const QString &confirmation = {})
    {
        ModalSeam::queueDialog([=](QDialog &dialog) {
            auto &d = static_cast<FrmYSDZD1 &>(dialog);
            d.CombMonth1->setCurrentIndex(1);
            d.CombMonth2->setCurrentIndex(2);
            d.TxtItem->setText(vendor);
            d.TxtHZ->setPlainText(confirmation);
            d.cmdOk->click();
            return dialog.result();
        });
        ShowStatementCondition(nullptr);
        return qobject_cast<FrmYSDZD2 *>(ReportFrame::open(QStringLiteral("FrmYSDZD2"), nullptr));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        insertReportArchives(db());
        insertPayablesLedger(db());
    }

    void init() { ModalSeam::reset(); }

    // A vendor typed by name: its statement, the closing balance last; the
    // preview's PDF holds the title, the confirmation text and the balance.
    void statementAndPreview()
    {
        FrmYSDZD2 *w = ask(u"甲"_qs, u"请核对后回函"_qs);
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), u"供应商往来对账单"_qs);
        QCOMPARE(gridColumn(w->kdGrid1, StatementCol::Digest).first(), u"期初余额: "_qs);
        QCOMPARE(gridColumn(w->kdGrid1, StatementCol::Digest).last(), u"期末余额: "_qs);
        QCOMPARE(gridColumn(w->kdGrid1, StatementCol::IncAmount).last(), u"1,240.00"_qs);
        QCOMPARE(w->LblPeriod->text().isEmpty(), false);

        const QString out = file(QStringLiteral("statement.pdf"));
        RTPrn::of(w)->strrtpOutputFile = out;
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QPrintPreviewWidget *>()->print();
            return int(QDialog::Accepted);
        });
        w->PrnSet(2);
        QCOMPARE(ModalSeam::shownDialogs().last(), u"RTPrnPreview"_qs);
        const QString text = pdfText(out);
        for (const QString &expected : {u"对账单"_qs, u"1,240.00"_qs, u"期末余额"_qs, u"请核对后回函"_qs, u"P003"_qs})
            QVERIFY2(text.contains(expected), qPrintable(expected + QLatin1Char('\n') + text));
        w->close();
    }

    // A name that matches nothing is refused and the dialog stays.
    void unknownVendorRefused()
    {
        ModalSeam::queueDialog([](QDialog &dialog) {
            auto &d = static_cast<FrmYSDZD1 &>(dialog);
            d.TxtItem->setText(u"无此单位"_qs);
            d.cmdOk->click();
            const bool stays = d.isVisible();
            d.reject();
            return stays ? 1 : 0;
        });
        ShowStatementCondition(nullptr);
        QCOMPARE(shownTexts(), QStringList{u"未找到名称为'无此单位'的'供应商'，请输入其它条件查询！"_qs});
    }

    // 连打: one printout per vendor, each under its name; the last one
    // written holds the last vendor's statement only.
    void onePrintoutPerVendor()
    {
        FrmYSDZD2 *w = ask(QString());
        const QString out = file(QStringLiteral("groups.pdf"));
        RTPrn::of(w)->strrtpOutputFile = out;
        trigger(w, "TB_LD");
        const QString text = pdfText(out);
        QVERIFY2(text.contains(u"己"_qs) && text.contains(u"600.00"_qs), qPrintable(text));
        QVERIFY2(!text.contains(u"P002"_qs), qPrintable(text));
        QVERIFY(shownTexts().isEmpty());
        w->close();
    }
};

QELMAR_TEST_MAIN(TestStatementWindow)
#include "tst_db_statementwindow.moc"
