#pragma once

#include "kit/kddatabase.h"

#include <QWidget>

class CtlSelList;
class QLabel;

// The item range control of the suite (XmCboNew): the items of one item
// class, of which the user ticks those to keep. The class "ch" stands for
// the inventories used as items. The chosen codes are handed on as values.
class XmCombos : public QWidget
{
    Q_OBJECT
public:
    explicit XmCombos(QWidget *parent = nullptr);

    void setDatabase(const KdDatabase &db) { m_db = db; }
    void setItemClass(const QString &itemClass) { m_itemClass = itemClass; }
    QString ItemClass() const { return m_itemClass; }
    // Lists the items of the class, none ticked.
    void LoadItems();
    // Takes over what the user ticked (kept for the callers that ask first).
    void Update() {}
    // The codes ticked, in item order; none when nothing is ticked.
    QStringList SelectedCodes() const;
    // The item table of the class and its code column.
    static QString ItemTable(const QString &itemClass);
    static QString ItemCodeColumn(const QString &itemClass);

private:
    KdDatabase m_db;
    QString m_itemClass;
    QLabel *m_caption = nullptr;
    CtlSelList *m_items = nullptr;
    QStringList m_codes;
};
