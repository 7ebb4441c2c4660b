#include "platform/http.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "platform/interrupt.h"

namespace kwa::platform {
namespace {

using Clock = std::chrono::steady_clock;

/// libcurl's global set-up is not thread-safe; it runs once, before the first handle.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

/// libcurl reads http_proxy only in lower case, because a CGI program gets the client's
/// "Proxy:" request header as HTTP_PROXY. We are a console program and users set the upper
/// case form too, so it is honoured, except inside a CGI request, where it cannot be trusted.
/// Empty means: leave the choice to libcurl (its own environment lookup, NO_PROXY included).
std::string upperCaseHttpProxy(std::string_view url) {
  if (!startsWithNoCase(url, "http://")) return "";
  if (std::getenv("http_proxy") != nullptr) return "";
  if (std::getenv("REQUEST_METHOD") != nullptr) return "";
  return env("HTTP_PROXY");
}

/// A body of many megabytes is written once from start to end; in huge pages that costs a
/// few hundred page faults fewer per megabyte, which on virtual machines is most of the time
/// spent on a large sitemap. Only a hint: nothing changes where it is not supported.
void adviseHugePages(char* data, size_t size) {
  constexpr uintptr_t kHuge = 2u << 20;
  if (size < 2 * kHuge) return;
  auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

/// The most a response's announced Content-Length may reserve ahead of its bytes. The header
/// is the server's word only: a reserve of whatever it claims would let one response take
/// gigabytes (or fail the allocation) before a byte has come. A larger body grows past this
/// as it arrives.
constexpr curl_off_t kMaxReserve = curl_off_t{8} << 20;

struct Sink {
  CURL* Handle;
  std::string* Body;
  /// Why Collect stopped the transfer; null while all is well. A constant text, so that
  /// recording it cannot fail in turn when memory has run out.
  const char* Failure = nullptr;
};

/// libcurl's write callback. It is called from C code, so nothing may be thrown out of it: a
/// failure is kept in the sink and reported to libcurl by returning less than it was given,
/// which ends the transfer with a write error.
size_t collect(char* data, size_t size, size_t count, void* user) noexcept {
  auto* sink = static_cast<Sink*>(user);
  try {
    if (sink->Body->empty()) {
      // One allocation of the announced size instead of a chain of doublings, which would
      // copy a large body several times and hold up to three times its size at once.
      curl_off_t length = -1;
      curl_easy_getinfo(sink->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0) {
        sink->Body->reserve(static_cast<size_t>(length < kMaxReserve ? length : kMaxReserve));
        adviseHugePages(sink->Body->data(), sink->Body->capacity());
      }
    }
    sink->Body->append(data, size * count);
    return size * count;
  } catch (const std::bad_alloc&) {
    sink->Failure = "out of memory for the response body";
  } catch (...) {
    sink->Failure = "could not keep the response body";
  }
  return 0;
}

/// libcurl's progress callback, called about once a second even while nothing moves: a
/// transfer under way when the program is interrupted is aborted.
int abortOnInterrupt(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return Interrupted() ? 1 : 0;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct HttpClient::Impl {
  HttpOptions Options;
  /// Idle handles. A handle keeps its connections open between calls, so taking one from
  /// here reuses them; a call from a second thread while all are busy gets a handle of its
  /// own, which joins the pool afterwards.
  mutable std::mutex Mu;
  mutable std::vector<CURL*> Idle;

  ~Impl() {
    for (CURL* h : Idle) curl_easy_cleanup(h);
  }

  CURL* Take() const {
    {
      std::lock_guard<std::mutex> lock(Mu);
      if (!Idle.empty()) {
        CURL* h = Idle.back();
        Idle.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }

  void Give(CURL* h) const {
    std::lock_guard<std::mutex> lock(Mu);
    Idle.push_back(h);
  }

  Result<HttpResponse> Perform(const std::string& url, bool post, std::string_view body,
                               std::string_view content_type) const;
};

HttpClient::HttpClient(HttpOptions options) : impl_(std::make_unique<Impl>()) {
  globalInit();
  impl_->Options = std::move(options);
}

HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::Get(const std::string& url) const {
  return impl_->Perform(url, false, {}, {});
}

Result<HttpResponse> HttpClient::Post(const std::string& url, std::string_view body,
                                      std::string_view content_type) const {
  return impl_->Perform(url, true, body, content_type);
}

void HttpClient::CloseIdleConnections() const {
  std::vector<CURL*> handles;
  {
    std::lock_guard<std::mutex> lock(impl_->Mu);
    handles.swap(impl_->Idle);
  }
  for (CURL* h : handles) curl_easy_cleanup(h);
}

/// Redirects are followed here rather than by libcurl, so that every request of a chain gets
/// the proxy that fits its own scheme and the share of the one time limit that is left.
Result<HttpResponse> HttpClient::Impl::Perform(const std::string& url, bool post,
                                               std::string_view body,
                                               std::string_view content_type) const {
  const std::string method = post ? "POST" : "GET";
  auto fail = [&](const std::string& what) { return Fail(method + " \"" + url + "\": " + what); };
  if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) {
    return fail("unsupported protocol scheme");
  }

  CURL* h = Take();
  if (h == nullptr) return fail("could not create an HTTP handle");
  struct Return {
    const Impl* Self;
    CURL* H;
    ~Return() { Self->Give(H); }
  } give_back{this, h};

  // libcurl would add "Expect: 100-continue" to larger bodies and wait for the server.
  struct Headers {
    curl_slist* List = nullptr;
    ~Headers() { curl_slist_free_all(List); }
  };

  const auto deadline = Clock::now() + Options.Timeout;
  const int max_requests = Options.MaxRequests < 1 ? 1 : Options.MaxRequests;
  std::string current = url;
  bool posting = post;
  char errbuf[CURL_ERROR_SIZE];

  for (int request = 1;; ++request) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return fail("timed out after " + std::to_string(Options.Timeout.count()) + " ms");
    }

    // A reset keeps the handle's open connections, DNS and TLS session caches.
    curl_easy_reset(h);
    HttpResponse response;
    errbuf[0] = '\0';
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_URL, current.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    Headers headers;
    headers.List = curl_slist_append(nullptr, "Expect:");
    if (posting) {
      headers.List =
          curl_slist_append(headers.List, ("Content-Type: " + std::string(content_type)).c_str());
    }
    if (Options.ExtraHeaders) {
      for (const auto& line : Options.ExtraHeaders(current)) {
        headers.List = curl_slist_append(headers.List, line.c_str());
      }
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.List);
    if (Options.AcceptGzip) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (!Options.UserAgent.empty()) {
      curl_easy_setopt(h, CURLOPT_USERAGENT, Options.UserAgent.c_str());
    }
    std::string proxy = upperCaseHttpProxy(current);
    if (!proxy.empty()) curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    if (posting) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    }
    Sink sink{h, &response.Body, nullptr};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // Larger reads mean fewer wake-ups on big bodies (sitemaps of many megabytes).
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);

    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &abortOnInterrupt);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (Interrupted()) return fail("interrupted");

    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) {
      std::string detail = sink.Failure != nullptr ? std::string(sink.Failure)
                           : errbuf[0] != '\0'     ? std::string(errbuf)
                                                   : curl_easy_strerror(rc);
      if (rc == CURLE_ABORTED_BY_CALLBACK && sink.Failure == nullptr) detail = "interrupted";
      if (rc == CURLE_OPERATION_TIMEDOUT) {
        detail =
            "timed out after " + std::to_string(Options.Timeout.count()) + " ms (" + detail + ")";
      }
      return fail(detail);
    }
    response.Status = status;
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    response.FinalURL = effective != nullptr ? effective : current;

    char* next = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    if (!Options.FollowRedirects || !isRedirect(status) || next == nullptr) return response;
    if (request >= max_requests) {
      return fail("stopped after " + std::to_string(max_requests) +
                  " requests (too many redirects)");
    }
    current = next;
    if (!startsWithNoCase(current, "http://") && !startsWithNoCase(current, "https://")) {
      return fail("redirect to unsupported protocol scheme: " + current);
    }
    // As browsers do: 303 always, and 301/302 after a POST, continue as GET without a body.
    if (posting && status != 307 && status != 308) posting = false;
  }
}

}  // namespace kwa::platform
