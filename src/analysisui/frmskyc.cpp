/*
 * Builds and runs the collection or payment forecast condition dialog: forecast object and detail
 * object with code ranges, level range, object count and sort, currency, date range, and money
 * kinds. Combo changes run objectChanged, detailChanged or levelClicked, and each of these ends in
 * SetCountEnabled, which allows count and sort only when the detail equals the object and both
 * levels match. ComdQR_Click checks the counts, codes and dates, restarts the rights task, fills
 * Forecast::Conditions and hands them to a FrmYsSkYc2 window that records this dialog.
 * ComdQX_Click clears that record when it points here.
 */
#include "analysisui/frmskyc.h"

#include "analysis/forecast.h"
#include "common/dates.h"
#include "analysisui/analysiswindows.h"
#include "analysisui/frmysskyc2.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "kit/zzpubfun.h"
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

using namespace AnalysisWindows;

namespace {

// Turns the normalised date text into a QDate so ComdQR_Click can compare the range and store real
// dates in the conditions.
QDate slashDate(const QString &text)
{
    return TypedDate(text);
}

// Blank for 0, as the up-down writes its field. The box takes more than
// its limit so that a number past it is refused with words, not cut.
QSpinBox *countBox(QWidget *parent, const char *name)
{
    auto *box = named(new QSpinBox(parent), name);
    box->setRange(0, 999999);
    box->setSpecialValueText(QStringLiteral(" "));
    return box;
}

// The limits checkCounts enforces; the boxes themselves accept up to 999999.
constexpr int kMaxDays = 9999, kMaxObjects = 10000;

} // namespace

frmSkyc::frmSkyc(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSkyc"));
    const bool ar = receivables();
    setWindowTitle(ar ? QStringLiteral("收款预测") : QStringLiteral("付款预测"));
    setProperty("HelpContextID", ar ? 34010008 : 35009007);

    cboFL = named(new QComboBox(this), "cboFL");
    // The object names come from Forecast and depend on cFlag.
    cboFL->addItems(Forecast::objectNames(gSession.cFlag));
    txtFL1 = named(new KdEdit(KdEdit::CodeField, this), "txtFL1");
    chkRange1 = named(new QCheckBox(QStringLiteral("范围"), this), "chkRange1");
    txtFL2 = named(new KdEdit(KdEdit::CodeField, this), "txtFL2");
    lblLevel = new QLabel(QStringLiteral("明细级次"), this);
    cboLevel1 = named(new QComboBox(this), "cboLevel1");
    cboLevel2 = named(new QComboBox(this), "cboLevel2");
    lblNum = new QLabel(QStringLiteral("对象个数"), this);
    txtNum = countBox(this, "txtNum");
    cboSort = named(new QComboBox(this), "cboSort");
    // Two blank items that objectChanged renames to "<object> code" and "<object> total". The
    // handler below ties index 0 to ascending and index 1 to descending.
    cboSort->addItems({QString(), QString()});
    Optshx = named(new QRadioButton(QStringLiteral("升序"), this), "Optshx");
    OptJx = named(new QRadioButton(QStringLiteral("降序"), this), "OptJx");
    // The group keeps the two order buttons exclusive.
    auto *order = new QButtonGroup(this);
    order->addButton(Optshx);
    order->addButton(OptJx);
    cboMX = named(new QComboBox(this), "cboMX");
    cboMX->addItems(Forecast::detailNames(gSession.cFlag));
    txtMX1 = named(new KdEdit(KdEdit::CodeField, this), "txtMX1");
    chkRange2 = named(new QCheckBox(QStringLiteral("范围"), this), "chkRange2");
    txtMX2 = named(new KdEdit(KdEdit::CodeField, this), "txtMX2");
    cboExch = named(new QComboBox(this), "cboExch");
    FillExchCombo(cboExch, 1);
    cboExch->setCurrentIndex(0);
    txtDate1 = named(new KdEdit(KdEdit::DateField, this), "txtDate1");
    txtDate1->SetCalendarCaption(QStringLiteral("起始日期"));
    txtDate1->SetText(gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd")));
    txtDate2 = named(new KdEdit(KdEdit::DateField, this), "txtDate2");
    txtDate2->SetCalendarCaption(QStringLiteral("终止日期"));
    // Uses the period date for the login month (index month − 1) when goPubFun is available;
    // otherwise it takes the first of the login month, adds one month and subtracts one day, so a
    // login in April gives the 30th.
    const QDate monthEnd = goPubFun && gSession.iLoginMonth >= 1
                               ? goPubFun->Periods().PeriodDate(gSession.iLoginMonth - 1, 1)
                               : QDate(gSession.dLoginDate.year(), gSession.dLoginDate.month(), 1).addMonths(1).addDays(-1);
    txtDate2->SetText(monthEnd.toString(QStringLiteral("yyyy-MM-dd")));
    chkHk = named(new QCheckBox(QStringLiteral("货款"), this), "chkHk");
    chkYsk = named(new QCheckBox(ar ? QStringLiteral("应收款") : QStringLiteral("应付款"), this), "chkYsk");
    chkPre = named(new QCheckBox(ar ? QStringLiteral("预收款") : QStringLiteral("预付款"), this), "chkPre");
    for (QCheckBox *b : {chkHk, chkYsk, chkPre})
        b->setChecked(true);
    chkInc = named(new QCheckBox(QStringLiteral("包含未审核"), this), "chkInc");
    chkPast = named(new QCheckBox(QStringLiteral("包含过期欠款"), this), "chkPast");
    // pastChanged is not run at start, so txtDays stays enabled to match this checked state.
    chkPast->setChecked(true);
    lblDays = new QLabel(QStringLiteral("过期天数"), this);
    txtDays = countBox(this, "txtDays");
    ComdQR = named(new QPushButton(QStringLiteral("确 认"), this), "ComdQR");
    ComdQX = named(new QPushButton(QStringLiteral("取 消"), this), "ComdQX");
    ComdQR->setDefault(true);
    ComdQX->setAutoDefault(false);

    // Lays out two widgets of equal stretch around a separator label.
    const auto pair = [this](QWidget *a, const QString &between, QWidget *b) {
        auto *row = new QHBoxLayout;
        row->addWidget(a, 1);
        row->addWidget(new QLabel(between, this));
        row->addWidget(b, 1);
        return row;
    };
    auto *objects = new QGroupBox(this);
    auto *og = new QGridLayout(objects);
    og->addWidget(new QLabel(QStringLiteral("预测对象"), this), 0, 0);
    og->addWidget(cboFL, 0, 1);
    og->addWidget(new QLabel(QStringLiteral("〓"), this), 1, 0);
    og->addLayout(pair(txtFL1, QStringLiteral("—"), txtFL2), 1, 1);
    og->addWidget(chkRange1, 1, 2);
    og->addWidget(lblLevel, 2, 0);
    og->addLayout(pair(cboLevel1, QStringLiteral("—"), cboLevel2), 2, 1);
    og->addWidget(lblNum, 3, 0);
    og->addWidget(txtNum, 3, 1);
    og->addWidget(new QLabel(QStringLiteral("排序对象"), this), 4, 0);
    og->addWidget(cboSort, 4, 1);
    auto *sortWay = new QHBoxLayout;
    sortWay->addWidget(new QLabel(QStringLiteral("排序方式"), this));
    sortWay->addWidget(Optshx);
    sortWay->addWidget(OptJx);
    og->addLayout(sortWay, 5, 1);

    auto *details = new QGroupBox(this);
    auto *dg = new QGridLayout(details);
    dg->addWidget(new QLabel(QStringLiteral("明细对象"), this), 0, 0);
    dg->addWidget(cboMX, 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("〓"), this), 1, 0);
    dg->addLayout(pair(txtMX1, QStringLiteral("—"), txtMX2), 1, 1);
    dg->addWidget(chkRange2, 1, 2);

    auto *dates = new QGroupBox(this);
    auto *tg = new QGridLayout(dates);
    tg->addWidget(new QLabel(QStringLiteral("币    种"), this), 0, 0);
    tg->addWidget(cboExch, 0, 1);
    tg->addWidget(new QLabel(QStringLiteral("预测日期"), this), 1, 0);
    tg->addLayout(pair(txtDate1, QStringLiteral("—"), txtDate2), 1, 1);

    auto *kinds = new QGroupBox(this);
    auto *kg = new QGridLayout(kinds);
    kg->addWidget(new QLabel(QStringLiteral("款项构成："), this), 0, 0);
    kg->addWidget(chkHk, 0, 1);
    kg->addWidget(chkYsk, 0, 2);
    kg->addWidget(chkPre, 0, 3);
    kg->addWidget(chkInc, 1, 1);
    kg->addWidget(chkPast, 1, 2);
    auto *days = new QHBoxLayout;
    days->addWidget(lblDays);
    days->addWidget(txtDays);
    kg->addLayout(days, 1, 3);

    auto *left = new QVBoxLayout;
    for (QGroupBox *g : {objects, details, dates, kinds})
        left->addWidget(g);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ComdQR);
    buttons->addWidget(ComdQX);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(560, 520);

    // 24 widgets give 23 tab links; OptJx is not in the chain.
    QWidget *tabs[] = {cboFL,  txtFL1, chkRange1, txtFL2, cboLevel1, cboLevel2, txtNum, cboSort, Optshx,
                       cboMX,  txtMX1, chkRange2, txtMX2, cboExch,   txtDate1,  txtDate2, chkHk, chkYsk,
                       chkPre, chkInc, chkPast,   txtDays, ComdQR,   ComdQX};
    for (size_t i = 1; i < std::size(tabs); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);

    connect(cboFL, &QComboBox::currentIndexChanged, this, [this] { RunShowingErrors([this] { objectChanged(); }); });
    connect(cboMX, &QComboBox::currentIndexChanged, this, &frmSkyc::detailChanged);
    // activated fires only on a user choice, not on setCurrentIndex, so the index changes
    // levelClicked makes do not call it again.
    connect(cboLevel1, &QComboBox::activated, this, [this] { levelClicked(true); });
    connect(cboLevel2, &QComboBox::activated, this, [this] { levelClicked(false); });
    // Choosing the sort field picks a default direction: code ascending, total descending. The
    // user can still switch the radio afterwards.
    connect(cboSort, &QComboBox::currentIndexChanged, this, [this](int index) {
        (index == 0 ? Optshx : OptJx)->setChecked(true);
    });
    // Turning the range off also clears the upper field, so lookUp sees it as blank and returns an
    // empty code.
    connect(chkRange1, &QCheckBox::toggled, this, [this](bool on) {
        txtFL2->setEnabled(on);
        if (!on)
            txtFL2->SetText(QString());
    });
    connect(chkRange2, &QCheckBox::toggled, this, [this](bool on) {
        txtMX2->setEnabled(on);
        if (!on)
            txtMX2->SetText(QString());
    });
    // clicked fires only on user action, so the setChecked(true) in kindClicked does not call it
    // again.
    for (QCheckBox *b : {chkHk, chkYsk, chkPre})
        connect(b, &QCheckBox::clicked, this, [this, b] { kindClicked(b); });
    connect(chkPast, &QCheckBox::toggled, this, &frmSkyc::pastChanged);
    connect(txtFL1, &KdEdit::ButtonClick, this, [this] { pickObject(txtFL1, false); });
    connect(txtFL2, &KdEdit::ButtonClick, this, [this] { pickObject(txtFL2, false); });
    connect(txtMX1, &KdEdit::ButtonClick, this, [this] { pickObject(txtMX1, true); });
    connect(txtMX2, &KdEdit::ButtonClick, this, [this] { pickObject(txtMX2, true); });
    connect(txtDays, &QSpinBox::editingFinished, this, [this] { checkCounts(txtDays); });
    connect(txtNum, &QSpinBox::editingFinished, this, [this] { checkCounts(txtNum); });
    connect(ComdQR, &QPushButton::clicked, this, &frmSkyc::ComdQR_Click);
    connect(ComdQX, &QPushButton::clicked, this, &frmSkyc::ComdQX_Click);

    // The combos were filled before their handlers were connected, so these calls set the initial
    // levels, sort names and enabled states directly.
    txtFL2->setEnabled(false);
    txtMX2->setEnabled(false);
    objectChanged();
    detailChanged();
    Optshx->setChecked(true);
}

void frmSkyc::objectChanged()
{
    const QString object = cboFL->currentText();
    // Both level combos start with a blank entry at index 0 and then get the level entries from
    // the object's level table; if that table name is empty, only the blanks remain and the level
    // controls are disabled.
    cboLevel1->clear();
    cboLevel2->clear();
    cboLevel1->addItem(QString());
    cboLevel2->addItem(QString());
    // Runs before SetCountEnabled so that any detail clearing is done when the count rule is
    // checked.
    detailRule();
    const QString word = receivables() ? QStringLiteral("收款总计") : QStringLiteral("付款总计");
    cboSort->setItemText(0, object + QStringLiteral("编号"));
    cboSort->setItemText(1, object + word);
    const QString table = Forecast::levelTable(gSession.cFlag, object);
    if (!table.isEmpty()) {
        EngineContext ctx = SessionEngineContext();
        const QStringList levels = Forecast::levelEntries(ctx, table);
        cboLevel1->addItems(levels);
        cboLevel2->addItems(levels);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{lblLevel, cboLevel1, cboLevel2})
        w->setEnabled(!table.isEmpty());
    SetCountEnabled();
}

void frmSkyc::detailChanged()
{
    detailRule();
    SetCountEnabled();
}

void frmSkyc::detailRule()
{
    // When the detail equals the object, the detail code and its range are disabled and cleared.
    // Unchecking chkRange2 also clears and disables txtMX2 through its toggled handler.
    const bool own = cboMX->currentText() != cboFL->currentText();
    txtMX1->setEnabled(own);
    chkRange2->setEnabled(own);
    if (!own) {
        chkRange2->setChecked(false);
        txtMX1->SetText(QString());
    }
}

void frmSkyc::SetCountEnabled()
{
    // Both blank levels count as equal, so right after objectChanged the count is enabled whenever
    // the detail matches the object.
    const bool on = cboMX->currentText() == cboFL->currentText() && cboLevel1->currentText() == cboLevel2->currentText();
    for (QWidget *w : std::initializer_list<QWidget *>{lblNum, txtNum, cboSort})
        w->setEnabled(on);
    if (!on) {
        // A zero count shows as blank and is what ComdQR_Click reads when the box is disabled.
        txtNum->setValue(0);
        cboSort->setCurrentIndex(0);
        Optshx->setChecked(true);
    }
}

void frmSkyc::levelClicked(bool from)
{
    // Keeps the upper level at or after the lower one by moving the other combo. For example,
    // picking index 3 in cboLevel1 while cboLevel2 is at 1 moves cboLevel2 to 3.
    if (cboLevel2->currentIndex() < cboLevel1->currentIndex()) {
        if (from)
            cboLevel2->setCurrentIndex(cboLevel1->currentIndex());
        else
            cboLevel1->setCurrentIndex(cboLevel2->currentIndex());
    }
    SetCountEnabled();
}

void frmSkyc::kindClicked(QCheckBox *box)
{
    // At least one money kind must stay set: the box the user just cleared is checked again after
    // the message.
    if (!chkHk->isChecked() && !chkYsk->isChecked() && !chkPre->isChecked()) {
        ShowMsg(QStringLiteral("款项构成中至少应选择一项"), MsgStyle::Information);
        box->setChecked(true);
    }
}

void frmSkyc::pastChanged()
{
    const bool on = chkPast->isChecked();
    lblDays->setEnabled(on);
    txtDays->setEnabled(on);
    // Clearing the box resets the days to 0, which shows as a blank.
    if (!on)
        txtDays->setValue(0);
}

void frmSkyc::pickObject(KdEdit *field, bool detail)
{
    const QString object = (detail ? cboMX : cboFL)->currentText();
    // The picker kind comes from Forecast for the current object or detail name; its result
    // replaces the field text.
    field->SetText(SelectRef(Forecast::pickerKind(gSession.cFlag, object)));
    field->setFocus();
}

bool frmSkyc::lookUp(KdEdit *field, const QString &object, QString &code)
{
    const QString text = field->Text().trimmed();
    // The code is cleared first, so a blank field passes with an empty code.
    code.clear();
    if (text.isEmpty())
        return true;
    EngineContext ctx = SessionEngineContext();
    code = Forecast::lookupObject(ctx, object, text);
    if (!code.isEmpty())
        return true;
    // The message shows both the object name and the text that was not found, and focus returns to
    // the field.
    ShowMsg(QStringLiteral("%1[%2]不存在，请重新输入。").arg(object, text), MsgStyle::Information);
    field->setFocus();
    return false;
}

bool frmSkyc::checkDate(KdEdit *field, const QString &empty, QString &date)
{
    // Unlike a blank code, a blank date fails, with the message the caller supplies.
    if (field->Text().trimmed().isEmpty()) {
        ShowMsg(empty, MsgStyle::Information);
        field->setFocus();
        return false;
    }
    // The normalised text goes both into date and back into the field.
    date = NormalizeDate(field->Text(), false);
    if (date.isEmpty()) {
        ShowMsg(QStringLiteral("日期非法，请重新输入。"), MsgStyle::Information);
        field->setFocus();
        return false;
    }
    field->SetText(date);
    return true;
}

bool frmSkyc::checkCounts(QSpinBox *only)
{
    const struct
    {
        QSpinBox *box;
        int most;
        const char *message;
    } counts[] = {{txtDays, kMaxDays, "过期天数范围为[1-9999]，请重新输入。"},
                  {txtNum, kMaxObjects, "对象个数范围为[1-10000]，请重新输入。"}};
    for (const auto &count : counts) {
        // A non-null only limits the check to that box. A value is refused only when it is above
        // the limit: for example, 12000 objects fails and 0 passes.
        if ((only && count.box != only) || count.box->value() <= count.most)
            continue;
        ShowMsg(QString::fromUtf8(count.message), MsgStyle::Information);
        count.box->setFocus();
        // Selecting all makes the next keystroke replace the refused number.
        count.box->selectAll();
        return false;
    }
    return true;
}

void frmSkyc::ComdQR_Click()
{
    // Each failure path below goes through refuse, which enables the button again.
    ComdQR->setEnabled(false);
    const auto refuse = [this] { ComdQR->setEnabled(true); };
    if (!checkCounts(nullptr))
        return refuse();
    const QString object = cboFL->currentText(), detail = cboMX->currentText();
    QString fl1, fl2, mx1, mx2, date1, date2;
    if (!lookUp(txtFL1, object, fl1) || !lookUp(txtFL2, object, fl2) || !lookUp(txtMX1, detail, mx1)
        || !lookUp(txtMX2, detail, mx2) || !checkDate(txtDate1, QStringLiteral("请输入预测起始日期。"), date1)
        || !checkDate(txtDate2, QStringLiteral("请输入预测终止日期。"), date2))
        return refuse();
    // Compared as QDate values, so the order does not depend on the text form.
    if (slashDate(date1) > slashDate(date2)) {
        ShowMsg(QStringLiteral("终止日期不应小于起始日期。"), MsgStyle::Information);
        txtDate2->setFocus();
        return refuse();
    }
    const QString task = gSession.cFlag + QStringLiteral("060305");
    // Ending the task first lets a task left over from an earlier run not block TaskBegin.
    TaskEnd(task);
    if (!TaskBegin(task))
        return refuse();

    Forecast::Conditions c;
    c.cYcObject = object;
    c.bCXFW = chkRange1->isChecked();
    c.FLCode1 = fl1;
    c.FLCode2 = fl2;
    // An empty combo reports −1, which is stored as level 0.
    c.iLvl1 = cboLevel1->currentIndex() < 0 ? 0 : cboLevel1->currentIndex();
    c.iLvl2 = cboLevel2->currentIndex() < 0 ? 0 : cboLevel2->currentIndex();
    c.cMxObject = detail;
    c.bMXFW = chkRange2->isChecked();
    c.MXCode1 = mx1;
    c.MXCode2 = mx2;
    // Index 0, or no selection at all, leaves the currency empty.
    c.cExchname = cboExch->currentIndex() <= 0 ? QString() : cboExch->currentText();
    c.dYcDate1 = slashDate(date1);
    c.dYcDate2 = slashDate(date2);
    c.bPast = chkPast->isChecked();
    // The days count only when past debts are included; otherwise 0 is stored.
    c.iDays = c.bPast ? txtDays->value() : 0;
    c.bHk = chkHk->isChecked();
    c.bYsk = chkYsk->isChecked();
    c.bPre = chkPre->isChecked();
    c.bInc = chkInc->isChecked();
    c.iSort = qMax(0, cboSort->currentIndex());
    c.descending = OptJx->isChecked();
    // When the count box is disabled (detail or levels differ), 0 is stored whatever it shows.
    c.iNum = txtNum->isEnabled() ? txtNum->value() : 0;

    // Reuses the open result window if there is one, otherwise creates one with this dialog's
    // parent.
    FrmYsSkYc2 *window = FrmYsSkYc2::openWindow();
    if (!window)
        window = new FrmYsSkYc2(parentWidget());
    // The window records this dialog so that ComdQX_Click can tell whether to detach it.
    window->dialog = this;
    window->conditions = c;
    hide();
    window->show();
    window->raise();
    window->activateWindow();
    window->setLabels(object, cboExch->currentText(), date1 + QStringLiteral("至") + date2);
    // Set only when a currency other than the local one is chosen.
    window->setOutputs(!c.cExchname.isEmpty() && c.cExchname != gSession.cLocalExchName);
    // Filled after the labels and output flags are set.
    window->fillItems();
    ComdQR->setEnabled(true);
}

void frmSkyc::ComdQX_Click()
{
    // Unloaded: a later 查询 opens it afresh with the defaults.
    if (FrmYsSkYc2 *window = FrmYsSkYc2::openWindow(); window && window->dialog == this)
        window->dialog = nullptr;
    QDialog::reject();
}

void frmSkyc::reject()
{
    // Escape and the close button go through ComdQX_Click too, so the window link is cleared on
    // every cancel.
    ComdQX_Click();
}

void frmSkyc::open(QWidget *parent)
{
    // Delegates to execKept, typed with this dialog and the FrmYsSkYc2 result window.
    execKept<frmSkyc, FrmYsSkYc2>(parent);
}
