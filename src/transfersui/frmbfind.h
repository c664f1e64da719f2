#pragma once

// The bad-debt query: where the provision stands (frmBfind) and each
// occurrence and recovery (frmBdetail). Both only read.

#include "commonui/toolbuttons.h"

#include <QWidget>
#include <span>

class QToolBar;
class SuperGrid;

// A title band over a read-only grid, with the toolbar and printing both
// windows share.
class BadDebtReport : public QWidget
{
    Q_OBJECT
public:
    ~BadDebtReport() override;

public slots:
    void PrnSet(int prntype);
    void TBReDraw();
    void Toolbar1_ButtonClick(const QString &key);

protected:
    BadDebtReport(const QString &name, const QString &title, int table, std::span<const ToolButtonDef> buttons,
                  QWidget *parent);
    virtual void refresh() = 0;
    virtual void act(const QString &) {}
    virtual QList<int> amountColumns() const = 0;
    void closeEvent(QCloseEvent *event) override;

    QToolBar *Toolbar1 = nullptr;
    SuperGrid *SuperGrid1 = nullptr;

private:
    QString m_title;
    int m_table;
    std::span<const ToolButtonDef> m_buttons;
    bool m_marginsSaved = false;
};

class frmBfind : public BadDebtReport
{
    Q_OBJECT
public:
    explicit frmBfind(QWidget *parent = nullptr);

protected:
    void refresh() override;
    void act(const QString &key) override;
    QList<int> amountColumns() const override { return {0, 1, 2, 3, 4}; }
    void closeEvent(QCloseEvent *event) override;

private:
    void openDetail();
};

class frmBdetail : public BadDebtReport
{
    Q_OBJECT
public:
    explicit frmBdetail(QWidget *parent = nullptr);

protected:
    void refresh() override;
    QList<int> amountColumns() const override { return {3, 4}; }
};
