// SPDX-License-Identifier: Apache-2.0
// generate_network DIR STATIONS LINES [SEED]
//
// Writes a synthetic station network for the whole-program benchmark into DIR: the station list
// "ZAD_Stations_v1.txt", one data file per station with LINES hourly data lines each, and the
// manifest "network_manifest.txt" (see write_manifest), which zad2vorne never opens. The values
// wander like real observations (random walks inside realistic ranges) and the files carry the
// irregular shapes a real archive has, so that a converter's fast paths and fallbacks both get
// exercised in the proportions they would meet in practice:
//   - about 10% five-value lines (no watlev); never the first line of a station, so no line of the
//     run relies on a water level inherited from before the first line;
//   - a few missing values written as -999 and a few hours written as HHMM (1300);
//   - mostly LF files, some CR LF files, and some LF files that end in an empty line;
//   - a couple of quoted file names holding a blank, and a few stations with conv -9999.
// The output depends only on the arguments: the generator has its own PRNG (splitmix64) and its own
// number formatting, so the same seed gives the same bytes with any standard library. Each station
// draws from a stream seeded by its index, so a larger network starts with the smaller one's files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// One failure type for the whole tool, caught in main.
struct generate_error {
  std::string text;
};

// splitmix64 (Steele, Lea, Flood): tiny, fast and fully defined, unlike std::*_distribution.
class splitmix64 {
 public:
  explicit splitmix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  /// A value in [lo, hi]; the multiply-shift mapping has a bias below 2^-32, irrelevant here.
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    const auto span = static_cast<std::uint64_t>(hi - lo) + 1u;
    const auto pick = (next() >> 32) * span >> 32;
    return lo + static_cast<std::int64_t>(pick);
  }

  /// True with a probability of per_mille / 1000.
  bool chance(std::int64_t per_mille) { return between(0, 999) < per_mille; }

 private:
  std::uint64_t state_;
};

// A write-only file with a 1 MiB block: the network is hundreds of megabytes, so the generator
// formats straight into the block and issues one write per MiB.
class block_file {
 public:
  static constexpr std::size_t block_size = std::size_t{1} << 20;

  explicit block_file(const std::string& path)
      : path_(path), block_(std::make_unique<char[]>(block_size)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw generate_error{"cannot create " + path + ": " + std::strerror(errno)};
  }
  block_file(const block_file&) = delete;
  block_file& operator=(const block_file&) = delete;
  ~block_file() {
    if (fd_ >= 0) ::close(fd_);  // only reached on a failure already being reported
  }

  /// Room for at least n more characters (n <= block_size); returns where to put them.
  char* reserve(std::size_t n) {
    if (block_size - used_ < n) flush();
    return block_.get() + used_;
  }
  void commit(char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }

  void put(std::string_view text) {
    char* p = reserve(text.size());
    std::memcpy(p, text.data(), text.size());
    commit(p + text.size());
  }

  /// Bytes put so far, flushed or not.
  std::uint64_t size() const { return written_ + used_; }

  void close() {
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
      throw generate_error{"cannot close " + path_ + ": " + std::strerror(errno)};
  }

 private:
  void flush() {
    const char* p = block_.get();
    std::size_t left = used_;
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw generate_error{"cannot write " + path_ + ": " + std::strerror(errno)};
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    written_ += used_;
    used_ = 0;
  }

  std::string path_;
  std::unique_ptr<char[]> block_;
  std::uint64_t written_ = 0;
  std::size_t used_ = 0;
  int fd_ = -1;
};

// Writes v in decimal, without sign; returns the end.
char* put_unsigned(char* p, std::uint64_t v) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

// Writes v in decimal with a minus sign when negative; returns the end.
char* put_integer(char* p, std::int64_t v) {
  if (v < 0) *p++ = '-';
  return put_unsigned(p,
                      v < 0 ? 0u - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
}

// Writes units / 10^decimals with exactly `decimals` digits after the point ("-0.02" for -2, 2):
// the values are kept as scaled integers so that no floating-point formatting is involved.
char* put_fixed(char* p, std::int64_t units, int decimals) {
  if (units < 0) *p++ = '-';
  std::uint64_t mag =
      units < 0 ? 0u - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  p = put_unsigned(p, mag / scale);
  *p++ = '.';
  std::uint64_t frac = mag % scale;
  for (int i = decimals - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  return p + decimals;
}

// Writes v zero-padded to `width` digits (station numbers sort and align in listings).
char* put_padded(char* p, std::uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + width;
}

std::int64_t clamp(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::int64_t days_in_month(std::int64_t month, std::int64_t year) {
  static constexpr std::int64_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// What makes one station's file differ from another's; drawn once per station.
struct station_shape {
  std::string stnid;
  std::string filename;
  bool quoted = false;
  bool crlf = false;
  bool trailing_empty_line = false;
  std::int64_t lon_units = 0;  // 1e-4 degree
  std::int64_t lat_units = 0;
  std::int64_t conv_units = 0;  // 1e-2 m
  bool no_offset = false;       // conv -9999
  std::string_view datum;
};

std::uint64_t station_seed(std::uint64_t seed, std::uint64_t index) {
  splitmix64 mix(seed ^ (index * 0xD1B54A32D192ED03u));
  return mix.next();
}

station_shape draw_station(std::uint64_t seed, std::uint64_t index, int digits) {
  station_shape s;
  char number[24];
  char* end = put_padded(number, index, digits);
  const std::string_view num(number, static_cast<std::size_t>(end - number));

  splitmix64 rng(station_seed(seed, index) ^ 0x5EED5EED5EED5EEDu);
  s.stnid = "STN" + std::string(num);
  // Two quoted names in every ten thousand stations: real archives have the odd "csi 09 waves.txt".
  s.quoted = index % 10000 == 2 || index % 10000 == 7;
  s.filename =
      s.quoted ? "stn " + std::string(num) + " waves.txt" : "stn" + std::string(num) + ".txt";
  // Chosen by index rather than drawn, so that even a network of a dozen stations has each kind.
  s.crlf = index % 7 == 3;
  s.trailing_empty_line = index % 9 == 4;
  s.lon_units = rng.between(-980000, -800000);
  s.lat_units = rng.between(240000, 310000);
  s.no_offset = index % 16 == 5;
  s.conv_units = rng.between(-50, 50);
  static constexpr std::string_view datums[3] = {"NAVD88", "MSL", "LOCAL"};
  s.datum = datums[rng.between(0, 2)];
  return s;
}

void write_station_list(const std::string& dir, std::uint64_t stations, std::uint64_t seed,
                        int digits) {
  block_file out(dir + "/ZAD_Stations_v1.txt");
  char* p = out.reserve(32);
  p = put_unsigned(p, stations);
  *p++ = '\n';
  out.commit(p);
  out.put("stnid  filename  lon  lat  datum  conv\n");
  for (std::uint64_t i = 1; i <= stations; ++i) {
    const station_shape s = draw_station(seed, i, digits);
    out.put(s.stnid);
    out.put("  ");
    if (s.quoted) out.put("'");
    out.put(s.filename);
    if (s.quoted) out.put("'");
    p = out.reserve(128);
    *p++ = ' ';
    *p++ = ' ';
    p = put_fixed(p, s.lon_units, 4);
    *p++ = ' ';
    *p++ = ' ';
    p = put_fixed(p, s.lat_units, 4);
    *p++ = ' ';
    *p++ = ' ';
    std::memcpy(p, s.datum.data(), s.datum.size());
    p += s.datum.size();
    *p++ = ' ';
    *p++ = ' ';
    p = s.no_offset ? put_integer(p, -9999) : put_fixed(p, s.conv_units, 2);
    *p++ = '\n';
    out.commit(p);
  }
  out.close();
}

// Writes one station's data file; returns its size in bytes.
std::uint64_t write_station_data(const std::string& dir, const station_shape& s,
                                 std::uint64_t lines, std::uint64_t seed, std::uint64_t index) {
  block_file out(dir + "/" + s.filename);
  const std::string_view eol = s.crlf ? std::string_view("\r\n") : std::string_view("\n");
  splitmix64 rng(station_seed(seed, index));

  out.put("date hour hs tm dir tp watlev");
  out.put(eol);

  // A station's record starts at midnight on some day between 1985 and 2015 and runs hour by hour.
  std::int64_t year = rng.between(1985, 2015);
  std::int64_t month = rng.between(1, 12);
  std::int64_t day = rng.between(1, days_in_month(month, year));
  std::int64_t hour = 0;

  // Random walks in fixed-point units: hs and watlev in cm, tm and the tp excess over tm in 0.1 s.
  std::int64_t hs = rng.between(30, 200);
  std::int64_t tm = rng.between(40, 80);
  std::int64_t tp_excess = rng.between(10, 40);
  std::int64_t dir_deg = rng.between(0, 359);
  std::int64_t watlev = rng.between(-50, 100);

  for (std::uint64_t line = 0; line < lines; ++line) {
    hs = clamp(hs + rng.between(-8, 8), 10, 600);
    tm = clamp(tm + rng.between(-3, 3), 20, 120);
    tp_excess = clamp(tp_excess + rng.between(-4, 4), 0, 80);
    const std::int64_t tp = clamp(tm + tp_excess, 30, 200);
    dir_deg = (dir_deg + rng.between(-15, 15) + 360) % 360;
    watlev = clamp(watlev + rng.between(-4, 4), -100, 200);

    // One draw decides the line's irregularities, so their rates stay easy to read off:
    // 1 in 10 five-value lines, 1 in 100 HHMM hours, about 1 in 250 lines with a missing value.
    const std::int64_t roll = rng.between(0, 9999);
    const bool five_values = line != 0 && roll < 1000;
    const bool hhmm = roll >= 1000 && roll < 1100;
    const std::int64_t missing =
        roll >= 1100 && roll < 1140 ? (roll - 1100) % 5 : -1;  // which value

    char* p = out.reserve(96);
    p = put_unsigned(p, static_cast<std::uint64_t>(month));
    *p++ = '/';
    p = put_unsigned(p, static_cast<std::uint64_t>(day));
    *p++ = '/';
    p = put_unsigned(p, static_cast<std::uint64_t>(year));
    *p++ = ' ';
    p = put_unsigned(p, static_cast<std::uint64_t>(hhmm ? hour * 100 : hour));
    *p++ = ' ';
    p = missing == 0 ? put_integer(p, -999) : put_fixed(p, hs, 2);
    *p++ = ' ';
    p = missing == 1 ? put_integer(p, -999) : put_fixed(p, tm, 1);
    *p++ = ' ';
    p = put_integer(p, missing == 2 ? -999 : dir_deg);
    *p++ = ' ';
    p = missing == 3 ? put_integer(p, -999) : put_fixed(p, tp, 1);
    if (!five_values) {
      *p++ = ' ';
      p = missing == 4 ? put_integer(p, -999) : put_fixed(p, watlev, 2);
    }
    std::memcpy(p, eol.data(), eol.size());
    out.commit(p + eol.size());

    if (++hour == 24) {
      hour = 0;
      if (++day > days_in_month(month, year)) {
        day = 1;
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
    }
  }
  // An empty line ends the data lines as the end of the file does; some archives carry one.
  if (s.trailing_empty_line) out.put(eol);
  const std::uint64_t bytes = out.size();
  out.close();
  return bytes;
}

// The manifest tells the floor program (bench/floor.cpp) what the network holds without it having
// to look: the station count on the first line after a title line, then per station in list order
// its data lines, its data file's size in bytes, its stnid and its data file name (to the end of
// the line, blanks included). With it the floor only reads and writes; counting lines would be
// work that zad2vorne does and the floor should not time.
void write_manifest(const std::string& dir, std::uint64_t stations, std::uint64_t lines,
                    const std::uint64_t* sizes, std::uint64_t seed, int digits) {
  block_file out(dir + "/network_manifest.txt");
  out.put("generate_network manifest: stations, then data lines, bytes, stnid, file per station\n");
  char* p = out.reserve(32);
  p = put_unsigned(p, stations);
  *p++ = '\n';
  out.commit(p);
  for (std::uint64_t i = 1; i <= stations; ++i) {
    const station_shape s = draw_station(seed, i, digits);
    p = out.reserve(64);
    p = put_unsigned(p, lines);
    *p++ = ' ';
    p = put_unsigned(p, sizes[i - 1]);
    *p++ = ' ';
    out.commit(p);
    out.put(s.stnid);
    out.put(" ");
    out.put(s.filename);
    out.put("\n");
  }
  out.close();
}

std::uint64_t parse_count(std::string_view text, std::string_view what, std::uint64_t max) {
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || v > max) {
    throw generate_error{"invalid " + std::string(what) + ": '" + std::string(text) + "'"};
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fputs("usage: generate_network DIR STATIONS LINES [SEED]\n", stderr);
    return 2;
  }
  try {
    const std::string dir = argv[1];
    // Bounds keep station numbers within 7 digits and the hour/date walk far from any overflow.
    const std::uint64_t stations = parse_count(argv[2], "station count", 9'999'999);
    const std::uint64_t lines = parse_count(argv[3], "line count", 1'000'000'000);
    const std::uint64_t seed = argc == 5 ? parse_count(argv[4], "seed", UINT64_MAX) : 1;

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw generate_error{"cannot create directory " + dir + ": " + ec.message()};
    // Five digits for the usual networks; wider only when the count needs it.
    int digits = 5;
    for (std::uint64_t limit = 100000; stations >= limit; limit *= 10) ++digits;

    write_station_list(dir, stations, seed, digits);
    const auto sizes = std::make_unique<std::uint64_t[]>(stations);
    for (std::uint64_t i = 1; i <= stations; ++i) {
      sizes[i - 1] = write_station_data(dir, draw_station(seed, i, digits), lines, seed, i);
    }
    write_manifest(dir, stations, lines, sizes.get(), seed, digits);
    std::printf("%llu stations x %llu lines = %llu data lines in %s\n",
                static_cast<unsigned long long>(stations), static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(stations * lines), dir.c_str());
    return 0;
  } catch (const generate_error& e) {
    std::fprintf(stderr, "generate_network: %s\n", e.text.c_str());
    return 1;
  }
}
