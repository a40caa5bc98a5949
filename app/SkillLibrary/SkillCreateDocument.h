#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace Ferrowind {

// The SKILL.md that the create sheet writes for a new skill, without a widget: the front matter
// with the name as typed and the description as one JSON string, then the body as typed.
namespace SkillCreateDocument {

// The body a new sheet starts with.
QString defaultBody();
// Where a new skill goes unless the user chooses otherwise: the home folder's .agents/skills.
std::filesystem::path defaultParent(const QString& home);

// "review new skill" needs a name and a description of at least one character each; spaces count.
bool canReview(const QString& name, const QString& description);

// The description as a quoted JSON string, written as the platform's encoder does: quotation mark,
// reverse solidus and solidus escaped ("\/"), control characters escaped, everything else (non-ASCII
// letters included) as it is. The quoting keeps any description on one front-matter line.
std::string encodeDescription(std::string_view utf8);

// "---", "name: <name>", "description: <encoded>", "---", an empty line, then the body.
std::string compose(const QString& name, const QString& description, const QString& body);

} // namespace SkillCreateDocument

} // namespace Ferrowind
