/*
 * Serves document print templates stored in PrnTemplate and PrnTemplateItem. Load reads one
 * template by key, and DocumentHtml turns a template and a link value into HTML from the
 * document's head and line tables. run checks the right, then hands that HTML to the window's
 * RTPrn control for printing or preview. DesignTemplate loads a template, shows frmPrnDesign and
 * passes the original and edited versions to Save, which writes inside a transaction only when no
 * one changed the same rows meanwhile. DefaultEntry, StoreDefault and SetDefault keep each user's
 * default Print-menu entry in PrnTemplateDefault.
 */
#include "print/kdprntemplate.h"

#include "common/sessioncontext.h"
#include "common/shownrows.h"
#include "commonui/msgbox.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/money.h"
#include "platform/controls/rtprn.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"
#include "print/frmprndesign.h"
#include "print/printreport.h"

#include "platform/dialogbuttons.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

namespace KdPrnTemplate {

namespace {

// Names that reach SQL text come from the template rows; only plain
// column names of the document tables pass.
QString column(const QString &name)
{
    // Example: "cCode" and "i_Sum2" pass, while "a, b" and "x--" throw, so a column name never
    // carries extra SQL.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw KdError(QStringLiteral("不允许的名称：%1").arg(name));
    return name;
}

QString table(const QString &name)
{
    // Hands the name to checkedName together with the seven document tables that a template may
    // name.
    return KdDatabase::checkedName(name, {QStringLiteral("Ap_Vouch"), QStringLiteral("Ap_Vouchs"),
                                          QStringLiteral("Ap_CloseBill"), QStringLiteral("PurBillVouch"),
                                          QStringLiteral("PurBillVouchs"), QStringLiteral("SaleBillVouch"),
                                          QStringLiteral("SaleBillVouchs")});
}

QString shownValue(const QVariant &value)
{
    // Null and invalid values print as empty cells.
    if (value.isNull() || !value.isValid())
        return {};
    // Money prints grouped with two decimals; dates and date-times both print as year-month-day
    // with no time.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toGroupedString(2);
    if (value.metaType().id() == QMetaType::QDate || value.metaType().id() == QMetaType::QDateTime)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString().trimmed();
}

// Picks the right code that CheckRight asks about: the session's flag followed by 030403 for
// design, or by 0501 for any other action. The key does not change the code.
QString rightFor(const QString &key, const QString &action)
{
    if (action != QStringLiteral("设计"))
        return gSession.cFlag + QStringLiteral("0501");
    Q_UNUSED(key)
    return gSession.cFlag + QStringLiteral("030403");
}

// Shared by PrintDoc and PreviewDoc. It tells the user and returns false when the right is
// missing, when building the HTML throws, or when the HTML comes out empty. Otherwise it returns
// true only when the control's print or preview call returns 0.
bool run(const QString &key, const QString &link, QWidget *window, bool preview)
{
    if (!CheckRight(key)) {
        ShowNoRight(window);
        return false;
    }
    QString html;
    try {
        html = DocumentHtml(key, link);
    } catch (const KdError &error) {
        ShowMsg(error.description(), MsgStyle::Information);
        return false;
    }
    if (html.isEmpty()) {
        ShowMsg(PrintText::NoTemplate, MsgStyle::Warning);
        return false;
    }
    // Sets the control up for this key before installing the painter; the painter lays the HTML
    // out itself with the window's font.
    RTPrn &prn = *RTPrn::of(window);
    prn.InitPrnEnv(gSession.cFlag, key);
    const QFont font = window ? window->font() : QFont();
    // Captures html and font by value, so the painter owns what it prints for as long as the
    // control holds it.
    prn.rtpBodyPainter = [html, font](QPrinter &printer) {
        QTextDocument doc;
        doc.setDefaultFont(font);
        doc.setHtml(html);
        doc.print(&printer);
    };
    prn.rtpSetParent(window);
    const int result = preview ? prn.rtpPrintPreview() : prn.rtpPrinting();
    // Cleared after the call so that a later print through the same control does not repeat this
    // document.
    prn.rtpBodyPainter = nullptr;
    return result == 0;
}

} // namespace

// This order is the order in which SetDefault's combo box lists the entries; DefaultEntry accepts
// only these texts.
QStringList Entries()
{
    return {QStringLiteral("打印"), QStringLiteral("预览"), QStringLiteral("输出"), QStringLiteral("新打印"),
            QStringLiteral("新预览")};
}

// An empty key, or a key with no PrnTemplate row, gives a Template whose key stays empty, which
// isValid reports as invalid. Texts are trimmed, and fields come sorted by section and then
// iOrder; frmPrnDesign shows its rows in this order.
Template Load(const QString &key)
{
    Template t;
    if (key.isEmpty())
        return t;
    KdDatabase &db = *gSession.oDB;
    KdReader head = db.Query(QStringLiteral("SELECT cTitle, cHeadTable, cBodyTable, cLinkField, cBodyKey FROM PrnTemplate"
                                            " WHERE cKey = ?"),
                             {key});
    if (!head.Next())
        return t;
    t.key = key;
    t.title = head.Text(QStringLiteral("cTitle")).trimmed();
    t.headTable = head.Text(QStringLiteral("cHeadTable")).trimmed();
    t.bodyTable = head.Text(QStringLiteral("cBodyTable")).trimmed();
    t.linkField = head.Text(QStringLiteral("cLinkField")).trimmed();
    t.bodyKey = head.Text(QStringLiteral("cBodyKey")).trimmed();
    KdReader items = db.Query(QStringLiteral("SELECT iSection, cField, cCaption, iWidth, iOrder, bShow"
                                             " FROM PrnTemplateItem WHERE cKey = ? ORDER BY iSection, iOrder"),
                              {key});
    while (items.Next())
        t.fields << Field{items.Int(QStringLiteral("iSection")), items.Text(QStringLiteral("cField")).trimmed(),
                          items.Text(QStringLiteral("cCaption")).trimmed(), items.Int(QStringLiteral("iWidth")),
                          items.Int(QStringLiteral("iOrder")), items.Bool(QStringLiteral("bShow"))};
    return t;
}

namespace {

const Field *fieldOf(const Template &t, int section, const QString &name)
{
    for (const Field &f : t.fields)
        if (f.section == section && f.field == name)
            return &f;
    return nullptr;
}

QString fieldName(const Field &f)
{
    return QStringLiteral("打印模板的字段“%1”").arg(f.caption.isEmpty() ? f.field : f.caption);
}

} // namespace

// Compares three copies: `shown` as the designer read it, `edited` as the user left it, and
// `stored` as re-read now. A field that is identical in shown and edited is skipped. A changed
// field is written only when its stored row still equals the shown one. Example: the user renames
// caption A to B while another user has already set it to C; stored then differs from shown, so
// the refusal names caption A. A refusal returns before commit. Fields present only in `shown` are
// not looked at.
QString Save(const Template &shown, const Template &edited)
{
    KdDatabase &db = *gSession.oDB;
    KdTransaction transaction(db);
    // Taken before they are compared, so that two saves compare one after the other.
    db.Execute(QStringLiteral("UPDATE PrnTemplate SET cKey = cKey WHERE cKey = ?"), {shown.key});
    db.Execute(QStringLiteral("UPDATE PrnTemplateItem SET cKey = cKey WHERE cKey = ?"), {shown.key});
    // Re-read through the same gSession.oDB connection that ran the updates above.
    const Template stored = Load(shown.key);
    // The title is checked only when the user changed it, so another user's title change does not
    // block a save that leaves the title alone.
    if (edited.title != shown.title) {
        if (stored.title != shown.title)
            return ShownRows::changedText(QStringLiteral("打印模板的标题"));
        db.Execute(QStringLiteral("UPDATE PrnTemplate SET cTitle = ? WHERE cKey = ?"), {edited.title, shown.key});
    }
    for (const Field &f : edited.fields) {
        const Field *before = fieldOf(shown, f.section, f.field);
        if (before && *before == f)
            continue;
        const Field *now = fieldOf(stored, f.section, f.field);
        // A field the user edited must exist both as read and as stored. A missing one is refused
        // under the caption as read, or under its edited caption when it was not in the read
        // template.
        if (!before || !now || *now != *before)
            return ShownRows::changedText(fieldName(before ? *before : f));
        // Section and field name identify the row; they themselves are never updated.
        db.Execute(QStringLiteral("UPDATE PrnTemplateItem SET cCaption = ?, iWidth = ?, iOrder = ?, bShow = ?"
                                  " WHERE cKey = ? AND iSection = ? AND cField = ?"),
                   {f.caption, f.width, f.order, f.shown ? 1 : 0, shown.key, f.section, f.field});
    }
    transaction.commit();
    return {};
}

// Returns the trimmed stored entry only when it is one of Entries(). No row, a Null value or a
// text no longer listed all give 打印.
QString DefaultEntry(const QString &key)
{
    const QVariant entry = gSession.oDB->Scalar(
        QStringLiteral("SELECT cEntry FROM PrnTemplateDefault WHERE cKey = ? AND cUser = ?"), {key, gSession.cUserName});
    const QString text = entry.isNull() ? QString() : entry.toString().trimmed();
    return Entries().contains(text) ? text : QStringLiteral("打印");
}

// Deleting and then inserting in one transaction leaves one row for the key and user, whether or
// not one existed before.
void StoreDefault(const QString &key, const QString &entry)
{
    KdDatabase &db = *gSession.oDB;
    KdTransaction transaction(db);
    db.Execute(QStringLiteral("DELETE FROM PrnTemplateDefault WHERE cKey = ? AND cUser = ?"), {key, gSession.cUserName});
    db.Execute(QStringLiteral("INSERT INTO PrnTemplateDefault (cKey, cUser, cEntry) VALUES (?, ?, ?)"),
               {key, gSession.cUserName, entry});
    transaction.commit();
}

// The combo box starts at the current default. Only OK stores the chosen text, and a database
// error while storing is shown and gives false.
bool SetDefault(const QString &key, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PrnTemplateDefault"));
    dialog.setWindowTitle(QStringLiteral("默认打印方式"));
    dialog.setMinimumWidth(280);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("单击[打印]按钮时执行："), &dialog));
    auto *entries = new QComboBox(&dialog);
    entries->setObjectName(QStringLiteral("cboEntry"));
    entries->addItems(Entries());
    entries->setCurrentText(DefaultEntry(key));
    layout->addWidget(entries);
    layout->addWidget(AddOkCancelButtons(&dialog));
    if (ModalSeam::execDialog(&dialog) != QDialog::Accepted)
        return false;
    try {
        StoreDefault(key, entries->currentText());
    } catch (const KdError &error) {
        ShowMsg(error.description(), MsgStyle::Information);
        return false;
    }
    return true;
}

// Returns false when there is no login object. The right is asked through TaskExec with the code
// from rightFor. ClearErr runs whether or not TaskExec answered, and true needs both an answer and
// a grant.
bool CheckRight(const QString &key, const QString &action)
{
    if (!goLogin)
        return false;
    bool granted = false;
    const bool answered = goLogin->TaskExec(rightFor(key, action), 1, 0, granted);
    goLogin->ClearErr();
    return answered && granted;
}

// Every shown field name and the link field pass through column(), and both table names pass
// through table(), before any SQL text is built; a name that fails throws KdError. Head values go
// into a map keyed by lower-cased column name, so a template field written in any letter case
// finds its value.
QString DocumentHtml(const QString &key, const QString &link)
{
    const Template t = Load(key);
    if (!t.isValid() || link.isEmpty())
        return {};
    KdDatabase &db = *gSession.oDB;
    QStringList headFields, bodyFields;
    for (const Field &f : t.fields) {
        if (f.shown)
            (f.section == 0 ? headFields : bodyFields) << column(f.field);
    }
    const QString linkField = column(t.linkField);
    QVariantMap head;
    {
        // With no shown head field, the query still selects the link field, so it still tells
        // whether the document exists.
        KdReader r = db.Query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                  .arg(headFields.isEmpty() ? linkField : headFields.join(QStringLiteral(", ")),
                                       table(t.headTable), linkField),
                              {link});
        // No head row for the link means no document; the empty HTML is reported by run as no
        // template.
        if (!r.Next())
            return {};
        for (int i = 0; i < r.FieldCount(); ++i)
            head.insert(r.FieldName(i).toLower(), r.Value(i));
    }
    auto esc = [](const QString &text) { return text.toHtmlEscaped(); };
    QString title = t.title;
    // Only Ap_Vouch heads are checked, compared without regard to letter case.
    if (t.headTable.compare(QLatin1String("Ap_Vouch"), Qt::CaseInsensitive) == 0) {
        // A red document says so, as its card does: the payables side
        // stores it with bD_C set, the receivables side with bD_C clear.
        const QVariant side = db.Scalar(QStringLiteral("SELECT cFlag FROM Ap_Vouch WHERE cLink = ?"), {link});
        const QVariant debit = db.Scalar(QStringLiteral("SELECT bD_C FROM Ap_Vouch WHERE cLink = ?"), {link});
        const bool set = debit.toInt() != 0;
        // Example: cFlag AR with bD_C 0 is red, and so is any other side with bD_C 1.
        if (side.toString().trimmed() == QLatin1String("AR") ? !set : set)
            title += QStringLiteral("(负)");
    }
    QString html = QStringLiteral("<h2 align='center'>%1</h2><table width='100%' cellpadding='3'>").arg(esc(title));
    // Lays the shown head fields out as three caption-value pairs per table row. With four fields,
    // the first row closes after the third, and the second row opens with the fourth and is closed
    // after the loop.
    int place = 0;
    for (const Field &f : t.fields) {
        if (f.section != 0 || !f.shown)
            continue;
        if (place % 3 == 0)
            html += QStringLiteral("<tr>");
        html += QStringLiteral("<td align='right'>%1：</td><td>%2</td>")
                    .arg(esc(f.caption), esc(shownValue(head.value(f.field.toLower()))));
        if (++place % 3 == 0)
            html += QStringLiteral("</tr>");
    }
    if (place % 3 != 0)
        html += QStringLiteral("</tr>");
    html += QStringLiteral("</table>");
    // The lines table prints only when some line field is shown and the template names a body
    // table.
    if (!bodyFields.isEmpty() && !t.bodyTable.isEmpty()) {
        QList<Field> shown;
        int totalWidth = 0;
        for (const Field &f : t.fields) {
            if (f.section == 1 && f.shown) {
                shown << f;
                // Widths below 1 count as 1, so the total used for percentages is never zero.
                totalWidth += std::max(1, f.width);
            }
        }
        html += QStringLiteral("<br><table width='100%' border='1' cellspacing='0' cellpadding='3'"
                               " style='border-collapse:collapse'><thead><tr>");
        for (const Field &f : shown)
            html += QStringLiteral("<th width='%1%'>%2</th>").arg(std::max(1, f.width) * 100 / totalWidth).arg(esc(f.caption));
        html += QStringLiteral("</tr></thead><tbody>");
        QVector<Money> totals(shown.size());
        QVector<bool> money(shown.size(), false);
        // With no body key, the lines are ordered by the first selected column (ORDER BY 1).
        KdReader r = db.Query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4")
                                  .arg(bodyFields.join(QStringLiteral(", ")), table(t.bodyTable), linkField,
                                       t.bodyKey.isEmpty() ? QStringLiteral("1") : column(t.bodyKey)),
                              {link});
        while (r.Next()) {
            html += QStringLiteral("<tr>");
            for (int i = 0; i < shown.size(); ++i) {
                const QVariant value = r.Value(shown[i].field);
                // Money cells are right-aligned and summed per column; values of every other type
                // print left-aligned and have no total.
                const bool isMoney = value.metaType() == QMetaType::fromType<Money>();
                if (isMoney) {
                    money[i] = true;
                    totals[i] += value.value<Money>();
                }
                html += QStringLiteral("<td align='%1'>%2</td>")
                            .arg(isMoney ? QStringLiteral("right") : QStringLiteral("left"), esc(shownValue(value)));
            }
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("<tr>");
        // The totals row puts 合计 in the first column, and a grouped total only under columns that
        // held a Money value in some line.
        for (int i = 0; i < shown.size(); ++i)
            html += QStringLiteral("<td align='right'>%1</td>")
                        .arg(i == 0 ? QStringLiteral("合计") : money[i] ? totals[i].toGroupedString(2) : QString());
        html += QStringLiteral("</tr></tbody></table>");
    }
    return html;
}

bool PrintDoc(const QString &key, const QString &link, QWidget *window)
{
    return run(key, link, window, false);
}

bool PreviewDoc(const QString &key, const QString &link, QWidget *window)
{
    return run(key, link, window, true);
}

bool DesignTemplate(const QString &key, const QString &link, QWidget *window)
{
    Q_UNUSED(link)
    if (!CheckRight(key, QStringLiteral("设计"))) {
        ShowNoRight(window);
        return false;
    }
    try {
        Template t = Load(key);
        if (!t.isValid()) {
            ShowMsg(PrintText::NoTemplate, MsgStyle::Warning);
            return false;
        }
        // A refused save shows the designer again with what was typed.
        frmPrnDesign dialog(t, window);
        // After a refusal, the same dialog is shown again with the user's edits still in it. `t`
        // stays as first loaded, so a retry that still changes a field someone else changed is
        // refused again until the user alters it or cancels.
        for (;;) {
            if (ModalSeam::execDialog(&dialog) != QDialog::Accepted)
                return false;
            const QString refusal = Save(t, dialog.edited());
            if (refusal.isEmpty())
                break;
            ShowMsg(refusal, MsgStyle::Warning);
        }
    } catch (const KdError &error) {
        ShowMsg(error.description(), MsgStyle::Information);
        return false;
    }
    return true;
}

void ShowNoRight(QWidget *parent)
{
    ModalSeam::messageBox(parent, QStringLiteral("提示"), QStringLiteral("您没有进行该操作的权限。"), MsgStyle::Plain);
}

} // namespace KdPrnTemplate
