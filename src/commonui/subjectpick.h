#pragma once

#include <QString>

class QWidget;

// The subject reference opened on the code part of a field's text: the
// chosen subject's code, "" when the user closed it without a choice.
QString PickSubject(QWidget *parent, const QString &fieldText);

// The item reference of an item class: the chosen item's code, "" when the
// user closed it without a choice.
QString PickItem(QWidget *parent, const QString &itemClass);

class QLineEdit;
// The calendar ("日历参照") opened on a date field's text beside it; the
// chosen date goes into the field, which keeps the focus.
void PickDate(QLineEdit *field);
