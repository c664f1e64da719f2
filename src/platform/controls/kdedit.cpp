/*
 * Extends a line edit with field kinds: code and date fields get a square button inside the right
 * edge, and date and amount fields get character validators. Keys pass first through KeyDown and
 * KeyPress, whose handlers may swallow or replace them. F2 or a click on the button emits
 * ButtonClick, after the date picker for date fields. Leaving the field for another control in the
 * same window queues a Validate; a handler that sets cancel takes the focus back and selects the
 * text.
 */
#include "platform/controls/kdedit.h"

#include "platform/controls/controlunits.h"
#include "platform/controls/focuschain.h"
#include "platform/controls/kdcalendar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace {

// Dynamic property set by MarkExitButton; focus moving to a widget that carries it skips the
// check.
const char ExitButtonProperty[] = "kdExitButton";
// Base color of every read-only field, whatever the back color.
const QColor LockedColor(224, 224, 224);

// The field whose refused check is taking the focus back: the control that
// loses the focus then is not checked in turn.
const KdEdit *g_takingFocusBack = nullptr;

} // namespace

KdEdit::KdEdit(QWidget *parent)
    : KdEdit(TextField, parent)
{
}

KdEdit::KdEdit(Kind kind, QWidget *parent)
    : QLineEdit(parent)
{
    // The palette's base color at construction, restored when the field is unlocked.
    m_backColor = palette().color(QPalette::Base);
    connect(this, &QLineEdit::textChanged, this, &KdEdit::Change);
    // Keeps the button's name as the field's name plus "Button": a field named txtCode has
    // txtCodeButton.
    connect(this, &QObject::objectNameChanged, this, [this](const QString &name) {
        if (m_button)
            m_button->setObjectName(name + QStringLiteral("Button"));
    });
    SetFieldKind(kind);
}

void KdEdit::SetFieldKind(Kind kind)
{
    m_kind = kind;
    applyKind();
}

void KdEdit::applyKind()
{
    // Only code and date fields have a button; switching the kind creates or deletes it.
    const bool withButton = m_kind == CodeField || m_kind == DateField;
    if (withButton && !m_button) {
        m_button = new QToolButton(this);
        m_button->setObjectName(objectName() + QStringLiteral("Button"));
        m_button->setText(QStringLiteral("…"));
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setCursor(Qt::ArrowCursor);
        m_button->hide();
        connect(m_button, &QToolButton::clicked, this, &KdEdit::PressButton);
    } else if (!withButton && m_button) {
        delete m_button;
        m_button = nullptr;
    }
    if (m_button)
        m_button->setToolTip(m_kind == DateField ? QStringLiteral("日历 (F2)") : QStringLiteral("参照 (F2)"));
    // The button is square, height by height, so the text stops that far from the right edge.
    setTextMargins(0, 0, m_button ? height() : 0, 0);
    switch (m_kind) {
    case DateField:
        // Restricts characters only, to digits and . / - up to 10 of them; it does not check that
        // the text is a real date.
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9./-]*")), this));
        setMaxLength(10);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    case AmountField:
        // Rebuilds the amount validator from the kept decimals.
        SetDecimals(m_decimals);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        setValidator(nullptr);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    updateButton();
}

void KdEdit::SetDecimals(int decimals)
{
    m_decimals = std::max(decimals, 0);
    if (m_kind != AmountField)
        return;
    // With 2 decimals "-12.34" is accepted and "1.234" refused; with 0 no decimal point is
    // allowed.
    const QString pattern = m_decimals > 0 ? QStringLiteral("-?\\d*\\.?\\d{0,%1}").arg(m_decimals)
                                           : QStringLiteral("-?\\d*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

void KdEdit::SetMaxLength(int length)
{
    // Zero or negative means no limit, given as QLineEdit's default of 32767.
    setMaxLength(length > 0 ? length : 32767);
}

Money KdEdit::Value() const
{
    return Money::fromString(text());
}

int KdEdit::SelStart() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void KdEdit::SetSelStart(int start)
{
    setCursorPosition(start);
}

void KdEdit::SetSelLength(int length)
{
    setSelection(SelStart(), length);
}

void KdEdit::SetLocked(bool locked)
{
    setReadOnly(locked);
    applyColors();
    updateButton();
}

void KdEdit::SetBackColor(const QColor &color)
{
    m_backColor = color;
    applyColors();
}

void KdEdit::applyColors()
{
    QPalette pal = palette();
    // A back color set while the field is locked shows once the field is unlocked.
    pal.setColor(QPalette::Base, isReadOnly() ? LockedColor : m_backColor);
    setPalette(pal);
}

// ---- the button -------------------------------------------------------------

bool KdEdit::buttonUsable() const
{
    // Usable when the button exists and is shown, the field is enabled, and the field is editable
    // or ButtonWhenLocked allows a locked field.
    return m_button && m_buttonShown && isEnabled() && (!isReadOnly() || m_buttonWhenLocked);
}

void KdEdit::SetButtonWhenLocked(bool shown)
{
    m_buttonWhenLocked = shown;
    updateButton();
}

void KdEdit::SetButtonShown(bool shown)
{
    m_buttonShown = shown;
    updateButton();
}

void KdEdit::updateButton()
{
    if (!m_button)
        return;
    const int side = height();
    m_button->setGeometry(width() - side, 0, side, side);
    // Even when usable, the button is visible only while the field has the focus.
    m_button->setVisible(buttonUsable() && hasFocus());
}

void KdEdit::PressButton()
{
    if (!buttonUsable())
        return;
    // Date fields pick a date first; ButtonClick follows for both kinds.
    if (m_kind == DateField)
        PickDate();
    emit ButtonClick();
}

void KdEdit::PickDate()
{
    KdCalendar calendar(this);
    calendar.SetCaption(m_calendarCaption);
    calendar.SetDateSeparator(QStringLiteral("-"));
    calendar.SetStartDate(text());
    const QString chosen = calendar.ShowDate(this);
    setText(chosen);
    // Returns the focus to the field after the modal calendar.
    setFocus(Qt::OtherFocusReason);
}

void KdEdit::MarkExitButton(QWidget *button)
{
    if (button)
        button->setProperty(ExitButtonProperty, true);
}

// ---- keys -------------------------------------------------------------------

void KdEdit::keyPressEvent(QKeyEvent *event)
{
    const int shift = KeyCode::shiftOf(event->modifiers());
    int code = KeyCode::fromEvent(event);
    // Keys with no code skip KeyDown. Handlers get the code by reference: set to 0, the key is
    // swallowed; changed, a new event with that key is processed instead, carrying its character
    // for codes 32 to 126.
    if (code) {
        const int asked = code;
        emit KeyDown(code, shift);
        if (code == 0) {
            event->accept();
            return;
        }
        if (code != asked) {
            const QString text = code >= ' ' && code < 127 ? QString(QChar(code)) : QString();
            QKeyEvent other(QEvent::KeyPress, KeyCode::toQtKey(code), event->modifiers(), text);
            processKey(&other, code, shift);
            event->accept();
            return;
        }
    }
    processKey(event, code, shift);
}

void KdEdit::processKey(QKeyEvent *event, int code, int shift)
{
    // F2 with shift state 0 presses the button.
    if (code == KeyCode::F2 && shift == 0) {
        PressButton();
        event->accept();
        return;
    }
    const bool enter = code == KeyCode::Return;
    const QString typed = event->text();
    // KeyPress fires for Enter and printable characters only. A handler that sets 0 swallows the
    // key, and any other character except Return is inserted in place of the typed one.
    if (enter || (!typed.isEmpty() && typed.at(0).isPrint())) {
        const int ascii = enter ? KeyCode::Return : int(typed.at(0).unicode());
        int changed = ascii;
        emit KeyPress(changed);
        if (changed == 0) {
            event->accept();
            return;
        }
        if (changed != ascii && changed != KeyCode::Return) {
            insert(QString(QChar(changed)));
            event->accept();
            return;
        }
    }
    // Enter is consumed here; when m_enterMovesNext is set, it also moves the focus to the next
    // control in the window.
    if (enter) {
        if (m_enterMovesNext)
            Controls::moveFocusNext(this, window());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- focus and the check ------------------------------------------------------

void KdEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    updateButton();
    emit GotFocus();
}

bool KdEdit::exemptFromCheck(const QWidget *target) const
{
    // No check when the focus goes nowhere, stays on the field or its button, leaves the window,
    // or lands on a marked exit button.
    return !target || target == this || target == m_button || target->window() != window()
           || target->property(ExitButtonProperty).toBool();
}

void KdEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    updateButton();
    emit LostFocus();
    // A message box or another window taking the focus is no leaving of
    // the field; nor is a field's refused check taking it back.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason
        || g_takingFocusBack)
        return;
    // The focus widget is already the control that is gaining the focus.
    if (exemptFromCheck(QApplication::focusWidget()))
        return;
    // The check runs once the move is over: a window may show a message or
    // move the focus in it.
    QMetaObject::invokeMethod(this, &KdEdit::runValidate, Qt::QueuedConnection);
}

void KdEdit::runValidate()
{
    // A field hidden or disabled before the queued call ran is not checked.
    if (!isVisible() || !isEnabled())
        return;
    bool cancel = false;
    emit Validate(cancel);
    if (!cancel)
        return;
    // The guard is set while setFocus runs, so the control losing the focus now does not queue its
    // own check.
    g_takingFocusBack = this;
    setFocus(Qt::OtherFocusReason);
    g_takingFocusBack = nullptr;
    // Selects the text so the user can retype it.
    selectAll();
}

void KdEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // Keeps the button's margin equal to the new height.
    if (m_button)
        setTextMargins(0, 0, height(), 0);
    updateButton();
}

void KdEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // Enabling or disabling the field shows or hides the button.
    if (event->type() == QEvent::EnabledChange)
        updateButton();
}

QSize KdEdit::sizeHint() const
{
    // Widths come from sample text plus 16 pixels of padding and, for date and code fields, room
    // for the button; code fields never go below the base hint.
    QSize hint = QLineEdit::sizeHint();
    const QFontMetrics metrics(font());
    const int extra = m_button ? hint.height() : 0;
    switch (m_kind) {
    case DateField:
        hint.setWidth(metrics.horizontalAdvance(QStringLiteral("2026-12-31")) + 16 + extra);
        break;
    case AmountField:
        hint.setWidth(metrics.horizontalAdvance(QStringLiteral("-999,999,999.99")) + 16);
        break;
    case CodeField:
        hint.setWidth(std::max(hint.width(), metrics.horizontalAdvance(QStringLiteral("供应商名称名称")) + extra));
        break;
    default:
        break;
    }
    return hint;
}
