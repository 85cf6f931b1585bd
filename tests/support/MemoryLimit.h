#pragma once
// A ceiling on the test process's address space while a piece of work runs: an allocation
// beyond it fails at once (std::bad_alloc, a null QImage) instead of taking the machine's
// memory, so a fault that would ask for gigabytes fails its test quickly and harms nothing.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <unistd.h>

namespace testsupport {

class AddressSpaceLimit {
public:
    // Allows `more` bytes of address space beyond what the process holds now. Inactive in a
    // build with AddressSanitizer, which reserves terabytes of address space up front.
    explicit AddressSpaceLimit(std::uint64_t more)
    {
#if defined(__SANITIZE_ADDRESS__)
        return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        return;
#endif
#endif
        const std::uint64_t now = addressSpace();
        if (now == 0 || ::getrlimit(RLIMIT_AS, &before_) != 0)
            return;
        rlimit limited = before_;
        limited.rlim_cur = std::min<rlim_t>(before_.rlim_cur, rlim_t(now + more));
        active_ = ::setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (active_)
            ::setrlimit(RLIMIT_AS, &before_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    // False when no limit could be set: a test whose fault would then take all memory skips.
    bool active() const { return active_; }

    // The process's address space in bytes now (0 when it cannot be read).
    static std::uint64_t addressSpace()
    {
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm)
            return 0;
        unsigned long long pages = 0;
        const bool read = std::fscanf(statm, "%llu", &pages) == 1;
        std::fclose(statm);
        return read ? pages * std::uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
    }

private:
    rlimit before_{};
    bool active_ = false;
};

} // namespace testsupport
