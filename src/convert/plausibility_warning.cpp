// SPDX-License-Identifier: Apache-2.0
#include "convert/plausibility_warning.h"

#include "convert/messages.h"
#include "textio/failure.h"
#include "textio/fixed_fields.h"

namespace convert {
namespace {

/// "YYYY-MM-DD HH" as the summary shows a date and hour.
std::string date_text(const date_hour& at) {
  std::string text;
  const auto part = [&text](std::int32_t value, std::size_t digits) {
    const std::int64_t wide = value;
    const std::string magnitude = std::to_string(wide < 0 ? -wide : wide);
    if (wide < 0) text += '-';
    if (magnitude.size() < digits) text.append(digits - magnitude.size(), '0');
    text += magnitude;
  };
  part(at[0], 4);
  text += '-';
  part(at[1], 2);
  text += '-';
  part(at[2], 2);
  text += ' ';
  part(at[3], 2);
  return text;
}

std::uint32_t order_key(const plausibility_warning& w) {
  return std::uint32_t{w.quantity} * 8u + static_cast<std::uint32_t>(w.test);
}

/// The finding of `w`, without the line it is about.
std::string finding(const plausibility_warning& w, std::int64_t usual_step,
                    const plausibility_limits& limits) {
  if (w.test == plausibility_test::gap) {
    const std::string date = date_text(w.date);
    const std::string hours = std::to_string(w.step != 0 ? w.step : w.value);
    if (usual_step == 0) return format_message(message_id::warning_gap_no_step, {date, hours});
    return format_message(message_id::warning_gap, {date, hours, std::to_string(usual_step)});
  }
  if (w.test == plausibility_test::order) {
    return format_message(message_id::warning_order, {date_text(w.date), date_text(w.date2)});
  }
  const std::string_view name = quantity_names[w.quantity - 1u];
  const quantity_limits& l = limits.quantity[w.quantity - 1u];
  const bool integer = w.quantity == 3;  // dir
  const auto shown = [integer](std::int64_t v) { return scaled_text(v, integer); };
  switch (w.test) {
    case plausibility_test::range: {
      std::string value;
      if (w.special) {
        std::array<char, 14> field{};
        textio::fixed_real(w.real, field);
        const std::string_view text(field.data(), field.size());
        value = text.substr(text.find_first_not_of(' '));
      } else {
        value = shown(w.value);
      }
      return format_message(message_id::warning_range, {name, value, shown(l.min), shown(l.max)});
    }
    case plausibility_test::spike:
      return format_message(message_id::warning_spike, {name, shown(w.value), shown(w.other[0]),
                                                        shown(w.other[1]), shown(l.spike)});
    case plausibility_test::rate:
      return format_message(message_id::warning_rate, {name, shown(w.value), shown(w.other[0]),
                                                       std::to_string(w.other[1]), shown(l.rate)});
    default:
      return format_message(
          message_id::warning_flat,
          {name, shown(w.value), std::to_string(w.other[0]), std::to_string(l.flat)});
  }
}

}  // namespace

bool shown_before(const plausibility_warning& a, const plausibility_warning& b) {
  return a.at.number != b.at.number ? a.at.number < b.at.number : order_key(a) < order_key(b);
}

std::string warning_line(const plausibility_warning& w, std::string_view file,
                         std::int64_t usual_step, const plausibility_limits& limits,
                         std::string_view text) {
  std::string line = report_line(message_id::warning_line,
                                 {file, std::to_string(w.at.number), finding(w, usual_step, limits),
                                  textio::shown_line(text)});
  line += '\n';
  return line;
}

std::string more_warnings_line(std::string_view file, std::uint64_t count) {
  std::string line = report_line(message_id::more_warnings, {file, std::to_string(count)});
  line += '\n';
  return line;
}

}  // namespace convert
