#pragma once

class KdDatabase;
class QAbstractScrollArea;
class KdRecordset;
class QLineEdit;
class QPoint;
class QString;
class QTableWidget;
class QWidget;

// A right click on a window's toolbar: the window comes to the front and
// the main window's toolbar menu (MnuTB) pops up at `pos` of the toolbar,
// its entry 文字标签 checked while the buttons show their captions.
void PopupToolbarMenu(QWidget *window, QWidget *toolbar, const QPoint &pos, bool captionsShown);

// The main window's pop-up menu `name` (popKm, mnuSort1, mnuSort2) on a
// right click of `grid` or its menu key (Shift+F10); the entries act on
// the active window.
void OfferMainMenu(QAbstractScrollArea *grid, const QString &name);

// Moves the input focus from `control` to the next control of `form` in tab
// order (Enter in an edit field does this).
void MoveFocusNext(QWidget *control, QWidget *form);

// Runs the main window's menu entry of report `number`: 1 and 3 arrears
// analysis, 2 payment aging, 4 collection forecast, 5 payable aging,
// 9 subject detail ledger, 10 subject balances, 11 statement of account,
// 12 business detail ledger, 13 business balances. Other numbers do nothing.
void OpenReportByNumber(int number);

// Copies every row of a recordset into the grid; the field names become
// the column headings unless `noHeading`.
void FillGridFromRecordset(KdRecordset &rs, QTableWidget *grid, bool noHeading);

// Lets a text field take no more characters than `table`.`column` holds,
// nor more than `formLimit` when the form sets a smaller limit of its own.
// A field of a column without a width keeps its limit.
void LimitToColumn(QLineEdit *field, KdDatabase &db, const QString &table, const QString &column, int formLimit = 0);
