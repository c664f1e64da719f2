/*
 * Lays out the print grid and its two-level header for the printed ledger books, and sets up the
 * print control's paper, orientation and margins. Each Init function gets a LedgerBook::Layout and
 * hands it to applyLayout, which sizes the header and grid from the stored ledger style.
 * SetBookFormat either goes through SetPrnTemplate, which uses the stored print setting of a
 * template name, or, for pre-printed stationery, reads the GL_mybooktype row of the book's format
 * number. Both paths then show the page set-up dialog. They store what the user chose only when
 * confirmedSetup accepts the dialog's result.
 */
#include "reportsui/bookformat.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdrecordset.h"
#include "kit/zzledger.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/headerctl.h"
#include "platform/controls/rtprn.h"
#include "reports/ledgerbook.h"

#include <cmath>

namespace {

// A size of zero or below falls back to 9 points, and bold is always cleared, whatever the stored
// face carries.
QFont styleFont(const QString &face, int size)
{
    QFont font(face);
    font.setPointSize(size > 0 ? size : 9);
    font.setBold(false);
    return font;
}

// Grid and header take the layout; the header's extra columns stay hidden.
void applyLayout(FlexGrid *grid, HeaderCtl *header, const LedgerBook::Layout &l, int headerCols, int fixedCols)
{
    // The ledger style is read from the session database on every call, so a changed style shows
    // on the next layout.
    EngineContext ctx = SessionEngineContext();
    const ZzLedgerStyle style = ZzLedger::ReadLedgerStyle(ctx.db);
    const int cols = int(l.widths.size());
    header->SetColumns(headerCols);
    header->SetBands(int(l.bands.size()));
    header->SetHeaderHeight(style.iHeadHeight);
    header->SetHeadFont(styleFont(style.cHeadFont, style.iHeadFontSize));
    header->setFont(styleFont(style.cHeadFont, style.iHeadFontSize));
    // The grid is emptied, given the layout's column count, then given one row, whose height is
    // set from the style at the end.
    grid->SetRows(0);
    grid->SetCols(cols);
    grid->SetRows(1);
    grid->SetFixedRows(0);
    grid->SetFixedCols(fixedCols);
    grid->setFont(styleFont(style.cBodyFont, style.iBodyFontSize));
    for (int b = 0; b < l.bands.size(); ++b)
        header->SetBand(b, l.bands.at(b).first, l.bands.at(b).last, l.bands.at(b).caption);
    // The header gets `headerCols` columns; past the layout's size, value() gives an empty caption
    // and width 0, which is how InitDlzPrnGrid's two extra columns stay hidden.
    for (int col = 0; col < headerCols; ++col) {
        header->SetColCaption(col, l.captions.value(col));
        header->SetColWidth(col, l.widths.value(col));
    }
    // Grid widths come from the header so that body and heading columns line up; a column with no
    // alignment in the layout gets 1.
    for (int col = 0; col < cols; ++col) {
        grid->SetColWidth(col, header->ColWidth(col));
        grid->SetColAlignment(col, l.alignments.value(col, 1));
    }
    grid->SetRowHeight(0, style.iRowHeight);
}

// -1 is refused, and the part below 65536 must be under 1000; for example, 65545 leaves 9 and
// passes.
bool confirmedSetup(int result) { return result != -1 && result % 65536 < 1000; }

// The print control's page set-up dialog; its result as the control gives it.
int pageSetup(RTPrn *prn)
{
    // Width and height are passed by reference and start at 1.
    long width = 1, height = 1;
    return prn->rtpPageSetup(width, height, QString());
}

void setPaper(RTPrn *prn, long width, long height)
{
    // A user-sized paper needs both dimensions; the control takes them only with RTPrn::UserPaper.
    prn->lngrtpPaperSize = RTPrn::UserPaper;
    prn->lngrtpPaperWidth = width;
    prn->lngrtpPaperHeight = height;
}

} // namespace

// A `cusorSup` of 0 passes true to LedgerBook; the header has as many columns as the layout, and
// the first 7 grid columns are fixed.
void InitZbPrnGrid(int cusorSup, FlexGrid *grid, HeaderCtl *header, const QString &format)
{
    EngineContext ctx = SessionEngineContext();
    const LedgerBook::Layout l =
        LedgerBook::InitZbPrnGrid(ZzLedger::ReadBookOptions(ctx.db), cusorSup == 0, ctx.values().iYear, format);
    applyLayout(grid, header, l, int(l.widths.size()), 7);
}

void InitZbPrnGrid2(FlexGrid *grid, HeaderCtl *header, const QString &format)
{
    EngineContext ctx = SessionEngineContext();
    // The receivables or payables side comes from the session context.
    const LedgerBook::Layout l = LedgerBook::InitZbPrnGrid2(ctx.isReceivables(), ctx.values().iYear, format);
    applyLayout(grid, header, l, int(l.widths.size()), 7);
}

void InitDlzPrnGrid(FlexGrid *grid, HeaderCtl *header, const QStringList &columnCaptions)
{
    const LedgerBook::Layout l = LedgerBook::InitDlzPrnGrid(columnCaptions);
    // The header gets two more columns than the layout, and 3 grid columns are fixed.
    applyLayout(grid, header, l, int(l.widths.size()) + 2, 3);
}

void SetBookFormat(RTPrn *prn, const QString &kind, const QString &format, bool stationery)
{
    // Without stationery, the template name comes from the book kind and the output format.
    if (!stationery) {
        SetPrnTemplate(LedgerBook::BookTemplateName(kind, format), prn);
        return;
    }
    EngineContext ctx = SessionEngineContext();
    const int number = LedgerBook::BookFormatNumber(kind, format);
    // Only the row with ifield_id 0 of the book's format number holds the page; with no such row
    // nothing changes and no dialog appears.
    KdRecordsetPtr row =
        ctx.db.OpenTable(QStringLiteral("GL_mybooktype"), QStringLiteral("itable_id = ? AND ifield_id = 0"), {number});
    if (row->IsEOF())
        return;
    // The current margins are read first so that right and bottom keep their values; only left and
    // top come from the row.
    long left = 0, top = 0, right = 0, bottom = 0;
    prn->rtpGetMargin(left, top, right, bottom);
    left = row->Long(QStringLiteral("itable_left"));
    top = row->Long(QStringLiteral("itable_top"));
    prn->TableLine = row->Long(QStringLiteral("itable_line"));
    const QString fields = row->Text(QStringLiteral("cfield_name")).trimmed();
    // The first of the numbers in cfield_name is the paper size; a second value of 1 gives
    // orientation 1, and anything else gives 0.
    const QList<long> page = LedgerBook::SplitNumList(2, fields);
    prn->rtpSetMargin(left, top, right, bottom);
    // The paper before is kept so that a user paper without a usable size can fall back to it.
    const long paperBefore = prn->lngrtpPaperSize;
    prn->lngrtpPaperSize = page.at(0);
    prn->lngrtpPaperOrient = page.at(1) == 1 ? 1 : 0;
    if (prn->lngrtpPaperSize == RTPrn::UserPaper) {
        const QString option = ZzLedger::GetOption(ctx.db, QStringLiteral("GL"), QStringLiteral("sTDBM"));
        // A stationery kind of 1 takes a fixed 3830 by 2930 paper; any other kind reads width and
        // height from the fourth and third of four numbers.
        if (LedgerBook::GetStationeryKind(option) == 1) {
            setPaper(prn, 3830, 2930);
        } else {
            const QList<long> size = LedgerBook::SplitNumList(4, fields);
            // A custom paper needs its size: without one the paper stays.
            if (size.at(3) > 0 && size.at(2) > 0)
                setPaper(prn, size.at(3), size.at(2));
            else
                prn->lngrtpPaperSize = paperBefore;
        }
    }
    // The offsets the user confirms are kept; a cancelled set-up keeps none.
    if (!confirmedSetup(pageSetup(prn)))
        return;
    // The margins are read again after the dialog; only left and top are written back to the row.
    prn->rtpGetMargin(left, top, right, bottom);
    try {
        row->Edit();
        row->SetValue(QStringLiteral("itable_left"), qlonglong(left));
        row->SetValue(QStringLiteral("itable_top"), qlonglong(top));
        row->Update();
    } catch (const KdError &error) {
        ShowMsg(QStringLiteral("账页套打位置保存失败：") + error.description(), MsgStyle::Warning);
    }
}

void SetPrnTemplate(const QString &templateName, RTPrn *prn)
{
    EngineContext ctx = SessionEngineContext();
    // The stored list is read as paper, the landscape text, then left, top, right and bottom
    // margins.
    const QStringList stored = ZzLedger::GetPrnSet(ctx.db, templateName);
    bool paperOk = false;
    const long paper = stored.at(0).trimmed().toLong(&paperOk);
    const QString landscape = stored.at(1).trimmed();
    // Only a whole setting applies: paper, orientation and margins.
    if (paperOk && (landscape == QLatin1String("True") || landscape == QLatin1String("False"))) {
        // A blank left-margin entry leaves all four margins as the control has them.
        if (!stored.at(2).trimmed().isEmpty())
            prn->rtpSetMargin(stored.at(2).toLong(), stored.at(3).toLong(), stored.at(4).toLong(), stored.at(5).toLong());
        prn->lngrtpPaperOrient = landscape == QLatin1String("True") ? 1 : 0;
        prn->lngrtpPaperSize = paper;
    }
    // The dialog is shown whether or not a stored setting was applied.
    const int result = pageSetup(prn);
    if (!confirmedSetup(result))
        return;
    long left = 0, top = 0, right = 0, bottom = 0;
    prn->rtpGetMargin(left, top, right, bottom);
    // The result carries orientation in its multiples of 65536 and paper below that; 65545 gives
    // "True" and paper 9, while 9 gives "False" and paper 9.
    const bool isLandscape = std::lround(double(result) / 65536) == 1;
    ZzLedger::SavePrnSet(ctx.db, templateName,
                         {QString::number(result % 65536), isLandscape ? QStringLiteral("True") : QStringLiteral("False"),
                          QString::number(left), QString::number(top), QString::number(right), QString::number(bottom)});
}
