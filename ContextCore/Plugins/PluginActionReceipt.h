#pragma once

#include "ContextCore/Support/ReceiptIdentity.h"

#include <expected>
#include <string>
#include <string_view>

namespace ContextCore {

// The record of one plugin action, stored as <UUID>.json in the PluginHistory folder.
struct PluginActionReceipt {
    UUID id;
    std::string pluginKey;
    std::string owner; // "Codex" or "Claude"
    std::string action; // "Disable", "Enable" or "Uninstall"
    std::string scope;
    std::string workingDirectory;
    Instant date {};
    std::string status;

    friend bool operator==(const PluginActionReceipt&, const PluginActionReceipt&) = default;
};

using PluginActionReceiptDecodingError = ReceiptDecodingError;

// Compact JSON with the keys id, pluginKey, owner, action, scope, workingDirectory, date and status,
// in that order; the date in seconds since 2001-01-01T00:00:00Z. Fails only on text that is not UTF-8.
std::expected<std::string, JsonEncodingError> encodeReceipt(const PluginActionReceipt& receipt);

// Every key is required, in any order; unknown keys are ignored.
std::expected<PluginActionReceipt, PluginActionReceiptDecodingError> decodePluginActionReceipt(std::string_view text);

} // namespace ContextCore
