#pragma once

#include <QWidget>

class QTextBrowser;
class QTreeWidget;

// "帮助": the side's help topics shipped with the program, a contents list
// beside the shown topic. A window's help opens at its own topic, found by
// the window's name or its HelpContextID. Esc closes it.
class frmHelp : public QWidget
{
    Q_OBJECT
public:
    explicit frmHelp(QWidget *parent = nullptr);

    // Shows the topic of a context id; the contents for 0 or an unknown id.
    void showTopic(int contextId);
    // Shows the topic of the window `widget` sits in.
    void showTopicFor(const QWidget *widget);
    int shownTopic() const;         // its context id; 0 for a topic without one
    QString shownTitle() const;

    // The title of the topic F1 opens in the window `widget` sits in: the
    // window's own topic, else its help context id's, else the contents.
    static QString topicOf(const QWidget *widget);
    static QString contentsTitle();

    // True when the side ("AP" or "AR") has topics.
    static bool hasTopics(const QString &side);
    // The context id a window asks for: HelpContextID of the widget or the
    // nearest of its parents that has one; 0 when none has.
    static int contextIdOf(const QWidget *widget);

private:
    void showIndex(int index);

    QTreeWidget *m_contents = nullptr;
    QTextBrowser *m_topic = nullptr;
    int m_index = 0;
};
