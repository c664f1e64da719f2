/*
 * Shows and edits settlement documents, receipts (type "48") and payments ("49"), for one
 * counterparty at a time. The receivables or payables side is chosen by gSession.isReceivables().
 * Choosing a counterparty opens rsList through OpenJsdList, and ShowCurJsd copies its current row
 * into the header fields. Each change of iState (Browse, Adding, Modifying, WritingOff) is
 * followed by SetToolbarState and SetFieldLocks, which work out from that state what may be
 * pressed and typed. Toolbar, menu and key commands all pass through toolbarClick and runAction
 * inside runGuarded, which reports a KdError and releases the settlement locks kept in m_locks;
 * modify and delete lock a row through GuardModify, and save, cancel, delete and close release it.
 * Header checks and saves run on a JsdHead snapshot taken by head() and written back by setHead().
 */
#include "settlementui/frmjsd.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "commonui/instantmessages.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/uihelpers.h"
#include "commonui/toolbuttons.h"
#include "documents/documentlookups.h"
#include "kit/kderror.h"
#include "kit/kdrecordset.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/subjectref.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "print/kdprntemplate.h"
#include "settlement/jsdorders.h"
#include "print/printreport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Blue marks required labels, the title of the side's own document kind, an item field that must
// be filled, and the note labels a settlement style asks for; red marks the title of the opposite
// kind.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// One toolbar command. key is the action's objectName, which button() looks up and toolbarClick
// dispatches on. caption and tipAP serve the payables side, and a null tipAR means the receivables
// side reuses tipAP.
struct JsdButton
{
    const char *key;
    const char *caption;
    const char *tipAP;
    const char *tipAR;
};

// The toolbar in its order; the tooltips of the receivables side where they differ.
const JsdButton kJsdButtons[] = {
    {"PrintSetup", "设置", "设置", nullptr},
    {"Print", "打印", "打印", nullptr},
    {"Preview", "预览", "预览", nullptr},
    {"Add", "增加", "增加", nullptr},
    {"Modify", "修改", "修改", nullptr},
    {"Delete", "删除", "删除", nullptr},
    {"HX", "核销", "指明付款时对应的是哪笔采购业务的款项", "指明每一次收款对应的是哪几笔销售业务的款项"},
    {"PayFor", "代付", "指为另外一个单位支付的款项", nullptr},
    {"ToPre", "预付", "指付款时还不能确定支付的是哪笔业务，先作预付款", "指收款时还不能确定款项所对应的业务，先作预收"},
    {"Save", "保存", "保存", nullptr},
    {"Cancel", "放弃", "放弃", nullptr},
    {"Auto", "自动", "将付款单上的金额按顺序自动匹配到应付单据上", "将收款单上的金额按顺序自动匹配到应收单据上"},
    {"Locate", "定位", "将符合定位条件的单据显示到当前界面上", "通过定位，将当前界面显示为查找到的单据"},
    {"Filter", "过滤", "应付款只显示符合过滤中录入的条件的单据", "应收款只显示符合过滤中录入的条件的单据"},
    {"First", "首张", "首张", nullptr},
    {"Previous", "上张", "上张", nullptr},
    {"Next", "下张", "下张", nullptr},
    {"Last", "末张", "末张", nullptr},
    {"Chg", "切换", "收款单和付款单之间的切换", nullptr},
    {"Refresh", "刷新", "刷新", nullptr},
    {"HlSet", "汇率", "汇率", nullptr},
    {"Help", "帮助", "帮助", nullptr},
    {"Quit", "退出", "退出", nullptr},
};

// Reference kinds of the header's pickers.
namespace RefNo {
// Passed as the first argument of SelectRefEx; the counterparty picker takes Customer on the
// receivables side and Vendor on the payables side.
constexpr int Customer = 0, Vendor = 1, Department = 9, Person = 10, Digest = 15, SettleStyle = 16, Currency = 18;
}

// Holds the busy cursor for one scope. The destructor restores it even when a KdError leaves the
// scope, so a failed list open or save does not leave the busy cursor showing.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Sets only the WindowText role, on a copy of the label's own palette, so its other colours and
// the application palette stay as they are.
void setLabelColour(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// The colour LblItem takes when no subject asks for an item: the plain look rather than the
// required blue.
QColor buttonTextColour()
{
    return QApplication::palette().color(QPalette::ButtonText);
}

// For an empty code the name lookup is skipped and an empty name returned, so callers can format a
// blank counterparty without a query.
QString dwName(EngineContext &ctx, const QString &code)
{
    return code.isEmpty() ? QString() : GetDwNameEx(ctx, code, 0);
}

} // namespace

// ---- set-up -----------------------------------------------------------------

frmJSD::frmJSD(QWidget *parent)
    : QWidget(parent, Qt::Window), m_locks(gSession.cFlag)
{
    // Steps run in dependency order. buildToolbar and buildControls must come before anything that
    // calls button() or touches a field, and m_cRPType is set before TBReDraw, SetPreWord and
    // setTypeCaptions read it.
    setObjectName(QStringLiteral("frmJSD"));
    setWindowTitle(QStringLiteral("单据结算"));
    // With WA_DeleteOnClose an accepted close also destroys the window, so the destructor runs
    // after closeEvent; m_taskEnded keeps TaskEnd from being sent twice.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContextID", gSession.isReceivables() ? 34003001 : 35003001);
    // Each side opens on its own kind: receivables on receipts ("48") and payables on payments
    // ("49"). setTypeCaptions then draws that title in blue.
    m_cRPType = gSession.isReceivables() ? QStringLiteral("48") : QStringLiteral("49");
    // When the session has no database, the bill-number helper is built over a default-constructed
    // KdDatabase.
    oBillNo = std::make_unique<KdBillNo>(gSession.oDB ? *gSession.oDB : KdDatabase());
    m_writeOff = makeWriteOff();

    buildToolbar();
    buildControls();
    TBReDraw();
    SetPreWord();
    setTypeCaptions();
    InitHxGrid();
    if (QAction *locate = button(QStringLiteral("Locate")))
        locate->setShortcut(QKeySequence(Qt::ALT | Qt::Key_L));   // the toolbar takes no focus
    // These write-off amount and middle-currency widgets start hidden.
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(LblMidAmount), static_cast<QWidget *>(txtHxAmount)})
        w->hide();
    // txtCode is still empty at this point, so LblItem starts in the plain button-text colour.
    setLabelColour(LblItem, txtCode->text().isEmpty() ? buttonTextColour() : kBlue);
    SetToolbarState();
    SetFieldLocks();
    resize(1060, 660);
}

frmJSD::~frmJSD()
{
    // TaskEnd is sent once per window, whether or not closeEvent has already sent it.
    if (!m_taskEnded) {
        m_taskEnded = true;
        TaskEnd(gSession.cFlag + QStringLiteral("0502"));
    }
}

// Creates a header field with the given name and wires its four signals to the form's handlers. A
// field with a picker button gets that button named by swapping the first three letters for "cmd":
// "txtDept" gives "cmdDept" and "txtSStyle" gives "cmdSStyle".
KdEdit *frmJSD::addField(const char *name, int kind)
{
    auto *field = new KdEdit(KdEdit::Kind(kind), this);
    field->setObjectName(QLatin1String(name));
    if (field->Button()) {
        QString button = QLatin1String(name);
        button.replace(0, 3, QStringLiteral("cmd"));
        field->Button()->setObjectName(button);
    }
    connect(field, &KdEdit::GotFocus, this, [this, field] { fieldGotFocus(field); });
    connect(field, &KdEdit::Validate, this, [this, field](bool &cancel) {
        // While m_checking is set, Validate passes without running fieldLeft, so the focus move
        // made by applyCheck does not start a second check and a second message.
        if (!m_checking)
            cancel = !fieldLeft(field);
    });
    // A reference or a key that reads the database reports its failure here:
    // the card and its typed work stay.
    connect(field, &KdEdit::KeyDown, this, [this, field](int &code, int shift) {
        RunShowingErrors([&] { fieldKey(field, code, shift); });
    });
    connect(field, &KdEdit::ButtonClick, this, [this, field] { RunShowingErrors([&] { referenceClick(field); }); });
    return field;
}

// Builds one action per kJsdButtons entry, in table order, plus the write-off and print drop-down
// menus. Each action and menu entry ends in toolbarClick or printMenu, carrying its key or
// caption.
void frmJSD::buildToolbar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const JsdButton &b : kJsdButtons) {
        const QString key = QLatin1String(b.key);
        // Actions are created without text; TBReDraw sets captions and tooltips for the current
        // side and can set them again.
        QAction *action = Toolbar1->addAction(QString());
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, [this, key] { toolbarClick(key); });
    }
    // The check state of Chg stands for the kind shown: checked means receipts ("48"). chgClick
    // reads it, and setTypeCaptions keeps it in step.
    button(QStringLiteral("Chg"))->setCheckable(true);

    mnuHX = new QMenu(this);
    mnuHX->setObjectName(QStringLiteral("mnuHX"));
    // The two write-off modes reach toolbarClick as the keys SameHX and DiffHX, so they get the
    // same counterparty check and error handling as the buttons. SetToolbarState enables them
    // together with Modify.
    for (const auto &[key, caption] : {std::pair{"SameHX", "同币种核销"}, std::pair{"DiffHX", "异币种核销"}}) {
        QAction *entry = mnuHX->addAction(QLatin1String(caption));
        entry->setObjectName(QLatin1String(key));
        const QString k = QLatin1String(key);
        connect(entry, &QAction::triggered, this, [this, k] { toolbarClick(k); });
    }
    button(QStringLiteral("HX"))->setMenu(mnuHX);

    mnuPrint = new QMenu(this);
    mnuPrint->setObjectName(QStringLiteral("mnuPrint"));
    // Each print entry is named by its caption, and printMenu receives that caption. An empty
    // string creates a separator instead of an action.
    for (const char *entry : {"默认", "设置", "预览", "输出", "打印", "", "新预览", "新打印", "新模板"}) {
        if (!*entry) {
            mnuPrint->addSeparator();
            continue;
        }
        const QString text = QString::fromUtf8(entry);
        QAction *a = mnuPrint->addAction(text);
        a->setObjectName(text);
        connect(a, &QAction::triggered, this, [this, text] { printMenu(text); });
    }
    button(QStringLiteral("Print"))->setMenu(mnuPrint);
    // MenuButtonPopup lets a click on HX or Print run the button's own command, while the arrow
    // opens the menu.
    for (const char *key : {"HX", "Print"}) {
        if (auto *tb = qobject_cast<QToolButton *>(Toolbar1->widgetForAction(button(QLatin1String(key)))))
            tb->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void frmJSD::buildControls()
{
    // Each label is stored in m_labels under its object name as well as being returned.
    auto label = [this](const char *name, const char *caption) {
        auto *l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(QLatin1String(name));
        m_labels.insert(QLatin1String(name), l);
        return l;
    };
    lblTopic = label("lblTopic", "付款单");
    QFont title = lblTopic->font();
    // The title is drawn at 1.6 times the form's font size, bold and centred.
    title.setPointSizeF(title.pointSizeF() * 1.6);
    title.setBold(true);
    lblTopic->setFont(title);
    lblTopic->setAlignment(Qt::AlignCenter);

    txtCust = addField("txtCust", KdEdit::CodeField);
    // Enter on the counterparty field is taken by fieldKey and custEnter, which open that
    // counterparty's list, so Enter must not also move focus on.
    txtCust->SetEnterMovesNext(false);
    txtJSDCode = addField("txtJSDCode", KdEdit::TextField);
    txtDate = addField("txtDate", KdEdit::DateField);
    txtSStyle = addField("txtSStyle", KdEdit::CodeField);
    txtCode = addField("txtCode", KdEdit::CodeField);
    txtExchName = addField("txtExchName", KdEdit::CodeField);
    txtRate = addField("txtRate", KdEdit::TextField);
    txtAmount = addField("txtAmount", KdEdit::TextField);
    txtNote = addField("txtNote", KdEdit::TextField);
    txtBankCode = addField("txtBankCode", KdEdit::TextField);
    txtDept = addField("txtDept", KdEdit::CodeField);
    txtPsn = addField("txtPsn", KdEdit::CodeField);
    TxtItem = addField("TxtItem", KdEdit::CodeField);
    TxtItem->Button()->setObjectName(QStringLiteral("cmdItem"));
    txtDigest = addField("txtDigest", KdEdit::CodeField);
    // the last field of the payables header: Enter stays
    txtDigest->SetEnterMovesNext(gSession.isReceivables());
    txtAmountFor = addField("txtAmountFor", KdEdit::TextField);
    txtSumPrePay = addField("txtSumPrePay", KdEdit::TextField);
    txtPrePay = addField("txtPrePay", KdEdit::CodeField);
    txtHxAmount = addField("txtHxAmount", KdEdit::TextField);
    txtOrderNO = addField("txtOrderNO", KdEdit::CodeField);
    // The pay-for amount and the advance total are computed, never typed, so they are locked and
    // skipped by focus.
    for (KdEdit *display : {txtAmountFor, txtSumPrePay}) {
        display->SetLocked(true);
        display->setFocusPolicy(Qt::NoFocus);
    }
    {
        // Each of these fields is limited through LimitToColumn by its own column of Ap_CloseBill.
        EngineContext ctx = SessionEngineContext();
        const QString table = QStringLiteral("Ap_CloseBill");
        LimitToColumn(txtNote, ctx.db, table, QStringLiteral("cNoteNo"), 30);
        LimitToColumn(txtBankCode, ctx.db, table, QStringLiteral("cBankAccount"), 50);
        LimitToColumn(txtJSDCode, ctx.db, table, QStringLiteral("cVouchID"), 30);
        LimitToColumn(txtDigest, ctx.db, table, QStringLiteral("cDigest"), 120);
        LimitToColumn(txtOrderNO, ctx.db, table, QStringLiteral("OrderNo"), 30);
    }
    CboCustFor = new QComboBox(this);
    CboCustFor->setObjectName(QStringLiteral("CboCustFor"));
    // activated is emitted only on a user choice, not on setCurrentIndex. ShowCurJsd therefore
    // calls CustForClick itself after it picks an entry by code.
    connect(CboCustFor, &QComboBox::activated, this, [this](int index) { runGuarded([&] { CustForClick(index); }); });
    // m_ring is the arrow-key cycle that fieldKey walks. The counterparty, pay-for, advance,
    // write-off amount and order-number fields are not in it.
    m_ring = {txtJSDCode, txtDate, txtSStyle, txtCode, txtExchName, txtRate, txtAmount,
              txtNote, txtBankCode, txtDept, txtPsn, TxtItem, txtDigest};

    lblCust = label("lblCust", "供 应 商");
    lblCustFor = label("lblCustFor", "代付供应商");
    auto *lblAmountFor = label("lblAmountFor", "代付金额");
    auto *lblJSDCode = label("lblJSDCode", "结算单号");
    auto *lblDate = label("lblDate", "日    期");
    auto *lblSStyle = label("lblSStyle", "结算方式");
    auto *lblCode = label("lblCode", "结算科目");
    auto *lblExchName = label("lblExchName", "币    种");
    auto *lblRate = label("lblRate", "汇    率");
    auto *lblAmount = label("lblAmount", "金    额");
    lblNote = label("lblNote", "票 据 号");
    lblBankCode = label("lblBankCode", "银行账号");
    auto *lblDept = label("lblDept", "部    门");
    auto *lblPsn = label("lblPsn", "业 务 员");
    LblItem = label("LblItem", "项    目");
    lblDigest = label("lblDigest", "摘    要");
    lblSumPrePay = label("lblSumPrePay", "预付合计");
    lblPrePay = label("lblPrePay", "使用预付");
    Label1 = label("Label1", "本次结算");
    Label2 = label("Label2", "中间币种金额");
    LblMidAmount = label("LblMidAmount", "");
    lblOrderNO = label("lblOrderNO", "订 单 号");
    // Blue labels mark the fields a settlement needs.
    for (QLabel *required : {lblCust, lblDate, lblSStyle, lblExchName, lblRate, lblAmount})
        setLabelColour(required, kBlue);

    auto *head = new QGridLayout;
    head->setHorizontalSpacing(8);
    head->setVerticalSpacing(4);
    // Each logical column takes two grid columns, label then field. Logical column 2 puts the
    // label at grid column 4 and the field at 5, and txtDigest with a span of 5 covers grid
    // columns 1 to 5.
    auto put = [head](int row, int col, QLabel *l, QWidget *w, int span = 1) {
        head->addWidget(l, row, col * 2);
        head->addWidget(w, row, col * 2 + 1, 1, span);
    };
    put(0, 0, lblCust, txtCust);
    put(0, 1, lblCustFor, CboCustFor);
    put(0, 2, lblAmountFor, txtAmountFor);
    put(1, 0, lblJSDCode, txtJSDCode);
    put(1, 1, lblDate, txtDate);
    put(1, 2, lblSStyle, txtSStyle);
    put(2, 0, lblCode, txtCode);
    put(2, 1, lblExchName, txtExchName);
    put(2, 2, lblRate, txtRate);
    put(3, 0, lblAmount, txtAmount);
    put(3, 1, lblNote, txtNote);
    put(3, 2, lblBankCode, txtBankCode);
    put(4, 0, lblDept, txtDept);
    put(4, 1, lblPsn, txtPsn);
    put(4, 2, LblItem, TxtItem);
    put(5, 0, lblDigest, txtDigest, 5);
    put(6, 0, lblSumPrePay, txtSumPrePay);
    put(6, 1, lblPrePay, txtPrePay);
    put(6, 2, Label1, txtHxAmount);
    put(7, 0, lblOrderNO, txtOrderNO);
    head->addWidget(Label2, 7, 4);
    head->addWidget(LblMidAmount, 7, 5);
    // Only the field columns 1, 3 and 5 stretch; the label columns keep their natural width.
    for (int c = 1; c < 6; c += 2)
        head->setColumnStretch(c, 1);

    sGrid = new SuperGrid(this);
    sGrid->setObjectName(QStringLiteral("sGrid"));
    Grid = new FlexGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // The summary grid is held to about two text lines plus a margin.
    Grid->setMaximumHeight(Grid->fontMetrics().height() * 2 + 8);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Toolbar1);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 8);
    body->addWidget(lblTopic);
    body->addLayout(head);
    body->addWidget(sGrid, 1);
    body->addWidget(Grid);
    layout->addLayout(body, 1);

    // Tab order starts at the counterparty and runs through the header in m_ring order. It then
    // passes the pay-for combo, the advance and the write-off amount, and ends in the write-off
    // grid.
    QWidget *previous = txtCust;
    for (QWidget *w : std::initializer_list<QWidget *>{txtJSDCode, txtDate, txtSStyle, txtCode, txtExchName, txtRate,
                                                       txtAmount, txtNote, txtBankCode, txtDept, txtPsn, TxtItem,
                                                       txtDigest, CboCustFor, txtPrePay, txtHxAmount, sGrid}) {
        setTabOrder(previous, w);
        previous = w;
    }
}

// Returns the toolbar action whose objectName equals key, or null for an unknown key. The SameHX
// and DiffHX entries belong to mnuHX, so they are not found here.
QAction *frmJSD::button(const QString &key) const
{
    return Toolbar1->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

void frmJSD::TBReDraw()
{
    // Captions and tooltips depend only on the side. ToPre reads 预收 on receivables, and a null
    // tipAR falls back to tipAP.
    const bool ar = gSession.isReceivables();
    for (const JsdButton &b : kJsdButtons) {
        QAction *a = button(QLatin1String(b.key));
        QString caption = QString::fromUtf8(b.caption);
        if (qstrcmp(b.key, "ToPre") == 0 && ar)
            caption = QStringLiteral("预收");
        a->setText(caption);
        a->setToolTip(QString::fromUtf8(ar && b.tipAR ? b.tipAR : b.tipAP));
    }
}

void frmJSD::SetPreWord()
{
    // Sets the advance word used in the Save refusal. On receivables, payments ("49") give 预收 and
    // receipts ("48") give 预付; on payables it is the reverse. Any other type leaves cPreWord as it
    // was.
    if (m_cRPType == QLatin1String("49"))
        cPreWord = gSession.isReceivables() ? QStringLiteral("预收") : QStringLiteral("预付");
    else if (m_cRPType == QLatin1String("48"))
        cPreWord = gSession.isReceivables() ? QStringLiteral("预付") : QStringLiteral("预收");
}

void frmJSD::setTypeCaptions()
{
    // Worked case: receivables showing receipts gives receipt == ar, so the title 收款单 is blue.
    // Switching to payments on the same side turns the title 付款单 red.
    const bool receipt = m_cRPType == QLatin1String("48");
    const bool ar = gSession.isReceivables();
    lblCust->setText(ar ? QStringLiteral("客    户") : QStringLiteral("供 应 商"));
    lblCustFor->setText(ar ? QStringLiteral("代付客户") : QStringLiteral("代付供应商"));
    lblSumPrePay->setText(receipt ? QStringLiteral("预收合计") : QStringLiteral("预付合计"));
    lblPrePay->setText(receipt ? QStringLiteral("使用预收") : QStringLiteral("使用预付"));
    lblTopic->setText(receipt ? QStringLiteral("收款单") : QStringLiteral("付款单"));
    // the side's own kind in blue, the other in red
    setLabelColour(lblTopic, receipt == ar ? kBlue : kRed);
    // Keeps the Chg check in step with m_cRPType, so chgClick, which reads the check, flips from
    // the kind actually shown.
    button(QStringLiteral("Chg"))->setChecked(receipt);
    lblOrderNO->setVisible(orderShown());
    txtOrderNO->setVisible(orderShown());
    // bOverOrder is loaded only when the order field is shown; otherwise it keeps its last value.
    if (orderShown()) {
        EngineContext ctx = SessionEngineContext();
        bOverOrder = LoadOverOrder(ctx);
    }
}

bool frmJSD::orderShown() const
{
    // The order number exists only for receipts on the receivables side.
    return gSession.isReceivables() && m_cRPType == QStringLiteral("48");
}

void frmJSD::LoadOrderExch(const QString &order)
{
    // The order is looked up before the blank test. An empty or unknown order ends in
    // SetFieldLocks, which sets the currency and rate locks again from the state and the order
    // text.
    EngineContext ctx = SessionEngineContext();
    const OrderExch exch = ::LoadOrderExch(ctx, order);
    if (order.trimmed().isEmpty() || !exch.found) {
        SetFieldLocks();
        return;
    }
    // the order fixes the currency and the rate
    txtExchName->setText(exch.currency);
    // The order's rate is shown with its currency's decimals, and both fields are locked so the
    // save keeps the order's values.
    txtRate->setText(FormatDec(exch.rate, GetExchDec(ctx, exch.currency), false));
    txtExchName->SetLocked(true);
    txtRate->SetLocked(true);
    // The advance total is recomputed after the currency change, as currencyChain also does.
    txtSumPrePay->setText(GetSumPrePayText());
}

// ---- the shown settlement -----------------------------------------------------

qint64 frmJSD::currentAutoId() const
{
    // Gives 0 when there is no current row, because a null QVariant converts to 0. ReloadCurrent
    // treats id 0 as no settlement.
    return currentValue(QStringLiteral("Auto_ID")).toLongLong();
}

QVariant frmJSD::currentValue(const QString &column) const
{
    // A null QVariant stands for no current row: no list, or a cursor before the first or after
    // the last row.
    if (!rsList || rsList->IsEOF() || rsList->IsBOF())
        return {};
    return rsList->Value(column);
}

JsdHead frmJSD::head() const
{
    // Texts are copied as shown, with the name part included. The extra flags tell the shared
    // checks which fields are locked and whether the order rules apply.
    JsdHead h;
    h.txtCust = txtCust->text();
    h.txtJSDCode = txtJSDCode->text();
    h.txtDate = txtDate->text();
    h.txtSStyle = txtSStyle->text();
    h.txtCode = txtCode->text();
    h.txtExchName = txtExchName->text();
    h.txtRate = txtRate->text();
    h.txtAmount = txtAmount->text();
    h.txtNote = txtNote->text();
    h.txtBankCode = txtBankCode->text();
    h.txtDept = txtDept->text();
    h.txtPsn = txtPsn->text();
    h.TxtItem = TxtItem->text();
    h.txtDigest = txtDigest->text();
    h.txtOrderNO = txtOrderNO->text();
    h.orderShown = orderShown();
    h.orderLocked = txtOrderNO->Locked();
    h.overOrder = bOverOrder;
    h.cXmclass = cXmclass;
    h.itemLocked = TxtItem->Locked();
    h.rateDecimals = txtRate->Decimals();
    return h;
}

void frmJSD::setHead(const JsdHead &h)
{
    // txtCust is not in this list, so a check cannot change the counterparty through setHead. Only
    // texts that differ from what is shown are set.
    const std::pair<KdEdit *, const QString *> fields[] = {
        {txtJSDCode, &h.txtJSDCode}, {txtDate, &h.txtDate},     {txtSStyle, &h.txtSStyle}, {txtCode, &h.txtCode},
        {txtExchName, &h.txtExchName}, {txtRate, &h.txtRate},   {txtAmount, &h.txtAmount}, {txtNote, &h.txtNote},
        {txtBankCode, &h.txtBankCode}, {txtDept, &h.txtDept},   {txtPsn, &h.txtPsn},       {TxtItem, &h.TxtItem},
        {txtDigest, &h.txtDigest}, {txtOrderNO, &h.txtOrderNO}};
    for (const auto &[field, text] : fields) {
        if (field->text() != *text)
            field->setText(*text);
    }
    // cXmclass is taken from the snapshot as well as the texts.
    cXmclass = h.cXmclass;
}

void frmJSD::resetGrid()
{
    // Leaves the write-off grid at eleven rows, passing through a single row first.
    sGrid->SetRows(1);
    sGrid->SetRows(11);
}

// Fills the header from rsList's current row, or blanks it when there is no row or a new
// settlement is being added. It then resets or loads the write-off grid and refills the pay-for
// combo. At the end it always recomputes the advance total, the grid sum and the number lock.
void frmJSD::ShowCurJsd(bool bLoadGrid)
{
    EngineContext ctx = SessionEngineContext();
    // The counterparty text, the shown number and the chosen pay-for party are captured first,
    // because the clearing below wipes every field, txtCust included.
    const QString custText = txtCust->text().trimmed();
    const QString shownNumber = txtJSDCode->text().trimmed();
    const QString chosenFor = cCurCustFor;
    CboCustFor->clear();
    txtAmountFor->clear();
    const bool noRow = !rsList || rsList->IsEOF() || rsList->IsBOF();
    // A new settlement shows blanks even when a row is current; the defaults are filled in below.
    if (noRow || iState == Adding) {
        for (KdEdit *e : findChildren<KdEdit *>())
            e->clear();
        CboCustFor->setCurrentIndex(-1);
        txtCust->setText(custText);
        cXmclass.clear();
        if (iState == Adding) {
            // New settlements start in the local currency at rate 1 on the login date, with the
            // counterparty's default department and person shown as code and name.
            txtExchName->setText(gSession.cLocalExchName);
            txtRate->setText(QStringLiteral("1"));
            txtDate->setText(ShownDateText(gSession.dLoginDate));
            QString dept, person;
            GetDwDeptPerson(ctx, cCurCust, dept, person);
            txtDept->setText(dept + kCodeNameGap + (dept.isEmpty() ? QString() : GetDepName(ctx, dept, 0)));
            txtPsn->setText(person + kCodeNameGap + (person.isEmpty() ? QString() : GetPersonName(ctx, person, 0)));
        }
        resetGrid();
        if (iState == Adding) {
            // The bank account defaults to the counterparty's own account, read from Customer or
            // Vendor according to the side; a null result shows as empty.
            const QString sql = gSession.isReceivables()
                                    ? QStringLiteral("SELECT cCusAccount FROM Customer WHERE cCusCode = ?")
                                    : QStringLiteral("SELECT cVenAccount FROM Vendor WHERE cVenCode = ?");
            txtBankCode->setText(NullToEmpty(ctx.db.Scalar(sql, {cCurCust})));
        }
    } else {
        const QString currency = NullToEmpty(rsList->Value(QStringLiteral("cexch_name")));
        const QString style = NullToEmpty(rsList->Value(QStringLiteral("cSSCode")));
        const QString dept = NullToEmpty(rsList->Value(QStringLiteral("cDeptCode")));
        const QString person = NullToEmpty(rsList->Value(QStringLiteral("cPerson")));
        const QString subject = NullToEmpty(rsList->Value(QStringLiteral("cCode")));
        txtDate->setText(ShownDateText(rsList->Value(QStringLiteral("dVouchDate")).toDate()));
        txtDigest->setText(NullToEmpty(rsList->Value(QStringLiteral("cDigest"))));
        txtSStyle->setText(style.isEmpty() ? QString() : style + kCodeNameGap + GetSSName(ctx, style, 0));
        txtExchName->setText(currency);
        txtDept->setText(dept.isEmpty() ? QString() : dept + kCodeNameGap + GetDepName(ctx, dept, 0));
        txtAmount->setText(Money::fromVariant(rsList->Value(QStringLiteral("iAmount_f"))).toGroupedString(2));
        txtRate->setText(FormatDec(rsList->Value(QStringLiteral("iExchRate")).toDouble(), GetExchDec(ctx, currency), false));
        txtPsn->setText(person.isEmpty() ? QString() : person + kCodeNameGap + GetPersonName(ctx, person, 0));
        // The stored note number is cut by CutByBytes to 10 bytes before it is shown.
        txtNote->setText(CutByBytes(NullToEmpty(rsList->Value(QStringLiteral("cNoteNo"))), 10));
        txtJSDCode->setText(NullToEmpty(rsList->Value(QStringLiteral("cVouchID"))));
        txtCode->setText(subject.isEmpty() ? QString() : subject + kCodeNameGap + GetSubjName(ctx, subject));
        txtBankCode->setText(NullToEmpty(rsList->Value(QStringLiteral("cBankAccount"))));
        if (orderShown())
            txtOrderNO->setText(NullToEmpty(rsList->Value(QStringLiteral("OrderNo"))));
        // The item class comes from the subject. The item is shown only when both the class and
        // the row's item code are present.
        cXmclass = subject.isEmpty() ? QString() : SubjectItemClass(ctx, subject);
        const QString item = NullToEmpty(rsList->Value(QStringLiteral("csItemCode")));
        TxtItem->setText(cXmclass.isEmpty() || item.isEmpty() ? QString() : ItemCodeName(ctx, cXmclass, item, 1));
        // An ordinary settlement has no pay-for party. Right after a write-off (iLastState) the
        // grid keeps its rows; otherwise it is reset. Vouchers are loaded only when bLoadGrid asks
        // for them.
        if (rsList->Value(QStringLiteral("iPayForOther")).toInt() != 1) {
            cCurCustFor.clear();
            if (iLastState != WritingOff)
                resetGrid();
            if (bLoadGrid)
                LoadVouch(cCurCust);
        } else {
            // A split settlement shows the pay-for counterparty chosen on it
            // before, else its first.
            FillCustForCombo();
            if (CboCustFor->count() > 0) {
                int index = 0;
                // The earlier choice counts only while the same number is still shown, as after
                // Refresh. Codes compare case-insensitively, so "c01" selects the entry whose code
                // part is "C01", and the last match wins.
                if (!chosenFor.isEmpty() && shownNumber == txtJSDCode->text().trimmed()) {
                    for (int i = 0; i < CboCustFor->count(); ++i)
                        if (GetCodePart(CboCustFor->itemText(i)).compare(chosenFor, Qt::CaseInsensitive) == 0)
                            index = i;
                }
                CboCustFor->setCurrentIndex(index);
                // setCurrentIndex emits no activated signal, so the choice is applied directly.
                CustForClick(index);
            }
        }
    }
    txtSumPrePay->setText(GetSumPrePayText());
    SumGrid();
    // CheckJSDCode(true) sets the number field's lock and, when adding, proposes a fresh number
    // from the new head.
    CheckJSDCode(true);
}

// Makes code the current counterparty and opens its settlements of the shown kind, positioned at
// the first one. An empty code leaves no list, so the card shows blank. The state always returns
// to Browse, and previous is not used.
void frmJSD::OpenCustList(const QString &previous, const QString &code)
{
    Q_UNUSED(previous)
    WaitCursor wait;
    EngineContext ctx = SessionEngineContext();
    cCurCust = code;
    // The old list is dropped first, so an empty code leaves rsList null.
    rsList.reset();
    if (!code.isEmpty()) {
        rsList = OpenJsdList(ctx, code, m_cRPType);
        if (!rsList->IsEmpty())
            rsList->MoveFirst();
    }
    iState = Browse;
    ShowCurJsd(false);
    SetToolbarState();
    SetFieldLocks();
}

// Reopens the current counterparty's list to pick up changes saved meanwhile, and returns to the
// same settlement by Auto_ID. Returns true only when that id is found again.
bool frmJSD::ReloadCurrent(bool bLoadGrid)
{
    EngineContext ctx = SessionEngineContext();
    const qint64 id = currentAutoId();
    const int position = rsList ? rsList->AbsolutePosition() : 0;
    bool found = false;
    // With no counterparty the list is not reopened, and the card is drawn from the list as it
    // stands.
    if (!cCurCust.isEmpty()) {
        rsList = OpenJsdList(ctx, cCurCust, m_cRPType);
        if (!rsList->IsEmpty()) {
            found = id > 0 && rsList->Find(QStringLiteral("Auto_ID"), id);
            // When the settlement is gone, the cursor goes to the old position clamped to the new
            // list: position 5 in a list now three rows long becomes 2.
            if (!found)
                rsList->Move(std::clamp(position, 0, rsList->RecordCount() - 1));
        }
    }
    ShowCurJsd(bLoadGrid);
    SetToolbarState();
    SetFieldLocks();
    ColourNoteLabels();
    return found;
}

// The number of the list's first (or last) row; the list keeps its position.
static QString edgeNumber(KdRecordset &rs, bool first)
{
    // Moves to the edge only to read its number, then goes back with Move(position).
    const int position = rs.AbsolutePosition();
    first ? rs.MoveFirst() : rs.MoveLast();
    const QString number = NullToEmpty(rs.Value(QStringLiteral("cVouchID")));
    rs.Move(position);
    return number;
}

bool frmJSD::IsFirstJsd(const QString &number) const
{
    // An empty number or an empty list counts as first, which disables First and Previous.
    // Otherwise the shown number is compared with the first row's number, not with the cursor
    // position.
    if (number.isEmpty() || !rsList || rsList->IsEmpty())
        return true;
    return edgeNumber(*rsList, true) == number;
}

bool frmJSD::IsLastJsd(const QString &number) const
{
    // The same rule applied to the last row, driving Next and Last.
    if (number.isEmpty() || !rsList || rsList->IsEmpty())
        return true;
    return edgeNumber(*rsList, false) == number;
}

// ---- numbering ------------------------------------------------------------------

QString frmJSD::CheckJSDCode(bool bInit, KdDatabase *database)
{
    // In Browse and write-off the number is read-only and returned as shown. Otherwise the
    // numbering mode of the card key decides whether the number may be typed and whether one is
    // proposed.
    if (iState == Browse || iState == WritingOff) {
        txtJSDCode->SetLocked(true);
        return txtJSDCode->text();
    }
    EngineContext ctx = SessionEngineContext();
    // A database passed in is used to read the mode and the proposal instead of the session's.
    KdDatabase *db = database ? database : &ctx.db;
    const QString key = GetJsdCardKey(gSession.cFlag, m_cRPType);
    const int mode = oBillNo->GetNumMode(key, db);
    // The field can be typed in only in the Manual and Changeable modes.
    txtJSDCode->SetLocked(mode != NumMode::Manual && mode != NumMode::Changeable);
    // a modified settlement keeps its number; a new one follows its elements
    // until the user types over the proposal
    if (iState != Adding || mode == NumMode::Manual)
        return txtJSDCode->text();
    const QString shown = txtJSDCode->text().trimmed();
    // The proposal is refreshed on first show, when the field is blank, or while it still holds
    // the last proposal. With "0012" proposed and untouched, a changed element proposes again; a
    // typed "A-7" stays.
    if (bInit || shown.isEmpty() || shown == m_proposed) {
        SetNumberElements(ctx, *oBillNo, head(), cCurCust);
        m_proposed = ProposeJsdNumber(ctx, *oBillNo, m_cRPType, db);
        txtJSDCode->setText(m_proposed);
    }
    return txtJSDCode->text();
}

// Feeds the current head to the numbering elements and lets oBillNo prepare the shown number for
// editing under the card key. modifyClick ignores the returned text.
QString frmJSD::BeforeEdit()
{
    EngineContext ctx = SessionEngineContext();
    SetNumberElements(ctx, *oBillNo, head(), cCurCust);
    return oBillNo->PrepareEdit(GetJsdCardKey(gSession.cFlag, m_cRPType), txtJSDCode->text());
}

// ---- header entry -------------------------------------------------------------

void frmJSD::fieldGotFocus(KdEdit *field)
{
    // A reference field being edited drops its name part and keeps only the code; locked fields
    // keep the full text. Selecting everything lets typing replace the value.
    if (!field->Locked() && (field == txtSStyle || field == txtCode || field == txtDept || field == txtPsn))
        field->setText(GetCodePart(field->text()));
    field->selectAll();
}

void frmJSD::fieldKey(KdEdit *field, int &code, int shift)
{
    // Keys pressed with any modifier pass through untouched.
    if (shift != 0)
        return;
    if (field == txtCust) {
        // Esc and Enter on the counterparty are consumed by setting code to 0, and handled here.
        if (code == KeyCode::Escape) {
            code = 0;
            custEscape();
        } else if (code == KeyCode::Return) {
            code = 0;
            custEnter();
        }
        return;
    }
    const int at = int(m_ring.indexOf(field));
    if (at < 0)
        return;
    // Back means Up, or Left with the caret at the start and nothing selected. Forward means Down,
    // or Right when the whole non-empty text is selected, as it is right after focusing.
    const bool back = code == KeyCode::Up || (code == KeyCode::Left && field->SelStart() == 0 && !field->hasSelectedText());
    const bool forward = code == KeyCode::Down
                         || (code == KeyCode::Right && !field->text().isEmpty() && field->selectedText() == field->text());
    if (back) {
        code = 0;
        // Back from txtJSDCode wraps to txtDigest, and forward from the last ring field wraps to
        // txtJSDCode.
        m_ring.at(at == 0 ? m_ring.size() - 1 : at - 1)->setFocus();
    } else if (forward) {
        code = 0;
        if (field == txtDigest && !gSession.isReceivables())
            return;   // the last field of the payables header
        m_ring.at(at + 1 < m_ring.size() ? at + 1 : 0)->setFocus();
    }
}

void frmJSD::applyCheck(const JsdFieldCheck &check)
{
    // Shows the refusal and returns focus to the field it names; when no field of that name is
    // found, only the message is shown.
    if (check.ok)
        return;
    ShowMsg(check.message, check.style);
    auto *field = findChild<KdEdit *>(check.focus);
    if (!field)
        return;
    // The item-required message unlocks TxtItem so the clerk can enter the item.
    if (check.message == QStringLiteral("项目核算科目项目必输。"))
        field->SetLocked(false);
    m_checking = true;
    field->setFocus();
    field->selectAll();
    m_checking = false;
}

// Runs the shared check for one control on a copy of the head and writes back the texts it
// adjusted. Only on success, and only when the check asks, the proposed number is refreshed.
bool frmJSD::CheckJsdHead(const QString &control, bool allowEmpty)
{
    EngineContext ctx = SessionEngineContext();
    JsdHead h = head();
    const JsdFieldCheck check = ::CheckJsdHead(ctx, h, control, allowEmpty);
    setHead(h);
    applyCheck(check);
    if (check.ok && check.refreshNumber)
        CheckJSDCode(false);
    return check.ok;
}

void frmJSD::setRateFor(const QString &currency)
{
    EngineContext ctx = SessionEngineContext();
    // A local or empty currency fixes the rate at 1 and locks it. A foreign rate can be typed only
    // if the currency field itself can; it gets that currency's decimals and a default rate.
    if (currency == gSession.cLocalExchName || currency.isEmpty()) {
        txtRate->setText(QStringLiteral("1"));
        txtRate->SetLocked(true);
        return;
    }
    txtRate->SetLocked(txtExchName->Locked());
    txtRate->SetDecimals(GetExchDec(ctx, currency));
    SetDefaultRate();
}

void frmJSD::SetDefaultRate()
{
    EngineContext ctx = SessionEngineContext();
    // The rate is looked up for the shown date, or for the login date when no date is typed. A
    // zero rate leaves the field blank.
    const QDate date = txtDate->text().trimmed().isEmpty() ? gSession.dLoginDate : JsdDate(txtDate->text());
    const double rate = GetExchRate(ctx, txtExchName->text().trimmed(), date);
    txtRate->setText(rate == 0 ? QString() : FormatDec(rate, txtRate->Decimals(), false));
}

// A new subject sets the currency to its own (the local one when it has none), the rate and the
// item class. The item is editable only while adding or modifying, and only when the subject has
// an item class.
void frmJSD::subjectChain()
{
    EngineContext ctx = SessionEngineContext();
    // Clearing the subject clears and locks the item but leaves the currency and rate as they
    // were.
    if (txtCode->text().trimmed().isEmpty()) {
        TxtItem->clear();
        TxtItem->SetLocked(true);
        return;
    }
    const ZzSubject subject = GetKmObj(ctx, GetCodePart(txtCode->text()));
    const QString currency = subject.cExchName.isEmpty() ? gSession.cLocalExchName : subject.cExchName;
    txtExchName->setText(currency);
    setRateFor(currency);
    cXmclass = SubjectItemClass(ctx, GetCodePart(txtCode->text()));
    if (!cXmclass.isEmpty()) {
        TxtItem->SetLocked(iState != Adding && iState != Modifying);
        setLabelColour(LblItem, kBlue);
    } else {
        TxtItem->clear();
        TxtItem->SetLocked(true);
        setLabelColour(LblItem, lblDigest->palette().color(QPalette::WindowText));
    }
}

// Runs when the currency field is left. An empty currency takes the subject's. When there is no
// subject, or the subject's currency differs, the settlement style's subject for this currency
// replaces it, and subjectChain then sets currency and rate from that subject.
void frmJSD::currencyChain()
{
    EngineContext ctx = SessionEngineContext();
    const ZzSubject subject = GetKmObj(ctx, GetCodePart(txtCode->text()));
    const QString subjectCurrency = subject.cExchName.isEmpty() ? gSession.cLocalExchName : subject.cExchName;
    if (txtExchName->text().trimmed().isEmpty())
        txtExchName->setText(subjectCurrency);
    const QString currency = txtExchName->text().trimmed();
    setRateFor(currency);
    // For example, with a local-currency subject and "USD" typed, the style's USD subject is put
    // in. If the style has none, the subject empties and subjectChain only clears the item.
    if (subject.cCode.isEmpty() || subjectCurrency != currency) {
        const QString code = GetSettleSubjCode(ctx, GetCodePart(txtSStyle->text()), currency);
        txtCode->setText(code.isEmpty() ? QString() : code + kCodeNameGap + GetSubjName(ctx, code));
        subjectChain();
    }
    txtSumPrePay->setText(GetSumPrePayText());
}

// The note-number and bank-account labels turn blue when the settlement style asks for them.
void frmJSD::ColourNoteLabels()
{
    EngineContext ctx = SessionEngineContext();
    const QColor plain = lblDigest->palette().color(QPalette::WindowText);
    bool needs = false;
    try {
        needs = StyleNeedsNote(ctx, txtSStyle->text());
    } catch (const KdError &) {
        // only the labels' colour: the save checks the style again
    }
    setLabelColour(lblNote, needs ? kBlue : plain);
    setLabelColour(lblBankCode, needs ? kBlue : plain);
}

// Runs when focus leaves a field; returning false keeps focus there. Each field has its own
// follow-up, and any other field falls back to the shared check by its object name.
bool frmJSD::fieldLeft(KdEdit *field)
{
    try {
        EngineContext ctx = SessionEngineContext();
        if (field == txtSStyle) {
            // The style's labels are recoloured even on a locked field, since a browsed row can
            // carry any style.
            ColourNoteLabels();
            if (field->Locked())
                return true;
            const bool ok = CheckJsdHead(QStringLiteral("txtSStyle"), true);
            // An empty subject is filled from the style and the currency, and subjectChain runs on
            // the result.
            if (ok && txtCode->text().trimmed().isEmpty()) {
                const QString code =
                    GetSettleSubjCode(ctx, GetCodePart(txtSStyle->text()), txtExchName->text().trimmed());
                txtCode->setText(code.isEmpty() ? QString() : code + kCodeNameGap + GetSubjName(ctx, code));
                subjectChain();
            }
            setLabelColour(LblItem, txtCode->text().isEmpty() ? buttonTextColour() : kBlue);
            return ok;
        }
        if (field->Locked())
            return true;
        if (field == txtCode) {
            setLabelColour(LblItem, HasItemAcc(ctx, txtCode->text()) ? kBlue : buttonTextColour());
            const bool ok = CheckJsdHead(QStringLiteral("txtCode"), true);
            subjectChain();
            return ok;
        }
        if (field == txtExchName) {
            const bool ok = CheckJsdHead(QStringLiteral("txtExchName"), true);
            currencyChain();
            return ok;
        }
        // The item is checked only when the amount is above zero; otherwise focus leaves without a
        // check.
        if (field == TxtItem)
            return NumberOf(txtAmount->text()) <= 0 || CheckJsdHead(QStringLiteral("TxtItem"), true);
        if (field == txtDigest) {
            // A typed digest is replaced by the text GetDigestText returns for it.
            if (!txtDigest->text().isEmpty())
                txtDigest->setText(GetDigestText(ctx, txtDigest->text()));
            return true;
        }
        if (field == txtCust && GetCodePart(txtCust->text()) != cCurCust) {
            // Tab takes a typed vendor as Enter does.
            bool changed = false;
            return takeTypedCust(&changed);
        }
        if (field == txtPrePay)
            return field->Locked() || PrePayLeft();
        // These fields need no check when they are left.
        if (field == txtCust || field == txtHxAmount || field == txtAmountFor
            || field == txtSumPrePay || field == txtNote || field == txtBankCode)
            return true;
        return CheckJsdHead(field->objectName(), true);
    } catch (const KdError &error) {
        // A database error is shown, but focus is still allowed to leave, so a failed lookup does
        // not hold the clerk in the field.
        ShowMsg(error.description(), MsgStyle::Stop);
        return true;
    }
}

// Opens the picker for a field and puts the chosen value in; an empty choice changes nothing.
// Counterparty and style choices take effect at once, while the others are checked when their
// field is left.
void frmJSD::referenceClick(KdEdit *field)
{
    EngineContext ctx = SessionEngineContext();
    auto take = [&](const QString &text) {
        if (text.isEmpty())
            return false;
        field->setText(text);
        field->setFocus();
        return true;
    };
    if (field == txtCust) {
        const QString code = SelectRefEx(gSession.isReceivables() ? RefNo::Customer : RefNo::Vendor,
                                         GetCodePart(txtCust->text()), {}, {}, 0, nullptr, true);
        if (code.isEmpty())
            return;
        // A different counterparty opens its list; choosing the current one only reformats the
        // text.
        txtCust->setText((code + kCodeNameGap + dwName(ctx, code)).trimmed());
        if (code != cCurCust)
            OpenCustList(cCurCust, code);
    } else if (field == txtSStyle) {
        const QString code = SelectRefEx(RefNo::SettleStyle, txtSStyle->text(), {}, {}, 0, nullptr, true);
        // The chosen style brings its subject at once, as leaving the field would.
        if (take(code.isEmpty() ? QString() : code + kCodeNameGap + GetSSName(ctx, code, 0)))
            fieldLeft(txtSStyle);
    } else if (field == txtExchName) {
        take(SelectRefEx(RefNo::Currency, {}, {}, {}, 0, nullptr, true));
    } else if (field == txtPrePay) {
        PrePayClick();
    } else if (field == txtDigest) {
        take(SelectRefEx(RefNo::Digest, txtDigest->text(), {}, {}, 0, nullptr, true));
    } else if (field == txtDept) {
        take(SelectRefEx(RefNo::Department, txtDept->text(), {}, {}, 0, nullptr, true));
    } else if (field == txtPsn) {
        // The person picker is limited to the chosen department when one is given.
        const QString dept = GetCodePart(txtDept->text());
        QString condition;
        QVariantList params;
        if (!dept.isEmpty()) {
            condition = QStringLiteral("Person.cDepCode = ?");
            params << dept;
        }
        take(SelectRefEx(RefNo::Person, txtPsn->text(), condition, params, 0, nullptr, dept.isEmpty()));
    } else if (field == txtCode) {
        KdSubjRef dialog(this);
        ZzRefResult result;
        dialog.SetPubFun(goPubFun);
        dialog.SetLogin(gSession.oDB.get());
        dialog.Prepare();
        result.Viewpara1 = txtCode->text();
        result.vStartValue = GetCodePart(txtCode->text());
        dialog.PutResult(result);
        dialog.Show();
        dialog.GetResult(result);
        // A returned view value wins over the chosen subject code. When there is neither, the
        // field is left as it is.
        const QString code = result.Isreturn ? result.Viewreturn1 : result.bChosen ? result.cSubjCode : QString();
        take(code);
    } else if (field == TxtItem) {
        KdItemRef dialog(this);
        ZzRefResult result;
        // The item picker starts at the subject's item class.
        result.vStartValue = cXmclass;
        dialog.SetPubFun(goPubFun);
        dialog.SetLogin(gSession.oDB.get());
        dialog.PutResult(result);
        dialog.Show();
        dialog.GetResult(result);
        if (result.bChosen)
            take(result.cItemCode);
    }
}

// Takes the typed counterparty code. An empty code clears the counterparty. A known code is shown
// with its name and opens its list when it differs from cCurCust. An unknown one is refused and
// focus stays. *changed is true only when the list was reopened.
bool frmJSD::takeTypedCust(bool *changed)
{
    EngineContext ctx = SessionEngineContext();
    const QString typed = GetCodePart(txtCust->text());
    txtCust->setText(typed);
    // The lookup's result is taken as the code; an empty result for non-empty text means the code
    // is refused.
    const QString code = typed.isEmpty() ? QString() : GetDwNameEx(ctx, typed, 1);
    *changed = false;
    if (!code.isEmpty() || typed.isEmpty()) {
        txtCust->setText((code + kCodeNameGap + dwName(ctx, code)).trimmed());
        if (code != cCurCust) {
            *changed = true;
            OpenCustList(cCurCust, code);
        }
        return true;
    }
    ShowMsg(JsdCounterpartyRefusal(ctx), MsgStyle::Warning);
    txtCust->setFocus();
    txtCust->selectAll();
    return false;
}

void frmJSD::custEnter()
{
    bool changed = false;
    // Enter reports errors through runGuarded; the result and the changed flag are not used.
    runGuarded([&] { takeTypedCust(&changed); });
}

// Esc puts back a changed counterparty; with nothing to put back it leaves the form.
void frmJSD::custEscape()
{
    EngineContext ctx = SessionEngineContext();
    // cCurCust is formatted the way the field shows it, so an unchanged field quits and a changed
    // one gets the current counterparty back, selected.
    const QString current = (cCurCust + kCodeNameGap + dwName(ctx, cCurCust)).trimmed();
    if (txtCust->text().trimmed() == current) {
        toolbarClick(QStringLiteral("Quit"));
        return;
    }
    txtCust->setText(current);
    txtCust->selectAll();
}

// ---- locks and toolbar ------------------------------------------------------------

void frmJSD::lockField(KdEdit *field, bool locked)
{
    field->SetLocked(locked);
}

// Sets each field's lock from iState, and runs after every state change and list move. While
// entering, it leaves txtJSDCode's lock to CheckJSDCode.
void frmJSD::SetFieldLocks()
{
    const bool entering = iState == Adding || iState == Modifying;
    // The counterparty can change only in Browse.
    lockField(txtCust, iState != Browse);
    if (!entering)
        lockField(txtJSDCode, true);
    for (KdEdit *f : {txtDate, txtDigest, txtSStyle, txtExchName, txtDept, txtAmount, txtPsn, txtNote, txtCode,
                      txtBankCode})
        lockField(f, !entering);
    lockField(txtOrderNO, !entering || !orderShown());
    // The rate stays locked for the local currency. Any order number locks both currency and rate,
    // whatever the state.
    lockField(txtRate, !entering || txtExchName->text().trimmed() == gSession.cLocalExchName);
    if (!txtOrderNO->text().trimmed().isEmpty()) {
        lockField(txtExchName, true);
        lockField(txtRate, true);
    }
    bool itemLocked = !entering;
    if (entering) {
        EngineContext ctx = SessionEngineContext();
        itemLocked = SubjectItemClass(ctx, GetCodePart(txtCode->text())).isEmpty();
    }
    lockField(TxtItem, itemLocked);
    // The grid is read-only in every state ordered before WritingOff.
    sGrid->SetReadOnly(iState < WritingOff);
    // byBalance holds for every iImprestStyle but 2. In that case txtPrePay is open only during
    // write-off with an advance total above 0.
    const bool byBalance = gAccPara.iImprestStyle != 2;
    const bool prePayOpen = iState == WritingOff && NumberOf(txtSumPrePay->text()) > 0;
    lockField(txtPrePay, !(prePayOpen && byBalance));
    // By document only the picker behind the button fills the field; by
    // balance the typed amount is what counts, so there is no picker.
    txtPrePay->SetButtonShown(!byBalance);
    txtPrePay->SetButtonWhenLocked(prePayOpen && !byBalance);
    // The pay-for combo is usable only outside entry, on a current row whose iPayForOther is 1.
    CboCustFor->setEnabled(rsList && !rsList->IsEOF() && !rsList->IsBOF() && !entering
                           && currentValue(QStringLiteral("iPayForOther")).toInt() == 1);
}

// Enables each command from the state. Most need Browse and a shown number. Add needs a typed
// counterparty and a state before WritingOff. Save and Cancel need entry or write-off.
void frmJSD::SetToolbarState()
{
    const bool browse = iState == Browse;
    const bool number = !txtJSDCode->text().trimmed().isEmpty();
    const bool cust = !cCurCust.isEmpty();
    // True when the shown kind is the side's own: payments on payables, or receipts on
    // receivables. PayFor is enabled only then.
    const bool ownKind = (m_cRPType == QLatin1String("49")) != gSession.isReceivables();
    // Printing stays enabled right after a write-off, even outside Browse. Modify and its related
    // commands stay disabled until another command resets iLastState.
    const bool printing = (browse && number) || iLastState == WritingOff;
    const bool modify = browse && number && iLastState != WritingOff;
    const QString shown = txtJSDCode->text().trimmed();
    const QHash<QString, bool> enabled = {
        {QStringLiteral("PrintSetup"), printing},
        {QStringLiteral("Print"), printing},
        {QStringLiteral("Preview"), printing},
        {QStringLiteral("Add"), iState < WritingOff && !txtCust->text().trimmed().isEmpty()},
        {QStringLiteral("Modify"), modify},
        {QStringLiteral("Delete"), modify},
        {QStringLiteral("HX"), modify},
        {QStringLiteral("ToPre"), modify},
        {QStringLiteral("PayFor"), modify && ownKind},
        {QStringLiteral("Locate"), browse && cust},
        {QStringLiteral("Refresh"), browse && cust},
        {QStringLiteral("Filter"), iState == WritingOff},
        {QStringLiteral("Auto"), iState == WritingOff},
        {QStringLiteral("First"), browse && !IsFirstJsd(shown)},
        {QStringLiteral("Previous"), browse && !IsFirstJsd(shown)},
        {QStringLiteral("Next"), browse && !IsLastJsd(shown)},
        {QStringLiteral("Last"), browse && !IsLastJsd(shown)},
        {QStringLiteral("Save"), !browse},
        {QStringLiteral("Cancel"), !browse},
        {QStringLiteral("Chg"), browse},
    };
    // Actions that are not in the table, such as HlSet, Help and Quit, stay enabled.
    for (QAction *a : Toolbar1->actions()) {
        if (!a->isSeparator())
            a->setEnabled(enabled.value(a->objectName(), true));
    }
    // Both write-off modes are enabled exactly when Modify is.
    for (QAction *a : mnuHX->actions())
        a->setEnabled(modify);
}

// ---- actions ------------------------------------------------------------------

void frmJSD::runGuarded(const std::function<void()> &action)
{
    // Any KdError from a command is shown and all settlement locks are released, so a failed
    // modify or delete does not keep a row locked. Other exceptions pass through.
    try {
        action();
    } catch (const KdError &error) {
        ShowMsg(error.description(), MsgStyle::Stop);
        EngineContext ctx = SessionEngineContext();
        m_locks.ReleaseJsdLocks(ctx);
    }
}

void frmJSD::ButtonClick(const QString &key)
{
    if (key == QLatin1String("Help"))
        return PressHelpKey(this);
    toolbarClick(key);
}

// Entry point for every command, ignored while bPosting is set. Save first checks the advance
// amount and the item. A counterparty that was typed but not yet taken is taken instead of running
// the command.
void frmJSD::toolbarClick(const QString &key)
{
    if (key == QLatin1String("Help"))
        return PressHelpKey(this);
    if (bPosting)
        return;
    runGuarded([&] {
        EngineContext ctx = SessionEngineContext();
        if (key == QLatin1String("Save")) {
            // The order's currency and rate are applied before anything is checked.
            LoadOrderExch(txtOrderNO->text().trimmed());
            const Money use = Money::fromString(txtPrePay->text().trimmed());
            const Money total = Money::fromString(txtSumPrePay->text().trimmed());
            QString refusal;
            // The advance used must lie between 0 and the advance total. With a total of 500, 600
            // is refused and focus goes back to the field.
            if (use < Money())
                refusal = lblPrePay->text() + QStringLiteral("不能小于零，请重新输入。");
            else if (use > total)
                refusal = cPreWord + QStringLiteral("款使用金额不能大于") + cPreWord + QStringLiteral("款合计，请重新输入。");
            if (!refusal.isEmpty()) {
                ShowMsg(refusal, MsgStyle::Warning);
                txtPrePay->setFocus();
                return;
            }
            if ((iState == Adding || iState == Modifying) && HasItemAcc(ctx, txtCode->text())
                && TxtItem->text().trimmed().isEmpty()) {
                ShowMsg(QStringLiteral("项目核算科目项目必输。"), MsgStyle::Warning);
                return;
            }
        }
        // If the typed counterparty differs from cCurCust, or was cleared, it is taken and the
        // command is dropped. Chg's check is turned back because the click has already toggled it.
        if (key != QLatin1String("Quit")) {
            const QString typed = GetCodePart(txtCust->text());
            const QString code = typed.isEmpty() ? QString() : GetDwNameEx(ctx, typed, 1);
            if (code != cCurCust || (typed.isEmpty() && !cCurCust.isEmpty())) {
                if (key == QLatin1String("Chg"))
                    button(key)->setChecked(!button(key)->isChecked());
                bool changed = false;
                takeTypedCust(&changed);
                return;
            }
        }
        // The counterparty is reformatted as code and name before the command runs.
        txtCust->setText((cCurCust + kCodeNameGap + dwName(ctx, cCurCust)).trimmed());
        // These commands keep iLastState, so printing stays enabled after a write-off; any other
        // command resets it to Browse.
        static const QStringList keepLast = {QStringLiteral("Print"), QStringLiteral("Refresh"),
                                             QStringLiteral("PrintSetup"), QStringLiteral("Preview")};
        if (!keepLast.contains(key))
            iLastState = Browse;
        runAction(key);
    });
}

// Maps a key to its handler; an unknown key does nothing. Save in write-off posts the write-off,
// and Save during entry saves the settlement.
void frmJSD::runAction(const QString &key)
{
    if (key == QLatin1String("Add"))
        addClick();
    else if (key == QLatin1String("Save") && iState == Browse) {
        ShowCurJsd(false);   // nothing to save: the display is refreshed
        SetToolbarState();
        SetFieldLocks();
    }
    else if (key == QLatin1String("Modify"))
        modifyClick();
    else if (key == QLatin1String("Delete"))
        deleteClick();
    else if (key == QLatin1String("Save")) {
        if (iState == WritingOff)
            SaveWriteOff();
        else if (iState == Adding || iState == Modifying)
            saveClick();
    } else if (key == QLatin1String("Cancel"))
        cancelClick();
    else if (key == QLatin1String("First") || key == QLatin1String("Previous") || key == QLatin1String("Next")
             || key == QLatin1String("Last"))
        moveClick(key);
    else if (key == QLatin1String("Refresh"))
        ReloadCurrent();
    else if (key == QLatin1String("Chg"))
        chgClick();
    else if (key == QLatin1String("HX"))
        HxClick();
    else if (key == QLatin1String("SameHX"))
        SameHxClick();
    else if (key == QLatin1String("DiffHX"))
        DiffHxClick();
    else if (key == QLatin1String("ToPre"))
        ToPreClick();
    else if (key == QLatin1String("Auto"))
        AutoWriteOff();
    else if (key == QLatin1String("Filter"))
        filterClick();
    else if (key == QLatin1String("Locate"))
        locateClick();
    else if (key == QLatin1String("HlSet"))
        HlSetClick();
    else if (key == QLatin1String("PayFor"))
        PayForClick();
    else if (key == QLatin1String("Print"))
        printMenu(KdPrnTemplate::DefaultEntry(templateKey()));
    else if (key == QLatin1String("Preview"))
        printMenu(QStringLiteral("预览"));   // the buttons ask for the same right as the menu
    else if (key == QLatin1String("PrintSetup"))
        printMenu(QStringLiteral("设置"));
    else if (key == QLatin1String("Quit"))
        close();
}

// Saves any pending entry before a command that leaves it. Returns false when the save fails,
// which stops the command.
bool frmJSD::saveFirst()
{
    if (iState != Adding && iState != Modifying)
        return true;
    return saveClick();
}

// Starts a new settlement after saving any pending one. Clearing the remembered department, person
// and last proposal makes ShowCurJsd propose a fresh number; focus then goes to the date.
void frmJSD::addClick()
{
    if (!saveFirst())
        return;
    iState = Adding;
    cOldDept.clear();
    cOldPerson.clear();
    m_proposed.clear();
    ShowCurJsd(false);
    SetToolbarState();
    SetFieldLocks();
    ColourNoteLabels();
    setLabelColour(LblItem, buttonTextColour());
    txtDate->setFocus();
}

// Locks the current settlement, rereads it under the lock, and enters Modifying. On refusal it
// shows the reason and rereads the list when GuardModify asks for that.
void frmJSD::modifyClick()
{
    EngineContext ctx = SessionEngineContext();
    setLabelColour(LblItem, txtCode->text().isEmpty() ? buttonTextColour() : kBlue);
    bool reread = false;
    const qint64 id = currentAutoId();
    const QString refusal = GuardModify(ctx, m_locks, m_cRPType, id, false, &reread);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        if (reread)
            ReloadCurrent();
        return;
    }
    // The card changes the row as read under its lock, the row its save
    // compares with: not as listed before.
    if (!ReloadCurrent()) {
        // The settlement has gone since the list was read, so the lock just taken is released.
        m_locks.UnlockJsd(ctx, m_cRPType, id);
        ShowMsg(kJsdVanished, MsgStyle::Warning);
        return;
    }
    iState = Modifying;
    txtRate->SetDecimals(GetExchDec(ctx, txtExchName->text().trimmed()));
    // The department and person as stored are kept in cOldDept and cOldPerson.
    cOldDept = NullToEmpty(currentValue(QStringLiteral("cDeptCode")));
    cOldPerson = NullToEmpty(currentValue(QStringLiteral("cPerson")));
    SetToolbarState();
    BeforeEdit();
    CheckJSDCode(false);
    SetFieldLocks();
    txtDate->setFocus();
    ColourNoteLabels();
}

// Deletes the current settlement after confirmation. It checks twice: before the question without
// a lock, and again under the lock GuardModify takes.
void frmJSD::deleteClick()
{
    EngineContext ctx = SessionEngineContext();
    bool reread = false;
    const qint64 id = currentAutoId();
    // shown as it now stands before the clerk is told
    const auto refused = [&](const QString &refusal) {
        if (refusal.isEmpty())
            return false;
        if (reread)
            ReloadCurrent();
        ShowMsg(refusal, MsgStyle::Warning);
        return true;
    };
    // Watched and checked before the question, which waits with no lock
    // held; the delete compares the rows with this watch under its lock.
    // The watch is of the settlement as listed: a change saved since the
    // list read it is refused.
    HeldDocument asked;
    QString refusal;
    try {
        asked = WatchJsd(ctx, m_cRPType, id);
        refusal = ModifyRefusal(ctx, id, false, &reread);
        if (refusal.isEmpty() && rsList
            && WatchListedJsd(*rsList, m_cRPType).sinceShown(ctx) != HeldDocument::Since::Unchanged) {
            refusal = HeldDocument::changedSinceShownText(QStringLiteral("删除"));
            reread = true;
        }
    } catch (const KdError &e) {
        refusal = e.description();
    }
    if (refused(refusal))
        return;
    // Any answer other than 6 stops here, with nothing locked.
    if (ShowMsg(QStringLiteral("结算单删除后不能恢复，是否继续！"), MsgStyle::Question) != 6)
        return;
    if (refused(GuardModify(ctx, m_locks, m_cRPType, id, false, &reread)))
        return;
    // DeleteJsd compares the row with the watch taken before the question. The lock is released
    // whatever it returns, and the list is then read again.
    const QString why = DeleteJsd(ctx, asked);
    m_locks.UnlockJsd(ctx, m_cRPType, id);
    if (!why.isEmpty())
        ShowMsg(why, MsgStyle::Warning);
    ReloadCurrent();
}

// Checks the whole head and saves it through ::SaveJsd. On success it shows the final number and,
// when adding, passes the typed and final numbers to TellSavedNumber. It also keeps the row's
// Auto_ID in m_savedId and sends an instant message.
bool frmJSD::SaveJsd()
{
    EngineContext ctx = SessionEngineContext();
    JsdHead h = head();
    QString focus;
    // The focused widget's name is handed to the check only when that widget is a header field of
    // this window.
    if (QWidget *w = QApplication::focusWidget(); w && w->window() == this && h.field(w->objectName()))
        focus = w->objectName();
    const JsdFieldCheck check = CheckHeadBeforeSave(ctx, h, focus, cCurCust);
    setHead(h);
    if (!check.ok) {
        applyCheck(check);
        return false;
    }
    JsdSaveRequest request;
    request.head = h;
    request.proposed = m_proposed;
    request.rpType = m_cRPType;
    request.cCurCust = cCurCust;
    request.adding = iState == Adding;
    // A new settlement has Auto_ID 0; a modified one carries its id and the lock held on it.
    request.autoId = iState == Modifying ? currentAutoId() : 0;
    if (iState == Modifying)
        request.held = m_locks.held(m_cRPType, request.autoId);
    const JsdSaveResult result = ::SaveJsd(ctx, *oBillNo, request);
    if (!result.ok) {
        ShowMsg(result.message, MsgStyle::Warning);
        return false;
    }
    txtJSDCode->setText(result.number);
    if (request.adding)
        TellSavedNumber(h.txtJSDCode, result.number);
    m_savedId = result.autoId;
    // The message kind depends only on whether cFlag is "AR".
    SendInstantMsg(result.number, gSession.cFlag == QLatin1String("AR") ? 10 : 11, 0);
    return true;
}

// Saves, then unlocks a modified row and returns to Browse. The list is reopened at the saved row,
// or at the last row when that row cannot be found.
bool frmJSD::saveClick()
{
    WaitCursor wait;
    if (!SaveJsd())
        return false;
    EngineContext ctx = SessionEngineContext();
    const int saved = iState;
    if (saved == Modifying)
        m_locks.UnlockJsd(ctx, m_cRPType, m_savedId);
    resetGrid();
    // iLastState records whether the save was of a new or a modified settlement.
    iLastState = saved;
    iState = Browse;
    rsList = OpenJsdList(ctx, cCurCust, m_cRPType);
    if (!rsList->IsEmpty() && !rsList->Find(QStringLiteral("Auto_ID"), m_savedId))
        rsList->MoveLast();
    afterSave();
    return true;
}

// Redraws the saved settlement, recomputes the advance total and clears the advance used; focus
// returns to the counterparty.
void frmJSD::afterSave()
{
    ShowCurJsd(false);
    SetToolbarState();
    SetFieldLocks();
    txtCust->setFocus();
    txtSumPrePay->setText(GetSumPrePayText());
    txtPrePay->clear();
    DeleteBlankRow();
    SumGrid();
}

// In write-off, the write-off is cancelled. Otherwise a modified row is unlocked and the card
// rereads the list, which drops the edits.
void frmJSD::cancelClick()
{
    EngineContext ctx = SessionEngineContext();
    if (iState == WritingOff) {
        CancelWriteOff();
        return;
    }
    if (iState == Modifying)
        m_locks.UnlockJsd(ctx, m_cRPType, currentAutoId());
    iState = Browse;
    ReloadCurrent();
}

// Moves after saving any pending entry. Next past the end stays on the last row, and Previous
// before the start stays on the first.
void frmJSD::moveClick(const QString &key)
{
    if (!saveFirst())
        return;
    iState = Browse;
    if (rsList && !rsList->IsEmpty()) {
        if (key == QLatin1String("First"))
            rsList->MoveFirst();
        else if (key == QLatin1String("Last"))
            rsList->MoveLast();
        else if (key == QLatin1String("Next")) {
            rsList->MoveNext();
            if (rsList->IsEOF())
                rsList->MoveLast();
        } else {
            rsList->MovePrevious();
            if (rsList->IsBOF())
                rsList->MoveFirst();
        }
    }
    ReloadCurrent();
}

// Switches between receipts and payments according to the Chg check, redraws the captions, and
// reopens the counterparty's list of the new kind.
void frmJSD::chgClick()
{
    m_cRPType = button(QStringLiteral("Chg"))->isChecked() ? QStringLiteral("48") : QStringLiteral("49");
    setTypeCaptions();
    if (!cCurCust.isEmpty())
        OpenCustList(cCurCust, cCurCust);
    SetPreWord();
}

// Picks the template key by side, kind and whether the grid has a first data row. Payables
// payments give "AP001" with rows and "AP_P" without; receivables payments give "AR002" or "AR_P".
QString frmJSD::templateKey() const
{
    const bool rows = sGrid->Rows() > sGrid->FixedRows() && !sGrid->TextMatrix(sGrid->FixedRows(), 0).isEmpty();
    const bool payment = m_cRPType == QStringLiteral("49");
    if (gSession.isReceivables())
        return payment ? (rows ? QStringLiteral("AR002") : QStringLiteral("AR_P"))
                       : (rows ? QStringLiteral("AR001") : QStringLiteral("AR_R"));
    return payment ? (rows ? QStringLiteral("AP001") : QStringLiteral("AP_P"))
                   : (rows ? QStringLiteral("AP002") : QStringLiteral("AP_R"));
}

// 默认 sets the default template. 设置, 预览 and 打印 need the template right. 输出 needs write-off rows in
// the grid. The new entries work on the current settlement's Auto_ID and only when the list is
// non-empty.
void frmJSD::printMenu(const QString &entry)
{
    runGuarded([&] {
        const QString key = templateKey();
        if (entry == QStringLiteral("默认")) {
            KdPrnTemplate::SetDefault(key, this);
        } else if (entry == QStringLiteral("设置") || entry == QStringLiteral("预览") || entry == QStringLiteral("打印")) {
            if (!KdPrnTemplate::CheckRight(key)) {
                KdPrnTemplate::ShowNoRight(this);
                return;
            }
            PrnSet(entry == QStringLiteral("设置") ? PrintPageSetup : entry == QStringLiteral("预览") ? PrintPreview
                                                                                                  : PrintPrint);
        } else if (entry == QStringLiteral("输出")) {
            const int first = sGrid->FixedRows();
            if (sGrid->Rows() <= first || sGrid->TextMatrix(first, 0).isEmpty()) {
                ModalSeam::messageBox(this, QStringLiteral("提示"), QStringLiteral("没有核销数据不能输出。"), 0);
                return;
            }
            PrintReport(this, sGrid, 33, PrintExport);
        } else if (rsList && !rsList->IsEmpty()) {
            const QString id = QString::number(currentAutoId());
            if (entry == QStringLiteral("新预览"))
                KdPrnTemplate::PreviewDoc(key, id, this);
            else if (entry == QStringLiteral("新打印"))
                KdPrnTemplate::PrintDoc(key, id, this);
            else if (entry == QStringLiteral("新模板"))
                KdPrnTemplate::DesignTemplate(key, id, this);
        }
    });
}

void frmJSD::PrnSet(int mode)
{
    // Fills gPrnVouchRec.zd[0] to zd[14] with the title followed by fourteen labelled header
    // texts, in this order, then prints them with the grid.
    ClearPrnVouchRec();
    const QString texts[] = {lblTopic->text(),
                             lblCust->text() + QStringLiteral("：") + txtCust->text(),
                             QStringLiteral("结算单号：") + txtJSDCode->text(),
                             QStringLiteral("结算日期：") + txtDate->text(),
                             QStringLiteral("结算方式：") + txtSStyle->text(),
                             QStringLiteral("科目：") + txtCode->text(),
                             QStringLiteral("币种：") + txtExchName->text(),
                             QStringLiteral("汇率：") + txtRate->text(),
                             QStringLiteral("金额：") + txtAmount->text(),
                             QStringLiteral("票据号：") + txtNote->text(),
                             QStringLiteral("银行账号：") + txtBankCode->text(),
                             QStringLiteral("部门：") + txtDept->text(),
                             QStringLiteral("业务员：") + txtPsn->text(),
                             QStringLiteral("项目：") + TxtItem->text(),
                             QStringLiteral("摘要：") + txtDigest->text()};
    for (int i = 0; i < int(std::size(texts)); ++i)
        gPrnVouchRec.zd[i] = texts[i];
    // Page setup passes 1 as the last argument; the other modes pass 0.
    PrintVouch(this, sGrid, 33, mode, mode == PrintPageSetup ? 1 : 0);
}

// ---- keys and closing ----------------------------------------------------------

void frmJSD::keyPressEvent(QKeyEvent *event)
{
    // F5, F6, Ctrl+P and Esc press Add, Save, Print and Quit, but only when that button is
    // enabled. The key is consumed even when the button is disabled.
    auto press = [&](const char *key) {
        QAction *a = button(QLatin1String(key));
        if (a->isEnabled())
            toolbarClick(QLatin1String(key));
        event->accept();
    };
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier)
        return press("Add");
    if (event->key() == Qt::Key_F6 && event->modifiers() == Qt::NoModifier)
        return press("Save");
    if (event->key() == Qt::Key_P && event->modifiers() == Qt::ControlModifier)
        return press("Print");
    // The toolbar takes no focus: Esc runs 退出, which asks while work is unsaved.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        return press("Quit");
    QWidget::keyPressEvent(event);
}

void frmJSD::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // the form starts at its counterparty
    if (iState == Browse)
        txtCust->setFocus();
}

bool frmJSD::eventFilter(QObject *watched, QEvent *event)
{
    // Passes every event on unchanged.
    return QWidget::eventFilter(watched, event);
}

void frmJSD::closeEvent(QCloseEvent *event)
{
    // Unsaved entry or an unposted write-off asks first. Any answer other than 6 sets gbExitOK to
    // false and keeps the window open.
    if (iState == Adding || iState == Modifying || iState == WritingOff) {
        const QString question = iState == WritingOff ? QStringLiteral("核销尚未记账，确认要退出吗？")
                                                      : QStringLiteral("结算单尚未保存，确认要退出吗？");
        if (ShowMsg(question, MsgStyle::Question) != 6) {
            gbExitOK = false;
            event->ignore();
            return;
        }
    }
    try {
        // A pending write-off is closed and every lock is released before the task ends.
        if (iState == WritingOff)
            CloseWriteOff();
        EngineContext ctx = SessionEngineContext();
        m_locks.ReleaseAll(ctx);
    } catch (const KdError &) {
        // the locks of a lost connection go with its session
    }
    if (!m_taskEnded) {
        m_taskEnded = true;
        TaskEnd(gSession.cFlag + QStringLiteral("0502"));
    }
    // The counterparty, the pay-for choice, the filters, the locate condition and the list are all
    // cleared.
    cCurCust.clear();
    cCurCustFor.clear();
    cVouchFilter = ViewCondition();
    cPreFilter = ViewCondition();
    cJSDLoca = ViewCondition();
    rsList.reset();
    event->accept();
}
