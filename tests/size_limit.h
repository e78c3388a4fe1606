#ifndef STICKSCOPE_TESTS_SIZE_LIMIT_H
#define STICKSCOPE_TESTS_SIZE_LIMIT_H

// A write that fails part way, exact to the byte: while a SizeLimit is in
// scope, files may grow to its size only (RLIMIT_FSIZE), and a write past
// that fails with EFBIG instead of raising SIGXFSZ.

#include <csignal>
#include <sys/resource.h>

class SizeLimit {
  public:
    explicit SizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        was_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, was_);
    }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;

  private:
    rlimit saved_;
    sighandler_t was_;
};

#endif
