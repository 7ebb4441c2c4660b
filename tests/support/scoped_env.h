#pragma once
/// Sets one environment variable for the life of a test scope and puts the old value back.
/// Unit tests use it to put fake tools on PATH or to point TMPDIR at a scratch folder. Only for
/// scopes in which no other thread reads the environment.

#include <cstdlib>
#include <optional>
#include <string>

namespace kwa::testing {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kwa::testing
