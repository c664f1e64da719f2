/*
 * Locate dialog for the settlement form: the user fills in any of the settlement fields, and OK
 * turns them into a filter stored in cJSDLoca. Each field is registered through put, which records
 * it in m_order and routes its events to eventFilter. The filter handles F2 for picker buttons and
 * Enter to move to the next enabled field, and it validates a field through leave when focus
 * leaves it. Department and salesperson keep their resolved codes in m_deptCode and m_personCode,
 * which fields() reads instead of the shown text. frmJSD::locateClick runs the dialog and moves
 * its list recordset to the first matching settlement.
 */
#include "settlementui/frmjsdloca.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "commonui/combos.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/uihelpers.h"
#include "documents/documentlookups.h"
#include "platform/controls/subjectref.h"
#include "settlementui/jsdsearchfields.h"
#include "settlementui/frmjsd.h"
#include "common/sessioncontext.h"
#include "kit/kdrecordset.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace JsdSearchFields;

frmJSDLoca::frmJSDLoca(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmJSDLoca"));
    setWindowTitle(QStringLiteral("结算单定位"));
    auto *grid = new QGridLayout;
    int row = 0;
    // Two fields per grid row: the nth field goes to row n / 2, label in column (n % 2) * 2 and
    // widget beside it. The fifth field (n = 4), the currency combo, therefore sits in row 2,
    // columns 0 and 1.
    const auto put = [&](const QString &caption, QWidget *w) {
        grid->addWidget(new QLabel(caption, this), row / 2, (row % 2) * 2);
        grid->addWidget(w, row / 2, (row % 2) * 2 + 1);
        w->installEventFilter(this);
        // m_order is the Enter order; only widgets added here take part in it.
        m_order << w;
        ++row;
    };
    const auto edit = [&](const QString &name, const QString &caption) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMinimumWidth(130);
        put(caption, e);
        return e;
    };
    txtJSDCode = edit(QStringLiteral("txtJSDCode"), QStringLiteral("结算单号"));
    txtDate = edit(QStringLiteral("txtDate"), QStringLiteral("日    期"));
    txtSStyle = edit(QStringLiteral("txtSStyle"), QStringLiteral("结算方式"));
    txtCode = edit(QStringLiteral("txtCode"), QStringLiteral("结算科目"));
    cboExchName = new QComboBox(this);
    cboExchName->setObjectName(QStringLiteral("cboExchName"));
    // A blank first item comes before the currencies; index -1 starts with no selection.
    cboExchName->addItem(QString());
    FillExchCombo(cboExchName, 0);
    cboExchName->setCurrentIndex(-1);
    put(QStringLiteral("币    种"), cboExchName);
    txtDept = edit(QStringLiteral("txtDept"), QStringLiteral("部    门"));
    txtPsn = edit(QStringLiteral("txtPsn"), QStringLiteral("业 务 员"));
    txtNote = edit(QStringLiteral("txtNote"), QStringLiteral("票 据 号"));
    txtBankCode = edit(QStringLiteral("txtBankCode"), QStringLiteral("银行账号"));
    txtAmount = edit(QStringLiteral("txtAmount"), QStringLiteral("金    额"));
    // Department and salesperson edits are limited by code kind; the three free-text fields are
    // tied to columns of Ap_CloseBill.
    LimitCodeField(txtDept, 9);
    LimitCodeField(txtPsn, 10);
    {
        EngineContext ctx = SessionEngineContext();
        const QString table = QStringLiteral("Ap_CloseBill");
        LimitToColumn(txtJSDCode, ctx.db, table, QStringLiteral("cVouchID"));
        LimitToColumn(txtNote, ctx.db, table, QStringLiteral("cNoteNo"));
        LimitToColumn(txtBankCode, ctx.db, table, QStringLiteral("cBankAccount"));
    }
    chkPayFor = new QCheckBox(QStringLiteral("是否代付"), this);
    chkPayFor->setObjectName(QStringLiteral("chkPayFor"));
    // The check box goes below the last field row, in the second column.
    grid->addWidget(chkPayFor, row / 2 + 1, 1);
    cmdDate = SmallButton(this, QStringLiteral("cmdDate"));
    cmdSStyle = SmallButton(this, QStringLiteral("cmdSStyle"));
    cmdCode = SmallButton(this, QStringLiteral("cmdCode"));
    cmdDept = SmallButton(this, QStringLiteral("cmdDept"));
    cmdPsn = SmallButton(this, QStringLiteral("cmdPsn"));
    // Each small button opens the same picker as F2 on its field.
    for (QLineEdit *f : {txtDate, txtSStyle, txtCode, txtDept, txtPsn})
        connect(buttonOf(f), &QToolButton::clicked, this, [this, f] { pressButton(f); });

    // Only OK is connected here.
    AddOkCancel(this, grid, cmdSure, cmdCancel);
    connect(cmdSure, &QPushButton::clicked, this, &frmJSDLoca::ok);

    txtJSDCode->setFocus();
    // Tab follows the fields, then the check box and the two buttons.
    QList<QWidget *> chain = m_order;
    chain << chkPayFor << cmdSure << cmdCancel;
    for (int i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain.at(i), chain.at(i + 1));
}

LocaFields frmJSDLoca::fields() const
{
    LocaFields f;
    f.jsdCode = txtJSDCode->text();
    f.date = txtDate->text();
    f.sStyle = txtSStyle->text();
    f.code = txtCode->text();
    f.exchName = cboExchName->currentText();
    // Department and salesperson go in as the kept codes, not as the shown text.
    f.deptCode = m_deptCode;
    f.personCode = m_personCode;
    f.noteNo = txtNote->text();
    f.bankCode = txtBankCode->text();
    f.amount = txtAmount->text();
    f.payFor = chkPayFor->isChecked();
    return f;
}

void frmJSDLoca::ok()
{
    // A bad amount stops OK before any filter is built.
    if (!CheckAmountField(txtAmount))
        return;
    RunShowingErrors([this] {
        EngineContext ctx = SessionEngineContext();
        // cJSDLoca is set and the dialog accepted only once BuildLocaFilter returns.
        cJSDLoca = BuildLocaFilter(ctx, fields());
        accept();
    });
}

QToolButton *frmJSDLoca::buttonOf(QLineEdit *field) const
{
    if (field == txtDate)
        return cmdDate;
    if (field == txtSStyle)
        return cmdSStyle;
    if (field == txtCode)
        return cmdCode;
    if (field == txtDept)
        return cmdDept;
    if (field == txtPsn)
        return cmdPsn;
    return nullptr;
}

bool frmJSDLoca::checkSubject()
{
    const QString text = txtCode->text().trimmed();
    // An empty subject frees the currency again.
    if (text.isEmpty()) {
        cboExchName->setEnabled(true);
        return true;
    }
    EngineContext ctx = SessionEngineContext();
    const QString code = SubjectCodeOf(ctx, text);
    if (code.isEmpty()) {
        ShowMsg(QStringLiteral("此科目不合法，请重新输入！"), MsgStyle::Warning);
        // Deferred so the focus goes back after the current focus change has finished.
        QTimer::singleShot(0, txtCode, [this] { txtCode->setFocus(); });
        return false;
    }
    // The entered text is replaced by the resolved code.
    txtCode->setText(code);
    // A subject fixes the currency.
    const ZzSubject subject = GetKmObj(ctx, code);
    // A subject with no currency of its own uses the local currency. findText gives -1 when the
    // name is not in the list, which leaves no selection; the combo is then locked.
    const QString currency = subject.cExchName.isEmpty() ? gSession.cLocalExchName : subject.cExchName;
    cboExchName->setCurrentIndex(cboExchName->findText(currency));
    cboExchName->setEnabled(false);
    return true;
}

bool frmJSDLoca::checkStyle()
{
    const QString text = txtSStyle->text().trimmed();
    if (text.isEmpty())
        return true;
    EngineContext ctx = SessionEngineContext();
    const QString name = GetSSName(ctx, text, 0);
    if (name.isEmpty()) {
        ShowMsg(QStringLiteral("此结算方式不合法，请重新输入！"), MsgStyle::Warning);
        QTimer::singleShot(0, txtSStyle, [this] { txtSStyle->setFocus(); });
        return false;
    }
    // The entered text is replaced by the resolved name.
    txtSStyle->setText(name);
    return true;
}

void frmJSDLoca::pressButton(QLineEdit *field)
{
    if (field == txtDate) {
        PickDate(field);
    } else if (field == txtSStyle) {
        EngineContext ctx = SessionEngineContext();
        // Only a picked code changes the text, which then shows the code's name.
        const QString code = SelectRefEx(16, field->text(), {}, {}, 0, nullptr, false);
        if (!code.isEmpty())
            field->setText(GetSSNameByCode(ctx, code));
        field->setFocus();
    } else if (field == txtCode) {
        KdSubjRef dialog(this);
        ZzRefResult result;
        dialog.SetPubFun(goPubFun);
        dialog.SetLogin(gSession.oDB.get());
        // Prepare comes before the current code is handed in through PutResult; the text changes
        // only when the result says a subject was returned.
        dialog.Prepare();
        result.Viewpara1 = txtCode->text();
        dialog.PutResult(result);
        dialog.Show();
        dialog.GetResult(result);
        if (result.Isreturn)
            txtCode->setText(result.Viewreturn1);
        txtCode->setFocus();
    } else {
        // Department uses selection list 9 and salesperson 10; TakeCode gets the field, its kept
        // code and the picked value.
        const int kind = field == txtDept ? 9 : 10;
        TakeCode(field, field == txtDept ? m_deptCode : m_personCode, kind,
                 SelectRefEx(kind, field->text(), {}, {}, 0, nullptr, false));
    }
}

void frmJSDLoca::leave(QLineEdit *field)
{
    // Fields with no check here pass without validation.
    if (field == txtDate)
        CheckDateField(field);
    else if (field == txtSStyle)
        checkStyle();
    else if (field == txtCode)
        checkSubject();
    else if (field == txtDept)
        CheckCodeField(field, m_deptCode, 9);
    else if (field == txtPsn)
        CheckCodeField(field, m_personCode, 10);
    else if (field == txtAmount)
        CheckAmountField(field);
}

bool frmJSDLoca::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // Only keys on widgets registered through put are handled here.
    if (w && event->type() == QEvent::KeyPress && m_order.contains(w)) {
        auto *k = static_cast<QKeyEvent *>(event);
        auto *field = qobject_cast<QLineEdit *>(w);
        // F2 opens the picker only for line edits that have a small button.
        if (k->key() == Qt::Key_F2 && field && buttonOf(field)) {
            pressButton(field);
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter moves to the next enabled widget after this one in m_order, skipping a
            // currency combo locked by checkSubject, and falls back to OK after the last.
            QWidget *next = cmdSure;
            for (int i = int(m_order.indexOf(w)) + 1; i < m_order.size(); ++i) {
                if (m_order.at(i)->isEnabled()) {
                    next = m_order.at(i);
                    break;
                }
            }
            next->setFocus();
            return true;
        }
    }
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (!field)
        return QDialog::eventFilter(watched, event);
    QToolButton *button = buttonOf(field);
    if (event->type() == QEvent::FocusIn) {
        field->selectAll();
        if (button)
            PlaceButton(field, button);
    } else if (event->type() == QEvent::FocusOut) {
        if (button)
            button->hide();
        // Leaving for Cancel skips validation, so cancelling raises no warnings.
        if (QApplication::focusWidget() != cmdCancel)
            leave(field);
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the settlement form's Locate button ----

void frmJSD::locateClick()
{
    // The current row's Auto_ID, restored when nothing matches.
    const qint64 kept = currentAutoId();
    frmJSDLoca dialog(this);
    ModalSeam::execDialog(&dialog);
    // Cancel leaves an empty condition, which ends the locate without moving, as does an empty or
    // missing list.
    cJSDLoca = dialog.result() == QDialog::Accepted ? dialog.cJSDLoca : ViewCondition();
    if (cJSDLoca.isEmpty() || !rsList || rsList->IsEmpty())
        return;
    QList<qint64> ids;
    // Collects every listed Auto_ID so the match is searched only among these rows.
    for (rsList->MoveFirst(); !rsList->IsEOF(); rsList->MoveNext())
        ids << rsList->Value(QStringLiteral("Auto_ID")).toLongLong();
    EngineContext ctx = SessionEngineContext();
    const qint64 found = FirstJsdMatch(ctx, cJSDLoca, ids);
    rsList->MoveFirst();   // Find looks forward from the current row
    // On no match, the old row is found again, or the first row if it is gone, before the warning.
    if (found < 0) {
        if (!rsList->Find(QStringLiteral("Auto_ID"), kept))
            rsList->MoveFirst();
        ShowMsg(QStringLiteral("未找到符合条件的记录！"), MsgStyle::Warning);
        return;
    }
    // On a match the list moves to it, and the form, toolbar and field locks are refreshed in that
    // order.
    rsList->Find(QStringLiteral("Auto_ID"), found);
    ShowCurJsd(false);
    SetToolbarState();
    SetFieldLocks();
}
