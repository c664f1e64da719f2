/*
 * Implements a four-function calculator on a display line, a running accumulator and one pending
 * operator. Buttons and keys both go through press(). Digits build the display text; an operator
 * or = folds the display into the accumulator through apply(), and show() writes the result back.
 * m_fresh marks that the display holds a result, so the next digit replaces it. m_error marks a
 * division by zero or a non-finite result, which the next key clears.
 */
#include "toolsui/frmcalculator.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The same cap limits both the digits typed and the significant digits show() prints.
constexpr int kDigits = 15;   // significant digits a double keeps

struct Key
{
    const char *text;
    const char *name;
    int row, col;
};

// Grid positions of the keys. "0" at row 4, column 0 spans two columns, and "=" at row 3, column 3
// spans two rows; both spans are set in the constructor.
constexpr Key kKeys[] = {
    {"C", "cmdClear", 0, 0}, {"<", "cmdBack", 0, 1}, {"/", "cmdDivide", 0, 2}, {"*", "cmdMultiply", 0, 3},
    {"7", "cmd7", 1, 0},     {"8", "cmd8", 1, 1},    {"9", "cmd9", 1, 2},      {"-", "cmdMinus", 1, 3},
    {"4", "cmd4", 2, 0},     {"5", "cmd5", 2, 1},    {"6", "cmd6", 2, 2},      {"+", "cmdPlus", 2, 3},
    {"1", "cmd1", 3, 0},     {"2", "cmd2", 3, 1},    {"3", "cmd3", 3, 2},      {"=", "cmdEquals", 3, 3},
    {"0", "cmd0", 4, 0},     {".", "cmdPoint", 4, 2},
};

} // namespace

frmCalculator::frmCalculator(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCalculator"));
    setWindowTitle(QStringLiteral("计算器"));

    m_display = new QLineEdit(QStringLiteral("0"), this);
    m_display->setObjectName(QStringLiteral("txtDisplay"));
    m_display->setReadOnly(true);
    m_display->setAlignment(Qt::AlignRight);
    m_display->setFocusPolicy(Qt::NoFocus);
    QFont big = m_display->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_display->setFont(big);

    auto *grid = new QGridLayout;
    for (const Key &key : kKeys) {
        auto *button = new QPushButton(QString::fromLatin1(key.text), this);
        button->setObjectName(QLatin1String(key.name));
        // Buttons never take focus, so keystrokes reach keyPressEvent rather than a focused
        // button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(48, 36);
        const QString text = QString::fromLatin1(key.text);
        connect(button, &QPushButton::clicked, this, [this, text] { press(text); });
        const int span = text == QLatin1String("0") ? 2 : 1;
        const int rows = text == QLatin1String("=") ? 2 : 1;
        grid->addWidget(button, key.row, key.col, rows, span);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_display);
    layout->addLayout(grid);
    // Fixed to the laid-out size, so the window cannot be resized.
    setFixedSize(sizeHint());
}

QString frmCalculator::display() const
{
    return m_display->text();
}

void frmCalculator::show(double value)
{
    if (!std::isfinite(value)) {
        m_display->setText(QStringLiteral("错误"));
        m_error = true;
        return;
    }
    // -0 compares equal to 0, and assigning 0 turns it into +0. For example, -5 * 0 shows "0"
    // rather than "-0".
    if (value == 0)
        value = 0;   // no "-0"
    // Uses 'g' with 15 significant digits, so very large or small results switch to exponent form;
    // for example, 1e20 shows as "1e+20".
    m_display->setText(QString::number(value, 'g', kDigits));
}

void frmCalculator::apply()
{
    // The operand is the display text read back as a double.
    const double operand = m_display->text().toDouble();
    if (m_pendingOp == QLatin1String("+"))
        m_accumulator += operand;
    else if (m_pendingOp == QLatin1String("-"))
        m_accumulator -= operand;
    else if (m_pendingOp == QLatin1String("*"))
        m_accumulator *= operand;
    else if (m_pendingOp == QLatin1String("/"))
        m_accumulator = operand == 0 ? NAN : m_accumulator / operand;
    else
        m_accumulator = operand;
    show(m_accumulator);
}

void frmCalculator::press(const QString &key)
{
    // After an error, any key first resets everything and is then handled normally (except C
    // itself). For example, 1 / 0 = shows the error; pressing 5 then shows "5".
    if (key == QLatin1String("C") || m_error) {
        m_accumulator = 0;
        m_pendingOp.clear();
        m_fresh = true;
        m_error = false;
        m_display->setText(QStringLiteral("0"));
        if (key == QLatin1String("C"))
            return;
    }
    const QChar c = key.size() == 1 ? key.at(0) : QChar();
    if (c.isDigit() || c == QLatin1Char('.')) {
        // A fresh number starts from "0", so a first "." gives "0." and a first digit replaces the
        // lone 0.
        QString text = m_fresh ? QStringLiteral("0") : m_display->text();
        if (c == QLatin1Char('.')) {
            if (!text.contains(QLatin1Char('.')))
                text += c;
        } else if (text.count(QRegularExpression(QStringLiteral("\\d"))) < kDigits) {
            text = text == QLatin1String("0") ? QString(c) : text + c;
        }
        m_display->setText(text);
        m_fresh = false;
    } else if (key == QLatin1String("<")) {
        // Back does nothing on a result, only on a number being typed.
        if (m_fresh)
            return;
        QString text = m_display->text().chopped(1);
        // Chopping the last digit of "7" or "-7" leaves "0" rather than an empty display or a lone
        // minus sign.
        m_display->setText(text.isEmpty() || text == QLatin1String("-") ? QStringLiteral("0") : text);
    } else if (QStringLiteral("+-*/").contains(c) && !c.isNull()) {
        // A second operator in a row only replaces the pending one; for example, 2 + * 3 = gives
        // 6. With no pending operator, the display is folded in even when fresh, so an operator
        // right after = continues from the result.
        if (!m_fresh || m_pendingOp.isEmpty())
            apply();
        m_pendingOp = key;
        m_fresh = true;
    } else if (key == QLatin1String("=")) {
        // = applies the pending operator once and then clears it. Pressing = again only reloads
        // the display into the accumulator, so 2 + 3 = = stays 5.
        apply();
        m_pendingOp.clear();
        m_fresh = true;
    }
}

void frmCalculator::keyPressEvent(QKeyEvent *event)
{
    // Copy is checked first, so Ctrl+C copies the display instead of reaching the character test
    // below.
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(m_display->text());
        return;
    }
    // Return, Enter and = run "="; Backspace runs "<"; Delete runs "C".
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Equal:
        press(QStringLiteral("="));
        return;
    case Qt::Key_Backspace:
        press(QStringLiteral("<"));
        return;
    case Qt::Key_Delete:
        press(QStringLiteral("C"));
        return;
    default:
        break;
    }
    const QString text = event->text();
    // Only single typed characters from the key set reach press(). Anything else, Esc included,
    // goes to QDialog, which rejects and closes the dialog on Esc.
    if (text.size() == 1 && QStringLiteral("0123456789.+-*/").contains(text)) {
        press(text);
        return;
    }
    QDialog::keyPressEvent(event);
}
