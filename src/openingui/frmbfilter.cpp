/*
 * Builds the opening-balance query dialog and, when the constructor's locate flag is set, the
 * locate dialog from the same widgets. Query mode lays number, date and amount out as from–to
 * ranges plus a digest; locate mode shows single values and hides the rest. Fields that show a
 * name keep the matching code in the Sel* members and LastValidKm, and check() validates each line
 * edit after it loses focus. fields() turns the widgets into OpeningFilterFields. sure() hands the
 * built filter and state() to the list and reloads it, while locate() asks the list to move to a
 * matching row; restore() lets the list reopen the dialog as it was left.
 */
#include "openingui/frmbfilter.h"

#include "openingui/frmbegin.h"

#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "documents/documentlookups.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/controls/flexgrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// First entries of the kind and type combos in query mode; locate mode puts an empty entry there
// instead, and fields() reads index 0 as "no condition" either way.
const QString kAllKinds = QStringLiteral("所有种类");
const QString kAllTypes = QStringLiteral("所有类型");

// Puts two line edits side by side with a dash between them in a margin-less box, so a from–to
// pair takes one form row. Adding them to the box's layout reparents both edits into the box.
QWidget *range(QWidget *parent, QLineEdit *from, QLineEdit *to)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(from);
    row->addWidget(new QLabel(QStringLiteral("━"), box));
    row->addWidget(to);
    return box;
}

// Empty text gives no bound, and so does text Money cannot parse. A mistyped amount therefore
// drops that bound from fields() without a warning, because check() leaves unparsable text as
// typed.
std::optional<Money> amountOf(const QLineEdit *field)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const Money value = Money::fromString(text, &ok);
    return ok ? std::optional<Money>(value) : std::nullopt;
}

} // namespace

// The public constructor always builds the query dialog; only frmJDQuery reaches the locate form.
frmbFilter::frmbFilter(QWidget *parent, frmBegin *list) : frmbFilter(parent, list, false) {}

frmbFilter::frmbFilter(QWidget *parent, frmBegin *list, bool locate) : QDialog(parent), m_list(list), m_locate(locate)
{
    setObjectName(locate ? QStringLiteral("frmJDQuery") : QStringLiteral("frmbFilter"));
    setWindowTitle(locate ? QStringLiteral("期初余额--定位") : QStringLiteral("期初余额--查询"));
    setProperty("HelpContextID", 35001006);
    build();
}

void frmbFilter::build()
{
    CboVouchName = new QComboBox(this);
    CboVouchName->setObjectName(QStringLiteral("CboVouchName"));
    // Index 0 is either "all kinds" or blank, so CboVouchType stays disabled until a real kind is
    // chosen.
    CboVouchName->addItems({m_locate ? QString() : kAllKinds, QStringLiteral("采购发票"), QStringLiteral("应付单"),
                            QStringLiteral("预付款")});
    // 暂估 is offered only when gSession.bIAStarted is set, and kindChosen() gives it the single
    // type code 80.
    if (gSession.bIAStarted)
        CboVouchName->addItem(QStringLiteral("暂估"));
    CboVouchType = new QComboBox(this);
    CboVouchType->setObjectName(QStringLiteral("CboVouchType"));
    txtKm = edit("txtKm", true);
    cboExchName = new QComboBox(this);
    cboExchName->setObjectName(QStringLiteral("cboExchName"));
    cboExchName->addItem(QString());
    // If the currency list cannot be read, the error is swallowed and the combo keeps only its
    // blank "any currency" entry.
    try {
        FillExchCombo(cboExchName, 2);
    } catch (const KdError &) {
    }
    txtDwName = edit("txtDwName", true);
    txtDept = edit("txtDept", true);
    txtPsn = edit("txtPsn", true);
    TxtItem = edit("TxtItem", true);
    CboDirection = new QComboBox(this);
    CboDirection->setObjectName(QStringLiteral("CboDirection"));
    CboDirection->addItems({QString(), QStringLiteral("正向"), QStringLiteral("负向")});
    txtVouchCode = edit("txtVouchCode");
    txtVouchCode1 = edit("txtVouchCode1");
    txtVouchDate = edit("txtVouchDate", true);
    txtVouchDate1 = edit("txtVouchDate1", true);
    txtWbAmount = edit("txtWbAmount");
    txtWbAmount1 = edit("txtWbAmount1");
    txtBaseAmount = edit("txtBaseAmount");
    txtBaseAmount1 = edit("txtBaseAmount1");
    txtDigest = edit("txtDigest");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("单据名称"), CboVouchName);
    form->addRow(QStringLiteral("单据类型"), CboVouchType);
    form->addRow(QStringLiteral("科    目"), txtKm);
    form->addRow(QStringLiteral("币    种"), cboExchName);
    form->addRow(QStringLiteral("供 应 商"), txtDwName);
    form->addRow(QStringLiteral("部    门"), txtDept);
    form->addRow(QStringLiteral("业 务 员"), txtPsn);
    form->addRow(QStringLiteral("项    目"), TxtItem);
    form->addRow(QStringLiteral("方    向"), CboDirection);
    // In locate mode the second field of each pair and the digest are still created, so state(),
    // restore() and fields() can treat both modes alike; they are hidden and left out of m_order.
    if (m_locate) {
        form->addRow(QStringLiteral("单据编号"), txtVouchCode);
        form->addRow(QStringLiteral("单据日期"), txtVouchDate);
        form->addRow(QStringLiteral("原币余额"), txtWbAmount);
        form->addRow(QStringLiteral("本币余额"), txtBaseAmount);
        for (QLineEdit *single : {txtVouchCode1, txtVouchDate1, txtWbAmount1, txtBaseAmount1, txtDigest})
            single->hide();
    } else {
        form->addRow(QStringLiteral("单据编号"), range(this, txtVouchCode, txtVouchCode1));
        form->addRow(QStringLiteral("单据日期"), range(this, txtVouchDate, txtVouchDate1));
        form->addRow(QStringLiteral("原币余额"), range(this, txtWbAmount, txtWbAmount1));
        form->addRow(QStringLiteral("本币余额"), range(this, txtBaseAmount, txtBaseAmount1));
        form->addRow(QStringLiteral("摘    要"), txtDigest);
    }

    cmdSure = new QPushButton(QStringLiteral("确认"), this);
    cmdSure->setObjectName(QStringLiteral("cmdSure"));
    cmdSure->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSure);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The dialog takes the layout's size, so hidden rows leave no gap.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // m_order sets both the Tab chain and the widgets the event filter watches, so a field missing
    // here gets no check on leaving, no F2 and no Enter/arrow moves.
    if (m_locate)
        m_order = {CboVouchName, CboVouchType, txtKm, cboExchName, txtDwName, txtDept, txtPsn, TxtItem,
                   CboDirection, txtVouchCode, txtVouchDate, txtWbAmount, txtBaseAmount, cmdSure, cmdCancel};
    else
        m_order = {CboVouchName, CboVouchType, txtKm, cboExchName, txtDwName, txtDept, txtPsn, TxtItem,
                   CboDirection, txtVouchCode, txtVouchCode1, txtVouchDate, txtVouchDate1, txtWbAmount,
                   txtWbAmount1, txtBaseAmount, txtBaseAmount1, txtDigest, cmdSure, cmdCancel};
    for (int i = 0; i + 1 < m_order.size(); ++i)
        setTabOrder(m_order.at(i), m_order.at(i + 1));
    for (QWidget *w : m_order)
        w->installEventFilter(this);

    connect(CboVouchName, &QComboBox::currentIndexChanged, this, &frmbFilter::kindChosen);
    connect(CboVouchType, &QComboBox::currentIndexChanged, this, &frmbFilter::typeChosen);
    connect(cmdSure, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { sure(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the type list once for the initial kind, because the connect above comes after the
    // kinds were added and no change signal has fired.
    kindChosen();
    CboVouchName->setFocus();
}

frmbFilter::~frmbFilter() = default;

// Every picker field gets the hasPicker property that eventFilter reads for F2. Most also get a
// trailing action named "cmd" plus the name minus its first three letters, e.g. txtKm gives cmdKm.
// It stays hidden until the field has focus. Date fields use a different icon.
QLineEdit *frmbFilter::edit(const char *name, bool picker)
{
    auto *field = new QLineEdit(this);
    field->setObjectName(QLatin1String(name));
    field->setProperty("hasPicker", picker);
    // The picker button sits in the field while it has the focus; the item
    // field's picker opens by F2 alone.
    if (picker && qstrcmp(name, "TxtItem") != 0) {
        const bool date = QByteArray(name).startsWith("txtVouchDate");
        QAction *button = field->addAction(style()->standardIcon(date ? QStyle::SP_FileDialogDetailedView
                                                                       : QStyle::SP_FileDialogContentsView),
                                           QLineEdit::TrailingPosition);
        button->setObjectName(QStringLiteral("cmd") + QString::fromLatin1(name).mid(3));
        button->setVisible(false);
        connect(button, &QAction::triggered, this, [this, field] { pick(field); });
    }
    return field;
}

// Rebuilds the type combo and m_typeCodes in step: entry i of the combo has code m_typeCodes[i],
// and index 0 has the empty code meaning any type. The blocker keeps typeChosen() from running on
// the half-built list.
void frmbFilter::kindChosen()
{
    const QString kind = CboVouchName->currentText();
    const QSignalBlocker block(CboVouchType);
    CboVouchType->clear();
    m_typeCodes = {QString()};
    CboVouchType->addItem(m_locate ? QString() : kAllTypes);
    QStringList codes;
    if (kind == QStringLiteral("采购发票"))
        codes = {"01", "02", "03", "04", "05", "06"};
    else if (kind == QStringLiteral("预付款"))
        codes = {"48", "49"};
    else if (kind == QStringLiteral("暂估"))
        codes = {"80"};
    EngineContext ctx = SessionEngineContext();
    try {
        // 应付单 types come from Ap_VouchType: the codes whose first character is the last character
        // of gSession.cFlag. For example, "AP" queries LIKE 'P%'.
        if (kind == QStringLiteral("应付单")) {
            for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cTypeCode FROM Ap_VouchType WHERE cTypeCode LIKE ?"
                                                          " ORDER BY cTypeCode"),
                                           {gSession.cFlag.right(1) + QLatin1Char('%')});
                 r.Next();)
                codes << r.Text(QStringLiteral("cTypeCode"));
        }
        // The type name is looked up before addItem, so a lookup error stops the loop before
        // either list grows, and the two lists stay aligned even when the catch below swallows it.
        for (const QString &code : codes) {
            CboVouchType->addItem(code + QStringLiteral("  ") + GetVouchTypeName(ctx, code, 0));
            m_typeCodes << code;
        }
    } catch (const KdError &) {
    }
    CboVouchType->setEnabled(CboVouchName->currentIndex() > 0);
    // The signal is still blocked here, so typeChosen() does not run; the direction combo is
    // re-enabled and reset by hand instead.
    CboVouchType->setCurrentIndex(0);
    CboDirection->setEnabled(true);
    CboDirection->setCurrentIndex(0);
}

// Types 48 and 49 fix the direction and lock the combo: 49 selects 正向 (index 1) and 48 selects 负向
// (index 2). Any other type unlocks it but keeps the user's choice.
void frmbFilter::typeChosen()
{
    const QString code = m_typeCodes.value(CboVouchType->currentIndex());
    const bool settlement = code == QLatin1String("48") || code == QLatin1String("49");
    CboDirection->setEnabled(!settlement);
    if (settlement)
        CboDirection->setCurrentIndex(code == QLatin1String("49") ? 1 : 2);
}

// Validates and normalizes one field. On bad input it warns, puts focus back on the field and
// returns false. A KdError from any lookup is shown as a warning and also gives false.
bool frmbFilter::check(QWidget *field)
{
    EngineContext ctx = SessionEngineContext();
    const auto refuse = [field](const QString &what) {
        ShowMsg(what + QStringLiteral("不合法，请重新输入。"), MsgStyle::Warning);
        field->setFocus();
        return false;
    };
    try {
        if (field == txtKm) {
            const QString text = txtKm->text().trimmed();
            // A cleared subject frees the currency again and forgets the subject the item lookups
            // use.
            if (text.isEmpty()) {
                cboExchName->setEnabled(true);
                LastValidKm.clear();
                return true;
            }
            const QString code = SubjectCodeOf(ctx, text);
            // Unknown subject text is replaced by the last valid code, so txtKm never keeps an
            // unresolved subject.
            if (code.isEmpty()) {
                txtKm->setText(LastValidKm);
                return refuse(QStringLiteral("此科目"));
            }
            txtKm->setText(code);
            LastValidKm = code;
            const ZzSubject subject = GetKmObj(ctx, code);
            // When the subject reports bEnd, the currency is set to its currency and locked. If
            // findText fails (-1), qMax picks the blank entry.
            if (subject.bEnd) {
                cboExchName->setCurrentIndex(qMax(0, cboExchName->findText(subject.cExchName)));
                cboExchName->setEnabled(false);
            } else {
                cboExchName->setEnabled(true);
            }
        } else if (field == txtDwName) {
            return codedField(txtDwName, SelDwCode, QStringLiteral("此供应商"),
                              [&](const QString &t) { return GetDwNameEx(ctx, t, 1); },
                              [&](const QString &c) { return GetDwNameEx(ctx, c, 2); });
        } else if (field == txtDept) {
            return codedField(txtDept, SelDeptCode, QStringLiteral("此部门"),
                              [&](const QString &t) { return GetDepName(ctx, t, 1); },
                              [&](const QString &c) { return GetDepName(ctx, c, 0); });
        } else if (field == txtPsn) {
            return codedField(txtPsn, SelPersonCode, QStringLiteral("此业务员"),
                              [&](const QString &t) { return GetPersonName(ctx, t, 1); },
                              [&](const QString &c) { return GetPersonName(ctx, c, 0); });
        } else if (field == TxtItem) {
            const QString text = TxtItem->text().trimmed();
            if (text.isEmpty()) {
                SelItemCode.clear();
                return true;
            }
            // The item class comes from LastValidKm, so the item is looked up under the subject
            // last accepted by the branch above, not under whatever txtKm currently shows.
            const QString itemClass = SubjectItemClass(ctx, LastValidKm);
            const QString code = ItemCodeName(ctx, itemClass, text, 0);
            if (code.isEmpty())
                return refuse(QStringLiteral("此项目"));
            SelItemCode = code;
            TxtItem->setText(ItemCodeName(ctx, itemClass, code, 1));
        } else if (field == txtVouchDate || field == txtVouchDate1) {
            auto *date = static_cast<QLineEdit *>(field);
            if (date->text().trimmed().isEmpty())
                return true;
            // Empty dates pass; a date NormalizeDate rejects is cleared before the warning, so the
            // field holds either a normalized date or nothing.
            const QString normal = NormalizeDate(date->text(), false);
            if (normal.isEmpty()) {
                date->clear();
                return refuse(QStringLiteral("此日期"));
            }
            date->setText(normal);
        } else if (field == txtWbAmount || field == txtWbAmount1 || field == txtBaseAmount || field == txtBaseAmount1) {
            auto *amount = static_cast<QLineEdit *>(field);
            // Parsable amounts are redisplayed in grouped form; anything else is only trimmed,
            // with no warning.
            if (const std::optional<Money> value = amountOf(amount))
                amount->setText(value->toGroupedString());
            else
                amount->setText(amount->text().trimmed());
        }
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        return false;
    }
    return true;
}

bool frmbFilter::codedField(QLineEdit *field, QString &kept, const QString &what,
                            const std::function<QString(const QString &)> &codeOf,
                            const std::function<QString(const QString &)> &nameOf)
{
    const QString text = field->text().trimmed();
    // The shown name (or the code) of what is kept changes nothing.
    if (!text.isEmpty() && (text == kept || text == nameOf(kept)))
        return true;
    if (text.isEmpty()) {
        kept.clear();
        return true;
    }
    const QString code = codeOf(text);
    // Unknown text keeps both the old code and the typed text, and focus returns to the field.
    if (code.isEmpty()) {
        ShowMsg(what + QStringLiteral("不合法，请重新输入。"), MsgStyle::Warning);
        field->setFocus();
        return false;
    }
    kept = code;
    // The field always ends up showing the name, while the code stays in kept; fields() reads only
    // kept.
    field->setText(nameOf(code));
    return true;
}

void frmbFilter::pick(QWidget *field)
{
    QString code;
    // Reference kinds: 1 vendors, 9 leaf departments, 10 persons.
    if (field == txtDwName)
        code = SelectRef(1);
    else if (field == txtDept)
        code = SelectRef(9);
    else if (field == txtPsn)
        code = SelectRef(10);
    else if (field == txtKm)
        code = PickSubject(this, txtKm->text());
    else if (field == TxtItem) {
        // Errors from the item picker are shown here because pick() is also reached from
        // eventFilter, outside any error wrapper.
        try {
            code = PickItem(this, SubjectItemClass(SessionEngineContext(), LastValidKm));
        } catch (const KdError &e) {
            ShowMsg(e.description(), MsgStyle::Warning);
        }
        if (!code.isEmpty())
            SelItemCode.clear();
    } else if (field == txtVouchDate || field == txtVouchDate1) {
        // A date is written into the field by PickDate itself and then normalized. Focus is not
        // moved, because the date field already has it when the picker opens.
        PickDate(static_cast<QLineEdit *>(field));
        check(field);
        return;
    }
    // A cancelled pick leaves the text as it was; check() then resolves the picked code (or the
    // old text) as if it had been typed.
    if (!code.isEmpty())
        static_cast<QLineEdit *>(field)->setText(code);
    field->setFocus();
    check(field);
}

bool frmbFilter::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QWidget *>(watched);
    // Shows a field's picker button only while the field has focus, matching the note in edit().
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && field) {
        for (QAction *button : field->actions())
            if (button->objectName().startsWith(QLatin1String("cmd")))
                button->setVisible(event->type() == QEvent::FocusIn);
    }
    if (event->type() == QEvent::FocusOut && field) {
        // Leaving for Cancel checks nothing.
        QWidget *next = QApplication::focusWidget();
        // The check is queued so it runs after focus has settled. Otherwise refuse()'s setFocus
        // would fight the focus change still in progress. Line edits are the only widgets checked;
        // combos are not.
        if (next != cmdCancel && qobject_cast<QLineEdit *>(field))
            QMetaObject::invokeMethod(this, [this, field] { check(field); }, Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress && field && field != cmdSure && field != cmdCancel) {
        auto *key = static_cast<QKeyEvent *>(event);
        // F2 opens the picker on any field marked hasPicker, including TxtItem, which has no
        // button.
        if (key->key() == Qt::Key_F2 && field->property("hasPicker").toBool()) {
            pick(field);
            return true;
        }
        const bool list = qobject_cast<QComboBox *>(field) != nullptr;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // On the kinds, where the conditions open, Enter presses the default 确认.
        if (enter && field == CboVouchName && !m_locate)
            return QDialog::eventFilter(watched, event);
        // Down moves forward only outside combos, where it would otherwise change the selected
        // item. Enter moves forward everywhere. The last input of either mode (digest, the upper
        // base amount, or the single base amount when locating) sends focus to 确认 instead of
        // wrapping.
        if (enter || (!list && key->key() == Qt::Key_Down)) {
            if (field == txtDigest || field == txtBaseAmount1 || (m_locate && field == txtBaseAmount))
                cmdSure->setFocus();
            else
                focusNextChild();
            return true;
        }
        if (!list && key->key() == Qt::Key_Up) {
            focusPreviousChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Kind and currency at index 0 mean no condition. Vendor, department and person codes are taken
// only while their field shows text, so clearing a field drops a code kept from before even if
// check() has not yet run. Direction maps 正向 to 1, 负向 to -1 and blank to 0.
OpeningFilterFields frmbFilter::fields() const
{
    OpeningFilterFields f;
    if (CboVouchName->currentIndex() > 0)
        f.kind = CboVouchName->currentText();
    f.typeCode = m_typeCodes.value(CboVouchType->currentIndex());
    f.numberFrom = txtVouchCode->text();
    f.numberTo = txtVouchCode1->text();
    f.dateFrom = TypedDate(txtVouchDate->text());
    f.dateTo = TypedDate(txtVouchDate1->text());
    f.subject = txtKm->text().trimmed();
    if (cboExchName->currentIndex() > 0)
        f.currency = cboExchName->currentText();
    if (!txtDwName->text().trimmed().isEmpty())
        f.dwCode = SelDwCode;
    f.direction = CboDirection->currentIndex() == 1 ? 1 : CboDirection->currentIndex() == 2 ? -1 : 0;
    f.amountFFrom = amountOf(txtWbAmount);
    f.amountFTo = amountOf(txtWbAmount1);
    f.amountFrom = amountOf(txtBaseAmount);
    f.amountTo = amountOf(txtBaseAmount1);
    f.itemCode = SelItemCode;
    if (!txtDept->text().trimmed().isEmpty())
        f.deptCode = SelDeptCode;
    if (!txtPsn->text().trimmed().isEmpty())
        f.personCode = SelPersonCode;
    f.digest = txtDigest->text();
    // Hidden range ends may still hold restored text, so they are overwritten rather than read.
    if (m_locate) {
        // Single values: each an exact match.
        f.numberTo = f.numberFrom;
        f.dateTo = f.dateFrom;
        f.amountFTo = f.amountFFrom;
        f.amountTo = f.amountFrom;
        f.digest.clear();
    }
    return f;
}

OpeningFilterState frmbFilter::state() const
{
    OpeningFilterState s;
    // Every child line edit is saved under its object name, hidden ones included, so restore() can
    // match them back one to one.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        s.texts.insert(e->objectName(), e->text());
    s.kind = CboVouchName->currentIndex();
    s.type = CboVouchType->currentIndex();
    s.currency = cboExchName->currentIndex();
    s.direction = CboDirection->currentIndex();
    s.dwCode = SelDwCode;
    s.deptCode = SelDeptCode;
    s.personCode = SelPersonCode;
    s.itemCode = SelItemCode;
    s.lastSubject = LastValidKm;
    return s;
}

void frmbFilter::restore(const OpeningFilterState &s)
{
    // Setting the kind first rebuilds the type list and resets the direction through kindChosen().
    // The saved type may then force a direction through typeChosen(), and the saved direction is
    // applied last so it wins. Reordering these lines would restore the wrong combo indexes.
    CboVouchName->setCurrentIndex(s.kind);
    CboVouchType->setCurrentIndex(s.type);
    cboExchName->setCurrentIndex(s.currency);
    CboDirection->setCurrentIndex(s.direction);
    // Codes are put back directly, with no check(), so the texts and kept codes return exactly as
    // saved.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setText(s.texts.value(e->objectName()));
    SelDwCode = s.dwCode;
    SelDeptCode = s.deptCode;
    SelPersonCode = s.personCode;
    SelItemCode = s.itemCode;
    LastValidKm = s.lastSubject;
}

void frmbFilter::sure()
{
    if (m_locate) {
        locate();
        return;
    }
    // The filter is built before anything changes, so an error from BuildOpeningFilter leaves the
    // dialog open and m_confirmed unset.
    EngineContext ctx = SessionEngineContext();
    const OpeningListFilter filter = BuildOpeningFilter(ctx, fields());
    // Set before hide() so that done() never ends the task once the conditions have been
    // confirmed.
    m_confirmed = true;
    hide();
    // Lets the hidden dialog disappear from the screen before LoadVData runs.
    QCoreApplication::processEvents();
    // The list given at construction takes priority, then an open list; only when neither exists
    // is a new one created, taking this dialog's read-only flag.
    frmBegin *list = m_list ? m_list : frmBegin::openList();
    if (!list) {
        list = new frmBegin(parentWidget());
        list->bReadOnly = bReadOnly;
        list->show();
    }
    list->cVouchFilter = filter;
    list->setFilterState(state());
    list->LoadVData();
    list->grid()->setFocus();
    accept();
}

void frmbFilter::done(int result)
{
    // Cancel before the list was ever opened ends the task the launcher began.
    if (result == QDialog::Rejected && !m_locate && !m_confirmed && !m_list && !frmBegin::openList() && !bReadOnly)
        TaskEnd(gSession.cFlag + QStringLiteral("0306"));
    QDialog::done(result);
}

void frmbFilter::locate()
{
    EngineContext ctx = SessionEngineContext();
    OpeningListFilter criteria;
    try {
        // A bad condition is shown as a warning and the dialog stays open for correction.
        criteria = BuildOpeningFilter(ctx, fields());
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        return;
    }
    // With no conditions, or no list to move, the dialog just closes.
    if (criteria.isEmpty() || !m_list) {
        accept();
        return;
    }
    // When no row matches, the dialog stays open so the values can be changed and tried again.
    if (!m_list->LocateRow(criteria)) {
        ShowMsg(QStringLiteral("未找到满足条件的单据。也许未刷新，请刷新后再试。"), MsgStyle::Warning);
        return;
    }
    accept();
}
