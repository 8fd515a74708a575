#include "common/manifest/signingkey.h"

#include "common/manifest/signature.h"
#include "opensslptr.h"

#include <openssl/pem.h>

namespace manifest {

SigningKey::SigningKey(EVP_PKEY* key)
    : m_key(key, OpenSslFree())
{
}

std::optional<SigningKey> SigningKey::generate()
{
    const KeyContextPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
        return std::nullopt;
    return SigningKey(key);
}

std::optional<SigningKey> SigningKey::fromPem(const QByteArray& pem)
{
    const BioPtr bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    if (!bio)
        return std::nullopt;
    // A password callback that gives none: an encrypted key fails instead of prompting.
    const auto noPassword = [](char*, int, int, void*) { return 0; };
    KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassword, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;
    return SigningKey(key.release());
}

QByteArray SigningKey::toPem() const
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

QByteArray SigningKey::publicKey() const
{
    QByteArray raw(kPublicKeySize, Qt::Uninitialized);
    size_t size = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size) != 1
        || size != static_cast<size_t>(kPublicKeySize))
        return {};
    return raw;
}

QByteArray SigningKey::sign(const QByteArray& message) const
{
    const DigestContextPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1)
        return {};
    QByteArray signature(kSignatureSize, Qt::Uninitialized);
    size_t size = static_cast<size_t>(signature.size());
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytesOf(message),
                       static_cast<size_t>(message.size()))
            != 1
        || size != static_cast<size_t>(kSignatureSize))
        return {};
    return signature;
}

} // namespace manifest
