#include "documentsui/frmvouchlr.h"

#include "common/archivelookups.h"
#include "common/clstask.h"
#include "common/currency.h"
#include "common/values.h"
#include "common/msgbox.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/sessionengine.h"
#include "common/vouchkinds.h"
#include "common/vouchlocks.h"
#include "documentsui/makevouchernow.h"
#include "ledger/cancelaudit.h"
#include "ledger/posting.h"
#include "platform/kderror.h"
#include "platform/kdrecordset.h"
#include "platform/money.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using CardRules::Family;

struct Button
{
    const char *key;
    const char *caption;
};

// Toolbar order; keys beginning with "S" are separators.
const Button kButtons[] = {
    {"Print", "打印"},    {"S1", nullptr},        {"Add", "增加"},     {"Modify", "修改"},  {"Delete", "删除"},
    {"Save", "保存"},     {"Cancel", "放弃"},     {"S2", nullptr},     {"Sign", "审核"},    {"CancelSign", "弃审"},
    {"S3", nullptr},      {"AddLine", "增行"},    {"DelLine", "删行"}, {"S4", nullptr},     {"First", "首张"},
    {"Previous", "上张"}, {"Next", "下张"},       {"Last", "末张"},    {"S6", nullptr},     {"Copy", "复制"},
    {"Update", "刷新"},   {"Help", "帮助"},       {"Quit", "退出"},
};

struct Field
{
    const char *key;
    const char *caption;
};

// The header fields the card shows until the document control draws them.
QVector<Field> shownFields(Family family, bool receivables)
{
    switch (family) {
    case Family::PurInvoice:
        return {{"cPBVCodeT", "发票号"},   {"dPBVDateT", "开票日期"},   {"cUnitCodeT", "供应商"},
                {"cExch_NameT", "币    种"}, {"cExchRateT", "汇    率"}, {"cPBVMakerT", "制单人"},
                {"cPBVVerifierT", "审核人"}};
    case Family::SaleInvoice:
        return {{"cSBVCodeT", "发票号"},   {"dDateT", "开票日期"},      {"cCusCodeT", "客户"},
                {"cExch_NameT", "币种"},   {"iExchRateT", "汇率"},      {"cMakerT", "制单人"},
                {"cVerifierT", "审核人"}};
    case Family::Other:
        return {{"cVouchIDT", "单据编号"},
                {"dVouchDateT", "单据日期"},
                {"cDwCodeT", receivables ? "客户编号" : "供应商编号"},
                {"cCusAbbNameT", receivables ? "客    户" : "供 应 商"},
                {"cExch_NameT", "币种"},
                {"iExchRateT", "汇率"},
                {"iAmount_fT", "原币金额"},
                {"iAmountT", "本币金额"},
                {"cDigestT", "摘要"},
                {"cOperatorT", "制单人"},
                {"cCheckManT", "审核人"}};
    case Family::None:
        break;
    }
    return {};
}

// "#,##0.00"
QString moneyText(const QVariant &value)
{
    QString text = Money::fromVariant(value).toString(2);
    const int sign = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (int at = int(text.indexOf(QLatin1Char('.'))) - 3; at > sign; at -= 3)
        text.insert(at, QLatin1Char(','));
    return text;
}

QString dateText(const QVariant &value)
{
    return value.isNull() ? QString() : value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString rateText(const EngineContext &ctx, double rate, const QString &currency)
{
    return FormatDec(rate, GetExchDec(ctx, currency), false);
}

// Do the head and the lines of an other document add up, each amount taken
// plus on the debit and minus on the credit side?
bool IsApVouchBalanced(EngineContext &ctx, qint64 id)
{
    const QVariant total = ctx.db.Scalar(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN s.bD_C <> 0 THEN s.iAmount ELSE -s.iAmount END), 0)"
                       " + MAX(CASE WHEN h.bD_C <> 0 THEN h.iAmount ELSE -h.iAmount END) AS iAmount"
                       " FROM Ap_Vouch h LEFT JOIN Ap_Vouchs s ON s.cLink = h.cLink WHERE h.Auto_ID = ?"),
        {id});
    return Money::fromVariant(total).isZero();
}

} // namespace

frmVouchLr::frmVouchLr(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmVouchLr"));
    setWindowTitle(QStringLiteral("单据录入"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
    setPalette(back);

    buildToolbar();
    Voucher1 = new QWidget(this);
    Voucher1->setObjectName(QStringLiteral("Voucher1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Toolbar1);
    layout->addWidget(Voucher1, 1);
    resize(760, 420);
    // The card sees keys before its fields do.
    qApp->installEventFilter(this);
}

frmVouchLr::~frmVouchLr()
{
    qApp->removeEventFilter(this);
    unlockCard();
}

frmVouchLr *frmVouchLr::OpenVouchCard(const QString &type, bool direction, const QString &number, QWidget *parent)
{
    auto *card = new frmVouchLr(parent);
    card->cTypeCode = type;
    card->bDirection = direction;
    card->cVouchNo = number;
    card->Load(number.isEmpty());
    card->show();
    return card;
}

bool frmVouchLr::receivables() const
{
    return gSession.cFlag == QLatin1String("AR");
}

void frmVouchLr::buildToolbar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const Button &b : kButtons) {
        const QString key = QLatin1String(b.key);
        QAction *action = b.caption ? Toolbar1->addAction(QString()) : Toolbar1->addSeparator();
        action->setObjectName(key);
        if (b.caption)
            connect(action, &QAction::triggered, this, [this, key] { ButtonClick(key); });
    }
    // The Print button's menu entries: its plain click prints with the default template.
    auto *menu = new QMenu(this);
    for (const char *entry : {"默认", "设置", "打印", "预览", "输出"})
        menu->addAction(QString::fromUtf8(entry))->setObjectName(QString::fromUtf8(entry));
    button(QStringLiteral("Print"))->setMenu(menu);
    if (auto *tool = qobject_cast<QToolButton *>(Toolbar1->widgetForAction(button(QStringLiteral("Print")))))
        tool->setPopupMode(QToolButton::MenuButtonPopup);
    TBReDraw();
}

void frmVouchLr::TBReDraw()
{
    for (const Button &b : kButtons) {
        if (!b.caption)
            continue;
        QAction *action = button(QLatin1String(b.key));
        action->setText(QString::fromUtf8(b.caption));
        action->setToolTip(QString::fromUtf8(b.caption));
    }
}

QAction *frmVouchLr::button(const QString &key) const
{
    return Toolbar1->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

void frmVouchLr::buildFieldArea()
{
    auto *layout = new QVBoxLayout(Voucher1);
    layout->setContentsMargins(24, 12, 24, 12);
    m_title = new QLabel(Voucher1);
    m_title->setObjectName(QStringLiteral("TitleText"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_title->setFont(big);
    layout->addWidget(m_title);
    m_fieldGrid = new QGridLayout;
    m_fieldGrid->setHorizontalSpacing(12);
    layout->addLayout(m_fieldGrid);
    layout->addStretch(1);

    const QVector<Field> fields = shownFields(family(), receivables());
    const int rows = int(fields.size() + 1) / 2;
    for (int i = 0; i < fields.size(); ++i) {
        const QString key = QLatin1String(fields[i].key);
        auto *caption = new QLabel(QString::fromUtf8(fields[i].caption), Voucher1);
        auto *edit = new QLineEdit(Voucher1);
        edit->setObjectName(key);
        edit->setReadOnly(true);
        edit->setMinimumWidth(200);
        caption->setBuddy(edit);
        const int row = i % rows;
        const int column = (i / rows) * 2;
        m_fieldGrid->addWidget(caption, row, column);
        m_fieldGrid->addWidget(edit, row, column + 1);
        m_fieldEdits.insert(key, edit);
    }
    m_fieldGrid->setColumnStretch(1, 1);
    m_fieldGrid->setColumnStretch(3, 1);
}

void frmVouchLr::SetItemValue(const QString &key, const QString &text)
{
    m_items.insert(key, text);
    if (QLineEdit *edit = m_fieldEdits.value(key))
        edit->setText(text);
}

void frmVouchLr::SetItemEnabled(const QString &key, bool enabled)
{
    if (enabled)
        m_locked.remove(key);
    else
        m_locked.insert(key);
}

QString frmVouchLr::GetCardCode() const
{
    return ItemValue(CardRules::keysOf(family()).number);
}

QString frmVouchLr::GetCardId() const
{
    return ItemValue(CardRules::keysOf(family()).id);
}

void frmVouchLr::Load(bool newDocument)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cTemplate = CardRules::GetTemplateName(cTypeCode);
    m_bLoadOK = !m_cTemplate.isEmpty();
    if (!m_bLoadOK) {
        QApplication::restoreOverrideCursor();
        ShowMsg(QStringLiteral("数据初始化有错误，暂时不能不能执行该项功能。"), MsgStyle::Information);
        return;
    }
    buildFieldArea();
    const EngineContext ctx = SessionEngineContext();
    m_title->setText(CardRules::titleText(GetVouchTypeName(ctx, cTypeCode, 0), bDirection));
    SetItemEnabled(QStringLiteral("cPayNameT"), bDirection);
    if (!bDirection)
        m_title->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));

    if (newDocument)
        startNewDocument();
    else
        loadDocument();
    RefreshCard(false);
    SetToolbarState();
    QApplication::restoreOverrideCursor();
}

// The document set of the card: the one document of its type, number and
// direction (opening documents and invoices of the first period excluded).
void frmVouchLr::loadDocument()
{
    clearItems();
    const EngineContext ctx = SessionEngineContext();
    const bool red = !bDirection;
    KdRecordsetPtr rs;
    switch (family()) {
    case Family::Other: {
        const bool debit = CardRules::headDebit(receivables(), bDirection);
        rs = ctx.db.OpenRecordset(
            QStringLiteral("SELECT Auto_ID, cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                           " iAmount_f, iAmount, iRAmount_f, iRAmount, cDigest, cCode, cOperator, cCheckMan, cFlag, bD_C"
                           " FROM Ap_Vouch WHERE cVouchID = ? AND bStartFlag = 0 AND cVouchType = ? AND bD_C ")
                + (debit ? QStringLiteral("<> 0") : QStringLiteral("= 0")),
            {cVouchNo, cTypeCode});
        m_hasDocuments = !rs->IsEOF();
        if (!m_hasDocuments)
            return;
        SetItemValue(QStringLiteral("Auto_IDT"), rs->Text("Auto_ID"));
        SetItemValue(QStringLiteral("cLinkT"), rs->Text("cLink").trimmed());
        SetItemValue(QStringLiteral("cVouchTypeT"), rs->Text("cVouchType").trimmed());
        SetItemValue(QStringLiteral("cVouchIDT"), rs->Text("cVouchID").trimmed());
        SetItemValue(QStringLiteral("dVouchDateT"), dateText(rs->Value("dVouchDate")));
        SetItemValue(QStringLiteral("cDwCodeT"), rs->Text("cDwCode").trimmed());
        SetItemValue(QStringLiteral("cExch_NameT"), rs->Text("cexch_name").trimmed());
        SetItemValue(QStringLiteral("iExchRateT"), rateText(ctx, rs->Double("iExchRate"), rs->Text("cexch_name").trimmed()));
        SetItemValue(QStringLiteral("iAmount_fT"), moneyText(rs->Value("iAmount_f")));
        SetItemValue(QStringLiteral("iAmountT"), moneyText(rs->Value("iAmount")));
        SetItemValue(QStringLiteral("iRAmount_fT"), moneyText(rs->Value("iRAmount_f")));
        SetItemValue(QStringLiteral("iRAmountT"), moneyText(rs->Value("iRAmount")));
        SetItemValue(QStringLiteral("cDigestT"), rs->Text("cDigest"));
        SetItemValue(QStringLiteral("cCodeT"), rs->Text("cCode").trimmed());
        SetItemValue(QStringLiteral("cOperatorT"), rs->Text("cOperator").trimmed());
        SetItemValue(QStringLiteral("cCheckManT"), rs->Text("cCheckMan").trimmed());
        SetItemValue(QStringLiteral("cFlagT"), rs->Text("cFlag").trimmed());
        SetItemValue(QStringLiteral("bD_CT"), rs->Bool("bD_C") ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    }
    case Family::PurInvoice:
        rs = ctx.db.OpenRecordset(
            QStringLiteral("SELECT PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cexch_name, cExchRate,"
                           " cPBVMaker, cPBVVerifier FROM PurBillVouch WHERE cPBVCode = ? AND bFirst = 0"
                           " AND cPBVBillType = ? AND bNegative ")
                + (red ? QStringLiteral("<> 0") : QStringLiteral("= 0")),
            {cVouchNo, cTypeCode});
        m_hasDocuments = !rs->IsEOF();
        if (!m_hasDocuments)
            return;
        SetItemValue(QStringLiteral("PBVIDT"), rs->Text("PBVID"));
        SetItemValue(QStringLiteral("cPBVBillTypeT"), rs->Text("cPBVBillType").trimmed());
        SetItemValue(QStringLiteral("cPBVCodeT"), rs->Text("cPBVCode").trimmed());
        SetItemValue(QStringLiteral("dPBVDateT"), dateText(rs->Value("dPBVDate")));
        SetItemValue(QStringLiteral("cUnitCodeT"), rs->Text("cUnitCode").trimmed());
        SetItemValue(QStringLiteral("cExch_NameT"), rs->Text("cexch_name").trimmed());
        SetItemValue(QStringLiteral("cExchRateT"), rateText(ctx, rs->Double("cExchRate"), rs->Text("cexch_name").trimmed()));
        SetItemValue(QStringLiteral("cPBVMakerT"), rs->Text("cPBVMaker").trimmed());
        SetItemValue(QStringLiteral("cPBVVerifierT"), rs->Text("cPBVVerifier").trimmed());
        break;
    case Family::SaleInvoice:
        rs = ctx.db.OpenRecordset(
            QStringLiteral("SELECT SBVID, cVouchType, cSBVCode, dDate, cCusCode, cexch_name, iExchRate, cMaker,"
                           " cVerifier FROM SaleBillVouch WHERE cSBVCode = ? AND bFirst = 0 AND cVouchType = ?"
                           " AND bReturnFlag ")
                + (red ? QStringLiteral("<> 0") : QStringLiteral("= 0")),
            {cVouchNo, cTypeCode});
        m_hasDocuments = !rs->IsEOF();
        if (!m_hasDocuments)
            return;
        SetItemValue(QStringLiteral("SBVIDT"), rs->Text("SBVID"));
        SetItemValue(QStringLiteral("cVouchTypeT"), rs->Text("cVouchType").trimmed());
        SetItemValue(QStringLiteral("cSBVCodeT"), rs->Text("cSBVCode").trimmed());
        SetItemValue(QStringLiteral("dDateT"), dateText(rs->Value("dDate")));
        SetItemValue(QStringLiteral("cCusCodeT"), rs->Text("cCusCode").trimmed());
        SetItemValue(QStringLiteral("cExch_NameT"), rs->Text("cexch_name").trimmed());
        SetItemValue(QStringLiteral("iExchRateT"), rateText(ctx, rs->Double("iExchRate"), rs->Text("cexch_name").trimmed()));
        SetItemValue(QStringLiteral("cMakerT"), rs->Text("cMaker").trimmed());
        SetItemValue(QStringLiteral("cVerifierT"), rs->Text("cVerifier").trimmed());
        break;
    case Family::None:
        m_hasDocuments = false;
        break;
    }
}

void frmVouchLr::clearItems()
{
    const QStringList keys = m_items.keys();
    for (const QString &key : keys)
        SetItemValue(key, QString());
    m_items.clear();
}

void frmVouchLr::startNewDocument()
{
    clearItems();
    m_editState = 2;
    if (family() == Family::Other)
        SetItemValue(QStringLiteral("cOperatorT"), gSession.cUserName);
    if (!m_oBillNo && gSession.oDB)
        m_oBillNo = std::make_unique<KdBillNo>(*gSession.oDB);
    if (m_oBillNo) {
        EngineContext ctx = SessionEngineContext();
        try {
            SetVouchNumber(ctx, *m_oBillNo, CardRules::GetNumberCardKey(gSession.cFlag), *this, 1);
        } catch (const KdError &) {
            // The number is drawn again when the document is saved.
        }
    }
}

bool frmVouchLr::isAudited() const
{
    return !ItemValue(CardRules::keysOf(family()).verifier).isEmpty();
}

void frmVouchLr::SetToolbarState()
{
    CardRules::ToolbarInput in;
    in.editState = m_editState;
    in.hasDocuments = m_hasDocuments;
    in.audited = isAudited();
    in.mayEnter = CardRules::mayEnter(cTypeCode, gSession.bPUStarted, gSession.bSAStarted);
    in.simpleMode = gSession.bCtlStl;
    const CardRules::ToolbarState state = CardRules::toolbarState(in);
    for (const Button &b : kButtons) {
        const QString key = QLatin1String(b.key);
        QAction *action = button(key);
        const bool hidden = state.hidden.contains(key);
        action->setVisible(!hidden);
        if (b.caption)
            action->setEnabled(!hidden && state.enabled.value(key));
    }
    if (state.clearView)
        clearItems();
}

void frmVouchLr::RefreshCard(bool onlySubject)
{
    m_onlySubject = onlySubject;
    const EngineContext ctx = SessionEngineContext();
    const CardRules::Keys keys = CardRules::keysOf(family());
    const QString local = gSession.cLocalExchName;
    const QString currency = ItemValue(QStringLiteral("cExch_NameT"));
    // A new document starts on the login date in the local currency.
    if (m_editState == 2) {
        if (ItemValue(keys.date).isEmpty())
            SetItemValue(keys.date, gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd")));
        if (currency.isEmpty())
            SetItemValue(QStringLiteral("cExch_NameT"), local);
    }
    if (!m_hasDocuments && m_editState == 0)
        return;
    const QString shownCurrency = ItemValue(QStringLiteral("cExch_NameT"));
    if (shownCurrency.isEmpty() || shownCurrency == local)
        SetItemValue(keys.rate, QStringLiteral("1"));
    if (family() == Family::Other) {
        SetItemEnabled(QStringLiteral("iExchRateT"), m_editState == 1 && shownCurrency != local);
        if (!receivables())
            SetItemValue(QStringLiteral("cCusAbbNameT"), GetDwNameEx(ctx, ItemValue(QStringLiteral("cDwCodeT")), 2));
    } else {
        SetItemEnabled(keys.rate, false);
    }
}

void frmVouchLr::commonRefresh(bool onlySubject)
{
    SetToolbarState();
    RefreshCard(onlySubject);
}

void frmVouchLr::refusalRefresh(const QString &message)
{
    unlockCard();
    ShowMsg(message, MsgStyle::Information);
    loadDocument();
    SetToolbarState();
    RefreshCard(false);
}

bool frmVouchLr::IsCardAudited(EngineContext &ctx) const
{
    QVariant verifier;
    switch (family()) {
    case Family::PurInvoice:
        verifier = ctx.db.Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch WHERE PBVID = ?"),
                                 {ItemValue(QStringLiteral("PBVIDT")).toLongLong()});
        break;
    case Family::SaleInvoice:
        verifier = ctx.db.Scalar(QStringLiteral("SELECT cVerifier FROM SaleBillVouch WHERE SBVID = ?"),
                                 {ItemValue(QStringLiteral("SBVIDT")).toLongLong()});
        break;
    case Family::Other:
        verifier = ctx.db.Scalar(QStringLiteral("SELECT cCheckMan FROM Ap_Vouch WHERE cLink = ?"),
                                 {ItemValue(QStringLiteral("cLinkT"))});
        break;
    case Family::None:
        return false;
    }
    // An empty name counts as no auditor, as on the screen.
    return verifier.isValid() && !verifier.isNull() && !verifier.toString().trimmed().isEmpty();
}

bool frmVouchLr::lockCard(EngineContext &ctx, const QString &word)
{
    const QString id = GetCardId();
    if (!LockVouchID(ctx, cTypeCode, word, gSession.cUserName, GetStationName(), id)) {
        ShowMessages(ctx.messages);
        ShowMsg(QStringLiteral("该单据正在被其他人操作，请稍候再试。"), MsgStyle::Information);
        return false;
    }
    m_cAutoID = id;
    return true;
}

void frmVouchLr::unlockCard()
{
    if (m_cAutoID.isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    UnLockVouchID(ctx, cTypeCode, m_cAutoID);
    m_cAutoID.clear();
}

// The list window shows the document's new state after a command.
void frmVouchLr::updateList()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmVouch")
            && window->metaObject()->indexOfMethod("LoadVData()") >= 0)
            QMetaObject::invokeMethod(window, "LoadVData");
    }
}

bool frmVouchLr::runIfEnabled(const QString &key)
{
    QAction *action = button(key);
    if (!action || !action->isVisible() || !action->isEnabled())
        return false;
    ButtonClick(key);
    return true;
}

bool frmVouchLr::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    QString command;
    if (mods == Qt::NoModifier && key->key() == Qt::Key_F5)
        command = QStringLiteral("Add");
    else if (mods == Qt::NoModifier && key->key() == Qt::Key_F6)
        command = QStringLiteral("Save");
    else if (mods == Qt::ControlModifier && key->key() == Qt::Key_I)
        command = QStringLiteral("AddLine");
    else if (mods == Qt::ControlModifier && key->key() == Qt::Key_D)
        command = QStringLiteral("DelLine");
    else if (mods == Qt::ControlModifier && key->key() == Qt::Key_P)
        command = QStringLiteral("Print");
    if (command.isEmpty())
        return false;
    runIfEnabled(command);
    return true;
}

void frmVouchLr::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_bLoadOK)
        QTimer::singleShot(0, this, &QWidget::close);
}

void frmVouchLr::PrnSet(int mode)
{
    Q_UNUSED(mode)
}

void frmVouchLr::ButtonClick(const QString &key)
{
    const QString k = key.toUpper();
    if (k == QLatin1String("ADD"))
        cmdAdd();
    else if (k == QLatin1String("MODIFY"))
        cmdModify();
    else if (k == QLatin1String("DELETE"))
        cmdDelete();
    else if (k == QLatin1String("SAVE"))
        cmdSave();
    else if (k == QLatin1String("CANCEL"))
        cmdCancel();
    else if (k == QLatin1String("UPDATE")) {
        loadDocument();
        commonRefresh();
    } else if (k == QLatin1String("COPY"))
        cmdCopy();
    else if (k == QLatin1String("SIGN"))
        cmdSign();
    else if (k == QLatin1String("CANCELSIGN"))
        cmdCancelSign();
    else if (k == QLatin1String("PRINT"))
        PrnSet(1);
    else if (k == QLatin1String("QUIT"))
        close();
    else if (k == QLatin1String("FIRST") || k == QLatin1String("PREVIOUS") || k == QLatin1String("NEXT")
             || k == QLatin1String("LAST") || k == QLatin1String("HELP"))
        commonRefresh();
}

void frmVouchLr::cmdAdd()
{
    if (m_editState != 0) {
        if (!checkAndSave())
            return;
        if (m_editState == 1)
            unlockCard();
    }
    startNewDocument();
    commonRefresh();
}

void frmVouchLr::cmdModify()
{
    if (m_editState != 0)
        return;
    EngineContext ctx = SessionEngineContext();
    const QString number = GetCardCode();
    const QString refusal = CardRules::modifyRefusal(GetCoVouchType(ctx, cTypeCode, number), receivables());
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    if (!lockCard(ctx, QStringLiteral("修改")))
        return;
    if (GetVouchAutoID(ctx, cTypeCode, number) == 0) {
        refusalRefresh(QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。"));
        return;
    }
    if (IsCardAudited(ctx)) {
        refusalRefresh(QStringLiteral("该单据已经审核，不能修改！"));
        return;
    }
    const bool expenses = GetCoVouchType(ctx, cTypeCode, number) == QLatin1String("ZZ");
    cVouchNo = number;
    m_editState = 1;
    if (m_oBillNo || gSession.oDB) {
        if (!m_oBillNo)
            m_oBillNo = std::make_unique<KdBillNo>(*gSession.oDB);
        try {
            SetVouchNumber(ctx, *m_oBillNo, CardRules::GetNumberCardKey(gSession.cFlag), *this, 0);
        } catch (const KdError &) {
        }
    }
    commonRefresh(expenses);
}

void frmVouchLr::cmdDelete()
{
    if (m_editState != 0)
        return;
    EngineContext ctx = SessionEngineContext();
    const QString number = GetCardCode();
    const QString refusal = CardRules::deleteRefusal(GetCoVouchType(ctx, cTypeCode, number), receivables());
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    if (!lockCard(ctx, QStringLiteral("删除")))
        return;
    if (GetVouchAutoID(ctx, cTypeCode, number) == 0) {
        refusalRefresh(QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。"));
        return;
    }
    if (IsCardAudited(ctx)) {
        refusalRefresh(QStringLiteral("该单据已经审核，不能删除！"));
        return;
    }
    NamedTaskLock posting(ctx, TaskLock::Posting);
    if (!posting.granted()) {
        unlockCard();
        ShowMsg(QStringLiteral("网络上有其他人正在保存单据，请稍侯再试！"), MsgStyle::Information);
        return;
    }
    if (ShowMsg(QStringLiteral("单据删除后不能恢复，是否继续？"), MsgStyle::Question) != 6) {
        posting.release();
        unlockCard();
        return;
    }
    bool deleted = false;
    try {
        if (family() == Family::Other) {
            deleted = DeleteVouch(ctx, cTypeCode, number);
        } else {
            // Lines and head go together or not at all.
            KdTransaction transaction(ctx.db);
            const qint64 id = GetCardId().toLongLong();
            if (family() == Family::PurInvoice) {
                ctx.db.Execute(QStringLiteral("DELETE FROM PurBillVouchs WHERE PBVID = ?"), {id});
                deleted = ctx.db.Execute(QStringLiteral("DELETE FROM PurBillVouch WHERE PBVID = ?"), {id}) > 0;
            } else {
                ctx.db.Execute(QStringLiteral("DELETE FROM SaleBillVouchs WHERE SBVID = ?"), {id});
                deleted = ctx.db.Execute(QStringLiteral("DELETE FROM SaleBillVouch WHERE SBVID = ?"), {id}) > 0;
            }
            if (deleted)
                transaction.commit();
        }
    } catch (const KdError &) {
        deleted = false;
    }
    posting.release();
    unlockCard();
    if (!deleted) {
        ShowMsg(QStringLiteral("删除未成功，请稍候再试。"), MsgStyle::Information);
        return;
    }
    // The card's set holds only the deleted document: the card is empty now.
    loadDocument();
    updateList();
    commonRefresh();
}

bool frmVouchLr::checkAndSave()
{
    // Entering and changing need the document control and the save of the
    // documents engine; until they are here nothing can be saved.
    return false;
}

void frmVouchLr::cmdSave()
{
    if (m_editState == 0)
        return;
    const int state = m_editState;
    if (checkAndSave() && state == 1)
        unlockCard();
    commonRefresh();
}

void frmVouchLr::cmdCancel()
{
    if (m_editState == 0)
        return;
    if (m_editState == 1)
        unlockCard();
    m_editState = 0;
    loadDocument();
    commonRefresh();
}

void frmVouchLr::cmdCopy()
{
    m_editState = 2;
    if (family() == Family::Other) {
        for (const char *key : {"Auto_IDT", "cVouchIDT", "cCheckManT", "cLinkT"})
            SetItemValue(QLatin1String(key), QString());
        SetItemValue(QStringLiteral("iRAmount_fT"), ItemValue(QStringLiteral("iAmount_fT")));
        SetItemValue(QStringLiteral("iRAmountT"), ItemValue(QStringLiteral("iAmountT")));
    } else if (family() == Family::SaleInvoice) {
        SetItemValue(QStringLiteral("SBVIDT"), QString());
        SetItemValue(QStringLiteral("cVerifierT"), QString());
    } else if (family() == Family::PurInvoice) {
        SetItemValue(QStringLiteral("PBVIDT"), QString());
        SetItemValue(QStringLiteral("cPBVVerifierT"), QString());
    }
    commonRefresh();
}

void frmVouchLr::cmdSign()
{
    EngineContext ctx = SessionEngineContext();
    const QString number = GetCardCode();
    if (!lockCard(ctx, QStringLiteral("审核")))
        return;
    if (GetVouchAutoID(ctx, cTypeCode, number) == 0) {
        refusalRefresh(QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。"));
        return;
    }
    if (IsCardAudited(ctx)) {
        refusalRefresh(QStringLiteral("该单据已经被其他人审核，不能再次审核。"));
        return;
    }
    if (GetVouchKind(cTypeCode) == VouchKind::Receivable && !IsApVouchBalanced(ctx, GetCardId().toLongLong())) {
        refusalRefresh(QStringLiteral("该单据借贷不平，暂时不能审核！"));
        return;
    }
    const QString task = gSession.cFlag + QStringLiteral("050101");
    if (!TaskBegin(task)) {
        unlockCard();
        return;
    }
    QString errText;
    QString cancelNo;
    try {
        cancelNo = family() == Family::Other ? PostApVouch(ctx, cTypeCode, number, false, &errText)
                                             : PostInvoice(ctx, cTypeCode, number, true, &errText);
    } catch (const KdError &error) {
        errText = error.description();
    }
    TaskEnd(task);
    unlockCard();
    ShowMessages(ctx.messages);
    if (cancelNo.isEmpty()) {
        ShowMsg(errText.isEmpty() ? QStringLiteral("审核未成功。") : errText, MsgStyle::Information);
        return;
    }
    loadDocument();
    SetToolbarState();
    RefreshCard(false);
    if (!cancelNo.trimmed().isEmpty() && VoucherMaking::available()
        && ShowMsg(QStringLiteral("是否生成凭证？"), MsgStyle::Question) == 6) {
        const bool purchase = family() == Family::PurInvoice;
        const QString invoiceTask = QStringLiteral("AP0403");
        if (purchase) {
            TaskEnd(invoiceTask);
            // Without the right no voucher is made; the audit itself stands
            // and the list still shows it.
            if (TaskBegin(invoiceTask)) {
                MakeVoucherNow(CardRules::voucherProcStyle(cTypeCode, cancelNo), cancelNo);
                TaskEnd(invoiceTask);
            }
        } else {
            MakeVoucherNow(CardRules::voucherProcStyle(cTypeCode, cancelNo), cancelNo);
        }
    }
    updateList();
}

void frmVouchLr::cmdCancelSign()
{
    EngineContext ctx = SessionEngineContext();
    bool done = false;
    try {
        done = CancelAuditVouch(ctx, cTypeCode, GetCardCode());
    } catch (const KdError &error) {
        ctx.messages.add(error.description(), MsgStyle::Information);
    }
    ShowMessages(ctx.messages);
    if (!done)
        return;
    loadDocument();
    updateList();
    commonRefresh();
}

void frmVouchLr::closeEvent(QCloseEvent *event)
{
    if (m_bLoadOK && m_editState != 0) {
        raise();
        const int answer = ShowMsg(QStringLiteral("保存单据修改吗？"), 3 + 32);
        if (answer == 2) {
            event->ignore();
            gbExitOK = false;
            return;
        }
        if (answer == 7) {
            m_editState = 0;
        } else if (!checkAndSave()) {
            event->ignore();
            gbExitOK = false;
            return;
        }
    }
    unlockCard();
    QWidget::closeEvent(event);
}
