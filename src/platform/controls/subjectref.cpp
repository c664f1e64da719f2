/*
 * A code reference dialog: a search line over a two-column table of codes and names, where typing
 * hides the rows that do not match and Enter, a double click or the OK button takes the current
 * shown row. Each subclass gives the rows through rows() and stores the chosen code through
 * take(). Show fills the table, puts startText() into the search line and opens the dialog
 * modally; m_result then says whether a code was chosen and holds it in Viewreturn1. The subject
 * reference reads the Code table; the item reference reads inventory for class "ch", else the
 * fitemss table of the class.
 */
#include "platform/controls/subjectref.h"

#include "kit/kddatabase.h"
#include "platform/modalseam.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

KdCodeRef::KdCodeRef(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("编码或名称："), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("Search"));
    label->setBuddy(m_search);
    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(QStringLiteral("List"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("编码"), QStringLiteral("名称")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    // The code column is about sixteen digits wide; the name column stretches over the rest.
    m_list->setColumnWidth(0, fontMetrics().horizontalAdvance(QLatin1Char('0')) * 16);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确认"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(label);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 60, fontMetrics().height() * 24);
    connect(m_search, &QLineEdit::textChanged, this, &KdCodeRef::filter);
    connect(m_search, &QLineEdit::returnPressed, this, &KdCodeRef::choose);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, &KdCodeRef::choose);
    connect(buttons, &QDialogButtonBox::accepted, this, &KdCodeRef::choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void KdCodeRef::Show()
{
    // Both flags are cleared first so a choice from an earlier Show does not linger.
    m_result.bChosen = m_result.Isreturn = false;
    fill();
    // Set after fill so that, when the text changes, textChanged runs filter over the new rows.
    m_search->setText(startText());
    // Only choose accepts, and it sets the flags before it does; any other close leaves them
    // false.
    if (ModalSeam::execDialog(this) != QDialog::Accepted) {
        m_result.bChosen = m_result.Isreturn = false;
        return;
    }
}

void KdCodeRef::fill()
{
    const auto list = rows();
    m_list->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        m_list->setItem(r, 0, new QTableWidgetItem(list[r].first));
        m_list->setItem(r, 1, new QTableWidgetItem(list[r].second));
    }
}

// Rows whose code begins with the text or whose name holds it.
void KdCodeRef::filter(const QString &text)
{
    const QString t = text.trimmed();
    // The first shown row gets selected so that Enter takes the best match at once.
    int first = -1;
    for (int r = 0; r < m_list->rowCount(); ++r) {
        const bool shown = t.isEmpty() || m_list->item(r, 0)->text().startsWith(t, Qt::CaseInsensitive)
                           || m_list->item(r, 1)->text().contains(t, Qt::CaseInsensitive);
        m_list->setRowHidden(r, !shown);
        if (shown && first < 0)
            first = r;
    }
    if (first >= 0)
        m_list->selectRow(first);
}

void KdCodeRef::choose()
{
    const int row = m_list->currentRow();
    // With no current row, or a current row hidden by the filter, nothing happens and the dialog
    // stays open.
    if (row < 0 || m_list->isRowHidden(row))
        return;
    const QString code = m_list->item(row, 0)->text();
    // The subclass stores the code in its own field before the common flags are set.
    take(code);
    m_result.bChosen = m_result.Isreturn = true;
    m_result.Viewreturn1 = code;
    accept();
}

KdSubjRef::KdSubjRef(QWidget *parent) : KdCodeRef(QStringLiteral("科目参照"), parent)
{
    setObjectName(QStringLiteral("KdSubjRef"));
}

QList<QPair<QString, QString>> KdSubjRef::rows() const
{
    QList<QPair<QString, QString>> list;
    // Without a database the list is empty.
    if (!m_db)
        return list;
    const KdRecordsetPtr rs = m_db->OpenRecordset(QStringLiteral("SELECT ccode, ccode_name FROM Code ORDER BY ccode"));
    for (; !rs->IsEOF(); rs->MoveNext())
        list.append({rs->Text(QStringLiteral("ccode")), rs->Text(QStringLiteral("ccode_name"))});
    return list;
}

void KdSubjRef::take(const QString &code)
{
    m_result.cSubjCode = code;
}

KdItemRef::KdItemRef(QWidget *parent) : KdCodeRef(QStringLiteral("项目参照"), parent)
{
    setObjectName(QStringLiteral("KdItemRef"));
}

QList<QPair<QString, QString>> KdItemRef::rows() const
{
    QList<QPair<QString, QString>> list;
    // The start value names the item class; an empty class gives no rows.
    const QString itemClass = m_result.vStartValue.trimmed();
    if (!m_db || itemClass.isEmpty())
        return list;
    QString sql;
    // Class "ch", in any case, means the inventory list.
    if (itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0) {
        sql = QStringLiteral("SELECT cInvCode AS c, cInvName AS n FROM Inventory ORDER BY cInvCode");
    } else {
        // The class names its table: only a plain name that the account has.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
        // The table is fitemss followed by the class: class 01 reads fitemss01.
        const QString table = QStringLiteral("fitemss") + itemClass;
        // A class holding anything beside letters, digits and underscore, or one whose table the
        // account lacks, gives no rows.
        if (!plain.match(itemClass).hasMatch() || !m_db->TableExists(table))
            return list;
        sql = QStringLiteral("SELECT cItemCode AS c, cItemName AS n FROM %1 ORDER BY cItemCode")
                  .arg(KdDatabase::checkedName(table, {table}));
    }
    const KdRecordsetPtr rs = m_db->OpenRecordset(sql);
    // Both queries alias their columns c and n, so one loop reads either.
    for (; !rs->IsEOF(); rs->MoveNext())
        list.append({rs->Text(QStringLiteral("c")), rs->Text(QStringLiteral("n"))});
    return list;
}

void KdItemRef::take(const QString &code)
{
    m_result.cItemCode = code;
}
