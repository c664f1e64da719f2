/*
 * Condition dialog for the counterparty subject ledgers and balance tables, tied to one result
 * window, SCXform. The list row is the table kind: kindText, queryColumn, refer and Comdqr_Click
 * all switch on that index. kindChanged shows the fields that apply to a kind and refills the
 * subject combo. The other controls refine those choices. Comdqr_Click checks the entries and
 * packs them into a SubjQuery, begins the report task, and hands the query to the window, filling
 * the window's selector combos. The free functions fill subject combos and normalise typed balance
 * bounds for this and other dialogs.
 */
#include "reportsui/subjectcond.h"

#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "kit/kddatabase.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/sellist.h"
#include "platform/controls/xmcombos.h"
#include "platform/modalseam.h"
#include "reports/multicolumn.h"
#include "reports/queryitems.h"
#include "reports/reportservices.h"
#include "reportsui/ledgercond.h"
#include "reportsui/queryitemsui.h"
#include "reportsui/subjectledgerwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Each counterparty helper reads gSession.isReceivables() on every call, so the customer or vendor
// archive follows the session's side rather than anything stored in the dialog.
QString cpWord() { return SubjLedgerFrame::counterpartyWord(); }
QString cpLabel() { return gSession.isReceivables() ? QStringLiteral("客    户") : QStringLiteral("供 应 商"); }
QString cpTable() { return gSession.isReceivables() ? QStringLiteral("Customer") : QStringLiteral("Vendor"); }
QString cpCode() { return gSession.isReceivables() ? QStringLiteral("cCusCode") : QStringLiteral("cVenCode"); }
QString cpName() { return gSession.isReceivables() ? QStringLiteral("cCusAbbName") : QStringLiteral("cVenAbbName"); }

// An archive as the query sees it: its table, its code and name columns, and the ledger column
// that holds that code.
struct Archive
{
    QString table, code, name, column;
};

// The ledger column is cDwCode on both sides; only the archive table and its columns change.
Archive counterparty() { return {cpTable(), cpCode(), cpName(), QStringLiteral("cDwCode")}; }
Archive subjects() { return {QStringLiteral("Code"), QStringLiteral("cCode"), QStringLiteral("ccode_name"), QStringLiteral("cCode")}; }
Archive departments() { return {QStringLiteral("Department"), QStringLiteral("cDepCode"), QStringLiteral("cDepName"), QStringLiteral("cDeptCode")}; }

// The class "ch", compared case-insensitively, maps to the inventory archive. Any other class
// takes its table from XmCombos::ItemTable with the citemcode and citemname columns.
Archive items(const QString &itemClass)
{
    if (itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("inventory"), QStringLiteral("cInvCode"), QStringLiteral("cInvName"), QStringLiteral("cItemCode")};
    return {XmCombos::ItemTable(itemClass), QStringLiteral("citemcode"), QStringLiteral("citemname"), QStringLiteral("cItemCode")};
}

// Kinds 0 to 7 end in 余额表 or 明细账 depending on balance; any other kind, 8 included, names 多栏明细账
// either way. Example: kind 6 on a balance window gives cpWord() + 分类余额表.
QString kindText(int kind, bool balance)
{
    const QString cp = cpWord();
    const QString suffix = balance ? QStringLiteral("余额表") : QStringLiteral("明细账");
    switch (kind) {
    case 0: return QStringLiteral("科目") + suffix;
    case 1: return cp + suffix;
    case 2: return QStringLiteral("三栏") + suffix;
    case 3: return QStringLiteral("部门") + suffix;
    case 4: return QStringLiteral("项目") + suffix;
    case 5: return QStringLiteral("业务员") + suffix;
    case 6: return cp + QStringLiteral("分类") + suffix;
    case 7: return QStringLiteral("地区分类") + suffix;
    default: return QStringLiteral("多栏明细账");
    }
}

// The ledger column a kind's query object is kept in.
QString queryColumn(int kind)
{
    // Kinds 1, 2, 4 and 8 fall to the default, so their typed query object is resolved as a
    // counterparty code.
    switch (kind) {
    case 0: return QStringLiteral("cCode");
    case 3: return QStringLiteral("cDeptCode");
    case 5: return QStringLiteral("cPerson");
    case 6: return QStringLiteral("cDwCCode");
    case 7: return QStringLiteral("cDwDCode");
    default: return QStringLiteral("cDwCode");
    }
}

// Clearing and refilling can change the current text several times. The last step leaves the first
// entry selected, or nothing when the list is empty.
void setEntries(QComboBox *combo, const QStringList &entries)
{
    combo->clear();
    combo->addItems(entries);
    combo->setCurrentIndex(entries.isEmpty() ? -1 : 0);
}

} // namespace

// Appends, without clearing, every subject whose cOther equals the session's cFlag, in code order,
// as "code name". Callers that need a leading 全部 add it before calling.
void FillSideCtrlSubjCombo(QComboBox *combo)
{
    EngineContext ctx = SessionEngineContext();
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cCode, ccode_name FROM code WHERE cOther = ? ORDER BY ccode"),
                                   {gSession.cFlag});
         r.Next();)
        combo->addItem(r.Text(QStringLiteral("cCode")) + QLatin1Char(' ') + r.Text(QStringLiteral("ccode_name")));
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}

// Builds the parent subjects of the source's subjects. Grade g takes the code prefix of length
// lens[g - 2]. For example, if lens were {4, 6, 8}, grade-3 code 11220101 gives 112201. Grade 1
// and grades beyond lens are skipped. A parent is kept only if it sorts after the last one kept,
// so duplicates drop only when the source is in ascending code order.
void FillParentSubjCombo(const EngineContext &ctx, const QComboBox *source, QComboBox *target)
{
    target->clear();
    const QVector<int> lens = SubjLevelLens(ctx);
    QStringList parents;
    for (int i = 0; i < source->count(); ++i) {
        const QString code = GetItemCode(source->itemText(i));
        const int grade = ctx.db.Scalar(QStringLiteral("SELECT igrade FROM code WHERE ccode = ?"), {code}).toInt();
        if (grade <= 1 || grade - 2 >= lens.size())
            continue;
        const QString parent = code.left(lens.at(grade - 2));
        if (parents.isEmpty() || parent > parents.last())
            parents << parent;
    }
    for (const QString &parent : std::as_const(parents))
        target->addItem(parent + QLatin1Char(' ') + SubjName(ctx, parent));
    if (target->count() > 0)
        target->setCurrentIndex(0);
}

// Turns a typed bound into text Money can read. Blank input stays empty, meaning no bound.
// Otherwise the leading number is taken and its group commas removed, e.g. "1,234.5元" becomes
// "1234.5" and then Money's own text. Input with no digits, such as "abc", "-" or ".", yields "0",
// and so does a failed parse.
QString BalanceBoundText(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression leading(QStringLiteral("^[-+]?(\\d{1,3}(,\\d{3})+|\\d*)(\\.\\d*)?"));
    QString number = leading.match(text).captured(0).remove(QLatin1Char(','));
    if (number.isEmpty() || number == QLatin1String("-") || number == QLatin1String("+") || number == QLatin1String("."))
        return QStringLiteral("0");
    bool ok = false;
    const Money value = Money::fromString(number, &ok);
    return ok ? value.toString() : QStringLiteral("0");
}

FrmYETJKH::FrmYETJKH(SubjLedgerFrame *resultWindow, QWidget *parent)
    : QDialog(parent), SCXform(resultWindow)
{
    setObjectName(QStringLiteral("FrmYETJKH"));
    // balanceWindow() reads the result window's object name, so SCXform must be set by the base
    // constructor before this line.
    const bool balance = balanceWindow();
    setWindowTitle(gSession.isReceivables() ? (balance ? QStringLiteral("客户往来科目余额表") : QStringLiteral("客户往来科目明细账"))
                                 : (balance ? QStringLiteral("供应商往来科目余额表") : QStringLiteral("供应商往来科目明细账")));
    setProperty("HelpContextID", gSession.isReceivables() ? (balance ? 34011001 : 34011002) : (balance ? 35010001 : 35010002));
    // The task is chosen by window type; Comdqr_Click ends and re-begins it around every query.
    m_task = SubjLedgerTask(balance);

    auto *kinds = new QGroupBox(QStringLiteral("选择查询表"), this);
    List1 = new QListWidget(kinds);
    List1->setObjectName(QStringLiteral("List1"));
    // Balance windows list kinds 0 to 7; ledger windows add kind 8, the multi-column ledger. The
    // row number is the kind everywhere else.
    for (int k = 0; k <= (balance ? 7 : 8); ++k)
        List1->addItem(kindText(k, balance));
    (new QVBoxLayout(kinds))->addWidget(List1);

    auto *conditions = new QGroupBox(QStringLiteral("查询条件"), this);
    auto *grid = new QGridLayout(conditions);
    // Puts a caption in column 0 with its buddy, so the caption's shortcut focuses that field.
    const auto label = [&](const QString &text, QWidget *buddy, int row) {
        auto *l = new QLabel(text, conditions);
        l->setBuddy(buddy);
        grid->addWidget(l, row, 0);
        return l;
    };
    Combkm = new QComboBox(conditions);
    Combkm->setObjectName(QStringLiteral("Combkm"));
    Combkm->setMinimumContentsLength(22);
    label(QStringLiteral("科    目"), Combkm, 0)->setObjectName(QStringLiteral("LabKm"));
    grid->addWidget(Combkm, 0, 1, 1, 3);
    Combyf1 = new QComboBox(conditions);
    Combyf1->setObjectName(QStringLiteral("Combyf1"));
    Combyf2 = new QComboBox(conditions);
    Combyf2->setObjectName(QStringLiteral("Combyf2"));
    label(QStringLiteral("月    份"), Combyf1, 1)->setObjectName(QStringLiteral("LabYf"));
    grid->addWidget(Combyf1, 1, 1);
    auto *monthDash = new QLabel(QStringLiteral("—"), conditions);
    monthDash->setObjectName(QStringLiteral("LabYfTo"));
    grid->addWidget(monthDash, 1, 2);
    grid->addWidget(Combyf2, 1, 3);
    TxtItem = new KdEdit(KdEdit::CodeField, conditions);
    TxtItem->setObjectName(QStringLiteral("TxtItem"));
    // The edit may have no button, so naming it is conditional.
    if (TxtItem->Button())
        TxtItem->Button()->setObjectName(QStringLiteral("ComdCZ"));
    LblItem = label(cpLabel(), TxtItem, 2);
    LblItem->setObjectName(QStringLiteral("LblItem"));
    grid->addWidget(TxtItem, 2, 1, 1, 3);
    Txtye1 = new KdEdit(KdEdit::TextField, conditions);
    Txtye1->setObjectName(QStringLiteral("Txtye1"));
    Txtye2 = new KdEdit(KdEdit::TextField, conditions);
    Txtye2->setObjectName(QStringLiteral("Txtye2"));
    LabYe = label(QStringLiteral("余    额"), Txtye1, 3);
    grid->addWidget(Txtye1, 3, 1);
    auto *balanceDash = new QLabel(QStringLiteral("—"), conditions);
    balanceDash->setObjectName(QStringLiteral("LabYeTo"));
    grid->addWidget(balanceDash, 3, 2);
    grid->addWidget(Txtye2, 3, 3);
    Chkfx1 = new QCheckBox(QStringLiteral("借方余额"), conditions);
    Chkfx1->setObjectName(QStringLiteral("Chkfx1"));
    Chkfx2 = new QCheckBox(QStringLiteral("贷方余额"), conditions);
    Chkfx2->setObjectName(QStringLiteral("Chkfx2"));
    LabFx = label(QStringLiteral("余额方向"), Chkfx1, 4);
    grid->addWidget(Chkfx1, 4, 1);
    grid->addWidget(Chkfx2, 4, 3);

    auto *lower = new QWidget(this);
    auto *lgrid = new QGridLayout(lower);
    lgrid->setContentsMargins(0, 0, 0, 0);
    CombItem1 = new QComboBox(lower);
    CombItem1->setObjectName(QStringLiteral("CombItem1"));
    auto *labDetail = new QLabel(QStringLiteral("明细对象"), lower);
    labDetail->setBuddy(CombItem1);
    lgrid->addWidget(labDetail, 0, 0);
    lgrid->addWidget(CombItem1, 0, 1);
    ChkJZPZ = new QCheckBox(QStringLiteral("含未记账凭证"), lower);
    ChkJZPZ->setObjectName(QStringLiteral("ChkJZPZ"));
    ChkXYED = new QCheckBox(QStringLiteral("显示信用额度"), lower);
    ChkXYED->setObjectName(QStringLiteral("ChkXYED"));
    lgrid->addWidget(ChkJZPZ, 0, 2);
    lgrid->addWidget(ChkXYED, 0, 3);
    OptKH = new QRadioButton(cpWord() + QStringLiteral("为统计项"), lower);
    OptKH->setObjectName(QStringLiteral("OptKH"));
    OptCXXM = new QRadioButton(QStringLiteral("部门为统计项"), lower);
    OptCXXM->setObjectName(QStringLiteral("OptCXXM"));
    lgrid->addWidget(OptKH, 1, 0, 1, 2);
    lgrid->addWidget(OptCXXM, 1, 2, 1, 2);
    CombXM = new QComboBox(lower);
    CombXM->setObjectName(QStringLiteral("CombXM"));
    LabXM = new QLabel(QStringLiteral("项目大类"), lower);
    LabXM->setBuddy(CombXM);
    lgrid->addWidget(LabXM, 2, 0);
    lgrid->addWidget(CombXM, 2, 1);
    OptJe = new QRadioButton(QStringLiteral("金额分析"), lower);
    OptJe->setObjectName(QStringLiteral("OptJe"));
    OptYe = new QRadioButton(QStringLiteral("余额分析"), lower);
    OptYe->setObjectName(QStringLiteral("OptYe"));
    lgrid->addWidget(OptJe, 3, 0, 1, 2);
    lgrid->addWidget(OptYe, 3, 2, 1, 2);

    FraKm = new QGroupBox(QStringLiteral("科目范围"), this);
    FraKm->setObjectName(QStringLiteral("FraKm"));
    CtlSelList1 = new CtlSelList(FraKm);
    CtlSelList1->setObjectName(QStringLiteral("CtlSelList1"));
    (new QVBoxLayout(FraKm))->addWidget(CtlSelList1);
    // Both range panels start hidden. Comdqr_Click uses a range only while its panel is shown.
    FraKm->hide();
    XmCombos1 = new XmCombos(this);
    XmCombos1->setObjectName(QStringLiteral("XmCombos1"));
    XmCombos1->setDatabase(SessionEngineContext().db);
    XmCombos1->hide();

    Comdqr = new QPushButton(QStringLiteral("确 认"), this);
    Comdqr->setObjectName(QStringLiteral("Comdqr"));
    // Enter in any field confirms.
    Comdqr->setDefault(true);
    Comdqx = new QPushButton(QStringLiteral("取 消"), this);
    Comdqx->setObjectName(QStringLiteral("Comdqx"));
    Comdkm = new QPushButton(QStringLiteral("科目范围"), this);
    Comdkm->setObjectName(QStringLiteral("Comdkm"));
    ComdXM = new QPushButton(QStringLiteral("项目范围"), this);
    ComdXM->setObjectName(QStringLiteral("ComdXM"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {Comdqr, Comdqx, Comdkm, ComdXM})
        buttons->addWidget(b);
    buttons->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(kinds);
    auto *middle = new QVBoxLayout;
    middle->addWidget(conditions);
    middle->addWidget(lower);
    top->addLayout(middle, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FraKm);
    layout->addWidget(XmCombos1);

    // Each choice reads the database: a failure is told and the dialog stays.
    const auto guarded = [this](void (FrmYETJKH::*step)()) { return [this, step] { RunShowingErrors([&] { (this->*step)(); }); }; };
    connect(List1, &QListWidget::currentRowChanged, this, guarded(&FrmYETJKH::kindChanged));
    connect(Combkm, &QComboBox::activated, this, guarded(&FrmYETJKH::subjectChanged));
    // subjectChanged refills CombXM with signals blocked and then calls itemClassChosen itself.
    // This connection therefore serves only the user's own class choice.
    connect(CombXM, &QComboBox::currentIndexChanged, this, guarded(&FrmYETJKH::itemClassChosen));
    connect(Combyf1, &QComboBox::activated, this, [this] { RunShowingErrors([this] { monthChosen(true); }); });
    connect(Combyf2, &QComboBox::activated, this, [this] { RunShowingErrors([this] { monthChosen(false); }); });
    connect(TxtItem, &KdEdit::ButtonClick, this, guarded(&FrmYETJKH::refer));
    connect(CombItem1, &QComboBox::currentTextChanged, this, guarded(&FrmYETJKH::detailObjectChanged));
    connect(OptKH, &QRadioButton::toggled, this, guarded(&FrmYETJKH::optionChanged));
    connect(OptCXXM, &QRadioButton::toggled, this, guarded(&FrmYETJKH::optionChanged));
    connect(Comdqr, &QPushButton::clicked, this, guarded(&FrmYETJKH::Comdqr_Click));
    connect(Comdqx, &QPushButton::clicked, this, &QDialog::reject);
    // Each button toggles its panel and resizes the dialog to fit.
    connect(Comdkm, &QPushButton::clicked, this, [this] { FraKm->setVisible(FraKm->isHidden()); adjustSize(); });
    connect(ComdXM, &QPushButton::clicked, this, [this] { XmCombos1->setVisible(XmCombos1->isHidden()); adjustSize(); });

    FillMonthCombo(Combyf1);
    // The second month combo is filled relative to the first; monthChosen keeps the pair
    // consistent later.
    FillMonthComboTo(Combyf1, Combyf2);
    setTabOrder(List1, Combkm);
    setTabOrder(Combkm, Combyf1);
    setTabOrder(Combyf1, Combyf2);
    setTabOrder(Combyf2, TxtItem);
    setTabOrder(TxtItem, Txtye1);
    setTabOrder(Txtye1, Txtye2);
    // Row 0 is the subject table, so the dialog opens with that kind's fields and the side-control
    // subject list.
    List1->setCurrentRow(0);
    kindChanged();
}

bool FrmYETJKH::balanceWindow() const
{
    // Without a result window the dialog behaves as the ledger (明细账) condition.
    return SCXform && SCXform->objectName() == QLatin1String("FrmYEKMCX");
}

int FrmYETJKH::kind() const
{
    // Returns -1 when no row is current; callers treat that as nothing to do.
    return List1->currentRow();
}

void FrmYETJKH::selectKind(int k)
{
    // An out-of-range kind is ignored and the current row stays.
    if (k >= 0 && k < List1->count())
        List1->setCurrentRow(k);
}

void FrmYETJKH::kindChanged()
{
    const int k = kind();
    if (k < 0)
        return;
    const bool balance = balanceWindow();
    // The balance range and direction exist only on balance windows, and not for the three-column
    // table.
    const bool rangeFields = balance && k != 2 && k != 8;
    Combkm->setVisible(k != 1);
    findChild<QLabel *>(QStringLiteral("LabKm"))->setVisible(k != 1);
    const bool object = k != 0;
    LblItem->setVisible(object);
    TxtItem->setVisible(object);
    // Empty entries fall back to the counterparty caption. value() also returns empty for any kind
    // past the list.
    static const QStringList labels{QString(), QString(), QString(), QStringLiteral("部    门"), QString(),
                                    QStringLiteral("业 务 员"), QStringLiteral("分    类"), QStringLiteral("地区分类"), QString()};
    LblItem->setText(labels.value(k).isEmpty() ? cpLabel() : labels.value(k));
    // The three-column balance table has no month choice. Comdqr_Click then uses the session's
    // start month through 12.
    const bool period = k != 2 || !balance;
    Combyf1->setVisible(period);
    Combyf2->setVisible(period);
    findChild<QLabel *>(QStringLiteral("LabYf"))->setVisible(period);
    findChild<QLabel *>(QStringLiteral("LabYfTo"))->setVisible(period);
    // A range's dash goes with its fields.
    for (QWidget *w : std::initializer_list<QWidget *>{LabYe, Txtye1, Txtye2, findChild<QLabel *>(QStringLiteral("LabYeTo")),
                                                       LabFx, Chkfx1, Chkfx2})
        w->setVisible(rangeFields);
    Comdkm->setVisible(k == 1);
    OptKH->setVisible(k == 3 || k == 4);
    OptCXXM->setVisible(k == 3 || k == 4);
    OptCXXM->setText(k == 4 ? QStringLiteral("项目为统计项") : QStringLiteral("部门为统计项"));
    LabXM->setVisible(k == 4);
    CombXM->setVisible(k == 4);
    ComdXM->setVisible(k == 4);
    OptJe->setVisible(k == 8);
    OptYe->setVisible(k == 8);
    if (k == 8)
        OptYe->setChecked(true);
    ChkJZPZ->setVisible(gSession.bCtlStl);
    ChkXYED->setVisible(balance && k != 2);
    // Hiding a panel whose toggle button is hidden keeps a range ticked under another kind from
    // reaching the query.
    if (Comdkm->isHidden())
        FraKm->hide();
    if (ComdXM->isHidden())
        XmCombos1->hide();
    // Must follow the OptCXXM text and visibility changes, because the detail entries depend on
    // the radio state.
    optionChanged();
    CombItem1->setEnabled(k != 2 && k != 8);

    // Kinds 2 and 8 get no 全部 row, since they need one concrete subject and object.
    Combkm->clear();
    if (k != 2 && k != 8)
        Combkm->addItem(QStringLiteral("全部"));
    EngineContext ctx = SessionEngineContext();
    // Kind 8 lists the parents of the subjects FillSubjList gives for the session's side, not the
    // subjects themselves.
    if (k == 8) {
        QComboBox source;
        FillSubjList(&source, gSession.isReceivables() ? 15 : 16);
        FillParentSubjCombo(ctx, &source, Combkm);
    } else {
        FillSideCtrlSubjCombo(Combkm);
    }
    // Other kinds always hold 全部, so only kinds 2 and 8 can reach this. Confirm stays disabled
    // until a later kind change finds subjects.
    if (Combkm->count() == 0) {
        Comdqr->setEnabled(false);
        ShowMsg(QStringLiteral("请先设置该往来科目，然后才能查询该科目账表！"), MsgStyle::Warning);
        return;
    }
    Combkm->setCurrentIndex(0);
    // The subject range offers only end-level (bend) subjects, skipping row 0, which is 全部.
    if (k == 1) {
        CtlSelList1->Clear();
        for (int i = 1; i < Combkm->count(); ++i) {
            const QString code = GetItemCode(Combkm->itemText(i));
            if (ctx.db.Scalar(QStringLiteral("SELECT bend FROM code WHERE ccode = ?"), {code}).toBool())
                CtlSelList1->AddSource(Combkm->itemText(i));
        }
    }
    Comdqr->setEnabled(true);
    // A typed object belongs to one kind's archive, so each change of kind clears it.
    TxtItem->SetText(QString());
    // Kind 4 loads the item classes of the selected subject at once.
    if (k == 4)
        subjectChanged();
}

void FrmYETJKH::optionChanged()
{
    // The entries name what the result window details by. Checking OptCXXM on kinds 3 and 4 swaps
    // the department or item entry for the counterparty.
    const int k = kind();
    QStringList entries;
    switch (k) {
    case 1: entries << QStringLiteral("科目"); break;
    case 3: entries << (OptCXXM->isChecked() ? cpWord() : QStringLiteral("部门")); break;
    case 4: entries << (OptCXXM->isChecked() ? cpWord() : QStringLiteral("项目")); break;
    case 6:
    case 7: entries << QStringLiteral("科目") << cpWord(); break;
    default: entries << cpWord(); break;
    }
    if (k >= 0)
        setEntries(CombItem1, entries);
}

void FrmYETJKH::detailObjectChanged()
{
    // The credit limit applies only to counterparty details. It is unticked otherwise, so
    // IntInclude never carries it.
    const bool counterpartyShown = CombItem1->currentText() == cpWord();
    ChkXYED->setEnabled(counterpartyShown);
    if (!counterpartyShown)
        ChkXYED->setChecked(false);
}

void FrmYETJKH::subjectChanged()
{
    // Only kind 4 uses item classes. Under 全部 the class stays empty and is passed as such to
    // FillItemClassCombo.
    if (kind() != 4)
        return;
    try {
        EngineContext ctx = SessionEngineContext();
        QString itemClass;
        if (Combkm->currentText() != QStringLiteral("全部"))
            itemClass = ctx.db.Scalar(QStringLiteral("SELECT cass_item FROM code WHERE ccode = ?"),
                                      {GetItemCode(Combkm->currentText())})
                            .toString()
                            .trimmed();
        // Signals are blocked during the refill so itemClassChosen runs once, below, after the
        // list is complete.
        CombXM->blockSignals(true);
        CombXM->clear();
        FillItemClassCombo(CombXM, itemClass);
        CombXM->blockSignals(false);
        itemClassChosen();
    } catch (const std::exception &) {
        ShowMsg(QStringLiteral(" 项目或项目大类的设置不全，请检查！"), MsgStyle::Warning);
    }
}

void FrmYETJKH::itemClassChosen()
{
    // The class code is the code part of the "code name" entry; the item range panel loads that
    // class's items.
    const QString itemClass = GetItemCode(CombXM->currentText());
    XmCombos1->setItemClass(itemClass);
    try {
        XmCombos1->LoadItems();
    } catch (const std::exception &) {
        ShowMsg(QStringLiteral(" 项目或项目大类的设置不全，请检查！"), MsgStyle::Warning);
    }
}

void FrmYETJKH::refer()
{
    int ref = -1;
    switch (kind()) {
    // The reference list depends on the kind and, for counterparties and their classes, on the
    // receivables side. Kind 0 has no object and leaves the text untouched.
    case 1: case 2: case 4: case 8: ref = gSession.isReceivables() ? 0 : 1; break;
    case 3: ref = 9; break;
    case 5: ref = 10; break;
    case 6: ref = gSession.isReceivables() ? 3 : 4; break;
    case 7: ref = 5; break;
    default: return;
    }
    TxtItem->SetText(SelectRef(ref));
}

void FrmYETJKH::monthChosen(bool first)
{
    // first tells KeepMonthPair which combo the user moved, so the other one is adjusted.
    KeepMonthPair(Combyf1, Combyf2, first);
}

void FrmYETJKH::keyPressEvent(QKeyEvent *event)
{
    // Typed text reaches the ledgers as values; the apostrophe is no risk.
    if (event->key() == Qt::Key_F2 && TxtItem->hasFocus()) {
        refer();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString FrmYETJKH::queryObjectCode(const QString &text) const
{
    // Blank text gives an empty code. A non-blank text that is not found also gives empty, which
    // Comdqr_Click treats as unknown.
    if (text.trimmed().isEmpty())
        return {};
    EngineContext ctx = SessionEngineContext();
    return ItemCodeOf(ctx, queryColumn(kind()), text.trimmed());
}

// Always returns false and re-enables confirm. The task is ended only when asked and while the
// result window is hidden, so an open window keeps its task.
bool FrmYETJKH::refuse(QWidget *focus, const QString &message, bool endTask)
{
    if (!message.isEmpty())
        ShowMsg(message, MsgStyle::Warning);
    if (focus)
        focus->setFocus();
    // A refused query leaves no right held that no window will give back.
    if (endTask && SCXform && !SCXform->isVisible())
        TaskEnd(m_task);
    Comdqr->setEnabled(true);
    return false;
}

void FrmYETJKH::Comdqr_Click()
{
    if (!SCXform)
        return;
    // Disabled at once so a second click can't start a second query; each way out re-enables it or
    // closes the dialog.
    Comdqr->setEnabled(false);
    // The task held from an earlier query is ended before a new one is begun. If beginning fails,
    // the dialog stays as it was.
    TaskEnd(m_task);
    if (!TaskBegin(m_task)) {
        Comdqr->setEnabled(true);
        return;
    }
    const int k = kind();
    if (k < 0) {
        refuse(nullptr, {}, true);
        return;
    }
    // For kind 4, a combo holding only 全部 means no subject carries item accounting.
    if (k == 4 && Combkm->count() == 1 && Combkm->itemText(0) == QStringLiteral("全部")) {
        ShowMsg(QStringLiteral("没有项目核算的科目!"), MsgStyle::Information);
        TaskEnd(m_task);
        Comdqr->setEnabled(true);
        return;
    }
    SubjQuery q;
    q.icx = k;
    const Archive cp = counterparty();
    Archive fl, mx;
    q.StrCXXM = queryColumn(k);
    // fl is the grouping archive and mx the detail archive. Kinds 1, 2 and 8 group by
    // counterparty. Departments and items also add their subject condition.
    switch (k) {
    case 0: fl = subjects(); break;
    case 3: fl = departments(); q.strcode = kSubjDeptCondition; break;
    case 4:
        if (CombXM->count() == 0) {
            refuse(nullptr, QStringLiteral("由于项目大类和项目尚未正确定义，目前无法查询项目账表！"), true);
            return;
        }
        fl = items(GetItemCode(CombXM->currentText()));
        q.strcode = kSubjItemCondition;
        break;
    case 5: fl = {QStringLiteral("Person"), QStringLiteral("cPersonCode"), QStringLiteral("cPersonName"), QStringLiteral("cPerson")}; break;
    case 6:
        fl = gSession.isReceivables() ? Archive{QStringLiteral("CustomerClass"), QStringLiteral("cCCCode"), QStringLiteral("cCCName"), QStringLiteral("cDwCCode")}
                           : Archive{QStringLiteral("VendorClass"), QStringLiteral("cVCCode"), QStringLiteral("cVCName"), QStringLiteral("cDwCCode")};
        break;
    case 7: fl = {QStringLiteral("DistrictClass"), QStringLiteral("cDCCode"), QStringLiteral("cDCName"), QStringLiteral("cDwDCode")}; break;
    default: fl = cp; break;
    }
    // OptKH makes the counterparty the statistic for department and item tables, overriding the
    // archive chosen above.
    if ((k == 3 || k == 4) && OptKH->isChecked())
        fl = cp;
    // The counterparty word matches none of the branches, so it falls to the counterparty archive.
    const QString detail = CombItem1->currentText();
    if (detail == QStringLiteral("科目"))
        mx = subjects();
    else if (detail == QStringLiteral("部门"))
        mx = departments();
    else if (detail == QStringLiteral("项目"))
        mx = items(GetItemCode(CombXM->currentText()));
    else
        mx = cp;

    // The query object.
    const QString typed = TxtItem->Text().trimmed();
    q.StrYyy = queryObjectCode(typed);
    // Kinds 2 and 8 describe one counterparty, so an empty object is refused.
    if (k == 2 || k == 8) {
        if (typed.isEmpty()) {
            refuse(TxtItem, QStringLiteral("必须输入") + cpWord() + QStringLiteral("条件才能查询！"), true);
            return;
        }
    }
    // Yes returns to the field and keeps the task. Any other answer ends the task, if no window
    // shows, and closes the dialog.
    if (!TxtItem->isHidden() && !typed.isEmpty() && q.StrYyy.isEmpty()) {
        const int answer = ShowMsg(QStringLiteral("未找到名称为'") + typed + QStringLiteral("'的查询对象，输入其它条件查询吗？"),
                                   MsgStyle::Question | MsgStyle::Warning);
        if (answer == ModalSeam::Yes) {
            refuse(TxtItem, {}, false);
            return;
        }
        refuse(nullptr, {}, true);
        reject();
        return;
    }

    // The closing range: an empty bound is no bound.
    if (!Txtye1->isHidden()) {
        // Both bounds are normalised in place. Example: "2,000" and "1000" become 2000 and 1000;
        // since 1000 < 2000 the second is refused.
        Txtye1->SetText(BalanceBoundText(Txtye1->Text()));
        Txtye2->SetText(BalanceBoundText(Txtye2->Text()));
        if (!Txtye1->Text().isEmpty() && !Txtye2->Text().isEmpty()
            && Money::fromString(Txtye2->Text()) < Money::fromString(Txtye1->Text())) {
            refuse(Txtye2, QStringLiteral("余额区间输入错误，后者必须大于前者！"), true);
            return;
        }
        q.StrYE1 = Txtye1->Text();
        q.StrYE2 = Txtye2->Text();
    }
    if (!Chkfx1->isHidden())
        q.IntDir = Chkfx1->isChecked() == Chkfx2->isChecked() ? 0 : (Chkfx1->isChecked() ? 1 : 2);
    q.FLTable = fl.table;
    q.FLCode = fl.code;
    q.FLName = fl.name;
    q.StrFLXM = fl.column;
    q.MXTable = mx.table;
    q.MXCode = mx.code;
    q.MXName = mx.name;
    q.StrMXXM = mx.column;
    if (!OptYe->isHidden())
        q.bJeYe = !OptYe->isChecked();
    QString periodText;
    if (!Combyf1->isHidden()) {
        // Combo rows are months counted from 1.
        q.IntMonth1 = Combyf1->currentIndex() + 1;
        q.IntMonth2 = Combyf2->currentIndex() + 1;
        periodText = Combyf1->currentText().trimmed() + QLatin1Char('-') + Combyf2->currentText().trimmed();
    } else {
        // Example: start month 3 gives IntMonth1 3 and the period "year.03-year.12".
        q.IntMonth1 = gSession.iStartMonth;
        q.IntMonth2 = 12;
        const auto month = [](int m) { return QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')); };
        periodText = QStringLiteral("%1.%2-%1.%3").arg(gSession.iYear).arg(month(q.IntMonth1), month(q.IntMonth2));
    }
    // Bit 1 adds unposted vouchers and bit 2 the credit limit; both ticked give 3.
    q.IntInclude = (ChkJZPZ->isVisible() && ChkJZPZ->isChecked() ? 1 : 0)
        + (!ChkXYED->isHidden() && ChkXYED->isChecked() ? 2 : 0);
    // Ranges: the items of the class ticked, or the subjects ticked.
    if (k == 4 && !ComdXM->isHidden() && CombXM->count() > 0) {
        const QString itemClass = GetItemCode(CombXM->currentText());
        const QStringList codes = XmCombos1->SelectedCodes();
        if (!codes.isEmpty()) {
            // The item range filters the grouping table when grouping is by item, else the detail
            // table when details are items, else the class's own archive table.
            const bool grouping = fl.column == QLatin1String("cItemCode");
            const Archive itemArchive = items(itemClass);
            q.StrIn = {itemClass, grouping ? fl.table : (mx.column == QLatin1String("cItemCode") ? mx.table : itemArchive.table),
                       itemArchive.code, codes};
        }
    } else if (k == 1 && !FraKm->isHidden() && CtlSelList1->SelCount() > 0) {
        QStringList codes;
        for (const QString &entry : CtlSelList1->SelItems())
            codes << GetItemCode(entry);
        // Subject range codes come from the "code" table with no class.
        q.StrIn = {QString(), QStringLiteral("code"), QStringLiteral("cCode"), codes};
    }

    // Hand-over.
    SubjLedgerFrame *w = SCXform;
    // The window's combos are emptied with signals blocked, so it doesn't react to the old entries
    // going away.
    w->sq = q;
    w->LblPeriod->setText(periodText);
    w->LabSum->setText(kindText(k, balanceWindow()));
    w->CombItem->blockSignals(true);
    w->CombItem->clear();
    w->CombItem->blockSignals(false);
    w->CombItem1->blockSignals(true);
    w->CombItem1->clear();
    w->CombItem1->blockSignals(false);
    w->LabItem->setVisible(k != 1);
    w->CombItem->setVisible(k != 1);
    // The dialog hides before the window shows; the combos are filled afterwards on the visible
    // window.
    hide();
    w->show();
    w->raise();
    w->activateWindow();
    // Kinds 0 and 4 have no second selector. The others list their objects through FillItemCombo
    // by query column, with the typed code passed along.
    const bool second = k != 0 && k != 4;
    w->LabItem1->setVisible(second);
    w->CombItem1->setVisible(second);
    if (second) {
        FillItemCombo(q.StrCXXM, w->CombItem1, q.StrYyy);
        // Kinds 2 and 8 need one object, so 全部 is dropped from their list.
        if (k == 2 || k == 8) {
            const int all = w->CombItem1->findText(QStringLiteral("全部"));
            if (all >= 0) {
                w->CombItem1->blockSignals(true);
                w->CombItem1->removeItem(all);
                w->CombItem1->blockSignals(false);
            }
        }
        if (w->CombItem1->count() > 0 && w->CombItem1->currentIndex() < 0)
            w->CombItem1->setCurrentIndex(0);
    }
    if (k != 1) {
        QStringList subjectsListed;
        for (int i = 0; i < Combkm->count(); ++i)
            subjectsListed << Combkm->itemText(i);
        // Entries are added with no selection under blocked signals. The unblocked setCurrentIndex
        // then raises one change for the subject chosen here.
        w->CombItem->blockSignals(true);
        w->CombItem->addItems(subjectsListed);
        w->CombItem->setCurrentIndex(-1);
        w->CombItem->blockSignals(false);
        w->CombItem->setCurrentIndex(Combkm->currentIndex());
    }
    // accept() closes the modal condition dialog with the task still held for the shown window.
    accept();
}
