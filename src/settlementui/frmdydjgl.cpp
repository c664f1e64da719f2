/*
 * A filter dialog for the settlement form's write-off grid: document kind and type, department and
 * salesperson codes, and from–to ranges of number, date, amount and balance. Each line edit is
 * registered in m_order as it is created. eventFilter uses that order for arrow and Enter
 * navigation, shows the focused field's lookup button and checks a field when focus leaves it. OK
 * checks the amount bounds, turns fields() into VouchFilters through BuildVouchFilter and sets
 * blnOk. frmJSD::filterClick runs the dialog modally and applies the result to one reload.
 */
#include "settlementui/frmdydjgl.h"

#include "common/archivelookups.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "kit/kddatabase.h"
#include "settlementui/jsdsearchfields.h"
#include "settlementui/frmjsd.h"
#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "kit/kdrecordset.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace JsdSearchFields;

frmDYDJGL::frmDYDJGL(bool receivables, QWidget *parent) : QDialog(parent), m_receivables(receivables)
{
    setObjectName(QStringLiteral("frmDYDJGL"));
    setWindowTitle(QStringLiteral("对应单据过滤条件"));
    auto *grid = new QGridLayout;
    // Every line edit is made here, so m_order holds them in creation order: department,
    // salesperson, then each range's from and to fields. neighbour() walks that order.
    const auto edit = [&](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMinimumWidth(130);
        e->installEventFilter(this);
        m_order << e;
        return e;
    };
    const auto label = [&](int row, const QString &caption) { grid->addWidget(new QLabel(caption, this), row, 0); };

    CboVouchName = new QComboBox(this);
    CboVouchName->setObjectName(QStringLiteral("CboVouchName"));
    CboVouchType = new QComboBox(this);
    CboVouchType->setObjectName(QStringLiteral("CboVouchType"));
    for (QComboBox *c : {CboVouchName, CboVouchType})
        c->installEventFilter(this);
    label(0, QStringLiteral("单据名称"));
    grid->addWidget(CboVouchName, 0, 1, 1, 3);
    label(1, QStringLiteral("单据类型"));
    grid->addWidget(CboVouchType, 1, 1, 1, 3);
    txtDept = edit(QStringLiteral("txtDept"));
    txtPsn = edit(QStringLiteral("txtPsn"));
    LimitCodeField(txtDept, 9);
    LimitCodeField(txtPsn, 10);
    label(2, QStringLiteral("部    门"));
    grid->addWidget(txtDept, 2, 1, 1, 3);
    label(3, QStringLiteral("业 务 员"));
    grid->addWidget(txtPsn, 3, 1, 1, 3);
    // A range puts the from field in column 1, a dash in column 2 and the to field in column 3.
    // The to field's name is the from name with "1" appended, e.g. txtVouchCode1.
    const auto range = [&](int row, const QString &caption, QLineEdit *&from, QLineEdit *&to, const QString &name) {
        label(row, caption);
        from = edit(name);
        to = edit(name + QLatin1Char('1'));
        grid->addWidget(from, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("—"), this), row, 2);
        grid->addWidget(to, row, 3);
    };
    range(4, QStringLiteral("单据编号"), txtVouchCode, txtVouchCode1, QStringLiteral("txtVouchCode"));
    range(5, QStringLiteral("单据日期"), txtVouchDate, txtVouchDate1, QStringLiteral("txtVouchDate"));
    range(6, QStringLiteral("金额范围"), txtAmount, txtAmount1, QStringLiteral("txtAmount"));
    range(7, QStringLiteral("余额范围"), txtRAmount, txtRAmount1, QStringLiteral("txtRAmount"));
    cmdDept = SmallButton(this, QStringLiteral("cmdDept"));
    cmdPsn = SmallButton(this, QStringLiteral("cmdPsn"));
    cmdVouchDate = SmallButton(this, QStringLiteral("cmdVouchDate"));
    cmdVouchDate1 = SmallButton(this, QStringLiteral("cmdVouchDate1"));
    // Only these four fields have a lookup button, and buttonOf maps each field to its own.
    for (QLineEdit *f : {txtDept, txtPsn, txtVouchDate, txtVouchDate1})
        connect(buttonOf(f), &QToolButton::clicked, this, [this, f] { pressButton(f); });

    AddOkCancel(this, grid, cmdSure, cmdCancel);
    connect(cmdSure, &QPushButton::clicked, this, &frmDYDJGL::ok);

    QWidget *chain[] = {CboVouchName, CboVouchType, txtDept,  txtPsn,      txtVouchCode, txtVouchCode1, txtVouchDate,
                        txtVouchDate1, txtAmount,   txtAmount1, txtRAmount, txtRAmount1,  cmdSure,       cmdCancel};
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    CboVouchName->setFocus();

    CboVouchName->addItem(QStringLiteral("所有种类"));
    // Index 0 is all kinds. Indexes 1 to 3 are invoice, payable or receivable document, and
    // prepayment, which fillTypes switches on.
    CboVouchName->addItems(receivables ? QStringList{QStringLiteral("销售发票"), QStringLiteral("应收单"), QStringLiteral("预收款")}
                                       : QStringList{QStringLiteral("采购发票"), QStringLiteral("应付单"), QStringLiteral("预付款")});
    CboVouchName->setCurrentIndex(0);
    // The types are filled once by hand and the signal connected only afterwards, so filling the
    // name list during setup does not refill them.
    fillTypes();
    connect(CboVouchName, &QComboBox::currentIndexChanged, this, &frmDYDJGL::fillTypes);
}

void frmDYDJGL::fillTypes()
{
    CboVouchType->clear();
    CboVouchType->addItem(QStringLiteral("所有类型"));
    const int kind = CboVouchName->currentIndex();
    // With all kinds chosen, the type list holds only its all-types entry and is disabled.
    CboVouchType->setEnabled(kind > 0);
    EngineContext ctx = SessionEngineContext();
    const QString letter = m_receivables ? QStringLiteral("R") : QStringLiteral("P");
    // Invoices use fixed type codes per side, named through GetVouchTypeName. Documents list the
    // Ap_VouchType codes beginning with R or P. Prepayments use two fixed codes.
    if (kind == 1) {
        const QStringList codes = m_receivables ? QStringList{QStringLiteral("26"), QStringLiteral("27")}
                                                : QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                                                              QStringLiteral("04"), QStringLiteral("05"), QStringLiteral("06")};
        for (const QString &code : codes)
            CboVouchType->addItem(code + QLatin1Char(' ') + GetVouchTypeName(ctx, code, 0, letter));
    } else if (kind == 2) {
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeCode LIKE ?"
                                                      " ORDER BY cTypeCode"),
                                       {letter + QLatin1Char('%')});
             r.Next();)
            CboVouchType->addItem(r.Text(QStringLiteral("cTypeCode")) + QStringLiteral("  ") + r.Text(QStringLiteral("cTypeName")));
    } else if (kind == 3) {
        for (const QString &code : {QStringLiteral("48"), QStringLiteral("49")})
            CboVouchType->addItem(code + QStringLiteral("  ") + GetVouchTypeName(ctx, code, 0, letter));
    }
    CboVouchType->setCurrentIndex(0);
}

VouchFilterFields frmDYDJGL::fields() const
{
    VouchFilterFields f;
    f.side = m_receivables ? QStringLiteral("AR") : QStringLiteral("AP");
    f.vouchName = CboVouchName->currentText();
    // Index 0 means no type restriction and is passed as an empty string.
    f.vouchType = CboVouchType->currentIndex() > 0 ? CboVouchType->currentText() : QString();
    // The department and salesperson filters use the codes stored by the lookup or the leave
    // check, not the edit text.
    f.deptCode = m_deptCode;
    f.personCode = m_personCode;
    f.codeFrom = txtVouchCode->text();
    f.codeTo = txtVouchCode1->text();
    f.dateFrom = txtVouchDate->text();
    f.dateTo = txtVouchDate1->text();
    f.amountFrom = txtAmount->text();
    f.amountTo = txtAmount1->text();
    f.balanceFrom = txtRAmount->text();
    f.balanceTo = txtRAmount1->text();
    return f;
}

void frmDYDJGL::ok()
{
    // The first amount bound that fails its check stops OK with the dialog still open.
    for (QLineEdit *bound : {txtAmount, txtAmount1, txtRAmount, txtRAmount1})
        if (!CheckAmountField(bound))
            return;
    // blnOk and accept come after the build, so if BuildVouchFilter throws, accept is never
    // reached and blnOk stays false.
    RunShowingErrors([this] {
        filters = BuildVouchFilter(fields());
        blnOk = true;
        accept();
    });
}

QToolButton *frmDYDJGL::buttonOf(QLineEdit *field) const
{
    if (field == txtDept)
        return cmdDept;
    if (field == txtPsn)
        return cmdPsn;
    if (field == txtVouchDate)
        return cmdVouchDate;
    if (field == txtVouchDate1)
        return cmdVouchDate1;
    return nullptr;
}

void frmDYDJGL::pressButton(QLineEdit *field)
{
    if (field == txtDept || field == txtPsn) {
        // Kind 9 or 10 is the same code kind that LimitCodeField and CheckCodeField use for that
        // field. TakeCode writes the chosen code into m_deptCode or m_personCode.
        const int kind = field == txtDept ? 9 : 10;
        TakeCode(field, field == txtDept ? m_deptCode : m_personCode, kind,
                 SelectRefEx(kind, field->text(), {}, {}, 0, nullptr, false));
    } else {
        PickDate(field);
    }
}

// Runs on focus-out. The code fields are checked against their kind, which keeps m_deptCode and
// m_personCode in step, while date and amount fields get their own checks.
void frmDYDJGL::leave(QLineEdit *field)
{
    if (field == txtDept)
        CheckCodeField(field, m_deptCode, 9);
    else if (field == txtPsn)
        CheckCodeField(field, m_personCode, 10);
    else if (field == txtVouchDate || field == txtVouchDate1)
        CheckDateField(field);
    else if (field == txtAmount || field == txtAmount1 || field == txtRAmount || field == txtRAmount1)
        CheckAmountField(field);
}

QWidget *frmDYDJGL::neighbour(QLineEdit *field, bool next) const
{
    const int i = int(m_order.indexOf(field));
    // From the last range field, txtRAmount1, the next stop is the OK button.
    if (next)
        return i + 1 < m_order.size() ? static_cast<QWidget *>(m_order.at(i + 1)) : cmdSure;
    if (i > 0)
        return m_order.at(i - 1);
    // Going back from the department field, the first line edit, lands on the type list when it is
    // enabled, otherwise on the name list.
    return CboVouchType->isEnabled() ? CboVouchType : CboVouchName;
}

bool frmDYDJGL::eventFilter(QObject *watched, QEvent *event)
{
    auto *combo = qobject_cast<QComboBox *>(watched);
    if (combo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter on the name list moves to the type list when types can be chosen. Otherwise, and
        // from the type list, it moves to the department field.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            (combo == CboVouchName && CboVouchType->isEnabled() ? static_cast<QWidget *>(CboVouchType) : txtDept)->setFocus();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (!field)
        return QDialog::eventFilter(watched, event);
    QToolButton *button = buttonOf(field);
    // Focus in selects the whole text, so typing replaces it, and places the field's lookup button
    // beside it.
    if (event->type() == QEvent::FocusIn) {
        field->selectAll();
        if (button)
            PlaceButton(field, button);
    } else if (event->type() == QEvent::FocusOut) {
        if (button)
            button->hide();
        // Leaving towards Cancel checks nothing.
        if (QApplication::focusWidget() != cmdCancel)
            leave(field);
    } else if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // An empty field counts as wholly selected, so Right leaves it at once.
        const bool whole = field->selectedText() == field->text();
        if (k->key() == Qt::Key_F2 && button) {
            pressButton(field);
            return true;
        }
        // Up always goes back. Left goes back only at the start of the text with no selection, or
        // when the selection begins at position 0.
        if (k->key() == Qt::Key_Up || (k->key() == Qt::Key_Left && field->cursorPosition() == 0 && !field->hasSelectedText())
            || (k->key() == Qt::Key_Left && field->hasSelectedText() && field->selectionStart() == 0)) {
            neighbour(field, false)->setFocus();
            return true;
        }
        // Down and Enter always go forward, and Right only when all the text is selected.
        if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter
            || (k->key() == Qt::Key_Right && whole)) {
            neighbour(field, true)->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the settlement form's Filter button ----

void frmJSD::filterClick()
{
    // An "AR" session flag opens the receivable side, and any other flag opens the payable side.
    frmDYDJGL dialog(gSession.cFlag == QLatin1String("AR"), this);
    ModalSeam::execDialog(&dialog);
    // Cancel, or closing the dialog, leaves the form's filters and grid untouched.
    if (!dialog.blnOk)
        return;
    cVouchFilter = dialog.filters.cVouchFilter;
    cPreFilter = dialog.filters.cPreFilter;
    resetGrid();
    // The grid reloads for cCurCustFor when the CboCustFor combo shows text, otherwise for
    // cCurCust.
    LoadVouch(CboCustFor->currentText().isEmpty() ? cCurCust : cCurCustFor);
    // The filter serves this one load.
    cVouchFilter = ViewCondition();
    cPreFilter = ViewCondition();
}
