/*
 * Builds the two payables/receivables subject-ledger windows, the balance table FrmYEKMCX and the
 * detail ledger FrmYEKMMXZ, on a shared SubjLedgerFrame. The frame adds a second query-item combo
 * for the object and a second grid, KdGrid2, shown instead of kdGrid1 whenever usesSecondGrid()
 * holds. Each window lays out its grid headings, hides or sizes columns by the chosen output
 * format, and fills a grid through the engine's ledger builders from its SubjQuery `sq`. Drilling
 * down opens the other window under its own task right, and handOver copies this window's query,
 * combos and months into it. queryAgain reopens FrmYETJKH with this window as the result window.
 */
#include "reportsui/subjectledgerwindows.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "common/msgstyle.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "reports/multicolumn.h"
#include "reports/queryitems.h"
#include "reports/subjectdetail.h"
#include "reports/threecolumn.h"
#include "reportsui/reportgrid.h"
#include "reportsui/subjectcond.h"
#include "vouchersui/frmzzpzvoucher.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Output formats by index: quantity columns show for index 2 and up, foreign ones for indexes 1
// and 3. A name not in the list gives index -1, and the format functions then change nothing.
const QStringList kFormats{QStringLiteral("金额式"), QStringLiteral("外币金额式"), QStringLiteral("数量金额式"),
                           QStringLiteral("数量外币式")};

// Background for detail rows whose digest starts with '*'.
const QColor kUnposted(192, 255, 192);

// Copies every item text in order; handOver uses it to clone one window's combos into the other's.
QStringList entriesOf(const QComboBox *combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// Fills a combo without signals and chooses `text`.
void setEntries(QComboBox *combo, const QStringList &entries, const QString &text)
{
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(entries);
    // A `text` not among the entries gives index -1, so the combo is left with no choice.
    combo->setCurrentIndex(int(entries.indexOf(text)));
    combo->blockSignals(false);
}

} // namespace

// Prefixes the session flag to one of two suffixes, one for the balance window and one for the
// detail ledger. The same string must go to both TaskBegin and TaskEnd in drillDown.
QString SubjLedgerTask(bool balance)
{
    return gSession.cFlag + (balance ? QStringLiteral("060402") : QStringLiteral("060401"));
}

// ---- the frame both windows share -------------------------------------------

SubjLedgerFrame::SubjLedgerFrame(const QString &formName, QWidget *parent)
    : ReportFrame(formName, parent)
{
    LabItem1 = new QLabel(counterpartyWord(), Picture1);
    LabItem1->setObjectName(QStringLiteral("LabItem1"));
    CombItem1 = new QComboBox(Picture1);
    CombItem1->setObjectName(QStringLiteral("CombItem1"));
    CombItem1->setMinimumContentsLength(20);
    LabItem1->setBuddy(CombItem1);
    // Assumes Picture1 was given a QGridLayout by the base frame; the cast is unchecked. The
    // object label and combo take row 1, columns 3 and 4.
    auto *strip = static_cast<QGridLayout *>(Picture1->layout());
    strip->addWidget(LabItem1, 1, 3);
    strip->addWidget(CombItem1, 1, 4);
    // The subject ledgers name no currency: the object takes its place.
    LabExch->hide();
    LblExch->hide();
    LabItem->setText(QStringLiteral("科    目"));
    // Fires only for a real choice, and not while handOver is copying entries in under
    // m_secondItemsFilling.
    connect(CombItem1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !m_secondItemsFilling)
            secondItemChosen();
    });

    KdGrid2 = new KdGrid(this);
    KdGrid2->setObjectName(QStringLiteral("KdGrid2"));
    KdGrid2->hide();
    // Goes in at position 3 of the window's vertical layout with stretch 1, and stays hidden until
    // showGrid picks it.
    static_cast<QVBoxLayout *>(layout())->insertWidget(3, KdGrid2, 1);
    connect(KdGrid2, &KdGrid::CellBackColor, this, [](int row, int, const QString &, QColor &color) {
        // Rows 0 and 1 are the two heading rows and always paint white.
        if (row < 2)
            color = QColor(255, 255, 255);
    });
    connect(KdGrid2, &KdGrid::DblClick, this, [this] {
        // Ignored while a build is running.
        if (!isBuilding())
            drillDown();
    });
}

QString SubjLedgerFrame::counterpartyWord()
{
    return gSession.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商");
}

QString SubjLedgerFrame::classWord()
{
    return gSession.isReceivables() ? QStringLiteral("客户分类") : QStringLiteral("供应商分类");
}

// Maps a ledger column name to the word shown for that object; for example "csup_id" gives the
// counterparty word. An unknown column gives an empty string, and every caller skips empty words.
QString SubjLedgerFrame::objectWord(const QString &column)
{
    static const QStringList counterparty{QStringLiteral("cDwCode"), QStringLiteral("ccus_id"), QStringLiteral("csup_id")};
    if (counterparty.contains(column))
        return counterpartyWord();
    if (column == QLatin1String("cCode"))
        return QStringLiteral("科目");
    if (column == QLatin1String("cPerson") || column == QLatin1String("cName"))
        return QStringLiteral("业务员");
    if (column == QLatin1String("cDeptCode") || column == QLatin1String("cdept_id"))
        return QStringLiteral("部门");
    if (column == QLatin1String("cItemCode") || column == QLatin1String("citem_id"))
        return QStringLiteral("项目");
    if (column == QLatin1String("cDwCCode"))
        return classWord();
    if (column == QLatin1String("cDwDCode"))
        return QStringLiteral("地区分类");
    return {};
}

KdGrid *SubjLedgerFrame::activeGrid() const
{
    return usesSecondGrid() ? KdGrid2 : kdGrid1;
}

void SubjLedgerFrame::showGrid()
{
    KdGrid2->setVisible(usesSecondGrid());
    kdGrid1->setVisible(!usesSecondGrid());
}

// Returns true with an empty code when the subject field is hidden, meaning no subject filter.
// Returns false with a warning when the text is blank. The "all" entry also leaves the code empty.
// Both build methods treat false as the end of the build.
bool SubjLedgerFrame::subjectCode(QString &code)
{
    code.clear();
    if (LabItem->isHidden())
        return true;
    const QString text = CombItem->currentText();
    if (text.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请选择输入合适的查询项目"), MsgStyle::Warning);
        return false;
    }
    if (text != QStringLiteral("全部"))
        code = GetItemCode(text);
    return true;
}

// Falls back to sq.StrYyy when the object field is hidden or empty. The "all" entry gives an empty
// code only when allIsEmpty is set; the three-column and detail builds set it, and the balance
// build does not.
QString SubjLedgerFrame::secondCode(bool allIsEmpty) const
{
    if (LabItem1->isHidden())
        return sq.StrYyy;
    const QString text = CombItem1->currentText();
    if (text == QStringLiteral("全部"))
        return allIsEmpty ? QString() : sq.StrYyy;
    return text.isEmpty() ? sq.StrYyy : GetItemCode(text);
}

// Only the amount format is offered while no specific subject is chosen. Otherwise BookFormats is
// asked for that subject's formats, or with an empty code when the subject field is hidden. The
// previous position is kept when it still exists: position 3 with a new two-entry list falls back
// to 0.
void SubjLedgerFrame::refillFormats()
{
    const int position = qMax(0, CombOut->currentIndex());
    const QString text = CombItem->currentText();
    QStringList formats{QStringLiteral("金额式")};
    if (LabItem->isHidden() || (!text.isEmpty() && text != QStringLiteral("全部"))) {
        EngineContext ctx = SessionEngineContext();
        formats = BookFormats(ctx, LabItem->isHidden() ? QString() : GetItemCode(text));
    }
    setOutputFormats(formats);
    CombOut->setCurrentIndex(position < formats.size() ? position : 0);
}

void SubjLedgerFrame::queryItemChosen()
{
    // Without a subject field there is no subject choice to react to.
    if (LabItem->isHidden())
        return;
    showGrid();
    fillGrid();
    refillFormats();
}

void SubjLedgerFrame::secondItemChosen()
{
    // With a subject field but an empty subject list, there is nothing to build yet.
    if (!LabItem->isHidden() && CombItem->count() == 0)
        return;
    if (LabItem->isHidden())
        setOutputFormats({QStringLiteral("金额式")});
    showGrid();
    fillGrid();
}

// Opens the other window on this window's query. Order matters here. The object entries are copied
// with refills suppressed, and the subject combo is cleared silently. The window is then shown and
// allowed to paint. Only after that does the subject list go in and chooseItem, or
// secondItemChosen, trigger the one fill.
void SubjLedgerFrame::handOver(SubjLedgerFrame *other, int firstMonth, int lastMonth)
{
    // The other window keeps its own closing-balance bounds; everything else in its query is
    // replaced.
    const SubjQuery kept = other->sq;
    other->sq = sq;
    other->sq.StrYE1 = kept.StrYE1;
    other->sq.StrYE2 = kept.StrYE2;
    other->sq.IntMonth1 = firstMonth;
    other->sq.IntMonth2 = lastMonth;
    other->LblPeriod->setText(LblPeriod->text());
    other->LabItem->setVisible(!LabItem->isHidden());
    other->CombItem->setVisible(!CombItem->isHidden());
    other->LabItem1->setVisible(!LabItem1->isHidden());
    other->CombItem1->setVisible(!CombItem1->isHidden());
    // Suppresses the CombItem1 lambda so that copying the entries starts no fill.
    other->m_secondItemsFilling = true;
    setEntries(other->CombItem1, LabItem1->isHidden() ? QStringList() : entriesOf(CombItem1), CombItem1->currentText());
    other->m_secondItemsFilling = false;
    other->CombItem->blockSignals(true);
    other->CombItem->clear();
    other->CombItem->blockSignals(false);
    other->raise();
    other->show();
    other->activateWindow();
    // Lets the newly shown window paint before the fill, which may be long.
    QApplication::processEvents();
    if (!LabItem->isHidden()) {
        other->CombItem->addItems(entriesOf(CombItem));
        // Starts with no choice, and chooseItem then picks the same index as this window.
        other->CombItem->setCurrentIndex(-1);
        other->chooseItem(CombItem->currentIndex());
    } else {
        other->secondItemChosen();
    }
    // Clamped to the other window's list: index 3 with a single-entry list becomes 0, and an empty
    // list gives -1.
    other->CombOut->setCurrentIndex(qMin(CombOut->currentIndex(), other->CombOut->count() - 1));
}

// Rebuilds the global print caption from the title and the visible fields only. A non-empty
// `itemText` replaces the subject combo's text.
void SubjLedgerFrame::fillPrintCaption(const QString &itemText)
{
    ClearPrnCaption();
    gPrnCaption.Caption = LabSum->text();
    if (!LabItem->isHidden()) {
        gPrnCaption.ItemName1 = LabItem->text() + QStringLiteral("：");
        gPrnCaption.ItemStr1 = itemText.isEmpty() ? CombItem->currentText() : itemText;
    }
    if (!LabItem1->isHidden()) {
        gPrnCaption.ItemName2 = LabItem1->text() + QStringLiteral("：");
        gPrnCaption.ItemStr2 = CombItem1->currentText();
    }
    if (!LabPeriod->isHidden())
        gPrnCaption.sDate = QStringLiteral("期间：") + LblPeriod->text();
}

// ---- 单位往来科目余额表 ----------------------------------------------------------

FrmYEKMCX::FrmYEKMCX(QWidget *parent)
    : SubjLedgerFrame(QStringLiteral("FrmYEKMCX"), parent)
{
    setWindowTitle(QStringLiteral("单位往来科目余额表"));
    // The help id depends on whether the session is on the receivables side.
    setProperty("HelpContextID", gSession.isReceivables() ? 34011001 : 35010001);
    load();
    button(QStringLiteral("TB_XM"))->setVisible(false);
    // Both margin tables are initialised; closeEvent saves table 3 for the three-column kind (icx
    // 2) and table 15 for every other kind.
    PrnMarginCls().MarginInit(this, 15);
    PrnMarginCls().MarginInit(this, 3);
}

QList<ReportFrame::ToolButton> FrmYEKMCX::toolButtons() const
{
    return {{"TB_Print", "打印", "打印"},   {"TB_View", "预览", "预览"},     {"TB_Out", "输出", "输出"},
            {nullptr, nullptr, nullptr},    {"TB_Query", "查询", "查询"},    {"TB_Detail", "明细", "明细账"},
            {"TB_XM", "项目", "项目"},      {"TB_XX", "详细", "详细"},       {nullptr, nullptr, nullptr},
            {"TB_LJ", "累计", "累计"},      {nullptr, nullptr, nullptr},     {"TB_Help", "帮助", "帮助"},
            {"TB_Exit", "退出", "退出"}};
}

// kdGrid1 has 25 columns under two heading rows. Columns 0-1 hold the subject, 2-3 the object and
// 4 the direction. Five groups of three (quantity, foreign, amount) run from column 5: group g
// starts at 5 + 3g, so the debit cumulative group, g 3, covers 14-16. Column 20 is the direction,
// 21-23 the closing balance and 24 the credit limit.
void FrmYEKMCX::setUpGrid()
{
    QVector<ReportGrid::Heading> headings{
        {0, 0, 1, QStringLiteral("科    目")}, {1, 0, 0, QStringLiteral("编  号")}, {1, 1, 1, QStringLiteral("名    称")},
        {0, 2, 3, counterpartyWord()},       {1, 2, 2, QStringLiteral("编  号")}, {1, 3, 3, QStringLiteral("名    称")},
        {0, 4, 4, QStringLiteral("方向")},    {1, 4, 4, QStringLiteral("方向")},
        {0, 20, 20, QStringLiteral("方向")},  {1, 20, 20, QStringLiteral("方向")},
        {0, 24, 24, QStringLiteral("信用额度")}, {1, 24, 24, QStringLiteral("信用额度")}};
    const QStringList groups{QStringLiteral("期初余额"), QStringLiteral("借    方"), QStringLiteral("贷    方"),
                             QStringLiteral("借方累计"), QStringLiteral("贷方累计")};
    for (int g = 0; g < 5; ++g) {
        const int first = 5 + g * 3;
        headings.append({0, first, first + 2, groups.at(g)});
        headings.append({1, first, first, QStringLiteral("数量")});
        headings.append({1, first + 1, first + 1, QStringLiteral("外币")});
        headings.append({1, first + 2, first + 2, g >= 3 ? QStringLiteral("金额") : QStringLiteral("本币")});
    }
    headings.append({0, 21, 23, QStringLiteral("期末余额")});
    headings.append({1, 21, 21, QStringLiteral("数量")});
    headings.append({1, 22, 22, QStringLiteral("外币")});
    headings.append({1, 23, 23, QStringLiteral("本币")});
    QVector<int> widths{1500, 2000, 1500, 2000, 260};
    QVector<int> align{0, 0, 0, 0, 2};
    for (int col = 5; col < 25; ++col) {
        // The credit-limit column starts at zero width; formatColumns and build widen it when it
        // applies.
        widths << (col == 24 ? 0 : 1000);
        align << (col == 20 ? 2 : 1);
    }
    widths[20] = 260;
    ReportGrid::SetUp(kdGrid1, 25, 2, headings, widths, align);

    const QString year = QString::number(gSession.iYear) + QStringLiteral("年");
    // The three-column layout on KdGrid2 has 14 columns: month and day 0-1, voucher 2, digest 3,
    // debit 4-6, credit 7-9, direction 10 and balance 11-13. The balance group is placed by hand
    // at 11 because the direction column sits between credit and balance.
    QVector<ReportGrid::Heading> three{{0, 0, 1, year}, {1, 0, 0, QStringLiteral("月")}, {1, 1, 1, QStringLiteral("日")},
                                       {0, 2, 2, QStringLiteral("凭证号数")}, {1, 2, 2, QStringLiteral("凭证号数")},
                                       {0, 3, 3, QStringLiteral("摘要")}, {1, 3, 3, QStringLiteral("摘要")},
                                       {0, 10, 10, QStringLiteral("方向")}, {1, 10, 10, QStringLiteral("方向")}};
    const QStringList threeGroups{QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("余额")};
    for (int g = 0; g < 3; ++g) {
        const int first = g == 2 ? 11 : 4 + g * 3;
        three.append({0, first, first + 2, threeGroups.at(g)});
        three.append({1, first, first, QStringLiteral("数量")});
        three.append({1, first + 1, first + 1, QStringLiteral("外币")});
        three.append({1, first + 2, first + 2, QStringLiteral("金额")});
    }
    ReportGrid::SetUp(KdGrid2, 14, 2, three, {400, 400, 1200, 1200, 0, 0, 2000, 0, 0, 2000, 260, 0, 0, 2000},
                      {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1});
    // Only columns 2, 3 and 10 are merged across the two heading rows; 0 and 1 keep the separate
    // month and day cells.
    for (int col : {0, 1, 2, 3, 10}) {
        if (col != 0 && col != 1)
            KdGrid2->MergeCells(0, col, 1, col, true);
    }
    for (int col : {4, 20, 24})
        kdGrid1->MergeCells(0, col, 1, col, true);
}

// Gives widths and hidden columns for the balance grid by format. For example, the
// quantity-foreign format (index 3) shows quantity and foreign columns with amount columns at
// 1000. Cumulative columns 14-19 show only while bLJ is set. The credit limit shows only with
// IntInclude at least 2 and bMX set. Object columns 2-3 hide when bMX is off.
void FrmYEKMCX::formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const
{
    const int f = int(kFormats.indexOf(format));
    if (f < 0)
        return;
    const bool quantity = f >= 2, foreign = f == 1 || f == 3;
    const int amount = f == 0 ? 2000 : 1000;
    for (int col : {5, 8, 11, 21}) {
        widths.insert(col, quantity ? 1000 : 0);
        if (!quantity)
            hidden << col;
    }
    for (int col : {6, 9, 12, 22}) {
        widths.insert(col, foreign ? 1000 : 0);
        if (!foreign)
            hidden << col;
    }
    for (int col : {7, 10, 13, 23})
        widths.insert(col, amount);
    for (int col : {14, 17}) {
        widths.insert(col, quantity && bLJ ? 1000 : 0);
        if (!quantity || !bLJ)
            hidden << col;
    }
    for (int col : {15, 18}) {
        widths.insert(col, foreign && bLJ ? 1000 : 0);
        if (!foreign || !bLJ)
            hidden << col;
    }
    for (int col : {16, 19}) {
        widths.insert(col, bLJ ? amount : 0);
        if (!bLJ)
            hidden << col;
    }
    widths.insert(20, 260);
    const bool credit = sq.IntInclude >= 2 && bMX;
    widths.insert(24, credit ? 1500 : 0);
    if (!credit)
        hidden << 24;
    if (!bMX)
        hidden << 2 << 3;
}

void FrmYEKMCX::applyDefaultWidths(const QString &format)
{
    // The base handles kdGrid1; KdGrid2's three-column widths are set here because formatColumns
    // covers only kdGrid1.
    ReportFrame::applyDefaultWidths(format);
    const int f = int(kFormats.indexOf(format));
    if (f < 0)
        return;
    const bool quantity = f >= 2, foreign = f == 1 || f == 3;
    for (int col : {4, 7, 11})
        KdGrid2->SetColWidth(col, quantity ? 1000 : 0);
    for (int col : {5, 8, 12})
        KdGrid2->SetColWidth(col, foreign ? 1000 : 0);
    for (int col : {6, 9, 13})
        KdGrid2->SetColWidth(col, f == 0 ? 2000 : 1000);
    KdGrid2->SetColWidth(10, 260);
    layOutHeadings();
}

// The three-column kind (icx 2) hides the period and only relabels. Other kinds set the heading of
// columns 0-1, the object label and the title, and an empty word leaves the old text in place. The
// detail object's word heads columns 2-3 unless it is a class or region column.
void FrmYEKMCX::layOutHeadings()
{
    const bool three = sq.icx == 2;
    LabPeriod->setVisible(!three);
    LblPeriod->setVisible(!three);
    showGrid();
    if (three) {
        LabItem->setText(QStringLiteral("科    目"));
        LabItem1->setText(counterpartyWord());
        LabSum->setText(QStringLiteral("三栏余额表"));
        return;
    }
    QString heading, item1, title;
    switch (sq.icx) {
    case 0: heading = QStringLiteral("科目"); title = QStringLiteral("科目余额表"); break;
    case 1: heading = item1 = counterpartyWord(); title = counterpartyWord() + QStringLiteral("余额表"); break;
    case 3:
        heading = sq.FLCode == QLatin1String("cDepCode") ? QStringLiteral("部门") : counterpartyWord();
        item1 = QStringLiteral("部门");
        title = QStringLiteral("部门余额表");
        break;
    case 4:
        // A case-insensitive match on the item code, or the inventory code, makes this a project
        // heading.
        heading = sq.FLCode.compare(QLatin1String("citemcode"), Qt::CaseInsensitive) == 0
                || sq.FLCode == QLatin1String("cInvCode") ? QStringLiteral("项目") : counterpartyWord();
        title = QStringLiteral("项目余额表");
        break;
    case 5: heading = item1 = QStringLiteral("业务员"); title = QStringLiteral("业务员余额表"); break;
    case 6: heading = item1 = classWord(); title = classWord() + QStringLiteral("余额表"); break;
    case 7: heading = item1 = QStringLiteral("地区分类"); title = QStringLiteral("地区分类余额表"); break;
    default: break;
    }
    if (!heading.isEmpty()) {
        kdGrid1->SetTextMatrix(0, 0, heading);
        kdGrid1->SetTextMatrix(0, 1, heading);
    }
    if (!item1.isEmpty())
        LabItem1->setText(item1);
    if (!title.isEmpty())
        LabSum->setText(title);
    const QString detail = objectWord(sq.StrMXXM);
    if (!detail.isEmpty() && sq.StrMXXM != QLatin1String("cDwCCode") && sq.StrMXXM != QLatin1String("cDwDCode")) {
        kdGrid1->SetTextMatrix(0, 2, detail);
        kdGrid1->SetTextMatrix(0, 3, detail);
    }
    if (!bMX) {
        kdGrid1->SetColWidth(2, 0);
        kdGrid1->SetColWidth(3, 0);
    }
}

// A refused subject ends the build, returning true with nothing filled. The three-column kind
// passes secondCode(true), so "all" sends an empty object code; the balance builder gets
// secondCode(false) and the sq.StrYyy fallback.
bool FrmYEKMCX::build(EngineContext &ctx, ReportSink &sink)
{
    QString subject;
    if (!subjectCode(subject))
        return true;
    if (sq.icx == 2) {
        if (LabItem->isHidden())
            setOutputFormats({QStringLiteral("金额式")});
        return ThreeColumn::BuildThreeColLedger(ctx, sq, secondCode(true), subject, sink);
    }
    // Same rule as formatColumns: the credit limit is shown only with IntInclude above 1 and the
    // detail object on.
    kdGrid1->SetColWidth(24, sq.IntInclude > 1 && bMX ? 1500 : 0);
    return SubjBalance::FillSubjBalance(ctx, sq, secondCode(false), subject, bMX, sink);
}

// Declares the numeric columns for export, skipping the direction column. That means 4-13 without
// 10 on the three-column grid, and 5-24 without 20 on the balance grid. The first non-zero result
// from PrnGrid stops the loop and is returned.
long FrmYEKMCX::declareExportColumns(RTPrn &prn, KdGrid *grid)
{
    const bool three = grid == KdGrid2;
    for (int col = three ? 4 : 5; col <= (three ? 13 : 24); ++col) {
        if (col == (three ? 10 : 20))
            continue;
        const long result = PrnGrid(grid, prn, col, QString(), 7, 0);
        if (result != 0)
            return result;
    }
    return 0;
}

// Toggles the detail-object columns. When they go off, columns 0-1 take the word of sq.StrFLXM,
// and the object field reappears if it has entries. When they come on, widths are restored and an
// empty object field is hidden. Widths are then reapplied and the grid refilled through whichever
// field is in use.
void FrmYEKMCX::switchDetail()
{
    bMX = !bMX;
    if (!bMX) {
        const QString word = objectWord(sq.StrFLXM);
        if (!word.isEmpty()) {
            kdGrid1->SetTextMatrix(0, 0, word);
            kdGrid1->SetTextMatrix(0, 1, word);
        }
        if (CombItem1->count() > 0) {
            LabItem1->show();
            CombItem1->show();
        }
    } else {
        kdGrid1->SetColWidth(2, 1500);
        kdGrid1->SetColWidth(3, 2000);
        if (CombItem1->count() == 0) {
            LabItem1->hide();
            CombItem1->hide();
        }
    }
    applyDefaultWidths(CombOut->currentText());
    // Called with the frame qualifier, so the base refill runs even if this class has its own
    // version.
    if (!LabItem->isHidden())
        SubjLedgerFrame::queryItemChosen();
    else
        secondItemChosen();
}

void FrmYEKMCX::switchCumulative()
{
    bLJ = !bLJ;
    applyDefaultWidths(CombOut->currentText());
}

void FrmYEKMCX::command(const QString &key)
{
    // Other keys are not handled here.
    if (key == QLatin1String("TB_Detail"))
        drillDown();
    else if (key == QLatin1String("TB_XX"))
        switchDetail();
    else if (key == QLatin1String("TB_LJ"))
        switchCumulative();
}

void FrmYEKMCX::queryAgain()
{
    // Opens the condition dialog with this window as its result window, preselects the current
    // kind, and runs it through ModalSeam.
    FrmYETJKH dialog(this, parentWidget());
    dialog.selectKind(sq.icx);
    ModalSeam::execDialog(&dialog);
}

void FrmYEKMCX::drillDown()
{
    QAction *detail = button(QStringLiteral("TB_Detail"));
    // Needs at least one data row below the two heading rows and an enabled button. The button is
    // disabled during the open so that a second drill cannot start meanwhile.
    if (activeGrid()->Rows() <= 2 || !detail->isEnabled())
        return;
    // Every road to the detail ledger asks for its right.
    const QString task = SubjLedgerTask(false);
    // The right is ended and begun afresh, so each drill asks for it again; a refusal stops here.
    TaskEnd(task);
    if (!TaskBegin(task))
        return;
    detail->setEnabled(false);
    auto *other = qobject_cast<SubjLedgerFrame *>(ReportFrame::open(QStringLiteral("FrmYEKMMXZ"), parentWidget()));
    if (other)
        handOver(other, sq.IntMonth1, sq.IntMonth2);
    else
        TaskEnd(task);
    detail->setEnabled(true);
}

void FrmYEKMCX::closeEvent(QCloseEvent *event)
{
    ReportFrame::closeEvent(event);
    // Margins are saved only when the close went through. A failed save is swallowed so that it
    // cannot stop the close.
    if (event->isAccepted()) {
        try {
            PrnMarginCls().MarginSave(this, sq.icx == 2 ? 3 : 15);
        } catch (const std::exception &) {
        }
    }
}

// ---- 单位往来科目明细账 ----------------------------------------------------------

FrmYEKMMXZ::FrmYEKMMXZ(QWidget *parent)
    : SubjLedgerFrame(QStringLiteral("FrmYEKMMXZ"), parent)
{
    setWindowTitle(QStringLiteral("单位往来科目明细账"));
    setProperty("HelpContextID", gSession.isReceivables() ? 34011002 : 35010002);
    LabSum->setText(QStringLiteral("明细账"));
    // Shown only while build runs; a click sets m_stopRequested for the running fill and hides the
    // button at once.
    cmdStop = new QPushButton(QStringLiteral("停止统计"), Picture2);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->hide();
    Picture2->layout()->addWidget(cmdStop);
    connect(cmdStop, &QPushButton::clicked, this, [this] {
        m_stopRequested = true;
        cmdStop->hide();
    });
    // A line of a voucher not yet posted shows light green.
    connect(KdGrid2, &KdGrid::CellBackColor, this, [this](int row, int, const QString &, QColor &color) {
        // Rows 0 and 1 are headings and are never tinted.
        if (row >= 2 && KdGrid2->TextMatrix(row, DlzCol::Digest).startsWith(QLatin1Char('*')))
            color = kUnposted;
    });
    load();
    button(QStringLiteral("TB_XM"))->setVisible(false);
    // Enter drills to the balance table; Ctrl+Enter opens the row's voucher.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Both the main Return key and the keypad Enter get the Ctrl shortcut.
        auto *voucher = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        connect(voucher, &QShortcut::activated, this, [this] { button(QStringLiteral("TB_DJ"))->trigger(); });
    }
    // The same three tables are saved again in closeEvent.
    for (int table : {4, 16, 17})
        PrnMarginCls().MarginInit(this, table);
}

QList<ReportFrame::ToolButton> FrmYEKMMXZ::toolButtons() const
{
    return {{"TB_Print", "打印", "打印"}, {"TB_View", "预览", "预览"}, {"TB_Out", "输出", "输出"},
            {nullptr, nullptr, nullptr},  {"TB_Query", "查询", "查询"}, {"TB_Sum", "总账", "总账"},
            {"TB_DJ", "凭证", "凭证"},    {"TB_XM", "项目", "项目"},    {nullptr, nullptr, nullptr},
            {"TB_Help", "帮助", "帮助"},  {"TB_Exit", "退出", "退出"}};
}

// The detail grid has 21 columns. Columns 0-1 hold the date, 2-3 the subject and 4-5 the
// counterparty. Then come voucher 6, voucher clue 7 (zero width), digest 8, rate 9, unit price 10,
// debit 11-13, credit 14-16, direction 17 and balance 18-20. For g 1 the credit group starts at 11
// + 3 = 14.
void FrmYEKMMXZ::setUpGrid()
{
    const QString year = QString::number(gSession.iYear) + QStringLiteral("年");
    QVector<ReportGrid::Heading> headings{
        {0, 0, 1, year}, {1, 0, 0, QStringLiteral("月")}, {1, 1, 1, QStringLiteral("日")},
        {0, 2, 3, QStringLiteral("科    目")}, {1, 2, 2, QStringLiteral("编  号")}, {1, 3, 3, QStringLiteral("名    称")},
        {0, 4, 5, gSession.isReceivables() ? QStringLiteral("客    户") : QStringLiteral("供 应 商")},
        {1, 4, 4, QStringLiteral("编  号")}, {1, 5, 5, QStringLiteral("名    称")}};
    // Puts the same text in both heading rows; the loop at the end then merges those columns.
    const auto both = [&](int col, const QString &text) {
        headings.append({0, col, col, text});
        headings.append({1, col, col, text});
    };
    both(6, QStringLiteral("凭证号"));
    both(7, QStringLiteral("凭证线索"));
    both(8, QStringLiteral("摘    要"));
    both(9, QStringLiteral("汇率"));
    both(10, QStringLiteral("单价"));
    both(17, QStringLiteral("方向"));
    const QStringList groups{QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("余    额")};
    for (int g = 0; g < 3; ++g) {
        const int first = g == 2 ? 18 : 11 + g * 3;
        headings.append({0, first, first + 2, groups.at(g)});
        headings.append({1, first, first, QStringLiteral("数量")});
        headings.append({1, first + 1, first + 1, QStringLiteral("外币")});
        headings.append({1, first + 2, first + 2, QStringLiteral("本币")});
    }
    QVector<int> widths{400, 400, 1000, 2000, 1000, 2000, 1200, 0, 2000};
    QVector<int> align{1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int col = 9; col < 21; ++col) {
        widths << (col == 17 ? 260 : 1000);
        align << (col == 17 ? 2 : 1);
    }
    ReportGrid::SetUp(kdGrid1, 21, 4, headings, widths, align);
    for (int col : {6, 7, 8, 9, 10, 17})
        kdGrid1->MergeCells(0, col, 1, col, true);
}

// The multi-column grid has eight fixed columns followed by one 1500-wide column per caption, so
// three captions give 11 columns. Column 0 has zero width. Every heading spans both rows, and the
// row height comes from the ledger style.
void FrmYEKMMXZ::initDlzGrid(const QStringList &captions)
{
    QVector<ReportGrid::Heading> headings;
    const QStringList fixed{QString(), QStringLiteral("日期"), QStringLiteral("凭证号数"), QStringLiteral("摘要"),
                            QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("方向"), QStringLiteral("余额")};
    QVector<int> widths{0, 1000, 1000, 2000, 1500, 1500, 260, 1500};
    QVector<int> align{0, 0, 0, 0, 1, 1, 2, 1};
    QStringList all = fixed + captions;
    for (int col = 0; col < all.size(); ++col) {
        headings.append({0, col, col, all.at(col)});
        headings.append({1, col, col, all.at(col)});
        if (col >= fixed.size()) {
            widths << 1500;
            align << 1;
        }
    }
    const ZzLedgerStyle style;
    ReportGrid::SetUp(KdGrid2, int(all.size()), 3, headings, widths, align);
    for (int col = 0; col < all.size(); ++col)
        KdGrid2->MergeCells(0, col, 1, col, true);
    KdGrid2->SetRowHeight(-1, style.iRowHeight);
}

// Sizes the detail columns by format. The rate column follows foreign and the unit price follows
// quantity. Column 7 is always hidden, along with every column left at width zero. For the amount
// format (index 0): columns 9-12, 14, 15, 18 and 19 hide, and 13, 16 and 20 get 2000.
void FrmYEKMMXZ::formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const
{
    const int f = int(kFormats.indexOf(format));
    if (f < 0)
        return;
    const bool quantity = f >= 2, foreign = f == 1 || f == 3;
    widths.insert(9, foreign ? 1000 : 0);
    widths.insert(10, quantity ? 1000 : 0);
    for (int col : {11, 14, 18})
        widths.insert(col, quantity ? 1000 : 0);
    for (int col : {12, 15, 19})
        widths.insert(col, foreign ? 1000 : 0);
    for (int col : {13, 16, 20})
        widths.insert(col, f == 0 ? 2000 : 1000);
    widths.insert(17, 260);
    hidden << 7;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        if (it.value() == 0)
            hidden << it.key();
    }
}

// The heading of columns 2-3 defaults to the counterparty word and is always written. A non-empty
// `item` only resets the subject label's text, and an empty `item1` keeps the object label. An
// unknown kind clears the title. The detail object's word heads columns 4-5.
void FrmYEKMMXZ::layOutHeadings()
{
    QString heading = counterpartyWord(), item = QStringLiteral("科目"), item1, title;
    switch (sq.icx) {
    case 0: heading = QStringLiteral("科目"); title = QStringLiteral("科目明细账"); item.clear(); break;
    case 1: item.clear(); item1 = counterpartyWord(); title = counterpartyWord() + QStringLiteral("明细账"); break;
    case 2: item1 = counterpartyWord(); title = QStringLiteral("三栏明细账"); break;
    case 3:
        heading = sq.FLCode == QLatin1String("cDepCode") ? QStringLiteral("部门") : counterpartyWord();
        item1 = QStringLiteral("部门");
        title = QStringLiteral("部门明细账");
        break;
    case 4:
        heading = sq.FLCode.compare(QLatin1String("citemcode"), Qt::CaseInsensitive) == 0
                || sq.FLCode == QLatin1String("cInvCode") ? QStringLiteral("项目") : counterpartyWord();
        item1 = QStringLiteral("项目");
        title = QStringLiteral("项目明细账");
        break;
    case 5: heading = item1 = QStringLiteral("业务员"); title = QStringLiteral("业务员明细账"); break;
    case 6: heading = item1 = classWord(); title = classWord() + QStringLiteral("明细账"); break;
    case 7: heading = item1 = QStringLiteral("地区分类"); title = QStringLiteral("地区分类明细账"); break;
    case 8: item1 = counterpartyWord(); title = QStringLiteral("多栏明细账"); break;
    default: break;
    }
    kdGrid1->SetTextMatrix(0, 2, heading);
    kdGrid1->SetTextMatrix(0, 3, heading);
    if (!item.isEmpty())
        LabItem->setText(QStringLiteral("科    目"));
    if (!item1.isEmpty())
        LabItem1->setText(item1);
    LabSum->setText(title);
    const QString detail = objectWord(sq.StrMXXM);
    if (!detail.isEmpty()) {
        kdGrid1->SetTextMatrix(0, 4, detail);
        kdGrid1->SetTextMatrix(0, 5, detail);
    }
}

// The multi-column ledger has no subject choice, format or balance window
// of its own: they stay unavailable until a voucher-detail fill.
void FrmYEKMMXZ::afterBuild()
{
    if (sq.icx != 8)
        return;
    CombItem->setEnabled(false);
    CombOut->hide();
    CombOut->setEnabled(false);
    if (QAction *sum = button(QStringLiteral("TB_Sum")))
        sum->setEnabled(false);
}

// Lays out the headings before filling. The stop button is shown for the whole build, and the
// local guard hides it on every return path. A refused subject returns true without a fill.
bool FrmYEKMMXZ::build(EngineContext &ctx, ReportSink &sink)
{
    QString subject;
    if (!subjectCode(subject))
        return true;
    layOutHeadings();
    cmdStop->show();
    struct Hide
    {
        QPushButton *button;
        ~Hide() { button->hide(); }
    } hideStop{cmdStop};
    if (sq.icx == 8) {
        CombOut->hide();
        MultiColumnLedger ledger(ctx);
        // The side number is 1 on the receivables side and 2 otherwise, and the same number goes
        // to both calls. The grid is laid out from the fetched captions before it is filled.
        ledger.GetDlzColumns(gSession.isReceivables() ? 1 : 2, subject, sq.bJeYe);
        initDlzGrid(ledger.columnCaptions());
        QList<bool> unposted;
        ledger.FillDlzGrid(gSession.isReceivables() ? 1 : 2, true, sq.IntMonth1, sq.IntMonth2, secondCode(false), sink, unposted);
        return true;
    }
    CombOut->show();
    CombOut->setEnabled(true);
    const bool three = sq.icx == 2;
    // Columns 2-5 take these widths in order (column 4 gets widths[2], which is 1500); all four
    // are hidden for the three-column kind.
    const int widths[] = {1500, 2000, 1500, 2000};
    for (int col = 2; col <= 5; ++col)
        kdGrid1->SetColWidth(col, three ? 0 : widths[col - 2]);
    // Both detail builders get secondCode(true), so "all" sends an empty object code.
    return three ? SubjectDetail::FillKmMxGrid(ctx, sq, secondCode(true), subject, sink)
                 : SubjectDetail::FillKmMxGridByDw(ctx, sq, secondCode(true), subject, sink);
}

long FrmYEKMMXZ::declareExportColumns(RTPrn &prn, KdGrid *grid)
{
    // On KdGrid2 the multi-column grid exports its debit, credit and balance columns, 4, 5 and 7.
    // On kdGrid1 the numeric columns 9-20 are exported without the direction column 17.
    const QList<int> columns = grid == KdGrid2 ? QList<int>{4, 5, 7} : QList<int>{9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20};
    for (int col : columns) {
        const long result = PrnGrid(grid, prn, col, QString(), 7, 0);
        if (result != 0)
            return result;
    }
    return 0;
}

void FrmYEKMMXZ::command(const QString &key)
{
    if (key == QLatin1String("TB_Sum")) {
        // The multi-column kind has no balance table, and a grid of three rows or fewer has no
        // data row.
        if (sq.icx == 8 || kdGrid1->Rows() < 3)
            return;
        drillDown();
    } else if (key == QLatin1String("TB_DJ")) {
        showVoucher();
    }
}

void FrmYEKMMXZ::queryAgain()
{
    FrmYETJKH dialog(this, parentWidget());
    dialog.selectKind(sq.icx);
    ModalSeam::execDialog(&dialog);
}

void FrmYEKMMXZ::drillDown()
{
    QAction *sum = button(QStringLiteral("TB_Sum"));
    // The same guards are checked again because Enter and double-click come here directly.
    if (sq.icx == 8 || kdGrid1->Rows() <= 2 || !sum->isEnabled())
        return;
    const QString task = SubjLedgerTask(true);
    TaskEnd(task);
    if (!TaskBegin(task))
        return;
    sum->setEnabled(false);
    auto *other = qobject_cast<SubjLedgerFrame *>(ReportFrame::open(QStringLiteral("FrmYEKMCX"), parentWidget()));
    if (other) {
        // The three-column ledger opens the whole open year.
        const bool three = sq.icx == 2;
        handOver(other, three ? gSession.iStartMonth : sq.IntMonth1, three ? 12 : sq.IntMonth2);
    } else {
        TaskEnd(task);
    }
    sum->setEnabled(true);
}

// Opens the voucher behind the current row for viewing. Heading rows and rows that yield no
// voucher id do nothing.
void FrmYEKMMXZ::showVoucher()
{
    KdGrid *grid = activeGrid();
    const int row = grid->Row();
    if (row < 2)
        return;
    QString outNoId;
    if (sq.icx == 8) {
        // The multi-column ledger keeps no voucher key: the date's period
        // and the number find the voucher.
        const QDate date = TypedDate(grid->TextMatrix(row, DlzCol::Date));
        if (!date.isValid())
            return;
        EngineContext ctx = SessionEngineContext();
        const QString number = grid->TextMatrix(row, DlzCol::VoucherNo);
        // The voucher number is split at its last dash: "X-15" gives the sign "X" and the number
        // 15. With the date, these find the largest matching voucher id.
        const int dash = int(number.lastIndexOf(QLatin1Char('-')));
        outNoId = ctx.db.Scalar(QStringLiteral("SELECT MAX(coutno_id) FROM GL_accvouch WHERE dbill_date = ? AND csign = ?"
                                               " AND ino_id = ?"),
                                {date, number.left(dash), number.mid(dash + 1).toInt()})
                      .toString();
    } else {
        // Other kinds carry the voucher key in a hidden column, and ParseVoucherKey reads it.
        const SubjectDetail::VoucherKey key =
            SubjectDetail::ParseVoucherKey(grid->TextMatrix(row, SubjectDetailCol::VoucherKey));
        if (!key.valid)
            return;
        outNoId = key.outNoId;
    }
    // Also covers a lookup that matched no voucher.
    if (outNoId.isEmpty())
        return;
    // Shown to look at: changing a voucher is the voucher query's, under
    // its own right.
    EngineContext ctx = SessionEngineContext();
    ViewLedgerVoucher(this, ctx, outNoId);
}

void FrmYEKMMXZ::closeEvent(QCloseEvent *event)
{
    ReportFrame::closeEvent(event);
    if (event->isAccepted()) {
        // Each table is saved in its own try, so one failure does not skip the others.
        for (int table : {16, 17, 4}) {
            try {
                PrnMarginCls().MarginSave(this, table);
            } catch (const std::exception &) {
            }
        }
    }
}
