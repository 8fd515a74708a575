#include "common/manifest/signature.h"

#include "opensslptr.h"

namespace manifest {
namespace {

// Strict Base64 of exactly size bytes, or empty.
QByteArray decodedOfSize(const QByteArray& text, qsizetype size)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return {};
    return decoded.decoded;
}

} // namespace

bool verifySignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != kSignatureSize || publicKey.size() != kPublicKeySize)
        return false;
    const KeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey), kPublicKeySize));
    const DigestContextPtr context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 takes the whole message in one call and no digest of its own choosing.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), bytesOf(signature), kSignatureSize, bytesOf(message),
                            static_cast<size_t>(message.size()))
        == 1;
}

QByteArray signatureFileText(const QByteArray& signature)
{
    return signature.toBase64() + '\n';
}

QByteArray signatureFromFileText(const QByteArray& text)
{
    return decodedOfSize(text, kSignatureSize);
}

QByteArray publicKeyText(const QByteArray& publicKey)
{
    return publicKey.toBase64();
}

QByteArray publicKeyFromText(const QByteArray& text)
{
    return decodedOfSize(text, kPublicKeySize);
}

} // namespace manifest
