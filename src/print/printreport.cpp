/*
 * Prints, previews, sets up and exports reports and documents through a window's RTPrn print
 * control, driven by the PrintEx template row of a table number under system AR. Callers first
 * fill the globals gPrnCaption or gPrnVouchRec. PrintReport and PrintVouch copy them into a
 * one-row print table in the session's temporary database, where the control reads the headings.
 * They then set paper, orientation and template files from the row, and clear the globals on the
 * paths that reach their end. Page set-up and successful prints write paper and orientation back
 * into the row, and MarginInit and MarginSave carry the left and right margins between the row and
 * the control. The grid helpers map grid columns to the control's count of shown columns and split
 * a grid into per-group printouts.
 */
#include "print/printreport.h"

#include "common/bytestring.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdrecordset.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QWidget>

// Filled by callers before PrintReport, and cleared by ClearPrnCaption once it has run.
PrnCaption gPrnCaption;
// Filled by callers before PrintVouch, and cleared by ClearPrnVouchRec once it has run.
PrnVouchRec gPrnVouchRec;

namespace {

const QString kNoPrinter = QStringLiteral("没有安装打印机！");
const QString kNoDefaultPrinter = QStringLiteral("没有检测到默认打印机！！！");

// The window's template row: rows of system "AR" serve both sides.
KdRecordsetPtr templateRow(int tableNumber)
{
    // Opened updatable because page settings and margins are written back through it. csystemname
    // is always AR, whichever side runs.
    return gSession.oDB->OpenRecordset(
        QStringLiteral("SELECT * FROM PrintEx WHERE csystemname = 'AR' AND ntablenum = ?"), {tableNumber},
        KdRecordset::Updatable);
}

QString today()
{
    return ShownDateText(QDate::currentDate());
}

// A heading's date as every date is shown; other texts (periods) as given.
QString shownDate(const QString &text)
{
    // Example: a text that TypedDate reads as a date is rewritten in the shown date format, while
    // a period text it cannot read passes through unchanged.
    const QDate date = TypedDate(text);
    return date.isValid() ? ShownDateText(date) : text;
}

// A template file lies in the side's folder beside the program; the row
// names only the file, so a name with folders in it cannot reach elsewhere.
QString templateFile(const QVariant &part)
{
    // Example: a row value "sub/head.rpt" becomes the program folder, then cFlag, then head.rpt;
    // Null or blank gives an empty path.
    const QString name = part.isNull() ? QString() : QFileInfo(part.toString().trimmed()).fileName();
    if (name.isEmpty())
        return {};
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + gSession.cFlag + QLatin1Char('/') + name;
}

// The page set-up's result into the template row: paper kind and, for a
// size of its own, its width and height; the orientation.
void writePageSettings(KdRecordset &row, int value, long width, long height)
{
    // The set-up result packs two values: the paper kind in the low 65536 and the orientation
    // above it. Example: 65545 gives paper 9 and orientation 1, and 9 gives paper 9 and
    // orientation 0.
    const int paper = value % 65536;
    // Each setting is written only when it differs from the row, each change in its own Edit and
    // Update.
    if (row.Text(QStringLiteral("cpapertype")).trimmed() != QString::number(paper)) {
        row.Edit();
        row.SetValue(QStringLiteral("cpapertype"), QString::number(paper));
        const bool own = paper == RTPrn::UserPaper;
        // Width and height are kept only for a paper of its own; for any other kind they are set
        // to Null.
        row.SetValue(QStringLiteral("iselfdefwidth"), own ? QVariant(qlonglong(width)) : QVariant());
        row.SetValue(QStringLiteral("iselfdefheight"), own ? QVariant(qlonglong(height)) : QVariant());
        row.Update();
    }
    const int orientation = qRound(value / 65536.0);
    if (orientation != (row.Bool(QStringLiteral("borientation")) ? 1 : 0)) {
        row.Edit();
        row.SetValue(QStringLiteral("borientation"), orientation);
        row.Update();
    }
}

void showStop(QWidget *window, const QString &text)
{
    ModalSeam::messageBox(window, window ? window->windowTitle() : gAppInfo.cTitle, text, MsgStyle::Stop);
}

// The page settings into the template row: chosen in the set-up dialog, or
// (`dialog` false) as the print left them. False when no default printer
// answers; a cancelled dialog changes nothing.
bool storePageSettings(QWidget *window, RTPrn &prn, KdRecordset &row, bool dialog)
{
    // The width and height handed to rtpPageSetup are the ones later written for a paper of its
    // own. They start at 2 when `dialog` is true and at 0 otherwise.
    long width = dialog ? 2 : 0, height = width;
    const int value = prn.rtpPageSetup(width, height, QString(64, QLatin1Char(' ')));
    if (value == RTPrn::NoDefaultPrinter) {
        showStop(window, kNoDefaultPrinter);
        return false;
    }
    // A cancelled set-up leaves the row as it was but still counts as success.
    if (value != RTPrn::Cancelled)
        writePageSettings(row, value, width, height);
    return true;
}

// The print control set up anew for the window's template row; null, and
// said, when the table number has no row.
KdRecordsetPtr startPrint(RTPrn &prn, int tableNumber)
{
    // Initialised before the row is looked up, so the control is set up for the table number even
    // when no template row exists.
    prn.InitPrnEnv(gSession.cFlag, QString::number(tableNumber));
    KdRecordsetPtr row = templateRow(tableNumber);
    if (!row->IsEOF())
        return row;
    ShowMsg(PrintText::NoTemplate, MsgStyle::Warning);
    return nullptr;
}

// Settings common to reports and documents from the template row.
void setUpFromRow(RTPrn &prn, KdRecordset &row)
{
    prn.strrtpTempBase = gSession.cTmpDBPath;
    prn.strrtpTitleTempletFile = templateFile(row.Value(QStringLiteral("crespathhead")));
    prn.strrtpTailTempletFile = templateFile(row.Value(QStringLiteral("crespathtail")));
    prn.lngrtpBorderType = 1;
    const int paper = row.Text(QStringLiteral("cpapertype")).trimmed().toInt();
    // A row with no positive paper kind falls back to kind 9. Width and height are read only for
    // the user paper kind, so other kinds leave the control's paper size fields as they were.
    prn.lngrtpPaperSize = paper > 0 ? paper : 9;
    if (paper == RTPrn::UserPaper) {
        prn.lngrtpPaperWidth = row.Long(QStringLiteral("iselfdefwidth"));
        prn.lngrtpPaperHeight = row.Long(QStringLiteral("iselfdefheight"));
    }
    prn.lngrtpPaperOrient = row.Bool(QStringLiteral("borientation")) ? 1 : 0;
}

GridBase *windowGrid(QWidget *window, const char *name)
{
    // Looks a named grid up among the window's children; null when the window is null or has no
    // child of that name.
    return window ? window->findChild<GridBase *>(QLatin1String(name)) : nullptr;
}

// The one-row print table of the session's temporary database, made anew.
void stagePrintTable(const QString &create, const QString &table, const QVariantList &values)
{
    KdDatabase *tmp = gSession.oTmpDB.get();
    if (!tmp)
        throw KdError(QStringLiteral("临时数据库没有打开。"));
    // Dropping fails when the table does not exist yet, as on the first print of a session, and
    // that failure is ignored. A failing create or insert still propagates as KdError.
    try {
        tmp->Execute(QStringLiteral("DROP TABLE ") + table);
    } catch (const KdError &) {
    }
    tmp->Execute(create);
    QStringList marks;
    // One placeholder per value, so `values` must line up one-to-one, in order, with the created
    // table's columns.
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    tmp->Execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))), values);
}

void stageReport()
{
    const PrnCaption &c = gPrnCaption;
    // Only the customer statement gets the nine strCusDZD columns, placed between p_date and str1
    // both in the table and in the values.
    const bool statement = c.Caption == QStringLiteral("客户期间对账单");
    QString create = QStringLiteral("create table print (Caption text(50), ItemName1 text(50),ItemStr1 text(150),"
                                    "ItemName2 text(50),ItemStr2 text(150),Exch text(50),sdate text(50),Yyy text(50),"
                                    "dw text(50),p_n text(50),p_date text(50),");
    QVariantList values{c.Caption, c.ItemName1, c.ItemStr1, c.ItemName2, c.ItemStr2, c.Exch, shownDate(c.sDate),
                        QString(), gSession.cUnitName, gSession.cUserName, today()};
    if (statement) {
        for (int i = 0; i < 9; ++i) {
            create += QStringLiteral("strCusDZD%1 text(150),").arg(i + 1);
            values << c.strCusDZD[i];
        }
    }
    create += QStringLiteral("str1 text(150),str2  text(50),str3 text(50),strtop text(50))");
    // str1 is cut to its first 70 characters before staging.
    values << c.str1.left(70) << c.str2 << c.str3 << c.strtop;
    stagePrintTable(create, QStringLiteral("print"), values);
}

void stageVouch(bool withZd23)
{
    QVariantList values;
    for (const QString &text : gPrnVouchRec.zd)
        values << text;
    // Unit, user and date follow the zd texts, and zd23 comes last when asked for, matching the
    // column order that PrintVouchTableSql creates.
    values << gSession.cUnitName << gSession.cUserName << today();
    if (withZd23)
        values << gPrnVouchRec.zd23;
    stagePrintTable(PrintVouchTableSql(gPrnVouchRec, withZd23), QStringLiteral("Print"), values);
}

// Mode 3: the body grid into a file. Result 67 and other errors are said.
void exportGrid(RTPrn &prn, GridBase *grid)
{
    prn.objrtpBodyGrid = grid;
    // Only columns with a non-zero width are counted, matching the shown-column count that PrnGrid
    // uses.
    int shown = 0;
    for (int col = 0; grid && col < grid->Cols(); ++col)
        shown += grid->ColWidth(col) != 0;
    ExportToFile(prn, shown);
}

QWidget *previewParent(QWidget *window)
{
    // A preview from a window inside an MDI sub-window is parented to the main window instead,
    // when one exists.
    if (window && qobject_cast<QMdiSubWindow *>(window->parentWidget()) && gfrmMain)
        return gfrmMain;
    return window;
}

} // namespace

// Mode -2 with the shown column count. NoData is reported in words, cancel and 0 pass silently,
// and any other result is shown by its number.
void ExportToFile(RTPrn &prn, int shownColumns)
{
    const int result = prn.rtpPrintToFile(-2, QString(), 10, shownColumns);
    if (result == RTPrn::NoData)
        ShowMsg(QStringLiteral("无输出数据。"), MsgStyle::SystemModal);
    else if (result != 0 && result != RTPrn::Cancelled)
        ShowMsg(QString::number(result), MsgStyle::SystemModal);
}

// zd1 to zd19 are sized from the record's own texts: a text of 6 bytes gives text(16). zd20 to
// zd22 hold unit, user and date, and zd23 is added only for withZd23.
QString PrintVouchTableSql(const PrnVouchRec &rec, bool withZd23)
{
    QString sql = QStringLiteral("create table Print (");
    for (int i = 0; i < 19; ++i)
        sql += QStringLiteral("zd%1 text(%2),").arg(i + 1).arg(ByteLen(rec.zd[i]) + 10);
    sql += QStringLiteral("zd20 text(50),zd21 text(50),zd22 text(50)");
    return sql + (withZd23 ? QStringLiteral(",zd23 text(50))") : QStringLiteral(")"));
}

// Run at the end of PrintReport so that a following report starts from empty headings.
void ClearPrnCaption()
{
    PrnCaption &c = gPrnCaption;
    for (QString *field : {&c.Caption, &c.ItemName1, &c.ItemStr1, &c.ItemName2, &c.ItemStr2, &c.sDate, &c.Exch,
                           &c.str1, &c.str2, &c.str3, &c.strtop})
        field->clear();
    for (QString &field : c.unused)
        field.clear();
}

void ClearPrnVouchRec()
{
    for (QString &field : gPrnVouchRec.zd)
        field.clear();
    gPrnVouchRec.unused.clear();
}

// Does work only when the row's ititleres is 2; otherwise, as when no row exists, it returns 0
// without printing. PrintExport stages the heading table and writes the grid to a file.
// PrintPageSetup stores the chosen page settings. PrintPrint and PrintPreview stage the headings,
// set the control up from the row, and then print or preview. The result is the control's print
// result for PrintPrint and 0 for every other mode; database errors are shown as messages.
int PrintReport(QWidget *window, GridBase *grid, int tableNumber, long mode, int useSetupDialog, int unused)
{
    Q_UNUSED(unused)
    RTPrn &prn = *RTPrn::of(window);
    int result = 0;
    try {
        KdRecordsetPtr row = startPrint(prn, tableNumber);
        if (!row)
            return 0;
        if (row->Int(QStringLiteral("ititleres")) == 2) {
            if (mode == PrintExport) {
                gPrnCaption.strtop.clear();
                // The workbook opens with the title and conditions the printout has.
                stageReport();
                prn.strrtpTempBase = gSession.cTmpDBPath;
                prn.strrtpTitleTempTable = QStringLiteral("print");
                exportGrid(prn, grid);
            } else {
                // Page set-up, print and preview all need a printer name; export does not.
                if (prn.strrtpPrinterName().isEmpty()) {
                    ShowMsg(kNoPrinter, MsgStyle::Warning);
                    return 0;
                }
                if (mode == PrintPageSetup) {
                    if (!storePageSettings(window, prn, *row, true))
                        return 0;
                } else if (mode == PrintPrint || mode == PrintPreview) {
                    // strtop is read before staging, because its text selects the header grid,
                    // print type and row settings below; it is cleared after printing.
                    const QString top = gPrnCaption.strtop;
                    stageReport();
                    setUpFromRow(prn, *row);
                    prn.strrtpTitleTempTable = prn.strrtpTailTempTable = QStringLiteral("print");
                    prn.objrtpBodyGrid = grid;
                    // Example: 应收应付列标志 uses the window's Header grid, 应收应付行标志 switches to type 5
                    // with Header1, and 往来账簿打印 sets the body repeat range from 0 to the grid's
                    // fixed columns with Header1.
                    prn.objrtpHeader = top == QStringLiteral("应收应付列标志") ? windowGrid(window, "Header") : nullptr;
                    prn.lngrtpType = 1;
                    if (top == QStringLiteral("应收应付行标志")) {
                        prn.lngrtpType = 5;
                        prn.objrtpHeader = windowGrid(window, "Header1");
                    }
                    prn.brtpDelRowHeightIs0 = top == QStringLiteral("应收应付隐藏行标志");
                    if (top == QStringLiteral("往来账簿打印")) {
                        prn.lngrtpBodyRepeatBegin = 0;
                        prn.lngrtpBodyRepeatEnd = grid ? grid->FixedCols() : 0;
                        prn.objrtpHeader = windowGrid(window, "Header1");
                        prn.brtpDelRowHeightIs0 = true;
                    }
                    if (mode == PrintPrint) {
                        prn.brtpUseSetupDialog = useSetupDialog != 0;
                        result = prn.rtpPrinting();
                        // Only a print that returned 0 stores the page settings it ended with,
                        // taken without a dialog.
                        if (result == 0 && !storePageSettings(window, prn, *row, false))
                            return 0;
                    } else {
                        prn.rtpSetParent(previewParent(window));
                        prn.rtpPrintPreview();
                    }
                    // Cleared after print or preview so the marker does not steer the next report.
                    gPrnCaption.strtop.clear();
                }
            }
        }
    } catch (const KdError &error) {
        ShowMsg(error.description(), MsgStyle::Information);
    }
    ClearPrnCaption();
    return result;
}

// Does for documents what PrintReport does for reports, staging gPrnVouchRec into a Print table
// instead of the captions; export sends the grid without staging anything. It always returns 0,
// whatever the control answers.
int PrintVouch(QWidget *window, GridBase *grid, int tableNumber, long mode, int useSetupDialog)
{
    RTPrn &prn = *RTPrn::of(window);
    try {
        KdRecordsetPtr row = startPrint(prn, tableNumber);
        if (!row)
            return 0;
        if (row->Int(QStringLiteral("ititleres")) == 2) {
            if (mode == PrintExport) {
                exportGrid(prn, grid);
            } else if (prn.strrtpPrinterName().isEmpty()) {
                ShowMsg(kNoPrinter, MsgStyle::Warning);
                return 0;
            } else if (mode == PrintPageSetup) {
                if (!storePageSettings(window, prn, *row, true))
                    return 0;
            } else if (mode == PrintPrint || mode == PrintPreview) {
                // zd23 is added only for the window named FRMJSD, in any letter case, printing
                // table 33.
                const bool withZd23 = window && window->objectName().toUpper() == QLatin1String("FRMJSD")
                                      && tableNumber == 33;
                stageVouch(withZd23);
                setUpFromRow(prn, *row);
                // Without a template file the control lays the fields out itself.
                prn.strrtpTitleTempTable = prn.strrtpTailTempTable = QStringLiteral("Print");
                prn.objrtpBodyGrid = grid;
                prn.objrtpHeader = nullptr;
                // Type 1 when there is a body grid, type 3 when there is none.
                prn.lngrtpType = grid ? 1 : 3;
                prn.bFitPrintFlag = false;
                prn.brtpDelRowHeightIs0 = false;
                if (mode == PrintPrint) {
                    prn.brtpUseSetupDialog = useSetupDialog != 0;
                    prn.rtpPrinting();
                } else {
                    prn.rtpSetParent(previewParent(window));
                    prn.rtpPrintPreview();
                }
            }
        }
    } catch (const KdError &error) {
        ShowMsg(error.description(), MsgStyle::Information);
    }
    ClearPrnVouchRec();
    return 0;
}

// Only the left and right margins come from the row; top and bottom stay as the control has them.
// A missing row, or a Null left margin, leaves the control untouched.
void PrnMarginCls::MarginInit(QWidget *window, int tableNumber)
{
    KdRecordsetPtr row = templateRow(tableNumber);
    if (row->IsEOF() || row->IsNull(QStringLiteral("ileftmargin")))
        return;
    RTPrn &prn = *RTPrn::of(window);
    long left = 0, top = 0, right = 0, bottom = 0;
    prn.rtpGetMargin(left, top, right, bottom);
    prn.rtpSetMargin(row->Long(QStringLiteral("ileftmargin")), top, row->Long(QStringLiteral("irightmargin")), bottom);
}

// Stores the control's left and right margins into the row; top and bottom are read but not kept.
// Nothing happens without a row.
void PrnMarginCls::MarginSave(QWidget *window, int tableNumber)
{
    KdRecordsetPtr row = templateRow(tableNumber);
    if (row->IsEOF())
        return;
    long left = 0, top = 0, right = 0, bottom = 0;
    RTPrn::of(window)->rtpGetMargin(left, top, right, bottom);
    row->Edit();
    row->SetValue(QStringLiteral("ileftmargin"), qlonglong(left));
    row->SetValue(QStringLiteral("irightmargin"), qlonglong(right));
    row->Update();
}

// Example: with widths 50, 0 and 40 for columns 0 to 2, grid column 2 maps to control position 2,
// that is 2 + 1 minus one hidden column. A hidden column itself returns 0 without calling the
// control.
long PrnGrid(GridBase *grid, RTPrn &control, long column, const QString &text, long n, long m)
{
    if (grid->ColWidth(int(column)) == 0)
        return 0;
    // The control counts the shown columns from 1.
    long position = column + 1;
    for (int col = 0; col < column; ++col)
        position -= grid->ColWidth(col) == 0;
    return control.InitPrint(int(position), text, int(n), int(m));
}

bool PrepareGridExport(QWidget *window, GridBase *grid, const QList<QPair<int, int>> &kinds)
{
    QList<GridExportColumn> columns;
    for (const auto &k : kinds)
        columns.append({k.first, k.second, 0});
    return PrepareGridExportColumns(window, grid, columns);
}

bool PrepareGridExportColumns(QWidget *window, GridBase *grid, const QList<GridExportColumn> &columns)
{
    RTPrn &prn = *RTPrn::of(window);
    int shown = 0;
    for (int col = 0; col < grid->Cols(); ++col)
        shown += grid->ColWidth(col) != 0;
    // The first call passes the shown column count. The per-column calls follow only while every
    // result is 0, and the first non-zero result is shown by its number.
    long result = prn.InitPrint(-1, QString(), 10, shown);
    for (int i = 0; i < columns.size() && result == 0; ++i)
        result = PrnGrid(grid, prn, columns.at(i).column, QString(), columns.at(i).n, columns.at(i).m);
    if (result != 0)
        ShowMsg(QString::number(result), MsgStyle::SystemModal);
    return result == 0;
}

// Splits a source grid into groups of consecutive rows that have the same text in groupColumn.
// Each group is printed through the window's PrnSet, called by name with the print grid and a
// title. Before each group, the print grid is rebuilt with the source's columns, widths, font and
// heading rows. The title is `title` when given; otherwise it is the text in the column right of
// groupColumn on the group's last row.
void PrnByGroup(QWidget *window, KdGrid *source, KdGrid *print, long groupColumn, const QVariant &unused,
                const QString &title)
{
    Q_UNUSED(unused)
    const auto prepare = [&] {
        print->SetRows(0);
        print->SetCols(source->Cols());
        print->SetRows(2);
        print->SetFixedRows(source->FixedRows());
        print->SetFixedCols(source->FixedCols());
        print->setFont(source->font());
        for (int col = 0; col < source->Cols(); ++col) {
            print->SetColWidth(col, source->ColWidth(col));
            for (int row = 0; row < source->FixedRows(); ++row)
                print->SetTextMatrix(row, col, source->TextMatrix(row, col));
        }
        // The rows beyond the heading are filled one per source row.
        print->SetRows(source->FixedRows());
    };
    // invokeMethod looks PrnSet up by name at run time, so the window must offer an invokable
    // PrnSet(int, KdGrid *, QString); without one, nothing prints.
    const auto printGroup = [&](const QString &groupTitle) {
        QMetaObject::invokeMethod(window, "PrnSet", Q_ARG(int, 1), Q_ARG(KdGrid *, print), Q_ARG(QString, groupTitle));
    };
    prepare();
    QString previous;
    QString groupTitle;
    const int last = source->Rows() - 1;
    for (int row = source->FixedRows(); row <= last; ++row) {
        // Lets the interface repaint and handle input while long grids are copied.
        QCoreApplication::processEvents();
        const QString key = source->TextMatrix(row, int(groupColumn));
        // A group is printed when the key changes; the first row never triggers this, since
        // previous starts empty.
        if (key != previous && !previous.isEmpty()) {
            printGroup(groupTitle);
            prepare();
        }
        previous = key;
        groupTitle = title.isEmpty() ? source->TextMatrix(row, int(groupColumn) + 1) : title;
        const int target = print->Rows();
        print->SetRows(target + 1);
        for (int col = 0; col < source->Cols(); ++col)
            print->SetTextMatrix(target, col, source->CellText(row, col));
        // On the last row the final group is printed, unless its key is empty or contains 合计.
        if (row == last) {
            if (key.contains(QStringLiteral("合计")) || key.isEmpty())
                break;
            printGroup(groupTitle);
        }
    }
}

// Builds a temporary RTPrn only to ask for a printer name; an empty name is refused with a
// message.
bool CheckPrinter()
{
    // Without a printer the print control writes PDF files.
    if (RTPrn().strrtpPrinterName().isEmpty()) {
        ShowMsg(QStringLiteral("没有安装打印机，请安装打印机后再试一次!"), MsgStyle::Information);
        return false;
    }
    return true;
}
