/*
 * Runs a table of model names through the classifier and compares each label. The name is trimmed,
 * case is ignored, and what counts is how the name starts.
 */
#include "ContextCore/Usage/ModelProviderClassifier.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ContextCore;

TEST(ModelProviderClassifierTest, LabelsByTheStartOfTheWholeName)
{
    // A vendor before a slash or colon decides over the model after it, so "openai/claude-x" is
    // OpenAI. A short name such as "o3" must end there or go on with a dash: "o3mini" stays
    // unknown. So does "codellama-7b", which has "llama" in the middle.
    const std::vector<std::pair<std::string, std::string>> cases {
        {"claude-sonnet-4", "Anthropic"},
        {"Claude-3", "Anthropic"},
        {"anthropic/claude-x", "Anthropic"},
        {"anthropic:claude", "Anthropic"},
        {"  claude-sonnet-4\n", "Anthropic"},
        {"o3", "OpenAI"},
        {"o3-mini", "OpenAI"},
        {"O1", "OpenAI"},
        {"gpt-5-codex", "OpenAI"},
        {"chatgpt-4o", "OpenAI"},
        {"openai/claude-x", "OpenAI"},
        {"openai:gpt", "OpenAI"},
        {"o3mini", "Unknown provider"},
        {"o2", "Unknown provider"},
        {"gpt4", "Unknown provider"},
        {"x-ai/grok-4", "xAI"},
        {"xai/grok", "xAI"},
        {"grok-4", "xAI"},
        {"swe-2-lite", "Cognition"},
        {"cognition/swe", "Cognition"},
        {"gemini-2.5-pro", "Google"},
        {"google:gemma", "Google"},
        {"z.ai/glm-4", "Z.ai"},
        {"zhipu/x", "Z.ai"},
        {"glm-4.6", "Z.ai"},
        {"deepseek-v3", "DeepSeek"},
        {"qwen-coder", "Alibaba"},
        {"kimi-k2", "Moonshot"},
        {"llama-3", "Meta"},
        {"mistral-large", "Mistral"},
        {"codellama-7b", "Unknown provider"},
        {"", "Unknown provider"},
        {"   ", "Unknown provider"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ModelProviderClassifier::label(name), expected) << '"' << name << '"';
}
