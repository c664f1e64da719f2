/*
 * Lists the items of one item class as a tickable list and gives back the codes the user ticked.
 * LoadItems resolves the class to a table and its columns through ItemTable and ItemCodeColumn. It
 * fills the list with "code  name" texts and keeps the bare codes in m_codes in the same order, so
 * SelectedCodes can map a ticked row back to its code.
 */
#include "platform/controls/xmcombos.h"

#include "kit/kderror.h"
#include "platform/controls/sellist.h"

#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

XmCombos::XmCombos(QWidget *parent)
    : QWidget(parent)
{
    m_caption = new QLabel(QStringLiteral("项目范围"), this);
    m_items = new CtlSelList(this);
    m_items->setObjectName(QStringLiteral("XmItems"));
    m_caption->setBuddy(m_items);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_caption);
    layout->addWidget(m_items);
}

QString XmCombos::ItemTable(const QString &itemClass)
{
    if (itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("inventory");
    // The class goes straight into the table name of the query, so only 1 to 20 letters, digits or
    // underscores pass: "01" gives "fitemss01", while "a b" or an empty class throws KdError.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,20}$"));
    if (!plain.match(itemClass).hasMatch())
        throw KdError(QStringLiteral("项目大类“%1”无效。").arg(itemClass));
    return QStringLiteral("fitemss") + itemClass;
}

QString XmCombos::ItemCodeColumn(const QString &itemClass)
{
    return itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0 ? QStringLiteral("cInvCode")
                                                                               : QStringLiteral("citemcode");
}

void XmCombos::LoadItems()
{
    // The list and m_codes are cleared together so that row i and code i stay paired; an empty
    // class or a closed database leaves both empty.
    m_items->Clear();
    m_codes.clear();
    if (m_itemClass.isEmpty() || !m_db.IsOpen())
        return;
    const bool inventory = m_itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0;
    const QString name = inventory ? QStringLiteral("cInvName") : QStringLiteral("citemname");
    const QString code = ItemCodeColumn(m_itemClass);
    for (KdReader r = m_db.Query(QStringLiteral("SELECT %1 AS c, %2 AS n FROM %3 ORDER BY %1")
                                     .arg(code, name, ItemTable(m_itemClass)));
         r.Next();) {
        // Appended in the same loop step as the list row, which is what lets SelectedCodes use
        // m_codes.value(i) for ticked row i.
        m_codes << r.Text(QStringLiteral("c"));
        m_items->AddSource(r.Text(QStringLiteral("c")) + QStringLiteral("  ") + r.Text(QStringLiteral("n")));
    }
}

QStringList XmCombos::SelectedCodes() const
{
    QStringList codes;
    for (int i = 0; i < m_items->count(); ++i) {
        if (m_items->item(i)->checkState() == Qt::Checked)
            codes << m_codes.value(i);
    }
    return codes;
}
