/*
 * Hashes a byte string with OpenSSL's EVP calls (init, update, final, in that order) and returns
 * the digest as lowercase hex, 64 characters for SHA-256.
 */
#include "ContextCore/Support/Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace ContextCore {

std::string sha256Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int digestLength = 0;
    // The deleter frees the context on every return path, the failure one included.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Only allocation can fail here; an empty string is never a valid digest, so callers notice.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1
        || EVP_DigestFinal_ex(context.get(), digest.data(), &digestLength) != 1)
        return {};
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i) {
        // The high four bits go first, so byte 0xa7 is written as a7.
        hex.push_back(hexDigits[digest[i] >> 4]);
        hex.push_back(hexDigits[digest[i] & 0x0f]);
    }
    return hex;
}

} // namespace ContextCore
