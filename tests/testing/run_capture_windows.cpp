// SPDX-License-Identifier: Apache-2.0
// Runs of the executable on Windows: CreateProcessW with the standard handles a test asks for.
#include "testing/run_capture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace testing_support {
namespace {

/// The executable: ZAD2VORNE_BINARY, or zad2vorne.exe beside the test's own directory
/// (build\zad2vorne.exe for build\tests\convert_test.exe).
std::wstring program() {
  if (const char* binary = std::getenv("ZAD2VORNE_BINARY"); binary != nullptr) {
    return std::filesystem::path(binary).wstring();
  }
  std::wstring self(32768, L'\0');
  // The call returns the length without the terminating null, so the resize cuts the buffer down
  // to the path itself.
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return (std::filesystem::path(self).parent_path().parent_path() / "zad2vorne.exe").wstring();
}

HANDLE inheritable_file(const wchar_t* name, DWORD access, DWORD disposition) {
  // TRUE marks the handle inheritable; without it the child couldn't use it, even though
  // `CreateProcessW` is told to pass handles on.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

/// The handle of `end` for the child: a file, no handle, or a pipe whose reader is gone.
HANDLE connected(stream_end end, const wchar_t* file) {
  switch (end) {
    case stream_end::file:
      return inheritable_file(file, GENERIC_WRITE, CREATE_ALWAYS);
    case stream_end::closed:
      return nullptr;
    case stream_end::pipe_without_reader: {
      // Both ends are created inheritable, but the reader is closed before the child starts, so
      // the child receives the writer alone and its writes find no reader.
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      HANDLE reader = nullptr;
      HANDLE writer = nullptr;
      if (!::CreatePipe(&reader, &writer, &inherit, 0)) return nullptr;
      ::CloseHandle(reader);
      return writer;
    }
  }
  return nullptr;
}

}  // namespace

run_outcome run_binary(const run_setup& setup, const std::vector<std::string>& args) {
  run_outcome outcome;
  if (setup.file_size_limit != 0 || setup.memory_limit != 0 || setup.stack_limit != 0 ||
      setup.open_files_limit != 0) {
    ADD_FAILURE() << "Windows has no such limits for a process";
    // The status is still -1 here, and nothing has been started or opened.
    return outcome;
  }
  const std::wstring path = program();
  // The quotes keep a path or argument with spaces in one piece: `a b` reaches the program as one
  // argument.
  std::wstring command = L"\"" + path + L"\"";
  for (const std::string& arg : args) {
    // Going through `u8string` has the bytes read as UTF-8 rather than in the system's code page.
    command +=
        L" \"" + std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring() + L"\"";
  }
  const HANDLE in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = connected(setup.out, L"out.txt");
  const HANDLE err = connected(setup.err, L"err.txt");
  STARTUPINFOW start{};
  start.cb = sizeof start;
  // Without this flag the three handles below would be ignored.
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION started{};
  // `CreateProcessW` may write to its command line, so it gets the string's own mutable buffer.
  if (::CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &start, &started)) {
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(started.hProcess, &status);
    outcome.status = static_cast<int>(status);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
  } else {
    ADD_FAILURE() << "cannot start the executable: error " << ::GetLastError();
  }
  // Kept open until the child has started and ended, then closed before the files are read. A
  // closed stream has a null handle, while a failed `CreateFileW` gives `INVALID_HANDLE_VALUE`, so
  // both are skipped.
  for (const HANDLE h : {in, out, err}) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  if (setup.out == stream_end::file) outcome.out = read_file("out.txt");
  if (setup.err == stream_end::file) outcome.err = read_file("err.txt");
  return outcome;
}

}  // namespace testing_support
