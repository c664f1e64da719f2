/*
 * Collects search conditions for notes and opens the note register on the matching rows. It builds
 * extra fields for a receivables session, such as endorser, endorsed amount and receipt dates. Its
 * event filter checks each field as that field loses the focus. At OK all texts go to
 * BuildNoteQuery, and the statement it returns fills the register already on screen or a new one.
 * The session task named by the module flag plus "0504" is held while the dialog is open. done()
 * ends that task unless a register is open to take it over.
 */
#include "notesui/frmpjfind.h"

#include "common/archivelookups.h"
#include "commonui/clstask.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/uihelpers.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "notesui/frmpjsign.h"
#include "platform/controls/kdcalendar.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Notes;

namespace {

// Returns the first visible register among the top-level windows; a hidden register is not reused.
frmPJsign *openRegister()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<frmPJsign *>(w); r && r->isVisible())
            return r;
    return nullptr;
}

// Reference kinds of the reference window.
constexpr int kCustomer = 0, kVendor = 1, kDepartment = 9, kPerson = 10;

// The receivables-only fields are null in a payables session, and they read here as empty
// conditions.
QString text(const QLineEdit *e)
{
    return e ? e->text() : QString();
}

} // namespace

frmPjFind::frmPjFind(QWidget *parent) : QDialog(parent), m_task(gSession.cFlag + QLatin1String("0504"))
{
    setObjectName(QStringLiteral("frmPjFind"));
    setWindowTitle(QStringLiteral("票据查询"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // ar chooses the receivables layout, with different captions, extra rows and a different list
    // of states.
    const bool ar = gSession.isReceivables();

    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->addItems({QStringLiteral(" "), QStringLiteral("商业承兑汇票"), QStringLiteral("银行承兑汇票")});
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    // Most punctuation is no part of a bank's name.
    Combo2->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^!\"#$%&'*+,\\-.:;<=>?@\\\\^_`|~\\x7f]*")), Combo2));
    Combo3 = new QComboBox(this);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Combo3->addItems(NoteStates(ar));
    for (QComboBox *c : {Combo1, Combo2, Combo3})
        c->installEventFilter(this);
    // The editable bank list's own line edit receives the keys first, so it is filtered as well.
    Combo2->lineEdit()->installEventFilter(this);

    Edit1 = edit(QStringLiteral("Edit1"));
    Edit4 = edit(QStringLiteral("Edit4"));
    Edit5 = edit(QStringLiteral("Edit5"));
    Edit6 = edit(QStringLiteral("Edit6"));
    Edit7 = edit(QStringLiteral("Edit7"));
    Edit10 = edit(QStringLiteral("Edit10"));
    Edit11 = edit(QStringLiteral("Edit11"));
    Edit20 = edit(QStringLiteral("Edit20"));
    Edit12 = edit(QStringLiteral("Edit12"));
    Edit13 = edit(QStringLiteral("Edit13"));
    Edit21 = edit(QStringLiteral("Edit21"));
    // These pointers stay null on the payables side. The code below reaches them only through
    // text(), pointer comparisons or checks of ar.
    if (ar) {
        Edit2 = edit(QStringLiteral("Edit2"));
        Edit8 = edit(QStringLiteral("Edit8"));
        Edit9 = edit(QStringLiteral("Edit9"));
        edtDate1 = edit(QStringLiteral("edtDate1"));
        edtDate2 = edit(QStringLiteral("edtDate2"));
    }
    Edit16 = edit(QStringLiteral("Edit16"));
    Edit17 = edit(QStringLiteral("Edit17"));
    Edit14 = edit(QStringLiteral("Edit14"));
    Edit15 = edit(QStringLiteral("Edit15"));
    Edit18 = edit(QStringLiteral("Edit18"));
    Edit19 = edit(QStringLiteral("Edit19"));

    auto *upper = new QGroupBox(this);
    auto *lower = new QGroupBox(this);
    auto *up = new QGridLayout(upper);
    auto *low = new QGridLayout(lower);
    // A row: caption, then one field or a range "from – to", each with its
    // reference button when it has one.
    const auto fieldCell = [this](QLineEdit *field, const QString &button) {
        auto *cell = new QHBoxLayout;
        cell->setSpacing(0);
        cell->addWidget(field, 1);
        if (!button.isEmpty())
            cell->addWidget(referenceButton(field, button));
        return cell;
    };
    // The row index is the grid's current row count, so rows stack in call order. With a unit, as
    // for the rate, a row reads: from, "% —", to, "%".
    const auto addRow = [&](QGridLayout *grid, const QString &caption, QLayout *from, QLayout *to = nullptr,
                            const QString &unit = {}) {
        const int row = grid->rowCount();
        auto *label = new QLabel(caption, this);
        grid->addWidget(label, row, 0);
        grid->addLayout(from, row, 1);
        if (to) {
            grid->addWidget(new QLabel(unit.isEmpty() ? QStringLiteral("—") : unit + QStringLiteral(" —"), this), row, 2);
            grid->addLayout(to, row, 3);
            if (!unit.isEmpty())
                grid->addWidget(new QLabel(unit, this), row, 4);
        }
        return label;
    };
    const auto wrap = [](QWidget *w) {
        auto *l = new QHBoxLayout;
        l->addWidget(w);
        return l;
    };
    addRow(up, QStringLiteral("票据种类"), wrap(Combo1));
    addRow(up, QStringLiteral("票据编号"), wrap(Edit4), wrap(Edit5));
    addRow(up, ar ? QStringLiteral("承兑单位") : QStringLiteral("收票单位"),
           fieldCell(Edit1, QStringLiteral("Command1")));
    addRow(up, QStringLiteral("票据面值"), wrap(Edit6), wrap(Edit7));
    if (ar) {
        addRow(up, QStringLiteral("背书单位"), fieldCell(Edit2, QStringLiteral("Command2")));
        addRow(up, QStringLiteral("背书金额"), wrap(Edit8), wrap(Edit9));
    }
    addRow(up, QStringLiteral("承兑银行"), wrap(Combo2));
    addRow(low, QStringLiteral("签发日期"), fieldCell(Edit10, QStringLiteral("Command3")),
           fieldCell(Edit11, QStringLiteral("Command4")));
    addRow(low, QStringLiteral("部    门"), fieldCell(Edit20, QStringLiteral("cmdDept")));
    addRow(low, QStringLiteral("到期日期"), fieldCell(Edit12, QStringLiteral("Command5")),
           fieldCell(Edit13, QStringLiteral("Command6")));
    addRow(low, QStringLiteral("业 务 员"), fieldCell(Edit21, QStringLiteral("cmdPerson")));
    if (ar)
        addRow(low, QStringLiteral("收到日期"), fieldCell(edtDate1, QStringLiteral("cmdDate1")),
               fieldCell(edtDate2, QStringLiteral("cmdDate2")));
    addRow(low, QStringLiteral("状    态"), wrap(Combo3));
    addRow(low, QStringLiteral("费    用"), wrap(Edit16), wrap(Edit17));
    addRow(low, QStringLiteral("利    率"), wrap(Edit14), wrap(Edit15), QStringLiteral("%"));
    addRow(low, QStringLiteral("利    息"), wrap(Edit18), wrap(Edit19));
    // Columns 1 and 3 hold the fields and take the spare width, while captions and separators keep
    // their size.
    for (QGridLayout *g : {up, low}) {
        g->setColumnStretch(1, 1);
        g->setColumnStretch(3, 1);
    }

    auto *ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("Command7"));
    ok->setAutoDefault(true);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("Command8"));
    cancel->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(upper);
    layout->addWidget(lower);
    layout->addLayout(buttons);
    // Errors thrown while OK runs are shown by RunShowingErrors instead of escaping the click.
    connect(ok, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { this->ok(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Combo3, &QComboBox::currentIndexChanged, this, [this] { stateChosen(); });
    setMinimumWidth(520);
    // Tab and Enter go through the fields in the order of the screen.
    QList<QWidget *> order{Combo1, Edit4, Edit5, Edit1, Edit6, Edit7};
    if (ar)
        order << Edit2 << Edit8 << Edit9;
    order << Combo2 << Edit10 << Edit11 << Edit20 << Edit12 << Edit13 << Edit21;
    if (ar)
        order << edtDate1 << edtDate2;
    order << Combo3 << Edit16 << Edit17 << Edit14 << Edit15 << Edit18 << Edit19 << ok << cancel;
    // Each widget is chained to the next, from the kind list through to Cancel, skipping the
    // fields that were not built.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    EngineContext ctx = SessionEngineContext();
    try {
        // Bank names fill the editable list in code order. A failing query leaves the list empty,
        // and a bank can still be typed.
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cBName FROM bank ORDER BY cBCode")); r.Next();)
            Combo2->addItem(r.Text(QStringLiteral("cBName")).trimmed());
    } catch (const KdError &) {
    }
    // No bank is preselected, so the bank condition starts blank.
    Combo2->setCurrentIndex(-1);
    Combo2->setEditText(QString());
    Combo1->setFocus();
}

QLineEdit *frmPjFind::edit(const QString &name)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    // Every field goes through eventFilter, which checks it when it loses the focus.
    e->installEventFilter(this);
    e->setMinimumWidth(110);
    return e;
}

QToolButton *frmPjFind::referenceButton(QLineEdit *field, const QString &name)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(QStringLiteral("…"));
    // ClickFocus keeps the button out of the Tab chain; the keyboard reaches it with F2 from its
    // field.
    b->setFocusPolicy(Qt::ClickFocus);
    // Keeps its place in the row while hidden.
    QSizePolicy keep = b->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    b->setSizePolicy(keep);
    b->hide();
    connect(b, &QToolButton::clicked, this, [this, field] { openReference(field); });
    // m_buttons maps each field to its button. A field without an entry has no reference, and F2
    // does nothing on it.
    m_buttons.insert(field, b);
    return b;
}

void frmPjFind::openReference(QLineEdit *field)
{
    QString chosen;
    const bool isDate = field == Edit10 || field == Edit11 || field == Edit12 || field == Edit13
                        || field == edtDate1 || field == edtDate2;
    if (isDate) {
        KdCalendar calendar(this);
        calendar.SetCaption(field == Edit10 || field == Edit11   ? QStringLiteral("签发日期")
                            : field == Edit12 || field == Edit13 ? QStringLiteral("到期日期")
                                                                 : QStringLiteral("收到日期"));
        calendar.SetDateSeparator(QStringLiteral("-"));
        calendar.SetStartDate(field->text());
        chosen = calendar.ShowDate(field);
        // An empty calendar result keeps the field's text as it was.
        if (chosen.isEmpty()) {
            field->setFocus();
            return;
        }
    } else {
        // Edit1 looks up customers in receivables and vendors in payables, and Edit2, the
        // endorser, always looks up customers. Edit20 looks up departments, and any other field
        // with a button, Edit21, looks up persons.
        const int kind = field == Edit1    ? (gSession.isReceivables() ? kCustomer : kVendor)
                         : field == Edit2  ? kCustomer
                         : field == Edit20 ? kDepartment
                                           : kPerson;
        chosen = SelectRef(kind);
    }
    // Unlike the calendar, an empty reference choice clears the field.
    field->setText(chosen);
    field->setFocus();
}

bool frmPjFind::checkField(QLineEdit *field)
{
    const QString typed = field->text().trimmed();
    // Blank fields pass, because an empty condition is no condition.
    if (typed.isEmpty())
        return true;
    EngineContext ctx = SessionEngineContext();
    QString found, message;
    try {
        if (field == Edit1) {
            found = GetDwNameEx(ctx, typed, 1);
            message = QStringLiteral("单位非法");
        } else if (field == Edit2) {
            found = GetCusName(ctx, typed, 0);
            message = QStringLiteral("背书单位非法");
        } else if (field == Edit20) {
            found = GetDepName(ctx, typed, 0);
            message = QStringLiteral("部门非法");
        } else if (field == Edit21) {
            found = GetPersonName(ctx, typed, 0);
            message = QStringLiteral("业务员非法");
        } else if (field == Edit10 || field == Edit11 || field == Edit12 || field == Edit13 || field == edtDate1
                   || field == edtDate2) {
            // A date is replaced by its normalized form, and one that NormalizeDate returns empty
            // is refused.
            found = NormalizeDate(typed, false);
            message = QStringLiteral("非法日期");
        } else {
            // Amount fields lose their thousands separators and get two decimals, so "1,234.5"
            // becomes "1234.50". Unparsable text stays as typed and still passes, as do the rate
            // fields and every field not listed.
            if (field == Edit6 || field == Edit7 || field == Edit8 || field == Edit9 || field == Edit16
                || field == Edit17 || field == Edit18 || field == Edit19) {
                bool ok = false;
                const double value = QString(typed).remove(QLatin1Char(',')).toDouble(&ok);
                if (ok)
                    field->setText(QString::number(value, 'f', 2));
            }
            return true;
        }
    } catch (const KdError &e) {
        // A lookup error keeps the focus on the field, as a refusal does.
        ShowMsg(e.description(), MsgStyle::Stop);
        return false;
    }
    // A name that the lookup does not find refuses the field with its own message. A found name
    // replaces the typed text.
    if (found.isEmpty()) {
        ShowMsg(message, MsgStyle::Warning);
        return false;
    }
    field->setText(found);
    return true;
}

void frmPjFind::stateChosen()
{
    // Unprocessed notes have neither expense nor interest.
    const bool unprocessed = Combo3->currentText() == QStringLiteral("未处理");
    // Choosing another state again re-enables these fields, left empty.
    for (QLineEdit *e : {Edit16, Edit17, Edit18, Edit19}) {
        if (unprocessed)
            e->clear();
        e->setEnabled(!unprocessed);
    }
}

NoteConditions frmPjFind::conditions() const
{
    NoteConditions c;
    // Only the kind name is trimmed here. The other texts go to BuildNoteQuery as shown.
    c.kindName = Combo1->currentText().trimmed();
    c.numberFrom = text(Edit4);
    c.numberTo = text(Edit5);
    c.dw = text(Edit1);
    c.faceFrom = text(Edit6);
    c.faceTo = text(Edit7);
    c.endorser = text(Edit2);
    c.endorsedFrom = text(Edit8);
    c.endorsedTo = text(Edit9);
    c.bank = Combo2->currentText();
    c.signFrom = text(Edit10);
    c.signTo = text(Edit11);
    c.dept = text(Edit20);
    c.expireFrom = text(Edit12);
    c.expireTo = text(Edit13);
    c.person = text(Edit21);
    c.receiptFrom = text(edtDate1);
    c.receiptTo = text(edtDate2);
    c.state = Combo3->currentText();
    c.expenseFrom = text(Edit16);
    c.expenseTo = text(Edit17);
    c.rateFrom = text(Edit14);
    c.rateTo = text(Edit15);
    c.interestFrom = text(Edit18);
    c.interestTo = text(Edit19);
    return c;
}

bool frmPjFind::ok()
{
    EngineContext ctx = SessionEngineContext();
    NoteStatement statement;
    FindField focus = FindField::None;
    QString refusal;
    try {
        // BuildNoteQuery either returns a refusal and the field to blame, or fills statement with
        // SQL and its parameters.
        refusal = BuildNoteQuery(ctx, conditions(), statement, &focus);
    } catch (const KdError &e) {
        refusal = e.description();
    }
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        // Only six focus values map to fields. Any other value, or edtDate2 in a payables session
        // where it is null, moves no focus.
        const QHash<FindField, QLineEdit *> fields{{FindField::NumberFrom, Edit4}, {FindField::Dept, Edit20},
                                                   {FindField::SignFrom, Edit10},   {FindField::ExpireFrom, Edit12},
                                                   {FindField::ReceiptTo, edtDate2}, {FindField::ExpenseFrom, Edit16}};
        if (QLineEdit *e = fields.value(focus))
            e->setFocus();
        return false;
    }
    frmPJsign *reg = openRegister();
    if (!reg) {
        // A new register is a window of its own and deletes itself when closed.
        reg = new frmPJsign(parentWidget());
        reg->setAttribute(Qt::WA_DeleteOnClose);
        reg->setWindowFlag(Qt::Window);
    }
    // The state text is set on the register before FillNoteList runs.
    reg->cTypePj = Combo3->currentText();
    reg->FillNoteList(statement.sql, statement.params);
    // The register is shown before accept(), so done() finds it open and leaves the task running
    // for it.
    if (!reg->isVisible())
        reg->showMaximized();
    accept();
    reg->raise();
    reg->activateWindow();
    return true;
}

void frmPjFind::done(int result)
{
    // The register, once open, holds the task and ends it.
    if (!m_ended && !openRegister())
        TaskEnd(m_task);
    // m_ended makes the task end at most once, however often done() runs.
    m_ended = true;
    QDialog::done(result);
}

bool frmPjFind::eventFilter(QObject *watched, QEvent *event)
{
    // field is null for the combo boxes, so only line edits get references, buttons and focus-out
    // checks.
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter on the kinds, where the dialog opens, falls to the dialog,
        // which presses the default 确认; in the fields it walks them to it.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched != Combo1) {
            // An editable list's own line is next in the chain: step from it.
            auto *from = static_cast<QWidget *>(watched);
            if (auto *combo = qobject_cast<QComboBox *>(from); combo && combo->lineEdit())
                from = combo->lineEdit();
            MoveFocusNext(from, this);
            return true;
        }
        // F2 opens the reference only on fields that own a button.
        if (key == Qt::Key_F2 && field && m_buttons.contains(field)) {
            openReference(field);
            return true;
        }
    }
    if (field && event->type() == QEvent::FocusIn) {
        // A field's button shows only while the field has the focus.
        if (QToolButton *b = m_buttons.value(field))
            b->show();
    }
    if (field && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        QWidget *to = QApplication::focusWidget();
        QToolButton *own = m_buttons.value(field);
        // No check runs when the focus leaves for another window, a popup, the field's own button
        // or Cancel (Command8). These stay usable while the field holds a bad value.
        const bool exempt = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
                            || (own && to == own) || (to && to->objectName() == QLatin1String("Command8"));
        if (!exempt) {
            // A passing field hides its button. A failing one keeps its button shown and takes the
            // focus back once the current focus change has finished.
            if (checkField(field)) {
                if (own)
                    own->hide();
            } else {
                QTimer::singleShot(0, field, [field] { field->setFocus(); });
            }
        }
    }
    // Events not consumed above go on to the dialog's own handling.
    return QDialog::eventFilter(watched, event);
}
