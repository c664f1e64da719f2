/*
 * Runs the modal conditions dialog of the receivables or payables aging analysis and passes its
 * choices to the FrmYSZLFX2 result window. The constructor builds the controls, fills the interval
 * grid from the engine and wires change handlers that keep the kind (OptFX*), output (OptQJ*),
 * object and detail choices consistent by enabling, disabling or resetting one another.
 * ComdQR_Click checks the codes and the cut-off date, begins the rights task, reuses or creates
 * the result window, copies the conditions into its fields and starts the first computation
 * through fillItems. open() runs the dialog modally and afterwards deletes it unless the open
 * result window still points at it, because that window reads the dialog's controls at every
 * computation.
 */
#include "analysisui/frmyszlfx1.h"

#include "analysisui/analysiswindows.h"
#include "analysis/ageintervals.h"
#include "analysis/aging.h"
#include "analysisui/frmyszlfx2.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "common/dates.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "common/sessioncontext.h"
#include "kit/zzpubfun.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/modalseam.h"

#include <QPointer>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Supplied by the host; while it is empty, the settings requests in ComdQR_Click and ComdZL_Click
// are skipped.
std::function<void(bool)> FrmYSZLFX1::showSettings;

using AnalysisWindows::named;

namespace {

// Both combos take their entries from Aging with this flag, so the object and detail lists switch
// together when gAccPara.iVertStyle is 3.
bool byProduct()
{
    return gAccPara.iVertStyle == 3;
}

// Wraps the widgets in a named, titled group box. Horizontal groups get a trailing stretch so
// their buttons stay packed to the left; vertical groups do not.
QGroupBox *group(QWidget *parent, const char *name, const QString &title, std::initializer_list<QWidget *> widgets,
                 bool vertical = false)
{
    auto *box = named(new QGroupBox(title, parent), name);
    // The two arms of the conditional have different types, so one is cast to the common
    // QBoxLayout base.
    QBoxLayout *layout = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(box)) : new QHBoxLayout(box);
    layout->setContentsMargins(8, 4, 8, 4);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    if (!vertical)
        layout->addStretch();
    return box;
}

// The dialog's heights: the advanced frames show only in the taller one.
constexpr int kShort = 4300;
// The height used while the advanced frames are visible; cmdSuper_Click switches between it and
// kShort.
constexpr int kTall = 5325;
// Converts twips at 15 per pixel with integer division: the width 9600 becomes 640, kShort 4300
// becomes 286 and kTall 5325 becomes 355.
int pixels(int twips)
{
    return twips / 15;
}

} // namespace

FrmYSZLFX1::FrmYSZLFX1(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmYSZLFX1"));
    // The receivables or payables side is fixed once from the session; the captions and help
    // context follow it.
    const bool ar = gSession.isReceivables();
    const QString party = ar ? QStringLiteral("客户") : QStringLiteral("供应商");
    setWindowTitle(ar ? QStringLiteral("应收账款账龄分析") : QStringLiteral("应付账款账龄分析"));
    setProperty("HelpContextID", ar ? 34010004 : 35009004);

    CombItem = named(new QComboBox(this), "CombItem");
    // Both lists depend on the session flag, so the same Aging calls must be used wherever these
    // texts are mapped back to columns.
    CombItem->addItems(Aging::objectNames(gSession.cFlag, byProduct()));
    TxtItem = named(new KdEdit(KdEdit::CodeField, this), "TxtItem");
    chkRange1 = named(new QCheckBox(QStringLiteral("范围"), this), "chkRange1");
    TxtItem1 = named(new KdEdit(KdEdit::CodeField, this), "TxtItem1");
    CombItem1 = named(new QComboBox(this), "CombItem1");
    CombItem1->addItems(Aging::detailNames(gSession.cFlag, byProduct()));
    CombExch = named(new QComboBox(this), "CombExch");
    FillExchCombo(CombExch, 1);
    // The first entry is the default; the result window shows an empty currency text as all
    // currencies.
    CombExch->setCurrentIndex(0);
    TxtJZRQ = named(new KdEdit(KdEdit::DateField, this), "TxtJZRQ");
    TxtJZRQ->SetCalendarCaption(QStringLiteral("截止日期"));
    // The cut-off date starts at the login date in display form; ComdQR_Click normalizes it again
    // before use.
    TxtJZRQ->SetText(ShownDateText(gSession.dLoginDate));
    LabFXYS = named(new QLabel(QStringLiteral("分析月数"), this), "LabFXYS");
    UpDown1 = named(new QSpinBox(this), "UpDown1");
    // Analysis months range from 1 to 36, default 6. They are shown only for the month output, and
    // the result window receives the value plus one as iCols.
    UpDown1->setRange(1, 36);
    UpDown1->setValue(6);
    OptFX1 = named(new QRadioButton(ar ? QStringLiteral("应收款") : QStringLiteral("应付款"), this), "OptFX1");
    OptFX2 = named(new QRadioButton(ar ? QStringLiteral("预收款") : QStringLiteral("预付款"), this), "OptFX2");
    OptFX3 = named(new QRadioButton(QStringLiteral("余额"), this), "OptFX3");
    OptQJ1 = named(new QRadioButton(QStringLiteral("账龄"), this), "OptQJ1");
    OptQJ2 = named(new QRadioButton(QStringLiteral("月份"), this), "OptQJ2");
    OptQJ3 = named(new QRadioButton(QStringLiteral("单据"), this), "OptQJ3");
    ChkSH = named(new QCheckBox(QStringLiteral("含未审核单据"), this), "ChkSH");
    ChkXY = named(new QCheckBox(QStringLiteral("显示信用额度"), this), "ChkXY");
    // Checked by default, but ComdQR_Click passes the credit line only when the box is also
    // enabled, so the change handlers decide whether this default counts.
    ChkXY->setChecked(true);
    optPoint = named(new QRadioButton(QStringLiteral("点余额"), this), "optPoint");
    optFinal = named(new QRadioButton(QStringLiteral("最终余额"), this), "optFinal");
    optDJRQ = named(new QRadioButton(QStringLiteral("单据日期"), this), "optDJRQ");
    optDQR = named(new QRadioButton(QStringLiteral("到期日"), this), "optDQR");
    OptTJ1 = named(new QRadioButton(QStringLiteral("单据"), this), "OptTJ1");
    OptTJ2 = named(new QRadioButton(party, this), "OptTJ2");
    AccAgeGrid = named(new FlexGrid(this), "AccAgeGrid");
    AccAgeGrid->setFocusPolicy(Qt::NoFocus);
    ComdQR = named(new QPushButton(QStringLiteral("确 认"), this), "ComdQR");
    ComdQX = named(new QPushButton(QStringLiteral("取 消"), this), "ComdQX");
    ComdZL = named(new QPushButton(QStringLiteral("设置账龄区间"), this), "ComdZL");
    cmdSuper = named(new QPushButton(QStringLiteral("高级"), this), "cmdSuper");
    ComdQR->setDefault(true);
    ComdQR->setAutoDefault(true);
    // Only the confirm button is a default button, so Enter confirms instead of triggering
    // whichever button has focus.
    for (QPushButton *b : {ComdQX, ComdZL, cmdSuper})
        b->setAutoDefault(false);

    // Each set of options is a group of its own.
    for (auto set : {std::initializer_list<QRadioButton *>{OptFX1, OptFX2, OptFX3}, {OptQJ1, OptQJ2, OptQJ3},
                     {optPoint, optFinal}, {optDJRQ, optDQR}, {OptTJ1, OptTJ2}}) {
        // An explicit group per set keeps each set exclusive on its own, whichever widget ends up
        // parenting the buttons.
        auto *buttons = new QButtonGroup(this);
        for (QRadioButton *b : set)
            buttons->addButton(b);
    }
    // Defaults are set before the toggled handlers are connected, so no handler runs here;
    // outputChanged is called explicitly further down.
    for (QRadioButton *b : {OptFX1, OptQJ1, optPoint, optDQR, OptTJ1})
        b->setChecked(true);

    // Labels sit in column 0 and controls in column 1; the code field and the range row, in rows 1
    // and 2, have no label and sit under the object combo.
    auto *conditions = new QGridLayout;
    conditions->addWidget(new QLabel(QStringLiteral("分析对象"), this), 0, 0);
    conditions->addWidget(CombItem, 0, 1);
    conditions->addWidget(TxtItem, 1, 1);
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(chkRange1);
    rangeRow->addWidget(new QLabel(QStringLiteral("—"), this));
    rangeRow->addWidget(TxtItem1, 1);
    conditions->addLayout(rangeRow, 2, 1);
    conditions->addWidget(new QLabel(QStringLiteral("明细对象"), this), 3, 0);
    conditions->addWidget(CombItem1, 3, 1);
    conditions->addWidget(new QLabel(QStringLiteral("币    种"), this), 4, 0);
    conditions->addWidget(CombExch, 4, 1);
    conditions->addWidget(new QLabel(QStringLiteral("截止日期"), this), 5, 0);
    conditions->addWidget(TxtJZRQ, 5, 1);
    conditions->addWidget(LabFXYS, 6, 0);
    conditions->addWidget(UpDown1, 6, 1);

    auto *right = new QVBoxLayout;
    right->addWidget(group(this, "FrameFX", QStringLiteral("分析类型"), {OptFX1, OptFX2, OptFX3}));
    right->addWidget(group(this, "FrameQJ", QStringLiteral("输出方式"), {OptQJ1, OptQJ2, OptQJ3}));
    // The interval grid takes the height left over by the two option groups.
    right->addWidget(AccAgeGrid, 1);

    auto *buttonsColumn = new QVBoxLayout;
    for (QPushButton *b : {ComdQR, ComdQX, ComdZL, cmdSuper})
        buttonsColumn->addWidget(b);
    buttonsColumn->addStretch();

    // The advanced frames start hidden, but their buttons keep their values and ComdQR_Click reads
    // them whether they are visible or not.
    advanced = named(new QWidget(this), "advanced");
    auto *more = new QGridLayout(advanced);
    more->setContentsMargins(0, 0, 0, 0);
    more->addWidget(group(advanced, "FrameSH", QString(), {ChkSH, ChkXY}), 0, 0);
    more->addWidget(group(advanced, "FrameFS", QStringLiteral("分析方式"), {optPoint, optFinal}), 0, 1);
    more->addWidget(group(advanced, "FrameRQ", QStringLiteral("分析日期"), {optDJRQ, optDQR}), 1, 0);
    more->addWidget(group(advanced, "FrameTJ", QStringLiteral("付款条件"), {OptTJ1, OptTJ2}), 1, 1);
    advanced->hide();

    auto *top = new QHBoxLayout;
    top->addLayout(conditions, 3);
    top->addLayout(right, 3);
    top->addLayout(buttonsColumn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(advanced);
    // Starts at the short height; only cmdSuper_Click switches to kTall.
    resize(pixels(9600), pixels(kShort));

    // The explicit tab chain covers the main conditions and ends on the confirm button.
    setTabOrder(CombItem, TxtItem);
    setTabOrder(TxtItem, chkRange1);
    setTabOrder(chkRange1, TxtItem1);
    setTabOrder(TxtItem1, CombItem1);
    setTabOrder(CombItem1, CombExch);
    setTabOrder(CombExch, TxtJZRQ);
    setTabOrder(TxtJZRQ, UpDown1);
    setTabOrder(UpDown1, OptFX1);
    setTabOrder(OptFX1, OptQJ1);
    setTabOrder(OptQJ1, ComdQR);

    // The range upper field starts empty and disabled to match the unchecked range box, because
    // rangeChanged runs only when the box toggles.
    TxtItem1->SetText(QString());
    TxtItem1->setEnabled(false);
    // Also sets m_intervals, which ComdQR_Click requires to be at least 1.
    fillIntervalGrid();
    // Applies the initial output choice, hiding the month count because the interval output is
    // checked.
    outputChanged();

    connect(ComdQR, &QPushButton::clicked, this, &FrmYSZLFX1::ComdQR_Click);
    connect(ComdQX, &QPushButton::clicked, this, &FrmYSZLFX1::ComdQX_Click);
    connect(ComdZL, &QPushButton::clicked, this, &FrmYSZLFX1::ComdZL_Click);
    connect(cmdSuper, &QPushButton::clicked, this, &FrmYSZLFX1::cmdSuper_Click);
    connect(chkRange1, &QCheckBox::toggled, this, &FrmYSZLFX1::rangeChanged);
    connect(CombItem, &QComboBox::currentIndexChanged, this, &FrmYSZLFX1::objectChanged);
    connect(CombItem1, &QComboBox::currentIndexChanged, this, &FrmYSZLFX1::detailChanged);
    for (QRadioButton *b : {OptFX1, OptFX2, OptFX3})
        connect(b, &QRadioButton::toggled, this, [this](bool on) { if (on) kindChanged(); });
    for (QRadioButton *b : {OptQJ1, OptQJ2, OptQJ3})
        connect(b, &QRadioButton::toggled, this, [this](bool on) { if (on) outputChanged(); });
    // The button of each code field opens the reference selector that matches the current analysis
    // object.
    connect(TxtItem, &KdEdit::ButtonClick, this, [this] { pick(TxtItem); });
    connect(TxtItem1, &KdEdit::ButtonClick, this, [this] { pick(TxtItem1); });
    // On leaving the field, a date that normalizes is written back in normalized form; text that
    // does not normalize is left as typed, and ComdQR_Click handles it.
    connect(TxtJZRQ, &KdEdit::LostFocus, this, [this] {
        const QString date = NormalizeDate(TxtJZRQ->Text(), false);
        if (!date.isEmpty())
            TxtJZRQ->SetText(date);
    });
}

// Grid layout is a heading row plus 12 month rows in 4 columns; column 1 has width 0, so the
// yyyyMM key is kept in the grid but not shown.
void FillMonthIntervalGrid(FlexGrid *grid)
{
    grid->SetCols(4);
    grid->SetRows(13);
    grid->SetRowHeight(0, 360);
    const char *headings[] = {"序号", "月份", "月份区间", "显示"};
    const int widths[] = {500, 0, 1400, 500};
    for (int col = 0; col < 4; ++col) {
        grid->SetTextMatrix(0, col, QString::fromUtf8(headings[col]));
        grid->SetColWidth(col, widths[col]);
    }
    // Without the period table, or when it gives no valid date, December 31 of the session year is
    // used as the year's end.
    QDate yearEnd = goPubFun ? goPubFun->Periods().PeriodDate(11, 1) : QDate();
    if (!yearEnd.isValid())
        yearEnd = QDate(gSession.iYear, 12, 31);
    for (int row = 1; row <= 12; ++row) {
        // Row r lies r − 1 months before the year's end: with a December end, row 1 is December,
        // row 2 November and row 12 January, which is captioned as including everything before it.
        // addMonths clamps the day to the month's length.
        const QDate month = yearEnd.addMonths(1 - row);
        QString caption = QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
        if (row == 12)
            caption += QStringLiteral("以前");
        grid->SetTextMatrix(row, 0, QString::number(row));
        grid->SetTextMatrix(row, 1, month.toString(QStringLiteral("yyyyMM")));
        grid->SetTextMatrix(row, 2, caption);
        grid->SetTextMatrix(row, 3, QStringLiteral("Y"));
    }
}

// Reads the interval table from the engine, shows its messages, then lists entries 1 to upper() −
// 1 below a heading row.
void FrmYSZLFX1::fillIntervalGrid()
{
    EngineContext ctx = SessionEngineContext();
    IntervalTable table;
    Analysis::GetAgeIntervals(ctx, table);
    ShowMessages(ctx.messages);
    // For example, upper() 5 gives four interval rows; upper() 0 or 1 leaves only the heading and
    // makes ComdQR_Click refuse to run.
    m_intervals = qMax(0, table.upper() - 1);
    AccAgeGrid->SetCols(3);
    AccAgeGrid->SetRows(1 + m_intervals);
    AccAgeGrid->SetFixedRows(1);
    AccAgeGrid->SetFixedCols(0);
    AccAgeGrid->SetRowHeight(0, 360);
    const char *headings[] = {"序号", "天数", "账龄区间"};
    const int widths[] = {500, 500, 900};
    for (int col = 0; col < 3; ++col) {
        AccAgeGrid->SetTextMatrix(0, col, QString::fromUtf8(headings[col]));
        AccAgeGrid->SetColWidth(col, widths[col]);
    }
    for (int i = 1; i <= m_intervals; ++i) {
        AccAgeGrid->SetTextMatrix(i, 0, table.at(i).num);
        AccAgeGrid->SetTextMatrix(i, 1, QString::number(table.at(i).days));
        AccAgeGrid->SetTextMatrix(i, 2, table.at(i).caption);
    }
}

// These accessors are read live by FrmYSZLFX2::conditions at each computation, so any change to
// these controls affects later recomputations too.
QString FrmYSZLFX1::analysisObject() const
{
    return CombItem->currentText();
}

QString FrmYSZLFX1::detailName() const
{
    return CombItem1->currentText();
}

bool FrmYSZLFX1::ownTerms() const
{
    return OptTJ1->isChecked();
}

bool FrmYSZLFX1::point() const
{
    return optPoint->isChecked();
}

bool FrmYSZLFX1::range() const
{
    return chkRange1->isChecked();
}

bool FrmYSZLFX1::documents() const
{
    return OptQJ3->isChecked();
}

// The credit-line option is offered only when this holds, because a credit line belongs to a
// counterparty.
bool FrmYSZLFX1::detailIsParty() const
{
    return Aging::detailColumn(gSession.cFlag, CombItem1->currentText()) == QLatin1String("cDwCode");
}

// Adjusts the dependent options whenever a different analysis kind is checked.
void FrmYSZLFX1::kindChanged()
{
    if (OptFX1->isChecked()) {
        ChkSH->setEnabled(true);
        OptQJ2->setEnabled(true);
        OptQJ3->setEnabled(true);
        optFinal->setEnabled(true);
        // In the payables kind, the credit line needs the counterparty as detail and any output
        // except documents.
        ChkXY->setEnabled(detailIsParty() && !OptQJ3->isChecked());
    } else if (OptFX2->isChecked()) {
        // Prepayments carry no credit line and are analysed only as a point balance, so final
        // balance is switched off.
        ChkXY->setChecked(false);
        ChkXY->setEnabled(false);
        OptQJ2->setEnabled(true);
        OptQJ3->setEnabled(true);
        optFinal->setEnabled(false);
        optPoint->setChecked(true);
    } else {
        ChkSH->setEnabled(true);
        // Checking the interval output fires outputChanged, which disables the credit line because
        // OptFX1 is off; the line that re-enables it below must therefore come after this one.
        OptQJ1->setChecked(true);
        OptQJ2->setEnabled(false);
        OptQJ3->setEnabled(false);
        optFinal->setEnabled(false);
        optPoint->setChecked(true);
        // The credit line is a counterparty's: only with the counterparty as detail.
        ChkXY->setEnabled(detailIsParty());
    }
}

// Shows the month count only for the month output. The document output locks both combos on their
// first entries and drops the credit line.
void FrmYSZLFX1::outputChanged()
{
    const bool documents = OptQJ3->isChecked();
    LabFXYS->setVisible(OptQJ2->isChecked());
    UpDown1->setVisible(OptQJ2->isChecked());
    if (documents) {
        // Changing the combo indexes fires objectChanged and detailChanged, which may re-enable
        // the credit line; the lines that switch it off come afterwards so they win.
        CombItem->setCurrentIndex(0);
        CombItem1->setCurrentIndex(0);
        CombItem->setEnabled(false);
        CombItem1->setEnabled(false);
        ChkXY->setChecked(false);
        ChkXY->setEnabled(false);
        return;
    }
    CombItem->setEnabled(true);
    CombItem1->setEnabled(true);
    ChkXY->setEnabled(OptFX1->isChecked() && detailIsParty());
}

// Recomputes whether prepayments are allowed after the analysis object changes.
void FrmYSZLFX1::objectChanged()
{
    const QString column = Aging::objectColumn(gSession.cFlag, CombItem->currentText());
    const bool inventory = column == QLatin1String("cInvCode") || column == QLatin1String("cInvCCode");
    const bool detailInventory = CombItem1->currentText() == QStringLiteral("存货");
    // Prepayments have no inventory: they stay off while either object is one.
    OptFX2->setEnabled(!inventory && !detailInventory);
    // Moving the check back to payables fires kindChanged, so the dependent options are reset for
    // that kind.
    if (!OptFX2->isEnabled() && OptFX2->isChecked())
        OptFX1->setChecked(true);
}

// Recomputes the prepayment and credit-line options after the detail object changes.
void FrmYSZLFX1::detailChanged()
{
    const QString detail = CombItem1->currentText();
    // An inventory detail rules out prepayments and the credit line, whatever the object is.
    if (detail == QStringLiteral("存货")) {
        OptFX2->setEnabled(false);
        ChkXY->setEnabled(false);
        if (OptFX2->isChecked())
            OptFX1->setChecked(true);
        return;
    }
    const QString column = Aging::objectColumn(gSession.cFlag, CombItem->currentText());
    const bool inventory = column == QLatin1String("cInvCode") || column == QLatin1String("cInvCCode");
    // Otherwise prepayments follow the object; the credit line needs a counterparty detail, the
    // payables kind and a non-document output.
    OptFX2->setEnabled(!inventory);
    ChkXY->setEnabled(detailIsParty() && OptFX1->isChecked() && !OptQJ3->isChecked());
}

// Clearing the upper field when the box is unchecked makes checkCode return an empty upper code
// for it.
void FrmYSZLFX1::rangeChanged()
{
    TxtItem1->setEnabled(chkRange1->isChecked());
    if (!chkRange1->isChecked())
        TxtItem1->SetText(QString());
}

// A negative picker kind means the current object has no selector, so the button does nothing.
void FrmYSZLFX1::pick(KdEdit *field)
{
    const int kind = Aging::objectPickerKind(gSession.cFlag, CombItem->currentText());
    if (kind < 0)
        return;
    field->SetText(SelectRef(kind));
    field->setFocus();
}

// Toggles the advanced frames and switches between the two heights, keeping the width: 286 pixels
// short, 355 tall.
void FrmYSZLFX1::cmdSuper_Click()
{
    const bool tall = !advanced->isVisible();
    advanced->setVisible(tall);
    resize(width(), pixels(tall ? kTall : kShort));
}

// Resolves a field's text to a code of the current object. Empty text passes with an empty code.
// Text that resolves to nothing shows a message naming the text and the object, focuses the field
// and returns false.
bool FrmYSZLFX1::checkCode(KdEdit *field, QString &code)
{
    const QString text = field->Text().trimmed();
    EngineContext ctx = SessionEngineContext();
    code = text.isEmpty() ? QString() : Aging::objectCode(ctx, CombItem->currentText(), text);
    if (!text.isEmpty() && code.isEmpty()) {
        ShowMsg(QStringLiteral("未找到名称为'%1'的'%2'，请输入其它条件查询！").arg(text, CombItem->currentText()),
                MsgStyle::Plain);
        field->setFocus();
        return false;
    }
    return true;
}

// Confirm: validates the conditions, takes the rights task, hands everything to the result window
// and starts its first computation.
void FrmYSZLFX1::ComdQR_Click()
{
    // Without intervals the dialog closes through QDialog::reject directly, bypassing the
    // overridden reject, and opens the settings on their general page.
    if (m_intervals < 1) {
        ShowMsg(QStringLiteral("请先输入账龄区间！"), MsgStyle::Warning);
        QDialog::reject();
        if (showSettings)
            showSettings(false);
        return;
    }
    const QString column = Aging::objectColumn(gSession.cFlag, CombItem->currentText());
    QString lower, upper;
    // The lower code is checked first; the first unresolved code stops the confirm with its own
    // field focused.
    if (!checkCode(TxtItem, lower) || !checkCode(TxtItem1, upper))
        return;
    const QString detail = Aging::detailColumn(gSession.cFlag, CombItem1->currentText());
    // Strict normalization; an empty result stops the confirm.
    const QString date = NormalizeDate(TxtJZRQ->Text(), true);
    TxtJZRQ->SetText(date);
    if (date.isEmpty())
        return;
    const QDate cutOff = TypedDate(date);
    // The cut-off date must lie after the start month's beginning and, when the period table is
    // known, not past the year's end.
    if (cutOff <= gSession.dStartMonthBegin) {
        ShowMsg(QStringLiteral("分析的截止日期必须大于本账套的启动日期！"), MsgStyle::Warning);
        return;
    }
    const QDate yearEnd = goPubFun ? goPubFun->Periods().PeriodDate(11, 1) : QDate();
    if (yearEnd.isValid() && cutOff > yearEnd) {
        ShowMsg(QStringLiteral("分析的截止日期必须在本年度范围内！"), MsgStyle::Warning);
        return;
    }
    const QString task = gSession.cFlag + QStringLiteral("060301");
    // Ending the task first releases one left by an earlier confirm of the same analysis before it
    // is begun again; a refused begin stops here.
    TaskEnd(task);
    if (!TaskBegin(task))
        return;
    ComdQR->setEnabled(false);

    // The window kept from an earlier confirm is preferred, then any open one, and only then a new
    // one with the dialog's parent.
    FrmYSZLFX2 *window = SCXform ? SCXform : FrmYSZLFX2::openWindow();
    if (!window)
        window = new FrmYSZLFX2(parentWidget());
    SCXform = window;
    // Set before setOutput, because setOutput rebuilds the columns through conditions(), which
    // reads this dialog's controls.
    window->dialog = this;
    window->StrCXXM = column;
    window->StrMXXM = detail;
    window->iFXFX = OptFX1->isChecked() ? Aging::Payables : OptFX2->isChecked() ? Aging::Prepayments : Aging::Balance;
    window->setTitleByKind();
    window->setCurrency(CombExch->currentText());
    // The period and kind must be in place before setOutput for the same reason: conditions()
    // reads the cut-off date from the period label.
    window->setPeriod(date);
    if (OptQJ2->isChecked())
        window->iCols = UpDown1->value() + 1;
    window->bXYED = ChkXY->isChecked() && ChkXY->isEnabled();
    window->setOutput(Aging::outputText(OptQJ2->isChecked()   ? Aging::Output::Months
                                        : OptQJ3->isChecked() ? Aging::Output::Documents
                                                              : Aging::Output::Intervals));
    hide();
    // Lets the hidden dialog disappear from the screen before the computation starts.
    QApplication::processEvents();
    window->bSHDJ = ChkSH->isChecked() && ChkSH->isEnabled();
    // A range is passed as the two codes separated by one space, for example "C01 C09"; otherwise
    // only the lower code is passed.
    window->strCX = chkRange1->isChecked() ? lower + QLatin1Char(' ') + upper : lower;
    window->bMX = true;
    window->bFXRQ = optDJRQ->isChecked();
    window->setItemLabel(CombItem->currentText());
    window->setHeadingObject(CombItem1->currentText());
    // Makes the first CombItem_Click keep this strCX and let conditions() apply the range.
    window->bFirst = true;
    window->show();
    window->raise();
    window->activateWindow();
    window->fillItems(lower, upper);
    ComdQR->setEnabled(true);
}

// While a result window is open, the dialog only hides, because that window still reads it;
// otherwise it closes through the base reject.
void FrmYSZLFX1::hideOrClose()
{
    if (FrmYSZLFX2 *window = FrmYSZLFX2::openWindow()) {
        window->raise();
        hide();
    } else {
        QDialog::reject();
    }
}

void FrmYSZLFX1::ComdQX_Click()
{
    hideOrClose();
}

// Esc and the title-bar close follow the same hide-or-close rule as the cancel button.
void FrmYSZLFX1::reject()
{
    ComdQX_Click();
}

// Hides or closes the dialog, then opens the settings on the aging-interval page.
void FrmYSZLFX1::ComdZL_Click()
{
    hideOrClose();
    if (showSettings)
        showSettings(true);
}

// Reuses the dialog held by the open result window, so its earlier conditions are shown; otherwise
// it creates a new dialog.
void FrmYSZLFX1::open(QWidget *parent)
{
    FrmYSZLFX2 *window = FrmYSZLFX2::openWindow();
    FrmYSZLFX1 *dialog = window ? window->dialog.data() : nullptr;
    if (!dialog)
        dialog = new FrmYSZLFX1(parent);
    dialog->SCXform = window;
    // The dialog can be deleted while it runs, since the result window's close schedules its
    // deletion; the guard detects that.
    QPointer<FrmYSZLFX1> guard(dialog);
    ModalSeam::execDialog(dialog);
    // It stays loaded while its result window is open.
    FrmYSZLFX2 *shown = FrmYSZLFX2::openWindow();
    // Cancelling with no window open deletes the dialog. After a confirm, the window holds it and
    // the dialog is kept.
    if (guard && (!shown || shown->dialog != guard))
        delete guard.data();
}
