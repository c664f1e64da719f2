/*
 * Lists, one row per document, the source documents behind one booked operation or voucher id on
 * one ledger side, and opens the chosen one. The query result fills a FlexGrid whose row 0 is the
 * caption row, while m_dwCodes keeps each row's counterparty code. A double-click or Enter calls
 * openRow, which hands the row to the opener registered through setDocumentOpener. ShowSource
 * builds the list and runs it modally only when it found documents.
 */
#include "platform/kdbizservice.h"

#include "kit/kddatabase.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"
#include "platform/modalseam.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// The opener is one function-local static shared by every instance; until setDocumentOpener is
// called it is empty and openRow does nothing.
KdBizService::DocumentOpener &opener()
{
    static KdBizService::DocumentOpener f;
    return f;
}

} // namespace

void KdBizService::setDocumentOpener(DocumentOpener f)
{
    opener() = std::move(f);
}

KdBizService::KdBizService(KdDatabase &db, const QString &side, const QString &id, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_side(side)
{
    setObjectName(QStringLiteral("KdBizService"));
    setWindowTitle(QStringLiteral("原始单据"));
    Grid = new FlexGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetSelectionMode(1);
    Grid->SetFixedCols(0);
    Grid->SetCols(4);
    Grid->SetFormatString(QStringLiteral("<单据类型|<单据号|<单据日期|<单位"));
    Grid->SetRows(1);
    for (int col = 0; col < 4; ++col)
        Grid->SetColWidth(col, col == 3 ? 2400 : 1300);
    // The documents of an operation (or of a voucher's operations): each
    // once, the document side of each row.
    for (KdReader r = db.Query(
             QStringLiteral("SELECT a.cVouchType AS cVouchType, MAX(t.cTypeName) AS cTypeName, a.cVouchID AS cVouchID,"
                            " MAX(a.dVouchDate) AS dVouchDate, a.cDwCode AS cDwCode FROM Ap_Detail a"
                            " LEFT JOIN Ap_VouchType t ON t.cTypeCode = a.cVouchType"
                            " WHERE a.cFlag = ? AND (a.cCancelNo = ? OR a.cPZID = ?) AND a.cVouchID IS NOT NULL"
                            " GROUP BY a.cVouchType, a.cVouchID, a.cDwCode ORDER BY MIN(a.Auto_ID)"),
             {side, id, id});
         r.Next();) {
        const QString type = r.Text(QStringLiteral("cVouchType"));
        const QString name = r.Text(QStringLiteral("cTypeName"));
        // The first cell joins the type code and its name with two spaces; openRow takes back the
        // text up to the first space as the type code.
        Grid->AddItem(QStringList{type + QStringLiteral("  ") + name, r.Text(QStringLiteral("cVouchID")),
                                  r.Date(QStringLiteral("dVouchDate")).toString(QStringLiteral("yyyy-MM-dd")),
                                  r.Text(QStringLiteral("cDwCode"))}
                          .join(QLatin1Char('\t')));
        // Grid row r pairs with m_dwCodes[r - 1], since grid row 0 holds the captions.
        m_dwCodes << r.Text(QStringLiteral("cDwCode"));
    }
    if (Grid->Rows() > 1)
        Grid->SetRow(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Grid);
    resize(Twips::toPixels(7000, this), Twips::toPixels(3600, this));
    connect(Grid, &FlexGrid::DblClick, this, [this](int row, int) { openRow(row); });
    Grid->installEventFilter(this);
}

int KdBizService::documentCount() const
{
    // Row 0 holds the column captions, so one row means no documents.
    return Grid->Rows() - 1;
}

void KdBizService::openRow(int row)
{
    // The caption row, a row out of range and a missing opener are all ignored.
    if (row < 1 || row >= Grid->Rows() || !opener())
        return;
    const QString type = Grid->TextMatrix(row, 0).section(QLatin1Char(' '), 0, 0);
    opener()(this, m_side, type, Grid->TextMatrix(row, 1), m_dwCodes.value(row - 1));
}

bool KdBizService::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter opens the current row; returning true keeps the grid from also handling the key.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openRow(Grid->Row());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void KdBizService::ShowSource(QWidget *parent, KdDatabase &db, const QString &side, const QString &id, int &n)
{
    KdBizService list(db, side, id, parent);
    // The dialog lives on the stack, and execDialog blocks until it is closed; with no documents
    // nothing is shown and n is 1.
    n = list.documentCount() > 0 ? 0 : 1;
    if (n == 0)
        ModalSeam::execDialog(&list);
}
