#pragma once

#include <QStringList>

class QWidget;

// The summary of a batch command of a list: how many documents were
// selected, how many went through and how many did not, and behind ">>"
// the failure list (type name, number, reason; one tab-separated line
// each). `kind` 1 audit, 2 cancel audit, 3 delete. Shown modally.
void ShowBatchSummary(QWidget *parent, int kind, int selected, const QStringList &failures);
