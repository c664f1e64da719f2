/*
 * Non-modal list of the documents behind one settlement number. open reuses a visible window or
 * creates one that deletes itself on close. The first show fills the grid once through LoadXjList.
 * A double-click opens the row's document through ShowVouchDocument. Database failures in the load
 * and in the double-click go through RunGuarded, so they show a message instead of closing the
 * window.
 */
#include "queriesui/frmxjlist.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "documents/xjlist.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"
#include "queriesui/documentviewer.h"
#include "queriesui/guarded.h"

#include <QApplication>
#include <QVBoxLayout>

FrmXjList::FrmXjList(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmXjList"));
    setWindowTitle(QStringLiteral("单据列表"));
    setAttribute(Qt::WA_DeleteOnClose);
    Grid = new FlexGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetSelectionMode(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Twips::toPixels(120, this), Twips::toPixels(120, this), Twips::toPixels(90, this),
                               Twips::toPixels(120, this));
    layout->addWidget(Grid);
    setFixedSize(Twips::toPixels(5865, this), Twips::toPixels(3195, this));
    // Passes only the row; ShowRowDocument rejects the header row and out-of-range rows.
    connect(Grid, &FlexGrid::DblClick, this, [this](int row, int) { RunGuarded([this, row] { ShowRowDocument(row); }); });
}

FrmXjList *FrmXjList::open(const QString &cancelNo, QWidget *parent)
{
    // Only a visible FrmXjList is reused. It gets the new cCancelNo but is not reloaded, because
    // m_loaded is already true, so it keeps its earlier rows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *list = qobject_cast<FrmXjList *>(w); list && list->isVisible()) {
            list->cCancelNo = cancelNo;
            list->raise();
            list->activateWindow();
            return list;
        }
    auto *list = new FrmXjList(parent);
    list->cCancelNo = cancelNo;
    list->show();
    return list;
}

void FrmXjList::showEvent(QShowEvent *event)
{
    // Loads before the base handler runs, and only on the first show.
    if (!m_loaded)
        LoadXjList();
    QDialog::showEvent(event);
}

void FrmXjList::LoadXjList()
{
    // Set first, so a later show never reloads, even if the query below fails.
    m_loaded = true;
    const bool ar = gSession.cFlag == QLatin1String("AR");
    Grid->SetFixedCols(0);
    Grid->SetFixedRows(1);
    Grid->SetRows(1);
    Grid->SetCols(5);
    const QString headings[] = {QStringLiteral("单据类型"), QStringLiteral("单据号"),
                                ar ? QStringLiteral("客户") : QStringLiteral("供应商"), QStringLiteral("部门"),
                                QStringLiteral("业务员")};
    const int widths[] = {1000, 1000, 1200, 1200, 1200};
    for (int col = 0; col < 5; ++col) {
        Grid->SetTextArray(col, headings[col]);
        Grid->SetColWidth(col, widths[col]);
        Grid->SetColAlignment(col, 1);
        Grid->SetFixedAlignment(col, 4);
    }
    // Redraw is off while rows are added. If RunGuarded catches a failure, the grid keeps only its
    // heading row and redraw is still turned back on.
    Grid->SetRedraw(false);
    RunGuarded([this] {
        EngineContext ctx = SessionEngineContext();
        // Each row is added as tab-separated text in the same column order as the headings.
        for (const XjListRow &row : ::LoadXjList(ctx, cCancelNo))
            Grid->AddItem(QStringList{row.cVT, row.cVId, row.cDWName, row.cDepName, row.cPersonName}.join(QLatin1Char('\t')));
    });
    Grid->SetRedraw(true);
}

void FrmXjList::ShowRowDocument(int row)
{
    // Row 0 is the fixed heading row.
    if (row <= 0 || row >= Grid->Rows())
        return;
    EngineContext ctx = SessionEngineContext();
    const QString type = GetVouchTypeName(ctx, Grid->TextMatrix(row, 0), 1);
    // A document the viewer cannot show gets a warning instead.
    if (!ShowVouchDocument(this, ctx, gSession.cFlag, type, Grid->TextMatrix(row, 1), QString()))
        ShowMsg(QStringLiteral("未找到符合条件的原始单据！"), MsgStyle::Warning);
}
