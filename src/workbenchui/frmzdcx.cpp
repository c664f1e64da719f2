/*
 * Collects which kinds of booked operations the voucher workbench should list, and under which
 * conditions. The constructor builds a checkable list of kinds above the condition fields.
 * itemChanged keeps the rule on which kinds may be ticked together and ties the currency combo to
 * the exchange kind. On OK, cmdOk_Click validates through checkFields and packs the fields with
 * conditions(). On the payables side it also retakes the AP0403 right. It then hides the dialog,
 * hands the ticked entries and conditions to the single frmZD1 workbench, shows it and accepts.
 * The destructor gives back the "0402" right only when no workbench exists.
 */
#include "workbenchui/frmzdcx.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "queriesui/guarded.h"
#include "workbenchui/frmzd1.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

} // namespace

frmZdCX::frmZdCX(QWidget *parent)
    : QueryDialog(QStringLiteral("frmZdCX"), gSession.isReceivables() ? QStringLiteral("客户制单查询") : QStringLiteral("供应商制单查询"),
                  parent)
{
    const bool ar = gSession.isReceivables();
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // Each row's index is the VoucherKindCodes entry it stands for, so checkedEntries and
    // itemChanged read entries straight from row numbers.
    for (int entry = 0; entry < VoucherKindCodes::Count; ++entry) {
        auto *item = new QListWidgetItem(VoucherKindCodes::caption(entry, ar), List1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The list is sized to show every kind without scrolling, taking the first row's height for
    // all rows, plus a small margin.
    List1->setFixedHeight(List1->sizeHintForRow(0) * VoucherKindCodes::Count + 6);
    // A click on a kind's text ticks it as a click on its box does.
    connect(List1, &QListWidget::itemPressed, this, [this](QListWidgetItem *item) { m_pressedState = item->checkState(); });
    // itemPressed records the state before the click. A click on the box has already toggled it,
    // so the state differs and nothing more is done. A click on the text leaves it unchanged, so
    // the toggle is done here.
    connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item->checkState() == m_pressedState)
            item->setCheckState(m_pressedState == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    auto *kinds = new QVBoxLayout;
    kinds->setSpacing(2);
    kinds->addWidget(List1);
    // The kinds exclude each other but for invoices with payable documents:
    // said beside the list, so that a tick dropping another is no surprise.
    auto *rule = new QLabel(ar ? QStringLiteral("发票制单与应收单制单可同时选择，其余每次选择一种。")
                               : QStringLiteral("发票制单与应付单制单可同时选择，其余每次选择一种。"),
                            this);
    rule->setObjectName(QStringLiteral("lblKindRule"));
    kinds->addWidget(rule);
    m_grid->addLayout(kinds, 0, 0, 1, 4);

    addLabel(1, 0, QStringLiteral("币    种"));
    cmbBZ = addCombo(1, 1, QStringLiteral("cmbBZ"));
    FillExchCombo(cmbBZ, 1);
    cmbBZ->setCurrentIndex(0);
    addLabel(1, 2, ar ? QStringLiteral("客    户") : QStringLiteral("供 应 商"));
    edtDw = addEdit(1, 3, QStringLiteral("edtDw"));
    addRefButton(edtDw, QStringLiteral("cmdDw"), ar ? 0 : 1);
    addLabel(2, 0, QStringLiteral("部    门"));
    edtDept = addEdit(2, 1, QStringLiteral("edtDept"));
    addRefButton(edtDept, QStringLiteral("cmdDept"), 9);
    addLabel(2, 2, QStringLiteral("业 务 员"));
    edtPsn = addEdit(2, 3, QStringLiteral("edtPsn"));
    addRefButton(edtPsn, QStringLiteral("cmdPsn"), 10);
    addRange(3, QStringLiteral("单 据 号"), QStringLiteral("edtNum"), edtNum1, edtNum2);
    addRange(4, QStringLiteral("记账日期"), QStringLiteral("edtDate"), edtDate1, edtDate2);
    addCalendarButton(edtDate1, QStringLiteral("cmdDate1"), QStringLiteral("记账日期"));
    addCalendarButton(edtDate2, QStringLiteral("cmdDate2"), QStringLiteral("记账日期"));
    addRange(5, QStringLiteral("金    额"), QStringLiteral("edtAmount"), edtAmount1, edtAmount2);
    addLabel(6, 0, QStringLiteral("结算方式"));
    EdtSStyle = addEdit(6, 1, QStringLiteral("EdtSStyle"));
    addRefButton(EdtSStyle, QStringLiteral("CmdSStyle"), 16);
    // Only the upper date bound gets a default, the login date; the lower bound starts empty.
    edtDate2->setText(gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd")));

    addOkCancel(QStringLiteral("cmdOk"), QStringLiteral("cmdCancel"), QStringLiteral("确认"), QStringLiteral("取消"));
    // The OK handler runs inside RunGuarded, as the list toolbars' clicks do.
    connect(m_ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { cmdOk_Click(); }); });
    connect(List1, &QListWidget::itemChanged, this, &frmZdCX::itemChanged);
    // Enter walks the fields; on the kinds, where the dialog opens, it
    // presses the default OK.
    setTabOrder(List1, cmbBZ);
    setEnterCycle({cmbBZ, edtDw, edtDept, edtPsn, edtNum1, edtNum2, edtDate1, edtDate2, edtAmount1, edtAmount2,
                   EdtSStyle, m_ok});
    // itemChanged is already connected, so this first tick runs the kind rule and sets the
    // currency combo's initial state.
    List1->item(0)->setCheckState(Qt::Checked);
    List1->setCurrentRow(0);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

frmZdCX::~frmZdCX()
{
    // Without a workbench the right to make vouchers goes back.
    if (!frmZD1::instance(false))
        TaskEnd(gSession.cFlag + QStringLiteral("0402"));
}

// Gives ascending row indices, which are the entry codes; it is empty when nothing is ticked.
QList<int> frmZdCX::checkedEntries() const
{
    QList<int> entries;
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->checkState() == Qt::Checked)
            entries << i;
    return entries;
}

// One kind at a time, except invoices with payable documents; never none.
void frmZdCX::itemChanged(QListWidgetItem *item)
{
    // setCheckState below emits itemChanged again. The flag makes those nested calls return, so
    // the rule runs once per user change.
    if (m_checking)
        return;
    m_checking = true;
    const int k = List1->row(item);
    if (item->checkState() == Qt::Checked) {
        // Rows 0 and 1 (invoices and documents) may stay ticked together. Ticking row 1 keeps row
        // 0 ticked, while ticking row 3 clears every other row.
        for (int i = 0; i < List1->count(); ++i)
            if (i != k && !(k <= 1 && i <= 1))
                List1->item(i)->setCheckState(Qt::Unchecked);
    } else if (checkedEntries().isEmpty()) {
        // Unticking the last ticked kind ticks it again, so at least one kind is always chosen.
        item->setCheckState(Qt::Checked);
    }
    // With the exchange kind ticked, the combo is locked on its second entry when there is one.
    // Otherwise it goes back to entry 0 and is enabled, which discards any currency picked before.
    const bool exchange = List1->item(VoucherKindCodes::Exchange)->checkState() == Qt::Checked;
    cmbBZ->setCurrentIndex(exchange && cmbBZ->count() > 1 ? 1 : 0);
    cmbBZ->setEnabled(!exchange);
    m_checking = false;
}

// Only the part before the first point is measured; text that is not a plain signed integer there,
// including empty text, is left to checkFields.
bool frmZdCX::amountTooLong(QLineEdit *field)
{
    const QString text = field->text();
    const QString whole = text.section(QLatin1Char('.'), 0, 0);
    const bool hasPoint = text.contains(QLatin1Char('.'));
    static const QRegularExpression digits(QStringLiteral("^[-+]?\\d+$"));
    // A sign counts toward the size. Without a point, 14 characters pass and 15 fail, e.g.
    // "12345678901234" passes. With a point, 14 already fail, e.g. "12345678901234.5" fails.
    if (!digits.match(whole).hasMatch() || (hasPoint ? whole.size() < 14 : whole.size() <= 14))
        return false;
    ShowMsg(QStringLiteral("输入的数据超过限制，请重新输入"), MsgStyle::Information);
    // The field is emptied and focused, and true tells the caller to stop checking.
    field->clear();
    field->setFocus();
    return true;
}

bool frmZdCX::checkFields()
{
    // One engine context serves every name lookup below.
    EngineContext ctx = SessionEngineContext();
    const auto warn = [this](QWidget *field, const QString &message) {
        ShowMsg(message, MsgStyle::Warning);
        field->setFocus();
        return false;
    };
    // The length check comes first, so an over-long amount is cleared before the numeric and range
    // checks see it.
    if (amountTooLong(edtAmount1) || amountTooLong(edtAmount2))
        return false;
    const QString dw = gSession.isReceivables() ? QStringLiteral("客户非法") : QStringLiteral("供应商非法");
    // Each code field is checked with its own name lookup and message; the || chain stops at the
    // first field that fails.
    if (!checkCode(edtDw, [&](const QString &t) { return GetDwNameEx(ctx, t, 1); }, dw)
        || !checkCode(edtDept, [&](const QString &t) { return GetDepName(ctx, t, 1); }, QStringLiteral("部门非法"))
        || !checkCode(edtPsn, [&](const QString &t) { return GetPersonName(ctx, t, 1); }, QStringLiteral("业务员非法"))
        || !checkCode(EdtSStyle, [&](const QString &t) { return GetSSName(ctx, t, 1); }, QStringLiteral("结算方式非法")))
        return false;
    // An empty date means no bound; only filled dates must parse.
    for (QLineEdit *date : {edtDate1, edtDate2})
        if (!date->text().isEmpty() && !dateOf(date).isValid())
            return warn(date, QStringLiteral("日期非法"));
    for (QLineEdit *amount : {edtAmount1, edtAmount2})
        if (!amount->text().isEmpty() && !IsNumText(amount->text()))
            return warn(amount, QStringLiteral("金额非法"));
    // Both ends must be filled for a range check; they are compared through NumberOf, not as text,
    // and equal ends pass.
    if (!edtNum1->text().isEmpty() && !edtNum2->text().isEmpty()
        && NumberOf(edtNum2->text()) < NumberOf(edtNum1->text()))
        return warn(edtNum1, QStringLiteral("单据号范围输入错误！"));
    // Equal dates pass; only a start after the end is refused.
    if (!edtDate1->text().isEmpty() && !edtDate2->text().isEmpty() && dateOf(edtDate1) > dateOf(edtDate2))
        return warn(edtDate1, QStringLiteral("日期范围输入错误！"));
    if (!edtAmount1->text().isEmpty() && !edtAmount2->text().isEmpty()
        && NumberOf(edtAmount1->text()) > NumberOf(edtAmount2->text()))
        return warn(edtAmount1, QStringLiteral("金额范围输入错误！"));
    return true;
}

ZdConditions frmZdCX::conditions() const
{
    ZdConditions c;
    c.cDwCode = edtDw->text();
    c.cDeptCode = edtDept->text();
    c.cPerson = edtPsn->text();
    c.cSSCode = EdtSStyle->text();
    // Entry 0 leaves cExchName empty; any later entry sends its caption.
    if (cmbBZ->currentIndex() > 0)
        c.cExchName = cmbBZ->currentText();
    c.number1 = edtNum1->text();
    c.number2 = edtNum2->text();
    c.date1 = dateOf(edtDate1);
    c.date2 = dateOf(edtDate2);
    // Amounts go out as the entered text, already checked by checkFields.
    c.amount1 = edtAmount1->text();
    c.amount2 = edtAmount2->text();
    return c;
}

bool frmZdCX::cmdOk_Click()
{
    if (!checkFields())
        return false;
    const ZdConditions c = conditions();
    const bool ar = gSession.isReceivables();
    const QList<int> entries = checkedEntries();
    // The purchase-invoice and cash kinds hold their own right on the payables side.
    if (!ar) {
        // The right is dropped first and taken again only if PU or XJ is ticked, so a hold left by
        // an earlier run is not kept when neither is chosen. A refused TaskBegin returns false and
        // leaves the dialog open.
        const QString task = QStringLiteral("AP0403");
        TaskEnd(task);
        for (int entry : entries) {
            const QString kind = VoucherKindCodes::code(entry, false);
            if ((kind == QLatin1String("PU") || kind == QLatin1String("XJ")) && !TaskBegin(task, true))
                return false;
        }
    }
    // The dialog hides before the workbench shows; instance(true) creates the workbench on first
    // use and otherwise reuses it.
    hide();
    frmZD1 *bench = frmZD1::instance(true);
    bench->fill(entries, c);
    bench->showMaximized();
    bench->raise();
    bench->activateWindow();
    // accept comes last, after the workbench is filled and brought to the front.
    accept();
    return true;
}
