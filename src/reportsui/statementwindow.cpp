/*
 * Provides the counterparty statement window and its condition dialog. The dialog FrmYSDZD1
 * resolves the query-item codes typed, then opens or reuses the FrmYSDZD2 window. It writes that
 * window's query, captions, currency, period, confirmation text and output formats, and fills its
 * item combo; the window then builds through Statement::Build. The window lays out a 15-column
 * grid with merged headings, hides columns per output format, opens the source document of a row,
 * and prints all groups through a hidden second grid. One dialog is kept in a static QPointer,
 * shown again by the query button and deleted when the window closes.
 */
#include "reportsui/statementwindow.h"

#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "reports/queryitems.h"
#include "reports/statement.h"
#include "reportsui/detailledgerwindow.h"
#include "reportsui/ledgercond.h"
#include "reportsui/queryitemsui.h"
#include "reportsui/reportgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString counterpartyWord()
{
    // Receivables sessions name the counterparty 客户 and others 供应商; the window title, the item
    // captions and the headings all follow this choice.
    return gSession.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商");
}

// The statement's query items: caption, ledger column, reference kinds.
struct Item
{
    const char *caption;       // nullptr: the counterparty word + suffix
    const char *suffix;
    // The ledger column the item queries on; it becomes query.StrCXXM and decides how ItemCodeOf
    // resolves the codes typed.
    const char *dimension;
    // refAP is passed to SelectRef in payables sessions and refAR in receivables sessions.
    int refAP;
    int refAR;
};

// The combo stores each entry's index here as its data; the first three captions are the
// counterparty word plus a suffix, e.g. 客户分类 in a receivables session.
const Item kItems[] = {
    {nullptr, "", "cDwCode", 1, 0},         {nullptr, "分类", "cDwCCode", 4, 3},
    {nullptr, "总公司", "cHDwCode", 1, 0},  {"部门", "", "cDeptCode", 9, 9},
    {"业务员", "", "cPerson", 10, 10},      {"地区分类", "", "cDwDCode", 5, 5},
    {"主管部门", "", "cHDptCode", 9, 9},    {"主管业务员", "", "cHPsnCode", 10, 10},
};

QString captionOf(const Item &item)
{
    return item.caption ? QString::fromUtf8(item.caption) : counterpartyWord() + QString::fromUtf8(item.suffix);
}

QPointer<FrmYSDZD1> &conditionDialog()
{
    // The QPointer turns null when the dialog is deleted, so ShowStatementCondition then creates a
    // new one.
    static QPointer<FrmYSDZD1> dialog;
    return dialog;
}

// Heading cells merged over both heading rows.
const int kTallColumns[] = {4, 5, 6, 7, 8};

// The year heading spans month and day, the counterparty word spans code and name, and the
// increase and decrease headings each span quantity, foreign and local columns.
QVector<ReportGrid::Heading> statementHeadings()
{
    const bool ar = gSession.isReceivables();
    QVector<ReportGrid::Heading> h{
        {0, 0, 1, QStringLiteral("%1年").arg(gSession.iYear)},
        {1, 0, 0, QStringLiteral("月")},
        {1, 1, 1, QStringLiteral("日")},
        {0, 2, 3, counterpartyWord()},
        {1, 2, 2, QStringLiteral("编  号")},
        {1, 3, 3, QStringLiteral("名    称")},
        {0, 9, 11, ar ? QStringLiteral("本期应收") : QStringLiteral("本期应付")},
        {0, 12, 14, ar ? QStringLiteral("本期收回") : QStringLiteral("本期付款")},
    };
    const char *tall[] = {"摘    要", "单据类型", "单据编号", "汇率", "单价"};
    // Each tall column gets its caption in both heading rows, so the text stays the same once
    // mergeTallColumns joins rows 0 and 1.
    for (int i = 0; i < 5; ++i) {
        h.append({0, kTallColumns[i], kTallColumns[i], QString::fromUtf8(tall[i])});
        h.append({1, kTallColumns[i], kTallColumns[i], QString::fromUtf8(tall[i])});
    }
    // Group 0 fills columns 9–11 under the increase heading and group 1 fills columns 12–14 under
    // the decrease heading.
    for (int group = 0; group < 2; ++group) {
        h.append({1, 9 + group * 3, 9 + group * 3, QStringLiteral("数量")});
        h.append({1, 10 + group * 3, 10 + group * 3, QStringLiteral("外币")});
        h.append({1, 11 + group * 3, 11 + group * 3, QStringLiteral("本币")});
    }
    return h;
}

// SetUp merges only along one row, so these five columns are merged down both heading rows
// afterwards; the report grid and the print copy both need it.
void mergeTallColumns(KdGrid *grid)
{
    for (int col : kTallColumns)
        grid->MergeCells(0, col, 1, col, true);
}

} // namespace

// ---- the window -------------------------------------------------------------

FrmYSDZD2::FrmYSDZD2(QWidget *parent)
    : ReportFrame(QStringLiteral("FrmYSDZD2"), parent)
{
    setWindowTitle(gSession.isReceivables() ? QStringLiteral("客户往来对账单") : QStringLiteral("供应商往来对账单"));
    setProperty("HelpContextID", gSession.isReceivables() ? 34010009 : 35009008);
    // The confirmation label joins the caption strip with stretch 1 only when that strip has a
    // horizontal layout.
    LabHZ = new QLabel(Picture2);
    LabHZ->setObjectName(QStringLiteral("LabHZ"));
    if (auto *strip = qobject_cast<QHBoxLayout *>(Picture2->layout()))
        strip->addWidget(LabHZ, 1);
    // KdGrid2 stays hidden; PrintAllGroups copies the report grid into it for printing.
    KdGrid2 = new KdGrid(this);
    KdGrid2->setObjectName(QStringLiteral("KdGrid2"));
    KdGrid2->hide();
    // Called in this constructor, so load's virtual calls reach this class's toolButtons and
    // setUpGrid.
    load();
    LabSum->setText(QStringLiteral("对账单"));
}

QList<ReportFrame::ToolButton> FrmYSDZD2::toolButtons() const
{
    return {{"PrintSetup", "设置", "设置"}, {"TB_Print", "打印", "打印"},   {"TB_View", "预览", "预览"},
            {"TB_Out", "输出", "输出"},     {"TB_LD", "连打", "连打"},      {nullptr, nullptr, nullptr},
            {"TB_Query", "查询", "查询"},   {"TB_Detail", "单据", "单据"},  {nullptr, nullptr, nullptr},
            {"TB_Help", "帮助", "帮助"},    {"TB_Exit", "退出", "退出"}};
}

void FrmYSDZD2::setUpGrid()
{
    // Columns 8 (unit price) and 9 (increase quantity) start at width 0; an output format then
    // sets the widths of columns 7–14.
    const QVector<int> widths{400, 400, 1000, 1600, 3000, 1500, 1500, 1000, 0, 0, 1000, 1000, 1000, 1000, 1000};
    // 1 right-aligns month, day and columns 7–14; 0 left-aligns the code, name and text columns.
    const QVector<int> align{1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    ReportGrid::SetUp(kdGrid1, 15, 4, statementHeadings(), widths, align);
    mergeTallColumns(kdGrid1);
}

// Each known format gives columns 7–14 a width unless one is set already: 0 if hidden, otherwise
// 1000. For example 外币金额式 hides 8, 9 and 12, so 7, 10, 11, 13 and 14 get 1000. 数量外币式 leaves hidden
// as passed and widens all eight; unknown formats return with both outputs untouched.
void FrmYSDZD2::formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const
{
    QSet<int> zero;
    if (format == QStringLiteral("金额式")) {
        hidden = zero = {7, 8, 9, 10, 12, 13};
        // 金额式 keeps only the local amounts of the two groups, set to 2000 here so the loop below
        // leaves them.
        widths.insert(11, 2000);
        widths.insert(14, 2000);
    } else if (format == QStringLiteral("外币金额式")) {
        hidden = zero = {8, 9, 12};
    } else if (format == QStringLiteral("数量金额式")) {
        hidden = zero = {7, 10, 13};
    } else if (format != QStringLiteral("数量外币式")) {
        return;
    }
    for (int col = 7; col <= 14; ++col) {
        if (!widths.contains(col))
            widths.insert(col, zero.contains(col) ? 0 : 1000);
    }
}

long FrmYSDZD2::declareExportColumns(RTPrn &prn, KdGrid *grid)
{
    // Columns 1–6 are declared with kind 10 and 50, columns 7–14 with kind 7 and 0; the first
    // nonzero result from PrnGrid ends the loop and is returned.
    for (int col = 1; col <= 14; ++col) {
        const long result = col <= 6 ? PrnGrid(grid, prn, col, QString(), 10, 50) : PrnGrid(grid, prn, col, QString(), 7, 0);
        if (result != 0)
            return result;
    }
    return 0;
}

void FrmYSDZD2::fillPrintCaption(const QString &itemText)
{
    ReportFrame::fillPrintCaption(itemText);
    // After the base caption, str1 carries the confirmation text with its label, or is empty when
    // there is none.
    gPrnCaption.str1 = confirmation.isEmpty() ? QString() : QStringLiteral("函证信息：") + confirmation;
}

bool FrmYSDZD2::build(EngineContext &ctx, ReportSink &sink)
{
    // Only the settled-documents choice goes in as an option; everything else comes from the query
    // the dialog wrote.
    StatementOptions options;
    options.iEndYe = iEndYe;
    return Statement::Build(ctx, query, sink, options);
}

void FrmYSDZD2::command(const QString &key)
{
    // TB_LD prints all groups and TB_Detail opens the row's source document; other keys do
    // nothing.
    if (key == QLatin1String("TB_LD"))
        PrintAllGroups();
    else if (key == QLatin1String("TB_Detail"))
        showDocument();
}

void FrmYSDZD2::queryAgain()
{
    ShowStatementCondition(parentWidget());
}

void FrmYSDZD2::closeEvent(QCloseEvent *event)
{
    ReportFrame::closeEvent(event);
    // The dialog is deleted only when the close was accepted, so a refused close keeps it for the
    // next query.
    if (event->isAccepted() && conditionDialog())
        conditionDialog()->deleteLater();
}

void FrmYSDZD2::showDocument()
{
    // Opens the document of the current row from its document type and id columns, passing the
    // increase and decrease amount columns as well.
    OpenSourceDocument(kdGrid1, kdGrid1->Row(), StatementCol::VType, StatementCol::VID,
                       {StatementCol::IncAmount, StatementCol::DecAmount}, parentWidget());
}

void FrmYSDZD2::PrintAllGroups()
{
    // Copies the report grid into the hidden grid with the four row-0 spans given, merges the tall
    // columns as setUpGrid does, then PrnByGroup prints group by group.
    CopyGridForPrint(kdGrid1, KdGrid2, {{0, 0, 1, {}}, {0, 2, 3, {}}, {0, 9, 11, {}}, {0, 12, 14, {}}});
    mergeTallColumns(KdGrid2);
    PrnByGroup(this, kdGrid1, KdGrid2, 2, QVariant(), QString());
}

// ---- the condition dialog ---------------------------------------------------

FrmYSDZD1::FrmYSDZD1(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmYSDZD1"));
    setWindowTitle(QStringLiteral("对账单查询条件"));
    setProperty("HelpContextID", gSession.isReceivables() ? 34010009 : 35009008);

    CombItem = new QComboBox(this);
    CombItem->setObjectName(QStringLiteral("CombItem"));
    // Each entry carries its kItems index as data, which refer and cmdOk_Click read back to find
    // the item.
    for (int i = 0; i < int(std::size(kItems)); ++i)
        CombItem->addItem(captionOf(kItems[i]), i);
    const auto codeField = [this](const char *name, const char *button) {
        auto *edit = new KdEdit(KdEdit::CodeField, this);
        edit->setObjectName(QLatin1String(name));
        if (edit->Button())
            edit->Button()->setObjectName(QLatin1String(button));
        return edit;
    };
    TxtItem = codeField("TxtItem", "Command1");
    TxtItem1 = codeField("TxtItem1", "Command2");
    chkRange1 = new QCheckBox(QStringLiteral("范围"), this);
    chkRange1->setObjectName(QStringLiteral("chkRange1"));
    CombExch = new QComboBox(this);
    CombExch->setObjectName(QStringLiteral("CombExch"));
    FillExchCombo(CombExch, 1);
    CombExch->setCurrentIndex(0);
    CombMonth1 = new QComboBox(this);
    CombMonth1->setObjectName(QStringLiteral("CombMonth1"));
    CombMonth2 = new QComboBox(this);
    CombMonth2->setObjectName(QStringLiteral("CombMonth2"));
    FillMonthCombo(CombMonth1);
    // The end-month list is filled from the start-month combo, so CombMonth1 must be filled first.
    FillMonthComboTo(CombMonth1, CombMonth2);
    ChkYE = new QCheckBox(QStringLiteral("含已结清单据"), this);
    ChkYE->setObjectName(QStringLiteral("ChkYE"));
    ChkYE->setChecked(true);
    TxtHZ = new QPlainTextEdit(this);
    TxtHZ->setObjectName(QStringLiteral("TxtHZ"));
    TxtHZ->setTabChangesFocus(true);
    TxtHZ->setFixedHeight(60);
    cmdOk = new QPushButton(QStringLiteral("确  认"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取  消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *grid = new QGridLayout;
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("查询对象"), CombItem), 0, 0);
    grid->addWidget(CombItem, 0, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("从"), TxtItem), 1, 0);
    grid->addWidget(TxtItem, 1, 1);
    grid->addWidget(chkRange1, 1, 2);
    grid->addWidget(TxtItem1, 1, 3);
    grid->addWidget(label(QStringLiteral("币种"), CombExch), 2, 0);
    grid->addWidget(CombExch, 2, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("月份"), CombMonth1), 3, 0);
    grid->addWidget(CombMonth1, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("至"), this), 3, 2, Qt::AlignCenter);
    grid->addWidget(CombMonth2, 3, 3);
    grid->addWidget(ChkYE, 4, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("函证信息"), TxtHZ), 5, 0, Qt::AlignTop);
    grid->addWidget(TxtHZ, 5, 1, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setTabOrder(CombItem, TxtItem);
    setTabOrder(TxtItem, chkRange1);
    setTabOrder(chkRange1, TxtItem1);
    setTabOrder(TxtItem1, CombExch);
    setTabOrder(CombExch, CombMonth1);
    setTabOrder(CombMonth1, CombMonth2);
    setTabOrder(CombMonth2, ChkYE);
    setTabOrder(ChkYE, TxtHZ);
    setTabOrder(TxtHZ, cmdOk);
    setTabOrder(cmdOk, cmdCancel);

    // The range end stays disabled until the range box is ticked; unticking it also clears the
    // field, so no stale end code reaches the query.
    TxtItem1->setEnabled(false);
    // The reference kind comes from the current query item and the session side; the chosen text
    // replaces the field's.
    const auto refer = [this](KdEdit *field) {
        const Item &item = kItems[CombItem->currentData().toInt()];
        field->setText(SelectRef(gSession.isReceivables() ? item.refAR : item.refAP));
    };
    connect(TxtItem, &KdEdit::ButtonClick, this, [this, refer] { refer(TxtItem); });
    connect(TxtItem1, &KdEdit::ButtonClick, this, [this, refer] { refer(TxtItem1); });
    connect(chkRange1, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            TxtItem1->clear();
        TxtItem1->setEnabled(on);
    });
    // The months stay in order: the other list follows a user's choice.
    connect(CombMonth1, &QComboBox::activated, this, [this](int index) {
        if (index > CombMonth2->currentIndex())
            CombMonth2->setCurrentIndex(index);
    });
    connect(CombMonth2, &QComboBox::activated, this, [this](int index) {
        if (index < CombMonth1->currentIndex())
            CombMonth1->setCurrentIndex(index);
    });
    connect(TxtHZ, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = TxtHZ->toPlainText();
        // setPlainText fires textChanged again, and that call finds the text within 60 characters
        // and stops.
        if (text.size() > 60)
            TxtHZ->setPlainText(text.left(60));
    });
    connect(cmdOk, &QPushButton::clicked, this, &FrmYSDZD1::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmYSDZD1::keyPressEvent(QKeyEvent *event)
{
    // Escape without Shift cancels; Shift+Escape and every other key go to QDialog.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & Qt::ShiftModifier)) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returns false in every case; a null focus leaves the focus where it is.
bool FrmYSDZD1::refuse(QWidget *focus, const QString &message)
{
    ShowMsg(message, MsgStyle::Warning);
    if (focus)
        focus->setFocus();
    return false;
}

void FrmYSDZD1::cmdOk_Click()
{
    // The task is ended before it is begun again; when TaskBegin fails the dialog stays open
    // unchanged.
    const QString task = gSession.cFlag + QStringLiteral("060203");
    TaskEnd(task);
    if (!TaskBegin(task))
        return;
    const Item &item = kItems[CombItem->currentData().toInt()];
    const QString dimension = QString::fromUtf8(item.dimension);
    EngineContext ctx = SessionEngineContext();
    // A district typed is taken as it stands.
    const QString fromText = dimension == QLatin1String("cDwDCode") ? TxtItem->text() : TxtItem->text().trimmed();
    const QString toText = TxtItem1->text().trimmed();
    QString from, to;
    try {
        // An empty field means no bound; otherwise ItemCodeOf resolves the text, and an empty
        // result counts as not found. Any exception shows its message and keeps the dialog open.
        from = fromText.trimmed().isEmpty() ? QString() : ItemCodeOf(ctx, dimension, fromText);
        to = toText.isEmpty() ? QString() : ItemCodeOf(ctx, dimension, toText);
    } catch (const std::exception &error) {
        refuse(nullptr, QString::fromUtf8(error.what()));
        return;
    }
    const auto notFound = [this](const QString &text) {
        return QStringLiteral("未找到名称为'") + text.trimmed() + QStringLiteral("'的'") + CombItem->currentText()
               + QStringLiteral("'，请输入其它条件查询！");
    };
    // Text that resolves to no code is refused with the focus back on its own field.
    if (!fromText.trimmed().isEmpty() && from.isEmpty()) {
        refuse(TxtItem, notFound(fromText));
        return;
    }
    if (!toText.isEmpty() && to.isEmpty()) {
        refuse(TxtItem1, notFound(toText));
        return;
    }
    // The dialog is hidden and its button disabled while the window opens; processEvents handles
    // pending events, the hide among them, first.
    cmdOk->setEnabled(false);
    hide();
    QApplication::processEvents();

    auto *w = qobject_cast<FrmYSDZD2 *>(ReportFrame::open(QStringLiteral("FrmYSDZD2"), parentWidget()));
    // An unknown window or one of another type re-enables the button and returns without
    // accepting, leaving the dialog hidden.
    if (!w) {
        cmdOk->setEnabled(true);
        return;
    }
    LedgerQuery &q = w->query;
    // The query is reset so nothing from an earlier query remains; the detail dimension is the
    // counterparty code in every case.
    q = LedgerQuery();
    q.StrCXXM = dimension;
    q.StrMXXM = QStringLiteral("cDwCode");
    q.MXTable = LedgerView(ctx);
    q.MXCode = QStringLiteral("cDwCode");
    q.MXName = QStringLiteral("cDwName");
    w->iEndYe = ChkYE->isChecked();
    q.strExch = CombExch->currentText().trimmed();
    w->LblExch->setText(q.strExch.isEmpty() ? kAllCurrencies : q.strExch);
    w->confirmation = TxtHZ->toPlainText();
    w->LabHZ->setText(w->confirmation.isEmpty() ? QString() : QStringLiteral("函证信息：") + w->confirmation);
    // Combo indexes are zero-based and months one-based, so the third entry gives month 3.
    q.IntMonth1 = CombMonth1->currentIndex() + 1;
    q.IntMonth2 = CombMonth2->currentIndex() + 1;
    w->LblPeriod->setText(CombMonth1->currentText().trimmed() + QLatin1Char('-') + CombMonth2->currentText().trimmed());
    // 金额式 is always offered; 外币金额式 is added only when the currency text differs from the local
    // currency name.
    QStringList formats{QStringLiteral("金额式")};
    if (CombExch->currentText() != gSession.cLocalExchName)
        formats << QStringLiteral("外币金额式");
    w->setOutputFormats(formats);
    w->LabItem->setText(CombItem->currentText().trimmed());
    for (int col : {2, 3})
        w->kdGrid1->SetTextMatrix(0, col, counterpartyWord());
    q.bCXFW = chkRange1->isChecked();
    // In range mode strCX holds both codes joined by a space, e.g. "01 05"; otherwise it holds the
    // from code alone.
    q.strCX = q.bCXFW ? from + QLatin1Char(' ') + to : from;
    FillItemCombo(dimension, w->CombItem, from, to, q.bCXFW);
    // When the filled combo has entries but none chosen, the first is chosen, and choosing a query
    // item makes the window fill its grid.
    if (w->CombItem->count() > 0 && w->CombItem->currentIndex() < 0)
        w->CombItem->setCurrentIndex(0);
    w->show();
    w->raise();
    w->activateWindow();
    cmdOk->setEnabled(true);
    accept();
}

void ShowStatementCondition(QWidget *parent)
{
    QPointer<FrmYSDZD1> &dialog = conditionDialog();
    // The dialog is created on first use or after it was deleted, and otherwise reused with the
    // conditions last entered.
    if (!dialog)
        dialog = new FrmYSDZD1(parent);
    ModalSeam::execDialog(dialog.data());
}
