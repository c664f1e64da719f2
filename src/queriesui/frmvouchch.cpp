/*
 * Shows one document read-only in a Voucher card. Show runs Form_Load, which resolves the type,
 * opens the card template, sets the filter and key for the document's family, loads the record,
 * reformats it through RefreshCard and sets the toolbar; the dialog runs modally only if every
 * step succeeded. RefreshCard sends each family to refreshOther, refreshPurchase or refreshSales.
 * Those methods rewrite amounts with their signs and with two grouped decimals, and the two
 * invoice families also derive each line's remaining balance and quantity. The navigation buttons
 * move the card's recordset and rerun RefreshCard and then SetToolbarState, so m_type, bBlueDoc
 * and the title follow the record now shown.
 */
#include "queriesui/frmvouchch.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "documents/documentkinds.h"
#include "documents/documentlookups.h"
#include "documentsui/cardprint.h"
#include "platform/controls/rtprn.h"
#include "print/printreport.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QPrinter>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Each key here is what ButtonClick and button() match. The S1 and S2 entries carry no caption.
const ToolButtonDef kVouchchButtons[] = {
    {"Print", "打印"}, {"Preview", "预览"}, {"Output", "输出"}, {"S1", nullptr}, {"First", "首张"},
    {"Previous", "上张"}, {"Next", "下张"}, {"Last", "末张"}, {"S2", nullptr}, {"Help", "帮助"}, {"Quit", "退出"},
};

// Reads a card value as a double through NumberOf. Amounts and quantities are all parsed here
// before they are re-signed or reformatted.
double number(const QString &text)
{
    return NumberOf(text);
}

// Formats an amount through Money with grouping and two decimals. Every money field the refresh
// methods rewrite goes through this.
QString moneyText(double value)
{
    return Money::fromDouble(value).toGroupedString(2);
}

// Fixed-point text with a clamped precision: (3.14159, 2) gives "3.14", and a negative precision
// counts as 0 places.
QString decimalsText(double value, int decimals)
{
    return QString::number(value, 'f', std::max(0, decimals));
}

} // namespace

// Fixed-size dialog: the toolbar on top and the card inside a boxed frame below it.
frmVouchch::frmVouchch(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmVouchch"));
    setWindowTitle(QStringLiteral("单据查询"));
    setStyleSheet(QStringLiteral("frmVouchch { background: #FAFAFA; }"));
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    AddToolButtons(Toolbar1, kVouchchButtons, [this](const QString &key) { ButtonClick(key); });
    // Captions come from the same table that created the buttons, so both stay in step.
    TBReDraw();
    Voucher1 = new Voucher(this);
    Voucher1->setObjectName(QStringLiteral("Voucher1"));
    // A pile of forms behind the card.
    auto *pile = new QFrame(this);
    pile->setFrameShape(QFrame::Box);
    pile->setLineWidth(1);
    auto *pileLayout = new QVBoxLayout(pile);
    pileLayout->setContentsMargins(3, 3, 3, 3);
    pileLayout->addWidget(Voucher1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 8);
    // As the layout's menu bar, the toolbar sits above the framed card rather than in the
    // stretched content.
    layout->setMenuBar(Toolbar1);
    layout->addWidget(pile);
}

// Calls SetLifeState(1) on the card before Qt deletes the dialog's children, the card among them.
frmVouchch::~frmVouchch()
{
    Voucher1->SetLifeState(1);
}

// SetToolbarState dereferences the result without a check, so any key it asks for must be in
// kVouchchButtons.
QAction *frmVouchch::button(const QString &key) const
{
    return ToolButtonOf(Toolbar1, key);
}

void frmVouchch::TBReDraw()
{
    SetToolButtonCaptions(Toolbar1, kVouchchButtons);
}

// Adds nothing of its own; the event goes straight to QDialog.
void frmVouchch::contextMenuEvent(QContextMenuEvent *event)
{
    QDialog::contextMenuEvent(event);
}

// Returns 0 without showing anything when the load fails; otherwise it returns the modal result
// from ModalSeam::execDialog.
int frmVouchch::Show()
{
    if (!Form_Load())
        return 0;
    return ModalSeam::execDialog(this);
}

bool frmVouchch::Form_Load()
{
    EngineContext ctx = SessionEngineContext();
    // The view reads the templates as they are: it writes nothing, the
    // template's totals included.
    m_type = GetVouchTypeName(ctx, cTypeName, 1);
    // If the lookup yields nothing, the caller's cTypeName is used as the type exactly as given.
    if (m_type.isEmpty())
        m_type = cTypeName;
    // The kind gives both the template name and the family that picks the filter below; a type
    // without a template stops the load.
    const DocumentKind kind = DocumentKindOf(m_type);
    cTemplate = kind.templateName;
    if (cTemplate.isEmpty())
        return false;
    // Connection and modes are set before OpenTemplate. A nonzero result from OpenTemplate fails
    // the load.
    Voucher1->SetDbConnection(*gSession.oDB);
    Voucher1->SetConnectMode(1);
    Voucher1->SetEntryMode(0);
    Voucher1->SetDesignMode(false);
    Voucher1->SetFieldBackColor(Qt::white);
    Voucher1->SetTemplateName(cTemplate);
    if (Voucher1->OpenTemplate() != 0)
        return false;
    // The title comes from a second lookup of the resolved type.
    Voucher1->SetTitleText(GetVouchTypeName(ctx, m_type, 0));
    // bDebitDir is true only for exactly "借". On the receivables side a debit document is blue; on
    // the payables side a credit one is. For example, payables with "贷" gives bDebitDir false and
    // bBlueDoc true. A document that is not blue gets the same title colour 255 that markTitle
    // uses for red.
    bDebitDir = cVouchDir == QStringLiteral("借");
    bBlueDoc = ctx.isReceivables() ? bDebitDir : !bDebitDir;
    Voucher1->SetEditState(0);
    if (!bBlueDoc)
        Voucher1->SetTitleColor(255);

    // found starts false, so a family without a case here fails the load.
    bool found = false;
    switch (kind.family) {
    case DocFamily::Other:
        // The filter uses the type and number, and the key passed is the type and number joined
        // together.
        Voucher1->SetWhereClause(QStringLiteral("cVouchType = ? AND cVouchID = ?"), {m_type, cVouchNo});
        Voucher1->SetKeyField(QStringLiteral("Auto_ID"));
        found = Voucher1->LoadByKey(m_type + cVouchNo);
        // Captions are set after the load. On the payables side the customer fields are relabelled
        // as supplier fields.
        Voucher1->SetItemCaption(QStringLiteral("iRAmount_fT"), QStringLiteral("金额"));
        if (!ctx.isReceivables()) {
            Voucher1->SetItemCaption(QStringLiteral("cCusAbbNameT"), QStringLiteral("供应商"));
            Voucher1->SetItemCaption(QStringLiteral("cDwCodeT"), QStringLiteral("供应商编号"));
        }
        break;
    case DocFamily::SaleInvoice:
        // Sale invoices are looked up by the auto ID from GetDjAutoID, passed as text. iMoneySumB
        // and iExchSumB are shown and recaptioned as balance and remaining quantity; refreshSales
        // fills them.
        Voucher1->SetWhereClause(QStringLiteral("cVouchType = ? AND cSBVCode = ?"), {m_type, cVouchNo});
        Voucher1->SetKeyField(QStringLiteral("SaleBillVouch.SBVID"));
        Voucher1->SetItemDecimals(QStringLiteral("iQuantityB"), gSession.iQuanDecDgt);
        Voucher1->SetItemDecimals(QStringLiteral("iUnitPriceB"), gSession.iPriceDecDgt);
        Voucher1->SetItemDecimals(QStringLiteral("iTaxUnitPriceB"), gSession.iPriceDecDgt);
        found = Voucher1->LoadByKey(QString::number(GetDjAutoID(ctx, m_type, cVouchNo)));
        Voucher1->SetItemVisible(QStringLiteral("iMoneySumB"), true);
        Voucher1->SetItemVisible(QStringLiteral("iExchSumB"), true);
        Voucher1->SetItemCaption(QStringLiteral("iMoneySumB"), QStringLiteral("余额"));
        Voucher1->SetItemCaption(QStringLiteral("iExchSumB"), QStringLiteral("剩余数量"));
        Voucher1->SetItemDecimals(QStringLiteral("iExchSumB"), gSession.iQuanDecDgt);
        break;
    // Purchase invoices pass the auto ID to LoadByKey directly. iOriTotalB and iTotalB become
    // balance and remaining quantity; refreshPurchase fills them.
    case DocFamily::PurInvoice:
        Voucher1->SetWhereClause(QStringLiteral("cPBVBillType = ? AND cPBVCode = ?"), {m_type, cVouchNo});
        Voucher1->SetKeyField(QStringLiteral("PurBillVouch.PBVID"));
        Voucher1->SetItemDecimals(QStringLiteral("iPBVQuantityB"), gSession.iQuanDecDgt);
        Voucher1->SetItemDecimals(QStringLiteral("iOriCostB"), gSession.iPriceDecDgt);
        found = Voucher1->LoadByKey(GetDjAutoID(ctx, m_type, cVouchNo));
        Voucher1->SetItemVisible(QStringLiteral("iOriTotalB"), true);
        Voucher1->SetItemVisible(QStringLiteral("iTotalB"), true);
        Voucher1->SetItemCaption(QStringLiteral("iOriTotalB"), QStringLiteral("余额"));
        Voucher1->SetItemCaption(QStringLiteral("iTotalB"), QStringLiteral("剩余数量"));
        Voucher1->SetItemDecimals(QStringLiteral("iTotalB"), gSession.iQuanDecDgt);
        break;
    }
    // A missing document returns false, so Show never opens the dialog.
    if (!found)
        return false;
    // The card is reformatted before the toolbar state is set, because the navigation states read
    // the recordset position that the load left.
    RefreshCard();
    SetToolbarState();
    // The card's own size, as far as the screen allows.
    const QSize wanted = Voucher1->sizeHint() + QSize(40, Toolbar1->sizeHint().height() + 40);
    // Used only when there is neither a window screen nor a primary screen.
    QRect room(0, 0, 1280, 800);
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        room = screen->availableGeometry();
    // Each side is capped at a share of the available area. For 1920×1040 the caps are 1843 (96%)
    // and 956 (92%) after integer division.
    resize(std::min(wanted.width(), room.width() * 96 / 100), std::min(wanted.height(), room.height() * 92 / 100));
    return true;
}

// Looks up the type's name again each time, so moving to another record resets the title. Red
// appends "(负)" and uses colour 255; otherwise colour 0.
void frmVouchch::markTitle(bool red)
{
    const QString name = GetVouchTypeName(SessionEngineContext(), m_type, 0);
    Voucher1->SetTitleColor(red ? 255 : 0);
    Voucher1->SetTitleText(red ? name + QStringLiteral("(负)") : name);
}

QString frmVouchch::money(const QString &key, int line, bool negate) const
{
    const double value = number(Voucher1->ItemValue(key, line));
    return moneyText(negate ? -value : value);
}

// The kind comes from m_type as it was before this refresh. If the card's own type field is
// filled, m_type takes it for the title and for later refreshes. current is true only when a
// recordset exists and is on a record. The currency counts as local when it is empty or equals the
// session's local currency name.
void frmVouchch::RefreshCard()
{
    EngineContext ctx = SessionEngineContext();
    const DocumentKind kind = DocumentKindOf(m_type);
    const QString shown = Voucher1->ItemValue(kind.typeKey());
    if (!shown.isEmpty())
        m_type = shown;
    const int quantityDecimals = gSession.iQuanDecDgt;
    const bool current = Voucher1->Recordset() && !Voucher1->Recordset()->IsBOF() && !Voucher1->Recordset()->IsEOF();
    const QString currency = Voucher1->ItemValue(QStringLiteral("cExch_NameT"));
    const bool local = currency.isEmpty() || currency == gSession.cLocalExchName;
    if (current) {
        // The rate gets 0 decimals for local currency and GetExchDec's count otherwise. Purchase
        // invoices keep the rate in cexchrateT; the other families keep it in iexchrateT.
        const int rateDecimals = local ? 0 : GetExchDec(ctx, currency);
        switch (kind.family) {
        case DocFamily::Other:
            refreshOther();
            Voucher1->SetItemValue(QStringLiteral("iexchrateT"),
                                   decimalsText(number(Voucher1->ItemValue(QStringLiteral("iexchrateT"))), rateDecimals));
            break;
        case DocFamily::PurInvoice:
            refreshPurchase(quantityDecimals);
            Voucher1->SetItemValue(QStringLiteral("cexchrateT"),
                                   decimalsText(number(Voucher1->ItemValue(QStringLiteral("cexchrateT"))), rateDecimals));
            break;
        case DocFamily::SaleInvoice:
            refreshSales(quantityDecimals);
            Voucher1->SetItemValue(QStringLiteral("iexchrateT"),
                                   decimalsText(number(Voucher1->ItemValue(QStringLiteral("iexchrateT"))), rateDecimals));
            break;
        }
    }
    // For local currency the rate shows 1, even when no record is current.
    if (local)
        Voucher1->SetItemValue(kind.family == DocFamily::PurInvoice ? QStringLiteral("cExchRateT")
                                                                    : QStringLiteral("iExchRateT"),
                               QStringLiteral("1"));
    // The invoice families lock the currency field. The Other family on the payables side replaces
    // the counterparty name with GetDwName of the code.
    if (kind.family != DocFamily::Other) {
        Voucher1->SetItemEnabled(QStringLiteral("cExch_NameT"), false);
    } else if (current && !ctx.isReceivables()) {
        Voucher1->SetItemValue(QStringLiteral("cCusAbbNameT"),
                               GetDwName(ctx, Voucher1->ItemValue(QStringLiteral("cDwCodeT"))));
    }
    if (kind.family == DocFamily::Other)
        setOtherLineStates();
    // Runs last, so the totals reflect the values rewritten above.
    Voucher1->RecalcTotals();
}

void frmVouchch::refreshOther()
{
    const bool debit = ReadsTrue(Voucher1->ItemValue(QStringLiteral("bD_CT")));
    const bool red = m_type.startsWith(QLatin1Char('R')) ? !debit : debit;
    markTitle(red);
    for (const char *key : {"iAmount_fT", "iAmountT"})
        Voucher1->SetItemValue(QLatin1String(key), money(QLatin1String(key), 0, false));
    for (int line = 1; line <= Voucher1->RowCount(); ++line)
        for (const char *key : {"iAmount_fB", "iAmountB"})
            Voucher1->SetItemValue(QLatin1String(key), line, money(QLatin1String(key), line, false));
}

// Each line's direction text comes from bD_CB. Lines whose subject has no currency name get their
// foreign amount and rate blanked.
void frmVouchch::setOtherLineStates()
{
    EngineContext ctx = SessionEngineContext();
    for (int line = 1; line <= Voucher1->RowCount(); ++line) {
        const bool debit = ReadsTrue(Voucher1->ItemValue(QStringLiteral("bD_CB"), line));
        Voucher1->SetItemValue(QStringLiteral("cDirectionB"), line, debit ? QStringLiteral("借") : QStringLiteral("贷"));
        const ZzSubject subject = GetKmObj(ctx, Voucher1->ItemValue(QStringLiteral("cCodeB"), line));
        if (subject.cExchName.isEmpty()) {
            Voucher1->SetItemValue(QStringLiteral("iAmount_fB"), line, QString());
            Voucher1->SetItemValue(QStringLiteral("iExchRateB"), line, QString());
        }
    }
}

void frmVouchch::refreshPurchase(int quantityDecimals)
{
    // Replaces the direction-based bBlueDoc from Form_Load with the negative flag, so isBlue()
    // reflects bNegativeT after a refresh.
    bBlueDoc = !ReadsTrue(Voucher1->ItemValue(QStringLiteral("bNegativeT")));
    markTitle(!bBlueDoc);
    const bool negate = !bBlueDoc;
    for (int line = 1; line <= Voucher1->RowCount(); ++line) {
        const double sign = negate ? -1 : 1;
        // The quantity is signed first, so the remaining quantity derived below carries the same
        // sign.
        const double quantity = sign * number(Voucher1->ItemValue(QStringLiteral("iPBVQuantityB"), line));
        Voucher1->SetItemValue(QStringLiteral("iPBVQuantityB"), line, decimalsText(quantity, quantityDecimals));
        for (const char *key : {"iOriMoneyB", "iMoneyB", "iOriTaxPriceB", "iTaxPriceB", "iSumB"})
            Voucher1->SetItemValue(QLatin1String(key), line, money(QLatin1String(key), line, negate));
        // s and t are read before either field is rewritten. The balance is sign·(s−t), and the
        // remaining quantity is (s−t)·quantity/s. For example, s 1000, t 400 and 10 units on a
        // blue invoice give 600.00 and 6; a negative one gives −600.00 and −6. When s is 0 the
        // quantity is 0 rather than a division by zero.
        const double s = number(Voucher1->ItemValue(QStringLiteral("iOriSumB"), line));
        const double t = number(Voucher1->ItemValue(QStringLiteral("iOriTotalB"), line));
        Voucher1->SetItemValue(QStringLiteral("iOriTotalB"), line, moneyText(sign * (s - t)));
        Voucher1->SetItemValue(QStringLiteral("iTotalB"), line,
                               decimalsText(s == 0 ? 0 : (s - t) * quantity / s, quantityDecimals));
        Voucher1->SetItemValue(QStringLiteral("iOriSumB"), line, moneyText(sign * s));
    }
}

void frmVouchch::refreshSales(int quantityDecimals)
{
    // The return flag decides blue or red here and overrides the value set in Form_Load.
    bBlueDoc = !ReadsTrue(Voucher1->ItemValue(QStringLiteral("bReturnFlagT")));
    markTitle(!bBlueDoc);
    const bool negate = !bBlueDoc;
    for (int line = 1; line <= Voucher1->RowCount(); ++line) {
        const double sign = negate ? -1 : 1;
        const double quantity = sign * number(Voucher1->ItemValue(QStringLiteral("iQuantityB"), line));
        Voucher1->SetItemValue(QStringLiteral("iQuantityB"), line, decimalsText(quantity, quantityDecimals));
        for (const char *key : {"iMoneyB", "iNatMoneyB", "iTaxB", "iNatTaxB", "iNatSumB"})
            Voucher1->SetItemValue(QLatin1String(key), line, money(QLatin1String(key), line, negate));
        // Same derivation as for purchases. s−t for blue and t−s otherwise equal sign·(s−t). For
        // example, s 500 and t 500 give a balance of 0.00 and a remaining quantity of 0.
        const double s = number(Voucher1->ItemValue(QStringLiteral("iSumB"), line));
        const double t = number(Voucher1->ItemValue(QStringLiteral("iExchSumB"), line));
        Voucher1->SetItemValue(QStringLiteral("iMoneySumB"), line, moneyText(bBlueDoc ? s - t : t - s));
        Voucher1->SetItemValue(QStringLiteral("iExchSumB"), line,
                               decimalsText(s == 0 ? 0 : (s - t) * quantity / s, quantityDecimals));
        Voucher1->SetItemValue(QStringLiteral("iSumB"), line, moneyText(sign * s));
    }
}

// No grid is set, so the export body comes from these two callbacks: the card's own print-out and
// CardPrint's rows.
void frmVouchch::exportDocument()
{
    RTPrn &prn = *RTPrn::of(this);
    prn.rtpSetParent(this);
    prn.objrtpBodyGrid = nullptr;
    prn.rtpBodyPainter = [this](QPrinter &printer) { Voucher1->PrintOut(printer); };
    prn.rtpBodyRows = [this] { return CardPrint::DocumentRows(*Voucher1); };
    ExportToFile(prn, 0);
}

// True with no recordset or when off either end, so all four navigation buttons are disabled when
// no record is current. Positions are treated as counting from 0, matching IsLastVouch.
bool frmVouchch::IsFirstVouch() const
{
    const KdRecordset *set = Voucher1->Recordset();
    return !set || set->IsBOF() || set->IsEOF() || set->AbsolutePosition() <= 0;
}

bool frmVouchch::IsLastVouch() const
{
    const KdRecordset *set = Voucher1->Recordset();
    // With 3 records, position 2 is last (3 − 1).
    return !set || set->IsBOF() || set->IsEOF() || set->AbsolutePosition() >= set->RecordCount() - 1;
}

void frmVouchch::SetToolbarState()
{
    // Preview and Output follow whatever state Print already has; this method never changes Print
    // itself.
    const bool print = button(QStringLiteral("Print"))->isEnabled();
    button(QStringLiteral("Preview"))->setEnabled(print);
    button(QStringLiteral("Output"))->setEnabled(print);
    // Navigation is allowed only in edit state 0, the state Form_Load sets.
    const bool browse = Voucher1->EditState() == 0;
    button(QStringLiteral("First"))->setEnabled(browse && !IsFirstVouch());
    button(QStringLiteral("Previous"))->setEnabled(browse && !IsFirstVouch());
    button(QStringLiteral("Next"))->setEnabled(browse && !IsLastVouch());
    button(QStringLiteral("Last"))->setEnabled(browse && !IsLastVouch());
}

void frmVouchch::ButtonClick(const QString &key)
{
    // Help and Quit return before the toolbar refresh at the end.
    if (key == QLatin1String("Help"))
        return PressHelpKey(this);
    if (key == QLatin1String("Quit")) {
        close();
        return;
    }
    if (key == QLatin1String("Print"))
        Voucher1->PrintVouch();
    else if (key == QLatin1String("Preview"))
        Voucher1->PrintPreview();
    else if (key == QLatin1String("Output"))
        exportDocument();
    else if (key == QLatin1String("First") || key == QLatin1String("Previous") || key == QLatin1String("Next")
             || key == QLatin1String("Last")) {
        if (key == QLatin1String("First"))
            Voucher1->MoveFirst();
        else if (key == QLatin1String("Previous"))
            Voucher1->MovePrevious();
        else if (key == QLatin1String("Next"))
            Voucher1->MoveNext();
        else
            Voucher1->MoveLast();
        // After a move the card is reformatted for the new record; the fall-through then updates
        // the navigation buttons for the new position.
        RefreshCard();
    }
    SetToolbarState();
}
