/*
 * Turns a plugin action failure into one sentence, using only the fields that belong to its kind
 * and leaving nested write and decoding errors to their own descriptions.
 */
#include "ContextCore/Plugins/PluginActionError.h"

#include "ContextCore/Support/Cancellation.h"

namespace ContextCore {

std::string errorDescription(const PluginActionError& error)
{
    switch (error.kind) {
    case PluginActionError::Kind::refused:
    case PluginActionError::Kind::listingFailed:
        return error.message;
    case PluginActionError::Kind::cancelled:
        return errorDescription(CancellationError {});
    case PluginActionError::Kind::storageFailed:
        return errorDescription(error.write);
    case PluginActionError::Kind::receiptUnreadable:
        return "The plugin receipt " + error.path + " could not be read.";
    case PluginActionError::Kind::receiptDamaged:
        return "The plugin receipt " + error.path + " is damaged: " + errorDescription(error.decoding);
    }
    // Reached only when the kind holds none of the listed values.
    return "The plugin action failed.";
}

} // namespace ContextCore
