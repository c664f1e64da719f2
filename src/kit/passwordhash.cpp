/*
 * Hashes and checks passwords in libsodium's argon2id text form at its interactive limits. Each
 * entry point first makes sure the library is initialised, and holds the password's UTF-8 bytes in
 * a holder that zeroes them when it goes out of scope. burnTime spends one hash's time and
 * discards the result, and wipe zeroes a QString's characters before emptying it.
 */
#include "kit/passwordhash.h"

#include "kit/kderror.h"

#include <QByteArray>
#include <sodium.h>

namespace {

void ensureSodium()
{
    // Evaluated once per process: a failed start is remembered, so every later call throws as
    // well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw KdError(QStringLiteral("密码库初始化失败。"));
}

// The UTF-8 bytes of a password, wiped when the holder goes.
class SecretBytes
{
public:
    explicit SecretBytes(const QString &text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    const char *data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace

namespace PasswordHash {

QString hash(const QString &password)
{
    ensureSodium();
    const SecretBytes secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw KdError(QStringLiteral("口令加密失败：内存不足。"));
    return QString::fromLatin1(out);
}

bool verify(const QString &storedHash, const QString &password)
{
    ensureSodium();
    const QByteArray stored = storedHash.toLatin1();
    // An empty text, or one too long to fit the library's buffer with its closing zero, cannot be
    // a hash and is refused without hashing.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    const SecretBytes secret(password);
    return crypto_pwhash_str_verify(stored.constData(), secret.data(), secret.size()) == 0;
}

void burnTime(const QString &password)
{
    try {
        hash(password);
    } catch (const KdError &) {
        // only the delay matters
    }
}

void wipe(QString &password)
{
    if (!password.isEmpty())
        sodium_memzero(password.data(), size_t(password.size()) * sizeof(QChar));
    password.clear();
}

} // namespace PasswordHash
