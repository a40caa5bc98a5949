/*
 * Builds the text of a new SKILL.md from plain strings and supplies the starting values for the
 * sheet that collects them. compose() puts the parts together and relies on encodeDescription()
 * for the one value that is quoted. No state is kept, so the functions can be called in any order.
 */
#include "app/SkillLibrary/SkillCreateDocument.h"

#include <array>

namespace Ferrowind::SkillCreateDocument {

QString defaultBody()
{
    return QStringLiteral("# Instructions\n\n");
}

std::filesystem::path defaultParent(const QString& home)
{
    return std::filesystem::path(home.toStdString()) / ".agents" / "skills";
}

bool canReview(const QString& name, const QString& description)
{
    return !name.isEmpty() && !description.isEmpty();
}

std::string encodeDescription(std::string_view utf8)
{
    static constexpr std::array<char, 16> hex {
        '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string encoded;
    // The 2 covers the surrounding quotation marks; text with escapes outgrows this reserve and
    // the string simply reallocates.
    encoded.reserve(utf8.size() + 2);
    encoded.push_back('"');
    for (const char character : utf8) {
        // The unsigned copy is needed for the range test below: where char is signed, a byte such
        // as 0xC3 would be negative, count as less than 0x20 and be escaped as a control
        // character.
        const auto byte = static_cast<unsigned char>(character);
        switch (character) {
        case '"':
            encoded += "\\\"";
            break;
        case '\\':
            encoded += "\\\\";
            break;
        case '/':
            encoded += "\\/";
            break;
        case '\b':
            encoded += "\\b";
            break;
        case '\f':
            encoded += "\\f";
            break;
        case '\n':
            encoded += "\\n";
            break;
        case '\r':
            encoded += "\\r";
            break;
        case '\t':
            encoded += "\\t";
            break;
        default:
            if (byte < 0x20) {
                encoded += "\\u00";
                encoded.push_back(hex[byte >> 4]);
                encoded.push_back(hex[byte & 0x0F]);
            } else {
                // Multi-byte UTF-8 sequences pass through whole: their bytes are all 0x80 or above.
                encoded.push_back(character);
            }
        }
    }
    encoded.push_back('"');
    return encoded;
}

std::string compose(const QString& name, const QString& description, const QString& body)
{
    // The string_view passed below only points into this array, so the array has to stay alive
    // until the encoding is done.
    const QByteArray descriptionBytes = description.toUtf8();
    std::string document = "---\nname: ";
    document += name.toUtf8().toStdString();
    document += "\ndescription: ";
    document += encodeDescription(
        std::string_view(descriptionBytes.constData(), static_cast<std::size_t>(descriptionBytes.size())));
    document += "\n---\n\n";
    document += body.toUtf8().toStdString();
    return document;
}

} // namespace Ferrowind::SkillCreateDocument
