/*
 * Implements the query-condition dialog shared by the general ledger, the balance table and the
 * detail ledger, plus a code lookup by dimension. The mode comes from the result window's object
 * name: FrmYSAYZZ gives the general ledger, FrmYSZZCX the balance table, and anything else the
 * detail ledger. The mode decides which fields show and which global include flags are written.
 * The Kind tables map each combo item's data to the tables, code fields and dimension of a query
 * or detail object. CmdOK_Click turns typed text into codes through lookUp and checks the balance
 * range. It then writes the LedgerQuery, captions and output formats into the result window, fills
 * its item list and shows it.
 */
#include "reportsui/ledgercond.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/kdgrid.h"
#include "reports/queryitems.h"
#include "reports/reportservices.h"
#include "reportsui/queryitemsui.h"
#include "reportsui/reportframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A query-object or detail-object kind: what it sets in the result window
// and how a typed object becomes a code.
struct Kind
{
    const char *caption;        // nullptr: the side's counterparty word + suffix
    // Appended to 客户 or 供应商 when there is no caption.
    const char *suffix;
    const char *tableAP;        // FLTable ("" the ledger view)
    const char *tableAR;
    const char *codeAP;         // FLCode / MXCode
    const char *codeAR;
    const char *name;           // FLName / MXName
    const char *dimension;      // StrCXXM / StrMXXM
    // The SelectRef kind for the reference button on the payables side; refAR is used on
    // receivables.
    int refAP;
    int refAR;
};

// Entries are picked by the combo item's data, not its row. 存货 and 存货分类, entries 8 and 9, are
// offered only when iVertStyle is 3.
const Kind kQueryKinds[] = {
    {nullptr, "", "", "", "cDwCode", "cDwCode", "cDwName", "cDwCode", 1, 0},
    {nullptr, "分类", "VendorClass", "CustomerClass", "cVCCode", "cCCCode", "cDWCName", "cDwCCode", 4, 3},
    {nullptr, "总公司", "Vendor", "Customer", "cVenCode", "cCusCode", "cHDwName", "cHDwCode", 1, 0},
    {"地区分类", "", "DistrictClass", "DistrictClass", "cDCCode", "cDCCode", "cDCName", "cDwDCode", 5, 5},
    {"部门", "", "", "", "cDeptCode", "cDeptCode", "cDepName", "cDeptCode", 9, 9},
    {"主管部门", "", "Department", "Department", "cDepCode", "cDepCode", "cHDepName", "cHDptCode", 9, 9},
    {"业务员", "", "", "", "cPerson", "cPerson", "cPersonName", "cPerson", 10, 10},
    {"主管业务员", "", "Person", "Person", "cPersonCode", "cPersonCode", "cHPersonName", "cHPsnCode", 10, 10},
    {"存货", "", "", "", "cInvCode", "cInvCode", "cInvName", "cInvCode", 2, 2},
    {"存货分类", "", "InventoryClass", "InventoryClass", "cInvCCode", "cInvCCode", "cInvCName", "cInvCCode", 6, 6},
};

// Entry 1, 存货, is offered only when iVertStyle is 3.
const Kind kDetailKinds[] = {
    {nullptr, "", "", "", "cDwCode", "cDwCode", "cDwName", "cDwCode", 1, 0},
    {"存货", "", "", "", "cInvCode", "cInvCode", "cInvName", "cInvCode", 2, 2},
    {"部门", "", "", "", "cDeptCode", "cDeptCode", "cDepName", "cDeptCode", 9, 9},
    {"业务员", "", "", "", "cPerson", "cPerson", "cPersonName", "cPerson", 10, 10},
};

// For example, suffix "分类" on receivables gives "客户分类".
QString captionOf(const Kind &k)
{
    if (k.caption)
        return QString::fromUtf8(k.caption);
    return (gSession.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商")) + QString::fromUtf8(k.suffix);
}

// The item data keeps the index right when rows are skipped. A detail combo without 存货 has rows
// with data 0, 2 and 3, so row 1 gives 部门.
const Kind &kindAt(const QComboBox *combo, bool detail)
{
    const int index = combo->currentData().toInt();
    return detail ? kDetailKinds[index] : kQueryKinds[index];
}

KdEdit *codeField(QWidget *parent, const char *name, const char *buttonName)
{
    auto *edit = new KdEdit(KdEdit::CodeField, parent);
    edit->setObjectName(QLatin1String(name));
    // The button is named only when the edit has one.
    if (edit->Button())
        edit->Button()->setObjectName(QLatin1String(buttonName));
    return edit;
}

// The code of a typed object of a dimension ("" when none matches).
QString lookUp(const EngineContext &ctx, const QString &dimension, const QString &text)
{
    // Counterparties and head offices share one lookup, as do departments and their heads, and
    // persons and their heads.
    if (dimension == QLatin1String("cDwCode") || dimension == QLatin1String("cHDwCode"))
        return GetDwNameEx(ctx, text, 1);
    if (dimension == QLatin1String("cDwCCode"))
        return GetDwClassName(ctx, text, 1);
    if (dimension == QLatin1String("cDwDCode"))
        return GetDistrictName(ctx, text, 1);
    if (dimension == QLatin1String("cDeptCode") || dimension == QLatin1String("cHDptCode"))
        return GetDepName(ctx, text, 1);
    if (dimension == QLatin1String("cPerson") || dimension == QLatin1String("cHPsnCode"))
        return GetPersonName(ctx, text, 1);
    if (dimension == QLatin1String("cInvCode"))
        return GetInvName(ctx, text, 1);
    if (dimension == QLatin1String("cInvCCode"))
        return GetInvClassName(ctx, text, 1);
    return {};
}

} // namespace

// Public form of lookUp for other windows.
QString ItemCodeOf(const EngineContext &ctx, const QString &dimension, const QString &text)
{
    return lookUp(ctx, dimension, text);
}

FrmYSCXTJ::FrmYSCXTJ(ReportFrame *resultWindow, QWidget *parent)
    : QDialog(parent), SCXform(resultWindow)
{
    // The general ledger asks one query object, the currency and the months.
    m_general = SCXform && SCXform->objectName() == QLatin1String("FrmYSAYZZ");
    setObjectName(m_general ? QStringLiteral("FrmYSAYTJ") : QStringLiteral("FrmYSCXTJ"));
    m_detail = !balanceTable() && !m_general;
    if (m_general) {
        setWindowTitle(gSession.isReceivables() ? QStringLiteral("应收总账查询条件") : QStringLiteral("应付总账查询条件"));
        setProperty("HelpContextID", gSession.isReceivables() ? 34010007 : 35009006);
    } else {
        setWindowTitle(gSession.isReceivables() ? QStringLiteral("应收查询条件") : QStringLiteral("应付查询条件"));
        setProperty("HelpContextID",
                    gSession.isReceivables() ? (m_detail ? 34010003 : 34010002) : (m_detail ? 35009003 : 35009002));
    }

    CombItem = new QComboBox(this);
    CombItem->setObjectName(QStringLiteral("CombItem"));
    const bool byProduct = gAccPara.iVertStyle == 3;
    // Without iVertStyle 3 the loop stops before the two inventory kinds, leaving 8 items.
    for (int i = 0; i < 10; ++i) {
        if (i >= 8 && !byProduct)
            break;
        CombItem->addItem(captionOf(kQueryKinds[i]), i);
    }
    TxtItem = codeField(this, "TxtItem", "cmdCX0");
    TxtItem1 = codeField(this, "TxtItem1", "cmdCX1");
    chkRange1 = new QCheckBox(QStringLiteral("范围"), this);
    chkRange1->setObjectName(QStringLiteral("chkRange1"));
    CombItem1 = new QComboBox(this);
    CombItem1->setObjectName(QStringLiteral("CombItem1"));
    for (int i = 0; i < 4; ++i) {
        // The detail combo skips 存货 unless iVertStyle is 3, and keeps the kind index as item data.
        if (i == 1 && !byProduct)
            continue;
        CombItem1->addItem(captionOf(kDetailKinds[i]), i);
    }
    txtMX = codeField(this, "txtMX", "cmdMX0");
    txtMX1 = codeField(this, "txtMX1", "cmdMX1");
    chkRange2 = new QCheckBox(QStringLiteral("范围"), this);
    chkRange2->setObjectName(QStringLiteral("chkRange2"));
    CombExch = new QComboBox(this);
    CombExch->setObjectName(QStringLiteral("CombExch"));
    CombMonth1 = new QComboBox(this);
    CombMonth1->setObjectName(QStringLiteral("CombMonth1"));
    CombMonth2 = new QComboBox(this);
    CombMonth2->setObjectName(QStringLiteral("CombMonth2"));
    LabBalance = new QLabel(QStringLiteral("余    额"), this);
    TxtBalance1 = new KdEdit(KdEdit::TextField, this);
    TxtBalance1->setObjectName(QStringLiteral("TxtBalance1"));
    TxtBalance2 = new KdEdit(KdEdit::TextField, this);
    TxtBalance2->setObjectName(QStringLiteral("TxtBalance2"));
    LabDigest = new QLabel(QStringLiteral("摘    要"), this);
    txtDigest = codeField(this, "txtDigest", "cmdZY");
    ChkIncDL = new QCheckBox(QStringLiteral("包含发货单"), this);
    ChkIncDL->setObjectName(QStringLiteral("ChkIncDL"));
    ChkIncWSHFP = new QCheckBox(QStringLiteral("包含未审核发票"), this);
    ChkIncWSHFP->setObjectName(QStringLiteral("ChkIncWSHFP"));
    CmdOK = new QPushButton(QStringLiteral("确  认"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("取  消"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    KdEdit::MarkExitButton(CmdCancel);

    auto *grid = new QGridLayout;
    int row = 0;
    // Each call makes a new label, since one widget cannot sit in two grid cells.
    const auto dash = [this] { return new QLabel(QStringLiteral("—"), this); };
    // Places label, from field, dash, to field and an optional range box in columns 0 to 4 of the
    // current row, then moves to the next row.
    const auto pair = [&](const QString &caption, QWidget *from, QWidget *to, QWidget *tail) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(from);
        grid->addWidget(label, row, 0);
        grid->addWidget(from, row, 1);
        grid->addWidget(dash(), row, 2);
        grid->addWidget(to, row, 3);
        if (tail)
            grid->addWidget(tail, row, 4);
        ++row;
    };
    auto *lblItem = new QLabel(QStringLiteral("查询对象"), this);
    lblItem->setBuddy(CombItem);
    grid->addWidget(lblItem, row, 0);
    grid->addWidget(CombItem, row++, 1, 1, 3);
    // The general ledger asks for only one query object, with no range and no detail object.
    if (m_general) {
        grid->addWidget(TxtItem, row++, 1, 1, 3);
        for (QWidget *w : std::initializer_list<QWidget *>{TxtItem1, chkRange1, CombItem1, txtMX, txtMX1, chkRange2})
            w->hide();
    } else {
        pair(QString(), TxtItem, TxtItem1, chkRange1);
        auto *lblDetail = new QLabel(QStringLiteral("明细对象"), this);
        lblDetail->setBuddy(CombItem1);
        grid->addWidget(lblDetail, row, 0);
        grid->addWidget(CombItem1, row++, 1, 1, 3);
        pair(QString(), txtMX, txtMX1, chkRange2);
    }
    auto *lblExch = new QLabel(QStringLiteral("币    种"), this);
    lblExch->setBuddy(CombExch);
    grid->addWidget(lblExch, row, 0);
    grid->addWidget(CombExch, row++, 1, 1, 3);
    pair(QStringLiteral("月    份"), CombMonth1, CombMonth2, nullptr);
    // The detail ledger asks for a summary filter and the balance table for a balance range; the
    // general ledger asks for neither.
    if (m_general) {
        for (QWidget *w : std::initializer_list<QWidget *>{LabBalance, TxtBalance1, TxtBalance2, LabDigest, txtDigest})
            w->hide();
    } else if (m_detail) {
        grid->addWidget(LabDigest, row, 0);
        grid->addWidget(txtDigest, row++, 1, 1, 3);
        LabBalance->hide();
        TxtBalance1->hide();
        TxtBalance2->hide();
    } else {
        LabBalance->setBuddy(TxtBalance1);
        grid->addWidget(LabBalance, row, 0);
        grid->addWidget(TxtBalance1, row, 1);
        grid->addWidget(dash(), row, 2);
        grid->addWidget(TxtBalance2, row++, 3);
        LabDigest->hide();
        txtDigest->hide();
    }
    grid->addWidget(ChkIncDL, row, 1);
    grid->addWidget(ChkIncWSHFP, row++, 3);
    // The include boxes show only on the receivables side.
    ChkIncDL->setVisible(gSession.isReceivables());
    ChkIncWSHFP->setVisible(gSession.isReceivables());
    grid->setColumnMinimumWidth(1, 140);
    grid->setColumnMinimumWidth(3, 140);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Fields start empty; to-fields and the detail fields disabled.
    FillExchCombo(CombExch, 1);
    // The first currency item is selected at the start.
    CombExch->setCurrentIndex(0);
    FillMonthCombo(CombMonth1);
    // The to-month list is filled from the from-month combo.
    FillMonthComboTo(CombMonth1, CombMonth2);
    for (KdEdit *to : {TxtItem1, txtMX1}) {
        to->clear();
        to->setEnabled(false);
    }
    // Indexes are set before the signals are connected, so kindChosen runs once here. Both index-0
    // captions read 客户 or 供应商, so the detail from-field starts disabled.
    CombItem1->setCurrentIndex(0);
    CombItem->setCurrentIndex(0);
    kindChosen();

    connect(CombItem, &QComboBox::currentIndexChanged, this, &FrmYSCXTJ::kindChosen);
    connect(CombItem1, &QComboBox::currentIndexChanged, this, &FrmYSCXTJ::kindChosen);
    connect(chkRange1, &QCheckBox::toggled, this, [this] { rangeTicked(chkRange1, TxtItem1); });
    connect(chkRange2, &QCheckBox::toggled, this, [this] { rangeTicked(chkRange2, txtMX1); });
    connect(TxtItem, &KdEdit::ButtonClick, this, [this] { refer(TxtItem, false); });
    connect(TxtItem1, &KdEdit::ButtonClick, this, [this] { refer(TxtItem1, false); });
    connect(txtMX, &KdEdit::ButtonClick, this, [this] { refer(txtMX, true); });
    connect(txtMX1, &KdEdit::ButtonClick, this, [this] { refer(txtMX1, true); });
    connect(txtDigest, &KdEdit::ButtonClick, this, [this] { txtDigest->setText(SelectRef(15)); });
    // activated fires only on the user's own choice, so the index changes made by monthChosen do
    // not bounce back.
    connect(CombMonth1, &QComboBox::activated, this, [this] { monthChosen(true); });
    connect(CombMonth2, &QComboBox::activated, this, [this] { monthChosen(false); });
    // The boxes write straight into the mode's global flag; CmdOK_Click writes them again.
    connect(ChkIncDL, &QCheckBox::toggled, this, [this](bool on) { includeDispatch() = on; });
    connect(ChkIncWSHFP, &QCheckBox::toggled, this, [this](bool on) { includeUnaudited() = on; });
    // Typed text reaches the query as bound values; the apostrophe stays
    // refused as users of the dialog know it.
    for (KdEdit *edit : findChildren<KdEdit *>()) {
        connect(edit, &KdEdit::KeyPress, this, [](int &key) {
            if (key == 39)
                key = 0;
        });
    }
    connect(CmdOK, &QPushButton::clicked, this, &FrmYSCXTJ::CmdOK_Click);
    // Cancel does nothing while OK is disabled, that is while CmdOK_Click is running.
    connect(CmdCancel, &QPushButton::clicked, this, [this] {
        if (CmdOK->isEnabled())
            reject();
    });
    CombItem->setFocus();
}

// The general ledger uses the ZZ flag, the detail ledger the MX flag and the balance table the YE
// flag; the reference is to that global.
bool &FrmYSCXTJ::includeDispatch() const
{
    return m_general ? gbZZIncDL : m_detail ? gbMXIncDL : gbYEIncDL;
}

bool &FrmYSCXTJ::includeUnaudited() const
{
    return m_general ? gbZZIncWSHFP : m_detail ? gbMXIncWSHFP : gbYEIncWSHFP;
}

bool FrmYSCXTJ::balanceTable() const
{
    // The object-name match is case-insensitive, unlike the general-ledger check in the
    // constructor.
    return SCXform && SCXform->objectName().compare(QLatin1String("FrmYSZZCX"), Qt::CaseInsensitive) == 0;
}

void FrmYSCXTJ::kindChosen()
{
    // The captions are compared, not the kinds. When the query and detail objects read the same,
    // the detail filter is cleared and disabled, and unticking the range clears its to-field too.
    const bool differ = CombItem->currentText() != CombItem1->currentText();
    txtMX->setEnabled(differ);
    chkRange2->setEnabled(differ);
    if (!differ) {
        chkRange2->setChecked(false);
        txtMX->clear();
    }
}

void FrmYSCXTJ::rangeTicked(QCheckBox *box, KdEdit *to)
{
    // An unticked range empties the to-field, so a hidden range never filters.
    to->setEnabled(box->isChecked());
    if (!box->isChecked())
        to->clear();
}

void FrmYSCXTJ::refer(KdEdit *field, bool detail)
{
    const Kind &k = kindAt(detail ? CombItem1 : CombItem, detail);
    // The reference kind follows the combo's current kind and the session's side.
    field->setText(SelectRef(gSession.isReceivables() ? k.refAR : k.refAP));
}

void FrmYSCXTJ::monthChosen(bool first)
{
    // The other combo moves so that the from-month never passes the to-month. For example, picking
    // from-month index 5 while to is 3 sets to 5.
    if (first && CombMonth1->currentIndex() > CombMonth2->currentIndex())
        CombMonth2->setCurrentIndex(CombMonth1->currentIndex());
    if (!first && CombMonth2->currentIndex() < CombMonth1->currentIndex())
        CombMonth1->setCurrentIndex(CombMonth2->currentIndex());
}

bool FrmYSCXTJ::refuse(QWidget *focus, const QString &message)
{
    // OK is enabled again for the next try; the result is always false.
    ShowMsg(message, MsgStyle::Warning);
    CmdOK->setEnabled(true);
    if (focus)
        focus->setFocus();
    return false;
}

void FrmYSCXTJ::keyPressEvent(QKeyEvent *event)
{
    // Escape without Shift cancels even while OK is disabled; Shift+Escape goes to QDialog.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & Qt::ShiftModifier)) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmYSCXTJ::reject()
{
    // The result window is let go so that nothing later writes into it.
    SCXform.clear();
    QDialog::reject();
}

void FrmYSCXTJ::CmdOK_Click()
{
    // Nothing happens once the result window is gone or has been let go.
    if (!SCXform)
        return;
    ReportFrame *w = SCXform;
    // OK stays disabled until the dialog is accepted, and each refusal enables it again. The
    // include flags are written before any check, so they stay even when the query is refused.
    CmdOK->setEnabled(false);
    includeDispatch() = ChkIncDL->isChecked();
    includeUnaudited() = ChkIncWSHFP->isChecked();
    // The result window's rights task is ended first so that a task left over does not block
    // TaskBegin.
    const QString task = w->rightsTask();
    TaskEnd(task);
    if (!TaskBegin(task)) {
        CmdOK->setEnabled(true);
        return;
    }

    EngineContext ctx = SessionEngineContext();
    const Kind &fl = kindAt(CombItem, false);
    const Kind &mx = kindAt(CombItem1, true);
    const bool ar = gSession.isReceivables();
    const QString cx = QString::fromUtf8(fl.dimension);
    const QString md = QString::fromUtf8(mx.dimension);
    QString from, to, mxFrom, mxTo;
    // A lookup that throws is reported as a warning, and the dialog stays open.
    try {
        // A district typed is taken as it stands, without trimming.
        const QString fromText =
            cx == QLatin1String("cDwDCode") && !m_general ? TxtItem->text() : TxtItem->text().trimmed();
        // Empty text gives an empty code, which means no filter on that side.
        from = fromText.isEmpty() ? QString() : lookUp(ctx, cx, fromText);
        to = TxtItem1->text().trimmed().isEmpty() ? QString() : lookUp(ctx, cx, TxtItem1->text().trimmed());
        mxFrom = txtMX->text().trimmed().isEmpty() ? QString() : lookUp(ctx, md, txtMX->text().trimmed());
        mxTo = txtMX1->text().trimmed().isEmpty() ? QString() : lookUp(ctx, md, txtMX1->text().trimmed());
    } catch (const std::exception &error) {
        refuse(nullptr, QString::fromUtf8(error.what()));
        return;
    }
    const auto notFound = [](const QString &text, const QString &kind) {
        return QStringLiteral("未找到名称为'") + text.trimmed() + QStringLiteral("'的'") + kind
               + QStringLiteral("'，请输入其它条件查询！");
    };
    // Text that was typed but matches nothing is refused with the text and the kind, and focus
    // goes to that field.
    if (!TxtItem->text().trimmed().isEmpty() && from.isEmpty()) {
        refuse(TxtItem, notFound(TxtItem->text(), CombItem->currentText()));
        return;
    }
    if (!TxtItem1->text().trimmed().isEmpty() && to.isEmpty()) {
        refuse(TxtItem1, notFound(TxtItem1->text(), CombItem->currentText()));
        return;
    }
    if (!txtMX->text().trimmed().isEmpty() && mxFrom.isEmpty()) {
        refuse(txtMX, notFound(txtMX->text(), CombItem1->currentText()));
        return;
    }
    if (!txtMX1->text().trimmed().isEmpty() && mxTo.isEmpty()) {
        refuse(txtMX1, notFound(txtMX1->text(), CombItem1->currentText()));
        return;
    }
    const QString ye1 = TxtBalance1->text().trimmed();
    const QString ye2 = TxtBalance2->text().trimmed();
    // Only the balance table and the general ledger check the range, and the general ledger's
    // fields are hidden. When both are numbers, the low value must be below the high one, so 100
    // to 100 is refused.
    if (!m_detail) {
        double low = 0, high = 0;
        const bool lowOk = !ye1.isEmpty() && ReadNumber(ye1, &low);
        const bool highOk = !ye2.isEmpty() && ReadNumber(ye2, &high);
        if (lowOk && highOk && low >= high) {
            refuse(nullptr, QStringLiteral("余额范围输入错误，后者必须大于前者！"));
            return;
        }
        if (!ye1.isEmpty() && !lowOk) {
            refuse(TxtBalance1, QStringLiteral("余额范围输入不合法，请重新输入。"));
            return;
        }
        if (!ye2.isEmpty() && !highOk) {
            refuse(TxtBalance2, QStringLiteral("余额范围输入不合法，请重新输入。"));
            return;
        }
    }

    // The query into the result window.
    LedgerQuery &q = w->query;
    // The caption is the query object's name plus the window kind.
    w->LabSum->setText(CombItem->currentText()
                       + (m_general  ? QStringLiteral("业务总账")
                          : m_detail ? QStringLiteral("业务明细账")
                                     : QStringLiteral("业务余额表")));
    // The detail ledger names its two code and name pairs; the balance table names its first two
    // columns after the detail object.
    if (m_detail) {
        for (int col : {2, 3})
            w->kdGrid1->SetTextMatrix(0, col, CombItem->currentText());
        for (int col : {4, 5})
            w->kdGrid1->SetTextMatrix(0, col, CombItem1->currentText());
        q.cDigest = txtDigest->text();
    } else if (!m_general) {
        for (int col : {0, 1})
            w->kdGrid1->SetTextMatrix(0, col, CombItem1->currentText());
        q.bMX = true;
    }
    q.StrCXXM = cx;
    q.StrMXXM = md;
    // A kind with no table of its own, and every detail object, reads from the ledger view.
    q.FLTable = QString::fromUtf8(ar ? fl.tableAR : fl.tableAP);
    if (q.FLTable.isEmpty())
        q.FLTable = LedgerView(ctx);
    q.FLCode = QString::fromUtf8(ar ? fl.codeAR : fl.codeAP);
    q.FLName = QString::fromUtf8(fl.name);
    q.MXTable = LedgerView(ctx);
    q.MXCode = QString::fromUtf8(ar ? mx.codeAR : mx.codeAP);
    q.MXName = QString::fromUtf8(mx.name);
    q.strExch = CombExch->currentText().trimmed();
    // An empty currency shows as kAllCurrencies.
    w->LblExch->setText(q.strExch.isEmpty() ? kAllCurrencies : q.strExch);
    q.bCXFW = chkRange1->isChecked();
    // With a range the two codes are joined by one space, so "001" and "009" give "001 009";
    // without one only the from-code is sent.
    q.strCX = q.bCXFW ? from + QLatin1Char(' ') + to : from;
    q.bMXFW = chkRange2->isChecked();
    q.strMX = q.bMXFW ? mxFrom + QLatin1Char(' ') + mxTo : mxFrom;
    q.chosenItem.clear();
    // Months are 1-based from the combo indexes.
    q.IntMonth1 = CombMonth1->currentIndex() + 1;
    q.IntMonth2 = CombMonth2->currentIndex() + 1;
    w->LblPeriod->setText(CombMonth1->currentText().trimmed() + QLatin1Char('-') + CombMonth2->currentText().trimmed());
    // The detail ledger keeps whatever balance range the query had.
    if (!m_detail) {
        q.StrYE1 = ye1;
        q.StrYE2 = ye2;
    }

    // 金额式 is always offered. 外币金额式 is added unless the local currency is chosen, and the two
    // quantity formats only for an inventory detail object outside the general ledger.
    QStringList formats{QStringLiteral("金额式")};
    if (CombExch->currentText() != gSession.cLocalExchName)
        formats << QStringLiteral("外币金额式");
    if (md == QLatin1String("cInvCode") && !m_general)
        formats << QStringLiteral("数量金额式") << QStringLiteral("数量外币式");
    w->setOutputFormats(formats);
    w->LabItem->setText(CombItem->currentText().trimmed());

    // The dialog is hidden before the item list is filled and the result window shown.
    hide();
    QApplication::processEvents();
    // The window's item list is filled from the dimension and the from and to codes, as a range
    // when the box is ticked.
    FillItemCombo(cx, w->CombItem, from, to, q.bCXFW);
    // Every window except the detail ledger ends with bMX set, the general ledger included.
    if (!m_detail)
        q.bMX = true;
    // The first item is chosen when the fill left none current.
    if (w->CombItem->count() > 0 && w->CombItem->currentIndex() < 0)
        w->CombItem->setCurrentIndex(0);
    w->show();
    w->raise();
    w->activateWindow();
    // The result window is let go before accept, so the reject path finds nothing to clear.
    SCXform.clear();
    accept();
}
