#pragma once

class QWidget;

// The condition dialog of a query, modally: 0 invoices, 1 documents,
// 2 settlements. Its confirmation fills the result list.
void ShowQueryConditions(int kind, QWidget *parent);
