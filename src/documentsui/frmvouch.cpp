#include "documentsui/frmvouch.h"
#include "documentsui/listprint.h"

#include "common/archivelookups.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "documentsui/frmvouchtj.h"
#include "host/windowregistry.h"
#include "platform/controls/flexgrid.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kTotal = QStringLiteral("合计");

struct Button
{
    const char *key;
    const char *caption;
    const char *tip;
    const char *separatorAfter;
};

const Button kButtons[] = {
    {"PrintSet", "", "设置", nullptr},
    {"Print", "打印", "打印", nullptr},
    {"Preview", "预览", "打印预览", nullptr},
    {"Output", "输出", "输出", "S1"},
    {"Add", "增加", "增加", nullptr},
    {"Delete", "删除", "删除", "S2"},
    {"Filter", "过滤", "过滤", nullptr},
    {"Locate", "定位", "定位", nullptr},
    {"Vouch", "单据", "单据", nullptr},
    {"Refresh", "刷新", "刷新", "S3"},
    {"SelectAll", "全选", "全选", nullptr},
    {"CancelAll", "全消", "全消", nullptr},
    {"Sign", "审核", "审核", nullptr},
    {"CancelSign", "弃审", "弃审", "S4"},
    {"Help", "帮助", "帮助", nullptr},
    {"Quit", "退出", "退出", nullptr},
};

bool receivables()
{
    return gSession.cFlag == QLatin1String("AR");
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// A cell amount; an empty or unreadable cell counts as nothing.
Money cellAmount(const QString &text)
{
    bool ok = false;
    const Money amount = ListAmountValue(text, &ok);
    return ok ? amount : Money();
}

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

frmVouch::frmVouch(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmVouch"));
    setWindowTitle(QStringLiteral("单据处理"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContextID", receivables() ? 34002001 : 35002001);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Toolbar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Toolbar1, &QWidget::customContextMenuRequested, this, &frmVouch::popupToolbarMenu);
    for (const Button &b : kButtons) {
        const QString key = QLatin1String(b.key);
        QAction *action = Toolbar1->addAction(QString());
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, [this, key] { command(key); });
        if (b.separatorAfter)
            Toolbar1->addSeparator()->setObjectName(QLatin1String(b.separatorAfter));
    }
    TBReDraw();

    Label1 = new QLabel(QStringLiteral("单据明细表"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont title = Label1->font();
    title.setPointSizeF(title.pointSizeF() * 1.6);
    title.setBold(true);
    Label1->setFont(title);
    Label1->setAlignment(Qt::AlignCenter);
    lblNum = new QLabel(QStringLiteral("张数"), this);
    lblNum->setObjectName(QStringLiteral("lblNum"));
    txtNum = new QLineEdit(this);
    txtNum->setObjectName(QStringLiteral("txtNum"));
    txtNum->setReadOnly(true);
    txtNum->setFocusPolicy(Qt::NoFocus);
    txtNum->setMaximumWidth(90);

    Grid = new FlexGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    setupGrid();
    connect(Grid, &FlexGrid::DblClick, this, &frmVouch::gridDoubleClicked);
    connect(Grid, &FlexGrid::EnterCell, this, &frmVouch::RefreshButtons);

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(lblNum);
    countRow->addWidget(txtNum);
    countRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Toolbar1);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(6, 4, 6, 6);
    body->addWidget(Label1);
    body->addLayout(countRow);
    body->addWidget(Grid, 1);
    layout->addLayout(body, 1);
    resize(1000, 600);
    RefreshButtons();
}

frmVouch::~frmVouch()
{
    if (!m_taskEnded)
        TaskEnd(gSession.cFlag + QStringLiteral("0501"));
}

frmVouch *frmVouch::openList()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *list = qobject_cast<frmVouch *>(w);
        if (list && list->isVisible())
            return list;
    }
    return nullptr;
}

frmVouch *frmVouch::create(QWidget *parent)
{
    return new frmVouch(parent);
}

bool frmVouch::hasDateColumn() const
{
    return !receivables() && gSession.bPUStarted;
}

void frmVouch::setupGrid()
{
    // Widths in twips; the auditor and number columns fit a four-character
    // name and a ten-digit number.
    static const struct
    {
        const char *heading;
        int width;
        int align;   // 1 left, 4 centre, 7 right
    } columns[] = {{"选择标志", 1000, 4}, {"审核人", 1100, 1},   {"单据类型", 1600, 1}, {"单据编号", 1500, 1},
                   {"单据日期", 1200, 1}, {"供应商", 2000, 1},  {"币种", 800, 1},      {"原币金额", 1600, 7},
                   {"本币金额", 1600, 7}, {"原币余额", 1600, 7}, {"本币余额", 1600, 7}, {"部门", 1600, 1},
                   {"业务员", 800, 1},    {"报销日期", 1200, 1}};
    const int count = hasDateColumn() ? 14 : 13;
    Grid->SetRows(1);
    Grid->SetCols(count);
    Grid->SetFixedRows(1);
    Grid->SetFixedCols(3);
    Grid->SetSelectionMode(1);
    Grid->SetHighLight(1);
    Grid->SetFocusRect(0);
    Grid->SetAllowUserResizing(1);
    Grid->SetBackColorFixed(palette().color(QPalette::Window));
    for (int col = 0; col < count; ++col) {
        QString heading = QString::fromUtf8(columns[col].heading);
        if (col == ColDwName && receivables())
            heading = QStringLiteral("客户");
        Grid->SetTextMatrix(0, col, heading);
        Grid->SetColWidth(col, columns[col].width);
        Grid->SetColAlignment(col, columns[col].align);
        // The fixed columns' alignment also holds for their cells, which read from the left.
        Grid->SetFixedAlignment(col, col == ColAuditor || col == ColTypeName ? 1 : 4);
    }
}

void frmVouch::TBReDraw()
{
    for (const Button &b : kButtons) {
        QAction *action = button(QLatin1String(b.key));
        action->setText(QString::fromUtf8(b.caption));
        action->setToolTip(QString::fromUtf8(b.tip));
    }
    // A button without caption still needs something to click.
    button(QStringLiteral("PrintSet"))->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
}

QAction *frmVouch::button(const QString &key) const
{
    return Toolbar1->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

bool frmVouch::isDocumentRow(int row) const
{
    return row >= Grid->FixedRows() && row <= lastDocumentRow();
}

int frmVouch::lastDocumentRow() const
{
    // The totals row is the last one whenever a document is listed.
    int last = Grid->Rows() - 1;
    if (last >= Grid->FixedRows() && Grid->TextMatrix(last, ColAuditor) == kTotal)
        --last;
    return last;
}

void frmVouch::LoadVData()
{
    Grid->SetRows(Grid->FixedRows());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    {
        WaitCursor wait;
        EngineContext ctx = SessionEngineContext();
        QList<VouchListRow> rows;
        try {
            rows = Ap_Proc_Vouch(ctx, filter);
        } catch (const KdError &e) {
            ShowMsg(e.description(), MsgStyle::Stop);
        }
        const bool withDate = Grid->Cols() == 14;
        Grid->SetRedraw(false);
        for (const VouchListRow &r : rows) {
            QStringList cells{QString(),
                              r.cCheckMan.isNull() ? QString() : r.cCheckMan.toString(),
                              r.cTypeName,
                              r.cVouchID,
                              dateText(r.dVouchDate),
                              r.cDwName,
                              r.cexch_name,
                              ListAmountText(r.iAmount_f),
                              ListAmountText(r.iAmount),
                              ListAmountText(r.iRAmount_f),
                              ListAmountText(r.iRAmount),
                              r.cDepName,
                              r.cPersonName};
            if (withDate)
                cells << dateText(r.dSDate);
            Grid->AddItem(cells.join(QLatin1Char('\t')));
        }
        if (!rows.isEmpty()) {
            Grid->SetRow(Grid->FixedRows());
            Grid->SetCol(Grid->FixedCols());
            Grid->SetColSel(Grid->Cols() - 1);
        }
        Grid->SetRedraw(true);
    }
    SetHJ();
    RefreshButtons();
}

void frmVouch::SetHJ()
{
    Money sums[4];
    for (int row = Grid->Rows() - 1; row >= Grid->FixedRows(); --row) {
        if (Grid->TextMatrix(row, ColAuditor) == kTotal) {
            if (Grid->Rows() == Grid->FixedRows() + 1)
                Grid->SetRows(Grid->FixedRows());
            else
                Grid->RemoveItem(row);
        }
    }
    for (int row = Grid->FixedRows(); row < Grid->Rows(); ++row) {
        for (int i = 0; i < 4; ++i)
            sums[i] += cellAmount(Grid->TextMatrix(row, ColAmount_f + i));
    }
    const int count = Grid->Rows() - Grid->FixedRows();
    txtNum->setText(QString::number(count));
    if (count > 0) {
        Grid->AddItem(QStringLiteral("\t") + kTotal);
        const int last = Grid->Rows() - 1;
        for (int i = 0; i < 4; ++i)
            Grid->SetTextMatrix(last, ColAmount_f + i, ListAmountText(sums[i]));
    }
}

void frmVouch::RefreshButtons()
{
    bool someUnmarked = false, someMarked = false;
    for (int row = Grid->FixedRows(); row <= lastDocumentRow(); ++row) {
        if (Grid->TextMatrix(row, ColMark) == QLatin1String("Y"))
            someMarked = true;
        else
            someUnmarked = true;
    }
    const bool anyRow = Grid->Rows() > Grid->FixedRows();
    for (const char *key : {"Print", "PrintSet", "Preview", "Output"})
        button(QLatin1String(key))->setEnabled(anyRow);
    const bool onRow = Grid->Row() >= Grid->FixedRows() && anyRow;
    button(QStringLiteral("Delete"))->setEnabled(onRow);
    button(QStringLiteral("Vouch"))->setEnabled(onRow);
    button(QStringLiteral("SelectAll"))->setEnabled(someUnmarked);
    for (const char *key : {"CancelAll", "Sign", "CancelSign"})
        button(QLatin1String(key))->setEnabled(someMarked);
    const bool full = !gSession.bCtlStl;
    button(QStringLiteral("Add"))->setVisible(full);
    button(QStringLiteral("Delete"))->setVisible(full);
    if (QAction *s1 = Toolbar1->findChild<QAction *>(QStringLiteral("S1")))
        s1->setVisible(full);
}

void frmVouch::command(const QString &key)
{
    if (key == QLatin1String("Quit")) {
        close();
        return;
    }
    if (key == QLatin1String("Help"))
        return;
    if (key == QLatin1String("PrintSet"))
        PrnSet(4);
    else if (key == QLatin1String("Print"))
        PrnSet(1);
    else if (key == QLatin1String("Preview"))
        PrnSet(2);
    else if (key == QLatin1String("Output"))
        PrnSet(3);
    else if (key == QLatin1String("Add"))
        openTypeSelection();
    else if (key == QLatin1String("Filter"))
        showFilter();
    else if (key == QLatin1String("Vouch"))
        OpenCurrentVouch();
    else if (key == QLatin1String("Refresh"))
        LoadVData();
    else if (key == QLatin1String("SelectAll"))
        markAll(true);
    else if (key == QLatin1String("CancelAll"))
        markAll(false);
    if (!m_taskEnded)
        RefreshButtons();
}

void frmVouch::press(const QString &key)
{
    QAction *action = button(key);
    if (action && action->isEnabled() && action->isVisible())
        action->trigger();
}

void frmVouch::markAll(bool marked)
{
    for (int row = Grid->FixedRows(); row <= lastDocumentRow(); ++row)
        Grid->SetTextMatrix(row, ColMark, marked ? QStringLiteral("Y") : QString());
}

void frmVouch::gridDoubleClicked(int row, int col)
{
    if (!isDocumentRow(row))
        return;
    if (col == ColMark) {
        const bool marked = Grid->TextMatrix(row, ColMark) == QLatin1String("Y");
        Grid->SetTextMatrix(row, ColMark, marked ? QString() : QStringLiteral("Y"));
        RefreshButtons();
        return;
    }
    OpenCurrentVouch();
}

void frmVouch::OpenCurrentVouch()
{
    const int row = Grid->Row();
    if (!isDocumentRow(row))
        return;
    EngineContext ctx = SessionEngineContext();
    const QString type = GetVouchTypeName(ctx, Grid->TextMatrix(row, ColTypeName), 1);
    const QString number = Grid->TextMatrix(row, ColVouchID);
    if (!ListedVouchExists(ctx, type, number)) {
        ShowMsg(QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。"), MsgStyle::Information);
        return;
    }
    VouchStatus = 0;
    QWidget *card = WindowRegistry::create(QStringLiteral("frmVouchLr"), parentWidget());
    if (!card)
        return;
    card->setProperty("cTypeCode", type);
    card->setProperty("cVouchNo", number);
    card->setProperty("bDirection", cellAmount(Grid->TextMatrix(row, ColAmount_f)) > Money());
    card->setWindowFlag(Qt::Window);
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->show();
}

void frmVouch::openTypeSelection()
{
    VouchStatus = 2;
    QWidget *form = WindowRegistry::create(QStringLiteral("frmTypeSel"), parentWidget());
    if (!form)
        return;
    QPointer<QWidget> guard(form);
    if (auto *dialog = qobject_cast<QDialog *>(form))
        ModalSeam::execDialog(dialog);
    delete guard.data();
}

void frmVouch::showFilter()
{
    if (!m_filterDialog) {
        m_filterDialog = new frmVouchTJ(this);
        m_filterDialog->setFields(m_filterFields);
    }
    ModalSeam::execDialog(m_filterDialog);
}

void frmVouch::PrnSet(int printType)
{
    static const char *const keys[] = {nullptr, "Print", "Preview", "Output"};
    if (printType >= 1 && printType <= 3 && !button(QLatin1String(keys[printType]))->isEnabled())
        return;
    ListPrint::PrnSet(this, Grid, printType);
}

void frmVouch::popupToolbarMenu(const QPoint &pos)
{
    raise();
    activateWindow();
    QWidget *main = parentWidget();
    QMenu *menu = main ? main->findChild<QMenu *>(QStringLiteral("MnuTB")) : nullptr;
    if (!menu)
        return;
    if (auto *entry = main->findChild<QAction *>(QStringLiteral("MnuTBXZ")))
        entry->setChecked(!button(QStringLiteral("Print"))->text().isEmpty());
    menu->popup(Toolbar1->mapToGlobal(pos));
}

void frmVouch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        press(QStringLiteral("Add"));
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        press(QStringLiteral("Delete"));
        return;
    }
    if (event->key() == Qt::Key_P && event->modifiers() == Qt::ControlModifier) {
        press(QStringLiteral("Print"));
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmVouch::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        RefreshButtons();
        Grid->setFocus();
    }
}

void frmVouch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    RefreshButtons();
    Grid->setFocus();
}

void frmVouch::closeEvent(QCloseEvent *event)
{
    // Cards that only show a document go at once; a card with changes may
    // refuse, and then the list stays open.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName().compare(QLatin1String("frmVouchLr"), Qt::CaseInsensitive) == 0
            && !w->close()) {
            event->ignore();
            return;
        }
    }
    delete m_filterDialog.data();
    if (!m_taskEnded) {
        m_taskEnded = true;
        TaskEnd(gSession.cFlag + QStringLiteral("0501"));
    }
    ListPrint::SaveMargins(this);
    event->accept();
}
