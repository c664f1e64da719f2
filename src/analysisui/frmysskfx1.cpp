/*
 * Builds the dialog for the receipt- or payment-aging analysis. The constructor fills the dialog
 * from session dates, lists the age intervals in grdQJ and enables confirm only when intervals
 * exist. ComdQR_Click checks the entered object codes and the three dates, then ends and re-begins
 * the rights task. It then writes the PayAging conditions and display fields straight into a
 * FrmYSSKFX2 window and calls its fillItems. While a result window is open, cancelling hides the
 * dialog instead of closing it. open reuses the dialog the open window points to, runs it modally
 * and deletes it afterwards unless a window still refers to it. The interval-settings button
 * passes control to FrmYSZLFX1::showSettings when that hook is set.
 */
#include "analysisui/frmysskfx1.h"

#include "analysisui/analysiswindows.h"
#include "analysis/ageintervals.h"
#include "analysis/aging.h"
#include "analysisui/frmysskfx2.h"
#include "analysisui/frmyszlfx1.h"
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

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using AnalysisWindows::named;

namespace {

// Puts the widgets in one left-packed row inside a titled group box; an empty title gives an
// untitled frame.
QGroupBox *group(QWidget *parent, const QString &title, std::initializer_list<QWidget *> widgets)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 4, 8, 4);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return box;
}

// Gives the fields their initial text in a fixed year-month-day form.
QString isoDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

FrmYSSKFX1::FrmYSSKFX1(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmYSSKFX1"));
    const bool ar = gSession.isReceivables();
    // Chooses which object and detail lists Aging supplies for the two combos.
    const bool byProduct = gAccPara.iVertStyle == 3;
    setWindowTitle(ar ? QStringLiteral("收款账龄分析") : QStringLiteral("付款账龄分析"));
    setProperty("HelpContextID", ar ? 34010005 : 35009006);

    CombItem = named(new QComboBox(this), "CombItem");
    CombItem->addItems(Aging::objectNames(gSession.cFlag, byProduct));
    TxtItem = named(new KdEdit(KdEdit::CodeField, this), "TxtItem");
    ChkRange1 = named(new QCheckBox(QStringLiteral("范围"), this), "ChkRange1");
    TxtItem1 = named(new KdEdit(KdEdit::CodeField, this), "TxtItem1");
    CombItem1 = named(new QComboBox(this), "CombItem1");
    CombItem1->addItems(Aging::detailNames(gSession.cFlag, byProduct));
    CombExch = named(new QComboBox(this), "CombExch");
    // Unlike the arrears dialog, no blank entry is added first, so index 0 is whatever
    // FillExchCombo puts first.
    FillExchCombo(CombExch, 1);
    CombExch->setCurrentIndex(0);
    Txtstart = named(new KdEdit(KdEdit::DateField, this), "Txtstart");
    Txtstart->SetCalendarCaption(QStringLiteral("起始日期"));
    // The start date defaults to the start-month beginning, which is also the earliest date the
    // LostFocus check accepts.
    Txtstart->SetText(isoDate(gSession.dStartMonthBegin));
    TxtEnd = named(new KdEdit(KdEdit::DateField, this), "TxtEnd");
    TxtEnd->SetCalendarCaption(QStringLiteral("终止日期"));
    TxtEnd->SetText(isoDate(gSession.dLoginDate));
    TxtJZRQ = named(new KdEdit(KdEdit::DateField, this), "TxtJZRQ");
    TxtJZRQ->SetCalendarCaption(QStringLiteral("截止日期"));
    TxtJZRQ->SetText(isoDate(gSession.dLoginDate));
    Label6 = named(new QLabel(QStringLiteral("分析月数"), this), "Label6");
    UpDown1 = named(new QSpinBox(this), "UpDown1");
    // The month count runs from 1 to 36. For month output the window gets this value plus 1 as
    // iCols, for example 7 for the default 6.
    UpDown1->setRange(1, 36);
    UpDown1->setValue(6);
    OptTJ1 = named(new QRadioButton(QStringLiteral("单据"), this), "OptTJ1");
    OptTJ2 = named(new QRadioButton(ar ? QStringLiteral("客户") : QStringLiteral("供应商"), this), "OptTJ2");
    OptQJ1 = named(new QRadioButton(QStringLiteral("账龄"), this), "OptQJ1");
    OptQJ2 = named(new QRadioButton(QStringLiteral("月份"), this), "OptQJ2");
    OptQJ3 = named(new QRadioButton(QStringLiteral("单据"), this), "OptQJ3");
    OptFX1 = named(new QRadioButton(QStringLiteral("分析结算日期"), this), "OptFX1");
    OptFX2 = named(new QRadioButton(QStringLiteral("分析截止日期"), this), "OptFX2");
    grdQJ = named(new FlexGrid(this), "grdQJ");
    grdQJ->setFocusPolicy(Qt::NoFocus);
    ComdQR = named(new QPushButton(QStringLiteral("确 认"), this), "ComdQR");
    ComdQX = named(new QPushButton(QStringLiteral("取 消"), this), "ComdQX");
    ComdZL = named(new QPushButton(QStringLiteral("设置账龄区间"), this), "ComdZL");
    ComdQR->setDefault(true);
    ComdQR->setAutoDefault(true);
    ComdQX->setAutoDefault(false);
    ComdZL->setAutoDefault(false);
    // Each set is made exclusive on its own, and the first button of each set is checked below.
    for (auto set : {std::initializer_list<QRadioButton *>{OptTJ1, OptTJ2}, {OptQJ1, OptQJ2, OptQJ3}, {OptFX1, OptFX2}}) {
        auto *buttons = new QButtonGroup(this);
        for (QRadioButton *b : set)
            buttons->addButton(b);
    }
    for (QRadioButton *b : {OptTJ1, OptQJ1, OptFX1})
        b->setChecked(true);

    auto *conditions = new QGridLayout;
    int row = 0;
    const auto line = [&](const QString &label, QWidget *w) {
        conditions->addWidget(new QLabel(label, this), row, 0);
        conditions->addWidget(w, row++, 1);
    };
    line(QStringLiteral("分析对象"), CombItem);
    // The object field sits on its own row under the combo's label, and the range row follows with
    // its checkbox and upper field.
    conditions->addWidget(TxtItem, row++, 1);
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(ChkRange1);
    rangeRow->addWidget(TxtItem1, 1);
    conditions->addLayout(rangeRow, row++, 1);
    line(QStringLiteral("明细对象"), CombItem1);
    line(QStringLiteral("币    种"), CombExch);
    auto *dates = new QHBoxLayout;
    dates->addWidget(Txtstart);
    dates->addWidget(new QLabel(QStringLiteral("—"), this));
    dates->addWidget(TxtEnd);
    conditions->addWidget(new QLabel(QStringLiteral("时间范围"), this), row, 0);
    conditions->addLayout(dates, row++, 1);
    line(QStringLiteral("截止日期"), TxtJZRQ);
    conditions->addWidget(Label6, row, 0);
    conditions->addWidget(UpDown1, row++, 1);

    auto *right = new QVBoxLayout;
    right->addWidget(group(this, QStringLiteral("付款条件"), {OptTJ1, OptTJ2}));
    right->addWidget(group(this, QStringLiteral("输出方式"), {OptQJ1, OptQJ2, OptQJ3}));
    right->addWidget(group(this, QString(), {OptFX1, OptFX2}));
    right->addWidget(grdQJ, 1);

    auto *buttonsColumn = new QVBoxLayout;
    for (QPushButton *b : {ComdQR, ComdQX, ComdZL})
        buttonsColumn->addWidget(b);
    buttonsColumn->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(conditions, 3);
    layout->addLayout(right, 3);
    layout->addLayout(buttonsColumn);
    resize(720, 330);

    QWidget *order[] = {CombItem, TxtItem, ChkRange1, TxtItem1, CombItem1, CombExch, Txtstart, TxtEnd, TxtJZRQ,
                        UpDown1, OptTJ1, OptQJ1, OptFX1, ComdQR, ComdQX, ComdZL};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The upper field stays disabled until the range box is checked. outputChanged runs once so
    // the month controls start hidden under the default interval output.
    TxtItem1->setEnabled(false);
    fillIntervalGrid();
    outputChanged();

    connect(ComdQR, &QPushButton::clicked, this, &FrmYSSKFX1::ComdQR_Click);
    connect(ComdQX, &QPushButton::clicked, this, &FrmYSSKFX1::ComdQX_Click);
    connect(ComdZL, &QPushButton::clicked, this, &FrmYSSKFX1::ComdZL_Click);
    connect(ChkRange1, &QCheckBox::toggled, this, &FrmYSSKFX1::rangeChanged);
    for (QRadioButton *b : {OptQJ1, OptQJ2, OptQJ3})
        connect(b, &QRadioButton::toggled, this, [this](bool on) { if (on) outputChanged(); });
    connect(TxtItem, &KdEdit::ButtonClick, this, [this] { pick(TxtItem); });
    connect(TxtItem1, &KdEdit::ButtonClick, this, [this] { pick(TxtItem1); });
    connect(Txtstart, &KdEdit::LostFocus, this, [this] {
        const QDate date = TypedDate(Txtstart->Text().trimmed());
        // Only a readable date earlier than the start-month beginning is cleared here. Empty or
        // unreadable text is left to the checks on confirm.
        if (date.isValid() && date < gSession.dStartMonthBegin) {
            ShowMsg(QStringLiteral("不能小于启用日期!"), MsgStyle::Information);
            Txtstart->SetText(QString());
            Txtstart->setFocus();
        }
    });
}

void FrmYSSKFX1::fillIntervalGrid()
{
    EngineContext ctx = SessionEngineContext();
    IntervalTable table;
    Analysis::GetAgeIntervals(ctx, table);
    ShowMessages(ctx.messages);
    // Rows 1..upper()-1 of the table are listed, clamped at 0. For example, upper() of 5 gives 4
    // intervals and a 5-row grid including the heading row.
    m_intervals = qMax(0, table.upper() - 1);
    grdQJ->SetCols(3);
    grdQJ->SetRows(1 + m_intervals);
    grdQJ->SetFixedRows(1);
    grdQJ->SetFixedCols(0);
    grdQJ->SetRowHeight(0, 360);
    const char *headings[] = {"序号", "账龄天数", "账龄区间"};
    const int widths[] = {500, 900, 1000};
    for (int col = 0; col < 3; ++col) {
        grdQJ->SetTextMatrix(0, col, QString::fromUtf8(headings[col]));
        grdQJ->SetColWidth(col, widths[col]);
    }
    for (int i = 1; i <= m_intervals; ++i) {
        grdQJ->SetTextMatrix(i, 0, table.at(i).num);
        grdQJ->SetTextMatrix(i, 1, QString::number(table.at(i).days));
        grdQJ->SetTextMatrix(i, 2, table.at(i).caption);
    }
    // Confirm stays disabled without intervals; ComdQR_Click repeats the check in case it is
    // called directly.
    ComdQR->setEnabled(m_intervals > 0);
}

void FrmYSSKFX1::outputChanged()
{
    const bool documents = OptQJ3->isChecked();
    // Document output resets both combos to their first entry and locks them there.
    if (documents) {
        CombItem->setCurrentIndex(0);
        CombItem1->setCurrentIndex(0);
    }
    CombItem->setEnabled(!documents);
    CombItem1->setEnabled(!documents);
    Label6->setVisible(OptQJ2->isChecked());
    UpDown1->setVisible(OptQJ2->isChecked());
}

void FrmYSSKFX1::rangeChanged()
{
    TxtItem1->setEnabled(ChkRange1->isChecked());
    // Unchecking clears the upper field, so a stale upper code is never looked up.
    if (!ChkRange1->isChecked())
        TxtItem1->SetText(QString());
}

void FrmYSSKFX1::pick(KdEdit *field)
{
    const int kind = Aging::objectPickerKind(gSession.cFlag, CombItem->currentText());
    // A negative kind means the chosen object has no picker, and the button does nothing.
    if (kind < 0)
        return;
    field->SetText(SelectRef(kind));
    field->setFocus();
}

bool FrmYSSKFX1::checkCode(KdEdit *field, QString &code)
{
    const QString text = field->Text().trimmed();
    EngineContext ctx = SessionEngineContext();
    // An empty field is accepted with an empty code. A typed name is accepted only if Aging
    // resolves it under the current object.
    code = text.isEmpty() ? QString() : Aging::objectCode(ctx, CombItem->currentText(), text);
    if (text.isEmpty() || !code.isEmpty())
        return true;
    const int answer = ShowMsg(QStringLiteral("未找到名称为'%1'的'%2'，输入其它条件查询吗？").arg(text, CombItem->currentText()),
                               MsgStyle::Warning + 4);
    // An answer of 6 returns to the field; any other answer hides or closes the dialog. Both give
    // false, so confirm stops.
    if (answer == 6)
        field->setFocus();
    else
        hideOrClose();
    return false;
}

bool FrmYSSKFX1::checkDate(KdEdit *field, const QString &empty, const QString &invalid, bool needed, QString &date)
{
    const QString text = field->Text().trimmed();
    if (text.isEmpty()) {
        // A date that is not needed may be empty; date is then left as the caller set it, which is
        // empty here.
        if (!needed)
            return true;
        ShowMsg(empty, MsgStyle::Warning);
        field->setFocus();
        return false;
    }
    date = NormalizeDate(text, false);
    if (date.isEmpty()) {
        ShowMsg(invalid, MsgStyle::Warning);
        field->setFocus();
        return false;
    }
    // Writes the normalized form back, so the texts passed on later, such as the cut-off shown as
    // the period, are in that form.
    field->SetText(date);
    return true;
}

void FrmYSSKFX1::ComdQR_Click()
{
    // Without intervals the dialog is rejected and the settings hook, if any, is called with
    // false.
    if (m_intervals < 1) {
        ShowMsg(QStringLiteral("请先输入账龄区间！"), MsgStyle::Warning);
        QDialog::reject();
        if (FrmYSZLFX1::showSettings)
            FrmYSZLFX1::showSettings(false);
        return;
    }
    const QString column = Aging::objectColumn(gSession.cFlag, CombItem->currentText());
    const QString detail = Aging::detailColumn(gSession.cFlag, CombItem1->currentText());
    QString lower, upper;
    // The upper code is checked only after the lower one passes; an empty upper field yields an
    // empty upper code.
    if (!checkCode(TxtItem, lower) || !checkCode(TxtItem1, upper))
        return;
    QString start, end, cutOff;
    // The cut-off date is required for cut-off analysis or month output, and is optional
    // otherwise.
    const bool cutOffNeeded = OptFX2->isChecked() || OptQJ2->isChecked();
    if (!checkDate(Txtstart, QStringLiteral("请输入开始日期！"), QStringLiteral("开始日期非法，请重新输入！"), true, start)
        || !checkDate(TxtEnd, QStringLiteral("请输入结束日期！"), QStringLiteral("结束日期非法，请重新输入！"), true, end)
        || !checkDate(TxtJZRQ, QStringLiteral("请输入截止日期！"), QStringLiteral("截止日期非法，请重新输入！"), cutOffNeeded,
                      cutOff))
        return;
    // Equal start and end dates pass; only a start later than the end is refused.
    if (start > end) {
        ShowMsg(QStringLiteral("分析的开始日期必须小于结束日期！"), MsgStyle::Warning);
        TxtEnd->setFocus();
        return;
    }
    if (OptFX2->isChecked()) {
        const QDate date = TypedDate(cutOff);
        // A cut-off equal to the start-month beginning is refused too.
        if (date <= gSession.dStartMonthBegin) {
            ShowMsg(QStringLiteral("分析的截止日期必须大于本账套的启动日期！"), MsgStyle::Warning);
            return;
        }
        // When goPubFun is null or the period date is invalid, the year-end check is skipped.
        const QDate yearEnd = goPubFun ? goPubFun->Periods().PeriodDate(11, 1) : QDate();
        if (yearEnd.isValid() && date > yearEnd) {
            ShowMsg(QStringLiteral("分析的截止日期必须在本年度范围内！"), MsgStyle::Warning);
            return;
        }
    }
    // Begun once the conditions stand, so that no refusal leaves it held.
    const QString task = gSession.cFlag + QStringLiteral("060302");
    TaskEnd(task);
    if (!TaskBegin(task))
        return;
    // Confirm is disabled while the window is filled, and re-enabled once fillItems returns.
    ComdQR->setEnabled(false);

    // Prefers the window that open found, then any open one, then a new window parented to the
    // dialog's parent.
    FrmYSSKFX2 *window = SCXform ? SCXform : FrmYSSKFX2::openWindow();
    if (!window)
        window = new FrmYSSKFX2(parentWidget());
    SCXform = window;
    window->dialog = this;
    // A reference, so these assignments change the window's own conditions.
    PayAging::Conditions &c = window->conditions;
    c.dateFrom = TypedDate(start);
    c.dateTo = TypedDate(end);
    c.cutOff = TypedDate(cutOff);
    c.ownTerms = OptTJ1->isChecked();
    c.toSettlement = OptFX1->isChecked();
    c.range = ChkRange1->isChecked();
    window->StrCXXM = column;
    window->StrMXXM = detail;
    window->setCurrency(CombExch->currentText());
    window->setPeriod(TxtJZRQ->Text());
    // iCols is set only for month output; for the other outputs the window keeps its previous
    // value.
    if (OptQJ2->isChecked())
        window->iCols = UpDown1->value() + 1;
    window->setOutput(Aging::outputText(OptQJ2->isChecked()   ? Aging::Output::Months
                                        : OptQJ3->isChecked() ? Aging::Output::Documents
                                                              : Aging::Output::Intervals));
    window->setItemLabel(CombItem->currentText().trimmed());
    window->setHeadingObject(CombItem1->currentText().trimmed());
    // For example, lower "A01" and upper "A09" with the range box on give "A01 A09", and with it
    // off give just "A01".
    window->strCX = ChkRange1->isChecked() ? lower + QLatin1Char(' ') + upper : lower;
    window->bFirst = true;
    // Set before the item list computes, so the first result has the detail lines.
    window->bMX = true;
    hide();
    window->show();
    window->raise();
    window->activateWindow();
    // Called last, once every field above is set, since it starts the computation.
    window->fillItems(lower, upper);
    ComdQR->setEnabled(true);
}

void FrmYSSKFX1::hideOrClose()
{
    if (FrmYSSKFX2 *window = FrmYSSKFX2::openWindow()) {
        window->raise();
        hide();
    } else {
        // Calls the base-class reject, because this class's reject comes back here through
        // ComdQX_Click.
        QDialog::reject();
    }
}

void FrmYSSKFX1::ComdQX_Click()
{
    hideOrClose();
}

void FrmYSSKFX1::reject()
{
    ComdQX_Click();
}

void FrmYSSKFX1::ComdZL_Click()
{
    // The dialog is hidden or closed first, then the settings hook is called with true.
    hideOrClose();
    if (FrmYSZLFX1::showSettings)
        FrmYSZLFX1::showSettings(true);
}

void FrmYSSKFX1::open(QWidget *parent)
{
    FrmYSSKFX2 *window = FrmYSSKFX2::openWindow();
    // Reuses the dialog the open result window points to, so its entries survive between openings.
    FrmYSSKFX1 *dialog = window ? window->dialog.data() : nullptr;
    if (!dialog)
        dialog = new FrmYSSKFX1(parent);
    dialog->SCXform = window;
    // The guard turns null if the dialog is deleted during the modal run, so it is never deleted
    // twice.
    QPointer<FrmYSSKFX1> guard(dialog);
    ModalSeam::execDialog(dialog);
    // It stays loaded while its result window is open.
    FrmYSSKFX2 *shown = FrmYSSKFX2::openWindow();
    // Deleted unless an open result window refers to it. For example, after a confirm the new
    // window keeps it hidden, while after a plain cancel with no window it is deleted here.
    if (guard && (!shown || shown->dialog != guard))
        delete guard.data();
}
