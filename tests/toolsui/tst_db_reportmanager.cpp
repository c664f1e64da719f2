/*
 * Drives the report manager window and its designer windows end to end against a host account,
 * through the product facade's logged-in session. Each test starts with the report definition
 * tables emptied and the modal queue reset. It seeds reports with addReport, opens the manager
 * with openManager, and checks toolbar state, row counts read back with rows, and the designers
 * found among the visible top-level widgets. Message boxes and dialogs are answered by queuing
 * replies on ModalSeam before the call that raises them. cleanup closes every visible window but
 * frmMain, so no manager or designer carries over into the next test.
 */
#include "../host/hostaccount.h"
#include "../print/printfixture.h"

#include "common/sessioncontext.h"
#include "db/schemaviews.h"
#include "host/clsproductfacade.h"
#include "kit/kderror.h"
#include "kit/shownrows.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdbbgl.h"
#include "platform/controls/reportstore.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/userreport.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"
#include "toolsui/frmtablemanager.h"
#include "toolsui/frmuseredit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QToolBar>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Collects only visible designers, so one that has been closed no longer counts and tests can
// compare the count before and after a close.
QList<frmUserEdit *> designers()
{
    QList<frmUserEdit *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *designer = qobject_cast<frmUserEdit *>(w); designer && designer->isVisible())
            found << designer;
    }
    return found;
}

// Scans the actions of the toolbar named Toolbar1 by object name; a key with no matching action
// reads as disabled, so a mistyped key fails the positive checks instead of passing them.
bool enabled(QWidget *window, const char *key)
{
    const auto *bar = window->findChild<QToolBar *>(u"Toolbar1"_s);
    for (const QAction *action : bar->actions()) {
        if (action->objectName() == QLatin1String(key))
            return action->isEnabled();
    }
    return false;
}

// True when the session held the task; it holds it no more afterwards.
bool held(const QString &task)
{
    bool ended = false;
    // The 0 passed here, against the -1 used later to take the task again, makes this call end the
    // task, so held() is not a pure query.
    goLogin->TaskExec(task, 0, 0, ended);
    return ended;
}

} // namespace

// The report manager and its designer windows through a logged-in session:
// the list, its toolbar, deleting, and a custom report made, saved,
// reopened and printed.
class TestReportManager : public QObject
{
    Q_OBJECT

private:
    // Supplies the database, its folder and the login line the facade signs in with.
    HostAccount m_account;
    clsProductFacade m_facade;
    KdDatabase m_other;   // another user's connection to the account

    // All seeding and counting goes through the account's own connection, never through m_other.
    KdDatabase &db() { return m_account.account(); }

    // The table name is spliced into the SQL while the ID is bound; only literal table names from
    // this file are passed.
    int rows(const char *table, int id)
    {
        return db().Scalar(u"SELECT COUNT(*) FROM "_s + QLatin1String(table) + u" WHERE ID = ?"_s, {id}).toInt();
    }

    // Seeds one header row in RPT_GlbDEF with class 1, its ID as report key and flag AP, plus two
    // RPT_FldDEF rows (sequence 0 with field Ap_APVch, sequence 1 with cVouchID). Every seeded
    // report therefore has two field rows, which the delete tests count.
    void addReport(int id, const QString &name)
    {
        db().Execute(u"INSERT INTO RPT_GlbDEF (ID, iClassID, cReportKey, cSysFlag, cName) VALUES (?, 1, ?, 'AP', ?)"_s,
                     {id, QString::number(id), name});
        db().Execute(u"INSERT INTO RPT_FldDEF (ID, iSeq, cFieldName, cCaption) VALUES (?, 0, 'Ap_APVch', '')"_s, {id});
        db().Execute(u"INSERT INTO RPT_FldDEF (ID, iSeq, cFieldName, cCaption) VALUES (?, 1, 'cVouchID', '单号')"_s,
                     {id});
    }

    frmTableManager *openManager()
    {
        // Runs function AP0501 through the facade and returns the first visible manager, or null
        // if none appeared, which each caller checks with QVERIFY.
        m_facade.CallFunction(u"AP0501"_s, {}, {}, {});
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *manager = qobject_cast<frmTableManager *>(w); manager && manager->isVisible())
                return manager;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Set before login so that the messages and dialogs raised from here on go through
        // ModalSeam's queue and record.
        ModalSeam::setTestMode(true);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // A second connection to the same account, used to change a report behind an open
        // designer.
        m_other.Open(m_account.accountConnectString());
        // One vendor V01 and one voucher Y001 with 1234.5 in every amount column are the only data
        // row the custom report expects: short name 甲 and amount shown as 1,234.50.
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO Ap_Vouch (cVouchType, cVouchID, dVouchDate, cDwCode, cFlag, cexch_name,"
                     " iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bD_C) VALUES ('P0', 'Y001', ?, 'V01', 'AP',"
                     " '人民币', 1, ?, ?, ?, ?, 0)"_s,
                     {QDate(2026, 3, 2), Money::fromString(u"1234.5"_s).toVariant(),
                      Money::fromString(u"1234.5"_s).toVariant(), Money::fromString(u"1234.5"_s).toVariant(),
                      Money::fromString(u"1234.5"_s).toVariant()});
    }

    void init()
    {
        // The vendor and voucher from initTestCase stay; only report definitions and queued
        // answers are cleared.
        ModalSeam::reset();
        db().Execute(u"DELETE FROM RPT_GlbDEF"_s);
        db().Execute(u"DELETE FROM RPT_FldDEF"_s);
    }

    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->objectName() != u"frmMain"_s)
                w->close();
        }
    }

    void cleanupTestCase() { m_facade.LogOff(); }

    // Each side reads its own views, and every one it lists exists; a
    // report over another side's view or every system's voucher heads is
    // refused when it is read.
    void reportSourcesAreTheSidesOwn()
    {
        QStringList views;
        for (const Schema::View &view : Schema::accountViews())
            views << view.name;
        // The scope guard puts the side flag back even when a QCOMPARE returns from the test
        // early.
        const QString side = gSession.cFlag;
        const auto restore = qScopeGuard([side] { gSession.cFlag = side; });
        gSession.cFlag = u"AP"_s;
        const QStringList payables = frmUserEdit::reportSources();
        gSession.cFlag = u"AR"_s;
        const QStringList receivables = frmUserEdit::reportSources();
        QCOMPARE(payables, (QStringList{u"AP_Cancel1"_s, u"AP_Cancel3"_s, u"Ap_DetailVend"_s, u"Ap_PurBillVend"_s,
                                        u"Ap_VouchVend"_s, u"Ap_NoteVend"_s, u"Ap_PurBill"_s, u"Ap_APVch"_s,
                                        u"Ap_Payment"_s}));
        for (const QString &source : payables + receivables)
            QVERIFY2(views.contains(source), qPrintable(source));
        for (const QString &source : payables)
            QVERIFY2(!receivables.contains(source), qPrintable(source));
        QVERIFY(receivables.contains(u"Ap_ViewNoVerifySBV"_s));

        ReportStore::Report report;
        report.source = u"Ap_ViewNoVerifySBV"_s;
        report.columns = {{u"cSBVCode"_s, u"单据号"_s, 1200}};
        // payables is passed as the allowed list, so Ap_ViewNoVerifySBV, listed for AR only, must
        // throw; AP_GLAcc is absent from the payables list compared above.
        QVERIFY_THROWS_EXCEPTION(KdError, ReportStore::rows(db(), report, payables));
        report.source = u"AP_GLAcc"_s;
        QVERIFY_THROWS_EXCEPTION(KdError, ReportStore::rows(db(), report, payables));
    }

    // New needs a class, Open and Delete a report.
    void toolbarFollowsTheSelection()
    {
        addReport(11, u"供应商单据"_s);
        QPointer<frmTableManager> manager = openManager();
        QVERIFY(manager);
        KDBBgl *list = manager->list();
        // select(1) picks class 1 with no report, so only New is enabled; select(1, 11) then picks
        // the seeded report under it.
        QVERIFY(list->select(1));
        QVERIFY(enabled(manager, "New"));
        QVERIFY(!enabled(manager, "Delete"));
        QVERIFY(!enabled(manager, "Open"));
        QVERIFY(list->select(1, 11));
        QCOMPARE(list->ReportName(), u"供应商单据"_s);
        QVERIFY(!enabled(manager, "New"));
        QVERIFY(enabled(manager, "Delete"));
        QVERIFY(enabled(manager, "Open"));
    }

    // A built-in report stays after the yes, without a word; another goes
    // with both its definition rows and leaves the list.
    void deleteKeepsTheBuiltInReports()
    {
        addReport(5, u"内置账表"_s);
        addReport(11, u"自建账表"_s);
        QPointer<frmTableManager> manager = openManager();
        QVERIFY(manager);
        // The test relies on 5 being a built-in ID and 11 not; the boundary is
        // ReportStore::LastBuiltInId.
        QVERIFY(manager->list()->select(1, 5));
        ModalSeam::queueAnswer(ModalSeam::Yes);
        manager->deleteReport();
        QCOMPARE(rows("RPT_GlbDEF", 5), 1);
        QCOMPARE(rows("RPT_FldDEF", 5), 2);
        QCOMPARE(ModalSeam::shownMessages().size(), 1);   // the question only

        QVERIFY(manager->list()->select(1, 11));
        // A No leaves report 11 in place; only the following Yes removes it, after which 11 can no
        // longer be selected while 5 still can.
        ModalSeam::queueAnswer(ModalSeam::No);
        manager->deleteReport();
        QCOMPARE(rows("RPT_GlbDEF", 11), 1);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        manager->deleteReport();
        QCOMPARE(rows("RPT_GlbDEF", 11), 0);
        QCOMPARE(rows("RPT_FldDEF", 11), 0);
        QVERIFY(!manager->list()->select(1, 11));
        QVERIFY(manager->list()->select(1, 5));
    }

    // Both definition rows go in one transaction: a failing second delete
    // keeps the first row.
    void deleteIsOneTransaction()
    {
        addReport(12, u"自建账表"_s);
        // With RPT_FldDEF renamed away, the field-row delete inside remove fails; the table is
        // renamed back before counting, so a surviving header row shows the first delete was
        // rolled back.
        db().Execute(u"ALTER TABLE RPT_FldDEF RENAME TO RPT_FldDEF_kept"_s);
        QVERIFY_THROWS_EXCEPTION(KdError, ReportStore::remove(db(), 12));
        db().Execute(u"ALTER TABLE RPT_FldDEF_kept RENAME TO RPT_FldDEF"_s);
        QCOMPARE(rows("RPT_GlbDEF", 12), 1);
        QCOMPARE(rows("RPT_FldDEF", 12), 2);
    }

    // A report designed over the documents' view, titled, saved; opened
    // again it shows the same columns and rows, and prints to a PDF file.
    void customReportSavedReopenedAndPrinted()
    {
        QPointer<frmTableManager> manager = openManager();
        QVERIFY(manager);
        // New is only enabled with a class and no report selected, so the class is selected first.
        QVERIFY(manager->list()->select(1));
        manager->newReport();
        QCOMPARE(designers().size(), 1);
        frmUserEdit *designer = designers().first();

        // This callback runs when DesignData opens its dialog; returning Rejected when the view or
        // a caption is missing makes the failure show up in the later grid checks.
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(u"txtName"_s)->setText(u"单据金额"_s);
            auto *source = dialog.findChild<QComboBox *>(u"cboSource"_s);
            // the view and its columns listed by their captions
            source->setCurrentIndex(source->findData(u"Ap_APVch"_s));
            if (source->currentText() != u"应付单查询"_s)
                return int(QDialog::Rejected);
            auto *columns = dialog.findChild<QTreeWidget *>(u"lstColumns"_s);
            for (const QString &caption : {u"单据编号"_s, u"供应商"_s, u"本币金额"_s}) {
                const auto found = columns->findItems(caption, Qt::MatchFixedString);
                if (found.isEmpty())
                    return int(QDialog::Rejected);
                found.first()->setCheckState(0, Qt::Checked);
            }
            // Column 1 of the tree holds the caption, so the reopened grid heads its third column
            // with 金额 rather than 本币金额.
            columns->findItems(u"本币金额"_s, Qt::MatchFixedString).first()->setText(1, u"金额"_s);
            dialog.accept();
            return int(QDialog::Accepted);
        });
        designer->command(u"DesignData"_s);
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(u"txtTitle"_s)->setText(u"供应商单据金额表"_s);
            dialog.accept();
            return int(QDialog::Accepted);
        });
        designer->command(u"DesignTitle"_s);
        designer->command(u"Save"_s);
        // Save assigns an ID above the built-in range, and the manager's list must then be able to
        // select it.
        const int id = designer->RPT->ReportID;
        QVERIFY(id > ReportStore::LastBuiltInId);
        QVERIFY(manager->list()->select(1, id));
        designer->close();

        // A fresh designer built from the stored definition, so the checks read what was saved:
        // three columns, a header row and the single voucher row.
        manager->openReport();
        QCOMPARE(designers().size(), 1);
        designer = designers().first();
        FlexGrid *grid = designer->RPT->grid();
        QCOMPARE(grid->Cols(), 3);
        QCOMPARE(grid->TextMatrix(0, 0), u"单据编号"_s);
        QCOMPARE(grid->TextMatrix(0, 2), u"金额"_s);
        QCOMPARE(grid->Rows(), 2);
        QCOMPARE(grid->TextMatrix(1, 0), u"Y001"_s);
        QCOMPARE(grid->TextMatrix(1, 1), u"甲"_s);
        QCOMPARE(grid->TextMatrix(1, 2), u"1,234.50"_s);
        QCOMPARE(designer->RPT->report().title.value(0).cText, u"供应商单据金额表"_s);

        const QString pdf = m_account.folder() + u"/report.pdf"_s;
        RTPrn::of(designer->RPT)->strrtpOutputFile = pdf;
        designer->command(u"Print"_s);
        // The file is only inspected when the chosen printer is the PDF printer; otherwise only
        // the Print command itself is exercised.
        if (RTPrn::of(designer->RPT)->strrtpPrinterName() == RTPrn::PdfPrinterName) {
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // A PDF file begins with the five bytes %PDF-.
            QVERIFY(file.read(5) == "%PDF-");
            QVERIFY2(pdfText(pdf).contains(u"1,234.50"_s), qPrintable(pdfText(pdf)));
        }
        designer->command(u"Preview"_s);
        // Preview's dialog goes through ModalSeam, so it is recorded by name.
        QVERIFY(ModalSeam::shownDialogs().contains(u"RTPrnPreview"_s));
    }

    // Another user saves the report while a designer shows it: the
    // designer's delete is refused naming it, deletes nothing and stays open.
    void reportChangedByAnotherUserIsNotDeleted_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("fields");
        // other names the change m_other makes and fields the RPT_FldDEF count it leaves: a rename
        // keeps the two seeded rows, an added column makes three.
        QTest::newRow("renamed") << u"rename"_s << 2;
        QTest::newRow("column added") << u"column"_s << 3;
    }
    void reportChangedByAnotherUserIsNotDeleted()
    {
        QFETCH(QString, other);
        QFETCH(int, fields);
        addReport(11, u"自建账表"_s);
        QPointer<frmTableManager> manager = openManager();
        QVERIFY(manager);
        QVERIFY(manager->list()->select(1, 11));
        manager->openReport();
        QCOMPARE(designers().size(), 1);
        frmUserEdit *designer = designers().first();

        ReportStore::Report report;
        // Loaded and saved through the other connection after the designer has already read the
        // report.
        QVERIFY(ReportStore::load(m_other, 11, report));
        if (other == u"rename"_s)
            report.name = u"改名账表"_s;
        else
            report.columns.append({u"cDwCode"_s, u"供应商"_s});
        ReportStore::save(m_other, report);

        ModalSeam::queueAnswer(ModalSeam::Yes);
        designer->command(u"Delete"_s);
        const auto shown = ModalSeam::shownMessages();
        // An empty message list compares as a null string, so the failure shows the expected text
        // instead of calling last() on nothing.
        QCOMPARE(shown.isEmpty() ? QString() : shown.last().text, ShownRows::changedText(u"账表“自建账表”"_s));
        QCOMPARE(designers().size(), 1);
        QCOMPARE(rows("RPT_GlbDEF", 11), 1);
        // The count matches the other user's save, so the refused delete touched none of its rows.
        QCOMPARE(rows("RPT_FldDEF", 11), fields);
    }

    // A designer's close leaves the manager's task held; the manager's
    // close closes its designers and ends the task.
    void theManagerHoldsTheTaskUntilItCloses()
    {
        addReport(11, u"自建账表"_s);
        QPointer<frmTableManager> manager = openManager();
        QVERIFY(manager);
        QVERIFY(manager->list()->select(1, 11));
        manager->openReport();
        // The same report opened twice gives two designers.
        manager->openReport();
        QCOMPARE(designers().size(), 2);
        designers().first()->close();
        // Closing one designer leaves the task held; held() then ends it, so it is taken again
        // with -1 before the manager closes.
        QVERIFY(held(u"AP0804"_s));
        bool taken = false;   // held() let it go: the manager holds it again
        QVERIFY(goLogin->TaskExec(u"AP0804"_s, -1, 0, taken) && taken);
        manager->close();
        QCOMPARE(designers().size(), 0);
        // After the manager has closed, the task is no longer held by the session.
        QVERIFY(!held(u"AP0804"_s));
    }
};

// Creates the application object and runs the private slots in order, with init and cleanup around
// each test.
QTEST_MAIN(TestReportManager)
#include "tst_db_reportmanager.moc"
