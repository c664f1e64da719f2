/*
 * A window that shows one document of a type code and direction on a template-driven Voucher
 * control, lets the user add, change, copy, delete and audit it, and undoes an audit.
 * OpenVouchCard or the first show calls Load, which opens the template, adapts the items to the
 * document family, narrows the model to one document with setWhere, and then starts a new document
 * or reads the stored one through showWatched. Toolbar clicks and the keys caught by the
 * application-wide event filter go through ButtonClick and runButton to the cmd methods. A command
 * that changes stored rows takes a row lock with lockCard, checks again that the document exists,
 * is not audited and is unchanged since it was shown (m_held), and frees the lock with unlockCard.
 * After a change, updateList makes any open list window reload, and commonRefresh sets the toolbar
 * and the card's items again.
 */
#include "documentsui/frmvouchlr.h"

#include "common/archivelookups.h"
#include "commonui/cardclosing.h"
#include "commonui/clstask.h"
#include "common/currency.h"
#include "common/values.h"
#include "commonui/msgbox.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "common/vouchkinds.h"
#include "common/vouchlocks.h"
#include "documents/documentchecks.h"
#include "documents/documentlookups.h"
#include "documents/documentsave.h"
#include "documentsui/cardnavigation.h"
#include "documentsui/cardprint.h"
#include "documentsui/cardrules.h"
#include "documentsui/makevouchernow.h"
#include "documents/vouchermodeldocument.h"
#include "ledger/cancelaudit.h"
#include "ledger/posting.h"
#include "kit/kderror.h"
#include "kit/kdidgen.h"
#include "kit/money.h"
#include "platform/controls/voucher.h"
#include "kit/vouchermodel.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The refusal given when the card's number no longer resolves to a stored id, or when the held
// rows are gone, by modify, delete and audit.
const QString kVanished = QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。");

// Toolbar order; keys beginning with "S" are separators.
const ToolButtonDef kCardButtons[] = {
    {"Print", "打印"},    {"S1", nullptr},        {"Add", "增加"},     {"Modify", "修改"},  {"Delete", "删除"},
    {"Save", "保存"},     {"Cancel", "放弃"},     {"S2", nullptr},     {"Sign", "审核"},    {"CancelSign", "弃审"},
    {"S3", nullptr},      {"AddLine", "增行"},    {"DelLine", "删行"}, {"S4", nullptr},     {"First", "首张"},
    {"Previous", "上张"}, {"Next", "下张"},       {"Last", "末张"},    {"S6", nullptr},     {"Copy", "复制"},
    {"Update", "刷新"},   {"Help", "帮助"},       {"Quit", "退出"},
};

} // namespace

// The window is a top-level child of `parent`. Its model pointer m_voucher points into Voucher1
// and is valid only while Voucher1 lives.
frmVouchLr::frmVouchLr(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmVouchLr"));
    setWindowTitle(QStringLiteral("单据录入"));
    // Closing destroys the card, so the destructor's filter removal and unlock follow every close.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
    setPalette(back);

    // The toolbar is built before the Voucher exists; the layout below puts it above the sheet.
    buildToolbar();
    Voucher1 = new Voucher(this);
    Voucher1->setObjectName(QStringLiteral("Voucher1"));
    // Every read and write of items and lines below goes through this model, not through the
    // control.
    m_voucher = &Voucher1->Model();
    connect(Voucher1, &Voucher::CellCheck, this, &frmVouchLr::onCellCheck);
    connect(Voucher1, &Voucher::RefClick, this, &frmVouchLr::onRefClick);
    connect(Voucher1, &Voucher::FillComboList, this, &frmVouchLr::onFillComboList);
    connect(Voucher1, &Voucher::HeadToBody, this, &frmVouchLr::onHeadToBody);
    connect(Voucher1, &Voucher::RowChange, this, &frmVouchLr::onRowChange);
    connect(Voucher1, &Voucher::RowAdded, this, &frmVouchLr::onRowAdded);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Toolbar1);
    auto *sheet = new QVBoxLayout;
    sheet->setContentsMargins(12, 6, 12, 12);
    sheet->addWidget(Voucher1, 1);
    layout->addLayout(sheet, 1);
    resize(960, 560);
    // The card sees keys before its fields do.
    qApp->installEventFilter(this);
}

frmVouchLr::~frmVouchLr()
{
    // The filter was installed on the application object, which would otherwise keep calling
    // eventFilter on a destroyed card.
    qApp->removeEventFilter(this);
    // This covers a card destroyed without a close that already freed its lock; it does nothing
    // when no lock is held.
    unlockCard();
}

// An empty number opens the card on a new document. Load runs before show, so showEvent sees
// m_loaded and does not load a second time.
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

// Only the session flag "AR" counts as receivables; every other flag is handled as payables
// (Load's `payables = !receivables()`).
bool frmVouchLr::receivables() const
{
    return gSession.cFlag == QLatin1String("AR");
}

void frmVouchLr::buildToolbar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each button's click reaches ButtonClick with the button's key, the same path the shortcut
    // keys take.
    AddToolButtons(Toolbar1, kCardButtons, [this](const QString &key) { ButtonClick(key); });
    // The Print button's menu entries: its plain click prints with the default template.
    auto *menu = new QMenu(this);
    for (const char *entry : {"默认", "设置", "打印", "预览", "输出"})
        menu->addAction(QString::fromUtf8(entry))->setObjectName(QString::fromUtf8(entry));
    CardPrint::attachMenu(*this, menu);
    button(QStringLiteral("Print"))->setMenu(menu);
    // In MenuButtonPopup mode the button's face runs its own action and its arrow opens the menu.
    if (auto *tool = qobject_cast<QToolButton *>(Toolbar1->widgetForAction(button(QStringLiteral("Print")))))
        tool->setPopupMode(QToolButton::MenuButtonPopup);
    TBReDraw();
}

void frmVouchLr::TBReDraw()
{
    SetToolButtonCaptions(Toolbar1, kCardButtons);
}

// The result is null for a key without a button; eventFilter and runIfEnabled rely on that.
QAction *frmVouchLr::button(const QString &key) const
{
    return ToolButtonOf(Toolbar1, key);
}

// The commands use 0 for browsing, 1 for changing a stored document (set by cmdModify) and 2 for a
// new document (checkAndSave's `adding`).
int frmVouchLr::EditState() const
{
    return m_voucher->EditState();
}

QString frmVouchLr::ItemValue(const QString &key) const
{
    // Empty while the model is not open, as after a template that failed to load.
    return m_voucher->IsOpen() ? m_voucher->ItemValue(key) : QString();
}

bool frmVouchLr::ItemEnabled(const QString &key) const
{
    return m_voucher->HasItem(key) && m_voucher->ItemEnabled(key);
}

// Keys the template lacks are ignored, so family-specific keys can be written without checking the
// family first; setItemEnabled below does the same.
void frmVouchLr::setItem(const QString &key, const QString &text)
{
    if (m_voucher->HasItem(key))
        m_voucher->SetItemValue(key, text);
}

void frmVouchLr::setItemEnabled(const QString &key, bool enabled)
{
    if (m_voucher->HasItem(key))
        m_voucher->SetItemEnabled(key, enabled);
}

// The number and the id are read from whichever item keys kind() names for this document type.
QString frmVouchLr::GetCardCode() const
{
    return ItemValue(kind().numberKey());
}

QString frmVouchLr::GetCardId() const
{
    return ItemValue(kind().idKey());
}

void frmVouchLr::Load(bool newDocument)
{
    // This is set before anything can fail, so a card whose template failed is not loaded again by
    // showEvent; showEvent closes it instead.
    m_loaded = true;
    // The wait cursor is restored on both exits, the early return and the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Voucher1->SetLifeState(99);
    Voucher1->SetDbConnection(*gSession.oDB);
    Voucher1->SetConnectMode(1);
    Voucher1->SetEntryMode(0);
    Voucher1->SetDesignMode(false);
    Voucher1->SetFixedColor(QColor(255, 255, 255));
    Voucher1->SetFieldBackColor(QColor(255, 255, 255));
    m_cTemplate = GetTemplateName(cTypeCode);
    Voucher1->SetTemplateName(m_cTemplate);
    // Success needs a template name for the type code and OpenTemplate returning 0.
    m_bLoadOK = !m_cTemplate.isEmpty() && Voucher1->OpenTemplate() == 0;
    if (!m_bLoadOK) {
        QApplication::restoreOverrideCursor();
        ShowMsg(QStringLiteral("数据初始化有错误，暂时不能不能执行该项功能。"), MsgStyle::Information);
        return;
    }
    const EngineContext ctx = SessionEngineContext();
    Voucher1->SetTitleText(CardRules::titleText(GetVouchTypeName(ctx, cTypeCode, 0), bDirection));
    // The payee item is editable only in direction true. The false direction also recolours the
    // title.
    setItemEnabled(QStringLiteral("cPayNameT"), bDirection);
    if (!bDirection)
        Voucher1->SetTitleColor(255);

    // The where clause is set before any LoadByKey or Refresh, so every read is limited to this
    // number, type and direction.
    setWhere();
    const bool payables = !receivables();
    switch (family()) {
    case DocFamily::Other:
        // Other documents are keyed by Auto_ID and loaded by the type code and number joined
        // together: type "T" and number "N" give the key "TN".
        m_voucher->SetKeyField(QStringLiteral("Auto_ID"));
        if (!newDocument)
            m_voucher->LoadByKey(cTypeCode + cVouchNo);
        m_voucher->SetItemDecimals(QStringLiteral("iAmount_sT"), gSession.iQuanDecDgt);
        m_voucher->SetItemDecimals(QStringLiteral("iRAmount_sT"), gSession.iQuanDecDgt);
        m_voucher->SetItemCaption(QStringLiteral("iAmount_fB"), QStringLiteral("原币金额"));
        m_voucher->SetItemEnabled(QStringLiteral("iAmountB"), false);
        m_voucher->SetItemVisible(QStringLiteral("cExch_NameB"), true);
        m_voucher->SetItemEnabled(QStringLiteral("cExch_NameB"), true);
        if (payables) {
            m_voucher->SetItemCaption(QStringLiteral("cCusAbbNameT"), QStringLiteral("供 应 商"));
            m_voucher->SetItemCaption(QStringLiteral("cDwCodeT"), QStringLiteral("供应商编号"));
        }
        break;
    case DocFamily::SaleInvoice: {
        // For type code "27" the tax-inclusive price and sum columns carry the captions for price
        // and amount; for other sale invoices the net price and money columns do.
        const bool ordinary = cTypeCode == QLatin1String("27");
        m_voucher->SetKeyField(QStringLiteral("SaleBillVouch.SBVID"));
        m_voucher->SetItemDecimals(QStringLiteral("iQuantityB"), gSession.iQuanDecDgt);
        m_voucher->SetItemDecimals(QStringLiteral("iUnitPriceB"), gSession.iPriceDecDgt);
        m_voucher->SetItemDecimals(QStringLiteral("iTaxUnitPriceB"), gSession.iPriceDecDgt);
        // Sale invoices pass the looked-up auto id as text; purchase invoices below pass it as
        // returned.
        if (!newDocument)
            m_voucher->LoadByKey(QString::number(GetDjAutoID(ctx, cTypeCode, cVouchNo)));
        m_voucher->SetItemCaption(ordinary ? QStringLiteral("iTaxUnitPriceB") : QStringLiteral("iUnitPriceB"),
                                  QStringLiteral("单价"));
        m_voucher->SetItemCaption(ordinary ? QStringLiteral("iSumB") : QStringLiteral("iMoneyB"),
                                  QStringLiteral("金额"));
        m_voucher->SetItemEnabled(QStringLiteral("iTaxB"), true);
        break;
    }
    case DocFamily::PurInvoice:
        m_voucher->SetKeyField(QStringLiteral("PurBillVouch.PBVID"));
        m_voucher->SetItemDecimals(QStringLiteral("iPBVQuantityB"), gSession.iQuanDecDgt);
        m_voucher->SetItemDecimals(QStringLiteral("iOriCostB"), gSession.iPriceDecDgt);
        if (!newDocument)
            m_voucher->LoadByKey(GetDjAutoID(ctx, cTypeCode, cVouchNo));
        m_voucher->SetItemCaption(QStringLiteral("cExch_NameT"), QStringLiteral("币    种"));
        // Type "01" locks the original sum; type "02" hides the net money and tax price and shows
        // the sum as the amount.
        if (cTypeCode == QLatin1String("01"))
            m_voucher->SetItemEnabled(QStringLiteral("iOriSumB"), false);
        if (cTypeCode == QLatin1String("02")) {
            m_voucher->SetItemVisible(QStringLiteral("iOriMoneyB"), false);
            m_voucher->SetItemVisible(QStringLiteral("iOriTaxPriceB"), false);
            m_voucher->SetItemCaption(QStringLiteral("iOriSumB"), QStringLiteral("金额"));
        }
        m_voucher->SetItemEnabled(QStringLiteral("iOriTaxPriceB"), true);
        break;
    }
    // A snapshot of each item's template editability, where item i (1-based) sits at index i-1.
    // RefreshCard restores editing Other documents from it.
    m_aCanModify.clear();
    for (int i = 1; i <= m_voucher->ItemCount(); ++i)
        m_aCanModify << m_voucher->ItemDefs(i).V_CanModify;
    if (newDocument)
        startNewDocument();
    else
        loadDocument();
    // The card is refreshed before the toolbar state is set, and the window is sized only after
    // the items are final.
    RefreshCard(false);
    SetToolbarState();
    fitToScreen();
    QApplication::restoreOverrideCursor();
}

// Large enough for every column of the lines, amounts with tax included,
// as far as the screen allows.
void frmVouchLr::fitToScreen()
{
    // The control's wanted size plus a 24-pixel side margin, and the toolbar's height plus 18
    // pixels for the vertical margins.
    const QSize wanted = Voucher1->sizeHint() + QSize(24, Toolbar1->sizeHint().height() + 18);
    // This 1280×800 area is used only when the window has no screen and there is no primary screen
    // either.
    QRect room(0, 0, 1280, 800);
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        room = screen->availableGeometry();
    // Integer scaling truncates. On a 1920×1040 available area the window is at most 1843×956
    // (1920·96/100 = 1843.2, 1040·92/100 = 956.8).
    resize(qMin(wanted.width(), room.width() * 96 / 100), qMin(wanted.height(), room.height() * 92 / 100));
}

// The card's document set: the one document of its number, type and
// direction, opening documents and invoices left out.
void frmVouchLr::setWhere()
{
    QString where;
    // For invoices the stored flag is set exactly when the direction is false. Other documents get
    // it from StoredRedFlag below.
    bool flagSet = !bDirection;
    switch (family()) {
    case DocFamily::Other:
        where = QStringLiteral("cVouchID = ? AND bStartFlag = 0 AND cVouchType = ? AND bD_C ");
        flagSet = StoredRedFlag(DocFamily::Other, bDirection, receivables());
        break;
    case DocFamily::SaleInvoice:
        where = QStringLiteral("cSBVCode = ? AND bFirst = 0 AND cVouchType = ? AND bReturnFlag ");
        break;
    case DocFamily::PurInvoice:
        where = QStringLiteral("cPBVCode = ? AND bFirst = 0 AND cPBVBillType = ? AND bNegative ");
        break;
    default:
        // Any other family leaves the model's earlier where clause as it was.
        return;
    }
    // The clause ends on the family's flag column compared with 0, and its two placeholders take
    // the number and then the type code. For example, a sale invoice with bDirection false ends in
    // "bReturnFlag <> 0".
    m_voucher->SetWhereClause(where + (flagSet ? QStringLiteral("<> 0") : QStringLiteral("= 0")), {cVouchNo, cTypeCode});
}

void frmVouchLr::loadDocument()
{
    showWatched([this] { m_voucher->Refresh(); });
}

// Every fill of the card from stored rows: the rows are watched first, so
// that a change saved between the watch and the read shows at 修改 rather
// than being written over.
void frmVouchLr::showWatched(const std::function<void()> &read)
{
    EngineContext ctx = SessionEngineContext();
    // A card that has no id item yet but has a number, as on the first load, finds its id from the
    // database by type and number.
    QString id = GetCardId();
    if (id.isEmpty() && !cVouchNo.isEmpty())
        id = QString::number(GetDjAutoID(ctx, cTypeCode, cVouchNo));
    HeldDocument watched = HoldVouch(ctx, cTypeCode, id);
    read();
    m_hasDocuments = m_voucher->RecordCount() > 0;
    // Three outcomes follow. With nothing shown nothing is held. If the shown id is the one
    // watched, that watch is kept; otherwise the shown document is watched anew.
    const QString shown = m_hasDocuments ? GetCardId() : QString();
    if (shown.isEmpty())
        m_held = {};
    else if (shown == watched.id())
        m_held = std::move(watched);
    else   // another document than expected: watched as read
        m_held = HoldVouch(ctx, cTypeCode, shown);
}

void frmVouchLr::startNewDocument()
{
    // The maker defaults to the logged-in user.
    m_voucher->AddNewVouch(0);
    setItem(kind().makerKey(), gSession.cUserName);
    // The bill-number object is created once, on first need, and shared by new, modify and save.
    if (!m_oBillNo)
        m_oBillNo = std::make_unique<KdBillNo>(*gSession.oDB);
    EngineContext ctx = SessionEngineContext();
    VoucherModelDocument doc(*m_voucher);
    try {
        SetVouchNumber(ctx, *m_oBillNo, GetNumberCardKey(gSession.cFlag), doc, 1);
    } catch (const KdError &) {
        // The number is drawn again when the document is saved.
    }
    // An untouched new card can be closed without a question (closeEvent).
    m_touched = false;
}

bool frmVouchLr::isAudited() const
{
    // Audited here means the verifier item on the card is non-empty. IsCardAudited asks the
    // database instead.
    return !ItemValue(kind().verifierKey()).isEmpty();
}

void frmVouchLr::SetToolbarState()
{
    CardRules::ToolbarInput in;
    in.editState = EditState();
    in.hasDocuments = m_hasDocuments;
    in.audited = isAudited();
    in.mayEnter = CardRules::mayEnter(cTypeCode, gSession.bPUStarted, gSession.bSAStarted);
    in.simpleMode = gSession.bCtlStl;
    // Which buttons are shown and enabled comes from CardRules, from the edit state, the audit
    // state and the session's module and mode flags.
    const CardRules::ToolbarState state = CardRules::toolbarState(in);
    for (const ToolButtonDef &b : kCardButtons) {
        const QString key = QLatin1String(b.key);
        QAction *action = button(key);
        // A hidden button is also disabled. Separators have no caption and only get their
        // visibility.
        const bool hidden = state.hidden.contains(key);
        action->setVisible(!hidden);
        if (b.caption)
            action->setEnabled(!hidden && state.enabled.value(key));
    }
    // When the rules ask for it, the control's view is cleared.
    if (state.clearView)
        Voucher1->ClearView(2);
}

void frmVouchLr::RefreshCard(bool onlySubject)
{
    // The mode is remembered so that deleting the last line can refresh in the same mode.
    m_onlySubject = onlySubject;
    const EngineContext ctx = SessionEngineContext();
    const int state = EditState();
    const bool editing = state != 0;
    const QString local = gSession.cLocalExchName;
    const bool other = family() == DocFamily::Other;
    // The purchase invoice keeps its header rate under cExchRateT; the other families use
    // iExchRateT.
    const QString rateKey = family() == DocFamily::PurInvoice ? QStringLiteral("cExchRateT") : QStringLiteral("iExchRateT");

    // Browsing never touches editability; editing starts from the template's.
    if (other && editing) {
        // In subject-only mode every header item is locked except the subject. cmdModify asks for
        // this mode when the document's source type is "ZZ".
        if (onlySubject) {
            for (int i = 1; i <= m_voucher->HeaderCount(); ++i)
                m_voucher->SetItemEnabled(m_voucher->ItemDefs(i).key, false);
            setItemEnabled(QStringLiteral("cCodeT"), true);
        } else {
            // The number item is left out of the restore and keeps the state it already has,
            // whatever its template flag.
            const QString numberKey = m_oBillNo ? m_oBillNo->NumberField(GetNumberCardKey(gSession.cFlag)) + u'T'
                                                : kind().numberKey();
            for (int i = 1; i <= m_voucher->ItemCount(); ++i) {
                const QString key = m_voucher->ItemDefs(i).key;
                // Items beyond the snapshot keep their current state.
                if (i > m_aCanModify.size() || key.compare(numberKey, Qt::CaseInsensitive) == 0)
                    continue;
                m_voucher->SetItemEnabled(key, m_aCanModify[i - 1]);
            }
            setItemEnabled(QStringLiteral("cVouchID1T"), !bDirection);
            setItemEnabled(QStringLiteral("cPayNameT"), bDirection);
            // The currency stays open only while no subject is chosen.
            setItemEnabled(QStringLiteral("cExch_NameT"), ItemValue(QStringLiteral("cCodeT")).isEmpty());
        }
    }
    // The head's item follows its subject: the class, and the item's name.
    if (other) {
        const QString subject = ItemValue(QStringLiteral("cCodeT"));
        if (subject.isEmpty()) {
            setItemEnabled(QStringLiteral("cItemNameT"), false);
        } else {
            const QString itemClass = SubjectItemClass(ctx, subject);
            setItem(QStringLiteral("cItem_ClassT"), itemClass);
            // The item name is editable only while editing and only when the subject has an item
            // class.
            setItemEnabled(QStringLiteral("cItemNameT"), !itemClass.isEmpty() && editing);
            if (!itemClass.isEmpty())
                setItem(QStringLiteral("cItemNameT"),
                        ItemCodeName(ctx, itemClass, ItemValue(QStringLiteral("cItemCodeT")), 1));
        }
    }
    // A stored document's amounts in the card's format.
    if (state != 2 && m_hasDocuments) {
        if (other) {
            for (const QString &key : {QStringLiteral("iAmount_fT"), QStringLiteral("iAmountT")}) {
                if (m_voucher->HasItem(key) && !ItemValue(key).isEmpty())
                    m_voucher->SetItemValue(key, GroupedAmountText(Money::fromString(ItemValue(key))));
            }
        }
        QStringList keys;
        if (other)
            keys = {QStringLiteral("iAmount_fB"), QStringLiteral("iAmountB")};
        else if (cTypeCode == QLatin1String("01") || cTypeCode == QLatin1String("02"))
            keys = {QStringLiteral("iOriMoneyB"), QStringLiteral("iMoneyB"), QStringLiteral("iOriTaxPriceB"),
                    QStringLiteral("iTaxPriceB"), QStringLiteral("iOriSumB"), QStringLiteral("iSumB")};
        for (const QString &key : keys) {
            if (!m_voucher->HasItem(key))
                continue;
            for (int line = 1; line <= m_voucher->RowCount(); ++line) {
                const QString text = m_voucher->ItemValue(key, line);
                if (!text.isEmpty())
                    m_voucher->SetItemValue(key, line, GroupedAmountText(Money::fromString(text)));
            }
        }
        // Each line's rate with its own currency's decimals, no trailing zeros.
        if (other && m_voucher->HasItem(QStringLiteral("iExchRateB"))) {
            for (int line = 1; line <= m_voucher->RowCount(); ++line) {
                const QString rate = m_voucher->ItemValue(QStringLiteral("iExchRateB"), line);
                if (rate.isEmpty())
                    continue;
                const int decimals = GetExchDec(ctx, m_voucher->ItemValue(QStringLiteral("cExch_NameB"), line));
                m_voucher->SetItemValue(QStringLiteral("iExchRateB"), line,
                                        FormatDec(Money::fromString(rate).toDouble(), decimals, false));
            }
        }
    }
    // The header rate: 1 for the local currency, the currency's decimals.
    const QString currency = ItemValue(QStringLiteral("cExch_NameT"));
    // The rate's decimals follow the header currency. An empty or local currency forces the rate
    // to 1.
    if (m_voucher->HasItem(rateKey)) {
        const int decimals = GetExchDec(ctx, currency);
        m_voucher->SetItemDecimals(rateKey, decimals);
        const QString rate = ItemValue(rateKey);
        if (currency.isEmpty() || currency == local)
            setItem(rateKey, QStringLiteral("1"));
        else if (!rate.isEmpty())   // the currency's decimals, no trailing zeros
            setItem(rateKey, FormatDec(Money::fromString(rate).toDouble(), decimals, false));
    }
    // On invoices the currency can change only while editing a card without lines, and the rate is
    // never typed.
    if (!other) {
        setItemEnabled(QStringLiteral("cExch_NameT"), editing && m_voucher->RowCount() == 0);
        setItemEnabled(rateKey, false);
    } else {
        // On Other documents the rate is typed only when changing a stored document in a foreign
        // currency; a new one (state 2) keeps it locked.
        setItemEnabled(QStringLiteral("iExchRateT"), false);
        if (currency == local)
            setItem(QStringLiteral("iExchRateT"), QStringLiteral("1"));
        else if (state == 1)
            setItemEnabled(QStringLiteral("iExchRateT"), true);
        if (m_voucher->HasItem(QStringLiteral("cCusAbbNameT")))
            setItem(QStringLiteral("cCusAbbNameT"), GetDwNameEx(ctx, ItemValue(QStringLiteral("cDwCodeT")), 2));
        for (int line = 1; line <= m_voucher->RowCount(); ++line) {
            // A nonzero stored flag shows the debit word, and zero shows the credit word; an empty
            // flag leaves the direction cell as it is.
            const QString debit = m_voucher->ItemValue(QStringLiteral("bD_CB"), line);
            if (!debit.isEmpty())
                m_voucher->SetItemValue(QStringLiteral("cDirectionB"), line,
                                        debit.toDouble() != 0 ? QStringLiteral("借") : QStringLiteral("贷"));
            // A line in the local currency gets rate 1 and a fixed-colour rate cell. A line with a
            // subject gets a fixed-colour currency cell.
            const bool localLine = m_voucher->ItemValue(QStringLiteral("cExch_NameB"), line) == local;
            if (localLine)
                m_voucher->SetItemValue(QStringLiteral("iExchRateB"), line, QStringLiteral("1"));
            colourCell(line, QStringLiteral("iExchRateB"), localLine);
            const QString subject = m_voucher->ItemValue(QStringLiteral("cCodeB"), line);
            colourCell(line, QStringLiteral("cExch_NameB"), !subject.isEmpty());
            // The line's item follows its subject; the column's state ends as
            // the last line sets it.
            if (subject.isEmpty()) {
                setItemEnabled(QStringLiteral("cItemNameB"), false);
            } else {
                const QString itemClass = SubjectItemClass(ctx, subject);
                setLine(QStringLiteral("cItem_ClassB"), line, itemClass);
                setItemEnabled(QStringLiteral("cItemNameB"), !itemClass.isEmpty() && editing);
                if (!itemClass.isEmpty())
                    setLine(QStringLiteral("cItemNameB"), line,
                            ItemCodeName(ctx, itemClass, m_voucher->ItemValue(QStringLiteral("cItemCodeB"), line), 1));
            }
        }
    }
    // A new document starts on the login date in the local currency.
    if (state == 2) {
        if (ItemValue(kind().dateKey()).isEmpty())
            setItem(kind().dateKey(), gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd")));
        if (currency.isEmpty()) {
            setItem(QStringLiteral("cExch_NameT"), local);
            setItem(rateKey, QStringLiteral("1"));
        }
    }
}

// A cell whose value follows from others is coloured apart from typed ones.
void frmVouchLr::colourCell(int line, const QString &key, bool fixed)
{
    // Keys the template lacks are skipped; the colour is the control's fixed or edit colour.
    if (m_voucher->HasItem(key))
        Voucher1->SetCellColor(line, m_voucher->ItemDefs(key).v_col,
                               fixed ? Voucher1->FixedColor() : Voucher1->EditColor());
}

void frmVouchLr::commonRefresh(bool onlySubject)
{
    // The toolbar is set before the card is refreshed.
    SetToolbarState();
    RefreshCard(onlySubject);
}

void frmVouchLr::refusalRefresh(const QString &message)
{
    // The lock is freed before the message is shown. The card then shows the stored document
    // again.
    unlockCard();
    ShowMsg(message, MsgStyle::Information);
    showStored();
}

void frmVouchLr::showStored()
{
    loadDocument();
    SetToolbarState();
    RefreshCard(false);
}

// The verifier is read from the stored row, not from the card, so an audit made elsewhere is seen.
// Any unlisted family counts as not audited.
bool frmVouchLr::IsCardAudited(EngineContext &ctx) const
{
    QVariant verifier;
    switch (family()) {
    case DocFamily::PurInvoice:
        verifier = ctx.db.Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch WHERE PBVID = ?"),
                                 {ItemValue(QStringLiteral("PBVIDT")).toLongLong()});
        break;
    case DocFamily::SaleInvoice:
        verifier = ctx.db.Scalar(QStringLiteral("SELECT cVerifier FROM SaleBillVouch WHERE SBVID = ?"),
                                 {ItemValue(QStringLiteral("SBVIDT")).toLongLong()});
        break;
    case DocFamily::Other:
        verifier = ctx.db.Scalar(QStringLiteral("SELECT cCheckMan FROM Ap_Vouch WHERE cLink = ?"),
                                 {ItemValue(QStringLiteral("cLinkT"))});
        break;
    default:
        return false;
    }
    // A missing row (invalid value) and a null verifier both read as not audited.
    return verifier.isValid() && !verifier.isNull();
}

bool frmVouchLr::lockCard(EngineContext &ctx, const QString &word)
{
    const QString id = GetCardId();
    // The word names the action in the lock record. On refusal, the engine's messages come first,
    // then the refusal text.
    if (!LockVouchID(ctx, cTypeCode, word, gSession.cUserName, GetStationName(), id)) {
        ShowMessages(ctx.messages);
        ShowMsg(VouchLockRefusal(ctx, QStringLiteral("该单据正在被其他人操作，请稍候再试。"), cTypeCode, id),
                MsgStyle::Information);
        return false;
    }
    // m_cAutoID is non-empty exactly while this card holds a lock, and unlockCard uses it to free
    // that lock.
    m_cAutoID = id;
    return true;
}

// What became of the shown rows since the card showed them, asked under
// its row lock; a failing database lets the lock go and is told (nullopt).
std::optional<HeldDocument::Since> frmVouchLr::sinceShownUnderLock(EngineContext &ctx)
{
    try {
        return m_held.sinceShown(ctx);
    } catch (const KdError &error) {
        // A failed check leaves no lock behind.
        unlockCard();
        ShowMsg(error.description(), MsgStyle::Information);
        return std::nullopt;
    }
}

void frmVouchLr::unlockCard()
{
    // With no lock held, nothing is done, so the many callers need not track whether one is held.
    if (m_cAutoID.isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    UnLockVouchID(ctx, cTypeCode, m_cAutoID);
    m_cAutoID.clear();
}

// The list window shows the document's new state after a command.
void frmVouchLr::updateList()
{
    // Each top-level window named frmVouch that has a LoadVData() method is asked to reload; with
    // none open, nothing happens.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmVouch")
            && window->metaObject()->indexOfMethod("LoadVData()") >= 0)
            QMetaObject::invokeMethod(window, "LoadVData");
    }
}

bool frmVouchLr::runIfEnabled(const QString &key)
{
    QAction *action = button(key);
    // A hidden or disabled button does nothing, so a shortcut cannot run what the toolbar forbids.
    if (!action || !action->isVisible() || !action->isEnabled())
        return false;
    ButtonClick(key);
    return true;
}

bool frmVouchLr::eventFilter(QObject *watched, QEvent *event)
{
    const QString command = CardKeyCommand(*this, watched, event);
    // A key whose button this card lacks goes on to the focused field.
    if (command.isEmpty() || !button(command))
        return false;
    // A key that belongs to one of this card's buttons is consumed even when its button is hidden
    // or disabled.
    runIfEnabled(command);
    return true;
}

void frmVouchLr::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A card shown without OpenVouchCard loads here, on a new document when it has no number.
    if (!m_loaded)
        Load(cVouchNo.isEmpty());
    if (!m_bLoadOK)
        QTimer::singleShot(0, this, &QWidget::close);
}

void frmVouchLr::PrnSet(int mode)
{
    CardPrint::PrnSet(*this, mode);
}

// A failing database is told; the card and what was typed into it stay.
void frmVouchLr::ButtonClick(const QString &key)
{
    RunShowingErrors([&] { runButton(key); });
}

void frmVouchLr::runButton(const QString &key)
{
    // Keys are compared in upper case, so any case of a button key or menu name matches.
    const QString k = key.toUpper();
    if (k == QLatin1String("HELP"))
        return PressHelpKey(this);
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
    else if (k == QLatin1String("ADDLINE")) {
        // A new line is added and entered only while editing.
        if (EditState() != 0)
            Voucher1->EnterLine(Voucher1->AddLine());
    } else if (k == QLatin1String("DELLINE")) {
        // An invoice without lines may change its currency again.
        if (EditState() != 0 && Voucher1->DeleteLine(Voucher1->CurrentIndex(0)) && m_voucher->RowCount() == 0)
            RefreshCard(m_onlySubject);
    } else if (k == QLatin1String("PRINT")) {
        CardPrint::PrintClick(*this);
        commonRefresh();
    } else if (k == QLatin1String("PRINTSET") || k == QLatin1String("PREVIEW") || k == QLatin1String("OUTPUT")) {
        // PRINTSET maps to mode 4, PREVIEW to 2 and OUTPUT to 3.
        CardPrint::PrnSet(*this, k == QLatin1String("PRINTSET") ? 4 : k == QLatin1String("PREVIEW") ? 2 : 3);
        commonRefresh();
    } else if (CardNavigation::Move move; CardNavigation::moveOf(k, &move)) {
        CardNavigation::MoveVouch(*this, move);
        commonRefresh();
    } else if (k == QLatin1String("QUIT"))
        close();
    else if (k == QLatin1String("HELP"))
        commonRefresh();
}

void frmVouchLr::cmdAdd()
{
    // An open edit is saved first, and the card stays on it when the save is refused.
    if (EditState() != 0) {
        const int state = EditState();
        if (!checkAndSave())
            return;
        // The state is read before the save changes it. Only a change of a stored document (state
        // 1) holds a lock to free.
        if (state == 1)
            unlockCard();
    }
    startNewDocument();
    commonRefresh();
}

void frmVouchLr::cmdModify()
{
    // Only a browsed document can be changed.
    if (EditState() != 0)
        return;
    EngineContext ctx = SessionEngineContext();
    const QString source = GetCoVouchType(ctx, cTypeCode, GetCardCode()).trimmed();
    // The source type of the stored document can forbid the change before any lock is taken.
    const QString refusal = CardRules::modifyRefusal(source, receivables());
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    if (!lockCard(ctx, QStringLiteral("修改")))
        return;
    // Another clerk may have saved the document since the card showed it:
    // the change starts from the rows as they now stand, never from the
    // card's older copy.
    const std::optional<HeldDocument::Since> read = sinceShownUnderLock(ctx);
    if (!read)
        return;
    const HeldDocument::Since since = *read;
    if (since == HeldDocument::Since::Changed) {
        // The number may have changed, so the card is re-pointed at the number now stored before
        // the checks below.
        loadDocument();
        cVouchNo = GetCardCode();
        setWhere();
    }
    const QString number = GetCardCode();
    // The document is refused as gone when the held rows vanished or the number no longer resolves
    // to an id.
    if (since == HeldDocument::Since::Gone || GetDjAutoID(ctx, cTypeCode, number) == 0) {
        refusalRefresh(kVanished);
        return;
    }
    // The audit is checked in the database under the lock, so an audit made after the card was
    // shown still blocks the change.
    if (IsCardAudited(ctx)) {
        refusalRefresh(QStringLiteral("该单据已经审核，不能修改！"));
        return;
    }
    cVouchNo = number;
    m_voucher->SetEditState(1);
    if (!m_oBillNo)
        m_oBillNo = std::make_unique<KdBillNo>(*gSession.oDB);
    VoucherModelDocument doc(*m_voucher);
    try {
        // A failure of the number setup is passed over; the number is drawn again at save.
        m_oBillNo->EditNumber(GetNumberCardKey(gSession.cFlag), doc);
        SetVouchNumber(ctx, *m_oBillNo, GetNumberCardKey(gSession.cFlag), doc, 0);
    } catch (const KdError &) {
    }
    commonRefresh(source == QLatin1String("ZZ"));
    // The change notice comes after the card shows the stored rows, which the user now edits.
    if (since == HeldDocument::Since::Changed)
        ShowMsg(HeldDocument::changedSinceShownText(), MsgStyle::Information);
}

void frmVouchLr::cmdDelete()
{
    if (EditState() != 0)
        return;
    EngineContext ctx = SessionEngineContext();
    const QString number = GetCardCode();
    // The refusal comes from the document's source type, as in cmdModify.
    const QString refusal = CardRules::deleteRefusal(GetCoVouchType(ctx, cTypeCode, number), receivables());
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    // Asked before any lock is taken: the office saves on while the
    // question waits, and everything is checked again once it is answered.
    if (ShowMsg(CardRules::DeleteQuestion, MsgStyle::Question) != 6)
        return;
    if (!lockCard(ctx, QStringLiteral("删除")))
        return;
    // The checks run again after the lock, because the answer may have come long after the
    // question.
    if (GetDjAutoID(ctx, cTypeCode, number) == 0) {
        refusalRefresh(kVanished);
        return;
    }
    if (IsCardAudited(ctx)) {
        refusalRefresh(QStringLiteral("该单据已经审核，不能删除！"));
        return;
    }
    // Only the rows the card showed are deleted.
    QString why;
    try {
        // An empty result means the delete was done; any other text is the reason it was not.
        why = DeleteHeldVouch(ctx, m_held, CardHeldTexts());
    } catch (const KdError &) {
        // A database failure is told with a general message and frees the lock through
        // refusalRefresh.
        why = QStringLiteral("删除未成功，请稍候再试。");
    }
    if (!why.isEmpty()) {
        refusalRefresh(why);
        return;
    }
    // Unlike the refusals, success frees the lock without reloading through refusalRefresh.
    unlockCard();
    // The card's set held only this document: the card is empty now.
    loadDocument();
    updateList();
    commonRefresh();
}

// The checks before saving, then the save; their refusals are shown and
// put the cursor on the field at fault.
bool frmVouchLr::checkAndSave()
{
    EngineContext ctx = SessionEngineContext();
    VouchCard card;
    card.cTypeCode = cTypeCode;
    card.bDirection = bDirection;
    card.cVouchNo = cVouchNo;
    // A new document has no stored id yet.
    card.cAutoID = EditState() == 2 ? QString() : GetCardId();
    // Only a change of a stored document hands over the watch, so the save can tell whether the
    // rows moved since they were shown.
    if (EditState() == 1)
        card.held = m_held;
    // The credit check applies only to receivables and only when gbSACredit is set.
    card.checkCredit = receivables() && gbSACredit;
    // Only an answer of 6 counts as yes to the checks' questions.
    card.ask = [](const QString &question) { return ShowMsg(question, MsgStyle::Question) == 6; };
    VoucherModelDocument doc(*m_voucher);
    if (!m_oBillNo)
        m_oBillNo = std::make_unique<KdBillNo>(*gSession.oDB);
    bool saved = false;
    VouchFocus focus;
    // Both values are read before the save changes the state and may give the document another
    // number.
    const bool adding = EditState() == 2;
    const QString shownNumber = ItemValue(kind().numberKey());
    try {
        // The save runs only after every check passes. A thrown error counts as a refusal, and its
        // text joins the other messages.
        saved = CheckVouch(ctx, card, doc, &focus) && SaveVouch(ctx, card, doc, *m_oBillNo);
    } catch (const KdError &error) {
        ctx.messages.add(error.description(), MsgStyle::Information);
        saved = false;
    }
    ShowMessages(ctx.messages);
    if (!saved) {
        // The focus set by a failed check moves the cursor to the field at fault; the card keeps
        // what was typed.
        ApplyFocus(*m_voucher, focus);
        if (focus.show || !focus.key.isEmpty())
            Voucher1->ShowCursor();
        return false;
    }
    // The saved document is shown by its own number from now on.
    cVouchNo = GetCardCode();
    setWhere();
    loadDocument();
    updateList();
    if (adding)
        TellSavedNumber(shownNumber, cVouchNo);
    return true;
}

void frmVouchLr::cmdSave()
{
    // Nothing is saved while browsing, or when ending the cell being edited does not return 2.
    if (EditState() == 0 || Voucher1->EndCellEdit() != 2)
        return;
    const int state = EditState();
    const bool saved = checkAndSave();
    // Only a saved change of a stored document (state 1) holds a lock to free; a failed save keeps
    // the lock and the edit.
    if (saved && state == 1)
        unlockCard();
    if (saved) {
        commonRefresh();
        return;
    }
    // The refusal was told: a refresh failing on the same database has nothing to add.
    try {
        commonRefresh();
    } catch (const KdError &) {
    }
}

void frmVouchLr::cmdCancel()
{
    if (EditState() == 0)
        return;
    // What was typed is lost: the user says so first.
    if (ShowMsg(QStringLiteral("放弃对本单据的录入或修改吗？"), MsgStyle::Question) != 6)
        return;
    // Only a change of a stored document holds a lock. The cancel is read under a new watch, like
    // any other fill.
    if (EditState() == 1)
        unlockCard();
    showWatched([this] { m_voucher->CancelEdit(); });
    commonRefresh();
}

void frmVouchLr::cmdCopy()
{
    m_voucher->AddNewVouch(3);
    if (family() == DocFamily::Other) {
        // An Other copy loses its id, number and checker, and its received amounts start equal to
        // its amounts.
        for (const char *key : {"Auto_IDT", "cVouchIDT", "cCheckManT"})
            setItem(QLatin1String(key), QString());
        setItem(QStringLiteral("iRAmount_fT"), ItemValue(QStringLiteral("iAmount_fT")));
        setItem(QStringLiteral("iRAmountT"), ItemValue(QStringLiteral("iAmountT")));
    } else {
        const bool sales = family() == DocFamily::SaleInvoice;
        const QString lineKey = sales ? QStringLiteral("AutoIDB") : QStringLiteral("IDB");
        EngineContext ctx = SessionEngineContext();
        for (int line = 1; line <= m_voucher->RowCount(); ++line) {
            if (m_voucher->HasItem(lineKey)) {
                qint64 id = 0;
                // Each copied line gets one new id from the generator, from the BillVouchs
                // sequence for sale invoices or PurBills for purchase invoices.
                KdIdGen::GetId(ctx.db, sales ? QStringLiteral("BillVouchs") : QStringLiteral("PurBills"), 1, id);
                m_voucher->SetItemValue(lineKey, line, QString::number(id));
            }
            // The copied lines' running totals are reset to 0.00, and the verifier is cleared.
            for (const QString &key : sales ? QStringList{QStringLiteral("iExchSumB"), QStringLiteral("iMoneySumB")}
                                            : QStringList{QStringLiteral("iOriTotalB"), QStringLiteral("iTotalB")}) {
                if (m_voucher->HasItem(key))
                    m_voucher->SetItemValue(key, line, QStringLiteral("0.00"));
            }
        }
        setItem(kind().verifierKey(), QString());
    }
    commonRefresh();
}

void frmVouchLr::cmdSign()
{
    EngineContext ctx = SessionEngineContext();
    const QString number = GetCardCode();
    // The checks run in this order under the lock: the document exists, it is not audited, it is
    // unchanged since shown, it balances, and the user has the right.
    if (!lockCard(ctx, QStringLiteral("审核")))
        return;
    if (GetDjAutoID(ctx, cTypeCode, number) == 0) {
        refusalRefresh(kVanished);
        return;
    }
    if (IsCardAudited(ctx)) {
        refusalRefresh(QStringLiteral("该单据已经被其他人审核，不能再次审核。"));
        return;
    }
    // The audit approves the document the clerk saw, not one another clerk
    // changed since: that one is shown to be looked at again.
    const std::optional<HeldDocument::Since> since = sinceShownUnderLock(ctx);
    if (!since)
        return;
    if (*since == HeldDocument::Since::Gone) {
        refusalRefresh(kVanished);
        return;
    }
    if (*since == HeldDocument::Since::Changed) {
        // told once the card shows the document as stored
        unlockCard();
        showStored();
        ShowMsg(HeldDocument::changedSinceShownText(QStringLiteral("审核")), MsgStyle::Information);
        return;
    }
    bool balanced = true;
    try {
        // Only documents of the Receivable kind must balance; every other kind passes.
        balanced = GetVouchKind(cTypeCode) != VouchKind::Receivable || IsVouchBalanced(ctx, GetCardId().toLongLong());
    } catch (const KdError &error) {
        // a refresh would fail alike: the failure is told once
        unlockCard();
        ShowMsg(error.description(), MsgStyle::Information);
        return;
    }
    if (!balanced) {
        refusalRefresh(QStringLiteral("该单据借贷不平，暂时不能审核！"));
        return;
    }
    // The right is the session flag followed by "050101". When it is refused, the lock is freed
    // and nothing is told here.
    const QString task = gSession.cFlag + QStringLiteral("050101");
    if (!TaskBegin(task)) {
        unlockCard();
        return;
    }
    QString errText;
    QString cancelNo;
    try {
        // The post returns a non-empty number on success. Empty means failure, told with its error
        // text or a general message.
        cancelNo = family() == DocFamily::Other ? PostApVouch(ctx, cTypeCode, number, false, &errText)
                                             : PostInvoice(ctx, cTypeCode, number, true, &errText);
    } catch (const KdError &error) {
        errText = error.description();
    }
    // The task and the lock end before any message is shown, whether the post worked or not.
    TaskEnd(task);
    unlockCard();
    ShowMessages(ctx.messages);
    if (cancelNo.isEmpty()) {
        ShowMsg(errText.isEmpty() ? QStringLiteral("审核未成功。") : errText, MsgStyle::Information);
        return;
    }
    // The card shows the audited document before the voucher question.
    loadDocument();
    SetToolbarState();
    RefreshCard(false);
    // A voucher is offered only for a non-blank returned number, when voucher making is available,
    // and when the user answers 6.
    if (!cancelNo.trimmed().isEmpty() && VoucherMaking::available()
        && ShowMsg(QStringLiteral("是否生成凭证？"), MsgStyle::Question) == 6) {
        const bool purchase = family() == DocFamily::PurInvoice;
        const QString invoiceTask = QStringLiteral("AP0403");
        // For purchase invoices the AP0403 task is ended and begun again around making the
        // voucher.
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
    // The list is refreshed after every successful audit, whether or not a voucher was made.
    updateList();
}

void frmVouchLr::cmdCancelSign()
{
    // The engine only hears the register's bare refusal; the clerk is told the right by name.
    if (!HasRight(gSession.cFlag + QStringLiteral("0807")))
        return;
    EngineContext ctx = SessionEngineContext();
    bool done = false;
    try {
        done = CancelAuditVouch(ctx, cTypeCode, GetCardCode());
    } catch (const KdError &error) {
        ctx.messages.add(error.description(), MsgStyle::Information);
    }
    ShowMessages(ctx.messages);
    // On failure the card stays as shown, with the engine's messages told.
    if (!done)
        return;
    loadDocument();
    updateList();
    commonRefresh();
}

void frmVouchLr::closeEvent(QCloseEvent *event)
{
    // A new card nobody typed into is left without a question.
    if (m_bLoadOK && EditState() == 2 && !m_touched && !Voucher1->IsTyping())
        m_voucher->CancelEdit();
    // CardMayClose gets a cancel and a save callback. A false result keeps the window open and
    // keeps the edit and its lock.
    if (m_bLoadOK && EditState() != 0
        && !CardMayClose(*this, [this] { m_voucher->CancelEdit(); }, [this] { return checkAndSave(); })) {
        event->ignore();
        return;
    }
    // A change frees the document's row lock once the window goes.
    unlockCard();
    Voucher1->SetLifeState(1);
    QWidget::closeEvent(event);
}
