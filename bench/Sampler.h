// A sampling profiler for the benchmark programs: a second thread stops the measured thread about every
// millisecond and notes where it is: its instruction pointer, and the words on its stack that point into
// the program itself (return addresses of our functions, with a stale word now and then: there are no
// frame pointers to follow). At the end the samples go to a file, one per line: "module offset
// caller-offsets..."; scripts/profile.py turns them into function names with the tool chain's addr2line
// and sums them, where the time is and which of our functions it was spent under.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class TSampler {
public:
  // Samples the calling thread until Stop; does nothing when Path is empty.
  explicit TSampler(std::string path) : FPath(std::move(path)) {
    if (FPath.empty()) return;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &FThread,
                    THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, 0);
    HMODULE exe = GetModuleHandleW(nullptr);
    FExeBase = reinterpret_cast<uintptr_t>(exe);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(exe);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(FExeBase + static_cast<uintptr_t>(dos->e_lfanew));
    FExeEnd = FExeBase + nt->OptionalHeader.SizeOfImage;
    FWorker = std::thread([this] { Run(); });
  }
  ~TSampler() { Stop(); }
  TSampler(const TSampler&) = delete;
  TSampler& operator=(const TSampler&) = delete;

  void Stop() {
    if (!FWorker.joinable()) return;
    FStop = true;
    FWorker.join();
    Write();
    CloseHandle(FThread);
  }

private:
  static constexpr int kDepth = 24;
  struct TSample {
    uintptr_t Ip;
    uintptr_t Callers[kDepth];  // nearest first; 0 ends them
  };

  void Run() {
    while (!FStop) {
      Sleep(1);
      if (SuspendThread(FThread) == static_cast<DWORD>(-1)) continue;
      CONTEXT c{};
      c.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
      if (GetThreadContext(FThread, &c)) {
#ifdef _WIN64
        const uintptr_t ip = c.Rip, sp = c.Rsp;
#else
        const uintptr_t ip = c.Eip, sp = c.Esp;
#endif
        TSample sample{ip, {}};
        ExeReturns(sp, sample.Callers);
        FSamples.push_back(sample);
      }
      ResumeThread(FThread);
    }
  }

  bool InExe(uintptr_t a) const { return a >= FExeBase && a < FExeEnd; }

  // Reads the stopped thread's stack (it is ours, and stopped) for words that point into the program's
  // image, nearest first.
  void ExeReturns(uintptr_t sp, uintptr_t (&out)[kDepth]) const {
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(reinterpret_cast<void*>(sp), &mbi, sizeof(mbi)) != sizeof(mbi)) return;
    const uintptr_t end = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    int n = 0;
    for (uintptr_t p = sp; n < kDepth && p + sizeof(uintptr_t) <= end && p < sp + 64 * 1024; p += sizeof(uintptr_t)) {
      const uintptr_t w = *reinterpret_cast<const uintptr_t*>(p);
      if (InExe(w)) out[n++] = w;
    }
  }

  // Under Wine the process is also a Unix process, and code outside every Windows module (the system's
  // Unix side) is named by its mapping in /proc: its file and the offset in it.
  struct TMapping {
    uintptr_t From, To, Offset;
    std::string File;
  };
  static std::vector<TMapping> UnixMappings() {
    std::vector<TMapping> maps;
    FILE* f = std::fopen("Z:\\proc\\self\\maps", "r");
    if (!f) return maps;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
      // "from-to perms offset device inode file"
      char* p = line;
      const unsigned long long from = std::strtoull(p, &p, 16);
      const unsigned long long to = std::strtoull(p + 1, &p, 16);
      const bool exec = std::strlen(p) > 4 && p[3] == 'x';
      const unsigned long long offset = std::strtoull(p + 5, &p, 16);
      const char* file = std::strchr(p, '/');
      if (!exec || !file) continue;
      std::string name(file);
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
      maps.push_back(TMapping{static_cast<uintptr_t>(from), static_cast<uintptr_t>(to), static_cast<uintptr_t>(offset), name});
    }
    std::fclose(f);
    return maps;
  }

  void Write() {
    const std::vector<TMapping> maps = UnixMappings();
    FILE* f = std::fopen(FPath.c_str(), "w");
    if (!f) {
      std::printf("profile: cannot write %s\n", FPath.c_str());
      return;
    }
    for (const TSample& s : FSamples) {
      HMODULE m = nullptr;
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(s.Ip), &m);
      wchar_t name[MAX_PATH] = L"?";
      if (m) GetModuleFileNameW(m, name, MAX_PATH);
      const wchar_t* base = name;
      for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/') base = p + 1;
      const TMapping* unix = nullptr;
      if (!m)
        for (const TMapping& u : maps)
          if (s.Ip >= u.From && s.Ip < u.To) unix = &u;
      if (unix)
        std::fprintf(f, "unix:%s %#zx", unix->File.c_str(), static_cast<size_t>(s.Ip - unix->From + unix->Offset));
      else
        std::fprintf(f, "%ls %#zx", base, static_cast<size_t>(s.Ip - reinterpret_cast<uintptr_t>(m)));
      for (uintptr_t c : s.Callers) {
        if (!c) break;
        std::fprintf(f, " %#zx", static_cast<size_t>(c - FExeBase));
      }
      std::fputc('\n', f);
    }
    std::fclose(f);
    std::printf("profile: %zu samples in %s\n", FSamples.size(), FPath.c_str());
  }

  std::string FPath;
  HANDLE FThread = nullptr;
  uintptr_t FExeBase = 0, FExeEnd = 0;
  std::atomic<bool> FStop{false};
  std::vector<TSample> FSamples;
  std::thread FWorker;
};

}  // namespace bench
