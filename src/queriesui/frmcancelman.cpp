/*
 * Lists the rows from LoadCancelManRepair in a five-column grid and lets the write-off person
 * column be edited through one combo box floated over the cell. EditPerson places the combo, and
 * takeCombo copies its text back and hides it. m_editRow ties the two together and is -1 when no
 * cell is being edited. On close, SaveChanges compares each grid row with the loaded row at the
 * same index and writes only those whose trimmed person differs. Any rows that SaveCancelManRepair
 * hands back are listed to the user as not saved.
 */
#include "queriesui/frmcancelman.h"

#include "commonui/combos.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "platform/controls/flexgrid.h"
#include "platform/modalseam.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Grid column of the write-off person; the double-click handler, the combo and the save comparison
// all use it.
constexpr int kPersonCol = 2;

} // namespace

FrmCanCelMan::FrmCanCelMan(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmCanCelMan"));
    setWindowTitle(QStringLiteral("请添加审核人"));
    MGrid1 = new FlexGrid(this);
    MGrid1->setObjectName(QStringLiteral("MGrid1"));
    MGrid1->SetSelectionMode(0);
    // The combo is a child of the grid's viewport, so the rectangle from cellRect can serve
    // directly as its geometry.
    CmbHX = new QComboBox(MGrid1->viewport());
    CmbHX->setObjectName(QStringLiteral("CmbHX"));
    CmbHX->setEditable(true);
    CmbHX->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MGrid1);
    resize(640, 360);
    connect(MGrid1, &FlexGrid::DblClick, this, [this](int row, int col) {
        if (col == kPersonCol)
            EditPerson(row);
    });
    // Leaving the cell commits the combo text, so moving away does not lose a typed name.
    connect(MGrid1, &FlexGrid::LeaveCell, this, &FrmCanCelMan::takeCombo);
    // Picking a list entry writes it at once; a typed name reaches the grid only through
    // takeCombo.
    connect(CmbHX, &QComboBox::activated, this, [this] {
        if (m_editRow > 0)
            MGrid1->SetTextMatrix(m_editRow, kPersonCol, CmbHX->currentText());
    });
}

bool FrmCanCelMan::Form_Load()
{
    EngineContext ctx = SessionEngineContext();
    RsBcM = LoadCancelManRepair(ctx);
    MGrid1->SetRows(1);
    MGrid1->SetFixedRows(1);
    MGrid1->SetCols(5);
    MGrid1->SetFixedCols(0);
    const char *headings[] = {"单据类型", "结算单号", "核销人", "结算金额", "余额"};
    for (int col = 0; col < 5; ++col) {
        MGrid1->SetTextMatrix(0, col, QString::fromUtf8(headings[col]));
        MGrid1->SetFixedAlignment(col, 4);
        // The three text columns share one alignment and the two amount columns another.
        MGrid1->SetColAlignment(col, col < 3 ? 4 : 7);
    }
    MGrid1->SetColWidth(0, 1200);
    MGrid1->SetColWidth(1, 1500);
    MGrid1->SetColWidth(2, 1200);
    MGrid1->SetColWidth(3, 1400);
    MGrid1->SetColWidth(4, 1400);
    // Grid row i + 1 holds RsBcM[i], because row 0 is the heading; SaveChanges relies on this
    // order.
    for (const CancelManRow &row : RsBcM)
        MGrid1->AddItem(QStringList{row.cTypeName, row.cVouchID, row.cCancelMan, row.iAmount.toGroupedString(2),
                                    row.iRAmount.toGroupedString(2)}
                            .join(QLatin1Char('\t')));
    CmbHX->clear();
    FillUserList(CmbHX);
    // No entry is preselected; EditPerson later sets the text from the cell.
    CmbHX->setCurrentIndex(-1);
    CmbHX->hide();
    // An empty list tells the caller there is nothing to edit.
    return !RsBcM.isEmpty();
}

int FrmCanCelMan::Show()
{
    return ModalSeam::execDialog(this);
}

void FrmCanCelMan::EditPerson(int row)
{
    // Row 0 is the heading and rows past the end do not exist, so both are ignored.
    if (row <= 0 || row >= MGrid1->Rows())
        return;
    // A cell still being edited is committed first, since one combo serves every row.
    takeCombo();
    m_editRow = row;
    MGrid1->SetRow(row);
    MGrid1->SetCol(kPersonCol);
    const QRect cell = MGrid1->cellRect(row, kPersonCol);
    // The width is at least 100 so a narrow column still gives a usable box.
    CmbHX->setGeometry(cell.left(), cell.top(), std::max(cell.width(), 100), CmbHX->sizeHint().height());
    CmbHX->setEditText(MGrid1->TextMatrix(row, kPersonCol));
    CmbHX->show();
    CmbHX->setFocus();
}

void FrmCanCelMan::takeCombo()
{
    if (CmbHX->isHidden() || m_editRow <= 0)
        return;
    MGrid1->SetTextMatrix(m_editRow, kPersonCol, CmbHX->currentText().trimmed());
    CmbHX->hide();
    m_editRow = -1;
}

bool FrmCanCelMan::SaveChanges()
{
    takeCombo();
    QList<CancelManRow> changed;
    for (int i = 0; i < RsBcM.size(); ++i) {
        // Both sides are trimmed, so adding or removing spaces alone does not count as a change.
        const QString person = MGrid1->TextMatrix(i + 1, kPersonCol).trimmed();
        if (person != RsBcM.at(i).cCancelMan.trimmed()) {
            CancelManRow row = RsBcM.at(i);
            row.cCancelMan = person;
            changed << row;
        }
    }
    // Nothing changed: no database call, and the close goes ahead.
    if (changed.isEmpty())
        return true;
    QList<CancelManRow> kept;
    try {
        EngineContext ctx = SessionEngineContext();
        kept = SaveCancelManRepair(ctx, changed);
    } catch (const KdError &e) {
        ShowMsg(QStringLiteral("核销人未能保存：") + e.description(), MsgStyle::Warning);
        return false;
    }
    // Rows handed back by the save are reported: an empty person shows as deleted, otherwise the
    // person now stored is shown.
    if (!kept.isEmpty()) {
        QStringList lines{QStringLiteral("以下单据的核销人已被其他人填写或单据已被删除，未保存：")};
        for (const CancelManRow &row : std::as_const(kept))
            lines << row.cTypeName + QLatin1Char(' ') + row.cVouchID + QStringLiteral("：")
                         + (row.cCancelMan.isEmpty() ? QStringLiteral("已删除") : row.cCancelMan);
        ShowMsg(lines.join(QLatin1Char('\n')), MsgStyle::Information);
    }
    return true;
}

void FrmCanCelMan::closeEvent(QCloseEvent *event)
{
    // The close is accepted even when saving failed; the failure has already been shown to the
    // user.
    SaveChanges();
    event->accept();
}
