/*
 * Builds the invoice query dialog from a main grid of ranges, codes and operator lists and a frame
 * of auxiliary conditions. The frame starts hidden, and the 辅助条件 button toggles it. OK runs
 * checkFields over dates, codes, amounts and the subject, then starts the query task. conditions()
 * then becomes an InvoiceQueryFilter for the result list. The session's cFlag decides the sales or
 * purchase wording, the invoice types offered, the counterparty reference and the category table
 * read. The frame's combos and two of its edits get this dialog's event filter.
 */
#include "queriesui/frmfindfp.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/combos.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "kit/kddatabase.h"
#include "queriesui/frmfindlist.h"
#include "queriesui/guarded.h"
#include "reports/queryitems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FrmFindFP::FrmFindFP(QWidget *parent) : QueryDialog(QStringLiteral("FrmFindFP"), QStringLiteral("发票查询"), parent)
{
    const bool ar = gSession.cFlag == QLatin1String("AR");
    addLabel(0, 0, QStringLiteral("发票类型"));
    CombType = addCombo(0, 1, QStringLiteral("CombType"));
    // XSFP and CGFP choose which invoice types fill the list, for the receivable or the payable
    // side.
    FillVouchTypeCombo(CombType, ar ? QStringLiteral("XSFP") : QStringLiteral("CGFP"));
    addLabel(0, 2, QStringLiteral("币    种"));
    CombExch = addCombo(0, 3, QStringLiteral("CombExch"));
    // The blank first entry stands for any currency; conditions() reads the choice through
    // listEntry.
    CombExch->addItem(QString());
    FillExchCombo(CombExch, 0);
    addRange(1, QStringLiteral("发 票 号"), QStringLiteral("EdtID"), EdtID1, EdtID2);
    addRange(2, QStringLiteral("单据日期"), QStringLiteral("EdtDate"), EdtDate1, EdtDate2);
    addCalendarButton(EdtDate1, QStringLiteral("ComdRef5"), QStringLiteral("起始日期"));
    addCalendarButton(EdtDate2, QStringLiteral("ComdRef6"), QStringLiteral("截止日期"));
    addRange(3, QStringLiteral("金额范围"), QStringLiteral("EdtJE"), EdtJE1, EdtJE2);
    addRange(4, QStringLiteral("余额范围"), QStringLiteral("EdtYE"), EdtYE1, EdtYE2);
    addLabel(5, 0, ar ? QStringLiteral("客    户") : QStringLiteral("供 应 商"));
    EdtDW = addEdit(5, 1, QStringLiteral("EdtDW"));
    // Reference 0 picks customers on the receivable side, reference 1 suppliers otherwise.
    addRefButton(EdtDW, QStringLiteral("ComdRef0"), ar ? 0 : 1);
    addLabel(5, 2, QStringLiteral("存    货"));
    Edit1 = addEdit(5, 3, QStringLiteral("Edit1"));
    Edit1->setMaxLength(30);
    addRefButton(Edit1, QStringLiteral("ComdRef9"), 2);
    addLabel(6, 0, QStringLiteral("部    门"));
    EdtBM = addEdit(6, 1, QStringLiteral("EdtBM"));
    addRefButton(EdtBM, QStringLiteral("ComdRef1"), 9);
    addLabel(6, 2, QStringLiteral("业 务 员"));
    EdtYWY = addEdit(6, 3, QStringLiteral("EdtYWY"));
    addRefButton(EdtYWY, QStringLiteral("ComdRef2"), 10);
    addLabel(7, 0, QStringLiteral("制 单 人"));
    EdtZD = addCombo(7, 1, QStringLiteral("EdtZD"));
    addLabel(7, 2, QStringLiteral("审 核 人"));
    EdtSH = addCombo(7, 3, QStringLiteral("EdtSH"));
    // The maker and auditor lists are filled together by fillOperators.
    fillOperators(EdtZD, EdtSH);
    Check1 = addCheck(8, 1, QStringLiteral("Check1"), QStringLiteral(" 已审核"));
    Check2 = addCheck(8, 3, QStringLiteral("Check2"), QStringLiteral(" 已结算"));

    // The auxiliary conditions, hidden at every opening.
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    auto *aux = new QGridLayout(Frame1);
    auto *title = new QLabel(QStringLiteral("辅助条件"), Frame1);
    aux->addWidget(title, 0, 0, 1, 4);
    const auto auxLabel = [&](int row, int col, const QString &text) { aux->addWidget(new QLabel(text, Frame1), row, col); };
    const auto auxCombo = [&](int row, int col, const QString &name) {
        auto *c = new QComboBox(Frame1);
        c->setObjectName(name);
        // Each combo in the frame passes its events through this dialog's eventFilter, as Edit3
        // and Edit5 do below.
        c->installEventFilter(this);
        aux->addWidget(c, row, col);
        return c;
    };
    auxLabel(1, 0, ar ? QStringLiteral("销售类别") : QStringLiteral("采购类别"));
    Combo2 = auxCombo(1, 1, QStringLiteral("Combo2"));
    // Blank entry at index 0; conditions() takes a category only when the index is above 0.
    Combo2->addItem(QString());
    EngineContext ctx = SessionEngineContext();
    {
        KdReader r = ctx.db.Query(ar ? QStringLiteral("SELECT * FROM SaleType") : QStringLiteral("SELECT * FROM PurchaseType"));
        // Each entry joins columns 0 and 1 with a space; conditions() keeps the first two
        // characters as cSPTCode, so "01 批发" gives "01".
        while (r.Next())
            Combo2->addItem(NullToEmpty(r.Value(0)) + QLatin1Char(' ') + NullToEmpty(r.Value(1)));
    }
    // Nothing is selected at opening; index -1 counts as no category.
    Combo2->setCurrentIndex(-1);
    auxLabel(1, 2, QStringLiteral("订 单 号"));
    Edit2 = new QLineEdit(Frame1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    aux->addWidget(Edit2, 1, 3);
    auxLabel(2, 0, QStringLiteral("付款条件"));
    Edit3 = new QLineEdit(Frame1);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->installEventFilter(this);
    aux->addWidget(Edit3, 2, 1);
    auxLabel(2, 2, QStringLiteral("业务类型"));
    Combo3 = auxCombo(2, 3, QStringLiteral("Combo3"));
    // Index 0 is blank and index 1 is 普通. A third entry exists on the receivable side (委托), or on
    // the payable side when bIndustry is false (受托). conditions() maps 普通 to busType 1 and the
    // third entry to 2.
    Combo3->addItems({QString(), QStringLiteral("普通")});
    if (ar)
        Combo3->addItem(QStringLiteral("委托"));
    else if (!gSession.bIndustry)
        Combo3->addItem(QStringLiteral("受托"));
    Combo3->setCurrentIndex(-1);
    // Selectable only when bSAStarted (receivable) or bPUStarted (payable) is set in the session.
    Combo3->setEnabled(ar ? gSession.bSAStarted : gSession.bPUStarted);
    auxLabel(3, 0, QStringLiteral("科目编码"));
    Edit5 = new QLineEdit(Frame1);
    Edit5->setObjectName(QStringLiteral("Edit5"));
    Edit5->installEventFilter(this);
    aux->addWidget(Edit5, 3, 1);
    auxLabel(3, 2, QStringLiteral("负 发 票"));
    Combo1 = auxCombo(3, 3, QStringLiteral("Combo1"));
    // Index 0 is blank, 1 is 是 and 2 is 否. conditions() stores max(0, index), so no selection (-1)
    // and the blank entry both give negative 0.
    Combo1->addItems({QString(), QStringLiteral("是"), QStringLiteral("否")});
    Combo1->setCurrentIndex(-1);
    // The frame is appended below the main fields; the cast takes the dialog's layout to be a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->addWidget(Frame1);
    // The reference buttons of the auxiliary fields sit in their frame.
    auto *payRef = new QPushButton(QStringLiteral("..."), Frame1);
    payRef->setObjectName(QStringLiteral("ComdRef7"));
    // NoFocus keeps both reference buttons out of the Tab path.
    payRef->setFocusPolicy(Qt::NoFocus);
    payRef->setFixedWidth(22);
    aux->addWidget(payRef, 2, 4);
    connect(payRef, &QPushButton::clicked, this, [this] {
        // Unlike the subject picker, an empty result here clears Edit3.
        Edit3->setText(SelectRef(13));
        Edit3->setFocus();
    });
    auto *subjectRef = new QPushButton(QStringLiteral("..."), Frame1);
    subjectRef->setObjectName(QStringLiteral("ComdRef8"));
    subjectRef->setFocusPolicy(Qt::NoFocus);
    subjectRef->setFixedWidth(22);
    aux->addWidget(subjectRef, 3, 4);
    connect(subjectRef, &QPushButton::clicked, this, &FrmFindFP::pickSubject);
    // Hiding only affects display: conditions() still reads the frame's fields whether or not they
    // are shown.
    Frame1->hide();

    // Made before OK and Cancel, which it stands before: Tab takes it first.
    auto *def = new QPushButton(QStringLiteral("辅助条件"), this);
    def->setObjectName(QStringLiteral("ComdDef"));
    def->setAutoDefault(false);
    addOkCancel(QStringLiteral("ComdOK"), QStringLiteral("ComdCancel"), QStringLiteral("确  认"),
                QStringLiteral("取  消"));
    // The last item of the dialog layout is taken as the button row from addOkCancel; the toggle
    // button goes in front of it at index 0.
    static_cast<QHBoxLayout *>(layout()->itemAt(layout()->count() - 1)->layout())->insertWidget(0, def);
    connect(def, &QPushButton::clicked, this, &FrmFindFP::ComdDef_Click);
    connect(m_ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { ComdOK_Click(); }); });

    // The Enter cycle leaves out the inventory, the check boxes and every field of the frame.
    setEnterCycle({CombType, CombExch, EdtID1, EdtID2, EdtDate1, EdtDate2, EdtJE1, EdtJE2, EdtYE1, EdtYE2, EdtDW,
                   EdtBM, EdtYWY, EdtZD, EdtSH});
    // Tab also stops at the inventory, which Enter passes over.
    setTabOrder(EdtDW, Edit1);
    // conditions() takes a type code only when the index is above 0, so the first entry means no
    // type filter.
    CombType->setCurrentIndex(0);
    CombExch->setCurrentIndex(0);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void FrmFindFP::pickSubject()
{
    // The picker starts from the current text, and an empty result keeps that text.
    const QString code = PickSubject(this, Edit5->text());
    if (!code.isEmpty())
        Edit5->setText(code);
    Edit5->setFocus();
}

void FrmFindFP::ComdDef_Click()
{
    // Only visibility changes; the frame's fields keep their values between toggles.
    Frame1->setVisible(!Frame1->isVisible());
}

bool FrmFindFP::checkFields()
{
    EngineContext ctx = SessionEngineContext();
    const bool ar = ctx.isReceivables();
    // Each check stops the sequence at its first failure: dates, counterparty, department,
    // salesperson, inventory, payment terms, the four amounts and finally the subject.
    if (!checkDate(EdtDate1) || !checkDate(EdtDate2))
        return false;
    if (!checkCode(EdtDW, [&](const QString &t) { return GetDwNameEx(ctx, t, 1); },
                   (ar ? QStringLiteral("客户") : QStringLiteral("供应商")) + QStringLiteral("非法！")))
        return false;
    if (!checkCode(EdtBM, [&](const QString &t) { return GetDepName(ctx, t, 1); }, QStringLiteral("部门非法！"))
        || !checkCode(EdtYWY, [&](const QString &t) { return GetPersonName(ctx, t, 1); }, QStringLiteral("业务员非法！"))
        || !checkCode(Edit1, [&](const QString &t) { return GetInvName(ctx, t, 1); }, QStringLiteral("存货非法！"))
        || !checkCode(Edit3, [&](const QString &t) { return GetPayName(ctx, t, 1); }, QStringLiteral("付款条件非法！")))
        return false;
    for (QLineEdit *amount : {EdtJE1, EdtJE2, EdtYE1, EdtYE2})
        if (!checkAmount(amount))
            return false;
    // The code part of the text is checked; it passes only when a subject name exists for it, and
    // that code is what checkCode receives.
    return checkCode(Edit5, [&](const QString &t) {
        const QString code = GetCodePart(t);
        return GetSubjName(ctx, code).isEmpty() ? QString() : code;
    }, QStringLiteral("科目非法！"));
}

InvoiceConditions FrmFindFP::conditions() const
{
    InvoiceConditions c;
    // Index 0 gives no cVouchType; a later entry passes its code part through GetItemCode.
    if (CombType->currentIndex() > 0)
        c.cVouchType = GetItemCode(CombType->currentText());
    c.cExchName = listEntry(CombExch);
    c.cVouchID1 = EdtID1->text();
    c.cVouchID2 = EdtID2->text();
    c.dDate1 = dateOf(EdtDate1);
    c.dDate2 = dateOf(EdtDate2);
    c.cDwCode = EdtDW->text();
    c.cDeptCode = EdtBM->text();
    c.cPerson = EdtYWY->text();
    c.cOperator = listEntry(EdtZD);
    c.cCheckMan = listEntry(EdtSH);
    c.amount1 = EdtJE1->text();
    c.amount2 = EdtJE2->text();
    c.balance1 = EdtYE1->text();
    c.balance2 = EdtYE2->text();
    c.audited = Check1->isChecked();
    c.settled = Check2->isChecked();
    if (Combo2->currentIndex() > 0)
        c.cSPTCode = Combo2->currentText().left(2);
    c.cInvCode = Edit1->text();
    c.cOrderCode = Edit2->text();
    c.cPayCode = Edit3->text();
    if (Combo3->currentIndex() > 0)
        c.busType = Combo3->currentText() == QStringLiteral("普通") ? 1 : 2;
    c.cCode = Edit5->text();
    c.negative = std::max(0, Combo1->currentIndex());
    return c;
}

bool FrmFindFP::ComdOK_Click()
{
    // Disabled before the checks so a repeated click cannot run the query twice.
    m_ok->setEnabled(false);
    if (!checkFields() || !beginQueryTask(QStringLiteral("060101")))
        return false;
    // The side comes from gSession here, while checkFields reads it from the engine context.
    const bool ar = gSession.cFlag == QLatin1String("AR");
    const QueryFilter filter = InvoiceQueryFilter(conditions(), ar);
    // Hidden while the result list runs, and accepted after ShowQuery returns.
    hide();
    FrmFindList::ShowQuery(0, QStringLiteral("发票查询"), QueryViewName(QueryKind::Invoices, ar), filter);
    accept();
    return true;
}
