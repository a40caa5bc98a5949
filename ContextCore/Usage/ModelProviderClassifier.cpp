/*
 * Maps a recorded model name to its maker's label. The name is trimmed and lower-cased, then
 * tested against a fixed rule table in order; the first hit wins, and a name without a hit gets
 * the fallback label.
 */
#include "ContextCore/Usage/ModelProviderClassifier.h"

#include <array>
#include <initializer_list>

namespace ContextCore::ModelProviderClassifier {

namespace {

struct Rule {
    std::string_view label;
    std::initializer_list<std::string_view> prefixes; // namespaces first, then name prefixes
    std::initializer_list<std::string_view> exactNames;
};

const std::array<Rule, 11>& rules()
{
    // Entries must be in lower case: `label` lowers only its input, so a capital letter here could
    // not match.
    static const std::array<Rule, 11> table {{
        {"Anthropic", {"anthropic/", "anthropic:", "claude-"}, {}},
        {"OpenAI", {"openai/", "openai:", "gpt-", "chatgpt-", "o1-", "o3-", "o4-"}, {"o1", "o3", "o4"}},
        {"xAI", {"xai/", "x-ai/", "grok-"}, {}},
        {"Cognition", {"cognition/", "swe-2-"}, {}},
        {"Google", {"google/", "google:", "gemini-"}, {}},
        {"Z.ai", {"zai/", "z.ai/", "zhipu/", "glm-"}, {}},
        {"DeepSeek", {"deepseek/", "deepseek-"}, {}},
        {"Alibaba", {"alibaba/", "qwen-"}, {}},
        {"Moonshot", {"moonshot/", "kimi-"}, {}},
        {"Meta", {"meta/", "llama-"}, {}},
        {"Mistral", {"mistral/", "mistral-"}, {}},
    }};
    return table;
}

bool isTrimmed(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\v'
        || character == '\f';
}

} // namespace

std::string label(std::string_view modelName)
{
    while (!modelName.empty() && isTrimmed(modelName.front()))
        modelName.remove_prefix(1);
    while (!modelName.empty() && isTrimmed(modelName.back()))
        modelName.remove_suffix(1);
    std::string name(modelName);
    for (auto& character : name)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');

    // A rule's prefixes are tried before its exact names. " O1-mini " becomes "o1-mini" and hits
    // "o1-"; a bare "o1" lacks the dash and needs the exact list, while "o10" matches neither.
    for (const auto& rule : rules()) {
        for (const auto prefix : rule.prefixes)
            if (name.starts_with(prefix))
                return std::string(rule.label);
        for (const auto exact : rule.exactNames)
            if (name == exact)
                return std::string(rule.label);
    }
    return "Unknown provider";
}

} // namespace ContextCore::ModelProviderClassifier
