#pragma once

#include "ContextCore/SessionTime/SessionTimeVocabulary.h"

#include <string_view>

// What a shell command an agent ran was for, and two questions about text the readers meet: does a
// CI command's output report a failure, and does a reply say CI is still running. The expressions
// are compiled once per process and shared; every function is pure and safe from any thread.
namespace ContextCore::SessionCommandClassifier {

// The activity of one shell command; the empty command is shellOther.
SessionTimeActivity classify(std::string_view command);

// Whether the first 3000 characters of a tool's output report a failure. "0 failing" and
// "0 failed" (the summary of a green check run) do not.
bool reportsFailure(std::string_view output);

// Whether the last 300 characters of a reply say CI is still running or being waited for.
bool mentionsPendingCI(std::string_view reply);

} // namespace ContextCore::SessionCommandClassifier
