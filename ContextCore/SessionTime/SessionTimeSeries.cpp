/*
 * Packs lists of intervals and of prompt instants into a compact byte string and reads them back
 * bit for bit. A list starts in the milliseconds form, where each instant is a variable-length
 * difference from the one before it, and moves for good to raw doubles once a time arrives that
 * milliseconds cannot reproduce exactly. Because entries vary in size and depend on their
 * predecessors, reading goes forward from the start through an iterator that decodes one entry at
 * a time. Bytes from elsewhere pass through fromBytes, which walks them once to validate and
 * count, so the iterators can decode without checking again.
 */
#include "ContextCore/SessionTime/SessionTimeVocabulary.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ContextCore {

namespace {

using Form = SessionTimeSeriesBytes::Form;

// Activity codes are taken to run from 0 up to this count without gaps, and must stay below 128
// because the top bit of the byte is the background flag.
constexpr std::size_t activityCount = RawValueTable<SessionTimeActivity>::entries.size();
constexpr std::uint8_t backgroundBit = 0x80;
// Instants beyond this many seconds from 1970 are kept as doubles; their milliseconds and every
// difference between two of them stay far inside 64 bits.
constexpr double largestSeconds = 9e12;

// The fraction the timestamp parser reads from three digits: the same sums in the same order, so
// whole seconds plus it are the parser's own double.
const std::array<double, 1000>& fractions()
{
    // Built once, on first use; later calls return the same table.
    static const auto table = [] {
        std::array<double, 1000> values {};
        for (int k = 0; k < 1000; ++k) {
            // For k = 250 the digits are 2, 5 and 0.
            const int digits[3] = {k / 100, k / 10 % 10, k % 10};
            double fraction = 0;
            double multiplier = 0.1;
            for (const int digit : digits) {
                // Summing digit by digit can differ in the last bit from k / 1000.0: k = 300 gives
                // 3 * 0.1 = 0.30000000000000004, not 0.3. Changing the arithmetic would make exact
                // comparison in milliseconds() refuse times it now accepts.
                fraction += digit * multiplier;
                multiplier /= 10;
            }
            values[static_cast<std::size_t>(k)] = fraction;
        }
        return values;
    }();
    return table;
}

// One byte holds both fields: activity 2 in the background becomes 0x82, in the foreground 0x02.
std::uint8_t codeOf(const SessionTimeInterval& interval)
{
    return static_cast<std::uint8_t>(
        static_cast<std::uint8_t>(interval.activity) | (interval.background ? backgroundBit : 0));
}

// False for a byte that names no activity.
bool decodeCode(std::uint8_t code, SessionTimeInterval& interval)
{
    const auto activity = static_cast<std::size_t>(code & ~backgroundBit);
    // The check comes before the cast, so a stored byte never yields an activity outside the
    // table.
    if (activity >= activityCount)
        return false;
    interval.activity = static_cast<SessionTimeActivity>(activity);
    interval.background = (code & backgroundBit) != 0;
    return true;
}

// A zigzag variable-length integer at `at`, moving it past; false when the bytes end first or run
// longer than a 64-bit value needs. Most take one or two bytes.
inline bool readVarint(const std::uint8_t*& at, const std::uint8_t* end, std::int64_t& into)
{
    std::uint64_t value = 0;
    // Shifts 0, 7, up to 63 allow ten bytes at most. On failure `into` is untouched, but `at` may
    // already have moved.
    for (int shift = 0; shift < 64 && at < end; shift += 7) {
        const std::uint8_t byte = *at++;
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            // Undoes the zigzag, where the lowest bit carries the sign: 3 gives 1 ^ -1 = -2, and 4
            // gives 2 ^ 0 = 2.
            into = static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
            return true;
        }
    }
    return false;
}

std::optional<double> readDouble(const std::uint8_t*& at, const std::uint8_t* end)
{
    if (end - at < 8)
        return std::nullopt;
    double value = 0;
    // Copied rather than cast, since the bytes need not be aligned for a double. The value is in
    // the machine's own byte order, matching appendDouble.
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

constexpr auto largestMilliseconds = static_cast<std::int64_t>(largestSeconds * 1000);

// `sum` plus `delta`, false on overflow or out of the milliseconds form's range.
inline bool advance(std::int64_t& sum, std::int64_t delta)
{
    std::int64_t next = 0;
    // Untrusted deltas can be any 64-bit number, so the addition itself is checked before the
    // range. `sum` changes only on success.
    if (__builtin_add_overflow(sum, delta, &next) || next > largestMilliseconds || next < -largestMilliseconds)
        return false;
    sum = next;
    return true;
}

// Reads one interval at `at` in `form`; none when the bytes are not one.
std::optional<SessionTimeInterval> readInterval(
    const std::uint8_t*& at, const std::uint8_t* end, Form form, std::int64_t& previous)
{
    SessionTimeInterval interval;
    if (form == Form::milliseconds) {
        std::int64_t startDelta = 0;
        std::int64_t length = 0;
        std::int64_t start = previous;
        // The second number is the length, not a second instant. With `previous` at 1300, the
        // deltas 50 and 250 mean an interval from 1350 to 1600.
        if (!readVarint(at, end, startDelta) || !readVarint(at, end, length) || !advance(start, startDelta))
            return std::nullopt;
        std::int64_t finish = start;
        if (!advance(finish, length))
            return std::nullopt;
        interval.start = SessionTimeSeriesForm::instant(start);
        interval.end = SessionTimeSeriesForm::instant(finish);
        // The next interval's start is counted from this finish, so entries can only be decoded in
        // order.
        previous = finish;
    } else {
        const auto start = readDouble(at, end);
        // The second read is tried only if the first succeeded; a missing start therefore leaves
        // `finish` empty too, and one test covers both.
        const auto finish = start ? readDouble(at, end) : std::nullopt;
        if (!finish)
            return std::nullopt;
        interval.start = *start;
        interval.end = *finish;
    }
    if (at >= end || !decodeCode(*at++, interval))
        return std::nullopt;
    return interval;
}

// Reads one instant, the counterpart of SessionTimePrompts::appendAs. In the milliseconds form
// `previous` moves on only when the delta was read and the sum is in range.
std::optional<double> readPrompt(const std::uint8_t*& at, const std::uint8_t* end, Form form, std::int64_t& previous)
{
    if (form == Form::doubles)
        return readDouble(at, end);
    std::int64_t delta = 0;
    std::int64_t value = previous;
    if (!readVarint(at, end, delta) || !advance(value, delta))
        return std::nullopt;
    previous = value;
    return SessionTimeSeriesForm::instant(value);
}

// Moves `at` past one zigzag variable-length integer and adds it to `sum`; false when it is none
// or the sum leaves the milliseconds form's range.
inline bool skipVarint(const std::uint8_t*& at, const std::uint8_t* end, std::int64_t& sum)
{
    // A byte below 0x80 is a complete number, covering deltas from -64 to 63, and is decoded here
    // without the loop.
    if (at < end && *at < 0x80) {
        const std::uint8_t byte = *at++;
        return advance(sum, static_cast<std::int64_t>(byte >> 1) ^ -static_cast<std::int64_t>(byte & 1));
    }
    std::int64_t value = 0;
    return readVarint(at, end, value) && advance(sum, value);
}

// Whether `bytes` are a list of `form`: of prompts (one instant each) or of intervals (two and an
// activity byte each). Counts the entries into `count` and leaves the last instant in `previous`,
// without making the instants themselves.
bool walkList(
    std::span<const std::uint8_t> bytes, Form form, bool intervals, std::size_t& count, std::int64_t& previous)
{
    // Empty input passes as a valid list with no entries.
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* end = bytes.data() + bytes.size();
    const std::size_t instants = intervals ? 2 : 1;
    while (at < end) {
        if (form == Form::milliseconds) {
            // Must accept exactly what readInterval and readPrompt can decode, because the
            // iterators dereference their results unchecked. Both fields are added to the one
            // running sum: start as a delta from the last instant, then finish as a delta from
            // start.
            std::int64_t value = previous;
            for (std::size_t field = 0; field < instants; ++field)
                if (!skipVarint(at, end, value))
                    return false;
            previous = value;
        } else {
            // Checks the whole entry's doubles before skipping them; their values are not
            // examined, and `previous` stays as it was.
            if (static_cast<std::size_t>(end - at) < 8 * instants)
                return false;
            at += 8 * instants;
        }
        if (intervals) {
            if (at >= end || (*at & ~backgroundBit) >= activityCount)
                return false;
            ++at;
        }
        count += 1;
    }
    return true;
}

} // namespace

namespace SessionTimeSeriesForm {

std::optional<std::int64_t> milliseconds(double time)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with infinities and times out of range.
    if (!(std::fabs(time) <= largestSeconds))
        return std::nullopt;
    // Floor rather than truncation keeps the fraction non-negative for times before 1970: -1.5
    // splits into -2 seconds and 500 thousandths.
    auto seconds = static_cast<std::int64_t>(std::floor(time));
    auto thousandths = std::llround((time - static_cast<double>(seconds)) * 1000);
    // A fraction close to one rounds up to a full second: 1.9996 becomes 2000, which the
    // comparison below then refuses.
    if (thousandths == 1000) {
        seconds += 1;
        thousandths = 0;
    }
    const std::int64_t value = seconds * 1000 + thousandths;
    // Only an exact round trip counts, compared by bits so that -0.0 is told apart from 0.0. The
    // literal 0.3 rounds to 300, but instant(300) is 0.30000000000000004, so it has no
    // milliseconds form.
    if (std::bit_cast<std::uint64_t>(instant(value)) != std::bit_cast<std::uint64_t>(time))
        return std::nullopt;
    return value;
}

double instant(std::int64_t milliseconds)
{
    std::int64_t seconds = milliseconds / 1000;
    std::int64_t thousandths = milliseconds % 1000;
    // Division truncates toward zero, so negatives are moved to a table index from 0 to 999: -1500
    // gives -1 and -500, corrected to -2 and 500, which is -1.5.
    if (thousandths < 0) {
        seconds -= 1;
        thousandths += 1000;
    }
    return static_cast<double>(seconds) + fractions()[static_cast<std::size_t>(thousandths)];
}

} // namespace SessionTimeSeriesForm

void SessionTimeSeriesBytes::appendVarint(std::int64_t value)
{
    // Zigzag puts the sign in the lowest bit so small negative numbers stay short: -1 becomes 1
    // and 1 becomes 2.
    auto zigzag = (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    while (zigzag >= 0x80) {
        // Low seven bits first, with the top bit saying that more follow. The value 300 has zigzag
        // 600 and is written as 0xD8 0x04.
        bytes_.push_back(static_cast<std::uint8_t>(zigzag | 0x80));
        zigzag >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(zigzag));
}

void SessionTimeSeriesBytes::appendDouble(double value)
{
    std::array<std::uint8_t, sizeof value> raw {};
    std::memcpy(raw.data(), &value, sizeof value);
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
}

// Intervals.

SessionTimeIntervals::const_iterator::const_iterator(const std::uint8_t* at, const std::uint8_t* end, Form form)
    : at_(at)
    , end_(end)
    , form_(form)
{
    read();
}

void SessionTimeIntervals::const_iterator::read()
{
    // At the end nothing is decoded, so an end iterator must not be dereferenced.
    if (at_ == end_)
        return;
    // `at_` stays at the start of the current entry while decoding moves `next_` to the following
    // one, which operator++ then adopts.
    next_ = at_;
    // The bytes are a list's own or were checked by fromBytes().
    value_ = *readInterval(next_, end_, form_, previous_);
}

const SessionTimeInterval& SessionTimeIntervals::const_iterator::operator*() const
{
    return value_;
}

SessionTimeIntervals::const_iterator& SessionTimeIntervals::const_iterator::operator++()
{
    at_ = next_;
    read();
    return *this;
}

SessionTimeIntervals::SessionTimeIntervals(std::initializer_list<SessionTimeInterval> intervals)
{
    for (const auto& interval : intervals)
        push_back(interval);
}

SessionTimeIntervals::SessionTimeIntervals(const std::vector<SessionTimeInterval>& intervals)
{
    for (const auto& interval : intervals)
        push_back(interval);
}

void SessionTimeIntervals::appendAs(Form form, const SessionTimeInterval& interval)
{
    if (form == Form::milliseconds) {
        // Both dereferences rely on push_back having checked that the times convert; call this
        // form only with such an interval.
        const std::int64_t start = *SessionTimeSeriesForm::milliseconds(interval.start);
        const std::int64_t finish = *SessionTimeSeriesForm::milliseconds(interval.end);
        appendVarint(start - previous_);
        appendVarint(finish - start);
        previous_ = finish;
    } else {
        appendDouble(interval.start);
        appendDouble(interval.end);
    }
    appendByte(codeOf(interval));
    count_ += 1;
}

void SessionTimeIntervals::push_back(const SessionTimeInterval& interval)
{
    // Either endpoint failing converts the whole list, since one form applies to all its entries.
    if (form_ == Form::milliseconds
        && (!SessionTimeSeriesForm::milliseconds(interval.start)
            || !SessionTimeSeriesForm::milliseconds(interval.end))) {
        // The entries must be decoded before the bytes are cleared. Nothing is lost, because
        // instant() returns the very doubles that were accepted.
        const auto earlier = values();
        bytes_.clear();
        count_ = 0;
        form_ = Form::doubles;
        for (const auto& value : earlier)
            appendAs(Form::doubles, value);
    }
    appendAs(form_, interval);
}

SessionTimeIntervals::const_iterator SessionTimeIntervals::begin() const
{
    return {bytes_.data(), bytes_.data() + bytes_.size(), form_};
}

SessionTimeIntervals::const_iterator SessionTimeIntervals::end() const
{
    return {bytes_.data() + bytes_.size(), bytes_.data() + bytes_.size(), form_};
}

SessionTimeInterval SessionTimeIntervals::front() const
{
    return *begin();
}

SessionTimeInterval SessionTimeIntervals::back() const
{
    // On an empty list the index wraps to the largest size, so at() throws. Otherwise this walks
    // the whole list, as does any late index.
    return at(count_ - 1);
}

SessionTimeInterval SessionTimeIntervals::at(std::size_t index) const
{
    if (index >= count_)
        throw std::out_of_range("SessionTimeIntervals::at");
    auto walk = begin();
    for (std::size_t step = 0; step < index; ++step)
        ++walk;
    return *walk;
}

std::vector<SessionTimeInterval> SessionTimeIntervals::values() const
{
    std::vector<SessionTimeInterval> all;
    all.reserve(count_);
    for (const auto& interval : *this)
        all.push_back(interval);
    return all;
}

std::optional<SessionTimeIntervals> SessionTimeIntervals::fromBytes(Form form, std::span<const std::uint8_t> bytes)
{
    return fromBytes(form, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::optional<SessionTimeIntervals> SessionTimeIntervals::fromBytes(Form form, std::vector<std::uint8_t>&& bytes)
{
    // Refused first, because walkList would treat any value other than milliseconds as doubles.
    if (form != Form::milliseconds && form != Form::doubles)
        return std::nullopt;
    SessionTimeIntervals list;
    // Also leaves the last instant in `previous_`, so a later push_back continues the deltas
    // correctly.
    if (!walkList(bytes, form, true, list.count_, list.previous_))
        return std::nullopt;
    list.form_ = form;
    list.bytes_ = std::move(bytes);
    return list;
}

// Skips the walk, so the caller must supply what it would have found: well-formed bytes, their
// entry count, and the last instant in milliseconds, from which the next push_back takes its
// delta.
SessionTimeIntervals SessionTimeIntervals::fromCheckedBytes(
    Form form, std::vector<std::uint8_t>&& bytes, std::size_t count, std::int64_t last)
{
    SessionTimeIntervals list;
    list.form_ = form;
    list.count_ = count;
    list.previous_ = last;
    list.bytes_ = std::move(bytes);
    return list;
}

bool operator==(const SessionTimeIntervals& left, const SessionTimeIntervals& right)
{
    // Compares the encodings, so equal instants held in different forms make unequal lists.
    return left.form_ == right.form_ && left.count_ == right.count_ && left.bytes_ == right.bytes_;
}

bool operator==(const SessionTimeIntervals& left, const std::vector<SessionTimeInterval>& right)
{
    // The size test avoids decoding when the lengths already differ.
    return left.size() == right.size() && left.values() == right;
}

// Prompts.

SessionTimePrompts::const_iterator::const_iterator(const std::uint8_t* at, const std::uint8_t* end, Form form)
    : at_(at)
    , end_(end)
    , form_(form)
{
    read();
}

void SessionTimePrompts::const_iterator::read()
{
    if (at_ == end_)
        return;
    next_ = at_;
    // Dereferenced unchecked: the bytes must come from push_back or have passed walkList.
    value_ = *readPrompt(next_, end_, form_, previous_);
}

SessionTimePrompts::const_iterator& SessionTimePrompts::const_iterator::operator++()
{
    at_ = next_;
    read();
    return *this;
}

SessionTimePrompts::SessionTimePrompts(std::initializer_list<double> prompts)
{
    for (const double prompt : prompts)
        push_back(prompt);
}

SessionTimePrompts::SessionTimePrompts(const std::vector<double>& prompts)
{
    for (const double prompt : prompts)
        push_back(prompt);
}

void SessionTimePrompts::appendAs(Form form, double prompt)
{
    if (form == Form::milliseconds) {
        const std::int64_t value = *SessionTimeSeriesForm::milliseconds(prompt);
        // Prompts out of order are fine, as the delta may be negative: 1000 then 940 stores 1000
        // and -60, the latter in a single byte.
        appendVarint(value - previous_);
        previous_ = value;
    } else {
        appendDouble(prompt);
    }
    count_ += 1;
}

void SessionTimePrompts::push_back(double prompt)
{
    // The first prompt without an exact milliseconds value re-encodes the earlier ones at eight
    // bytes each; the list never returns to the shorter form.
    if (form_ == Form::milliseconds && !SessionTimeSeriesForm::milliseconds(prompt)) {
        const auto earlier = values();
        bytes_.clear();
        count_ = 0;
        form_ = Form::doubles;
        for (const double value : earlier)
            appendAs(Form::doubles, value);
    }
    appendAs(form_, prompt);
}

SessionTimePrompts::const_iterator SessionTimePrompts::begin() const
{
    return {bytes_.data(), bytes_.data() + bytes_.size(), form_};
}

SessionTimePrompts::const_iterator SessionTimePrompts::end() const
{
    return {bytes_.data() + bytes_.size(), bytes_.data() + bytes_.size(), form_};
}

double SessionTimePrompts::front() const
{
    return *begin();
}

double SessionTimePrompts::back() const
{
    // Throws on an empty list through the same index wrap as the intervals' back().
    return at(count_ - 1);
}

double SessionTimePrompts::at(std::size_t index) const
{
    if (index >= count_)
        throw std::out_of_range("SessionTimePrompts::at");
    auto walk = begin();
    for (std::size_t step = 0; step < index; ++step)
        ++walk;
    return *walk;
}

std::vector<double> SessionTimePrompts::values() const
{
    std::vector<double> all;
    all.reserve(count_);
    for (const double prompt : *this)
        all.push_back(prompt);
    return all;
}

std::optional<SessionTimePrompts> SessionTimePrompts::fromBytes(Form form, std::span<const std::uint8_t> bytes)
{
    return fromBytes(form, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::optional<SessionTimePrompts> SessionTimePrompts::fromBytes(Form form, std::vector<std::uint8_t>&& bytes)
{
    if (form != Form::milliseconds && form != Form::doubles)
        return std::nullopt;
    SessionTimePrompts list;
    // `false` selects one instant per entry and no activity byte, so interval bytes must not be
    // passed here: they could still parse as prompts.
    if (!walkList(bytes, form, false, list.count_, list.previous_))
        return std::nullopt;
    list.form_ = form;
    list.bytes_ = std::move(bytes);
    return list;
}

// Same contract as the intervals' version: nothing is verified, and a wrong `last` would shift
// every prompt appended afterwards in the milliseconds form.
SessionTimePrompts SessionTimePrompts::fromCheckedBytes(
    Form form, std::vector<std::uint8_t>&& bytes, std::size_t count, std::int64_t last)
{
    SessionTimePrompts list;
    list.form_ = form;
    list.count_ = count;
    list.previous_ = last;
    list.bytes_ = std::move(bytes);
    return list;
}

bool operator==(const SessionTimePrompts& left, const SessionTimePrompts& right)
{
    return left.form_ == right.form_ && left.count_ == right.count_ && left.bytes_ == right.bytes_;
}

bool operator==(const SessionTimePrompts& left, const std::vector<double>& right)
{
    return left.size() == right.size() && left.values() == right;
}

} // namespace ContextCore
