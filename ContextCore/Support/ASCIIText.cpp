#include "ContextCore/Support/ASCIIText.h"

namespace ContextCore::ASCIIText {

std::string lowercased(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

} // namespace ContextCore::ASCIIText
