#pragma once

#include <QObject>
#include <QString>

class QDialog;
class QLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The fields the settlement form's search dialogs share: department and
// person shown by name with the code kept, dates "YYYY/MM/DD", amounts
// "#,##0.00", each checked as it is left; a small button beside a field
// shows while the field has the focus.
namespace JsdSearchFields {

// Department (kind 9) or person (kind 10) typed by code or name; a refusal
// keeps the code, shows its name and puts the focus back. True when taken.
bool CheckCodeField(QLineEdit *field, QString &keptCode, int kind);
// A chosen code from the reference window.
void TakeCode(QLineEdit *field, QString &keptCode, int kind, const QString &code);
// A date field; an invalid date empties it with the refusal.
bool CheckDateField(QLineEdit *field);
// An amount field as "#,##0.00"; one that is no number or beyond what an
// amount can hold is refused and emptied. True when taken.
bool CheckAmountField(QLineEdit *field);
// Keeps a department (kind 9) or person (kind 10) field to the length of
// the archive's names.
void LimitCodeField(QLineEdit *field, int kind);
// The calendar for a date field.
void PickDate(QLineEdit *field);

// Shows `button` at the right end of `field`.
void PlaceButton(QLineEdit *field, QToolButton *button);
QToolButton *SmallButton(QWidget *parent, const QString &name);
// "确认" (cmdSure, the default) and "取消" (cmdCancel, rejects) under the
// fields; the caller connects OK.
void AddOkCancel(QDialog *dialog, QLayout *fields, QPushButton *&sure, QPushButton *&cancel);

} // namespace JsdSearchFields
