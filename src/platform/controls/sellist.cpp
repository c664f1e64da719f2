/*
 * A list of entries that each carry a tick box, added unticked; the selection is the ticked
 * entries in list order, worked out afresh from the list on every call. Space ticks or unticks the
 * current entry.
 */
#include "platform/controls/sellist.h"

#include <QKeyEvent>

CtlSelList::CtlSelList(QWidget *parent)
    : QListWidget(parent)
{
    // Ticks are independent of selection: single selection only keeps one current row for Space to
    // act on.
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void CtlSelList::Clear()
{
    clear();
}

void CtlSelList::AddSource(const QString &text)
{
    auto *entry = new QListWidgetItem(text, this);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
}

QStringList CtlSelList::SelItems() const
{
    QStringList selected;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->checkState() == Qt::Checked)
            selected << item(i)->text();
    }
    return selected;
}

int CtlSelList::SelCount() const
{
    // Each count or lookup rebuilds the whole ticked list.
    return int(SelItems().size());
}

QString CtlSelList::SelItem(int index) const
{
    return SelItems().value(index);
}

void CtlSelList::keyPressEvent(QKeyEvent *event)
{
    // Space ticks or unticks the current entry, as a click on its box.
    if (event->key() == Qt::Key_Space && currentItem()) {
        QListWidgetItem *entry = currentItem();
        entry->setCheckState(entry->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return;
    }
    QListWidget::keyPressEvent(event);
}
