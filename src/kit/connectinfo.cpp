/*
 * Parses connect strings into a map of lower-cased keys, checks the engine and its required
 * fields, and writes them back in canonical form. Known keys come first, in a fixed order; other
 * keys follow, and values are braced where needed. Errors are kept in m_error, never thrown, so
 * callers check isValid. accountConnectString derives an account connection from a system one by
 * setting Schema or Database.
 */
#include "kit/connectinfo.h"

#include <QDir>
#include <QFileInfo>

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Canonical spelling and order of the keys we know.
const QStringList &knownKeys()
{
    static const QStringList keys = {
        QStringLiteral("Driver"), QStringLiteral("Host"),     QStringLiteral("Port"),
        QStringLiteral("User"),   QStringLiteral("Password"), QStringLiteral("Database"),
        QStringLiteral("Schema"), QStringLiteral("System"),   QStringLiteral("ConnectTimeout"),
        QStringLiteral("StatementTimeout"), QStringLiteral("IdleInTransactionTimeout"),
        QStringLiteral("ApplicationName"),
    };
    return keys;
}

QString canonicalKey(const QString &lowerKey)
{
    for (const QString &key : knownKeys())
        if (key.compare(lowerKey, Qt::CaseInsensitive) == 0)
            return key;
    // An unknown key only gets its first letter upper-cased: "foo" becomes "Foo".
    return lowerKey.isEmpty() ? lowerKey : lowerKey.front().toUpper() + lowerKey.mid(1);
}

bool parseEngine(const QString &driver, SqlEngine *engine)
{
    const QString d = driver.trimmed().toLower();
    // A missing or empty Driver means SQLite.
    if (d.isEmpty() || d == QLatin1String("sqlite") || d == QLatin1String("qsqlite")) {
        *engine = SqlEngine::SQLite;
        return true;
    }
    if (d == QLatin1String("postgresql") || d == QLatin1String("postgres") || d == QLatin1String("qpsql")) {
        *engine = SqlEngine::PostgreSQL;
        return true;
    }
    return false;
}

// A value that would not survive the plain form (a ';' or '}' in it, a '{'
// or blank at either end) is written in braces, a '}' in it doubled, as
// "Password={a;b}}c}".
QString quoted(const QString &value)
{
    // A value with a leading or trailing blank is braced as well: " x" becomes "{ x}".
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('}'))
        && !value.startsWith(QLatin1Char('{')) && value == value.trimmed();
    if (plain)
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QStringLiteral("}}")) + QLatin1Char('}');
}

// The braced value that opens at `open`; `end` gets the index past its
// closing brace. False when it is not closed.
bool bracedValue(const QString &text, qsizetype open, QString *value, qsizetype *end)
{
    value->clear();
    // Inside the braces "}}" reads as one '}', and the first single '}' closes the value.
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('}')) {
            value->append(text.at(i));
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('}')) {
            value->append(QLatin1Char('}'));
            ++i;
        } else {
            *end = i + 1;
            return true;
        }
    }
    return false;
}

// Splits "k=v;k={v;w}" into pairs; false for an unclosed brace or a part
// that is not "key=value".
bool splitPairs(const QString &text, QList<QPair<QString, QString>> *pairs)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // No '=' before the next ';' means this part has no key/value pair.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // a part without '=': only blanks are allowed
            const QString part = text.mid(i, semi < 0 ? n - i : semi - i);
            // "a=1;;b=2" skips the empty part; "junk;a=1" fails.
            if (!part.trimmed().isEmpty())
                return false;
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        // An empty key is accepted here and rejected later by parse.
        const QString key = text.mid(i, eq - i).trimmed();
        qsizetype v = eq + 1;
        // Blanks after '=' are skipped so that "k= {v}" is still read as braced.
        while (v < n && text.at(v).isSpace())
            ++v;
        QString value;
        if (v < n && text.at(v) == QLatin1Char('{')) {
            qsizetype end = 0;
            if (!bracedValue(text, v, &value, &end))
                return false;
            // only blanks may follow the closing brace
            const qsizetype next = text.indexOf(QLatin1Char(';'), end);
            // "k={v} x" fails: only blanks may stand between the brace and the ';'.
            if (!text.mid(end, (next < 0 ? n : next) - end).trimmed().isEmpty())
                return false;
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = text.indexOf(QLatin1Char(';'), v);
            // Plain values are trimmed, while braced ones keep their blanks.
            value = text.mid(v, (next < 0 ? n : next) - v).trimmed();
            i = next < 0 ? n : next + 1;
        }
        pairs->append({key, value});
    }
    return true;
}

} // namespace

ConnectInfo ConnectInfo::parse(const QString &connectString)
{
    ConnectInfo info;
    QList<QPair<QString, QString>> pairs;
    if (!splitPairs(connectString, &pairs)) {
        info.m_error = QStringLiteral("连接串格式错误");
        return info;
    }
    for (const auto &[key, value] : std::as_const(pairs)) {
        if (key.isEmpty()) {
            info.m_error = QStringLiteral("连接串格式错误：缺少参数名");
            return info;
        }
        // A repeated key, in any case, keeps its last value.
        info.m_values.insert(key.toLower(), value);
    }
    // An invalid result is still returned; its error tells why.
    info.validate();
    return info;
}

void ConnectInfo::validate()
{
    m_error.clear();
    // On an unknown driver m_engine keeps its previous value.
    if (!parseEngine(value(QStringLiteral("Driver")), &m_engine)) {
        m_error = QStringLiteral("不支持的数据库类型：%1").arg(value(QStringLiteral("Driver")));
        return;
    }
    if (m_engine == SqlEngine::PostgreSQL) {
        if (value(QStringLiteral("Database")).isEmpty())
            m_error = QStringLiteral("连接串缺少数据库名（Database）");
        const QString schema = value(QStringLiteral("Schema"));
        // When both checks fail, the schema message overwrites the database one.
        if (!schema.isEmpty() && !isPlainName(schema))
            m_error = QStringLiteral("账套名不合法：%1").arg(schema);
    }
}

bool ConnectInfo::isPlainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QString ConnectInfo::value(const QString &key) const
{
    return m_values.value(key.toLower());
}

void ConnectInfo::setValue(const QString &key, const QString &value)
{
    const QString k = key.toLower();
    // An empty value removes the key, so it is left out of the rebuilt string.
    if (value.isEmpty())
        m_values.remove(k);
    else
        m_values.insert(k, value);
    // Revalidating keeps m_error and m_engine in step with the changed values.
    validate();
}

QString ConnectInfo::accountName() const
{
    if (m_engine == SqlEngine::PostgreSQL)
        return value(QStringLiteral("Schema"));
    const QString file = value(QStringLiteral("Database"));
    if (file.isEmpty() || file == QLatin1String(":memory:"))
        return {};
    // "/data/acc.2026.db" gives "acc.2026".
    return QFileInfo(file).completeBaseName();
}

namespace {

QString build(const QMap<QString, QString> &values, SqlEngine engine, bool withPassword)
{
    QStringList parts;
    // Driver is always rewritten from the engine, whatever spelling was parsed.
    parts << QStringLiteral("Driver=%1").arg(engine == SqlEngine::PostgreSQL ? QStringLiteral("PostgreSQL")
                                                                             : QStringLiteral("SQLite"));
    auto add = [&](const QString &lowerKey, const QString &value) {
        if (lowerKey == QLatin1String("driver") || value.isEmpty())
            return;
        if (!withPassword && lowerKey == QLatin1String("password"))
            return;
        parts << canonicalKey(lowerKey) + QLatin1Char('=') + quoted(value);
    };
    for (const QString &key : knownKeys())
        add(key.toLower(), values.value(key.toLower()));
    // Unknown keys follow the known ones, in QMap's sorted order of their lower-case keys.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!knownKeys().contains(it.key(), Qt::CaseInsensitive))
            add(it.key(), it.value());
    return parts.join(QLatin1Char(';'));
}

} // namespace

QString ConnectInfo::toString() const
{
    return build(m_values, m_engine, true);
}

QString ConnectInfo::toDisplayString() const
{
    return build(m_values, m_engine, false);
}

QString ConnectInfo::accountConnectString(const QString &systemConnectString, const QString &database)
{
    ConnectInfo info = ConnectInfo::parse(systemConnectString);
    if (info.engine() == SqlEngine::PostgreSQL) {
        info.setValue(QStringLiteral("Schema"), database);
    } else {
        const QString folder = QFileInfo(info.value(QStringLiteral("System"))).absolutePath();
        // With System=/srv/sys.db, the database "acc.db" becomes "/srv/acc.db"; an absolute path
        // is kept.
        info.setValue(QStringLiteral("Database"),
                      QDir::isRelativePath(database) ? QDir(folder).filePath(database) : database);
    }
    // The result includes the password, because it is meant for connecting.
    return info.toString();
}
