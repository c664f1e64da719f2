/*
 * A dialog card for browsing and editing the estimated payables of one direction (bDirection),
 * with a toolbar built from kZgyfButtons and nine edits built from kFields. iState drives
 * everything: 0 browse, 1 new, 2 modifying; setFieldState locks or unlocks the edits and
 * setToolbarState enables buttons from it. loadEntry reads through readWatched, which records
 * m_held before the read so that LockShownOpening, Save and DeleteEstimatedPayable can compare
 * against what was shown. modify takes a lock and enters state 2; endEdit and the destructor
 * release it. Saves and deletes are reported to the frmBegin list when one was given.
 */
#include "openingui/frmzgyf.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "commonui/cardclosing.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "commonui/toolbuttons.h"
#include "documents/documentlookups.h"
#include "kit/kderror.h"
#include "opening/openingsave.h"
#include "openingui/frmbegin.h"
#include "platform/controls/kdedit.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// One toolbar button: key becomes the action's objectName, which button() finds and
// Toolbar1_ButtonClick dispatches on; caption is applied later by TBReDraw.
struct ZgyfButton
{
    const char *key;
    const char *caption;
    bool separatorAfter;
};

// Array order is toolbar order; the separators after Delete, Cancel and Update split it into edit,
// save, navigation and other groups.
const ZgyfButton kZgyfButtons[] = {{"Add", "增加", false},    {"Modify", "修改", false},  {"Delete", "删除", true},
                           {"Save", "保存", false},   {"Cancel", "放弃", true},   {"First", "首张", false},
                           {"Previous", "上张", false}, {"Next", "下张", false},   {"Last", "末张", false},
                           {"Copy", "复制", false},   {"Update", "刷新", true},   {"Help", "帮助", false},
                           {"Quit", "退出", false}};

// name becomes the edit's objectName, the key that field(), checkField and pick all dispatch on;
// kind picks the KdEdit mode.
struct FieldDef
{
    const char *name;
    const char *caption;
    KdEdit::Kind kind;
};

// In the order of Enter; the last wraps to the first.
const FieldDef kFields[] = {{"txtDate", "日    期", KdEdit::DateField},   {"txtDwName", "供 应 商", KdEdit::CodeField},
                            {"txtKm", "科    目", KdEdit::CodeField},     {"txtWbAmount", "金    额", KdEdit::AmountField},
                            {"txtBaseAmount", "本币金额", KdEdit::AmountField}, {"txtDept", "部    门", KdEdit::CodeField},
                            {"txtPsn", "业 务 员", KdEdit::CodeField},     {"txtItem", "项    目", KdEdit::CodeField},
                            {"txtDigest", "摘    要", KdEdit::CodeField}};

const QString kBusy = QStringLiteral("此单据正在被其他人操作，请稍候再试。");

} // namespace

// Order matters here: the actions exist before TBReDraw looks them up by name, and m_fields is
// filled before the Enter handler uses constLast and constFirst.
frmZGYF::frmZGYF(frmBegin *list, const QString &number, bool direction, QWidget *parent)
    : QDialog(parent), cZG_Code(number), bDirection(direction), m_list(list)
{
    setObjectName(QStringLiteral("frmZGYF"));
    setWindowTitle(QStringLiteral("暂估应付"));
    setProperty("HelpContextID", 35001006);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Actions are created with empty text; each one's trigger passes its key to
    // Toolbar1_ButtonClick.
    for (const ZgyfButton &b : kZgyfButtons) {
        QAction *action = Toolbar1->addAction(QString());
        const QString key = QLatin1String(b.key);
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
        if (b.separatorAfter)
            Toolbar1->addSeparator();
    }
    TBReDraw();

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblTitle->setAlignment(Qt::AlignCenter);
    txtID = new QLabel(this);
    txtID->setObjectName(QStringLiteral("txtID"));
    txtID->setMinimumWidth(120);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("编号"), this), 0, 2, Qt::AlignRight);
    grid->addWidget(txtID, 0, 3);
    int i = 0;
    for (const FieldDef &def : kFields) {
        auto *edit = new KdEdit(def.kind, this);
        edit->setObjectName(QLatin1String(def.name));
        edit->setMinimumWidth(180);
        if (def.kind == KdEdit::DateField)
            edit->SetCalendarCaption(QStringLiteral("日历参照"));
        auto *label = new QLabel(QString::fromUtf8(def.caption), this);
        label->setBuddy(edit);
        // Two fields per row, starting at row 1 because row 0 holds the 编号 label and txtID.
        // Example: i = 3 gives row 2, label in column 2 and edit in column 3; i = 8 gives row 5,
        // columns 0 and 1.
        const int row = 1 + i / 2, col = (i % 2) * 2;
        grid->addWidget(label, row, col);
        grid->addWidget(edit, row, col + 1);
        // Leaving an edit checks it with empty allowed, so an empty required field is refused only
        // later by checkAll at save.
        connect(edit, &KdEdit::Validate, this, [this, edit](bool &cancel) { cancel = !checkField(edit, true); });
        // The edit's button opens the reference picker for that field.
        connect(edit, &KdEdit::ButtonClick, this, [this, edit] { pick(edit); });
        m_fields << edit;
        ++i;
    }
    // The last field wraps to the first on Enter.
    connect(m_fields.constLast(), &KdEdit::KeyDown, this, [this](int &code, int shift) {
        // Key code 13 without shift is Enter; setting code to 0 consumes the key, and focus wraps
        // to the first field only if the last field passes its check.
        if (code == 13 && shift == 0 && m_fields.constLast()->hasFocus()) {
            code = 0;
            if (checkField(m_fields.constLast(), true))
                m_fields.constFirst()->setFocus();
        }
    });
    // Tab order follows kFields, matching the Enter order.
    for (int f = 0; f + 1 < m_fields.size(); ++f)
        setTabOrder(m_fields.at(f), m_fields.at(f + 1));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(Toolbar1);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 8);
    body->addWidget(lblTitle);
    body->addLayout(grid);
    layout->addLayout(body);
    // SetFixedSize makes the dialog take its layout's size and not be resizable.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const EngineContext ctx = SessionEngineContext();
    lblTitle->setText(GetVouchTypeName(ctx, EstimatedPayables::Type, 0));
    // The title is blue for the positive direction and red for the other.
    lblTitle->setStyleSheet(bDirection ? QStringLiteral("color: blue") : QStringLiteral("color: red"));
    // VouchStatus 2 opens straight into a new entry; otherwise, and with no list, the given number
    // is loaded, or the first one of the direction if it is not stored.
    if (m_list && m_list->VouchStatus == 2)
        newEntry(false);
    else
        loadEntry();
}

// State 2 is reached only after modify obtained a lock, so a card destroyed while modifying
// releases it here.
frmZGYF::~frmZGYF()
{
    if (iState == 2) {
        EngineContext ctx = SessionEngineContext();
        EstimatedPayables::Unlock(ctx, cZG_Code);
    }
}

// Linear search by objectName; returns nullptr for a name not in kFields, which every caller here
// avoids.
KdEdit *frmZGYF::field(const QString &name) const
{
    for (KdEdit *f : m_fields)
        if (f->objectName() == name)
            return f;
    return nullptr;
}

QAction *frmZGYF::button(const QString &key) const
{
    // Actions made by addAction are direct children of the toolbar, so a shallow search by key
    // finds them.
    return Toolbar1->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

bool frmZGYF::readOnly() const
{
    // Without a list the card is editable.
    return m_list && m_list->bReadOnly;
}

void frmZGYF::TBReDraw()
{
    // Looks each action up by key, so it must run after the actions exist; both text and tooltip
    // get the caption.
    for (const ZgyfButton &b : kZgyfButtons) {
        QAction *action = button(QLatin1String(b.key));
        action->setText(QString::fromUtf8(b.caption));
        action->setToolTip(QString::fromUtf8(b.caption));
    }
}

// ---- loading and states ----------------------------------------------------

void frmZGYF::loadEntry()
{
    // Always ends in browse state, whatever state it was called from. If the number is not stored
    // it falls back to the first number of the direction; with none at all cZG_Code becomes empty
    // and setFieldState clears the fields.
    EngineContext ctx = SessionEngineContext();
    std::optional<EstimatedPayable> entry;
    // Cleared first so a failed or empty read leaves no watched entry behind.
    m_held = {};
    try {
        entry = readWatched(ctx, cZG_Code);
        if (!entry) {
            const QStringList numbers = EstimatedPayables::Numbers(ctx, bDirection);
            // value(0) on an empty list is an empty string, which skips the second read.
            cZG_Code = numbers.value(0);
            if (!cZG_Code.isEmpty())
                entry = readWatched(ctx, cZG_Code);
        }
    } catch (const KdError &e) {
        m_held = {};
        ShowMsg(e.description(), MsgStyle::Warning);
    }
    iState = 0;
    if (entry)
        showEntry(*entry);
    setFieldState();
    setToolbarState();
}

std::optional<EstimatedPayable> frmZGYF::readWatched(EngineContext &ctx, const QString &number)
{
    // watched before it is read: a change in between is one the save refuses
    m_held = EstimatedPayables::Watch(ctx, number);
    // Load returns nothing when the number is not stored; the watch is then dropped so no later
    // action compares against it.
    std::optional<EstimatedPayable> entry = EstimatedPayables::Load(ctx, number, bDirection);
    if (!entry)
        m_held = {};
    return entry;
}

// Codes go to the c* members and names to the edits. The subject is re-checked from its code to
// restore the foreign, department and item flags that setFieldState and checkField use. Empty
// codes show empty text without a lookup.
void frmZGYF::showEntry(const EstimatedPayable &e)
{
    const EngineContext ctx = SessionEngineContext();
    cZG_Code = e.number;
    cDwCode = e.dwCode;
    cDeptCode = e.deptCode;
    cPersonCode = e.personCode;
    cItemClass = e.itemClass;
    cItemCode = e.itemCode;
    m_subject = EstimatedPayables::CheckSubject(ctx, e.code);
    field(QStringLiteral("txtDate"))->setText(e.date.toString(QStringLiteral("yyyy-MM-dd")));
    field(QStringLiteral("txtDwName"))->setText(GetDwNameEx(ctx, e.dwCode, 0));
    field(QStringLiteral("txtKm"))->setText(e.code);
    field(QStringLiteral("txtWbAmount"))->setText(e.amount_f.toGroupedString());
    field(QStringLiteral("txtBaseAmount"))->setText(e.amount.toGroupedString());
    field(QStringLiteral("txtDept"))->setText(e.deptCode.isEmpty() ? QString() : GetDepName(ctx, e.deptCode, 0));
    field(QStringLiteral("txtPsn"))->setText(e.personCode.isEmpty() ? QString() : GetPersonName(ctx, e.personCode, 0));
    field(QStringLiteral("txtItem"))->setText(e.itemCode.isEmpty() ? QString() : ItemCodeName(ctx, e.itemClass, e.itemCode, 1));
    field(QStringLiteral("txtDigest"))->setText(e.digest);
}

// copy keeps every text and code of the shown entry and replaces only the date with the proposed
// one; cZG_Code is kept too, but state 1 hides it and saveEntry saves as new.
void frmZGYF::newEntry(bool copy)
{
    const EngineContext ctx = SessionEngineContext();
    if (!copy) {
        for (KdEdit *f : m_fields)
            f->clear();
        cDwCode.clear();
        cDeptCode.clear();
        cPersonCode.clear();
        cItemClass.clear();
        cItemCode.clear();
        m_subject = {};
    }
    field(QStringLiteral("txtDate"))->setText(EstimatedPayables::ProposedDate(ctx).toString(QStringLiteral("yyyy-MM-dd")));
    iState = 1;
    setFieldState();
    setToolbarState();
    m_fields.constFirst()->setFocus();
}

void frmZGYF::setFieldState()
{
    const bool editing = iState != 0;
    for (KdEdit *f : m_fields) {
        f->SetLocked(!editing);
        // In browse with no number, for instance after the last entry is deleted, the edits are
        // emptied.
        if (!editing && cZG_Code.isEmpty())
            f->clear();
    }
    // The local amount is typed only for a foreign-currency subject.
    field(QStringLiteral("txtBaseAmount"))->SetLocked(!editing || !m_subject.foreign);
    // A new entry shows no number until it is saved.
    txtID->setText(iState == 1 ? QString() : cZG_Code);
}

void frmZGYF::setToolbarState()
{
    // Navigation comes from the position of cZG_Code in the direction's numbers. A failed read
    // leaves the list empty, so at is -1 and all four navigation buttons are off. Example: three
    // numbers, at = 0 disables First and Previous and enables Next and Last; at = 2 does the
    // reverse.
    const bool browse = iState == 0;
    // txtID is empty when nothing is loaded, so Modify, Delete and Copy need a shown entry.
    const bool shown = !txtID->text().isEmpty();
    QStringList numbers;
    try {
        numbers = EstimatedPayables::Numbers(SessionEngineContext(), bDirection);
    } catch (const KdError &) {
    }
    const int at = numbers.indexOf(cZG_Code);
    button(QStringLiteral("Add"))->setEnabled(browse && !readOnly());
    for (const char *key : {"Modify", "Delete", "Copy"})
        button(QLatin1String(key))->setEnabled(browse && shown && !readOnly());
    // Help and Quit are never disabled.
    button(QStringLiteral("Save"))->setEnabled(!browse);
    button(QStringLiteral("Cancel"))->setEnabled(!browse);
    button(QStringLiteral("First"))->setEnabled(browse && at > 0);
    button(QStringLiteral("Previous"))->setEnabled(browse && at > 0);
    button(QStringLiteral("Next"))->setEnabled(browse && at >= 0 && at + 1 < numbers.size());
    button(QStringLiteral("Last"))->setEnabled(browse && at >= 0 && at + 1 < numbers.size());
    button(QStringLiteral("Update"))->setEnabled(browse);
}

// ---- field checks ------------------------------------------------------------

bool frmZGYF::refuse(KdEdit *f, const QString &message)
{
    // Always returns false so checks can end with return refuse(...); focus goes back to the
    // refused edit.
    ShowMsg(message, MsgStyle::Warning);
    f->setFocus();
    return false;
}

// kept holds the accepted code. Empty text clears it and passes when empty is allowed or missing
// is empty. Text equal to the kept code or its name passes without resolving again and is shown as
// the name. Otherwise codeOf must turn the text into a code; an empty result is refused. Example:
// kept is a supplier code shown as its name, so retyping that name matches at the second test.
bool frmZGYF::codedCheck(KdEdit *f, QString &kept, const QString &missing, const QString &refusal,
                         const std::function<QString(const QString &)> &codeOf,
                         const std::function<QString(const QString &)> &nameOf, bool allowEmpty)
{
    const QString text = f->text().trimmed();
    if (text.isEmpty()) {
        kept.clear();
        return allowEmpty || missing.isEmpty() || refuse(f, missing);
    }
    if (!kept.isEmpty() && (text == kept || text == nameOf(kept))) {
        f->setText(nameOf(kept));
        return true;
    }
    const QString code = codeOf(text);
    if (code.isEmpty())
        return refuse(f, refusal);
    kept = code;
    f->setText(nameOf(code));
    return true;
}

// Locked edits always pass, which covers browse state and a locked local amount. Dispatch is by
// objectName; a lookup error becomes a refusal with its description, and names not listed pass.
bool frmZGYF::checkField(KdEdit *f, bool allowEmpty)
{
    if (f->Locked())
        return true;
    const EngineContext ctx = SessionEngineContext();
    const QString name = f->objectName();
    const QString text = f->text().trimmed();
    try {
        if (name == QLatin1String("txtDate")) {
            if (text.isEmpty())
                return allowEmpty || refuse(f, QStringLiteral("请输入日期！"));
            // Invalid text normalizes to empty. The edit is rewritten as yyyy-MM-dd before
            // DateAccepted, so a refused date still shows normalized.
            const QString normal = NormalizeDate(text, false);
            if (normal.isEmpty())
                return refuse(f, QStringLiteral("此日期不合法，请重新输入。"));
            const QDate date = TypedDate(normal);
            f->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
            if (!EstimatedPayables::DateAccepted(ctx, date))
                return refuse(f, EstimatedPayables::DateRefusal);
        } else if (name == QLatin1String("txtDwName")) {
            return codedCheck(f, cDwCode, QStringLiteral("请输入供应商！"), QStringLiteral("此供应商不合法，请重新输入！"),
                              [&](const QString &t) { return GetDwNameEx(ctx, t, 1); },
                              [&](const QString &c) { return GetDwNameEx(ctx, c, 0); }, allowEmpty);
        } else if (name == QLatin1String("txtKm")) {
            if (text.isEmpty())
                return allowEmpty || refuse(f, QStringLiteral("请输入科目！"));
            const EstimateSubject subject = EstimatedPayables::CheckSubject(ctx, text);
            if (!subject.refusal.isEmpty())
                return refuse(f, subject.refusal);
            // The row keeps the subject's code, whatever was typed for it.
            f->setText(subject.code);
            // The subject decides the item class, and setFieldState re-locks or unlocks the local
            // amount for its currency.
            m_subject = subject;
            cItemClass = subject.itemClass;
            setFieldState();
        } else if (name == QLatin1String("txtWbAmount") || name == QLatin1String("txtBaseAmount")) {
            const bool local = name == QLatin1String("txtBaseAmount");
            bool ok = false;
            // Group commas are removed so grouped text such as 1,234.50 parses again.
            const Money value = Money::fromString(QString(text).remove(QLatin1Char(',')), &ok);
            // With empty allowed, empty or zero clears the edit and passes; checkAll passes false
            // for amounts, so there zero reaches the sign check and is refused.
            if (allowEmpty && (text.isEmpty() || (ok && value == Money()))) {
                f->clear();
                return true;
            }
            if (text.isEmpty())
                return refuse(f, local ? QStringLiteral("请输入本币金额！") : QStringLiteral("请输入金额！"));
            if (!ok)
                return refuse(f, QStringLiteral("金额必须大于零，请重新输入！"));
            // Rounded to two places and regrouped before the sign check.
            f->setText(value.rounded(2).toGroupedString());
            if (value <= Money())
                return refuse(f, QStringLiteral("金额必须大于零，请重新输入！"));
            // For a subject without foreign currency the local amount takes the same text as the
            // amount.
            if (!local && !m_subject.foreign)
                field(QStringLiteral("txtBaseAmount"))->setText(f->text());
        } else if (name == QLatin1String("txtDept")) {
            if (text.isEmpty()) {
                cDeptCode.clear();
                // An empty department is refused only when empty is not allowed and the subject
                // requires a department.
                return allowEmpty || !m_subject.deptSubj || refuse(f, QStringLiteral("部门核算科目要求部门必输！"));
            }
            // Works on a copy so a department that is not a leaf is never kept; cDeptCode changes
            // only after IsDepEnd passes.
            QString code = cDeptCode;
            if (!codedCheck(f, code, {}, QStringLiteral("此部门不合法，请重新输入！"),
                            [&](const QString &t) { return GetDepName(ctx, t, 1); },
                            [&](const QString &c) { return GetDepName(ctx, c, 0); }, allowEmpty))
                return false;
            if (!IsDepEnd(ctx, code))
                return refuse(f, QStringLiteral("必须输入末级部门，请重新输入！"));
            cDeptCode = code;
        } else if (name == QLatin1String("txtPsn")) {
            // The salesperson is always optional: true is passed whatever allowEmpty is.
            return codedCheck(f, cPersonCode, {}, QStringLiteral("此业务员不合法，请重新输入！"),
                              [&](const QString &t) { return GetPersonName(ctx, t, 1); },
                              [&](const QString &c) { return GetPersonName(ctx, c, 0); }, true);
        } else if (name == QLatin1String("txtItem")) {
            if (text.isEmpty()) {
                cItemCode.clear();
                // An item is required only when the subject gave an item class; lookups below
                // search within that class.
                return allowEmpty || cItemClass.isEmpty() || refuse(f, QStringLiteral("项目核算科目要求项目必输！"));
            }
            return codedCheck(f, cItemCode, {}, QStringLiteral("此项目不合法，请重新输入！"),
                              [&](const QString &t) { return ItemCodeName(ctx, cItemClass, t, 0); },
                              [&](const QString &c) { return ItemCodeName(ctx, cItemClass, c, 1); }, allowEmpty);
        } else if (name == QLatin1String("txtDigest")) {
            // The typed digest is replaced by GetDigestText's result.
            if (!text.isEmpty())
                f->setText(GetDigestText(ctx, text));
        }
    } catch (const KdError &e) {
        return refuse(f, e.description());
    }
    return true;
}

// Checks in kFields order and stops at the first refusal, which already has focus and a message;
// only txtPsn and txtDigest may be empty.
bool frmZGYF::checkAll()
{
    for (KdEdit *f : m_fields) {
        const bool optional = f->objectName() == QLatin1String("txtPsn") || f->objectName() == QLatin1String("txtDigest");
        if (!checkField(f, optional))
            return false;
    }
    return true;
}

// A picked value is put into the edit and checked like typed text with empty allowed; an empty
// pick, or a field without a picker such as the date or amounts, leaves the text as it was. Focus
// returns to the edit either way.
void frmZGYF::pick(KdEdit *f)
{
    const QString name = f->objectName();
    QString code;
    if (name == QLatin1String("txtDwName"))
        code = SelectRef(1);
    else if (name == QLatin1String("txtKm"))
        code = PickSubject(this, f->text());
    else if (name == QLatin1String("txtDept"))
        code = SelectRef(9);
    else if (name == QLatin1String("txtPsn"))
        code = SelectRef(10);
    else if (name == QLatin1String("txtItem"))
        code = PickItem(this, cItemClass);
    else if (name == QLatin1String("txtDigest"))
        code = SelectRef(15);
    if (!code.isEmpty()) {
        f->setText(code);
        checkField(f, true);
    }
    f->setFocus();
}

// ---- toolbar -------------------------------------------------------------------

void frmZGYF::Toolbar1_ButtonClick(const QString &key)
{
    // Buttons are enabled per state by setToolbarState, and F5 and F6 check enablement in
    // keyPressEvent; only Save checks state here.
    if (key == QLatin1String("Add")) {
        newEntry(false);
    } else if (key == QLatin1String("Copy")) {
        newEntry(true);
    } else if (key == QLatin1String("Modify")) {
        modify();
    } else if (key == QLatin1String("Delete")) {
        deleteEntry();
    } else if (key == QLatin1String("Save")) {
        if (iState == 0) {
            ShowMsg(QStringLiteral("非编辑状态，不能保存！"), MsgStyle::Warning);
            return;
        }
        if (!checkAll() || !saveEntry())
            return;
        // saveEntry has already set cZG_Code to the saved number, so endEdit unlocks that number
        // and loadEntry reads it back.
        endEdit();
        loadEntry();   // the entry as saved, watched again
    } else if (key == QLatin1String("Cancel")) {
        // Cancel discards the edits by reloading the stored entry.
        endEdit();
        loadEntry();
    } else if (key == QLatin1String("First") || key == QLatin1String("Previous") || key == QLatin1String("Next")
               || key == QLatin1String("Last")) {
        move(key);
    } else if (key == QLatin1String("Update")) {
        loadEntry();
    } else if (key == QLatin1String("Help")) {
        PressHelpKey(this);
    } else if (key == QLatin1String("Quit")) {
        close();
    }
}

// Numbers are read again here. When the current number is not among them, at is -1: Previous goes
// to 0 and Next to min(last, 0), also 0. Example: five numbers with at = 4, Next stays at 4 and
// reloads it.
void frmZGYF::move(const QString &key)
{
    QStringList numbers;
    try {
        numbers = EstimatedPayables::Numbers(SessionEngineContext(), bDirection);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        return;
    }
    if (numbers.isEmpty())
        return;
    const int at = numbers.indexOf(cZG_Code);
    int to = at;
    if (key == QLatin1String("First"))
        to = 0;
    else if (key == QLatin1String("Last"))
        to = int(numbers.size()) - 1;
    else if (key == QLatin1String("Previous"))
        to = qMax(0, at - 1);
    else
        to = qMin(int(numbers.size()) - 1, at + 1);
    cZG_Code = numbers.at(to);
    loadEntry();
}

// Starts as Refused, so a number that CanChange rejects is never locked. Changed means the stored
// entry differs from m_held: it is read again and shown, and the lock is kept. On an error any
// lock taken is released. Gone reloads. Only Held and Changed enter state 2. Messages are gathered
// in ctx and shown once.
void frmZGYF::modify()
{
    EngineContext ctx = SessionEngineContext();
    OpeningHold hold = OpeningHold::Refused;
    try {
        if (EstimatedPayables::CanChange(ctx, cZG_Code))
            hold = LockShownOpening(ctx, QStringLiteral("修改"), m_held);
        if (hold == OpeningHold::Changed) {
            // shown as it now stands, watched again before it is read
            if (const std::optional<EstimatedPayable> entry = readWatched(ctx, cZG_Code))
                showEntry(*entry);
        }
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Warning);
        if (hold == OpeningHold::Held || hold == OpeningHold::Changed)
            EstimatedPayables::Unlock(ctx, cZG_Code);
        hold = OpeningHold::Refused;
    }
    ShowMessages(ctx.messages);
    if (hold == OpeningHold::Gone)
        loadEntry();
    if (hold != OpeningHold::Held && hold != OpeningHold::Changed)
        return;
    iState = 2;
    setFieldState();
    setToolbarState();
    m_fields.constFirst()->setFocus();
}

// Confirmation is asked through the callback. Kept changes nothing; Changed reloads before the
// messages are shown. Any other result removes the list row by the number taken beforehand,
// updates the list's totals with SetHJ, and clears cZG_Code so loadEntry falls back to the first
// number of the direction.
void frmZGYF::deleteEntry()
{
    EngineContext ctx = SessionEngineContext();
    OpeningListDelete result = OpeningListDelete::Kept;
    const QString number = cZG_Code;
    try {
        result = DeleteEstimatedPayable(ctx, m_held, [](const QString &question) {
            return ShowMsg(question, MsgStyle::Question) == ModalSeam::Yes;
        });
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Warning);
    }
    if (result == OpeningListDelete::Changed)
        loadEntry();   // as it now stands, told below
    ShowMessages(ctx.messages);
    if (result == OpeningListDelete::Kept || result == OpeningListDelete::Changed)
        return;
    if (m_list) {
        m_list->RemoveListRow(GetVouchTypeName(ctx, EstimatedPayables::Type, 0), number);
        m_list->SetHJ();
    }
    cZG_Code.clear();
    loadEntry();
}

// Builds the entry from the kept codes, the subject and the edits' texts, with group commas
// removed from the amounts; messages are shown whether or not the save succeeds.
bool frmZGYF::saveEntry()
{
    EngineContext ctx = SessionEngineContext();
    EstimatedPayable e;
    e.number = cZG_Code;
    e.date = TypedDate(field(QStringLiteral("txtDate"))->text());
    e.dwCode = cDwCode;
    e.code = m_subject.code;
    e.currency = m_subject.currency;
    e.amount_f = Money::fromString(field(QStringLiteral("txtWbAmount"))->text().remove(QLatin1Char(',')));
    e.amount = Money::fromString(field(QStringLiteral("txtBaseAmount"))->text().remove(QLatin1Char(',')));
    e.deptCode = cDeptCode;
    e.personCode = cPersonCode;
    e.itemClass = cItemClass;
    e.itemCode = cItemCode;
    e.digest = field(QStringLiteral("txtDigest"))->text().trimmed();
    e.positive = bDirection;
    // Taken before Save, since the list update needs the state and the number the row was listed
    // under.
    const bool isNew = iState == 1;
    const QString oldNumber = cZG_Code;
    bool saved = false;
    try {
        saved = EstimatedPayables::Save(ctx, e, isNew, m_held);
    } catch (const KdError &err) {
        ctx.messages.add(err.description(), MsgStyle::Warning);
    }
    ShowMessages(ctx.messages);
    if (!saved)
        return false;
    // The shown number becomes e.number after the save.
    cZG_Code = e.number;
    if (m_list) {
        const OpeningListRow row = EstimatedPayables::ListRow(ctx, e);
        // A new entry adds a row; a modified one replaces the row listed under its old number.
        if (isNew)
            m_list->AddListRow(row);
        else
            m_list->UpdateListRow(row.typeName, oldNumber, row);
        m_list->SetHJ();
    }
    return true;
}

void frmZGYF::endEdit()
{
    // Only state 2 holds a lock; a new entry has none to release.
    if (iState == 2) {
        EngineContext ctx = SessionEngineContext();
        EstimatedPayables::Unlock(ctx, cZG_Code);
    }
    iState = 0;
}

// ---- keys and closing -------------------------------------------------------------

void frmZGYF::keyPressEvent(QKeyEvent *event)
{
    // F5 and F6 run Add and Save only when those buttons are enabled, so the shortcuts follow the
    // same state rules as the toolbar.
    const auto press = [this](const char *key) {
        if (button(QLatin1String(key))->isEnabled())
            Toolbar1_ButtonClick(QLatin1String(key));
    };
    if (event->key() == Qt::Key_F5) {
        press("Add");
        return;
    }
    if (event->key() == Qt::Key_F6) {
        press("Save");
        return;
    }
    QDialog::keyPressEvent(event);
}

// Leaving an edit asks whether to save it first.
bool frmZGYF::mayClose()
{
    if (iState == 0)
        return true;
    // CardMayClose is given a no-op and a callback that checks and saves; false keeps the card
    // open. When leaving is allowed, endEdit releases any lock and returns to browse.
    if (!CardMayClose(*this, [] {}, [this] { return checkAll() && saveEntry(); }))
        return false;
    endEdit();
    return true;
}

void frmZGYF::reject()
{
    // Esc goes through the same check as closing the window.
    if (mayClose())
        QDialog::reject();
}

void frmZGYF::closeEvent(QCloseEvent *event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
