#pragma once

#include <QWidget>

class QTextBrowser;
class QTreeWidget;

// "帮助": the side's help topics shipped with the program, a contents list
// beside the shown topic. A window's help opens at its HelpContextID.
class frmHelp : public QWidget
{
    Q_OBJECT
public:
    explicit frmHelp(QWidget *parent = nullptr);

    // Shows the topic of a context id; the contents for 0 or an unknown id.
    void showTopic(int contextId);
    int shownTopic() const { return m_shown; }

    // True when the side ("AP" or "AR") has topics.
    static bool hasTopics(const QString &side);
    // The context id a window asks for: HelpContextID of the widget or the
    // nearest of its parents that has one; 0 when none has.
    static int contextIdOf(const QWidget *widget);

private:
    QTreeWidget *m_contents = nullptr;
    QTextBrowser *m_topic = nullptr;
    int m_shown = 0;
};
