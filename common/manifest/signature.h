#pragma once
// Ed25519 signatures over the exact stored bytes of a published manifest, checked by
// OpenSSL. The signature file beside the manifest holds the 64 signature bytes as one line
// of Base64; a public key is written as the Base64 of its 32 raw bytes.

#include <QByteArray>

namespace manifest {

inline constexpr qsizetype kPublicKeySize = 32;
inline constexpr qsizetype kSignatureSize = 64;

// True only when signature (raw bytes) was made over message with the private half of
// publicKey (raw bytes); false for a key or signature of the wrong size.
bool verifySignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

QByteArray signatureFileText(const QByteArray& signature);
// The raw signature, or empty when the text (surrounding white space aside) is not the
// Base64 of exactly one signature.
QByteArray signatureFromFileText(const QByteArray& text);

QByteArray publicKeyText(const QByteArray& publicKey);
// The raw key, or empty when the text is not the Base64 of exactly one key.
QByteArray publicKeyFromText(const QByteArray& text);

} // namespace manifest
