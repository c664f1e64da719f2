/*
 * Builds the settlement query's conditions, keeps the three write-off boxes in step with m_boxes,
 * and on confirmation checks the fields, begins the query task and hands a filter to the shared
 * result list. The common fields are built into m_f; conditions() reads them back with the boxes
 * and the settlement-method code, and CmdQR_Click turns that into a SettlementQueryFilter. The
 * repair button runs under its own task, begun and ended around the repair window.
 */
#include "queriesui/frmfindjsd.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "queriesui/frmcancelman.h"
#include "queriesui/frmfindlist.h"
#include "queriesui/guarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

FrmFindJSD::FrmFindJSD(QWidget *parent)
    : QueryDialog(QStringLiteral("FrmFindJSD"), QStringLiteral("结算单查询"), parent)
{
    const bool ar = gSession.cFlag == QLatin1String("AR");
    // The returned point places the settlement-method field: y is its row and x its column, so its
    // label goes one column to the left.
    const QPoint style = buildCommonFields(m_f, QStringLiteral("3"), QStringLiteral("RP"), QStringLiteral("核销人"),
                                           OwnField::BelowCounterparty);
    addLabel(style.y(), style.x() - 1, QStringLiteral("结算方式"));
    EdtFK = addEdit(style.y(), style.x(), QStringLiteral("EdtFK"));
    addRefButton(EdtFK, QStringLiteral("CmdFK"), 16);
    ChkShH = addCheck(8, 1, QStringLiteral("ChkShH"), QStringLiteral("已 核 销"));
    ChkWshh = addCheck(8, 2, QStringLiteral("ChkWshh"), QStringLiteral("未 核 销"));
    ChkYSH = addCheck(8, 3, QStringLiteral("ChkYSH"), ar ? QStringLiteral("是预收款") : QStringLiteral("是预付款"));
    // Both states start ticked, so an untouched dialog asks for written-off and open settlements
    // alike.
    ChkShH->setChecked(true);
    ChkWshh->setChecked(true);
    connect(ChkShH, &QCheckBox::clicked, this, [this](bool on) { boxClicked(WriteOffBoxes::WrittenOff, on); });
    connect(ChkWshh, &QCheckBox::clicked, this, [this](bool on) { boxClicked(WriteOffBoxes::Open, on); });
    connect(ChkYSH, &QCheckBox::clicked, this, [this](bool on) { boxClicked(WriteOffBoxes::Prepay, on); });
    // Made before OK and Cancel, which it stands before: Tab takes it first.
    CmdRepair = new QPushButton(QStringLiteral("补录核销人"), this);
    CmdRepair->setObjectName(QStringLiteral("CmdRepair"));
    CmdRepair->setAutoDefault(false);
    addOkCancel(QStringLiteral("CmdQR"), QStringLiteral("CmdQX"), QStringLiteral("确 认"), QStringLiteral("取 消"));
    // Relies on addOkCancel having added its button row as the layout's last item, a QHBoxLayout;
    // index 0 puts the repair button to the left of OK.
    static_cast<QHBoxLayout *>(layout()->itemAt(layout()->count() - 1)->layout())->insertWidget(0, CmdRepair);
    connect(CmdRepair, &QPushButton::clicked, this, [this] { RunGuarded([this] { CmdRepair_Click(); }); });
    connect(m_ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { CmdQR_Click(); }); });
    setEnterCycle({m_f.Combtype, m_f.CombExch, m_f.EdtDj1, m_f.EdtDj2, m_f.EdtJe1, m_f.EdtJe2, m_f.EdtYe1, m_f.EdtYe2,
                   m_f.EdtDate1, m_f.EdtDate2, m_f.EdtDW, m_f.EdtBM, EdtFK, m_f.EdtYWY, m_f.EdtCZY, m_f.EdtSHR, ChkShH,
                   ChkYSH});
    // Tab also stops at 未 核 销, which Enter passes over.
    setTabOrder(ChkShH, ChkWshh);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// m_boxes decides the outcome of a click, and all three boxes are then set from it, so a change it
// refuses is undone on screen.
void FrmFindJSD::boxClicked(WriteOffBoxes::Box box, bool ticked)
{
    m_boxes.toggle(box, ticked);
    ChkShH->setChecked(m_boxes.writtenOff);
    ChkWshh->setChecked(m_boxes.open);
    ChkYSH->setChecked(m_boxes.prepay);
}

SettlementConditions FrmFindJSD::conditions() const
{
    SettlementConditions c;
    readCommonFields(m_f, c);
    c.writtenOff = ChkShH->isChecked();
    c.open = ChkWshh->isChecked();
    c.prepay = ChkYSH->isChecked();
    c.cSSCode = EdtFK->text();
    return c;
}

bool FrmFindJSD::CmdQR_Click()
{
    m_ok->setEnabled(false);
    EngineContext ctx = SessionEngineContext();
    // The checks run in this order; the first failure stops the confirmation before any task is
    // begun or the list is touched.
    if (!checkCommonFields(m_f)
        || !checkCode(EdtFK, [&](const QString &t) { return GetSSName(ctx, t, 1); }, QStringLiteral("结算方式非法！"))
        || !beginQueryTask(QStringLiteral("060103")))
        return false;
    const QueryFilter filter = SettlementQueryFilter(conditions());
    const QString exch = listEntry(m_f.CombExch);
    hide();
    // Index 2 tells the list which condition dialog its find button reopens and which task it ends
    // on close; an empty currency choice falls back to the local currency name.
    FrmFindList::ShowQuery(2, QStringLiteral("结算单查询"), QueryViewName(QueryKind::Settlements, ctx.isReceivables()),
                           filter, exch.isEmpty() ? gSession.cLocalExchName : exch);
    accept();
    return true;
}

void FrmFindJSD::CmdRepair_Click()
{
    const QString task = gSession.cFlag + QStringLiteral("050201");
    if (!TaskBegin(task))
        return;
    RunGuarded([this] {
        FrmCanCelMan repair(this);
        if (repair.Form_Load())
            repair.Show();
        else
            ShowMsg(QStringLiteral("没有需要补录核销人的结算单。"), MsgStyle::Information);
    });
    // Runs after the guarded body, so the task ends whether the repair window opened or the
    // message was shown.
    TaskEnd(task);
}
