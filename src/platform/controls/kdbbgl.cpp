/*
 * Shows reports as a two-column tree: class items at the top level, each report a child that
 * carries its id and class in item data roles. Refresh rebuilds the whole tree from ReportStore
 * while signals are blocked, restores the earlier selection and emits SelChange once. The query
 * methods all read the current item's roles. Enter and double clicks reach OpenReport only on
 * report items.
 */
#include "platform/controls/kdbbgl.h"

#include "platform/controls/reportstore.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Kept in column 0 of each item. Class items carry KindRole and ClassRole, and report items also
// carry IdRole, so CurClassID works whichever kind of item is current.
enum Role { KindRole = Qt::UserRole, IdRole, ClassRole };

// New reports go into this class, which is listed even while empty.
constexpr int kCustomClass = 1;

// Catches Return and Enter before the tree's own handling when onEnter is set; other keys, or
// these two with no handler, go to QTreeWidget.
class ReportTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter) {
            onEnter();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }
};

} // namespace

KDBBgl::KDBBgl(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KDzbgl1"));
    auto *tree = new ReportTree(this);
    m_tree = tree;
    m_tree->setObjectName(QStringLiteral("tvReports"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("账表"), QStringLiteral("编号")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setRootIsDecorated(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    setFocusProxy(m_tree);

    // Enter on a class item folds or unfolds it instead.
    tree->onEnter = [this] {
        if (NodeType() == ReportNode)
            emit OpenReport();
        else if (QTreeWidgetItem *item = m_tree->currentItem())
            item->setExpanded(!item->isExpanded());
    };
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &KDBBgl::SelChange);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (NodeType() == ReportNode)
            emit OpenReport();
    });
}

QString KDBBgl::className(int classId)
{
    return classId == kCustomClass ? QStringLiteral("自定义账表") : QStringLiteral("账表分类%1").arg(classId);
}

// Looks up the class item by ClassRole and appends a new one when none is found. Classes therefore
// appear in the order their first report arrives, after the custom class that Refresh creates
// first.
QTreeWidgetItem *KDBBgl::classItem(int classId)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (item->data(0, ClassRole).toInt() == classId)
            return item;
    }
    auto *item = new QTreeWidgetItem(m_tree, {className(classId)});
    item->setData(0, KindRole, ClassNode);
    item->setData(0, ClassRole, classId);
    return item;
}

void KDBBgl::Refresh()
{
    const int selectedClass = CurClassID();
    // Read before clear, which deletes every item.
    const int selectedReport = NodeType() == ReportNode ? ReportID().toInt() : -1;
    // Keeps clear and the reselection from firing SelChange at each step; one SelChange is emitted
    // at the end.
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();
    classItem(kCustomClass);
    if (Database.IsOpen()) {
        for (const ReportStore::Entry &entry : ReportStore::list(Database, SysFlag)) {
            auto *item = new QTreeWidgetItem(classItem(entry.classId), {entry.name, QString::number(entry.id)});
            item->setData(0, KindRole, ReportNode);
            item->setData(0, IdRole, entry.id);
            item->setData(0, ClassRole, entry.classId);
        }
    }
    m_tree->expandAll();
    // Falls back from the earlier report to its class, then to the custom class: a deleted report
    // leaves its class selected.
    if (!select(selectedClass, selectedReport) && !select(selectedClass))
        select(kCustomClass);
    emit SelChange();
}

bool KDBBgl::select(int classId, int reportId)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = m_tree->topLevelItem(i);
        if (group->data(0, ClassRole).toInt() != classId)
            continue;
        // A negative id selects the class item itself; otherwise only that class's children are
        // searched.
        if (reportId < 0) {
            m_tree->setCurrentItem(group);
            return true;
        }
        for (int j = 0; j < group->childCount(); ++j) {
            if (group->child(j)->data(0, IdRole).toInt() == reportId) {
                m_tree->setCurrentItem(group->child(j));
                return true;
            }
        }
    }
    return false;
}

int KDBBgl::NodeType() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(0, KindRole).toInt() : NoNode;
}

QString KDBBgl::ReportID() const
{
    return NodeType() == ReportNode ? QString::number(m_tree->currentItem()->data(0, IdRole).toInt()) : QString();
}

QString KDBBgl::ReportName() const
{
    return NodeType() == ReportNode ? m_tree->currentItem()->text(0) : QString();
}

QString KDBBgl::CurClass() const
{
    return NodeType() == ClassNode ? m_tree->currentItem()->text(0) : QString();
}

int KDBBgl::CurClassID() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(0, ClassRole).toInt() : 0;
}
