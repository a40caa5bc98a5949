#include "ContextCore/Allowance/ExactDecimal.h"

#include <charconv>

namespace ContextCore {

namespace {

bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

// Exponents far beyond any real balance are refused rather than expanded into huge texts.
constexpr std::int64_t largestExponent = 10'000;

} // namespace

// Traced for "-12.50e1": the digits are 1250, and -2 from the fraction plus 1 from the suffix
// gives exponent -1; stripping the last zero leaves 125 and exponent 0, which is -125.
std::optional<ExactDecimal> ExactDecimal::fromText(std::string_view text)
{
    std::size_t position = 0;
    ExactDecimal number;
    if (position < text.size() && text[position] == '-') {
        number.negative = true;
        ++position;
    }
    std::string digits;
    std::int64_t exponent = 0;
    const std::size_t integerStart = position;
    while (position < text.size() && isDigit(text[position]))
        digits.push_back(text[position++]);
    if (position == integerStart)
        return std::nullopt;
    if (position < text.size() && text[position] == '.') {
        ++position;
        const std::size_t fractionStart = position;
        while (position < text.size() && isDigit(text[position])) {
            digits.push_back(text[position++]);
            --exponent;
        }
        if (position == fractionStart)
            return std::nullopt;
    }
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        bool negativeExponent = false;
        if (position < text.size() && (text[position] == '+' || text[position] == '-'))
            negativeExponent = text[position++] == '-';
        const std::size_t exponentStart = position;
        std::int64_t written = 0;
        while (position < text.size() && isDigit(text[position])) {
            written = written * 10 + (text[position++] - '0');
            // Tested after every digit, so written cannot overflow however long the exponent is.
            if (written > largestExponent)
                return std::nullopt;
        }
        if (position == exponentStart)
            return std::nullopt;
        exponent += negativeExponent ? -written : written;
    }
    if (position != text.size())
        return std::nullopt;

    const auto firstNonZero = digits.find_first_not_of('0');
    // All digits are zero, so a fresh value is returned, which drops the sign and exponent:
    // "-0.00" equals "0".
    if (firstNonZero == std::string::npos)
        return ExactDecimal {};
    digits.erase(0, firstNonZero);
    const auto lastNonZero = digits.find_last_not_of('0');
    exponent += static_cast<std::int64_t>(digits.size() - lastNonZero - 1);
    digits.erase(lastNonZero + 1);
    // Checked again after the shifts: "0.1e-10000" passes the limit above but ends at -10001 and
    // is refused. The narrowing below relies on this range.
    if (exponent > largestExponent || exponent < -largestExponent)
        return std::nullopt;
    number.digits = std::move(digits);
    number.exponent = static_cast<std::int32_t>(exponent);
    return number;
}

std::string ExactDecimal::text() const
{
    if (digits.empty())
        return "0";
    std::string result = negative ? "-" : "";
    if (exponent >= 0) {
        result += digits;
        result.append(static_cast<std::size_t>(exponent), '0');
        return result;
    }
    const auto fractionLength = static_cast<std::size_t>(-static_cast<std::int64_t>(exponent));
    // Digits 4 with exponent -3 need two zeros after the point, 0.004; digits 125 with exponent -1
    // are split into 12.5.
    if (fractionLength >= digits.size()) {
        result += "0.";
        result.append(fractionLength - digits.size(), '0');
        result += digits;
    } else {
        result += digits.substr(0, digits.size() - fractionLength);
        result += '.';
        result += digits.substr(digits.size() - fractionLength);
    }
    return result;
}

double ExactDecimal::toDouble() const
{
    const std::string written = text();
    double value = 0;
    // from_chars ignores the locale, so the point is read as the decimal separator everywhere.
    std::from_chars(written.data(), written.data() + written.size(), value);
    return value;
}

} // namespace ContextCore
