/*
 * Shared helpers for the prepayment offset dialogs: checks that rewrite or refuse the text of
 * total, date, department and person fields, factories for fields, buttons and grids, calendar and
 * reference pickers, a key and focus filter for fields, and a counterparty lock. The payables or
 * receivables side is read from the session flag on each call. The checks show a message and
 * return false or clear the field, and FieldEvents calls them when focus leaves a field, pulling
 * focus back on failure. CounterpartyLock holds at most one locked code: taking a new one locks it
 * first and only then releases the old one.
 */
#include "transfersui/offsetframe.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "commonui/dateinput.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/uihelpers.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/supergrid.h"
#include "transfers/processdate.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace OffsetFrame {

bool receivables()
{
    // A flag of "AR" is the receivables side; any other value counts as payables.
    return gSession.cFlag == QLatin1String("AR");
}

QString bySide(const char *ap, const char *ar)
{
    // Both texts are UTF-8, so callers pass the Chinese wording for each side directly.
    return QString::fromUtf8(receivables() ? ar : ap);
}

void checkTotalField(QLineEdit *field)
{
    const QString text = field->text().trimmed();
    // An empty total is left empty and accepted.
    if (text.isEmpty())
        return;
    bool ok = false;
    const Money total = Money::fromString(text, &ok);
    // A negative amount and unreadable text both clear the field, each with its own message; a
    // valid amount is rewritten in the form money() gives.
    if (ok && total < Money()) {
        ShowMsg(QStringLiteral("转账总金额不能小于0"), MsgStyle::Plain);
        field->clear();
    } else if (!ok) {
        ShowMsg(QStringLiteral("转账总金额超出范围"), MsgStyle::Plain);
        field->clear();
    } else {
        field->setText(money(total));
    }
}

QString money(Money amount)
{
    return amount.toGroupedString(2);
}

Money cellMoney(const SuperGrid *grid, int row, int col)
{
    return Money::fromString(grid->TextMatrix(row, col).trimmed());
}

void lockCell(SuperGrid *grid, int row, int col, bool locked)
{
    // Cell locking acts on the grid's current cell, so the cursor is moved there first and stays
    // there afterwards.
    grid->SetRow(row);
    grid->SetCol(col);
    grid->SetCellLocked(locked);
}

bool checkDateField(QLineEdit *field, int icon)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty()) {
        ShowMsg(QStringLiteral("请输入日期"), icon);
        return false;
    }
    // NormalizeDate gives an empty string for text it cannot read; only a readable date replaces
    // what was typed.
    const QString date = NormalizeDate(text, false);
    if (date.isEmpty()) {
        ShowMsg(QStringLiteral("日期非法"), icon);
        return false;
    }
    field->setText(date);
    return true;
}

QDate dateOf(const QLineEdit *field)
{
    const QString text = field->text().trimmed();
    // An empty field stands for the login date.
    return text.isEmpty() ? gSession.dLoginDate : TypedDate(text);
}

bool checkProcessDate(QLineEdit *field, const QString &words, int icon, const QString &invalid)
{
    // A blank field is filled with the login date first, so the process date check always has a
    // date to judge.
    if (field->text().trimmed().isEmpty())
        field->setText(NormalizeDate(gSession.dLoginDate, false));
    // With an empty invalid message the format check is skipped and CheckProcessDate alone
    // decides.
    if (!invalid.isEmpty() && NormalizeDate(field->text().trimmed(), false).isEmpty()) {
        ShowMsg(invalid, icon);
        field->setFocus();
        return false;
    }
    EngineContext ctx = SessionEngineContext();
    QString message;
    const DateRefusal refusal = CheckProcessDate(ctx, dateOf(field), words, &message);
    if (refusal == DateRefusal::None)
        return true;
    ShowMsg(message, icon);
    // Focus goes back to the field for every refusal except AfterLogin.
    if (refusal != DateRefusal::AfterLogin)
        field->setFocus();
    return false;
}

void proposeRate(const QString &currency, const QDate &date, std::initializer_list<QLineEdit *> rates)
{
    // Without a currency the rates are cleared but their enabled state is left as it was.
    if (currency.isEmpty()) {
        for (QLineEdit *r : rates)
            r->clear();
        return;
    }
    // The local currency takes no rate, so the fields are cleared and disabled.
    if (currency == gSession.cLocalExchName) {
        for (QLineEdit *r : rates) {
            r->clear();
            r->setEnabled(false);
        }
        return;
    }
    EngineContext ctx = SessionEngineContext();
    const double proposed = GetExchRate(ctx, currency, date.isValid() ? date : gSession.dLoginDate);
    for (QLineEdit *r : rates) {
        r->setEnabled(true);
        // A proposed rate of zero leaves whatever the field already holds; otherwise the rate is
        // written with the currency's own number of decimals.
        if (proposed != 0)
            r->setText(QString::number(proposed, 'f', GetExchDec(ctx, currency)));
    }
}

QLineEdit *newField(QWidget *parent, const QString &name, QObject *filter, int width)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMinimumWidth(width);
    // Each field sends its events to filter, so Enter, F2 and focus changes reach FieldEvents.
    e->installEventFilter(filter);
    return e;
}

QToolButton *newRefButton(QWidget *parent, QLineEdit *field, const QString &name,
                          QHash<QLineEdit *, QToolButton *> &buttons, const std::function<void()> &pressed)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    // The button stays hidden until its field gains focus; NoFocus keeps focus on the field when
    // it is clicked, and the map entry lets the filter find it from the field.
    b->hide();
    buttons.insert(field, b);
    // The parent is the connection's context, so the handler stops once the parent is destroyed.
    QObject::connect(b, &QToolButton::clicked, parent, pressed);
    return b;
}

QPushButton *newButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(true);
    return b;
}

SuperGrid *newListGrid(QWidget *parent, const QString &format, std::initializer_list<int> widths)
{
    auto *grid = new SuperGrid(parent);
    grid->setObjectName(QStringLiteral("SuperGrid1"));
    grid->SetCols(int(widths.size()));
    grid->SetFixedCols(0);
    // One fixed header row plus one body row to start with.
    grid->SetRows(2);
    grid->SetFixedRows(1);
    grid->SetFormatString(format);
    int col = 0;
    for (int width : widths)
        grid->SetColWidth(col++, width);
    return grid;
}

QHBoxLayout *footButtons(QWidget *left, QPushButton *ok, QPushButton *cancel)
{
    auto *buttons = new QHBoxLayout;
    if (left)
        buttons->addWidget(left);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

void pickDateInto(QWidget *parent, QLineEdit *field, const QString &caption)
{
    // An empty result from the calendar leaves the field unchanged; focus returns to the field
    // either way.
    KdCalendar calendar(parent);
    calendar.SetCaption(caption);
    calendar.SetDateSeparator(QStringLiteral("-"));
    calendar.SetStartDate(field->text());
    const QString chosen = calendar.ShowDate(field);
    if (!chosen.isEmpty())
        field->setText(chosen);
    field->setFocus();
}

void pickInto(QLineEdit *field, int refKind)
{
    const QString chosen = SelectRef(refKind);
    if (!chosen.isEmpty())
        field->setText(chosen);
    field->setFocus();
}

namespace {

bool checkNamed(QLineEdit *field, const QString &refusal, int icon, bool dept)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return true;
    EngineContext ctx = SessionEngineContext();
    // The field is rewritten with what the lookup returns with a last argument of 0, and an empty
    // result is refused.
    const QString name = dept ? GetDepName(ctx, text, 0) : GetPersonName(ctx, text, 0);
    if (name.isEmpty()) {
        ShowMsg(refusal, icon);
        return false;
    }
    field->setText(name);
    return true;
}

QString codeOfNamed(const QLineEdit *field, bool dept)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return {};
    EngineContext ctx = SessionEngineContext();
    // The same lookups with a last argument of 1; an empty field gives an empty string without a
    // lookup.
    return dept ? GetDepName(ctx, text, 1) : GetPersonName(ctx, text, 1);
}

} // namespace

bool checkDeptField(QLineEdit *field, const QString &refusal, int icon)
{
    return checkNamed(field, refusal, icon, true);
}

bool checkPersonField(QLineEdit *field, const QString &refusal, int icon)
{
    return checkNamed(field, refusal, icon, false);
}

QString deptCodeOf(const QLineEdit *field)
{
    return codeOfNamed(field, true);
}

QString personCodeOf(const QLineEdit *field)
{
    return codeOfNamed(field, false);
}

bool FieldEvents::filter(QObject *watched, QEvent *event) const
{
    // field is null for widgets that are not line edits, such as combo boxes, which only take part
    // in Enter handling.
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter is consumed and moves focus to the next widget of the form.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (field || qobject_cast<QComboBox *>(watched))) {
            MoveFocusNext(static_cast<QWidget *>(watched), form);
            return true;
        }
        // F2 opens the picker only for fields that have a reference button.
        if (key == Qt::Key_F2 && field && buttons->contains(field)) {
            press(field);
            return true;
        }
    }
    if (!field)
        return false;
    if (event->type() == QEvent::FocusIn) {
        if (QToolButton *b = buttons->value(field))
            b->show();
    } else if (event->type() == QEvent::FocusOut) {
        QToolButton *b = buttons->value(field);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus leaving for another window or a popup is not a real leave, so no check runs and
        // the button is only hidden.
        const bool elsewhere = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        const QWidget *to = QApplication::focusWidget();
        // Moving to the field's own button or to cancel skips the check; a failed check takes
        // focus back on the next event-loop turn, after the focus change has finished, and the
        // button stays shown.
        if (!elsewhere && to != b && to != cancel && !check(field))
            QTimer::singleShot(0, field, [field] { field->setFocus(); });
        else if (b)
            b->hide();
    }
    return false;
}

bool CounterpartyLock::take(const QString &text, const QString &code)
{
    // The code already held only updates the shown text; no second lock is taken.
    if (!m_code.isEmpty() && code == m_code) {
        m_text = text;
        return true;
    }
    EngineContext ctx = SessionEngineContext();
    // Locking the new code before releasing the old one means a refusal leaves the previous lock
    // and m_code as they were.
    if (!LockVouchID(ctx, m_type, m_auth, gSession.cUserName, GetStationName(), code)) {
        ShowMessages(ctx.messages);
        ShowMsg(VouchLockRefusal(ctx, text + QStringLiteral("被其他用户锁定"), m_type, code), m_icon);
        return false;
    }
    if (!m_code.isEmpty())
        UnLockVouchID(ctx, m_type, m_code);
    m_text = text;
    m_code = code;
    return true;
}

QString counterpartyLockType()
{
    // Receivables and payables use different lock types, so the two sides lock separately.
    return receivables() ? QStringLiteral("90") : QStringLiteral("91");
}

void CounterpartyLock::release()
{
    // With nothing held a repeated call does nothing.
    if (m_code.isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    UnLockVouchID(ctx, m_type, m_code);
    m_code.clear();
    m_text.clear();
}

} // namespace OffsetFrame
