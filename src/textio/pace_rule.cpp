// SPDX-License-Identifier: Apache-2.0
#include "textio/pace_rule.h"

namespace textio {

bool pace_rule::end_sample(std::int64_t now, std::int64_t cpu, std::int64_t writer_cpu) noexcept {
  if (!pays()) return false;  // decided: the writer is being finished
  const std::int64_t passed = now - start_;
  const std::int64_t used = cpu - cpu_start_;
  const std::int64_t both = used + (writer_cpu - writer_cpu_start_);
  // Waits for a writer that used no CPU meanwhile: writing inline would have waited as long.
  const std::int64_t working = passed - idle_waits_;
  // Products of nanoseconds by 5 stay far within 64 bits.
  const bool side_by_side = both * side_by_side_den >= passed * side_by_side_num;
  const bool low =
      !side_by_side && working > 0 && used * paying_share_den < working * paying_share_num;
  low_in_a_row_ = low ? low_in_a_row_ + 1 : 0;
  start_ = now;
  cpu_start_ = cpu;
  writer_cpu_start_ = writer_cpu;
  idle_waits_ = 0;
  return pays();
}

}  // namespace textio
