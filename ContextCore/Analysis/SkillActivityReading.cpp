/*
 * Collects the observations of one scan, one per key and up to a limit, and reads JSON values
 * forgivingly for the code that looks for them. A missing key, a value of another kind or a line
 * that does not parse gives an empty optional, false or empty text rather than an error. Elements
 * and the text views taken from them point into the one reused parser, so they must be used or
 * copied before the next parse.
 */
#include "ContextCore/Analysis/SkillActivityReading.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include <sys/stat.h>

namespace ContextCore {

SkillActivityCollector::SkillActivityCollector(std::int64_t maximumObservations, TimeZone zone)
    : maximumObservations_(maximumObservations)
    , zone_(std::move(zone))
{
}

bool SkillActivityCollector::full() const
{
    // Compared by value across signedness: a limit of -1 counts as full at once, where a plain >=
    // would turn it into a huge unsigned number.
    return std::cmp_greater_equal(observations_.size(), maximumObservations_);
}

void SkillActivityCollector::record(std::string key, SkillActivityObservation observation)
{
    // Tested before the key is stored, so a refused key is not remembered and seen_ stays within
    // the limit too.
    if (full())
        return;
    if (seen_.insert(std::move(key)).second)
        observations_.push_back(std::move(observation));
}

std::optional<simdjson::dom::element> SkillActivityCollector::parse(std::string_view bytes)
{
    simdjson::dom::element element;
    // The false turns off simdjson's copy into a padded buffer, so the parser may read a little
    // past the end of the bytes.
    if (parser_.parse(bytes.data(), bytes.size(), false).get(element) != simdjson::SUCCESS)
        return std::nullopt;
    return element;
}

std::string SkillActivityCollector::localDay(Instant instant) const
{
    return SkillActivityReading::formatDay(localDate(instant, zone_));
}

namespace SkillActivityReading {

std::optional<Object> objectAt(Element element, std::string_view key)
{
    Object object;
    if (element.is_object() && element[key].get_object().get(object) == simdjson::SUCCESS)
        return object;
    return std::nullopt;
}

std::optional<Object> objectAt(Object parent, std::string_view key)
{
    Object object;
    if (parent[key].get_object().get(object) == simdjson::SUCCESS)
        return object;
    return std::nullopt;
}

std::optional<Array> arrayAt(Object parent, std::string_view key)
{
    Array array;
    if (parent[key].get_array().get(array) == simdjson::SUCCESS)
        return array;
    return std::nullopt;
}

std::optional<std::string_view> textAt(Object parent, std::string_view key)
{
    std::string_view text;
    if (parent[key].get_string().get(text) == simdjson::SUCCESS)
        return text;
    return std::nullopt;
}

bool isTrueAt(Object parent, std::string_view key)
{
    bool value = false;
    return parent[key].get_bool().get(value) == simdjson::SUCCESS && value;
}

std::optional<Element> valueAt(Object parent, std::string_view key)
{
    Element element;
    if (parent[key].get(element) == simdjson::SUCCESS)
        return element;
    return std::nullopt;
}

std::string dayOf(std::optional<Element> value)
{
    if (!value)
        return {};
    std::string_view text;
    if (value->get_string().get(text) == simdjson::SUCCESS)
        return SkillActivityHistory::dayFromText(text);
    double number = 0;
    // Whole numbers get here too, since simdjson's get_double converts integers.
    if (value->get_double().get(number) == simdjson::SUCCESS)
        return SkillActivityHistory::dayFromSeconds(number);
    return {};
}

std::string formatDay(date::year_month_day day)
{
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
        static_cast<unsigned>(day.day()));
}

std::optional<Instant> modificationTime(const struct stat& status)
{
    using namespace std::chrono;
    // Cuts down to whole microseconds: 5 s and 1999 ns become 5000001 microseconds.
    return Instant {
        duration_cast<microseconds>(seconds {status.st_mtim.tv_sec} + nanoseconds {status.st_mtim.tv_nsec})};
}

} // namespace SkillActivityReading

} // namespace ContextCore
