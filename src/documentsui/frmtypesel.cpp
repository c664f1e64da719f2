/*
 * Dialog that asks for the kind, type and direction of a new document. fillForVouchList or
 * fillForBeginList must run first: each records which caller the dialog serves and the kinds
 * offered, then kindChosen fills the types of the chosen kind. CboTypeCode is a hidden combo kept
 * index for index with CboVouchType and holds the type codes. sure reads the code and direction,
 * closes the dialog, then opens a document card or hands the choice to the opener given to
 * fillForBeginList.
 */
#include "documentsui/frmtypesel.h"

#include "common/archivelookups.h"
#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "documentsui/frmvouchlr.h"
#include "kit/kdrecordset.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString invoiceKind(bool ar) { return ar ? QStringLiteral("销售发票") : QStringLiteral("采购发票"); }
QString documentKind(bool ar) { return ar ? QStringLiteral("应收单") : QStringLiteral("应付单"); }
QString prepayKind(bool ar) { return ar ? QStringLiteral("预收款") : QStringLiteral("预付款"); }
const QString kEstimateKind = QStringLiteral("暂估");
const QString kPositive = QStringLiteral("正向");
const QString kNegative = QStringLiteral("负向");

} // namespace

frmTypeSel::frmTypeSel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTypeSel"));
    setWindowTitle(QStringLiteral("单据类别"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    CboVouchName = new QComboBox(this);
    CboVouchName->setObjectName(QStringLiteral("CboVouchName"));
    CboVouchType = new QComboBox(this);
    CboVouchType->setObjectName(QStringLiteral("CboVouchType"));
    CboTypeCode = new QComboBox(this);
    CboTypeCode->setObjectName(QStringLiteral("CboTypeCode"));
    CboTypeCode->hide();
    CboDir = new QComboBox(this);
    CboDir->setObjectName(QStringLiteral("CboDir"));
    for (QComboBox *box : {CboVouchName, CboVouchType, CboDir})
        box->setMinimumWidth(180);

    cmdSure = new QPushButton(QStringLiteral("确认"), this);
    cmdSure->setObjectName(QStringLiteral("cmdSure"));
    cmdSure->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("单据名称"), CboVouchName);
    fields->addRow(QStringLiteral("单据类型"), CboVouchType);
    fields->addRow(QStringLiteral("方    向"), CboDir);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSure);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(CboVouchName, &QComboBox::currentIndexChanged, this, [this] { kindChosen(); });
    connect(CboVouchType, &QComboBox::activated, this, &frmTypeSel::typeChosen);
    // Keeps the hidden code combo on the shown type's index; while signals are blocked this does
    // not run, so kindChosen sets both combos itself.
    connect(CboVouchType, &QComboBox::currentIndexChanged, this, [this](int index) {
        CboTypeCode->setCurrentIndex(index);
    });
    connect(cmdSure, &QPushButton::clicked, this, &frmTypeSel::sure);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmTypeSel::receivables() const
{
    return gSession.cFlag == QLatin1String("AR");
}

void frmTypeSel::fillForVouchList()
{
    const bool ar = receivables();
    m_caller = Caller::VouchList;
    // Blocked so filling the combo does not run kindChosen per item; it runs once, explicitly,
    // after the first kind is selected.
    const QSignalBlocker block(CboVouchName);
    CboVouchName->clear();
    // Invoices are offered only while sales (receivables) or purchasing (payables) has not
    // started.
    if (!(ar ? gSession.bSAStarted : gSession.bPUStarted))
        CboVouchName->addItem(invoiceKind(ar));
    CboVouchName->addItem(documentKind(ar));
    CboDir->clear();
    CboDir->addItems({kPositive, kNegative});
    CboVouchName->setCurrentIndex(0);
    kindChosen();
}

void frmTypeSel::fillForBeginList(OpeningOpener open)
{
    const bool ar = receivables();
    m_caller = Caller::BeginList;
    m_openOpening = std::move(open);
    const QSignalBlocker block(CboVouchName);
    CboVouchName->clear();
    CboVouchName->addItems({invoiceKind(ar), documentKind(ar), prepayKind(ar)});
    // The estimate kind is offered only when bIAStarted is set.
    if (gSession.bIAStarted)
        CboVouchName->addItem(kEstimateKind);
    CboDir->clear();
    CboDir->addItems({kPositive, kNegative});
    CboVouchName->setCurrentIndex(0);
    kindChosen();
}

void frmTypeSel::addType(const QString &code, const QString &name)
{
    // Both combos grow together, so an index names the same type in each.
    CboTypeCode->addItem(code);
    CboVouchType->addItem(name);
}

void frmTypeSel::kindChosen()
{
    const bool ar = receivables();
    const QString kind = CboVouchName->currentText();
    const QSignalBlocker block(CboVouchType);
    CboVouchType->clear();
    CboTypeCode->clear();
    CboVouchType->setEnabled(true);
    CboDir->setEnabled(true);
    const EngineContext ctx = SessionEngineContext();
    auto named = [&](const QString &code) { addType(code, GetVouchTypeName(ctx, code, 0)); };

    if (kind == invoiceKind(ar)) {
        named(ar ? QStringLiteral("26") : QStringLiteral("01"));
        named(ar ? QStringLiteral("27") : QStringLiteral("02"));
        CboDir->setCurrentIndex(0);
    } else if (kind == documentKind(ar)) {
        CboDir->setCurrentIndex(0);
        const QString side = ar ? QStringLiteral("R") : QStringLiteral("P");
        // The kind's types are the Ap_VouchType codes from side+0 to side+9 in string order, e.g.
        // R0 to R9 for receivables.
        KdRecordsetPtr rs = ctx.db.OpenRecordset(
            QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeCode >= ? AND cTypeCode <= ?"
                           " ORDER BY cTypeCode"),
            {side + QLatin1Char('0'), side + QLatin1Char('9')});
        for (; !rs->IsEOF(); rs->MoveNext())
            addType(rs->Text("cTypeCode").trimmed(), rs->Text("cTypeName").trimmed());
        // With no types both combos stay empty, and sure then refuses with a message.
        if (CboTypeCode->count() == 0)
            return;
    } else if (kind == prepayKind(ar)) {
        named(QStringLiteral("48"));
        named(QStringLiteral("49"));
        // The side's own prepayment type is preselected (48 for receivables, 49 for payables),
        // typeChosen sets its direction, and the direction is then locked.
        const int chosen = CboTypeCode->findText(ar ? QStringLiteral("48") : QStringLiteral("49"));
        CboVouchType->setCurrentIndex(chosen);
        typeChosen(chosen);
        CboDir->setEnabled(false);
        return;
    } else if (kind == kEstimateKind) {
        named(QStringLiteral("80"));
        CboDir->setCurrentIndex(0);
    }
    if (CboVouchType->count() > 0) {
        CboVouchType->setCurrentIndex(0);
        CboTypeCode->setCurrentIndex(0);
    }
}

void frmTypeSel::typeChosen(int index)
{
    CboTypeCode->setCurrentIndex(index);
    const QString code = CboTypeCode->currentText();
    if (code != QLatin1String("48") && code != QLatin1String("49"))
        return;
    // A prepayment's direction follows from its type: a payment raises an
    // advance on the payables side, a receipt on the receivables side.
    const bool positive = receivables() ? code == QLatin1String("48") : code == QLatin1String("49");
    // E.g. on receivables 48 selects the first direction and 49 the second; on payables it is the
    // reverse.
    CboDir->setCurrentIndex(positive ? 0 : 1);
}

QString frmTypeSel::typeCode() const
{
    return CboTypeCode->currentText();
}

bool frmTypeSel::direction() const
{
    // Anything but the negative text, including an empty combo, counts as positive.
    return CboDir->currentText() != kNegative;
}

QString frmTypeSel::balanceDirection(const QString &type, bool ar)
{
    const bool prepay = type == QLatin1String("48") || type == QLatin1String("49");
    // Prepayments take the opposite side to other types. On receivables, invoices and documents
    // give 借 and prepayments 贷; on payables it is the reverse.
    return (prepay != ar) ? QStringLiteral("借") : QStringLiteral("贷");
}

void frmTypeSel::sure()
{
    if (CboVouchType->count() == 0) {
        ShowMsg(QStringLiteral("单据类型未设置！"), MsgStyle::Stop);
        return;
    }
    const QString type = typeCode();
    const bool positive = direction();
    // The parent is read before closing; accept and then processEvents let the dialog finish
    // closing before the card or opener runs.
    QWidget *owner = parentWidget();
    accept();
    QApplication::processEvents();
    if (m_caller == Caller::VouchList) {
        frmVouchLr::OpenVouchCard(type, positive, QString(), owner);
        return;
    }
    // For the opening list nothing further happens unless an opener was given.
    if (m_openOpening)
        m_openOpening({CboVouchName->currentText(), type, balanceDirection(type, receivables()), positive});
}
