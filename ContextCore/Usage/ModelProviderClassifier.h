#pragma once

// Names the maker of a model from the model name an agent recorded, for the history chart's
// provider grouping.

#include <string>
#include <string_view>

namespace ContextCore::ModelProviderClassifier {

// "Anthropic", "OpenAI", "xAI", … by the start of the trimmed, lower-cased name; "Unknown provider"
// when nothing matches.
std::string label(std::string_view modelName);

} // namespace ContextCore::ModelProviderClassifier
