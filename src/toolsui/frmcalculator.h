#pragma once

#include <QDialog>

class QLineEdit;

// "计算器": a desk calculator worked by its buttons or the keyboard (digits,
// the point, + - * /, Enter or = for the result, Backspace, Esc clears,
// Ctrl+C copies the result).
class frmCalculator : public QDialog
{
    Q_OBJECT
public:
    explicit frmCalculator(QWidget *parent = nullptr);

    // Runs one key of the calculator: "0".."9", ".", "+", "-", "*", "/",
    // "=", "C" (clear), "<" (back).
    void press(const QString &key);
    QString display() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();
    void show(double value);

    QLineEdit *m_display = nullptr;
    double m_accumulator = 0;
    QString m_pendingOp;
    bool m_fresh = true;      // the next digit starts a new number
    bool m_error = false;
};
