#pragma once

#include <QString>

class QWidget;

// The subject reference opened on the code part of a field's text: the
// chosen subject's code, "" when the user closed it without a choice.
QString PickSubject(QWidget *parent, const QString &fieldText);
