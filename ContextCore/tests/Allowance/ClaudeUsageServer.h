#pragma once

// A loopback https stand-in for Claude's OAuth usage endpoint, certified by a CA made at run time.
// Header-only so the reader's and the client's tests can both use it.

// The packaged library is built with TLS support, which changes its class layouts: match it.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include "ContextCore/tests/TestSupport/LoopbackServing.h"

#include <httplib.h>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ContextCore::Testing {

namespace ClaudeUsageServerDetail {

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePointer = std::unique_ptr<X509, decltype(&X509_free)>;

inline bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// Self-signed CA when `issuer` is null, else a server certificate for 127.0.0.1.
inline CertificatePointer makeCertificate(
    EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial)
{
    CertificatePointer certificate(X509_new(), X509_free);
    X509* raw = certificate.get();
    X509_NAME* subject = X509_get_subject_name(raw);
    const bool built = X509_set_version(raw, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(raw), serial) == 1
        && X509_gmtime_adj(X509_getm_notBefore(raw), -3600) && X509_gmtime_adj(X509_getm_notAfter(raw), 86'400)
        && X509_set_pubkey(raw, key) == 1
        && X509_NAME_add_entry_by_txt(
               subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0)
            == 1
        && X509_set_issuer_name(raw, issuer ? X509_get_subject_name(issuer) : subject) == 1;
    if (!built)
        return CertificatePointer(nullptr, X509_free);
    X509* signer = issuer ? issuer : raw;
    const bool extended = issuer ? addExtension(raw, signer, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(raw, signer, NID_ext_key_usage, "serverAuth")
            && addExtension(raw, signer, NID_subject_alt_name, "IP:127.0.0.1")
                                 : addExtension(raw, signer, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(raw, signer, NID_key_usage, "critical,keyCertSign,cRLSign")
            && addExtension(raw, signer, NID_subject_key_identifier, "hash");
    if (!extended || X509_sign(raw, issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        return CertificatePointer(nullptr, X509_free);
    return certificate;
}

inline std::string pem(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

} // namespace ClaudeUsageServerDetail

// Answers GET /api/oauth/usage with `status` and `body` (and a Location to /target for a 3xx);
// remembers every request's headers and counts visits to /target.
class ClaudeUsageServer {
public:
    explicit ClaudeUsageServer(const std::filesystem::path& caFile)
    {
        using namespace ClaudeUsageServerDetail;
        std::signal(SIGPIPE, SIG_IGN);
        const auto ca = makeCertificate(caKey_.get(), "Ferrowind Test CA", nullptr, nullptr, 1);
        const auto certificate = ca ? makeCertificate(serverKey_.get(), "test server", ca.get(), caKey_.get(), 2)
                                    : CertificatePointer(nullptr, X509_free);
        if (!certificate)
            return;
        std::filesystem::create_directories(caFile.parent_path());
        {
            std::FILE* file = std::fopen(caFile.c_str(), "wb");
            if (!file)
                return;
            const auto text = pem(ca.get());
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        server_ = std::make_unique<httplib::SSLServer>(certificate.get(), serverKey_.get());
        server_->Get("/api/oauth/usage", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request.headers);
                queries_.push_back(request.target);
            }
            response.status = status;
            if (status >= 300 && status < 400)
                response.set_header("Location", baseAddress() + "/target");
            response.set_content(body, "application/json");
        });
        server_->Get("/target", [this](const httplib::Request&, httplib::Response& response) {
            ++targetVisits;
            response.set_content(body, "application/json");
        });
        serving_.start(*server_);
    }
    ClaudeUsageServer(const ClaudeUsageServer&) = delete;
    ClaudeUsageServer& operator=(const ClaudeUsageServer&) = delete;

    bool running() const { return server_ && server_->is_running(); }
    std::string baseAddress() const { return fmt::format("https://127.0.0.1:{}", serving_.port()); }
    std::vector<httplib::Headers> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> targets() const
    {
        std::lock_guard lock(mutex_);
        return queries_;
    }

    int status = 200;
    std::string body;
    std::atomic<int> targetVisits = 0;

private:
    ClaudeUsageServerDetail::KeyPointer caKey_ {EVP_EC_gen("P-256"), EVP_PKEY_free};
    ClaudeUsageServerDetail::KeyPointer serverKey_ {EVP_EC_gen("P-256"), EVP_PKEY_free};
    std::unique_ptr<httplib::SSLServer> server_;
    LoopbackServing serving_;
    mutable std::mutex mutex_;
    std::vector<httplib::Headers> requests_;
    std::vector<std::string> queries_;
};

} // namespace ContextCore::Testing
