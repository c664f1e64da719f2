/*
 * Builds the arrears-analysis condition dialog, checks what was entered and hands an
 * Arrears::Conditions to the Frmysqkfx2 result window. The constructor creates the fields and
 * wires their signals. dimensionChanged, creditChanged and alarmChanged keep the option boxes
 * consistent with the chosen dimension and with each other. Commqr_Click runs its checks in a
 * fixed order: balance bounds, components, cut-off date and object name. It then ends and
 * re-begins the rights task, fills the window's conditions and drill-down state, hides itself and
 * lets fillItems compute. While a result window is open, cancelling only hides the dialog;
 * otherwise it is rejected.
 */
#include "analysisui/frmysqkfx1.h"

#include "analysis/alert.h"
#include "analysis/arrears.h"
#include "analysisui/analysiswindows.h"
#include "analysisui/frmysqkfx2.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "common/dates.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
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
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace AnalysisWindows;

namespace {

// Puts the widgets in one horizontal row inside a titled group box; the trailing stretch keeps
// them packed to the left however wide the box grows.
QGroupBox *box(QWidget *parent, const QString &title, std::initializer_list<QWidget *> widgets)
{
    auto *group = new QGroupBox(title, parent);
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(8, 4, 8, 4);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return group;
}

// Used as the "( <= date )" hint in the cut-off messages, so the user sees the latest date
// allowed.
QString loginDateText()
{
    return ShownDateText(gSession.dLoginDate);
}

} // namespace

FrmYSQKFX1::FrmYSQKFX1(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmYSQKFX1"));
    // Chooses the help context and the captions of the last two component boxes; the result window
    // makes the same choice for its column headings.
    const bool ar = receivables();
    setWindowTitle(QStringLiteral("欠款分析"));
    setProperty("HelpContextID", ar ? 34010006 : 35009005);

    CombItem = named(new QComboBox(this), "CombItem");
    // The combo's index is used as the index into Arrears::dimensions(cFlag) throughout, including
    // the picker, the lookup and the result window. Index 0 is the one treated as a counterparty
    // in dimensionChanged.
    for (const Arrears::Dimension &d : Arrears::dimensions(gSession.cFlag))
        CombItem->addItem(d.caption);
    txtfxdx = named(new KdEdit(KdEdit::CodeField, this), "txtfxdx");
    CombExch = named(new QComboBox(this), "CombExch");
    // The leading blank entry is the default currency; a blank currency reaches the result window,
    // which shows it as all currencies.
    CombExch->addItem(QString());
    FillExchCombo(CombExch, 0);
    CombExch->setCurrentIndex(0);
    TxtJZRQ = named(new KdEdit(KdEdit::DateField, this), "TxtJZRQ");
    TxtJZRQ->SetCalendarCaption(QStringLiteral("截止日期"));
    TxtJZRQ->SetText(ShownDateText(gSession.dLoginDate));
    txtye1 = named(new KdEdit(KdEdit::TextField, this), "txtye1");
    txtye2 = named(new KdEdit(KdEdit::TextField, this), "txtye2");
    txtdxgs = named(new QSpinBox(this), "txtdxgs");
    txtdxgs->setRange(0, 9999);
    // A count of 0 shows as blank text and is passed on as count 0. With that value the result
    // window's detail button can be enabled.
    txtdxgs->setSpecialValueText(QStringLiteral(" "));
    Optshx = named(new QRadioButton(QStringLiteral("高"), this), "Optshx");
    OptJx = named(new QRadioButton(QStringLiteral("低"), this), "OptJx");
    Chkbhwsd = named(new QCheckBox(QStringLiteral("包含未审核单据"), this), "Chkbhwsd");
    Chkxsbfb = named(new QCheckBox(QStringLiteral("显示百分比"), this), "Chkxsbfb");
    Chkxsbj = named(new QCheckBox(QStringLiteral("显示报警级别"), this), "Chkxsbj");
    Chkxsyw = named(new QCheckBox(QStringLiteral("显示最后业务信息"), this), "Chkxsyw");
    Chkxsxy = named(new QCheckBox(QStringLiteral("显示信用额度"), this), "Chkxsxy");
    // Credit starts checked, so the three credit-filter radios start enabled. creditChanged is not
    // run here, and the radios keep their default enabled state.
    Chkxsxy->setChecked(true);
    Optqb = named(new QRadioButton(QStringLiteral("全部"), this), "Optqb");
    Optcy = named(new QRadioButton(QStringLiteral("超额度"), this), "Optcy");
    Optwce = named(new QRadioButton(QStringLiteral("未超额度"), this), "Optwce");
    chkHk = named(new QCheckBox(QStringLiteral("货款"), this), "chkHk");
    chkYsk = named(new QCheckBox(ar ? QStringLiteral("应收款") : QStringLiteral("应付款"), this), "chkYsk");
    ChkSkd = named(new QCheckBox(ar ? QStringLiteral("预收款") : QStringLiteral("预付款"), this), "ChkSkd");
    for (QCheckBox *b : {chkHk, chkYsk, ChkSkd})
        b->setChecked(true);
    Commqr = named(new QPushButton(QStringLiteral("确 认"), this), "Commqr");
    Comdqx = named(new QPushButton(QStringLiteral("取 消"), this), "Comdqx");
    Commqr->setDefault(true);
    Comdqx->setAutoDefault(false);
    // Each set gets its own QButtonGroup, so exclusivity stays within the set whatever widget the
    // layouts later reparent the buttons to.
    for (auto set : {std::initializer_list<QRadioButton *>{Optshx, OptJx}, {Optqb, Optcy, Optwce}}) {
        auto *group = new QButtonGroup(this);
        for (QRadioButton *b : set)
            group->addButton(b);
    }
    Optshx->setChecked(true);
    Optqb->setChecked(true);

    auto *grid = new QGridLayout;
    int row = 0;
    // Puts the label in column 0 and either one widget or a dash-joined pair in column 1. The row
    // advances only after the field is placed, so the label and its field share a row.
    const auto line = [&](const QString &label, QWidget *a, QWidget *b = nullptr) {
        grid->addWidget(new QLabel(label, this), row, 0);
        if (b) {
            auto *pair = new QHBoxLayout;
            pair->addWidget(a);
            pair->addWidget(new QLabel(QStringLiteral("—"), this));
            pair->addWidget(b);
            grid->addLayout(pair, row++, 1);
        } else {
            grid->addWidget(a, row++, 1);
        }
    };
    line(QStringLiteral("分析对象"), CombItem);
    line(QStringLiteral("〓"), txtfxdx);
    line(QStringLiteral("币    种"), CombExch);
    line(QStringLiteral("截止日期"), TxtJZRQ);
    line(QStringLiteral("余    额"), txtye1, txtye2);
    auto *count = new QHBoxLayout;
    count->addWidget(txtdxgs);
    count->addWidget(new QLabel(QStringLiteral("选择方式:"), this));
    count->addWidget(Optshx);
    count->addWidget(OptJx);
    count->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("对象个数"), this), row, 0);
    grid->addLayout(count, row++, 1);

    auto *options = new QVBoxLayout;
    auto *shown = new QGroupBox(QString(), this);
    auto *shownLayout = new QGridLayout(shown);
    shownLayout->addWidget(Chkbhwsd, 0, 0);
    shownLayout->addWidget(Chkxsbfb, 0, 1);
    shownLayout->addWidget(Chkxsbj, 1, 0);
    shownLayout->addWidget(Chkxsyw, 1, 1);
    shownLayout->addWidget(Chkxsxy, 2, 0);
    auto *credit = new QHBoxLayout;
    for (QRadioButton *b : {Optqb, Optcy, Optwce})
        credit->addWidget(b);
    shownLayout->addLayout(credit, 3, 0, 1, 2);
    options->addWidget(shown);
    options->addWidget(box(this, QStringLiteral("欠款构成"), {chkHk, chkYsk, ChkSkd}));
    options->addStretch();

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(Commqr);
    buttons->addWidget(Comdqx);
    buttons->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 3);
    layout->addLayout(options, 3);
    layout->addLayout(buttons);
    resize(720, 300);

    // setTabOrder links consecutive pairs, so the array order is the Tab order from the first
    // field through to the cancel button.
    QWidget *order[] = {CombItem, txtfxdx, CombExch, TxtJZRQ, txtye1, txtye2, txtdxgs, Optshx, Chkbhwsd, Chkxsbfb,
                        Chkxsbj, Chkxsyw, Chkxsxy, Optqb, chkHk, chkYsk, ChkSkd, Commqr, Comdqx};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(Commqr, &QPushButton::clicked, this, &FrmYSQKFX1::Commqr_Click);
    connect(Comdqx, &QPushButton::clicked, this, &FrmYSQKFX1::Comdqx_Click);
    connect(CombItem, &QComboBox::currentIndexChanged, this, &FrmYSQKFX1::dimensionChanged);
    connect(Chkxsxy, &QCheckBox::clicked, this, &FrmYSQKFX1::creditChanged);
    connect(Chkxsbj, &QCheckBox::clicked, this, [this] { RunShowingErrors([this] { alarmChanged(); }); });
    // The picker kind follows the dimension currently selected, and whatever SelectRef returns
    // replaces the field's text.
    connect(txtfxdx, &KdEdit::ButtonClick, this, [this] {
        txtfxdx->SetText(SelectRef(Arrears::dimensions(gSession.cFlag).value(CombItem->currentIndex()).pickerKind));
        txtfxdx->setFocus();
    });
    // The cut-off date is checked on leaving the field, except when focus goes to the cancel
    // button or the dialog is hidden. Cancelling or hiding therefore never raises a date warning
    // first.
    connect(TxtJZRQ, &KdEdit::LostFocus, this, [this] {
        QWidget *next = QApplication::focusWidget();
        if (next != Comdqx && isVisible())
            checkCutOff(QStringLiteral("必须输入日期型数据！"));
    });
}

// For any dimension other than index 0, the three counterparty columns are unchecked and disabled.
// creditChanged then updates the radios to match the possibly cleared credit box.
void FrmYSQKFX1::dimensionChanged()
{
    // Credit, alarm levels and last business belong to a counterparty.
    const bool counterparty = CombItem->currentIndex() == 0;
    for (QCheckBox *b : {Chkxsxy, Chkxsbj, Chkxsyw}) {
        if (!counterparty)
            b->setChecked(false);
        b->setEnabled(counterparty);
    }
    creditChanged();
}

void FrmYSQKFX1::creditChanged()
{
    const bool on = Chkxsxy->isChecked();
    for (QRadioButton *b : {Optqb, Optcy, Optwce})
        b->setEnabled(on);
    // Resetting to the "all" radio on every change means no over/within filter survives a credit
    // toggle. Commqr_Click also maps credit-off to All.
    Optqb->setChecked(true);
}

void FrmYSQKFX1::alarmChanged()
{
    // Only turning the box on needs the levels check.
    if (!Chkxsbj->isChecked())
        return;
    EngineContext ctx = SessionEngineContext();
    // With no alarm levels set, the box is unchecked again, so the conditions never ask for an
    // alarm column without levels behind it.
    if (!Alert::GetAlarmLevels(ctx)) {
        ShowMsg(QStringLiteral("报警区间没设置！\r\r请先设好报警区间。"), MsgStyle::Warning);
        Chkxsbj->setChecked(false);
    }
}

bool FrmYSQKFX1::checkCutOff(const QString &emptyText)
{
    // NormalizeDate gives an empty string for text it cannot read. An empty field and an
    // unreadable one therefore both get the emptyText message.
    const QString date = NormalizeDate(TxtJZRQ->Text(), false);
    const QString login = loginDateText();
    if (date.isEmpty()) {
        ShowMsg(emptyText + QStringLiteral("\r\r请输入日期。( <= %1 )").arg(login), MsgStyle::Warning);
        TxtJZRQ->setFocus();
        return false;
    }
    // Writes the normalized form back, so the cut-off read later in Commqr_Click and shown in the
    // window is that form.
    TxtJZRQ->SetText(date);
    // A date later than the login date is refused, while the login date itself passes.
    if (TypedDate(date) > gSession.dLoginDate) {
        ShowMsg(QStringLiteral("输入的日期必须小于等于当前业务日期！\r\r请输入新的日期。( <= %1 )").arg(login),
                MsgStyle::Warning);
        TxtJZRQ->setFocus();
        return false;
    }
    return true;
}

void FrmYSQKFX1::Commqr_Click()
{
    // A lone "-" or "." is an unfinished number and is cleared, so it is read like an empty field
    // rather than reaching boundOf.
    for (KdEdit *bound : {txtye1, txtye2}) {
        const QString t = bound->Text().trimmed();
        if (t == QLatin1String("-") || t == QLatin1String("."))
            bound->SetText(QString());
    }
    Arrears::Conditions c;
    try {
        // boundOf throws KdError for text it cannot read. Focus returns to the first bound even
        // when the second one failed.
        c.low = Arrears::boundOf(txtye1->Text());
        c.high = Arrears::boundOf(txtye2->Text());
    } catch (const KdError &error) {
        ShowMsg(error.description(), MsgStyle::Warning);
        txtye1->setFocus();
        return;
    }
    // The order is compared only when both bounds are given. For example, 500 then 100 is refused,
    // while 100 then 500 passes. An answer of 6 returns to the first bound; any other answer hides
    // or closes the dialog.
    if (c.low && c.high && *c.low > *c.high) {
        if (ShowMsg(QStringLiteral("错误提示：前一余额必须小于等于后一余额！重新输入吗？"), MsgStyle::Warning + 4) == 6)
            txtye1->setFocus();
        else
            hideOrClose();
        return;
    }
    if (!chkHk->isChecked() && !chkYsk->isChecked() && !ChkSkd->isChecked()) {
        ShowMsg(QStringLiteral("欠款构成中至少应选择一项"), MsgStyle::Warning);
        return;
    }
    if (!checkCutOff(QStringLiteral("必须输入合法的截止日期！")))
        return;
    const int dimension = CombItem->currentIndex();
    const Arrears::Dimension dim = Arrears::dimensions(gSession.cFlag).value(dimension);
    const QString text = txtfxdx->Text().trimmed();
    EngineContext ctx = SessionEngineContext();
    // An empty field means no single object. A typed name is resolved to its code, and an empty
    // result is the not-found case.
    const QString code = text.isEmpty() ? QString() : Arrears::lookupObject(ctx, gSession.cFlag, dimension, text);
    if (!text.isEmpty() && code.isEmpty()) {
        ShowMsg(QStringLiteral("未找到名称为'%1'的'%2'，请输入其它条件查询！").arg(text, dim.caption));
        txtfxdx->setFocus();
        return;
    }
    // Begun once the conditions stand, so that no refusal leaves it held.
    const QString task = gSession.cFlag + QStringLiteral("060303");
    TaskEnd(task);
    if (!TaskBegin(task))
        return;
    // After a successful lookup, the field shows the code instead of the typed name.
    txtfxdx->SetText(code);

    c.dimension = dimension;
    c.currency = CombExch->currentText().trimmed();
    c.cutOff = TypedDate(TxtJZRQ->Text());
    c.highest = Optshx->isChecked();
    c.count = txtdxgs->value();
    c.hk = chkHk->isChecked();
    c.ysk = chkYsk->isChecked();
    c.skd = ChkSkd->isChecked();
    c.unaudited = Chkbhwsd->isChecked();
    c.credit = Chkxsxy->isChecked();
    // The filter applies only while credit is shown. Credit off and the "all" radio both give All.
    c.creditFilter = !c.credit ? Arrears::CreditFilter::All
                     : Optcy->isChecked() ? Arrears::CreditFilter::Over
                     : Optwce->isChecked() ? Arrears::CreditFilter::Within
                                           : Arrears::CreditFilter::All;
    c.alarm = Chkxsbj->isChecked();
    c.lastBusiness = Chkxsyw->isChecked();

    // An open result window is reused. A new one is parented to the dialog's parent, not to the
    // dialog, so deleting the dialog does not delete the window.
    Frmysqkfx2 *window = Frmysqkfx2::openWindow();
    if (!window)
        window = new Frmysqkfx2(parentWidget());
    window->dialog = this;
    window->conditions = c;
    window->showRatios = Chkxsbfb->isChecked();
    // Each confirm restarts without drill-down; QH starts from whether the dimension is an
    // inventory one.
    window->mx = false;
    window->QH = dim.inventory;
    // The drill-down lists every object split; with a count it is left out.
    window->button(QStringLiteral("TB_KeHu"))->setEnabled(c.dimension != 0 && c.count == 0);
    window->button(QStringLiteral("TB_ChP"))->setEnabled(false);
    window->setCurrency(c.currency);
    window->setCutOff(TxtJZRQ->Text());
    // The dialog is only hidden; the window's back pointer lets its closeEvent delete the dialog
    // later.
    hide();
    window->show();
    window->raise();
    window->activateWindow();
    // Called last because it computes the rows, which read the conditions, mx and QH set above.
    window->fillItems(code);
}

void FrmYSQKFX1::hideOrClose()
{
    if (Frmysqkfx2 *window = Frmysqkfx2::openWindow()) {
        window->raise();
        hide();
    } else {
        // Calls the base-class reject; calling this class's reject would come back here through
        // Comdqx_Click.
        QDialog::reject();
    }
}

void FrmYSQKFX1::Comdqx_Click()
{
    hideOrClose();
}

// Escape and the title-bar close go through hideOrClose, so the dialog is not unloaded while its
// result window still points to it.
void FrmYSQKFX1::reject()
{
    Comdqx_Click();
}

void FrmYSQKFX1::open(QWidget *parent)
{
    execKept<FrmYSQKFX1, Frmysqkfx2>(parent);
}
