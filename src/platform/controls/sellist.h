#pragma once

#include <QListWidget>

// The selection list of the suite (SelList): entries offered as sources,
// each ticked or not; the ticked ones are the selection, in list order.
class CtlSelList : public QListWidget
{
    Q_OBJECT
public:
    explicit CtlSelList(QWidget *parent = nullptr);

    void Clear();
    void AddSource(const QString &text);
    int SelCount() const;
    // The selected entry `index` (0-based among the selected); "" outside.
    QString SelItem(int index) const;
    QStringList SelItems() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
