/*
 * Checks the settlement search dialogs' fields as they are left: each reads the trimmed text and,
 * when it is accepted, rewrites the field in its shown form. On a refusal it shows a warning,
 * restores or empties the field and gives the focus back once the current focus move is over. The
 * other helpers build the small field button and the dialog's OK and Cancel row.
 */
#include "settlementui/jsdsearchfields.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "commonui/uihelpers.h"
#include "platform/controls/kdcalendar.h"
#include "settlement/jsdfilters.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace JsdSearchFields {

namespace {

QString nameOf(int kind, const QString &code)
{
    // An empty code names nothing and needs no lookup.
    if (code.isEmpty())
        return {};
    EngineContext ctx = SessionEngineContext();
    return kind == 9 ? GetDepName(ctx, code, 0) : GetPersonName(ctx, code, 0);
}

// A refusal leaves the focus where it went first; it comes back once the
// move is done.
void refocus(QLineEdit *field)
{
    // With the field as the timer's context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
}

} // namespace

bool CheckCodeField(QLineEdit *field, QString &keptCode, int kind)
{
    const QString text = field->text().trimmed();
    const QString keptName = nameOf(kind, keptCode);
    // E.g. with code 01 kept, typing 01 or its name keeps it and shows the name, without looking
    // up the typed text.
    if (!keptCode.isEmpty() && (text == keptName || text == keptCode)) {
        field->setText(keptName);
        return true;
    }
    QString found;
    if (!text.isEmpty()) {
        EngineContext ctx = SessionEngineContext();
        found = kind == 9 ? GetDepName(ctx, text, 1) : GetPersonName(ctx, text, 1);
    }
    // An empty field clears the kept code; otherwise the lookup's result becomes the kept code and
    // the field shows its name.
    if (text.isEmpty() || !found.isEmpty()) {
        keptCode = found;
        field->setText(nameOf(kind, keptCode));
        return true;
    }
    ShowMsg(kind == 9 ? QStringLiteral("此部门不合法，请重新输入。") : QStringLiteral("此业务员不合法，请重新输入。"),
            MsgStyle::Warning);
    // A refusal leaves the kept code untouched and puts its name back.
    field->setText(keptName);
    refocus(field);
    return false;
}

void TakeCode(QLineEdit *field, QString &keptCode, int kind, const QString &code)
{
    // An empty code leaves the field and the kept code as they were; the focus returns either way.
    if (!code.isEmpty()) {
        keptCode = code;
        field->setText(nameOf(kind, code));
    }
    field->setFocus();
}

bool CheckDateField(QLineEdit *field)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return true;
    const QString normal = NormalizeDate(text, false);
    const QDate date = FilterDate(normal);
    // Both the normalising and the parse must succeed; the field then shows the date in its shown
    // form.
    if (!normal.isEmpty() && date.isValid()) {
        field->setText(ShownDateText(date));
        return true;
    }
    ShowMsg(QStringLiteral("此日期不合法，请重新输入。"), MsgStyle::Warning);
    field->clear();
    refocus(field);
    return false;
}

bool CheckAmountField(QLineEdit *field)
{
    const QString text = field->text().trimmed();
    const QString refusal = FilterAmountRefusal(text);
    if (refusal.isEmpty()) {
        // E.g. 1234.5 becomes 1,234.50; an empty field is taken and stays empty.
        field->setText(text.isEmpty() ? QString() : FilterAmount(text).toGroupedString(2));
        return true;
    }
    ShowMsg(refusal, MsgStyle::Warning);
    field->clear();
    refocus(field);
    return false;
}

void LimitCodeField(QLineEdit *field, int kind)
{
    EngineContext ctx = SessionEngineContext();
    if (kind == 9)
        LimitToColumn(field, ctx.db, QStringLiteral("Department"), QStringLiteral("cDepName"));
    else
        LimitToColumn(field, ctx.db, QStringLiteral("Person"), QStringLiteral("cPersonName"));
}

void PickDate(QLineEdit *field)
{
    ::PickDate(field);
}

void PlaceButton(QLineEdit *field, QToolButton *button)
{
    const QRect g = field->geometry();
    // A square of the field's height inside its right end: a field spanning x 10 to 109, 20 high,
    // gets the button at x 90, 20 wide.
    button->setGeometry(g.right() - g.height() + 1, g.top(), g.height(), g.height());
    button->show();
    button->raise();
}

QToolButton *SmallButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("..."));
    // A click on the button leaves the focus in the field; the button stays hidden until
    // PlaceButton.
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    return b;
}

void AddOkCancel(QDialog *dialog, QLayout *fields, QPushButton *&sure, QPushButton *&cancel)
{
    sure = new QPushButton(QStringLiteral("确认"), dialog);
    sure->setObjectName(QStringLiteral("cmdSure"));
    sure->setDefault(true);
    cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sure);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

} // namespace JsdSearchFields
