#pragma once

#include "ContextCore/Plugins/PluginActionReceipt.h"
#include "ContextCore/Support/AtomicFile.h"

#include <string>

namespace ContextCore {

// Why the plugin action manager did not do what it was asked. A refusal carries the sentence people
// see; the other kinds pass on the failure of the file system, the listing or the receipt reader.
struct PluginActionError {
    enum class Kind {
        refused, // `message` is the sentence
        cancelled, // the evidence rescan was stopped
        storageFailed, // `write` says why the history folder or a receipt could not be written
        listingFailed, // `message` is the listing's own sentence
        receiptUnreadable, // the receipt at `path` could not be opened or is too large
        receiptDamaged, // the receipt at `path` does not decode: `decoding` says why
    };

    Kind kind = Kind::refused;
    std::string message;
    std::string path;
    FileWriteError write;
    PluginActionReceiptDecodingError decoding;

    friend bool operator==(const PluginActionError&, const PluginActionError&) = default;
};

std::string errorDescription(const PluginActionError& error);

} // namespace ContextCore
