/*
 * Loads and confirms the bad-debt provision's parameters for the method stored in the account
 * options. Load reads that method fresh, snapshots the whole Ar_BadPara table into rows and fills
 * the page's texts from the first row of that method. Confirm checks the typed values in a fixed
 * order and only then opens one transaction. Inside it, it locks the method's option row and the
 * parameter rows, checks the read-only reason and both snapshots again, and then either inserts
 * the first row or updates only the columns the user changed. Its result then replaces the
 * caller's BadDebtParams, which becomes the snapshot for the next confirmation.
 */
#include "settings/baddebtparams.h"

#include "common/enginecontext.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "documents/documentlookups.h"
#include "kit/kddatabase.h"
#include "kit/money.h"
#include "settings/accoptions.h"
#include "settings/subjectsettings.h"

namespace {

const QString kProvided = QStringLiteral("本年度已计提过坏账,您将不能修改参数");
const QString kParameters = QStringLiteral("坏账准备参数");
const QString kOccurred = QStringLiteral("本年度已发生过坏账,您将不能修改参数");

// Turns a stored fraction into the percent the page shows. Below 1 percent it keeps three
// decimals, so 0.005 shows "0.500". From 1 percent up, 'g' with 12 significant digits drops
// trailing zeros and floating noise, so 0.05 shows "5".
QString rateText(double fraction)
{
    const double percent = fraction * 100;
    if (percent < 1)
        return QString::number(percent, 'f', 3);
    return QString::number(percent, 'g', 12);
}

// The typed text as a number; false when it is none.
bool numberOf(const QString &text, double *value)
{
    bool ok = false;
    *value = QString(text).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
    return ok;
}

} // namespace

namespace BadDebt {

// Methods 1 and 2 carry a rate; method 3 carries bands instead, which are kept in the interval
// table.
bool ShowsRate(int method)
{
    return method == 1 || method == 2;
}

bool ShowsBands(int method)
{
    return method == 3;
}

QString ReadOnlyReason(const EngineContext &ctx, int method)
{
    // A row of this method with a provision date yields the provision reason first; failing that,
    // any Ap_Detail row of process style 9G or 9H yields the bad-debt reason.
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT dJtDate FROM Ar_BadPara WHERE iJtStyle = ? AND dJtDate IS NOT NULL LIMIT 1"), {method});
    if (!rs->IsEmpty())
        return kProvided;
    if (ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cProcStyle IN ('9G', '9H') LIMIT 1")).isValid())
        return kOccurred;
    return {};
}

BadDebtParams Load(const EngineContext &ctx)
{
    BadDebtParams p;
    // Read before the values shown: a change between the two is refused at
    // the confirmation rather than written over. The method as stored now:
    // a manager may have changed it since this session logged in.
    p.options = ShownOptions::read(ctx);
    // The whole table is snapshotted, every method in a fixed order, so Confirm notices a change
    // to any row, not only this method's.
    p.rows.read(ctx.db, QStringLiteral("SELECT iJtStyle, nJtRate, nQcYe, cHzCode, cDyCode, iRemainAmount, cProcStyle,"
                                       " dJtDate FROM Ar_BadPara ORDER BY iJtStyle, cCancelNo"));
    p.method = p.options.options.iBadAccDeal;
    // A method outside 1..3 leaves stored false and every text empty; Confirm then answers with
    // its question instead of saving.
    if (p.method < 1 || p.method > 3)
        return p;
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT nJtRate, nQcYe, cHzCode, cDyCode FROM Ar_BadPara WHERE iJtStyle = ? LIMIT 1"), {p.method});
    // With no row of this method, stored stays false, which later makes Confirm write every
    // column.
    if (rs->IsEmpty())
        return p;
    p.stored = true;
    p.readOnlyReason = ReadOnlyReason(ctx, p.method);
    if (ShowsRate(p.method) && !rs->Value(QStringLiteral("nJtRate")).isNull())
        p.rate = rateText(rs->Double(QStringLiteral("nJtRate")));
    p.opening = rs->Amount(QStringLiteral("nQcYe")).toString(2);
    p.provisionCode = rs->Text(QStringLiteral("cHzCode")).trimmed();
    p.counterCode = rs->Text(QStringLiteral("cDyCode")).trimmed();
    return p;
}

QString CheckSubjectField(const EngineContext &ctx, const QString &text, QString *code)
{
    const QString typed = text.trimmed();
    code->clear();
    if (typed.isEmpty())
        return {};
    *code = SubjectCodeOf(ctx, typed);
    if (code->isEmpty())
        return QStringLiteral("科目") + typed + QStringLiteral("不存在");
    // A code that resolves but is not a last-level subject is cleared, so the caller never keeps a
    // code it was refused.
    if (!GetKmObj(ctx, *code).bEnd) {
        code->clear();
        return QStringLiteral("本科目应为末级科目");
    }
    return {};
}

BadDebtVerdict Confirm(EngineContext &ctx, const BadDebtInput &input, BadDebtParams &shown)
{
    BadDebtVerdict v;
    const auto refuse = [&v](const QString &message, BadDebtVerdict::Field field = BadDebtVerdict::None) {
        v.message = message;
        v.field = field;
        return v;
    };
    // The method is the one Load read, not a new read; the option-row check inside the transaction
    // refuses if it has changed since.
    const int method = shown.method;
    double rate = 0;
    if (ShowsRate(method)) {
        if (input.rate.trimmed().isEmpty())
            return refuse(QStringLiteral("请您输入提取比率"), BadDebtVerdict::Rate);
        if (!numberOf(input.rate, &rate) || rate <= 0)
            return refuse(QStringLiteral("计提比率应大于0"), BadDebtVerdict::Rate);
    }
    if (input.opening.trimmed().isEmpty())
        return refuse(QStringLiteral("请您输入期初余额"), BadDebtVerdict::Opening);
    bool ok = false;
    const Money opening = Money::fromString(QString(input.opening).remove(QLatin1Char(',')).trimmed(), &ok);
    if (!ok)
        return refuse(QStringLiteral("期初余额不合法，请重新输入。"), BadDebtVerdict::Opening);
    QString codes[2];
    const QString texts[2] = {input.provisionCode, input.counterCode};
    const BadDebtVerdict::Field fields[2] = {BadDebtVerdict::ProvisionSubject, BadDebtVerdict::CounterSubject};
    // An empty subject field is skipped and leaves its code empty, which is stored as NULL below.
    for (int i = 0; i < 2; ++i) {
        if (texts[i].trimmed().isEmpty())
            continue;
        if (const QString refusal = CheckUncontrolledSubject(ctx, texts[i], &codes[i]); !refusal.isEmpty())
            return refuse(refusal, fields[i]);
    }
    // bands counts the open row too, so 1 means no closed interval has been set yet.
    if (method == 3 && input.bands <= 1)
        return refuse(QStringLiteral("请您先进行账龄区间设置"));
    if (method < 1 || method > 3) {
        v.question = true;
        return refuse(QStringLiteral("账套参数设置了吗"));
    }

    // Every refusal up to the commit returns without calling commit().
    KdTransaction trans(ctx.db);
    // The method's option row is taken before the parameters' rows, for
    // update: two first saves find no parameters row to take, and the
    // second must see the first's.
    if (shown.options.changedSince(ctx, {ShownOptionNames::badDebtMethod}, KdRowLock::Update))
        return refuse(ShownRows::changedText(AccOptionCaption::BadAccDeal));
    // Read again inside the write: another station may have provided meanwhile.
    if (const QString reason = ReadOnlyReason(ctx, method); !reason.isEmpty())
        return refuse(reason);
    // A no-op update takes every parameter row for writing before the snapshot is compared.
    ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET iJtStyle = iJtStyle"));
    if (!shown.rows.changedSince(ctx.db).isEmpty())
        return refuse(ShownRows::changedText(kParameters));
    const QVariant hz = codes[0].isEmpty() ? QVariant() : QVariant(codes[0]);
    const QVariant dy = codes[1].isEmpty() ? QVariant() : QVariant(codes[1]);
    const QVariant existing = ctx.db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ar_BadPara"));
    // Only an empty table gets an insert, with the remaining amount equal to the opening balance
    // and the rate stored as a fraction, so 0.5 typed stores 0.005.
    if (existing.toInt() == 0) {
        ctx.db.Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nJtRate, nQcYe, cHzCode, cDyCode, iRemainAmount,"
                                      " cProcStyle, cCancelNo) VALUES (?, ?, ?, ?, ?, ?, '9F', ?)"),
                       {method, ShowsRate(method) ? QVariant(rate * 0.01) : QVariant(), QVariant::fromValue(opening), hz,
                        dy, QVariant::fromValue(opening), GetCancelNo(ctx, QStringLiteral("HZ"))});
    } else {
        // The first row is the one kept; the rate stays as it was for the
        // aging method. The row of this method, as shown, keeps every value
        // the user left as it was.
        double shownRate = 0;
        // kept holds only when Load found a row of this very method; otherwise changed() is true
        // for every column and each one is written.
        const bool kept = shown.stored && shown.method == method;
        const auto changed = [kept](bool asShown) { return !kept || !asShown; };
        // The update has no WHERE, so every row of the table gets the method and process style 9F.
        QStringList sets{QStringLiteral("iJtStyle = ?"), QStringLiteral("cProcStyle = '9F'")};
        QVariantList params{method};
        if (changed(Money::fromString(shown.opening) == opening)) {
            sets << QStringLiteral("nQcYe = ?") << QStringLiteral("iRemainAmount = ?");
            params << QVariant::fromValue(opening) << QVariant::fromValue(opening);
        }
        if (changed(shown.provisionCode == codes[0])) {
            sets << QStringLiteral("cHzCode = ?");
            params << hz;
        }
        if (changed(shown.counterCode == codes[1])) {
            sets << QStringLiteral("cDyCode = ?");
            params << dy;
        }
        // The rate is compared as a number, so "0.500" shown and "0.5" typed count as unchanged
        // and are not rewritten.
        if (ShowsRate(method) && changed(numberOf(shown.rate, &shownRate) && shownRate == rate)) {
            sets << QStringLiteral("nJtRate = ?");
            params << rate * 0.01;
        }
        ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET %1").arg(sets.join(QStringLiteral(", "))), params);
    }
    // The page's next confirmation compares with what it wrote.
    BadDebtParams written = Load(ctx);
    trans.commit();
    shown = std::move(written);
    v.saved = true;
    v.message = QStringLiteral("储存完毕");
    return v;
}

} // namespace BadDebt
