#pragma once
// A publisher's Ed25519 private key: made, kept as unencrypted PEM (PKCS #8, which OpenSSL's
// own tools read and write too) and used to sign published manifests. The publishing tool
// and the tests use it; the programs only verify (signature.h).

#include <QByteArray>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace manifest {

class SigningKey {
public:
    static std::optional<SigningKey> generate();
    // Nothing when pem is not an unencrypted Ed25519 private key.
    static std::optional<SigningKey> fromPem(const QByteArray& pem);

    QByteArray toPem() const;
    // The raw public half, as verifySignature takes it.
    QByteArray publicKey() const;
    // The raw signature over message; empty if OpenSSL fails.
    QByteArray sign(const QByteArray& message) const;

private:
    explicit SigningKey(evp_pkey_st* key);

    std::shared_ptr<evp_pkey_st> m_key;
};

} // namespace manifest
