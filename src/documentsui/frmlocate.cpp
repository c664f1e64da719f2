/*
 * Dialog that finds one document in the list window. The constructor builds combos for kind, type,
 * currency and direction, and edits for counterparty, number, date and amounts. Validate and
 * LostFocus handlers normalise each field as the user leaves it. cmdSure_Click checks everything
 * again, builds a VouchListFilter with equal from and to bounds, runs the query and asks the list
 * to select the first row found. cChosenDwCode keeps the counterparty code picked from the
 * reference so its shown name can be matched back to it.
 */
#include "documentsui/frmlocate.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "documents/vouchlistquery.h"
#include "documentsui/frmvouch.h"
#include "kit/kderror.h"
#include "platform/controls/kdedit.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kNotFound = QStringLiteral("未找到满足条件的单据。也许未刷新，请刷新后再试。");

} // namespace

frmLocate::frmLocate(frmVouch *list)
    : QDialog(list)
    , m_list(list)
{
    setObjectName(QStringLiteral("frmLocate"));
    setWindowTitle(QStringLiteral("单据处理--定位"));
    EngineContext ctx = SessionEngineContext();

    const auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    const auto edit = [this](const char *name, KdEdit::Kind kind = KdEdit::TextField) {
        auto *e = new KdEdit(kind, this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    CboVouchName = combo("CboVouchName");
    CboVouchName->addItem(gSession.isReceivables() ? QStringLiteral("应收单") : QStringLiteral("应付单"));
    // The shown text is each entry's second space-separated part, and its code part is kept as
    // item data; cmdSure_Click reads that data as the type filter.
    CboVouchType = combo("CboVouchType");
    // Names shown, codes kept beside them.
    for (const QString &entry : FilterVouchTypes(ctx))
        CboVouchType->addItem(entry.section(QLatin1Char(' '), 1), GetCodePart(entry));
    CboVouchType->setCurrentIndex(CboVouchType->count() > 0 ? 0 : -1);
    txtDwName = edit("txtDwName", KdEdit::CodeField);
    if (txtDwName->Button())
        txtDwName->Button()->setObjectName(QStringLiteral("cmdDwName"));
    CboExchName = combo("CboExchName");
    // A blank first item and then no selection, so the currency filter starts empty.
    CboExchName->addItem(QString());
    FillExchCombo(CboExchName, 0);
    CboExchName->setCurrentIndex(-1);
    CboDirection = combo("CboDirection");
    // Index 0, blank, means any direction; cmdSure_Click maps index 1 to 1 and index 2 to 0.
    CboDirection->addItems({QString(), QStringLiteral("正向"), QStringLiteral("负向")});
    CboDirection->setCurrentIndex(0);
    txtVouchCode = edit("txtVouchCode");
    txtVouchDate = edit("txtVouchDate", KdEdit::DateField);
    txtVouchDate->SetCalendarCaption(QStringLiteral("日历参照"));
    if (txtVouchDate->Button())
        txtVouchDate->Button()->setObjectName(QStringLiteral("cmdVouchDate"));
    txtWbAmount = edit("txtWbAmount");
    txtBaseAmount = edit("txtBaseAmount");

    cmdSure = new QPushButton(QStringLiteral("确认"), this);
    cmdSure->setObjectName(QStringLiteral("cmdSure"));
    cmdSure->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    KdEdit::MarkExitButton(cmdCancel);
    connect(cmdSure, &QPushButton::clicked, this, &frmLocate::cmdSure_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // A picked code is remembered and the field shows its name; a cancelled pick leaves both as
    // they were.
    connect(txtDwName, &KdEdit::ButtonClick, this, [this] {
        const QString code = SelectRef(gSession.isReceivables() ? 0 : 1);
        if (!code.isEmpty()) {
            cChosenDwCode = code;
            txtDwName->setText(GetDwNameEx(SessionEngineContext(), code, 2));
        }
        txtDwName->setFocus();
    });
    connect(txtDwName, &KdEdit::Validate, this, &frmLocate::checkDwName);
    connect(txtVouchDate, &KdEdit::Validate, this, &frmLocate::checkDate);
    connect(txtWbAmount, &KdEdit::LostFocus, this, [this] { formatAmount(txtWbAmount); });
    connect(txtBaseAmount, &KdEdit::LostFocus, this, [this] { formatAmount(txtBaseAmount); });

    auto *grid = new QGridLayout;
    int row = 0;
    const auto add = [&](const QString &caption, QWidget *w) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(w, row++, 1);
    };
    add(QStringLiteral("单据名称"), CboVouchName);
    add(QStringLiteral("单据类型"), CboVouchType);
    add(gSession.isReceivables() ? QStringLiteral("客    户") : QStringLiteral("供 应 商"), txtDwName);
    add(QStringLiteral("币    种"), CboExchName);
    add(QStringLiteral("方    向"), CboDirection);
    add(QStringLiteral("单据编号"), txtVouchCode);
    add(QStringLiteral("单据日期"), txtVouchDate);
    add(QStringLiteral("原币金额"), txtWbAmount);
    add(QStringLiteral("本币金额"), txtBaseAmount);
    grid->setColumnMinimumWidth(1, 200);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSure);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Each neighbouring pair sets the tab order, so focus runs down the grid and then to the
    // buttons.
    QWidget *const order[] = {CboVouchName, CboVouchType, txtDwName,   CboExchName,   CboDirection, txtVouchCode,
                              txtVouchDate, txtWbAmount,  txtBaseAmount, cmdSure,     cmdCancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Returns false in every case; the callers here discard it.
bool frmLocate::refuse(QWidget *field, const QString &message, int style)
{
    ShowMsg(message, style);
    field->setFocus();
    return false;
}

void frmLocate::checkDwName(bool &cancel)
{
    EngineContext ctx = SessionEngineContext();
    const QString text = txtDwName->text().trimmed();
    // Text equal to the remembered code or to its name keeps that code and shows the name, so
    // leaving the field after a pick does not look the name up again.
    if (!cChosenDwCode.isEmpty()
        && (text == cChosenDwCode || text == GetDwNameEx(ctx, cChosenDwCode, 2))) {
        txtDwName->setText(GetDwNameEx(ctx, cChosenDwCode, 2));
        return;
    }
    // Otherwise the text itself is looked up. Non-empty text with no match is refused and keeps
    // focus, while empty text clears the remembered code.
    const QString code = text.isEmpty() ? QString() : GetDwNameEx(ctx, text, 1);
    if (!text.isEmpty() && code.isEmpty()) {
        cancel = true;
        refuse(txtDwName, (gSession.isReceivables() ? QStringLiteral("此客户") : QStringLiteral("此供应商"))
                              + QStringLiteral("不合法，请重新输入。"),
               MsgStyle::Warning);
        return;
    }
    cChosenDwCode = code;
    txtDwName->setText(code.isEmpty() ? QString() : GetDwNameEx(ctx, code, 2));
}

void frmLocate::checkDate(bool &cancel)
{
    const QString text = txtVouchDate->text().trimmed();
    if (text.isEmpty())
        return;
    // An invalid date is cleared as well as refused; a valid one is shown in normalised form.
    const QString date = NormalizeDate(text, false);
    if (date.isEmpty()) {
        cancel = true;
        txtVouchDate->clear();
        refuse(txtVouchDate, QStringLiteral("此日期不合法，请重新输入。"), MsgStyle::Warning);
        return;
    }
    txtVouchDate->setText(date);
}

void frmLocate::formatAmount(KdEdit *field)
{
    const QString text = field->text().trimmed();
    bool ok = false;
    const Money amount = ListAmountValue(text, &ok);
    // Empty or unparsable text is left as typed for cmdSure_Click to refuse; a number is rewritten
    // in the list's amount format.
    field->setText(text.isEmpty() || !ok ? text : ListAmountText(amount));
}

void frmLocate::cmdSure_Click()
{
    EngineContext ctx = SessionEngineContext();
    VouchListFilter f;
    const QString dw = txtDwName->text().trimmed();
    if (!dw.isEmpty()) {
        // The remembered code is used only while the field still shows its exact name; any other
        // text is looked up again, since the user may have typed after picking.
        const QString code = !cChosenDwCode.isEmpty() && GetDwNameEx(ctx, cChosenDwCode, 2) == dw
                                 ? cChosenDwCode
                                 : GetDwNameEx(ctx, dw, 1);
        if (code.isEmpty())
            return void(refuse(txtDwName, (gSession.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商"))
                                              + QStringLiteral("非法！"),
                               MsgStyle::Information));
        // Equal lower and upper bounds, here and for date, number and amounts, make each an exact
        // match.
        f.cDwCode1 = f.cDwCode2 = code;
    }
    const QString dateText = txtVouchDate->text().trimmed();
    if (!dateText.isEmpty()) {
        const QString date = NormalizeDate(dateText, false);
        if (date.isEmpty())
            return void(refuse(txtVouchDate, QStringLiteral("日期非法！"), MsgStyle::Information));
        txtVouchDate->setText(date);
        f.dVouchDate1 = f.dVouchDate2 = YmdToDate(date);
    }
    for (KdEdit *amount : {txtWbAmount, txtBaseAmount}) {
        const QString text = amount->text().trimmed();
        // Amounts are only checked as numbers here; the trimmed text itself goes into the filter.
        if (!text.isEmpty() && !IsNumText(text))
            return void(refuse(amount, QStringLiteral("金额不合法！"), MsgStyle::Information));
    }
    f.cVouchType = CboVouchType->currentData().toString();
    f.cVouchID1 = f.cVouchID2 = txtVouchCode->text().trimmed();
    f.iAmount_f1 = f.iAmount_f2 = txtWbAmount->text().trimmed();
    f.iAmount1 = f.iAmount2 = txtBaseAmount->text().trimmed();
    f.cExchName = GetCodePart(CboExchName->currentText());
    const int direction = CboDirection->currentIndex();
    // With no choice, bDir stays null and both directions match.
    f.bDir = direction <= 0 ? QVariant() : QVariant(direction == 1 ? 1 : 0);
    f.iCheck = 3;
    f.iSettle = 3;

    QList<VouchListRow> rows;
    // The wait cursor is restored on both the error path and the normal path, so a failed query
    // does not leave it showing.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        rows = Ap_Proc_Vouch(ctx, f);
    } catch (const KdError &e) {
        QApplication::restoreOverrideCursor();
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    QApplication::restoreOverrideCursor();
    // Only the first match is used. The message also covers a match whose row the list cannot
    // find, such as one added since the list was last refreshed.
    if (rows.isEmpty() || !m_list->LocateRow(rows.first().cTypeName, rows.first().cVouchID)) {
        ShowMsg(kNotFound, MsgStyle::Warning);
        return;
    }
    // The dialog closes only once the list has found the row.
    accept();
}
