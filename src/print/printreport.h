#pragma once

#include <QString>
#include <QVariant>

class GridBase;
class KdGrid;
class QWidget;
class RTPrn;

// Printing of the windows through their print control "RTPrn1" and the
// window's template row of PrintEx (by table number; both sides read the
// rows of system "AR"). Modes: 1 print, 2 preview, 3 export to a file,
// 4 page set-up.

// The heading texts of a report window, filled before PrintReport.
// strtop also switches the layout: "应收应付列标志" prints the window's
// Header above the body, "应收应付行标志" prints Header1 as a row header,
// "应收应付隐藏行标志" leaves out rows of height 0, "往来账簿打印" repeats the
// fixed columns and leaves out rows of height 0.
struct PrnCaption
{
    QString Caption, ItemName1, ItemStr1, ItemName2, ItemStr2, sDate, Exch, str1, str2, str3;
    QString unused[8];
    QString strtop;
    QString strCusDZD[9];   // strCusDZD1..9 of the customer statement
};

// The heading texts of a document (settlement windows), filled before PrintVouch.
struct PrnVouchRec
{
    QString zd[19];         // zd1..zd19
    QString unused;
    QString zd23;
};

extern PrnCaption gPrnCaption;
extern PrnVouchRec gPrnVouchRec;

enum PrintMode { PrintPrint = 1, PrintPreview = 2, PrintExport = 3, PrintPageSetup = 4 };

namespace PrintText {
inline const QString NoTemplate = QStringLiteral("未找到打印模版，请检查！");
}

// Mode 3 of a print control: its body into a file the user names, with
// `shownColumns` the grid's visible columns (0 without a grid). Nothing
// to put out, or a failure, is said; a cancelled file choice is not.
void ExportToFile(RTPrn &prn, int shownColumns);

// Prints a grid report. 0, or in mode 1 the print's result.
int PrintReport(QWidget *window, GridBase *grid, int tableNumber, long mode, int useSetupDialog = 0, int unused = 0);
// Prints a document: its body grid, or none. Always 0.
int PrintVouch(QWidget *window, GridBase *grid, int tableNumber, long mode, int useSetupDialog = 1);

// Empty the records after a print (the statement fields and zd23 stay).
void ClearPrnCaption();
void ClearPrnVouchRec();

// The stored left and right margins of a window's template row: read when
// the window loads, written when it closes. No row: nothing changes.
class PrnMarginCls
{
public:
    void MarginInit(QWidget *window, int tableNumber);
    void MarginSave(QWidget *window, int tableNumber);
};

// One column of an export: a hidden column (width 0) is skipped with 0;
// otherwise the control's InitPrint at the column's place among the shown ones.
long PrnGrid(GridBase *grid, RTPrn &control, long column, const QString &text, long n, long m);

// Before an export (mode 3): tells the window's print control the grid's
// shown columns (kind 10) and then the kind of each listed column (`kinds`:
// column, kind). False after showing the control's error number.
bool PrepareGridExport(QWidget *window, GridBase *grid, const QList<QPair<int, int>> &kinds);
// The same with both of the control's options for each column: column, n, m.
struct GridExportColumn
{
    int column, n, m;
};
bool PrepareGridExportColumns(QWidget *window, GridBase *grid, const QList<GridExportColumn> &columns);

// Prints a report one group at a time: the rows of each key of the group
// column go into the print grid and the window's PrnSet(1, print grid,
// title) prints them. The title is `title`, or the column after the group
// column. A last group whose key holds "合计" (or is empty) is not printed.
void PrnByGroup(QWidget *window, KdGrid *source, KdGrid *print, long groupColumn, const QVariant &unused,
                const QString &title);

// True when something can print: a printer, or PDF without one.
bool CheckPrinter();

// The print table's create statement and the width of one document field
// (its text's ANSI byte length plus 10).
QString PrintVouchTableSql(const PrnVouchRec &rec, bool withZd23);
