/*
 * Lets the user enter, view, change, copy and delete the opening documents of one type and balance
 * direction in a Voucher control, one document at a time. The opener fills the public fields
 * before the first show; Load then runs once, sets up the control from the kind's template, and
 * either shows the requested stored document or starts a new one. Toolbar clicks and card keys go
 * through ButtonClick to the cmd handlers, which call the opening library and then recompute
 * toolbar and field state. Changing a document first locks it against the watch taken by
 * watchShown, and unlockDocument releases that lock on save, cancel, close or destruction. Saved
 * and deleted rows leave through the listRowSaved and listRowDeleted signals, which OpenBeginCard
 * connects to the frmBegin list.
 */
#include "openingui/frmbeginlr.h"

#include "common/archivelookups.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/cardclosing.h"
#include "commonui/msgbox.h"
#include "commonui/pickers.h"
#include "commonui/selectref.h"
#include "commonui/toolbuttons.h"
#include "commonui/sessionengine.h"
#include "common/vouchlocks.h"
#include "documents/documentlookups.h"
#include "documents/vouchermodeldocument.h"
#include "documentsui/cardpickers.h"
#include "documentsui/cardnavigation.h"
#include "kit/kdbillno.h"
#include "kit/kderror.h"
#include "kit/kdidgen.h"
#include "kit/vouchermodel.h"
#include "opening/openingcardchecks.h"
#include "opening/openingkinds.h"
#include "opening/openingposting.h"
#include "openingui/beginprint.h"
#include "openingui/frmbegin.h"
#include "platform/controls/subjectref.h"
#include "platform/controls/voucher.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Toolbar order; keys beginning with "S" are separators.
const ToolButtonDef kBeginlrButtons[] = {
    {"PrintSetup", "设置"}, {"Print", "打印"},   {"Preview", "预览"},  {"Output", "输出"},  {"S1", nullptr},
    {"Add", "增加"},        {"Modify", "修改"},  {"Delete", "删除"},   {"Save", "保存"},    {"Cancel", "放弃"},
    {"S2", nullptr},        {"AddLine", "增行"}, {"DelLine", "删行"},  {"S3", nullptr},     {"First", "首张"},
    {"Previous", "上张"},   {"Next", "下张"},    {"Last", "末张"},     {"S4", nullptr},     {"Copy", "复制"},
    {"Update", "刷新"},     {"S5", nullptr},     {"Help", "帮助"},     {"Quit", "退出"},
};

// Reference kinds of the archive window.
namespace Ref {
// The Customer and Vendor kinds are chosen by the session's side in onRefClick; each value is
// passed to SelectRefEx as it stands.
constexpr int Customer = 0, Vendor = 1, Department = 9, Person = 10, PayCondition = 13, Digest = 15, SettleStyle = 16,
              Currency = 18;
}

} // namespace

// Qt::Window makes the card a top-level window even when it has a parent. Load is not called here
// but at the first show, so the fields the opener sets after construction are already in place.
frmBeginLr::frmBeginLr(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmBeginLr"));
    setWindowTitle(QStringLiteral("期初录入"));
    // With delete-on-close, closing the window destroys it, and the destructor then releases any
    // lock that is still held.
    setAttribute(Qt::WA_DeleteOnClose);
    // The toolbar is built before the layout so that Toolbar1 exists when it is added at the top.
    buildToolbar();
    Voucher1 = new Voucher(this);
    Voucher1->setObjectName(QStringLiteral("Voucher1"));
    // The control reports typed text (CellCheck), reference clicks, list requests, the move from
    // header to body, and new body rows to the handlers below.
    connect(Voucher1, &Voucher::CellCheck, this, &frmBeginLr::onCellCheck);
    connect(Voucher1, &Voucher::RefClick, this, &frmBeginLr::onRefClick);
    connect(Voucher1, &Voucher::FillComboList, this, &frmBeginLr::onFillComboList);
    connect(Voucher1, &Voucher::HeadToBody, this, &frmBeginLr::onHeadToBody);
    connect(Voucher1, &Voucher::RowAdded, this, &frmBeginLr::onRowAdded);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Toolbar1);
    auto *sheet = new QVBoxLayout;
    sheet->setContentsMargins(12, 6, 12, 12);
    sheet->addWidget(Voucher1, 1);
    layout->addLayout(sheet, 1);
    resize(980, 600);
    // The card sees its keys before its fields do.
    qApp->installEventFilter(this);
}

frmBeginLr::~frmBeginLr()
{
    // Removes the application-wide filter installed in the constructor; unlockDocument does
    // nothing unless a modify lock is held.
    qApp->removeEventFilter(this);
    unlockDocument();
}

VoucherModel &frmBeginLr::voucher() const
{
    // Every read and write of header and body fields goes through this model of the control.
    return Voucher1->Model();
}

void frmBeginLr::buildToolbar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each button passes its key, taken from the first column of kBeginlrButtons, to ButtonClick.
    AddToolButtons(Toolbar1, kBeginlrButtons, [this](const QString &key) { ButtonClick(key); });
    BeginPrint::AttachMenu(*this, Toolbar1);
}

void frmBeginLr::TBReDraw()
{
    // Reapplies the captions from the same table, matched by key.
    SetToolButtonCaptions(Toolbar1, kBeginlrButtons);
}

QAction *frmBeginLr::button(const QString &key) const
{
    return ToolButtonOf(Toolbar1, key);
}

KdBillNo &frmBeginLr::billNo()
{
    // Created on first use on the session database and kept for the card's lifetime, so numbering,
    // checks and saves share one instance.
    if (!m_oBillNo)
        m_oBillNo = std::make_unique<KdBillNo>(*gSession.oDB);
    return *m_oBillNo;
}

QString frmBeginLr::kindName() const
{
    // Prepay kinds use the card title built in Load; every other kind uses the type's name from
    // the lookup. cmdDelete sends this name to the list to find the row to remove.
    if (OpeningFamilyOf(cTypeCode) == OpeningFamily::Prepay)
        return m_card.title;
    return GetVouchTypeName(SessionEngineContext(), cTypeCode, 0);
}

QString frmBeginLr::GetShownCode() const
{
    // Returns an empty string when the template has no number item, so navigation and
    // ShowVouchByCode treat the card as showing nothing.
    const QString key = OpeningKindOf(cTypeCode).numberKey;
    return voucher().HasItem(key) ? voucher().ItemValue(key) : QString();
}

qint64 frmBeginLr::GetShownID() const
{
    const QString key = OpeningKindOf(cTypeCode).idKey;
    // Returns 0 when the id item is missing, and also when its text is not a whole number.
    return voucher().HasItem(key) ? voucher().ItemValue(key).toLongLong() : 0;
}

bool frmBeginLr::Load()
{
    // Set first, so a failed Load is not retried on a later show.
    m_loaded = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Its destructor restores the cursor on every way out, including the early false return.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    EngineContext ctx = SessionEngineContext();
    // Type codes are compared exactly below, so surrounding spaces and lower case are removed once
    // here.
    cTypeCode = cTypeCode.trimmed().toUpper();
    const OpeningKind kind = OpeningKindOf(cTypeCode);
    try {
        // The default tax rate for new documents; if the query fails, the rate stays 0 and Load
        // goes on.
        const QVariant rate = ctx.db.Scalar(
            QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'PU' AND cName = 'iDefaultZHBVRate'"));
        m_defaultTaxRate = NumberOf(NullToEmpty(rate));
    } catch (const KdError &) {
        m_defaultTaxRate = 0;
    }
    Voucher1->SetLifeState(99);
    Voucher1->SetDbConnection(*gSession.oDB);
    Voucher1->SetDesignMode(false);
    Voucher1->SetTemplateName(kind.templateName);
    // The card works only when the kind names a template and OpenTemplate returns 0; otherwise
    // showEvent closes the window.
    m_bTemplateOK = !kind.templateName.isEmpty() && Voucher1->OpenTemplate() == 0;
    if (!m_bTemplateOK) {
        ShowMsg(QStringLiteral("数据初始化有错误，暂时不能不能执行此项功能。"), MsgStyle::Warning);
        return false;
    }
    m_card.cTypeCode = cTypeCode;
    m_card.bDirection = bDirection;
    m_card.title = OpeningTitle(cTypeCode, GetVouchTypeName(ctx, cTypeCode, 0), bDirection, gSession.cFlag);
    Voucher1->SetTitleText(m_card.title);
    if (!bDirection)
        Voucher1->SetTitleColor(255);
    VoucherModel &m = voucher();
    // payment terms only on positive documents
    if (m.HasItem(QStringLiteral("cPayNameT")))
        m.SetItemEnabled(QStringLiteral("cPayNameT"), bDirection);
    // A stored document is shown only when VouchStatus is not 2 and a number was given; with
    // VouchStatus 2, a given number is ignored and a new document starts.
    const bool existing = VouchStatus != 2 && !cVouchNo.isEmpty();
    // Limits the model to this type, direction and side; for a stored document it also limits it
    // to that number and counterparty.
    const OpeningWhere where = OpeningDocumentSet(cTypeCode, bDirection, gSession.cFlag, existing ? cVouchNo : QString(),
                                                  cDwCode);
    m.SetWhereClause(where.where, where.params);
    m.SetKeyField(kind.keyColumn);
    const int priceDec = gSession.iPriceDecDgt;
    const int quanDec = gSession.iQuanDecDgt;
    // An error in this block is shown, but Load still returns true, so the card opens with
    // whatever was set up before the error.
    try {
        if (kind.isInvoice()) {
            m.SetItemDecimals(QStringLiteral("iPBVQuantityB"), quanDec);
            m.SetItemDecimals(QStringLiteral("iOriCostB"), priceDec);
            if (cTypeCode != QLatin1String("01")) {
                m.SetItemCaption(QStringLiteral("iOriSumB"), QStringLiteral("金额"));
                m.SetItemCaption(QStringLiteral("iSumB"), QStringLiteral("本币金额"));
            }
        }
        if (kind.isSaleInvoice()) {
            m.SetItemDecimals(QStringLiteral("iQuantityB"), quanDec);
            m.SetItemDecimals(QStringLiteral("iUnitPriceB"), priceDec);
            m.SetItemDecimals(QStringLiteral("iTaxUnitPriceB"), priceDec);
            if (cTypeCode == QLatin1String("26")) {
                m.SetItemCaption(QStringLiteral("iUnitPriceB"), QStringLiteral("单价"));
                m.SetItemCaption(QStringLiteral("iMoneyB"), QStringLiteral("金额"));
            } else {
                m.SetItemCaption(QStringLiteral("iTaxUnitPriceB"), QStringLiteral("单价"));
                m.SetItemCaption(QStringLiteral("iSumB"), QStringLiteral("金额"));
                m.SetItemCaption(QStringLiteral("iNatSumB"), QStringLiteral("本币金额"));
            }
            m.SetItemEnabled(QStringLiteral("iTaxB"), true);
            m.SetItemEnabled(QStringLiteral("iNatTaxB"), true);
            m.SetItemEnabled(QStringLiteral("iExchRateT"), false);
        }
        if (kind.family == OpeningFamily::Other) {
            m.SetItemDecimals(QStringLiteral("iAmount_sT"), quanDec);
            m.SetItemDecimals(QStringLiteral("iRAmount_sT"), quanDec);
        }
        if (kind.family == OpeningFamily::Note) {
            m.SetItemCaption(QStringLiteral("cCusAbbName_1T"), QStringLiteral("收票单位"));
            m.SetItemEnabled(QStringLiteral("cCusAbbNameT"), false);
            m.SetItemEnabled(QStringLiteral("dReceiptDateT"), false);
            if (cTypeCode == QLatin1String("51"))
                m.SetItemEnabled(QStringLiteral("cBankT"), false);
        } else if (gSession.isReceivables()) {
            if (kind.isStartKind())
                m.SetItemCaption(QStringLiteral("cCusAbbNameT"), QStringLiteral("客    户"));
        } else if (m.HasItem(QStringLiteral("cCusAbbNameT"))) {
            m.SetItemCaption(QStringLiteral("cCusAbbNameT"), QStringLiteral("供 应 商"));
        }
        if (kind.family == OpeningFamily::Other || kind.family == OpeningFamily::Prepay)
            m.SetItemEnabled(QStringLiteral("iAmountT"), false);
        // Note documents show their rate as a percentage with two decimals; a rate of 0 or below
        // shows blank.
        if (existing) {
            ShowVouchByCode(cVouchNo, cDwCode);
            if (kind.family == OpeningFamily::Note) {
                const QString rate = m.ItemValue(QStringLiteral("iRateT"));
                m_card.dNoteRate = NumberOf(rate);
                m.SetItemValue(QStringLiteral("iRateT"),
                               m_card.dNoteRate > 0 ? RoundedNumberText(m_card.dNoteRate, 2) + u'%' : QString());
                // The shown received amount is the stored value plus the processed amount that
                // GetNoteBalance returns for the document's id.
                const Money processed = GetNoteBalance(ctx, GetShownID());
                m.SetItemValue(QStringLiteral("iRAmountT"),
                               GroupedAmountText(Money::fromString(m.ItemValue(QStringLiteral("iRAmountT"))) + processed));
            }
        } else {
            // New document: a blank voucher, with the next number filled in as a preview.
            m.AddNewVouch(0);
            showNumber(true);
            if (cTypeCode == QLatin1String("01"))
                m.SetItemValue(QStringLiteral("iPBVTaxRateT"), GroupedAmountText(Money::fromDouble(m_defaultTaxRate)));
        }
        // The maker is filled in only while editing, so a stored document shown in browse mode
        // keeps its recorded maker.
        if (m.EditState() != VoucherModel::Browse && m.HasItem(kind.makerKey))
            m.SetItemValue(kind.makerKey, gSession.cUserName);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
    // These run even after a caught error, so the buttons and fields match whatever state the
    // model reached.
    ApplyFieldState();
    SetToolbarState();
    return true;
}

void frmBeginLr::showNumber(bool preview)
{
    const QString cardKey = GetCardNumber();
    // Nothing is proposed when there is no card key, or when the template lacks the billNo number
    // field with the header suffix "T".
    if (cardKey.isEmpty() || !voucher().HasItem(billNo().NumberField(cardKey) + u'T'))
        return;
    EngineContext ctx = SessionEngineContext();
    VoucherModelDocument doc(voucher());
    try {
        // preview is true for a new or copied document and false when cmdModify starts a change.
        ProposeOpeningNumber(ctx, m_card, billNo(), doc, preview);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
}

void frmBeginLr::ApplyFieldState()
{
    EngineContext ctx = SessionEngineContext();
    try {
        ApplyOpeningFieldState(ctx, m_card, voucher());
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
}

void frmBeginLr::SetToolbarState()
{
    const VoucherModel &m = voucher();
    const bool browsing = m.EditState() == VoucherModel::Browse;
    // A document counts as shown only when the model has a key; a new card with nothing loaded
    // disables printing, Modify and Delete.
    const bool hasRows = m_bTemplateOK && !m.ShownKey().isEmpty();
    const bool lines = OpeningKindOf(cTypeCode).hasLines();
    // Either read-only flag blocks Modify, Delete and Copy. For example, with only bRowReadOnly
    // set, Add stays enabled while the other three are disabled.
    const bool modify = browsing && hasRows && !bReadOnly && !bRowReadOnly;
    const QHash<QString, bool> enabled{
        {"PrintSetup", browsing && hasRows}, {"Print", browsing && hasRows}, {"Preview", browsing && hasRows},
        {"Output", browsing && hasRows},     {"Add", browsing && !bReadOnly && OpeningMayAdd(cTypeCode)},
        {"Modify", modify},                  {"Delete", modify},
        {"Save", !browsing},                 {"Cancel", !browsing},
        {"AddLine", !browsing && lines},     {"DelLine", !browsing && lines},
        {"First", browsing},                 {"Previous", browsing},
        {"Next", browsing},                  {"Last", browsing},
        {"Copy", modify && OpeningMayAdd(cTypeCode)},
        {"Update", browsing},                {"Help", true},
        {"Quit", true},
    };
    for (auto it = enabled.cbegin(); it != enabled.cend(); ++it) {
        // Keys without a button on the toolbar are skipped.
        if (QAction *a = button(it.key()))
            a->setEnabled(it.value());
    }
    // Kinds without body lines hide both line buttons and their separator.
    for (const char *key : {"AddLine", "DelLine", "S2"}) {
        if (QAction *a = button(QLatin1String(key)))
            a->setVisible(lines);
    }
}

bool frmBeginLr::IsCanEdit(bool add)
{
    EngineContext ctx = SessionEngineContext();
    VoucherModelDocument doc(voucher());
    bool ok = false;
    try {
        // Messages are collected in ctx, including an exception's text, and shown together; an
        // exception counts as refusal.
        ok = OpeningIsCanEdit(ctx, m_card, doc, add);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Warning);
    }
    ShowMessages(ctx.messages);
    return ok;
}

bool frmBeginLr::runIfEnabled(const QString &key)
{
    // Keyboard commands pass through here, so a key runs only what its button would allow.
    QAction *a = button(key);
    if (!a || !a->isEnabled() || !a->isVisible())
        return false;
    ButtonClick(key);
    return true;
}

void frmBeginLr::ButtonClick(const QString &key)
{
    // Compared in upper case, so keys match regardless of case; MoveVouch still receives the key
    // as given.
    const QString k = key.toUpper();
    VoucherModel &m = voucher();
    if (k == QLatin1String("ADD"))
        cmdAdd();
    else if (k == QLatin1String("COPY"))
        cmdCopy();
    else if (k == QLatin1String("MODIFY"))
        cmdModify();
    else if (k == QLatin1String("DELETE"))
        cmdDelete();
    else if (k == QLatin1String("SAVE"))
        cmdSave();
    else if (k == QLatin1String("CANCEL"))
        cmdCancel();
    else if (k == QLatin1String("ADDLINE"))
        Voucher1->EnterLine(Voucher1->AddLine());
    else if (k == QLatin1String("DELLINE"))
        Voucher1->DeleteLine(m.CurrentIndex(0));
    else if (k == QLatin1String("FIRST") || k == QLatin1String("PREVIOUS") || k == QLatin1String("NEXT")
             || k == QLatin1String("LAST"))
        MoveVouch(key);
    else if (k == QLatin1String("UPDATE")) {
        m.Refresh();
        // The reloaded document gets a new watch, so a later Modify compares against the refreshed
        // data.
        watchShown();
    }
    else if (k == QLatin1String("PRINT"))
        BeginPrint::PrintClick(*this);
    else if (k == QLatin1String("PREVIEW"))
        BeginPrint::PreviewClick(*this);
    else if (k == QLatin1String("OUTPUT"))
        BeginPrint::OutputClick(*this);
    else if (k == QLatin1String("PRINTSETUP"))
        BeginPrint::SetupClick(*this);
    else if (k == QLatin1String("HELP"))
        PressHelpKey(this);
    else if (k == QLatin1String("QUIT"))
        close();
    // Quit may have closed the window, and line edits do not change the document's state, so only
    // the other commands recompute toolbar and field state.
    if (k != QLatin1String("QUIT") && k != QLatin1String("ADDLINE") && k != QLatin1String("DELLINE")) {
        SetToolbarState();
        ApplyFieldState();
    }
}

void frmBeginLr::MoveVouch(const QString &key)
{
    CardNavigation::Move move;
    // A key that CardNavigation does not know does nothing.
    if (!CardNavigation::moveOf(key, &move))
        return;
    EngineContext ctx = SessionEngineContext();
    try {
        // The documents are listed under the list window's filter; the target is chosen relative
        // to the shown number, and an empty target means there is nowhere to move.
        const QVector<OpeningNavRow> rows = OpeningNavigationRows(ctx, cTypeCode, bDirection, cVouchFilter);
        QStringList numbers;
        for (const OpeningNavRow &row : rows)
            numbers << row.number;
        const QString number = CardNavigation::target(numbers, GetShownCode(), move);
        if (number.isEmpty())
            return;
        // The counterparty comes from the first listed row with the target number.
        ShowVouchByCode(number, rows.value(int(numbers.indexOf(number))).dwCode);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
}

void frmBeginLr::ShowVouchByCode(const QString &number, const QString &dwCode)
{
    // Does nothing for an empty number or for the document already shown, so repeated clicks do
    // not reload it.
    if (number.isEmpty() || number == GetShownCode())
        return;
    VoucherModel &m = voucher();
    const OpeningWhere where = OpeningDocumentSet(cTypeCode, bDirection, gSession.cFlag, number, dwCode);
    // The where clause is rebuilt for this number and counterparty before loading, so the model's
    // document set follows the move.
    m.SetWhereClause(where.where, where.params);
    EngineContext ctx = SessionEngineContext();
    const QVariant key = OpeningDocumentKey(ctx, cTypeCode, number);
    // Redraw is off while the document loads and is turned back on afterwards.
    Voucher1->SetRedraw(false);
    m.LoadByKey(key);
    Voucher1->SetRedraw(true);
    watchShown();
}

void frmBeginLr::watchShown()
{
    EngineContext ctx = SessionEngineContext();
    // Cleared first, so a failed watch never leaves the previous document's watch attached to the
    // new one.
    m_card.held = {};
    try {
        m_card.held = WatchShownOpening(ctx, m_card, voucher());
    } catch (const KdError &e) {
        // without its watch the document is not changed or deleted
        ShowMsg(e.description(), MsgStyle::Warning);
    }
}

void frmBeginLr::PrnSet(int mode)
{
    BeginPrint::PrnSet(*this, mode);
}

bool frmBeginLr::checkAndSave()
{
    EngineContext ctx = SessionEngineContext();
    VoucherModel &m = voucher();
    VoucherModelDocument doc(m);
    VouchFocus focus;
    // Both values are read before saving, because the save may change the edit state and assign
    // the final number.
    const bool changing = m.EditState() == VoucherModel::Change;
    const QString shownNumber = m.ItemValue(OpeningKindOf(cTypeCode).numberKey);
    bool saved = false;
    OpeningSavedRow row;
    try {
        // On a failed check nothing is saved; the messages are shown and, when the check names a
        // field, the cursor moves to it.
        if (!CheckOpeningVouch(ctx, m_card, doc, billNo(), &focus)) {
            ShowMessages(ctx.messages);
            if (focus.show) {
                ApplyFocus(m, focus);
                Voucher1->ShowCursor();
            }
            return false;
        }
        saved = SaveBeginVouch(ctx, m_card, m, billNo(), LedgerOpeningPosting(), &row);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Warning);
    }
    ShowMessages(ctx.messages);
    if (!saved)
        return false;
    // Only a change holds a lock; a new document has none to release.
    if (changing)
        unlockDocument();
    watchShown();   // the document as saved
    // A new row takes the direction the card was opened with, when one was given.
    if (row.newDocument && !cVouchDir.isEmpty())
        row.row.direction = cVouchDir;
    emit listRowSaved(row);
    if (row.newDocument)
        TellSavedNumber(shownNumber, row.row.number);
    return true;
}

bool frmBeginLr::cmdSave()
{
    VoucherModel &m = voucher();
    // Blank body rows are removed before the state test, and any result from EndCellEdit other
    // than 2 stops the save.
    DropBlankRows(m);
    if (m.EditState() == VoucherModel::Browse || Voucher1->EndCellEdit() != 2)
        return false;
    return checkAndSave();
}

void frmBeginLr::cmdAdd()
{
    VoucherModel &m = voucher();
    // Adding while another document is being edited first saves that document; if the save fails,
    // nothing new is added.
    if (m.EditState() != VoucherModel::Browse && !checkAndSave())
        return;
    if (!IsCanEdit(true))
        return;
    m.AddNewVouch(0);
    // A new document has no stored version, so no watch is kept.
    m_card.held = {};
    if (cTypeCode == QLatin1String("01"))
        m.SetItemValue(QStringLiteral("iPBVTaxRateT"), GroupedAmountText(Money::fromDouble(m_defaultTaxRate)));
    const QString maker = OpeningKindOf(cTypeCode).makerKey;
    if (m.HasItem(maker))
        m.SetItemValue(maker, gSession.cUserName);
    showNumber(true);
    // The rate starts out editable; onHeadToBody locks it again once the body has rows.
    if (m.HasItem(QStringLiteral("iPBVTaxRateT")))
        m.SetItemEnabled(QStringLiteral("iPBVTaxRateT"), true);
}

void frmBeginLr::cmdCopy()
{
    if (!IsCanEdit(true))
        return;
    EngineContext ctx = SessionEngineContext();
    try {
        CopyBeginVouch(ctx, m_card, voucher());
        // The copy is not saved yet, so the watch of the copied document is dropped.
        m_card.held = {};
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        return;
    }
    showNumber(true);
}

void frmBeginLr::cmdModify()
{
    VoucherModel &m = voucher();
    // Modify starts only from browse mode and only after IsCanEdit(false) agrees.
    if (m.EditState() != VoucherModel::Browse || !IsCanEdit(false))
        return;
    EngineContext ctx = SessionEngineContext();
    OpeningHold hold = OpeningHold::Refused;
    try {
        // Uses the watch taken when the document was shown. Held and Changed both start editing;
        // Refused, which is also the result after an exception, leaves the card in browse mode.
        hold = LockBeginVouch(ctx, m_card, m, QStringLiteral("修改"), m_card.held);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Warning);
    }
    if (hold == OpeningHold::Held || hold == OpeningHold::Changed) {
        // m_locked tells unlockDocument that a lock must be released later.
        m_locked = true;
        m_card.cOldCode = GetShownCode();
        m.SetEditState(VoucherModel::Change);
        showNumber(false);
    }
    // told once the card shows the document as it now stands
    ShowMessages(ctx.messages);
}

void frmBeginLr::cmdDelete()
{
    VoucherModel &m = voucher();
    if (m.EditState() != VoucherModel::Browse)
        return;
    EngineContext ctx = SessionEngineContext();
    QString number;
    // The name and number are read on this side of the delete and sent to the list to find the
    // row.
    const QString name = kindName();
    bool deleted = false;
    try {
        // Each question from the delete is shown as a message box and counts as yes only when
        // ShowMsg returns 6.
        deleted = DeleteBeginVouch(ctx, m_card, m, LedgerOpeningPosting(),
                                   [](const QString &question) { return ShowMsg(question, MsgStyle::Question) == 6; },
                                   &number);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Warning);
    }
    ShowMessages(ctx.messages);
    if (deleted)
        emit listRowDeleted(name, number);
}

void frmBeginLr::cmdCancel()
{
    VoucherModel &m = voucher();
    if (m.EditState() == VoucherModel::Browse)
        return;
    const bool changing = m.EditState() == VoucherModel::Change;
    // Cancelling discards the edits and reloads the stored data; only a change releases its lock,
    // and the watch is renewed either way.
    m.CancelEdit();
    m.Refresh();
    if (changing)
        unlockDocument();
    watchShown();
}

void frmBeginLr::unlockDocument()
{
    // The flag makes repeated calls from save, cancel, close and the destructor release the lock
    // only once; unlock errors are ignored so closing can go on.
    if (!m_locked)
        return;
    m_locked = false;
    EngineContext ctx = SessionEngineContext();
    try {
        UnLockVouchID(ctx, cTypeCode, m_card.held.id());
    } catch (const KdError &) {
    }
}

// ---- the control's events

void frmBeginLr::onCellCheck(int index, QString &text, int &result, int line, int bodyFlag)
{
    Q_UNUSED(bodyFlag)
    VoucherModel &m = voucher();
    // Item indexes start at 1; in browse mode the typed text is neither checked nor refused.
    if (index < 1 || index > m.ItemCount() || m.EditState() == VoucherModel::Browse)
        return;
    EngineContext ctx = SessionEngineContext();
    // The typed text is kept so an exception restores it.
    const QString typed = text;
    bool accepted = false;
    try {
        accepted = OpeningCellCheck(ctx, m_card, m, billNo(), m.ItemDefs(index).key, text, line);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Warning);
        text = typed;
    }
    ShowMessages(ctx.messages);
    // a refusal that left the typed text keeps it for correction
    result = accepted || text != typed ? 1 : 0;
}

void frmBeginLr::onRefClick(int index, QString &text, int &line, int &bodyFlag)
{
    VoucherModel &m = voucher();
    if (index < 1 || index > m.ItemCount())
        return;
    const VoucherItemDef &def = m.ItemDefs(index);
    const QString name = def.V_Name.toLower();
    const bool body = bodyFlag != 0;
    EngineContext ctx = SessionEngineContext();
    // An empty result from the picker, for example after cancel, leaves the typed text unchanged.
    auto pick = [&](int kind, const QString &search, const QString &condition = {}, const QVariantList &params = {},
                    bool last = true) {
        const QString code = SelectRefEx(kind, search, condition, params, 0, nullptr, last);
        if (!code.isEmpty())
            text = code;
    };
    try {
        if (name == QLatin1String("ccusabbname") || name == QLatin1String("ccusabbname_1"))
            return pick(ctx.isReceivables() ? Ref::Customer : Ref::Vendor, text);
        if (name == QLatin1String("cvenabbname_1"))
            return pick(Ref::Vendor, text);
        if (name == QLatin1String("cdepname"))
            return pick(Ref::Department, text);
        if (name == QLatin1String("cpersonname")) {
            // Persons are limited to the department on the same body line, or on the header for a
            // header field; with no department, every person is offered.
            const QString dept = body ? m.ItemValue(QStringLiteral("cDepNameB"), line) : m.ItemValue(QStringLiteral("cDepNameT"));
            QString condition;
            QVariantList params;
            if (!dept.trimmed().isEmpty()) {
                condition = QStringLiteral("Person.cDepCode = ?");
                params << GetDepCodeByName(ctx, dept);
            }
            return pick(Ref::Person, text, condition, params, m.ItemValue(QStringLiteral("cDepNameT")).isEmpty());
        }
        if (name == QLatin1String("cdigest") || name == QLatin1String("cmemo") || name == QLatin1String("cpbvmemo"))
            return pick(Ref::Digest, text);
        // These pickers open with no search text.
        if (name == QLatin1String("cpayname"))
            return pick(Ref::PayCondition, {});
        if (name == QLatin1String("cexch_name"))
            return pick(Ref::Currency, {});
        if (name == QLatin1String("cssname"))
            return pick(Ref::SettleStyle, text);
        if (name == QLatin1String("cinvname"))
            return PickInventories(*Voucher1, index, text, line, [this](int i, QString &code, int &result, int target) {
                onCellCheck(i, code, result, target, 1);
            });
        if (name == QLatin1String("citem")) {
            // the items of the header subject's item class
            KdItemRef dialog(this);
            ZzRefResult result;
            // The item dialog opens at the header's item class, and its code is used only when one
            // was chosen.
            result.vStartValue = m.ItemValue(QStringLiteral("cItem_ClassT"));
            dialog.SetLogin(gSession.oDB.get());
            dialog.SetPubFun(goPubFun);
            dialog.PutResult(result);
            dialog.Show();
            dialog.GetResult(result);
            if (result.bChosen && !result.cItemCode.isEmpty())
                text = result.cItemCode;
            return;
        }
        // the header's lists: picked from their entries
        QStringList entries;
        // Any other field with list entries gets a list picker titled with its caption without
        // spaces; fields with no entries do nothing.
        onFillComboList(index, entries);
        if (!entries.isEmpty()) {
            const QString chosen = frmUserRef::Pick(this, QString(def.V_CName).remove(u' '), entries);
            if (!chosen.isEmpty())
                text = chosen;
        }
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
}

void frmBeginLr::onFillComboList(int index, QStringList &list)
{
    VoucherModel &m = voucher();
    if (index < 1 || index > m.ItemCount())
        return;
    // Cleared only after the index check, so an out-of-range index leaves the caller's list as it
    // was.
    list.clear();
    const QString name = m.ItemDefs(index).V_Name.toLower();
    EngineContext ctx = SessionEngineContext();
    try {
        if (name == QLatin1String("ipbvtaxrate")) {
            list << QStringLiteral("0") << QStringLiteral("6") << QStringLiteral("10") << QStringLiteral("13")
                 << QStringLiteral("17");
        } else if (name == QLatin1String("cbank")) {
            for (KdRecordsetPtr rs = ctx.db.OpenRecordset(QStringLiteral("SELECT cBName FROM Bank ORDER BY cBName"));
                 !rs->IsEOF(); rs->MoveNext())
                list << rs->Text(QStringLiteral("cBName"));
        } else if (name == QLatin1String("ccode") || name == QLatin1String("cprecode")
                   || name == QLatin1String("cheadcode")) {
            // leaf subjects controlled by the side; a note's only without a currency
            QString sql = QStringLiteral("SELECT ccode, ccode_name FROM Code WHERE cother = ? AND bend <> 0");
            if (OpeningFamilyOf(cTypeCode) == OpeningFamily::Note)
                sql += QStringLiteral(" AND (cexch_name IS NULL OR cexch_name = '')");
            // Lists the leaf subjects whose cother matches the session's side, each shown with its
            // code and name, in code order.
            for (KdRecordsetPtr rs = ctx.db.OpenRecordset(sql + QStringLiteral(" ORDER BY ccode"), {gSession.cFlag});
                 !rs->IsEOF(); rs->MoveNext())
                list << CodeNameText(rs->Text(QStringLiteral("ccode")), rs->Text(QStringLiteral("ccode_name")));
        }
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
}

void frmBeginLr::onHeadToBody()
{
    VoucherModel &m = voucher();
    // Only an invoice being edited is affected. A blank header rate becomes "0.00", and the rate
    // can be edited only while the body has no rows.
    if (m.EditState() == VoucherModel::Browse || !OpeningKindOf(cTypeCode).isInvoice())
        return;
    if (m.ItemValue(QStringLiteral("iPBVTaxRateT")).trimmed().isEmpty())
        m.SetItemValue(QStringLiteral("iPBVTaxRateT"), QStringLiteral("0.00"));
    m.SetItemEnabled(QStringLiteral("iPBVTaxRateT"), m.RowCount() == 0);
}

void frmBeginLr::onRowAdded(int a, int line, int c)
{
    Q_UNUSED(a)
    Q_UNUSED(c)
    VoucherModel &m = voucher();
    // A line's id: purchase lines from "PurBills", sales lines from "BillVouchs".
    const bool sale = m.HasItem(QStringLiteral("AutoIDB"));
    const QString idKey = sale ? QStringLiteral("AutoIDB") : QStringLiteral("IDB");
    // Lines are numbered from 1 to RowCount; a line that already has an id keeps it, so each line
    // gets its id only once.
    if (!m.HasItem(idKey) || line < 1 || line > m.RowCount())
        return;
    if (!m.ItemValue(idKey, line).trimmed().isEmpty())
        return;
    try {
        qint64 id = 0;
        // The id comes from the generator for the line's table and is stored as decimal text.
        KdIdGen::GetId(*gSession.oDB, sale ? QStringLiteral("BillVouchs") : QStringLiteral("PurBills"), 0, id);
        m.SetItemValue(idKey, line, QString::number(id));
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
}

// ---- window

bool frmBeginLr::eventFilter(QObject *watched, QEvent *event)
{
    // A matched command is consumed even when its button is disabled, so the focused field does
    // not see that key.
    const QString command = CardKeyCommand(*this, watched, event);
    // A key whose button this card lacks goes on to the focused field.
    if (command.isEmpty() || !button(command))
        return false;
    runIfEnabled(command);
    return true;
}

void frmBeginLr::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Load runs only at the first show. When the template failed, the close is queued rather than
    // done inside showEvent.
    if (!m_loaded)
        Load();
    if (!m_bTemplateOK)
        QTimer::singleShot(0, this, &QWidget::close);
}

void frmBeginLr::closeEvent(QCloseEvent *event)
{
    VoucherModel &m = voucher();
    // An edited document can close only when CardMayClose agrees, given a way to cancel the edits
    // and a way to save them; without a template the prompt is skipped.
    if (m_bTemplateOK && m.EditState() != VoucherModel::Browse
        && !CardMayClose(*this, [&m] { m.CancelEdit(); }, [this] { return checkAndSave(); })) {
        event->ignore();
        return;
    }
    unlockDocument();
    Voucher1->SetLifeState(1);
    QWidget::closeEvent(event);
}

void OpenBeginCard(frmBegin &list, const OpeningCardRequest &request)
{
    // Has the CardOpener form; the new card deletes itself on close. The counterparty is taken
    // from the list's current row only when a stored document is requested.
    auto *card = new frmBeginLr;
    card->CVouch = request.CVouch;
    card->cTypeCode = request.cTypeCode;
    card->cVouchDir = request.cVouchDir;
    card->bDirection = request.bDirection;
    card->VouchStatus = list.VouchStatus;
    card->cVouchNo = request.number;
    card->cDwCode = request.number.isEmpty() ? QString() : list.currentDwCode();
    card->bReadOnly = list.bReadOnly;
    card->bRowReadOnly = list.bRowReadOnly;
    card->cVouchFilter = list.cVouchFilter;
    // The list is checked through QPointer before each use.
    QPointer<frmBegin> owner(&list);
    QObject::connect(card, &frmBeginLr::listRowSaved, &list, [owner](const OpeningSavedRow &saved) {
        if (!owner)
            return;
        // A new document becomes a new row at the end; a changed one rewrites the row found by its
        // old number. After either, the list's totals are recomputed.
        if (saved.newDocument)
            owner->AddListRow(saved.row);
        else
            owner->UpdateListRow(saved.row.typeName, saved.oldNumber, saved.row);
        owner->SetHJ();
    });
    QObject::connect(card, &frmBeginLr::listRowDeleted, &list, [owner](const QString &typeName, const QString &number) {
        if (!owner)
            return;
        // The row is found by the name from kindName and the deleted number.
        owner->RemoveListRow(typeName, number);
        owner->SetHJ();
    });
    card->show();
}
