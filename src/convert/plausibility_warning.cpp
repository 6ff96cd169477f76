// SPDX-License-Identifier: Apache-2.0
#include "convert/plausibility_warning.h"

#include "convert/messages.h"
#include "convert/record_time.h"
#include "textio/failure.h"
#include "textio/fixed_fields.h"

namespace convert {
namespace {

// Turns a stored warning into the text of its report line and orders warnings for showing.
// warning_line wraps the finding in file name, line number and, where given, the data line;
// warning_finding picks the message by quantity and test and fills it with times from record_time
// or values from shown_value. Nothing is kept between calls: the limits and the station's usual
// step come in each time.
std::uint32_t order_key(const plausibility_warning& w) {
  return std::uint32_t{w.quantity} * 8u + static_cast<std::uint32_t>(w.test);
}

}  // namespace

std::string shown_value(std::int64_t scaled, std::uint8_t quantity, bool negative_zero) {
  std::string text = scaled_text(scaled, quantity == 3);  // dir: an integer field
  // A scaled 0 cannot carry a sign, so the minus comes from the flag; the direction, quantity 3,
  // is an integer field and never gets it.
  if (negative_zero && scaled == 0 && quantity != 3) text.insert(0, 1, '-');
  return text;
}

std::string warning_finding(const plausibility_warning& w, std::int64_t usual_step,
                            const plausibility_limits& limits) {
  // The range test also serves the quantities, so quantity 0 must be checked with it. Such a line
  // has no time to convert; its numbers are shown as given.
  if (w.quantity == 0 && w.test == plausibility_test::range) {
    data_record given;
    given.year = w.given[0];
    given.month = w.given[1];
    given.day = w.given[2];
    given.hour = w.given[3];
    return format_message(
        w.given[3] == missing ? message_id::warning_time_no_hour : message_id::warning_time_range,
        {given_date_text(given)});
  }
  if (w.test == plausibility_test::gap) {
    const std::string date = time_text(w.time);
    // A nonzero step means the gap holds for that usual step only and is the length to show;
    // otherwise value holds the hours.
    const std::string hours = std::to_string(w.step != 0 ? w.step : w.value);
    if (usual_step == 0) return format_message(message_id::warning_gap_no_step, {date, hours});
    return format_message(message_id::warning_gap, {date, hours, std::to_string(usual_step)});
  }
  if (w.test == plausibility_test::order) {
    return format_message(message_id::warning_order, {time_text(w.time), time_text(w.time_before)});
  }
  // Needs a quantity of at least 1, as 0 would wrap the index; the time's own tests have returned
  // above.
  const std::string_view name = quantity_names[w.quantity - 1u];
  const quantity_limits& l = limits.quantity[w.quantity - 1u];
  // The bit names the value's flag in negative_zero: 0 for value, 1 and 2 for the neighbours. The
  // default 8 lies outside the flags, so limits never gain a minus.
  const auto shown = [&w](std::int64_t v, unsigned bit = 8) {
    return shown_value(v, w.quantity, bit < 8 && (w.negative_zero >> bit & 1u) != 0);
  };
  switch (w.test) {
    case plausibility_test::range: {
      std::string value;
      if (w.special) {
        std::array<char, 14> field{};
        // The field is padded with blanks on the left, which are cut off before the value goes
        // into the sentence.
        textio::fixed_real(w.real, field);
        const std::string_view text(field.data(), field.size());
        value = text.substr(text.find_first_not_of(' '));
      } else {
        value = shown(w.value, 0);
      }
      return format_message(message_id::warning_range, {name, value, shown(l.min), shown(l.max)});
    }
    case plausibility_test::spike:
      return format_message(
          message_id::warning_spike,
          {name, shown(w.value, 0), shown(w.other[0], 1), shown(w.other[1], 2), shown(l.spike)});
    case plausibility_test::rate:
      return format_message(message_id::warning_rate,
                            {name, shown(w.value, 0), shown(w.other[0], 1),
                             std::to_string(w.other[1]), shown(l.rate)});
    default:
      return format_message(
          message_id::warning_flat,
          {name, shown(w.value, 0), std::to_string(w.other[0]), std::to_string(l.flat)});
  }
}

bool shown_before(const plausibility_warning& a, const plausibility_warning& b) {
  // Within a line the key decides: a rate warning (4) of quantity 2 gives 2 * 8 + 4 = 20, before a
  // range warning (2) of quantity 3 with 26. The factor 8 exceeds the largest test number, 5, so
  // tests never spill into the next quantity.
  return a.at.number != b.at.number ? a.at.number < b.at.number : order_key(a) < order_key(b);
}

std::string warning_line(const plausibility_warning& w, std::string_view file,
                         std::int64_t usual_step, const plausibility_limits& limits,
                         std::string_view text) {
  const std::string number = std::to_string(w.at.number);
  const std::string finding = warning_finding(w, usual_step, limits);
  std::string line = text.empty()
                         ? report_line(message_id::warning_line_alone, {file, number, finding})
                         : report_line(message_id::warning_line,
                                       {file, number, finding, textio::shown_line(text)});
  line += '\n';
  return line;
}

std::string more_warnings_line(std::string_view file, std::uint64_t count) {
  std::string line = report_line(message_id::more_warnings, {file, std::to_string(count)});
  line += '\n';
  return line;
}

}  // namespace convert
