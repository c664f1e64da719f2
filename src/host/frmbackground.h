#pragma once

#include <QWidget>
#include <functional>

class QFrame;
class QLabel;

// "桌面": the module's functions as a column of entries over a picture
// behind the other windows. An entry runs its main-window command, or
// slides open a panel of second-level entries; every command runs as a
// menu call does, after the session is refreshed.
//
// Keys: Up and Down move over the entries, Enter or Space runs the one
// under the cursor, Right goes into an open panel and Left or Esc back.
class frmBackground : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FirstCount = 13;   // entries 9 to 12 have no action and stay hidden
    static constexpr int SecondCount = 15;

    explicit frmBackground(QWidget *parent = nullptr);

    // Runs a main-window command by its entry name; by default refreshes the
    // session and runs the main window's entry.
    std::function<void(const QString &command)> runCommand;

    void clickFirst(int index);
    void clickSecond(int index);
    // Moves the mouse cursor's stand-in: the hovered entry (-1 none) and the
    // hovered panel item (-1 none).
    void hoverFirst(int index);
    void hoverSecond(int index);

    // Shows or hides the first-level entries named in `sIndexes` ("", "3",
    // or numbers each followed by "|") and lays the column out again.
    void SetFirstFunction(const QString &sIndexes, bool bEnabled);

    int selectedEntry() const { return m_selected; }
    bool panelOpen() const { return m_panelOpen; }
    int shownGroup() const { return m_group; }
    // The captions of the open panel's items, without their "· ".
    QStringList panelItems() const;
    // The items of a group on the session's side, tab-separated in the
    // order of their commands.
    static QStringList groupItems(int group, bool receivables);
    static QStringList groupCommands(int group, bool receivables);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void loadPictures();
    void layoutColumn();
    void fillPanel();
    void openPanel();
    void closePanel();
    void paintFirst(int index, const QColor &color, bool underline);
    void paintSecond(int index, const QColor &color);
    bool itemDisabled(int index) const;
    bool hasGroup(int index) const;
    QList<int> shownEntries() const;
    void run(const QString &command);

    QLabel *m_background = nullptr;
    QLabel *imgDesktopTop = nullptr;
    QLabel *imgCtlMain = nullptr;
    QLabel *lblFirstFunction[FirstCount] = {};
    QLabel *imgButton[FirstCount] = {};
    QLabel *imgArrow[FirstCount] = {};
    QWidget *picCtlRight = nullptr;
    QLabel *imgCtlRight = nullptr;
    QLabel *lblSecondFunction2[SecondCount] = {};
    QFrame *linRight[SecondCount] = {};
    bool m_shown[FirstCount] = {};

    int m_hover = -1;
    int m_selected = -1;
    bool m_panelOpen = false;
    int m_group = -1;
    int m_hoverItem = -1;
    int m_itemCount = 0;
};
