/*
 * Three small modal dialogs. frmUserRef lists the values it is given and returns the one taken by
 * double-click or Return, through Pick. frmKmRef shows a grid of receipt numbers and balances. On
 * confirm it writes the chosen row into named fields of the recovery window, disables two of them,
 * and fills the exchange rate for a foreign currency; cancelling clears and re-enables those
 * fields. frmKh shows read-only credit and trading figures of the customer in cCusCode, loaded
 * each time Show is called.
 */
#include "commonui/pickers.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/sessionengine.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/modalseam.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString slashDate(const QDate &date)
{
    return ShownDateText(date);
}

} // namespace

// ---- frmUserRef -------------------------------------------------------------

frmUserRef::frmUserRef(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUserRef"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    // The filter catches Return on the list, so Return takes the current entry just as a
    // double-click does.
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &frmUserRef::take);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    resize(260, 300);
}

void frmUserRef::take()
{
    // With no current item, cValue is left as it was, yet the dialog still closes as accepted.
    if (QListWidgetItem *item = m_list->currentItem())
        cValue = item->text();
    accept();
}

bool frmUserRef::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress
        && KeyCode::fromEvent(static_cast<QKeyEvent *>(event)) == KeyCode::Return) {
        take();
        // Return is consumed so that the list does not also handle it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString frmUserRef::Pick(QWidget *parent, const QString &fieldCaption, const QStringList &values)
{
    frmUserRef picker(parent);
    picker.List1()->addItems(values);
    // The first value is preselected, so Return alone takes it.
    if (!values.isEmpty())
        picker.List1()->setCurrentRow(0);
    picker.setWindowTitle(fieldCaption + QStringLiteral("参照"));
    ModalSeam::execDialog(&picker);
    // The value is moved out of the dialog, which is destroyed when Pick returns.
    return std::exchange(picker.cValue, QString());
}

// ---- frmKmRef ---------------------------------------------------------------

frmKmRef::frmKmRef(QWidget *recovery, QWidget *parent)
    : QDialog(parent), m_recovery(recovery)
{
    setObjectName(QStringLiteral("frmKmRef"));
    setWindowTitle(QStringLiteral("科目参照"));
    m_grid = new FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->SetCols(2);
    m_grid->SetRows(1);
    // One fixed header row and one fixed column; the header names the receipt number and the
    // balance.
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(1);
    m_grid->SetSelectionMode(1);
    m_grid->SetFocusRect(0);
    m_grid->SetAllowUserResizing(1);
    m_grid->SetBackColorFixed(Qt::white);
    m_grid->SetRowHeight(0, 500);
    m_grid->SetTextMatrix(0, 0, QStringLiteral("收款单号"));
    m_grid->SetTextMatrix(0, 1, QStringLiteral("余额"));
    m_grid->SetColWidth(0, 1200);
    m_grid->SetColWidth(1, 1600);
    m_grid->SetColAlignment(0, 1);
    m_grid->SetColAlignment(1, 7);
    m_grid->SetFixedAlignment(0, 4);
    m_grid->SetFixedAlignment(1, 4);
    // A double-click on a cell and Return both confirm the current row, as the button does.
    connect(m_grid, &GridBase::DblClick, this, [this](int, int) { Command1_Click(); });
    connect(m_grid, &GridBase::KeyDown, this, [this](int &keyCode, int) {
        if (keyCode == KeyCode::Return)
            Command1_Click();
    });

    auto *ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    connect(ok, &QPushButton::clicked, this, &frmKmRef::Command1_Click);
    connect(cancel, &QPushButton::clicked, this, &frmKmRef::Command2_Click);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(300, 260);
}

void frmKmRef::setField(const char *name, const QString &text)
{
    // Fields are found by object name in the recovery window; with no window or no such field,
    // nothing happens.
    if (auto *field = m_recovery ? m_recovery->findChild<QLineEdit *>(QLatin1String(name)) : nullptr)
        field->setText(text);
}

void frmKmRef::enableField(const char *name, bool enabled)
{
    if (auto *field = m_recovery ? m_recovery->findChild<QWidget *>(QLatin1String(name)) : nullptr)
        field->setEnabled(enabled);
}

void frmKmRef::Command1_Click()
{
    // With only the header row there is nothing to take, and the dialog stays open.
    if (m_grid->Rows() <= m_grid->FixedRows())
        return;
    // A current row inside the header is moved to the first data row.
    const int row = qMax(m_grid->Row(), m_grid->FixedRows());
    const QString number = m_grid->TextMatrix(row, 0);
    setField("Edit1(5)", number);
    setField("Edit1(2)", m_grid->TextMatrix(row, 1));
    // Edit1(0) and Combo1 stay disabled until Command2_Click enables them again.
    enableField("Edit1(0)", false);
    enableField("Combo1", false);
    const auto *currency = m_recovery ? m_recovery->findChild<QComboBox *>(QStringLiteral("Combo1")) : nullptr;
    // A rate is read only for a currency other than the local one. It comes from the receivables
    // close-bill of type 48 for cDwCode and this number, skipping rows whose iPayForOther is 1; an
    // invalid result leaves edtRate as it was.
    if (currency && currency->currentText() != gSession.cLocalExchName) {
        const EngineContext ctx = SessionEngineContext();
        const QVariant rate = ctx.db.Scalar(
            QStringLiteral("SELECT iExchRate FROM Ap_CloseBill WHERE cFlag = 'AR' AND cVouchType = '48'"
                           " AND iPayForOther <> 1 AND cDwCode = ? AND cVouchID = ? LIMIT 1"),
            {cDwCode, number});
        if (rate.isValid())
            setField("edtRate", NullToEmpty(rate));
    }
    accept();
}

void frmKmRef::Command2_Click()
{
    setField("Edit1(5)", {});
    setField("Edit1(2)", {});
    enableField("Edit1(0)", true);
    enableField("Combo1", true);
    // Calls QDialog::reject directly, because the override below calls back into this method.
    QDialog::reject();
}

void frmKmRef::reject()
{
    Command2_Click();   // Esc and the close box cancel as the button does
}

// ---- frmKh ------------------------------------------------------------------

frmKh::frmKh(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKh"));
    auto *form = new QFormLayout;
    // Each figure is a locked KdEdit, labelled in the form and named after its member.
    const auto field = [this, form](const char *name, const char *caption) {
        auto *edit = new KdEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->SetLocked(true);
        form->addRow(QString::fromUtf8(caption), edit);
        return edit;
    };
    txtCreLine = field("txtCreLine", "信用额度");
    txtQkAmount = field("txtQkAmount", "欠款金额");
    txtJyDate = field("txtJyDate", "最后交易日期");
    txtJyAmount = field("txtJyAmount", "交易金额");
    txtPayDate = field("txtPayDate", "最后付款日期");
    txtPayAmount = field("txtPayAmount", "付款金额");
    auto *sure = new QPushButton(QStringLiteral("确认"), this);
    sure->setObjectName(QStringLiteral("cmdSure"));
    sure->setDefault(true);
    connect(sure, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sure);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

int frmKh::Show()
{
    // The figures are reloaded on each Show, so cCusCode must be set before it is called.
    load();
    return ModalSeam::execDialog(this);
}

void frmKh::load()
{
    const EngineContext ctx = SessionEngineContext();
    txtCreLine->SetText(GetCusCreLine(ctx, cCusCode).toGroupedString());
    txtQkAmount->SetText(GetDwBalance(ctx, cCusCode).toGroupedString());
    // The sale and receipt pairs are filled only when a last date exists; otherwise those fields
    // keep any text from an earlier Show.
    if (const QDate sale = GetLastSaleDate(ctx, cCusCode); sale.isValid()) {
        txtJyDate->SetText(slashDate(sale));
        txtJyAmount->SetText(GetLastSaleSum(ctx, cCusCode).toGroupedString());
    }
    if (const QDate receipt = GetLastRecvDate(ctx, cCusCode); receipt.isValid()) {
        txtPayDate->SetText(slashDate(receipt));
        txtPayAmount->SetText(GetLastRecvAmount(ctx, cCusCode).toGroupedString());
    }
}
