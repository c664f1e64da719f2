#pragma once

#include "kit/money.h"

#include <QLineEdit>

class QToolButton;

// The edit field of the windows' headers and dialogs.
//
// A code field and a date field have a small button inside their right
// edge, shown while the field has the focus: F2 presses it. A date
// field's button opens the calendar (KdCalendar) beside the field and
// writes the chosen day into it; both kinds then raise ButtonClick, where
// a code field opens its reference window. An amount field takes a signed
// number of at most Decimals decimals.
//
// Enter moves the focus to the next control. When the focus leaves the
// field for another control of the same window, Validate asks the window
// to check the field, unless the focus went to the field's own button or
// to a button marked as an exit button; a refusal gives the field the
// focus back with its text selected.
class KdEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum Kind { TextField, CodeField, DateField, AmountField };

    explicit KdEdit(QWidget *parent = nullptr);
    explicit KdEdit(Kind kind, QWidget *parent = nullptr);

    Kind FieldKind() const { return m_kind; }
    void SetFieldKind(Kind kind);

    QString Text() const { return text(); }
    void SetText(const QString &text) { setText(text); }
    Money Value() const;                          // an amount field's number, 0 when none
    bool Locked() const { return isReadOnly(); }
    void SetLocked(bool locked);                  // read-only, grey, no button
    int MaxLength() const { return maxLength(); }
    void SetMaxLength(int length);                // 0: no limit
    int Decimals() const { return m_decimals; }
    void SetDecimals(int decimals);
    int SelStart() const;
    void SetSelStart(int start);
    int SelLength() const { return int(selectedText().size()); }
    void SetSelLength(int length);
    QString SelText() const { return selectedText(); }
    QColor BackColor() const { return m_backColor; }
    void SetBackColor(const QColor &color);

    QToolButton *Button() const { return m_button; }      // null for a text or amount field
    // A field that can only be filled through its button keeps the button
    // while it is locked against typing.
    void SetButtonWhenLocked(bool shown);
    // A field whose button has nothing to offer for now hides it, typed
    // into or not.
    void SetButtonShown(bool shown);
    QString CalendarCaption() const { return m_calendarCaption; }
    void SetCalendarCaption(const QString &caption) { m_calendarCaption = caption; }
    bool EnterMovesNext() const { return m_enterMovesNext; }
    void SetEnterMovesNext(bool moves) { m_enterMovesNext = moves; }

    // Presses the field's button (as F2 does); nothing for a field without
    // one or a locked or disabled field.
    void PressButton();
    // Opens the calendar beside the field on its text and writes the chosen
    // day into it; the field keeps the focus.
    void PickDate();

    // Leaving a field for a marked button skips the field's check.
    static void MarkExitButton(QWidget *button);

    QSize sizeHint() const override;

signals:
    void GotFocus();
    void LostFocus();
    void Validate(bool &cancel);
    // Before a key acts (codes as 13 Enter, 113 F2): a handler may change
    // the code, or set it to 0 to swallow the key.
    void KeyDown(int &keyCode, int shift);
    // A character typed (13 for Enter): 0 swallows it, another code types
    // that character instead.
    void KeyPress(int &keyAscii);
    void Change();
    void ButtonClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyKind();
    void applyColors();
    void updateButton();
    bool buttonUsable() const;
    bool exemptFromCheck(const QWidget *target) const;
    void runValidate();
    void processKey(QKeyEvent *event, int code, int shift);

    Kind m_kind = TextField;
    int m_decimals = 2;
    QColor m_backColor;
    QToolButton *m_button = nullptr;
    QString m_calendarCaption = QStringLiteral("日历参照");
    bool m_enterMovesNext = true;
    bool m_buttonWhenLocked = false;
    bool m_buttonShown = true;
};
