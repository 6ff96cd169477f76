// SPDX-License-Identifier: Apache-2.0
// zad2vorne.exe run as a Windows program starts it: its standard streams connected to files, in a
// fresh directory. What only Windows does to files and names: a file that another program holds
// open without sharing it, names in UTF-8, names that differ only in case, device names,
// backslashes and drive letters, and bytes that text mode would change.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/expected_output.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::all_series;
using testing_support::headers;
using testing_support::jan_15_13h;
using testing_support::progress;
using testing_support::prompt;
using testing_support::read_file;
using testing_support::records;
using testing_support::scoped_temp_dir;
using testing_support::write_file;

std::wstring widen(std::string_view utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length));
  return wide;
}

/// The executable built beside this test's directory: build\zad2vorne.exe for
/// build\tests\windows_test.exe.
std::filesystem::path program() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return std::filesystem::path(self).parent_path().parent_path() / "zad2vorne.exe";
}

struct outcome {
  DWORD status = ~DWORD{0};
  std::string out;
  std::string err;
};

HANDLE inheritable(const wchar_t* name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

/// How standard output is connected.
enum class output { file, pipe_without_reader, reader_leaving, none };

/// Runs the executable in the current directory with `args` (no quote in them, none ending in a
/// backslash), standard input from NUL, standard output to out.txt, to a pipe whose reader is
/// gone or to no handle at all, standard error to err.txt.
outcome run(const std::vector<std::wstring>& args = {}, output to = output::file) {
  const std::wstring path = program().wstring();
  std::wstring command = L"\"" + path + L"\"";
  for (const std::wstring& arg : args) command += L" \"" + arg + L"\"";
  const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritable(L"out.txt", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE reader = nullptr;  // of a pipe whose reader leaves once the program runs
  if (to == output::pipe_without_reader || to == output::reader_leaving) {
    ::CloseHandle(out);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    EXPECT_TRUE(::CreatePipe(&reader, &out, &inherit, 0));
    // The reader's end stays here: only the write end is inherited.
    ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    if (to == output::pipe_without_reader) {
      ::CloseHandle(reader);
      reader = nullptr;
    }
  } else if (to == output::none) {
    ::CloseHandle(out);
    out = nullptr;
  }
  const HANDLE err = inheritable(L"err.txt", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION started{};
  outcome result;
  if (::CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &start, &started)) {
    if (reader != nullptr) ::CloseHandle(reader);
    ::WaitForSingleObject(started.hProcess, INFINITE);
    ::GetExitCodeProcess(started.hProcess, &result.status);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << program().string() << ": error " << ::GetLastError();
  }
  for (const HANDLE h : {in, out, err}) {
    if (h != nullptr) ::CloseHandle(h);
  }
  if (to == output::file) result.out = read_file("out.txt");
  result.err = read_file("err.txt");
  return result;
}

/// A file held open as a spreadsheet holds the file it shows: for reading, shared with nobody.
class held_file {
 public:
  explicit held_file(const std::wstring& name)
      : file_(::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(file_, INVALID_HANDLE_VALUE) << "cannot hold the file: error " << ::GetLastError();
  }
  ~held_file() { ::CloseHandle(file_); }
  held_file(const held_file&) = delete;
  held_file& operator=(const held_file&) = delete;

 private:
  HANDLE file_;
};

// The station line of STN1 at latitude 29.25, longitude -89.5.
constexpr std::string_view stn1_line = " STN1   29.250000000000000       -89.500000000000000     ";
constexpr std::string_view data_file =
    "date hour hs tm dir tp watlev\n1/15/2010 13 1.25 6.0 270 8.5 0.42\n";

/// A network of one station STN1 whose data file the station list names `listed`.
void write_network(std::string_view listed) {
  write_file("ZAD_Stations_v1.txt", "1\nstnid filename lon lat datum conv\nSTN1 '" +
                                        std::string(listed) + "' -89.5 29.25 LOCAL -9999\n");
}

/// The five series files of that network converted.
void expect_converted() {
  for (const auto& s : all_series) {
    SCOPED_TRACE(s.file);
    EXPECT_EQ(read_file(s.file),
              headers(s) + records({stn1_line, std::string(jan_15_13h) + s.value}));
  }
}

TEST(windows, series_file_held_by_another_program_is_reported_and_left_alone) {
  scoped_temp_dir dir;
  write_network("stn1.txt");
  write_file("stn1.txt", data_file);
  write_file("tm_ZAD_v1.VORNE", "earlier run\r\n");
  const outcome free_check = run({L"--check"});
  ASSERT_EQ(free_check.status, 0u) << free_check.err;
  {
    held_file held(L"tm_ZAD_v1.VORNE");
    const outcome check = run({L"--check"});
    EXPECT_EQ(check.status, 2u);
    EXPECT_EQ(check.err,
              "zad2vorne: tm_ZAD_v1.VORNE:0: File 'tm_ZAD_v1.VORNE' is open in another program\n");
    EXPECT_EQ(check.out, free_check.out);
    EXPECT_FALSE(std::filesystem::exists("hs_ZAD_v1.VORNE"));

    const outcome conversion = run();
    EXPECT_EQ(conversion.status, 2u);
    EXPECT_EQ(conversion.out, prompt);
    EXPECT_EQ(conversion.err,
              "At line 37 of file VORNE_ZAD_1 (unit = 23, file = '')\n"
              "Error: File 'tm_ZAD_v1.VORNE' is open in another program\n");
  }
  EXPECT_EQ(read_file("tm_ZAD_v1.VORNE"), "earlier run\r\n");
}

/// A data file named in the station list, the file of that name the test writes (none when
/// empty), and what the conversion and the check report on standard error.
struct name_case {
  std::string listed;
  std::string written;
  std::string conversion_err;
  std::string check_err;
};

TEST(windows, data_file_names) {
  const std::string not_a_file =
      "At line 54 of file VORNE_ZAD_1 (unit = 11, file = '')\n"
      "Error: '%' is the name of a device, not of a file\n";
  const auto with = [](std::string text, std::string_view name) {
    return text.replace(text.find('%'), 1, name);
  };
  const name_case cases[] = {
      // Read as UTF-8, whatever the ANSI code page.
      {"B\xc3\xb8je 3.txt", "B\xc3\xb8je 3.txt", "", ""},
      // Backslashes separate directories.
      {"data\\stn1.txt", "data/stn1.txt", "", ""},
      // Devices are in every directory, under any extension and case.
      {"CON", "", with(not_a_file, "CON"),
       "zad2vorne: CON:0: 'CON' is the name of a device, not of a file\n"},
      {"nul.txt", "", with(not_a_file, "nul.txt"),
       "zad2vorne: nul.txt:0: 'nul.txt' is the name of a device, not of a file\n"},
      {"data\\Com1", "", with(not_a_file, "data\\Com1"),
       "zad2vorne: data\\Com1:0: 'data\\Com1' is the name of a device, not of a file\n"},
      // With a colon, which Windows takes as the device too.
      {"nul:", "", with(not_a_file, "nul:"),
       "zad2vorne: nul::0: 'nul:' is the name of a device, not of a file\n"},
      {"COM1:", "", with(not_a_file, "COM1:"),
       "zad2vorne: COM1::0: 'COM1:' is the name of a device, not of a file\n"},
      // Names that differ only in case name one file: this one is the run's own series file.
      {"HS_ZAD_V1.VORNE", "",
       "At line 54 of file VORNE_ZAD_1 (unit = 11, file = '')\n"
       "Error: File already opened in another unit\n",
       "zad2vorne: HS_ZAD_V1.VORNE:0: File already opened in another unit\n"},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.listed);
    scoped_temp_dir dir;
    write_network(c.listed);
    std::filesystem::create_directory("data");
    if (!c.written.empty()) {
      std::ofstream(std::filesystem::path(widen(c.written)), std::ios::binary) << data_file;
    }
    const outcome check = run({L"--check"});
    EXPECT_EQ(check.err, c.check_err);
    EXPECT_EQ(check.status, c.check_err.empty() ? 0u : 2u);
    const outcome conversion = run();
    EXPECT_EQ(conversion.err, c.conversion_err);
    if (c.conversion_err.empty()) {
      EXPECT_EQ(conversion.status, 0u);
      EXPECT_EQ(conversion.out, std::string(prompt) + progress(1, "STN1"));
      expect_converted();
    } else {
      EXPECT_EQ(conversion.status, 2u);
    }
  }
}

TEST(windows, bytes_pass_unchanged_both_ways) {
  // A Ctrl-Z (0x1A) ends nothing, and every record ends in CR LF, not CR CR LF.
  scoped_temp_dir dir;
  write_network("stn1.txt");
  write_file("stn1.txt", "date \x1a hour\r\n1/15/2010 13 1.25 6.0 270 8.5 0.42\r\n");
  const outcome conversion = run();
  EXPECT_EQ(conversion.status, 0u);
  EXPECT_EQ(conversion.err, "");
  EXPECT_EQ(conversion.out, std::string(prompt) + progress(1, "STN1"));
  expect_converted();
}

TEST(windows, standard_output_that_takes_nothing_is_refused_output) {
  // In the words of Linux, and the series files are written all the same.
  const std::pair<output, std::string_view> cases[] = {
      {output::pipe_without_reader, "Error: Cannot write standard output: Broken pipe\n"},
      {output::reader_leaving, "Error: Cannot write standard output: Broken pipe\n"},
      {output::none, "Error: Cannot write standard output: Bad file descriptor\n"},
  };
  for (const auto& [to, report] : cases) {
    SCOPED_TRACE(report);
    scoped_temp_dir dir;
    write_network("stn1.txt");
    write_file("stn1.txt", data_file);
    const outcome conversion = run({}, to);
    EXPECT_EQ(conversion.status, 2u);
    EXPECT_EQ(conversion.err, report);
    expect_converted();
  }
}

TEST(windows, directory_given_with_a_drive_letter_and_backslashes) {
  scoped_temp_dir dir;
  std::filesystem::create_directories("network/inner");
  std::filesystem::current_path("network/inner");
  write_network("stn1.txt");
  write_file("stn1.txt", data_file);
  std::filesystem::current_path(dir.path());
  std::wstring full(32768, L'\0');
  full.resize(
      ::GetFullPathNameW(L"network\\inner", static_cast<DWORD>(full.size()), full.data(), nullptr));
  ASSERT_EQ(full[1], L':') << "no drive letter";
  for (const std::vector<std::wstring>& args :
       {std::vector<std::wstring>{L"-C", full}, {L"-C", L"network", L"--directory=.\\inner"}}) {
    const outcome conversion = run(args);
    EXPECT_EQ(conversion.status, 0u);
    EXPECT_EQ(conversion.err, "");
    std::filesystem::current_path("network/inner");
    expect_converted();
    std::filesystem::current_path(dir.path());
  }
}

}  // namespace
