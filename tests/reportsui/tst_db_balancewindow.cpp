// The condition dialog and the balance table window in a logged-in
// session: the dialog's checks and what it writes, the output formats, the
// summary switch, export.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "../print/printfixture.h"
#include "gridtext.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "reportsui/balancetablewindow.h"
#include "reportsui/ledgercond.h"
#include "reportsui/reportgrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Collects the texts of the messages ModalSeam has recorded since init last reset it, so a test
// can compare every message shown during its steps.
QStringList shown()
{
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << m.text;
    return texts;
}

// qFatal stops the whole run when a named widget is missing, instead of letting a null pointer
// crash a later step.
template <typename T>
T *child(QWidget &w, const char *name)
{
    T *found = w.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

QStringList column(KdGrid *grid, int col)
{
    QStringList cells;
    for (int row = grid->FixedRows(); row < grid->Rows(); ++row)
        cells << grid->TextMatrix(row, col);
    return cells;
}

// The detail ledger's window as the drill-down meets it: it counts its builds.
class DetailStandIn : public ReportFrame
{
public:
    explicit DetailStandIn(QWidget *parent)
        : ReportFrame(QStringLiteral("FrmYSMXCX"), parent)
    {
        load();
    }
    int builds = 0;

protected:
    void setUpGrid() override { ReportGrid::SetUp(kdGrid1, 8, 2, {}, {}, {}); }
    // Counts each call and reports success without adding rows.
    bool build(EngineContext &, ReportSink &) override
    {
        ++builds;
        return true;
    }
    int printTable() const override { return 2; }
    QString rightsCode() const override { return QStringLiteral("060202"); }
};

} // namespace

// One logged-in session and one balance window are shared by all slots. The window's query and
// grid carry over from one slot to the next, and each slot confirms its own dialog before
// checking.
class TestBalanceWindow : public QObject
{
    Q_OBJECT

    HostAccount m_account;
    clsProductFacade m_facade;
    // Held through QPointer, which turns null once the window is deleted, so init can reopen it.
    QPointer<FrmYSZZCX> m_window;

    KdDatabase &db() { return m_account.account(); }

    // The dialog on the window, its fields set by `fill`, confirmed.
    void confirm(const std::function<void(FrmYSCXTJ &)> &fill)
    {
        // The dialog is parented to the window, and clicking OK writes its fields into the
        // window's query and rebuilds the table.
        FrmYSCXTJ dialog(m_window);
        fill(dialog);
        child<QPushButton>(dialog, "CmdOK")->click();
    }

private slots:
    void initTestCase()
    {
        // Login must succeed before any window opens; later slots read the account's tables
        // through this session.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // Test mode is set before any dialog is shown, and the messages it records are what
        // shown() reads.
        ModalSeam::setTestMode(true);
        // Vendor 01 is a prefix of 010, so range and prefix matching between the two can be told
        // apart.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                    " ('01', '甲公司', '甲'), ('010', '乙公司', '乙')"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('01', '总部'), ('02', '销售部')"));
        const struct
        {
            const char *vendor, *dept;
            int period;
            const char *debit, *credit;
        } rows[] = {{"01", "01", 0, "0", "1000"}, {"01", "01", 3, "200", "500"}, {"010", "02", 3, "0", "2100"},
                    {"01", "02", 3, "0", "300"}};
        for (const auto &r : rows)
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cFlag, cDwCode, cDeptCode, iPeriod, iDAmount, iCAmount,"
                                        " iDAmount_f, iCAmount_f, cexch_name, iDAmount_s, iCAmount_s, iFlag, cVouchType,"
                                        " cVouchID) VALUES ('AP', ?, ?, ?, ?, ?, 0, 0, '人民币', 0, 0, 0, 'P0', 'X')"),
                         {QLatin1String(r.vendor), QLatin1String(r.dept), r.period, mv(r.debit), mv(r.credit)});
    }

    void init()
    {
        // Clears the messages of the previous slot before this one starts counting.
        ModalSeam::reset();
        if (!m_window)
            m_window = qobject_cast<FrmYSZZCX *>(ReportFrame::open(u"FrmYSZZCX"_s, nullptr));
        QVERIFY(m_window);
    }

    void cleanupTestCase()
    {
        if (m_window)
            m_window->close();
        m_facade.LogOff();
    }

    // Each check keeps the dialog open with its message and the focus on
    // the field at fault; nothing reaches the window.
    void dialogChecks_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // The three checks cover an unknown vendor name, bounds that are equal (so the later one
        // is not above the earlier) and a lower bound that is not a number.
        QTest::newRow("unknown vendor") << "无此单位" << "" << ""
                                        << "未找到名称为'无此单位'的'供应商'，请输入其它条件查询！"
                                        << "TxtItem";
        QTest::newRow("equal bounds") << "" << "100" << "100" << "余额范围输入错误，后者必须大于前者！" << "";
        QTest::newRow("first bound no number") << "" << "abc" << "" << "余额范围输入不合法，请重新输入。"
                                               << "TxtBalance1";
    }
    void dialogChecks()
    {
        QFETCH(QString, from);
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // A marker caption: if it is still there after the click, the dialog never wrote to the
        // window.
        m_window->LabSum->setText(u"余额表"_s);
        FrmYSCXTJ dialog(m_window);
        dialog.show();
        // The dialog has to be the active window so that the focus check below sees the field the
        // dialog focused.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        child<KdEdit>(dialog, "TxtItem")->setText(from);
        child<KdEdit>(dialog, "TxtBalance1")->setText(low);
        child<KdEdit>(dialog, "TxtBalance2")->setText(high);
        child<QPushButton>(dialog, "CmdOK")->click();
        QCOMPARE(shown(), QStringList{message});
        QVERIFY(dialog.isVisible());
        QVERIFY(child<QPushButton>(dialog, "CmdOK")->isEnabled());
        // The equal-bounds case names no field, so its focus is not checked.
        if (!focus.isEmpty())
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(m_window->LabSum->text(), u"余额表"_s);
    }

    // Range with only a to-code: strCX " " + code; the items listed are the
    // range's; 所有币种 offers 外币金额式, the local currency does not.
    void dialogWritesTheQuery()
    {
        // Only the to-code 01 is set: strCX gets a leading space for the empty from-code, and
        // since 010 sorts after 01, the bound keeps only vendor 01 and the total.
        confirm([](FrmYSCXTJ &d) {
            child<QCheckBox>(d, "chkRange1")->setChecked(true);
            child<KdEdit>(d, "TxtItem1")->setText(u"01"_s);
        });
        QCOMPARE(shown(), QStringList());
        QCOMPARE(m_window->query.strCX, u" 01"_s);
        QVERIFY(m_window->query.bCXFW);
        QCOMPARE(m_window->LabSum->text(), u"供应商业务余额表"_s);
        // Two entries: 全部 and the one vendor in range.
        QCOMPARE(m_window->CombItem->count(), 2);
        QCOMPARE(m_window->CombOut->count(), 2);
        QCOMPARE(m_window->LblExch->text(), u"所有币种"_s);
        QCOMPARE(column(m_window->kdGrid1, 0), (QStringList{u"01"_s, u" 合计: "_s}));

        // No range is set in this dialog, so both vendors appear, and 人民币 leaves a single output
        // format.
        confirm([](FrmYSCXTJ &d) {
            auto *exch = child<QComboBox>(d, "CombExch");
            exch->setCurrentIndex(exch->findText(u"人民币"_s));
        });
        QCOMPARE(m_window->CombOut->count(), 1);
        QCOMPARE(column(m_window->kdGrid1, 0), (QStringList{u"01"_s, u"010"_s, u" 合计: "_s}));

        // An item chosen in the window narrows the table; 全部 widens it again.
        m_window->CombItem->setCurrentIndex(2);
        QCOMPARE(m_window->query.strCX, u"010"_s);
        QCOMPARE(column(m_window->kdGrid1, 0), (QStringList{u"010"_s, u" 合计: "_s}));
        m_window->CombItem->setCurrentIndex(0);
        QCOMPARE(m_window->query.strCX, QString());
        QCOMPARE(column(m_window->kdGrid1, 0), (QStringList{u"01"_s, u"010"_s, u" 合计: "_s}));
    }

    // The same kind for object and detail: the detail fields are off.
    void sameKindsDisableTheDetail()
    {
        // Never confirmed: only the enabling of fields as the object kind changes is checked.
        FrmYSCXTJ dialog(m_window);
        auto *items = child<QComboBox>(dialog, "CombItem");
        QVERIFY(!child<KdEdit>(dialog, "txtMX")->isEnabled());
        items->setCurrentIndex(items->findText(u"部门"_s));
        QVERIFY(child<KdEdit>(dialog, "txtMX")->isEnabled());
        QVERIFY(child<QCheckBox>(dialog, "chkRange2")->isEnabled());
    }

    // Departments with their vendors: 汇总 shows one line per department,
    // 详细 the vendors and subtotals again; 外币金额式 hides the quantities.
    void summaryAndFormats()
    {
        // Grouped by department: 01 holds vendor 01 and its subtotal, 02 holds vendors 01 and 010
        // and theirs, then the grand total.
        confirm([](FrmYSCXTJ &d) {
            auto *items = child<QComboBox>(d, "CombItem");
            items->setCurrentIndex(items->findText(u"部门"_s));
        });
        KdGrid *grid = m_window->kdGrid1;
        QCOMPARE(column(grid, 0), (QStringList{u"01"_s, u"小计: 01"_s, u"01"_s, u"010"_s, u"小计: 02"_s, u" 合计: "_s}));
        QCOMPARE(m_window->button(u"TB_XX"_s)->text(), u"汇总"_s);
        // The button toggles between summary and detail, and its text always names the view it
        // switches to next.
        m_window->button(u"TB_XX"_s)->trigger();
        QCOMPARE(column(grid, 0), (QStringList{u"01"_s, u"02"_s, u" 合计: "_s}));
        QCOMPARE(grid->TextMatrix(0, 0), u"部门"_s);
        QCOMPARE(m_window->button(u"TB_XX"_s)->text(), u"详细"_s);
        m_window->button(u"TB_XX"_s)->trigger();
        // Eight rows are the two heading rows plus the six detail rows seen before.
        QCOMPARE(grid->Rows(), 8);
        QCOMPARE(grid->TextMatrix(0, 0), u"供应商"_s);

        m_window->CombOut->setCurrentIndex(m_window->CombOut->findText(u"外币金额式"_s));
        // 外币金额式 zeroes the quantity columns and keeps the amount columns at 1000.
        for (int col : {3, 6, 9, 12})
            QCOMPARE(grid->ColWidth(col), 0);
        for (int col : {2, 4, 5, 13})
            QCOMPARE(grid->ColWidth(col), 1000);
        // Queued events run first, so the widths are checked again after any pending relayout.
        QApplication::processEvents();
        QCOMPARE(cutCells(*grid), QStringList());
        QCOMPARE(grid->ColWidth(3), 0);
        QVERIFY(!grid->IsColVisible(3));
        QVERIFY(grid->IsColVisible(4));
    }

    // The detail button opens the detail ledger on the same query, item and
    // formats, under its own rights task.
    void drillDownHandsTheQueryOver()
    {
        ReportFrame::registerWindow(u"FrmYSMXCX"_s, [](QWidget *parent) -> ReportFrame * { return new DetailStandIn(parent); });
        confirm([](FrmYSCXTJ &d) {
            auto *items = child<QComboBox>(d, "CombItem");
            items->setCurrentIndex(items->findText(u"部门"_s));
            child<KdEdit>(d, "TxtItem")->setText(u"02"_s);
        });
        m_window->button(u"TB_Detail"_s)->trigger();
        // Fetched by name, the window must already be visible and built exactly once, carrying the
        // department kind, code 02 and no balance bound.
        auto *detail = static_cast<DetailStandIn *>(ReportFrame::open(u"FrmYSMXCX"_s, nullptr));
        QVERIFY(detail && detail->isVisible());
        QCOMPARE(detail->builds, 1);
        QCOMPARE(detail->query.StrCXXM, u"cDeptCode"_s);
        QCOMPARE(detail->query.strCX, u"02"_s);
        QCOMPARE(detail->query.StrYE1, QString());
        QCOMPARE(detail->CombItem->currentText(), m_window->CombItem->currentText());
        QCOMPARE(detail->LabSum->text(), u"部门业务明细账"_s);
        QCOMPARE(detail->kdGrid1->TextMatrix(0, 2), u"部门"_s);
        QCOMPARE(detail->kdGrid1->TextMatrix(0, 4), u"供应商"_s);
        QCOMPARE(detail->CombOut->count(), m_window->CombOut->count());
        QVERIFY(m_window->button(u"TB_Detail"_s)->isEnabled());
        detail->close();
        ReportFrame::registerWindow(u"FrmYSMXCX"_s, {});
    }

    // A failed build leaves the headings and says so.
    void failureShowsAMessage()
    {
        confirm([](FrmYSCXTJ &) {});
        QVERIFY(m_window->kdGrid1->Rows() > 2);
        // A field name that no table has makes the next build fail.
        m_window->query.FLName = u"cNoSuchName"_s;
        m_window->fillGrid();
        // Only the two heading rows remain after the failure.
        QCOMPARE(m_window->kdGrid1->Rows(), 2);
        QCOMPARE(shown().size(), 1);
        QVERIFY(shown().first().startsWith(u"查询失败，请重新查询"_s));
        QVERIFY(m_window->CombItem->isEnabled());
        QVERIFY(m_window->button(u"TB_Detail"_s)->isEnabled());
    }

    // Export: nothing from the headings alone; the table into an XLSX file.
    void exportToXlsx()
    {
        const QString out = QDir(m_account.folder()).filePath(u"balance.xlsx"_s);
        // The export writes to this path in the account's folder.
        RTPrn::of(m_window)->strrtpOutputFile = out;
        // 乙 is vendor 010's short name; its single 2100 credit appears on both its own row and the
        // total row.
        confirm([](FrmYSCXTJ &d) { child<KdEdit>(d, "TxtItem")->setText(u"乙"_s); });
        QCOMPARE(column(m_window->kdGrid1, 13), (QStringList{u"2,100.00"_s, u"2,100.00"_s}));
        // With only the headings left, exporting must write no file.
        m_window->kdGrid1->SetRows(2);
        m_window->button(u"TB_Out"_s)->trigger();
        QVERIFY(!QFile::exists(out));
        m_window->fillGrid();
        m_window->button(u"TB_Out"_s)->trigger();
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QVERIFY(QFile::exists(out));
        // The cell may be stored as shared text or in the sheet itself, and as the raw number or
        // the formatted text, so both parts are searched for either form.
        const QString strings = zipMember(out, u"xl/sharedStrings.xml"_s) + zipMember(out, u"xl/worksheets/sheet1.xml"_s);
        QVERIFY(strings.contains(u"乙"_s));
        QVERIFY(strings.contains(u"2100"_s) || strings.contains(u"2,100.00"_s));
    }
};

QELMAR_TEST_MAIN(TestBalanceWindow)
#include "tst_db_balancewindow.moc"
